// Sets of points: the scene object (type 3) of one discrete scheme (stations
// and the like), with the representations that can be shown on scattered
// points: one arrows operator, three coloured-shape operators and four
// label operators. The object answers its operators where the points are,
// what their values are now and what range a variable spans over all
// frames.
//
// The arrows operator belongs to the field representations, which build on
// this layer: every new set of points asks the scene's makers for its first
// operator (SceneMakers_c::pointsArrows). Its colour bar comes from the
// scene's makers too (SceneMakers_c::colorBar and deleteColorBar).
#ifndef VUVUDOD_SYMBOLS_POINTS_H
#define VUVUDOD_SYMBOLS_POINTS_H

#include "vuvudod/scene/dataobject.h"

#include <cstdint>
#include <string>

struct CreationRecord_c;
class DataDiscrete;

class SetOfPoints : public DataObject {
public:
  // Joins the class, makes the eight operators and announces itself.
  SetOfPoints(const char* name, int32_t classId, int32_t schemeId);
  ~SetOfPoints() override;

  void Announce() override;
  void MakeColorBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  // The type code of the next shapes (labels) operator: 13, 14, 15, then 12
  // (4, 5, 6, 7, then 3).
  int32_t NextShapesType();
  int32_t NextLabelsType();
  int32_t GetColorBarId() const { return colorBarId_; }

protected:
  // The scheme ids a range covers: all of the list when the object uses all
  // schemes, else the current one.
  std::vector<int32_t> RangeSchemes() const;

private:
  void DropColorBar();

  int32_t colorBarId_;
  int32_t nextShapes_;
  int32_t nextLabels_;
};

class DiscreteSetOfPoints : public SetOfPoints {
public:
  // From the 316-byte creation record: name[256], object type, class id,
  // scheme id.
  explicit DiscreteSetOfPoints(const uint8_t* record316);

  Point3f GetPointLocation(int32_t index) override;
  void GetScalarRange(const twString& variable, float* max, float* min) override;
  void GetVectorRange(const twString& variable, float* max, float* min) override;
  void ReleaseLocations(int32_t position, int32_t variable) override;
  float* GetLocations(int32_t position, int32_t variable) override;
  void ReleaseScalar(int32_t position, int32_t variable) override;
  float* GetScalar(int32_t position, int32_t variable) override;
  int32_t GetNumPoints(int32_t schemeId, int32_t variable) override;

private:
  explicit DiscreteSetOfPoints(const CreationRecord_c& head);
  DataDiscrete& SchemeAt(int32_t position);
  void Range(const twString& variable, bool vector, float* max, float* min);
};

// The scene's set-of-points maker: the object joins its class, which owns it.
void MakeDiscreteSetOfPoints(const uint8_t* record316);
// Puts it into the scene's makers.
void InstallPointSets();

#endif
