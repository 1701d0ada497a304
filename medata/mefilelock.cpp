/*
 * Implements lock files kept beside the file they guard, whose names are built from a scheme's or
 * a data set's path and file name. The constructor builds the name and checks for an existing
 * lock. LockFile creates the lock exclusively, and UnlockFile removes it. A lock older than
 * kStaleSeconds is removed during checks. The destructor removes only a lock this object created.
 * MEDataSetLock_c pairs a data set's TakeLock with ReleaseLock for the span of a scope.
 */
#include "medata/mefilelock.h"

#include <cmath>
#include <cstdio>

#include "medata/medataset.h"
#include "medata/mefs.h"
#include "medata/mescheme.h"

namespace {

std::string LockName(const std::string& directory, const std::string& name, int longForm) {
  // Built whole: a name of any length names its own lock.
  std::string buffer;
  // Bit 1 of longForm selects "name.LOCK". Otherwise the name is padded with leading spaces to 6
  // characters and given ".LCK", so "ab" becomes "    ab.LCK". A directory of ".\\" adds no
  // prefix.
  if (longForm & 1)
    buffer = name + ".LOCK";
  else
    buffer = std::string(name.size() < 6 ? 6 - name.size() : 0, ' ') + name + ".LCK";
  // The lock lies beside what it locks, so that programs working from
  // different directories see each other's locks.
  return (directory == ".\\" ? std::string() : directory) + buffer;
}

} // namespace

// The entry goes to the scheme's list when there is a scheme, else to the data set. With neither,
// nothing is recorded.
int MEFileLock::Refused(int line) noexcept {
  const MECaught_c caught = MECaughtNow();
  if (scheme_)
    scheme_->Errors().AddErr(caught.text, "mefilelock", line, MEFileLock_Unlock, caught.code,
                             MECurrentNcError());
  else if (dataSet_)
    dataSet_->ErrorHandler(caught.text, "mefilelock", line, caught.code);
  return -1;
}

MEFileLock::MEFileLock(MEDataSet* dataSet, MEScheme* scheme, int mode) {
  owned_ = -1;
  dataSet_ = dataSet;
  // Mode 2 locks the data set itself and ignores any scheme passed.
  if (mode != 2) scheme_ = scheme;
  if (mode == 2 && !dataSet_) {
    // A missing owner leaves name_ empty, so LockFile on this object always returns -1.
    std::printf("%s:%d Fatal error in MEFileLock().  myDataSet = NULL\n", "mefilelock", __LINE__);
    locked_ = 0;
    return;
  }
  if (mode != 2 && !scheme_) {
    std::printf("%s:%d Fatal error in MEFileLock().  myScheme = NULL\n", "mefilelock", __LINE__);
    locked_ = 0;
    return;
  }
  try {
    if (scheme_) {
      MEDataSet* owner = dataSet_ ? dataSet_ : scheme_->GetDataSet();
      const std::string directory = owner ? owner->GetCurrentPath() : std::string();
      name_ = LockName(directory, scheme_->GetFileName(), scheme_->IsLongFileName());
    } else {
      name_ = LockName(dataSet_->GetCurrentPath(), dataSet_->GetFileName(), dataSet_->IsLongFileName());
    }
    systemName_ = METoSystemPath(name_);
  } catch (...) {
    // Without a name the lock can never be taken.
    name_.clear();
    systemName_.clear();
    Refused(__LINE__);
    return;
  }
  CheckFileLock();
}

MEFileLock::~MEFileLock() {
  if (owned_ == 1) UnlockFile();
}

int MEFileLock::CheckFileLock() try {
  // With no name, there is nothing to check and the call reports success.
  if (name_.empty()) return 1;
  // The check runs up to kChecks times, pausing kPauseMicroseconds between tries while a lock
  // exists.
  for (int check = 0; check < kChecks; ++check) {
    locked_ = 1;
    if (!MEPathExists(name_)) {
      locked_ = 0;
      return 1;
    }
    const double created = MEPathModTime(name_);
    // A lock is stale once the whole seconds of now reach its modification time plus
    // kStaleSeconds, and it only counts as cleared if the removal succeeds. An unreadable time
    // (negative) is never stale.
    if (created >= 0 && std::floor(MENow()) >= std::floor(created) + kStaleSeconds && UnlockFile() == 1)
      return 1;
    MESleep(kPauseMicroseconds);
  }
  // If every try found the lock present, the result is -1 with locked_ left at 1.
  return -1;
} catch (...) {
  return Refused(__LINE__);
}

int MEFileLock::Report(const char* schemeText, const char* dataSetText, int code) noexcept {
  if (scheme_)
    scheme_->Errors().AddErr(schemeText, MEFileLock_Unlock, code, MECurrentNcError());
  else if (dataSet_)
    dataSet_->ErrorHandler(dataSetText, MEFileLock_Unlock, code);
  return -1;
}

int MEFileLock::LockFile() try {
  if (name_.empty()) return -1;
  CheckFileLock();
  if (locked_ == 1) return Report("Unable to Lock File", "Unable to Lock File", 26);
  // 1 means this object created the lock, and 0 means the lock already existed. Any other value
  // returns -1 without an entry from this object.
  const int created = MECreateExclusive(name_);
  if (created == 1) {
    owned_ = 1;
    locked_ = 1;
    return 1;
  }
  if (created == 0) {
    // Another program took it between the check and the creation.
    locked_ = 1;
    return Report("Unable to Lock File", "Unable to Lock File", 26);
  }
  return -1;
} catch (...) {
  return Refused(__LINE__);
}

int MEFileLock::UnlockFile() noexcept {
  // A removal result of 0 is treated as refused, and the lock still counts as held. An empty
  // system name counts as unlocked.
  if (!systemName_.empty() && MERemoveSystemFile(systemName_.c_str()) == 0) {
    locked_ = 1;
    return Report("Cannot Remove FileLock- File Permission", "Cannot Remove FileLock - File Permissions", 27);
  }
  locked_ = 0;
  // Ownership is cleared so that the destructor does not try the removal again.
  if (owned_ == 1) owned_ = -1;
  return 1;
}

MEDataSetLock_c::MEDataSetLock_c(MEDataSet* dataSet) : dataSet_(dataSet) {
  // The lock is held only when TakeLock returns more than 0, and the destructor releases it only
  // in that case.
  held_ = dataSet_ && dataSet_->TakeLock() > 0;
}

MEDataSetLock_c::~MEDataSetLock_c() {
  if (held_) dataSet_->ReleaseLock();
}
