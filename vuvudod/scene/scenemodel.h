// The scene behind the core's seam: data files, classes, schemes, objects
// and operators of this layer, and what the layers above supply through the
// scene hooks. InstallScene puts it in place at start-up, together with the
// named-item counter as the colour blocks' id source and the current
// coordinate system as the primitives' converter.
#ifndef VUVUDOD_SCENE_SCENEMODEL_H
#define VUVUDOD_SCENE_SCENEMODEL_H

#include "vuvudod/core/scene.h"

class SceneModel_c : public VuvuScene_c {
public:
  void LoadMapFile(int32_t fileId, const std::string& path) override;
  void LoadDeDORFile(int32_t fileId, const std::string& path, int32_t specialMode) override;
  void LoadRAFParticleFile(int32_t fileId, const std::string& path) override;
  void LoadRAFGridFile(int32_t fileId, const std::string& path) override;
  bool UnloadFile(int32_t fileId) override;
  void UnloadAllFiles() override;
  int32_t OpenFileCount() override;
  void SyncDataFiles() override;

  void MakeCartesianSystem(float xmax, float xmin, float ymax, float ymin, float zmax, float zmin) override;
  void MakeSphericalSystem(double north, double south, double west, double east, float top,
                           float bottom) override;
  void DeleteConfiguredSystem() override;
  bool HasConfiguredSystem() override;

  void SetCurrentDataClass(int32_t classId) override;
  void SetCurrentScalarName(const std::string& name) override;
  void SetCurrentSchemeId(int32_t schemeId) override;
  void SetCurrentVectorName(const std::string& name) override;
  void SlicerUseCurrentScheme() override;

  void CreateObject(const uint8_t* record316) override;
  void SelectObjectScheme(int32_t objectId) override;
  void GetOperatorOptions(int32_t type, int32_t id, int32_t op, int32_t request) override;
  void SetOperatorOptions(const uint8_t* payload64) override;
  int32_t IsObjectNameFree(const std::string& name) override;
  void SetOperatorVariable(int32_t objectId, int32_t opType, int kind) override;
  void SelectionClear() override;
  void SelectionAdd(int32_t type, int32_t id) override;
  void SetOperatorState(int32_t objectId, int32_t opType, int32_t on) override;
  void DeleteObject(int32_t objectId) override;
  void SetObjectsFlag(int32_t flag) override;

  void AnnoDelete(int32_t id) override;
  bool AnnoSet(int32_t id, int32_t x, int32_t y, int32_t size, const std::string& text) override;
  int32_t AnnoAdd(int32_t x, int32_t y, int32_t size, const std::string& text) override;
  void AnnoClear() override;
  void AnnoDrawAll() override;
  void SendScaleList(const uint8_t* name64) override;
  void DefineScaleList(const uint8_t* payload464) override;
  void EnsureScaleColorBlock() override;
  void CreateTool(const uint8_t* payload390) override;
  void DeleteTool(int32_t toolId) override;
  void SelectTool(int32_t toolId) override;
  void ToolEvent(const OGLWindowEvent_c& event) override;

  void DrawGridOutlines() override;
  void UpdateObjects() override;
  void PlotObjects() override;
  int32_t ColorBarCount() override;
  void DrawColorBar(int32_t index) override;
  bool SlicerHasPlane() override;
  void SlicerDrawPlane() override;
};

// Installs the scene (once per process; later calls change nothing).
void InstallScene();

#endif
