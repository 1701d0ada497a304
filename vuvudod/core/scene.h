// The scene table: what the layers above the core contribute to it, in one
// table of slots. The scene, the symbols and the field representations build
// on the core, so the core reaches them only through this table and the
// dispatch table; it includes none of their headers. Each layer fills its own
// slots with its Install...() calls, which vuvuDOD's main makes in one order
// before start-up; a test program installs the slots it needs, or none.
//
// The records a layer owns do not pass through here: the layer puts their
// handlers into the dispatch table itself (InstallRecordHandler).
//
// The empty table holds nothing: it draws nothing, knows no files, objects
// or tools, and refuses every load with the data-file error, so that riri3Z
// hears that nothing was loaded.
#ifndef VUVUDOD_CORE_SCENE_H
#define VUVUDOD_CORE_SCENE_H

#include <cstdint>
#include <cstring>
#include <vector>

// Where in the render pass an overlay is drawn. None is drawn in the
// outlines-only view (view flag 6).
enum OverlayPass_e {
  kOverlayAfterObjects, // after the scene objects, outside the hold
  kOverlayOverScene,    // under the hold, before the palette is applied and the buffers swap
  kOverlayAfterSwap     // after the swap, outside the hold
};

// What a layer draws over the scene (the colour bars, the annotations, the
// slicer's plane). An overlay that has nothing is not drawn.
struct Overlay_c {
  const char* name;
  OverlayPass_e pass;
  int viewFlag;           // drawn only while this view flag is set; -1 for always
  bool showsGridOutlines; // while it has something, the grids' boxes are drawn as with view flag 4
  bool (*hasSomething)();
  void (*draw)();
};

// How a layer takes down what it holds at the program's end (its files,
// colour block, tools, annotations, plane), while the drawing layer still
// runs and after nothing more goes to riri3Z.
struct SceneEnd_c {
  const char* name;
  void (*end)();
};

struct SceneTable_c {
  // The empty table.
  SceneTable_c();

  // Data files: each registers in the open-file list and throws the
  // program's errors when it cannot be opened.
  void (*openMapFile)(int32_t fileId, const char* path);
  void (*openDeDORFile)(int32_t fileId, const char* path);
  // The ready-made displays of the known model schemes of the DeDOR file
  // opened last with that id (the special mode); nothing when none is open.
  void (*makeModelDisplays)(int32_t fileId);
  void (*openRAFParticleFile)(int32_t fileId, const char* path);
  void (*openRAFGridFile)(int32_t fileId, const char* path);
  // Deletes the first open file with that external id; false when none has.
  bool (*unloadFile)(int32_t fileId);
  // Deletes every open file, from the last opened to the first.
  void (*unloadAllFiles)();
  int32_t (*openFileCount)();
  // Lets every open file, in list order, take up what its writer added.
  void (*syncDataFiles)();

  // The configured coordinate system: cartesian, or spherical in radians with
  // x the longitude. Making one throws the coordinate systems' own errors.
  void (*makeCartesianSystem)(double xmax, double xmin, double ymax, double ymin, double zmax, double zmin);
  void (*makeSphericalSystem)(double north, double south, double west, double east, double top,
                              double bottom);
  void (*deleteConfiguredSystem)();

  // The render pass.
  void (*drawGridOutlines)(); // every data grid's box at the current time
  void (*updateObjects)();    // the outlines-only view
  void (*plotObjects)();      // every scene object, in list order

  // The scales' colour block: it needs a window and the palette, so it is
  // made when a window opens and when a palette arrives after it could not be.
  void (*ensureScaleColorBlock)();
  // A button-1 press in the graphics window, in window pixels (the
  // interactive tools).
  void (*press)(int32_t x, int32_t y);

  // In drawing order within each pass.
  std::vector<Overlay_c> overlays;
  // In the order the layers were installed: the files (and with them every
  // object) first, then what the layers above keep of their own.
  std::vector<SceneEnd_c> endings;
};

// The process's table.
SceneTable_c& SceneTable();

// Adds a row to a table's named rows after the others, or replaces the row
// of the same key text (the member `key` names) in its place, so that
// installing twice leaves one.
template <class Row> void AddOrReplaceRow(std::vector<Row>& rows, const Row& row, const char* Row::*key) {
  for (Row& r : rows)
    if (std::strcmp(r.*key, row.*key) == 0) {
      r = row;
      return;
    }
  rows.push_back(row);
}

// Adds an overlay after the others; one of the same name is replaced in its
// place, so installing twice draws it once.
void InstallOverlay(const Overlay_c& overlay);
// Adds a layer's end after the others; one of the same name is replaced.
void InstallSceneEnd(const SceneEnd_c& ending);

// Takes the scene down: every layer's end, in order, each on its own (what
// one throws is written to the log and the next goes on), and none refused
// memory by the limits. The program's end runs it before the drawing layer
// goes, so that nothing is left to destructors at exit.
void EndScene();

#endif
