// Lock file of a data set or scheme: an empty file beside it whose existence
// means that a program is changing it. Scoped: the lock taken is removed when
// the object ends, without allocating, so that no refused allocation keeps
// it. Operations that cannot be carried out for want of memory add the entry
// to the list of the scheme or data set and return -1.
#ifndef MEDATA_MEFILELOCK_H
#define MEDATA_MEFILELOCK_H

#include <string>

class MEDataSet;
class MEScheme;

class MEFileLock {
public:
  // Mode 2: the data set's lock; any other mode: the scheme's.
  MEFileLock(MEDataSet* dataSet, MEScheme* scheme, int mode = 2);
  ~MEFileLock();
  MEFileLock(const MEFileLock&) = delete;
  MEFileLock& operator=(const MEFileLock&) = delete;

  int IsLocked() const { return locked_; }
  int CheckFileLock();
  int LockFile();
  int UnlockFile() noexcept;
  const std::string& Name() const { return name_; }

  // Checks made before a foreign lock is reported, and the pause between them.
  static constexpr int kChecks = 10;
  static constexpr long kPauseMicroseconds = 100000;
  // A lock file this old is left over from a program that died.
  static constexpr double kStaleSeconds = 200.0;

private:
  int Report(const char* schemeText, const char* dataSetText, int code) noexcept;
  // The entry of an exception caught in an operation; -1.
  int Refused(int line) noexcept;

  int locked_ = 0;
  int owned_ = -1;
  MEDataSet* dataSet_ = nullptr;
  MEScheme* scheme_ = nullptr;
  std::string name_;
  std::string systemName_; // name_ in the system's form, made with it
};

// Scoped hold of a data set's file lock (nesting within one program is free).
class MEDataSetLock_c {
public:
  explicit MEDataSetLock_c(MEDataSet* dataSet);
  ~MEDataSetLock_c();
  MEDataSetLock_c(const MEDataSetLock_c&) = delete;
  MEDataSetLock_c& operator=(const MEDataSetLock_c&) = delete;
  bool Held() const { return held_; }

private:
  MEDataSet* dataSet_;
  bool held_ = false;
};

#endif
