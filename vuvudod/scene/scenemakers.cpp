#include "vuvudod/scene/scenemakers.h"

#include <cstring>

namespace {

void NoRecordObject(const uint8_t*) {}
void NoParticles(const char*, int32_t, int32_t) {}
void NoMap(std::unique_ptr<MapContents_c>, int32_t, const char*, const char*, int32_t, int32_t) {}
std::unique_ptr<MapContents_c> NoMapRead(const char*) { return nullptr; }
void NoGridSlices(DataClass*) {}
void NothingFollows() {}

template <class Display> void Replace(std::vector<Display>& displays, const Display& display) {
  for (Display& d : displays)
    if (std::strcmp(d.schemeName, display.schemeName) == 0) {
      d = display;
      return;
    }
  displays.push_back(display);
}

} // namespace

SceneMakers_c::SceneMakers_c()
    : isosurface(&NoRecordObject), sliceCommand(&NoRecordObject), setOfPoints(&NoRecordObject),
      particles(&NoParticles), map(&NoMap), readMap(&NoMapRead), gridSlices(&NoGridSlices),
      schemeSelected(&NothingFollows) {}

SceneMakers_c& SceneMakers() {
  static SceneMakers_c makers;
  return makers;
}

void InstallModelDisplay(const GridDisplay_c& display) { Replace(SceneMakers().gridDisplays, display); }

void InstallModelDisplay(const DiscreteDisplay_c& display) {
  Replace(SceneMakers().discreteDisplays, display);
}
