// The tower display's wind slice: for an atmospheric model grid ("3d_Atmos")
// a level slice "Height = 10m" (axis z, position 487.4) with its
// streamlines of "Wind" switched on ("better" quality, multipliers 1). Slices
// belong to this layer, so the scene reaches it through hooks that stand in
// front of the installed ones and pass every other call on.
#ifndef VUVUDOD_FIELDS_TOWERSLICE_H
#define VUVUDOD_FIELDS_TOWERSLICE_H

#include "vuvudod/scene/scenehooks.h"

#include <cstdint>

class DataGrid;

constexpr double kAtmosWindSlicePosition = 487.4;

// Reports its own failure (a grid without "Wind" gets nothing) and returns.
void CreateAtmosWindSlice(DataGrid& grid);

class TowerSliceHooks_c : public SceneHooks_c {
public:
  explicit TowerSliceHooks_c(SceneHooks_c& next) : next_(&next) {}

  void CreateAtmosWindSlice(DataGrid& grid) override { ::CreateAtmosWindSlice(grid); }

  void CreateGridSlices(DataClass& dataClass) override { next_->CreateGridSlices(dataClass); }
  void CreateTelTowerDisplays(DataDiscrete& scheme) override { next_->CreateTelTowerDisplays(scheme); }
  void CreateMetTowerDisplays(DataDiscrete& scheme) override { next_->CreateMetTowerDisplays(scheme); }
  void CreateSodarDisplays(DataDiscrete& scheme) override { next_->CreateSodarDisplays(scheme); }
  void Map(int32_t fileId, const char* className, const char* path, int32_t classId,
           int32_t schemeId) override {
    next_->Map(fileId, className, path, classId, schemeId);
  }
  void Particle(const char* name, int32_t classId, int32_t schemeId) override {
    next_->Particle(name, classId, schemeId);
  }
  void DiscreteSetOfPoints(const uint8_t* record316) override { next_->DiscreteSetOfPoints(record316); }
  void Isosurface(const uint8_t* record316) override { next_->Isosurface(record316); }
  void SliceCommand(const uint8_t* record316) override { next_->SliceCommand(record316); }
  void SlicerUseCurrentScheme() override { next_->SlicerUseCurrentScheme(); }
  bool SlicerHasPlane() override { return next_->SlicerHasPlane(); }
  void SlicerDrawPlane() override { next_->SlicerDrawPlane(); }
  void AnnoDelete(int32_t id) override { next_->AnnoDelete(id); }
  bool AnnoSet(int32_t id, int32_t x, int32_t y, int32_t size, const std::string& text) override {
    return next_->AnnoSet(id, x, y, size, text);
  }
  int32_t AnnoAdd(int32_t x, int32_t y, int32_t size, const std::string& text) override {
    return next_->AnnoAdd(x, y, size, text);
  }
  void AnnoClear() override { next_->AnnoClear(); }
  void AnnoDrawAll() override { next_->AnnoDrawAll(); }
  void SendScaleList(const uint8_t* name64) override { next_->SendScaleList(name64); }
  void DefineScaleList(const uint8_t* payload464) override { next_->DefineScaleList(payload464); }
  void EnsureScaleColorBlock() override { next_->EnsureScaleColorBlock(); }
  void CreateTool(const uint8_t* payload390) override { next_->CreateTool(payload390); }
  void DeleteTool(int32_t toolId) override { next_->DeleteTool(toolId); }
  void SelectTool(int32_t toolId) override { next_->SelectTool(toolId); }
  void ToolEvent(const OGLWindowEvent_c& event) override { next_->ToolEvent(event); }
  int32_t ColorBarCount() override { return next_->ColorBarCount(); }
  void DrawColorBar(int32_t index) override { next_->DrawColorBar(index); }

private:
  SceneHooks_c* next_;
};

// Puts the hooks in front of the installed ones (once per process).
void InstallTowerSliceHooks();

#endif
