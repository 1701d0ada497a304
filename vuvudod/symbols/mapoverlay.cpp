/*
 * Turns a map list file into a scene object that draws map contours. ReadMapList yields the
 * contour file paths; ReadMapLayers opens each as a MapLayer and builds it, converting every
 * segment into display-coordinate polylines with their attribute pairs. MakeMap then hands the
 * built layers to a new Map, whose single PlotMap operator draws them in palette colours through
 * DrawMapLines. InstallMaps registers the reader and the maker with the scene, so ReadMap must run
 * before MakeMap can find any layers.
 */
#include "vuvudod/symbols/mapoverlay.h"

#include "link/msgcatalog.h"
#include "mapimport/dlgmap.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/mainloop.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/scene/scenemakers.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <fstream>
#include <utility>

namespace {

// A line holds at most 79 characters before its newline.
constexpr std::streamsize kListLine = 80;

// The most lines a layer's table takes room for before it reads them.
constexpr int32_t kReservedLines = 4096;

// Error 54 for a map list, reported (made and reported with the memory
// limits lifted, as the failure may be theirs).
ObjectAlertError_c ReportMapNotBuilt(const std::string& listPath) {
  // The scope is opened before the error is made, so that building and reporting it does not fail
  // under the same memory limits that may have stopped the map.
  MemErrorScope reporting;
  ObjectAlertError_c failed(__FILE__, __LINE__, 54, listPath.c_str());
  failed.Report();
  return failed;
}

// The reader's segment buffers, freed at the end of the scope.
struct SegmentHold {
  // Freeing in the destructor releases the reader's buffers even when get_next_line or the
  // coordinate conversion throws partway through Build.
  segment_record_double_t record;
  ~SegmentHold() { record.Free(); }
};

} // namespace

std::vector<std::string> ReadMapList(std::istream& in, const std::string& listPath) {
  std::vector<std::string> paths;
  char line[kListLine + 1] = {};
  // The header line may hold 80 characters, one more than a path line, since the size passed here
  // is kListLine + 1.
  in.getline(line, kListLine + 1);
  static const char kHeader[] = "maplist";
  // A header line that is too long sets failbit but still reports characters read, so it is still
  // checked; a stream that never opened has read nothing and counts as having no header.
  bool header = !in.fail() || in.gcount() > 0;
  for (int k = 0; header && k < 7; ++k)
    header = std::tolower(static_cast<unsigned char>(line[k])) == kHeader[k];
  if (!header) {
    // For a list path that could not be opened, this pushes that path, or an empty one when no
    // path was given, and MapLayer then rejects it.
    paths.push_back(listPath.substr(0, 256));
    return paths;
  }
  while (!in.fail()) {
    // A line of 80 or more characters sets failbit and ends the list here.
    in.getline(line, kListLine);
    if (in.fail()) break;
    std::string path(line);
    const size_t blank = path.find_first_of(" \t\r");
    if (blank != std::string::npos) path.resize(blank);
    // A blank line, or a path cut at a leading blank, is shorter than 2 characters and ends the
    // list, so paths written after it are never read.
    if (path.size() < 2) break;
    paths.push_back(path);
  }
  return paths;
}

int MapLineColor(const std::vector<int32_t>& attributes) {
  // A trailing unpaired value is skipped. For {1,5,3,2}: the pair (1,5) matches nothing, and in
  // (3,2) the test for 2 comes first, so the result is 3, not 4.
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
  // Capping the reservation keeps a damaged count from allocating a huge table up front.
  lines_.reserve(static_cast<size_t>(std::min(reported_, kReservedLines)));
}

MapLayer::~MapLayer() = default;

void MapLayer::Build() {
  const map_range_t r = reader_->GetMapRange();
  // Cartesian and spherical systems take the map range in different argument orders.
  if (reader_->IsCartesian())
    system_ = std::make_unique<CartesianCoordinateSystem>(r.east, r.west, r.north, r.south, 5.0, -5.0);
  else
    system_ = std::make_unique<SphericalCoordinateSystem>(r.north, r.south, r.east, r.west, 0.0, 0.0);
  SegmentHold segment;
  // The table holds as many lines as the reader reported, never more.
  while (reader_->GetStreamState() == 0 && static_cast<int32_t>(lines_.size()) < reported_) {
    // A segment without points is skipped and does not count towards the reported total.
    reader_->get_next_line(segment.record);
    const segment_record_double_t& s = segment.record;
    if (s.point_count <= 0 || !s.points) continue;
    Line line;
    line.points.reserve(3 * static_cast<size_t>(s.point_count));
    for (int32_t i = 0; i < s.point_count; ++i) {
      float x, y, z;
      // The source points are interleaved x,y doubles, and each becomes an x,y,z float triple at
      // height 0 in display coordinates.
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

std::unique_ptr<MapLayers_c> ReadMapLayers(const char* path) {
  // A null path becomes an empty string, which ends up as the single empty layer path and error
  // 55.
  const std::string listPath = path ? std::string(path) : std::string();
  // Whatever stops the reading, the map is reported under the list's name,
  // then its cause.
  try {
    msgprintf(StartArg4, StartArg6, "%s: Reading in Map Contours\n", ProgramName);
    std::vector<std::string> paths;
    {
      std::ifstream in(listPath);
      paths = ReadMapList(in, listPath);
    }
    auto read = std::make_unique<MapLayers_c>();
    for (const std::string& p : paths) {
      // The first layer that fails throws, and the layers built before it are destroyed with
      // `read`.
      read->layers.push_back(std::make_unique<MapLayer>(p));
      read->layers.back()->Build();
    }
    return read;
  } catch (AppError_c& e) {
    // Error 54 naming the list is reported before the cause, then rethrown in place of the caught
    // error.
    ObjectAlertError_c failed = ReportMapNotBuilt(listPath);
    ReportAppError(e);
    throw failed;
  } catch (clibError& e) {
    ObjectAlertError_c failed = ReportMapNotBuilt(listPath);
    ReportClibError(e);
    throw failed;
  } catch (const std::exception& e) {
    ObjectAlertError_c failed = ReportMapNotBuilt(listPath);
    ReportStdError(e);
    throw failed;
  }
}

Map::Map(int32_t externalId, const char* name, int32_t classId, int32_t schemeId,
         std::vector<std::unique_ptr<MapLayer>> layers)
    : DataObject(name, classId, kMap, schemeId), layers_(std::move(layers)) {
  (void)externalId;
  // The operator is made first so that the object's announcement and scheme setup below already
  // find it.
  auto* plot = new PlotMap(this);
  // Qualifying the call states outright that Map's own Announce runs, as it would in any case
  // inside the constructor.
  Map::Announce();
  SetScheme(schemeId);
  SendSchemeIds();
  plot->TurnOn();
  // The operator state sent here is 1, after TurnOn.
  SndBackMsg(BACK_OPERATOR_STATE, static_cast<int32_t>(kMap), GetId(), PlotMap::kTypeCode, 1, -1, -1);
}

Map::~Map() { DeleteOperators(); }

void Map::Announce() {
  SndBackMsg(BACK_OBJECT_ADDED, "Map", static_cast<int32_t>(kMap), GetId(), GetSchemeId(), 0);
}

void MakeMap(std::unique_ptr<MapContents_c> contents, int32_t externalId, const char* name, const char*,
             int32_t classId, int32_t schemeId) {
  // The cast yields null for empty contents or contents of another type, and then no map is made.
  auto* read = dynamic_cast<MapLayers_c*>(contents.get());
  if (!read) return;
  // The layers are moved out of the contents, which are destroyed when this function returns.
  new Map(externalId, name, classId, schemeId, std::move(read->layers));
}

// This returns the layers under the base type that the scene's readMap slot expects.
std::unique_ptr<MapContents_c> ReadMap(const char* path) { return ReadMapLayers(path); }

void InstallMaps() {
  SceneMakers().readMap = &ReadMap;
  SceneMakers().map = &MakeMap;
}

// --- PlotMap -------------------------------------------------------------------

PlotMap::PlotMap(Map* owner) : PlotOperator("Plot Map", owner), map_(owner) { SetType(kTypeCode); }

void DrawMapLines(const std::vector<MapLayer::Line>& lines, SigHold_c* hold) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const MapLayer::Line& line = lines[i];
    QGLSetColor(MapLineColor(line.attributes));
    // The flat float vector is read as consecutive 3-float points, so its size must be a multiple
    // of 3.
    QGLPolyline(reinterpret_cast<const float(*)[3]>(line.points.data()),
                static_cast<int>(line.points.size() / 3));
    // The test is true for i = 0, 100, 200 and so on, so polling happens before the first line is
    // drawn.
    if (hold && i % 100 == 0) hold->Poll();
  }
}

void PlotMap::Plot(int32_t, const twString&) {
  SigHold_c hold;
  for (const auto& layer : map_->Layers()) {
    // A null layer ends the drawing, and any layers after it are not drawn.
    if (!layer) break;
    DrawMapLines(layer->Lines(), &hold);
  }
}
