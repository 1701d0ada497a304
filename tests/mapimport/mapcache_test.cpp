// The binary map cache: common_file's output against an independent Python
// struct writer, round trips of every map kind, and the reader's binary kinds.
#include "mapimport/mapcache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "mapimport/dlgmap.h"
#include "tests/mapimport/fixtures.h"
#include "tests/mapimport/maptest.h"

namespace {

using maptest::Map;
using maptest::ReadMap;
using maptest::WriteFixture;

// Radians per degree; the kind-0 test expects each stored degree value times this.
constexpr double kDeg = 0.0174532925199433;

// Writes map's segments with common_file as a cache of the given kind.
std::string WriteCache(const Map& map, int kind, bool finish = true) {
  const std::string path = maptest::TempPath("cache.map");
  common_file out(path.c_str());
  EXPECT_EQ(out.GetStatus(), 0);
  new_file_header_c& h = out.Header();
  // The description is zeroed so bytes not set here cannot differ from the Python writer's output
  // compared at the end of the round-trip test.
  std::memset(h.description, 0, sizeof h.description);
  if (map.cartesian) h.description[0] = static_cast<char>(0x80);
  h.kind = kind;
  h.north = map.range.north;
  h.south = map.range.south;
  h.east = map.range.east;
  h.west = map.range.west;
  h.segments = static_cast<int32_t>(map.segments.size());
  EXPECT_EQ(out.write_new_file_header(), 0);
  for (const maptest::Segment& s : map.segments) {
    std::vector<double> d = s.points;
    // f holds float copies for kind 1, which stores 32-bit floats; a is a copy so the record can
    // point at it without touching map.
    std::vector<float> f(d.begin(), d.end());
    std::vector<int32_t> a = s.attributes;
    if (kind == 1) {
      segment_record_single_t r;
      r.point_count = static_cast<int32_t>(f.size() / 2);
      r.attribute_count = static_cast<int32_t>(a.size() / 2);
      r.points = f.data();
      r.attributes = a.data();
      EXPECT_EQ(out.write_line(r), 0);
    } else {
      segment_record_double_t r;
      r.point_count = static_cast<int32_t>(d.size() / 2);
      r.attribute_count = static_cast<int32_t>(a.size() / 2);
      r.points = d.data();
      r.attributes = a.data();
      EXPECT_EQ(out.write_line(r), 0);
      // The caller's record is left as it was.
      EXPECT_EQ(d, s.points);
    }
  }
  if (finish) {
    // Rewriting the header finishes the cache; without it the magic stays "{TMPMAP}" and ReadMap
    // refuses the file, as UnfinishedCacheIsRefused checks.
    EXPECT_EQ(out.rewrite_new_file_header(), 0);
  }
  return path;
}

// The same cache from Python's struct module.
std::string WriteCacheWithPython(const Map& map, int kind) {
  std::string text;
  char b[128];
  for (const maptest::Segment& s : map.segments) {
    // Each segment becomes "S pairs attributePairs" and then one value per line, so points {1, 2}
    // with attributes {7, 8} give "S 1 1\n1\n2\n7\n8\n"; %.17g keeps doubles exact.
    text += "S " + std::to_string(s.points.size() / 2) + " " + std::to_string(s.attributes.size() / 2) + "\n";
    for (double v : s.points) {
      std::snprintf(b, sizeof b, "%.17g\n", v);
      text += b;
    }
    for (int32_t v : s.attributes) text += std::to_string(v) + "\n";
  }
  const std::string segs = WriteFixture("segments.txt", text);
  const std::string path = maptest::TempPath("python.map");
  // The header values go on the command line between the output path and the segments file, hence
  // the blanks on both sides.
  std::snprintf(b, sizeof b, " %d %d %.17g %.17g %.17g %.17g ", kind, map.cartesian, map.range.north,
                map.range.south, map.range.east, map.range.west);
  int status = 0;
  maptest::Run("/usr/bin/python3 " + maptest::SourceDir() + "/cache_writer.py " + path + b + segs, &status);
  EXPECT_EQ(status, 0);
  return path;
}

TEST(MapCache, EveryKindRoundTripsAndMatchesPythonStruct) {
  const struct {
    const char* what;
    std::string text;
  } sources[] = {
      {"DLG", fixtures::DlgStandard()},
      {"DLG short form", fixtures::DlgShort()},
      {"French cartesian", fixtures::FrenchCartesian()},
      {"French spherical", fixtures::FrenchSpherical({600, 2428.6, 650, 2300, 500, 2100, 700, 2000})},
      {"DXF", fixtures::Dxf()},
      {"headerless binary", fixtures::Kind0({{1, 2, 3, 4}, {-10.5f, 45.25f}})},
  };
  for (const auto& src : sources) {
    Map map;
    ASSERT_EQ(ReadMap(WriteFixture("source", src.text), &map), 0) << src.what;
    for (int kind : {1, 2}) {
      SCOPED_TRACE(std::string(src.what) + " as kind " + std::to_string(kind));
      const std::string path = WriteCache(map, kind);
      Map back;
      ASSERT_EQ(ReadMap(path, &back), 0);
      EXPECT_EQ(back.kind, kind);
      EXPECT_EQ(back.cartesian, map.cartesian);
      EXPECT_EQ(back.lines, static_cast<int>(map.segments.size()));
      EXPECT_EQ(back.range.north, map.range.north);
      EXPECT_EQ(back.range.west, map.range.west);
      ASSERT_EQ(back.segments.size(), map.segments.size());
      for (std::size_t i = 0; i < map.segments.size(); ++i) {
        std::vector<double> want = map.segments[i].points;
        if (kind == 1) {
          // Kind 1 stores floats, so the expected values pass through float first: 0.1 comes back
          // as 0.10000000149011612.
          for (double& v : want) v = static_cast<float>(v);
        }
        EXPECT_EQ(back.segments[i].points, want) << i;
        EXPECT_EQ(back.segments[i].attributes, map.segments[i].attributes) << i;
      }
      // Byte-for-byte equality with an independent writer pins the layout and the byte order, not
      // just the round trip.
      EXPECT_EQ(maptest::ReadWhole(path), maptest::ReadWhole(WriteCacheWithPython(map, kind)));
    }
  }
}

TEST(MapCache, HeaderLayoutAndWriteSizes) {
  Map map;
  map.cartesian = 1;
  map.range = {1, -1, 2, -2};
  map.segments.push_back({{1, 2, 3, 4, 5, 6}, {}});
  const std::string one = maptest::ReadWhole(WriteCache(map, 1));
  const std::string two = maptest::ReadWhole(WriteCache(map, 2));
  // 108 header bytes, then 4+4 count bytes and six floats of 4 bytes; kind 2 has the same 8 count
  // bytes and three points of two 8-byte doubles.
  ASSERT_EQ(one.size(), 108u + 4 + 4 + 24);
  EXPECT_EQ(two.size(), 108u + 8 + 16 * 3);
  EXPECT_EQ(one.substr(0, 8), "{NEWMAP}");
  // Byte 8 is description byte 0, right after the 8-byte magic, holding the cartesian flag.
  EXPECT_EQ(static_cast<unsigned char>(one[8]), 0x80);
  // The header's last 20 bytes, 88 to 107, stay zero.
  EXPECT_EQ(one.substr(88, 20), std::string(20, '\0'));
}

TEST(MapCache, UnfinishedCacheIsRefused) {
  Map map;
  map.range = {1, -1, 2, -2};
  map.segments.push_back({{1, 2, 3, 4}, {7, 8}});
  const std::string path = WriteCache(map, 2, false);
  EXPECT_EQ(maptest::ReadWhole(path).substr(0, 8), "{TMPMAP}");
  Map back;
  // ReadMap refuses the unfinished cache with status 155.
  EXPECT_EQ(ReadMap(path, &back), 155);
}

TEST(MapCache, ExistingFileIsNotReplaced) {
  const std::string path = WriteFixture("keep.map", "precious");
  common_file out(path.c_str());
  // common_file refuses an existing path: nonzero status, a failing header write and the old
  // contents kept.
  EXPECT_NE(out.GetStatus(), 0);
  EXPECT_NE(out.write_new_file_header(), 0);
  EXPECT_EQ(maptest::ReadWhole(path), "precious");
  // A path in a directory that does not exist is refused too.
  common_file nowhere((maptest::TempPath("no") + "/such/dir.map").c_str());
  EXPECT_NE(nowhere.GetStatus(), 0);
}

TEST(MapCache, HeaderlessBinaryIsInDegrees) {
  Map m;
  ASSERT_EQ(ReadMap(WriteFixture("kind0", fixtures::Kind0({{10, 20, 30, 40}, {-5, -6}})), &m), 0);
  EXPECT_EQ(m.kind, 0);
  EXPECT_EQ(m.lines, 2);
  ASSERT_EQ(m.segments.size(), 2u);
  // The pairs are (10, 20), (30, 40) and (-5, -6); north and south come from the second values,
  // max 40 and min -6, each turned into radians.
  EXPECT_EQ(m.segments[0].points, (std::vector<double>{10 * kDeg, 20 * kDeg, 30 * kDeg, 40 * kDeg}));
  EXPECT_EQ(m.range.north, 40 * kDeg);
  EXPECT_EQ(m.range.south, -6 * kDeg);
}

TEST(MapCache, CountsOnlyCacheDeliversNoPoints) {
  Map m;
  ASSERT_EQ(ReadMap(WriteFixture("kind3", fixtures::Cache(3, {{1, 2, 3, 4}, {5, 6}}, {{1, 2}, {}})), &m), 0);
  EXPECT_EQ(m.kind, 3);
  EXPECT_EQ(m.lines, 2);
  // Kind 3 carries counts only, so no segment with points is delivered though lines is 2.
  EXPECT_TRUE(m.segments.empty());
  EXPECT_EQ(m.codes, (std::vector<int32_t>{0, 0, -1}));
}

TEST(MapCache, TruncatedSegmentEndsTheMap) {
  std::string bytes = fixtures::Cache(1, {{1, 2, 3, 4}, {5, 6, 7, 8}}, {{9, 9}, {}});
  // Cutting 3 bytes leaves 1 of the second segment's last 4-byte float; the first segment is
  // whole.
  bytes.resize(bytes.size() - 3);
  dlg_file f(WriteFixture("trunc", bytes).c_str());
  segment_record_double_t r;
  f.get_next_line(r);
  EXPECT_EQ(f.GetStatus(), 0);
  EXPECT_EQ(r.point_count, 2);
  EXPECT_EQ(r.attribute_count, 1);
  f.get_next_line(r);
  // The cut read reports status -1, clears both counts and sets the stream state, ending the map.
  EXPECT_EQ(f.GetStatus(), -1);
  EXPECT_EQ(r.point_count, 0);
  EXPECT_EQ(r.attribute_count, 0);
  EXPECT_NE(f.GetStreamState(), 0);
  r.Free();
}

} // namespace
