// The arrows operator of a set of points: one arrow or wind symbol per
// station for a vector variable, drawn by the field representations' arrow
// core. It sits above both layers (the set of points below, the arrow core
// above it), so it is made through the set of points' arrows maker, which
// InstallPointsArrows puts in place.
#ifndef VUVUDOD_FIELDS_POINTSARROWS_H
#define VUVUDOD_FIELDS_POINTSARROWS_H

#include "vuvudod/fields/arrows.h"
#include "vuvudod/fields/arrowsqgl.h"
#include "vuvudod/scene/operator.h"
#include "vuvudod/symbols/tower.h"

#include <map>
#include <string>

class SetOfPoints;

class PointsPlotArrows : public PlotOperator, public TowerArrowSettings {
public:
  static constexpr int32_t kTypeCode = 0;
  // Symbols of 100 display units.
  static constexpr float kSymbolSize = 100.0f;
  explicit PointsPlotArrows(SetOfPoints* owner);

  void Plot(int32_t schemeId, const twString& variable) override { Draw(schemeId, variable, false); }
  void Pick(int32_t schemeId, const twString& variable) override { Draw(schemeId, variable, true); }
  // While on, and the current vector's style colours by magnitude.
  int ShowsInColorBar() override;
  // The style of the current vector (dropped without one).
  void SetOptions(const uint32_t* words) override;
  // Component ranges (+0 maxima, +12 minima; 0 without a vector), then the
  // style at +24.
  void GetOptions(uint8_t* record) override;

  // The tower display's settings (stored).
  void SetHighlightHeight(float height) override { highlightHeight_ = height; }
  void SetNameHeight(float height) override { nameHeight_ = height; }
  void SetTowerFlag(int32_t flag) override { towerFlag_ = flag; }
  int IsHighlightHeight(float height) const { return highlightHeight_ > 0.0f && highlightHeight_ == height; }
  int IsNameHeight(float height) const { return nameHeight_ <= 0.0f || nameHeight_ == height; }
  int32_t GetTowerFlag() const { return towerFlag_; }

  ArrowStyle_c StyleOf(const std::string& vector) const;

private:
  void Draw(int32_t schemeId, const twString& variable, bool pick);

  SetOfPoints* owner_;
  ArrowStyleTable styles_;
  float highlightHeight_ = -1.0f;
  float nameHeight_ = -1.0f;
  int32_t towerFlag_ = 0;
};

// Every set of points made from now on gets its arrows operator first.
void InstallPointsArrows();

#endif
