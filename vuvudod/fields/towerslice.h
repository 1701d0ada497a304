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

class TowerSliceHooks_c : public ForwardingSceneHooks_c {
public:
  using ForwardingSceneHooks_c::ForwardingSceneHooks_c;

  void CreateAtmosWindSlice(DataGrid& grid) override { ::CreateAtmosWindSlice(grid); }
};

// Puts the hooks in front of the installed ones (once per process).
void InstallTowerSliceHooks();

#endif
