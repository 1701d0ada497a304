// Writes the map tests' fixtures of every kind into a directory, as the
// fuzzer's starting corpus.
#include <fstream>
#include <string>

#include "tests/mapimport/fixtures.h"

int main(int argc, char** argv) {
  // Exactly one argument, the target directory, is required; otherwise the program exits with 2
  // and writes nothing.
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  // The DLG appears once more with CRLF line ends, and the three caches cover kinds 1, 2 and 3.
  const std::pair<const char*, std::string> files[] = {
      {"dlg.map", fixtures::DlgStandard()},
      {"dlg-short.map", fixtures::DlgShort()},
      {"dlg-crlf.map", fixtures::Crlf(fixtures::DlgStandard())},
      {"french.map", fixtures::FrenchCartesian()},
      {"french-lambert.map", fixtures::FrenchSpherical({600, 2428.6, 650, 2300, 500, 2100, 700, 2000})},
      {"map.dxf", fixtures::Dxf()},
      {"polyline.dxf", fixtures::DxfPolyline(40, true)},
      {"kind0.map", fixtures::Kind0({{1, 2, 3, 4}, {5, 6}})},
      {"cache1.map", fixtures::Cache(1, {{1, 2, 3, 4}, {5, 6}}, {{1, 2}, {}})},
      {"cache2.map", fixtures::Cache(2, {{1, 2, 3, 4}}, {{1, 2}})},
      {"cache3.map", fixtures::Cache(3, {{1, 2}}, {{}})},
  };
  for (const auto& f : files) {
    std::ofstream out(dir + "/" + f.first, std::ios::binary);
    out << f.second;
    // A missing directory or failed write ends the run with 1, leaving the files already written.
    if (!out) return 1;
  }
  return 0;
}
