// The scene hooks of the point sets, particles and maps: they stand in front
// of the hooks already installed (those of the layers above) and pass every
// other call on, so the program's installers can run in any order relative
// to those of layers that do not make these objects.
#ifndef VUVUDOD_SYMBOLS_POINTSHOOKS_H
#define VUVUDOD_SYMBOLS_POINTSHOOKS_H

#include "vuvudod/scene/scenehooks.h"

class PointHooks_c : public ForwardingSceneHooks_c {
public:
  using ForwardingSceneHooks_c::ForwardingSceneHooks_c;

  void Map(int32_t fileId, const char* className, const char* path, int32_t classId,
           int32_t schemeId) override;
  void Particle(const char* name, int32_t classId, int32_t schemeId) override;
  void DiscreteSetOfPoints(const uint8_t* record316) override;
};

// Puts the hooks in front of the installed ones (once per process).
void InstallPointHooks();

#endif
