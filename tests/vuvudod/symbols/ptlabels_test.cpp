// Point labels: the texts (value, units), missing values, limits per scalar,
// offsets in steps of the label size, facings, the pick pass (boxes under
// the points' indices) and the dots.
#include "vuvudod/symbols/ptlabels.h"

#include "tests/vuvudod/symbols/points_testkit.h"
#include "twClib/twsigfig.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/draw/stext.h"
#include "vuvudod/symbols/points.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace ptkit;

namespace {

class LabelsTest : public PointsFixture {
protected:
  void SetUp() override {
    PointsFixture::SetUp();
    // Four significant figures make 1.5 print as "1.500" and 250 as "250.0", the texts every test
    // below expects.
    GlobalSigFig().SetNumFigures(4);
  }
  // Builds a Stations object whose "temp" scalar holds the given values, makes a discrete set of
  // points over it, and returns that set's operator of type 4; the reference dynamic_cast throws
  // std::bad_cast if that operator is not a PlotLabels.
  PlotLabels& Op(const std::vector<float>& temp) {
    stations = &MakeStations(temp);
    auto record = CreationRecord("Stations", cls->GetId(), stations->GetId());
    MakeDiscreteSetOfPoints(record.data());
    // The set just made is taken to be the last entry of the data object list.
    points = dynamic_cast<SetOfPoints*>(DataObjectList().back());
    auto& op = dynamic_cast<PlotLabels&>(points->FindOperator(4));
    op.SetVariableName("temp");
    return op;
  }
  // Serialises the options into kLabelOptionBytes and passes them as words, the form SetOptions
  // reads.
  void Set(PlotLabels& op, LabelOptions o) {
    std::vector<uint8_t> b(kLabelOptionBytes);
    WriteLabelOptions(o, b.data());
    op.SetOptions(Words(b).data());
  }
  void Plot(PlotLabels& op, bool pick = false) {
    // Clearing first leaves only this pass's calls for Only, Texts and DrawnTexts.
    Clear();
    if (pick)
      op.Pick(stations->GetId(), op.GetVariableName());
    else
      op.Plot(stations->GetId(), op.GetVariableName());
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    // Only texts drawn at size 0.5 are collected.
    for (const Text& t : DrawnTexts(0.5f)) out.push_back(t.text);
    return out;
  }
  Stations* stations = nullptr;
  SetOfPoints* points = nullptr;
};

// With default options the units follow the value ("K"); with units set to 0 only the number is
// drawn.
TEST_F(LabelsTest, ValueBlankUnitsInIndexFourteen) {
  PlotLabels& op = Op({1.5f, 250, -3});
  Plot(op);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"1.500 K", "250.0 K", "-3.000 K"}));
  for (const Call& c : Only("Polyline")) EXPECT_EQ(c.colour, kLabelColor);
  LabelOptions o;
  o.units = 0;
  Set(op, o);
  Plot(op);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"1.500", "250.0", "-3.000"}));
  // Every plot pass must leave the stations' lock count back at zero.
  EXPECT_EQ(stations->locks, 0);
}

// With default options the NaN still gets a label (three texts for three values); badData set to 0
// drops it.
TEST_F(LabelsTest, MissingValuesFollowTheBadDataFlag) {
  PlotLabels& op = Op({1, NAN, 2});
  LabelOptions o;
  o.units = 0;
  Set(op, o);
  Plot(op);
  ASSERT_EQ(Texts().size(), 3u);
  o.badData = 0;
  Set(op, o);
  Plot(op);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"1.000", "2.000"}));
}

// Limits are stored per scalar name, so "speed" has none and shows all three values. In the reply
// the range comes first (maximum at 0, minimum at 4), followed by the option record from byte 8:
// upper at 8+16, lower at 8+20 and units at 8+32.
TEST_F(LabelsTest, LimitsBelongToTheirScalar) {
  PlotLabels& op = Op({1, 5, 9});
  LabelOptions o;
  o.units = 0;
  o.upper = 6;
  o.lower = 2;
  Set(op, o);
  Plot(op);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"5.000"}));
  op.SetVariableName("speed");
  Plot(op);
  EXPECT_EQ(Texts().size(), 3u);
  std::vector<uint8_t> record(kOptionReplySize, 0);
  op.GetOptions(record.data());
  EXPECT_EQ(F32At(&record[8 + 16]), FLT_MAX);
  op.SetVariableName("temp");
  op.GetOptions(record.data());
  EXPECT_EQ(F32At(&record[0]), 9.0f);
  EXPECT_EQ(F32At(&record[4]), 1.0f);
  EXPECT_EQ(F32At(&record[8 + 16]), 6.0f);
  EXPECT_EQ(F32At(&record[8 + 20]), 2.0f);
  EXPECT_EQ(I32At(&record[8 + 32]), 0);
}

// Offsets are counted in steps of the label size: x moves 0.065 × width of "12.345 units" (12
// chars × 10 × 0.5 = 60, so 3.9); y moves 2 × 2.2 × 0.5 = 2.2; z moves 2.2 × 0.5 / zStretch 4 =
// 0.275.
TEST_F(LabelsTest, OffsetsStepByTheSampleWidthFacingUp) {
  PlotLabels& op = Op({1, 2});
  LabelOptions o;
  o.units = 0;
  Set(op, o);
  Plot(op);
  auto plain = DrawnTexts(0.5f);
  o.offset[0] = 1;
  o.offset[1] = 2;
  o.offset[2] = 1;
  Set(op, o);
  Vuvu.zStretch = 4.0f;
  Plot(op);
  auto moved = DrawnTexts(0.5f);
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(moved.size(), 2u);
  // The width is measured at the same 0.5 size the labels are drawn with.
  STSetSize(0.5f);
  const float w = STStringWidth("12.345 units");
  EXPECT_FLOAT_EQ(w, 12 * 10 * 0.5f);
  EXPECT_NEAR(moved[1].x - plain[1].x, 0.065f * w, 1e-5f);
  EXPECT_NEAR(moved[1].y - plain[1].y, 2 * 2.2f * 0.5f, 1e-5f);
  EXPECT_NEAR(moved[1].z - plain[1].z, 2.2f * 0.5f / 4.0f, 1e-5f);
}

// Each row gives the facing, its number of rotations, the first angle in degrees and its axis, and
// the step along x, y and z. With width 100 and size 1, 6.5 is 0.065 × 100 and 2.2 is 2.2 × 1;
// facings 6 and -1 get no rotation and unit steps.
TEST_F(LabelsTest, FacingAndStepTables) {
  struct Case {
    int32_t facing;
    int turns;
    float angle0;
    char axis0;
    float steps[3];
  } cases[] = {
      {0, 2, 90, 'y', {2.2f, 6.5f, 2.2f}},
      {1, 2, 90, 'x', {6.5f, 2.2f, 2.2f}},
      {2, 0, 0, 0, {6.5f, 2.2f, 2.2f}},
      {3, 2, 270, 'y', {2.2f, 6.5f, 2.2f}},
      {4, 1, 90, 'x', {6.5f, 2.2f, 2.2f}},
      {5, 1, 180, 'y', {6.5f, 2.2f, 2.2f}},
      {6, 0, 0, 0, {1, 1, 1}},
      {-1, 0, 0, 0, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    float angles[2] = {0, 0};
    char axes[2] = {0, 0};
    ASSERT_EQ(LabelFacingRotations(c.facing, angles, axes), c.turns) << c.facing;
    if (c.turns) {
      // The table holds degrees, while LabelFacingRotations returns radians.
      EXPECT_NEAR(angles[0], c.angle0 * 3.14159265f / 180, 1e-5f);
      EXPECT_EQ(axes[0], c.axis0);
    }
    float steps[3];
    LabelSteps(c.facing, 100.0f, 1.0f, steps);
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(steps[a], c.steps[a]) << c.facing << " " << a;
  }
}

// In the pick pass the NaN at index 1 is skipped, so the names pushed are the point indices 0 and
// 2. Each index gets one polygon box and no text.
TEST_F(LabelsTest, PickDrawsBoxesUnderThePointIndices) {
  PlotLabels& op = Op({1, NAN, 3});
  LabelOptions o;
  o.badData = 0;
  o.point = 0;
  Set(op, o);
  Plot(op, true);
  std::vector<int> names;
  for (const Call& c : Only("PushName")) names.push_back(c.arg);
  EXPECT_EQ(names, (std::vector<int>{0, 2}));
  EXPECT_EQ(Only("PopName").size(), 2u);
  EXPECT_EQ(Only("Polygon").size(), 2u);
  EXPECT_TRUE(DrawnTexts(0.5f).empty());
}

// All 4500 values lie above upper 10, so no label is drawn, yet the dots still come in batches of
// 2000: 2000, 2000, 500. The last dot of the third batch is point 4499, whose z is 30 × 4499.
TEST_F(LabelsTest, DotsInBatchesOfTwoThousandAlsoWithoutLabels) {
  std::vector<float> values(4500, 1000.0f);
  PlotLabels& op = Op(values);
  LabelOptions o;
  o.upper = 10; // no label at all
  Set(op, o);
  Plot(op);
  EXPECT_TRUE(DrawnTexts(0.5f).empty());
  std::vector<int> batches;
  for (const Call& c : Only("Points")) batches.push_back(c.arg);
  EXPECT_EQ(batches, (std::vector<int>{2000, 2000, 500}));
  for (const Call& c : Only("Points")) EXPECT_EQ(c.colour, kLabelColor);
  const auto points = Only("Points");
  ASSERT_EQ(points.size(), 3u);
  ASSERT_EQ(points[2].points.size(), 500u);
  EXPECT_FLOAT_EQ(points[2].points[499][2], 30.0f * 4499);
}

// With holds enabled and the probe returning 1, the plot throws SigInterrupt_c partway through;
// the lock must still be released. Holds and probe are reset so later tests run uninterrupted.
TEST_F(LabelsTest, AnInterruptLeavesNoLock) {
  std::vector<float> values(5000, 1.0f);
  PlotLabels& op = Op(values);
  SigHold_c::EnableHolds();
  SigSetPipeProbe([] { return 1; });
  EXPECT_THROW(Plot(op), SigInterrupt_c);
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
  EXPECT_EQ(stations->locks, 0);
}

// An empty or unknown scalar name makes the lookup throw AppError_c, and no lock is left behind.
TEST_F(LabelsTest, AnUnknownScalarFailsTheLookupWithoutLocks) {
  PlotLabels& op = Op({1});
  op.SetVariableName("");
  EXPECT_THROW(Plot(op), AppError_c);
  op.SetVariableName("nothing");
  EXPECT_THROW(Plot(op), AppError_c);
  EXPECT_EQ(stations->locks, 0);
  EXPECT_EQ(op.UsesColorScale(), 0);
  // The tower settings are stored.
  op.SetTowerTop(60.0f);
  EXPECT_EQ(op.GetTowerTop(), 60.0f);
  // Before any name height is set, NameAtHeight(10) is already true; after setting 10 it holds at
  // 10 and fails at 60.
  EXPECT_TRUE(op.NameAtHeight(10.0f));
  op.SetNameHeight(10.0f);
  EXPECT_TRUE(op.NameAtHeight(10.0f));
  EXPECT_FALSE(op.NameAtHeight(60.0f));
}

// The option record and the reply, byte for byte: the golden bytes are
// Python's struct.pack('<6f4i', 1.5, 0.25, -2.0, 3.0, 80.0, -40.5, 1, 0, 1, 4).
TEST_F(LabelsTest, TheOptionRecordAndTheReplyAreLaidDownByteForByte) {
  const std::vector<uint8_t> golden = {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00,
                                       0x00, 0xC0, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0xA0, 0x42,
                                       0x00, 0x00, 0x22, 0xC2, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};
  // The golden record must span exactly the option record size.
  ASSERT_EQ(golden.size(), static_cast<size_t>(kLabelOptionBytes));
  LabelOptions o;
  o.size = 1.5f;
  o.offset[0] = 0.25f;
  o.offset[1] = -2.0f;
  o.offset[2] = 3.0f;
  o.upper = 80.0f;
  o.lower = -40.5f;
  o.badData = 1;
  o.point = 0;
  o.units = 1;
  o.facing = 4;
  // Prefilled with 0xAB, so any byte that WriteLabelOptions leaves unwritten breaks the
  // comparison.
  std::vector<uint8_t> bytes(kLabelOptionBytes, 0xAB);
  WriteLabelOptions(o, bytes.data());
  EXPECT_EQ(bytes, golden);
  // Reading the golden bytes must give back every field that was written.
  const LabelOptions back = ReadLabelOptions(golden.data());
  EXPECT_EQ(back.size, o.size);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(back.offset[a], o.offset[a]) << a;
  EXPECT_EQ(back.upper, o.upper);
  EXPECT_EQ(back.lower, o.lower);
  EXPECT_EQ(back.badData, o.badData);
  EXPECT_EQ(back.point, o.point);
  EXPECT_EQ(back.units, o.units);
  EXPECT_EQ(back.facing, o.facing);

  // Sent as MSG_SET_OPTIONS words, the record comes back after the range,
  // and nothing past it is written.
  PlotLabels& op = Op({1, 9});
  op.SetOptions(Words(golden).data());
  std::vector<uint8_t> record(kOptionReplySize, 0xAB);
  op.GetOptions(record.data());
  EXPECT_EQ(F32At(&record[0]), 9.0f);
  EXPECT_EQ(F32At(&record[4]), 1.0f);
  EXPECT_TRUE(std::equal(golden.begin(), golden.end(), record.begin() + 8));
  // Bytes past the range and the 40-byte record keep their 0xAB fill.
  for (size_t b = 8 + golden.size(); b < record.size(); ++b) ASSERT_EQ(record[b], 0xAB) << b;
}

} // namespace
