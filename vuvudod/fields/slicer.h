// The slicer: vuvuDOD's side of interactive slicing. riri3Z's slicer dialog
// streams slice definitions (MSG_CREATE_OBJECT, object type 4) whose action
// word says cancel, build, redraw, queue, set by position or set by value.
// The slicer shows a preview plane through the current grid in XOR, answers
// every set with BACK_SLICE_STATUS and BACK_SLICE_ADDED, queues accepted
// definitions with their names reserved, and builds the queue into slices.
//
// The slicer, its planes and its queue keep grid and class ids, never
// pointers: a grid unloaded under an open plane is found missing on the next
// drawing, and the plane is dropped undrawn. A plane whose position or value
// cannot be placed (a zero range: a size-1 axis, coincident end nodes, a flat
// box, an axis outside 0 to 2) is not set and never drawn, so it cannot be
// queued.
#ifndef VUVUDOD_FIELDS_SLICER_H
#define VUVUDOD_FIELDS_SLICER_H

#include "vuvudod/fields/slicedef.h"

#include <cstdint>
#include <memory>
#include <vector>

class DataGrid;

class SlicerPlane {
public:
  explicit SlicerPlane(int32_t gridId) : gridId_(gridId) {}
  virtual ~SlicerPlane() = default;
  SlicerPlane(const SlicerPlane&) = delete;
  SlicerPlane& operator=(const SlicerPlane&) = delete;

  virtual void Draw() {}
  virtual float GetValue() { return 0.0f; }
  int32_t GetPosition() const { return position_; }
  void Redraw() { Draw(); }
  bool IsVisible() const { return visible_ != 0; }
  bool IsSet() const { return set_ != 0; }
  virtual bool IsSame(const SlicePlaneWords&, int32_t /*action*/) { return false; }
  // Whether deleting the plane draws it once more (the XOR erase).
  virtual bool ErasesOnDelete() const { return set_ != 0; }
  int32_t GridId() const { return gridId_; }
  double High() const { return high_; }
  double Low() const { return low_; }

protected:
  int32_t position_ = 0;
  int32_t set_ = 0;
  int32_t visible_ = 0;
  double high_ = 0.0;
  double low_ = 0.0;
  int32_t gridId_;
};

// Index planes (kind 2): the value is a grid index counted from 0.
class AxisPlane : public SlicerPlane {
public:
  explicit AxisPlane(int32_t gridId) : SlicerPlane(gridId) {}
  // False (the plane stays unset) for a position outside -500..500 or a
  // zero range.
  virtual bool SetPosition(int32_t p);
  // v counted from 1.
  virtual bool SetValue(double v);
  // 1 with the cell holding the plane, -1 when outside.
  virtual int Locate(DataGrid& grid, int32_t& index, double& fraction);
  virtual void SetAxis(int32_t axis);
  void Draw() override;
  float GetValue() override { return static_cast<float>(value_ + 1.0); }
  bool IsSame(const SlicePlaneWords& part, int32_t action) override;
  void MarkSet() { set_ = 1; }
  int32_t Axis() const { return axis_; }
  double Value() const { return value_; }

protected:
  bool HasRange() const;
  int32_t axis_ = 0;
  double value_ = 0.0;
};

// Grid and level planes (kinds 1 and 3): the value is a coordinate.
class CoordAxisPlane : public AxisPlane {
public:
  CoordAxisPlane(int32_t gridId, int32_t kind) : AxisPlane(gridId), kind_(kind) {}
  bool SetValue(double v) override;
  int Locate(DataGrid& grid, int32_t& index, double& fraction) override;
  void SetAxis(int32_t axis) override;
  float GetValue() override;
  bool IsSame(const SlicePlaneWords& part, int32_t action) override;

private:
  int32_t kind_;
  double middle_[3] = {0, 0, 0}; // the middle node in data coordinates
};

// The oblique plane (kind 4): a square of lines turned and shifted by the
// process-wide oblique state, clipped to the grid's box.
class ObliquePlane : public SlicerPlane {
public:
  ObliquePlane(const SlicePlaneWords& part, int32_t gridId, int32_t action);
  void Draw() override;
  float GetValue() override;
  bool IsSame(const SlicePlaneWords& part, int32_t action) override;
  bool ErasesOnDelete() const override { return !refused_; }
  ObliquePlacement GetPlacement() const;
  bool Refused() const { return refused_; }

private:
  float ValueAt(int axis, double position) const;
  float centre_[3] = {0, 0, 0};
  double stretch_[3] = {1, 1, 1};
  bool refused_ = false;
};

// The shortest signed turn from angle a to angle b (radians, 0 to 2 pi).
double AngleDelta(double a, double b);

// The process-wide oblique state: the rotation and offset the planes have
// built up (tests read them; ResetObliqueState starts afresh).
void ObliqueState(float rotation[16], float offset[3]);
void ResetObliqueState();

struct SliceQueueEntry {
  SliceDefinition definition;
  ObliquePlacement placement;
  int32_t classId = -1;
};

class Slicer {
public:
  static Slicer& Instance();

  void Command(const uint8_t* record316);
  void SetDefinition(const SliceDefinition& definition, int32_t classId, DataGrid& grid);
  void CreatePlane();
  void Queue(const SliceDefinition& definition);
  void BuildQueued();
  void Clear();
  // After MSG_SELECT_SCHEME: the status of the newly selected grid and the
  // plane built again from the unchanged definition.
  void SchemeChanged();
  bool HasPlane();
  void DrawPlane();
  void SendSliceAdded(int32_t action);

  SlicerPlane* Plane() const { return plane_.get(); }
  const std::vector<std::unique_ptr<SliceQueueEntry>>& QueueEntries() const { return queue_; }
  // Takes down the plane and the queued definitions (the program's end).
  void End();
  // Forgets plane, queue and definition without drawing (tests).
  void ResetForTest();

private:
  Slicer() = default;
  void SendStatus(DataGrid& grid);
  // Deletes the plane, erasing it when it was drawn.
  void DeletePlane();
  // The plane dropped, undrawn, when its grid is gone.
  bool PlaneGridExists();

  std::unique_ptr<SlicerPlane> plane_;
  std::vector<std::unique_ptr<SliceQueueEntry>> queue_;
  SliceDefinition current_;
  int32_t classId_ = -1;
};

// What the slicer does for the scene: a slice command (MSG_CREATE_OBJECT of
// object type 4), the grid slices of a class, following the current scheme,
// and its plane over the scene.
void SliceCommand(const uint8_t* record316);
void SlicerUseCurrentScheme();
bool SlicerHasPlane();
void SlicerDrawPlane();
// Puts them into the scene's makers and the core's overlays.
void InstallSlicer();

#endif
