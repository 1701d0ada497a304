/*
 * Classifies a data file by its leading bytes and maps the result to a load kind. Detect opens the
 * path and reads a 64-byte header, but only from a regular file. It then checks, in this order,
 * for the "riri3Z**" mark, the "CDF" mark and the map forms tested by IsMapFile. A "riri3Z**" file
 * is a RAF particle file when "LPDM" appears at one of two fixed offsets, and a RAF grid file
 * otherwise. Any open or read failure goes through Fail, which sets the error flag and text and
 * leaves the type unknown.
 */
#include "riri3z/panels/datafiletype.h"

#include "mapimport/dlgmap.h"
#include "platform/fileaccess.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int kHeaderBytes = 64;
// Probed in this order, and the first offset holding "LPDM" decides.
constexpr std::int64_t kLpdmOffsets[] = {199, 531};

// The detected type and its load kind.
struct LoadKindRow {
  int32_t type;
  int32_t kind;
};
constexpr LoadKindRow kLoadKinds[] = {
    {DataFileType_c::kMap, 1},
    {DataFileType_c::kNetCdf, 2},
    {DataFileType_c::kRafGrid, 5},
    {DataFileType_c::kRafParticle, 3},
};

} // namespace

DataFileType_c::DataFileType_c(const std::string& path) : path_(path) { Detect(); }

void DataFileType_c::Fail(const std::string& text) {
  error_ = 1;
  errorText_ = text;
}

void DataFileType_c::Detect() {
  type_ = kUnknown;
  // Every detection starts from an unknown type with no error.
  error_ = 0;
  // Opened without waiting (a FIFO would block an ordinary open), then only
  // a regular file is read: a device may never end.
  platform::ReadOnlyFile_c f;
  if (int error = f.Open(path_)) {
    Fail("Unable to open '" + path_ + "' - " + std::strerror(error));
    return;
  }
  unsigned char header[kHeaderBytes];
  if (!f.IsRegular() || f.ReadAt(header, kHeaderBytes, 0) != kHeaderBytes) {
    Fail("Unable to read header for file '" + path_ + "'");
    return;
  }
  if (std::memcmp(header, "riri3Z**", 8) == 0) {
    for (std::int64_t at : kLpdmOffsets) {
      char tag[4];
      std::int64_t got = f.ReadAt(tag, 4, at);
      if (got < 0) {
        Fail("Unable to seek on file '" + path_ + "'");
        return;
      }
      if (got != 4) {
        Fail("Unable to read LPDM header for file '" + path_ + "'");
        return;
      }
      if (std::memcmp(tag, "LPDM", 4) == 0) {
        type_ = kRafParticle;
        return;
      }
    }
    type_ = kRafGrid;
    return;
  }
  if (std::memcmp(header, "CDF", 3) == 0) {
    type_ = kNetCdf;
    return;
  }
  // The handle is closed before the map probe, which is given the path rather than this handle.
  f.Close();
  if (IsMapFile(path_, header)) type_ = kMap;
}

bool IsMapFile(const std::string& path, const unsigned char* header) {
  static const char kMapList[] = "maplist";
  bool list = true;
  // Compares the first seven bytes without regard to case, so "MapList" also counts as a map list.
  for (int i = 0; i < 7; ++i)
    if (std::tolower(header[i]) != kMapList[i]) list = false;
  if (list) return true;
  // A file of none of the map forms, or one the reader refuses, is no map.
  try {
    dlg_file probe(path.c_str());
    int32_t kind = probe.GetMapKind();
    return kind >= 0 && kind != 6;
  } catch (...) {
    return false;
  }
}

int32_t LoadKindOf(int32_t type) {
  for (const LoadKindRow& r : kLoadKinds)
    if (r.type == type) return r.kind;
  return -1;
}

std::string DataFileEntryName(const std::string& path) {
  // Example: "data/run1.nc" gives "run1.nc", and "C:run" gives "run".
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}
