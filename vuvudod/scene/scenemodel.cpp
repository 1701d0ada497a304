/*
 * SceneModel_c fills the core's VuvuScene_c interface for this layer by forwarding each call,
 * mostly unchanged, to one of two places. Files, coordinate systems, the current class and scheme,
 * objects and operators go to the scene's free functions. Annotations, scale lists, tools, colour
 * bars and the slicer go to the object returned by SceneHooks(). Strings are passed on as their
 * c_str() and raw record pointers as they come. The render calls walk copies of the grid and
 * object lists, so a call that changes a list does not disturb the walk, and InstallScene makes
 * the one instance and hands it to the core with SetScene.
 */
#include "vuvudod/scene/scenemodel.h"

#include "vuvudod/draw/colorblock.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/datafile.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/dedorfile.h"
#include "vuvudod/scene/nameditem.h"
#include "vuvudod/scene/operator.h"
#include "vuvudod/scene/raffile.h"
#include "vuvudod/scene/scenehooks.h"

#include <vector>

// The object made by new is not kept here, and the call returns nothing, so a load reports no
// success or failure through this interface.
void SceneModel_c::LoadMapFile(int32_t fileId, const std::string& path) { new MapFile(fileId, path.c_str()); }

void SceneModel_c::LoadDeDORFile(int32_t fileId, const std::string& path, int32_t specialMode) {
  auto* file = new DeDORFile(fileId, path.c_str());
  // Only specialMode 1 builds the model displays, and only on the file just constructed; any other
  // value leaves the file without them.
  if (specialMode == 1) file->CreateModelDisplays();
}

void SceneModel_c::LoadRAFParticleFile(int32_t fileId, const std::string& path) {
  new RAFParticleFile(fileId, path.c_str());
}

void SceneModel_c::LoadRAFGridFile(int32_t fileId, const std::string& path) {
  new RAFGridFile(fileId, path.c_str());
}

// The result of UnloadDataFile is passed through unchanged.
bool SceneModel_c::UnloadFile(int32_t fileId) { return UnloadDataFile(fileId); }
void SceneModel_c::UnloadAllFiles() { UnloadAllDataFiles(); }
// The list size is narrowed to 32 bits for the interface.
int32_t SceneModel_c::OpenFileCount() { return static_cast<int32_t>(OpenFileList().size()); }
void SceneModel_c::SyncDataFiles() { ::SyncDataFiles(); }

void SceneModel_c::MakeCartesianSystem(float xmax, float xmin, float ymax, float ymin, float zmax,
                                       float zmin) {
  // Bounds arrive maximum before minimum on each axis and are passed on in that same order.
  MakeConfiguredCartesianSystem(xmax, xmin, ymax, ymin, zmax, zmin);
}
void SceneModel_c::MakeSphericalSystem(double north, double south, double west, double east, float top,
                                       float bottom) {
  // Latitudes and longitudes are doubles, while the vertical bounds top and bottom are floats; all
  // are passed on in the same order.
  MakeConfiguredSphericalSystem(north, south, west, east, top, bottom);
}
void SceneModel_c::DeleteConfiguredSystem() { ::DeleteConfiguredSystem(); }
bool SceneModel_c::HasConfiguredSystem() { return ::HasConfiguredSystem(); }

// The current class, scalar, scheme and vector are forwarded to the scene's free functions of the
// same names; this object keeps none of them.
void SceneModel_c::SetCurrentDataClass(int32_t classId) { ::SetCurrentDataClass(classId); }
void SceneModel_c::SetCurrentScalarName(const std::string& name) { ::SetCurrentScalarName(name.c_str()); }
void SceneModel_c::SetCurrentSchemeId(int32_t schemeId) { ::SetCurrentSchemeId(schemeId); }
void SceneModel_c::SetCurrentVectorName(const std::string& name) { ::SetCurrentVectorName(name.c_str()); }
// The slicer is reached only through the hooks, unlike the current-selection setters above.
void SceneModel_c::SlicerUseCurrentScheme() { SceneHooks().SlicerUseCurrentScheme(); }

// The record pointer is forwarded without being read or checked here.
void SceneModel_c::CreateObject(const uint8_t* record316) { ::CreateObject(record316); }
void SceneModel_c::SelectObjectScheme(int32_t objectId) { ::SelectObjectScheme(objectId); }
void SceneModel_c::GetOperatorOptions(int32_t type, int32_t id, int32_t op, int32_t request) {
  ::GetOperatorOptions(type, id, op, request);
}
void SceneModel_c::SetOperatorOptions(const uint8_t* payload64) { ::SetOperatorOptions(payload64); }
// Returns what ONR_IsObjectNameFree returns, as an int32_t rather than a bool.
int32_t SceneModel_c::IsObjectNameFree(const std::string& name) { return ONR_IsObjectNameFree(name.c_str()); }
// The kind is passed through as given; the record handlers use 0 for a scalar and 1 for a vector.
void SceneModel_c::SetOperatorVariable(int32_t objectId, int32_t opType, int kind) {
  ::SetOperatorVariable(objectId, opType, kind);
}
void SceneModel_c::SelectionClear() { ::SelectionClear(); }
void SceneModel_c::SelectionAdd(int32_t type, int32_t id) { ::SelectionAdd(type, id); }
void SceneModel_c::SetOperatorState(int32_t objectId, int32_t opType, int32_t on) {
  ::SetOperatorState(objectId, opType, on);
}
void SceneModel_c::DeleteObject(int32_t objectId) { ::DeleteObject(objectId); }
void SceneModel_c::SetObjectsFlag(int32_t flag) { ::SetObjectsFlag(flag); }

// Everything from here to ToolEvent is reached only through SceneHooks(); AnnoSet and AnnoAdd
// return the hook's result unchanged.
void SceneModel_c::AnnoDelete(int32_t id) { SceneHooks().AnnoDelete(id); }
bool SceneModel_c::AnnoSet(int32_t id, int32_t x, int32_t y, int32_t size, const std::string& text) {
  return SceneHooks().AnnoSet(id, x, y, size, text);
}
int32_t SceneModel_c::AnnoAdd(int32_t x, int32_t y, int32_t size, const std::string& text) {
  return SceneHooks().AnnoAdd(x, y, size, text);
}
void SceneModel_c::AnnoClear() { SceneHooks().AnnoClear(); }
void SceneModel_c::AnnoDrawAll() { SceneHooks().AnnoDrawAll(); }
void SceneModel_c::SendScaleList(const uint8_t* name64) { SceneHooks().SendScaleList(name64); }
void SceneModel_c::DefineScaleList(const uint8_t* payload464) { SceneHooks().DefineScaleList(payload464); }
void SceneModel_c::EnsureScaleColorBlock() { SceneHooks().EnsureScaleColorBlock(); }
void SceneModel_c::CreateTool(const uint8_t* payload390) { SceneHooks().CreateTool(payload390); }
void SceneModel_c::DeleteTool(int32_t toolId) { SceneHooks().DeleteTool(toolId); }
void SceneModel_c::SelectTool(int32_t toolId) { SceneHooks().SelectTool(toolId); }
void SceneModel_c::ToolEvent(const OGLWindowEvent_c& event) { SceneHooks().ToolEvent(event); }

void SceneModel_c::DrawGridOutlines() {
  // The grids are walked over a copy of DataGridList(), so a grid that changes the list while
  // drawing its outline does not upset the loop.
  for (DataGrid* grid : std::vector<DataGrid*>(DataGridList())) grid->DrawOutlineNow();
}

void SceneModel_c::UpdateObjects() {
  // The update pass takes the same kind of copy, so an object added during the pass is not updated
  // until the next call.
  for (Object* object : std::vector<Object*>(ObjectList())) object->Update();
}

void SceneModel_c::PlotObjects() {
  // An operator may remove objects (a failing one never does, but a
  // representation may); draw only those still listed.
  const std::vector<Object*> objects = ObjectList();
  // Each snapshot entry is checked against the list as it stands now. For example, with A, B and C
  // listed, if plotting A removes B, then B is skipped and C is still plotted. The check is a
  // linear search for each object.
  for (Object* object : objects) {
    // Fetched afresh on each turn, since the previous PlotOperators call may have changed the
    // list.
    const auto& now = ObjectList();
    bool listed = false;
    for (Object* o : now) listed = listed || o == object;
    if (listed) object->PlotOperators();
  }
}

int32_t SceneModel_c::ColorBarCount() { return SceneHooks().ColorBarCount(); }
void SceneModel_c::DrawColorBar(int32_t index) { SceneHooks().DrawColorBar(index); }
bool SceneModel_c::SlicerHasPlane() { return SceneHooks().SlicerHasPlane(); }
void SceneModel_c::SlicerDrawPlane() { SceneHooks().SlicerDrawPlane(); }

void InstallScene() {
  // A function-local static, made on the first call and reused afterwards, so repeated calls hand
  // the core the same pointer.
  static SceneModel_c scene;
  SetScene(&scene);
  // Colour blocks take their ids from the named-item counter, and primitives are converted through
  // the current coordinate system; both setters run again on every call.
  ColorBlockSetIdSource(NamedItemIdSource);
  PrimitiveSetConverter(CoordinateSystemConvertPrimitive);
}
