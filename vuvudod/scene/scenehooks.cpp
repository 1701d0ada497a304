/*
 * Gives the scene hooks their do-nothing defaults, a forwarding link, and the one process-wide
 * pointer to whichever hooks are installed. Every SceneHooks_c body ignores its arguments, and
 * those that answer give the empty answer: no plane, no annotation set, annotation id 0, no colour
 * bars. ForwardingSceneHooks_c hands each call with its arguments unchanged to next_ and returns
 * that object's answer, so a derived link overrides only what it handles. SceneHooks() reads the
 * installed pointer, which starts at a file-local default object and changes only through
 * SetSceneHooks.
 */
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
// The queries answer as if nothing exists: false here and from AnnoSet, 0 from AnnoAdd and from
// ColorBarCount.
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

// next_ is taken from a reference in the constructor, so it is never null here; each forwarding
// body does no work of its own, and a subclass that overrides one of these stops the call there
// unless it calls this base version.
void ForwardingSceneHooks_c::CreateGridSlices(DataClass& dataClass) { next_->CreateGridSlices(dataClass); }
void ForwardingSceneHooks_c::CreateAtmosWindSlice(DataGrid& grid) { next_->CreateAtmosWindSlice(grid); }
void ForwardingSceneHooks_c::CreateTelTowerDisplays(DataDiscrete& scheme) {
  next_->CreateTelTowerDisplays(scheme);
}
void ForwardingSceneHooks_c::CreateMetTowerDisplays(DataDiscrete& scheme) {
  next_->CreateMetTowerDisplays(scheme);
}
void ForwardingSceneHooks_c::CreateSodarDisplays(DataDiscrete& scheme) { next_->CreateSodarDisplays(scheme); }
void ForwardingSceneHooks_c::Map(int32_t fileId, const char* className, const char* path, int32_t classId,
                                 int32_t schemeId) {
  next_->Map(fileId, className, path, classId, schemeId);
}
void ForwardingSceneHooks_c::Particle(const char* name, int32_t classId, int32_t schemeId) {
  next_->Particle(name, classId, schemeId);
}
void ForwardingSceneHooks_c::DiscreteSetOfPoints(const uint8_t* record316) {
  next_->DiscreteSetOfPoints(record316);
}
void ForwardingSceneHooks_c::Isosurface(const uint8_t* record316) { next_->Isosurface(record316); }
void ForwardingSceneHooks_c::SliceCommand(const uint8_t* record316) { next_->SliceCommand(record316); }
void ForwardingSceneHooks_c::SlicerUseCurrentScheme() { next_->SlicerUseCurrentScheme(); }
// Answers come back unchanged, so through a chain of links ending at the default hooks the outer
// caller sees the answer of the first link that handles the call, or false and 0 when none does.
bool ForwardingSceneHooks_c::SlicerHasPlane() { return next_->SlicerHasPlane(); }
void ForwardingSceneHooks_c::SlicerDrawPlane() { next_->SlicerDrawPlane(); }
void ForwardingSceneHooks_c::AnnoDelete(int32_t id) { next_->AnnoDelete(id); }
bool ForwardingSceneHooks_c::AnnoSet(int32_t id, int32_t x, int32_t y, int32_t size,
                                     const std::string& text) {
  return next_->AnnoSet(id, x, y, size, text);
}
int32_t ForwardingSceneHooks_c::AnnoAdd(int32_t x, int32_t y, int32_t size, const std::string& text) {
  return next_->AnnoAdd(x, y, size, text);
}
void ForwardingSceneHooks_c::AnnoClear() { next_->AnnoClear(); }
void ForwardingSceneHooks_c::AnnoDrawAll() { next_->AnnoDrawAll(); }
void ForwardingSceneHooks_c::SendScaleList(const uint8_t* name64) { next_->SendScaleList(name64); }
void ForwardingSceneHooks_c::DefineScaleList(const uint8_t* payload464) {
  next_->DefineScaleList(payload464);
}
void ForwardingSceneHooks_c::EnsureScaleColorBlock() { next_->EnsureScaleColorBlock(); }
void ForwardingSceneHooks_c::CreateTool(const uint8_t* payload390) { next_->CreateTool(payload390); }
void ForwardingSceneHooks_c::DeleteTool(int32_t toolId) { next_->DeleteTool(toolId); }
void ForwardingSceneHooks_c::SelectTool(int32_t toolId) { next_->SelectTool(toolId); }
void ForwardingSceneHooks_c::ToolEvent(const OGLWindowEvent_c& event) { next_->ToolEvent(event); }
int32_t ForwardingSceneHooks_c::ColorBarCount() { return next_->ColorBarCount(); }
void ForwardingSceneHooks_c::DrawColorBar(int32_t index) { next_->DrawColorBar(index); }

namespace {
// Static storage lasts the whole process, so the fallback target is always valid; installed points
// at it before any call to SetSceneHooks.
SceneHooks_c defaultHooks;
SceneHooks_c* installed = &defaultHooks;
} // namespace

// When caller-owned hooks are installed the reference is to them, and it stays valid only while
// they live.
SceneHooks_c& SceneHooks() { return *installed; }
// A null argument restores the default; the replaced hooks are neither deleted nor told, so the
// caller must install others before destroying its own.
void SetSceneHooks(SceneHooks_c* hooks) { installed = hooks ? hooks : &defaultHooks; }
