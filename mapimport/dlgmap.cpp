/*
 * dlg_file reads map files of several formats into segment records: lists of points plus pairs of
 * attribute integers. The constructor opens the file, decides its kind with check_file_type, loads
 * that kind's header, and for kinds 0, 4, 5 and 7 scans every segment once for the map's bounds
 * before returning to where it stood. All input goes through a private 64 KiB buffer tracked by
 * bufPos_, bufLen_ and bufCur_, so Seek, Fill, ReadBytes and read_line must be the only way the
 * stream is read or moved. ReadSegment then decodes one segment per call, choosing binary, text or
 * DXF parsing by kind_ and widening limits_ with every point.
 */
#include "mapimport/dlgmap.h"

#include <cmath>
#include <cstring>
#include <new>

#include "mapimport/mapcache.h"
#include "mapimport/mapnumber.h"
#include "twClib/twbyteorder.h"
#include "twClib/twerror.h"

namespace {

// Size of the private input buffer; Fill reads up to this many bytes at a time.
constexpr int kInBuffer = 1 << 16;
constexpr double kDegToRad = 0.0174532925199433;
// Largest finite float, the starting extreme of a Cartesian range; 2π plays that part for angles
// in radians.
constexpr double kFloatMax = 3.4028234663852886e38;
constexpr double kTwoPi = 6.283185307179586;

bool Begins(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// Adds in 64 bits and clamps, so the segment count stops at INT32_MAX instead of wrapping
// negative.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  return s > INT32_MAX ? INT32_MAX : (s < INT32_MIN ? INT32_MIN : static_cast<int32_t>(s));
}

} // namespace

// The DXF tables live with the DXF reader.
void DxfFillTables(int32_t* groups, int32_t* nameIndex);

dlg_file::dlg_file(const char* path)
    : std::fstream(), status_(0), lineLength_(0), lineEnd_(0), description_(), headerCount_(0), linesRead_(0),
      bufPos_(0), bufLen_(0), bufCur_(0), fileSize_(0), categories_(0), controlPoints_(0), nodes_(0),
      areas_(0), refCode_(0), zone_(0), A_(), segments_(0), attributeCount_(0), range_(), limits_(),
      charsRemaining_(0), coordPerLine_(6), attrPerLine_(12), coordWidth_(12), attrWidth_(6), column_(0),
      valuesLeft_(0), kind_(-1), cartesian_(0), frenchPairs_(), dxfLayerCount_(0), dxfLine_(0),
      dxfPolyline_(0), dxfPoint_(0), dxfArc_(0), dxfTrueArc_(0), dxfClosed_(0), dxfPendingIndex_(0),
      dxfPendingCount_(0), dxfPair_(), utm_(17) {
  // Filled before the open, so the tables exist even for a reader whose file fails to open.
  DxfFillTables(dxfGroups_, dxfNameIndex_);
  dxfLayers_.reset(new (std::nothrow) twInfArray<dxf_layer_t>(32, dxf_layer_t()));
  if (path)
    open(path, std::ios_base::in | std::ios_base::binary);
  else
    setstate(std::ios_base::failbit);
  // A failed open returns here with status_ non-zero and no line or input buffers; read_line
  // checks line_ for that case.
  status_ = TakeState();
  if (status_ != 0) return;

  line_.reset(new (std::nothrow) char[kLineBuffer]());
  in_.reset(new (std::nothrow) char[kInBuffer]);
  if (!line_ || !in_ || !dxfLayers_) throw dlgmap_Alloc("dlgmap", 81);
  // The size comes from the stream buffer's end position; a failed seek gives 0, which makes
  // BytesLeft report nothing left.
  const std::streampos end = rdbuf()->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  fileSize_ = end < 0 ? 0 : static_cast<int64_t>(end);
  rdbuf()->pubseekpos(0, std::ios_base::in);

  coordPerLine_ = 6;
  coordWidth_ = 12;
  attrPerLine_ = 12;
  attrWidth_ = 6;
  cartesian_ = 0;
  albers_.reset(new (std::nothrow) albers());
  if (!albers_) throw dlgmap_Alloc("dlgmap", 95);

  // A file too short to hold 8 bytes yields kind -1 with status_ set; none of the branches below
  // then apply and nothing is thrown.
  kind_ = check_file_type();
  // The French bounds scan projects every point, so the converter must exist
  // before the scan, as soon as the kind is known.
  lambert_.reset(new (std::nothrow) lambert(kind_));
  if (!lambert_) throw dlgmap_Alloc("dlgmap", 160);

  if (kind_ == 4) {
    // A header that fails to load turns the kind into 6, which the final check rejects.
    if (load_dlg_header() != 0) kind_ = 6;
  } else if (kind_ == 7) {
    cartesian_ = 1;
    // The 0x80 bit of the first description byte marks Cartesian coordinates, the same bit
    // check_file_type reads from a cache header.
    if (load_dxf_header() != 0)
      kind_ = 6;
    else if (cartesian_)
      description_[0] |= 0x80;
  } else if (kind_ == 5) {
    load_french_header();
    create_french_attribute_conversions();
    if (cartesian_) description_[0] |= 0x80;
  }
  // Caches of kinds 1 to 3 skip the scan because check_file_type took their range from the header.
  if (kind_ == 0 || kind_ == 4 || kind_ == 5 || kind_ == 7) {
    clear_map_ranges(range_);
    scan_file_for_bounds();
    // A status below -9, such as the -100 ReadSegment returns when a point array cannot be had, is
    // raised as an allocation error.
    if (status_ < -9) throw dlgmap_Alloc("dlgmap", 148);
  }
  if (kind_ == 6) throw dlgmap_Alloc("dlgmap", 155);
}

dlg_file::~dlg_file() = default;

// Only lines kept by header_line are returned; any other index gives null.
const char* dlg_file::GetHeaderLine(int i) const {
  return i >= 0 && i < headerCount_ && i < kHeaderLines ? headerLines_[i].get() : nullptr;
}

int32_t dlg_file::TakeState() { return MapStreamState(rdstate()); }

// Offsets are absolute file positions and bufPos_ is the file position of in_[0]. An offset inside
// the held bytes, their end included, only moves the cursor; any other drops the buffer so the
// next Fill reads from the new position.
void dlg_file::Seek(int64_t offset) {
  if (offset >= bufPos_ && offset <= bufPos_ + bufLen_) {
    bufCur_ = static_cast<int32_t>(offset - bufPos_);
    return;
  }
  rdbuf()->pubseekpos(offset, std::ios_base::in);
  bufPos_ = offset;
  bufLen_ = 0;
  bufCur_ = 0;
}

void dlg_file::Rewind() {
  rdbuf()->pubseekpos(0, std::ios_base::in);
  bufPos_ = 0;
  bufLen_ = 0;
  bufCur_ = 0;
}

bool dlg_file::Fill() {
  // bufPos_ moves past the block just used, so it stays the file offset of in_[0] as blocks are
  // read one after another.
  bufPos_ += bufLen_;
  bufCur_ = 0;
  const std::streamsize got = rdbuf()->sgetn(in_.get(), kInBuffer);
  bufLen_ = got > 0 ? static_cast<int32_t>(got) : 0;
  return bufLen_ > 0;
}

// Copies across as many refills as needed. On a short file it sets eof and fail and returns false,
// with the bytes it did copy already consumed.
bool dlg_file::ReadBytes(void* out, int64_t count) {
  char* dst = static_cast<char*>(out);
  while (count > 0) {
    if (bufCur_ == bufLen_ && !Fill()) {
      setstate(std::ios_base::eofbit | std::ios_base::failbit);
      return false;
    }
    const int64_t avail = bufLen_ - bufCur_;
    const int64_t take = count < avail ? count : avail;
    std::memcpy(dst, in_.get() + bufCur_, static_cast<std::size_t>(take));
    bufCur_ += static_cast<int32_t>(take);
    dst += take;
    count -= take;
  }
  return true;
}

// Never negative; used to cap counts a file claims against the bytes it still has.
int64_t dlg_file::BytesLeft() const {
  const int64_t left = fileSize_ - Tell();
  return left > 0 ? left : 0;
}

// Returns 0 when the first byte is zero, 1 to 3 from a cache header, 6 for a refused cache, and 7,
// 5 or 4 from the first text line; -1 when even 8 bytes cannot be read. A cache is left just after
// its header; every other kind is left at position 0.
int32_t dlg_file::check_file_type() {
  clear();
  Seek(0);
  unsigned char first[8];
  if (!ReadBytes(first, 8)) {
    status_ = TakeState();
    return -1;
  }
  if (first[0] == 0) {
    Seek(0);
    return 0;
  }
  if (std::memcmp(first, "{NEWMAP}", 8) == 0) {
    Seek(0);
    linesRead_ = 0;
    unsigned char bytes[new_file_header_c::kSize];
    // A cache too short for its header, one naming a kind this reader does
    // not know, or one claiming more segments than its bytes can hold, is
    // refused rather than read by guesswork.
    if (!ReadBytes(bytes, sizeof bytes)) return 6;
    new_file_header_c header;
    read_header(header, bytes);
    segments_ = header.segments;
    range_ = {header.north, header.south, header.east, header.west};
    limits_ = range_;
    std::memcpy(description_, header.description, 40);
    cartesian_ = (description_[0] & 0x80) ? 1 : 0;
    if (header.kind < 1 || header.kind > 3) return 6;
    if (!CacheCountFits(header, fileSize_)) return 6;
    return header.kind;
  }
  // The first line is read only to classify the file; position, stream state and line count are
  // then reset so header loading starts again at the first line.
  Seek(0);
  read_line();
  Seek(0);
  clear();
  linesRead_ = 0;
  if (Begins(line_.get(), "  0")) {
    cartesian_ = 1;
    return 7;
  }
  if (Begins(line_.get(), " $$$$")) {
    // A sixth character of 'C' marks this kind's coordinates as Cartesian.
    if (line_[5] == 'C') cartesian_ = 1;
    return 5;
  }
  if (Begins(line_.get(), " * --")) {
    cartesian_ = 0;
    return 5;
  }
  return 4;
}

// Reads one line of at most kMaxLine characters from the private buffer into line_. A longer line
// sets failbit, a read that finds nothing at the end sets eof and fail, and the line is cut at its
// first carriage return. It is then padded with spaces to 80 columns: a 30-character line gives
// lineLength_ 30 and lineEnd_ 80, so fixed-column fields past the text read as blanks. On failure
// the line is emptied and both lengths are 0.
int32_t dlg_file::read_line() {
  if (!line_) {
    // A reader whose file never opened has nothing to read.
    setstate(std::ios_base::failbit);
    status_ = TakeState();
    return status_;
  }
  clear();
  ++linesRead_;
  char* line = line_.get();
  int32_t n = 0;
  bool newline = false, tooLong = false, atEnd = false;
  for (;;) {
    if (bufCur_ == bufLen_ && !Fill()) {
      atEnd = true;
      break;
    }
    const char* start = in_.get() + bufCur_;
    const int32_t avail = bufLen_ - bufCur_;
    const int32_t room = kMaxLine - n;
    const int32_t look = avail < room ? avail : room;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(look)));
    if (nl) {
      const int32_t k = static_cast<int32_t>(nl - start);
      std::memcpy(line + n, start, static_cast<std::size_t>(k));
      n += k;
      bufCur_ += k + 1;
      newline = true;
      break;
    }
    std::memcpy(line + n, start, static_cast<std::size_t>(look));
    n += look;
    bufCur_ += look;
    if (n == kMaxLine) {
      // A full line must end here; anything longer is a read failure.
      if (bufCur_ == bufLen_ && !Fill()) {
        atEnd = true;
        break;
      }
      if (in_[bufCur_] == '\n') {
        ++bufCur_;
        newline = true;
      } else {
        tooLong = true;
      }
      break;
    }
  }
  line[n] = '\0';
  if (tooLong) {
    setstate(std::ios_base::failbit);
  } else if (!newline && atEnd && n == 0) {
    setstate(std::ios_base::eofbit | std::ios_base::failbit);
  }
  // A last line without its newline is a line all the same.
  if (const char* cr = static_cast<const char*>(std::memchr(line, '\r', static_cast<std::size_t>(n)))) {
    n = static_cast<int32_t>(cr - line);
    line[n] = '\0';
  }
  status_ = TakeState();
  lineLength_ = 0;
  if (status_ != 0) {
    line[0] = '\0';
    lineEnd_ = 0;
    return status_;
  }
  lineLength_ = n;
  if (n < 80) {
    std::memset(line + n, ' ', static_cast<std::size_t>(80 - n));
    line[80] = '\0';
    lineEnd_ = 80;
  } else {
    lineEnd_ = n;
  }
  return status_;
}

// Keeps up to the first 80 characters of each of the first kHeaderLines lines, each in its own
// 128-byte buffer.
int32_t dlg_file::header_line() {
  if (read_line() != 0) return status_;
  // Header lines past the table's end are read, not kept.
  if (headerCount_ < kHeaderLines) {
    char* copy = new (std::nothrow) char[128];
    if (!copy) throw dlgmap_Alloc("dlgmap", 788);
    std::strncpy(copy, line_.get(), 81);
    copy[80] = '\0';
    headerLines_[headerCount_].reset(copy);
    ++headerCount_;
  }
  return status_;
}

// Columns are 1-based and inclusive. The number is scanned from column first up to the padded end
// of the line, and out is zeroed first so a failure leaves 0 and returns -1.
int32_t dlg_file::get_field(int first, int last, int32_t* out) {
  *out = 0;
  if (last < first || last - first + 1 > 80 || first < 1 || first > lineEnd_) return -1;
  return MapScanInt(line_.get() + first - 1, line_.get() + lineEnd_, out) ? 0 : -1;
}

int32_t dlg_file::get_field(int first, int last, double* out) {
  *out = 0.0;
  if (last < first || last - first + 1 > 80 || first < 1 || first > lineEnd_) return -1;
  return MapScanDouble(line_.get() + first - 1, line_.get() + lineEnd_, out) ? 0 : -1;
}

// Copies columns first to last, with spaces beyond the padded line end; out needs last - first + 2
// bytes, 7 for columns 5 to 10.
int32_t dlg_file::get_field(int first, int last, char* out) {
  out[0] = '\0';
  if (last < first || last - first + 1 > 80 || first < 1) return -1;
  int k = 0;
  for (int c = first; c <= last; ++c) out[k++] = c <= lineEnd_ ? line_[c - 1] : ' ';
  out[k] = '\0';
  return 0;
}

// Scans the next two reals from column_ of the current line. When the line is used up, lines
// shorter than two coordinate widths (24 characters by default) are skipped, and an empty line or
// a read failure ends with -2. The return is the count of characters left after the pair and its
// trailing blanks; 0 makes the next call start a new line.
int32_t dlg_file::get_parameter_pair(double* first, double* second) {
  *first = *second = 0.0;
  if (charsRemaining_ <= 0) {
    for (;;) {
      if (read_line() != 0 || lineLength_ == 0) return -2;
      if (lineLength_ >= 2 * coordWidth_) break;
    }
    column_ = 0;
    valuesLeft_ = coordPerLine_;
  }
  const char* end = line_.get() + lineEnd_;
  const char* p = MapScanDouble(line_.get() + column_, end, first);
  if (p) p = MapScanDouble(p, end, second);
  if (!p) {
    charsRemaining_ = 0;
    return -2;
  }
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  column_ = static_cast<int32_t>(p - line_.get());
  charsRemaining_ = lineLength_ - column_;
  if (charsRemaining_ < 0) charsRemaining_ = 0;
  return charsRemaining_;
}

// Unlike the real version, this reads exactly one new line when needed and then steps column_ by
// two attribute widths, 12 by default, whatever the scan consumed. After attrPerLine_ values, six
// pairs with the defaults, the next call reads a new line; -2 means no pair.
int32_t dlg_file::get_parameter_pair(int32_t* first, int32_t* second) {
  *first = *second = 0;
  if (charsRemaining_ <= 0) {
    if (read_line() != 0 || lineLength_ == 0) return -2;
    column_ = 0;
    valuesLeft_ = attrPerLine_;
    charsRemaining_ = lineLength_;
  }
  const char* end = line_.get() + lineEnd_;
  const char* p = column_ < lineEnd_ ? MapScanInt(line_.get() + column_, end, first) : nullptr;
  if (p) p = MapScanInt(p, end, second);
  if (!p) {
    charsRemaining_ = 0;
    return -2;
  }
  column_ += 2 * attrWidth_;
  charsRemaining_ -= 2 * attrWidth_;
  valuesLeft_ -= 2;
  if (valuesLeft_ <= 0 || charsRemaining_ < 0) charsRemaining_ = 0;
  return charsRemaining_;
}

// Starts inverted, north and east at the lowest value and south and west at the highest, so the
// first UpdateLimits sets all four sides.
void dlg_file::clear_map_ranges(map_range_t& r) const {
  const double x = cartesian_ ? kFloatMax : kTwoPi;
  r.north = -x;
  r.south = x;
  r.east = -x;
  r.west = x;
}

void dlg_file::clear_Map_Limits() { clear_map_ranges(limits_); }

// The union of two ranges: the larger north and east, the smaller south and west.
map_range_t dlg_file::best_Map_Range(const map_range_t& a, const map_range_t& b) const {
  map_range_t r;
  r.north = a.north > b.north ? a.north : b.north;
  r.south = a.south < b.south ? a.south : b.south;
  r.east = a.east > b.east ? a.east : b.east;
  r.west = a.west < b.west ? a.west : b.west;
  return r;
}

void dlg_file::UpdateLimits(double x, double y) {
  if (y > limits_.north) limits_.north = y;
  if (y < limits_.south) limits_.south = y;
  if (x > limits_.east) limits_.east = x;
  if (x < limits_.west) limits_.west = x;
}

// Reads every remaining segment to merge each one's limits into range_, counting segments for
// kinds 0 and 7, then restores position and line count. The loop ends at the first stream failure
// or non-zero status, the DXF end status 1 included, which is then returned.
int32_t dlg_file::scan_file_for_bounds() {
  const int64_t position = Tell();
  const int32_t lines = linesRead_;
  const bool counts = kind_ == 0 || kind_ == 7;
  if (counts) segments_ = 0;
  // The scan's record is freed however a read ends, a raised error included.
  struct ScanRecord {
    segment_record_double_t record;
    ~ScanRecord() { record.Free(); }
  } scan;
  while (rdstate() == 0 && status_ == 0) {
    get_next_line(scan.record);
    scan.record.Free();
    if (rdstate() != 0) break;
    // Only a segment actually read counts: the DXF end-of-file entity reads
    // with a good stream but delivers nothing.
    if (counts && status_ == 0) segments_ = SaturatingAdd(segments_, 1);
    // Merging the still-inverted limits_ of a segment with no points leaves range_ unchanged.
    range_ = best_Map_Range(range_, limits_);
  }
  clear();
  Seek(position);
  linesRead_ = lines;
  return status_ != 0 ? status_ : TakeState();
}

// The result goes into status_, which the bounds scan and constructor test; get_specified_line
// returns it instead and leaves status_ alone.
segment_record_double_t dlg_file::get_next_line(segment_record_double_t& record) {
  status_ = ReadSegment(record);
  return record;
}

segment_record_single_t dlg_file::get_next_line(segment_record_single_t& record) {
  status_ = ReadSegment(record);
  return record;
}

int32_t dlg_file::get_specified_line(segment_record_double_t& record) { return ReadSegment(record); }
int32_t dlg_file::get_specified_line(segment_record_single_t& record) { return ReadSegment(record); }

// A kind 0 segment starts with one big-endian count, points; other caches with two, points then
// attribute pairs. Negative counts fail. For kinds 0 to 2 the claimed data must fit in what is
// left: kind 2 with 100 points and 3 pairs needs 100 * 16 + 3 * 8 = 1624 bytes.
int32_t dlg_file::ReadBinaryCounts(int32_t* points, int32_t* attributes) {
  unsigned char b[8];
  const int words = kind_ == 0 ? 1 : 2;
  if (!ReadBytes(b, 4 * words)) return -1;
  const int32_t n = static_cast<int32_t>(tw::GetBE32(b));
  const int32_t m = words == 2 ? static_cast<int32_t>(tw::GetBE32(b + 4)) : 0;
  if (n < 0 || m < 0) return -1;
  if (kind_ == 3) {
    // Such a cache holds counts only: its segments deliver no points.
    *points = 0;
    *attributes = 0;
    return 0;
  }
  const int64_t pointBytes = kind_ == 2 ? 16 : 8;
  if (static_cast<int64_t>(n) * pointBytes + static_cast<int64_t>(m) * 8 > BytesLeft()) return -1;
  *points = n;
  *attributes = m;
  return 0;
}

// Returns 1 with a point, 0 for a point that has no position and is dropped, and -1 when no pair
// could be read.
int32_t dlg_file::ReadTextPoint(double* x, double* y) {
  double a, b;
  if (get_parameter_pair(&a, &b) < 0) return -1;
  if (kind_ == 5) {
    // Cartesian values scale by 1000 with x shifted by -200: a pair (1.5, 2) becomes (1300, 2000).
    if (cartesian_) {
      *x = 1000.0 * a - 200.0;
      *y = 1000.0 * b;
    } else {
      const map_lonlat_t ll = lambert_->lxy_to_lat_lon(a, b);
      *x = ll.lon;
      *y = ll.lat;
    }
    return 1;
  }
  // A_ applies a scaled rotation plus a shift: with A_ = {1, 0, 10, 20}, a pair (5, 7) gives X 15
  // and Y 27. refCode_ then picks the inverse projection.
  const double X = A_[0] * a + A_[1] * b + A_[2];
  const double Y = A_[0] * b - A_[1] * a + A_[3];
  map_lonlat_t ll;
  switch (refCode_) {
  case 3:
    // Outside the projection's domain there is no position: the point is
    // dropped rather than drawn at 0 degrees east, 0 degrees north.
    if (!albers_->TryInverse(X, Y, &ll)) return 0;
    *x = ll.lon;
    *y = ll.lat;
    return 1;
  case 0:
    // utm_'s inverse takes Y before X.
    if (!utm_.TryInverse(Y, X, &ll)) return 0;
    *x = ll.lon;
    *y = ll.lat;
    return 1;
  // These values are degrees and only need converting to radians.
  case 8:
    *x = X * kDegToRad;
    *y = Y * kDegToRad;
    return 1;
  default:
    *x = a;
    *y = b;
    return 1;
  }
}

// Decodes one segment: limits_ restarts so it becomes this segment's box, the kind's header gives
// n points and m attribute pairs, then points and attributes are read. Returns 0, 1 at the DXF
// end, -1 on a read or format failure, a DXF code of -800 or below, or -100 when the point array
// cannot be allocated. Counts are 0 after an early failure and otherwise the numbers actually
// stored.
template <class T> int32_t dlg_file::ReadSegment(segment_record_t<T>& record) {
  clear_Map_Limits();
  zone_ = 17;
  record.Free();
  record.point_count = 0;
  record.attribute_count = 0;
  dxfClosed_ = 0;

  int32_t n = 0, m = 0, code = 0;
  int64_t capacity = 0;
  switch (kind_) {
  case 4:
    code = ReadDlgLineHeader(&n, &m);
    break;
  case 5:
    code = ReadFrenchElementHeader(&n, &m);
    break;
  case 7:
    code = get_dxf_line_header(dxfPair_);
    if (code == 1) return 1;
    if (code != 0) return -1;
    // DXF lines and points need two slots; other entities get kDxfMaxPoints.
    n = (dxfLine_ || dxfPoint_) ? 2 : kDxfMaxPoints;
    m = 1;
    break;
  case 0:
  case 1:
  case 2:
  case 3:
    if (ReadBinaryCounts(&n, &m) != 0) {
      // A count the file cannot back ends the map here.
      setstate(std::ios_base::failbit);
      return -1;
    }
    break;
  default:
    setstate(std::ios_base::failbit);
    return -1;
  }
  if (code != 0) return code;

  capacity = n;
  if (kind_ == 7) {
    capacity = n + 1; // room for the closing point of a closed polyline
  } else if (kind_ == 4 || kind_ == 5) {
    // A pair takes at least two characters of the file.
    const int64_t most = BytesLeft() / 2 + 1;
    // A header claiming a billion points with 1000 bytes left gets capacity 501.
    if (capacity > most) capacity = most;
  }
  // Two values per point, of the record's element type.
  T* points = capacity > 0 ? new (std::nothrow) T[static_cast<std::size_t>(2 * capacity)] : nullptr;
  if (capacity > 0 && !points) return -100;
  record.points = points;
  record.point_count = n;
  record.attribute_count = m;

  int32_t result = 0;
  int32_t stored = 0;
  double firstX = 0.0, firstY = 0.0;
  auto store = [&](double x, double y) {
    UpdateLimits(x, y);
    points[2 * stored] = static_cast<T>(x);
    points[2 * stored + 1] = static_cast<T>(y);
    if (stored == 0) {
      firstX = x;
      firstY = y;
    }
    ++stored;
  };

  if (kind_ <= 3) {
    const int bytes = kind_ == 2 ? 16 : 8;
    unsigned char chunk[4096];
    // A 4096-byte chunk holds 512 points of 8 bytes or 256 of 16.
    const int32_t per = static_cast<int32_t>(sizeof chunk) / bytes;
    for (int32_t i = 0; i < n; i += per) {
      const int32_t k = n - i < per ? n - i : per;
      const int32_t want = k * bytes;
      const unsigned char* from = chunk;
      if (bufLen_ - bufCur_ >= want) {
        // Decoded where the input buffer holds it; a copy only across refills.
        from = reinterpret_cast<const unsigned char*>(in_.get() + bufCur_);
        bufCur_ += want;
      } else if (!ReadBytes(chunk, want)) {
        record.point_count = record.attribute_count = 0;
        return -1;
      }
      for (int32_t j = 0; j < k; ++j) {
        const unsigned char* p = from + j * bytes;
        // Kind 2 holds doubles, kind 1 floats, kind 0 floats in degrees converted to radians.
        if (kind_ == 2) {
          store(tw::GetBEF64(p), tw::GetBEF64(p + 8));
        } else if (kind_ == 1) {
          store(tw::GetBEF32(p), tw::GetBEF32(p + 4));
        } else {
          store(static_cast<double>(tw::GetBEF32(p)) * kDegToRad,
                static_cast<double>(tw::GetBEF32(p + 4)) * kDegToRad);
        }
      }
    }
  } else if (kind_ == 7) {
    bool ended = false;
    while (stored < n) {
      double x, y;
      const int32_t rc = get_dxf_pair(&x, &y);
      if (rc < 0) {
        // DXF codes at or below -800 pass through; any other failure becomes -1.
        result = rc <= -800 ? rc : -1;
        break;
      }
      if (!cartesian_) {
        x *= kDegToRad;
        y *= kDegToRad;
      }
      store(x, y);
      if (rc == 1 || dxfPoint_) {
        ended = true;
        break;
      }
    }
    // A closed polyline, or a single point, gets its first point stored again, which the extra
    // slot of capacity allows. A point's copy is scaled by 1.005 so the pair spans a small extent:
    // (2, 3) adds (2.01, 3.015).
    if ((ended || stored == n) && stored > 0 && (dxfClosed_ || dxfPoint_)) {
      const double f = dxfPoint_ ? 1.005 : 1.0;
      store(firstX * f, firstY * f);
    }
    dxfClosed_ = 0;
    dxfPoint_ = 0;
    if (stored == 0) m = 0;
  } else {
    // Forces the first pair to start on a new line.
    charsRemaining_ = 0;
    // Dropped points count against n but not against capacity.
    for (int32_t produced = 0; produced < n && stored < capacity; ++produced) {
      double x, y;
      const int32_t rc = ReadTextPoint(&x, &y);
      if (rc < 0) break;
      if (rc > 0) store(x, y);
    }
  }
  record.point_count = stored;
  // A DXF entity that stored no point keeps no attribute.
  if (kind_ == 7 && stored == 0) m = 0;

  record.attribute_count = 0;
  if (m != 0) {
    int64_t room = m;
    if (kind_ == 4) {
      // Six pairs at most on a record of at least two characters.
      const int64_t most = 3 * BytesLeft() + 6;
      if (room > most) room = most;
    }
    int32_t* attributes = new (std::nothrow) int32_t[static_cast<std::size_t>(2 * room)];
    if (!attributes) {
      // The record is handed back with nothing in it, so no buffer is lost
      // with the error.
      record.Free();
      record.point_count = record.attribute_count = 0;
      throw dlgmap_Alloc("dlgmap", 1323);
    }
    record.attributes = attributes;
    charsRemaining_ = 0;
    int32_t got = 0;
    if (kind_ == 4) {
      while (got < room) {
        if (get_parameter_pair(&attributes[2 * got], &attributes[2 * got + 1]) < 0) break;
        ++got;
      }
    } else if (kind_ == 5) {
      // Kind 5 takes at most two pairs, copied from frenchPairs_.
      for (; got < m && got < 2; ++got) {
        attributes[2 * got] = frenchPairs_[2 * got];
        attributes[2 * got + 1] = frenchPairs_[2 * got + 1];
      }
    } else if (kind_ == 7) {
      // A DXF entity carries the single pair held in dxfPair_.
      attributes[0] = dxfPair_[0];
      attributes[1] = dxfPair_[1];
      got = 1;
    } else {
      // Binary caches hold m big-endian pairs after the points; kind 3 reports m as 0 and reads
      // none.
      for (; got < m; ++got) {
        unsigned char b[8];
        if (!ReadBytes(b, 8)) {
          record.point_count = record.attribute_count = 0;
          return -1;
        }
        attributes[2 * got] = static_cast<int32_t>(tw::GetBE32(b));
        attributes[2 * got + 1] = static_cast<int32_t>(tw::GetBE32(b + 4));
      }
    }
    record.attribute_count = got;
  }
  // attributeCount_ mirrors the pairs actually kept.
  attributeCount_ = record.attribute_count;
  return result;
}

// Explicit instantiations for the two element types, since the template body is defined only here.
template int32_t dlg_file::ReadSegment(segment_record_t<double>&);
template int32_t dlg_file::ReadSegment(segment_record_t<float>&);
