// The representations' part of the vuvuDOD program: compiled into the program
// itself (not into the libraries, so test programs keep the scene's default
// hooks), it installs the scene hooks of this layer and of the symbols layer
// below it, in one place and one order, before start-up runs: the slicer's
// hooks (which carry the isosurface's and the scales'), the point sets',
// particles' and maps' hooks in front of them, and the arrows of the sets of
// points, and the tower display's wind slice in front of them all.
#include "vuvudod/fields/pointsarrows.h"
#include "vuvudod/fields/slicerhooks.h"
#include "vuvudod/fields/towerslice.h"
#include "vuvudod/symbols/pointshooks.h"

namespace {

struct RepresentationHooksInstaller {
  RepresentationHooksInstaller() {
    InstallSlicerHooks();
    InstallPointHooks();
    InstallPointsArrows();
    InstallTowerSliceHooks();
  }
};

// Installing only stores pointers to objects made here, so the order of the
// program's other statics does not matter.
const RepresentationHooksInstaller installer;

} // namespace
