// vuvuDOD as a real process under riri3Z's end of the link (the slice
// driver), headless with the real renderer, on the sample data set: a slice
// made through the slicer gets contours and a coloured field of "temp",
// arrows and streamlines of the wind vector ("ve-wind"), switched on with
// MSG_SET_OPERATOR_SCALAR and _VECTOR and MSG_ENABLE_OPERATOR and drawn
// through changes of z stretch, animation and contour options, with no
// operator switched off by an error. Read as palette indices, the window
// shows the coloured field's colours in the order of the values under them,
// and the contours in colour 8 alone and in colour 6 over the undistorted
// field.
#include "tests/vuvudod/core/driverchild.h"
#include "tests/vuvudod/fields/fieldprogram.h"
#include "tests/vuvudod/fields/windowdump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

using drivertest::Child;
using drivertest::Field;
using drivertest::Has;
using windowdump::Picture;

// A float32 as the driver's escaped text argument (four %XX bytes).
std::string FloatText(float f) {
  uint8_t b[4];
  std::memcpy(b, &f, 4);
  std::string out;
  char hex[4];
  for (uint8_t c : b) {
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += hex;
  }
  return out;
}

class OpsProgramTest : public ::testing::Test {
protected:
  drivertest::TempTree tree{"vuvuops"};
  const std::string dir = tree.Dir();
};

TEST_F(OpsProgramTest, SliceOperatorsOnTheSample) {
  ASSERT_TRUE(fieldprogram::WriteSample(dir));
  Child driver(fieldprogram::DriverCommand(dir));

  // The sample loaded and a horizontal index plane set at the middle, queued and built.
  const std::string object = fieldprogram::LoadSampleWithMiddleSlice(driver, dir, 1);
  ASSERT_FALSE(object.empty()) << driver.All();
  ASSERT_EQ(Field(object, "object_type"), "4");
  const std::string id = Field(object, "object_id");
  const std::string obj = " i:4 i:" + id + " ";

  // Contours and the coloured field on temp, arrows and streamlines on
  // the wind; contour levels set explicitly.
  driver.Write("send MSG_SELECT_SCALAR t:temp\nsend MSG_SELECT_VECTOR t:ve-wind\n"
               "send MSG_SET_OPERATOR_SCALAR" +
               obj +
               "i:2\n"
               "send MSG_SET_OPERATOR_SCALAR" +
               obj +
               "i:1\n"
               "send MSG_SET_OPERATOR_VECTOR" +
               obj +
               "i:0\n"
               "send MSG_SET_OPERATOR_VECTOR" +
               obj +
               "i:16\n"
               "send MSG_SET_OPTIONS" +
               obj + "i:2 t:" + FloatText(299.5f) + FloatText(251.5f) + FloatText(2.5f) +
               "\n"
               "send MSG_ENABLE_OPERATOR" +
               obj +
               "i:1 i:1\n"
               "send MSG_ENABLE_OPERATOR" +
               obj +
               "i:2 i:1\n"
               "send MSG_ENABLE_OPERATOR" +
               obj +
               "i:0 i:1\n"
               "send MSG_ENABLE_OPERATOR" +
               obj +
               "i:16 i:1\n"
               "send MSG_SYNC\nwait BACK_DONE 20000\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_DONE").empty()) << driver.All();
  // Passes with the four drawn: a new z stretch makes every cache anew,
  // stopping and running the animation switches the contour labels, bad
  // contour options (NaN) draw no contours but keep the operator on.
  const float nan = std::nanf("");
  driver.Write("send MSG_Z_STRETCH d:2\nsend MSG_SYNC\nwait BACK_DONE 20000\n"
               "send MSG_ANIMATE i:1\nsend MSG_SYNC\nwait BACK_DONE 20000\n"
               "send MSG_ANIMATE i:2\nsend MSG_SET_OPTIONS" +
               obj + "i:2 t:" + FloatText(nan) + FloatText(251.5f) + FloatText(2.5f) +
               "\nsend MSG_SYNC\nwait BACK_DONE 20000\n");
  for (int k = 0; k < 3; ++k) ASSERT_FALSE(driver.ReadUntil("< BACK_DONE").empty()) << driver.All();

  driver.Write("send MSG_QUIT\nexit 10000\n");
  const std::string exit = driver.ReadUntil("exit ");
  EXPECT_EQ(exit, "exit 2") << driver.All(); // MSG_QUIT ends the program with 2
  EXPECT_FALSE(Has(driver.All(), "Disabling Operator")) << driver.All();
  EXPECT_FALSE(Has(driver.All(), "Unable to do")) << driver.All();
}

// A horizontal slice through the middle, seen from above with the whole box
// in view. The sample's temperature falls to the north (up the window) and
// has a warm ridge at a fifth of the box from the west: the field's colours
// follow that order. Contours alone are drawn in colour 8; over the shown,
// undistorted field in colour 6.
TEST_F(OpsProgramTest, WindowColoursFollowTheFieldAndTheContoursOverIt) {
  ASSERT_TRUE(fieldprogram::WriteSample(dir));
  Child driver(fieldprogram::DriverCommand(dir));
  const std::string object = fieldprogram::LoadSampleWithMiddleSlice(driver, dir, 0);
  ASSERT_FALSE(object.empty()) << driver.All();
  const std::string obj = " i:4 i:" + Field(object, "object_id") + " ";
  driver.Write("send MSG_TRANSLATE i:0 d:0 i:0 d:0 i:1 d:-4000\nsend MSG_SELECT_SCALAR t:temp\n"
               "send MSG_SET_OPERATOR_SCALAR" +
               obj + "i:1\nsend MSG_SET_OPERATOR_SCALAR" + obj + "i:2\n");
  const Picture plain = windowdump::Snapshot(driver, dir + "/plain.gif");
  driver.Write("send MSG_ENABLE_OPERATOR" + obj + "i:2 i:1\n");
  const Picture lines = windowdump::Snapshot(driver, dir + "/lines.gif");
  driver.Write("send MSG_ENABLE_OPERATOR" + obj + "i:1 i:1\n");
  const Picture both = windowdump::Snapshot(driver, dir + "/both.gif");
  driver.Write("send MSG_ENABLE_OPERATOR" + obj + "i:2 i:0\n");
  const Picture field = windowdump::Snapshot(driver, dir + "/field.gif");
  ASSERT_TRUE(plain.Ok() && lines.Ok() && both.Ok() && field.Ok()) << driver.All();
  // The scale's colours: the block of the last colour-block message for
  // block 0.
  int first = -1, last = -1;
  for (const drivertest::Back& back : drivertest::Backs(driver.All()))
    if (back.type == "BACK_COLOR_BLOCK" && back.I("sub-type") == 3 && back.I("block_id") == 0) {
      first = back.I("first");
      last = back.I("last");
    }
  ASSERT_LT(0, first) << driver.All();

  // The contours: in colour 8 over nothing, in colour 6 over the field.
  std::map<int, long> alone, over;
  int left = field.width, right = -1, top = field.height, bottom = -1;
  long fieldPixels = 0, outsideScale = 0;
  for (int y = 0; y < field.height; ++y)
    for (int x = 0; x < field.width; ++x) {
      if (lines.At(x, y) != plain.At(x, y)) ++alone[lines.At(x, y)];
      if (both.At(x, y) != field.At(x, y)) ++over[both.At(x, y)];
      if (field.At(x, y) == plain.At(x, y)) continue;
      ++fieldPixels;
      outsideScale += field.At(x, y) < first || field.At(x, y) > last;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone.begin()->first, 8);
  EXPECT_GT(alone.begin()->second, 200);
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over.begin()->first, 6);
  EXPECT_GT(over.begin()->second, 200);
  EXPECT_GT(fieldPixels, long(field.indices.size()) / 10);
  EXPECT_EQ(outsideScale, 0);

  // Up the window (to the north) the temperature falls: near the east side,
  // away from the ridge, the indices fall row by row (one step of rounding
  // allowed) and by many steps in all.
  const int east = left + (right - left) * 9 / 10;
  int previous = -1, rises = 0, lowest = 0, highest = 0;
  for (int y = bottom - 2; y > top + 2; --y) {
    const int i = field.At(east, y);
    if (i < first || i > last) continue;
    if (previous < 0) highest = i;
    rises += previous >= 0 && i > previous + 1;
    previous = lowest = i;
  }
  EXPECT_EQ(rises, 0);
  EXPECT_GT(highest - lowest, 10);
  // Across the middle row the warmest colour lies on the ridge, in the
  // western third, above both ends.
  const int middle = (top + bottom) / 2;
  int warmest = left;
  for (int x = left + 2; x < right - 2; ++x)
    if (field.At(x, middle) > field.At(warmest, middle)) warmest = x;
  EXPECT_LT(warmest, left + (right - left) / 3);
  EXPECT_GT(field.At(warmest, middle), field.At(left + 3, middle));
  EXPECT_GT(field.At(warmest, middle), field.At(right - 3, middle) + 10);
  driver.Write("send MSG_QUIT\nexit 10000\n");
  EXPECT_FALSE(driver.ReadUntil("exit ").empty()) << driver.All();
}

} // namespace
