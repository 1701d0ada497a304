// The 48-byte slice definition that follows the name, object type, class id
// and grid id of a MSG_CREATE_OBJECT record for object type 4 (payload bytes
// 268-315). riri3Z's slicer dialog writes it and vuvuDOD's slicer reads it.
// Packed and little-endian: the float64 fields lie unaligned at payload
// offsets 280, 300 and 308, so every field goes through the row table below
// and is copied byte by byte, never read through a cast pointer.
//
//   definition  payload  field
//   0           268      int32 action (1 cancel .. 6 set by value)
//   4           272      int32 axis (0 x, 1 y, 2 z, 3 turning)
//   8           276      int32 kind (1 grid, 2 index, 3 level, 4 oblique)
//   12          280      float64 position
//   20          288      int32 reset
//   24          292      int32 cells U
//   28          296      int32 cells V
//   32          300      float64 pitch (radians)
//   40          308      float64 yaw (radians)
#ifndef LINK_SLICEDEFINITION_H
#define LINK_SLICEDEFINITION_H

#include <cstddef>
#include <cstdint>

constexpr int kSliceDefinitionBytes = 48;
// Where the definition starts in the MSG_CREATE_OBJECT payload.
constexpr int kSliceDefinitionPayloadOffset = 268;

// The action word.
enum SliceDefinitionAction : int32_t {
  kSliceActionCancel = 1,
  kSliceActionBuild = 2,
  kSliceActionRedraw = 3,
  kSliceActionQueue = 4,
  kSliceActionSetPosition = 5,
  kSliceActionSetValue = 6
};

// The plane part: everything after the action word.
struct SlicePlaneWords {
  int32_t axis = 0;
  int32_t kind = 0;
  double position = 0.0;
  int32_t reset = 0;
  int32_t cellsU = 0;
  int32_t cellsV = 0;
  double pitch = 0.0;
  double yaw = 0.0;
};

struct SliceDefinitionWords {
  int32_t action = 0;
  SlicePlaneWords plane;
};

// One field of the definition: its name, offset within the 48 bytes, width
// (4 for int32, 8 for float64) and where it lives in the struct.
struct SliceDefinitionRow {
  const char* name;
  int offset;
  bool real; // float64 when true, int32 otherwise
  std::size_t member;
};

// The rows in byte order; together they cover the 48 bytes exactly.
const SliceDefinitionRow* SliceDefinitionRows(std::size_t* count);

// Writes the 48 bytes (little-endian, field by field).
void EncodeSliceDefinition(const SliceDefinitionWords& words, uint8_t* bytes48);
// Reads them back.
SliceDefinitionWords DecodeSliceDefinition(const uint8_t* bytes48);

#endif
