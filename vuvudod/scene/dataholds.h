// The kinds of the scene's data Get/Release pairs, for ScopedHold: the
// representations hold a scheme's or an object's data for one pass with
//
//   ScopedHold<GridLocations> points(grid, -1, frame);
//   ScopedHold<ObjectValues> values(slice, position, scalar);
//
// and every lock a pass takes goes back when the pass ends, however it ends.
#ifndef VUVUDOD_SCENE_DATAHOLDS_H
#define VUVUDOD_SCENE_DATAHOLDS_H

#include "vuvudod/core/scopedhold.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/interpolate.h"

#include <cstdint>

// A grid's point locations of one frame (index as the grid's Get takes it).
struct GridLocations {
  DataGrid& grid;
  int32_t index, frame;
  DataContainXD_c<Point3f>* Get() { return grid.GetLocations(index, frame); }
  void Release() { grid.ReleaseLocations(index, frame); }
};

// A grid's values of one scalar and frame.
struct GridValues {
  DataGrid& grid;
  int32_t scalar, frame;
  DataContainXD_c<float>* Get() { return grid.GetScalar(scalar, frame); }
  void Release() { grid.ReleaseScalar(scalar, frame); }
};

// A grid scalar's per-point maxima and minima over all frames.
struct GridScalarMaxMin {
  DataGrid& grid;
  int32_t scalar;
  DataContainXD_c<float>* max = nullptr;
  DataContainXD_c<float>* min = nullptr;
  bool Get() {
    grid.GetScalarMaxMin(scalar, max, min);
    return true;
  }
  void Release() { grid.ReleaseScalarMaxMin(scalar); }
};

// A discrete scheme's per-station maxima and minima of a scalar or a vector.
struct DiscreteMaxMin {
  DataDiscrete& scheme;
  bool vector;
  int32_t index;
  int32_t count = 0;
  float* max = nullptr;
  float* min = nullptr;
  bool Get() {
    if (vector)
      scheme.GetVectorMaxMin(index, count, max, min);
    else
      scheme.GetScalarMaxMin(index, count, max, min);
    return true;
  }
  void Release() {
    if (vector)
      scheme.ReleaseVectorMaxMin(index);
    else
      scheme.ReleaseScalarMaxMin(index);
  }
};

// A particle scheme's locations of one frame, with their count.
struct ParticleLocations {
  DataParticle& scheme;
  int32_t frame;
  int32_t count = 0;
  float* Get() { return scheme.GetLocations(frame, count); }
  void Release() { scheme.ReleaseLocations(frame); }
};

// A particle scheme's substance codes of one frame.
struct ParticleSubstances {
  DataParticle& scheme;
  int32_t frame;
  int16_t* Get() { return scheme.GetSubstanceIds(frame); }
  void Release() { scheme.ReleaseSubstanceIds(frame); }
};

// A data object's locations at a scheme position (variable as the object's
// Get takes it).
struct ObjectLocations {
  DataObject& object;
  int32_t position, variable;
  float* Get() { return object.GetLocations(position, variable); }
  void Release() { object.ReleaseLocations(position, variable); }
};

// A data object's values of one scalar at a scheme position.
struct ObjectValues {
  DataObject& object;
  int32_t position, scalar;
  float* Get() { return object.GetScalar(position, scalar); }
  void Release() { object.ReleaseScalar(position, scalar); }
};

// An interpolator's table, made available and locked.
struct InterpolationTable {
  Interpolate_c& interp;
  bool Get() {
    interp.Lock();
    return true;
  }
  void Release() { interp.Unlock(); }
};

#endif
