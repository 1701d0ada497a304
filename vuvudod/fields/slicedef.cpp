#include "vuvudod/fields/slicedef.h"

#include <cstring>

namespace {

int32_t I32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
void PutI32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(u >> (8 * b));
}
float F32(const uint8_t* p) {
  const uint32_t u = static_cast<uint32_t>(I32(p));
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}
void PutF32(uint8_t* p, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  PutI32(p, static_cast<int32_t>(u));
}
// Offsets inside the definition.
constexpr int kObjectType = 256, kClassId = 260, kGridId = 264;
// Offsets inside the placement.
constexpr int kRotation = 0, kOrigin = 64, kStretch = 76, kPlacementU = 88, kPlacementV = 92;

} // namespace

SliceDefinition SliceDefinition::Read(const uint8_t* r) {
  SliceDefinition d;
  const char* text = reinterpret_cast<const char*>(r);
  d.name.assign(text, strnlen(text, kSliceNameSize));
  d.objectType = I32(r + kObjectType);
  d.classId = I32(r + kClassId);
  d.gridId = I32(r + kGridId);
  const SliceDefinitionWords w = DecodeSliceDefinition(r + kSliceDefinitionPayloadOffset);
  d.action = w.action;
  d.plane.axis = w.axis;
  d.plane.kind = w.kind;
  d.plane.position = w.position;
  d.plane.reset = w.reset;
  d.plane.linesU = w.cellsU;
  d.plane.linesV = w.cellsV;
  d.plane.pitch = w.pitch;
  d.plane.yaw = w.yaw;
  return d;
}

void SliceDefinition::Write(uint8_t* r) const {
  std::memset(r, 0, kSliceNameSize);
  std::memcpy(r, name.data(), name.size() < kSliceNameSize ? name.size() : kSliceNameSize);
  PutI32(r + kObjectType, objectType);
  PutI32(r + kClassId, classId);
  PutI32(r + kGridId, gridId);
  SliceDefinitionWords w;
  w.action = action;
  w.axis = plane.axis;
  w.kind = plane.kind;
  w.position = plane.position;
  w.reset = plane.reset;
  w.cellsU = plane.linesU;
  w.cellsV = plane.linesV;
  w.pitch = plane.pitch;
  w.yaw = plane.yaw;
  EncodeSliceDefinition(w, r + kSliceDefinitionPayloadOffset);
}

ObliquePlacement ObliquePlacement::Read(const uint8_t* b) {
  ObliquePlacement p;
  for (int i = 0; i < 16; ++i) p.rotation[i] = F32(b + kRotation + 4 * i);
  for (int i = 0; i < 3; ++i) {
    p.origin[i] = F32(b + kOrigin + 4 * i);
    p.stretch[i] = F32(b + kStretch + 4 * i);
  }
  p.linesU = I32(b + kPlacementU);
  p.linesV = I32(b + kPlacementV);
  return p;
}

void ObliquePlacement::Write(uint8_t* b) const {
  for (int i = 0; i < 16; ++i) PutF32(b + kRotation + 4 * i, rotation[i]);
  for (int i = 0; i < 3; ++i) {
    PutF32(b + kOrigin + 4 * i, origin[i]);
    PutF32(b + kStretch + 4 * i, stretch[i]);
  }
  PutI32(b + kPlacementU, linesU);
  PutI32(b + kPlacementV, linesV);
}
