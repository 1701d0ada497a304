// The scene's makers: what the layers above the scene (the symbols and the
// field representations) make for it, in one table of slots. The scene
// reads and writes no object of those layers; it asks this table for them
// when a record, a file or a scheme calls for one. Each layer fills its own
// slots with its Install...() calls, which vuvuDOD's main makes in one
// order; a test program installs the slots it needs, or none.
//
// The empty table makes nothing.
#ifndef VUVUDOD_SCENE_SCENEMAKERS_H
#define VUVUDOD_SCENE_SCENEMAKERS_H

#include <cstdint>
#include <memory>
#include <vector>

class DataClass;
class DataGrid;
class DataDiscrete;
class DataObject;

// The displays of a model's schemes, made for a DeDOR file opened in the
// special mode, by the exact scheme name: for the first grid of that name
// in each class, and for every discrete scheme of that name.
struct GridDisplay_c {
  const char* schemeName;
  void (*make)(DataGrid& grid);
};
struct DiscreteDisplay_c {
  const char* schemeName;
  void (*make)(DataDiscrete& scheme);
};

// What a map maker read of a map list file before the map's class and scheme
// were made; the maker's own kind.
class MapContents_c {
public:
  virtual ~MapContents_c() = default;
};

struct SceneMakers_c {
  // The empty table.
  SceneMakers_c();

  // Object makers by object type. Every object made joins the object list,
  // which owns it from then on; one that cannot be made throws the
  // program's errors.
  //   isosurface:    MSG_CREATE_OBJECT's record of object type 0
  //   sliceCommand:  the record of object type 4, a command to the slicer
  //   setOfPoints:   the creation record of a discrete scheme's point set
  //   particles:     the object of a particle scheme
  //   map:           the object of a map list file, over what readMap read
  void (*isosurface)(const uint8_t* record316);
  void (*sliceCommand)(const uint8_t* record316);
  void (*setOfPoints)(const uint8_t* record316);
  void (*particles)(const char* name, int32_t classId, int32_t schemeId);
  void (*map)(std::unique_ptr<MapContents_c> contents, int32_t fileId, const char* className,
              const char* path, int32_t classId, int32_t schemeId);
  // Reads a map list file and the maps it names, before anything of the map
  // is made: a map that cannot be built is reported and throws, and so
  // announces nothing.
  std::unique_ptr<MapContents_c> (*readMap)(const char* path);

  // The first operator of every new set of points, its arrows (the field
  // representations' own); it joins the object's operator list itself.
  void (*pointsArrows)(DataObject& points);
  // The colour bars of the objects: makes one for an object from a drag (its
  // id) and gives the bar's id, -1 when none can be made; deletes one by id
  // (false when no bar has it).
  int32_t (*colorBar)(int32_t objectId, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  bool (*deleteColorBar)(int32_t barId);

  // The grid slices a class gets when its file has opened.
  void (*gridSlices)(DataClass* dataClass);
  // Tells the slicer that riri3Z selected another current scheme: while a
  // plane is open and the scheme is a grid, it reports its status for that
  // grid and draws the plane anew on the grid it was opened on (the plane
  // stays on that grid).
  void (*schemeSelected)();

  std::vector<GridDisplay_c> gridDisplays;
  std::vector<DiscreteDisplay_c> discreteDisplays;
};

// The process's table.
SceneMakers_c& SceneMakers();

// Adds a model display; one of the same scheme name is replaced.
void InstallModelDisplay(const GridDisplay_c& display);
void InstallModelDisplay(const DiscreteDisplay_c& display);

#endif
