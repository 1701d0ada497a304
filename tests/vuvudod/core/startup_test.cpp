/*
 * Runs VuvuMain in gtest death tests with seven arguments after the program name, which it must
 * refuse with exit code 1 and the standalone message on standard error. The same message must also
 * reach vuvuDOD.log in the folder the child moved to. The second test opens and writes that log
 * through platform::OpenLogFile first, then checks that the earlier line still starts the file and
 * that its later write still lands.
 */
#include "vuvudod/core/startup.h"

#include "platform/logfile.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Reads the whole file as text; a missing file yields an empty string, so a find on it gives npos.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(StartupDeathTest, SevenArgumentsAreAStandaloneRun) {
  TempDir tmp("vuvustart");
  ASSERT_FALSE(tmp.Path().empty());
  const char* dir = tmp.Path().c_str();
  std::string log = std::string(dir) + "/vuvuDOD.log";
  char* argv[] = {const_cast<char*>("vuvuDOD"), const_cast<char*>("3120001"), const_cast<char*>("0"),
                  const_cast<char*>("1"),       const_cast<char*>("-1"),      const_cast<char*>("5"),
                  const_cast<char*>("-1"),      const_cast<char*>("0"),       nullptr};
  // The body runs in a forked child, so chdir moves only the child into the temporary folder; exit
  // code 99 tells a failed chdir apart from the expected 1.
  EXPECT_EXIT(
      {
        if (chdir(dir) != 0) std::_Exit(99);
        VuvuMain(8, argv);
      },
      ::testing::ExitedWithCode(1), "vuvuDOD cannot be run standalone, run riri3Z instead");
  EXPECT_NE(ReadFile(log).find("vuvuDOD cannot be run standalone, run riri3Z instead"), std::string::npos)
      << ReadFile(log);
}

// Another vuvuDOD writing the log of this folder (a run started from the
// same installation): the log is appended to, not emptied under it.
TEST(StartupDeathTest, ALogInUseIsAppendedTo) {
  TempDir tmp("vuvustart");
  ASSERT_FALSE(tmp.Path().empty());
  const char* dir = tmp.Path().c_str();
  std::string log = std::string(dir) + "/vuvuDOD.log";
  std::FILE* other = platform::OpenLogFile(log.c_str(), 1);
  ASSERT_NE(other, nullptr);
  std::fputs("\nthe other run's line", other);
  std::fflush(other);
  char* argv[] = {const_cast<char*>("vuvuDOD"), const_cast<char*>("3120001"), const_cast<char*>("0"),
                  const_cast<char*>("1"),       const_cast<char*>("-1"),      const_cast<char*>("5"),
                  const_cast<char*>("-1"),      const_cast<char*>("0"),       nullptr};
  EXPECT_EXIT(
      {
        if (chdir(dir) != 0) std::_Exit(99);
        VuvuMain(8, argv);
      },
      ::testing::ExitedWithCode(1), "vuvuDOD cannot be run standalone, run riri3Z instead");
  std::fputs("\nthe other run goes on", other);
  std::fclose(other);
  const std::string text = ReadFile(log);
  EXPECT_EQ(text.rfind("\nthe other run's line", 0), 0u) << text;
  EXPECT_NE(text.find("main(133): vuvuDOD cannot be run standalone, run riri3Z instead"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\nthe other run goes on"), std::string::npos) << text;
}

} // namespace
