#include "vuvudod/scene/raffile.h"

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/sighold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace scenetest;

TEST(RAFAccess, ErrorTexts) {
  struct Case {
    int32_t code;
    std::string text;
  };
  errno = ENOENT;
  const Case cases[] = {
      {-1, "Undefined RAF error number -1"},
      {-45, "Undefined RAF error number -45"},
      {-100, "Undefined internal error in RAF"},
      {-3, "File does not exist"},
      {-16, std::string("Error opening file ") + std::strerror(ENOENT)},
      {-41, std::string("Random read error on data  ") + std::strerror(ENOENT)},
      {7, "Undefined RAF error number 7"},
  };
  for (const Case& c : cases) {
    errno = ENOENT;
    EXPECT_EQ(std::string(RAFErrorText(c.code)), c.text);
  }
}

namespace {

// A scripted interface: records by name (and time for the timed modes), a
// status word and a table of contents; every read is noted.
struct Script {
  int32_t status = 0;
  std::vector<RAFTocEntry_c> toc;
  RAFFileDesc_c desc = {};
  std::map<std::string, std::vector<uint8_t>> records; // "name@time" or "name"
  std::vector<std::string> reads;
  int closes = 0;
  int32_t closeResult = 0;
} script;

template <class T> void Put(std::vector<uint8_t>& out, T v) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), b, b + sizeof v);
}

void AddEntry(const std::string& text, int32_t length, float max = 0, float min = 0) {
  RAFTocEntry_c e = {};
  std::memcpy(e.text, text.data(), std::min<size_t>(text.size(), sizeof e.text));
  e.recordLength = length;
  e.maximum = max;
  e.minimum = min;
  script.toc.push_back(e);
  script.desc.tocCount = static_cast<int32_t>(script.toc.size());
  script.desc.toc = script.toc.data();
}

int32_t FakeOpen(const char*, int32_t* result, RAFFileDesc_c** desc, int32_t mode, char* text) {
  EXPECT_EQ(mode, 259);
  EXPECT_EQ(text[0], 0);
  *result = 0;
  *desc = &script.desc;
  return 3;
}
int32_t FakeClose(int32_t) {
  ++script.closes;
  return script.closeResult;
}
int32_t FakeFind(const RAFFileDesc_c* d, const char* kind, int32_t first) {
  for (int32_t i = first < 0 ? 0 : first; i < d->tocCount; ++i)
    if (std::strncmp(d->toc[i].text, kind, std::strlen(kind)) == 0) return i;
  return -1;
}
int32_t FakeRead(int32_t, int32_t mode, int32_t*, const char* name, void* buffer, int32_t* size,
                 int32_t* time) {
  const std::string key =
      mode == kRAFReadOnce ? std::string(name) : std::string(name) + "@" + std::to_string(*time);
  script.reads.push_back(key);
  auto it = script.records.find(key);
  if (it == script.records.end()) return -3;
  if (mode == kRAFSizeAtTime) {
    *size = static_cast<int32_t>(it->second.size());
    return 0;
  }
  const int32_t n = std::min<int32_t>(*size, static_cast<int32_t>(it->second.size()));
  std::memcpy(buffer, it->second.data(), static_cast<size_t>(n));
  *size = n;
  return 0;
}
int32_t FakeStatus(int32_t) { return script.status; }
const RAFInterface_c fake = {FakeOpen, FakeClose, FakeFind, FakeRead, FakeStatus};

void SetInfo(int32_t start, int32_t end, int32_t step, int32_t frames) {
  std::vector<uint8_t> info;
  for (int32_t v : {start, end, step, frames}) Put(info, v);
  script.records["INFO "] = info;
}

// A 3 x 2 x 2 grid "wind" of class "region" (planar), points (i, j, k) at
// (10 i, 20 j, 5 k); scalars u, v, w, t and MAXt at times 0 and 600; the
// vector "wind" of u, v, w; max and min fields of u, v, w.
void GridFile(int32_t gridMode = 4) {
  SetInfo(0, 600, 600, 2);
  std::vector<uint8_t> def;
  for (int32_t v : {0, 2, 3, 2}) Put(def, v); // ny at 4, nx at 8, nz at 12
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j)
        for (float f : {10.0f * i, 20.0f * j, 5.0f * k}) Put(def, f);
  AddEntry("INFO header", 16);
  AddEntry("GRID wind region-a", static_cast<int32_t>(def.size()));
  script.records["GRID wind region-a"] = def;
  std::vector<uint8_t> mode;
  Put(mode, gridMode);
  Put(mode, 0.0);
  Put(mode, 0.0);
  Put(mode, int32_t(0));
  Put(mode, int32_t(0));
  script.records["#GRIDMODE wind"] = mode;
  const char* scalars[] = {"u", "v", "w", "t", "MAXt"};
  float base = 1;
  for (const char* name : scalars) {
    AddEntry(std::string(name) + " wind m/s the " + name + " field", 48, 10 * base, -base);
    for (int time : {0, 600}) {
      std::vector<uint8_t> field;
      for (int n = 0; n < 12; ++n) Put(field, base * 100 + n + time);
      script.records[std::string(name) + " wind @" + std::to_string(time)] = field;
    }
    for (const char* kind : {"MAX ", "MIN "}) {
      std::vector<uint8_t> field;
      for (int n = 0; n < 12; ++n) Put(field, (kind[1] == 'A' ? 1.0f : -1.0f) * (base + n));
      script.records[std::string(kind) + name + " wind@0"] = field;
    }
    base += 1;
  }
  std::vector<uint8_t> vect(256, 0);
  std::memcpy(vect.data(), "wind", 4);
  std::memcpy(vect.data() + 48, "u", 1);
  std::memcpy(vect.data() + 112, "v", 1);
  std::memcpy(vect.data() + 176, "w", 1);
  AddEntry("VECT wind", 256);
  script.records["VECT wind"] = vect;
  script.desc.largestRecord = static_cast<int32_t>(def.size());
}

// Particles at times 0 and 600: 2 then 3, each (x, y, z, id, source).
void ParticleFile() {
  SetInfo(0, 600, 600, 2);
  AddEntry("INFO header", 16);
  std::vector<uint8_t> mode;
  Put(mode, int32_t(4));
  script.records["#LPDMMODE"] = mode;
  for (int time : {0, 600}) {
    std::vector<uint8_t> rec;
    for (int p = 0; p < (time ? 3 : 2); ++p) {
      Put(rec, 100.0f * p);
      Put(rec, 50.0f * p + time / 100.0f);
      Put(rec, 10.0f);
      Put(rec, int32_t(1000 + p));
      Put(rec, int16_t(7 + p));
      Put(rec, int16_t(0));
    }
    script.records["LPDM@" + std::to_string(time)] = rec;
  }
}

class RAFTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test a gesture of its own: what an earlier one told is told again.
    ForgetFailuresTold();
    SigHold_c::DisableHolds();
    UnloadAllDataFiles();
    DataSpaceResetAll();
    twstubs::ClearMessages();
    script = Script();
  }
  void TearDown() override {
    SetRAFInterface(nullptr);
    UnloadAllDataFiles();
    DataSpaceResetAll();
  }
  std::string Messages() {
    std::string all;
    for (const auto& m : twstubs::Messages()) all += m.text + "\n";
    return all;
  }
  coretest::Riri3zEnd riri3z;
  RecordingMakers makers;
};

} // namespace

TEST_F(RAFTest, TheDeliveredInterfaceRefusesEveryLoad) {
  const size_t files = OpenFileList().size();
  for (int kind : {3, 5, 6}) {
    twstubs::ClearMessages();
    try {
      if (kind == 5)
        RAFGridFile grid(kind, "/data/run.raf");
      else
        RAFParticleFile particles(kind, "/data/run.raf");
      FAIL() << "loaded";
    } catch (const AppAlertError_c& e) {
      EXPECT_EQ(e.GetCode(), 27);
      EXPECT_EQ(std::string(static_cast<const char*>(e.GetMessage())),
                "Unable to open the datafile /data/run.raf, Undefined RAF error number -1");
    }
    EXPECT_EQ(OpenFileList().size(), files);
  }
}

TEST_F(RAFTest, HeaderAndTimeStepCheck) {
  SetRAFInterface(&fake);
  AddEntry("INFO header", 16);
  AddEntry("GRID wind region-a", 16);
  AddEntry(std::string(64, 'x'), 4); // a full entry without NUL
  struct Case {
    int32_t frames, status;
    bool warned;
  };
  const Case cases[] = {{7, 0, false}, {6, 0, true}, {6, kRAFStatusNoTimeStep, false}};
  struct Probe : RAFFile {
    using RAFFile::RAFFile;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, status " << c.status);
    SetInfo(0, 3600, 600, c.frames);
    script.status = c.status;
    twstubs::ClearMessages();
    Probe probe(1, "/data/run.raf");
    bool warned = false;
    for (const auto& m : twstubs::Messages())
      warned = warned || m.text.find("Bad Timestep") != std::string::npos;
    EXPECT_EQ(warned, c.warned);
  }
  script.status = kRAFStatusNoTimeStep | kRAFStatusWriting;
  Probe probe(2, "/data/run.raf");
  EXPECT_EQ(probe.GetTimeStep(), 0);
  EXPECT_EQ(probe.GetGridCount(), 1);
  EXPECT_EQ(probe.IsSchemeRunning(static_cast<DataScheme*>(nullptr)), kRAFStatusWriting);
  EXPECT_EQ(probe.EntryText(2), std::string(64, 'x'));
}

// A grid file: its class, scheme, scalars (MAX names kept but not
// announced), vector; points in the cube; values and max-min fields at a
// frame's time, cached; a vector's fields from its components.
TEST_F(RAFTest, GridFilesBuildTheirGridsFromTheTable) {
  SetRAFInterface(&fake);
  GridFile();
  auto* file = new RAFGridFile(5, "/data/run.raf");
  riri3z.Receive();
  ASSERT_EQ(file->Classes().size(), 1u);
  DataClass* cls = file->Classes()[0];
  EXPECT_EQ(std::string(static_cast<const char*>(cls->GetName())), "region");
  ASSERT_EQ(cls->grids.size(), 1u);
  DataGrid* grid = cls->grids[0];
  EXPECT_EQ(std::string(static_cast<const char*>(grid->GetName())), "wind");
  EXPECT_EQ(grid->GetNX(0), 3);
  EXPECT_EQ(grid->GetNY(0), 2);
  EXPECT_EQ(grid->GetNZ(0), 2);
  EXPECT_EQ(grid->NumScalars(), 5);
  EXPECT_EQ(grid->NumVectors(), 1);
  EXPECT_EQ(makers.calls, (std::vector<std::string>{"CreateGridSlices(region)"}));
  // Points: (i, j, k) at index j + ny (i + nx k), inside the cube.
  DataContainXD_c<Point3f>* points = grid->GetLocations(-1, 0);
  const Point3f& a = points->GetData()[grid->Index(0, 2, 1, 1)];
  const Point3f& b = points->GetData()[grid->Index(0, 0, 0, 0)];
  EXPECT_GT(a.x, b.x);
  EXPECT_GT(a.y, b.y);
  EXPECT_GT(a.z, b.z);
  EXPECT_LE(std::fabs(a.x), 450.0f);
  grid->ReleaseLocations(-1, 0);
  float e[6];
  grid->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  // The points span x 0..20, y 0..20, z 0..5, widened by 0.3 on each side to
  // -6..26, -6..26, -1.5..6.5; the cube is 32 wide about (10, 10, 2.5) and
  // 900 in normalised units, so x and y span +-281.25 and z +-70.3125.
  EXPECT_FLOAT_EQ(e[0], 281.25f);
  EXPECT_FLOAT_EQ(e[1], -281.25f);
  EXPECT_FLOAT_EQ(e[4], 70.3125f);
  EXPECT_FLOAT_EQ(e[5], -70.3125f);
  // The mean spacing takes the spans on whole numbers (562, 562, 140):
  // (562 x 2 x 2 + 562 x 3 x 2 + 140 x 3 x 2) / (3 x 3 x 2 x 2).
  EXPECT_FLOAT_EQ(grid->GetMeanSpacing(0), 6460.0f / 36.0f);
  // A frame's values: the record at start + frame x step, read once.
  const int t = grid->FindScalar("t");
  DataContainXD_c<float>* values = grid->GetScalar(t, 1);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->GetData()[5], 400.0f + 5 + 600);
  grid->ReleaseScalar(t, 1);
  const size_t reads = script.reads.size();
  EXPECT_EQ(grid->GetScalar(t, 1), values);
  grid->ReleaseScalar(t, 1);
  EXPECT_EQ(script.reads.size(), reads);
  EXPECT_EQ(script.reads.back(), "t wind @600");
  // Max-min fields at the start time; ranges from the table.
  DataContainXD_c<float>*max = nullptr, *min = nullptr;
  grid->GetScalarMaxMin(t, max, min);
  EXPECT_EQ(max->GetData()[3], 4.0f + 3);
  EXPECT_EQ(min->GetData()[3], -(4.0f + 3));
  grid->ReleaseScalarMaxMin(t);
  float gmax, gmin;
  grid->GetScalarGlobalMaxMin(t, gmax, gmin);
  EXPECT_EQ(gmax, 40.0f);
  EXPECT_EQ(gmin, -4.0f);
  // The vector from u, v, w (bases 1, 2, 3).
  grid->GetVectorMaxMin(0, max, min);
  EXPECT_FLOAT_EQ(max->GetData()[0], std::sqrt(1.0f + 4.0f + 9.0f));
  grid->ReleaseVectorMaxMin(0);
  grid->GetVectorGlobalMaxMin(0, gmax, gmin);
  EXPECT_FLOAT_EQ(gmax, std::sqrt(100.0f + 400.0f + 900.0f));
  EXPECT_TRUE(UnloadDataFile(5));
  EXPECT_EQ(script.closes, 1);
  EXPECT_EQ(DataSpaceCount(), 0);
}

// A vector shows the units and description of its first component (here w,
// whose texts differ from the other scalars').
TEST_F(RAFTest, AVectorTakesTheTextsOfItsFirstComponent) {
  SetRAFInterface(&fake);
  GridFile();
  for (RAFTocEntry_c& e : script.toc) {
    if (std::strncmp(e.text, "w wind", 6) != 0) continue;
    std::memset(e.text, 0, sizeof e.text);
    std::strcpy(e.text, "w wind cm/s the vertical wind");
  }
  std::vector<uint8_t>& vect = script.records["VECT wind"];
  vect[48] = 'w';
  vect[112] = 'u';
  vect[176] = 'v';
  auto* file = new RAFGridFile(5, "/data/run.raf");
  riri3z.Receive();
  ASSERT_EQ(file->Classes().size(), 1u);
  ASSERT_FALSE(file->Classes()[0]->grids.empty());
  DataGrid* grid = file->Classes()[0]->grids[0];
  const DataVector* wind = grid->GetVectorByName("wind");
  ASSERT_NE(wind, nullptr);
  EXPECT_EQ(TextOf(wind->GetUnits()), "cm/s");
  EXPECT_EQ(TextOf(wind->GetComment()), "the vertical wind");
  EXPECT_TRUE(UnloadDataFile(5));
}

// A close that fails is reported with the text of its own code.
TEST_F(RAFTest, AFailedCloseIsReportedWithItsOwnText) {
  SetRAFInterface(&fake);
  struct Probe : RAFFile {
    using RAFFile::RAFFile;
  };
  struct Case {
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {-3, "File does not exist"},
      {-100, "Undefined internal error in RAF"},
      {-45, "Undefined RAF error number -45"},
      {-1, "Undefined RAF error number -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    script = Script();
    SetInfo(0, 600, 600, 2);
    AddEntry("INFO header", 16);
    script.closeResult = c.code;
    {
      Probe probe(1, "/data/run.raf");
      twstubs::ClearMessages();
    }
    EXPECT_EQ(script.closes, 1);
    const std::string all = Messages();
    EXPECT_NE(all.find(std::string("vuvuDOD: Cannot Close RAF File /data/run.raf, ") + c.text + " \n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("Cannont Close RAF File "), std::string::npos) << all;
  }
}

TEST_F(RAFTest, MaxAndMinVariablesAreKeptButNotAnnounced) {
  SetRAFInterface(&fake);
  GridFile();
  new RAFGridFile(5, "/data/run.raf");
  std::vector<std::string> announced;
  for (const auto& b : riri3z.Receive())
    if (b.type == BACK_SCALAR_ADDED) announced.push_back(b.Text("name"));
  EXPECT_EQ(announced, (std::vector<std::string>{"u", "v", "w", "t"}));
  EXPECT_TRUE(UnloadDataFile(5));
}

// Damaged grid files: each refuses its grid (code 40 after the cause) and
// the load (41), leaving nothing behind.
TEST_F(RAFTest, DamagedGridsAreRefused) {
  SetRAFInterface(&fake);
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* cause;
  };
  const Case cases[] = {
      {"points beyond the record", [] { script.records["GRID wind region-a"].resize(16 + 12 * 5); },
       "Unable to read file"},
      {"an unknown coordinate code", [] { script.records["#GRIDMODE wind"][0] = 9; },
       "Bad coordinate system for data grid wind"},
      {"no grid definition", [] { script.records.erase("GRID wind region-a"); }, "Unable to read file"},
      {"more points than indices reach",
       [] {
         const int32_t most = 0x7fffffff;
         for (size_t at : {4, 8, 12}) std::memcpy(script.records["GRID wind region-a"].data() + at, &most, 4);
       },
       "'wind' has 2147483647 x 2147483647 x 2147483647 points, more than 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script = Script();
    GridFile();
    c.damage();
    twstubs::ClearMessages();
    const size_t files = OpenFileList().size(), schemes = DataSchemeList().size();
    try {
      RAFGridFile file(5, "/data/run.raf");
      ADD_FAILURE() << "loaded";
    } catch (const AppAlertError_c& e) {
      EXPECT_EQ(e.GetCode(), 41);
    }
    EXPECT_NE(Messages().find(c.cause), std::string::npos) << Messages();
    EXPECT_NE(Messages().find("Unable to build DataGrid: wind"), std::string::npos) << Messages();
    EXPECT_EQ(OpenFileList().size(), files);
    EXPECT_EQ(DataSchemeList().size(), schemes);
    EXPECT_EQ(script.closes, 1);
    riri3z.Receive();
  }
}

// A particle file: one class named after the file, its scheme, its
// particles per frame (count, converted locations, ids, sources, no
// substances); a record that is not whole particles is code 86.
TEST_F(RAFTest, ParticleFiles) {
  SetRAFInterface(&fake);
  ParticleFile();
  auto* file = new RAFParticleFile(6, "/data/plume.lpdm");
  ASSERT_EQ(file->Classes().size(), 1u);
  EXPECT_EQ(std::string(static_cast<const char*>(file->Classes()[0]->GetName())), "plume.lpdm");
  ASSERT_EQ(file->Classes()[0]->particles.size(), 1u);
  DataParticle* p = file->Classes()[0]->particles[0];
  EXPECT_EQ(makers.calls.size(), 0u); // the Particle object is the layer above's
  EXPECT_EQ(p->GetNumPoints(0), 2);
  EXPECT_EQ(p->GetNumPoints(1), 3);
  int32_t count = 0;
  float* where = p->GetLocations(1, count);
  ASSERT_EQ(count, 3);
  EXPECT_GT(where[3], where[0]);
  EXPECT_LE(std::fabs(where[6]), 450.0f);
  p->ReleaseLocations(1);
  const int32_t* ids = p->GetParticleIds(1);
  EXPECT_EQ(ids[2], 1002);
  p->ReleaseParticleIds(1);
  const int16_t* sources = p->GetSourceIds(1);
  EXPECT_EQ(sources[1], 8);
  p->ReleaseSourceIds(1);
  const int16_t* substances = p->GetSubstanceIds(1);
  EXPECT_EQ(substances[2], 0);
  p->ReleaseSubstanceIds(1);
  EXPECT_TRUE(UnloadDataFile(6));
  EXPECT_EQ(DataSpaceCount(), 0);

  script = Script();
  ParticleFile();
  script.records["LPDM@600"].resize(50); // two and a half particles
  try {
    RAFParticleFile bad(6, "/data/plume.lpdm");
    ADD_FAILURE() << "loaded";
  } catch (const AppError_c& e) {
    EXPECT_EQ(e.GetCode(), 86);
  }
  EXPECT_EQ(OpenFileList().size(), 0u);
}

// The particles' extents come from the records at the header's end time and
// at its start time, also where the frame count or the time step would point
// elsewhere.
TEST_F(RAFTest, ParticleExtentsAreReadAtTheEndAndStartTimes) {
  SetRAFInterface(&fake);
  struct Case {
    const char* what;
    int32_t end, frames, status;
  };
  const Case cases[] = {
      {"a header whose frame count is short", 1200, 2, 0},
      {"a file without a time step", 600, 2, kRAFStatusNoTimeStep},
      {"a sound header", 600, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script = Script();
    ParticleFile();
    SetInfo(0, c.end, 600, c.frames);
    script.status = c.status;
    script.records["LPDM@" + std::to_string(c.end)] = script.records["LPDM@600"];
    if (c.end != 600) script.records.erase("LPDM@600");
    {
      RAFParticleFile file(6, "/data/plume.lpdm");
      std::vector<std::string> particleReads;
      for (const std::string& r : script.reads)
        if (r.rfind("LPDM@", 0) == 0) particleReads.push_back(r);
      const std::string end = "LPDM@" + std::to_string(c.end);
      EXPECT_EQ(particleReads, (std::vector<std::string>{end, end, "LPDM@0", "LPDM@0"}));
    }
    riri3z.Receive();
  }
}
