// vuvuDOD as a real process under riri3Z's end of the link (the slice
// driver), headless with the real renderer, on the sample data set: a slice
// made through the slicer gets contours and a coloured field of "temp",
// arrows and streamlines of the wind vector ("ve-wind"), switched on with
// MSG_SET_OPERATOR_SCALAR and _VECTOR and MSG_ENABLE_OPERATOR and drawn
// through changes of z stretch, animation and contour options, with no
// operator switched off by an error.
#include "tests/vuvudod/core/driverchild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using drivertest::Child;
using drivertest::Field;
using drivertest::Has;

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
  const std::string make =
      "'" MEDATA_SAMPLE "' write '" + dir + "/data/SAMPLE' --size 8 --frames 2 > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const char* x11 = std::getenv("REZA_TEST_X11");
  Child driver(drivertest::DriverCommand(SLICEDRIVER_PROGRAM, VUVUDOD_PROGRAM, dir, x11 && *x11));
  driver.Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:320 i:240\nsend MSG_LOAD i:2 t:" + dir +
               "/data/SAMPLE.DeDOR i:7\nwait BACK_LOADED 20000\n");
  const std::string scheme = driver.ReadUntil("name=\"atmosphere\"");
  ASSERT_FALSE(scheme.empty()) << driver.All();
  ASSERT_FALSE(driver.ReadUntil("< BACK_LOADED").empty()) << driver.All();
  const std::string ids = Field(scheme, "class_id") + " " + Field(scheme, "scheme_id");

  // A horizontal index plane set at the middle, queued and built.
  driver.Write("slice - 5 2 2 0 " + ids + " 60 60 0 0 0\nwait BACK_SLICE_ADDED 20000\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_SLICE_ADDED").empty()) << driver.All();
  driver.Write("slice Cut 4 2 2 1 " + ids + " 60 60 0 0 0\nslice - 2 0 0 0 " + ids +
               " 0 0 0 0 0\nwait BACK_OBJECT_ADDED 20000\n");
  const std::string object = driver.ReadUntil("< BACK_OBJECT_ADDED");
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

} // namespace
