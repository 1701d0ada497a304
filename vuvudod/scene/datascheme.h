// Data schemes: one set of data points with one geometry (a grid, a group
// of stations, a particle release, a map list), the unit representations
// read data from. The kinds are abstract: the file readers fill in the data
// access. Every Get locks the data space that holds its answer and the
// matching Release with the same arguments unlocks it; between the two the
// memory manager cannot purge the data.
//
// A scheme owns its variables, its coordinate system and its share of its
// frame list; its class owns the scheme. The process-wide lists only find
// schemes by id.
#ifndef VUVUDOD_SCENE_DATASCHEME_H
#define VUVUDOD_SCENE_DATASCHEME_H

#include "twClib/twerror.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/scene/datacontain.h"
#include "vuvudod/scene/datavariable.h"
#include "vuvudod/scene/nameditem.h"

#include <cstdint>
#include <memory>
#include <vector>

class DataClass;
class DataFile;

// Codes 23 to 26: no scheme of that kind has the id; 28, 29: no variable of
// that name.
class DataSchemeLookupError_c : public AppMsgError_c {
public:
  DataSchemeLookupError_c(const char* file, int line, int code, int id);
};
class ScalarNotFoundError_c : public AppMsgError_c {
public:
  ScalarNotFoundError_c(const char* file, int line, const twString& name);
};
class VectorNotFoundError_c : public AppMsgError_c {
public:
  VectorNotFoundError_c(const char* file, int line, const twString& name);
};

// Whether a vector's component name stands for no component: the data
// library names the missing third of a two-component vector "NULL", and a
// vector made without one leaves it empty.
bool IsAbsentComponent(const twString& name);

class DataScheme : public NamedItem {
public:
  // Kinds inside vuvuDOD; the link numbers particles 2 and maps 3.
  enum Kind { kDiscrete = 0, kGrid = 1, kMap = 2, kParticle = 3 };
  enum LinkKind { kLinkDiscrete = 0, kLinkGrid = 1, kLinkParticle = 2, kLinkMap = 3 };

  DataScheme(int32_t kind, const char* name, DataFile* file, DataClass* dataClass);
  ~DataScheme() override;

  virtual int LocationsVaryInTime() { return 0; }
  virtual int HasMagnitudeScalars() { return 0; }
  virtual double GetUpdateTime(int32_t /*scalar*/) { return 0.0; }
  virtual int IsModelRunning() { return 0; }
  virtual void RefreshFrames() {}
  virtual int FindScalar(const twString& name) const;
  virtual int FindVector(const twString& name) const;
  virtual void GetVectorComponents(const twString& vector, twString& x, twString& y, twString& z) const;
  virtual CoordinateSystem* GetCoordinateSystem() const { return coordinateSystem_.get(); }

  int32_t GetKind() const { return kind_; }
  DataClass* GetDataClass() const { return dataClass_; }
  DataFile* GetDataFile() const { return dataFile_; }
  int NumScalars() const { return static_cast<int>(scalars_.size()); }
  int NumVectors() const { return static_cast<int>(vectors_.size()); }
  DataScalar* GetScalar(int index) const;
  DataVector* GetVector(int index) const;
  DataScalar* GetScalarByName(const twString& name) const { return scalars_[FindScalar(name)]; }
  DataVector* GetVectorByName(const twString& name) const { return vectors_[FindVector(name)]; }

  // The frame index at the current time, -1 without a frame list or a
  // frame there.
  int32_t GetCurrentFrame() const;
  SchemeFrames* GetFrames() const { return frames_.get(); }
  // One more (one less) user of the frame list: its times join (leave) the
  // timeline.
  void UseFrames();
  void ReleaseFrames();

protected:
  // The scheme owns the variable from here, also when there is no room for
  // it (it goes then).
  void AddScalar(DataScalar* scalar);
  void AddVector(DataVector* vector);
  void SetCoordinateSystem(std::unique_ptr<CoordinateSystem> cs) { coordinateSystem_ = std::move(cs); }
  void SetFrames(std::shared_ptr<SchemeFrames> frames) { frames_ = std::move(frames); }
  // The model-run synchronisation's registration, released with the scheme.
  void SetSyncRegistration(uint32_t id) {
    syncId_ = id;
    synced_ = true;
  }

private:
  int32_t kind_;
  DataClass* dataClass_;
  DataFile* dataFile_;
  std::unique_ptr<CoordinateSystem> coordinateSystem_;
  std::vector<DataScalar*> scalars_;
  std::vector<DataVector*> vectors_;
  std::shared_ptr<SchemeFrames> frames_;
  uint32_t syncId_;
  bool synced_;
};

class DataGrid : public DataScheme {
public:
  DataGrid(const char* name, DataFile* file, DataClass* dataClass);
  ~DataGrid() override;
  using DataScheme::GetScalar;

  virtual int32_t Index(int32_t frame, int32_t i, int32_t j, int32_t k) = 0;
  virtual int32_t GetNX(int32_t frame) = 0;
  virtual int32_t GetNY(int32_t frame) = 0;
  virtual int32_t GetNZ(int32_t frame) = 0;
  virtual float GetMeanSpacing(int32_t frame) = 0;
  // The twelve edges of the index box, each through every grid point along
  // it, in the foreground colour.
  virtual void DrawOutline(int32_t frame);
  // DrawOutline at the frame of the current time (frame 0 before the first
  // frame, the last after the last; nothing without a frame list).
  virtual void DrawOutlineNow();
  virtual int32_t MaxMinIndex(int32_t i, int32_t j, int32_t k) = 0;
  virtual void GetScalarMaxMin(int32_t scalar, DataContainXD_c<float>*& max,
                               DataContainXD_c<float>*& min) = 0;
  virtual void ReleaseScalarMaxMin(int32_t scalar) = 0;
  virtual void GetScalarGlobalMaxMin(int32_t scalar, float& max, float& min) = 0;
  virtual void GetVectorMaxMin(int32_t vector, DataContainXD_c<float>*& max,
                               DataContainXD_c<float>*& min) = 0;
  virtual void ReleaseVectorMaxMin(int32_t vector) = 0;
  virtual void GetVectorGlobalMaxMin(int32_t vector, float& max, float& min) = 0;
  virtual void GetExtents(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax, float& zmin) = 0;
  virtual DataContainXD_c<Point3f>* GetLocations(int32_t index, int32_t frame) = 0;
  virtual void ReleaseLocations(int32_t index, int32_t frame) = 0;
  virtual DataContainXD_c<float>* GetScalar(int32_t scalar, int32_t frame) = 0;
  virtual void ReleaseScalar(int32_t scalar, int32_t frame) = 0;

  // GetMeanSpacing at the frame DrawOutlineNow would draw; 0 without a
  // frame list.
  float CurrentMeanSpacing();
  void GetScalarGlobalMaxMinByName(const twString& name, float& max, float& min);

protected:
  // The mean cell size of nx by ny by nz points over the extents max..min
  // of each axis, as every kind of grid takes it: the extents cut to whole
  // numbers toward zero first.
  static float MeanSpacingOver(const double max[3], const double min[3], double nx, double ny, double nz);

private:
  // The frame DrawOutlineNow uses; -1 without a frame list.
  int32_t OutlineFrame() const;
};

class DataDiscrete : public DataScheme {
public:
  DataDiscrete(const char* name, DataFile* file, DataClass* dataClass);
  ~DataDiscrete() override;
  using DataScheme::GetScalar;

  virtual float* GetLocations(int32_t index, int32_t frame, int32_t& count) = 0;
  virtual void ReleaseLocations(int32_t index, int32_t frame) = 0;
  virtual int32_t GetNumPoints(int32_t index, int32_t frame) = 0;
  virtual float* GetScalar(int32_t scalar, int32_t frame) = 0;
  virtual void ReleaseScalar(int32_t scalar, int32_t frame) = 0;
  virtual void GetScalarMaxMin(int32_t scalar, int32_t& count, float*& max, float*& min) = 0;
  virtual void ReleaseScalarMaxMin(int32_t scalar) = 0;
  virtual void GetVectorMaxMin(int32_t vector, int32_t& count, float*& max, float*& min) = 0;
  virtual void ReleaseVectorMaxMin(int32_t vector) = 0;
  virtual int32_t GetMaxNumPoints() = 0;
  // The scheme's point-set object, made from a 316-byte creation record.
  virtual void MakeSetOfPoints(DataClass& dataClass);
};

class DataParticle : public DataScheme {
public:
  DataParticle(const char* name, DataFile* file, DataClass* dataClass);
  ~DataParticle() override;

  virtual float* GetLocations(int32_t frame, int32_t& count) = 0;
  virtual void ReleaseLocations(int32_t frame) = 0;
  virtual int32_t* GetParticleIds(int32_t frame) = 0;
  virtual void ReleaseParticleIds(int32_t frame) = 0;
  virtual int16_t* GetSourceIds(int32_t frame) = 0;
  virtual void ReleaseSourceIds(int32_t frame) = 0;
  virtual int16_t* GetSubstanceIds(int32_t frame) = 0;
  virtual void ReleaseSubstanceIds(int32_t frame) = 0;
  virtual int32_t GetNumPoints(int32_t frame) = 0;
};

// The scheme of a map list file: no data of its own.
class DataMap : public DataScheme {
public:
  // Announces itself (BACK_SCHEME_ADDED, link kind 3).
  DataMap(const char* name, DataFile* file, DataClass* dataClass);
};

DataScheme& FindDataScheme(int32_t id);
DataGrid& FindDataGrid(int32_t id);
DataDiscrete& FindDataDiscrete(int32_t id);
DataParticle& FindDataParticle(int32_t id);
const std::vector<DataScheme*>& DataSchemeList();
const std::vector<DataGrid*>& DataGridList();
// Every data grid's box at the current time (the render pass); a box that
// cannot be drawn is told, named, and the others are drawn.
void DrawGridOutlines();

// riri3Z's current selections.
void SetCurrentSchemeId(int32_t id);
int32_t GetCurrentSchemeId();
void SetCurrentScalarName(const char* name);
void SetCurrentVectorName(const char* name);
twString GetCurrentScalarName();
twString GetCurrentVectorName();

// BACK_SCHEME_ADDED for a scheme.
void AnnounceScheme(const DataScheme& scheme, int32_t linkKind);

#endif
