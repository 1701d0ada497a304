// The DeDOR schemes: the grid, discrete and particle kinds over the data
// library's opened schemes. Each answer is read for one frame, converted to
// the normalised cube through the scheme's coordinate system and cached in a
// data space, keyed by frame, variable and selector; data that does not vary
// in time is read once (at frame 0) and shared by every frame.
//
// A read is done into a private buffer and only a complete, converted
// answer goes into its data space and is committed: a failed read (code 58)
// leaves the cache as it was, and the next request reads again.
#ifndef VUVUDOD_SCENE_DEDORSCHEME_H
#define VUVUDOD_SCENE_DEDORSCHEME_H

#include "vuvudod/scene/datascheme.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class MEScheme;

// A scheme's variables from the library's lists, announced as they are made
// (scalars before vectors); the time flag is 1 when a scalar varies in time.
void DeDORMakeVariables(int32_t& timeFlag, MEScheme& library, int32_t ownerId, int32_t schemeId,
                        const std::function<void(DataScalar*)>& addScalar,
                        const std::function<void(DataVector*)>& addVector, std::vector<int>& scalarVaries);
// The coordinate system of a scheme from its header's code (1 cartesian, 2
// global spherical, 4 registered; any other is code 16), location extents
// (x, y, z; degrees for code 2) and bases.
std::unique_ptr<CoordinateSystem> DeDORMakeCoordinateSystem(int32_t code, const float max[3],
                                                            const float min[3], double xBase, double yBase,
                                                            double zBase);
// The frame times (code 20 unless strictly ascending).
std::vector<double> DeDORBuildFrames(MEScheme& library);

// The cache of one scheme: data-space ids and the stamps they were read
// with, keyed by (frame id, variable index, selector).
class DeDORCache_c {
public:
  struct Cell {
    int32_t space = 0;
    double stamp = -1.0;
  };
  ~DeDORCache_c();
  Cell& At(int32_t frameId, int32_t variable, int32_t selector);

private:
  std::map<std::tuple<int32_t, int32_t, int32_t>, Cell> cells_;
};

// What the three kinds share: the library scheme, the time flag, frames,
// model-run registration and coordinate system, and the steps over them.
// Made for DataGrid, DataDiscrete and DataParticle.
template <class Kind> class DeDORScheme_c : public Kind {
protected:
  DeDORScheme_c(const char* name, DataFile* file, DataClass* dataClass, MEScheme* library)
      : Kind(name, file, dataClass), library_(library) {}

  // Announces the scheme as `linkKind` and its variables, then the frames
  // and the coordinate system (grids and discrete schemes).
  void Open(DataFile* file, int32_t linkKind);
  // The frame list from the library's time chart, registered with the
  // model-run synchronisation when there is one.
  void JoinFrames(DataFile* file);
  void MakeCoordinates();
  // What grids and discrete schemes answer alike: a scalar's update time at
  // a frame, whether the model still runs, and new frame times read into the
  // frame list (true when there were new ones).
  double UpdateTimeOf(int32_t scalar, int32_t frame);
  int ModelRunning() const;
  bool RefreshTimes();
  // The library's point count of a frame (0 for none; code 58 on a library
  // error).
  int32_t PointCount(int32_t frame);
  // Whether a scalar varies in time; its cell at a frame (frame 0's for a
  // scalar that does not vary).
  bool Varies(int32_t scalar) const;
  DeDORCache_c::Cell& ScalarCell(DeDORCache_c& cache, int32_t scalar, int32_t frame);
  // The cell's block, locked, when it holds one; else `count` x `width`
  // elements read by `read` after the library has read `frame`, finished
  // by `finish` and stored complete into the cell (null for a count of 0).
  template <class T, class Read, class Finish>
  T* ReadIntoCell(DeDORCache_c::Cell& cell, int32_t tag, int32_t count, size_t width, int32_t frame,
                  Read read, Finish finish);
  // The point locations of a frame, converted to the normalised cube.
  float* ReadLocations(DeDORCache_c::Cell& cell, int32_t tag, int32_t count, int32_t frame);

  MEScheme* library_;
  int32_t timeFlag_ = 0;
  int32_t coordCode_ = 0;
  std::vector<int> scalarVaries_;
  int32_t refresh_ = 1;
  int32_t stamps_[4] = {0, 0, 0, 0};
};

class DeDORGrid : public DeDORScheme_c<DataGrid> {
public:
  DeDORGrid(const char* name, DataFile* file, DataClass* dataClass, MEScheme* library);
  ~DeDORGrid() override;
  using DataScheme::GetScalar;

  int LocationsVaryInTime() override { return locationsVary_; }
  double GetUpdateTime(int32_t scalar) override;
  int IsModelRunning() override;
  void RefreshFrames() override;

  int32_t Index(int32_t frame, int32_t i, int32_t j, int32_t k) override;
  int32_t GetNX(int32_t frame) override;
  int32_t GetNY(int32_t frame) override;
  int32_t GetNZ(int32_t frame) override;
  float GetMeanSpacing(int32_t frame) override;
  int32_t MaxMinIndex(int32_t i, int32_t j, int32_t k) override;
  void GetScalarMaxMin(int32_t scalar, DataContainXD_c<float>*& max, DataContainXD_c<float>*& min) override;
  void ReleaseScalarMaxMin(int32_t scalar) override;
  void GetScalarGlobalMaxMin(int32_t scalar, float& max, float& min) override;
  void GetVectorMaxMin(int32_t vector, DataContainXD_c<float>*& max, DataContainXD_c<float>*& min) override;
  void ReleaseVectorMaxMin(int32_t vector) override;
  void GetVectorGlobalMaxMin(int32_t vector, float& max, float& min) override;
  void GetExtents(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax, float& zmin) override;
  DataContainXD_c<Point3f>* GetLocations(int32_t index, int32_t frame) override;
  void ReleaseLocations(int32_t index, int32_t frame) override;
  DataContainXD_c<float>* GetScalar(int32_t scalar, int32_t frame) override;
  void ReleaseScalar(int32_t scalar, int32_t frame) override;

  // Counts of a frame (code 58 on a library error, 18 for a count of 0 or
  // less), and the largest counts; code 40 (GridSizeError_c) for more
  // points than kMaxGridPoints.
  void LoadDimensions(int32_t frame);
  void LoadMaxDimensions();

private:
  void MaxMin(int32_t variable, bool vector, DataContainXD_c<float>*& max, DataContainXD_c<float>*& min);
  int32_t maxNX_ = 0, maxNY_ = 0, maxNZ_ = 0, maxStamp_ = -2;
  int32_t nx_ = 0, ny_ = 0, nz_ = 0, dimFrame_ = -2;
  float meanSpacing_ = 0.0f;
  int32_t spacingFrame_ = -2;
  int32_t locationsVary_ = 0;
  DeDORCache_c locations_, scalars_, maxMin_;
};

class DeDORDiscrete : public DeDORScheme_c<DataDiscrete> {
public:
  DeDORDiscrete(const char* name, DataFile* file, DataClass* dataClass, MEScheme* library);
  ~DeDORDiscrete() override;
  using DataScheme::GetScalar;

  double GetUpdateTime(int32_t scalar) override;
  int IsModelRunning() override;
  void RefreshFrames() override;

  float* GetLocations(int32_t index, int32_t frame, int32_t& count) override;
  void ReleaseLocations(int32_t index, int32_t frame) override;
  int32_t GetNumPoints(int32_t index, int32_t frame) override;
  float* GetScalar(int32_t scalar, int32_t frame) override;
  void ReleaseScalar(int32_t scalar, int32_t frame) override;
  void GetScalarMaxMin(int32_t scalar, int32_t& count, float*& max, float*& min) override;
  void ReleaseScalarMaxMin(int32_t scalar) override;
  void GetVectorMaxMin(int32_t vector, int32_t& count, float*& max, float*& min) override;
  void ReleaseVectorMaxMin(int32_t vector) override;
  int32_t GetMaxNumPoints() override;

private:
  void MaxMin(int32_t variable, bool vector, int32_t& count, float*& max, float*& min);
  // The cells of a frame's locations and of a scalar's values at a frame.
  DeDORCache_c::Cell& LocationCell(int32_t frame);
  DeDORCache_c::Cell& ValueCell(int32_t scalar, int32_t frame);
  // 1 when the library says the stations' locations (and so their count)
  // vary in time: each frame is then read and kept on its own.
  int32_t locationsVary_ = 0;
  DeDORCache_c locations_, scalars_, maxMin_;
};

class DeDORParticle : public DeDORScheme_c<DataParticle> {
public:
  DeDORParticle(const char* name, DataFile* file, DataClass* dataClass, MEScheme* library);
  ~DeDORParticle() override;

  float* GetLocations(int32_t frame, int32_t& count) override;
  void ReleaseLocations(int32_t frame) override;
  int32_t* GetParticleIds(int32_t frame) override;
  void ReleaseParticleIds(int32_t frame) override;
  int16_t* GetSourceIds(int32_t frame) override;
  void ReleaseSourceIds(int32_t frame) override;
  int16_t* GetSubstanceIds(int32_t frame) override;
  void ReleaseSubstanceIds(int32_t frame) override;
  int32_t GetNumPoints(int32_t frame) override;

private:
  // Ids of the particles of a frame.
  template <class T, class Read> T* ReadIds(DeDORCache_c& cache, int32_t frame, Read read);
  DeDORCache_c locations_, particleIds_, sourceIds_, substanceIds_;
};

#endif
