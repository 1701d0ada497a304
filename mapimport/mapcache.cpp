/*
 * Serialises the map cache header and segments big-endian and writes them through common_file, an
 * fstream that only ever creates its file. A writer calls write_new_file_header first, which
 * stamps "{TMPMAP}" and writes the header at offset 0. It then calls write_line once per segment,
 * each appending at the current position. Last comes rewrite_new_file_header, which stamps
 * "{NEWMAP}" and overwrites the header in place. Each member stores the mapped stream state in
 * status_ through TakeState, and each write returns early when a state bit is already set, so the
 * first failure stops all later output.
 */
#include "mapimport/mapcache.h"

#include "twClib/twbyteorder.h"

#include <cstdio>
#include <cstring>

// Fields sit at fixed offsets: magic 0-7, description 8-47, kind 48, the four bounds as 8-byte
// doubles at 52-83, segments 84 and unused 88. Bytes 92-107 are never read, so b needs at least 92
// bytes.
void read_header(new_file_header_c& h, const unsigned char* b) {
  std::memcpy(h.magic, b, 8);
  std::memcpy(h.description, b + 8, 40);
  h.kind = static_cast<int32_t>(tw::GetBE32(b + 48));
  h.north = tw::GetBEF64(b + 52);
  h.south = tw::GetBEF64(b + 60);
  h.east = tw::GetBEF64(b + 68);
  h.west = tw::GetBEF64(b + 76);
  h.segments = static_cast<int32_t>(tw::GetBE32(b + 84));
  h.unused = static_cast<int32_t>(tw::GetBE32(b + 88));
}

// A worked case: a 188-byte file leaves 80 bytes behind the header and admits at most 10 segments.
// A file shorter than 108 bytes gives negative room and fails for any count, even 0.
bool CacheCountFits(const new_file_header_c& h, int64_t fileBytes) {
  constexpr int64_t kCounts = 8;
  const int64_t room = fileBytes - new_file_header_c::kSize;
  return h.segments >= 0 && room >= 0 && h.segments <= room / kCounts;
}

// Uses the same offsets as read_header. The signed fields are cast to uint32_t, so a negative
// value keeps its bit pattern on file.
void EncodeHeader(const new_file_header_c& h, unsigned char* b) {
  std::memset(b, 0, new_file_header_c::kSize);
  std::memcpy(b, h.magic, 8);
  std::memcpy(b + 8, h.description, 40);
  tw::PutBE32(b + 48, static_cast<uint32_t>(h.kind));
  tw::PutBEF64(b + 52, h.north);
  tw::PutBEF64(b + 60, h.south);
  tw::PutBEF64(b + 68, h.east);
  tw::PutBEF64(b + 76, h.west);
  tw::PutBE32(b + 84, static_cast<uint32_t>(h.segments));
  tw::PutBE32(b + 88, static_cast<uint32_t>(h.unused));
  // 92-107 stay zero: the writer's own segment record has no place on file.
}

void write_header(const new_file_header_c& header, std::ostream& out) {
  unsigned char bytes[new_file_header_c::kSize];
  EncodeHeader(header, bytes);
  // The 108 bytes go out as two writes, 52 bytes and then 56, split at kFirstBlock.
  out.write(reinterpret_cast<const char*>(bytes), new_file_header_c::kFirstBlock);
  out.write(reinterpret_cast<const char*>(bytes) + new_file_header_c::kFirstBlock,
            new_file_header_c::kSize - new_file_header_c::kFirstBlock);
}

// fopen mode "wbx" fails when the path already exists, so an existing cache is never truncated. A
// null path fails the same way.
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
  // The new empty file is closed and reopened as this stream in read-write mode; that mode needs
  // an existing file and does not truncate it.
  std::fclose(created);
  open(path, std::ios_base::in | std::ios_base::out | std::ios_base::binary);
  status_ = TakeState();
}

common_file::~common_file() = default;

// Converts the stream flags to the 1/2/4 codes and also stores them, so GetStatus reports the last
// operation.
int32_t common_file::TakeState() {
  status_ = MapStreamState(rdstate());
  return status_;
}

int32_t common_file::WriteWholeHeader() {
  // A stream that has already failed is not touched; the stored code is refreshed and returned.
  if (rdstate()) return TakeState();
  seekp(0);
  write_header(header_, *this);
  // The flush pushes the header to the file before the state is read, so a write error shows in
  // the returned code.
  flush();
  return TakeState();
}

int32_t common_file::write_new_file_header() {
  std::memcpy(header_.magic, "{TMPMAP}", 8);
  return WriteWholeHeader();
}

// Must follow all write_line calls. It seeks back to 0 and overwrites the temporary header, which
// leaves the stream just after the header rather than at the end.
int32_t common_file::rewrite_new_file_header() {
  std::memcpy(header_.magic, "{NEWMAP}", 8);
  if (rdstate()) return TakeState();
  seekg(0);
  return WriteWholeHeader();
}

namespace {
// The overload chosen by the record's point type gives 4-byte or 8-byte big-endian coordinates,
// matching kBytes.
void PutCoordinate(unsigned char* p, float v) { tw::PutBEF32(p, v); }
void PutCoordinate(unsigned char* p, double v) { tw::PutBEF64(p, v); }
} // namespace

// Layout of a segment: point count and attribute count as big-endian int32, then point_count
// coordinate pairs of 2*kBytes bytes each, then attribute_count int32 pairs. A negative count is
// written as 0 and nothing follows for it.
template <class Record, int kBytes> int32_t common_file::WriteSegment(const Record& record) {
  if (rdstate()) return TakeState();
  const int32_t n = record.point_count > 0 ? record.point_count : 0;
  const int32_t m = record.attribute_count > 0 ? record.attribute_count : 0;
  unsigned char counts[8];
  tw::PutBE32(counts, static_cast<uint32_t>(n));
  tw::PutBE32(counts + 4, static_cast<uint32_t>(m));
  write(reinterpret_cast<const char*>(counts), 8);
  if (rdstate()) return TakeState();
  // Encoded in chunks, so a long segment needs no second buffer of its size.
  unsigned char chunk[4096];
  // This many pairs fit the 4096-byte buffer: 512 pairs of floats or 256 pairs of doubles. A
  // 600-point double segment goes out as 256, 256 and 88 pairs.
  const int perChunk = static_cast<int>(sizeof chunk) / (2 * kBytes);
  for (int32_t i = 0; i < n && !rdstate(); i += perChunk) {
    const int32_t k = n - i < perChunk ? n - i : perChunk;
    for (int32_t j = 0; j < k; ++j) {
      PutCoordinate(chunk + 2 * kBytes * j, record.points[2 * (i + j)]);
      PutCoordinate(chunk + 2 * kBytes * j + kBytes, record.points[2 * (i + j) + 1]);
    }
    write(reinterpret_cast<const char*>(chunk), static_cast<std::streamsize>(k) * 2 * kBytes);
  }
  // Each attribute pair takes 8 bytes, so 512 pairs fill the buffer. Index 2*i+j walks both ints
  // of each pair.
  for (int32_t i = 0; i < m && !rdstate(); i += 512) {
    const int32_t k = m - i < 512 ? m - i : 512;
    for (int32_t j = 0; j < 2 * k; ++j) {
      tw::PutBE32(chunk + 4 * j, static_cast<uint32_t>(record.attributes[2 * i + j]));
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
