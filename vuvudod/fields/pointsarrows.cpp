/*
 * Gives sets of points their arrows operator. InstallPointsArrows registers MakeArrows with the
 * scene's makers, MakeArrows builds one operator per SetOfPoints, and the operator takes its
 * station count and location variable from the owner and scheme.
 */
#include "vuvudod/fields/pointsarrows.h"

#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/points.h"

namespace {

// Only sets of points ask for these arrows.
void MakeArrows(DataObject& owner) {
  if (auto* points = dynamic_cast<SetOfPoints*>(&owner)) new PointsPlotArrows(points);
}

} // namespace

PointsPlotArrows::PointsPlotArrows(SetOfPoints* owner) : PlotArrows(owner), owner_(owner) {}

int32_t PointsPlotArrows::LocationVariable(DataScheme& scheme, const twString& vector) {
  return scheme.FindVector(vector);
}

int32_t PointsPlotArrows::PointCount(DataScheme& scheme, int32_t xScalar) {
  return owner_->GetNumPoints(scheme.GetId(), xScalar);
}

void InstallPointsArrows() { SceneMakers().pointsArrows = &MakeArrows; }
