/*
 * Gives the map tests their fixtures and oracles: files written under one temporary directory per
 * process, shell commands run through a pipe with their output and exit status, and a tool check
 * built on that. ReadMap drives a dlg_file the way a layer reader does, copying each record into
 * plain vectors. ParseSegments reads the oracle scripts' text form into the same Segment type, so
 * the two results can be compared directly.
 */
#include "tests/mapimport/maptest.h"

#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>

#include "tests/tempdir.h"
#include "twClib/twerror.h"

namespace maptest {

namespace {
// The fixture folder, made on first use and removed at exit.
const std::string& Directory() {
  // The function-local static makes the directory at the first call; TempDir's destructor runs at
  // program exit.
  static const TempDir dir("mapimport-");
  return dir.Path();
}
} // namespace

std::string TempPath(const std::string& stem) {
  static int counter = 0;
  // The counter prefix makes paths unique even for repeated stems, e.g. "1-proj-in.txt" then
  // "2-proj-in.txt".
  return Directory() + "/" + std::to_string(++counter) + "-" + stem;
}

std::string WriteFixture(const std::string& stem, const std::string& bytes) {
  const std::string path = TempPath(stem);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Run(const std::string& command, int* status) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  // If the pipe cannot be made, status is −1 and the output is empty.
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose gives the command's wait status, so 0 means it exited with 0.
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

std::string SourceDir() { return MAPTEST_SOURCE_DIR; }

bool HaveTool(const std::string& name) {
  int status = 0;
  // `command -v` exits 0 only when the shell finds the name; its output is discarded.
  Run("command -v " + name + " >/dev/null 2>&1", &status);
  return status == 0;
}

int ReadMap(const std::string& path, Map* out, bool single) {
  try {
    dlg_file f(path.c_str());
    out->kind = f.GetMapKind();
    out->lines = f.GetNumLines();
    out->cartesian = f.IsCartesian();
    out->range = f.GetMapRange();
    segment_record_double_t d;
    segment_record_single_t s;
    while (f.GetStreamState() == 0) {
      Segment seg;
      if (single) {
        f.get_next_line(s);
        // The counts are doubled because points hold x,y pairs and attributes hold major,minor
        // pairs.
        for (int i = 0; i < 2 * s.point_count; ++i) seg.points.push_back(s.points[i]);
        for (int i = 0; i < 2 * s.attribute_count; ++i) seg.attributes.push_back(s.attributes[i]);
      } else {
        f.get_next_line(d);
        for (int i = 0; i < 2 * d.point_count; ++i) seg.points.push_back(d.points[i]);
        for (int i = 0; i < 2 * d.attribute_count; ++i) seg.attributes.push_back(d.attributes[i]);
      }
      // Every read's status is kept, even for records without points, which are dropped from
      // segments.
      out->codes.push_back(f.GetStatus());
      if (!seg.points.empty()) out->segments.push_back(seg);
    }
    d.Free();
    s.Free();
    return 0;
  } catch (twError& e) {
    // A non-zero code becomes −1000 − code, kept apart from the line numbers returned otherwise.
    if (e.GetCode() != 0) return -1000 - e.GetCode();
    return e.GetLine();
  }
}

std::vector<Segment> ParseSegments(const std::string& text, bool* refused) {
  std::vector<Segment> out;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  if (refused) *refused = text.compare(0, 6, "REFUSE") == 0;
  std::string tag;
  while (in >> tag) {
    // A "REFUSE" first line is not "S", so parsing stops there and returns no segments.
    if (tag != "S") break;
    int n = 0, m = 0;
    in >> n >> m;
    Segment s;
    s.points.resize(2 * n);
    s.attributes.resize(2 * m);
    for (double& v : s.points) in >> v;
    for (int32_t& v : s.attributes) in >> v;
    out.push_back(s);
  }
  return out;
}

} // namespace maptest
