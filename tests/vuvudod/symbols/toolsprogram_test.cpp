// vuvuDOD as a real process under the link test driver, headless: the
// annotation records (echo with a new id, update by id, a full 256-character
// text, an unknown sub-command, delete-all) and the tool records (only known
// types announce themselves, an unknown select is reported, a render pass
// with annotations drawn completes).
#include "tests/vuvudod/core/driverchild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using drivertest::Child;
using drivertest::Field;
using drivertest::Has;

class ToolsProgramTest : public ::testing::Test {
protected:
  drivertest::TempTree tree{"vuvutools"};
  const std::string dir = tree.Dir();
};

int CountOf(const std::string& all, const std::string& part) {
  int n = 0;
  for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
  return n;
}

TEST_F(ToolsProgramTest, AnnotationsAndToolsOverTheLink) {
  const char* x11 = std::getenv("REZA_TEST_X11");
  Child driver(drivertest::DriverCommand(LINKDRIVER_PROGRAM, VUVUDOD_PROGRAM, dir, x11 && *x11));
  driver.Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:320 i:240\n"
               "send MSG_ANNOTATION i:2 i:0 i:10 i:20 i:5 t:Run%20{date}%20{time}\n"
               "wait BACK_ANNOTATION 20000\n");
  const std::string echo = driver.ReadUntil("< BACK_ANNOTATION");
  ASSERT_FALSE(echo.empty()) << driver.All();
  EXPECT_EQ(Field(echo, "kind"), "1");
  const std::string id = Field(echo, "id");
  EXPECT_NE(id, "0");
  EXPECT_EQ(Field(echo, "text"), "Run {date} {time}");

  // An update by that id keeps the id; a full text without a terminator.
  driver.Write("send MSG_ANNOTATION i:1 i:" + id + " i:30 i:40 i:6 t:moved\nsend MSG_ANNOTATION i:2 i:" + id +
               " i:30 i:40 i:6 T:a:256\nwait BACK_ANNOTATION 20000\n");
  const std::string update = driver.ReadUntil("< BACK_ANNOTATION");
  ASSERT_FALSE(update.empty()) << driver.All();
  EXPECT_EQ(Field(update, "id"), id);
  EXPECT_EQ(Field(update, "text"), std::string(256, 'a'));

  // Tools: only the known types announce themselves.
  driver.Write(
      "send MSG_TOOL_CREATE t:Nothing i:3 t:1000\nsend MSG_TOOL_CREATE t:Nothing i:7 t:1000\n"
      "send MSG_TOOL_CREATE t:Nothing i:-1 t:1000\nsend MSG_TOOL_CREATE t:Location%20Tool i:4 t:1000\n"
      "wait BACK_TOOL_ADDED 20000\n");
  const std::string added = driver.ReadUntil("< BACK_TOOL_ADDED");
  ASSERT_FALSE(added.empty()) << driver.All();
  EXPECT_EQ(Field(added, "name"), "Location Tool");
  const std::string tool = Field(added, "tool_id");
  driver.Write("send MSG_TOOL_SELECT i:987654\nsend MSG_TOOL_SELECT i:" + tool +
               "\nsend MSG_TOOL_DESTROY i:" + tool +
               "\nsend MSG_ANNOTATION i:7 i:0 i:0 i:0 i:0 t:x\nsend MSG_SET_FLAG i:3\nsend MSG_SYNC\n"
               "wait BACK_DONE 20000\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_DONE").empty()) << driver.All();
  driver.Write("send MSG_ANNOTATION i:3 i:0 i:0 i:0 i:0 t:\nsend MSG_SYNC\nwait BACK_DONE 20000\n"
               "send MSG_QUIT\nexit 10000\n");
  driver.ReadUntil("exit ");
  const std::string& all = driver.All();
  EXPECT_EQ(CountOf(all, "< BACK_TOOL_ADDED"), 1) << all;
  EXPECT_TRUE(Has(all, "Unable to find tool with an id of 987654")) << all;
  EXPECT_EQ(CountOf(all, "< BACK_ANNOTATION"), 2) << all;
}

} // namespace
