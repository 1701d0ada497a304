#include "vuvudod/symbols/symbolhooks.h"

#include "vuvudod/symbols/scale.h"

void SymbolHooks_c::SendScaleList(const uint8_t* name64) { ::SendScaleList(name64); }
void SymbolHooks_c::DefineScaleList(const uint8_t* payload464) { ::DefineScaleList(payload464); }
void SymbolHooks_c::EnsureScaleColorBlock() { ::EnsureScaleColorBlock(); }
