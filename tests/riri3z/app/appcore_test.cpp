// The configuration loader and the busy state against a link whose far end
// is this test (vuvuDOD's side of a socket pair): the records a load sends,
// its pop-ups, and when the kept errors show and clear.
#include "platform/doorbellsem.h"
#include "platform/rundir.h"
#include "platform/seqpacketlink.h"
#include "riri3z/app/appcore.h"
#include "riri3z/app/appseams.h"
#include "riri3z/app/apputil.h"
#include "riri3z/app/linkend.h"
#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/twclib/testalloc/twtestalloc.h"
#include "twClib/twstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using platform::SeqPacketLink_c;

class AppCoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = folder_.Path();
    ASSERT_FALSE(dir_.empty());
    ResetChildCon();
    ResetConfigState();
    DebugFlags = 0;
    InstallSeams(MakeStandInSeams());
    auto pair = SeqPacketLink_c::Pair();
    AttachChildCon(std::move(pair.first), 0);
    vuvudod_ = std::move(pair.second);
    Back(BACK_STARTED);
    CommTick();
    twstubs::ClearMessages();
  }
  void TearDown() override {
    ResetChildCon();
    ResetConfigState();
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
      SeqPacketLink_c::Recv_t got = vuvudod_.Recv(r.Data(), kMaxRecord);
      if (got.length <= 0) break;
      out.push_back(r);
    }
    return out;
  }
  std::vector<int32_t> Types(const std::vector<MessageRecord>& records) {
    std::vector<int32_t> out;
    for (const MessageRecord& r : records) out.push_back(r.Type());
    return out;
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::vector<twstubs::MessageCall> Popups() {
    std::vector<twstubs::MessageCall> out;
    for (const auto& m : twstubs::Messages())
      if (m.popup) out.push_back(m);
    return out;
  }
  TempDir folder_{"riri3z_appcore_"};
  std::string dir_;
  SeqPacketLink_c vuvudod_;
};

TEST_F(AppCoreTest, LoadSendsTheResetTheStatementsAndTheSettings) {
  std::string path =
      Write("site.config", "datafile = set.nc\naspeed = 2\nxmax = 1\nxmin = -1\nymax=1\nymin=0\n");
  LoadConfiguration(path);
  std::vector<MessageRecord> got = Received();
  std::vector<int32_t> expected = {
      MSG_UNLOAD_ALL,     MSG_FRAME_INTERVAL, MSG_Z_STRETCH, MSG_ANNOTATION, MSG_CONFIGURE, MSG_LOAD,
      MSG_FRAME_INTERVAL, MSG_CONFIGURE,      MSG_FRAME,     MSG_SET_FLAG,   MSG_SYNC};
  ASSERT_EQ(Types(got), expected);
  EXPECT_FLOAT_EQ(got[1].F32(0), 0.2f);
  EXPECT_FLOAT_EQ(got[2].F32(0), 1.0f);
  EXPECT_EQ(got[3].I16(0), 3);
  EXPECT_EQ(got[4].F32(8), 0.0f); // reset values first
  EXPECT_EQ(got[5].I32(0), 2);
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir_.c_str(), real), nullptr);
  EXPECT_EQ(got[5].Text(4, 257), std::string(real) + "/set.nc");
  EXPECT_EQ(got[5].I32(261), 0);
  EXPECT_FLOAT_EQ(got[6].F32(0), 0.5f);
  EXPECT_EQ(got[7].F32(8), 1.0f);   // xmax
  EXPECT_EQ(got[7].F32(12), -1.0f); // xmin
  EXPECT_EQ(got[7].I32(0), -1);     // no memory limit given
  EXPECT_EQ(got[8].I32(0), 4);
  EXPECT_EQ(got[9].I32(0), 8);
  EXPECT_TRUE(Popups().empty());
  // The data file and the configuration each hold the busy state.
  EXPECT_EQ(BusyDepth(), 2);
  Back(BACK_LOADED, {0, 1});
  Back(BACK_DONE);
  CommTick();
  EXPECT_EQ(BusyDepth(), 0);
}

TEST_F(AppCoreTest, FailedLoadsTellTheUserAndSendNoSync) {
  struct Row {
    std::string file;
    std::string text; // empty: the file does not exist
    int level;
    std::string popup;
  };
  std::vector<Row> rows = {
      {dir_ + "/missing.config", "", 0, "Unable to open configuration file '" + dir_ + "/missing.config'.\n"},
      {dir_, "", 0, "Unable to open configuration file '" + dir_ + "'.\n"},
      {"/dev/zero", "", 0, "Unable to open configuration file '/dev/zero'.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    if (!row.text.empty()) std::ofstream(row.file) << row.text;
    twstubs::ClearMessages();
    LoadConfiguration(row.file);
    std::vector<int32_t> types = Types(Received());
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types.back(), MSG_SET_FLAG);
    EXPECT_EQ(std::count(types.begin(), types.end(), MSG_CONFIGURE), 1);
    std::vector<twstubs::MessageCall> p = Popups();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back().level, row.level);
    EXPECT_EQ(p.back().text, row.popup);
    EXPECT_FALSE(Seams().ControlsEnabled());
  }
}

// A file that cannot be a configuration (a parse that fails, a file that is
// no text: a data set chosen by mistake) or that cannot be read to its end is
// parsed or read before anything changes: it is reported with its name and
// nothing is sent, unloaded or set. An empty file is an empty configuration.
TEST_F(AppCoreTest, AFileThatIsNoConfigurationChangesNothing) {
  LoadConfiguration(Write("first.config", "datafile = a.nc\naspeed = 2\n"));
  Received();
  Back(BACK_LOADED, {0, 1});
  Back(BACK_DONE);
  CommTick();
  ASSERT_EQ(BusyDepth(), 0);
  // Bytes of a netCDF header that end at a line end, so that a parse would
  // recover from every error in them.
  std::string header("CDF\x01\0\0\0\x02", 8);
  for (int i = 0; i < 64; ++i) header += static_cast<char>(i * 37 % 256);
  header += '\n';
  ASSERT_EQ(
      std::system(
          ("'" MEDATA_SAMPLE "' write '" + dir_ + "/SAMPLE' --size 4 --frames 1 > /dev/null 2>&1").c_str()),
      0);
  const std::string dataSet = dir_ + "/SAMPLE.DeDOR";
  ASSERT_TRUE(std::filesystem::is_regular_file(dataSet)) << "no data set written";
  struct Row {
    std::string file;
    std::string text;
    std::vector<std::string> lines; // message-window lines
    std::string popup;
  };
  const std::string errors = "' contained errors.\n\nNo configuration loaded.\n";
  std::vector<Row> rows = {
      {"last.config",
       "aspeed = 3\nxmax = 1\nfoo bar",
       {"riri3Z: Configuration file " + dir_ + "/last.config, Line 3: Syntax Error near 'bar'\n"},
       "The configuration file '" + dir_ + "/last.config" + errors},
      {"set.nc",
       header,
       {"riri3Z: Configuration file " + dir_ + "/set.nc is not a text file\n"},
       "The configuration file '" + dir_ + "/set.nc" + errors},
      {"nul.config",
       std::string("aspeed = 3\n\0\n", 13),
       {"riri3Z: Configuration file " + dir_ + "/nul.config is not a text file\n"},
       "The configuration file '" + dir_ + "/nul.config" + errors},
      {dataSet,
       "",
       {"riri3Z: Configuration file " + dataSet + " is not a text file\n"},
       "The configuration file '" + dataSet + errors},
      {"/proc/self/mem", "", {}, "Unable to read configuration file '/proc/self/mem'.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    std::string path = row.file[0] == '/' ? row.file : Write(row.file, row.text);
    twstubs::ClearMessages();
    LoadConfiguration(path);
    EXPECT_TRUE(Received().empty());
    std::vector<twstubs::MessageCall> p = Popups();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].level, 0);
    EXPECT_EQ(p[0].text, row.popup);
    std::vector<std::string> lines;
    for (const auto& m : twstubs::Messages())
      if (!m.popup) lines.push_back(m.text);
    EXPECT_EQ(lines, row.lines);
    EXPECT_TRUE(Seams().ControlsEnabled());
    EXPECT_EQ(BusyDepth(), 0);
    EXPECT_EQ(StandInStateOf(Seams())->speed, 2.0f);
    // Nothing of it is kept for later ends.
    twstubs::ClearMessages();
    Back(BACK_LOADED, {0, 1});
    CommTick();
    EXPECT_TRUE(Popups().empty());
  }
  // An empty file parses: it is the empty configuration and unloads.
  twstubs::ClearMessages();
  LoadConfiguration(Write("empty.config", ""));
  std::vector<int32_t> types = Types(Received());
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front(), MSG_UNLOAD_ALL);
  EXPECT_EQ(types.back(), MSG_SYNC);
  EXPECT_TRUE(Popups().empty());
}

TEST_F(AppCoreTest, MissingStartUpConfigurationSaysNoDataLoaded) {
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  LoadConfiguration("riri3Z.config");
  // The same for one whose parse fails, which changes nothing.
  Received();
  Write("riri3Z.config", "foo bar");
  LoadConfiguration("riri3Z.config");
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(chdir(old), 0);
  std::free(old);
  std::vector<twstubs::MessageCall> p = Popups();
  ASSERT_EQ(p.size(), 2u);
  for (const auto& m : p) {
    EXPECT_EQ(m.level, 1);
    EXPECT_EQ(m.text, "No Data Loaded");
  }
}

TEST_F(AppCoreTest, BoundsAreCheckedByCoordinateKind) {
  struct Row {
    std::string text;
    bool error;
  };
  std::vector<Row> rows = {
      {"coords = cartesian\n", true},
      {"xmax = 1\nxmin = 0\n", true},
      {"", false},
      {"xmax = 1\nxmin = 0\nymax = 1\nymin = 0\n", false},
      {"coords = cartesian\nxmax = 1\nxmin = 0\nymax = 1\nymin = 0\n", true},
      {"coords = cartesian\nxmax = 1\nxmin = 0\nymax = 1\nymin = 0\nzmax=1\n", false},
      {"coords = spherical\nxmax = 1\nxmin = 0\nymax = 1\nymin = 0\n", false},
      {"coords = spherical\nxmax = 1\nxmin = 0\n", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::string path = Write("b.config", row.text);
    twstubs::ClearMessages();
    EXPECT_EQ(ReadConfigFile(path), 1);
    ResetConfigState();
    bool shown = false;
    for (const auto& m : Popups())
      shown |= m.text == "Config Error: Bad or Missing values for\nthe bounds of an inital coordinate system";
    EXPECT_EQ(shown, row.error);
  }
}

// One typo among good statements: the rest loads, and the error shows at
// every end of the configuration's busy state (each data file's load and the
// answer to its MSG_SYNC), then no more.
TEST_F(AppCoreTest, OneTypoLoadsTheRestAndShowsTheErrorAtEachEnd) {
  std::string path = Write("e.config", "datafile = a.nc\nfoo bar\naspeed = 4\ndatafile = b.nc\n");
  LoadConfiguration(path);
  std::vector<MessageRecord> got = Received();
  std::vector<std::string> loads;
  for (MessageRecord& r : got)
    if (r.Type() == MSG_LOAD) loads.push_back(r.Text(4, 256));
  std::string folder = ConfigDirectory();
  EXPECT_EQ(loads, (std::vector<std::string>{folder + "/a.nc", folder + "/b.nc"}));
  std::vector<int32_t> types = Types(got);
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front(), MSG_UNLOAD_ALL);
  EXPECT_EQ(types.back(), MSG_SYNC);
  EXPECT_EQ(StandInStateOf(Seams())->speed, 4.0f);
  EXPECT_EQ(ConfigErrorCount(), 1);
  std::vector<std::string> lines;
  for (const auto& m : twstubs::Messages())
    if (!m.popup) lines.push_back(m.text);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "riri3Z: Configuration file " + path + ", Line 2: Syntax Error near 'bar'\n"),
            lines.end());
  EXPECT_TRUE(Popups().empty()) << "shown at the ends, not before";
  twstubs::ClearMessages();
  Back(BACK_LOADED, {0, 1});
  Back(BACK_LOADED, {1, 1});
  Back(BACK_DONE);
  CommTick();
  std::vector<twstubs::MessageCall> p = Popups();
  ASSERT_EQ(p.size(), 3u);
  for (const auto& m : p) {
    EXPECT_EQ(m.level, 3);
    EXPECT_EQ(m.text, "The configuration file contained errors:\n\n  Line 2: Syntax Error near 'bar'");
  }
  // A later load of a data file no longer repeats them.
  twstubs::ClearMessages();
  Back(BACK_LOADED, {2, 1});
  CommTick();
  EXPECT_TRUE(Popups().empty());
}

// Seven errors of both kinds: all are counted, the first five shown, each
// indented by two blanks, one per line.
TEST_F(AppCoreTest, FiveOfSevenErrorsAreKeptAndIndented) {
  std::string text;
  for (int i = 0; i < 7; ++i)
    text += i % 2 ? "aspeed " + std::to_string(i) + "\n" : "x" + std::to_string(i) + " = 1\n";
  text += "xmax = 2\n";
  std::string path = Write("seven.config", text);
  LoadConfiguration(path);
  EXPECT_EQ(ConfigErrorCount(), 7);
  EXPECT_EQ(TheConfigValues().xmax, 2.0f) << "the statement after the errors took effect";
  twstubs::ClearMessages();
  EndBusy(true);
  std::vector<twstubs::MessageCall> p = Popups();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].text, "The configuration file contained errors:\n\n"
                       "  Line 1: Undefined Identifier 'x0'\n  Line 2: Syntax Error near '1'\n"
                       "  Line 3: Undefined Identifier 'x2'\n  Line 4: Syntax Error near '3'\n"
                       "  Line 5: Undefined Identifier 'x4'");
  EXPECT_EQ(ConfigErrorCount(), 0);
}

// Without memory for the joined texts the end shows the count instead.
TEST_F(AppCoreTest, WithoutMemoryForTheTextsTheCountIsShown) {
  LoadConfiguration(Write("two.config", "foo bar\nx = 1\naspeed = 2\n"));
  ASSERT_EQ(ConfigErrorCount(), 2);
  const std::string joined = ConfigErrorText(2);
  EXPECT_EQ(joined, "  Line 1: Syntax Error near 'bar'\n  Line 2: Undefined Identifier 'x'");
  twstubs::ClearMessages();
  {
    twtestalloc::Watch watch;
    twtestalloc::FailNextOfSize(joined.size() + 1);
    EndBusy();
  }
  std::vector<twstubs::MessageCall> p = Popups();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].level, 3);
  EXPECT_EQ(p[0].text, "The configuration file contained 2 error(s).");
  {
    twtestalloc::Watch watch;
    twtestalloc::FailAll(true);
    EXPECT_EQ(ConfigErrorText(2), nullptr);
  }
  EXPECT_STREQ(ConfigErrorText(0), "Line 1: Syntax Error near 'bar'\nLine 2: Undefined Identifier 'x'");
}

// A data file name longer than the field is refused with the one text for
// it, never loaded cut: too long as written, or too long once joined to the
// configuration's folder.
TEST_F(AppCoreTest, ADataFileNameLongerThanTheFieldIsRefusedNotCut) {
  const std::string absolute = "/" + std::string(300, 'a');
  const std::string relative(250, 'r');
  std::string path =
      Write("long.config", "datafile = " + absolute + "\ndatafile = " + relative + "\ndatafile = ok.nc\n");
  twstubs::ClearMessages();
  LoadConfiguration(path);
  std::vector<std::string> loads;
  for (MessageRecord& r : Received())
    if (r.Type() == MSG_LOAD) loads.push_back(r.Text(4, 256));
  std::string folder = path.substr(0, path.rfind('/'));
  EXPECT_EQ(loads, std::vector<std::string>{folder + "/ok.nc"});
  std::vector<std::string> texts;
  for (const auto& m : Popups()) texts.push_back(m.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), FileNameTooLongText(folder + "/" + relative)), texts.end());
  EXPECT_EQ(ConfigErrorCount(), 1);
  twstubs::ClearMessages();
  EndBusy(true);
  ASSERT_EQ(Popups().size(), 1u);
  EXPECT_EQ(Popups()[0].text,
            "The configuration file contained errors:\n\n  Line 1: " + FileNameTooLongText(absolute));
}

// A syntax error on the last line fails the parse when no line end follows
// it: that file is refused and keeps nothing for later ends. With the final
// newline the same file loads with one error.
TEST_F(AppCoreTest, ASyntaxErrorOnTheLastLineFailsOnlyWithoutAFinalNewline) {
  LoadConfiguration(Write("f.config", "datafile = a.nc\nfoo bar"));
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(ConfigErrorCount(), 0);
  twstubs::ClearMessages();
  Back(BACK_LOADED, {0, 1});
  Back(BACK_LOADED, {0, 1});
  CommTick();
  EXPECT_TRUE(Popups().empty());

  LoadConfiguration(Write("g.config", "datafile = a.nc\nfoo bar\n"));
  int loads = 0;
  for (MessageRecord& r : Received()) loads += r.Type() == MSG_LOAD;
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(ConfigErrorCount(), 1);
  twstubs::ClearMessages();
  Back(BACK_LOADED, {1, 1});
  CommTick();
  ASSERT_EQ(Popups().size(), 1u);
  EXPECT_EQ(Popups()[0].text,
            "The configuration file contained errors:\n\n  Line 2: Syntax Error near 'bar'");
}

TEST_F(AppCoreTest, AResetEmptiesTheDisplayZone) {
  LoadConfiguration(Write("z1.config", "tzone = 'EST5'\n"));
  EXPECT_EQ(GetDisplayZone().name, "EST5");
  EXPECT_EQ(DisplayZoneOffset(), 5 * 3600); // the sign as written
  std::vector<MessageRecord> got = Received();
  bool zoneSent = false;
  for (const auto& r : got)
    if (r.Type() == MSG_TIME_ZONE) zoneSent = r.I32(0) == 0 && r.Text(4, 256) == "EST5";
  EXPECT_TRUE(zoneSent);
  LoadConfiguration(Write("z2.config", "aspeed = 1\n"));
  EXPECT_EQ(GetDisplayZone().name, "");
  EXPECT_EQ(DisplayZoneOffset(), 0);
  for (const auto& r : Received()) EXPECT_NE(r.Type(), MSG_TIME_ZONE);
}

TEST_F(AppCoreTest, AnOverlongDataPathIsRefusedNotCut) {
  std::string name(300, 'n');
  LoadConfiguration(Write("long.config", "datafile = " + name.substr(0, 250) + "\n"));
  for (const auto& r : Received()) EXPECT_NE(r.Type(), MSG_LOAD);
  std::vector<twstubs::MessageCall> p = Popups();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].text, FileNameTooLongText(dir_ + "/" + name.substr(0, 250)));
}

TEST_F(AppCoreTest, ReadConfigFileResults) {
  EXPECT_EQ(ReadConfigFile(dir_ + "/none"), -1);
  EXPECT_EQ(ReadConfigFile(dir_), -1);
  EXPECT_EQ(ReadConfigFile("/proc/self/mem"), -1); // opens, then every read fails
  EXPECT_EQ(ReadConfigFile(Write("a.config", "xmax = 1\nfoo bar")), -2);
  EXPECT_EQ(ReadConfigFile(Write("b.config", "xmax = 1\nfoo bar\n")), 1);
  EXPECT_EQ(ConfigErrorCount(), 1);
  EXPECT_EQ(ReadConfigFile(Write("c.config", "xmax = 1\r\nxmin = 0\r\nymax = 2\r\nymin=0\r\n")), 1);
  EXPECT_EQ(ConfigErrorCount(), 0);
  EXPECT_EQ(ReadConfigFile(Write("d.config", std::string("\0\0\0\n", 4))), 1);
  EXPECT_EQ(ConfigErrorCount(), 1); // the rest of the line is discarded
}

TEST_F(AppCoreTest, WithoutALinkThereIsNoBusyState) {
  DebugFlags = 8;
  BeginBusy();
  DisableControls();
  EXPECT_EQ(BusyDepth(), 0);
  EXPECT_TRUE(Seams().ControlsEnabled());
}

TEST_F(AppCoreTest, GraphicsWindowOpensOnce) {
  OpenGraphicsWindow();
  OpenGraphicsWindow();
  CloseGraphicsWindow();
  CloseGraphicsWindow();
  std::vector<MessageRecord> got = Received();
  ASSERT_EQ(Types(got), (std::vector<int32_t>{MSG_OPEN_WINDOW, MSG_CLOSE_WINDOW}));
  EXPECT_EQ(got[0].I32(0), 1);
  EXPECT_EQ(got[0].I32(4), 180);
  EXPECT_EQ(got[0].I32(8), 162);
  EXPECT_EQ(got[0].I32(12), 680);
  EXPECT_EQ(got[0].I32(16), 556);
}

// Seams whose control panel comes and goes; the rest does nothing.
class PanelOrNot_c : public AppSeams_c {
public:
  bool CreatePanels() override { return true; }
  void CreateMenuDialogs() override {}
  bool ControlsExist() const override { return controls; }
  void EnableControls(bool) override {}
  bool ControlsEnabled() const override { return controls; }
  void StopAnimation() override {}
  void SetAnimationDirection(int) override {}
  int AnimationState() const override { return 2; }
  void ControlsSetTimeZone(int, const char*) override {}
  void ShowControls(bool) override {}
  void SetAnimationSpeed(float) override {}
  void SetZStretch(float) override {}
  void SetSignificantDigits(int) override {}
  void ShowSettingsDialog(int) override {}
  bool DataTreeExists() const override { return false; }
  void RemoveAllDataFiles() override {}
  void LoadDataFile(const std::string&) override {}
  void LoadDataFileDialog() override {}
  void ShowDataTree(bool) override {}
  int SelectToolByName(const std::string&) override { return 0; }
  void ShowToolPalette(bool) override {}
  void ShowOperators(bool) override {}
  void LinkEnded() override {}
  bool controls = false;
};

// The installed seams tell the link end whether the control panel exists:
// vuvuDOD's semaphore is posted after a write only while it does.
TEST(CommSemTest, PostedOnlyWhileTheControlPanelExists) {
  TempDir folder("riri3z_commsem_");
  const std::string& dir = folder.Path();
  ASSERT_FALSE(dir.empty());
  setenv("REZA_RUNTIME_DIR", dir.c_str(), 1);
  ResetChildCon();
  const int32_t number = 4242;
  ASSERT_EQ(CreateCommPipe(number), 1);
  auto pair = SeqPacketLink_c::Pair();
  AttachChildCon(std::move(pair.first), 0);
  platform::DoorbellSem_c bell;
  ASSERT_EQ(bell.Open(platform::RunDir_c::SemPathFor(number)), 0);
  auto owned = std::make_unique<PanelOrNot_c>();
  PanelOrNot_c* seams = owned.get();
  InstallSeams(std::move(owned));
  MessageRecord started;
  started.SetType(BACK_STARTED);
  ASSERT_TRUE(pair.second.Send(started.Data(), 4));
  CommTick();
  ASSERT_TRUE(LinkStarted());
  for (bool controls : {false, true, false}) {
    SCOPED_TRACE(controls);
    seams->controls = controls;
    bell.Reset();
    SndMsg(MSG_SYNC);
    MessageRecord r;
    EXPECT_EQ(pair.second.Recv(r.Data(), kMaxRecord).length, 4); // written either way
    EXPECT_EQ(bell.Posted(), controls);
  }
  bell.Close();
  ResetChildCon();
  InstallSeams(MakeStandInSeams());
  ResetChildCon();
  unsetenv("REZA_RUNTIME_DIR");
}

} // namespace
