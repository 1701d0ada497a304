// Memory figures of the process and the system.
//
// The memory manager of vuvuDOD derives its limits from the memory the system
// can still give out. On Linux that is the kernel's MemAvailable estimate,
// capped by the headroom of the process's cgroup (v2 memory.max less
// memory.current) when the cgroup has a limit. All figures are 64-bit bytes.
#ifndef PLATFORM_AVAILMEM_H
#define PLATFORM_AVAILMEM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Bytes the system can still give out, never negative.
//
// Test hook: when the environment variable REZA_TEST_AVAILABLE_MEMORY holds a
// decimal byte count, that count is returned instead (read at every call, so
// that a test may change it). A value that is not a plain non-negative number
// is ignored.
int64_t AvailableMemoryBytes();

// Usable size of a heap block from malloc/realloc (0 for null): what the
// memory manager counts, since the heap may give more than was asked.
std::size_t UsableBlockSize(void* block);

// The pieces of AvailableMemoryBytes, open for tests.
// MemAvailable of a meminfo text, in bytes; -1 when absent.
int64_t ParseMemAvailable(const std::string& meminfo);
// Headroom left under a cgroup v2 limit, given the texts of memory.max and
// memory.current; -1 when there is no limit ("max", empty or unreadable).
int64_t CgroupHeadroom(const std::string& maxText, const std::string& currentText);

} // namespace platform

#endif
