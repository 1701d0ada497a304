// The slice definition record (the 316-byte MSG_CREATE_OBJECT payload for
// object type 4) and the 96-byte placement of an oblique plane. Both are
// packed and little-endian; they are read and written field by field, never
// by casting a buffer. The record's head is the scene's creation record (the
// link catalogue's row of MSG_CREATE_OBJECT); its last 48 bytes (action and
// plane part) are the link's shared slice definition
// (link/slicedefinition.h), read and written through its row table, so both
// programs agree on one layout.
//
//   definition                          placement
//   0   name[256], NUL-padded           0   rotation, 16 float32, row-major
//   256 int32 object type (4)           64  origin, 3 float32 (cube units)
//   260 int32 data class id             76  stretch, 3 float32
//   264 int32 grid id                   88  int32 line count U
//   268 the 48 bytes of the link's      92  int32 line count V
//       slice definition: action and the plane part (axis, kind,
//       position, reset, cells U and V, pitch, yaw), one list for both
#ifndef VUVUDOD_FIELDS_SLICEDEF_H
#define VUVUDOD_FIELDS_SLICEDEF_H

#include "link/slicedefinition.h"

#include <cstdint>
#include <string>

constexpr int kSliceNameSize = 256;
constexpr int kSliceDefinitionSize = kSliceDefinitionPayloadOffset + kSliceDefinitionBytes;
static_assert(kSliceDefinitionSize == 316, "the slice definition record is 316 bytes");
constexpr int kObliquePlacementSize = 96;

enum SliceAction : int32_t {
  kSliceCancel = kSliceActionCancel,
  kSliceBuild = kSliceActionBuild,
  kSliceRedraw = kSliceActionRedraw,
  kSliceQueue = kSliceActionQueue,
  kSliceSetPosition = kSliceActionSetPosition,
  kSliceSetValue = kSliceActionSetValue
};
enum SliceKind : int32_t {
  kGridSliceKind = 1,
  kIndexSliceKind = 2,
  kLevelSliceKind = 3,
  kObliqueSliceKind = 4
};

struct SliceDefinition {
  // At most 256 characters: a name that fills its field has no NUL.
  std::string name;
  int32_t objectType = 4;
  int32_t classId = -1;
  int32_t gridId = -1;
  int32_t action = 0;
  SlicePlaneWords plane;

  static SliceDefinition Read(const uint8_t* record316);
  void Write(uint8_t* record316) const;
};

struct ObliquePlacement {
  float rotation[16] = {};
  float origin[3] = {};
  float stretch[3] = {};
  int32_t linesU = 0;
  int32_t linesV = 0;

  static ObliquePlacement Read(const uint8_t* bytes96);
  void Write(uint8_t* bytes96) const;
};

#endif
