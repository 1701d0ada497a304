/*
 * Implements the set of points and its discrete variant. Construction joins the class, gets the
 * arrows operator from the scene's makers, makes three shape and four label operators that take
 * their type codes from the set's counters, and announces the set. The discrete variant reaches
 * data through the scheme at a position in the object's scheme list, always at that scheme's
 * current frame. It folds the per-frame maxima and minima of the covered schemes into one range.
 * Installing puts the maker into the scene's makers.
 */
#include "vuvudod/symbols/points.h"

#include "link/msgcatalog.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/scene/creationrecord.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/dataholds.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/ptlabels.h"
#include "vuvudod/symbols/shapes.h"

#include <cfloat>
#include <cstring>
#include <string>

// --- SetOfPoints -------------------------------------------------------------

SetOfPoints::SetOfPoints(const char* name, int32_t classId, int32_t schemeId)
    : DataObject(name, classId, kSetOfPoints, schemeId), colorBarId_(-1), nextShapes_(-1), nextLabels_(-1) {
  FindDataClass(classId);
  SceneMakers().pointsArrows(*this);
  for (int k = 1; k <= 3; ++k) new PointsPlotShapes(this, ("Plot Shapes " + std::to_string(k)).c_str());
  // Each label operator's constructor calls NextLabelsType, so the four made here get the types 4,
  // 5, 6 and 7 in order.
  for (int k = 1; k <= 4; ++k) new PlotLabels(this, ("Plot Labels " + std::to_string(k)).c_str());
  // The call is qualified, so the set's own announcement runs here even when a derived class
  // overrides Announce.
  SetOfPoints::Announce();
}

SetOfPoints::~SetOfPoints() {
  DropColorBar();
  // The operators go while this part's operations are still in place.
  DeleteOperators();
}

void SetOfPoints::Announce() {
  SndBackMsg(BACK_OBJECT_ADDED, TextOf(GetName()), static_cast<int32_t>(kSetOfPoints), GetId(), GetSchemeId(),
             0);
}

void SetOfPoints::DropColorBar() {
  // -1 means no bar; setting it back to -1 after the delete makes a second call do nothing.
  if (colorBarId_ == -1) return;
  SceneMakers().deleteColorBar(colorBarId_);
  colorBarId_ = -1;
}

void SetOfPoints::MakeColorBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // A set keeps at most one bar: the old one goes first, so when making the new one fails (-1) the
  // alert is thrown and the set is left with none.
  DropColorBar();
  const int32_t made = SceneMakers().colorBar(GetId(), x0, y0, x1, y1);
  if (made == -1) throw ObjectAlertError_c(__FILE__, __LINE__, 67, NameText());
  colorBarId_ = made;
}

int32_t SetOfPoints::NextShapesType() {
  // nextShapes_ starts at -1, so calls give 13, 14 and 15; once it holds 15, every later call
  // gives 12 without changing it. NextLabelsType does the same with 4..7, then 3.
  if (nextShapes_ == 15) return 12;
  nextShapes_ = nextShapes_ < 13 ? 13 : nextShapes_ + 1;
  return nextShapes_;
}

int32_t SetOfPoints::NextLabelsType() {
  if (nextLabels_ == 7) return 3;
  nextLabels_ = nextLabels_ < 4 ? 4 : nextLabels_ + 1;
  return nextLabels_;
}

std::vector<int32_t> SetOfPoints::RangeSchemes() const {
  if (UsesAllSchemes()) return SchemeIds();
  return {GetSchemeId()};
}

// --- DiscreteSetOfPoints -----------------------------------------------------

DiscreteSetOfPoints::DiscreteSetOfPoints(const uint8_t* record316)
    : DiscreteSetOfPoints(CreationRecord_c::Read(record316)) {}

DiscreteSetOfPoints::DiscreteSetOfPoints(const CreationRecord_c& head)
    : SetOfPoints(head.name.c_str(), head.classId, head.schemeId) {}

DataDiscrete& DiscreteSetOfPoints::SchemeAt(int32_t position) {
  const std::vector<int32_t>& ids = SchemeIds();
  // A position outside the scheme list throws error 64 before any data is touched.
  if (position < 0 || static_cast<size_t>(position) >= ids.size())
    throw ObjectError_c(__FILE__, __LINE__, 64, NameText());
  return FindDataDiscrete(ids[position]);
}

float* DiscreteSetOfPoints::GetLocations(int32_t position, int32_t variable) {
  DataDiscrete& scheme = SchemeAt(position);
  int32_t count = 0;
  return scheme.GetLocations(variable, scheme.GetCurrentFrame(), count);
}

void DiscreteSetOfPoints::ReleaseLocations(int32_t position, int32_t variable) {
  DataDiscrete& scheme = SchemeAt(position);
  scheme.ReleaseLocations(variable, scheme.GetCurrentFrame());
}

float* DiscreteSetOfPoints::GetScalar(int32_t position, int32_t variable) {
  DataDiscrete& scheme = SchemeAt(position);
  return scheme.GetScalar(variable, scheme.GetCurrentFrame());
}

void DiscreteSetOfPoints::ReleaseScalar(int32_t position, int32_t variable) {
  DataDiscrete& scheme = SchemeAt(position);
  scheme.ReleaseScalar(variable, scheme.GetCurrentFrame());
}

int32_t DiscreteSetOfPoints::GetNumPoints(int32_t schemeId, int32_t variable) {
  DataDiscrete& scheme = FindDataDiscrete(schemeId);
  return scheme.GetNumPoints(variable, scheme.GetCurrentFrame());
}

Point3f DiscreteSetOfPoints::GetPointLocation(int32_t index) {
  const int32_t position = IndexOfScheme(GetSchemeId());
  DataDiscrete& scheme = SchemeAt(position);
  const int32_t frame = scheme.GetCurrentFrame();
  // Count and locations are both asked with variable -1 at the current frame; an index outside [0,
  // count) or a missing array gives a point of three missing values.
  const int32_t count = scheme.GetNumPoints(-1, frame);
  ScopedHold<ObjectLocations> locations(*this, position, -1);
  const float m = GetMissingValue();
  if (!locations.Get() || index < 0 || index >= count) return Point3f(m, m, m);
  // There are three floats per point; the size_t product keeps a large index from overflowing int.
  const float* p = locations.Get() + 3 * static_cast<size_t>(index);
  return Point3f(p[0], p[1], p[2]);
}

void DiscreteSetOfPoints::Range(const twString& variable, bool vector, float* max, float* min) {
  *max = -FLT_MAX;
  *min = FLT_MAX;
  for (int32_t id : RangeSchemes()) {
    DataDiscrete& scheme = FindDataDiscrete(id);
    const int32_t index = vector ? scheme.FindVector(variable) : scheme.FindScalar(variable);
    const ScopedHold<DiscreteMaxMin> held(scheme, vector, index);
    const DiscreteMaxMin& record = held.Of();
    // The range starts at -FLT_MAX and FLT_MAX, so every frame of every covered scheme can only
    // widen it; a frame is read only when both arrays exist. Example: frame maxima 3 and 7 with
    // minima -1 and 2 give max 7 and min -1. With no frames the range stays inverted.
    for (int32_t f = 0; f < record.count && record.max && record.min; ++f) {
      if (record.max[f] >= *max) *max = record.max[f];
      if (record.min[f] <= *min) *min = record.min[f];
    }
  }
}

void DiscreteSetOfPoints::GetScalarRange(const twString& variable, float* max, float* min) {
  Range(variable, false, max, min);
}

void DiscreteSetOfPoints::GetVectorRange(const twString& variable, float* max, float* min) {
  Range(variable, true, max, min);
}

void MakeDiscreteSetOfPoints(const uint8_t* record316) { new DiscreteSetOfPoints(record316); }

void InstallPointSets() { SceneMakers().setOfPoints = &MakeDiscreteSetOfPoints; }
