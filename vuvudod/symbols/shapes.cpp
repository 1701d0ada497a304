/*
 * Builds and draws coloured solid symbols for scalar points. Each finite value within the pass
 * limits gets a copy of one kind's template triangles, coloured through a Scale, and an outline
 * polyline just outside its faces. PlotShapes::Draw keys a ShapeData in a data space by scheme
 * position, scalar and frame time. ShapeData::NeedsRebuild compares options, range, z stretch,
 * scale generation, list change count and update time with the last build, and Rebuild builds a
 * new Shape from the owner's held values and locations. Shape::Draw sends the triangles in
 * batches, or one symbol per pick name when picking, and polls the signal hold between them.
 */
#include "vuvudod/symbols/shapes.h"

#include "link/optionrecords.h"

#include "imaging/palette.h"
#include "link/msgcatalog.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/qglscopes.h"
#include "vuvudod/scene/dataholds.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/symbols/optionmembers.h"
#include "vuvudod/symbols/points.h"
#include "vuvudod/symbols/scale.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr int32_t kShapeTag = 9;
constexpr int kBatch = 1000;
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Unit vector at polar angle t from +z and azimuth a; for example, t = 90° and a = 0 give about
// (1, 0, 0).
Point3f Polar(double t, double a) {
  return Point3f(static_cast<float>(std::sin(t) * std::cos(a)), static_cast<float>(std::sin(t) * std::sin(a)),
                 static_cast<float>(std::cos(t)));
}

std::vector<ShapeKind> MakeKinds() {
  std::vector<ShapeKind> kinds(3);
  ShapeKind& cube = kinds[0];
  cube = {1, 12, 16, 0.5f, 1.01f, {}, {}, {}};
  // Bit 4 of k picks x, bit 2 picks y and bit 1 picks z, so corner 0 is (-1,-1,-1) and corner 7 is
  // (1,1,1); the triangle and outline numbers below rely on this order.
  for (int k = 0; k < 8; ++k)
    cube.corners.emplace_back((k & 4) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 1) ? 1.0f : -1.0f);
  cube.triangles = {7, 3, 1, 7, 5, 1, 6, 2, 0, 6, 4, 0, 7, 3, 2, 7, 6, 2,
                    5, 1, 0, 5, 4, 0, 7, 6, 4, 7, 5, 4, 3, 2, 0, 3, 1, 0};
  cube.outline = {0, 1, 5, 7, 3, 2, 6, 4, 0, 2, 6, 7, 3, 1, 5, 4};

  ShapeKind& ico = kinds[1];
  ico = {2, 20, 45, 0.55f, 1.0125f, {}, {}, {}};
  ico.corners.emplace_back(0.0f, 0.0f, 1.0f);
  // Corners 1..5 form the upper ring at 60° from +z, at azimuths 72° to 360°. Corners 6..10 form
  // the lower ring at 120°, turned to start at 108°, and corner 11 is the bottom pole.
  for (int k = 1; k <= 5; ++k) ico.corners.push_back(Polar(60.0 * kDeg, 72.0 * k * kDeg));
  for (int k = 0; k < 5; ++k) ico.corners.push_back(Polar(120.0 * kDeg, (108.0 + 72.0 * k) * kDeg));
  ico.corners.emplace_back(0.0f, 0.0f, -1.0f);
  // Five faces around each pole, ten between the rings.
  ico.triangles = {0, 1,  2, 0, 2,  3,  0, 3,  4, 0,  4, 5, 0,  5, 1, 11, 7, 6,  11, 8,
                   7, 11, 9, 8, 11, 10, 9, 11, 6, 10, 1, 6, 2,  6, 7, 2,  2, 7,  3,  7,
                   8, 3,  3, 8, 4,  8,  9, 4,  4, 9,  5, 9, 10, 5, 5, 10, 1, 10, 6,  1};
  // One path over all 30 edges (some twice), ending back and forth on the
  // last edge to fill its 45 points.
  ico.outline = {0, 5, 9, 4, 8, 3, 2, 7,  8, 11, 6, 10, 1,  5,  10, 9,  8,  3,  7,  6,  1,  0, 4,
                 3, 0, 2, 6, 1, 2, 7, 11, 9, 4,  5, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10};

  ShapeKind& pyr = kinds[2];
  pyr = {3, 4, 8, 0.8660254f, 1.01f, {}, {}, {}};
  pyr.corners.emplace_back(0.0f, 0.0f, 1.0f);
  // Apex 0 is on +z, followed by three base corners at 120° from +z and at azimuths 0°, 120° and
  // 240°.
  for (int k = 0; k < 3; ++k) pyr.corners.push_back(Polar(120.0 * kDeg, 120.0 * k * kDeg));
  pyr.triangles = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 2, 3};
  pyr.outline = {0, 1, 2, 0, 3, 2, 1, 3};
  return kinds;
}

void Poll(SigHold_c* hold) {
  if (hold) hold->Poll();
}

} // namespace

// --- Options -----------------------------------------------------------------

namespace {

// The three offset components are separate members, one float apart.
constexpr OptionMember kShapeMembers[] = {
    {shapeopt::Kind, offsetof(ShapeOptions, kind)},
    {shapeopt::Size, offsetof(ShapeOptions, sizeFactor)},
    {shapeopt::Upper, offsetof(ShapeOptions, upper)},
    {shapeopt::Lower, offsetof(ShapeOptions, lower)},
    {shapeopt::XOffset, offsetof(ShapeOptions, offset)},
    {shapeopt::YOffset, offsetof(ShapeOptions, offset) + sizeof(float)},
    {shapeopt::ZOffset, offsetof(ShapeOptions, offset) + 2 * sizeof(float)},
    {shapeopt::Pattern, offsetof(ShapeOptions, fillPattern)},
};

} // namespace

ShapeOptions ReadShapeOptions(const uint8_t* b) {
  return ReadOptionBytes<ShapeOptions>(kShapeOptionTable, kShapeMembers, b);
}

void WriteShapeOptions(const ShapeOptions& o, uint8_t* b) {
  WriteOptionBytes(o, kShapeOptionTable, kShapeMembers, b);
}

void WriteRangeReply(float max, float min, uint8_t* record) {
  OptionRecord_c r(kRangeReplyTable);
  r.SetF(rangereply::Max, max);
  r.SetF(rangereply::Min, min);
  r.Encode(record);
}

const ShapeKind* FindShapeKind(int kind) {
  // The table is built on the first call and kept for the process, so the reference each Shape
  // holds to its kind stays valid; kind n is entry n - 1.
  static const std::vector<ShapeKind> kinds = MakeKinds();
  if (kind < 1 || kind > 3) return nullptr;
  return &kinds[static_cast<size_t>(kind - 1)];
}

// --- Shape -------------------------------------------------------------------

Shape::Shape(const ShapeKind& kind, int32_t pointCount) : kind_(kind) {
  // Reserves room as if every point gets a symbol; a zero or negative count reserves nothing.
  const size_t n = pointCount > 0 ? static_cast<size_t>(pointCount) : 0;
  triangles_.reserve(n * static_cast<size_t>(kind.trianglesPerSymbol));
  outline_.reserve(n * static_cast<size_t>(kind.outlinePerSymbol) * 3);
  pickNames_.reserve(n);
}

void Shape::Build(const float* locations, const float* values, int32_t count, const Scale& scale,
                  const ShapeOptions& options, float symbolSize, float zStretch, SigHold_c* hold) {
  // Everything is reset first, so null input or a zero count leaves an empty build, not the
  // previous one.
  options_ = options;
  triangles_.clear();
  outline_.clear();
  pickNames_.clear();
  if (!locations || !values || count <= 0) return;
  // For a cube (0.5) with size factor 1 and symbol size 10, r = 5, so corners sit 5 units from the
  // point along each axis; the offset is added without z stretch.
  const float r = options.sizeFactor * symbolSize * kind_.radiusFactor;
  std::vector<Point3f> corner, edge;
  for (const Point3f& c : kind_.corners) {
    corner.emplace_back(c.x * r + options.offset[0], c.y * r + options.offset[1],
                        c.z * r + options.offset[2]);
    // Outline corners lie outlineScale times farther out (5.05 for the cube above), just outside
    // the faces.
    const float s = r * kind_.outlineScale;
    edge.emplace_back(c.x * s + options.offset[0], c.y * s + options.offset[1], c.z * s + options.offset[2]);
  }
  std::vector<int32_t> colour(static_cast<size_t>(count), 0);
  // A non-finite value keeps index 0 here but is skipped below. The hold is polled at points 0,
  // 5000, 10000 and so on.
  for (int32_t i = 0; i < count; ++i) {
    if (std::isfinite(values[i])) colour[static_cast<size_t>(i)] = scale.DataToColor(values[i]);
    if (i % 5000 == 0) Poll(hold);
  }
  QGLStateSave_c zScalingOff;
  for (int32_t i = 0; i < count; ++i) {
    const float v = values[i];
    // Both limits are inclusive. A skipped point adds no triangles, outline or pick name, which
    // keeps the three in step.
    if (!std::isfinite(v) || v > options.upper || v < options.lower) continue;
    const float* p = locations + 3 * static_cast<size_t>(i);
    const float x = p[0], y = p[1], z = p[2] * zStretch;
    // Pick name k owns the triangles from k*trianglesPerSymbol on; Draw depends on that layout.
    pickNames_.push_back(i);
    for (size_t t = 0; t < kind_.triangles.size(); t += 3) {
      QGLTriangle_c tri;
      tri.lead = 3;
      for (int k = 0; k < 3; ++k) {
        const Point3f& c = corner[static_cast<size_t>(kind_.triangles[t + static_cast<size_t>(k)])];
        tri.v[k] = {x + c.x, y + c.y, z + c.z, colour[static_cast<size_t>(i)]};
      }
      triangles_.push_back(tri);
    }
    for (int k : kind_.outline) {
      const Point3f& c = edge[static_cast<size_t>(k)];
      outline_.push_back(x + c.x);
      outline_.push_back(y + c.y);
      outline_.push_back(z + c.z);
    }
  }
}

void Shape::Draw(bool pick, SigHold_c* hold) const {
  QGLStateSave_c zScalingOff;
  const int per = kind_.trianglesPerSymbol;
  if (pick) {
    // Polls about once per 1000 triangles: every 84 symbols for cubes (1000/12 + 1), 51 for
    // near-spheres and 251 for pyramids.
    const size_t every = static_cast<size_t>(kBatch / per + 1);
    for (size_t k = 0; k < pickNames_.size(); ++k) {
      {
        QGLPickNameScope name(pickNames_[k]);
        QGLColoredTriangles(&triangles_[k * static_cast<size_t>(per)], per);
      }
      if ((k + 1) % every == 0) Poll(hold);
    }
    return;
  }
  {
    QGLFillPatternScope pattern(options_.fillPattern);
    const int32_t total = TriangleCount();
    // For example, 2500 triangles go in batches of 1000, 1000 and 500; a build of at most 1000
    // triangles is drawn without polling.
    for (int32_t first = 0; first < total; first += kBatch) {
      const int32_t n = total - first < kBatch ? total - first : kBatch;
      QGLColoredTriangles(&triangles_[static_cast<size_t>(first)], n);
      if (total > kBatch) Poll(hold);
    }
  }
  // The outlines take the index that was the background at start.
  QGLSetColor(ColorIndexSwapped() ? ColorIndexTable()[0] : ColorIndexBackground());
  const int32_t points = kind_.outlinePerSymbol;
  const auto* outline = reinterpret_cast<const float(*)[3]>(outline_.data());
  for (int32_t first = 0; first < OutlinePointCount(); first += points) {
    QGLPolyline(outline + first, points);
    // first advances by whole symbols, so this polls at multiples of 1000 points: every 125 cubes
    // (16 points each), 200 near-spheres (45) or 125 pyramids (8).
    if (first % 1000 == 0) Poll(hold);
  }
}

// --- ShapeData ---------------------------------------------------------------

bool ShapeData::NeedsRebuild(const ShapeOptions& options, float max, float min, float zStretch,
                             int32_t generation, int32_t listCount, double updateTime) const {
  // The flag is set before the first build and during a Rebuild, so a build that did not finish is
  // tried again.
  if (rebuild_) return true;
  uint8_t a[kShapeOptionBytes], b[kShapeOptionBytes];
  // Comparing the 32-byte encodings makes every encoded option count.
  WriteShapeOptions(options, a);
  WriteShapeOptions(options_, b);
  return std::memcmp(a, b, sizeof a) != 0 || max != max_ || min != min_ || zStretch != zStretch_ ||
         generation != generation_ || listCount != listCount_ || updateTime != updateTime_;
}

void ShapeData::Rebuild(DataObject& owner, const Scale& scale, int32_t position, int32_t scalar,
                        const ShapeOptions& options, float max, float min, int32_t pointCount,
                        float symbolSize, float zStretch, int32_t generation, int32_t listCount,
                        double updateTime) {
  // If the build throws, rebuild_ stays set and the next NeedsRebuild returns true.
  rebuild_ = 1;
  shape_.reset();
  const ShapeKind* kind = FindShapeKind(options.kind);
  // An unknown kind leaves shape_ null, which draws nothing. The key is still stored, so the build
  // is not retried on every draw.
  if (kind) {
    SigHold_c hold;
    ScopedHold<ObjectValues> values(owner, position, scalar);
    ScopedHold<ObjectLocations> locations(owner, position, scalar);
    // The shape is built into a local and moved in only when complete; the holds on values and
    // locations end with this block.
    auto shape = std::make_unique<Shape>(*kind, pointCount);
    shape->Build(locations.Get(), values.Get(), pointCount, scale, options, symbolSize, zStretch, &hold);
    shape_ = std::move(shape);
  }
  rebuild_ = 0;
  max_ = max;
  min_ = min;
  options_ = options;
  zStretch_ = zStretch;
  generation_ = generation;
  listCount_ = listCount;
  updateTime_ = updateTime;
}

void ShapeData::Draw(bool pick, SigHold_c* hold) const {
  if (shape_) shape_->Draw(pick, hold);
}

// --- PlotShapes --------------------------------------------------------------

PlotShapes::PlotShapes(const char* name, DataObject* owner) : PlotOperator(name, owner) {
  SetVariableKind(kScalar);
}

void PlotShapes::SetOptions(const uint32_t* words) {
  options_ = ReadOptionWords<ShapeOptions>(kShapeOptionTable, kShapeMembers, words, kOptionWords);
  const std::string scalar = TextOf(GetVariableName());
  // Limits are stored under the variable name current at the time, so each variable keeps its own
  // limits. With no variable, the limits are not kept.
  if (!scalar.empty()) limits_[scalar] = {options_.upper, options_.lower};
}

ShapeOptions PlotShapes::PassOptions(const std::string& scalar) const {
  ShapeOptions o = options_;
  auto it = limits_.find(scalar);
  o.upper = it != limits_.end() ? it->second.first : FLT_MAX;
  o.lower = it != limits_.end() ? it->second.second : -FLT_MAX;
  return o;
}

void PlotShapes::GetOptions(uint8_t* record) {
  DataObject* owner = GetDataObject();
  FindDataScheme(owner->GetSchemeId());
  const std::string scalar = TextOf(GetVariableName());
  float max = -FLT_MAX, min = -FLT_MAX;
  if (!scalar.empty()) owner->GetScalarRange(GetVariableName(), &max, &min);
  WriteRangeReply(max, min, record);
  WriteShapeOptions(PassOptions(scalar), record + kRangeReplyOptionsAt);
}

void PlotShapes::Draw(int32_t schemeId, const twString& variable, bool pick) {
  DataScheme& scheme = FindDataScheme(schemeId);
  const std::string scalarName = TextOf(variable);
  if (scalarName.empty()) return;
  DataObject& owner = *GetDataObject();
  const int32_t frame = scheme.GetCurrentFrame();
  const Id_c time = scheme.GetFrames() ? scheme.GetFrames()->FrameTime(frame) : Id_c();
  const int32_t position = owner.IndexOfScheme(schemeId);
  const int32_t scalar = scheme.FindScalar(variable);
  const int32_t count = owner.GetNumPoints(schemeId, scalar);
  const ShapeOptions options = PassOptions(scalarName);
  float max = -FLT_MAX, min = FLT_MAX;
  owner.GetScalarRange(variable, &max, &min);

  // This cell holds the id of the key's data space. If that space is missing or purged, a fresh
  // ShapeData is made, and its set rebuild_ flag forces a build below.
  Array_Ref cell(&cache_, position, scalar, &time);
  int32_t id = cell.GetText();
  DataSpaceHandle<ShapeData> space(id, kShapeTag);
  ShapeData* data = space.Get();
  if (!data) data = space.Set(new ShapeData());
  cell.SetText(id);
  // A variable without a scale list gets an empty reference, so the scale is linear between max
  // and min and ListChangeCount gives -1.
  Scale scale(ScaleListFind(scalarName), max, min, ScaleColorTop(), ScaleColorBottom());
  const double updateTime = scheme.GetUpdateTime(scalar);
  const int32_t generation = ScaleGeneration();
  const int32_t listCount = scale.ListChangeCount();
  if (data->NeedsRebuild(options, max, min, Vuvu.zStretch, generation, listCount, updateTime)) {
    const float size = GetSymbolSize(scheme);
    ++builds_;
    data->Rebuild(owner, scale, position, scalar, options, max, min, count, size, Vuvu.zStretch, generation,
                  listCount, updateTime);
    space.Commit();
  }
  SigHold_c hold;
  data->Draw(pick, &hold);
}

// --- Kinds of owner ------------------------------------------------------------

SlicePlotShapes::SlicePlotShapes(DataObject* slice) : PlotShapes("Plot Shapes", slice) { SetType(kTypeCode); }

float SlicePlotShapes::GetSymbolSize(DataScheme& scheme) {
  // For example, a mean spacing of 2 gives a symbol size of 1.
  return 0.5f * ObjectGridOf(scheme).CurrentMeanSpacing();
}

PointsPlotShapes::PointsPlotShapes(SetOfPoints* owner, const char* name) : PlotShapes(name, owner) {
  SetType(owner->NextShapesType());
}

float PointsPlotShapes::GetSymbolSize(DataScheme&) { return 10.0f; }
