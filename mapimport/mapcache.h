// The binary map cache: a 108-byte header behind the magic "{NEWMAP}" and the
// segments of a map, every number big-endian; and its writer, common_file.
//
// The header is serialised field by field in a fixed layout (never as a
// memory image, which would put 8-byte pointers and heap addresses into the
// file): bytes 92-107, once the writer's segment record, are written as zeros
// and ignored on reading. In memory the header holds plain host values; the
// byte order is the serialiser's business alone.
//
// common_file never replaces a file: it creates its path exclusively, and an
// existing path leaves it failed. A cache being written carries "{TMPMAP}"
// until rewrite_new_file_header marks it complete, so a half-written cache is
// never taken for one.
#ifndef MAPIMPORT_MAPCACHE_H
#define MAPIMPORT_MAPCACHE_H

#include <cstdint>
#include <fstream>

#include "mapimport/mapsegment.h"

struct new_file_header_c {
  static constexpr int kSize = 108;
  static constexpr int kFirstBlock = 52; // the header goes in two blocks: 0-51 and 52-107

  char magic[8];        // "{NEWMAP}" or "{TMPMAP}"
  char description[40]; // bit 0x80 of the first byte: cartesian
  int32_t kind;         // 1 float points, 2 double points, 3 counts only
  double north, south, east, west;
  int32_t segments;
  int32_t unused;
};

// Decodes / encodes the 108 bytes of a header.
void read_header(new_file_header_c& header, const unsigned char* bytes);
void EncodeHeader(const new_file_header_c& header, unsigned char* bytes);
// Writes the header at the stream's output position (two blocks).
void write_header(const new_file_header_c& header, std::ostream& out);

// Whether a cache of fileBytes bytes can hold the segment count its header
// claims: every segment record takes at least its two counts (8 bytes), so a
// count that is negative or larger than the bytes behind the header allow
// belongs to a damaged file, whatever its segments hold.
bool CacheCountFits(const new_file_header_c& header, int64_t fileBytes);

class common_file : public std::fstream {
public:
  // Creates path for binary output; an existing file is left untouched and
  // the writer stays failed (GetStatus() non-zero).
  explicit common_file(const char* path);
  ~common_file() override;

  // The header the caller fills (kind, bounds, segment count, description),
  // in host values.
  new_file_header_c& Header() { return header_; }

  int32_t write_new_file_header();
  // Writes one segment: counts, points, and the attribute pairs when there
  // are any. The caller's record is left as it was.
  int32_t write_line(const segment_record_single_t& record);
  int32_t write_line(const segment_record_double_t& record);
  int32_t rewrite_new_file_header();

  // Stream state after the last operation: 0 good; 1 bad, 2 failed, 4 end of
  // file.
  int32_t GetStatus() const { return status_; }

private:
  template <class Record, int kBytes> int32_t WriteSegment(const Record& record);
  int32_t WriteWholeHeader();
  int32_t TakeState();

  int32_t status_;
  new_file_header_c header_;
};

#endif
