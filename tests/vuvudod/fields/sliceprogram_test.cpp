// vuvuDOD with the slices installed, as a real process under riri3Z's end
// of the link (the link test driver), headless with the real renderer, on
// the sample data set: the slicer conversation (set, collapsed moves, queue,
// build, cancel) answers BACK_SLICE_STATUS, BACK_SLICE_ADDED and
// BACK_OBJECT_ADDED of type 4 with the queued name; bad definitions and
// unloading everything under an open plane and queue are reported or
// harmless; the preview plane's lines show in the window's indices and go
// with a cancel.
#include "tests/vuvudod/core/driverchild.h"
#include "tests/vuvudod/fields/fieldprogram.h"
#include "tests/vuvudod/fields/windowdump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using drivertest::Child;
using drivertest::Field;
using windowdump::Picture;

class SliceProgramTest : public ::testing::Test {
protected:
  drivertest::TempTree tree{"vuvuslices"};
  const std::string dir = tree.Dir();
};

TEST_F(SliceProgramTest, TheSlicerConversationOnTheSample) {
  ASSERT_TRUE(fieldprogram::WriteSample(dir));
  Child driver(fieldprogram::DriverCommand(dir));
  const std::string scheme = fieldprogram::LoadSample(driver, dir);
  ASSERT_FALSE(scheme.empty()) << driver.All();
  const std::string ids = fieldprogram::Ids(scheme);

  // Set an index plane at the middle: the grid allows every kind, and the
  // answer gives its value on axis 2.
  driver.Write("slice - 5 2 2 0 " + ids + " 60 60 0 0 0\nwait BACK_SLICE_ADDED 20000\n");
  const std::string status = driver.ReadUntil("< BACK_SLICE_STATUS");
  ASSERT_FALSE(status.empty()) << driver.All();
  EXPECT_EQ(Field(status, "s0") + Field(status, "s1") + Field(status, "s2"), "111");
  const std::string added = driver.ReadUntil("< BACK_SLICE_ADDED");
  EXPECT_EQ(Field(added, "kind"), "2");
  EXPECT_EQ(Field(added, "axis"), "2");

  // A run of moves, then a set by value: the last answer is the position.
  driver.Write("slice - 5 2 2 100 " + ids + " 60 60 0 0 0\nslice - 5 2 2 200 " + ids +
               " 60 60 0 0 0\nslice - 6 2 2 1 " + ids +
               " 60 60 0 0 0\nsend MSG_SYNC\nwait BACK_DONE 20000\n");
  std::string last, line;
  while (!(line = driver.ReadUntil("< BACK_", 20000)).empty() && line.find("BACK_DONE") == std::string::npos)
    if (line.find("BACK_SLICE_ADDED") != std::string::npos) last = line;
  EXPECT_EQ(Field(last, "kind"), "1") << driver.All();
  EXPECT_EQ(Field(last, "value").substr(0, 4), "500/") << driver.All(); // the int32 reading

  // Queue and build: the slice bears the queued name.
  driver.Write("slice Cut 4 2 2 1 " + ids + " 60 60 0 0 0\nslice - 2 0 0 0 " + ids +
               " 0 0 0 0 0\nwait BACK_OBJECT_ADDED 20000\n");
  const std::string object = driver.ReadUntil("< BACK_OBJECT_ADDED");
  ASSERT_FALSE(object.empty()) << driver.All();
  EXPECT_EQ(Field(object, "name"), "Cut");
  EXPECT_EQ(Field(object, "object_type"), "4");

  // Bad definitions (each on its own: a run of set records is collapsed into
  // the newest), then an oblique plane queued and everything unloaded under
  // it; build and cancel afterwards.
  const std::string sync = "send MSG_SYNC\n";
  driver.Write("slice - 5 0 2 0 " + ids + " 60 60 0 0 0\n" + sync + "slice - 5 5 2 0 " + ids +
               " 60 60 0 0 0\n" + sync + "slice - 5 2 3 0 " + ids + " 60 60 0 0 0\n" + sync +
               "slice - 5 2 2 0 " + Field(scheme, "class_id") + " 99999 60 60 0 0 0\n" + sync +
               "slice - 5 4 2 0 " + ids + " 5 5 0.3 0.2 0\n" + sync + "slice Tilt 4 4 2 0 " + ids +
               " 5 5 0.3 0.2 0\n" + sync + "send MSG_UNLOAD_ALL\nslice - 2 0 0 0 " + ids +
               " 0 0 0 0 0\nslice - 1 0 0 0 " + ids +
               " 0 0 0 0 0\nsend MSG_SYNC\nsend MSG_GET_FRAMES\nwait BACK_FRAMES 20000\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_FRAMES").empty()) << driver.All();
  EXPECT_NE(driver.All().find("Unable to find DataGrid with Id of 99999"), std::string::npos) << driver.All();
  EXPECT_EQ(driver.All().find("Invalid slice"), std::string::npos) << driver.All();
  // The queued oblique slice finds its class gone and is reported.
  EXPECT_NE(driver.All().find("Unable to find Dataclass"), std::string::npos) << driver.All();

  driver.Write("send MSG_QUIT\nexit 10000\n");
  const std::string exit = driver.ReadUntil("exit ");
  EXPECT_FALSE(exit.empty()) << driver.All();
  EXPECT_EQ(driver.All().find("Object Cut not created"), std::string::npos) << driver.All();
}

// The set plane is drawn over the scene as lines (an exclusive-or with what
// lies under them) and a cancel takes them away again: seen from above, with
// the whole box in view, the window's indices differ from the plain scene
// along the plane's lines only while it is set.
TEST_F(SliceProgramTest, ThePreviewPlaneShowsInTheWindowUntilCancelled) {
  ASSERT_TRUE(fieldprogram::WriteSample(dir));
  Child driver(fieldprogram::DriverCommand(dir));
  const std::string scheme = fieldprogram::LoadSample(driver, dir);
  ASSERT_FALSE(scheme.empty()) << driver.All();
  const std::string ids = fieldprogram::Ids(scheme);

  driver.Write("send MSG_TRANSLATE i:0 d:0 i:0 d:0 i:1 d:-4000\n");
  const Picture plain = windowdump::Snapshot(driver, dir + "/plain.gif");
  driver.Write("slice - 5 2 2 0 " + ids + " 60 60 0 0 0\nwait BACK_SLICE_ADDED 20000\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_SLICE_ADDED").empty()) << driver.All();
  const Picture set = windowdump::Snapshot(driver, dir + "/set.gif");
  driver.Write("slice - 1 0 0 0 " + ids + " 0 0 0 0 0\nsend MSG_SYNC\nwait BACK_DONE 20000\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_DONE").empty()) << driver.All();
  const Picture cancelled = windowdump::Snapshot(driver, dir + "/cancelled.gif");
  ASSERT_TRUE(plain.Ok() && set.Ok() && cancelled.Ok()) << driver.All();
  ASSERT_EQ(plain.indices.size(), set.indices.size());

  // The plane's lines: many pixels, in rows and columns across the box.
  long changed = 0;
  int top = set.height, bottom = -1, left = set.width, right = -1;
  for (int y = 0; y < set.height; ++y)
    for (int x = 0; x < set.width; ++x)
      if (set.At(x, y) != plain.At(x, y)) {
        ++changed;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(changed, 500);
  EXPECT_GT(bottom - top, set.height / 4);
  EXPECT_GT(right - left, set.width / 4);
  // Lines, not a filled plane.
  EXPECT_LT(changed, long(bottom - top + 1) * (right - left + 1) * 3 / 4);
  EXPECT_EQ(cancelled.indices, plain.indices);

  driver.Write("send MSG_QUIT\nexit 10000\n");
  EXPECT_FALSE(driver.ReadUntil("exit ").empty()) << driver.All();
}

} // namespace
