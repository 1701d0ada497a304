// Point labels: the value of one scalar written beside every point of a set
// of points in the stroke font, optionally with the scalar's units and a dot
// at each point, facing one of the six axis directions and shifted in steps
// of the label's own size. Nothing is cached: every pass formats anew.
#ifndef VUVUDOD_SYMBOLS_PTLABELS_H
#define VUVUDOD_SYMBOLS_PTLABELS_H

#include "vuvudod/scene/operator.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

class SetOfPoints;

// The first 40 bytes of the option record; bytes 8..47 of the reply.
struct LabelOptions {
  float size = 1.0f;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  float upper = 3.40282347e38f;
  float lower = -3.40282347e38f;
  int32_t badData = 1; // 1: values that are not finite are labelled too
  int32_t point = 1;   // a dot at every point
  int32_t units = 1;   // the units after the value
  int32_t facing = 2;  // 0 +X, 1 +Y, 2 +Z, 3 -X, 4 -Y, 5 -Z
};
constexpr int kLabelOptionBytes = 40;
LabelOptions ReadLabelOptions(const uint8_t* bytes);
void WriteLabelOptions(const LabelOptions& options, uint8_t* bytes);

// Palette index of the label texts (and the dots after them).
constexpr int kLabelColor = 14;

// The text frame rotations of a facing code, as (angle, axis) pairs, and
// the steps (x, y, z) for a sample width w and a size (z not yet divided by
// the stretch).
int LabelFacingRotations(int32_t facing, float angles[2], char axes[2]);
void LabelSteps(int32_t facing, float w, float size, float steps[3]);

// What tower mode adds to a pass: the zoom's label size, which scales the
// text and (below 0.36) the offsets, and the station names drawn under the
// points that have one (heights and the name call may be absent).
struct LabelTowerPass {
  float labelSize = 1.0f;
  const float* heights = nullptr;
  std::function<bool(float height)> named;
  std::function<void(int32_t i, const float p[3])> drawName;
};

class SigHold_c;
// One pass over plain arrays (3 floats a location, one value a point), with
// the pass's options (limits already those of the scalar); tower, when
// given, in tower mode.
void DrawLabelSet(const float* locations, const float* values, int32_t count, const LabelOptions& options,
                  const std::string& units, bool pick, SigHold_c* hold,
                  const LabelTowerPass* tower = nullptr);

class PlotLabels : public PlotOperator {
public:
  PlotLabels(SetOfPoints* owner, const char* name);

  void Plot(int32_t schemeId, const twString& variable) override { Draw(schemeId, variable, false); }
  void Pick(int32_t schemeId, const twString& variable) override { Draw(schemeId, variable, true); }
  void SetOptions(const uint32_t* words) override;
  void GetOptions(uint8_t* record) override;
  virtual int ShowsTowerNames() { return towerNames_; }

  void SetTowerNames(int32_t flag) { towerNames_ = flag; }
  void SetNameHeight(float height) { nameHeight_ = height; }
  void SetTowerTop(float top) { towerTop_ = top; }
  float GetTowerTop() const { return towerTop_; }
  bool NameAtHeight(float height) const { return nameHeight_ <= 0.0f || nameHeight_ == height; }
  const LabelOptions& Options() const { return options_; }

  void Draw(int32_t schemeId, const twString& variable, bool pick);

private:
  SetOfPoints* owner_;
  LabelOptions options_;
  std::map<std::string, std::pair<float, float>> limits_; // upper, lower
  float towerTop_ = -1.0f;
  float nameHeight_ = -1.0f;
  int32_t towerNames_ = 0;
};

#endif
