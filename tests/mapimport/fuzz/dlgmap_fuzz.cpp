// libFuzzer target of the map reader: any bytes, read as a map file the way
// a map layer reads it. Built with clang by fuzz.sh, not by CMake.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "mapimport/dlgmap.h"
#include "twClib/twerror.h"

namespace {
// The file each input is written to, removed when the run ends (libFuzzer
// ends a timed run through exit, which destroys it).
struct FuzzFile {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("dlgmap-fuzz-" + std::to_string(std::random_device()()) + ".map"))
                         .string();
  ~FuzzFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

const std::string& FuzzPath() {
  static const FuzzFile file;
  return file.path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(FuzzPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    dlg_file f(FuzzPath().c_str());
    segment_record_single_t r;
    long reads = 0;
    while (f.GetStreamState() == 0) {
      f.get_next_line(r);
      // Every read consumes the file: more reads than bytes is a hang.
      if (++reads > static_cast<long>(size) + 4) __builtin_trap();
    }
    r.Free();
  } catch (twError&) {
    // a refused map: the expected answer to most inputs
  }
  return 0;
}
