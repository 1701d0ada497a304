// The scene hooks this layer answers: the scale handlers of the link and
// the scale colour block, the tower displays, the
// annotation items, the interactive tools and the colour bars. Higher
// layers derive from it and add their own.
#ifndef VUVUDOD_SYMBOLS_SYMBOLHOOKS_H
#define VUVUDOD_SYMBOLS_SYMBOLHOOKS_H

#include "vuvudod/scene/scenehooks.h"

class SymbolHooks_c : public SceneHooks_c {
public:
  // Plugs this layer's colour bars into the sets of points.
  SymbolHooks_c();

  void SendScaleList(const uint8_t* name64) override;
  void DefineScaleList(const uint8_t* payload464) override;
  void EnsureScaleColorBlock() override;

  void CreateTelTowerDisplays(DataDiscrete& scheme) override;
  void CreateMetTowerDisplays(DataDiscrete& scheme) override;
  void CreateSodarDisplays(DataDiscrete& scheme) override;

  void AnnoDelete(int32_t id) override;
  bool AnnoSet(int32_t id, int32_t x, int32_t y, int32_t size, const std::string& text) override;
  int32_t AnnoAdd(int32_t x, int32_t y, int32_t size, const std::string& text) override;
  void AnnoClear() override;
  void AnnoDrawAll() override;

  void CreateTool(const uint8_t* payload390) override;
  void DeleteTool(int32_t toolId) override;
  void SelectTool(int32_t toolId) override;
  void ToolEvent(const OGLWindowEvent_c& event) override;

  int32_t ColorBarCount() override;
  void DrawColorBar(int32_t index) override;
};

#endif
