#include "vuvudod/program/layers.h"

#include "vuvudod/fields/isosurface.h"
#include "vuvudod/fields/pointsarrows.h"
#include "vuvudod/fields/slicer.h"
#include "vuvudod/fields/towerslice.h"
#include "vuvudod/scene/scenerecords.h"
#include "vuvudod/symbols/annot.h"
#include "vuvudod/symbols/colorbar.h"
#include "vuvudod/symbols/mapoverlay.h"
#include "vuvudod/symbols/particles.h"
#include "vuvudod/symbols/points.h"
#include "vuvudod/symbols/scale.h"
#include "vuvudod/symbols/tools.h"
#include "vuvudod/symbols/tower.h"

void InstallLayers() {
  // The scene: files, coordinate systems, objects and operators, and the
  // records of the current selections and of the objects.
  InstallScene();
  // The symbols: the scale records and colour block; the objects of
  // discrete schemes, particle schemes and map lists; the tower displays;
  // the overlays in drawing order (colour bars over the objects, then the
  // annotations with their record); the tools' records and the window's
  // presses.
  InstallScales();
  InstallPointSets();
  InstallParticles();
  InstallMaps();
  InstallTowerDisplays();
  InstallColorBars();
  InstallAnnotations();
  InstallTools();
  // The field representations: isosurfaces; the slicer's commands, grid
  // slices and plane (drawn last, after the swap); the arrows of the sets of
  // points; the atmospheric grid's wind slice.
  InstallIsosurfaces();
  InstallSlicer();
  InstallPointsArrows();
  InstallAtmosWindSlice();
}
