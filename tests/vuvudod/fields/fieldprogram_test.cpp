// vuvuDOD with the field representations installed, as a real process under
// riri3Z's end of the link (the link test driver), headless with the real
// renderer: the sample data set loads, an isosurface of "temp" is made and
// announced as object type 0, switched on and drawn in a render pass without
// a failure, its level chosen and its ramp coloured for it.
#include <gtest/gtest.h>

#include "tests/vuvudod/core/driverchild.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using drivertest::Child;
using drivertest::Field;
using drivertest::Has;

class FieldProgramTest : public ::testing::Test {
protected:
  drivertest::TempTree tree{"vuvufields"};
  const std::string dir = tree.Dir();
};

TEST_F(FieldProgramTest, TheSampleGetsAnIsosurfaceMadeAndDrawn) {
  const std::string make =
      "'" MEDATA_SAMPLE "' write '" + dir + "/data/SAMPLE' --size 8 --frames 2 > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // Headless, or (REZA_TEST_X11 set, under a virtual X server) in a real
  // X11 window.
  const char* x11 = std::getenv("REZA_TEST_X11");
  Child driver(drivertest::DriverCommand(LINKDRIVER_PROGRAM, VUVUDOD_PROGRAM, dir, x11 && *x11));
  driver.Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:320 i:240\nsend MSG_LOAD i:2 t:" + dir +
               "/data/SAMPLE.DeDOR i:7\nwait BACK_LOADED 20000\n");
  const std::string scheme = driver.ReadUntil("name=\"atmosphere\"");
  ASSERT_FALSE(scheme.empty()) << driver.All();
  ASSERT_FALSE(driver.ReadUntil("< BACK_LOADED").empty()) << driver.All();

  driver.Write(
      "send MSG_SELECT_SCALAR t:temp\nsend MSG_CREATE_OBJECT t:Iso i:0 i:" + Field(scheme, "class_id") +
      " i:" + Field(scheme, "scheme_id") + " n\nwait BACK_OBJECT_ADDED 20000\n");
  const std::string added = driver.ReadUntil("< BACK_OBJECT_ADDED");
  ASSERT_FALSE(added.empty()) << driver.All();
  EXPECT_EQ(Field(added, "name"), "Iso");
  EXPECT_EQ(Field(added, "object_type"), "0");
  EXPECT_EQ(Field(added, "value"), Field(scheme, "scheme_id"));
  const std::string id = Field(added, "object_id");

  // Switched on, the first render pass chooses the default level and colours
  // the operator's ramp block for it (a palette change of a block without a
  // colour control), then draws.
  driver.Write("send MSG_SET_OPERATOR_SCALAR i:0 i:" + id + " i:11\nsend MSG_SYNC\nwait BACK_DONE\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_DONE").empty()) << driver.All();
  driver.Write("send MSG_ENABLE_OPERATOR i:0 i:" + id + " i:11 i:1\nwait BACK_PALETTE 20000\n");
  std::string palette;
  do palette = driver.ReadUntil("< BACK_PALETTE", 20000);
  while (!palette.empty() && !Has(palette, "control_id=-1"));
  EXPECT_FALSE(palette.empty()) << driver.All();

  driver.Write("send MSG_QUIT\nexit 10000\n");
  driver.ReadUntil("exit ");
  EXPECT_FALSE(Has(driver.All(), "Disabling Operator")) << driver.All();
  EXPECT_FALSE(Has(driver.All(), "Isosurface")) << driver.All();
}

} // namespace
