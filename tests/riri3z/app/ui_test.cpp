// The user-interface side of the core under an X server, in one process:
// the message log, pop-ups, option dialogs, the main menu's commands and
// printing, with vuvuDOD's side of a socket pair played by the test. Boxes
// are answered through the layer's modal hook.
#include "imaging/gif87a.h"
#include "imaging/palette.h"
#include "platform/seqpacketlink.h"
#include "riri3z/app/appcore.h"
#include "riri3z/app/appmain.h"
#include "riri3z/app/appseams.h"
#include "riri3z/app/commtimer.h"
#include "riri3z/app/dialogs.h"
#include "riri3z/app/linkend.h"
#include "riri3z/app/mainmenu.h"
#include "riri3z/app/messages.h"
#include "riri3z/app/printing.h"
#include "riri3z/app/registry.h"
#include "tests/tempdir.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "twClib/twstring.h"
#include "views/vboxes.h"
#include "views/vnotifier.h"
#include "views/vrscarchiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::SeqPacketLink_c;

struct Box {
  std::string kind, title, text;
};

class UiTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!mainwin()->isReady()) GTEST_SKIP() << "no X display";
    dir_ = folder_.Path();
    ASSERT_FALSE(dir_.empty());
    ResetChildCon();
    ResetConfigState();
    InstallDirectory = dir_;
    InstallSeams(MakeStandInSeams());
    auto pair = SeqPacketLink_c::Pair();
    AttachChildCon(std::move(pair.first), 0);
    vuvudod_ = std::move(pair.second);
    RouteSnapshotReady();
    Back(BACK_STARTED);
    CommTick();
    boxes_.clear();
    VModalHook::Set([this](const VModalInfo& info, std::string& path) {
      boxes_.push_back({info.kind, info.title, info.text});
      if (info.kind == "file") {
        if (fileAnswer_.empty()) return 0;
        path = fileAnswer_;
        return 1;
      }
      if (info.kind == "report") return 0;
      // Questions are not asked here (the quit question ends the process;
      // the program tests answer it with real clicks).
      ADD_FAILURE() << "unexpected question " << info.text;
      return 1;
    });
    view_ = new AppView_c;
    SetPopupParent(view_);
    VRscArchiver::FlushCache();
  }
  void TearDown() override {
    VModalHook::Set(nullptr);
    DeletePrinterSetup();
    SetPopupParent(nullptr);
    delete view_;
    unsetenv("REZA_PRINT_SPOOL_DIR");
    ResetChildCon();
    ResetConfigState();
    InstallDirectory.clear();
    if (!dir_.empty()) {
      ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
  }
  void Back(int32_t type, std::vector<LinkArg> args = {}) {
    MessageRecord r;
    ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, type, args, r), BuildResult::Ok);
    ASSERT_TRUE(vuvudod_.Send(r.Data(), 4 + PayloadSize(LinkDir::ToRiri3Z, type)));
  }
  std::vector<MessageRecord> Received() {
    std::vector<MessageRecord> out;
    for (;;) {
      MessageRecord r;
      if (vuvudod_.Recv(r.Data(), kMaxRecord).length <= 0) break;
      out.push_back(r);
    }
    return out;
  }
  std::string Vrf() const { return std::string(RIRI3Z_VRF); }
  std::vector<std::string> Reports() const {
    std::vector<std::string> out;
    for (const Box& b : boxes_)
      if (b.kind == "report") out.push_back(b.text);
    return out;
  }
  TempDir folder_{"riri3z_ui_"};
  std::string dir_;
  SeqPacketLink_c vuvudod_;
  std::vector<Box> boxes_;
  std::string fileAnswer_;
  AppView_c* view_ = nullptr;
};

TEST(StartUp, ArgumentsSetDebugBitsAndNameOneConfiguration) {
  struct Row {
    std::vector<const char*> args;
    int flags;
    std::string config;
  } rows[] = {
      {{"riri3Z", "-DEBUG", "3"}, 8, ""},
      {{"riri3Z", "debug", "3"}, 8, ""},
      {{"riri3Z", "Debug", "0x3"}, 8, ""},
      {{"riri3Z", "debug", "010"}, 256, ""},
      {{"riri3Z", "debug", "9"}, 0, ""},
      {{"riri3Z", "debug", "x"}, 1, ""},
      {{"riri3Z", "debug"}, 0, "debug"},
      {{"riri3Z", "My.Config", "other.config"}, 0, "My.Config"},
      {{"riri3Z", "-Runs/Site.config", "debug", "7"}, 128, "Runs/Site.config"},
      {{"riri3Z", "riri3Z.config"}, 0, "riri3Z.config"},
  };
  for (const Row& r : rows) {
    DebugFlags = 0;
    ParseArguments(static_cast<int>(r.args.size()), r.args.data());
    EXPECT_EQ(DebugFlags, r.flags) << r.args[1];
    EXPECT_EQ(StartupConfigFile, r.config) << r.args[1];
  }
  // A long name keeps its whole length.
  std::string longName(400, 'c');
  const char* args[] = {"riri3Z", longName.c_str()};
  ParseArguments(2, args);
  EXPECT_EQ(StartupConfigFile, longName);
  DebugFlags = 0;
  StartupConfigFile.clear();
}

TEST(StartUp, ThePaletteBufferCarriesNoStaleBytes) {
  PaletteEntry_c* buffer = PaletteBuffer();
  for (int i = 0; i < kPaletteSize; ++i) buffer[i].reserved = 0x5a5a5a5a;
  SetUpPalette();
  for (int i = 0; i < kPaletteSize; ++i) ASSERT_EQ(buffer[i].reserved, 0) << i;
  PaletteDefault();
  const uint32_t* table = PaletteTable();
  EXPECT_EQ(buffer[20].red, static_cast<int16_t>(table[20] >> 16 & 0xff));
}

// A communications timer that the layer cannot start ends the program with
// exit code 1 and says why in the log.
TEST(StartUp, ATimerThatCannotStartEndsTheProgram) {
  TempDir folder("riri3z_timer_");
  ASSERT_FALSE(folder.Path().empty());
  std::string log = folder.File("riri3Z.log");
  EXPECT_EXIT(
      {
        Dnew(log.c_str());
        DalwaysFlush(1);
        VNotifier::instance().setReady(false);
        new CommunicationsTimer_c;
      },
      testing::ExitedWithCode(1), "");
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("r_check(66): riri3Z: Unable to start Communications Timer"), std::string::npos)
      << text;
}

TEST(MessageLog, TrimsWholeLinesAt4000Characters) {
  std::string text;
  for (int i = 0; i < 100; ++i) {
    text += std::string(40, static_cast<char>('a' + i % 26)) + "\n";
    TrimMessageLog(text);
  }
  EXPECT_LE(text.size(), 4000u);
  EXPECT_EQ(text.size() % 41, 0u); // starts at a line start
  std::string flat;
  for (int i = 0; i < 100; ++i) {
    flat += std::string(41, 'x');
    TrimMessageLog(flat);
  }
  EXPECT_LE(flat.size(), 4000u);
  std::string once(4100, 'y');
  TrimMessageLog(once);
  EXPECT_EQ(once, ""); // no line end: all of it goes
}

TEST_F(UiTest, PopupsNeedTheirOwnerAndTextsAreCut) {
  SetPopupParent(nullptr);
  puprintf(0, 0, 0, "nobody sees this");
  EXPECT_TRUE(boxes_.empty());
  SetPopupParent(view_);
  std::string longText(5000, 'p');
  puprintf(0, 0, 1, "%s", longText.c_str());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "riri3Z Message");
  EXPECT_EQ(boxes_[0].text.size(), 2047u);
  CreateMessageWindow(VFrame(200, 150, 650, 300), view_, "riri3Z Messages");
  ASSERT_NE(TheMessageWindow(), nullptr);
  size_t before = TheMessageWindow()->Text().size();
  msgprintf(0, 0, "%s", std::string(3000, 'm').c_str());
  EXPECT_EQ(TheMessageWindow()->Text().size() - before, 1023u);
}

TEST_F(UiTest, AnErrorObjectReportsOnce) {
  AppPopupError_c e(__FILE__, __LINE__, 10, 0, "$FLUnable to allocate memory");
  e.Report();
  e.Report();
  EXPECT_EQ(Reports().size(), 1u);
}

// An option dialog whose Apply the test controls.
class TestOptions_c : public OptionDialog_c {
public:
  TestOptions_c(VWindow* parent, const std::string& vrf) : OptionDialog_c(parent, vrf, "TestOptionDialog") {}
  int Apply() override {
    ++applied;
    return accept;
  }
  int applied = 0;
  int accept = 1;
};

TEST_F(UiTest, OptionDialogEnterOkAndAMissingButton) {
  std::string vrf = dir_ + "/t.vrf";
  std::ofstream(vrf) << "vrf 1\ndialog \"TestOptionDialog\" title \"T\" size 200 100\n"
                        "  button \"ApplyButton\" at 10 10 size 60 25 label \"Apply\"\n"
                        "  button \"OkButton\" at 80 10 size 60 25 label \"OK\"\nend\n";
  testing::internal::CaptureStderr();
  TestOptions_c d(view_, vrf);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(d.Loaded(), 1);
  EXPECT_EQ(err, "Error Reading the resource file '" + vrf +
                     "'. Unable to find 'CloseButton' for 'TestOptionDialog'\n");
  d.show(true);
  EXPECT_TRUE(d.enterHit());
  EXPECT_EQ(d.applied, 1);
  EXPECT_TRUE(d.isShown());
  d.accept = 0;
  d.find<VButton>("OkButton")->clicked();
  EXPECT_EQ(d.applied, 2);
  EXPECT_TRUE(d.isShown());
  d.accept = 1;
  d.find<VButton>("OkButton")->clicked();
  EXPECT_FALSE(d.isShown());

  testing::internal::CaptureStderr();
  ResourceDialog_c missing(view_, vrf, "NoSuchDialog");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error Reading the resourse file '" + vrf + "'. Unable to getObject 'NoSuchDialog'\n");
  EXPECT_EQ(missing.Loaded(), 0);
}

TEST_F(UiTest, AReplyToADeletedOptionDialogIsDropped) {
  struct Ranges_c : ObjectOptionDialog_c {
    Ranges_c(VWindow* p, const std::string& vrf, int* seen)
        : ObjectOptionDialog_c(p, vrf, "AboutDialog", OptionTarget{3, 4, 5}), seen(seen) {}
    void SetRange(ReplyCallback_c cb, const unsigned char*) override {
      EXPECT_EQ(cb.tag, GetReplyHandler());
      ++*seen;
    }
    int* seen;
  };
  int seen = 0;
  auto* keep = new Ranges_c(view_, Vrf(), &seen);
  auto* gone = new Ranges_c(view_, Vrf(), &seen);
  int32_t a = keep->RequestRange();
  int32_t b = gone->RequestRange();
  delete gone;
  MessageRecord r;
  r.SetType(BACK_QUERY_REPLY);
  for (int32_t id : {b, a}) {
    r.PutI32(12, id);
    ASSERT_TRUE(vuvudod_.Send(r.Data(), 4 + PayloadSize(LinkDir::ToRiri3Z, BACK_QUERY_REPLY)));
  }
  CommTick();
  EXPECT_EQ(seen, 1);
  delete keep;
}

TEST_F(UiTest, MenuCommandsSendTheirRecordsAndKeepTheirMarks) {
  MainMenu_c menu(view_, Vrf());
  ASSERT_TRUE(menu.Loaded());
  Received();
  menu.Choose(23);
  menu.Choose(23);
  menu.Choose(25);
  menu.Choose(24);
  std::vector<MessageRecord> got = Received();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].Type(), MSG_CLEAR_FLAG);
  EXPECT_EQ(got[0].I32(0), 4);
  EXPECT_EQ(got[1].Type(), MSG_SET_FLAG);
  EXPECT_TRUE(menu.findItem(23)->checked());
  EXPECT_EQ(got[2].Type(), MSG_OBJECTS_FLAG);
  EXPECT_EQ(got[2].I16(0), 0); // checked now: vuvuDOD has 0
  EXPECT_TRUE(menu.findItem(25)->checked());
  EXPECT_EQ(got[3].Type(), MSG_MODEL_SYNC);
  // The configuration's setters reach the same items.
  SetDataBounds(0);
  EXPECT_FALSE(menu.findItem(23)->checked());
  Received();

  fileAnswer_ = "/data/view.tfs";
  menu.Choose(4);
  menu.Choose(5);
  fileAnswer_.clear();
  menu.Choose(3); // cancelled: nothing
  got = Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Type(), MSG_LOAD);
  EXPECT_EQ(got[0].I32(0), 9);
  EXPECT_EQ(got[0].Text(4, 257), "/data/view.tfs");
  EXPECT_EQ(got[1].Type(), MSG_SAVE);
  std::vector<std::string> titles;
  for (const Box& b : boxes_) titles.push_back(b.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Load Transforms File", "Save Transforms File",
                                              "Load Configuration File"}));
}

TEST_F(UiTest, PrintingRefusedWhileAnimating) {
  Seams().SetAnimationDirection(1);
  Received();
  PrintScreenCommand(view_, Vrf());
  EXPECT_EQ(Reports(), std::vector<std::string>{" You cannot print the screen while Animating"});
  EXPECT_TRUE(Received().empty());
}

TEST_F(UiTest, WithoutPrintersTheDialogIsInFileMode) {
  setenv("REZA_PRINT_SPOOL_DIR", (dir_ + "/spool-none").c_str(), 1);
  ShowPrinterSetup(view_, Vrf());
  PrinterSetupDialog* d = ThePrinterSetup();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->find<VRadioButton>("PrinterRadioButton")->isEnabled());
  EXPECT_EQ(d->find<VRadioButton>("FileRadioButton")->getState(), 1);
  EXPECT_EQ(d->find<VEditLine>("FileNameEditLine")->text(), dir_ + "/RezaDump.gif");
}

TEST_F(UiTest, AFailedOkLeavesPrintingSilent) {
  setenv("REZA_PRINT_SPOOL_DIR", (dir_ + "/spool-none").c_str(), 1);
  ShowPrinterSetup(view_, Vrf());
  PrinterSetupDialog* d = ThePrinterSetup();
  d->PrinterMode(); // no printer to select
  d->Ok();
  EXPECT_EQ(Reports(), std::vector<std::string>{"Unable to find selected printer"});
  EXPECT_EQ(d->SetupValid(), 0);
  EXPECT_TRUE(d->isShown());
  boxes_.clear();
  Received();
  PrintScreenCommand(view_, Vrf());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(BusyDepth(), 0);
}

// An output name longer than the field is refused at OK with the one text
// for it; the name set before stays, and nothing is written to a cut name.
TEST_F(UiTest, AnOutputNameLongerThanTheFieldIsRefused) {
  ShowPrinterSetup(view_, Vrf());
  PrinterSetupDialog* d = ThePrinterSetup();
  VEditLine* line = d->find<VEditLine>("FileNameEditLine");
  line->setText(dir_ + "/kept.gif");
  d->Ok();
  ASSERT_EQ(d->SetupValid(), 1);
  boxes_.clear();
  d->show(true);
  std::string typed = dir_ + "/" + std::string(509 - dir_.size() - 1, 'n');
  line->setText(typed);
  d->Ok();
  EXPECT_EQ(d->SetupValid(), 0);
  EXPECT_TRUE(d->isShown());
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports()[0], FileNameTooLongText(line->text()));
  EXPECT_EQ(d->OutputFile(), dir_ + "/kept.gif");
  Received();
  PrintScreenCommand(view_, Vrf());
  EXPECT_TRUE(Received().empty()) << "nothing is dumped";
}

TEST_F(UiTest, WindowToFileIsVuvuDODsDumpAndNamesTheFileSent) {
  ShowPrinterSetup(view_, Vrf());
  PrinterSetupDialog* d = ThePrinterSetup();
  // A name typed into the line counts (not only one chosen with Select).
  d->find<VEditLine>("FileNameEditLine")->setText(dir_ + "/typed.gif");
  d->Ok();
  EXPECT_EQ(d->OutputFile(), dir_ + "/typed.gif");
  Received();
  PrintScreenCommand(view_, Vrf());
  std::vector<MessageRecord> got = Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Type(), MSG_SNAPSHOT_BEGIN);
  EXPECT_EQ(got[0].I32(0), 1);
  EXPECT_EQ(got[0].Text(4, 256), dir_ + "/typed.gif");
  EXPECT_EQ(BusyDepth(), 1);
  // Changing the line afterwards does not change what the message names.
  d->find<VEditLine>("FileNameEditLine")->setText("/elsewhere.gif");
  Back(BACK_SNAPSHOT_READY, {12345});
  CommTick();
  EXPECT_EQ(Reports(), std::vector<std::string>{"Graphics Window Dumped to '" + dir_ + "/typed.gif'"});
  got = Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Type(), MSG_SNAPSHOT_END);
  Back(BACK_DONE);
  CommTick();
  EXPECT_EQ(BusyDepth(), 0);
}

// vuvuDOD answers a dump it could not write with window 0: the box names the
// file as not written, and vuvuDOD resumes all the same.
TEST_F(UiTest, AFailedWindowDumpIsReportedAsFailed) {
  ShowPrinterSetup(view_, Vrf());
  PrinterSetupDialog* d = ThePrinterSetup();
  std::string target = dir_ + "/no/such/folder/dump.gif";
  d->find<VEditLine>("FileNameEditLine")->setText(target);
  d->Ok();
  Received();
  PrintScreenCommand(view_, Vrf());
  Back(BACK_SNAPSHOT_READY, {0});
  CommTick();
  EXPECT_EQ(Reports(), std::vector<std::string>{"Unable to Dump the Graphics Window to '" + target + "'"});
  std::vector<MessageRecord> got = Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].Type(), MSG_SNAPSHOT_END);
}

// A printer queue (a spool folder "queue") and a folder of the test's own
// for the private folders of prints (TMPDIR), restored when it goes.
class PrintPlace {
public:
  explicit PrintPlace(const std::string& dir) : spool(dir + "/spool"), tmp(dir + "/tmp") {
    for (const std::string& f : {spool, spool + "/queue", tmp}) made = made && mkdir(f.c_str(), 0700) == 0;
    setenv("REZA_PRINT_SPOOL_DIR", spool.c_str(), 1);
    if (const char* old = std::getenv("TMPDIR")) oldTmp_ = old;
    hadTmp_ = std::getenv("TMPDIR") != nullptr;
    setenv("TMPDIR", tmp.c_str(), 1);
  }
  ~PrintPlace() {
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  PrintPlace(const PrintPlace&) = delete;
  PrintPlace& operator=(const PrintPlace&) = delete;
  // The names in a folder.
  static std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
      closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Job(int n) const { return spool + "/queue/job-" + std::to_string(n) + ".ps"; }

  const std::string spool, tmp;
  bool made = true;

private:
  std::string oldTmp_;
  bool hadTmp_ = false;
};

// vuvuDOD's picture of the window, w x 6 pels of one colour.
bool WriteWindowPicture(const std::string& path, int w) {
  std::vector<uint32_t> palette(191, 0x204060u);
  std::vector<uint8_t> bits(static_cast<size_t>((w + 3) / 4 * 4) * 6, 7);
  return WriteGif87a(path.c_str(), palette.data(), 191, bits.data(), w, 6) == 0;
}

// The graphics window to a printer: vuvuDOD writes its own picture into a
// file of a private folder (what covers the window on the screen is not in
// it), which is printed and removed, as is a folder whose picture did not
// come.
TEST_F(UiTest, TheWindowIsPrintedFromVuvuDODsOwnPicture) {
  PrintPlace place(dir_);
  ASSERT_TRUE(place.made);
  const std::string &spool = place.spool, &tmp = place.tmp;
  ShowPrinterSetup(view_, Vrf());
  PrinterSetupDialog* d = ThePrinterSetup();
  d->PrinterMode();
  d->Ok();
  ASSERT_EQ(d->SetupValid(), 1);
  Received();
  struct Case {
    const char* what;
    bool written;
    int32_t handle;
    const char* report;
  } cases[] = {
      {"vuvuDOD wrote the picture", true, 12345, "Graphics Window sent to printer queue"},
      {"vuvuDOD could not write it", false, 0, "Unable to Print"},
      {"vuvuDOD said it wrote it, but there is none", false, 12345, "Unable to Print"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    PrintScreenCommand(view_, Vrf());
    std::vector<MessageRecord> got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Type(), MSG_SNAPSHOT_BEGIN);
    EXPECT_EQ(got[0].I32(0), 1);
    const std::string picture = got[0].Text(4, 256);
    const std::string folder = picture.substr(0, picture.rfind('/'));
    EXPECT_EQ(folder.rfind(tmp + "/", 0), 0u) << picture;
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (c.written) {
      ASSERT_TRUE(WriteWindowPicture(picture, 8));
    }
    Back(BACK_SNAPSHOT_READY, {c.handle});
    CommTick();
    EXPECT_EQ(Reports(), std::vector<std::string>{c.report});
    got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Type(), MSG_SNAPSHOT_END);
    EXPECT_NE(stat(folder.c_str(), &st), 0) << "the print's folder is left";
    Back(BACK_DONE);
    CommTick();
  }
  EXPECT_EQ(access((spool + "/queue/job-1.ps").c_str(), F_OK), 0);
  EXPECT_NE(access((spool + "/queue/job-2.ps").c_str(), F_OK), 0);
  // A picture that never came: its folder goes with the set-up.
  PrintScreenCommand(view_, Vrf());
  std::vector<MessageRecord> got = Received();
  ASSERT_EQ(got.size(), 1u);
  const std::string picture = got[0].Text(4, 256);
  EXPECT_EQ(access(picture.substr(0, picture.rfind('/')).c_str(), F_OK), 0);
  DeletePrinterSetup();
  EXPECT_NE(access(picture.substr(0, picture.rfind('/')).c_str(), F_OK), 0);
}

// Print chosen again before vuvuDOD has answered: vuvuDOD is asked one print
// at a time, in the order chosen, each begin and end a pair around it, and
// each answer ends its own print, with the destination, source and file it
// was chosen with, whatever the set-up says by then. The window pictures (8
// pels wide for the first print, 12 for the second) are printed each from
// its own folder, and both folders go.
TEST_F(UiTest, TwoPrintsBeforeEitherIsAnsweredEachEndItsOwn) {
  PrintPlace place(dir_);
  ASSERT_TRUE(place.made);
  ShowPrinterSetup(view_, Vrf());
  PrinterSetupDialog* d = ThePrinterSetup();
  enum Kind { kWindowToPrinter, kWindowToFile, kScreenToPrinter, kScreenToFile };
  struct Case {
    const char* what;
    Kind first, second;
  } cases[] = {
      {"window, window to the printer", kWindowToPrinter, kWindowToPrinter},
      {"window, window to files", kWindowToFile, kWindowToFile},
      {"screen, screen to the printer", kScreenToPrinter, kScreenToPrinter},
      {"screen, screen to files", kScreenToFile, kScreenToFile},
      {"window, then screen to the printer", kWindowToPrinter, kScreenToPrinter},
      {"window to a file, then to the printer", kWindowToFile, kWindowToPrinter},
  };
  int jobs = 0, row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++row;
    const Kind kinds[] = {c.first, c.second};
    std::vector<std::string> files, expected;
    std::vector<std::string> pages; // what each job prints, in order
    for (int n = 0; n < 2; ++n) {
      const Kind k = kinds[n];
      files.push_back(dir_ + "/out-" + std::to_string(row) + "-" + std::to_string(n) + ".gif");
      if (k == kWindowToPrinter || k == kScreenToPrinter) {
        d->PrinterMode();
      } else {
        d->FileMode();
        d->find<VEditLine>("FileNameEditLine")->setText(files[n]);
      }
      if (k == kWindowToPrinter || k == kWindowToFile)
        d->WindowMode();
      else
        d->ScreenMode();
      d->Ok();
      ASSERT_EQ(d->SetupValid(), 1);
      PrintScreenCommand(view_, Vrf());
      if (k == kWindowToPrinter) {
        pages.push_back("/Width " + std::to_string(8 + 4 * n) + " /Height 6 ");
        expected.push_back("Graphics Window sent to printer queue");
      } else if (k == kWindowToFile) {
        expected.push_back("Graphics Window Dumped to '" + files[n] + "'");
      } else if (k == kScreenToPrinter) {
        pages.push_back("/Width 1280 /Height 1024 ");
        expected.push_back("Screen sent to printer queue");
      } else {
        expected.push_back("Screen Dumped to '" + files[n] + "'");
      }
    }
    // vuvuDOD answers each print it is asked, writing the window pictures
    // into the files named.
    boxes_.clear();
    std::vector<int32_t> seen;
    size_t asked = 0;
    for (int round = 0; round < 4; ++round) {
      for (const MessageRecord& r : Received()) {
        seen.push_back(r.Type());
        if (r.Type() != MSG_SNAPSHOT_BEGIN || asked >= 2) continue;
        const Kind k = kinds[asked];
        EXPECT_EQ(r.I32(0), k == kWindowToPrinter || k == kWindowToFile ? 1 : 0) << asked;
        const std::string sent = r.Text(4, 256);
        if (k == kWindowToFile) {
          EXPECT_EQ(sent, files[asked]);
        } else if (k == kWindowToPrinter) {
          EXPECT_TRUE(WriteWindowPicture(sent, 8 + 4 * static_cast<int>(asked))) << sent;
        }
        Back(BACK_SNAPSHOT_READY, {12345});
        ++asked;
      }
      CommTick();
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{MSG_SNAPSHOT_BEGIN, MSG_SNAPSHOT_END, MSG_SNAPSHOT_BEGIN,
                                          MSG_SNAPSHOT_END}));
    EXPECT_EQ(Reports(), expected);
    Back(BACK_DONE);
    Back(BACK_DONE);
    CommTick();
    EXPECT_EQ(BusyDepth(), 0);
    EXPECT_EQ(PrintPlace::Names(place.tmp), std::vector<std::string>{}) << "a print's folder is left";
    for (const std::string& page : pages) {
      std::ifstream in(place.Job(++jobs));
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(text.find(page), std::string::npos) << "job " << jobs << " does not print " << page;
    }
    EXPECT_NE(access(place.Job(jobs + 1).c_str(), F_OK), 0);
    for (int n = 0; n < 2; ++n) {
      if (kinds[n] == kScreenToFile) {
        EXPECT_EQ(access(files[n].c_str(), F_OK), 0) << files[n];
      }
    }
  }
}

// The width of the picture in a GIF file, or of the picture a page prints;
// -1 for none.
int PictureWidth(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.rfind("GIF87a", 0) == 0 && bytes.size() >= 8)
    return static_cast<unsigned char>(bytes[6]) | static_cast<unsigned char>(bytes[7]) << 8;
  const size_t at = bytes.find("/Width ");
  return at == std::string::npos ? -1 : std::atoi(bytes.c_str() + at + 7);
}

// Printer Set Up changed while a print waits for vuvuDOD's answer: each
// print ends on the printer or in the file it was asked with. The first
// print's window picture is 8 pels wide, the second's 12, so that each job
// and file shows whose it is; the screen is as wide as the X server's.
TEST_F(UiTest, AWaitingPrintEndsWhereItWasAskedToGo) {
  PrintPlace place(dir_);
  ASSERT_TRUE(place.made);
  ASSERT_EQ(mkdir((place.spool + "/other").c_str(), 0700), 0);
  ShowPrinterSetup(view_, Vrf());
  PrinterSetupDialog* d = ThePrinterSetup();
  VComboBox* printers = d->find<VComboBox>("PrinterComboBox");
  const std::string file = dir_ + "/window.gif";
  struct Case {
    const char* what;
    const char* first; // a queue, or "file"
    const char* second;
    bool screen; // else the window
  } cases[] = {
      {"a printer, then a file", "queue", "file", false},
      {"a file, then a printer", "file", "queue", false},
      {"one printer, then another", "queue", "other", false},
      {"the screen on one printer, then on another", "queue", "other", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.screen)
      d->ScreenMode();
    else
      d->WindowMode();
    std::map<std::string, std::vector<int>> want; // the widths printed on each queue and dumped to the file
    std::vector<std::string> reports;
    const char* places[] = {c.first, c.second};
    for (int n = 0; n < 2; ++n) {
      const std::string where = places[n];
      want[where].push_back(c.screen ? 1280 : 8 + 4 * n);
      if (where == "file") {
        d->FileMode();
        d->find<VEditLine>("FileNameEditLine")->setText(file);
        reports.push_back("Graphics Window Dumped to '" + file + "'");
      } else {
        d->PrinterMode();
        for (int i = 0; i < printers->count(); ++i) {
          printers->select(i);
          if (printers->selectedText() == where) break;
        }
        reports.push_back(c.screen ? "Screen sent to printer queue"
                                   : "Graphics Window sent to printer queue");
      }
      d->Ok();
      ASSERT_EQ(d->SetupValid(), 1);
      PrintScreenCommand(view_, Vrf());
    }
    // vuvuDOD writes each window picture into the file named and answers.
    boxes_.clear();
    int asked = 0;
    for (int round = 0; round < 4; ++round) {
      for (const MessageRecord& r : Received()) {
        if (r.Type() != MSG_SNAPSHOT_BEGIN || asked >= 2) continue;
        if (r.I32(0) != 0) {
          EXPECT_TRUE(WriteWindowPicture(r.Text(4, 256), 8 + 4 * asked));
        }
        ++asked;
        Back(BACK_SNAPSHOT_READY, {12345});
      }
      CommTick();
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Reports(), reports);
    Back(BACK_DONE);
    Back(BACK_DONE);
    CommTick();
    std::map<std::string, std::vector<int>> landed;
    for (const char* queue : {"queue", "other"})
      for (const std::string& job : PrintPlace::Names(place.spool + "/" + queue)) {
        const std::string path = place.spool + "/" + queue + "/" + job;
        landed[queue].push_back(PictureWidth(path));
        std::remove(path.c_str());
      }
    if (access(file.c_str(), F_OK) == 0) landed["file"].push_back(PictureWidth(file));
    std::remove(file.c_str());
    EXPECT_EQ(landed, want);
  }
}

// An answer that no print waits for (a print vuvuDOD answered twice, or a
// record from outside) prints nothing; vuvuDOD still resumes.
TEST_F(UiTest, AnAnswerNoPrintWaitsForIsIgnored) {
  const std::string log = dir_ + "/riri3Z.log";
  Dnew(log.c_str());
  DalwaysFlush(1);
  ShowPrinterSetup(view_, Vrf());
  PrinterSetupDialog* d = ThePrinterSetup();
  d->ScreenMode();
  d->find<VEditLine>("FileNameEditLine")->setText(dir_ + "/screen.gif");
  d->Ok();
  ASSERT_EQ(d->SetupValid(), 1);
  Received();
  boxes_.clear();
  Back(BACK_SNAPSHOT_READY, {0});
  CommTick();
  Dend();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_NE(access((dir_ + "/screen.gif").c_str(), F_OK), 0);
  std::vector<MessageRecord> got = Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Type(), MSG_SNAPSHOT_END);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("riri3Z: vuvuDOD answered a print that no print waits for"), std::string::npos) << text;
}

// Prints that vuvuDOD does not answer cannot pile up without end: beyond
// the bound a print is refused with nothing sent or made, an answer makes
// room again, and the folders of prints never answered go with the set-up.
TEST_F(UiTest, UnansweredPrintsAreBoundedAndTheirFoldersGoWithTheSetUp) {
  PrintPlace place(dir_);
  ASSERT_TRUE(place.made);
  ShowPrinterSetup(view_, Vrf());
  PrinterSetupDialog* d = ThePrinterSetup();
  d->PrinterMode();
  d->Ok();
  ASSERT_EQ(d->SetupValid(), 1);
  Received();
  const size_t bound = PrinterSetupDialog::kMaxWaitingPrints;
  for (size_t i = 0; i < bound; ++i) PrintScreenCommand(view_, Vrf());
  std::vector<MessageRecord> got = Received();
  ASSERT_EQ(got.size(), 1u) << "vuvuDOD is asked one print at a time";
  const std::string first = got[0].Text(4, 256);
  EXPECT_EQ(PrintPlace::Names(place.tmp).size(), bound);
  boxes_.clear();
  PrintScreenCommand(view_, Vrf());
  EXPECT_EQ(Reports(), std::vector<std::string>{"Unable to Print"});
  EXPECT_EQ(PrintPlace::Names(place.tmp).size(), bound);
  EXPECT_EQ(d->WaitingPrints(), bound);
  // The oldest is answered (its picture not written): room for one more.
  Back(BACK_SNAPSHOT_READY, {0});
  CommTick();
  EXPECT_EQ(access(first.substr(0, first.rfind('/')).c_str(), F_OK), -1);
  got = Received();
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[1].Type(), MSG_SNAPSHOT_BEGIN);
  const std::string second = got[1].Text(4, 256);
  PrintScreenCommand(view_, Vrf());
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(d->WaitingPrints(), bound);
  EXPECT_EQ(PrintPlace::Names(place.tmp).size(), bound);
  // A picture that came for a print never answered goes too.
  ASSERT_TRUE(WriteWindowPicture(second, 8));
  DeletePrinterSetup();
  EXPECT_EQ(PrintPlace::Names(place.tmp), std::vector<std::string>{});
}

TEST_F(UiTest, TheScreenGoesToThePrinterQueue) {
  std::string spool = dir_ + "/spool";
  ASSERT_EQ(mkdir(spool.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((spool + "/queue").c_str(), 0700), 0);
  setenv("REZA_PRINT_SPOOL_DIR", spool.c_str(), 1);
  ShowPrinterSetup(view_, Vrf());
  PrinterSetupDialog* d = ThePrinterSetup();
  d->PrinterMode();
  d->Ok();
  ASSERT_EQ(d->SetupValid(), 1);
  Received();
  // The whole screen goes to the queue.
  boxes_.clear();
  d->ScreenMode();
  PrintScreenCommand(view_, Vrf());
  Back(BACK_SNAPSHOT_READY, {0});
  CommTick();
  EXPECT_EQ(Reports(), std::vector<std::string>{"Screen sent to printer queue"});
  struct stat st;
  EXPECT_EQ(stat((spool + "/queue/job-1.ps").c_str(), &st), 0);
}

TEST_F(UiTest, ScreenToFileMatchesTheServersOwnPicture) {
  ShowPrinterSetup(view_, Vrf());
  PrinterSetupDialog* d = ThePrinterSetup();
  d->ScreenMode();
  d->find<VEditLine>("FileNameEditLine")->setText(dir_ + "/screen.gif");
  d->Ok();
  VNotifier::instance().processEvents(0.2);
  PrintScreenCommand(view_, Vrf());
  Back(BACK_SNAPSHOT_READY, {0});
  CommTick();
  ASSERT_EQ(Reports(), std::vector<std::string>{"Screen Dumped to '" + dir_ + "/screen.gif'"});
  std::string ref = dir_ + "/ref.rgb", got = dir_ + "/got.rgb";
  ASSERT_EQ(std::system(("import -window root -depth 8 rgb:'" + ref + "'").c_str()), 0);
  ASSERT_EQ(std::system(("convert '" + dir_ + "/screen.gif' -depth 8 rgb:'" + got + "'").c_str()), 0);
  std::ifstream a(ref, std::ios::binary), b(got, std::ios::binary);
  std::string ra((std::istreambuf_iterator<char>(a)), {}), rb((std::istreambuf_iterator<char>(b)), {});
  ASSERT_EQ(ra.size(), rb.size());
  EXPECT_TRUE(ra == rb) << "the pictures differ";
}

} // namespace
