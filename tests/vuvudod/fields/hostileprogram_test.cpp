// vuvuDOD as a real process under the link test driver, with the sample
// loaded and its window open, fed the record sequences that once ended it or
// left riri3Z unanswered: each is refused or held with a clear report, the
// next request is answered at once, MSG_QUIT still ends it with code 2, and
// nothing comes from it after the quit (no sanitizer report either, in the
// sanitizer build).
#include <gtest/gtest.h>

#include "tests/vuvudod/core/driverchild.h"
#include "tests/vuvudod/fields/fieldprogram.h"

#include <chrono>
#include <ostream>
#include <string>

namespace {

using drivertest::Child;
using drivertest::Has;

struct HostileCase {
  const char* name;
  // Driver lines; CLASS_GRID stands for the sample grid's "class grid" ids.
  std::string lines;
  // What the output must hold ("" for nothing more than the answers).
  const char* expect;
  // What it must not hold ("" for nothing).
  const char* absent = "";
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

class HostileProgramTest : public ::testing::TestWithParam<HostileCase> {
protected:
  drivertest::TempTree tree{"vuvuhostile"};
  const std::string dir = tree.Dir();
};

TEST_P(HostileProgramTest, RefusedOrHeldAndTheNextRequestAnswered) {
  const HostileCase& c = GetParam();
  ASSERT_TRUE(fieldprogram::WriteSample(dir));
  Child driver(fieldprogram::DriverCommand(dir));
  const std::string scheme = fieldprogram::LoadSample(driver, dir);
  ASSERT_FALSE(scheme.empty()) << driver.All();
  driver.Write(Replace(c.lines, "CLASS_GRID", fieldprogram::Ids(scheme)));
  // The next request: answered in seconds, however long the pacing, the
  // plane or the picture.
  const auto start = std::chrono::steady_clock::now();
  driver.Write("mark\nsend MSG_SNAPSHOT_BEGIN i:0 t:\nawait BACK_SNAPSHOT_READY 60000\n"
               "send MSG_SNAPSHOT_END\nwait BACK_DONE 60000\nmark\n");
  ASSERT_FALSE(driver.ReadUntil("marked").empty()) << driver.All();
  ASSERT_FALSE(driver.ReadUntil("marked", 90000).empty()) << driver.All();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  if (*c.expect) {
    EXPECT_TRUE(Has(driver.All(), c.expect)) << driver.All();
  }
  if (*c.absent) {
    EXPECT_FALSE(Has(driver.All(), c.absent)) << driver.All();
  }
  const std::size_t beforeQuit = driver.All().size();
  driver.Write("send MSG_QUIT\nexit 30000\n");
  EXPECT_FALSE(driver.ReadUntil("exit 2").empty()) << driver.All();
  const std::string afterQuit = driver.All().substr(beforeQuit);
  // The orderly end takes the scene down without a word to riri3Z: no
  // colours handed back as the colour blocks go (a status of a pass that ran
  // before the quit was read may still come).
  for (const char* type : {"< BACK_PALETTE", "< BACK_COLOR_BLOCK"})
    EXPECT_FALSE(Has(afterQuit, type)) << afterQuit;
  for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer", "terminate called"})
    EXPECT_FALSE(Has(driver.All(), report)) << driver.All();
}

const HostileCase kCases[] = {
    {"NegativeWidthThenAnObliquePlane",
     "send MSG_OPEN_WINDOW i:2 i:0 i:0 i:-5 i:100\nslice - 5 4 2 0 CLASS_GRID 60 60 0 0 0\nsend "
     "MSG_RENDER_NOW "
     "i:1\n",
     "Window 2 size -5 x 100 held to 1 x 100"},
    {"AHugeWindow", "send MSG_OPEN_WINDOW i:3 i:0 i:0 i:100000 i:100000\nsend MSG_RENDER_NOW i:1\n",
     "held to 4096 x 4096"},
    {"AOneByteLimitThenUnloadAll",
     "send MSG_CONFIGURE i:1 i:0 d:0 d:0 d:0 d:0 d:0 d:0 d:0 d:0 i:0 i:0\nsend MSG_UNLOAD_ALL\n", ""},
    {"ASmallLimitThenAnAnnotation",
     "send MSG_CONFIGURE i:100000 i:0 d:0 d:0 d:0 d:0 d:0 d:0 d:0 d:0 i:0 i:0\nsend MSG_ANNOTATION i:0 i:0 "
     "i:10 i:10 i:12 t:Hello\nsend MSG_RENDER_NOW i:1\n",
     ""},
    {"AFrameAMillionSecondsApart", "send MSG_FRAME_INTERVAL d:1e6\nsend MSG_ANIMATE i:1\nsleep 500\n", "",
     "Frame interval"},
    {"AFrameAnAgeApart", "send MSG_FRAME_INTERVAL d:1e30\nsend MSG_ANIMATE i:1\nsleep 500\n", "",
     "Frame interval"},
    {"ADisplayModeOutsideTheTable", "send MSG_FRAME_INTERVAL d:0\nsend MSG_ANIMATE i:3\nsleep 1500\n",
     "Display mode 3 out of range"},
    {"APlaneOfABillionLines", "slice - 5 4 2 0 CLASS_GRID 1074428276 -1 0 0 0\nsend MSG_RENDER_NOW i:1\n",
     ""},
    {"AnAnnotationOfANegativeSize",
     "send MSG_ANNOTATION i:0 i:0 i:10 i:10 i:-1291098716 t:" + std::string(255, 'W') +
         "\nsend MSG_RENDER_NOW i:1\n",
     ""},
    {"AnOverlongLineWidth",
     "send MSG_LINE_WIDTH i:2147483646\nsend MSG_ANNOTATION i:0 i:0 i:5 i:5 i:20 t:wide\nsend MSG_RENDER_NOW "
     "i:1\n",
     ""},
    {"ClosingAWindowThatIsNotOpen",
     "send MSG_CLOSE_WINDOW i:7\nsend MSG_SNAPSHOT_BEGIN i:1 t:" + std::string("shot.gif") +
         "\nwait BACK_SNAPSHOT_READY 60000\nsend MSG_SNAPSHOT_END\nwait BACK_DONE 60000\n",
     "Window 7 is not open", "window_handle=0\n"},
    {"ADumpIntoAFolderThatDoesNotExist",
     "send MSG_SNAPSHOT_BEGIN i:1 t:/nonexistent/folder/shot.gif\nwait BACK_SNAPSHOT_READY "
     "60000\nsend MSG_SNAPSHOT_END\nwait BACK_DONE 60000\n",
     "< BACK_SNAPSHOT_READY window_handle=0"},
};

INSTANTIATE_TEST_SUITE_P(Sequences, HostileProgramTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

} // namespace
