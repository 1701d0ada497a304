#include "twClib/twalloc.h"

#include <atomic>

thread_local const char* twNewFile = nullptr;
thread_local int twNewLine = -1;

namespace {

void NoDataSpaceDelete(int32_t) {}

// Set once at start-up by the graphics process, read whenever a cell goes.
std::atomic<DataSpaceDeleteHook> dataSpaceDeleteHook{&NoDataSpaceDelete};

} // namespace

DataSpaceDeleteHook SetDataSpaceDeleteHook(DataSpaceDeleteHook hook) {
  return dataSpaceDeleteHook.exchange(hook ? hook : &NoDataSpaceDelete);
}

void DataSpaceDelete(int32_t spaceId) { dataSpaceDeleteHook.load()(spaceId); }
