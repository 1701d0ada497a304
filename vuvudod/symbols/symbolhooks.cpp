/*
 * Connects the hook interface to the symbol modules: each hook forwards to the scale, tower,
 * annotation, tool or colour-bar function that does the job. Some arguments are adapted on the
 * way, since a window event passes only its x and y and a colour-bar position is checked against
 * the list. Constructing SymbolHooks_c installs the colour-bar seams.
 */
#include "vuvudod/symbols/symbolhooks.h"

#include "vuvudod/symbols/annot.h"
#include "vuvudod/symbols/colorbar.h"
#include "vuvudod/symbols/scale.h"
#include "vuvudod/symbols/tools.h"
#include "vuvudod/symbols/tower.h"

SymbolHooks_c::SymbolHooks_c() { InstallColorBarSeams(); }

void SymbolHooks_c::SendScaleList(const uint8_t* name64) { ::SendScaleList(name64); }
void SymbolHooks_c::DefineScaleList(const uint8_t* payload464) { ::DefineScaleList(payload464); }
void SymbolHooks_c::EnsureScaleColorBlock() { ::EnsureScaleColorBlock(); }

void SymbolHooks_c::CreateTelTowerDisplays(DataDiscrete& scheme) { ::CreateTelTowerDisplays(scheme); }
void SymbolHooks_c::CreateMetTowerDisplays(DataDiscrete& scheme) { ::CreateMetTowerDisplays(scheme); }
void SymbolHooks_c::CreateSodarDisplays(DataDiscrete& scheme) { ::CreateSodarDisplays(scheme); }

void SymbolHooks_c::AnnoDelete(int32_t id) { AnnoList::Delete(id); }

bool SymbolHooks_c::AnnoSet(int32_t id, int32_t x, int32_t y, int32_t size, const std::string& text) {
  // A failed look-up leaves the cursor at none, so the add that follows puts
  // the new item at the front.
  if (AnnoList::Find(id) == 0) return false;
  // The look-up succeeded, so the cursor is on item id and Set edits that item in place.
  AnnoList::Cursor()->Set(x, y, size, text.c_str());
  return true;
}

int32_t SymbolHooks_c::AnnoAdd(int32_t x, int32_t y, int32_t size, const std::string& text) {
  return AnnoList::Add(x, y, size, text.c_str());
}

void SymbolHooks_c::AnnoClear() { AnnoList::Clear(); }
void SymbolHooks_c::AnnoDrawAll() { AnnoList::DrawAll(); }

void SymbolHooks_c::CreateTool(const uint8_t* payload390) { ::CreateTool(payload390); }
void SymbolHooks_c::DeleteTool(int32_t toolId) { ::DeleteTool(toolId); }
void SymbolHooks_c::SelectTool(int32_t toolId) { ::SelectTool(toolId); }
// Only the event's x and y reach the tool.
void SymbolHooks_c::ToolEvent(const OGLWindowEvent_c& event) { ::ToolEvent(event.x, event.y); }

// The list size is narrowed to 32 bits; DrawColorBar accepts indices from 0 to one less than this.
int32_t SymbolHooks_c::ColorBarCount() { return static_cast<int32_t>(ColorBarList().size()); }

void SymbolHooks_c::DrawColorBar(int32_t index) {
  const auto& bars = ColorBarList();
  // An index outside the list is ignored, and nothing is drawn.
  if (index < 0 || index >= static_cast<int32_t>(bars.size())) return;
  bars[static_cast<size_t>(index)]->Draw();
}
