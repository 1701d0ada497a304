/*
 * Checks how DataFileType_c classifies a file from its leading bytes when constructed, reporting
 * either a type or an error flag with a text ending in the quoted path. Helpers build byte images:
 * padded headers, RAF heads with "LPDM" at chosen offsets, and a map cache claiming a chosen
 * segment count. The table test writes each image to a temporary file. Other tests cover paths
 * that are not regular files, netCDF files generated by ncgen and compared with file(1), and the
 * LoadKindOf and DataFileEntryName helpers.
 */
#include "riri3z/panels/datafiletype.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Pad(std::string head, size_t size, char fill = ' ') {
  // resize also truncates, so the result is always exactly `size` bytes.
  head.resize(size, fill);
  return head;
}
// A RAF head with "LPDM" at the given offsets.
std::string Raf(size_t size, std::initializer_list<size_t> lpdm) {
  // Each offset must leave room for four bytes. Raf(203, {199}) puts the marker in the last four
  // bytes.
  std::string b = Pad("riri3Z**", size, 'x');
  for (size_t at : lpdm) b.replace(at, 4, "LPDM");
  return b;
}

// A 132-byte map cache (single-precision points) of one segment of two
// points, whose header claims the given number of segments.
std::string MapCache(uint32_t segments) {
  // Byte layout: 8-byte tag plus 40 zeros (48), kind (52), bounds (84), segments (88), unused
  // (108), points (112), attributes (116), two points (132).
  std::string b = "{NEWMAP}" + std::string(40, '\0');
  // Appends v big-endian, most significant byte first.
  auto be32 = [&b](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xff);
  };
  be32(1);                    // kind
  b += std::string(32, '\0'); // north, south, east, west
  be32(segments);
  b += std::string(20, '\0'); // unused
  be32(2);                    // points
  be32(0);                    // attributes
  b += std::string(16, '\0'); // the two points
  return b;
}

// A non-empty text means an error is expected, and type is then ignored.
struct Case {
  const char* name;
  std::string bytes;
  int type;         // expected type when no error
  const char* text; // error text before the path ("" when none)
};

TEST(DataFileType, SignatureTable) {
  TempDir dir;
  // Without a marker at 199 or 531, a RAF head needs at least 535 bytes: 534, 300 and 202 fail. A
  // map header matches in any letter case, but "maplis" does not. A cache claiming 2147483647 or
  // 0xffffffff segments cannot fit in 132 bytes and is unknown.
  const Case cases[] = {
      {"short.txt", std::string(63, 'a'), 0, "Unable to read header for file '"},
      {"shortmap", Pad("maplist", 20), 0, "Unable to read header for file '"},
      {"lpdm199.raf", Raf(600, {199, 531}), DataFileType_c::kRafParticle, ""},
      {"lpdm199short.raf", Raf(203, {199}), DataFileType_c::kRafParticle, ""},
      {"lpdm531.raf", Raf(600, {531}), DataFileType_c::kRafParticle, ""},
      {"grid.raf", Raf(600, {}), DataFileType_c::kRafGrid, ""},
      {"grid535.raf", Raf(535, {}), DataFileType_c::kRafGrid, ""},
      {"grid534.raf", Raf(534, {}), 0, "Unable to read LPDM header for file '"},
      {"raf202", Raf(202, {}), 0, "Unable to read LPDM header for file '"},
      {"raf300", Raf(300, {}), 0, "Unable to read LPDM header for file '"},
      {"cdf.nc", Pad("CDF\x01", 64, '\0'), DataFileType_c::kNetCdf, ""},
      {"maplist", Pad("maplist\n", 64), DataFileType_c::kMap, ""},
      {"MAPLIST", Pad("MAPLIST\n", 64), DataFileType_c::kMap, ""},
      {"MapList", Pad("MapList", 64), DataFileType_c::kMap, ""},
      {"mapless", Pad("maplis", 64), DataFileType_c::kUnknown, ""},
      // A cache is a map while its header claims no more segments than its
      // bytes can hold.
      {"cache.map", MapCache(1), DataFileType_c::kMap, ""},
      {"claims.map", MapCache(2147483647), DataFileType_c::kUnknown, ""},
      {"negative.map", MapCache(0xffffffffu), DataFileType_c::kUnknown, ""},
      {"text.txt", Pad("hello, this is a plain text file\n", 200), DataFileType_c::kUnknown, ""},
      {"hdf5.nc", Pad("\x89HDF\r\n\x1a\n", 200, '\0'), DataFileType_c::kUnknown, ""},
  };
  for (const Case& c : cases) {
    std::string path = dir.Write(c.name, c.bytes);
    DataFileType_c t(path);
    if (*c.text) {
      EXPECT_EQ(t.ErrorFlag(), 1) << c.name;
      // The full text is the prefix plus the path in single quotes.
      EXPECT_EQ(t.ErrorText(), c.text + path + "'") << c.name;
    } else {
      EXPECT_EQ(t.ErrorFlag(), 0) << c.name << ": " << t.ErrorText();
      EXPECT_EQ(t.GetType(), c.type) << c.name;
    }
  }
}

// A missing path reports the system error text. A directory, a FIFO and the two devices all report
// a failed header read.
TEST(DataFileType, MissingDirectoryFifoAndDeviceAnswerAtOnce) {
  TempDir dir;
  std::string fifo = dir.Path() + "/fifo";
  // A FIFO with no writer would block a plain open for reading.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    std::string path;
    std::string text;
  };
  const Row rows[] = {
      {dir.Path() + "/gone", "Unable to open '" + dir.Path() + "/gone' - No such file or directory"},
      {dir.Path(), "Unable to read header for file '" + dir.Path() + "'"},
      {fifo, "Unable to read header for file '" + fifo + "'"},
      {"/dev/zero", "Unable to read header for file '/dev/zero'"},
      {"/dev/null", "Unable to read header for file '/dev/null'"},
  };
  for (const Row& r : rows) {
    auto t0 = std::chrono::steady_clock::now();
    DataFileType_c t(r.path);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(t.ErrorFlag(), 1) << r.path;
    EXPECT_EQ(t.ErrorText(), r.text);
    EXPECT_LT(ms, 5000) << r.path; // answers at once; a blocking open would hang
  }
}

// Output of a command, "" when it fails.
std::string Shell(const std::string& cmd) {
  // A nonzero exit status returns "", so callers can treat empty output as failure.
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char b[256];
  while (std::fgets(b, sizeof b, p)) out += b;
  if (pclose(p) != 0) return std::string();
  return out;
}

TEST(DataFileType, NetCdfFormatsAgreeWithLibmagic) {
  // Skipped where either tool is missing.
  if (Shell("command -v ncgen").empty() || Shell("command -v file").empty())
    GTEST_SKIP() << "ncgen or file missing";
  TempDir dir;
  std::string cdl = dir.Write(
      "t.cdl", "netcdf t {\ndimensions:\n x = 3 ;\nvariables:\n float v(x) ;\ndata:\n v = 1, 2, 3 ;\n}\n");
  struct Row {
    const char* kind;
    int type;
    const char* magic; // what file(1) says
  };
  // One CDL file is generated in each format. The first three are netCDF, and nc4 is an HDF5
  // container that counts as unknown. cdf5 has no file(1) text to compare.
  const Row rows[] = {
      {"classic", DataFileType_c::kNetCdf, "NetCDF Data Format data"},
      {"64-bit-offset", DataFileType_c::kNetCdf, "NetCDF Data Format data (64-bit offset)"},
      {"cdf5", DataFileType_c::kNetCdf, ""},
      {"nc4", DataFileType_c::kUnknown, "Hierarchical Data Format (version 5) data"},
  };
  for (const Row& r : rows) {
    std::string out = dir.Path() + "/" + r.kind + ".nc";
    ASSERT_FALSE(
        Shell("ncgen -k " + std::string(r.kind) + " -o '" + out + "' '" + cdl + "' && echo ok").empty())
        << r.kind;
    DataFileType_c t(out);
    EXPECT_EQ(t.ErrorFlag(), 0) << r.kind << ": " << t.ErrorText();
    EXPECT_EQ(t.GetType(), r.type) << r.kind;
    if (*r.magic) {
      std::string said = Shell("file -b '" + out + "'");
      // Only file(1)'s first line is compared.
      EXPECT_EQ(said.substr(0, said.find('\n')), r.magic) << r.kind;
    }
  }
}

TEST(DataFileType, LoadKindsAndEntryNames) {
  // Inputs outside 0..3 map to −1.
  const std::pair<int, int> kinds[] = {{0, 1}, {1, 2}, {2, 5}, {3, 3}, {4, -1}, {-1, -1}, {5, -1}};
  for (auto k : kinds) EXPECT_EQ(LoadKindOf(k.first), k.second) << k.first;
  const std::pair<const char*, const char*> names[] = {
      {"D:\\DATA\\RUN1.MRF", "RUN1.MRF"},
      {"/data/run/sample.nc", "sample.nc"},
      {"host:run.nc", "run.nc"},
      {"plain.nc", "plain.nc"},
      {"dir/", ""},
      {"a/b\\c:d", "d"},
  };
  // The name is the text after the last '/', '\\' or ':'. A trailing separator gives "", and
  // "a/b\\c:d" gives "d".
  for (auto n : names) EXPECT_EQ(DataFileEntryName(n.first), n.second) << n.first;
}

} // namespace
