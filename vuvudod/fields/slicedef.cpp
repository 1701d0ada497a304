/*
 * Reads and writes the slice definition record and the oblique placement one field at a time: the
 * creation-record head first, then the link's plane words at their payload offset.
 */
#include "vuvudod/fields/slicedef.h"

#include "twClib/twbyteorder.h"
#include "vuvudod/scene/creationrecord.h"

namespace {

// Offsets inside the placement.
constexpr int kRotation = 0, kOrigin = 64, kStretch = 76, kPlacementU = 88, kPlacementV = 92;

} // namespace

// The head's scheme id becomes the definition's grid id; action and plane come only from the
// payload part.
SliceDefinition SliceDefinition::Read(const uint8_t* r) {
  SliceDefinition d;
  const CreationRecord_c head = CreationRecord_c::Read(r);
  d.name = head.name;
  d.objectType = head.objectType;
  d.classId = head.classId;
  d.gridId = head.schemeId;
  const SliceDefinitionWords w = DecodeSliceDefinition(r + kSliceDefinitionPayloadOffset);
  d.action = w.action;
  d.plane = w.plane;
  return d;
}

// Mirrors Read: the head is written first, then the payload at the same offset, so a written
// record reads back into the same fields.
void SliceDefinition::Write(uint8_t* r) const {
  CreationRecord_c head;
  head.name = name;
  head.objectType = objectType;
  head.classId = classId;
  head.schemeId = gridId;
  head.Write(r);
  SliceDefinitionWords w;
  w.action = action;
  w.plane = plane;
  EncodeSliceDefinition(w, r + kSliceDefinitionPayloadOffset);
}

// All values are little-endian at fixed offsets: sixteen rotation floats, three origin and three
// stretch floats side by side, then the two line counts.
ObliquePlacement ObliquePlacement::Read(const uint8_t* b) {
  ObliquePlacement p;
  for (int i = 0; i < 16; ++i) p.rotation[i] = tw::GetLEF32(b + kRotation + 4 * i);
  for (int i = 0; i < 3; ++i) {
    p.origin[i] = tw::GetLEF32(b + kOrigin + 4 * i);
    p.stretch[i] = tw::GetLEF32(b + kStretch + 4 * i);
  }
  p.linesU = tw::GetLEI32(b + kPlacementU);
  p.linesV = tw::GetLEI32(b + kPlacementV);
  return p;
}

// Line counts are written as their 32-bit patterns, so negative counts read back unchanged.
void ObliquePlacement::Write(uint8_t* b) const {
  for (int i = 0; i < 16; ++i) tw::PutLEF32(b + kRotation + 4 * i, rotation[i]);
  for (int i = 0; i < 3; ++i) {
    tw::PutLEF32(b + kOrigin + 4 * i, origin[i]);
    tw::PutLEF32(b + kStretch + 4 * i, stretch[i]);
  }
  tw::PutLE32(b + kPlacementU, static_cast<uint32_t>(linesU));
  tw::PutLE32(b + kPlacementV, static_cast<uint32_t>(linesV));
}
