#include "vuvudod/scene/datacontain.h"

#include <initializer_list>
#include <limits>

DataOrderingError_c::DataOrderingError_c(const char* file, int line, int ordering)
    : AppMsgError_c(file, line, 10, 33) {
  SetMsg(MsgStr(AppCatalogue(), 33, ordering));
}

void DataContainOrderingThrow(int ordering, const char* file, int line) {
  throw DataOrderingError_c(file, line, ordering);
}

void* DataContainAllocate(int32_t count1, int32_t count2, int32_t count3, std::size_t size,
                          std::size_t& elements) {
  elements = 0;
  if (count1 <= 0 || count2 <= 0 || count3 <= 0) return nullptr;
  const std::size_t limit = std::numeric_limits<std::size_t>::max() / size;
  std::size_t n = static_cast<std::size_t>(count1);
  for (int32_t c : {count2, count3}) {
    if (n > limit / static_cast<std::size_t>(c)) {
      MemErrorScope making;
      throw Memory_Alloc(__FILE__, __LINE__, std::numeric_limits<int64_t>::max());
    }
    n *= static_cast<std::size_t>(c);
  }
  void* block = MemAllocate(n * size, __FILE__, __LINE__);
  elements = n;
  return block;
}
