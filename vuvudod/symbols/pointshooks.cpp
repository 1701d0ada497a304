/*
 * Sends the scene's requests for maps, particles and discrete point sets to their makers;
 * installing wraps the hooks that are current at that moment.
 */
#include "vuvudod/symbols/pointshooks.h"

#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/symbols/mapoverlay.h"
#include "vuvudod/symbols/particles.h"
#include "vuvudod/symbols/points.h"

void PointHooks_c::Map(int32_t fileId, const char* className, const char* path, int32_t classId,
                       int32_t schemeId) {
  MakeMap(fileId, className, path, classId, schemeId);
}

void PointHooks_c::Particle(const char* name, int32_t classId, int32_t schemeId) {
  MakeParticle(name, classId, schemeId);
}

void PointHooks_c::DiscreteSetOfPoints(const uint8_t* record316) { MakeDiscreteSetOfPoints(record316); }

void InstallPointHooks() {
  static PointHooks_c* hooks = nullptr;
  // A second call returns at once, so the hooks never wrap themselves.
  if (hooks) return;
  hooks = new PointHooks_c(SceneHooks());
  SetSceneHooks(hooks);
}
