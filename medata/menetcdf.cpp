#include "medata/menetcdf.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "medata/meerr.h"
#include "medata/mefs.h"
#include "twClib/twbyteorder.h"

namespace {

// netCDF's typed reads: the conversion to the buffer's type is netCDF's.
int MEGetTypedValues(int ncid, int varid, const size_t* start, const size_t* count, nc_type memoryType,
                     void* values) {
  int status = NC_EBADTYPE;
  switch (memoryType) {
  case NC_BYTE:
    status = nc_get_vara_uchar(ncid, varid, start, count, static_cast<unsigned char*>(values));
    break;
  case NC_SHORT:
    status = nc_get_vara_short(ncid, varid, start, count, static_cast<short*>(values));
    break;
  case NC_INT:
    status = nc_get_vara_int(ncid, varid, start, count, static_cast<int*>(values));
    break;
  case NC_FLOAT:
    status = nc_get_vara_float(ncid, varid, start, count, static_cast<float*>(values));
    break;
  case NC_DOUBLE:
    status = nc_get_vara_double(ncid, varid, start, count, static_cast<double*>(values));
    break;
  default:
    break;
  }
  // As the version-2 calls do, the reason stays in ncerr.
  if (status == NC_NOERR) return 0;
  ncerr = status;
  return -1;
}

} // namespace

const MENetCDFCalls MENcDefault = {
    nccreate,         ncopen,   ncclose,  ncsync,   ncredef,   ncendef,   ncinquire, ncdimdef,
    ncdimid,          ncdiminq, ncvardef, ncvarid,  ncvarinq,  ncvarput,  ncvarput1, ncvarget,
    ncvarget1,        ncattput, ncattget, ncattinq, ncattname, ncattcopy, ncattdel,  nc_get_vara_double,
    MEGetTypedValues,
};
MENetCDFCalls MENc = MENcDefault;

namespace {

// Where a classic-format file keeps each variable's values, as its header
// says. netCDF hands back fill values for values that lie past the end of a
// file cut short (a partial copy, a full disk) as if they were data; reads
// of such values are refused instead.
struct MEClassicVar_c {
  long long begin = 0;
  bool record = false;
  int typeSize = 1;
  std::vector<long long> shape; // lengths of the dimensions after the record dimension
};

// Only files the library opened for reading are checked: a file being
// written holds values netCDF has not flushed yet.
struct MEClassicLayout_c {
  std::string path;
  bool parsed = false;  // read from the header since the file was opened or synced
  bool checked = false; // a classic file whose header could be read
  long long recordSize = 0;
  std::vector<MEClassicVar_c> vars;
};

// The layouts by netCDF id, and the text of the last read refused.
std::map<int, MEClassicLayout_c>& Layouts() {
  static std::map<int, MEClassicLayout_c> layouts;
  return layouts;
}
std::string& ShortFileText() {
  static std::string text;
  return text;
}

int ClassicTypeSize(uint32_t type) {
  switch (type) {
  case NC_BYTE:
  case NC_CHAR:
  case NC_UBYTE:
    return 1;
  case NC_SHORT:
  case NC_USHORT:
    return 2;
  case NC_INT:
  case NC_FLOAT:
  case NC_UINT:
    return 4;
  case NC_DOUBLE:
  case NC_INT64:
  case NC_UINT64:
    return 8;
  default:
    return 0;
  }
}

// Reads a classic header field by field, through a buffer that takes the
// file a large chunk at a time (a header of a few hundred fields is one
// read); every count is held to the bytes the file has left before it sizes
// a loop.
class MEHeaderCursor_c {
public:
  MEHeaderCursor_c(FILE* file, long long size, int version) : file_(file), size_(size), version_(version) {}
  bool Ok() const { return ok_; }
  long long Left() const { return size_ - position_; }
  uint64_t Word() { return Read(4); }
  // Counts, lengths and dimension ids: 64-bit in the CDF-5 form.
  uint64_t Count() { return Read(version_ == 5 ? 8 : 4); }
  uint64_t Offset() { return Read(version_ == 1 ? 4 : 8); }
  void Skip(uint64_t bytes) {
    if (!ok_ || bytes > static_cast<uint64_t>(Left())) {
      ok_ = false;
      return;
    }
    position_ += static_cast<long long>(bytes);
  }
  void SkipName() { Skip(Padded(Count(), 1)); }
  // The next `n` bytes, appended to `out`.
  void Take(uint64_t n, std::string& out) {
    if (!ok_ || n > static_cast<uint64_t>(Left())) {
      ok_ = false;
      return;
    }
    while (n > 0 && Fill()) {
      const std::size_t at = static_cast<std::size_t>(position_ - start_);
      const uint64_t here = std::min<uint64_t>(n, filled_ - at);
      out.append(reinterpret_cast<const char*>(buffer_.get() + at), here);
      position_ += static_cast<long long>(here);
      n -= here;
    }
  }
  // A name, without its padding.
  void TakeName(std::string& out) {
    const uint64_t n = Count();
    const uint64_t padded = Padded(n, 1);
    Take(n, out);
    Skip(padded - n);
  }
  // Moves to `offset` of the file.
  void Seek(long long offset) {
    if (!ok_ || offset < 0 || offset > size_) {
      ok_ = false;
      return;
    }
    position_ = offset;
  }
  // A count of items of at least `least` bytes each that the file can hold.
  uint64_t Items(uint64_t least) {
    const uint64_t n = Count();
    if (ok_ && n > static_cast<uint64_t>(Left()) / least) ok_ = false;
    return ok_ ? n : 0;
  }
  uint64_t Padded(uint64_t n, uint64_t size) {
    if (!ok_ || n > static_cast<uint64_t>(Left()) / size) {
      ok_ = false;
      return 0;
    }
    return (n * size + 3) & ~uint64_t(3);
  }

private:
  static constexpr long long kChunk = 64 * 1024;
  // Whether the byte at the cursor is in the buffer, read into it when not.
  bool Fill() {
    if (position_ >= start_ && position_ - start_ < static_cast<long long>(filled_)) return true;
    const long long want = std::min(kChunk, size_ - position_);
    filled_ = 0;
    if (want <= 0 || std::fseek(file_, static_cast<long>(position_), SEEK_SET) != 0) return ok_ = false;
    // Made once, at the chunk's size, and not cleared: the read fills it.
    if (!buffer_) buffer_.reset(new uint8_t[static_cast<std::size_t>(kChunk)]);
    if (std::fread(buffer_.get(), 1, static_cast<std::size_t>(want), file_) != static_cast<std::size_t>(want))
      return ok_ = false;
    filled_ = static_cast<std::size_t>(want);
    start_ = position_;
    return true;
  }
  uint64_t Read(int width) {
    uint8_t bytes[8] = {0};
    if (!ok_ || Left() < width) {
      ok_ = false;
      return 0;
    }
    if (Fill() && position_ - start_ + width <= static_cast<long long>(filled_)) {
      std::memcpy(bytes, buffer_.get() + (position_ - start_), static_cast<std::size_t>(width));
      position_ += width;
    } else {
      for (int i = 0; i < width; ++i) {
        if (!Fill()) return 0;
        bytes[i] = buffer_[static_cast<std::size_t>(position_ - start_)];
        ++position_;
      }
    }
    return width == 4 ? tw::GetBE32(bytes)
                      : static_cast<uint64_t>(tw::GetBE32(bytes)) << 32 | tw::GetBE32(bytes + 4);
  }
  FILE* file_;
  long long size_;
  long long position_ = 4; // behind the magic
  int version_;
  bool ok_ = true;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t filled_ = 0;
  long long start_ = 0; // the file offset of the buffer's first byte
};

constexpr uint64_t kTagDimensions = 0x0A;
constexpr uint64_t kTagVariables = 0x0B;
constexpr uint64_t kTagAttributes = 0x0C;
constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<long long>::max());
// The most bytes of a table a print reads.
constexpr long long kTableLimit = 1 << 20;

// Appends a number to a print as it stands in memory: a print is compared
// only with prints made in the same process.
template <typename T> void AppendNumber(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// An attribute list of a header, walked past, or added to `out` (its count,
// then each attribute's name, type and values) when `out` is given: all of
// its attributes, or those `only` names. `name` takes each name in turn,
// its room used again from one to the next.
void WalkAttributes(MEHeaderCursor_c& in, std::string& name, std::string* out = nullptr,
                    const std::vector<std::string>* only = nullptr) {
  const uint64_t tag = in.Word();
  const uint64_t n = in.Items(12);
  if (tag != kTagAttributes && (tag != 0 || n != 0)) in.Skip(~uint64_t(0));
  if (out && !only) AppendNumber(*out, n);
  for (uint64_t a = 0; a < n && in.Ok(); ++a) {
    name.clear();
    if (out)
      in.TakeName(name);
    else
      in.SkipName();
    const uint32_t type = static_cast<uint32_t>(in.Word());
    const int size = ClassicTypeSize(type);
    if (size == 0) in.Skip(~uint64_t(0));
    const uint64_t count = in.Count();
    const uint64_t bytes = in.Padded(count, static_cast<uint64_t>(size == 0 ? 1 : size));
    if (!out || (only && std::find(only->begin(), only->end(), name) == only->end())) {
      in.Skip(bytes);
      continue;
    }
    AppendNumber(*out, static_cast<uint64_t>(name.size()));
    out->append(name);
    AppendNumber(*out, type);
    AppendNumber(*out, count);
    in.Take(bytes, *out);
  }
}

// Bytes of one record (or of the whole) of a variable; -1 when they do not
// fit a long long.
long long DataBytes(const MEClassicVar_c& v) {
  long long n = v.typeSize;
  for (long long d : v.shape)
    if (__builtin_mul_overflow(n, d, &n)) return -1;
  return n;
}

bool ParseClassicHeader(const std::string& path, long long size, MEClassicLayout_c& layout) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};
  // The cursor's own buffer takes the reads whole.
  std::setvbuf(file, nullptr, _IONBF, 0);
  uint8_t magic[4];
  if (size < 8 || std::fread(magic, 1, 4, file) != 4 || std::memcmp(magic, "CDF", 3) != 0) return false;
  const int version = magic[3];
  if (version != 1 && version != 2 && version != 5) return false;
  MEHeaderCursor_c in(file, size, version);
  in.Count(); // numrecs: the file's own size says how many are really there
  std::vector<long long> dims;
  long long recordDim = -1;
  uint64_t tag = in.Word();
  uint64_t n = in.Items(8);
  if (tag != kTagDimensions && (tag != 0 || n != 0)) return false;
  for (uint64_t d = 0; d < n && in.Ok(); ++d) {
    in.SkipName();
    const uint64_t length = in.Count();
    if (length == 0 && recordDim < 0) recordDim = static_cast<long long>(d);
    if (length > kLargest) return false;
    dims.push_back(static_cast<long long>(length));
  }
  std::string name;
  WalkAttributes(in, name);
  tag = in.Word();
  n = in.Items(16);
  if (tag != kTagVariables && (tag != 0 || n != 0)) return false;
  std::vector<MEClassicVar_c> vars;
  for (uint64_t v = 0; v < n && in.Ok(); ++v) {
    MEClassicVar_c var;
    in.SkipName();
    const uint64_t ndims = in.Items(4);
    for (uint64_t i = 0; i < ndims && in.Ok(); ++i) {
      const uint64_t id = in.Count();
      if (id >= dims.size()) return false;
      if (i == 0 && static_cast<long long>(id) == recordDim)
        var.record = true;
      else
        var.shape.push_back(dims[static_cast<size_t>(id)]);
    }
    WalkAttributes(in, name);
    var.typeSize = ClassicTypeSize(static_cast<uint32_t>(in.Word()));
    in.Count(); // vsize: worked out from the shape, which does not overflow
    const uint64_t begin = in.Offset();
    if (begin > kLargest || var.typeSize == 0 || DataBytes(var) < 0) return false;
    var.begin = static_cast<long long>(begin);
    vars.push_back(std::move(var));
  }
  if (!in.Ok()) return false;
  // A record holds every record variable's values, each padded to four
  // bytes, unless there is only one record variable.
  long long recordSize = 0;
  int records = 0;
  for (const MEClassicVar_c& var : vars) {
    if (!var.record) continue;
    ++records;
    const long long bytes = (DataBytes(var) + 3) & ~3LL;
    if (__builtin_add_overflow(recordSize, bytes, &recordSize)) return false;
  }
  if (records == 1)
    for (const MEClassicVar_c& var : vars)
      if (var.record) recordSize = DataBytes(var);
  layout.recordSize = recordSize;
  layout.vars = std::move(vars);
  return true;
}

} // namespace

int MEClassicPrint(const std::string& systemPath, const std::vector<std::string>& varAtts,
                   const std::vector<std::string>& tables, const std::vector<std::string>& extras,
                   std::string& print, std::vector<std::string>& extraValues) try {
  print.clear();
  extraValues.assign(extras.size(), std::string());
  FILE* file = std::fopen(systemPath.c_str(), "rb");
  if (!file) return -1;
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};
  // The cursor's own buffer takes the reads whole.
  std::setvbuf(file, nullptr, _IONBF, 0);
  struct stat status {};
  uint8_t magic[4];
  if (::fstat(fileno(file), &status) != 0 || status.st_size < 8 || std::fread(magic, 1, 4, file) != 4 ||
      std::memcmp(magic, "CDF", 3) != 0 || (magic[3] != 1 && magic[3] != 2 && magic[3] != 5))
    return -1;
  const int version = magic[3];
  MEHeaderCursor_c in(file, static_cast<long long>(status.st_size), version);
  print.push_back(static_cast<char>(version));
  in.Count(); // numrecs: left out
  uint64_t tag = in.Word();
  uint64_t n = in.Items(8);
  if (tag != kTagDimensions && (tag != 0 || n != 0)) return -1;
  AppendNumber(print, n);
  // One room for every name, used again from one to the next.
  std::string name;
  std::vector<uint64_t> dims;
  for (uint64_t d = 0; d < n && in.Ok(); ++d) {
    name.clear();
    in.TakeName(name);
    dims.push_back(in.Count());
    AppendNumber(print, static_cast<uint64_t>(name.size()));
    print.append(name);
    AppendNumber(print, dims.back());
  }
  WalkAttributes(in, name, &print);
  tag = in.Word();
  n = in.Items(16);
  if (tag != kTagVariables && (tag != 0 || n != 0)) return -1;
  AppendNumber(print, n);
  // Where the values of the fixed variables named lie.
  struct Place_c {
    const std::string* name;
    long long begin;
    long long bytes;
  };
  std::vector<Place_c> places;
  std::string attName;
  auto wanted = [&](const std::string& varName) -> const std::string* {
    for (const auto* list : {&tables, &extras})
      for (const std::string& w : *list)
        if (w == varName) return &w;
    return nullptr;
  };
  for (uint64_t v = 0; v < n && in.Ok(); ++v) {
    name.clear();
    in.TakeName(name);
    AppendNumber(print, static_cast<uint64_t>(name.size()));
    print.append(name);
    const std::string* named = wanted(name);
    const uint64_t ndims = in.Items(4);
    AppendNumber(print, ndims);
    bool record = false;
    long long elements = 1;
    for (uint64_t i = 0; i < ndims && in.Ok(); ++i) {
      const uint64_t id = in.Count();
      if (id >= dims.size()) return -1;
      AppendNumber(print, id);
      if (dims[id] == 0) record = true;
      if (dims[id] > kLargest ||
          __builtin_mul_overflow(elements, static_cast<long long>(dims[id]), &elements))
        return -1;
    }
    WalkAttributes(in, attName, &print, &varAtts);
    const uint32_t type = static_cast<uint32_t>(in.Word());
    AppendNumber(print, type);
    in.Count(); // vsize
    const uint64_t begin = in.Offset();
    const int size = ClassicTypeSize(type);
    long long bytes = 0;
    if (size == 0 || begin > kLargest ||
        __builtin_mul_overflow(elements, static_cast<long long>(size), &bytes))
      return -1;
    if (named && !record) {
      // The tables of a header are a few kilobytes: one of more is not read.
      if (bytes > kTableLimit) return -1;
      places.push_back({named, static_cast<long long>(begin), bytes});
    }
  }
  if (!in.Ok()) return -1;
  // The values of the tables, then of the extras; a table missing (or a
  // record variable) is a mark of its own.
  auto values = [&](const std::string& varName, std::string& out) {
    for (const Place_c& p : places) {
      if (*p.name != varName) continue;
      in.Seek(p.begin);
      in.Take(static_cast<uint64_t>(p.bytes), out);
      return true;
    }
    return false;
  };
  for (const std::string& table : tables) {
    std::string held;
    print.push_back(values(table, held) ? '+' : '-');
    AppendNumber(print, static_cast<uint64_t>(held.size()));
    print.append(held);
  }
  for (std::size_t i = 0; i < extras.size(); ++i) values(extras[i], extraValues[i]);
  return in.Ok() ? 1 : -1;
} catch (...) {
  // Not known: the caller reads the file the long way.
  print.clear();
  return -1;
}

namespace {

// The layout of a file the library opened for reading (null for any other
// id), read from its header on first use. `size` gets the file's size.
const MEClassicLayout_c* LayoutOf(int cdfid, long long& size) {
  const auto found = Layouts().find(cdfid);
  if (found == Layouts().end()) return nullptr;
  MEClassicLayout_c& layout = found->second;
  struct stat status {};
  if (!layout.parsed) {
    layout.parsed = true;
    int format = 0;
    size_t length = 0;
    if (nc_inq_format(cdfid, &format) != NC_NOERR ||
        (format != NC_FORMAT_CLASSIC && format != NC_FORMAT_64BIT_OFFSET && format != NC_FORMAT_CDF5) ||
        nc_inq_path(cdfid, &length, nullptr) != NC_NOERR)
      return nullptr;
    std::string path(length + 1, '\0');
    if (nc_inq_path(cdfid, nullptr, &path[0]) != NC_NOERR) return nullptr;
    path.resize(std::strlen(path.c_str()));
    if (::stat(path.c_str(), &status) != 0) return nullptr;
    layout.path = path;
    layout.checked = ParseClassicHeader(path, static_cast<long long>(status.st_size), layout);
  } else if (!layout.checked || ::stat(layout.path.c_str(), &status) != 0) {
    return nullptr;
  }
  size = static_cast<long long>(status.st_size);
  return layout.checked ? &layout : nullptr;
}

// 1 when the values of the box lie inside the file (or cannot be judged:
// netCDF then speaks for itself), -1 with the short-file text set when they lie
// past its end.
int CheckExtent(int cdfid, int varid, const long* start, const long* count) {
  ShortFileText().clear();
  long long size = 0;
  const MEClassicLayout_c* layout = LayoutOf(cdfid, size);
  if (!layout || varid < 0 || varid >= static_cast<int>(layout->vars.size())) return 1;
  const MEClassicVar_c& var = layout->vars[static_cast<size_t>(varid)];
  const size_t first = var.record ? 1 : 0;
  long long lastRecord = 0;
  if (var.record) {
    // A single value (no counts) is a box of ones.
    const long s = start ? start[0] : 0;
    const long c = count ? count[0] : 1;
    if (s < 0 || c < 1) return 1;
    lastRecord = s + c - 1;
    // Records the header does not count are netCDF's to refuse.
    int unlimited = -1;
    size_t records = 0;
    if (nc_inq_unlimdim(cdfid, &unlimited) != NC_NOERR || unlimited < 0 ||
        nc_inq_dimlen(cdfid, unlimited, &records) != NC_NOERR ||
        lastRecord >= static_cast<long long>(records))
      return 1;
  }
  // The offset of the last value of the box within the variable's slab.
  long long last = 0;
  for (size_t i = 0; i < var.shape.size(); ++i) {
    const long s = start ? start[first + i] : 0;
    const long c = count ? count[first + i] : 1;
    if (s < 0 || c < 1 || s + c > var.shape[i]) return 1;
    last = last * var.shape[i] + (s + c - 1);
  }
  long long end = 0;
  if (__builtin_mul_overflow(lastRecord, layout->recordSize, &end) ||
      __builtin_add_overflow(end, var.begin, &end) ||
      __builtin_add_overflow(end, (last + 1) * var.typeSize, &end))
    return 1;
  if (end <= size) return 1;
  ShortFileText() = "File " + layout->path + " is cut short: it holds " + std::to_string(size) +
                    " bytes, the values read need " + std::to_string(end);
  return -1;
}

// Files left in define mode by a bracket that could not end it (a few at
// most: each is taken out again by its next write).
int leftOpen[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Forgets the file; whether it was left in define mode.
bool ForgetLeftOpen(int cdfid) noexcept {
  for (int& slot : leftOpen) {
    if (slot != cdfid || cdfid < 0) continue;
    slot = -1;
    return true;
  }
  return false;
}

// Ends the define mode a bracket left the file in, before a write that
// needs data mode; a file netCDF still refuses to end stays remembered.
void LeaveIfLeftOpen(int cdfid) noexcept {
  if (!ForgetLeftOpen(cdfid)) return;
  SuppressOptions_c quiet(&ncopts, &ncerr);
  if (MENc.endef(cdfid) < 0 && ncerr != NC_ENOTINDEFINE) MEDefineLeftOpen(cdfid);
}

} // namespace

void MEDefineLeftOpen(int cdfid) noexcept {
  if (cdfid < 0) return;
  ForgetLeftOpen(cdfid);
  for (int& slot : leftOpen) {
    if (slot >= 0) continue;
    slot = cdfid;
    return;
  }
}

int MECreateFile(const char* path, int cmode) {
  if (!path) return -1;
  const int id = MENc.create(METoSystemPath(path).c_str(), cmode);
  if (id >= 0) Layouts().erase(id);
  return id;
}

int MEOpenFile(const char* path, int mode) {
  if (!path) return -1;
  return MEOpenSystemFile(METoSystemPath(path).c_str(), mode);
}

int MEOpenSystemFile(const char* systemPath, int mode) {
  if (!systemPath) return -1;
  const int id = MENc.open(systemPath, mode);
  if (id >= 0) {
    if (mode & NC_WRITE) {
      Layouts().erase(id);
    } else {
      try {
        Layouts()[id] = MEClassicLayout_c();
      } catch (...) {
        // A file opened for reading is checked for being cut short; one
        // that cannot be followed is not left open either.
        MENc.close(id);
        throw;
      }
    }
  }
  return id;
}

const std::string& MEShortFileText() { return ShortFileText(); }

const char* MEReadFailureText(const char* usual) {
  return ShortFileText().empty() ? usual : ShortFileText().c_str();
}

int MECloseFile(int cdfid) {
  Layouts().erase(cdfid);
  ForgetLeftOpen(cdfid);
  return MENc.close(cdfid);
}

int MEFileFlush(int cdfid) {
  // A file open for reading takes in its header again.
  const auto found = Layouts().find(cdfid);
  if (found != Layouts().end()) found->second = MEClassicLayout_c();
  LeaveIfLeftOpen(cdfid);
  return MENc.sync(cdfid);
}

int MEDefineToggle(int flag, int cdfid) { return flag ? MENc.redef(cdfid) : MENc.endef(cdfid); }

int MEFileInq(int cdfid, int* ndims, int* nvars, int* natts, int* unlimdim) {
  return MENc.inquire(cdfid, ndims, nvars, natts, unlimdim);
}

int MEDimensionDefine(int cdfid, const char* name, long length) { return MENc.dimdef(cdfid, name, length); }
int MEDimensionID(int cdfid, const char* name) { return MENc.dimid(cdfid, name); }
int MEDimensionInq(int cdfid, int dimid, char* name, long* length) {
  return MENc.diminq(cdfid, dimid, name, length);
}

int MEVariableDefine(int cdfid, const char* name, int type, int ndims, const int* dimids) {
  return MENc.vardef(cdfid, name, static_cast<nc_type>(type), ndims, dimids);
}

int MEVariableDefineOrTake(int cdfid, const char* name, int type, int ndims, const int* dimids) {
  int found = -1;
  {
    MEQuietNetCDF_c quiet;
    found = MEVariableID(cdfid, name);
  }
  if (found < 0) return MEVariableDefine(cdfid, name, type, ndims, dimids);
  nc_type foundType = NC_NAT;
  int foundDims = 0;
  int dims[NC_MAX_VAR_DIMS] = {0};
  if (MEVariableInq(cdfid, found, nullptr, &foundType, &foundDims, dims, NC_MAX_VAR_DIMS, nullptr) < 0 ||
      foundType != type || foundDims != ndims)
    return -1;
  for (int d = 0; d < ndims; ++d)
    if (dims[d] != dimids[d]) return -1;
  return found;
}

int MEVariableID(int cdfid, const char* name) { return MENc.varid(cdfid, name); }

int MEVariableInq(int cdfid, int varid, char* name, nc_type* type, int* ndims, int* dimids, int dimCapacity,
                  int* natts) {
  // netCDF writes one id per dimension of the variable, up to NC_MAX_VAR_DIMS.
  int all[NC_MAX_VAR_DIMS];
  int n = 0;
  const int result = MENc.varinq(cdfid, varid, name, type, &n, all, natts);
  if (result < 0) return result;
  if (ndims) *ndims = n;
  if (dimids) {
    for (int i = 0; i < n && i < dimCapacity; ++i) dimids[i] = all[i];
  }
  return result;
}

int MEWriteVariable(int cdfid, int varid, const long* start, const long* count, const void* values) {
  LeaveIfLeftOpen(cdfid);
  return MENc.varput(cdfid, varid, start, count, values);
}

int MEWriteVariable1(int cdfid, int varid, const long* coords, const void* value) {
  LeaveIfLeftOpen(cdfid);
  return MENc.varput1(cdfid, varid, coords, value);
}

namespace {

// A model still writing may have the file in an inconsistent state for a
// moment: a failed read is tried again, once a second, for half a minute.
template <typename Read> int RetriedRead(Read read) {
  constexpr int retries = 30;
  for (int retry = 0;; ++retry) {
    const int result = read();
    if (result >= 0 || retry == retries) return result;
    if (retry == 0) std::fputs("MEGetVariable Loop\n", stdout);
    std::printf("       %d \n", retry);
    std::fflush(stdout);
    MESleep(1000000);
  }
}

} // namespace

int MEGetVariable(int cdfid, int varid, const long* start, const long* count, void* values) {
  // A file cut short does not heal by waiting.
  if (CheckExtent(cdfid, varid, start, count) < 0) return -1;
  return RetriedRead([&] { return MENc.varget(cdfid, varid, start, count, values); });
}

int MEGetVariableAs(int cdfid, int varid, const long* start, const long* count, nc_type memoryType,
                    void* values) {
  nc_type own = NC_NAT;
  int ndims = 0;
  if (MEVariableInq(cdfid, varid, nullptr, &own, &ndims, nullptr, 0, nullptr) < 0) return -1;
  if (own == memoryType || (memoryType == NC_BYTE && own == NC_CHAR))
    return MEGetVariable(cdfid, varid, start, count, values);
  std::vector<size_t> from(static_cast<std::size_t>(ndims)), size(static_cast<std::size_t>(ndims));
  for (int i = 0; i < ndims; ++i) {
    if (start[i] < 0 || count[i] < 0) {
      ncerr = NC_EINVALCOORDS;
      return -1;
    }
    from[static_cast<std::size_t>(i)] = static_cast<size_t>(start[i]);
    size[static_cast<std::size_t>(i)] = static_cast<size_t>(count[i]);
  }
  if (CheckExtent(cdfid, varid, start, count) < 0) return -1;
  return RetriedRead(
      [&] { return MENc.gettyped(cdfid, varid, from.data(), size.data(), memoryType, values); });
}

int MEGetDoubles(int cdfid, int varid, const long* start, const long* count, double* values) {
  int ndims = 0;
  if (MEVariableInq(cdfid, varid, nullptr, nullptr, &ndims, nullptr, 0, nullptr) < 0) return NC_ENOTVAR;
  std::vector<size_t> from(static_cast<std::size_t>(ndims)), size(static_cast<std::size_t>(ndims));
  for (int i = 0; i < ndims; ++i) {
    if (start[i] < 0 || count[i] < 0) return NC_EINVALCOORDS;
    from[static_cast<std::size_t>(i)] = static_cast<size_t>(start[i]);
    size[static_cast<std::size_t>(i)] = static_cast<size_t>(count[i]);
  }
  if (CheckExtent(cdfid, varid, start, count) < 0) return NC_EIO;
  const int status = MENc.getdoubles(cdfid, varid, from.data(), size.data(), values);
  return status == NC_NOERR ? 0 : status;
}

bool MEIsLibraryType(nc_type type) { return type >= NC_BYTE && type <= NC_DOUBLE; }

std::string MENetCDFTypeName(nc_type type) {
  static const char* const names[] = {"",      "byte",   "char", "short", "int",    "float", "double",
                                      "ubyte", "ushort", "uint", "int64", "uint64", "string"};
  if (type >= NC_BYTE && type <= NC_STRING) return names[type];
  return "user-defined type " + std::to_string(static_cast<int>(type));
}

int MEGetVariable1(int cdfid, int varid, const long* coords, void* value) {
  if (CheckExtent(cdfid, varid, coords, nullptr) < 0) return -1;
  return MENc.varget1(cdfid, varid, coords, value);
}

std::string MEFixedField(const std::string& text, int width) {
  std::string out = text.substr(0, static_cast<std::size_t>(width > 0 ? width - 1 : 0));
  out.resize(static_cast<std::size_t>(width > 0 ? width : 0), '\0');
  return out;
}

int MEPutText(int cdfid, int varid, const char* name, const std::string& text, int width) {
  const std::string value = width > 0 ? MEFixedField(text, width) : text + std::string(1, '\0');
  return MEWriteAttribute(cdfid, varid, name, NC_CHAR, static_cast<int>(value.size()), value.data());
}

int MEWriteAttribute(int cdfid, int varid, const char* name, int type, int len, const void* value) {
  LeaveIfLeftOpen(cdfid);
  return MENc.attput(cdfid, varid, name, static_cast<nc_type>(type), len, value);
}

int MEGetAttribute(int cdfid, int varid, const char* name, void* value) {
  return MENc.attget(cdfid, varid, name, value);
}

int MEAttributeInq(int cdfid, int varid, const char* name, nc_type* type, int* len) {
  return MENc.attinq(cdfid, varid, name, type, len);
}

int MEAttributeName(int cdfid, int varid, int attnum, char* name) {
  return MENc.attname(cdfid, varid, attnum, name);
}

int MEAttributeCopy(int incdf, int invar, const char* name, int outcdf, int outvar) {
  return MENc.attcopy(incdf, invar, name, outcdf, outvar);
}

int MEDeleteAttribute(int cdfid, int varid, const char* name) { return MENc.attdel(cdfid, varid, name); }

int MEReadTextAttribute(int cdfid, int varid, const char* name, std::string& out, bool trimBlanks) {
  nc_type type = NC_NAT;
  int len = 0;
  if (MEAttributeInq(cdfid, varid, name, &type, &len) < 0) return -1;
  if (type != NC_CHAR || len < 0) return -1;
  std::vector<char> buffer(static_cast<std::size_t>(len) + 1, '\0');
  if (len > 0 && MEGetAttribute(cdfid, varid, name, buffer.data()) < 0) return -1;
  out.assign(buffer.data(), strnlen(buffer.data(), static_cast<std::size_t>(len)));
  if (trimBlanks) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  return 1;
}

namespace {

int ReadFirstNumber(int cdfid, int varid, const char* name, double& out) {
  nc_type type = NC_NAT;
  int len = 0;
  if (MEAttributeInq(cdfid, varid, name, &type, &len) < 0 || len < 1) return -1;
  std::size_t size = 0;
  switch (type) {
  case NC_BYTE:
    size = 1;
    break;
  case NC_SHORT:
    size = 2;
    break;
  case NC_INT:
  case NC_FLOAT:
    size = 4;
    break;
  case NC_DOUBLE:
    size = 8;
    break;
  default:
    return -1; // text or a type the library does not know
  }
  std::vector<unsigned char> buffer(size * static_cast<std::size_t>(len));
  if (MEGetAttribute(cdfid, varid, name, buffer.data()) < 0) return -1;
  switch (type) {
  case NC_BYTE: {
    signed char v;
    std::memcpy(&v, buffer.data(), 1);
    out = v;
    break;
  }
  case NC_SHORT: {
    int16_t v;
    std::memcpy(&v, buffer.data(), 2);
    out = v;
    break;
  }
  case NC_INT: {
    int32_t v;
    std::memcpy(&v, buffer.data(), 4);
    out = v;
    break;
  }
  case NC_FLOAT: {
    float v;
    std::memcpy(&v, buffer.data(), 4);
    out = v;
    break;
  }
  default: {
    double v;
    std::memcpy(&v, buffer.data(), 8);
    out = v;
    break;
  }
  }
  return 1;
}

template <typename T> int ReadIntegral(int cdfid, int varid, const char* name, T& out) {
  double v = 0;
  if (ReadFirstNumber(cdfid, varid, name, v) < 0) return -1;
  if (!(v >= static_cast<double>(std::numeric_limits<T>::min()) &&
        v <= static_cast<double>(std::numeric_limits<T>::max())))
    return -1;
  out = static_cast<T>(v);
  return 1;
}

} // namespace

int MEReadNumberAttribute(int cdfid, int varid, const char* name, double& out) {
  return ReadFirstNumber(cdfid, varid, name, out);
}

int MEReadAttribute(int cdfid, int varid, const char* name, int16_t& out) {
  return ReadIntegral(cdfid, varid, name, out);
}

int MEReadAttribute(int cdfid, int varid, const char* name, int32_t& out) {
  return ReadIntegral(cdfid, varid, name, out);
}

int MEReadAttribute(int cdfid, int varid, const char* name, float& out) {
  double v = 0;
  if (ReadFirstNumber(cdfid, varid, name, v) < 0) return -1;
  out = static_cast<float>(v);
  return 1;
}

int MEReadAttribute(int cdfid, int varid, const char* name, double& out) {
  return ReadFirstNumber(cdfid, varid, name, out);
}

int MEReadTypedAttribute(int cdfid, int varid, const char* name, nc_type type, void* value) {
  nc_type found = NC_NAT;
  int len = 0;
  if (MEAttributeInq(cdfid, varid, name, &found, &len) < 0 || found != type || len < 1) return -1;
  std::size_t size = 0;
  switch (type) {
  case NC_BYTE:
  case NC_CHAR:
    size = 1;
    break;
  case NC_SHORT:
    size = 2;
    break;
  case NC_INT:
  case NC_FLOAT:
    size = 4;
    break;
  case NC_DOUBLE:
    size = 8;
    break;
  default:
    return -1;
  }
  std::vector<unsigned char> buffer(size * static_cast<std::size_t>(len));
  if (MEGetAttribute(cdfid, varid, name, buffer.data()) < 0) return -1;
  std::memcpy(value, buffer.data(), size);
  return 1;
}

int MEReadTextRow(int cdfid, int varid, long row, long width, std::string& out) {
  if (width < 1) {
    out.clear();
    return 1;
  }
  std::vector<char> buffer(static_cast<std::size_t>(width) + 1, '\0');
  const long start[2] = {row, 0};
  const long count[2] = {1, width};
  if (MEGetVariable(cdfid, varid, start, count, buffer.data()) < 0) return -1;
  out.assign(buffer.data(), strnlen(buffer.data(), static_cast<std::size_t>(width)));
  return 1;
}

int MEFileCloser_c::Close() noexcept {
  if (id_ < 0) return 0;
  const int result = MECloseFile(id_);
  id_ = -1;
  return result;
}

SuppressOptions_c::SuppressOptions_c(int* optionWord, int* errorWord)
    : savedOption_(optionWord ? *optionWord : 0), savedError_(errorWord ? *errorWord : 0),
      errorWord_(errorWord), optionWord_(optionWord) {
  if (optionWord_) *optionWord_ = 0;
}

SuppressOptions_c::~SuppressOptions_c() {
  if (errorWord_) *errorWord_ = savedError_;
  if (optionWord_) *optionWord_ = savedOption_;
}

MEQuietNetCDF_c::MEQuietNetCDF_c() : savedOptions_(ncopts), savedControl_(MEErrorControl) {
  ncopts = 0;
  MEErrorControl = 0;
}

MEQuietNetCDF_c::~MEQuietNetCDF_c() {
  ncerr = 0;
  ncopts = savedOptions_;
  MEErrorControl = savedControl_;
}
