// The user-interface layer under a virtual X server: dialogs from the
// resource file, controls driven by real input, handlers, menus, timers,
// the standard boxes, the dial, and the widget map for outside tests.
#include <gtest/gtest.h>

#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/twclib/stubs/twstubs.h"
#include "tests/views/support/uidriver.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "twClib/twstring.h"
#include "views/fltkimpl.h"
#include "views/vboxes.h"
#include "views/vdial.h"
#include "views/vdraw.h"
#include "views/vmenu.h"
#include "views/vnotifier.h"
#include "views/vrscarchiver.h"
#include "views/vwindow.h"

extern char** environ;

namespace {

const char* const kShipped = REZA_SHIPPED_VRF;

// Everything this run writes lies in a folder of its own under $TMPDIR (or
// /tmp), removed when the program ends. It is made before the layer starts:
// the widget map's file and the toolkit's preferences (under $HOME, which the
// chooser writes) are named from it.
class RunFolder {
public:
  RunFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/views_ui_XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
    if (!path_.empty()) setenv("HOME", path_.c_str(), 1);
  }
  ~RunFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

const RunFolder& RunDir() {
  static RunFolder folder;
  return folder;
}

// A path in this run's folder.
std::string InRun(const std::string& name) { return RunDir().path() + "/" + name; }

// The widget map goes to a file of this run (set before the layer starts).
const std::string kMapPath = InRun("ui_map.json");
const bool kMapSet = !RunDir().path().empty() && setenv("REZA_UI_MAP", kMapPath.c_str(), 1) == 0;

// Files the tests write, removed after each test.
std::vector<std::string>& Written() {
  static std::vector<std::string> files;
  return files;
}

std::string WriteFile(const std::string& name, const std::string& text) {
  std::string path = InRun(name);
  std::ofstream(path, std::ios::binary) << text;
  Written().push_back(path);
  VRscArchiver::FlushCache();
  return path;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ViewsUi : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(RunDir().path().empty()) << "no temporary folder";
    if (!uidriver::Ready()) GTEST_SKIP() << "no display";
    twstubs::ClearMessages();
    twstubs::SetProgramName("riri3Z");
    VModalHook::Set(nullptr);
    // The layer's debug lines go to a log of this process, not the shared one.
    Dnew(WriteFile("debug.log", "").c_str());
  }
  void TearDown() override {
    Dend();
    std::remove(kMapPath.c_str());
    for (const auto& f : Written()) std::remove(f.c_str());
    Written().clear();
    VModalHook::Set(nullptr);
    uidriver::Release();
    uidriver::Pump(0.05);
  }
  // A dialog of the shipped file, shown.
  std::unique_ptr<VDialog> Open(const std::string& name, const std::string& path = kShipped) {
    VRscArchiver a;
    EXPECT_TRUE(a.open(path)) << a.lastError();
    auto d = std::make_unique<VDialog>();
    EXPECT_TRUE(a.getObject(name, d.get(), VDialog::theClass(), nullptr, true)) << a.lastError();
    uidriver::ShowAndWait(d.get());
    return d;
  }
};

TEST_F(ViewsUi, DialogLoadsByNameAndFindsControlsByClass) {
  auto d = Open("PrinterSetupDialog");
  EXPECT_EQ(d->title(), "Printer Set Up");
  const std::pair<const char*, const VClass*> rows[] = {
      {"PrinterRadioButton", &VRadioButton::theClass()},
      {"FileRadioButton", &VToggleButton::theClass()},
      {"PrinterComboBox", &VComboBox::theClass()},
      {"FileNameEditLine", &VEditLine::theClass()},
      {"SelectButton", &VButton::theClass()},
      {"OkButton", &VControl::theClass()},
  };
  for (const auto& r : rows) EXPECT_NE(d->findWindow(r.first, *r.second), nullptr) << r.first;
  EXPECT_EQ(d->findWindow("OkButton", VToggleButton::theClass()), nullptr) << "wrong class";
  EXPECT_EQ(d->findWindow("okbutton", VButton::theClass()), nullptr) << "names are case-sensitive";
  EXPECT_EQ(d->findWindow("NoSuchButton", VButton::theClass()), nullptr);
  EXPECT_EQ(d->find<VEditLine>("FileNameEditLine")->maxLength(), 256);

  VRscArchiver a;
  ASSERT_TRUE(a.open(kShipped));
  VDialog other;
  EXPECT_FALSE(a.getObject("NoSuchDialog", &other, VDialog::theClass()));
  VMenu menu;
  EXPECT_FALSE(a.getObject("AboutDialog", &menu, VMenu::theClass())) << "a dialog is not a menu";
  EXPECT_FALSE(a.open("/nonexistent/riri3Z.vrf"));
}

TEST_F(ViewsUi, BadFileFailsOpenWithOneLogLineAndUnknownKindBuildsNothing) {
  const std::string log = WriteFile("test.log", "");
  Dnew(log.c_str());
  VRscArchiver a;
  std::string bad =
      WriteFile("bad.vrf", "vrf 1\ndialog \"D\" title \"t\" size 10 10\n  button \"B\" at 0 0 si\nend\n");
  EXPECT_FALSE(a.open(bad));
  EXPECT_FALSE(a.open(bad)) << "still bad";
  std::string unknown = WriteFile("unknown.vrf", "vrf 1\ndialog \"D\" title \"t\" size 50 50\n"
                                                 "  button \"B\" at 0 0 size 9 9\n"
                                                 "  Mystery_c \"M\" at 0 0 size 9 9\nend\n");
  ASSERT_TRUE(a.open(unknown));
  VDialog d;
  EXPECT_FALSE(a.getObject("D", &d, VDialog::theClass()));
  EXPECT_EQ(d.impl(), nullptr);
  EXPECT_TRUE(d.children().empty()) << "nothing half-built";
  Dend();
  std::string text = Slurp(log);
  EXPECT_NE(text.find("bad.vrf:3: expected 'size'"), std::string::npos) << text;
  EXPECT_EQ(text.find("bad.vrf:3:"), text.rfind("bad.vrf:3:")) << "one line per file version";
  EXPECT_NE(text.find("unknown.vrf:4: unknown control kind 'Mystery_c'"), std::string::npos) << text;
}

// A registered class with its own clicked(); the file names it as a kind.
class CountButton : public VButton {
public:
  CountButton(const VFrame& f, VWindow* p) : VButton(f, p, "count") {}
  const VClass& iam() const override { return *cls; }
  void clicked() override {
    ++overrides;
    VButton::clicked();
  }
  int overrides = 0;
  static const VClass* cls;
};
const VClass* CountButton::cls = nullptr;

TEST_F(ViewsUi, ClicksRunHandlersThroughTheMostDerivedOverride) {
  CountButton::cls = &VClass::Register("CountButton_c", VButton::theClass(),
                                       [](const VFrame& f, VWindow* p) { return new CountButton(f, p); });
  std::string file = WriteFile("count.vrf", "vrf 1\ndialog \"C\" title \"c\" size 200 100 at 100 100\n"
                                            "  CountButton_c \"Counter\" at 20 20 size 80 30\nend\n");
  auto d = Open("C", file);
  auto* b = d->find<CountButton>("Counter");
  ASSERT_NE(b, nullptr) << "found through its base class";
  int handled = 0;
  b->uponClick([&](VButton* sender) {
    EXPECT_EQ(sender, b);
    ++handled;
  });
  uidriver::Click(b);
  ASSERT_TRUE(uidriver::PumpUntil([&] { return handled == 1; }));
  EXPECT_EQ(b->overrides, 1);
  b->clicked(); // the programmatic click takes the same way
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(b->overrides, 2);
}

TEST_F(ViewsUi, SettersFromCodeFireNoHandler) {
  VDialog d(VFrame(50, 50, 400, 300), nullptr, "setters");
  int fired = 0;
  auto count = [&](auto*) { ++fired; };
  auto* toggle = new VToggleButton(VFrame(0, 0, 50, 20), &d);
  auto* check = new VCheckBox(VFrame(0, 20, 50, 20), &d);
  auto* radio = new VRadioButton(VFrame(0, 40, 50, 20), &d);
  auto* edit = new VEditLine(VFrame(0, 60, 100, 20), &d);
  auto* list = new VListBox(VFrame(0, 80, 100, 60), &d);
  auto* combo = new VComboBox(VFrame(0, 140, 100, 20), &d);
  auto* scroll = new VScrollBar(VFrame(0, 160, 150, 18), &d);
  for (VToggleButton* t : {toggle, static_cast<VToggleButton*>(check), static_cast<VToggleButton*>(radio)})
    t->uponClick(count);
  edit->uponChange(count);
  edit->uponEnter(count);
  list->uponSelect(count);
  combo->uponSelect(count);
  scroll->uponChange(count);
  ASSERT_TRUE(uidriver::ShowAndWait(&d));
  toggle->setState(1);
  check->setState(1);
  radio->setState(1);
  edit->setText("typed by code");
  list->append("a");
  list->append("b");
  list->select(1);
  combo->append("x/y&z");
  combo->select(0);
  scroll->setValues(0, 100, 1, 10);
  scroll->setPos(40);
  uidriver::Pump(0.1);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(edit->changed(), 0);
  EXPECT_EQ(list->selected(), 1);
  EXPECT_EQ(combo->selectedText(), "x/y&z");
  EXPECT_EQ(scroll->getPos(), 40);
  EXPECT_EQ(radio->getState(), 1);

  // Radio buttons are not grouped behind the program's back.
  auto* radio2 = new VRadioButton(VFrame(60, 40, 50, 20), &d);
  uidriver::Pump(0.05);
  uidriver::Click(radio2);
  ASSERT_TRUE(uidriver::PumpUntil([&] { return radio2->getState() == 1; }));
  EXPECT_EQ(radio->getState(), 1);
}

// A combo box row reads back and shows as it was given: the toolkit's menu
// marks ("&" before a shortcut letter, "/" between submenus, "\\" before a
// quoted character, "_" in front for a divider) are plain characters there.
TEST_F(ViewsUi, ComboRowsShowAndReadBackAsGiven) {
  VDialog d(VFrame(50, 50, 400, 100), nullptr, "combo");
  auto* combo = new VComboBox(VFrame(10, 10, 300, 25), &d);
  const std::vector<std::string> texts = {"Black & White", "R&D/2024\\draft", "_lead", "&", "a&&b", "x", "x"};
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(combo->append(texts[i]), static_cast<int>(i));
  ASSERT_TRUE(uidriver::ShowAndWait(&d));
  ASSERT_EQ(combo->count(), static_cast<int>(texts.size()));
  auto* choice = static_cast<Fl_Choice*>(combo->impl()->w);
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    combo->select(static_cast<int>(i));
    EXPECT_EQ(combo->selected(), static_cast<int>(i));
    EXPECT_EQ(combo->selectedText(), texts[i]);
    // The width the toolkit gives the row is that of the text itself: no
    // character was taken for a mark.
    const Fl_Menu_Item* item = choice->mvalue();
    ASSERT_NE(item, nullptr);
    fl_font(choice->textfont(), choice->textsize());
    EXPECT_EQ(item->measure(nullptr, choice), static_cast<int>(fl_width(texts[i].c_str())));
  }
}

class EnterDialog : public VDialog {
public:
  EnterDialog() : VDialog(VFrame(100, 100, 300, 120), nullptr, "enter") {}
  bool enterHit() override {
    ++hits;
    return true;
  }
  int hits = 0;
};

TEST_F(ViewsUi, EnterGoesToTheDialogUnlessAnEditLineTakesIt) {
  EnterDialog d;
  auto* plain = new VEditLine(VFrame(10, 10, 200, 25), &d);
  auto* entered = new VEditLine(VFrame(10, 50, 200, 25), &d);
  int enters = 0, changes = 0;
  entered->uponEnter([&](VEditLine*) { ++enters; });
  plain->uponChange([&](VEditLine*) { ++changes; });
  plain->setMaxLength(5);
  ASSERT_TRUE(uidriver::ShowAndWait(&d));
  uidriver::Click(plain);
  uidriver::Type("abcdefg");
  ASSERT_TRUE(uidriver::PumpUntil([&] { return plain->text() == "abcde"; })) << plain->text();
  EXPECT_EQ(plain->changed(), 1);
  EXPECT_EQ(changes, 5);
  uidriver::Key("Return");
  ASSERT_TRUE(uidriver::PumpUntil([&] { return d.hits == 1; }));
  uidriver::Click(entered);
  uidriver::Key("Return");
  ASSERT_TRUE(uidriver::PumpUntil([&] { return enters == 1; }));
  EXPECT_EQ(d.hits, 1) << "the line with a handler consumed Enter";
  uidriver::Key("Escape");
  uidriver::Pump(0.1);
  EXPECT_TRUE(d.isShown()) << "Escape does nothing in a dialog";
}

TEST_F(ViewsUi, ScrollBarTrackingAndPageStep) {
  VDialog d(VFrame(100, 100, 320, 100), nullptr, "scroll");
  auto* s = new VScrollBar(VFrame(10, 10, 300, 20), &d);
  s->setValues(0, 100, 1, 10);
  std::vector<int> seen;
  int downs = 0, ups = 0;
  s->uponChange([&](VScrollBar* b) { seen.push_back(b->getPos()); });
  ASSERT_TRUE(uidriver::ShowAndWait(&d));
  // A click into the trough right of the thumb moves by one page.
  uidriver::Click(s, 250, 10);
  ASSERT_TRUE(uidriver::PumpUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<int>{10});
  (void)downs;
  (void)ups;
  // Tracking on: changes while the thumb moves.
  seen.clear();
  s->setPos(0);
  uidriver::Pump(0.05);
  uidriver::Drag(s, 35, 10, 200, 10, 10);
  uidriver::Pump(0.1);
  EXPECT_GT(seen.size(), 2u);
  // Tracking off: one change, at release.
  seen.clear();
  s->setTracking(false);
  s->setPos(0);
  uidriver::Pump(0.05);
  uidriver::Drag(s, 35, 10, 200, 10, 10);
  uidriver::Pump(0.1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_GT(seen[0], 30);
}

TEST_F(ViewsUi, ListBoxRowsFromZeroAndUserSelection) {
  VDialog d(VFrame(100, 100, 200, 200), nullptr, "list");
  auto* l = new VListBox(VFrame(10, 10, 180, 180), &d);
  for (const char* t : {"first", "@second", "third"}) l->append(t);
  int picked = -1;
  l->uponSelect([&](VListBox* b) { picked = b->selected(); });
  ASSERT_TRUE(uidriver::ShowAndWait(&d));
  EXPECT_EQ(l->rowText(1), "@second") << "no format characters";
  EXPECT_EQ(l->selected(), -1);
  uidriver::Click(l, 20, 5); // the first row
  ASSERT_TRUE(uidriver::PumpUntil([&] { return picked == 0; }));
  l->select(-1);
  EXPECT_EQ(l->selected(), -1);
}

TEST_F(ViewsUi, HandlerExceptionsAreReportedAndTheLoopGoesOn) {
  VDialog d(VFrame(100, 100, 200, 100), nullptr, "throw");
  auto* b = new VButton(VFrame(10, 10, 100, 30), &d, "throw");
  int calls = 0;
  b->uponClick([&](VButton*) {
    ++calls;
    if (calls == 1) throw AppMsgError_c(__FILE__, __LINE__, 10, 0, "handler failed");
    if (calls == 2) throw std::runtime_error("plain failure");
  });
  ASSERT_TRUE(uidriver::ShowAndWait(&d));
  for (int i = 1; i <= 3; ++i) {
    uidriver::Click(b);
    ASSERT_TRUE(uidriver::PumpUntil([&] { return calls == i; })) << i;
  }
  auto msgs = twstubs::Messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_NE(msgs[0].text.find("handler failed"), std::string::npos) << msgs[0].text;
  EXPECT_NE(msgs[1].text.find("plain failure"), std::string::npos) << msgs[1].text;
}

TEST_F(ViewsUi, WaitPointerNestsAndClampsAtZero) {
  VNotifier& n = VNotifier::instance();
  n.endWait();
  EXPECT_EQ(n.waitCount(), 0);
  n.beginWait();
  n.beginWait();
  EXPECT_EQ(n.waitCount(), 2);
  n.endWait();
  EXPECT_EQ(n.waitCount(), 1);
  n.endWait();
  n.endWait();
  EXPECT_EQ(n.waitCount(), 0);
}

TEST_F(ViewsUi, FramesArePixelsOrFractionsAndTopLevelsStayOnScreen) {
  // The tool palette's frame: y -80 is moved onto the screen.
  VDialog palette(VFrame(423, -80, 163, 65), nullptr, "palette");
  VFrame f = palette.frame();
  EXPECT_EQ(f.x, 423);
  EXPECT_EQ(f.y, 0);
  VDialog wide(VFrame(1200, 100, 300, 50), nullptr, "wide");
  EXPECT_EQ(wide.frame().x, 1280 - 300) << "the screen is 1280 wide";
  // A child made in code with fractions of the parent's client area.
  VDialog d(VFrame(100, 100, 400, 200), nullptr, "fractions");
  auto* v = new VView(VFrame(0.025, 0.02, 0.95, 0.565), &d);
  f = v->frame();
  EXPECT_EQ(f.x, 10);
  EXPECT_EQ(f.y, 4);
  EXPECT_EQ(f.w, 380);
  EXPECT_EQ(f.h, 113);
  auto* p = new VPlaceholder(VFrame(20, 30, 81, 81), &d);
  auto* inner = new VView(VFrame(5, 6, 10, 10), p);
  f = inner->frame();
  EXPECT_EQ(f.x, 5) << "relative to the placeholder";
  EXPECT_EQ(f.y, 6);
}

class PlainView : public VAppView {};

TEST_F(ViewsUi, TheLoopRunsUntilTheApplicationViewQuitsWhateverElseIsShown) {
  PlainView app;
  VDialog other(VFrame(400, 100, 200, 100), nullptr, "stays");
  ASSERT_TRUE(uidriver::ShowAndWait(&app));
  ASSERT_TRUE(uidriver::ShowAndWait(&other));
  VTimer t;
  int ticks = 0;
  t.uponTimeout([&](VTimer* timer) {
    if (++ticks == 2) {
      app.closeRequest(); // quit() answers false: hide and end the loop
      timer->stop();      // a late loop may not tick again before it ends
    }
  });
  t.start(50);
  VNotifier::instance().start();
  t.stop();
  EXPECT_EQ(ticks, 2);
  EXPECT_FALSE(VNotifier::instance().running());
  EXPECT_FALSE(app.isShown());
  EXPECT_TRUE(other.isShown()) << "another window does not keep the loop going";
}

std::string DumpMap();

// Presses a key in the modal box shown now. With no window manager the keys
// go to the window under the pointer, so the pointer is put into the box,
// beside its buttons (found through the widget map).
void PressInModal(const std::string& key) {
  std::string map = DumpMap();
  std::size_t at = map.find("\"modal\":{");
  ASSERT_NE(at, std::string::npos) << map;
  at = map.find("\"rect\":[", at);
  int r[4] = {0, 0, 0, 0};
  ASSERT_EQ(std::sscanf(map.c_str() + at, "\"rect\":[%d,%d,%d,%d]", &r[0], &r[1], &r[2], &r[3]), 4);
  uidriver::MoveTo(r[0] - 5, r[1] - 5);
  uidriver::Key(key);
}

// Clicks the modal box's button of that label.
void ClickInModal(const std::string& label) {
  std::string map = DumpMap();
  std::size_t at = map.find("\"label\":\"" + label + "\"", map.find("\"modal\":{"));
  ASSERT_NE(at, std::string::npos) << map;
  int r[4] = {0, 0, 0, 0};
  ASSERT_EQ(std::sscanf(map.c_str() + map.find("\"rect\":[", at), "\"rect\":[%d,%d,%d,%d]", &r[0], &r[1],
                        &r[2], &r[3]),
            4);
  uidriver::ClickAt(r[0] + r[2] / 2, r[1] + r[3] / 2);
}

// The timer's period is measured from the ticks' own times. The ticks keep
// their schedule: the k-th never comes before k periods have passed. A
// loaded machine runs some ticks late (the next may come sooner to catch up,
// and one late by more than a period loses that period), so the period is
// the median gap between ticks, which a few late ones do not move, and a
// lost period is never counted as a tick.
TEST_F(ViewsUi, TimerTicksFiveTimesASecondAlsoInsideAModalBox) {
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  VTimer t;
  std::vector<Clock::time_point> ticks;
  int ticksInBox = 0;
  bool inBox = false;
  t.uponTimeout([&](VTimer*) {
    ticks.push_back(Clock::now());
    if (inBox && ++ticksInBox == 5) {
      std::string map = DumpMap();
      EXPECT_NE(map.find("\"modal\":{\"kind\":\"report\",\"title\":\"riri3Z Message\""), std::string::npos)
          << map;
      PressInModal("Escape"); // closes the box
    }
  });
  const Clock::time_point started = Clock::now();
  ASSERT_EQ(t.start(200), 1);
  uidriver::Pump(1.05);
  EXPECT_FALSE(ticks.empty());
  inBox = true;
  const Clock::time_point before = Clock::now();
  VReport("timers go on", "riri3Z Message", nullptr, 1);
  const double held = seconds(Clock::now() - before);
  t.stop();
  // The box closes at the fifth tick's key; on a loaded machine a tick or
  // two more may come before the key is handled.
  EXPECT_GE(ticksInBox, 5);
  EXPECT_GT(held, 0.8);

  std::string times;
  for (const Clock::time_point& tick : ticks) times += " " + std::to_string(seconds(tick - started));
  for (size_t k = 0; k < ticks.size(); ++k)
    EXPECT_GE(seconds(ticks[k] - started), 0.2 * static_cast<double>(k + 1) - 0.002)
        << "tick " << k + 1 << " came before its time; ticks at" << times;
  std::vector<double> gaps;
  for (size_t k = 1; k < ticks.size(); ++k) gaps.push_back(seconds(ticks[k] - ticks[k - 1]));
  ASSERT_GE(gaps.size(), 5u) << "ticks at" << times;
  std::sort(gaps.begin(), gaps.end());
  const double period = (gaps[(gaps.size() - 1) / 2] + gaps[gaps.size() / 2]) / 2;
  EXPECT_NEAR(period, 0.2, 0.06) << "ticks at" << times;
}

// After a loop that ran a timer late, a timer started outside a tick still
// waits its whole period (the toolkit alone would bring it forward by the
// lateness: the dial's held press then stepped twice at once).
TEST_F(ViewsUi, ATimerStartedAfterALateOneWaitsItsWholePeriod) {
  using Clock = std::chrono::steady_clock;
  VTimer late;
  bool lateRan = false;
  late.uponTimeout([&](VTimer* self) {
    self->stop();
    lateRan = true;
  });
  ASSERT_EQ(late.start(10), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(250)); // the loop is busy
  ASSERT_TRUE(uidriver::PumpUntil([&] { return lateRan; }, 2.0));
  uidriver::Pump(0.01);
  VTimer t;
  Clock::time_point ticked{};
  t.uponTimeout([&](VTimer* self) {
    self->stop();
    ticked = Clock::now();
  });
  const Clock::time_point started = Clock::now();
  ASSERT_EQ(t.start(300), 1);
  ASSERT_TRUE(uidriver::PumpUntil([&] { return ticked != Clock::time_point{}; }, 3.0));
  EXPECT_GE(std::chrono::duration<double>(ticked - started).count(), 0.299);
}

TEST_F(ViewsUi, QuestionBoxAnswersYesOnEnterNoByItsButtonAndEscape) {
  VTimer t;
  std::string key;
  t.uponTimeout([&](VTimer* self) {
    self->stop();
    if (key == "No")
      ClickInModal("No");
    else
      PressInModal(key);
  });
  key = "Return";
  t.start(300);
  EXPECT_TRUE(VYesNo("Are you ready to quit?"));
  key = "No";
  t.start(300);
  EXPECT_FALSE(VYesNo("Are you ready to quit?"));
  key = "Escape";
  t.start(300);
  EXPECT_FALSE(VYesNo("Are you ready to quit?"));
  VModalHook::Set([](const VModalInfo& info, std::string&) {
    EXPECT_EQ(info.kind, "yesno");
    EXPECT_EQ(info.buttons, (std::vector<std::string>{"Yes", "No"}));
    return 1;
  });
  EXPECT_FALSE(VYesNo("hooked"));
}

TEST_F(ViewsUi, FileDialogFilterAndHook) {
  EXPECT_EQ(VFileSelect::ConvertFilter("Config Files (*.config)|*.config|All Files (*.*)|*.*"),
            "Config Files (*.[cC][oO][nN][fF][iI][gG])\tAll Files (*)");
  VModalHook::Set([](const VModalInfo& info, std::string& path) {
    EXPECT_EQ(info.title, "Load Transforms File");
    EXPECT_EQ(path, "/tmp/start.tfs");
    path = "/tmp/chosen.tfs";
    return 1;
  });
  VPathString p("/tmp/start.tfs");
  EXPECT_EQ(VFileSelect::dialog(VFileSelect::kOpen, "Load Transforms File", nullptr, "T|*.tfs", p), 1);
  EXPECT_EQ(p, "/tmp/chosen.tfs");
}

TEST_F(ViewsUi, FileDialogReturnsATypedPathAndCancelsOnEscape) {
  const std::string dir = InRun("files");
  const std::string file = dir + "/chosen_1.tfs";
  mkdir(dir.c_str(), 0700);
  std::ofstream(file) << "x";
  VTimer t;
  std::string typed;
  t.uponTimeout([&](VTimer* self) {
    self->stop();
    std::string map = DumpMap();
    EXPECT_NE(map.find("\"modal\":{\"kind\":\"file\",\"title\":\"Load Transforms File\""), std::string::npos)
        << map;
    if (typed.empty()) {
      PressInModal("Escape");
      return;
    }
    // The name line holds the starting directory: the name goes after it.
    PressInModal("End");
    uidriver::Type(typed);
    uidriver::Key("Return");
  });
  const char* filter = "Transforms (*.tfs)|*.tfs|All Files (*.*)|*.*";
  typed = "chosen_1.tfs";
  t.start(400);
  VPathString p(dir + "/");
  EXPECT_EQ(VFileSelect::dialog(VFileSelect::kOpen, "Load Transforms File", nullptr, filter, p), 1);
  EXPECT_EQ(p, file);
  typed.clear();
  t.start(400);
  VPathString q(dir + "/");
  EXPECT_EQ(VFileSelect::dialog(VFileSelect::kOpen, "Load Transforms File", nullptr, filter, q), 0);
  EXPECT_EQ(q, dir + "/") << "cancel leaves the path alone";
  std::remove(file.c_str());
  rmdir(dir.c_str());
}

// Takes one step per tick of a timer: when a step's box shows, its action
// runs from the loop (not inside the tick, so a box the action raises does
// not hold the next step back). A step whose box never shows, or a box still
// up some ticks after the last step ran, ends the steps by hiding every box,
// so a failing test ends.
class Steps {
public:
  struct Step {
    const char* kind;
    std::function<void()> act;
  };
  explicit Steps(std::vector<Step> steps) : steps_(std::move(steps)) {
    t_.uponTimeout([this](VTimer*) { Tick(); });
    t_.start(200);
  }
  ~Steps() { Fl::remove_timeout(&Steps::Act, this); }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;
  bool Done() const { return at_ == steps_.size() && !stuck_; }

private:
  static constexpr int kWaitForBox = 75;    // ticks a step waits for its box
  static constexpr int kWaitAfterLast = 15; // ticks a box may stay after the last step

  void Tick() {
    if (pending_) return; // an action is due
    Fl_Window* box = vimpl::CurrentModal() ? vimpl::CurrentModal()->window : nullptr;
    // A box whose action still runs (typing, say) is left to it: its waits
    // are bounded. A box that action raised is another box.
    if (box && !acting_.empty() && acting_.back() == box) return;
    if (at_ >= steps_.size()) {
      if (!box && !Fl::modal())
        ticks_ = 0;
      else if (stuck_ || ++ticks_ > kWaitAfterLast)
        HideAll();
      return;
    }
    if (box && vimpl::CurrentModal()->kind == steps_[at_].kind) {
      pending_ = &steps_[at_++].act;
      pendingBox_ = box;
      ticks_ = 0;
      Fl::add_timeout(0.0, &Steps::Act, this);
    } else if (stuck_ || ++ticks_ > kWaitForBox) {
      HideAll();
    }
  }
  static void Act(void* d) {
    auto* self = static_cast<Steps*>(d);
    auto* act = self->pending_;
    self->pending_ = nullptr;
    self->acting_.push_back(self->pendingBox_);
    (*act)();
    self->acting_.pop_back();
  }
  // Closes every box as its window's close request does (a cancel).
  void HideAll() {
    stuck_ = true;
    auto close = [](Fl_Window* w) {
      w->do_callback();
      if (w->shown()) w->hide();
    };
    if (vimpl::CurrentModal()) close(vimpl::CurrentModal()->window);
    while (Fl::modal()) close(Fl::modal());
  }

  std::vector<Step> steps_;
  std::size_t at_ = 0;
  int ticks_ = 0;
  bool stuck_ = false;
  std::function<void()>* pending_ = nullptr;
  Fl_Window* pendingBox_ = nullptr;
  std::vector<Fl_Window*> acting_; // the boxes of the actions running, innermost last
  VTimer t_;
};

template <class T> T* FindIn(Fl_Group* g) {
  for (int i = 0; i < g->children(); ++i) {
    if (auto* w = dynamic_cast<T*>(g->child(i))) return w;
    if (Fl_Group* sub = g->child(i)->as_group())
      if (T* w = FindIn<T>(sub)) return w;
  }
  return nullptr;
}

// Puts a name into the chooser's name line and presses Enter there.
void TypeIntoChooser(const std::string& name) {
  auto* line = FindIn<Fl_File_Input>(vimpl::CurrentModal()->window->as_group());
  ASSERT_NE(line, nullptr);
  line->value(name.c_str());
  line->take_focus();
  PressInModal("Return");
}

class FileDialogTest : public ViewsUi {
protected:
  void SetUp() override {
    ViewsUi::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    dir_ = InRun("chooser");
    mkdir(dir_.c_str(), 0700);
    mkdir((dir_ + "/other").c_str(), 0700);
    for (const char* f : {"/a.tfs", "/b.tfs", "/other/c.tfs"}) std::ofstream(dir_ + f) << "old";
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    ViewsUi::TearDown();
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const char* filter_ = "Transforms (*.tfs)|*.tfs|All Files (*.*)|*.*";
  std::string dir_;
};

// On second use the chooser gets the remembered file's folder (its files
// listed, the name preset, also when the file has gone since); a full path
// typed is taken as typed.
TEST_F(FileDialogTest, StartsInTheRememberedFilesFolderAndTakesATypedFullPath) {
  int listed = -1;
  std::string preset;
  const std::string typed = dir_ + "/other/c.tfs";
  Steps steps({{"file", [&] {
                  auto* list = FindIn<Fl_File_Browser>(vimpl::CurrentModal()->window->as_group());
                  listed = list ? list->size() : -1;
                  auto* line = FindIn<Fl_File_Input>(vimpl::CurrentModal()->window->as_group());
                  preset = line ? line->value() : "";
                  TypeIntoChooser(typed);
                }}});
  VPathString p(dir_ + "/gone.tfs"); // saved to once, since removed
  EXPECT_EQ(VFileSelect::dialog(VFileSelect::kOpen, "Load Transforms File", nullptr, filter_, p), 1);
  EXPECT_TRUE(steps.Done());
  EXPECT_GE(listed, 2) << "the folder's files are listed";
  EXPECT_EQ(preset, dir_ + "/gone.tfs");
  EXPECT_EQ(std::string(p), typed);
}

// Clears the chooser's name line as a user does (a click into it, select
// all, delete) and types text there, quickly or one key every 120 ms; then
// Enter. The line must be empty before the typing starts.
void ClearAndTypeIntoChooser(const std::string& text, bool paced) {
  auto* line = FindIn<Fl_File_Input>(vimpl::CurrentModal()->window->as_group());
  ASSERT_NE(line, nullptr);
  Fl_Window* w = line->window();
  // Low in the line: its upper edge holds the folder buttons.
  uidriver::ClickAt(w->x_root() + line->x() + line->w() / 2, w->y_root() + line->y() + line->h() * 3 / 4);
  uidriver::Key("a", "Control_L");
  uidriver::Key("BackSpace");
  ASSERT_TRUE(uidriver::PumpUntil([&] { return line->size() == 0; }, 2.0)) << line->value();
  if (paced)
    uidriver::TypePaced(text, 0.12);
  else
    uidriver::TypeAtOnce(text);
  uidriver::Key("Return");
}

// A full path typed after clearing the name line is taken as typed, on a
// first use (the line holds the starting folder) and on later ones (the
// remembered file's name preset), typed quickly or slowly; a bare name is
// taken in the folder shown.
TEST_F(FileDialogTest, AFullPathTypedAfterClearingTheLineIsTakenAsTyped) {
  const struct {
    std::string typed, taken;
  } uses[] = {
      {dir_ + "/other/c.tfs", dir_ + "/other/c.tfs"},
      {dir_ + "/b.tfs", dir_ + "/b.tfs"},
      {"a.tfs", dir_ + "/a.tfs"},
  };
  for (bool paced : {false, true}) {
    SCOPED_TRACE(paced ? "one key every 120 ms" : "quickly");
    VPathString p(dir_ + "/");
    for (const auto& use : uses) {
      SCOPED_TRACE(use.typed);
      Steps steps({{"file", [&] { ClearAndTypeIntoChooser(use.typed, paced); }}});
      EXPECT_EQ(VFileSelect::dialog(VFileSelect::kOpen, "Load Transforms File", nullptr, filter_, p), 1);
      EXPECT_TRUE(steps.Done());
      EXPECT_EQ(std::string(p), use.taken);
    }
  }
}

// A box still up some ticks after the last step is closed as a cancel: the
// test fails and goes on, whether the box is the step's own or one its
// action raised.
TEST_F(FileDialogTest, ABoxLeftUpAfterTheLastStepIsClosedAndFails) {
  const std::string missing = dir_ + "/missing.tfs";
  const struct {
    const char* what;
    std::function<void()> act;
  } rows[] = {
      {"the chooser left up", [] {}},
      {"a box raised and left up", [&] { TypeIntoChooser(missing); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Steps steps({{"file", r.act}});
    VPathString p(dir_ + "/");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(VFileSelect::dialog(VFileSelect::kOpen, "Load Transforms File", nullptr, filter_, p), 0);
    EXPECT_FALSE(steps.Done());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 30.0);
    EXPECT_EQ(std::string(p), dir_ + "/");
  }
}

// A typed name longer than the program takes gets a box naming the fault;
// the chooser stays open, and the path is left as it was.
TEST_F(FileDialogTest, ANameTooLongGetsABoxAndTheChooserStays) {
  for (std::size_t length : {300u, 3000u}) {
    SCOPED_TRACE(length);
    std::string boxText;
    const std::string typed = dir_ + "/" + std::string(length, 'x');
    Steps steps({{"file", [&] { TypeIntoChooser(typed); }},
                 {"report",
                  [&] {
                    boxText = vimpl::CurrentModal()->text;
                    PressInModal("Return");
                  }},
                 {"file", [&] { PressInModal("Escape"); }}});
    VPathString p(dir_ + "/");
    EXPECT_EQ(VFileSelect::dialog(VFileSelect::kSave, "Save Transforms File", nullptr, filter_, p), 0);
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(boxText, FileNameTooLongText(typed));
    EXPECT_NE(boxText.find("File name too long (more than 255 characters)"), std::string::npos) << boxText;
    EXPECT_EQ(std::string(p), dir_ + "/");
  }
}

// Opening: a typed name of nothing that exists gets a box of ours (the
// toolkit's own would hold the input unseen); the chooser stays open, and a
// name that exists, typed next, is taken.
TEST_F(FileDialogTest, AMissingFileTypedToOpenGetsABoxAndTheChooserStays) {
  std::string boxText;
  const std::string missing = dir_ + "/missing.tfs", present = dir_ + "/a.tfs";
  Steps steps({{"file", [&] { TypeIntoChooser(missing); }},
               {"report",
                [&] {
                  boxText = vimpl::CurrentModal()->text;
                  PressInModal("Return");
                }},
               {"file", [&] { TypeIntoChooser(present); }}});
  VPathString p(dir_ + "/");
  EXPECT_EQ(VFileSelect::dialog(VFileSelect::kOpen, "Load Transforms File", nullptr, filter_, p), 1);
  EXPECT_TRUE(steps.Done());
  EXPECT_EQ(boxText, Fl_File_Chooser::existing_file_label);
  EXPECT_EQ(std::string(p), present);
}

// Save onto an existing file asks first: No leaves the file and the path,
// Yes takes the name.
TEST_F(FileDialogTest, SaveOntoAnExistingFileAsksFirst) {
  const std::string file = dir_ + "/b.tfs";
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    std::string question;
    Steps steps({{"file", [&] { TypeIntoChooser(file); }}, {"yesno", [&] {
                                                              question = vimpl::CurrentModal()->text;
                                                              PressInModal(replace ? "Return" : "Escape");
                                                            }}});
    VPathString p(dir_ + "/a.tfs");
    EXPECT_EQ(VFileSelect::dialog(VFileSelect::kSave, "Save Transforms File", nullptr, filter_, p),
              replace ? 1 : 0);
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(question, "The file '" + file + "' exists. Replace it?");
    EXPECT_EQ(std::string(p), replace ? file : dir_ + "/a.tfs");
    EXPECT_EQ(Read(file), "old");
  }
}

class QuitView : public VAppView {
public:
  bool quit() override {
    ++quits;
    return true; // stays
  }
  int quits = 0;
};

TEST_F(ViewsUi, MenuFromTheArchiveDispatchesByIdWithAltKeys) {
  QuitView app;
  VMenu menu;
  VRscArchiver a;
  ASSERT_TRUE(a.open(kShipped));
  ASSERT_TRUE(a.getObject("rezaMENU", &menu, VMenu::theClass(), &app));
  std::vector<int> chosen;
  for (const auto& p : menu.popups())
    for (const auto& it : p->items())
      it->setClientMethod([&](VMenuItem* item) {
        chosen.push_back(item->id());
        if (item->id() == 23) item->checkItem(!item->checked());
      });
  app.addMenu(&menu);
  menu.findItem(23)->checkItem(true);
  ASSERT_TRUE(uidriver::ShowAndWait(&app));
  uidriver::MoveTo(app.frame().x + 100, app.frame().y + 40);
  uidriver::KeysAtOnce({{"f", "Alt_L"}, {"q", ""}});
  ASSERT_TRUE(uidriver::PumpUntil([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, std::vector<int>{6});
  uidriver::KeysAtOnce({{"o", "Alt_L"}, {"b", ""}});
  ASSERT_TRUE(uidriver::PumpUntil([&] { return chosen.size() == 2; }));
  EXPECT_EQ(chosen[1], 23);
  EXPECT_FALSE(menu.findItem(23)->checked()) << "the handler decides the mark";
  // Escape does not close the application view.
  uidriver::Key("Escape");
  uidriver::Pump(0.1);
  EXPECT_TRUE(app.isShown());
  EXPECT_EQ(app.quits, 0);
  app.closeRequest();
  EXPECT_EQ(app.quits, 1);
  EXPECT_TRUE(app.isShown());
  app.removeMenu(&menu);
  EXPECT_EQ(app.menu(), nullptr);
  // A menu that goes first leaves the bar empty, not pointing at it.
  auto other = std::make_unique<VMenu>();
  ASSERT_TRUE(a.getObject("rezaMENU", other.get(), VMenu::theClass(), &app));
  app.addMenu(other.get());
  other.reset();
  EXPECT_EQ(app.menu(), nullptr);
  uidriver::KeysAtOnce({{"f", "Alt_L"}, {"q", ""}});
  uidriver::Pump(0.2);
  EXPECT_EQ(chosen.size(), 2u);
}

// The shipped menu on app, shown; every item chosen counts in chosen.
void ShowCountingMenu(QuitView& app, VMenu& menu, int& chosen) {
  VRscArchiver a;
  ASSERT_TRUE(a.open(kShipped));
  ASSERT_TRUE(a.getObject("rezaMENU", &menu, VMenu::theClass(), &app));
  for (const auto& p : menu.popups())
    for (const auto& it : p->items()) it->setClientMethod([&chosen](VMenuItem*) { ++chosen; });
  app.addMenu(&menu);
  ASSERT_TRUE(uidriver::ShowAndWait(&app));
}

// A box that a timer raises while a menu is pulled down (a message from
// vuvuDOD, say) closes the menu first: the box takes its keys and the loop
// goes on.
TEST_F(ViewsUi, ABoxRaisedUnderAPulledDownMenuTakesInput) {
  QuitView app;
  VMenu menu;
  int chosen = 0;
  ShowCountingMenu(app, menu, chosen);
  if (HasFatalFailure()) return;
  uidriver::MoveTo(app.frame().x + 100, app.frame().y + 40);
  bool menuWasUp = false, boxDone = false, stuck = false;
  int ticksInBox = 0;
  VTimer raise, answer;
  raise.uponTimeout([&](VTimer* self) {
    if (!VNotifier::instance().menuIsUp()) return; // the menu is not up yet
    self->stop();
    menuWasUp = true;
    VReport("raised under a menu", "riri3Z Message", &app, 0);
    boxDone = true;
  });
  answer.uponTimeout([&](VTimer*) {
    if (!vimpl::CurrentModal() || boxDone) return;
    if (VNotifier::instance().menuIsUp()) {
      // The menu still takes every key: end the box and the menu by hand,
      // or the test would wait for ever.
      stuck = true;
      vimpl::CurrentModal()->window->hide();
      int key = Fl::e_keysym;
      Fl::e_keysym = FL_Escape;
      Fl::handle(FL_KEYBOARD, Fl::grab());
      Fl::e_keysym = key;
      return;
    }
    if (++ticksInBox == 2) PressInModal("Return");
  });
  raise.start(100);
  answer.start(300);
  uidriver::KeysAtOnce({{"f", "Alt_L"}});
  EXPECT_TRUE(uidriver::PumpUntil([&] { return boxDone; }, 20));
  answer.stop();
  raise.stop();
  EXPECT_TRUE(menuWasUp);
  EXPECT_FALSE(stuck) << "the box was shown inside the menu's loop";
  uidriver::Pump(0.2);
  EXPECT_FALSE(VNotifier::instance().menuIsUp());
  EXPECT_EQ(chosen, 0);
  // The menu still works afterwards (keys go to the window under the
  // pointer).
  uidriver::MoveTo(app.frame().x + 100, app.frame().y + 40);
  uidriver::KeysAtOnce({{"f", "Alt_L"}, {"q", ""}});
  EXPECT_TRUE(uidriver::PumpUntil([&] { return chosen == 1; }));
  app.removeMenu(&menu);
}

// The pointer leaves a pulled-down menu (the menu bar's, or a combo box's
// list), then a key that moves back in it comes: the menu stays up, takes
// the next keys and chooses nothing. Left to the toolkit alone, the program
// dies there.
TEST_F(ViewsUi, KeysThatMoveBackInAMenuThePointerLeftDoNothing) {
  QuitView app;
  VMenu menu;
  int chosen = 0;
  ShowCountingMenu(app, menu, chosen);
  if (HasFatalFailure()) return;
  VDialog d(VFrame(50, 400, 400, 100), nullptr, "combo");
  auto* combo = new VComboBox(VFrame(10, 10, 300, 25), &d);
  for (const char* row : {"one", "two", "three"}) combo->append(row);
  combo->select(1);
  ASSERT_TRUE(uidriver::ShowAndWait(&d));
  // A corner of the screen that neither window nor any menu covers.
  const int outX = Fl::w() - 2, outY = Fl::h() - 2;
  for (const VWindow* w : {static_cast<const VWindow*>(&app), static_cast<const VWindow*>(&d)}) {
    const VFrame f = w->frame();
    ASSERT_FALSE(outX < f.x + f.w + 300 && outY < f.y + f.h + 300) << "the corner is too near a window";
  }
  const auto menuUp = [] { return VNotifier::instance().menuIsUp(); };
  // A pulled-down menu runs its own loop until it ends: what happens inside
  // it is done by a timer, one step a tick while the menu is up.
  const auto inMenu = [&](const std::function<void()>& open,
                          const std::vector<std::function<void()>>& steps) {
    size_t next = 0;
    VTimer step;
    step.uponTimeout([&](VTimer*) {
      if (menuUp() && next < steps.size()) steps[next++]();
    });
    step.start(100);
    open();
    EXPECT_TRUE(uidriver::PumpUntil([&] { return next == steps.size() && !menuUp(); }, 10));
    step.stop();
  };
  const auto openBar = [&] {
    uidriver::MoveTo(app.frame().x + 100, app.frame().y + 40);
    uidriver::KeysAtOnce({{"f", "Alt_L"}});
  };
  const auto openCombo = [&] { uidriver::Click(combo); };
  const std::pair<const char*, const char*> backKeys[] = {{"BackSpace", ""}, {"Up", ""}, {"Tab", "Shift_L"}};
  for (bool bar : {true, false}) {
    for (const auto& key : backKeys) {
      SCOPED_TRACE(std::string(bar ? "menu bar, " : "combo box, ") + key.second + "+" + key.first);
      bool upAfterKey = false;
      inMenu(bar ? std::function<void()>(openBar) : std::function<void()>(openCombo),
             {[&] { uidriver::MoveTo(outX, outY); }, [&] { uidriver::Key(key.first, key.second); },
              [&] {
                upAfterKey = true;
                uidriver::Key("Escape");
              }});
      EXPECT_TRUE(upAfterKey);
    }
  }
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(combo->selected(), 1);
  // The keys still move back in a menu the pointer has not left.
  inMenu(openCombo, {[] { uidriver::Key("Up"); }, [] { uidriver::Key("Return"); }});
  EXPECT_EQ(combo->selected(), 0);
  app.removeMenu(&menu);
}

// ---- The dial ----

class DialTest : public ViewsUi {
protected:
  void SetUp() override {
    ViewsUi::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(VDial::Initialize(kShipped), 1);
    dlg = std::make_unique<VDialog>(VFrame(200, 200, 200, 200), nullptr, "dial");
    dlg->setBackground(VColor(200, 200, 200));
    dial = new VDial(VFrame(10, 10, 81, 81), dlg.get());
    dial->uponChange([this](int v) { clientValues.push_back(v); });
    ASSERT_TRUE(uidriver::ShowAndWait(dlg.get()));
  }
  std::unique_ptr<VDialog> dlg;
  VDial* dial = nullptr;
  std::vector<int> clientValues;
};

TEST_F(DialTest, Geometry) {
  int x, y;
  VDial::ThumbPosition(30, 3.1415927 / 2, 8, x, y);
  EXPECT_EQ(x, 62);
  EXPECT_EQ(y, 32);
  dial->setValue(36000);
  EXPECT_EQ(dial->value(), 35999);
  dial->setValue(-5);
  EXPECT_EQ(dial->value(), 0);
  dial->step(-1, 1);
  EXPECT_EQ(dial->value(), 34200) << "0 - 1800 wraps";
  // Hit rings and direction at value 0: +90 degrees steps up, -90 down.
  dial->setValue(0);
  EXPECT_EQ(dial->hitRing(70, 40), 1);
  EXPECT_EQ(dial->direction(1, 70, 40), 1);
  EXPECT_EQ(dial->direction(1, 10, 40), -1);
  EXPECT_EQ(dial->hitRing(40, 40), 3);
  EXPECT_EQ(dial->hitRing(40, 25), 0) << "inside the single ring";
  dial->setFineMode(1);
  EXPECT_EQ(dial->hitRing(40, 22), 2);
  EXPECT_EQ(dial->hitRing(40, 5), 1);
  dial->setFineMode(0);
  EXPECT_TRUE(dial->onThumb(1, 40, 10));
  // setRange keeps the knob's angle: a quarter turn stays a quarter.
  dial->setValue(9000);
  dial->setRange(0, 3600);
  EXPECT_EQ(dial->value(), 900);
  dial->setRange(0, 36000);
  dial->setValue(27000); // past half a turn: the angle is negative
  dial->setRange(0, 3600);
  EXPECT_EQ(dial->value(), 0);
  dial->setRange(0, 36000);
  // No redraw for an equal value.
  dial->setValue(1000);
  uidriver::Pump(0.1);
  int paints = dial->paintCount();
  dial->setValue(1000);
  uidriver::Pump(0.1);
  EXPECT_EQ(dial->paintCount(), paints);
  EXPECT_TRUE(clientValues.empty()) << "setters from code call no client";
}

// The screen's pixels of a rectangle as RGB triples (ImageMagick's import).
std::vector<unsigned char> Grab(int x, int y, int w, int h) {
  std::string out = InRun("grab.ppm");
  std::string cmd = "import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                    std::to_string(x) + "+" + std::to_string(y) + " -depth 8 ppm:" + out;
  if (std::system(cmd.c_str()) != 0) return {};
  std::string data = Slurp(out);
  std::remove(out.c_str());
  std::istringstream in(data);
  std::string magic;
  int pw, ph, maxv;
  in >> magic >> pw >> ph >> maxv;
  in.get();
  std::vector<unsigned char> px(static_cast<std::size_t>(pw) * ph * 3);
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  return pw == w && ph == h ? px : std::vector<unsigned char>{};
}

TEST_F(DialTest, ThumbAtAQuarterTurnIsDrawnWithItsCornerAt62And32) {
  dial->setValue(9000);
  uidriver::Pump(0.3);
  int sx, sy, sw, sh;
  dial->screenRect(sx, sy, sw, sh);
  auto px = Grab(sx, sy, 81, 81);
  ASSERT_EQ(px.size(), 81u * 81 * 3) << "import failed";
  int minX = 99, minY = 99, maxX = -1, maxY = -1;
  for (int y = 0; y < 81; ++y)
    for (int x = 0; x < 81; ++x) {
      const unsigned char* p = &px[(y * 81 + x) * 3];
      if (p[0] == 0x20 && p[1] == 0x50 && p[2] == 0xD0) { // the thumb's colour
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
      }
    }
  EXPECT_EQ(minX, 62);
  EXPECT_EQ(minY, 32);
  EXPECT_EQ(maxX, 62 + 16);
  EXPECT_EQ(maxY, 32 + 16);
}

// A drawing area that paints each kind of thing a port draws.
class PaintView : public VView {
public:
  PaintView(const VFrame& f, VWindow* p, const VBitMap& pic) : VView(f, p), pic_(pic) {}
  void paint() override {
    VPort port(this);
    port.fillRect(VRegion(0, 0, 20, 20), VColor(255, 0, 0));
    port.frameRect(VRegion(25, 0, 20, 20), VColor(0, 0, 255));
    port.drawText("Hi", 0, 45, VColor(0, 0, 0), 14);
    port.drawBitmap(pic_, 50, 0);
    VOffscreen off(10, 10);
    {
      VPort op(off);
      op.fillRect(VRegion(0, 0, 10, 10), VColor(0, 255, 0));
      op.fillRect(VRegion(5, 5, 5, 5), VColor(255, 255, 0));
    }
    port.drawImage(off, 70, 0);
  }

private:
  const VBitMap& pic_;
};

TEST_F(ViewsUi, PortDrawsRectanglesTextBitmapsAndOffscreenImages) {
  std::string file = WriteFile("paint.vrf", "vrf 1\nbitmap \"Pic\" xpm\n \"4 2 2 1\"\n \"  c None\"\n"
                                            " \". c #102030\"\n \"..  \"\n \"  ..\"\nend\n");
  VRscArchiver a;
  ASSERT_TRUE(a.open(file)) << a.lastError();
  VBitMap pic;
  ASSERT_TRUE(a.getObject("Pic", &pic, VBitMap::theClass()));
  EXPECT_EQ(pic.width(), 4);
  VDialog d(VFrame(300, 300, 120, 80), nullptr, "paint");
  d.setBackground(VColor(200, 200, 200));
  auto* v = new PaintView(VFrame(10, 10, 100, 60), &d, pic);
  ASSERT_TRUE(uidriver::ShowAndWait(&d));
  uidriver::Pump(0.2);
  int sx, sy, sw, sh;
  v->screenRect(sx, sy, sw, sh);
  auto px = Grab(sx, sy, 100, 60);
  ASSERT_EQ(px.size(), 100u * 60 * 3) << "import failed";
  auto at = [&](int x, int y) {
    const unsigned char* p = &px[(y * 100 + x) * 3];
    return VColor(p[0], p[1], p[2]);
  };
  const VColor bg(200, 200, 200);
  const struct {
    int x, y;
    VColor want;
    const char* what;
  } cases[] = {
      {10, 10, VColor(255, 0, 0), "filled rectangle"},
      {25, 10, VColor(0, 0, 255), "frame, left edge"},
      {35, 10, bg, "frame, inside"},
      {50, 0, VColor(0x10, 0x20, 0x30), "bitmap pixel"},
      {52, 0, bg, "bitmap, transparent pixel"},
      {53, 1, VColor(0x10, 0x20, 0x30), "bitmap, second row"},
      {71, 1, VColor(0, 255, 0), "off-screen image"},
      {76, 6, VColor(255, 255, 0), "off-screen, inner"},
      {95, 55, bg, "untouched background"},
  };
  for (const auto& c : cases) {
    VColor got = at(c.x, c.y);
    EXPECT_TRUE(got == c.want) << c.what << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
  }
  int ink = 0;
  for (int y = 30; y < 48; ++y)
    for (int x = 0; x < 20; ++x) ink += at(x, y) != bg;
  EXPECT_GT(ink, 10) << "the text left no ink";
}

TEST_F(DialTest, HeldPressStepsAtOnceAfter300msThenEvery50ms) {
  EXPECT_EQ(dial->active(), 0) << "the press does not depend on the active mark";
  dial->setValue(0);
  int sx, sy, sw, sh;
  dial->screenRect(sx, sy, sw, sh);
  uidriver::MoveTo(sx + 70, sy + 40); // +90 degrees on the ring
  auto since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
  auto pressed = std::chrono::steady_clock::now();
  uidriver::Press();
  ASSERT_TRUE(uidriver::PumpUntil([&] { return dial->value() != 0; }, 2.0));
  if (since(pressed) < 0.25) {
    EXPECT_EQ(dial->value(), 1800) << "one step at once";
  }
  ASSERT_TRUE(uidriver::PumpUntil([&] { return dial->value() == 3600; }, 2.0));
  double second = since(pressed);
  EXPECT_GT(second, 0.25) << "the second step waits 300 ms";
  // Not much longer; a loaded machine (sanitizer builds in parallel) may
  // deliver the timer late, so the upper bound only catches a repeat that
  // waits for something else.
  EXPECT_LT(second, 2.0);
  auto repeating = std::chrono::steady_clock::now();
  uidriver::Pump(0.5);
  double every = since(repeating) / 0.05; // steps due at one per 50 ms
  int steps = (dial->value() - 3600) / 1800;
  EXPECT_GE(steps, std::min(3.0, every / 3)) << "about every 50 ms";
  EXPECT_LE(steps, every + 1);
  EXPECT_TRUE(clientValues.empty());
  uidriver::Release();
  ASSERT_TRUE(uidriver::PumpUntil([&] { return clientValues.size() == 1; }));
  uidriver::Pump(0.2);
  EXPECT_EQ(clientValues.size(), 1u) << "the client once, at the end";
  EXPECT_EQ(clientValues[0], dial->value());
}

TEST_F(DialTest, CentreClickFlipsTheModeOnlyAndHoverCallsNoClient) {
  dial->setValue(4500);
  uidriver::Click(dial, 40, 40);
  ASSERT_TRUE(uidriver::PumpUntil([&] { return dial->fineMode() == 1; }));
  EXPECT_EQ(dial->value(), 4500);
  int sx, sy, sw, sh;
  dial->screenRect(sx, sy, sw, sh);
  for (int i = 0; i < 10; ++i) uidriver::MoveTo(sx + 20 + 4 * i, sy + 15);
  uidriver::Pump(0.1);
  EXPECT_TRUE(clientValues.empty());
  // Dragging the inner thumb a full turn moves the value by 1800.
  dial->setValue(0);
  uidriver::Pump(0.05);
  uidriver::MoveTo(sx + 40, sy + 22); // the inner thumb at angle 0
  uidriver::Press();
  const double kPi = 3.1415927;
  for (int i = 1; i <= 24; ++i) {
    double a = i * 2 * kPi / 24;
    uidriver::MoveTo(sx + 40 + static_cast<int>(std::lround(18 * std::sin(a))),
                     sy + 40 - static_cast<int>(std::lround(18 * std::cos(a))));
  }
  uidriver::Release();
  ASSERT_TRUE(uidriver::PumpUntil([&] { return clientValues.size() == 1; }));
  EXPECT_NEAR(clientValues[0], 1800, 120);
}

TEST_F(DialTest, MissingBitmapIsReportedAndInitializeFails) {
  std::string shipped = Slurp(kShipped);
  std::size_t at = shipped.find("bitmap \"FineThumbShadow\"");
  ASSERT_NE(at, std::string::npos);
  std::string file = WriteFile("nothumb.vrf", shipped.substr(0, at));
  VDial::Uninitialize();
  testing::internal::CaptureStderr();
  EXPECT_EQ(VDial::Initialize(file), 0);
  EXPECT_EQ(VDial::Initialize("/nonexistent.vrf"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ERROR: Unable to find bitmap (FineThumbShadow)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("ERROR: Unable to open resource file (/nonexistent.vrf)\n"), std::string::npos) << err;
  EXPECT_FALSE(VDial::IsInitialized());
  EXPECT_EQ(VDial::Initialize(kShipped), 1);
}

// ---- From outside: the widget map, xdotool and the close request ----

int RunTool(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  // The child's input needs our loop to run while it waits.
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) uidriver::Pump(0.01);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The integers of the "rect" after a control's name in the map.
bool RectOf(const std::string& map, const std::string& name, int r[4]) {
  std::size_t at = map.find("\"name\":\"" + name + "\"");
  if (at == std::string::npos) return false;
  at = map.find("\"rect\":[", at);
  return std::sscanf(map.c_str() + at, "\"rect\":[%d,%d,%d,%d]", &r[0], &r[1], &r[2], &r[3]) == 4;
}

std::string DumpMap() {
  std::remove(kMapPath.c_str());
  std::raise(SIGUSR1);
  uidriver::PumpUntil([] { return std::ifstream(kMapPath).good(); });
  return Slurp(kMapPath);
}

TEST_F(ViewsUi, MapDumpXdotoolClickAndWindowManagerClose) {
  ASSERT_TRUE(kMapSet);
  auto d = Open("AboutDialog");
  int clicks = 0;
  d->find<VButton>("OkButton")->uponClick([&](VButton*) { ++clicks; });
  VNotifier::instance().beginWait();
  std::string map = DumpMap();
  VNotifier::instance().endWait();
  EXPECT_NE(map.find("\"title\":\"About riri3Z\""), std::string::npos) << map;
  EXPECT_NE(map.find("\"wait\":1"), std::string::npos);
  int r[4];
  ASSERT_TRUE(RectOf(map, "OkButton", r)) << map;
  EXPECT_EQ(r[2], 80);
  ASSERT_EQ(RunTool({"xdotool", "mousemove", std::to_string(r[0] + r[2] / 2), std::to_string(r[1] + r[3] / 2),
                     "click", "1"}),
            0);
  ASSERT_TRUE(uidriver::PumpUntil([&] { return clicks == 1; }));

  QuitView app;
  ASSERT_TRUE(uidriver::ShowAndWait(&app));
  map = DumpMap();
  std::size_t at = map.find("\"kind\":\"VAppView\"");
  ASSERT_NE(at, std::string::npos) << map;
  unsigned long xid = std::strtoul(map.c_str() + map.find("\"xid\":", at) + 6, nullptr, 10);
  ASSERT_NE(xid, 0u);
  ASSERT_EQ(RunTool({"/usr/bin/python3", REZA_WM_DELETE_PY, std::to_string(xid)}), 0);
  ASSERT_TRUE(uidriver::PumpUntil([&] { return app.quits == 1; }));
  std::remove(kMapPath.c_str());
}

} // namespace
