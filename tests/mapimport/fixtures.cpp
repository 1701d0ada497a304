/*
 * Builds small map files of several formats as in-memory strings for the tests and the fuzzing
 * corpus; nothing here touches the disk. The DLG builders stack 80-column records made by Record:
 * Header4's four records first, then node, area and line records, the line records mostly from
 * DlgLine. The French builders join header lines, FIL blocks and element blocks. The DXF builders
 * chain group-code/value pairs from Pair. Kind0 and Cache write big-endian binary through the tw
 * byte-order helpers, and Cache puts an EncodeHeader-encoded header first.
 */
#include "tests/mapimport/fixtures.h"

#include <cstdio>
#include <cstring>

#include "mapimport/mapcache.h"
#include "twClib/twbyteorder.h"

namespace fixtures {

// Starts from 80 blanks with start at column 1, so fields written later overwrite start where they
// overlap. Each value is cut to its field's width and right-justified so its last character lands
// in 1-based column last: {7, 12, "17"} puts '1' and '7' in columns 11 and 12. Replacing exactly
// v.size() characters keeps the record 80 long.
std::string Record(std::initializer_list<Field> fields, const std::string& start) {
  std::string r(80, ' ');
  r.replace(0, start.size(), start);
  for (const Field& f : fields) {
    const int width = f.last - f.first + 1;
    std::string v = f.value.substr(0, width);
    r.replace(f.last - v.size(), v.size(), v);
  }
  return r + "\n";
}

// Every newline gets a carriage return before it, whatever precedes it, so text that already has
// "\r\n" comes out with "\r\r\n".
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

namespace {
// %.17g prints enough significant digits for the text to read back as the same double, so 0.1 is
// written as 0.10000000000000001 while 1 stays "1".
std::string Num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Three placeholder records, then the fourth header record with fields in columns 7-12 (code),
// 13-18 (zone), 19-24 (lines), 55-60 (controls) and 61-66 (categories); lines defaults to 0 and
// only DlgShort sets it.
std::string Header4(int code, int zone, int controls, int categories, int lines = 0) {
  std::string h = Record({}, "TEST DLG FILE") + Record({}, "RECORD 2") + Record({}, "RECORD 3");
  h += Record({{7, 12, std::to_string(code)},
               {13, 18, std::to_string(zone)},
               {19, 24, std::to_string(lines)},
               {55, 60, std::to_string(controls)},
               {61, 66, std::to_string(categories)}});
  return h;
}
} // namespace

// Every line record is labelled "L     1", with the point count (xy.size() / 2) in columns 43-48
// and the attribute pair count in columns 49-54, followed by the coordinate records and then the
// attribute records.
std::string DlgLine(const std::vector<double>& xy, const std::vector<int>& attributes) {
  std::string s = Record(
      {{43, 48, std::to_string(xy.size() / 2)}, {49, 54, std::to_string(attributes.size() / 2)}}, "L     1");
  // Three pairs (six values of width 12) to a record, as DLG writes them.
  std::string line;
  for (std::size_t i = 0; i < xy.size(); ++i) {
    std::string v = Num(xy[i]);
    // Each coordinate is right-justified in 12 characters; a text of 12 or more characters gets
    // one leading blank instead, so neighbouring values stay apart.
    line += std::string(v.size() < 12 ? 12 - v.size() : 1, ' ') + v;
    // A record is flushed after every sixth value and after the last one, so 7 values make records
    // of 6 and 1, and an empty xy writes no coordinate record.
    if (i % 6 == 5 || i + 1 == xy.size()) {
      s += line + "\n";
      line.clear();
    }
  }
  // line is empty again here because the coordinate loop always flushes after its last value.
  // Attribute values take 6 columns each, twelve to a record.
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    std::string v = std::to_string(attributes[i]);
    line += std::string(6 - v.size(), ' ') + v;
    if (i % 12 == 11 || i + 1 == attributes.size()) {
      s += line + "\n";
      line.clear();
    }
  }
  return s;
}

// Header4 with zone 17, one control point and one category, placeholder records 5 to 9, then
// A1..A4 from a in 18-column fields ending at columns 18, 36, 54 and 72; the caller's line records
// are appended unchanged after the category record.
std::string DlgWithLines(int code, const std::string a[4], const std::string& lines, int count) {
  std::string s = Header4(code, 17, 1, 1);
  for (int r = 5; r <= 9; ++r) s += Record({}, "RECORD " + std::to_string(r));
  s += Record({{1, 18, a[0]}, {19, 36, a[1]}, {37, 54, a[2]}, {55, 72, a[3]}});
  s += Record({}, "CONTROL POINT");
  // count goes into columns 63-68, the field that holds 3 for DlgStandard's three line records;
  // columns 31-36 and 47-52 are 0 because no node or area records follow here.
  s += Record({{31, 36, "0"}, {47, 52, "0"}, {63, 68, std::to_string(count)}}, "CATEGORY");
  return s + lines;
}

std::string DlgStandard(int code, const std::string& a1, int categories) {
  std::string s = Header4(code, 12, 1, categories);
  for (int r = 5; r <= 9; ++r) s += Record({}, "RECORD " + std::to_string(r));
  // a1 fills the first 18-column field; the other three are fixed, the second one written with a D
  // exponent.
  s += Record({{1, 18, a1}, {19, 36, "0.0D+00"}, {37, 54, "0.0"}, {55, 72, "0.0"}});
  s += Record({}, "CONTROL POINT 1");
  s += Record({{31, 36, "2"}, {47, 52, "1"}, {63, 68, "3"}}, "CATEGORY");
  // The count of 13 in columns 37-42 matches the 13 list elements on the next two records, twelve
  // on the first and one on the second.
  s += Record({{37, 42, "13"}}, "N     1");
  s += Record({}, "     1     2     3     4     5     6     7     8     9    10    11    12");
  s += Record({}, "    13");
  s += Record({{37, 42, "0"}}, "N     2");
  // This area record announces 1 element (columns 37-42) and 2 attribute pairs (columns 49-54),
  // which the next two records supply.
  s += Record({{37, 42, "1"}, {49, 54, "2"}}, "A     1");
  s += Record({}, "     1");
  s += Record({}, "   100     1   100     2");
  s += DlgLine({1, 2, 3, 4, 5, 6}, {70, 2, 80, 3});
  // Written by hand so the two points span two records with different widths: two 12-column
  // fields, then 8-column fields with trailing blanks.
  s += Record({{43, 48, "2"}, {49, 54, "0"}}, "L     2");
  s += "         10.         20.\n    30.0     40.0       \n";
  // A line with no points: only its record and one attribute pair.
  s += DlgLine({}, {1, 5});
  return s;
}

std::string DlgShort() {
  // Code 9 with 2 in the lines field and zero zone, controls and categories; no records 5 to 9 and
  // no category record come between the header and the two line records.
  std::string s = Header4(9, 0, 0, 0, 2);
  s += DlgLine({0, 0, 10, 10});
  s += DlgLine({-5, 5, 5, -5, 7, 7}, {3, 4});
  return s;
}

namespace {
// An element block: the marker line, the description line, the pair count as a 5-wide integer,
// then the values as %9.3f, eight (four pairs) to a line, so 600.0 is written as "  600.000".
std::string FrenchElement(const std::string& description, const std::vector<double>& pairs) {
  std::string s = "  ELEMENT NUMERO\n" + description + "\n";
  char b[32];
  std::snprintf(b, sizeof b, "%5d\n", static_cast<int>(pairs.size() / 2));
  s += b;
  std::string line;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    std::snprintf(b, sizeof b, "%9.3f", pairs[i]);
    line += b;
    if (i % 8 == 7 || i + 1 == pairs.size()) {
      s += line + "\n";
      line.clear();
    }
  }
  return s;
}

// A FIL block opening: marker line, FIL line and the element count right-justified in 5 columns.
std::string FilBlock(int count) {
  char b[32];
  std::snprintf(b, sizeof b, "%5d\n", count);
  return std::string(" * BLOCK\n  FIL\n") + b;
}
} // namespace

// Each description below is 19 characters, a word in columns 3-10 and another in columns 12-19,
// after eleven header lines and the two opening lines.
std::string FrenchCartesian() {
  std::string s = " $$$$C CARTE\n SECOND\n";
  for (int i = 0; i < 6; ++i) s += " HEADER A" + std::to_string(i) + "\n";
  for (int i = 0; i < 5; ++i) s += " HEADER B" + std::to_string(i) + "\n";
  s += FilBlock(2);
  s += FrenchElement("  VILLE    xxxxxxxx", {1.5, 2.0, 3.0, 4.0});
  s += FrenchElement("  RIVIERE  nat12345", {1.0, 1.0, 2.0, 2.0, 3.0, 1.0});
  s += FilBlock(1);
  s += FrenchElement("  ROUTENAT rn12    ", {0.5, 0.5, 0.25, 0.75});
  s += FrenchElement("  N0012345 towncode", {1.0, 2.0, 1.0, 3.0});
  s += FrenchElement("  FOOBAR   BARFOO  ", {2.0, 2.0, 2.5, 2.5});
  s += FrenchElement("  1234567X ABCDEFGH", {0.0, 0.0, 0.2, 0.2});
  return s;
}

std::string FrenchSpherical(const std::vector<double>& km) {
  std::string s = " * -- CARTE FRANCE\n";
  for (int i = 0; i < 5; ++i) s += " HEADER A" + std::to_string(i) + "\n";
  s += "  COORDONNEES LAMBERT\n";
  for (int i = 0; i < 3; ++i) s += " COORD " + std::to_string(i) + "\n";
  s += "   99 SYSTEME\n";
  for (int i = 0; i < 6; ++i) s += " HEADER C" + std::to_string(i) + "\n";
  for (int i = 0; i < 5; ++i) s += " HEADER D" + std::to_string(i) + "\n";
  s += FilBlock(2);
  // half is the first element's share of km, rounded down to whole pairs of points: 8 values give
  // 4, so each element gets two pairs; 6 values give 2, leaving 4 for the second element.
  const std::size_t half = (km.size() / 4) * 2;
  s += FrenchElement("  AUTRE    frontier", std::vector<double>(km.begin(), km.begin() + half));
  s += FrenchElement("  VILLE    ", std::vector<double>(km.begin() + half, km.end()));
  return s;
}

std::string FrenchBadElement() {
  std::string s = FrenchCartesian();
  // rfind picks the last element marker, so only the final ("1234567X") element is damaged and the
  // five before it are untouched; 16 is the marker's length, so the text keeps its size.
  const std::string::size_type p = s.rfind("  ELEMENT NUMERO");
  s.replace(p, 16, "XXELEMENT NUMERO");
  return s;
}

// A " * --" file with eleven header lines and one element, but no FIL block and no COORDONNEES
// section.
std::string FrenchNoFil() {
  std::string s = " * -- CARTE\n";
  for (int i = 0; i < 11; ++i) s += " HEADER\n";
  s += FrenchElement("  AUTRE    ", {600.0, 2400.0, 610.0, 2410.0});
  return s;
}

namespace {
// A DXF group: the code right-justified in 3 characters on one line and the value on the next, so
// Pair(0, "EOF") is "  0\nEOF\n".
std::string Pair(int code, const std::string& value) {
  char b[16];
  std::snprintf(b, sizeof b, "%3d\n", code);
  return b + value + "\n";
}
} // namespace

std::string Dxf(const char* variable) {
  std::string s;
  s += Pair(0, "SECTION") + Pair(2, "HEADER") + Pair(9, "$ACADVER") + Pair(1, "AC1009");
  s += Pair(9, "$CECOLOR") + Pair(62, "256");
  // A null variable leaves only $ACADVER and $CECOLOR in the header.
  if (variable) s += Pair(9, variable) + Pair(70, "0");
  s += Pair(0, "ENDSEC");
  // The layer table's 70 group says 2 entries: COAST with colour 3 and RIVERS with colour -3.
  s += Pair(0, "SECTION") + Pair(2, "TABLES") + Pair(0, "TABLE") + Pair(2, "LAYER") + Pair(70, "2");
  s += Pair(0, "LAYER") + Pair(2, "COAST") + Pair(70, "0") + Pair(62, "3") + Pair(6, "CONTINUOUS");
  s += Pair(0, "LAYER") + Pair(2, "RIVERS") + Pair(70, "0") + Pair(62, "-3") + Pair(6, "CONTINUOUS");
  s += Pair(0, "ENDTAB") + Pair(0, "ENDSEC");
  s += Pair(0, "SECTION") + Pair(2, "ENTITIES");
  s += Pair(0, "LINE") + Pair(8, "COAST") + Pair(10, "1.0") + Pair(20, "2.0") + Pair(30, "0.0") +
       Pair(11, "3.0") + Pair(21, "4.0") + Pair(31, "0.0");
  // The POINT is on layer "0", which the table does not list, and carries its own colour 7.
  s +=
      Pair(0, "POINT") + Pair(8, "0") + Pair(62, "7") + Pair(10, "10.0") + Pair(20, "20.0") + Pair(30, "0.0");
  // 66 set to 1 announces VERTEX entities up to SEQEND and 70 set to 1 marks it closed; its first
  // vertex is on RIVERS though the polyline is on COAST.
  s += Pair(0, "POLYLINE") + Pair(8, "COAST") + Pair(66, "1") + Pair(10, "0.0") + Pair(20, "0.0") +
       Pair(30, "0.0") + Pair(70, "1");
  s += Pair(0, "VERTEX") + Pair(8, "RIVERS") + Pair(10, "0.0") + Pair(20, "0.0") + Pair(30, "0.0");
  s += Pair(0, "VERTEX") + Pair(8, "COAST") + Pair(10, "1.0") + Pair(20, "0.0") + Pair(30, "0.0");
  s += Pair(0, "VERTEX") + Pair(8, "COAST") + Pair(10, "1.0") + Pair(20, "1.0") + Pair(30, "0.0");
  s += Pair(0, "SEQEND") + Pair(8, "COAST");
  s += Pair(0, "CIRCLE") + Pair(8, "COAST") + Pair(10, "5.0") + Pair(20, "5.0") + Pair(30, "0.0") +
       Pair(40, "2.0");
  s += Pair(0, "ARC") + Pair(8, "COAST") + Pair(10, "0.0") + Pair(20, "0.0") + Pair(30, "0.0") +
       Pair(40, "1.0") + Pair(50, "0.0") + Pair(51, "90.0");
  // This ARC has a colour but no layer group, and runs from 350 to 10 degrees, across 0.
  s += Pair(0, "ARC") + Pair(62, "1") + Pair(10, "0.0") + Pair(20, "0.0") + Pair(30, "0.0") +
       Pair(40, "1.0") + Pair(50, "350.0") + Pair(51, "10.0");
  // No BLOCKS section in this text defines BLK.
  s += Pair(0, "INSERT") + Pair(8, "0") + Pair(2, "BLK") + Pair(10, "0.0") + Pair(20, "0.0");
  s += Pair(0, "ENDSEC") + Pair(0, "EOF");
  return s;
}

// Only an ENTITIES section, with no header or tables; closed writes group 70 as 1 or 0.
std::string DxfPolyline(int n, bool closed) {
  std::string s = Pair(0, "SECTION") + Pair(2, "ENTITIES");
  s += Pair(0, "POLYLINE") + Pair(8, "0") + Pair(66, "1") + Pair(70, closed ? "1" : "0");
  char b[64];
  for (int i = 0; i < n; ++i) {
    s += Pair(0, "VERTEX") + Pair(8, "0");
    // Vertex i gets x "i.5" and y from "%d.25" of -i, so vertex 0 is (0.5, 0.25) and vertex 3 is
    // (3.5, -3.25).
    std::snprintf(b, sizeof b, "%d.5", i);
    s += Pair(10, b);
    std::snprintf(b, sizeof b, "%d.25", -i);
    s += Pair(20, b);
  }
  s += Pair(0, "SEQEND") + Pair(0, "ENDSEC") + Pair(0, "EOF");
  return s;
}

// No header: each segment is its pair count as a big-endian 32-bit integer, then its values as
// big-endian 32-bit floats, so {{1, 2, 3, 4}, {5, 6}} makes 4+16+4+8 = 32 bytes.
std::string Kind0(const std::vector<std::vector<float>>& segments) {
  std::string s;
  unsigned char b[8];
  for (const auto& seg : segments) {
    tw::PutBE32(b, static_cast<uint32_t>(seg.size() / 2));
    s.append(reinterpret_cast<char*>(b), 4);
    for (float v : seg) {
      tw::PutBEF32(b, v);
      s.append(reinterpret_cast<char*>(b), 4);
    }
  }
  return s;
}

std::string Cache(int kind, const std::vector<std::vector<double>>& segments,
                  const std::vector<std::vector<int32_t>>& attributes, const char* magic, bool cartesian) {
  new_file_header_c h;
  // Zeroing first leaves every header byte not set below at 0, so equal arguments always give
  // equal bytes.
  std::memset(&h, 0, sizeof h);
  // Exactly 8 bytes of magic are copied; the tests also use "{TMPMAP}", the mark of an unfinished
  // cache.
  std::memcpy(h.magic, magic, 8);
  // Description byte 0 carries 0x80 for a cartesian map, and "fixture" starts after it.
  if (cartesian) h.description[0] = static_cast<char>(0x80);
  std::strcpy(h.description + 1, "fixture");
  h.kind = kind;
  h.north = 10;
  h.south = -10;
  h.east = 20;
  h.west = -20;
  h.segments = static_cast<int32_t>(segments.size());
  unsigned char hb[new_file_header_c::kSize];
  // The header goes out in its kSize-byte encoded form, 108 bytes in the tests' size checks.
  EncodeHeader(h, hb);
  std::string s(reinterpret_cast<char*>(hb), sizeof hb);
  unsigned char b[8];
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& seg = segments[i];
    // Segments past the end of attributes get none, so attributes may be shorter than segments.
    const auto& att = i < attributes.size() ? attributes[i] : std::vector<int32_t>();
    tw::PutBE32(b, static_cast<uint32_t>(seg.size() / 2));
    tw::PutBE32(b + 4, static_cast<uint32_t>(att.size() / 2));
    s.append(reinterpret_cast<char*>(b), 8);
    // Kind 3 keeps only the two counts, 8 bytes per segment, with no points or attributes.
    if (kind == 3) continue;
    for (double v : seg) {
      // Kind 1 stores each value as a 32-bit float and any other kind as a 64-bit double, so
      // points {1, 2, 3, 4} take 16 bytes in kind 1 and 32 in kind 2.
      if (kind == 1) {
        tw::PutBEF32(b, static_cast<float>(v));
        s.append(reinterpret_cast<char*>(b), 4);
      } else {
        tw::PutBEF64(b, v);
        s.append(reinterpret_cast<char*>(b), 8);
      }
    }
    for (int32_t v : att) {
      tw::PutBE32(b, static_cast<uint32_t>(v));
      s.append(reinterpret_cast<char*>(b), 4);
    }
  }
  return s;
}

} // namespace fixtures
