// The scene hooks this layer answers: the scale handlers of the link and
// the scale colour block. Higher layers derive from it and add their own.
#ifndef VUVUDOD_SYMBOLS_SYMBOLHOOKS_H
#define VUVUDOD_SYMBOLS_SYMBOLHOOKS_H

#include "vuvudod/scene/scenehooks.h"

class SymbolHooks_c : public SceneHooks_c {
public:
  void SendScaleList(const uint8_t* name64) override;
  void DefineScaleList(const uint8_t* payload464) override;
  void EnsureScaleColorBlock() override;
};

#endif
