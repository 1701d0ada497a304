/*
 * Captures drawing by replacing entries of the QGL table with lambdas that append Call records to
 * one static list. Each record is stamped with the colour and z scaling current when it was drawn.
 * Tests read the list through Calls, Only and DrawnTexts; DrawnTexts turns the strokes of a
 * generated font back into strings. Stations and Plume are in-memory schemes whose gets raise a
 * lock count and whose releases lower it. PointsFixture resets the shared globals around each
 * test.
 */
#include "tests/vuvudod/symbols/points_testkit.h"

#include "tests/tempdir.h"

#include "vuvudod/draw/stext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace ptkit {

namespace {

// Drawing state kept by the replaced SetColor and SetZScaling entries; Install resets it to colour
// 0 with z scaling on.
struct State {
  int colour = 0;
  int zScaling = 1;
};
State& St() {
  static State s;
  return s;
}

// Stamps the call with the state at the moment of drawing, so a test can read the colour a
// primitive came out in from the last SetColor before it.
void Add(Call c) {
  c.colour = St().colour;
  c.zScaling = St().zScaling;
  Calls().push_back(std::move(c));
}

Call Named(const char* op, int arg = 0) {
  Call c;
  c.op = op;
  c.arg = arg;
  return c;
}

// Copies the n points into the call, so the record does not depend on the caller's array once the
// draw returns.
void AddPoints(const char* op, const float (*p)[3], int n) {
  Call c = Named(op, n);
  for (int i = 0; i < n; ++i) c.points.push_back({p[i][0], p[i][1], p[i][2]});
  Add(std::move(c));
}

} // namespace

std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

void Clear() { Calls().clear(); }

std::vector<Call> Only(const std::string& op) {
  std::vector<Call> out;
  for (const Call& c : Calls())
    if (c.op == op) out.push_back(c);
  return out;
}

// Starts from QGLWarningTable, so any entry left unset keeps that table's behaviour. SetColor both
// records a call and changes the stamped colour; SetZScaling only changes state; the write mask
// always reads -1 and setting it does nothing.
void Install() {
  Clear();
  St() = State();
  QGLTable_c t = QGLWarningTable();
  t.SetColor = [](int i) {
    St().colour = i;
    Add(Named("SetColor", i));
  };
  t.SetZScaling = [](int on) { St().zScaling = on; };
  t.GetZScaling = []() { return St().zScaling; };
  t.GetWriteMask = []() { return -1; };
  t.SetWriteMask = [](unsigned) {};
  t.Point = [](float x, float y, float z) {
    const float p[1][3] = {{x, y, z}};
    AddPoints("Point", p, 1);
  };
  t.Points = [](const float p[][3], int n) { AddPoints("Points", p, n); };
  t.Polyline = [](const float p[][3], int n) { AddPoints("Polyline", p, n); };
  t.Line = [](float x1, float y1, float z1, float x2, float y2, float z2) {
    const float p[2][3] = {{x1, y1, z1}, {x2, y2, z2}};
    AddPoints("Line", p, 2);
  };
  t.Polygon = [](int n, const float p[][3]) { AddPoints("Polygon", p, n); };
  t.ColoredTriangles = [](const QGLTriangle_c* tri, int n) {
    Call c = Named("Triangles", n);
    c.triangles.assign(tri, tri + n);
    Add(std::move(c));
  };
  t.PushName = [](int name) { Add(Named("PushName", name)); };
  t.PopName = []() { Add(Named("PopName")); };
  t.FillPattern = [](int n) { Add(Named("FillPattern", n)); };
  QGLInstallTable(t);
}

// Builds one glyph for each of kSTGlyphCount codes; the last byte y of each glyph is its index
// below 96 and 0 beyond. DrawnTexts expects that value back as the stroke's rise, in units of the
// text size.
void LoadTestFont() {
  std::string bytes;
  for (int i = 0; i < kSTGlyphCount; ++i) {
    const int n = 3; // two points
    bytes += static_cast<char>(0);
    bytes += static_cast<char>(n);
    bytes += static_cast<char>(5); // after
    bytes += static_cast<char>(5); // before
    const int y = i < 96 ? i : 0;
    bytes += static_cast<char>(0);
    bytes += static_cast<char>(0);
    bytes += static_cast<char>(0);
    bytes += static_cast<char>(y);
  }
  TempDir dir("ptkit-");
  ASSERT_FALSE(dir.Path().empty());
  ASSERT_EQ(STFontLoad(dir.Write("test.fnt", bytes).c_str(), 1), 1);
}

// Reassembles text from two-point polylines, with the rise of each stroke divided by size giving
// the character: a rise of 33 × size gives 32 + 33 = 65, 'A'. A stroke that starts 10 × size
// further along x than the previous one, at the same y and z, extends the current string; any
// other stroke starts a new Text.
std::vector<Text> DrawnTexts(float size) {
  std::vector<Text> texts;
  float lastX = 0, lastY = 0, lastZ = 0;
  for (const Call& c : Calls()) {
    if (c.op != "Polyline" || c.points.size() != 2) continue;
    const auto& a = c.points[0];
    const auto& b = c.points[1];
    const char ch = static_cast<char>(32 + std::lround((b[1] - a[1]) / size));
    // The x test allows 1e-3 × (1 + |x|), so at x = 1000 a gap that is off by up to about 1 still
    // counts as following.
    const bool follows = !texts.empty() &&
                         std::fabs(a[0] - lastX - 10.0f * size) < 1e-3f * (1 + std::fabs(a[0])) &&
                         a[1] == lastY && a[2] == lastZ;
    if (follows)
      texts.back().text += ch;
    else
      texts.push_back({std::string(1, ch), a[0], a[1], a[2]});
    lastX = a[0];
    lastY = a[1];
    lastZ = a[2];
  }
  return texts;
}

// --- Stations ------------------------------------------------------------------

Stations::Stations(const char* name, DataFile* file, DataClass* cls) : DataDiscrete(name, file, cls) {}

// The base class registers the scalar, and scalars_ keeps its values and per-frame extremes at the
// same index. Indices therefore follow the order of AddScalar calls: MakeStations' temp is 0 and
// speed is 1.
void Stations::AddScalar(const char* name, const char* units, const std::vector<float>& values,
                         const std::vector<float>& frameMax, const std::vector<float>& frameMin) {
  DataDiscrete::AddScalar(new DataScalar(0, name, units, ""));
  scalars_.push_back({values, frameMax, frameMin});
}

void Stations::AddVector(const char* name, const char* x, const char* y, const char* z,
                         const std::vector<float>& frameMax, const std::vector<float>& frameMin) {
  DataDiscrete::AddVector(new DataVector(0, name, x, y, z));
  vectors_.push_back({{}, frameMax, frameMin});
}

// Each get raises locks and each release lowers it; tests expect zero afterwards. The frame
// arguments are ignored, so every frame has the same points.
float* Stations::GetLocations(int32_t, int32_t, int32_t& count) {
  ++locks;
  count = GetNumPoints(-1, 0);
  return locations.data();
}
void Stations::ReleaseLocations(int32_t, int32_t) { --locks; }
int32_t Stations::GetNumPoints(int32_t, int32_t) { return static_cast<int32_t>(locations.size() / 3); }
// An index out of range returns null without taking a lock, so a null result needs no release.
float* Stations::GetScalar(int32_t scalar, int32_t) {
  if (scalar < 0 || static_cast<size_t>(scalar) >= scalars_.size()) return nullptr;
  ++locks;
  return scalars_[static_cast<size_t>(scalar)].values.data();
}
void Stations::ReleaseScalar(int32_t, int32_t) { --locks; }
void Stations::GetScalarMaxMin(int32_t scalar, int32_t& count, float*& max, float*& min) {
  ++locks;
  Values& v = scalars_.at(static_cast<size_t>(scalar));
  count = static_cast<int32_t>(v.max.size());
  max = v.max.data();
  min = v.min.data();
}
void Stations::ReleaseScalarMaxMin(int32_t) { --locks; }
void Stations::GetVectorMaxMin(int32_t vector, int32_t& count, float*& max, float*& min) {
  ++locks;
  Values& v = vectors_.at(static_cast<size_t>(vector));
  count = static_cast<int32_t>(v.max.size());
  max = v.max.data();
  min = v.min.data();
}
void Stations::ReleaseVectorMaxMin(int32_t) { --locks; }
int32_t Stations::GetMaxNumPoints() { return GetNumPoints(-1, 0); }

// --- Plume ---------------------------------------------------------------------

Plume::Plume(const char* name, DataFile* file, DataClass* cls) : DataParticle(name, file, cls) {}

// count is set even when null is returned; an unavailable or empty frame takes no lock.
float* Plume::GetLocations(int32_t, int32_t& count) {
  count = GetNumPoints(0);
  if (unavailable || count == 0) return nullptr;
  ++locks;
  return locations.data();
}
void Plume::ReleaseLocations(int32_t) { --locks; }
int16_t* Plume::GetSubstanceIds(int32_t) {
  if (substances.empty()) return nullptr;
  ++locks;
  return substances.data();
}
void Plume::ReleaseSubstanceIds(int32_t) { --locks; }

// --- Records -------------------------------------------------------------------

std::vector<uint8_t> CreationRecord(const char* name, int32_t classId, int32_t schemeId) {
  // The record is 316 zero bytes: the name at offset 0 (at most 256 bytes), then 3 at 256, the
  // class id at 260 and the scheme id at 264, each little-endian.
  std::vector<uint8_t> r(316, 0);
  std::memcpy(r.data(), name, strnlen(name, 256));
  PutI32(r, 256, 3);
  PutI32(r, 260, classId);
  PutI32(r, 264, schemeId);
  return r;
}

// Pads or cuts the bytes to 52 and packs them into 13 little-endian words, so bytes 04 03 02 01
// make 0x01020304; options that are left out read as zero.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> b = bytes;
  b.resize(52, 0);
  std::vector<uint32_t> w(13);
  for (int k = 0; k < 13; ++k)
    w[static_cast<size_t>(k)] = static_cast<uint32_t>(b[4 * k]) | static_cast<uint32_t>(b[4 * k + 1]) << 8 |
                                static_cast<uint32_t>(b[4 * k + 2]) << 16 |
                                static_cast<uint32_t>(b[4 * k + 3]) << 24;
  return w;
}

void PutF32(std::vector<uint8_t>& b, size_t at, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  PutI32(b, at, static_cast<int32_t>(u));
}

// Grows the buffer with zeros when needed, so fields can be written in any order; 0x01020304 is
// stored as 04 03 02 01.
void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  if (b.size() < at + 4) b.resize(at + 4, 0);
  for (int k = 0; k < 4; ++k)
    b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

float F32At(const uint8_t* p) {
  uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

int32_t I32At(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

} // namespace ptkit

#include "imaging/palette.h"
#include "tests/twclib/stubs/twstubs.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/colorblock.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/scale.h"

#include <cfloat>

namespace ptkit {

// Resets every global a test may change: the table, font, colours, scales, data spaces and clips,
// which start open at FLT_MAX and -FLT_MAX. The final Receive and ClearMessages drop what building
// the file left behind, so Backs and the messages show only the test's own.
void PointsFixture::SetUp() {
  // Each test a gesture of its own: what an earlier one told is told again.
  ForgetFailuresTold();
  Install();
  STResetStateForTest();
  LoadTestFont();
  ColorIndexReset();
  ColormapManager::DestroyForTest();
  ResetScalesForTest();
  DataSpaceResetAll();
  SigHold_c::DisableHolds();
  Vuvu.zStretch = 1.0f;
  Vuvu.topClip = FLT_MAX;
  Vuvu.bottomClip = -FLT_MAX;
  Vuvu.specialMode = 0;
  file = std::make_unique<scenetest::FakeFile>(5);
  cls = file->AddNewClass("class");
  riri3z.Receive();
  twstubs::ClearMessages();
}

void PointsFixture::TearDown() {
  file.reset();
  // The makers go back to a fresh SceneMakers_c, so a maker one test installed never reaches the
  // next.
  SceneMakers() = SceneMakers_c();
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
  ResetScalesForTest();
  ColormapManager::DestroyForTest();
  DataSpaceResetAll();
  ColorIndexReset();
  STResetStateForTest();
  Vuvu.zStretch = 1.0f;
  Vuvu.topClip = 0;
  Vuvu.bottomClip = 0;
}

// Adds one point per temp value at (10i, 20i, 30i). Temp's single frame range counts finite values
// only, so all-NaN temps keep -FLT_MAX and FLT_MAX. Speed defaults to 1 for every point.
Stations& PointsFixture::MakeStations(const std::vector<float>& temp, const std::vector<float>& speed) {
  auto* s = new Stations("Stations", file.get(), cls);
  cls->schemes.push_back(s);
  cls->discretes.push_back(s);
  for (size_t i = 0; i < temp.size(); ++i) {
    const float f = static_cast<float>(i);
    s->locations.insert(s->locations.end(), {10 * f, 20 * f, 30 * f});
  }
  float tmax = -FLT_MAX, tmin = FLT_MAX;
  for (float t : temp)
    if (std::isfinite(t)) {
      tmax = std::max(tmax, t);
      tmin = std::min(tmin, t);
    }
  s->AddScalar("temp", "K", temp, {tmax}, {tmin});
  std::vector<float> sp = speed.empty() ? std::vector<float>(temp.size(), 1.0f) : speed;
  s->AddScalar("speed", "m/s", sp, {*std::max_element(sp.begin(), sp.end())},
               {*std::min_element(sp.begin(), sp.end())});
  return *s;
}

// Everything received is appended to received, so a later call still sees earlier backs; callers
// clear received to start afresh, as MapTest's Load does.
std::vector<coretest::Back> PointsFixture::Backs(int32_t type) {
  for (coretest::Back& b : riri3z.Receive()) received.push_back(b);
  std::vector<coretest::Back> out;
  for (const coretest::Back& b : received)
    if (b.type == type) out.push_back(b);
  return out;
}

} // namespace ptkit
