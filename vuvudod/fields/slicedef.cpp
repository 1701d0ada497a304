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
double F64(const uint8_t* p) {
  uint64_t u = 0;
  for (int b = 0; b < 8; ++b) u |= static_cast<uint64_t>(p[b]) << (8 * b);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}
void PutF64(uint8_t* p, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int b = 0; b < 8; ++b) p[b] = static_cast<uint8_t>(u >> (8 * b));
}

// Offsets inside the plane part.
constexpr int kAxis = 0, kKind = 4, kPosition = 8, kReset = 16, kLinesU = 20, kLinesV = 24, kPitch = 28,
              kYaw = 36;
// Offsets inside the definition.
constexpr int kObjectType = 256, kClassId = 260, kGridId = 264, kAction = 268;
// Offsets inside the placement.
constexpr int kRotation = 0, kOrigin = 64, kStretch = 76, kPlacementU = 88, kPlacementV = 92;

} // namespace

SlicePlanePart SlicePlanePart::Read(const uint8_t* b) {
  SlicePlanePart p;
  p.axis = I32(b + kAxis);
  p.kind = I32(b + kKind);
  p.position = F64(b + kPosition);
  p.reset = I32(b + kReset);
  p.linesU = I32(b + kLinesU);
  p.linesV = I32(b + kLinesV);
  p.pitch = F64(b + kPitch);
  p.yaw = F64(b + kYaw);
  return p;
}

void SlicePlanePart::Write(uint8_t* b) const {
  PutI32(b + kAxis, axis);
  PutI32(b + kKind, kind);
  PutF64(b + kPosition, position);
  PutI32(b + kReset, reset);
  PutI32(b + kLinesU, linesU);
  PutI32(b + kLinesV, linesV);
  PutF64(b + kPitch, pitch);
  PutF64(b + kYaw, yaw);
}

SliceDefinition SliceDefinition::Read(const uint8_t* r) {
  SliceDefinition d;
  const char* text = reinterpret_cast<const char*>(r);
  d.name.assign(text, strnlen(text, kSliceNameSize));
  d.objectType = I32(r + kObjectType);
  d.classId = I32(r + kClassId);
  d.gridId = I32(r + kGridId);
  d.action = I32(r + kAction);
  d.plane = SlicePlanePart::Read(r + kSlicePlanePartOffset);
  return d;
}

void SliceDefinition::Write(uint8_t* r) const {
  std::memset(r, 0, kSliceNameSize);
  std::memcpy(r, name.data(), name.size() < kSliceNameSize ? name.size() : kSliceNameSize);
  PutI32(r + kObjectType, objectType);
  PutI32(r + kClassId, classId);
  PutI32(r + kGridId, gridId);
  PutI32(r + kAction, action);
  plane.Write(r + kSlicePlanePartOffset);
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
