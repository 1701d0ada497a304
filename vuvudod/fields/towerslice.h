// The tower display's wind slice: for an atmospheric model grid ("3d_Atmos")
// a level slice "Height = 10m" (axis z, position 487.4) with its
// streamlines of "Wind" switched on ("better" quality, multipliers 1). Slices
// belong to this layer, so the scene reaches it through its model displays.
#ifndef VUVUDOD_FIELDS_TOWERSLICE_H
#define VUVUDOD_FIELDS_TOWERSLICE_H

#include <cstdint>

class DataGrid;

constexpr double kAtmosWindSlicePosition = 487.4;

// Reports its own failure (a grid without "Wind" gets nothing) and returns.
void CreateAtmosWindSlice(DataGrid& grid);

// Puts it into the scene's model displays, for the scheme "3d_Atmos".
void InstallAtmosWindSlice();

#endif
