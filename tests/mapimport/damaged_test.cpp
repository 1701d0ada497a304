// Damaged and hostile files: every kind gives its failure (dlgmap_Alloc with
// its line, or a segment code and a failed stream), with no crash, no hang
// and no allocation the file cannot back; then a bounded random-mutation run
// over every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>
#include <random>

#include "mapimport/dlgmap.h"
#include "tests/mapimport/fixtures.h"
#include "tests/mapimport/maptest.h"
#include "tests/twclib/testalloc/twtestalloc.h"
#include "twClib/twerror.h"

namespace {

using fixtures::Record;

struct Outcome {
  int raised = 0; // dlgmap_Alloc line, -1 for another error
  std::vector<int32_t> codes;
  int finalState = 0;
  long reads = 0;
};

// Reads like a map layer, with a guard on the number of reads: every read
// consumes file content, so more reads than bytes would be a hang. The codes
// go into room reserved beforehand, so that the read's own allocations are
// all an allocation watch sees.
Outcome ReadBounded(const std::string& path, std::size_t bytes, Outcome&& room = Outcome()) {
  Outcome o = std::move(room);
  try {
    dlg_file f(path.c_str());
    struct Held {
      segment_record_single_t r;
      ~Held() { r.Free(); }
    } held;
    while (f.GetStreamState() == 0 && o.reads <= static_cast<long>(bytes) + 4) {
      f.get_next_line(held.r);
      o.codes.push_back(f.GetStatus());
      ++o.reads;
    }
    o.finalState = f.GetStreamState();
  } catch (dlgmap_Alloc& e) {
    o.raised = e.GetLine();
  } catch (twError&) {
    o.raised = -1;
  }
  return o;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const std::size_t p = s.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// A DLG line record with the given count fields, then one coordinate record.
std::string DlgLineRecord(const std::string& points, const std::string& attributes) {
  return Record({{43, 48, points}, {49, 54, attributes}}, "L     1") + "         1.0         2.0\n";
}

// The standard DLG fixture with its record k (0-based, 81 bytes each) replaced.
std::string DlgRecordReplaced(int k, const std::string& record) {
  std::string s = fixtures::DlgStandard();
  s.replace(static_cast<std::size_t>(k) * 81, 81, record);
  return s;
}

std::string DlgWith(const std::string& lines) {
  const std::string a[4] = {"1.0", "0.0", "0.0", "0.0"};
  return fixtures::DlgWithLines(7, a, lines, 1);
}

std::string Garbage(std::size_t n, unsigned seed, bool zeroFirst) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  s[0] = zeroFirst ? '\0' : 'G';
  return s;
}

struct DamagedCase {
  const char* what;
  std::string bytes;
  int raises;   // expected dlgmap_Alloc line, 0: constructs
  int32_t code; // a result code that must occur (INT_MIN: none asked)
};

std::vector<DamagedCase> Cases() {
  const std::string dlg = fixtures::DlgStandard();
  const std::string french = fixtures::FrenchCartesian();
  const std::string dxf = fixtures::Dxf();
  const std::string huge = "2147483647";
  const std::string longLine(300, '7');
  std::string cache1 = fixtures::Cache(1, {{1, 2}}, {{}});
  std::string cacheBadN = cache1, cacheBadM = cache1, cacheHugeN = cache1;
  cacheBadN.replace(108, 4, std::string("\xff\xff\xff\xff", 4));
  cacheBadM.replace(112, 4, std::string("\x7f\xff\xff\xff", 4));
  cacheHugeN.replace(108, 4, std::string("\x7f\xff\xff\xff", 4));
  // Header counts: cache1 (124 bytes) has room behind its header for two
  // segments of counts alone, not three.
  std::string claimsHuge = cache1, claimsNegative = cache1, claimsRoom = cache1, claimsMore = cache1;
  claimsHuge.replace(84, 4, std::string("\x7f\xff\xff\xff", 4));
  claimsNegative.replace(84, 4, std::string("\xff\xff\xff\xff", 4));
  claimsRoom.replace(84, 4, std::string("\x00\x00\x00\x02", 4));
  claimsMore.replace(84, 4, std::string("\x00\x00\x00\x03", 4));
  std::string kind0Huge = fixtures::Kind0({{1, 2}});
  kind0Huge.replace(0, 4, std::string("\x00\xff\xff\xff", 4));
  std::string kind0Negative = fixtures::Kind0({{1, 2}, {3, 4}});
  kind0Negative.replace(12, 4, std::string("\xff\xff\xff\xff", 4));
  return {
      {"DLG cut in its header", dlg.substr(0, 7 * 81), 155, INT_MIN},
      {"DLG cut in a coordinate record", dlg.substr(0, dlg.size() - 40), 0, INT_MIN},
      {"DLG code in the wrong columns",
       DlgRecordReplaced(3, Record({{1, 6, "7"}, {55, 60, "1"}, {61, 66, "1"}})), 155, INT_MIN},
      {"DLG control points 2^31-1",
       DlgRecordReplaced(3, Record({{7, 12, "7"}, {55, 60, huge}, {61, 66, "1"}})), 155, INT_MIN},
      {"DLG nodes 2^31-1", DlgRecordReplaced(11, Record({{31, 36, huge}, {47, 52, "1"}, {63, 68, "3"}})), 155,
       INT_MIN},
      {"DLG point count -1", DlgWith(DlgLineRecord("-1", "0")), 0, -2},
      {"DLG point count 10001", DlgWith(DlgLineRecord("10001", "0")), 0, -2},
      {"DLG point count 2^31-1", DlgWith(DlgLineRecord(huge, "0")), 0, -2},
      {"DLG point count no number", DlgWith(DlgLineRecord("abc", "0")), 0, -2},
      {"DLG attribute count -1", DlgWith(DlgLineRecord("1", "-1")), 0, -1},
      {"DLG attribute count 2^31-1", DlgWith(DlgLineRecord("1", huge)), 0, INT_MIN},
      {"DLG coordinates no number",
       DlgWith(Record({{43, 48, "2"}, {49, 54, "0"}}, "L     1") +
               "         1.0         2.0\n       abc         4.0\n"),
       0, 0},
      {"DLG line over 255 characters", DlgWith(DlgLineRecord("1", "0") + longLine + "\n"), 0, INT_MIN},
      {"DLG binary garbage after its header", DlgWith(Garbage(2000, 1, false)), 0, INT_MIN},
      {"DLG in CRLF", fixtures::Crlf(dlg), 0, 0},
      {"French FIL counts 2^31-1",
       Replace(Replace(french, "    2\n", huge + "\n"), "    1\n  ELEMENT", huge + "\n  ELEMENT"), 0,
       INT_MIN},
      {"French point count -1", Replace(french, "    2\n    1.500", "   -1\n    1.500"), 0, -1},
      {"French point count 99999999", Replace(french, "    2\n    1.500", " 99999999\n    1.500"), 148,
       INT_MIN},
      {"French cut in its header", french.substr(0, 40), 0, INT_MIN},
      {"French line over 255 characters", Replace(french, "    1.500", longLine), 0, INT_MIN},
      {"DXF without EOF", dxf.substr(0, dxf.find("  0\nENDSEC\n  0\nEOF")), 0, INT_MIN},
      {"DXF cut in a POLYLINE", dxf.substr(0, dxf.find("  0\nSEQEND")), 0, INT_MIN},
      {"DXF x that is no number", Replace(dxf, " 10\n1.0\n 20\n2.0", " 10\nabc\n 20\n2.0"), 148, INT_MIN},
      {"DXF circle without radius", Replace(dxf, " 40\n2.0\n", " 41\n2.0\n"), 148, INT_MIN},
      {"DXF arc angle 1e308", Replace(dxf, " 51\n90.0", " 51\n1e308"), 0, 0},
      {"DXF unknown name in the header", Replace(dxf, "$ACADVER", "$ACADVER\n  0\nWHATEVER"), 155, INT_MIN},
      {"DXF line over 255 characters in the header", Replace(dxf, "AC1009", longLine), 155, INT_MIN},
      {"DXF in CRLF", fixtures::Crlf(dxf), 0, 0},
      {"headerless count 2^31-1", kind0Huge, 0, -1},
      {"headerless count -1", kind0Negative, 0, -1},
      {"cache count -1", cacheBadN, 0, -1},
      {"cache count 2^31-1", cacheHugeN, 0, -1},
      {"cache attributes 2^31-1", cacheBadM, 0, -1},
      {"cache cut in its header", cache1.substr(0, 50), 155, INT_MIN},
      {"cache claiming 2^31-1 segments", claimsHuge, 155, INT_MIN},
      {"cache claiming -1 segments", claimsNegative, 155, INT_MIN},
      {"cache claiming more segments than its bytes hold", claimsMore, 155, INT_MIN},
      {"cache claiming what its bytes could hold", claimsRoom, 0, -1},
      {"binary garbage with a zero first", Garbage(5000, 2, true), 0, INT_MIN},
      {"binary garbage", Garbage(5000, 3, false), 155, INT_MIN},
  };
}

TEST(DamagedMaps, EachGivesItsFailure) {
  testing::internal::CaptureStdout(); // the French format messages
  for (const DamagedCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    const std::string path = maptest::WriteFixture("damaged", c.bytes);
    // The checks run after the watch: a failing check allocates its message.
    Outcome room;
    room.codes.reserve(c.bytes.size() + 8);
    twtestalloc::Start();
    const Outcome copy = ReadBounded(path, c.bytes.size(), std::move(room));
    twtestalloc::Stop();
    EXPECT_EQ(copy.raised, c.raises);
    if (c.raises == 0) {
      EXPECT_NE(copy.finalState, 0);
      EXPECT_LE(copy.reads, static_cast<long>(c.bytes.size()) + 4);
      if (c.code != INT_MIN) {
        EXPECT_NE(std::find(copy.codes.begin(), copy.codes.end(), c.code), copy.codes.end());
      }
    }
    // Nothing is kept, and no block is larger than the formats' caps (a
    // 10000-point segment, the 64 KiB input buffer) or the file can back.
    EXPECT_EQ(twtestalloc::LiveBlocks(), 0);
    const std::size_t limit = std::max<std::size_t>(16 * 10001, 16 * c.bytes.size() + 64);
    for (const twtestalloc::Block& b : twtestalloc::Blocks()) EXPECT_LE(b.size, limit);
  }
  testing::internal::GetCapturedStdout();
}

TEST(DamagedMaps, AllocationFailuresAreReportedNotCrashed) {
  const std::string files[] = {fixtures::DlgStandard(), fixtures::FrenchCartesian(), fixtures::Dxf(),
                               fixtures::Cache(2, {{1, 2, 3, 4}}, {{5, 6}})};
  for (const std::string& bytes : files) {
    const std::string path = maptest::WriteFixture("alloc", bytes);
    for (int n = 1; n < 80; ++n) {
      twtestalloc::Start();
      twtestalloc::FailNth(n);
      try {
        ReadBounded(path, bytes.size());
      } catch (const std::bad_alloc&) {
        // a standard container of the reader could not grow
      }
      twtestalloc::FailNth(0);
      twtestalloc::Stop();
      EXPECT_EQ(twtestalloc::LiveBlocks(), 0) << n;
    }
  }
}

// Random damage: byte flips, digit runs, cut, repeated and dropped spans.
std::string Mutate(const std::string& base, std::mt19937& gen) {
  std::string s = base;
  const int edits = 1 + static_cast<int>(gen() % 4);
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const std::size_t at = gen() % s.size();
    switch (gen() % 6) {
    case 0:
      s[at] = static_cast<char>(gen());
      break;
    case 1:
      s.insert(at, std::to_string(static_cast<int32_t>(gen())));
      break;
    case 2:
      s.resize(at);
      break;
    case 3:
      s.insert(at, s.substr(at, gen() % 200));
      break;
    case 4:
      s.erase(at, gen() % 50);
      break;
    default:
      s[at] = "-0123456789\n\r .E"[gen() % 17];
      break;
    }
  }
  return s;
}

TEST(DamagedMaps, RandomMutationsOfEveryKind) {
  const std::string bases[] = {
      fixtures::DlgStandard(),
      fixtures::DlgShort(),
      fixtures::FrenchCartesian(),
      fixtures::FrenchSpherical({600, 2428.6, 650, 2300, 500, 2100, 700, 2000}),
      fixtures::Dxf(),
      fixtures::Kind0({{1, 2, 3, 4}, {5, 6}}),
      fixtures::Cache(1, {{1, 2, 3, 4}, {5, 6}}, {{1, 2}, {}}),
      fixtures::Cache(2, {{1, 2, 3, 4}}, {{1, 2}}),
      fixtures::Cache(3, {{1, 2}}, {{}}),
  };
  std::mt19937 gen(20261212);
  const auto start = std::chrono::steady_clock::now();
  testing::internal::CaptureStdout(); // the French format message
  for (const std::string& base : bases) {
    for (int i = 0; i < 1500; ++i) {
      const std::string bytes = Mutate(base, gen);
      const std::string path = maptest::WriteFixture("mutant", bytes);
      const Outcome o = ReadBounded(path, bytes.size());
      EXPECT_LE(o.reads, static_cast<long>(bytes.size()) + 4);
      std::remove(path.c_str());
    }
  }
  testing::internal::GetCapturedStdout();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

} // namespace
