// The arrows operator, "Plot Arrows" (type code 0): one arrow or wind symbol
// per point of a data object for a vector variable, drawn by the arrow core,
// with one style per vector name. The slices' and the sets of points'
// operators share the style table, the option records and every step of a
// draw; each kind answers only where its points and its symbol size come
// from, and the settings of the tower display.
//
// Nothing is cached: every render and pick pass reads the object's arrays
// again, each held by a scoped hold, so an interrupt between two batches of
// points leaves nothing locked.
#ifndef VUVUDOD_FIELDS_PLOTARROWS_H
#define VUVUDOD_FIELDS_PLOTARROWS_H

#include "vuvudod/fields/arrows.h"
#include "vuvudod/fields/arrowsqgl.h"
#include "vuvudod/scene/operator.h"

#include <cstdint>
#include <string>

class DataObject;
class DataScheme;

class PlotArrows : public PlotOperator {
public:
  static constexpr int32_t kTypeCode = 0;
  explicit PlotArrows(DataObject* owner);

  void Plot(int32_t schemeId, const twString& variable) override { DrawArrows(schemeId, variable, false); }
  void Pick(int32_t schemeId, const twString& variable) override { DrawArrows(schemeId, variable, true); }
  // While on, and the current vector's style colours by magnitude.
  int ShowsInColorBar() override;
  // The style of the current vector (dropped without one).
  void SetOptions(const uint32_t* words) override;
  // Component ranges (+0 maxima, +12 minima; 0 without a vector, -FLT_MAX
  // and FLT_MAX for a component the vector does not have), then the style
  // at +24.
  void GetOptions(uint8_t* record) override;

  ArrowStyle_c StyleOf(const std::string& vector) const;

  // The symbol size in display units for a scheme of the owner (in tower
  // mode the draw scales it by the zoom).
  virtual float GetSymbolSize(DataScheme& scheme) = 0;
  // The tower display's settings: none but on a set of points.
  virtual int IsHighlightHeight(float /*height*/) const { return 0; }
  virtual int IsNameHeight(float /*height*/) const { return 1; }
  virtual int32_t GetTowerFlag() const { return 0; }

protected:
  // The second argument of the owner's GetLocations for the vector.
  virtual int32_t LocationVariable(DataScheme& scheme, const twString& vector) = 0;
  // The points of a pass, given the x component's scalar.
  virtual int32_t PointCount(DataScheme& scheme, int32_t xScalar) = 0;
  // The axis across which wind symbols lie flat (-1 none).
  virtual int WindAxis() const { return -1; }

private:
  void DrawArrows(int32_t schemeId, const twString& variable, bool pick);

  ArrowStyleTable styles_;
};

#endif
