// Doubles for the scene's tests: a data file that opens nothing, grid and
// discrete schemes over in-memory points, an operator that records and can
// be told to fail, a data object with such operators, and makers that note
// what the scene asked of the layers above it.
#ifndef TESTS_VUVUDOD_SCENE_SCENETEST_H
#define TESTS_VUVUDOD_SCENE_SCENETEST_H

#include "vuvudod/scene/creationrecord.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/datafile.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/operator.h"
#include "vuvudod/scene/scenemakers.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scenetest {

std::string Str(const twString& s);

class FakeFile : public DataFile {
public:
  explicit FakeFile(int32_t fileId, const char* path = "/data/fake.dedor") : DataFile(fileId, path) {}
  void Open() override {}
  DataClass* AddNewClass(const char* name);
};

class FakeGrid : public DataGrid {
public:
  // Points (i, j, k) at (x0 + i, y0 + 2j, z0 + 3k); with times, a frame list.
  FakeGrid(const char* name, DataFile* file, DataClass* cls, int nx, int ny, int nz,
           const std::vector<double>& times = {}, float offset = 0);
  void AddTestScalar(const char* name) { AddScalar(new DataScalar(0, name, "", "")); }
  void AddTestVector(const char* name) { AddVector(new DataVector(0, name, "u", "v", "w")); }
  std::vector<int32_t> drawnFrames;

  int32_t Index(int32_t, int32_t i, int32_t j, int32_t k) override { return points_->Index(i, j, k); }
  int32_t GetNX(int32_t) override { return points_->GetNX(); }
  int32_t GetNY(int32_t) override { return points_->GetNY(); }
  int32_t GetNZ(int32_t) override { return points_->GetNZ(); }
  float GetMeanSpacing(int32_t frame) override { return 1.0f + static_cast<float>(frame); }
  void DrawOutline(int32_t frame) override {
    drawnFrames.push_back(frame);
    DataGrid::DrawOutline(frame);
  }
  int32_t MaxMinIndex(int32_t i, int32_t j, int32_t k) override { return points_->Index(i, j, k); }
  void GetScalarMaxMin(int32_t, DataContainXD_c<float>*& max, DataContainXD_c<float>*& min) override {
    max = min = nullptr;
  }
  void ReleaseScalarMaxMin(int32_t) override {}
  void GetScalarGlobalMaxMin(int32_t s, float& max, float& min) override {
    max = 10.0f + s;
    min = -1.0f - s;
  }
  void GetVectorMaxMin(int32_t, DataContainXD_c<float>*& max, DataContainXD_c<float>*& min) override {
    max = min = nullptr;
  }
  void ReleaseVectorMaxMin(int32_t) override {}
  void GetVectorGlobalMaxMin(int32_t, float& max, float& min) override { max = min = 0; }
  void GetExtents(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax, float& zmin) override;
  DataContainXD_c<Point3f>* GetLocations(int32_t, int32_t) override {
    ++locks;
    return points_.get();
  }
  void ReleaseLocations(int32_t, int32_t) override { --locks; }
  DataContainXD_c<float>* GetScalar(int32_t, int32_t) override { return nullptr; }
  void ReleaseScalar(int32_t, int32_t) override {}
  int locks = 0;

private:
  std::unique_ptr<DataContainXD_c<Point3f>> points_;
};

class FakeDiscrete : public DataDiscrete {
public:
  FakeDiscrete(const char* name, DataFile* file, DataClass* cls) : DataDiscrete(name, file, cls) {}
  float* GetLocations(int32_t, int32_t, int32_t& count) override {
    count = 0;
    return nullptr;
  }
  void ReleaseLocations(int32_t, int32_t) override {}
  int32_t GetNumPoints(int32_t, int32_t) override { return 0; }
  float* GetScalar(int32_t, int32_t) override { return nullptr; }
  void ReleaseScalar(int32_t, int32_t) override {}
  void GetScalarMaxMin(int32_t, int32_t& count, float*& max, float*& min) override {
    count = 0;
    max = min = nullptr;
  }
  void ReleaseScalarMaxMin(int32_t) override {}
  void GetVectorMaxMin(int32_t, int32_t& count, float*& max, float*& min) override {
    count = 0;
    max = min = nullptr;
  }
  void ReleaseVectorMaxMin(int32_t) override {}
  int32_t GetMaxNumPoints() override { return 0; }
};

// Plot and Pick calls noted as "Plot(scheme,variable)" into a shared log.
class TestOperator : public PlotOperator {
public:
  enum Failure { kNone, kApp, kClib };
  TestOperator(const char* name, DataObject* owner, int32_t type, std::vector<std::string>* log);
  void Plot(int32_t scheme, const twString& variable) override;
  void Pick(int32_t scheme, const twString& variable) override;
  void SetOptions(const uint32_t* words) override;
  void GetOptions(uint8_t* record) override;
  void Activate() override;
  Failure plotFailure = kNone, pickFailure = kNone, activateFailure = kNone;
  std::vector<uint32_t> options;

private:
  std::vector<std::string>* log_;
};

class TestObject : public DataObject {
public:
  TestObject(const char* name, int32_t classId, int32_t schemeId, int32_t type = 0)
      : DataObject(name, classId, type, schemeId) {}
};

// Makers that note what the scene asked for: "Map(file,class,path,class id,
// scheme id)", "CreateGridSlices(class)", "DiscreteSetOfPoints", "Isosurface"
// and "SliceCommand" with their records. Made, they fill the scene's makers
// (one at a time); gone, they leave the empty table.
class RecordingMakers {
public:
  RecordingMakers();
  ~RecordingMakers();
  RecordingMakers(const RecordingMakers&) = delete;
  RecordingMakers& operator=(const RecordingMakers&) = delete;
  std::vector<std::string> calls;
  std::vector<std::vector<uint8_t>> records;
  std::function<void()> onIsosurface;
  std::function<void()> onSliceCommand;
  // Run by the map reader (to throw, as a map that cannot be built does).
  std::function<void()> onReadMap;
};

} // namespace scenetest

#endif
