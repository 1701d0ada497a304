// The arrows operator of a set of points: one arrow or wind symbol per
// station, with the settings of the tower display (highlighted heights and
// station names). It sits above both layers (the set of points below, the
// arrow core above it), so it is made through the scene's makers
// (SceneMakers_c::pointsArrows), where InstallPointsArrows puts it.
#ifndef VUVUDOD_FIELDS_POINTSARROWS_H
#define VUVUDOD_FIELDS_POINTSARROWS_H

#include "vuvudod/fields/plotarrows.h"
#include "vuvudod/symbols/tower.h"

#include <cstdint>

class SetOfPoints;

class PointsPlotArrows : public PlotArrows, public TowerArrowSettings {
public:
  // Symbols of 100 display units.
  static constexpr float kSymbolSize = 100.0f;
  explicit PointsPlotArrows(SetOfPoints* owner);

  // kSymbolSize.
  float GetSymbolSize(DataScheme&) override { return kSymbolSize; }

  // The tower display's settings (stored).
  void SetHighlightHeight(float height) override { highlightHeight_ = height; }
  void SetNameHeight(float height) override { nameHeight_ = height; }
  void SetTowerFlag(int32_t flag) override { towerFlag_ = flag; }
  int IsHighlightHeight(float height) const override {
    return highlightHeight_ > 0.0f && highlightHeight_ == height;
  }
  int IsNameHeight(float height) const override { return nameHeight_ <= 0.0f || nameHeight_ == height; }
  int32_t GetTowerFlag() const override { return towerFlag_; }

protected:
  int32_t LocationVariable(DataScheme& scheme, const twString& vector) override;
  int32_t PointCount(DataScheme& scheme, int32_t xScalar) override;

private:
  SetOfPoints* owner_;
  float highlightHeight_ = -1.0f;
  float nameHeight_ = -1.0f;
  int32_t towerFlag_ = 0;
};

// Every set of points made from now on gets its arrows operator first.
void InstallPointsArrows();

#endif
