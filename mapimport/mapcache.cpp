#include "mapimport/mapcache.h"

#include <cstdio>
#include <cstring>

void MapPutBE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

uint32_t MapGetBE32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

void MapPutBE64(unsigned char* p, uint64_t v) {
  MapPutBE32(p, static_cast<uint32_t>(v >> 32));
  MapPutBE32(p + 4, static_cast<uint32_t>(v));
}

uint64_t MapGetBE64(const unsigned char* p) {
  return (static_cast<uint64_t>(MapGetBE32(p)) << 32) | MapGetBE32(p + 4);
}

void MapPutBEFloat(unsigned char* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  MapPutBE32(p, bits);
}

float MapGetBEFloat(const unsigned char* p) {
  const uint32_t bits = MapGetBE32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

void MapPutBEDouble(unsigned char* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  MapPutBE64(p, bits);
}

double MapGetBEDouble(const unsigned char* p) {
  const uint64_t bits = MapGetBE64(p);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

void read_header(new_file_header_c& h, const unsigned char* b) {
  std::memcpy(h.magic, b, 8);
  std::memcpy(h.description, b + 8, 40);
  h.kind = static_cast<int32_t>(MapGetBE32(b + 48));
  h.north = MapGetBEDouble(b + 52);
  h.south = MapGetBEDouble(b + 60);
  h.east = MapGetBEDouble(b + 68);
  h.west = MapGetBEDouble(b + 76);
  h.segments = static_cast<int32_t>(MapGetBE32(b + 84));
  h.unused = static_cast<int32_t>(MapGetBE32(b + 88));
}

void EncodeHeader(const new_file_header_c& h, unsigned char* b) {
  std::memset(b, 0, new_file_header_c::kSize);
  std::memcpy(b, h.magic, 8);
  std::memcpy(b + 8, h.description, 40);
  MapPutBE32(b + 48, static_cast<uint32_t>(h.kind));
  MapPutBEDouble(b + 52, h.north);
  MapPutBEDouble(b + 60, h.south);
  MapPutBEDouble(b + 68, h.east);
  MapPutBEDouble(b + 76, h.west);
  MapPutBE32(b + 84, static_cast<uint32_t>(h.segments));
  MapPutBE32(b + 88, static_cast<uint32_t>(h.unused));
  // 92-107 stay zero: the writer's own segment record has no place on file.
}

void write_header(const new_file_header_c& header, std::ostream& out) {
  unsigned char bytes[new_file_header_c::kSize];
  EncodeHeader(header, bytes);
  out.write(reinterpret_cast<const char*>(bytes), new_file_header_c::kFirstBlock);
  out.write(reinterpret_cast<const char*>(bytes) + new_file_header_c::kFirstBlock,
            new_file_header_c::kSize - new_file_header_c::kFirstBlock);
}

common_file::common_file(const char* path) : status_(0), header_() {
  // The standard streams cannot refuse an existing file; the C library's
  // exclusive mode can. Once the file is ours, the stream opens it without
  // truncating anything.
  std::FILE* created = path ? std::fopen(path, "wbx") : nullptr;
  if (!created) {
    setstate(std::ios_base::failbit);
    status_ = TakeState();
    return;
  }
  std::fclose(created);
  open(path, std::ios_base::in | std::ios_base::out | std::ios_base::binary);
  status_ = TakeState();
}

common_file::~common_file() = default;

int32_t common_file::TakeState() {
  status_ = MapStreamState(rdstate());
  return status_;
}

int32_t common_file::WriteWholeHeader() {
  if (rdstate()) return TakeState();
  seekp(0);
  write_header(header_, *this);
  flush();
  return TakeState();
}

int32_t common_file::write_new_file_header() {
  std::memcpy(header_.magic, "{TMPMAP}", 8);
  return WriteWholeHeader();
}

int32_t common_file::rewrite_new_file_header() {
  std::memcpy(header_.magic, "{NEWMAP}", 8);
  if (rdstate()) return TakeState();
  seekg(0);
  return WriteWholeHeader();
}

namespace {
void PutCoordinate(unsigned char* p, float v) { MapPutBEFloat(p, v); }
void PutCoordinate(unsigned char* p, double v) { MapPutBEDouble(p, v); }
} // namespace

template <class Record, int kBytes> int32_t common_file::WriteSegment(const Record& record) {
  if (rdstate()) return TakeState();
  const int32_t n = record.point_count > 0 ? record.point_count : 0;
  const int32_t m = record.attribute_count > 0 ? record.attribute_count : 0;
  unsigned char counts[8];
  MapPutBE32(counts, static_cast<uint32_t>(n));
  MapPutBE32(counts + 4, static_cast<uint32_t>(m));
  write(reinterpret_cast<const char*>(counts), 8);
  if (rdstate()) return TakeState();
  // Encoded in chunks, so a long segment needs no second buffer of its size.
  unsigned char chunk[4096];
  const int perChunk = static_cast<int>(sizeof chunk) / (2 * kBytes);
  for (int32_t i = 0; i < n && !rdstate(); i += perChunk) {
    const int32_t k = n - i < perChunk ? n - i : perChunk;
    for (int32_t j = 0; j < k; ++j) {
      PutCoordinate(chunk + 2 * kBytes * j, record.points[2 * (i + j)]);
      PutCoordinate(chunk + 2 * kBytes * j + kBytes, record.points[2 * (i + j) + 1]);
    }
    write(reinterpret_cast<const char*>(chunk), static_cast<std::streamsize>(k) * 2 * kBytes);
  }
  for (int32_t i = 0; i < m && !rdstate(); i += 512) {
    const int32_t k = m - i < 512 ? m - i : 512;
    for (int32_t j = 0; j < 2 * k; ++j) {
      MapPutBE32(chunk + 4 * j, static_cast<uint32_t>(record.attributes[2 * i + j]));
    }
    write(reinterpret_cast<const char*>(chunk), static_cast<std::streamsize>(k) * 8);
  }
  return TakeState();
}

int32_t common_file::write_line(const segment_record_single_t& record) {
  return WriteSegment<segment_record_single_t, 4>(record);
}

int32_t common_file::write_line(const segment_record_double_t& record) {
  return WriteSegment<segment_record_double_t, 8>(record);
}
