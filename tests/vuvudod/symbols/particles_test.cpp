// Particles: height bands and their colours, the clips (inclusive, unset at
// start), substance colours, batches of 16000, a zero increment, frames
// without particles or without data, and the option records.
#include "vuvudod/symbols/particles.h"

#include "imaging/palette.h"
#include "tests/vuvudod/symbols/points_testkit.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/symbols/scale.h"

#include <cfloat>
#include <cmath>

using namespace ptkit;

namespace {

class ParticlesTest : public PointsFixture {
protected:
  PlotParticles& Make(const std::vector<float>& heights, bool withSystem = false) {
    plume = new Plume("Plume", file.get(), cls);
    cls->schemes.push_back(plume);
    cls->particles.push_back(plume);
    if (withSystem) {
      plume->UseSystem(std::make_unique<CartesianCoordinateSystem>(1000, -1000, 1000, -1000, 1000, -1000));
      system = plume->GetCoordinateSystem();
    }
    for (float h : heights) {
      float x = 0, y = 0, z = h;
      if (system) system->ToNormalizedF(0, 0, h, x, y, z);
      plume->locations.insert(plume->locations.end(), {x, y, z});
    }
    MakeParticle("Plume", cls->GetId(), plume->GetId());
    object = DataObjectList().back();
    return dynamic_cast<PlotParticles&>(object->FindOperator(PlotParticles::kTypeCode));
  }
  void Set(PlotParticles& op, int32_t mode, float increment, float top, float bottom) {
    std::vector<uint8_t> b;
    PutI32(b, 0, mode);
    PutF32(b, 4, increment);
    PutF32(b, 8, top);
    PutF32(b, 12, bottom);
    op.SetOptions(Words(b).data());
  }
  void Plot(PlotParticles& op) {
    Clear();
    op.Plot(plume->GetId(), twString());
  }
  // Points drawn in each colour.
  std::map<int, int> ByColour() {
    std::map<int, int> out;
    for (const Call& c : Calls())
      if (c.op == "Points" || c.op == "Point") out[c.colour] += static_cast<int>(c.points.size());
    return out;
  }
  Plume* plume = nullptr;
  DataObject* object = nullptr;
  CoordinateSystem* system = nullptr;
};

TEST_F(ParticlesTest, AnnouncesTypeTwoAndStartsUnclipped) {
  PlotParticles& op = Make({1, 2});
  auto added = Backs(BACK_OBJECT_ADDED);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].I32("object type"), 2);
  EXPECT_EQ(added[0].I32("value"), plume->GetId());
  EXPECT_EQ(Backs(BACK_SCHEME_IDS).size(), 1u);
  EXPECT_EQ(scenetest::Str(op.GetName()), "Plot Particles");
  std::vector<uint8_t> record(kOptionReplySize, 0xAB);
  op.GetOptions(record.data());
  EXPECT_EQ(I32At(&record[0]), 0);
  EXPECT_EQ(F32At(&record[4]), 100.0f);
  EXPECT_EQ(F32At(&record[8]), FLT_MAX);
  EXPECT_EQ(F32At(&record[12]), -FLT_MAX);
  EXPECT_EQ(record[16], 0xAB);
  EXPECT_THROW(object->MakeColorBar(0, 0, 9, 9), AppError_c);
  EXPECT_EQ(op.UsesColorScale(), 0);
}

TEST_F(ParticlesTest, TheProgramStartsUnclippedAndAConfigurationSetsTheClips) {
  const VuvuState_c start; // the core's start values
  Vuvu.topClip = start.topClip;
  Vuvu.bottomClip = start.bottomClip;
  PlotParticles& op = Make({-1e6f, 1e6f});
  std::vector<uint8_t> record(kOptionReplySize, 0);
  op.GetOptions(record.data());
  EXPECT_EQ(F32At(&record[8]), FLT_MAX);
  EXPECT_EQ(F32At(&record[12]), -FLT_MAX);
  Plot(op);
  EXPECT_EQ(ByColour()[12] + ByColour()[13], 2);
  // A configuration's clips are taken by the objects made after it.
  Vuvu.topClip = 500.0f;
  Vuvu.bottomClip = 10.0f;
  MakeParticle("Plume", cls->GetId(), plume->GetId());
  auto& later = dynamic_cast<PlotParticles&>(DataObjectList().back()->FindOperator(PlotParticles::kTypeCode));
  EXPECT_EQ(later.Options().topClip, 500.0f);
  EXPECT_EQ(later.Options().bottomClip, 10.0f);
}

TEST_F(ParticlesTest, HeightBandsAlternateTwelveThirteen) {
  PlotParticles& op = Make({50, 150, -50, 250, 99.99f}, true);
  Plot(op);
  auto colours = ByColour();
  EXPECT_EQ(colours[12], 3); // 50, 250, 99.99
  EXPECT_EQ(colours[13], 2); // 150, -50 (band -1)
  EXPECT_EQ(plume->locks, 0);
}

TEST_F(ParticlesTest, ClipsAreInclusiveInDataHeights) {
  PlotParticles& op = Make({-10, 0, 100, 200, 200.5f}, true);
  Set(op, 0, 100, 200, 0);
  Plot(op);
  int total = 0;
  for (const auto& c : ByColour()) total += c.second;
  EXPECT_EQ(total, 3);
  Set(op, 2, 100, 200, 0);
  plume->substances = {0, 1, 2, 3, 4};
  Plot(op);
  EXPECT_EQ(Only("Point").size(), 3u);
}

TEST_F(ParticlesTest, ZeroOrNonFiniteIncrementPutsAllInBandZero) {
  PlotParticles& op = Make({50, 150, -50, 250});
  for (float increment : {0.0f, NAN, INFINITY}) {
    Set(op, 0, increment, FLT_MAX, -FLT_MAX);
    Plot(op);
    auto colours = ByColour();
    EXPECT_EQ(colours[12], 4) << increment;
    EXPECT_EQ(colours.count(13) ? colours[13] : 0, 0) << increment;
  }
  EXPECT_FALSE(ParticleBandIsOdd(1e30f, 0.0f, 1e-30f)); // a band beyond any integer
  EXPECT_TRUE(ParticleBandIsOdd(-0.5f, 0.0f, 1.0f));
  EXPECT_FALSE(ParticleBandIsOdd(-1.5f, 0.0f, 1.0f));
}

TEST_F(ParticlesTest, FortyThousandGoOutInThreeCalls) {
  PlotParticles& op = Make(std::vector<float>(40000, 10.0f));
  Plot(op);
  std::vector<int> batches;
  for (const Call& c : Only("Points")) batches.push_back(c.arg);
  EXPECT_EQ(batches, (std::vector<int>{16000, 16000, 8000}));
}

// The bands' buffer is the operator's work array, counted by the memory
// manager (and so under its limits) while the operator keeps it: a plot
// adds it to the frame's locations read for it, and the next plot of the
// same plume takes nothing more.
TEST_F(ParticlesTest, TheDrawingBufferIsCountedByTheMemoryManager) {
  PlotParticles& op = Make(std::vector<float>(40000, 10.0f));
  const int64_t locations = static_cast<int64_t>(40000 * 3 * sizeof(float));
  const int64_t before = MemBytesInUse();
  Plot(op);
  const int64_t afterOne = MemBytesInUse();
  EXPECT_GE(afterOne - before, 2 * locations);
  Plot(op);
  EXPECT_LT(MemBytesInUse() - afterOne, locations / 10);
}

// The bands' buffer is kept in a data space of its own, like the other
// kept work arrays: a purge takes it with its bytes, the next plot makes it
// anew and draws the same points, and the object's end deletes it.
TEST_F(ParticlesTest, TheDrawingBufferGoesWithAPurgeOrTheObject) {
  PlotParticles& op = Make(std::vector<float>(40000, 10.0f));
  EXPECT_EQ(op.WorkSpaceId(), 0);
  Plot(op);
  const std::map<int, int> drawn = ByColour();
  ASSERT_FALSE(drawn.empty());
  const int32_t work = op.WorkSpaceId();
  ASSERT_NE(work, 0);
  EXPECT_TRUE(DataSpaceIsActive(work));
  const int64_t buffer = static_cast<int64_t>(40000 * 3 * sizeof(float));

  DataSpaceCommitAll(); // the next render pass: the last one's spaces may go
  const int64_t before = MemBytesInUse();
  while (MemPurge(3)) {}
  EXPECT_FALSE(DataSpaceIsActive(work));
  EXPECT_LE(MemBytesInUse(), before - buffer);
  Plot(op);
  EXPECT_EQ(ByColour(), drawn);
  const int32_t remade = op.WorkSpaceId();
  EXPECT_TRUE(DataSpaceIsActive(remade));

  const int64_t plotted = MemBytesInUse();
  DeleteObject(object->GetId());
  EXPECT_FALSE(DataSpaceIsActive(remade));
  EXPECT_LE(MemBytesInUse(), plotted - buffer);
}

TEST_F(ParticlesTest, SubstanceColoursAndOtherModes) {
  PlotParticles& op = Make({1, 2, 3, 4, 5, 6});
  plume->substances = {0, 9, 10, -1, 3, 200};
  Set(op, 2, 100, FLT_MAX, -FLT_MAX);
  Plot(op);
  auto points = Only("Point");
  ASSERT_EQ(points.size(), 6u);
  const int32_t* steps = ScaleColorSteps();
  const int fg = ColorIndexTable()[0];
  const int expected[6] = {steps[0], steps[13], fg, fg, steps[5], fg};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(points[static_cast<size_t>(k)].colour, expected[k]) << k;
  struct Case {
    int32_t code, step;
  } table[] = {{0, 0}, {1, 2}, {2, 3}, {3, 5}, {4, 7}, {5, 9}, {6, 10}, {7, 11}, {8, 12}, {9, 13}};
  for (const Case& c : table) EXPECT_EQ(ParticleTypeColor(c.code), steps[c.step]);
  // Mode 1 (sources) and unknown modes draw nothing.
  for (int32_t mode : {1, 3, -1}) {
    Set(op, mode, 100, FLT_MAX, -FLT_MAX);
    Plot(op);
    EXPECT_TRUE(Calls().empty()) << mode;
  }
  // Mode 2 without substance codes draws nothing.
  plume->substances.clear();
  Set(op, 2, 100, FLT_MAX, -FLT_MAX);
  Plot(op);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(plume->locks, 0);
}

TEST_F(ParticlesTest, EmptyAndUnavailableFrames) {
  PlotParticles& op = Make({});
  Plot(op);
  EXPECT_TRUE(Calls().empty());
  plume->locations = {1, 2, 3};
  plume->unavailable = true;
  try {
    Plot(op);
    ADD_FAILURE() << "no error";
  } catch (AppError_c& e) {
    EXPECT_EQ(e.GetCode(), 80);
  }
  EXPECT_EQ(plume->locks, 0);
}

} // namespace
