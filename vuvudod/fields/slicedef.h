// The slice definition record (the 316-byte MSG_CREATE_OBJECT payload for
// object type 4) and the 96-byte placement of an oblique plane, with their
// byte layouts. Both are packed and little-endian; they are read and written
// field by field, never by casting a buffer.
//
//   definition                          placement
//   0   name[256], NUL-padded           0   rotation, 16 float32, row-major
//   256 int32 object type (4)           64  origin, 3 float32 (cube units)
//   260 int32 data class id             76  stretch, 3 float32
//   264 int32 grid id                   88  int32 line count U
//   268 int32 action                    92  int32 line count V
//   272 int32 axis           +
//   276 int32 kind           |
//   280 float64 position     |  the plane part (44 bytes), which the
//   288 int32 reset          |  slices copy and the oblique plane keeps
//   292 int32 line count U   |
//   296 int32 line count V   |
//   300 float64 pitch        |
//   308 float64 yaw          +
#ifndef VUVUDOD_FIELDS_SLICEDEF_H
#define VUVUDOD_FIELDS_SLICEDEF_H

#include <cstdint>
#include <string>

constexpr int kSliceDefinitionSize = 316;
constexpr int kSliceNameSize = 256;
constexpr int kSlicePlanePartOffset = 272;
constexpr int kSlicePlanePartSize = 44;
constexpr int kObliquePlacementSize = 96;

enum SliceAction : int32_t {
  kSliceCancel = 1,
  kSliceBuild = 2,
  kSliceRedraw = 3,
  kSliceQueue = 4,
  kSliceSetPosition = 5,
  kSliceSetValue = 6
};
enum SliceKind : int32_t {
  kGridSliceKind = 1,
  kIndexSliceKind = 2,
  kLevelSliceKind = 3,
  kObliqueSliceKind = 4
};

struct SlicePlanePart {
  int32_t axis = 0;
  int32_t kind = 0;
  double position = 0.0;
  int32_t reset = 0;
  int32_t linesU = 0;
  int32_t linesV = 0;
  double pitch = 0.0;
  double yaw = 0.0;

  static SlicePlanePart Read(const uint8_t* bytes44);
  void Write(uint8_t* bytes44) const;
};

struct SliceDefinition {
  // At most 256 characters: a name that fills its field has no NUL.
  std::string name;
  int32_t objectType = 4;
  int32_t classId = -1;
  int32_t gridId = -1;
  int32_t action = 0;
  SlicePlanePart plane;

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
