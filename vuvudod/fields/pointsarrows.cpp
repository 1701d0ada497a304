#include "vuvudod/fields/pointsarrows.h"

#include "vuvudod/scene/datascheme.h"
#include "vuvudod/symbols/points.h"

namespace {

void MakeArrows(SetOfPoints& owner) { new PointsPlotArrows(&owner); }

} // namespace

PointsPlotArrows::PointsPlotArrows(SetOfPoints* owner) : PlotArrows(owner), owner_(owner) {}

float PointsPlotArrows::GetSymbolSize(DataScheme&) {
  return TowerMode() ? kSymbolSize * TowerLabelSize() : kSymbolSize;
}

int32_t PointsPlotArrows::LocationVariable(DataScheme& scheme, const twString& vector) {
  return scheme.FindVector(vector);
}

int32_t PointsPlotArrows::ComponentScalar(DataScheme& scheme, const twString& name, bool) {
  return scheme.FindScalar(name);
}

int32_t PointsPlotArrows::PointCount(DataScheme& scheme, int32_t xScalar) {
  return owner_->GetNumPoints(scheme.GetId(), xScalar);
}

void InstallPointsArrows() { SetPointsArrowsMaker(&MakeArrows); }
