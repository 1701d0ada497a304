// Null buffers: every call that moves values between a scheme and its
// caller's buffer refuses a null buffer with an entry and its failure value,
// writes nothing, and leaves the data set readable. A model program writes a
// station list and a particle scheme; each write is tried with a null buffer
// while a frame is open, and each read afterwards, on the data set opened
// for reading.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/meparticle.h"
#include "mefixture.h"

namespace {

// Checks that each call moving values between a scheme and a caller's buffer refuses a null
// buffer, and that nothing of the refused call reaches the file. The test builds a data set with a
// discrete "stations" scheme and a particle "plume" scheme, and writes frame 0 whole. It then
// opens frame 1 with the old point count and runs the Write rows, each with a null buffer. A side
// reader confirms that frame 1 holds only fill values. After frame 1 is written whole and the
// writer closes, the reopened file runs the Read rows and is checked against the whole writes.
// kStations sizes every stations buffer and index range here; kParticles does the same for the
// plume.
constexpr int kStations = 3;
constexpr int kParticles = 2;

// The schemes a row works on: for writing, the objects the data set made;
// for reading, objects the test opened.
struct Schemes {
  // Not owned here: on the writing side these come from the data set, and on the reading side they
  // point at locals of the test.
  MEDiscrete* stations = nullptr;
  MEParticle* plume = nullptr;
  // Stays -1 until set: from DefineScalar when writing, from GetVarID("temp") when reading.
  int temp = -1;  // variable index of the stations' scalar
  int names = -1; // variable index of "TowerName"
  // Only the WriteSchemeVariableLists row calls through it, and only rows whose owner is DataSet
  // have their entry read from it.
  MEDataSet* dataSet = nullptr;
};

// Whose list gets a row's entry.
enum Owner { Stations, Plume, DataSet };

// TryRows runs only the rows of the side it is given, so Write rows touch the writer objects and
// Read rows the reopened ones.
enum Side { Write, Read };

// One refused call: a label for SCOPED_TRACE, the phase it belongs to, the call itself, and where
// its entry must appear.
struct Row {
  const char* call;
  Side side;
  std::function<int(Schemes&)> run; // the call with a null buffer
  // The entry must land on this object's list; an entry on another object's list fails the GetErr
  // check in TryRows.
  Owner owner;
  int code; // the entry's message code
};

// Built once as a function-local static. The lambdas capture nothing and receive the Schemes at
// call time, so the same table serves the writer objects and the reopened reader objects. Every
// row here expects message code 28.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Writing, with a frame open.
      {"SCWrite", Write,
       [](Schemes& s) { return s.stations->SCWrite(-1, s.temp, -1, 0, -9, 0, 0, 0, 0, nullptr); }, Stations,
       28},
      {"WriteScalarArray by name", Write,
       [](Schemes& s) { return s.stations->WriteScalarArray("temp", 0, -9, 0, 0, 0, 0, nullptr); }, Stations,
       28},
      {"WriteScalarArray by index", Write,
       [](Schemes& s) { return s.stations->WriteScalarArray(s.temp, 0, -9, 0, 0, 0, 0, nullptr); }, Stations,
       28},
      {"WriteVarArray by name", Write,
       [](Schemes& s) { return s.stations->WriteVarArray("TowerName", 0, 2, 0, 7, 0, 0, 0, 0, nullptr); },
       Stations, 28},
      {"WriteVarArray by index", Write,
       [](Schemes& s) { return s.stations->WriteVarArray(s.names, 0, 2, 0, 7, 0, 0, 0, 0, nullptr); },
       Stations, 28},
      {"WriteVarPoint", Write,
       [](Schemes& s) { return s.stations->WriteVarPoint(s.names, 1, 0, 0, 8, nullptr); }, Stations, 28},
      {"MEWriteVar", Write,
       [](Schemes& s) { return s.stations->MEWriteVar(-1, s.temp, -1, 0, -9, 0, 0, 0, 0, 0, 0, nullptr); },
       Stations, 28},
      {"WriteSubstance", Write, [](Schemes& s) { return s.stations->WriteSubstance(0, 2, nullptr); },
       Stations, 28},
      {"SetXYZLocations (triplets)", Write,
       [](Schemes& s) { return s.stations->SetXYZLocations(0, -9, 0, 0, 0, 0, nullptr); }, Stations, 28},
      {"WriteVarMask", Write, [](Schemes& s) { return s.stations->WriteVarMask(s.temp, 0, -9, nullptr); },
       Stations, 28},
      {"SetAttribute", Write,
       [](Schemes& s) { return s.stations->SetAttribute("temp", "valid_max", NC_FLOAT, nullptr); }, Stations,
       28},
      {"SetFillValue", Write, [](Schemes& s) { return s.stations->SetFillValue(s.temp, nullptr); }, Stations,
       28},
      {"WriteSource", Write, [](Schemes& s) { return s.plume->WriteSource(0, kParticles - 1, nullptr); },
       Plume, 28},
      {"WriteSchemeVariableLists", Write,
       [](Schemes& s) { return s.dataSet->WriteSchemeVariableLists(0, nullptr, nullptr); }, DataSet, 28},
      {"WriteParticleID", Write,
       [](Schemes& s) { return s.plume->WriteParticleID(0, kParticles - 1, nullptr); }, Plume, 28},
      // Reading, from the data set opened for reading.
      {"SCRead by name", Read,
       [](Schemes& s) { return s.stations->SCRead(-1, "temp", -1, 0, -9, 0, 0, 0, 0, 0, 0, nullptr); },
       Stations, 28},
      {"SCRead by index", Read,
       [](Schemes& s) { return s.stations->SCRead(-1, s.temp, -1, 0, -9, 0, 0, 0, 0, 0, 0, nullptr); },
       Stations, 28},
      {"MEReadVar", Read,
       [](Schemes& s) { return s.stations->MEReadVar(-1, "temp", -1, 0, -9, 0, 0, 0, 0, 0, 0, nullptr); },
       Stations, 28},
      {"GetXYZLocations (triplets)", Read,
       [](Schemes& s) { return s.stations->GetXYZLocations(0, kStations - 1, nullptr); }, Stations, 28},
      {"GetScalar by position", Read,
       [](Schemes& s) { return s.stations->GetScalar(0, 0, kStations - 1, 0, 0, 0, 0, nullptr); }, Stations,
       28},
      {"GetScalar by name", Read,
       [](Schemes& s) { return s.stations->GetScalar("temp", 0, kStations - 1, 0, 0, 0, 0, nullptr); },
       Stations, 28},
      {"GetVar by index", Read,
       [](Schemes& s) { return s.stations->GetVar(s.names, 0, kStations - 1, 0, 7, nullptr); }, Stations, 28},
      {"GetVar by name", Read,
       [](Schemes& s) { return s.stations->GetVar("TowerName", 0, kStations - 1, 0, 7, nullptr); }, Stations,
       28},
      {"GetSubstance", Read, [](Schemes& s) { return s.stations->GetSubstance(0, kStations - 1, nullptr); },
       Stations, 28},
      {"GetGroupEntry", Read, [](Schemes& s) { return s.stations->GetGroupEntry("Pairs", 0, 0, 0, nullptr); },
       Stations, 28},
      {"GetVarMask", Read,
       [](Schemes& s) { return s.stations->GetVarMask(s.temp, 0, kStations - 1, nullptr); }, Stations, 28},
      {"MaskVar", Read, [](Schemes& s) { return s.stations->MaskVar(s.temp, 0, kStations - 1, nullptr); },
       Stations, 28},
      {"GetScalarMax", Read,
       [](Schemes& s) { return s.stations->GetScalarMax("temp", 0, kStations - 1, 0, 0, 0, 0, nullptr); },
       Stations, 28},
      {"GetScalarMin", Read,
       [](Schemes& s) { return s.stations->GetScalarMin(0, 0, kStations - 1, 0, 0, 0, 0, nullptr); },
       Stations, 28},
      {"GetFillValue", Read, [](Schemes& s) { return s.stations->GetFillValue("temp", nullptr); }, Stations,
       28},
      {"GetMissingValue", Read, [](Schemes& s) { return s.stations->GetMissingValue("temp", nullptr); },
       Stations, 28},
      {"GetAttribute", Read, [](Schemes& s) { return s.stations->GetAttribute("temp", "units", nullptr); },
       Stations, 28},
      {"GetSource", Read, [](Schemes& s) { return s.plume->GetSource(0, kParticles - 1, nullptr); }, Plume,
       28},
      {"GetPartID", Read, [](Schemes& s) { return s.plume->GetPartID(0, kParticles - 1, nullptr); }, Plume,
       28},
  };
  return rows;
}

// Tries every row of one side: each is refused with its entry.
void TryRows(Side side, Schemes& schemes) {
  for (const Row& row : Rows()) {
    // Rows of the other phase are skipped; their objects may not be in a state for them.
    if (row.side != side) continue;
    SCOPED_TRACE(row.call);
    // Picks the row's owner and handles it as an MEErrHolder_c, so clearing and reading entries is
    // the same code for the discrete scheme, the particle scheme and the data set.
    MEErrHolder_c& owner = row.owner == Stations ? static_cast<MEErrHolder_c&>(*schemes.stations)
                           : row.owner == Plume  ? static_cast<MEErrHolder_c&>(*schemes.plume)
                                                 : static_cast<MEErrHolder_c&>(*schemes.dataSet);
    // Clears the list before the call, so the entry read below is this row's own and not one left
    // from setup or an earlier row.
    owner.KillErr(-9);
    // -1 is the failure value that every refusing call must return.
    EXPECT_EQ(row.run(schemes), -1);
    int code = -1;
    std::string text;
    // GetErr returns 1 when an entry exists and fills code through the last pointer; text only
    // serves the failure message.
    EXPECT_EQ(owner.GetErr(text, nullptr, &code), 1) << "no entry";
    EXPECT_EQ(code, row.code) << text;
    // Clears the list again, so the next row starts empty and the writer's Is_Err() == 0 checks
    // after EndModelling see no leftover refusals.
    owner.KillErr(-9);
  }
}

// Gives each frame and point its own value, so a reread can tell frames apart: frame 0 point 2 is
// 10*1+2 = 12, and frame 1 point 0 is 20.
float Temperature(int frame, int point) {
  return 10.0f * static_cast<float>(frame + 1) + static_cast<float>(point);
}

// Writes frame `frame` of both schemes whole.
void WriteFrame(Schemes& s, int frame) {
  float t[kStations];
  for (int p = 0; p < kStations; ++p) t[p] = Temperature(frame, p);
  // An ASSERT failure in this void helper returns only from the helper; gtest then records the
  // failure, and the test body carries on.
  ASSERT_EQ(s.stations->WriteScalarArray(s.temp, 0, -9, 0, 0, 0, 0, t), 1);
  const int16_t mask[kStations] = {0, 0, 0};
  ASSERT_EQ(s.stations->WriteVarMask(s.temp, 0, -9, mask), 1);
  const int16_t substances[kStations] = {1, 2, 1};
  ASSERT_EQ(s.stations->WriteSubstance(0, kStations - 1, substances), 1);
  const int16_t sources[kParticles] = {0, 0};
  // Frame-dependent ids: frame 0 gets 100 and 200, frame 1 gets 101 and 201. The final loop checks
  // ids[1] == 200 + f.
  const int32_t ids[kParticles] = {100 + frame, 200 + frame};
  ASSERT_EQ(s.plume->WriteParticle(0, kParticles - 1, nullptr, sources, ids), 1);
}

TEST(MEBuffersTest, NullBuffersAreRefusedAndNothingIsWritten) {
  mefixture::TempDir dir;
  {
    // The writer is created from the bare name run1; the readers below open run1.DeDOR in the same
    // directory.
    MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
    Schemes s;
    s.dataSet = &ds;
    // The creators return a base pointer. The casts give the concrete types the rows call into,
    // and the pointers are checked non-null next.
    s.stations = static_cast<MEDiscrete*>(ds.CreateDiscrete("stations", nullptr, kStations));
    s.plume = static_cast<MEParticle*>(ds.CreateParticle("plume", nullptr, kParticles));
    ASSERT_NE(s.stations, nullptr);
    ASSERT_NE(s.plume, nullptr);
    ASSERT_EQ(s.stations->SetCoordSystem(1), 1);
    ASSERT_EQ(s.stations->ConfigureLocations(0), 1);
    // Names are char values 8 wide, matching the 8-byte rows of the text array written after
    // EndDefine.
    s.names = s.stations->DefineVariable("TowerName", nullptr, NC_CHAR, 8, 0, 1);
    s.temp = s.stations->DefineScalar("temp", nullptr, "K", nullptr, 1);
    ASSERT_GE(s.names, 0);
    ASSERT_GE(s.temp, 0);
    ASSERT_EQ(s.stations->ConfigureSubstances(1), 1);
    ASSERT_EQ(s.stations->ConfigureMasking(), 1);
    ASSERT_GE(s.stations->ConfigureVarMask(s.temp, 1), 0);
    // The group "Pairs" exists so the GetGroupEntry row has a real group to refuse into a null
    // buffer.
    ASSERT_GE(s.stations->DefineGroup("Pairs", 2, 1, "groups"), 0);
    // All definitions come before EndDefine; values are written only after it.
    ASSERT_EQ(s.stations->EndDefine(), 1);
    const char text[kStations][8] = {"north", "south", "east"};
    // The three names are written once, before any frame. The final loop still reads "south" at
    // index 1 in both frames.
    ASSERT_EQ(s.stations->WriteVarArray(s.names, 0, 2, 0, 7, 0, 0, 0, 0, text), 1);
    const float loc[kStations] = {1, 2, 3};
    // One array serves as x, y and z: the points sit at (1,1,1), (2,2,2) and (3,3,3).
    ASSERT_EQ(s.stations->SetXYZLocations(0, -9, 0, 0, 0, 0, loc, loc, loc), 1);
    ASSERT_EQ(s.plume->SetCoordSystem(1), 1);
    ASSERT_EQ(s.plume->ConfigureLocations(0), 1);
    ASSERT_EQ(s.plume->ConfigureParticles(kParticles, 1), 1);
    int16_t source = -1;
    // The new source's index comes back through the last argument.
    ASSERT_EQ(s.plume->DefineSource("stack", nullptr, nullptr, 0, 1.0f, 2.0f, 3.0f, nullptr, &source), 1);
    for (MEScheme* scheme : {static_cast<MEScheme*>(s.stations), static_cast<MEScheme*>(s.plume)})
      ASSERT_EQ(scheme->StartFrameWrite(-1), 1);
    // Frame 0 is written whole before any refused call, so the final reread has known values to
    // compare in frame 0.
    WriteFrame(s, 0);
    // A frame started with a point count of 0 keeps the old count.
    for (MEScheme* scheme : {static_cast<MEScheme*>(s.stations), static_cast<MEScheme*>(s.plume)}) {
      ASSERT_EQ(scheme->EndCurrentFrame(), 1);
      ASSERT_EQ(scheme->StartFrameWrite(-1, 0), 1);
    }
    // Every refused write is aimed at frame 1, which holds nothing yet.
    TryRows(Write, s);
    // Frame 1 as the refused writes left it, read back before it is
    // written whole: nothing of them is in it.
    for (MEScheme* scheme : {static_cast<MEScheme*>(s.stations), static_cast<MEScheme*>(s.plume)})
      ASSERT_EQ(scheme->EndCurrentFrame(), 1);
    {
      // A second data set opened on the same file while the writer is still alive, in the mode the
      // final reopen also uses.
      MEDataSet reader(dir.File("run1.DeDOR").c_str(), 2);
      MEDiscrete stations;
      MEParticle plume;
      ASSERT_EQ(reader.OpenScheme(0, &stations, -1), 1);
      ASSERT_EQ(reader.OpenScheme(1, &plume, -1), 1);
      ASSERT_EQ(stations.ReadFrame(1), 1);
      ASSERT_EQ(plume.ReadFrame(1), 1);
      float t[kStations] = {};
      ASSERT_EQ(stations.GetScalar("temp", 0, kStations - 1, 0, 0, 0, 0, t), 1);
      // PlusInf() is the fill value GetFillValue reports at the end. A stored value from a refused
      // write would differ from it.
      for (float v : t) EXPECT_EQ(v, PlusInf());
      int16_t substances[kStations] = {};
      ASSERT_EQ(stations.GetSubstance(0, kStations - 1, substances), 1);
      // NC_FILL_SHORT and NC_FILL_INT are netCDF's default fill values for short and int.
      for (int16_t v : substances) EXPECT_EQ(v, NC_FILL_SHORT);
      int16_t sources[kParticles] = {};
      ASSERT_EQ(plume.GetSource(0, kParticles - 1, sources), 1);
      for (int16_t v : sources) EXPECT_EQ(v, NC_FILL_SHORT);
      int32_t ids[kParticles] = {};
      ASSERT_EQ(plume.GetPartID(0, kParticles - 1, ids), 1);
      for (int32_t v : ids) EXPECT_EQ(v, NC_FILL_INT);
    }
    // Frame 1 is reopened by number with a point count of 0, which keeps the count, and is now
    // written whole over its fill values.
    for (MEScheme* scheme : {static_cast<MEScheme*>(s.stations), static_cast<MEScheme*>(s.plume)})
      ASSERT_EQ(scheme->StartFrameWrite(1, 0), 1);
    WriteFrame(s, 1);
    for (MEScheme* scheme : {static_cast<MEScheme*>(s.stations), static_cast<MEScheme*>(s.plume)}) {
      ASSERT_EQ(scheme->EndCurrentFrame(), 1);
      ASSERT_EQ(scheme->EndModelling(), 1);
      // No entries remain, because TryRows cleared every refusal after checking it.
      EXPECT_EQ(scheme->Is_Err(), 0);
    }
  }

  // Reopened only after the writer's scope has closed.
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0);
  MEDiscrete stations;
  MEParticle plume;
  ASSERT_EQ(ds.OpenScheme(0, &stations, -1), 1);
  ASSERT_EQ(ds.OpenScheme(1, &plume, -1), 1);
  // Aggregate order follows the Schemes fields: stations, plume, temp, names, dataSet. The indices
  // come from the reader, not from the writer.
  Schemes s{&stations, &plume, stations.GetVarID("temp"), stations.GetVarID("TowerName"), &ds};
  ASSERT_EQ(stations.NumFrames(), 2);
  // Frame 1 is loaded in both schemes, so the Read rows run against a frame that holds real
  // values.
  ASSERT_EQ(stations.ReadFrame(1), 1);
  ASSERT_EQ(plume.ReadFrame(1), 1);
  TryRows(Read, s);

  // What the refused calls would have written is not there: the data set
  // holds what the whole writes wrote.
  for (int f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(stations.ReadFrame(f), 1);
    float t[kStations] = {};
    ASSERT_EQ(stations.GetScalar("temp", 0, kStations - 1, 0, 0, 0, 0, t), 1);
    // Example: f = 1, p = 2 expects Temperature(1, 2) = 20 + 2 = 22.
    for (int p = 0; p < kStations; ++p) EXPECT_EQ(t[p], Temperature(f, p));
    char names[kStations][8] = {};
    ASSERT_EQ(stations.GetVar("TowerName", 0, kStations - 1, 0, 7, names), 1);
    EXPECT_STREQ(names[1], "south");
    ASSERT_EQ(plume.ReadFrame(f), 1);
    int32_t ids[kParticles] = {};
    ASSERT_EQ(plume.GetPartID(0, kParticles - 1, ids), 1);
    // ids[1] is the second particle: 200 in frame 0 and 201 in frame 1.
    EXPECT_EQ(ids[1], 200 + f);
  }
  float fill = 0.0f;
  ASSERT_EQ(stations.GetFillValue("temp", &fill), 1);
  // The fill value stays PlusInf(), because SetFillValue with a null buffer was refused.
  EXPECT_EQ(fill, PlusInf()) << "the fill value stays";
  std::string text;
  // The refused SetAttribute left no "valid_max", so the text lookup fails with -1.
  EXPECT_EQ(stations.GetAttributeText("temp", "valid_max", text), -1) << "no attribute was made";
  // After the failed lookup, the reader's stations scheme holds at least one entry.
  EXPECT_EQ(stations.Is_Err() > 0 ? 1 : 0, 1);
}

} // namespace
