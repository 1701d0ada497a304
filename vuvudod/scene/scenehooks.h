// The calls the scene makes into the representations and tools built on it
// (slices, isosurfaces, maps, particles, point sets, tower displays). They
// live in later layers, so the scene reaches them through one installable
// interface; the default creates nothing. The program installs the real one
// at start-up, tests a recording double.
#ifndef VUVUDOD_SCENE_SCENEHOOKS_H
#define VUVUDOD_SCENE_SCENEHOOKS_H

#include "vuvudod/draw/qgl.h"

#include <cstdint>
#include <string>

class DataClass;
class DataGrid;
class DataDiscrete;

// Size of the object-creation record of MSG_CREATE_OBJECT.
constexpr int kCreateObjectRecordSize = 316;

class SceneHooks_c {
public:
  virtual ~SceneHooks_c();
  // Default slices of the flat grids of a class.
  virtual void CreateGridSlices(DataClass& dataClass);
  virtual void CreateAtmosWindSlice(DataGrid& grid);
  virtual void CreateTelTowerDisplays(DataDiscrete& scheme);
  virtual void CreateMetTowerDisplays(DataDiscrete& scheme);
  virtual void CreateSodarDisplays(DataDiscrete& scheme);
  // The map object of a map list file.
  virtual void Map(int32_t fileId, const char* className, const char* path, int32_t classId,
                   int32_t schemeId);
  virtual void Particle(const char* name, int32_t classId, int32_t schemeId);
  virtual void DiscreteSetOfPoints(const uint8_t* record316);
  virtual void Isosurface(const uint8_t* record316);
  virtual void SliceCommand(const uint8_t* record316);
  virtual void SlicerUseCurrentScheme();
  // The slicer's plane, annotations, scales, tools and colour bars, as the
  // core's scene asks for them (nothing of each by default).
  virtual bool SlicerHasPlane();
  virtual void SlicerDrawPlane();
  virtual void AnnoDelete(int32_t id);
  virtual bool AnnoSet(int32_t id, int32_t x, int32_t y, int32_t size, const std::string& text);
  virtual int32_t AnnoAdd(int32_t x, int32_t y, int32_t size, const std::string& text);
  virtual void AnnoClear();
  virtual void AnnoDrawAll();
  virtual void SendScaleList(const uint8_t* name64);
  virtual void DefineScaleList(const uint8_t* payload464);
  virtual void EnsureScaleColorBlock();
  virtual void CreateTool(const uint8_t* payload390);
  virtual void DeleteTool(int32_t toolId);
  virtual void SelectTool(int32_t toolId);
  virtual void ToolEvent(const OGLWindowEvent_c& event);
  virtual int32_t ColorBarCount();
  virtual void DrawColorBar(int32_t index);
};

// Hooks that stand in front of the installed ones: every call a derived
// class does not answer itself goes on to the next hooks, so a call added
// above reaches the later layers through every such link.
class ForwardingSceneHooks_c : public SceneHooks_c {
public:
  explicit ForwardingSceneHooks_c(SceneHooks_c& next) : next_(&next) {}

  void CreateGridSlices(DataClass& dataClass) override;
  void CreateAtmosWindSlice(DataGrid& grid) override;
  void CreateTelTowerDisplays(DataDiscrete& scheme) override;
  void CreateMetTowerDisplays(DataDiscrete& scheme) override;
  void CreateSodarDisplays(DataDiscrete& scheme) override;
  void Map(int32_t fileId, const char* className, const char* path, int32_t classId,
           int32_t schemeId) override;
  void Particle(const char* name, int32_t classId, int32_t schemeId) override;
  void DiscreteSetOfPoints(const uint8_t* record316) override;
  void Isosurface(const uint8_t* record316) override;
  void SliceCommand(const uint8_t* record316) override;
  void SlicerUseCurrentScheme() override;
  bool SlicerHasPlane() override;
  void SlicerDrawPlane() override;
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
  int32_t ColorBarCount() override;
  void DrawColorBar(int32_t index) override;

private:
  SceneHooks_c* next_;
};

SceneHooks_c& SceneHooks();
// Installs hooks (null: the default ones again); the caller keeps them.
void SetSceneHooks(SceneHooks_c* hooks);

#endif
