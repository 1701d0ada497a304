// Small hand-made map files of every kind, shared by the tests, the damaged-
// file table and the fuzzing corpus.
#ifndef TESTS_MAPIMPORT_FIXTURES_H
#define TESTS_MAPIMPORT_FIXTURES_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixtures {

// One 80-column record: each value right-justified in its 1-based columns.
struct Field {
  int first, last;
  std::string value;
};
std::string Record(std::initializer_list<Field> fields, const std::string& start = "");

// Replaces every "\n" by "\r\n".
std::string Crlf(const std::string& text);

// DLG: standard header, reference code 7 (cartesian), "D" exponents, one
// control point, two nodes (13 and 0 list elements), one area with attribute
// codes, three line records (3 points with 2 attribute pairs; 2 points on two
// records; 0 points with 1 pair).
std::string DlgStandard(int code = 7, const std::string& a1 = "0.1D+01", int categories = 1);
// DLG short form (code 9) with two line records.
std::string DlgShort();
// A DLG body (after the category record) is made of these.
std::string DlgLine(const std::vector<double>& xy, const std::vector<int>& attributes = {});
// A code-7 header with A1..A4 given, then the lines.
std::string DlgWithLines(int code, const std::string a[4], const std::string& lines, int count);

// French ASCII: cartesian " $$$$C" form with two FIL blocks (2 + 1 elements);
// spherical " * --" form with a COORD section, coordinates in km.
std::string FrenchCartesian();
std::string FrenchSpherical(const std::vector<double>& kmPairs);
std::string FrenchBadElement();
std::string FrenchNoFil();

// DXF (R12 style): header variable, layer table with colours 3 and -3, and
// LINE, POINT, closed POLYLINE, CIRCLE, two ARCs, an INSERT, EOF.
std::string Dxf(const char* variable = "$CARTESIAN");
// A closed POLYLINE with n vertices on a circle.
std::string DxfPolyline(int n, bool closed);

// Binary: the headerless segment file (degrees) and the cache.
std::string Kind0(const std::vector<std::vector<float>>& segments);
std::string Cache(int kind, const std::vector<std::vector<double>>& segments,
                  const std::vector<std::vector<int32_t>>& attributes, const char* magic = "{NEWMAP}",
                  bool cartesian = true);

} // namespace fixtures

#endif
