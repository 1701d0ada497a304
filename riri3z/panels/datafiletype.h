// Recognising a data file's kind from its first bytes, before riri3Z asks
// vuvuDOD to load it. Only regular files are read: a FIFO, a directory or a
// device is refused at once, so the probe can neither block nor read for
// ever.
#ifndef RIRI3Z_PANELS_DATAFILETYPE_H
#define RIRI3Z_PANELS_DATAFILETYPE_H

#include <cstdint>
#include <string>

class DataFileType_c {
public:
  enum Type : int32_t { kMap = 0, kNetCdf = 1, kRafGrid = 2, kRafParticle = 3, kUnknown = 4 };

  // Detects on construction.
  explicit DataFileType_c(const std::string& path);

  const std::string& Path() const { return path_; }
  int32_t GetType() const { return type_; }
  int32_t ErrorFlag() const { return error_; }
  const std::string& ErrorText() const { return errorText_; }

private:
  void Detect();
  void Fail(const std::string& text);

  std::string path_;
  int32_t type_ = kUnknown;
  int32_t error_ = 0;
  std::string errorText_;
};

// Whether a file whose first 64 bytes are header is a map list ("maplist" in
// any case) or a map the map reader accepts.
bool IsMapFile(const std::string& path, const unsigned char* header);

// The MSG_LOAD kind of a detected type: 1 map, 2 netCDF, 5 RAF grid, 3 RAF
// particle; -1 for an unknown type.
int32_t LoadKindOf(int32_t type);

// What the file list shows of a path: the part after its last "\", "/" or
// ":" (the whole path when it has none).
std::string DataFileEntryName(const std::string& path);

// The longest path MSG_LOAD carries (its field is 257 bytes with the NUL).
constexpr size_t kLoadPathMax = 256;

#endif
