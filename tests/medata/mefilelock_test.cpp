/*
 * Checks MEFileLock, which keeps a lock file beside a data set's file. Constructing a lock checks
 * for a foreign lock and sleeps between checks, LockFile creates the lock, and leaving scope
 * removes it. The fixture writes the road data set into a temporary directory and opens it with a
 * data set. A SleepCounter replaces the sleeps, so retries and total wait are counted without any
 * waiting. Failures show up as entries on the owning data set.
 */
#include "medata/mefilelock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "medata/medataset.h"
#include "medata/mefilename.h"
#include "medata/mefs.h"
#include "mefixture.h"

namespace {

namespace fs = std::filesystem;

class MEFileLockTest : public ::testing::Test {
protected:
  void SetUp() override {
    mefixture::WriteRoadDataSet(dir.Path());
    ds = std::make_unique<MEDataSet>(dir.File("run1.DeDOR").c_str(), 2);
    ASSERT_EQ(ds->Is_Err(), 0);
  }
  // Leaves an empty lock file whose modification time is ageSeconds in the past, standing for a
  // lock left by another program.
  void PlaceForeignLock(double ageSeconds) {
    mefixture::WriteText(lockFile(), "");
    fs::last_write_time(lockFile(), fs::file_time_type::clock::now() -
                                        std::chrono::duration_cast<fs::file_time_type::duration>(
                                            std::chrono::duration<double>(ageSeconds)));
  }
  std::string lockFile() const { return dir.File("run1.DeDOR.LOCK"); }

  mefixture::TempDir dir;
  std::unique_ptr<MEDataSet> ds;
};

TEST_F(MEFileLockTest, FreeLockIsTakenAndRemovedAtScopeEnd) {
  mefixture::SleepCounter sleeps;
  {
    MEFileLock lock(ds.get(), nullptr);
    EXPECT_EQ(lock.IsLocked(), 0);
    EXPECT_EQ(sleeps.Count(), 0);
    // The lock lies beside the data set, not in the working directory.
    EXPECT_EQ(METoSystemPath(lock.Name()), lockFile());
    EXPECT_EQ(lock.LockFile(), 1);
    EXPECT_TRUE(fs::exists(lockFile()));
  }
  EXPECT_FALSE(fs::exists(lockFile()));
  EXPECT_EQ(ds->Is_Err(), 0);
}

TEST_F(MEFileLockTest, FreshForeignLockIsReportedAfterTenChecks) {
  // A ten-second-old lock counts as fresh. The constructor checks ten times with 1000 ms of sleep
  // in all, then IsLocked reports 1. LockFile makes ten more checks and returns -1.
  PlaceForeignLock(10);
  mefixture::SleepCounter sleeps;
  {
    MEFileLock lock(ds.get(), nullptr);
    EXPECT_EQ(lock.IsLocked(), 1);
    EXPECT_EQ(sleeps.Count(), 10);
    EXPECT_EQ(sleeps.TotalMilliseconds(), 1000);
    EXPECT_EQ(lock.LockFile(), -1);
    EXPECT_EQ(sleeps.Count(), 20);
  }
  std::string text;
  int origin = 0, code = 0;
  ASSERT_EQ(ds->GetErr(text, &origin, &code), 1);
  EXPECT_EQ(text, "Unable to Lock File");
  // Origin 34 is the "MEFileLock_Unlock" row of MEOriginText.
  EXPECT_EQ(origin, 34);
  EXPECT_EQ(code, 26);
  // The foreign lock stays.
  EXPECT_TRUE(fs::exists(lockFile()));
}

TEST_F(MEFileLockTest, StaleLockIsRemovedAtTheFirstCheck) {
  // A 300-second-old lock counts as stale. It is deleted at the first check, with no sleep.
  PlaceForeignLock(300);
  mefixture::SleepCounter sleeps;
  MEFileLock lock(ds.get(), nullptr);
  EXPECT_EQ(lock.IsLocked(), 0);
  EXPECT_EQ(sleeps.Count(), 0);
  EXPECT_FALSE(fs::exists(lockFile()));
}

TEST_F(MEFileLockTest, LockTakenByAnotherProgramBetweenCheckAndCreateIsNotStolen) {
  MEFileLock lock(ds.get(), nullptr);
  ASSERT_EQ(lock.IsLocked(), 0);
  // The lock file appears after IsLocked found none. LockFile must then return -1 rather than take
  // over a file it did not create.
  mefixture::WriteText(lockFile(), "");
  mefixture::SleepCounter sleeps;
  EXPECT_EQ(lock.LockFile(), -1);
}

TEST(MEFileLockNameTest, ShortNamesPadOnTheLeft) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  // Short form, read from the working directory.
  const std::string kept = fs::current_path().string();
  // The data set is opened by a bare name, so the working directory moves to the temporary one.
  // SetFileNameFormat(0) selects the short form; both settings are restored at the end.
  fs::current_path(dir.Path());
  SetFileNameFormat(0);
  std::rename("run1.DeDOR", "run1");
  {
    MEDataSet ds("run1", 0);
    EXPECT_EQ(ds.IsLongFileName(), 0);
    MEFileLock lock(&ds, nullptr);
    // In the short form the lock name here is "run1.LCK" with two leading spaces.
    EXPECT_EQ(lock.Name(), "  run1.LCK");
  }
  SetFileNameFormat(1);
  fs::current_path(kept);
}

TEST(MEFileLockNameTest, MissingOwnerDoesNoLocking) {
  testing::internal::CaptureStdout();
  // With no data set the constructor prints a fatal message to stdout and does no locking:
  // IsLocked gives 0 and LockFile gives -1.
  MEFileLock lock(nullptr, nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Fatal error in MEFileLock().  myDataSet = NULL"), std::string::npos);
  EXPECT_EQ(lock.IsLocked(), 0);
  EXPECT_EQ(lock.LockFile(), -1);
}

TEST_F(MEFileLockTest, RefusedRemovalIsReported) {
  // Removal is refused to a user who may not write the directory; root
  // may write anywhere, so the check runs as "nobody" in a child process.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  mefixture::WriteText(lockFile(), "");
  // Others get only read and execute on the directory, so a user other than the owner cannot
  // delete the lock file in it.
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit 90 means setuid failed and 91 means the result, origin or text was wrong. Otherwise the
    // child exits with the entry's code, which the parent expects to be 27.
    if (setuid(65534) != 0) _exit(90);
    MEFileLock lock(ds.get(), nullptr);
    const int result = lock.UnlockFile();
    std::string text;
    int origin = 0, code = 0;
    ds->GetErr(text, &origin, &code);
    _exit(result == -1 && origin == 34 && text == "Cannot Remove FileLock - File Permissions" ? code : 91);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 27);
  EXPECT_TRUE(fs::exists(lockFile()));
}

} // namespace
