// File-system boundary of the model data library: the library keeps paths in
// its internal backslash form; these helpers convert at the system call.
// Also the library's sleep and clock, both replaceable so that retry and lock
// waits can be tested without waiting.
#ifndef MEDATA_MEFS_H
#define MEDATA_MEFS_H

#include <string>

// "/" -> "\" (what enters the library) and "\" -> "/" (what leaves it).
std::string METoInternalPath(const std::string& path);
std::string METoSystemPath(const std::string& path);

enum MEPathKind { MEPathMissing = 0, MEPathRegular = 1, MEPathDirectory = 2, MEPathOther = 3 };
// Why a status query failed.
enum MEPathCause {
  MECauseNone = 0,
  MECauseNoEntry,
  MECausePermission,
  MECauseNotDirectory,
  MECauseLoop,
  MECauseOther
};

// Status of an internal path: 1 with *kind set, or -1 with *cause set
// (a missing path is -1 with MECauseNoEntry).
int MEPathStatus(const std::string& internalPath, int* kind, int* cause);
bool MEPathExists(const std::string& internalPath);
// Modification time in seconds since 1970 of the calendar clock; -1 when unknown.
double MEPathModTime(const std::string& internalPath);
// What the file system tells of a file: which file it is and when it last
// changed. Two stamps alike say the file was not written between them, when
// the first was taken of a settled file: one whose last change lies further
// back than the coarsest step of a file system's clock, so that a write
// after the stamp changes its time.
struct MEFileStamp_c {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = -1;
  long long modified = 0; // nanoseconds since 1970
  long long changed = 0;
  bool known = false;
  bool settled = false;
  bool SameFile(const MEFileStamp_c& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
  // Whether `newer` shows the file as this stamp saw it, unwritten since.
  bool Unchanged(const MEFileStamp_c& newer) const {
    return settled && SameFile(newer) && size == newer.size && modified == newer.modified &&
           changed == newer.changed;
  }
};
// The stamp of a file (following links): 1, or -1 (the stamp unknown) when
// the system cannot tell.
int MEPathStamp(const std::string& internalPath, MEFileStamp_c& stamp);
// Creates an empty file only when none exists (atomic check-and-take).
// 1 created, 0 it exists already, -1 other failure.
int MECreateExclusive(const std::string& internalPath);
// Removes a file. 1 removed (or already gone), 0 refused for lack of
// permission, -1 another failure.
int MERemovePath(const std::string& internalPath);
// The same for a path already in the system's form, without allocating: what
// must be removed on the way out (a lock) is removed however short memory is.
int MERemoveSystemFile(const char* systemPath) noexcept;
// Free bytes for unprivileged users of the file system holding the directory;
// -1 when the query fails.
double MEFreeBytes(const std::string& internalDirectory);
// The file system holding a path (an empty path: the current directory), as
// a number from 27 up: each file system gets the next number when the
// process first meets it (1 to 26 stand for drive letters). -1 when the
// path cannot be reached.
int MEFileSystemNumber(const std::string& internalPath);

// The calendar clock in seconds (fractions kept). Replaceable for tests.
using MEClockFn = double (*)();
double MENow();
MEClockFn MESetClock(MEClockFn clock); // null restores the system clock; returns the old one

// Sleeps through the class library's replaceable sleep.
void MESleep(long microseconds);

#endif
