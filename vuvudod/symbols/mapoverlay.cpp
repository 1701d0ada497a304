#include "vuvudod/symbols/mapoverlay.h"

#include "link/msgcatalog.h"
#include "mapimport/dlgmap.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/scene/scenemakers.h"

#include <cctype>
#include <fstream>

namespace {

// A line holds at most 79 characters before its newline.
constexpr std::streamsize kListLine = 80;

// The reader's segment buffers, freed at the end of the scope.
struct SegmentHold {
  segment_record_double_t record;
  ~SegmentHold() { record.Free(); }
};

} // namespace

std::vector<std::string> ReadMapList(std::istream& in, const std::string& listPath) {
  std::vector<std::string> paths;
  char line[kListLine + 1] = {};
  in.getline(line, kListLine + 1);
  static const char kHeader[] = "maplist";
  bool header = !in.fail() || in.gcount() > 0;
  for (int k = 0; header && k < 7; ++k)
    header = std::tolower(static_cast<unsigned char>(line[k])) == kHeader[k];
  if (!header) {
    paths.push_back(listPath.substr(0, 256));
    return paths;
  }
  while (!in.fail()) {
    in.getline(line, kListLine);
    if (in.fail()) break;
    std::string path(line);
    const size_t blank = path.find_first_of(" \t\r");
    if (blank != std::string::npos) path.resize(blank);
    if (path.size() < 2) break;
    paths.push_back(path);
  }
  return paths;
}

int MapLineColor(const std::vector<int32_t>& attributes) {
  for (size_t k = 0; k + 1 < attributes.size(); k += 2) {
    const int32_t a = attributes[k], b = attributes[k + 1];
    if (a == 2 || b == 2) return 3;
    if (a == 3 || b == 3) return 4;
  }
  return 2;
}

// --- MapLayer ------------------------------------------------------------------

MapLayer::MapLayer(const std::string& path) : path_(path) {
  if (path.empty()) throw ObjectAlertError_c(__FILE__, __LINE__, 55, "");
  reader_ = std::make_unique<dlg_file>(path.c_str());
  if (reader_->fail()) throw ObjectAlertError_c(__FILE__, __LINE__, 56, path.c_str());
  reported_ = reader_->GetNumLines();
  if (reported_ <= 0) throw ObjectAlertError_c(__FILE__, __LINE__, 53, path.c_str());
  lines_.reserve(static_cast<size_t>(reported_));
}

MapLayer::~MapLayer() = default;

void MapLayer::Build() {
  const map_range_t r = reader_->GetMapRange();
  if (reader_->IsCartesian())
    system_ = std::make_unique<CartesianCoordinateSystem>(r.east, r.west, r.north, r.south, 5.0, -5.0);
  else
    system_ = std::make_unique<SphericalCoordinateSystem>(r.north, r.south, r.east, r.west, 0.0, 0.0);
  SegmentHold segment;
  // The table holds as many lines as the reader reported, never more.
  while (reader_->GetStreamState() == 0 && static_cast<int32_t>(lines_.size()) < reported_) {
    reader_->get_next_line(segment.record);
    const segment_record_double_t& s = segment.record;
    if (s.point_count <= 0 || !s.points) continue;
    Line line;
    line.points.reserve(3 * static_cast<size_t>(s.point_count));
    for (int32_t i = 0; i < s.point_count; ++i) {
      float x, y, z;
      system_->ToNormalizedF(static_cast<float>(s.points[2 * i]), static_cast<float>(s.points[2 * i + 1]),
                             0.0f, x, y, z);
      line.points.insert(line.points.end(), {x, y, z});
    }
    if (s.attributes && s.attribute_count > 0)
      line.attributes.assign(s.attributes, s.attributes + 2 * s.attribute_count);
    lines_.push_back(std::move(line));
  }
}

// --- Map -----------------------------------------------------------------------

Map::Map(int32_t externalId, const char* name, const char* path, int32_t classId, int32_t schemeId)
    : DataObject(name, classId, kMap, schemeId) {
  (void)externalId;
  const std::string listPath = path ? std::string(path) : std::string();
  try {
    msgprintf(StartArg4, StartArg6, "%s: Reading in Map Contours\n", ProgramName);
    std::vector<std::string> paths;
    {
      std::ifstream in(listPath);
      paths = ReadMapList(in, listPath);
    }
    for (const std::string& p : paths) {
      layers_.push_back(std::make_unique<MapLayer>(p));
      layers_.back()->Build();
    }
    plot_ = new PlotMap(this);
    Map::Announce();
    SetScheme(schemeId);
    SendSchemeIds();
    plot_->TurnOn();
    SndBackMsg(BACK_OPERATOR_STATE, static_cast<int32_t>(kMap), GetId(), PlotMap::kTypeCode, 1, -1, -1);
  } catch (twError& e) {
    ObjectAlertError_c(__FILE__, __LINE__, 54, listPath.c_str()).Report();
    e.Report();
    if (plot_) {
      delete plot_;
      plot_ = nullptr;
    }
  }
}

Map::~Map() {
  DeleteOperators();
  plot_ = nullptr;
}

void Map::Announce() {
  SndBackMsg(BACK_OBJECT_ADDED, "Map", static_cast<int32_t>(kMap), GetId(), GetSchemeId(), 0);
}

void MakeMap(int32_t externalId, const char* name, const char* path, int32_t classId, int32_t schemeId) {
  new Map(externalId, name, path, classId, schemeId);
}

void InstallMaps() { SceneMakers().map = &MakeMap; }

// --- PlotMap -------------------------------------------------------------------

PlotMap::PlotMap(Map* owner) : PlotOperator("Plot Map", owner), map_(owner) { SetType(kTypeCode); }

void DrawMapLines(const std::vector<MapLayer::Line>& lines, SigHold_c* hold) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const MapLayer::Line& line = lines[i];
    QGLSetColor(MapLineColor(line.attributes));
    QGLPolyline(reinterpret_cast<const float(*)[3]>(line.points.data()),
                static_cast<int>(line.points.size() / 3));
    if (hold && i % 100 == 0) hold->Poll();
  }
}

void PlotMap::Plot(int32_t, const twString&) {
  SigHold_c hold;
  for (const auto& layer : map_->Layers()) {
    if (!layer) break;
    DrawMapLines(layer->Lines(), &hold);
  }
}
