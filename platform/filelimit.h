// The process's limit of open files.
#ifndef PLATFORM_FILELIMIT_H
#define PLATFORM_FILELIMIT_H

namespace platform {

// Raises the soft limit of open files to at least `count` (within the hard
// limit). A limit that is already higher is left alone: the system default
// is usually far above what the programs ask for, and lowering it would only
// do harm. Returns the soft limit in force afterwards (-1 when unknown).
long RaiseFileLimitTo(long count);

} // namespace platform

#endif
