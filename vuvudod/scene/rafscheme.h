// The RAF reader's schemes: a grid of one GRID entry of a RAF file (its
// points, coordinate system, scalars and vectors from the table of
// contents) and the particles of an LPDM file, with their data read through
// the RAF access interface at a frame's time and kept in data spaces.
//
// Every size the file gives is checked against the record that carries it:
// a grid definition whose point count does not fit its record, a record
// shorter than its field, or a particle record that is not whole particles
// is refused with the reader's error, never read past.
#ifndef VUVUDOD_SCENE_RAFSCHEME_H
#define VUVUDOD_SCENE_RAFSCHEME_H

#include "vuvudod/scene/datascheme.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class RAFFile;

// A scalar of a RAF grid: its record name ("name grid ") and table index.
class RAFScalar : public DataScalar {
public:
  RAFScalar(int32_t ownerId, const char* name, const char* units, const char* comment, std::string record,
            int32_t tocIndex)
      : DataScalar(ownerId, name, units, comment), record_(std::move(record)), tocIndex_(tocIndex) {}
  const std::string& GetRecord() const { return record_; }
  int32_t GetTocIndex() const { return tocIndex_; }

private:
  std::string record_;
  int32_t tocIndex_;
};

// A vector of a RAF grid: it shows the units and description of the scalar
// that is its first component.
class RAFVector : public DataVector {
public:
  RAFVector(int32_t ownerId, const char* name, const char* xName, const char* yName, const char* zName,
            const char* units, const char* comment)
      : DataVector(ownerId, name, units, comment, xName, yName, zName) {}
};

// The coordinate system of a RAF code (0 spherical, 1 global spherical, 3
// registered cartesian, 4 cartesian; 0 without a mode record) over the
// given extents; null for any other code.
std::unique_ptr<CoordinateSystem> RAFMakeCoordinateSystem(int32_t code, const double mode[2],
                                                          const float max[3], const float min[3]);

class RAFGrid : public DataGrid {
public:
  // Builds the grid of table entry `tocIndex` in the class of its data-class
  // name, announces it and its variables. Any failure is code 40 (after the
  // cause, when it is one of the program's errors, has been reported).
  RAFGrid(RAFFile& file, int32_t tocIndex);
  ~RAFGrid() override;
  using DataScheme::GetScalar;

  int32_t Index(int32_t frame, int32_t i, int32_t j, int32_t k) override;
  int32_t GetNX(int32_t) override { return nx_; }
  int32_t GetNY(int32_t) override { return ny_; }
  int32_t GetNZ(int32_t) override { return nz_; }
  float GetMeanSpacing(int32_t) override { return meanSpacing_; }
  int32_t MaxMinIndex(int32_t i, int32_t j, int32_t k) override { return Index(0, i, j, k); }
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

  int32_t GetTocIndex() const { return tocIndex_; }
  // Bytes of the scratch record buffer (benchmarks, tests).
  size_t ScratchSize() const { return scratch_.size(); }

private:
  void Build();
  // Reads a record into the scratch buffer; its size in bytes.
  int32_t ReadRecord(int32_t mode, int32_t* index, const char* name, int32_t time, int32_t size);
  // A field of nx ny nz floats from a record, into a data space of the
  // cache key; held until its Release.
  DataContainXD_c<float>* Field(int32_t& space, const std::string& record, int32_t time, int32_t tocIndex);
  DataContainXD_c<float>* VectorField(int32_t vector, int part);
  RAFScalar& Scalar(int32_t scalar) const;

  RAFFile& file_;
  int32_t tocIndex_;
  bool built_ = false;
  int32_t nx_ = 0, ny_ = 0, nz_ = 0;
  std::unique_ptr<DataContainXD_c<Point3f>> points_;
  float extents_[6] = {0, 0, 0, 0, 0, 0};
  float meanSpacing_ = 0.0f;
  std::vector<uint8_t> scratch_;
  // Data spaces: scalar fields by (scalar, frame time id); maximum and
  // minimum fields by (variable, part) with the update word they were read
  // at; vectors' parts 2 and 3.
  std::map<std::pair<int32_t, int32_t>, int32_t> fields_;
  std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> maxMin_;
};

class RAFParticle : public DataParticle {
public:
  // Builds the scheme of a particle file's class, announces it and makes
  // its coordinate system from the particles at the end and start times.
  RAFParticle(RAFFile& file, DataClass& dataClass);
  ~RAFParticle() override;

  float* GetLocations(int32_t frame, int32_t& count) override;
  void ReleaseLocations(int32_t frame) override;
  int32_t* GetParticleIds(int32_t frame) override;
  void ReleaseParticleIds(int32_t frame) override;
  int16_t* GetSourceIds(int32_t frame) override;
  void ReleaseSourceIds(int32_t frame) override;
  int16_t* GetSubstanceIds(int32_t frame) override;
  void ReleaseSubstanceIds(int32_t frame) override;
  int32_t GetNumPoints(int32_t frame) override;

  int32_t GetCoordinateCode() const { return code_; }

private:
  enum Part { kLocations, kIds, kSources, kSubstances, kParts };
  // The particle records of a time (20 bytes each), checked whole.
  std::vector<uint8_t> ReadParticles(int32_t time, bool forExtents);
  void* Get(int32_t frame, Part part);
  void Release(int32_t frame, Part part);

  RAFFile& file_;
  int32_t code_ = 0;
  std::map<std::pair<int32_t, int32_t>, int32_t> spaces_; // (frame time id, part)
  std::map<int32_t, int32_t> counts_;                     // frame time id -> particles
};

#endif
