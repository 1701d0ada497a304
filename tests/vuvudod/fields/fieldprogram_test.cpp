// vuvuDOD with the field representations installed, as a real process under
// riri3Z's end of the link (the link test driver), headless with the real
// renderer: the sample data set loads, an isosurface of "temp" is made and
// announced as object type 0, switched on and drawn in a render pass without
// a failure, its level chosen and its ramp coloured for it; a query answers
// with its range and default level, and the window, read as palette indices,
// shows the surface in its own block's indices over its whole footprint, lit
// from above, and half of it (a checkerboard) as background under
// transparency 8.
#include <gtest/gtest.h>

#include "tests/vuvudod/core/driverchild.h"
#include "tests/vuvudod/fields/fieldprogram.h"
#include "tests/vuvudod/fields/windowdump.h"

#include <cstring>

#include <algorithm>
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
using windowdump::Picture;

// The float32 at byte `at` of a query reply's options (little-endian hex).
float HexFloat(const std::string& hex, std::size_t at) {
  uint32_t u = 0;
  for (int b = 3; b >= 0; --b) u = u << 8 | std::stoul(hex.substr(2 * (at + b), 2), nullptr, 16);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
int32_t HexInt(const std::string& hex, std::size_t at) {
  const float f = HexFloat(hex, at);
  int32_t i;
  std::memcpy(&i, &f, sizeof i);
  return i;
}

class FieldProgramTest : public ::testing::Test {
protected:
  drivertest::TempTree tree{"vuvufields"};
  const std::string dir = tree.Dir();
};

TEST_F(FieldProgramTest, TheSampleGetsAnIsosurfaceMadeAndDrawn) {
  ASSERT_TRUE(fieldprogram::WriteSample(dir));
  Child driver(fieldprogram::DriverCommand(dir));
  const std::string scheme = fieldprogram::LoadSample(driver, dir);
  ASSERT_FALSE(scheme.empty()) << driver.All();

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

  // After the render, a query answers with the variable's range and the
  // default level (mid-range, the range being positive).
  driver.Write("send MSG_QUERY i:0 i:" + id + " i:11 i:0\nwait BACK_QUERY_REPLY 20000\n");
  const std::string reply = driver.ReadUntil("< BACK_QUERY_REPLY");
  ASSERT_FALSE(reply.empty()) << driver.All();
  EXPECT_EQ(Field(reply, "object_id"), id);
  EXPECT_EQ(Field(reply, "operator"), "11");
  EXPECT_EQ(Field(reply, "request_id"), "1");
  const std::string hex = Field(reply, "options_hex");
  ASSERT_GE(hex.size(), 2u * 20) << reply;
  const float max = HexFloat(hex, 0), min = HexFloat(hex, 4), level = HexFloat(hex, 16);
  EXPECT_GT(max, min);
  EXPECT_GT(min, 200.0f); // kelvin
  EXPECT_FLOAT_EQ(level, (max + min) / 2) << min << " .. " << max;
  const int block = HexInt(hex, 8);
  int first = -1, last = -1;
  for (const drivertest::Back& b : drivertest::Backs(driver.All()))
    if (b.type == "BACK_COLOR_BLOCK" && b.I("sub-type") == 3 && b.I("block_id") == block) {
      first = b.I("first");
      last = b.I("last");
    }
  ASSERT_LT(0, first) << driver.All();
  ASSERT_LT(first + 8, last);

  // Seen from further off (the whole box in view), with the surface on and
  // off: what the surface covers lies in its block, without holes, near the
  // ramp's top (the sheet's normals point up, towards the eye).
  driver.Write("send MSG_TRANSLATE i:0 d:0 i:0 d:0 i:1 d:-4000\n");
  const Picture on = windowdump::Snapshot(driver, dir + "/on.gif");
  driver.Write("send MSG_ENABLE_OPERATOR i:0 i:" + id + " i:11 i:0\n");
  const Picture off = windowdump::Snapshot(driver, dir + "/off.gif");
  ASSERT_TRUE(on.Ok() && off.Ok()) << driver.All();
  ASSERT_EQ(on.indices.size(), off.indices.size());
  long surface = 0, outside = 0, holes = 0;
  double lift = 0;
  for (int y = 0; y < on.height; ++y) {
    int left = on.width, right = -1;
    for (int x = 0; x < on.width; ++x) {
      if (on.At(x, y) == off.At(x, y)) continue;
      left = std::min(left, x);
      right = x;
      ++surface;
      if (on.At(x, y) < first || on.At(x, y) > last) ++outside;
      lift += double(on.At(x, y) - first) / (last - first);
    }
    for (int x = left; x <= right; ++x) holes += on.At(x, y) == off.At(x, y) && off.At(x, y) == 0;
  }
  EXPECT_GT(surface, long(on.indices.size()) / 10);
  EXPECT_EQ(outside, 0);
  EXPECT_LT(holes, surface / 100);
  EXPECT_GT(lift / surface, 0.75);

  // Transparency 8 at the same level: half of the surface (a checkerboard
  // of pixels) shows what lies behind it.
  char options[160];
  std::snprintf(options, sizeof options, "options 0 %s 11 i:0 i:0 i:0 i:0 d:%.9g i:8\n", id.c_str(),
                static_cast<double>(level));
  driver.Write(std::string("send MSG_ENABLE_OPERATOR i:0 i:") + id + " i:11 i:1\n" + options);
  const Picture half = windowdump::Snapshot(driver, dir + "/half.gif");
  ASSERT_TRUE(half.Ok()) << driver.All();
  long kept = 0, through = 0, checker = 0;
  for (int y = 0; y + 1 < on.height; ++y)
    for (int x = 0; x + 1 < on.width; ++x) {
      if (on.At(x, y) == off.At(x, y)) continue;
      const bool shown = half.At(x, y) == on.At(x, y);
      kept += shown;
      through += !shown && half.At(x, y) == off.At(x, y);
      // A checkerboard: the pixel's right and lower neighbours, where they
      // are surface too, show the other way.
      if (on.At(x + 1, y) != off.At(x + 1, y) && on.At(x, y + 1) != off.At(x, y + 1))
        checker += shown != (half.At(x + 1, y) == on.At(x + 1, y)) &&
                   shown != (half.At(x, y + 1) == on.At(x, y + 1));
    }
  EXPECT_EQ(kept + through, surface);
  EXPECT_NEAR(double(kept) / surface, 0.5, 0.1);
  EXPECT_GT(checker, surface * 8 / 10);

  driver.Write("send MSG_QUIT\nexit 10000\n");
  driver.ReadUntil("exit ");
  EXPECT_FALSE(Has(driver.All(), "Disabling Operator")) << driver.All();
  EXPECT_FALSE(Has(driver.All(), "Isosurface")) << driver.All();
}

// The driver's commands for option words, whole slice definitions and
// queries refuse bad input with a message and exit code 2, before anything
// is sent (here without a link at all: debug flag 8).
TEST_F(FieldProgramTest, DriverRefusesBadCommandArguments) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"options 0 1", "options takes TYPE ID OP"},
      {"options 0 1 11 t:x", "every word is i:<int32> or d:<float32>"},
      {"options 0 1 11 i:1 i:2 i:3 i:4 i:5 i:6 i:7 i:8 i:9 i:10 i:11 i:12 i:13 i:14", "up to 13 words"},
      {"slice Cut 4 2 2", "slice takes NAME ACTION KIND"},
      {"slice Cut 4 2 2 x 1 1 60 60 0 0 0", "slice takes NAME ACTION KIND"},
      {"send MSG_QUERY i:0 d:1.5 i:11 i:0", "MSG_QUERY takes the object type, object id and operator"},
      {"send MSG_QUERY i:0", "MSG_QUERY takes the object type, object id and operator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string command = std::string("cd '") + dir + "' && echo '" + c.line +
                                "' | '" LINKDRIVER_PROGRAM "' -d 8 -h '" + dir +
                                "/home' 2>&1; echo \"rc=$?\"";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, p)) out += chunk;
    pclose(p);
    EXPECT_TRUE(Has(out, c.message)) << out;
    EXPECT_TRUE(Has(out, "rc=2")) << out;
  }
}

} // namespace
