// The scene hooks with the slices and the slicer: the field representations'
// hooks, to which this layer adds the slicer's link entries, its preview
// plane for the render pass and the grid slices of a newly opened class.
#ifndef VUVUDOD_FIELDS_SLICERHOOKS_H
#define VUVUDOD_FIELDS_SLICERHOOKS_H

#include "vuvudod/fields/fieldhooks.h"

class SlicerHooks_c : public FieldHooks_c {
public:
  void CreateGridSlices(DataClass& dataClass) override;
  void SliceCommand(const uint8_t* record316) override;
  void SlicerUseCurrentScheme() override;
  bool SlicerHasPlane() override;
  void SlicerDrawPlane() override;
};

// Installs the process's slicer hooks (later calls change nothing).
void InstallSlicerHooks();

#endif
