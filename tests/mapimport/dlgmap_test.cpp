// The reader's kinds, its line and field machinery, and the DLG and French
// text forms.
#include "mapimport/dlgmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

#include "tests/mapimport/fixtures.h"
#include "tests/mapimport/maptest.h"
#include "twClib/twerror.h"

namespace {

using fixtures::Record;
using maptest::Map;
using maptest::ReadMap;
using maptest::WriteFixture;

// Radians per degree; expected angles are written in degrees and multiplied by it to match the
// radians the reader returns.
constexpr double kDeg = 0.0174532925199433;
// The largest finite float, as a double: a cleared range for a Cartesian map starts at plus or
// minus this value.
constexpr double kFloatMax = 3.4028234663852886e38;
// A cleared range for a spherical map starts at plus or minus two pi instead.
constexpr double kTwoPi = 6.283185307179586;

// One row of the detection table; kind and cartesian are checked only when raises is 0, because a
// refused file leaves no map to inspect.
struct KindCase {
  const char* name;
  std::string bytes;
  int kind;   // expected kind (when no error)
  int raises; // expected dlgmap_Alloc line, 0 for none
  int cartesian;
};

TEST(DlgMapKinds, DetectionTable) {
  const std::string a[4] = {"1.0", "0.0", "0.0", "0.0"};
  const KindCase cases[] = {
      {"seven bytes", "abcdefg", -1, 0, 0},
      {"headerless binary", fixtures::Kind0({{1, 2, 3, 4}}), 0, 0, 0},
      {"cache floats", fixtures::Cache(1, {{1, 2}}, {{}}), 1, 0, 1},
      {"cache doubles", fixtures::Cache(2, {{1, 2}}, {{}}), 2, 0, 1},
      {"cache counts", fixtures::Cache(3, {{1, 2}}, {{}}, "{NEWMAP}", false), 3, 0, 0},
      {"cache of kind 5", fixtures::Cache(5, {{1, 2}}, {{}}), 0, 155, 0},
      {"unfinished cache", fixtures::Cache(1, {{1, 2}}, {{}}, "{TMPMAP}"), 0, 155, 0},
      {"DLG", fixtures::DlgStandard(), 4, 0, 1},
      {"DLG degrees", fixtures::DlgWithLines(8, a, fixtures::DlgLine({1, 2}), 1), 4, 0, 0},
      {"French $$$$C", fixtures::FrenchCartesian(), 5, 0, 1},
      {"French * --", fixtures::FrenchSpherical({600, 2400, 601, 2401, 602, 2402, 603, 2403}), 5, 0, 0},
      {"DXF", fixtures::Dxf(), 7, 0, 1},
      {"DLG reference code 1", fixtures::DlgStandard(1), 0, 155, 0},
      {"DLG with two categories", fixtures::DlgStandard(7, "1.0", 2), 0, 155, 0},
      {"plain text", "hello\nworld\n", 0, 155, 0},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    Map m;
    // ReadMap returns the dlgmap_Alloc line it caught, or 0 when the map was read.
    const int line = ReadMap(WriteFixture("kind", c.bytes), &m);
    EXPECT_EQ(line, c.raises);
    if (c.raises == 0) {
      EXPECT_EQ(m.kind, c.kind);
      EXPECT_EQ(m.cartesian, c.cartesian);
    }
  }
}

// A file shorter than eight bytes and a path that does not exist both yield a reader whose stream
// has failed; neither constructor throws, so the state must be checked after construction.
TEST(DlgMapKinds, ShortFileIsBuiltFailedWithoutRaising) {
  dlg_file f(WriteFixture("short", "1234567").c_str());
  EXPECT_EQ(f.GetMapKind(), -1);
  EXPECT_NE(f.GetStreamState(), 0);
  dlg_file missing(maptest::TempPath("absent").c_str());
  EXPECT_NE(missing.GetStreamState(), 0);
}

// The sixth character only decides the flag: the header still identifies kind 5, and the map is
// then not Cartesian.
TEST(DlgMapKinds, FrenchFirstLineSixthCharacter) {
  // " $$$$" with another sixth character leaves the flag to the header.
  std::string s = fixtures::FrenchCartesian();
  s[5] = 'X';
  Map m;
  ASSERT_EQ(ReadMap(WriteFixture("french", s), &m), 0);
  EXPECT_EQ(m.kind, 5);
  EXPECT_EQ(m.cartesian, 0);
}

// A short-form DLG whose first "segment" is not a line record: the reader
// stands at that record after construction, so the lines below can be read
// one by one.
std::string LinesAfterHeader(const std::string& lines) {
  // Four 81-byte header records; the stream stays at the fourth, so the text passed in is read
  // afterwards one read_line call at a time.
  return Record({{7, 12, "9"}}, "") + Record({}) + Record({}) + Record({{7, 12, "9"}, {19, 24, "0"}}) + lines;
}

// The steps trace read_line. "abc\r\n" loses its carriage return and has length 3. 255 characters
// fit whole. An empty line has length 0. 256 characters return state 2 with length 0, and the one
// character left over comes back as its own line. "last" without a newline still reads, and the
// next call returns 6.
TEST(DlgMapLines, PaddingCarriageReturnsAndLongLines) {
  const std::string l255(255, 'x'), l256(256, 'y');
  dlg_file f(WriteFixture("lines", LinesAfterHeader("abc\r\n" + l255 + "\n\n" + l256 + "\nz\nlast")).c_str());
  ASSERT_EQ(f.GetStreamState(), 0);
  // Room for a field of up to 80 columns plus its terminator.
  char text[82];
  struct Step {
    int state;  // read_line's result
    int length; // line length after it
    const char* columns;
  } steps[] = {
      {0, 3, "abc  "}, {0, 255, "xxxxx"}, {0, 0, "     "}, {2, 0, nullptr},
      {0, 1, "y    "}, {0, 1, "z    "},   {0, 4, "last "}, {6, 0, nullptr},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(f.read_line(), s.state);
    EXPECT_EQ(f.GetLineLength(), s.length);
    if (s.columns) {
      // Columns past the end of the line come back as spaces, so "abc" reads as "abc  ".
      f.get_field(1, 5, text);
      EXPECT_STREQ(text, s.columns);
      f.get_field(76, 80, text);
      // Columns 76 to 80 are checked as blank only on lines shorter than 76; the 255-character
      // line fills them.
      if (s.length < 76) {
        EXPECT_STREQ(text, "     ");
      }
    }
  }
}

TEST(DlgMapLines, FieldsFollowStreamExtractionInAnyLocale) {
  struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The comma locale is global only while the reader is being built, so a stream that took the
  // global locale at that point would read decimals with a comma.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  dlg_file f(WriteFixture("fields", LinesAfterHeader("  12.5,7    0.1E+010.0   abc  -42\n")).c_str());
  std::locale::global(saved);
  ASSERT_EQ(f.read_line(), 0);
  double d;
  int32_t i;
  char t[16];
  // "  12.5,7" yields 12.5 and 0: extraction stops at the comma, and the rest of the field is
  // ignored.
  EXPECT_EQ(f.get_field(1, 8, &d), 0);
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(f.get_field(9, 20, &d), 0);
  EXPECT_EQ(d, 1e9); // "0.1E+010": the field runs into the next one, as extraction reads it
  // A field holding no number returns -1 and sets the output to 0.
  EXPECT_EQ(f.get_field(23, 28, &d), -1);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(f.get_field(29, 33, &i), 0);
  EXPECT_EQ(i, -42);
  // A range whose first column is after its last, or that runs past column 80, is refused with -1.
  EXPECT_EQ(f.get_field(5, 4, &i), -1);
  EXPECT_EQ(f.get_field(1, 81, &i), -1);
  EXPECT_EQ(f.get_field(3, 6, t), 0);
  EXPECT_STREQ(t, "12.5");
}

// Clearing sets north and east to the lowest value and south and west to the highest, so the first
// point read replaces all four. In the union, 1 and 3 give north 3, -1 and 0 give south -1, 2 and
// 1 give east 2, and -2 and -5 give west -5.
TEST(DlgMapRanges, EmptyRangesAndUnion) {
  dlg_file cart(WriteFixture("cart", fixtures::DlgShort()).c_str());
  dlg_file sph(WriteFixture("sph", fixtures::Kind0({{1, 2}})).c_str());
  map_range_t r;
  cart.clear_map_ranges(r);
  EXPECT_EQ(r.north, -kFloatMax);
  EXPECT_EQ(r.south, kFloatMax);
  EXPECT_EQ(r.east, -kFloatMax);
  EXPECT_EQ(r.west, kFloatMax);
  sph.clear_map_ranges(r);
  EXPECT_EQ(r.north, -kTwoPi);
  EXPECT_EQ(r.south, kTwoPi);
  const map_range_t u = sph.best_Map_Range({1, -1, 2, -2}, {3, 0, 1, -5});
  EXPECT_EQ(u.north, 3);
  EXPECT_EQ(u.south, -1);
  EXPECT_EQ(u.east, 2);
  EXPECT_EQ(u.west, -5);
}

// Points are flat x, y pairs; the default tolerance of 0 demands exact equality.
void ExpectPoints(const maptest::Segment& s, const std::vector<double>& xy, double tolerance = 0) {
  ASSERT_EQ(s.points.size(), xy.size());
  for (std::size_t i = 0; i < xy.size(); ++i) EXPECT_NEAR(s.points[i], xy[i], tolerance) << i;
}

// Both line endings must give the same map. Three line records are counted, but the map holds only
// two segments.
TEST(DlgMapDlg, StandardHeaderNodesAreasAndLines) {
  for (bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CRLF" : "LF");
    std::string text = fixtures::DlgStandard();
    if (crlf) text = fixtures::Crlf(text);
    const std::string path = WriteFixture("dlg", text);
    Map m;
    ASSERT_EQ(ReadMap(path, &m), 0);
    EXPECT_EQ(m.lines, 3);
    ASSERT_EQ(m.segments.size(), 2u);
    ExpectPoints(m.segments[0], {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(m.segments[0].attributes, (std::vector<int32_t>{70, 2, 80, 3}));
    ExpectPoints(m.segments[1], {10, 20, 30, 40});
    EXPECT_TRUE(m.segments[1].attributes.empty());
    // The y values 2, 4, 6, 20 and 40 give north 40 and south 2; the x values 1, 3, 5, 10 and 30
    // give east 30 and west 1.
    EXPECT_EQ(m.range.north, 40);
    EXPECT_EQ(m.range.south, 2);
    EXPECT_EQ(m.range.east, 30);
    EXPECT_EQ(m.range.west, 1);
    // Three line records, then the end of the file.
    EXPECT_EQ(m.codes, (std::vector<int32_t>{0, 0, 0, -1}));
    dlg_file f(path.c_str());
    // Twelve header lines are kept, and the first is padded with spaces to 80 characters.
    EXPECT_EQ(f.GetHeaderLineCount(), 12);
    EXPECT_EQ(std::string(f.GetHeaderLine(0)), "TEST DLG FILE" + std::string(67, ' '));
  }
}

TEST(DlgMapDlg, HeaderLinesPastTheTableAreReadNotKept) {
  std::string s = fixtures::DlgStandard();
  // Record 4 claims 600 control points; they follow record 10.
  s.replace(3 * 81, 81, Record({{7, 12, "7"}, {13, 18, "12"}, {55, 60, "600"}, {61, 66, "1"}}));
  std::string controls;
  // 599 extra records, which with the one record already in the table make up the 600 claimed
  // control points.
  for (int i = 0; i < 599; ++i) controls += Record({}, "CONTROL POINT " + std::to_string(i + 2));
  // Byte 10 * 81 is where the eleventh record begins, so the extra records follow the tenth.
  s.insert(10 * 81, controls);
  const std::string path = WriteFixture("controls", s);
  Map m;
  ASSERT_EQ(ReadMap(path, &m), 0);
  EXPECT_EQ(m.segments.size(), 2u);
  dlg_file f(path.c_str());
  // 12 + 599 = 611 header lines are read, but only 512 are kept. Index 511 is the last, and 512
  // returns null, while both segments are still found after the header.
  EXPECT_EQ(f.GetHeaderLineCount(), 512);
  EXPECT_NE(f.GetHeaderLine(511), nullptr);
  EXPECT_EQ(f.GetHeaderLine(512), nullptr);
}

TEST(DlgMapDlg, ShortFormAndLineRecordLimits) {
  Map m;
  ASSERT_EQ(ReadMap(WriteFixture("short", fixtures::DlgShort()), &m), 0);
  EXPECT_EQ(m.lines, 2);
  ASSERT_EQ(m.segments.size(), 2u);
  ExpectPoints(m.segments[1], {-5, 5, 5, -5, 7, 7});
  EXPECT_EQ(m.segments[1].attributes, (std::vector<int32_t>{3, 4}));

  // A record that is no line record ends the scan: the range covers what
  // came before it.
  const std::string a[4] = {"1.0", "0.0", "0.0", "0.0"};
  const std::string body =
      fixtures::DlgLine({0, 0, 1, 1}) + Record({}, "X NOT A LINE") + fixtures::DlgLine({50, 50, 60, 60});
  Map cut;
  // Only the first line's points (0,0) and (1,1) reach the range, so north and east are both 1.
  // The record that is not a line record returns code -2.
  ASSERT_EQ(ReadMap(WriteFixture("cut", fixtures::DlgWithLines(7, a, body, 2)), &cut), 0);
  EXPECT_EQ(cut.range.north, 1);
  EXPECT_EQ(cut.range.east, 1);
  ASSERT_GE(cut.codes.size(), 2u);
  EXPECT_EQ(cut.codes[1], -2);

  // A point count above 10000 is no line record either.
  const std::string big =
      Record({{43, 48, "10001"}, {49, 54, "0"}}, "L     1") + "         1.0         2.0\n";
  Map over;
  ASSERT_EQ(ReadMap(WriteFixture("over", fixtures::DlgWithLines(7, a, big, 1)), &over), 0);
  EXPECT_TRUE(over.segments.empty());
  EXPECT_EQ(over.codes[0], -2);
}

TEST(DlgMapDlg, ReferenceSystemsAndOutOfDomainPoints) {
  // A1 = 1 (0.1D+01) with zero offsets leaves the coordinates unchanged before the inverse
  // projection.
  const std::string identity[4] = {"0.1D+01", "0.0", "0.0", "0.0"};
  // UTM zone 17 whatever zone the header gives; the middle point lies beyond
  // the projection's reach and is dropped.
  Map utm;
  ASSERT_EQ(ReadMap(WriteFixture("utm", fixtures::DlgWithLines(
                                            0, identity,
                                            fixtures::DlgLine({500000, 0, 1800000, 4e6, 500000, 1e5}), 1)),
                    &utm),
            0);
  ASSERT_EQ(utm.segments.size(), 1u);
  ASSERT_EQ(utm.segments[0].points.size(), 4u);
  EXPECT_DOUBLE_EQ(utm.segments[0].points[0], -81 * kDeg);
  // Easting 500000 on the central meridian gives -81 degrees, and northing 0 gives latitude 0
  // exactly. The point at 1800000 is dropped, so four values remain.
  EXPECT_EQ(utm.segments[0].points[1], 0.0);
  EXPECT_EQ(utm.cartesian, 0);

  Map aea;
  ASSERT_EQ(ReadMap(WriteFixture("aea", fixtures::DlgWithLines(
                                            3, identity, fixtures::DlgLine({0, 0, 0, -3e7, 0, 1e6}), 1)),
                    &aea),
            0);
  ASSERT_EQ(aea.segments.size(), 1u);
  ASSERT_EQ(aea.segments[0].points.size(), 4u);
  // 0.1047197551196598 is 6 degrees in radians, the Albers central meridian, reached at x = 0; the
  // point at y = -3e7 is dropped.
  EXPECT_EQ(aea.segments[0].points[0], 0.1047197551196598);
  EXPECT_EQ(aea.segments[0].points[2], 0.1047197551196598);

  // Degrees, with A1 = 2 and offsets A3 = 1, A4 = -1 written with D exponents.
  const std::string scaled[4] = {"0.2D+01", "0.0D+00", "0.1D+01", "-0.1D+01"};
  Map deg;
  ASSERT_EQ(
      ReadMap(WriteFixture("deg", fixtures::DlgWithLines(8, scaled, fixtures::DlgLine({10, 20}), 1)), &deg),
      0);
  ASSERT_EQ(deg.segments.size(), 1u);
  // x' = 2 * 10 + 1 = 21 and y' = 2 * 20 - 1 = 39, both in degrees, returned in radians.
  ExpectPoints(deg.segments[0], {21 * kDeg, 39 * kDeg}, 1e-15);
}

TEST(DlgMapDlg, RefusedHeaders) {
  const std::string blankCode = [] {
    std::string s = fixtures::DlgStandard();
    const std::size_t r4 = 3 * 81;
    // Bytes 6 to 11 of record 4 are columns 7 to 12, the code field; blanking them leaves no code.
    s.replace(r4 + 6, 6, "      ");
    return s;
  }();
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"code 1", fixtures::DlgStandard(1)},
      {"code 4", fixtures::DlgStandard(4)},
      {"two categories", fixtures::DlgStandard(7, "1.0", 2)},
      {"no code", blankCode},
      {"three records", fixtures::DlgStandard().substr(0, 3 * 81)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Map m;
    EXPECT_EQ(ReadMap(WriteFixture("refused", c.text), &m), 155);
  }
}

TEST(DlgMapFrench, CartesianHeaderFilSumsAndAttributes) {
  const std::string path = WriteFixture("fr", fixtures::FrenchCartesian());
  Map m;
  ASSERT_EQ(ReadMap(path, &m), 0);
  // Six segments are read, although the FIL blocks account for only three lines.
  EXPECT_EQ(m.lines, 3); // 2 + 1 from the two FIL blocks
  ASSERT_EQ(m.segments.size(), 6u);
  ExpectPoints(m.segments[0], {1300, 2000, 2800, 4000});
  const std::vector<std::vector<int32_t>> attributes = {{1, 101}, {2, 200}, {3, 205}, {0, 101}, {0, 0}};
  for (std::size_t i = 0; i < attributes.size(); ++i) EXPECT_EQ(m.segments[i].attributes, attributes[i]) << i;
  int32_t raw[4];
  // The expectation uses the four int32 values these 16 characters occupy in host byte order, so
  // it holds on either endianness.
  std::memcpy(raw, "123 4567ABCDEFGH", 16);
  EXPECT_EQ(m.segments[5].attributes, (std::vector<int32_t>{raw[0], raw[1], raw[2], raw[3]}));
  dlg_file f(path.c_str());
  EXPECT_EQ(f.GetHeaderLineCount(), 13);
  // The test checks only that the first description byte has its high bit set.
  EXPECT_NE(f.GetDescription()[0] & 0x80, 0);
}

TEST(DlgMapFrench, SphericalFormWithCoordinateSection) {
  Map m;
  const std::string path =
      WriteFixture("frs", fixtures::FrenchSpherical({600, 2428.6, 650, 2300, 500, 2100, 700, 2000}));
  ASSERT_EQ(ReadMap(path, &m), 0);
  EXPECT_EQ(m.cartesian, 0);
  EXPECT_EQ(m.lines, 2);
  ASSERT_EQ(m.segments.size(), 2u);
  // x = 600 km lies on the central meridian.
  EXPECT_DOUBLE_EQ(m.segments[0].points[0], 0.040792 - 0.007 * kDeg);
  // Within France, in radians.
  EXPECT_GT(m.range.south, 41 * kDeg);
  EXPECT_LT(m.range.north, 52 * kDeg);
  EXPECT_GT(m.range.west, -5 * kDeg);
  EXPECT_LT(m.range.east, 10 * kDeg);
  dlg_file f(path.c_str());
  // The spherical form keeps 22 header lines, against 13 for the Cartesian fixture.
  EXPECT_EQ(f.GetHeaderLineCount(), 22);
}

TEST(DlgMapFrench, BadElementHeaderAndMissingFil) {
  // The reader prints its format error to standard output, which is captured so its text can be
  // checked.
  testing::internal::CaptureStdout();
  Map bad;
  const int line = ReadMap(WriteFixture("frbad", fixtures::FrenchBadElement()), &bad);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(line, 148);
  EXPECT_EQ(out.substr(0, 2), "\n\n");
  EXPECT_NE(out.find("Failure in dlgmap.  Expected a French_ascii file format\n"
                     "Expected a field ELEMENT NUMERO as a segment list header\n FOUND #XXELEMENT NUMERO"),
            std::string::npos);
  Map none;
  // Without a FIL block, no lines are counted, yet one segment is still read.
  ASSERT_EQ(ReadMap(WriteFixture("frnofil", fixtures::FrenchNoFil()), &none), 0);
  EXPECT_EQ(none.lines, 0);
  EXPECT_EQ(none.segments.size(), 1u);
}

} // namespace
