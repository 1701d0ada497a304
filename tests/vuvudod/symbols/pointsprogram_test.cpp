// vuvuDOD as a real process under riri3Z's end of the link (the link test
// driver), headless with the real renderer, on the sample data set: the
// stations come as a set of points (type 3), the plume as a particle object
// (type 2); labels of "temp", shapes of "speed" and the plume draw without
// an operator failing; a map list with a DLG layer answers "Map" type 1 and
// its operator's state (1, id, 9, 1, -1, -1).
#include "tests/mapimport/fixtures.h"
#include "tests/vuvudod/core/driverchild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using drivertest::Child;
using drivertest::Field;
using drivertest::Has;

class PointsProgramTest : public ::testing::Test {
protected:
  drivertest::TempTree tree{"vuvupoints"};
  const std::string dir = tree.Dir();
};

TEST_F(PointsProgramTest, StationsPlumeAndMapComeAndDraw) {
  const std::string make =
      "'" MEDATA_SAMPLE "' write '" + dir + "/data/SAMPLE' --size 8 --frames 2 > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  {
    // Geographic layers, as the sample's schemes are.
    std::ofstream dlg(dir + "/data/coast.dlg");
    dlg << fixtures::DlgStandard(0);
    std::ofstream dxf(dir + "/data/rivers.dxf");
    dxf << fixtures::Dxf("$SPHERICAL");
    std::ofstream list(dir + "/data/maps.txt");
    list << "MAPLIST\n" << dir << "/data/coast.dlg\n" << dir << "/data/rivers.dxf\n";
  }
  const char* x11 = std::getenv("REZA_TEST_X11");
  Child driver(drivertest::DriverCommand(LINKDRIVER_PROGRAM, VUVUDOD_PROGRAM, dir, x11 && *x11));
  driver.Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:320 i:240\nsend MSG_LOAD i:2 t:" + dir +
               "/data/SAMPLE.DeDOR i:7\nwait BACK_LOADED 20000\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_LOADED").empty()) << driver.All();
  std::string stations, plume;
  {
    std::istringstream lines(driver.All());
    for (std::string line; std::getline(lines, line);) {
      if (!Has(line, "< BACK_OBJECT_ADDED")) continue;
      if (Field(line, "name") == "stations") stations = line;
      if (Field(line, "name") == "plume") plume = line;
    }
  }
  ASSERT_FALSE(stations.empty()) << driver.All();
  ASSERT_FALSE(plume.empty()) << driver.All();
  EXPECT_EQ(Field(stations, "object_type"), "3");
  EXPECT_EQ(Field(plume, "object_type"), "2");
  const std::string sid = Field(stations, "object_id");
  const std::string pid = Field(plume, "object_id");

  // Labels of "temp" (operator 4), shapes of "speed" (13), the plume (8).
  driver.Write(
      "send MSG_SELECT_SCALAR t:temp\nsend MSG_SET_OPERATOR_SCALAR i:3 i:" + sid +
      " i:4\nsend MSG_SELECT_SCALAR t:speed\nsend MSG_SET_OPERATOR_SCALAR i:3 i:" + sid +
      " i:13\nsend MSG_ENABLE_OPERATOR i:3 i:" + sid + " i:4 i:1\nsend MSG_ENABLE_OPERATOR i:3 i:" + sid +
      " i:13 i:1\nsend MSG_ENABLE_OPERATOR i:3 i:" + sid + " i:5 i:1\nsend MSG_ENABLE_OPERATOR i:2 i:" + pid +
      " i:8 i:1\nsend MSG_SET_FLAG i:4\nwait BACK_OPERATOR_STATE 20000\n");
  // The render pass switches off the second labels operator (see below).
  const std::string off = driver.ReadUntil("< BACK_OPERATOR_STATE");
  ASSERT_FALSE(off.empty()) << driver.All();
  EXPECT_EQ(Field(off, "operator"), "5");
  EXPECT_EQ(Field(off, "on"), "0");

  driver.Write("send MSG_LOAD i:1 t:" + dir + "/data/maps.txt i:8\nwait BACK_LOADED 20000\n");
  const std::string map = driver.ReadUntil("name=\"Map\"");
  ASSERT_FALSE(map.empty()) << driver.All();
  EXPECT_EQ(Field(map, "object_type"), "1");
  const std::string state = driver.ReadUntil("< BACK_OPERATOR_STATE");
  ASSERT_FALSE(state.empty()) << driver.All();
  EXPECT_EQ(Field(state, "object_type"), "1");
  EXPECT_EQ(Field(state, "object_id"), Field(map, "object_id"));
  EXPECT_EQ(Field(state, "operator"), "9");
  EXPECT_EQ(Field(state, "on"), "1");
  driver.Write("send MSG_SET_FLAG i:4\nsend MSG_SYNC\nwait BACK_DONE 20000\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_DONE").empty()) << driver.All();

  driver.Write("send MSG_QUIT\nexit 10000\n");
  driver.ReadUntil("exit ");
  // The render passes ran the operators: the second labels operator, on
  // without a scalar, fails its lookup (labels do not test for an empty
  // name) and is the only one switched off.
  const std::string& all = driver.All();
  EXPECT_TRUE(Has(all, "Disabling Operator: Plot Labels 2")) << all;
  size_t failures = 0;
  for (size_t at = all.find("Disabling Operator"); at != std::string::npos;
       at = all.find("Disabling Operator", at + 1))
    ++failures;
  EXPECT_EQ(failures, 1u) << all;
  EXPECT_FALSE(Has(all, "Unable to build map")) << all;
}

} // namespace
