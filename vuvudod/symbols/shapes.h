// Coloured shapes: a small solid symbol (cube, twelve-vertex near-sphere or
// three-sided pyramid) at every point of a slice or a set of points,
// coloured by the point's value through the scale of the variable and
// outlined in the start background colour. The symbols of one (data time,
// scheme position, scalar) are built once into a purgeable data space and
// rebuilt only when their options, range, scale, data or the z stretch
// change.
#ifndef VUVUDOD_SYMBOLS_SHAPES_H
#define VUVUDOD_SYMBOLS_SHAPES_H

#include "twClib/array.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/scene/operator.h"
#include "vuvudod/scene/point3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DataScheme;
class Scale;
class SetOfPoints;
class SigHold_c;

// The first 32 bytes of the option record; bytes 8..39 of the reply.
struct ShapeOptions {
  int32_t kind = 1; // 1 cube, 2 near-sphere, 3 pyramid; others draw nothing
  float sizeFactor = 1.0f;
  float upper = 3.40282347e38f;
  float lower = -3.40282347e38f;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  int32_t fillPattern = 0;
};
constexpr int kShapeOptionBytes = 32;
ShapeOptions ReadShapeOptions(const uint8_t* bytes);
void WriteShapeOptions(const ShapeOptions& options, uint8_t* bytes);
// The data range that starts the replies of shapes and labels (options follow
// at kRangeReplyOptionsAt).
void WriteRangeReply(float max, float min, uint8_t* record);

// The geometry of one kind: template triangles (corner numbers) and the
// outline path over its corners.
struct ShapeKind {
  int kind;
  int trianglesPerSymbol;
  int outlinePerSymbol;
  float radiusFactor; // of size factor x symbol size
  float outlineScale;
  std::vector<Point3f> corners; // unit radius
  std::vector<int> triangles;   // 3 per triangle
  std::vector<int> outline;
};
// The kind table entry, null for kinds other than 1..3.
const ShapeKind* FindShapeKind(int kind);

// One build's symbols: triangle records (lead word 3), outline points and
// the point index of every symbol (its pick name).
class Shape {
public:
  explicit Shape(const ShapeKind& kind, int32_t pointCount);
  // locations: 3 floats a point; values: one float a point. Symbols go to
  // finite values within the limits; z of the location is stretched.
  void Build(const float* locations, const float* values, int32_t count, const Scale& scale,
             const ShapeOptions& options, float symbolSize, float zStretch, SigHold_c* hold);
  void Draw(bool pick, SigHold_c* hold) const;

  const ShapeKind& Kind() const { return kind_; }
  int32_t TriangleCount() const { return static_cast<int32_t>(triangles_.size()); }
  int32_t OutlinePointCount() const { return static_cast<int32_t>(outline_.size() / 3); }
  const std::vector<QGLTriangle_c>& Triangles() const { return triangles_; }
  const std::vector<float>& Outline() const { return outline_; }
  const std::vector<int32_t>& PickNames() const { return pickNames_; }

private:
  const ShapeKind& kind_;
  ShapeOptions options_;
  std::vector<QGLTriangle_c> triangles_;
  std::vector<float> outline_;
  std::vector<int32_t> pickNames_;
};

// The cached build of one key, in a data space.
class ShapeData : public DataSpaceObject {
public:
  bool NeedsRebuild(const ShapeOptions& options, float max, float min, float zStretch, int32_t generation,
                    int32_t listCount, double updateTime) const;
  void Rebuild(DataObject& owner, const Scale& scale, int32_t position, int32_t scalar,
               const ShapeOptions& options, float max, float min, int32_t pointCount, float symbolSize,
               float zStretch, int32_t generation, int32_t listCount, double updateTime);
  void Draw(bool pick, SigHold_c* hold) const;
  const Shape* GetShape() const { return shape_.get(); }

private:
  int32_t rebuild_ = 1;
  float max_ = -3.40282347e38f;
  float min_ = 3.40282347e38f;
  int32_t generation_ = -1;
  int32_t listCount_ = -1;
  double updateTime_ = -1.0;
  ShapeOptions options_;
  std::unique_ptr<Shape> shape_;
  float zStretch_ = -3.40282347e38f;
};

class PlotShapes : public PlotOperator {
public:
  PlotShapes(const char* name, DataObject* owner);

  void Plot(int32_t schemeId, const twString& variable) override { Draw(schemeId, variable, false); }
  void Pick(int32_t schemeId, const twString& variable) override { Draw(schemeId, variable, true); }
  int ShowsInColorBar() override { return IsOn(); }
  void SetOptions(const uint32_t* words) override;
  void GetOptions(uint8_t* record) override;
  virtual float GetSymbolSize(DataScheme& scheme) = 0;

  const ShapeOptions& Options() const { return options_; }
  // The options of a pass over that scalar: its stored limits, or none.
  ShapeOptions PassOptions(const std::string& scalar) const;
  // Builds counted (tests).
  int32_t BuildCount() const { return builds_; }

private:
  void Draw(int32_t schemeId, const twString& variable, bool pick);

  Array cache_;
  std::map<std::string, std::pair<float, float>> limits_; // upper, lower
  ShapeOptions options_;
  int32_t builds_ = 0;
};

// On a slice: type 12, symbols half the grid's mean spacing (code 19 on a
// scheme that is no grid).
class SlicePlotShapes : public PlotShapes {
public:
  static constexpr int32_t kTypeCode = 12;
  explicit SlicePlotShapes(DataObject* slice);
  float GetSymbolSize(DataScheme& scheme) override;
};

// On a set of points: its next shapes type code, symbols of 10 units.
class PointsPlotShapes : public PlotShapes {
public:
  PointsPlotShapes(SetOfPoints* owner, const char* name);
  float GetSymbolSize(DataScheme& scheme) override;
};

#endif
