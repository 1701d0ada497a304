/*
 * Fills the scene's makers table with do-nothing placeholders, gives the process one lazily built
 * table, and adds model displays keyed on scheme name.
 */
#include "vuvudod/scene/scenemakers.h"

#include "vuvudod/core/scene.h"

namespace {

// Empty answers of the placeholders: null contents from readMap, -1 (no bar made) from colorBar,
// false (no such bar) from deleteColorBar.
void NoRecordObject(const uint8_t*) {}
void NoParticles(const char*, int32_t, int32_t) {}
void NoMap(std::unique_ptr<MapContents_c>, int32_t, const char*, const char*, int32_t, int32_t) {}
std::unique_ptr<MapContents_c> NoMapRead(const char*) { return nullptr; }
void NoPointsArrows(DataObject&) {}
int32_t NoColorBar(int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
bool NoColorBarToDelete(int32_t) { return false; }
void NoGridSlices(DataClass*) {}
void NothingFollows() {}

} // namespace

// Every slot starts at a placeholder, never null, so any slot can be called before or without its
// layer's install call.
SceneMakers_c::SceneMakers_c()
    : isosurface(&NoRecordObject), sliceCommand(&NoRecordObject), setOfPoints(&NoRecordObject),
      particles(&NoParticles), map(&NoMap), readMap(&NoMapRead), pointsArrows(&NoPointsArrows),
      colorBar(&NoColorBar), deleteColorBar(&NoColorBarToDelete), gridSlices(&NoGridSlices),
      schemeSelected(&NothingFollows) {}

// A function-local static: built once on first call, even with concurrent first calls, and kept to
// process exit.
SceneMakers_c& SceneMakers() {
  static SceneMakers_c makers;
  return makers;
}

void InstallModelDisplay(const GridDisplay_c& display) {
  AddOrReplaceRow(SceneMakers().gridDisplays, display, &GridDisplay_c::schemeName);
}

void InstallModelDisplay(const DiscreteDisplay_c& display) {
  AddOrReplaceRow(SceneMakers().discreteDisplays, display, &DiscreteDisplay_c::schemeName);
}
