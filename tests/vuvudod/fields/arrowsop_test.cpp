// The arrows operator of a slice: shafts from every point p to p + k v with
// the slice's symbol size, the z stretch, styles per vector and the reply
// record, a zero maximum, a missing component or vector through the
// operator's guard, a vector without a third component, a scheme that is
// not a grid (code 19), the tower display's zoom and an interrupted pass.
#include "vuvudod/fields/arrowsop.h"

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "tests/vuvudod/fields/fieldtestutil.h"
#include "tests/vuvudod/fields/sliceopfixture.h"
#include "tests/vuvudod/fields/slicetestgrid.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/colorblock.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/symbols/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace slicetest;

namespace {

struct Shaft {
  int color;
  std::array<float, 6> ends;
};
std::vector<Shaft> shafts;
int currentColor = -1;
void RecordColor(int index) { currentColor = index; }
void RecordLine(float x1, float y1, float z1, float x2, float y2, float z2) {
  shafts.push_back({currentColor, {x1, y1, z1, x2, y2, z2}});
}

std::vector<uint32_t> StyleWords(const ArrowStyle_c& style) {
  uint8_t bytes[kArrowStyleBytes];
  WriteArrowStyle(style, bytes);
  std::vector<uint32_t> w(kOptionWords, 0);
  for (int k = 0; k < kArrowStyleBytes / 4; ++k)
    w[k] = bytes[4 * k] | bytes[4 * k + 1] << 8 | bytes[4 * k + 2] << 16 | uint32_t(bytes[4 * k + 3]) << 24;
  return w;
}

using fieldtest::F32At;

int pollsLeft = 0;
int ProbeAfterPolls() { return --pollsLeft < 0; }

class ArrowsOpTest : public SliceOpFixture {
protected:
  void SetUp() override {
    recqgl::Install();
    qglTable.Line = &RecordLine;
    qglTable.SetColor = &RecordColor;
    shafts.clear();
    ColormapManager::DestroyForTest();
    ResetScalesForTest();
    SliceOpFixture::SetUp();
  }
  void TearDown() override {
    SliceOpFixture::TearDown();
    Vuvu.specialMode = 0;
    ViewValues.tz = 0.0f;
    ResetScalesForTest();
    ColormapManager::DestroyForTest();
  }
  // A 5 x 4 x 3 grid with u = x, v = -y, w = 1 (global ranges 4..0, 0..-6,
  // 1..1), vector "wind" of the three, vectors that name a scalar the grid
  // lacks ("broken" as y, "lost" as z), and the index slice at z = 3.
  SlicePlotArrows& Make(bool zero = false) {
    grid = new TestGrid("grid", file.get(), cls, 5, 4, 3);
    const float s = zero ? 0.0f : 1.0f;
    grid->AddField(
        "u", [=](const Point3f& p) { return s * p.x; }, 4.0f * s, 0.0f);
    grid->AddField(
        "v", [=](const Point3f& p) { return -s * p.y; }, 0.0f, -6.0f * s);
    grid->AddField(
        "w", [=](const Point3f&) { return s; }, s, s);
    grid->AddVectorOf("wind", "u", "v", "w");
    grid->AddVectorOf("broken", "u", "nothing", "w");
    grid->AddVectorOf("lost", "u", "v", "nothing");
    slice = new IndexSlice(IndexDefinition(2), cls->GetId());
    SlicePlotArrows* op = new SlicePlotArrows(slice);
    op->SetVariableName("wind");
    return *op;
  }
  void Plot(SlicePlotArrows& op, const char* vector = "wind") {
    shafts.clear();
    op.Plot(grid->GetId(), twString(vector));
  }
  // The arrows of `vector` in `style`, switched on and drawn through the
  // slice's operator guard, the link and the messages emptied first.
  void PlotGuarded(SlicePlotArrows& op, const char* vector, const ArrowStyle_c& style) {
    op.SetVariableName(vector);
    op.SetOptions(StyleWords(style).data());
    op.TurnOn();
    riri3z.Receive();
    twstubs::ClearMessages();
    shafts.clear();
    slice->PlotOperators();
  }
  Slice* slice = nullptr;
};

// Tips are p + k v, k = 1.5 spacings x multiplier x length factor / max,
// with p's z stretched; every shaft in colour 5.
TEST_F(ArrowsOpTest, ShaftsEndAtPPlusKV) {
  SlicePlotArrows& op = Make();
  float maxv = 0, minv = 0;
  slice->GetVectorRange(twString("wind"), &maxv, &minv);
  ASSERT_GT(maxv, 0.0f);
  struct Case {
    const char* name;
    float stretch;
    float multiplier[3];
    float length;
  };
  const Case cases[] = {
      {"defaults", 1.0f, {1, 1, 1}, 1.0f},
      {"stretched", 2.5f, {1, 1, 1}, 1.0f},
      {"multipliers and length", 1.0f, {2, 0.5f, 3}, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vuvu.zStretch = c.stretch;
    ArrowStyle_c style = DefaultArrowStyle();
    for (int k = 0; k < 3; ++k) style.multiplier[k] = c.multiplier[k];
    style.lengthFactor = c.length;
    op.SetOptions(StyleWords(style).data());
    Plot(op);
    ASSERT_EQ(shafts.size(), 20u);
    for (const Shaft& s : shafts) {
      EXPECT_EQ(s.color, kArrowColor);
      const float x = s.ends[0], y = s.ends[1];
      EXPECT_EQ(s.ends[2], 3.0f * c.stretch);
      const float v[3] = {x, -y, 1.0f};
      for (int k = 0; k < 3; ++k) {
        const float scale = 1.5f * c.multiplier[k] * c.length / maxv;
        EXPECT_FLOAT_EQ(s.ends[3 + k], s.ends[k] + scale * v[k]) << k;
      }
    }
  }
  EXPECT_EQ(grid->locks, 0);
}

TEST_F(ArrowsOpTest, StylesPerVectorAndReplyRecord) {
  SlicePlotArrows& op = Make();
  ArrowStyle_c style = DefaultArrowStyle();
  style.colorByMagnitude = 1;
  style.multiplier[1] = 4.0f;
  op.SetOptions(StyleWords(style).data());
  EXPECT_EQ(op.UsesColorScale(), 0); // off
  op.TurnOn();
  EXPECT_EQ(op.UsesColorScale(), 1);
  uint8_t record[kOptionReplySize];
  std::memset(record, 0xAB, sizeof record);
  op.GetOptions(record);
  const float ranges[6] = {F32At(record),      F32At(record + 4),  F32At(record + 8),
                           F32At(record + 12), F32At(record + 16), F32At(record + 20)};
  float mx = 0, mn = 0;
  const char* names[3] = {"u", "v", "w"};
  for (int c = 0; c < 3; ++c) {
    slice->GetScalarRange(twString(names[c]), &mx, &mn);
    EXPECT_EQ(ranges[c], mx);
    EXPECT_EQ(ranges[3 + c], mn);
  }
  uint8_t expected[kArrowStyleBytes];
  WriteArrowStyle(style, expected);
  EXPECT_EQ(std::memcmp(record + 24, expected, kArrowStyleBytes), 0);
  EXPECT_EQ(record[24 + kArrowStyleBytes], 0xAB);
  // Another vector has the default style; the first keeps its own.
  op.SetVariableName("broken");
  EXPECT_EQ(op.StyleOf("broken").colorByMagnitude, 0);
  EXPECT_EQ(op.StyleOf("wind").multiplier[1], 4.0f);
  op.TurnOff();
}

// A zero maximum draws every shaft with zero length; a switched-on component
// the grid lacks is the scalar lookup's error (code 28), with nothing locked.
TEST_F(ArrowsOpTest, ZeroMaximumAndMissingComponent) {
  {
    SlicePlotArrows& op = Make(true);
    Plot(op);
    ASSERT_EQ(shafts.size(), 20u);
    for (const Shaft& s : shafts)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(s.ends[3 + k], s.ends[k]);
    op.SetVariableName("broken");
    EXPECT_EQ(SliceCode([&] { Plot(op, "broken"); }), 28);
    EXPECT_EQ(grid->locks, 0);
    EXPECT_TRUE(shafts.empty());
    // Switched off, the component is still part of the vector's range: the
    // slice's range lookup reports it (code 28), still with nothing locked.
    ArrowStyle_c style = DefaultArrowStyle();
    style.on[1] = 0;
    op.SetOptions(StyleWords(style).data());
    EXPECT_EQ(SliceCode([&] { Plot(op, "broken"); }), 28);
    EXPECT_EQ(grid->locks, 0);
  }
}

// What the draw cannot find is the lookup's error with its name, also for a
// named component switched off: the slice's guard reports it, switches the
// arrows off and tells riri3Z, with nothing locked or drawn.
TEST_F(ArrowsOpTest, WhatTheDrawCannotFindSwitchesTheArrowsOff) {
  SlicePlotArrows& op = Make();
  struct Case {
    const char* vector;
    int off; // the component switched off, -1 none
    const char* text;
  } cases[] = {
      {"broken", -1, "Unable to find the Scalar nothing"},
      {"broken", 1, "Unable to find the Scalar nothing"},
      {"lost", -1, "Unable to find the Scalar nothing"},
      {"lost", 2, "Unable to find the Scalar nothing"},
      {"", -1, "Unable to find the Vector "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vector) + " " + std::to_string(c.off));
    ArrowStyle_c style = DefaultArrowStyle();
    if (c.off >= 0) style.on[c.off] = 0;
    ForgetFailuresTold(); // each case a Set of its own
    PlotGuarded(op, c.vector, style);
    EXPECT_EQ(op.IsOn(), 0);
    EXPECT_EQ(grid->locks, 0);
    EXPECT_TRUE(shafts.empty());
    bool reported = false;
    for (const twstubs::MessageCall& m : twstubs::Messages())
      reported = reported || m.text.find(c.text) != std::string::npos;
    EXPECT_TRUE(reported);
    int offs = 0;
    for (const coretest::Back& b : riri3z.Receive())
      if (b.type == BACK_OPERATOR_STATE && b.I32("operator") == PlotArrows::kTypeCode && b.I32("on") == 0)
        ++offs;
    EXPECT_EQ(offs, 1);
  }
}

// A vector without a third component (the data library names it "NULL"; a
// vector may also leave it unnamed) draws as though that component were
// switched off, as arrows and as wind symbols, whether it is switched on or
// not: the guard keeps the arrows on and reports nothing, and every symbol
// lies in the slice's plane. The reply gives the component the extremes of
// one without data.
TEST_F(ArrowsOpTest, AVectorWithoutAThirdComponentDraws) {
  SlicePlotArrows& op = Make();
  grid->AddVectorOf("flat", "u", "v", "NULL");
  grid->AddVectorOf("unnamed", "u", "v", "");
  // The magnitude's maximum comes from u and v alone.
  float max[2], min[2];
  slice->GetScalarRange(twString("u"), &max[0], &min[0]);
  slice->GetScalarRange(twString("v"), &max[1], &min[1]);
  const float top = std::sqrt(std::max(max[0] * max[0] + max[1] * max[1], min[0] * min[0] + min[1] * min[1]));
  ASSERT_GT(top, 0.0f);
  struct Case {
    const char* vector;
    int mode;
    int zOn;
  } cases[] = {
      {"flat", kArrowArrows, 1}, {"flat", kArrowArrows, 0},    {"flat", kArrowWind, 1},
      {"flat", kArrowWind, 0},   {"unnamed", kArrowArrows, 1}, {"unnamed", kArrowWind, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vector) + " mode " + std::to_string(c.mode) + " z " + std::to_string(c.zOn));
    ArrowStyle_c style = DefaultArrowStyle();
    style.symbolMode = c.mode;
    style.on[2] = c.zOn;
    PlotGuarded(op, c.vector, style);
    EXPECT_EQ(op.IsOn(), 1);
    EXPECT_TRUE(twstubs::Messages().empty());
    EXPECT_EQ(grid->locks, 0);
    ASSERT_FALSE(shafts.empty());
    for (const Shaft& s : shafts) {
      EXPECT_EQ(s.ends[2], 3.0f);
      EXPECT_EQ(s.ends[5], 3.0f);
    }
    if (c.mode == kArrowArrows) {
      ASSERT_EQ(shafts.size(), 20u);
      for (const Shaft& s : shafts) {
        EXPECT_FLOAT_EQ(s.ends[3], s.ends[0] + 1.5f * s.ends[0] / top);
        EXPECT_FLOAT_EQ(s.ends[4], s.ends[1] - 1.5f * s.ends[1] / top);
      }
    }
    uint8_t record[kOptionReplySize] = {};
    EXPECT_NO_THROW(op.GetOptions(record));
    const float expected[6] = {max[0], max[1], -FLT_MAX, min[0], min[1], FLT_MAX};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(F32At(record + 4 * k), expected[k]) << k;
    op.TurnOff();
  }
}

// In tower mode the symbols follow the zoom as the stations' do: the size is
// times the tower label size.
TEST_F(ArrowsOpTest, TowerModeSizesTheSymbolsByTheZoom) {
  SlicePlotArrows& op = Make();
  float maxv = 0, minv = 0;
  slice->GetVectorRange(twString("wind"), &maxv, &minv);
  struct Case {
    int mode;
    float tz;
    float factor;
  } cases[] = {{0, 0.0f, 1.0f}, {1, 0.0f, 0.64f}, {1, 981.0f, 0.01f}, {2, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    Vuvu.specialMode = c.mode;
    ViewValues.tz = c.tz;
    Plot(op);
    ASSERT_EQ(shafts.size(), 20u);
    for (const Shaft& s : shafts) {
      const float v[3] = {s.ends[0], -s.ends[1], 1.0f};
      for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(s.ends[3 + k], s.ends[k] + c.factor * 1.5f * v[k] / maxv) << k;
    }
  }
}

// A slice whose current scheme is not a grid: "Data Scheme miss-match"
// (code 19), from the draw and the symbol size, with nothing locked or drawn.
TEST_F(ArrowsOpTest, SchemeThatIsNotAGridIsAMismatch) {
  SlicePlotArrows& op = Make();
  struct Stations : scenetest::FakeDiscrete {
    using DataScheme::AddScalar;
    using DataScheme::AddVector;
    using FakeDiscrete::FakeDiscrete;
  };
  auto* stations = new Stations("stations", file.get(), cls);
  // The class owns it from here.
  cls->discretes.push_back(stations);
  cls->schemes.push_back(stations);
  for (const char* name : {"u", "v", "w"}) stations->AddScalar(new DataScalar(0, name, "", ""));
  stations->AddVector(new DataVector(0, "wind", "u", "v", "w"));
  slice->AddSchemeId(stations->GetId());
  slice->SetScheme(stations->GetId());
  shafts.clear();
  EXPECT_EQ(SliceCode([&] { op.Plot(stations->GetId(), twString("wind")); }), 19);
  EXPECT_EQ(SliceCode([&] { op.Pick(stations->GetId(), twString("wind")); }), 19);
  EXPECT_EQ(SliceCode([&] { op.GetSymbolSize(*stations); }), 19);
  EXPECT_EQ(grid->locks, 0);
  EXPECT_TRUE(shafts.empty());
  // The grid still draws.
  slice->SetScheme(grid->GetId());
  Plot(op);
  EXPECT_EQ(shafts.size(), 20u);
}

TEST_F(ArrowsOpTest, InterruptLeavesNothingLocked) {
  SlicePlotArrows& op = Make();
  for (int polls : {0, 1, 2}) {
    pollsLeft = polls;
    SigSetPipeProbe(&ProbeAfterPolls);
    SigHold_c::ResetHolds();
    SigHold_c::EnableHolds();
    EXPECT_THROW(Plot(op), SigInterrupt_c);
    EXPECT_EQ(grid->locks, 0);
    SigHold_c::DisableHolds();
    SigSetPipeProbe(nullptr);
  }
  Plot(op);
  EXPECT_EQ(shafts.size(), 20u);
}

} // namespace
