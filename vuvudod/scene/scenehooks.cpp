#include "vuvudod/scene/scenehooks.h"

SceneHooks_c::~SceneHooks_c() = default;
void SceneHooks_c::CreateGridSlices(DataClass&) {}
void SceneHooks_c::CreateAtmosWindSlice(DataGrid&) {}
void SceneHooks_c::CreateTelTowerDisplays(DataDiscrete&) {}
void SceneHooks_c::CreateMetTowerDisplays(DataDiscrete&) {}
void SceneHooks_c::CreateSodarDisplays(DataDiscrete&) {}
void SceneHooks_c::Map(int32_t, const char*, const char*, int32_t, int32_t) {}
void SceneHooks_c::Particle(const char*, int32_t, int32_t) {}
void SceneHooks_c::DiscreteSetOfPoints(const uint8_t*) {}
void SceneHooks_c::Isosurface(const uint8_t*) {}
void SceneHooks_c::SliceCommand(const uint8_t*) {}
void SceneHooks_c::SlicerUseCurrentScheme() {}
bool SceneHooks_c::SlicerHasPlane() { return false; }
void SceneHooks_c::SlicerDrawPlane() {}
void SceneHooks_c::AnnoDelete(int32_t) {}
bool SceneHooks_c::AnnoSet(int32_t, int32_t, int32_t, int32_t, const std::string&) { return false; }
int32_t SceneHooks_c::AnnoAdd(int32_t, int32_t, int32_t, const std::string&) { return 0; }
void SceneHooks_c::AnnoClear() {}
void SceneHooks_c::AnnoDrawAll() {}
void SceneHooks_c::SendScaleList(const uint8_t*) {}
void SceneHooks_c::DefineScaleList(const uint8_t*) {}
void SceneHooks_c::EnsureScaleColorBlock() {}
void SceneHooks_c::CreateTool(const uint8_t*) {}
void SceneHooks_c::DeleteTool(int32_t) {}
void SceneHooks_c::SelectTool(int32_t) {}
void SceneHooks_c::ToolEvent(const OGLWindowEvent_c&) {}
int32_t SceneHooks_c::ColorBarCount() { return 0; }
void SceneHooks_c::DrawColorBar(int32_t) {}

namespace {
SceneHooks_c defaultHooks;
SceneHooks_c* installed = &defaultHooks;
} // namespace

SceneHooks_c& SceneHooks() { return *installed; }
void SetSceneHooks(SceneHooks_c* hooks) { installed = hooks ? hooks : &defaultHooks; }
