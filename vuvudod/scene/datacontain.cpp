/*
 * Builds the containers' errors and the checked allocation of their element blocks.
 * DataContainAllocate returns null for non-positive counts. It then checks the element count
 * against the address space before the grid point limit, and only then asks the memory manager for
 * the block.
 */
#include "vuvudod/scene/datacontain.h"

#include <initializer_list>
#include <limits>
#include <string>

DataOrderingError_c::DataOrderingError_c(const char* file, int line, int ordering)
    : AppMsgError_c(file, line, 10, 33) {
  SetMsg(MsgStr(AppCatalogue(), 33, ordering));
}

void DataContainOrderingThrow(int ordering, const char* file, int line) {
  throw DataOrderingError_c(file, line, ordering);
}

GridSizeError_c::GridSizeError_c(const char* file, int line, const char* name, int32_t nx, int32_t ny,
                                 int32_t nz)
    : AppMsgError_c(file, line, 10, 40) {
  // Example: name "T" with 65536 x 65536 x 1 gives "'T' has 65536 x 65536 x 1 points, more than
  // 2147483647"; a null or empty name drops the quoted prefix.
  std::string text = name && *name ? "'" + std::string(name) + "' has " : std::string();
  text += std::to_string(nx) + " x " + std::to_string(ny) + " x " + std::to_string(nz) +
          " points, more than " + std::to_string(kMaxGridPoints);
  const twMsgArg arg(text.c_str());
  SetMsg(MsgStrArgs(AppCatalogue(), 40, &arg, 1));
}

void CheckGridPoints(const char* name, int32_t nx, int32_t ny, int32_t nz) {
  if (nx <= 0 || ny <= 0 || nz <= 0) return;
  // Each count is below 2^31, so the product of two fits, and the third
  // factor is checked by division.
  const int64_t plane = static_cast<int64_t>(nx) * ny;
  // Example: 1000 x 1000 x 3000 gives plane 1000000 and kMaxGridPoints / plane 2147, so nz 3000
  // throws.
  if (plane > kMaxGridPoints || nz > kMaxGridPoints / plane)
    throw GridSizeError_c(__FILE__, __LINE__, name, nx, ny, nz);
}

void* DataContainAllocate(int32_t count1, int32_t count2, int32_t count3, std::size_t size,
                          std::size_t& elements) {
  elements = 0;
  if (count1 <= 0 || count2 <= 0 || count3 <= 0) return nullptr;
  // limit is the largest element count whose byte size fits size_t; each multiplication is tested
  // by division before it is done.
  const std::size_t limit = std::numeric_limits<std::size_t>::max() / size;
  std::size_t n = static_cast<std::size_t>(count1);
  for (int32_t c : {count2, count3}) {
    if (n > limit / static_cast<std::size_t>(c)) {
      MemErrorScope making;
      throw Memory_Alloc(__FILE__, __LINE__, std::numeric_limits<int64_t>::max());
    }
    n *= static_cast<std::size_t>(c);
  }
  // Reached only when the bytes fit, so the grid limit applies to counts the address space could
  // hold; the empty name leaves the message unnamed.
  CheckGridPoints("", count1, count2, count3);
  void* block = MemAllocate(n * size, __FILE__, __LINE__);
  elements = n;
  return block;
}
