// Test kit of the point sets, shapes, labels, particles and maps: a QGL
// driver that records the arguments that matter here (colours, points,
// coloured triangles, polylines, pick names, fill patterns, the z-scaling
// switch), a stroke font whose glyphs spell their own codes so that drawn
// texts can be read back, and station and particle schemes over in-memory
// arrays with counted locks.
#ifndef TESTS_VUVUDOD_SYMBOLS_POINTS_TESTKIT_H
#define TESTS_VUVUDOD_SYMBOLS_POINTS_TESTKIT_H

#include "vuvudod/draw/qgl.h"
#include "vuvudod/scene/datascheme.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ptkit {

struct Call {
  std::string
      op; // SetColor, Point, Points, Triangles, Line, Polyline, Polygon, PushName, PopName, FillPattern
  int colour = -1;
  int zScaling = 1;
  int arg = 0; // SetColor's index, PushName's name, FillPattern's pattern
  std::vector<std::array<float, 3>> points;
  std::vector<QGLTriangle_c> triangles;
};

// Installs the recording table and empties the log.
void Install();
std::vector<Call>& Calls();
std::vector<Call> Only(const std::string& op);
void Clear();

// Loads the test font as font 1: glyph of code c is one stroke from (0, 0)
// to (0, c - 32), advance 5 before and 5 after.
void LoadTestFont();
struct Text {
  std::string text;
  float x, y, z; // start of the first glyph's stroke
};
// The texts drawn (Polyline strokes of the test font read back; a text
// ends where the next stroke does not follow at the font's advance).
std::vector<Text> DrawnTexts(float size);

// Stations: points with scalars of one frame (no frame list), max-min
// records per scalar, counted locks.
class Stations : public DataDiscrete {
public:
  Stations(const char* name, DataFile* file, DataClass* cls);
  void AddScalar(const char* name, const char* units, const std::vector<float>& values,
                 const std::vector<float>& frameMax = {}, const std::vector<float>& frameMin = {});
  // A vector of three of the scalars, with max-min records of its magnitude.
  void AddVector(const char* name, const char* x, const char* y, const char* z,
                 const std::vector<float>& frameMax, const std::vector<float>& frameMin);
  std::vector<float> locations; // 3 a point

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
  double GetUpdateTime(int32_t) override { return updateTime; }

  int locks = 0; // Get minus Release, all kinds
  double updateTime = 1.0;

private:
  struct Values {
    std::vector<float> values, max, min;
  };
  std::vector<Values> scalars_;
  std::vector<Values> vectors_;
};

// Particles of one frame: locations and substance codes.
class Plume : public DataParticle {
public:
  Plume(const char* name, DataFile* file, DataClass* cls);
  std::vector<float> locations;
  std::vector<int16_t> substances;
  bool unavailable = false;
  void UseSystem(std::unique_ptr<CoordinateSystem> cs) { SetCoordinateSystem(std::move(cs)); }

  float* GetLocations(int32_t frame, int32_t& count) override;
  void ReleaseLocations(int32_t frame) override;
  int32_t* GetParticleIds(int32_t) override { return nullptr; }
  void ReleaseParticleIds(int32_t) override {}
  int16_t* GetSourceIds(int32_t) override { return nullptr; }
  void ReleaseSourceIds(int32_t) override {}
  int16_t* GetSubstanceIds(int32_t frame) override;
  void ReleaseSubstanceIds(int32_t frame) override;
  int32_t GetNumPoints(int32_t) override { return static_cast<int32_t>(locations.size() / 3); }
  int locks = 0;
};

// The 316-byte creation record of a set of points.
std::vector<uint8_t> CreationRecord(const char* name, int32_t classId, int32_t schemeId);
// Option words from the bytes of an option record (zero-padded to 52).
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes);
void PutF32(std::vector<uint8_t>& b, size_t at, float v);
void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v);
float F32At(const uint8_t* p);
int32_t I32At(const uint8_t* p);

} // namespace ptkit

#endif

#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/scene/scenetest.h"

#include <gtest/gtest.h>

#include <memory>

namespace ptkit {

// A data file with one class, the recording driver and the test font, the
// scale block fresh, holds off, riri3Z's end of the link connected.
class PointsFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Stations at (10 i, 20 i, 30 i) with "temp" (K) and "speed" (m/s).
  Stations& MakeStations(const std::vector<float>& temp, const std::vector<float>& speed = {});
  // Back records of one type received since the last call.
  std::vector<coretest::Back> Backs(int32_t type);

  coretest::Riri3zEnd riri3z;
  std::unique_ptr<scenetest::FakeFile> file;
  DataClass* cls = nullptr;
  std::vector<coretest::Back> received;
};

} // namespace ptkit
