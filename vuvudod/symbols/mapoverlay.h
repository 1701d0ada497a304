// Map overlays: the scene object (type 1) of a map list file. The list names
// one map contour file per line; each becomes a layer of polylines already
// converted to display coordinates, which the map's one operator draws.
//
// Map list: a first line beginning with "maplist" in any letter case, then
// one path per line (up to its first blank). Reading stops at the end of the
// file, at a line of 80 or more characters (not used) or at a path shorter
// than 2 characters. A file without the header is itself the one layer.
// Relative paths are taken from the working directory.
#ifndef VUVUDOD_SYMBOLS_MAPOVERLAY_H
#define VUVUDOD_SYMBOLS_MAPOVERLAY_H

#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/operator.h"
#include "vuvudod/scene/scenemakers.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

class CoordinateSystem;
class dlg_file;

// The paths of a map list (the list's own path when it has no header).
std::vector<std::string> ReadMapList(std::istream& in, const std::string& listPath);

class MapLayer {
public:
  struct Line {
    std::vector<float> points;       // 3 floats a point, display coordinates
    std::vector<int32_t> attributes; // pairs
  };
  // Opens the file: 55 for an empty path, 56 when it cannot be opened, 53
  // when the reader finds no lines.
  explicit MapLayer(const std::string& path);
  ~MapLayer();
  // Reads the segments, at most as many as the reader reported. The count
  // only bounds the table: a damaged file can claim any number, so the
  // table grows with the segments the file really holds.
  void Build();

  const std::vector<Line>& Lines() const { return lines_; }
  int32_t ReportedLines() const { return reported_; }

private:
  std::string path_;
  std::unique_ptr<dlg_file> reader_;
  std::unique_ptr<CoordinateSystem> system_;
  int32_t reported_ = 0;
  std::vector<Line> lines_;
};

// Palette index of a line by its attribute pairs: the first pair holding a
// 2 or a 3 decides (2: index 3, else 4); none: index 2.
int MapLineColor(const std::vector<int32_t>& attributes);

class SigHold_c;
// One layer's lines as line strips in their colours, polling every 100.
void DrawMapLines(const std::vector<MapLayer::Line>& lines, SigHold_c* hold);

// The layers of a map list, each read and built.
class MapLayers_c : public MapContents_c {
public:
  std::vector<std::unique_ptr<MapLayer>> layers;
};

// Reads the map list file at path and builds a layer of every map it names.
// A map that cannot be built (a file missing, refused by the map reader or
// of no lines, memory that runs out) is reported as error 54 naming the list
// together with its cause, and that error, reported, is thrown.
std::unique_ptr<MapLayers_c> ReadMapLayers(const char* path);

// The scene object over the layers read: it announces itself and its
// operator, which draws them.
class Map : public DataObject {
public:
  Map(int32_t externalId, const char* name, int32_t classId, int32_t schemeId,
      std::vector<std::unique_ptr<MapLayer>> layers);
  ~Map() override;
  void Announce() override;

  const std::vector<std::unique_ptr<MapLayer>>& Layers() const { return layers_; }

private:
  std::vector<std::unique_ptr<MapLayer>> layers_;
};

class PlotMap : public PlotOperator {
public:
  static constexpr int32_t kTypeCode = 9;
  explicit PlotMap(Map* owner);
  void Plot(int32_t schemeId, const twString& variable) override;
  void Activate() override {}
  void Deactivate() override {}
  void SetOptions(const uint32_t*) override {}
  void GetOptions(uint8_t*) override {}

private:
  Map* map_;
};

// The scene's map maker over what ReadMapLayers read (nothing without it):
// the object joins its class, which owns it.
void MakeMap(std::unique_ptr<MapContents_c> contents, int32_t externalId, const char* name, const char* path,
             int32_t classId, int32_t schemeId);
// Puts both into the scene's makers.
void InstallMaps();

#endif
