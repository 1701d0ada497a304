/*
 * Passes the scene's slicer hooks on to the slicer's free functions and installs one hooks object
 * as the scene's hooks; each slice record is copied before it is handled.
 */
#include "vuvudod/fields/slicerhooks.h"

#include "vuvudod/fields/slice.h"
#include "vuvudod/fields/slicer.h"

#include <cstring>

void SlicerHooks_c::CreateGridSlices(DataClass& dataClass) { ::CreateGridSlices(&dataClass); }

void SlicerHooks_c::SliceCommand(const uint8_t* record316) {
  // The record is the link's buffer: the slicer works on its own copy.
  uint8_t copy[kSliceDefinitionSize];
  std::memcpy(copy, record316, sizeof copy);
  ::SliceCommand(copy);
}

void SlicerHooks_c::SlicerUseCurrentScheme() { ::SlicerUseCurrentScheme(); }
bool SlicerHooks_c::SlicerHasPlane() { return ::SlicerHasPlane(); }
void SlicerHooks_c::SlicerDrawPlane() { ::SlicerDrawPlane(); }

void InstallSlicerHooks() {
  // A function-local static, so every call hands the scene the same object.
  static SlicerHooks_c hooks;
  SetSceneHooks(&hooks);
}
