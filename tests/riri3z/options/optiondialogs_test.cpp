// The option dialogs of the scene operators under an X server, built from the
// shipped resource file by their factories and driven by control name. What
// they send is judged against records packed by Python's struct module.
#define LINKCAPTURE_NO_STUBS
#include "riri3z/app/appmain.h"
#include "riri3z/app/apputil.h"
#include "riri3z/app/messages.h"
#include "riri3z/app/registry.h"
#include "riri3z/options/optiondialogs.h"
#include "tests/riri3z/options/optioneditorstubs.h"
#include "tests/riri3z/options/pystruct.h"
#include "tests/riri3z/panels/dialogdriver.h"
#include "tests/riri3z/panels/linkcapture.h"
#include "twClib/debug.h"
#include "views/vboxes.h"
#include "views/vnotifier.h"
#include "views/vrscarchiver.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An operator record of a reply, written field by field.
struct ReplyRecord {
  // Every field starts as zero bytes, so any word a test leaves unset reads as integer 0 or float
  // 0.0. Offsets are byte offsets into the record, which Answer places at byte 16 of the reply
  // payload.
  Bytes b = Bytes(kReplyRecordBytes, 0);
  // Copies the float's four bytes at the offset in host byte order and returns the record, so
  // calls chain as in ReplyRecord().F(0, x).I(8, n).
  ReplyRecord& F(int off, float v) {
    std::memcpy(&b[static_cast<size_t>(off)], &v, 4);
    return *this;
  }
  // Same as F, for a 32-bit integer word.
  ReplyRecord& I(int off, int32_t v) {
    std::memcpy(&b[static_cast<size_t>(off)], &v, 4);
    return *this;
  }
  // Copies the text's bytes with no terminator, so the zeroed buffer ends short texts. A text as
  // long as its field, such as the 257 'y' written at 281 with the next field at 538, runs right
  // up to that next field.
  ReplyRecord& S(int off, const std::string& s) {
    std::memcpy(&b[static_cast<size_t>(off)], s.data(), s.size());
    return *this;
  }
};

// A file of its own under the temporary directory, removed at the end.
struct TempPath {
  std::string path;
  // Uses TMPDIR when it is set and not empty, otherwise /tmp. mkstemp rewrites the XXXXXX in
  // place, so the pattern is copied into a writable, NUL-ended buffer first. An empty content
  // leaves an empty file, which the tests use as a log target.
  explicit TempPath(const std::string& content = "") {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/optiondialogsXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp creates the file and returns -1 on failure; a failure is only flagged, and the path
    // is still taken from the buffer.
    int fd = mkstemp(name.data());
    EXPECT_GE(fd, 0);
    // The descriptor is closed at once; the ofstream below reopens the file by name, truncates it
    // and writes the content.
    if (fd >= 0) close(fd);
    path = name.data();
    std::ofstream(path) << content;
  }
  // The file is unlinked when the object leaves scope, so each test's resource files and logs do
  // not outlive it.
  ~TempPath() { unlink(path.c_str()); }
  // Returns the whole file, newlines included; the tests read a log only after Dend.
  std::string Read() const {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// Sent, which returns what was sent since the last call, comes from LinkCapture; Find, Click, Drag
// and Types are used but not defined here and come from the two bases.
class OptionDialogsTest : public LinkCapture, protected DialogDriver {
protected:
  void SetUp() override {
    // The skip comes before LinkCapture::SetUp, so without a display nothing is captured or
    // registered.
    if (!mainwin()->isReady()) GTEST_SKIP() << "no X display";
    LinkCapture::SetUp();
    // The cache is flushed because several tests build dialogs from temporary resource files of
    // their own.
    VRscArchiver::FlushCache();
    // The registry is reset so that request ids and pending entries from earlier tests cannot
    // affect the PendingCount and Pending checks.
    ResetRequestRegistry();
    popups_.clear();
    // Each modal popup's text is recorded and 0 is returned, so no user is needed; the contour and
    // reference-line tests compare popups_ against the expected refusal messages.
    VModalHook::Set([this](const VModalInfo& info, std::string&) {
      popups_.push_back(info.text);
      return 0;
    });
    view_ = new AppView_c;
    SetPopupParent(view_);
    // The table is cleared before registering, so it holds the registered factories exactly once.
    ClearOptionDialogFactories();
    RegisterOptionDialogs();
    EditorCalls().clear();
    // The context lambda built in Make reads this member at call time, so later changes, such as
    // clearing it in the editor test, reach dialogs that already exist.
    variable_ = "temp";
  }
  void TearDown() override {
    // The dialogs are unique_ptrs local to each test body and are destroyed before TearDown runs,
    // so deleting their parent view here comes after them.
    ClearOptionDialogFactories();
    VModalHook::Set(nullptr);
    SetPopupParent(nullptr);
    delete view_;
    ResetRequestRegistry();
    LinkCapture::TearDown();
  }

  // Builds a dialog through the registered factory for the class name. The resource file defaults
  // to the shipped one, and the layout tests pass temporary files instead. A null result is
  // flagged here and returned, so callers still ASSERT on it.
  std::unique_ptr<ObjectOptionDialog_c> Make(const char* cls, int32_t type, int32_t id, int32_t op,
                                             const std::string& vrf = RIRI3Z_VRF) {
    OptionDialogContext c;
    c.parent = view_;
    c.resourceFile = vrf;
    c.typeCode = type;
    c.objectId = id;
    c.operatorCode = op;
    // Captures this rather than a copy of the name, so each call sees the current variable_.
    c.variableName = [this] { return variable_; };
    std::unique_ptr<ObjectOptionDialog_c> d = MakeOptionDialog(cls, c);
    EXPECT_NE(d, nullptr) << cls;
    return d;
  }

  // A two-state button as the user presses it: the state flips, then the
  // handler runs.
  void Press(VDialog* d, const char* name) {
    // A control that cannot be found is skipped without any effect; the State checks that follow
    // catch that case.
    if (VToggleButton* b = Find<VToggleButton>(d, name)) {
      b->setState(!b->getState());
      b->clicked();
    }
  }
  void Type(VDialog* d, const char* name, const std::string& text) {
    // Only sets the text; the dialogs read it when Apply, Ok or Default runs.
    if (VEditLine* e = Find<VEditLine>(d, name)) e->setText(text);
  }
  std::string Line(VDialog* d, const char* name) {
    VEditLine* e = Find<VEditLine>(d, name);
    // Missing controls give "?" here, and -1 in State and Pos, so they fail the comparison instead
    // of crashing.
    return e ? e->text() : "?";
  }
  std::string Box(VDialog* d, const char* name) {
    VTextBox* t = Find<VTextBox>(d, name);
    return t ? t->text() : "?";
  }
  int State(VDialog* d, const char* name) {
    VToggleButton* b = Find<VToggleButton>(d, name);
    return b ? b->getState() : -1;
  }
  int Pos(VDialog* d, const char* name) {
    VScrollBar* s = Find<VScrollBar>(d, name);
    return s ? s->getPos() : -1;
  }

  // The MSG_SET_OPTIONS payloads sent since the last call; anything else
  // sent fails the test.
  std::vector<Bytes> SentOptions() {
    std::vector<Bytes> out;
    for (const MessageRecord& r : Sent()) {
      // A record of any other type fails the test but is still collected, so the count check in
      // the caller also fails.
      EXPECT_EQ(r.Type(), MSG_SET_OPTIONS);
      // Only the first 64 bytes of each payload are kept; PyBytes expectations are compared
      // against these.
      out.emplace_back(r.Payload(), r.Payload() + 64);
    }
    return out;
  }
  // The request ids of the MSG_QUERY records sent since the last call.
  std::vector<int32_t> SentQueries(int32_t type, int32_t id, int32_t op) {
    std::vector<int32_t> ids;
    for (const MessageRecord& r : Sent()) {
      // Beyond the type check, each query's first three words must match the dialog's type code,
      // object id and operator code; the request id sits at byte 12.
      EXPECT_EQ(r.Type(), MSG_QUERY);
      EXPECT_EQ(r.I32(0), type);
      EXPECT_EQ(r.I32(4), id);
      EXPECT_EQ(r.I32(8), op);
      ids.push_back(r.I32(12));
    }
    return ids;
  }
  // vuvuDOD's BACK_QUERY_REPLY to a request, through the registry.
  static void Answer(int32_t request, const ReplyRecord& record) {
    // The payload is 859 bytes with the request id at byte 12 and the record from byte 16; the
    // registry routes the reply by that id.
    Bytes payload(859, 0);
    std::memcpy(&payload[12], &request, 4);
    std::memcpy(&payload[16], record.b.data(), record.b.size());
    TheRequestRegistry().Reply(payload.data());
  }
  // Every control's visible state, for "nothing changed" checks.
  static std::string Snapshot(const VWindow* w) {
    // Walks the tree depth first, writing name=value for edit lines, text boxes, toggle states and
    // scroll positions. Other controls contribute only their name, so equal snapshots mean none of
    // those four kinds changed.
    std::string s;
    for (const VWindow* c : w->children()) {
      s += c->name() + "=";
      if (auto* e = dynamic_cast<const VEditLine*>(c)) s += e->text();
      if (auto* t = dynamic_cast<const VTextBox*>(c)) s += t->text();
      if (auto* b = dynamic_cast<const VToggleButton*>(c)) s += std::to_string(b->getState());
      if (auto* b = dynamic_cast<const VScrollBar*>(c)) s += std::to_string(b->getPos());
      s += ";" + Snapshot(c);
    }
    return s;
  }

  AppView_c* view_ = nullptr;
  std::vector<std::string> popups_;
  std::string variable_;
};

// ---- Defaults: what a new operator gets ----

TEST_F(OptionDialogsTest, ReapplySendsEachOperatorsDefaults) {
  // records is the number of MSG_SET_OPTIONS that Reapply sends; each must equal the same packed
  // bytes.
  struct Case {
    const char* cls;
    int32_t type, op; // the context's operator code; fixed ones override it
    const char* python;
    int records;
  };
  // Iso is made with operator 99 yet sends 11, so its code is fixed; Label is made with 6 and
  // sends 6, and the label test below shows it follows the context's code.
  const Case cases[] = {
      {"IsoOptionDialog_c", 0, 99, "opts(0,7,11,'iiiifi',0,-1,-1,-1,F,0)", 1},
      {"ContourOptionDialog_c", 4, 99, "opts(4,7,2,'fff',F,F,F)", 1},
      {"ColFieldsOptionDialog_c", 4, 99, "opts(4,7,1,'fiii',10.0,0,0,0)", 1},
      {"RefLineOptionDialog_c", 4, 99, "opts(4,7,10,'9f',*[F]*9)", 1},
      // Default, then Apply of the controls, which show the defaults.
      {"ArrowOptionDialog_c", 4, 0, "opts(4,7,0,'iiifffffffiii',1,1,1,1,1,1,0,0,0,1,0,1,0)", 2},
      {"StreamOptionDialog_c", 4, 99, "opts(4,7,16,'fffi',1,1,1,0)", 1},
      {"ColShapeOptionDialog_c", 3, 13, "opts(3,7,13,'iffffffi',1,1.0,F,-F,0,0,0,0)", 1},
      {"LabelOptionDialog_c", 3, 6, "opts(3,7,6,'ffffffiiii',1,0,0,0,F,-F,1,1,1,2)", 1},
      {"PartOptionDialog_c", 2, 99, "opts(2,7,8,'ifff',0,100,F,-F)", 1},
  };
  // Each dialog loads from the shipped file and sends nothing when made; Reapply alone produces
  // the records.
  for (const Case& c : cases) {
    auto d = Make(c.cls, c.type, 7, c.op);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Loaded()) << c.cls;
    EXPECT_TRUE(Sent().empty()) << c.cls << " sends nothing when made";
    d->Reapply();
    Bytes want = PyBytes(c.python);
    std::vector<Bytes> got = SentOptions();
    ASSERT_EQ(got.size(), static_cast<size_t>(c.records)) << c.cls;
    for (const Bytes& g : got) EXPECT_EQ(g, want) << c.cls;
  }
}

TEST_F(OptionDialogsTest, ArrowsWithoutTheirLayoutStillSendDefaultsTwice) {
  // A resource file holding only its header line has no dialog layouts at all.
  TempPath vrf("vrf 1\n"), log;
  Dnew(log.path.c_str());
  auto d = Make("ArrowOptionDialog_c", 4, 3, 0, vrf.path);
  ASSERT_NE(d, nullptr);
  // Without its layout the dialog reports Loaded false, yet Reapply still sends the defaults
  // twice, as in the shipped case.
  EXPECT_FALSE(d->Loaded());
  d->Reapply();
  Dend();
  Bytes want = PyBytes("opts(4,3,0,'iiifffffffiii',1,1,1,1,1,1,0,0,0,1,0,1,0)");
  EXPECT_EQ(SentOptions(), (std::vector<Bytes>{want, want}));
  // The error names ArrowsOptionDialog, which is the layout name the dialog looks for in the
  // resource file.
  EXPECT_NE(log.Read().find(" Unable to find ArrowsOptionDialog in the resource file"), std::string::npos);
}

TEST_F(OptionDialogsTest, ShippedLayoutsHoldEveryControlAndAMissingOneIsReported) {
  TempPath log;
  Dnew(log.path.c_str());
  const char* const classes[] = {"IsoOptionDialog_c",      "ContourOptionDialog_c", "ColFieldsOptionDialog_c",
                                 "RefLineOptionDialog_c",  "ArrowOptionDialog_c",   "StreamOptionDialog_c",
                                 "ColShapeOptionDialog_c", "LabelOptionDialog_c",   "PartOptionDialog_c"};
  for (const char* cls : classes) {
    // Type 4, object 1 and operator 4 serve every class here, since only loading and the log are
    // checked.
    auto d = Make(cls, 4, 1, 4);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Loaded()) << cls;
  }
  Dend();
  // No layout of the shipped file lacks a control its dialog looks for.
  EXPECT_EQ(log.Read().find("Unable to find"), std::string::npos) << log.Read();

  // The isosurface layout without its scroll bar: reported, and the dialog
  // works on with the transparency of its copy.
  std::ifstream in(RIRI3Z_VRF);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The Iso block runs from its dialog line to the first "\nend\n" after it; adding 5 keeps that
  // whole terminator, so the block ends in a newline.
  size_t from = all.find("dialog \"IsoOptionDialog\"");
  ASSERT_NE(from, std::string::npos);
  size_t to = all.find("\nend\n", from);
  std::string block = all.substr(from, to + 5 - from), kept;
  // Because the block ends in a newline, every find below succeeds, and each kept line keeps its
  // own newline.
  for (size_t at = 0; at < block.size();) {
    size_t eol = block.find('\n', at);
    std::string line = block.substr(at, eol - at + 1);
    if (line.find("\"TransScrollBar\"") == std::string::npos) kept += line;
    at = eol + 1;
  }
  // The header line plus the edited block make a resource file with one layout, lacking only the
  // scroll bar.
  TempPath vrf("vrf 1\n" + kept), log2;
  Dnew(log2.path.c_str());
  auto d = Make("IsoOptionDialog_c", 0, 2, 11, vrf.path);
  // Loaded stays true when a single control is missing; only the log reports it.
  ASSERT_TRUE(d->Loaded());
  Dend();
  EXPECT_NE(
      log2.Read().find("Error Reading the resource file '" + vrf.path + "'. Unable to find 'TransScrollBar'"),
      std::string::npos)
      << log2.Read();
  Type(d.get(), "ValueEditLine", "3");
  Click(d.get(), "ApplyButton");
  // With no scroll bar the transparency sent is the 0 of the dialog's copy, next to the typed
  // level 3.
  EXPECT_EQ(SentOptions(), std::vector<Bytes>{PyBytes("opts(0,2,11,'iiiifi',0,-1,-1,-1,3,0)")});
}

// ---- Edited records ----

TEST_F(OptionDialogsTest, IsoLevelAndTransparency) {
  auto d = Make("IsoOptionDialog_c", 0, 5, 11);
  d->Popup();
  ASSERT_EQ(SentQueries(0, 5, 11).size(), 1u);
  // Popup sends exactly one query; a level that was never set shows as an empty field, not as a
  // number.
  EXPECT_EQ(Line(d.get(), "ValueEditLine"), "") << "unset level shows empty";
  Drag(d.get(), "TransScrollBar", 16);
  EXPECT_EQ(Box(d.get(), "TransTextBox"), "Transparency Level = 16 ");
  // Dragging updates the text box at once but sends nothing until Apply or Ok.
  EXPECT_TRUE(Sent().empty());
  Type(d.get(), "ValueEditLine", "12.5");
  Click(d.get(), "ApplyButton");
  Type(d.get(), "ValueEditLine", "  ");
  Click(d.get(), "OkButton");
  EXPECT_FALSE(d->isShown());
  // A blank level goes out as the same unset value the defaults use, while the dragged
  // transparency 16 is kept in both records.
  EXPECT_EQ(SentOptions(), (std::vector<Bytes>{PyBytes("opts(0,5,11,'iiiifi',0,-1,-1,-1,12.5,16)"),
                                               PyBytes("opts(0,5,11,'iiiifi',0,-1,-1,-1,F,16)")}));
}

TEST_F(OptionDialogsTest, ContourLevelsAreCheckedBeforeSending) {
  auto d = Make("ContourOptionDialog_c", 4, 9, 2);
  struct Case {
    const char *high, *low, *interval;
    const char* python; // null: refused
  };
  // 100 over an interval of 1 is accepted while 0.99, about 101 levels, is refused. The 1e-30
  // range with a 1e15 interval is refused too, and "abc" reads as 0.
  const Case cases[] = {
      {"100", "0", "1", "opts(4,9,2,'fff',100,0,1)"},
      {"100", "0", "0.99", nullptr},
      {"", "", "", "opts(4,9,2,'fff',0,0,0)"},
      {"1e-30", "0", "1e15", nullptr},
      {"1e39", "0", "1", nullptr}, // beyond float32: infinitely many levels
      {"abc", "-5", "1", "opts(4,9,2,'fff',0,-5,1)"},
  };
  for (const Case& c : cases) {
    Type(d.get(), "HighContEditLine", c.high);
    Type(d.get(), "LowContEditLine", c.low);
    Type(d.get(), "IntervalEditLine", c.interval);
    // popups_ is cleared before each Ok, so a refusal must show exactly one popup, and an accepted
    // record none.
    popups_.clear();
    d->Ok();
    if (c.python) {
      EXPECT_EQ(SentOptions(), std::vector<Bytes>{PyBytes(c.python)}) << c.interval;
      EXPECT_TRUE(popups_.empty());
    } else {
      EXPECT_TRUE(Sent().empty()) << c.interval;
      ASSERT_EQ(popups_.size(), 1u);
      EXPECT_EQ(popups_[0], std::string("Invalid contour interval: ") + c.interval +
                                "\n\nInterval is too small for given range");
    }
  }
  // The copy kept the last accepted levels; Default makes it automatic,
  // the fields empty, and asks again.
  d->show(true);
  Click(d.get(), "DefaultButton");
  std::vector<MessageRecord> sent = Sent();
  // Default sends the unset values first and then queries again, leaving all three level fields
  // empty.
  ASSERT_EQ(Types(sent), (std::vector<int32_t>{MSG_SET_OPTIONS, MSG_QUERY}));
  EXPECT_EQ(Bytes(sent[0].Payload(), sent[0].Payload() + 64), PyBytes("opts(4,9,2,'fff',F,F,F)"));
  for (const char* n : {"HighContEditLine", "LowContEditLine", "IntervalEditLine"})
    EXPECT_EQ(Line(d.get(), n), "");
}

TEST_F(OptionDialogsTest, RefLinesStopAtTheFirstRefusedAxis) {
  auto d = Make("RefLineOptionDialog_c", 4, 2, 10);
  Type(d.get(), "XHighEditLine", "1000");
  Type(d.get(), "XLowEditLine", "0");
  // X spans 1000 with an interval of 0.001, a million levels, so X is refused; Y's tiny interval
  // would be refused as well, yet only one popup appears.
  Type(d.get(), "XIntervalEditLine", "0.001");
  Type(d.get(), "YIntervalEditLine", "0.000001");
  Type(d.get(), "YHighEditLine", "5");
  // Apply returns 0 when a record is refused and 1 when it is sent.
  EXPECT_EQ(d->Apply(), 0);
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_EQ(popups_[0], "Invalid contour interval: 0.001\n\nInterval is too small for given range");
  Type(d.get(), "XIntervalEditLine", "10");
  Type(d.get(), "YIntervalEditLine", "1");
  EXPECT_EQ(d->Apply(), 1);
  // z left empty: zeros, not automatic.
  EXPECT_EQ(SentOptions(), std::vector<Bytes>{PyBytes("opts(4,2,10,'9f',1000,0,10,5,0,1,0,0,0)")});
}

TEST_F(OptionDialogsTest, ColouredFieldDistortionAndTransparency) {
  auto d = Make("ColFieldsOptionDialog_c", 4, 1, 1);
  d->Popup();
  Sent();
  // The distortion shows the copy's default of 10 in the dialog's fixed-width format.
  EXPECT_EQ(Line(d.get(), "DistortEditLine"), "     10.0000 ");
  EXPECT_EQ(State(d.get(), "DistOffButton"), 1);
  // The on and off buttons form a pair: pressing one clears the other.
  Press(d.get(), "DistOnButton");
  EXPECT_EQ(State(d.get(), "DistOffButton"), 0);
  Drag(d.get(), "TransScrollBar", 7);
  EXPECT_EQ(Box(d.get(), "TransTextBox"), "Transparency Level = 7 ");
  Type(d.get(), "DistortEditLine", "");
  Click(d.get(), "OkButton");
  EXPECT_FALSE(d->isShown());
  // An emptied distortion field goes out as 0.0, next to the on flag 1 and the dragged
  // transparency 7.
  EXPECT_EQ(SentOptions(), std::vector<Bytes>{PyBytes("opts(4,1,1,'fiii',0.0,1,0,7)")});
}

TEST_F(OptionDialogsTest, ArrowPairsAndSymbolModes) {
  auto d = Make("ArrowOptionDialog_c", 3, 4, 0);
  // Filled from the copy at construction.
  EXPECT_EQ(Line(d.get(), "XMultiEditLine"), "  1.000000");
  EXPECT_EQ(State(d.get(), "StandardCheckBox"), 1);
  Press(d.get(), "BarbsCheckBox");
  // Choosing Barbs clears Standard and also turns the z component off.
  EXPECT_EQ(State(d.get(), "StandardCheckBox"), 0);
  EXPECT_EQ(State(d.get(), "ZOnButton"), 0);
  EXPECT_EQ(State(d.get(), "ZOffButton"), 1);
  Press(d.get(), "SpeedCheckBox");
  // Speed clears Single the same way.
  EXPECT_EQ(State(d.get(), "SingleCheckBox"), 0);
  Press(d.get(), "XOffButton");
  EXPECT_EQ(State(d.get(), "XOnButton"), 0);
  Type(d.get(), "YMultiEditLine", "letters");
  Type(d.get(), "LengthEditLine", "2.5");
  Type(d.get(), "ZOffsetEditLine", "-3");
  Press(d.get(), "BadDataCheckBox");
  Click(d.get(), "ApplyButton");
  // The leading 0,1,0 are x off, y on and z off; "letters" typed as the y multiplier goes out as
  // 0, and the z offset and length follow as -3 and 2.5.
  EXPECT_EQ(SentOptions(),
            std::vector<Bytes>{PyBytes("opts(3,4,0,'iiifffffffiii',0,1,0,1,0,1,0,0,-3,2.5,1,2,1)")});
  // Back to Standard turns z on again.
  Press(d.get(), "StandardCheckBox");
  EXPECT_EQ(State(d.get(), "BarbsCheckBox"), 0);
  EXPECT_EQ(State(d.get(), "ZOnButton"), 1);
}

TEST_F(OptionDialogsTest, StreamMultipliersAndQuality) {
  auto d = Make("StreamOptionDialog_c", 4, 8, 16);
  d->Popup();
  EXPECT_EQ(SentQueries(4, 8, 16).size(), 1u);
  EXPECT_EQ(State(d.get(), "FasterButton"), 1);
  Press(d.get(), "BetterButton");
  // Better clears Faster; pressing it makes the last word of the record 1 instead of 0.
  EXPECT_EQ(State(d.get(), "FasterButton"), 0);
  Type(d.get(), "XMultiEditLine", "2");
  Type(d.get(), "YMultiEditLine", "");
  Click(d.get(), "ApplyButton");
  // Reapply sends the defaults without reading the controls.
  d->Reapply();
  // The typed x multiplier 2 and the empty y read as 0 go out with Apply; Reapply then sends the
  // defaults 1,1,1,0.
  EXPECT_EQ(SentOptions(), (std::vector<Bytes>{PyBytes("opts(4,8,16,'fffi',2,0,1,1)"),
                                               PyBytes("opts(4,8,16,'fffi',1,1,1,0)")}));
}

TEST_F(OptionDialogsTest, ShapePresetsLimitsAndKind) {
  auto d = Make("ColShapeOptionDialog_c", 4, 6, 14);
  d->Popup();
  Sent();
  EXPECT_EQ(State(d.get(), "CubesButton"), 1);
  EXPECT_EQ(Box(d.get(), "SizeTextBox"), "Shape Size = 1.00 ");
  Click(d.get(), "LowRightButton");
  Drag(d.get(), "SizeScrollBar", 150);
  // The size text is the bar position divided by 100: a drag to 150 shows 1.50.
  EXPECT_EQ(Box(d.get(), "SizeTextBox"), "Shape Size = 1.50 ");
  Drag(d.get(), "TransLevelScrollBar", 3);
  EXPECT_EQ(Box(d.get(), "TransLevelTextBox"), "Transparency Level = 3 ");
  Press(d.get(), "TetraButton");
  EXPECT_EQ(State(d.get(), "CubesButton"), 0);
  // Presets, drags and the kind buttons send nothing on their own.
  EXPECT_TRUE(Sent().empty());
  Click(d.get(), "ApplyButton");
  // No kind selected: -1, for which the operator has no shape.
  Press(d.get(), "TetraButton");
  Click(d.get(), "UpLeftButton");
  Type(d.get(), "UpValueEditLine", "5");
  Click(d.get(), "OkButton");
  EXPECT_FALSE(d->isShown());
  // LowRight gives the offset pair 10,-10 and UpLeft gives -10,10. Pressing Tetra again leaves no
  // kind selected, so -1 goes out, and the typed upper value 5 replaces the unset one.
  EXPECT_EQ(SentOptions(), (std::vector<Bytes>{PyBytes("opts(4,6,14,'iffffffi',3,1.5,F,-F,10,-10,0,3)"),
                                               PyBytes("opts(4,6,14,'iffffffi',-1,1.5,5,-F,-10,10,0,3)")}));
}

TEST_F(OptionDialogsTest, LabelFacingFlagsAndOperatorCode) {
  // Both operator codes run the same steps; only the code written into the record differs.
  for (int32_t op : {4, 7}) {
    auto d = Make("LabelOptionDialog_c", 3, 2, op);
    d->Popup();
    Sent();
    EXPECT_EQ(State(d.get(), "ZPosButton"), 1);
    EXPECT_EQ(Box(d.get(), "SizeTextBox"), "Label Size = 1.00 ");
    Click(d.get(), "UpLeftButton");
    Press(d.get(), "ZPosButton"); // a facing button selects itself
    EXPECT_EQ(State(d.get(), "ZPosButton"), 1);
    // The state is cleared directly, since pressing it would select it again; with no facing
    // button on, facing goes out as 2.
    Find<VToggleButton>(d.get(), "ZPosButton")->setState(0); // none selected: facing 2
    Press(d.get(), "PointButton");
    Type(d.get(), "LowValueEditLine", "-1.5");
    Click(d.get(), "ApplyButton");
    Press(d.get(), "YNegButton");
    Click(d.get(), "ApplyButton");
    EXPECT_EQ(State(d.get(), "ZPosButton"), 0);
    std::string head = "opts(3,2," + std::to_string(op) + ",'ffffffiiii',1,-10,10,0,F,-1.5,1,0,1,";
    // The two records differ only in facing, 2 with none selected and 4 after YNeg.
    EXPECT_EQ(SentOptions(), (std::vector<Bytes>{PyBytes(head + "2)"), PyBytes(head + "4)")}));
  }
}

TEST_F(OptionDialogsTest, ParticleEmptyFieldsMeanNoClipAndTheDefaultBand) {
  auto d = Make("PartOptionDialog_c", 2, 3, 8);
  d->Popup();
  Sent();
  EXPECT_EQ(Line(d.get(), "MaxClipEditLine"), "");
  EXPECT_EQ(Line(d.get(), "MinClipEditLine"), "");
  EXPECT_EQ(State(d.get(), "HeightButton"), 1);
  // Empty height step and clip fields go out as 100 and as the unset pair meaning no clipping.
  for (const char* n : {"HeightIncEditLine", "MaxClipEditLine", "MinClipEditLine"}) Type(d.get(), n, "");
  Press(d.get(), "SourceButton");
  EXPECT_EQ(State(d.get(), "HeightButton"), 0);
  Click(d.get(), "ApplyButton");
  // A typed 0 goes out as typed.
  Type(d.get(), "MaxClipEditLine", "0");
  Type(d.get(), "HeightIncEditLine", "25");
  Press(d.get(), "TypeButton");
  Click(d.get(), "ApplyButton");
  // Source sends kind 1 and Type kind 2; the typed 0 clip goes out as 0, unlike an empty field.
  EXPECT_EQ(SentOptions(), (std::vector<Bytes>{PyBytes("opts(2,3,8,'ifff',1,100,F,-F)"),
                                               PyBytes("opts(2,3,8,'ifff',2,25,0,-F)")}));
}

// ---- Replies ----

TEST_F(OptionDialogsTest, IsoReplyFillsAndBindsTheColourButton) {
  auto d = Make("IsoOptionDialog_c", 0, 5, 11);
  // Before any reply the colour button has no control to show, so no editor is called.
  Click(d.get(), "EditColorsButton");
  EXPECT_TRUE(EditorCalls().empty()) << "no colour control yet";
  d->Popup();
  std::vector<int32_t> ids = SentQueries(0, 5, 11);
  ASSERT_EQ(ids.size(), 1u);
  // FLT_MAX as the maximum shows as an empty box; the word at 12 becomes the control id, 5, that
  // the colour button later shows, and 9 sets the transparency.
  Answer(ids[0], ReplyRecord().F(0, FLT_MAX).F(4, -2.5f).I(8, 3).I(12, 5).F(16, 1.25f).I(20, 9));
  EXPECT_EQ(Box(d.get(), "MaximumTextBox"), "");
  EXPECT_EQ(Box(d.get(), "MinimumTextBox"), FormatNumber(-2.5f, 4));
  EXPECT_EQ(Line(d.get(), "ValueEditLine"), FormatNumber(1.25f, 4));
  EXPECT_EQ(Pos(d.get(), "TransScrollBar"), 9);
  EXPECT_EQ(Box(d.get(), "TransTextBox"), "Transparency Level = 9 ");
  EXPECT_EQ(d->PendingReplies(), 0);
  Click(d.get(), "EditColorsButton");
  EXPECT_EQ(EditorCalls(), std::vector<std::string>{"ShowColorEditorForControl 5"});
  // Apply sends what the reply brought.
  Click(d.get(), "ApplyButton");
  EXPECT_EQ(SentOptions(), std::vector<Bytes>{PyBytes("opts(0,5,11,'iiiifi',0,-1,-1,-1,1.25,9)")});
}

TEST_F(OptionDialogsTest, LevelRepliesShowRangesAndLevels) {
  auto c = Make("ContourOptionDialog_c", 4, 9, 2);
  c->Popup();
  std::vector<int32_t> ids = SentQueries(4, 9, 2);
  // Both -FLT_MAX and FLT_MAX blank their fields, while 0.0 from a reply shows as a number, unlike
  // an empty typed field.
  Answer(ids.at(0), ReplyRecord().F(0, -FLT_MAX).F(4, 1.0f).F(8, 0.0f).F(12, -10.0f).F(16, FLT_MAX));
  EXPECT_EQ(Box(c.get(), "MaxValueTextBox"), "");
  EXPECT_EQ(Box(c.get(), "MinValueTextBox"), FormatNumber(1.0f, 3));
  EXPECT_EQ(Line(c.get(), "HighContEditLine"), FormatNumber(0.0f, 3)) << "0 from a reply shows";
  EXPECT_EQ(Line(c.get(), "LowContEditLine"), FormatNumber(-10.0f, 3));
  EXPECT_EQ(Line(c.get(), "IntervalEditLine"), "");

  auto r = Make("RefLineOptionDialog_c", 4, 9, 10);
  r->Popup();
  ids = SentQueries(4, 9, 10);
  ReplyRecord rec;
  // The numbers here are ranges; the texts start at 24, 281 and 538, 257 bytes apart; the flags
  // sit at 795 to 803, and the nine level floats start at 807.
  rec.F(0, 123456.0f).F(4, -FLT_MAX).F(8, 1.0f).F(12, 12345.6f).F(16, FLT_MAX).F(20, 0.0f);
  rec.S(24, "Degrees Longitude").S(281, std::string(257, 'y')).S(538, "Meters");
  rec.I(795, 0).I(799, 0).I(803, 1);
  // Word 4 of the levels, the y low, is FLT_MAX and shows empty; word 8, the z interval, shows 8.
  for (int i = 0; i < 9; ++i) rec.F(807 + 4 * i, i == 4 ? FLT_MAX : static_cast<float>(i));
  Answer(ids.at(0), rec);
  EXPECT_EQ(Box(r.get(), "XMaxTextBox"), "   1.234560e+05");
  // 123456 shows in exponent form while 12345.6 shows fixed, with the float's stored digits
  // 12345.599609.
  EXPECT_EQ(Box(r.get(), "XMinTextBox"), "   12345.599609");
  EXPECT_EQ(Box(r.get(), "YMaxTextBox"), "");
  EXPECT_EQ(Box(r.get(), "YMinTextBox"), "");
  EXPECT_EQ(Box(r.get(), "XUnitsTextBox"), "Degrees Longitude");
  EXPECT_EQ(Box(r.get(), "YUnitsTextBox"), std::string(257, 'y')) << "a full text stops at its field";
  EXPECT_EQ(Line(r.get(), "XHighEditLine"), "       0.000000");
  EXPECT_EQ(Line(r.get(), "YLowEditLine"), "");
  EXPECT_EQ(Line(r.get(), "ZIntervalEditLine"), "       8.000000");
  // The reply does not change the copy: Default's Fill shows it empty.
  Click(r.get(), "DefaultButton");
  EXPECT_EQ(Line(r.get(), "XHighEditLine"), "");
}

TEST_F(OptionDialogsTest, FieldRepliesShowTheirRecords) {
  auto f = Make("ColFieldsOptionDialog_c", 4, 1, 1);
  f->Popup();
  std::vector<int32_t> ids = SentQueries(4, 1, 1);
  Answer(ids.at(0),
         ReplyRecord().F(0, -FLT_MAX).F(4, 2.0f).S(8, "temp").F(72, 0.00005f).I(76, 1).I(80, 5).I(84, 7));
  EXPECT_EQ(Box(f.get(), "MaxValueTextBox"), "");
  EXPECT_EQ(Box(f.get(), "MinValueTextBox"), FormatNumber(2.0f, 3));
  EXPECT_EQ(Line(f.get(), "DistortEditLine"), " 5.0000E-05 ");
  EXPECT_EQ(State(f.get(), "DistOnButton"), 1);
  EXPECT_EQ(Pos(f.get(), "TransScrollBar"), 7);
  EXPECT_EQ(Box(f.get(), "TransTextBox"), "Transparency Level = 7 ");
  // The reserved word came with the reply and goes back as it is.
  Click(f.get(), "ApplyButton");
  // The word 5 from the reply goes back unchanged, together with the distortion and transparency
  // shown.
  EXPECT_EQ(SentOptions(), std::vector<Bytes>{PyBytes("opts(4,1,1,'fiii',0.00005,1,5,7)")});

  auto a = Make("ArrowOptionDialog_c", 4, 1, 0);
  a->Popup();
  ids = SentQueries(4, 1, 0);
  ReplyRecord ar;
  ar.F(0, -FLT_MAX).F(4, 5.0f).F(8, 0.0f).F(12, FLT_MAX).F(16, -5.0f).F(20, 0.0f);
  // The first three entries are written as integers, the x, y and z flags 0,1,1; the rest are
  // floats, with -FLT_MAX blanking the y multiplier.
  const float style[] = {0, 1, 1, 2.0f, -FLT_MAX, 0.00005f, 0, 0, 0, 1000.5f};
  for (int i = 0; i < 10; ++i) {
    if (i < 3)
      ar.I(24 + 4 * i, static_cast<int32_t>(style[i]));
    else
      ar.F(24 + 4 * i, style[i]);
  }
  ar.I(64, 1).I(68, 2).I(72, 1);
  Answer(ids.at(0), ar);
  EXPECT_EQ(Box(a.get(), "XMaxTextBox"), "") << "no data";
  // Here -FLT_MAX blanks a box, but FLT_MAX prints as 3.4028e+38.
  EXPECT_EQ(Box(a.get(), "XMinTextBox"), "3.4028e+38");
  EXPECT_EQ(Box(a.get(), "YMaxTextBox"), "  5.000000");
  EXPECT_EQ(State(a.get(), "XOnButton"), 0);
  EXPECT_EQ(State(a.get(), "XOffButton"), 1);
  EXPECT_EQ(Line(a.get(), "XMultiEditLine"), "  2.000000");
  EXPECT_EQ(Line(a.get(), "YMultiEditLine"), "");
  EXPECT_EQ(Line(a.get(), "ZMultiEditLine"), "5.0000e-05");
  // A length of 1000.5 prints in exponent form as 1.0005e+03.
  EXPECT_EQ(Line(a.get(), "LengthEditLine"), "1.0005e+03");
  EXPECT_EQ(State(a.get(), "SpeedCheckBox"), 1);
  EXPECT_EQ(State(a.get(), "BarbsCheckBox"), 1);
  EXPECT_EQ(State(a.get(), "StandardCheckBox"), 0);
  EXPECT_EQ(State(a.get(), "BadDataCheckBox"), 1);

  auto s = Make("StreamOptionDialog_c", 4, 1, 16);
  s->Popup();
  ids = SentQueries(4, 1, 16);
  // The x multiplier is typed before the reply arrives, to show that the reply does not overwrite
  // it.
  Type(s.get(), "XMultiEditLine", "3");
  Answer(ids.at(0), ReplyRecord()
                        .I(0, 0)
                        .F(4, -FLT_MAX)
                        .F(8, FLT_MAX)
                        .I(12, 1)
                        .F(16, FLT_MAX)
                        .F(20, -1.0f)
                        .I(24, 1)
                        .F(28, 2.0f)
                        .F(32, 0.5f)
                        .F(36, FLT_MAX)
                        .F(40, 1.0f)
                        .F(44, 1.0f)
                        .I(48, 1));
  EXPECT_EQ(Box(s.get(), "XMaxTextBox"), "");
  EXPECT_EQ(Box(s.get(), "XMinTextBox"), "");
  EXPECT_EQ(Box(s.get(), "YMaxTextBox"), FormatNumber(0.0f, 3)) << "FLT_MAX shows as 0";
  EXPECT_EQ(Box(s.get(), "ZMinTextBox"), FormatNumber(0.5f, 3));
  EXPECT_EQ(Line(s.get(), "XMultiEditLine"), "3") << "the reply leaves the multipliers";
  EXPECT_EQ(State(s.get(), "FasterButton"), 1);
}

TEST_F(OptionDialogsTest, PointRepliesClampWhatTheyCannotShow) {
  auto d = Make("ColShapeOptionDialog_c", 4, 6, 14);
  d->Popup();
  std::vector<int32_t> ids = SentQueries(4, 6, 14);
  Answer(ids.at(0), ReplyRecord()
                        .F(0, 7.0f)
                        .F(4, -FLT_MAX)
                        .I(8, 2)
                        .F(12, FLT_MAX)
                        .F(16, 5.0f)
                        .F(20, -FLT_MAX)
                        .F(24, 10.0f)
                        .F(28, 1e30f)
                        .F(32, FLT_MAX)
                        .I(36, 17));
  // Kind 2 from the reply selects Spheres and clears Cubes.
  EXPECT_EQ(State(d.get(), "SpheresButton"), 1);
  EXPECT_EQ(State(d.get(), "CubesButton"), 0);
  EXPECT_EQ(Box(d.get(), "MaxDataTextBox"), FormatNumber(7.0f, 4));
  EXPECT_EQ(Box(d.get(), "MinDataTextBox"), "");
  EXPECT_EQ(Line(d.get(), "UpValueEditLine"), FormatNumber(5.0f, 4));
  EXPECT_EQ(Line(d.get(), "LowValueEditLine"), "");
  // A size of 10, beyond what the bar shows, leaves the text at 1.00 and the bar at 100, and
  // transparency 17 leaves both at 0.
  EXPECT_EQ(Box(d.get(), "SizeTextBox"), "Shape Size = 1.00 ");
  EXPECT_EQ(Pos(d.get(), "SizeScrollBar"), 100);
  EXPECT_EQ(Box(d.get(), "TransLevelTextBox"), "Transparency Level = 0 ");
  EXPECT_EQ(Pos(d.get(), "TransLevelScrollBar"), 0);
  // Offset bars sit at 20 plus the offset: 10 gives 30, 1e30 stops at the end, 40, and FLT_MAX
  // gives 20.
  EXPECT_EQ(Pos(d.get(), "XOffsetScrollBar"), 30);
  EXPECT_EQ(Pos(d.get(), "YOffsetScrollBar"), 40) << "far offsets stay at the bar's end";
  EXPECT_EQ(Pos(d.get(), "ZOffsetScrollBar"), 20);

  auto l = Make("LabelOptionDialog_c", 3, 6, 5);
  l->Popup();
  ids = SentQueries(3, 6, 5);
  ReplyRecord lr;
  lr.F(0, 3.0f).F(4, 1.0f).F(8, 0.5f).F(12, 1.0f).F(16, -1.0f).F(20, 0.0f).F(24, FLT_MAX).F(28, 2.0f);
  lr.I(32, 0).I(36, 1).I(40, 0).I(44, 4);
  Answer(ids.at(0), lr);
  // Size 0.5 shows as 0.50 with the bar at 50, and facing 4 selects YNeg as in the label test.
  EXPECT_EQ(Box(l.get(), "SizeTextBox"), "Label Size = 0.50 ");
  EXPECT_EQ(Pos(l.get(), "SizeScrollBar"), 50);
  EXPECT_EQ(State(l.get(), "YNegButton"), 1);
  EXPECT_EQ(State(l.get(), "ZPosButton"), 0);
  EXPECT_EQ(State(l.get(), "BadDataButton"), 0);
  EXPECT_EQ(State(l.get(), "PointButton"), 1);
  EXPECT_EQ(State(l.get(), "UnitsButton"), 0);
  // Label offsets follow the same rule of 20 plus the offset: 1.0 gives 21 and -1.0 gives 19.
  EXPECT_EQ(Pos(l.get(), "XOffsetScrollBar"), 21);
  EXPECT_EQ(Pos(l.get(), "YOffsetScrollBar"), 19);
  EXPECT_EQ(Line(l.get(), "UpValueEditLine"), "");
  EXPECT_EQ(Line(l.get(), "LowValueEditLine"), FormatNumber(2.0f, 4));
}

// ---- Replies to older queries ----

TEST_F(OptionDialogsTest, AReplyToAnOlderQueryChangesNothing) {
  struct Case {
    const char* cls;
    int32_t type, op;
  };
  const Case cases[] = {
      {"IsoOptionDialog_c", 0, 11},      {"ContourOptionDialog_c", 4, 2}, {"ColFieldsOptionDialog_c", 4, 1},
      {"RefLineOptionDialog_c", 4, 10},  {"ArrowOptionDialog_c", 4, 0},   {"StreamOptionDialog_c", 4, 16},
      {"ColShapeOptionDialog_c", 3, 13}, {"LabelOptionDialog_c", 3, 4},   {"PartOptionDialog_c", 2, 8}};
  // Records whose every word reads as a small number, different per reply.
  auto reply = [](int k) {
    // Every word up to byte 795 is first set to a small integer 0 to 2, then every odd word is
    // overwritten with the float k, so each reply's values differ from the last.
    ReplyRecord r;
    for (int off = 0; off + 4 <= 795; off += 4) r.I(off, (off / 4 + k) % 3);
    for (int off = 0; off + 4 <= 795; off += 4)
      if ((off / 4) % 2) r.F(off, static_cast<float>(k));
    r.S(24, "axis " + std::to_string(k));
    // The nine level floats from 807 are set to k as well, so level dialogs change too.
    for (int off = 807; off < 843; off += 4) r.F(off, static_cast<float>(k));
    return r;
  };
  for (const Case& c : cases) {
    auto d = Make(c.cls, c.type, 11, c.op);
    // In order: the older reply arrives while the newer query waits.
    d->Popup();
    d->Popup();
    std::vector<int32_t> ids = SentQueries(c.type, 11, c.op);
    ASSERT_EQ(ids.size(), 2u) << c.cls;
    EXPECT_EQ(d->PendingReplies(), 2) << c.cls;
    std::string before = Snapshot(d.get());
    Answer(ids[0], reply(1));
    // The older reply is taken off the count but leaves every control as it was.
    EXPECT_EQ(Snapshot(d.get()), before) << c.cls;
    EXPECT_EQ(d->PendingReplies(), 1) << c.cls;
    Answer(ids[1], reply(2));
    std::string shown = Snapshot(d.get());
    // The newer reply must change something visible, or this check could not show that the older
    // one was ignored.
    EXPECT_NE(shown, before) << c.cls;
    EXPECT_EQ(d->PendingReplies(), 0) << c.cls;
    // Out of order: the newer reply first; the older one changes nothing.
    d->Popup();
    d->Popup();
    ids = SentQueries(c.type, 11, c.op);
    ASSERT_EQ(ids.size(), 2u);
    Answer(ids[1], reply(0));
    shown = Snapshot(d.get());
    Answer(ids[0], reply(1));
    EXPECT_EQ(Snapshot(d.get()), shown) << c.cls;
    // Replies never send anything, in either order.
    EXPECT_TRUE(Sent().empty()) << c.cls;
  }
}

TEST_F(OptionDialogsTest, ParticleDialogCopiesEveryReplyFirst) {
  auto d = Make("PartOptionDialog_c", 2, 3, 8);
  d->Popup();
  d->Popup();
  std::vector<int32_t> ids = SentQueries(2, 3, 8);
  std::string before = Snapshot(d.get());
  Answer(ids.at(0), ReplyRecord().I(0, 2).F(4, 50.0f).F(8, 0.0f).F(12, -FLT_MAX));
  // The older reply leaves the controls alone here as well.
  EXPECT_EQ(Snapshot(d.get()), before);
  // The copy has it: Reapply is not involved, but a Fill shows it.
  static_cast<PartOptionDialog_c*>(d.get())->Fill();
  EXPECT_EQ(State(d.get(), "TypeButton"), 1);
  EXPECT_EQ(Line(d.get(), "HeightIncEditLine"), FormatNumber(50.0f, 3));
  // A clip of 0 coming from the copy shows as empty, while a typed 0 goes out as 0.
  EXPECT_EQ(Line(d.get(), "MaxClipEditLine"), "") << "a clip of 0 shows empty";
}

// ---- Editors and object removal ----

TEST_F(OptionDialogsTest, ColourAndScaleButtonsOpenTheEditors) {
  for (const char* cls : {"ColFieldsOptionDialog_c", "ArrowOptionDialog_c", "ColShapeOptionDialog_c"}) {
    // Type 4 and operator 0 serve all three classes, since only the editor calls are checked.
    auto d = Make(cls, 4, 1, 0);
    EditorCalls().clear();
    variable_ = "temp";
    Click(d.get(), "EditColorsButton");
    Click(d.get(), "ScaleButton");
    // The colour button creates and shows the colour editor; the scale button creates the scale
    // editor and shows it for the name variable_ returns at click time.
    EXPECT_EQ(EditorCalls(), (std::vector<std::string>{"CreateColorEditor", "ShowScaleColorEditor",
                                                       "CreateScaleEditor", "ShowScaleEditorFor temp"}))
        << cls;
    // Without a variable there is no scale to open.
    EditorCalls().clear();
    variable_.clear();
    Click(d.get(), "ScaleButton");
    // With an empty variable name the scale button calls no editor and sends nothing.
    EXPECT_TRUE(EditorCalls().empty()) << cls;
    EXPECT_TRUE(Sent().empty()) << cls;
  }
}

TEST_F(OptionDialogsTest, ADialogRemovedWhileItsQueryWaitsGetsNoReply) {
  auto d = Make("ColShapeOptionDialog_c", 3, 6, 13);
  d->Popup();
  std::vector<int32_t> ids = SentQueries(3, 6, 13);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_TRUE(TheRequestRegistry().Pending(ids[0]));
  d.reset();
  // Destroying the dialog removes its waiting request from the registry.
  EXPECT_FALSE(TheRequestRegistry().Pending(ids[0]));
  // The late reply finds no receiver, and the registry stays empty.
  Answer(ids[0], ReplyRecord().I(8, 2));
  EXPECT_EQ(TheRequestRegistry().PendingCount(), 0u);
}

TEST_F(OptionDialogsTest, UnknownOperatorDialogClassBuildsNothing) {
  // Only the parent and the resource file are set, since an unknown class name is refused before
  // anything else is used.
  OptionDialogContext c;
  c.parent = view_;
  c.resourceFile = RIRI3Z_VRF;
  EXPECT_EQ(MakeOptionDialog("NoSuchOptionDialog_c", c), nullptr);
}

} // namespace
