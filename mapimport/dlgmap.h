// dlg_file: the map import's reader, built into both programs.
//
// One object is one open map file. Construction recognises the file's kind,
// reads its header, and (for the text kinds and the headerless binary kind)
// scans the whole file once for its bounds, so that the range, the segment
// count and the cartesian flag are known before the first segment is read;
// then get_next_line hands out one segment (polyline plus attribute pairs)
// per call until the stream state turns non-zero. Points come out as x, y
// when the map is cartesian, else as longitude, latitude in radians.
//
// Kinds: -1 unreadable (under 8 bytes), 0 headerless binary segments, 1-3 the
// binary map cache, 4 DLG, 5 French ASCII, 6 unsupported, 7 DXF.
//
// Construction raises dlgmap_Alloc (with the line that tells why) for a
// refused file (kind 6: line 155), a format error met by the bounds scan (line
// 148) and an allocation failure; a file that cannot be opened raises nothing
// and leaves the stream failed. Segment reads never raise: they return their
// result code (also kept as the status) and set the stream state.
//
// The reader trusts no count it finds in a file further than the file can
// back it: buffers are sized by the formats' own caps (10000 DLG points, 9999
// DXF points) or by the bytes left in the file, negative counts are read
// failures, and no loop outlives the file's lines.
#ifndef MAPIMPORT_DLGMAP_H
#define MAPIMPORT_DLGMAP_H

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>

#include "mapimport/mapproj.h"
#include "mapimport/mapsegment.h"
#include "twClib/twassocarray.h"
#include "twClib/twinfarray.h"
#include "twClib/twstring.h"

// North and south bound the second coordinate (y, latitude), east and west
// the first (x, longitude).
struct map_range_t {
  double north;
  double south;
  double east;
  double west;
};

// One layer entry of a DXF table: name (63 characters at most) and its two
// colour words.
struct dxf_layer_t {
  char name[64];
  int32_t colour[2];
};

// Arc and circle points, counter-clockwise from a0 to a1 (radians): forty per
// half turn, at least 2, none when a0 equals a1. *points receives 3 floats
// (x, y, 0) per point, allocated with new[]; the caller deletes it.
int32_t GenArc(double cx, double cy, double r, double a0, double a1, float** points);

class dlg_file : public std::fstream {
public:
  static constexpr int kLineBuffer = 1024;
  static constexpr int kMaxLine = 255;
  static constexpr int kHeaderLines = 512;
  static constexpr int kDlgMaxPoints = 10000;
  static constexpr int kDxfMaxPoints = 9999;

  explicit dlg_file(const char* path);
  ~dlg_file() override;

  int32_t IsCartesian() const { return cartesian_; }
  map_range_t GetMapRange() const { return range_; }
  // The number of segments the file claims (DLG and cache headers, the French
  // "  FIL" sums) or the scan counted (DXF, headerless binary). It is not a
  // bound on what get_next_line delivers: a damaged or dishonest file may
  // hold more segments, so a caller keeps its own limit.
  int32_t GetNumLines() const { return segments_; }
  int32_t GetMapKind() const { return kind_; }
  int32_t GetFileType() const { return kind_; }

  // Read the next segment into the record's buffers (replacing them) and
  // return the filled record; the result code goes into the status.
  segment_record_double_t get_next_line(segment_record_double_t& record);
  segment_record_single_t get_next_line(segment_record_single_t& record);

  // The status: the stream state after the last open or line read, or the
  // result code of the last segment read.
  int32_t GetStatus() const { return status_; }
  // The stream state as the map import numbers it (1 bad, 2 failed, 4 end).
  int32_t GetStreamState() const { return MapStreamState(rdstate()); }
  int32_t GetHeaderLineCount() const { return headerCount_; }
  // Header line i (at most 80 characters), or null.
  const char* GetHeaderLine(int i) const;
  const unsigned char* GetDescription() const { return description_; }
  int32_t GetLinesRead() const { return linesRead_; }
  // Characters of the current line as read, before padding.
  int32_t GetLineLength() const { return lineLength_; }

  // The reader's working operations, shared by the map kinds.
  int32_t check_file_type();
  int32_t read_line();
  int32_t header_line();
  // Columns are 1-based. The number forms return 0, or -1 (and 0 stored) when
  // the columns are bad or hold no number. The text form copies the columns
  // into out (last - first + 2 bytes) and ends them with a NUL.
  int32_t get_field(int first, int last, int32_t* out);
  int32_t get_field(int first, int last, double* out);
  int32_t get_field(int first, int last, char* out);
  // One coordinate pair in free format / one attribute pair in fixed columns.
  // Return the characters left on the line, or -2 when no line could be read
  // or the columns hold no pair.
  int32_t get_parameter_pair(double* first, double* second);
  int32_t get_parameter_pair(int32_t* first, int32_t* second);
  void clear_Map_Limits();
  void clear_map_ranges(map_range_t& range) const;
  map_range_t best_Map_Range(const map_range_t& a, const map_range_t& b) const;
  int32_t scan_file_for_bounds();
  int32_t get_specified_line(segment_record_double_t& record);
  int32_t get_specified_line(segment_record_single_t& record);

  // DLG.
  int32_t load_dlg_header();
  // French ASCII.
  int32_t load_french_header();
  void create_french_attribute_conversions();
  void convert_french_attributes(const char* a, const char* b, int32_t* pair);
  // DXF.
  int16_t search_dxf_group(const char* text) const;
  int16_t read_dxf_group();
  int32_t search_dxf_name(const char* text) const;
  int32_t read_dxf_name();
  int32_t dxf_skip_line();
  int32_t load_dxf_header();
  int32_t get_dxf_line_header(int32_t* pair);
  int32_t get_dxf_pair(double* x, double* y);
  int32_t GetDxfLayerCount() const { return dxfLayerCount_; }

private:
  // Input goes through the reader's own buffer: the DXF entity reader notes
  // and returns to positions a group or two back, which the standard file
  // buffer would pay for with a fresh read each time.
  int64_t Tell() const { return bufPos_ + bufCur_; }
  void Seek(int64_t offset);
  // Back to the first byte with the buffer dropped, whatever was read before.
  void Rewind();
  bool Fill();
  bool ReadBytes(void* out, int64_t count);
  int64_t BytesLeft() const;
  int32_t TakeState();

  template <class T> int32_t ReadSegment(segment_record_t<T>& record);
  int32_t ReadBinaryCounts(int32_t* points, int32_t* attributes);
  int32_t ReadDlgLineHeader(int32_t* points, int32_t* attributes);
  int32_t ReadFrenchElementHeader(int32_t* points, int32_t* attributes);
  // Next point of a text or binary segment: 1 stored, 0 read but dropped
  // (outside its projection), negative: the segment's points end.
  int32_t ReadTextPoint(double* x, double* y);
  void UpdateLimits(double x, double y);
  int32_t DxfLayerLookup(const char* name, int32_t* pair);
  int32_t DxfValue(double* out);
  void ClearPendingArc();

  // Stream state words and the line machinery.
  int32_t status_;
  int32_t lineLength_;
  int32_t lineEnd_; // characters of the current line that fields may read
  std::unique_ptr<char[]> line_;
  unsigned char description_[41];
  std::unique_ptr<char[]> headerLines_[kHeaderLines];
  int32_t headerCount_;
  int32_t linesRead_;

  std::unique_ptr<char[]> in_;
  int64_t bufPos_;
  int32_t bufLen_;
  int32_t bufCur_;
  int64_t fileSize_;

  // DLG header values.
  int32_t categories_, controlPoints_, nodes_, areas_;
  int32_t refCode_, zone_;
  double A_[4];

  int32_t segments_;
  int32_t attributeCount_;
  map_range_t range_;
  map_range_t limits_;

  // Coordinate cursor.
  int32_t charsRemaining_, coordPerLine_, attrPerLine_, coordWidth_, attrWidth_, column_, valuesLeft_;

  int32_t kind_;
  int32_t cartesian_;

  // French attribute words and the pairs of the element being read.
  std::unique_ptr<twAssocArray<twString, int32_t>> frenchCodes_;
  int32_t frenchPairs_[4];

  // DXF tables and entity state.
  int32_t dxfGroups_[351];
  int32_t dxfNameIndex_[256];
  std::unique_ptr<twInfArray<dxf_layer_t>> dxfLayers_;
  int32_t dxfLayerCount_;
  std::unique_ptr<std::unordered_map<std::string, int32_t>> dxfLayerIndex_;
  int32_t dxfLine_, dxfPolyline_, dxfPoint_, dxfArc_, dxfTrueArc_, dxfClosed_;
  std::unique_ptr<float[]> dxfPending_;
  int32_t dxfPendingIndex_, dxfPendingCount_;
  int32_t dxfPair_[2];

  std::unique_ptr<albers> albers_;
  std::unique_ptr<lambert> lambert_;
  utm_convert utm_;
};

#endif
