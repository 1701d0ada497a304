/*
 * Drives the slicer panel without a display. The fixture builds a one-file data tree, and each
 * test compares every slice definition the panel sends, byte for byte, with one encoded from
 * expected fields. Control state is set through MutableControls() and then the matching handler is
 * called, as the dialog would. Naming is asynchronous: the panel hands a proposed name and a
 * completion to the fixture, which keeps both so a test can answer later or cancel with null. Back
 * messages are fed straight to the panel's handlers, and Sent() drains what went out.
 */
#include "riri3z/panels/slicerpanel.h"
#include "tests/riri3z/panels/linkcapture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// One expected definition: action, axis, kind, position, reset, U, V, pitch, yaw.
struct Def {
  int32_t action, axis, kind;
  double position;
  int32_t reset, u, v;
  double pitch, yaw;
  // Left empty for the preview records, and set for those that carry a name given through done_.
  std::string name = "";
};

class SlicerTest : public LinkCapture {
protected:
  void SetUp() override {
    LinkCapture::SetUp();
    // One file, then class id 5 and data set id 9. These match the class and scheme ids that
    // ExpectDefs assumes by default.
    files_.Add("f", 0);
    files_.Select(0);
    files_.ClassesListAt(0)->Add("k", 5);
    files_.ClassesListAt(0)->Select(5);
    files_.ClassesListAt(0)->DataSetListAt(0)->AddDataSet("grid", 9, 1);
    files_.ClassesListAt(0)->DataSetListAt(0)->Select(9);
    // The naming callback only records the proposal and keeps the completion. Nothing is named
    // until a test calls done_.
    slicer_ = std::make_unique<SlicerPanel_c>(
        [this] { return &files_; },
        [this](const std::string& p, std::function<void(const std::string*)> done) {
          proposals_.push_back(p);
          done_ = std::move(done);
        });
    // Drops whatever setup sent, so each test starts with no records.
    Sent();
  }
  // The records these definitions make, byte for byte.
  void ExpectDefs(const std::vector<Def>& defs, int32_t classId = 5, int32_t schemeId = 9) {
    std::vector<std::pair<int32_t, std::vector<LinkArg>>> rows;
    // keep owns the encoded bytes that each LinkBytes points into. When keep grows, its inner
    // vectors are moved with their buffers, so those pointers stay good until the comparison.
    std::vector<std::vector<uint8_t>> keep;
    for (const Def& d : defs) {
      SliceDefinitionWords w;
      w.action = d.action;
      w.plane.axis = d.axis;
      w.plane.kind = d.kind;
      w.plane.position = d.position;
      w.plane.reset = d.reset;
      w.plane.cellsU = d.u;
      w.plane.cellsV = d.v;
      w.plane.pitch = d.pitch;
      w.plane.yaw = d.yaw;
      keep.emplace_back(kSliceDefinitionBytes);
      EncodeSliceDefinition(w, keep.back().data());
      // Each definition goes out as a create-object record: name, 4, class id, scheme id, then the
      // encoded definition bytes.
      rows.push_back({MSG_CREATE_OBJECT,
                      {d.name, 4, classId, schemeId, LinkBytes{keep.back().data(), keep.back().size()}}});
    }
    std::vector<MessageRecord> got = Sent();
    for (size_t i = 0; i < got.size() && i < defs.size(); ++i) {
      // The sent record is decoded only to label a failure with readable fields.
      SliceDefinitionWords w = DecodeSliceDefinition(got[i].Payload() + kSliceDefinitionPayloadOffset);
      SCOPED_TRACE("record " + std::to_string(i) + ": action " + std::to_string(w.action) + " axis " +
                   std::to_string(w.plane.axis) + " kind " + std::to_string(w.plane.kind) + " position " +
                   std::to_string(w.plane.position) + " reset " + std::to_string(w.plane.reset) + " cells " +
                   std::to_string(w.plane.cellsU) + "x" + std::to_string(w.plane.cellsV) + " pitch " +
                   std::to_string(w.plane.pitch) + " yaw " + std::to_string(w.plane.yaw) + " name '" +
                   got[i].Text(0, 256) + "'");
      ExpectSame({got[i]}, Expect({rows[i]}));
    }
    // The size is checked after the pairwise loop, so an extra or a missing record fails too.
    EXPECT_EQ(got.size(), defs.size());
  }
  FileList_c files_;
  std::unique_ptr<SlicerPanel_c> slicer_;
  std::vector<std::string> proposals_;
  std::function<void(const std::string*)> done_;
};

TEST_F(SlicerTest, OpenSendsARedrawThenTheMiddleLevelSlice) {
  slicer_->Open(4, 5, 9);
  // Open sends action 3 with reset set, then action 5, both on axis 2, kind 3, 60 by 60 cells.
  ExpectDefs({{3, 2, 3, 0, 1, 60, 60, 0, 0}, {5, 2, 3, 0, 0, 60, 60, 0, 0}});
  EXPECT_TRUE(slicer_->Controls().shown);
  EXPECT_FALSE(slicer_->Controls().dialsShown);
}

TEST_F(SlicerTest, ScrollValuesMoveThePlane) {
  slicer_->Open(4, 5, 9);
  Sent();
  const std::pair<int, int> rows[] = {{0, -500}, {4999, -1}, {5000, 0}, {5009, 0}, {10000, 500}};
  for (auto r : rows) {
    slicer_->MutableControls().scroll = r.first;
    slicer_->ScrollMoved();
    // This uses the same floor-by-10 map as SlicerPosition, so 4999 sends -1 and 5009 still sends
    // 0.
    ExpectDefs({{5, 2, 3, static_cast<double>(r.second), 0, 60, 60, 0, 0}});
  }
}

TEST_F(SlicerTest, OrientationModesDialsAndValues) {
  slicer_->Open(4, 5, 9);
  Sent();
  // XZ puts the plane on axis 1 with pitch 1.570 and sends the definition twice. The control shows
  // that pitch in thousandths, as 1570.
  slicer_->OrientationPressed(1); // XZ
  ExpectDefs({{5, 1, 3, 0, 0, 60, 60, 1.570, 0}, {5, 1, 3, 0, 0, 60, 60, 1.570, 0}});
  EXPECT_EQ(slicer_->Controls().pitch, 1570);
  slicer_->OrientationPressed(0); // YZ
  ExpectDefs({{5, 0, 3, 0, 0, 60, 60, 0, 1.570}, {5, 0, 3, 0, 0, 60, 60, 0, 1.570}});
  slicer_->OrientationPressed(2); // XY
  // XY brings back the reset-and-preview pair that Open sends.
  ExpectDefs({{3, 2, 3, 0, 1, 60, 60, 0, 0}, {5, 2, 3, 0, 0, 60, 60, 0, 0}});
  slicer_->MutableControls().checked[SlicerControls::kArbitrary] = true;
  // Arbitrary sets kind 4, shows the dials and enables the cell counts.
  slicer_->ModeChecked(SlicerControls::kArbitrary);
  EXPECT_TRUE(slicer_->Controls().dialsShown);
  EXPECT_TRUE(slicer_->Controls().cellsEnabled);
  ExpectDefs({{3, 2, 4, 0, 1, 60, 60, 0, 0}, {5, 2, 4, 0, 0, 60, 60, 0, 0}});
  slicer_->MutableControls().pitch = 785;
  // A dial turn sends axis 3 with pitch 785 / 1000 = 0.785 and greys the value entry.
  slicer_->DialTurned();
  EXPECT_FALSE(slicer_->Controls().valueEnabled);
  ExpectDefs({{5, 3, 4, 0, 0, 60, 60, 0.785, 0}});
  // IJK clicked while Arbitrary is still checked: the reset reads kind 4.
  slicer_->MutableControls().checked[SlicerControls::kIjk] = true;
  slicer_->ModeChecked(SlicerControls::kIjk);
  EXPECT_TRUE(slicer_->Controls().valueEnabled);
  EXPECT_FALSE(slicer_->Controls().dialsShown);
  EXPECT_FALSE(slicer_->Controls().checked[SlicerControls::kArbitrary]);
  ExpectDefs({{3, 2, 4, 0, 1, 60, 60, 0, 0}, {5, 2, 2, 0, 0, 60, 60, 0, 0}});
  slicer_->MutableControls().valueText = " 12.5";
  // A typed value goes out as action 6 with that position, and its leading blank is passed over.
  slicer_->ValueEntered();
  ExpectDefs({{6, 2, 2, 12.5, 0, 60, 60, 0, 0}});
}

TEST_F(SlicerTest, CellCountsAreHeldAndShown) {
  slicer_->Open(4, 5, 9);
  slicer_->MutableControls().checked[SlicerControls::kArbitrary] = true;
  slicer_->ModeChecked(SlicerControls::kArbitrary);
  Sent();
  const struct {
    const char* u;
    const char* v;
    int32_t cu, cv;
  } rows[] = {{"0", "1", 2, 2}, {"-4", "1000000000", 2, 1000}, {"75", "abc", 75, 2}};
  for (const auto& r : rows) {
    slicer_->MutableControls().cellsU = r.u;
    slicer_->MutableControls().cellsV = r.v;
    slicer_->CellsChanged();
    ExpectDefs({{5, 2, 4, 0, 0, r.cu, r.cv, 0, 0}});
    EXPECT_EQ(slicer_->Controls().cellsU, std::to_string(r.cu));
    EXPECT_EQ(slicer_->Controls().cellsV, std::to_string(r.cv));
  }
}

TEST_F(SlicerTest, ApplyWithANameBuildsAndKeepsThePreviewOkCloses) {
  slicer_->Open(4, 5, 9);
  Sent();
  // Apply proposes a name, Slice 1 first. Answering sends an unnamed cancel, then set, queue and
  // build under the name, then an unnamed preview again.
  slicer_->Apply();
  ASSERT_EQ(proposals_, std::vector<std::string>{"Slice 1"});
  std::string name = "my slice";
  done_(&name);
  Def cancel{1, 2, 3, 0, 0, 60, 60, 0, 0};
  Def set{5, 2, 3, 0, 0, 60, 60, 0, 0, name};
  Def queue{4, 2, 3, 0, 0, 60, 60, 0, 0, name};
  Def build{2, 2, 3, 0, 0, 60, 60, 0, 0, name};
  ExpectDefs({cancel, set, queue, build, {5, 2, 3, 0, 0, 60, 60, 0, 0}});
  EXPECT_TRUE(slicer_->Controls().shown);
  // Cancelled name: back to previewing.
  slicer_->Apply();
  // A null answer sends only the cancel and the preview.
  done_(nullptr);
  ExpectDefs({cancel, {5, 2, 3, 0, 0, 60, 60, 0, 0}});
  // Ok and a name: build, then close (cancel, no more sending).
  slicer_->Ok();
  // The proposal number counts every Apply, the cancelled one included, so this is the third.
  EXPECT_EQ(proposals_.back(), "Slice 3");
  std::string second = "second";
  done_(&second);
  Def cancelNamed{1, 2, 3, 0, 0, 60, 60, 0, 0, second};
  ExpectDefs({cancel,
              {5, 2, 3, 0, 0, 60, 60, 0, 0, second},
              {4, 2, 3, 0, 0, 60, 60, 0, 0, second},
              {2, 2, 3, 0, 0, 60, 60, 0, 0, second},
              cancelNamed});
  EXPECT_FALSE(slicer_->Controls().shown);
  EXPECT_FALSE(slicer_->Sending());
  // Once closed and no longer sending, a scroll move sends nothing.
  slicer_->ScrollMoved();
  EXPECT_TRUE(Sent().empty());
}

// A station data set chosen in the data tree while the slicer is open
// leaves it on its grid (vuvuDOD keeps the plane there: a request for the
// stations would be refused); another grid chosen is followed, and it is
// that grid whose going closes the slicer.
TEST_F(SlicerTest, TheSlicerFollowsGridsChosenAndKeepsItsGridOtherwise) {
  DataSetList_c* sets = files_.ClassesListAt(0)->DataSetListAt(0);
  sets->AddDataSet("stations", 10, 2);
  sets->AddDataSet("grid 2", 12, 1);
  slicer_->Open(4, 5, 9);
  Sent();
  // Scroll 0 gives position -500.
  const Def moved{5, 2, 3, -500, 0, 60, 60, 0, 0};
  sets->Select(10);
  Sent(); // the data tree tells vuvuDOD its choice
  slicer_->MutableControls().scroll = 0;
  slicer_->ScrollMoved();
  // With the station set chosen, the records still carry scheme 9.
  ExpectDefs({moved}, 5, 9);
  // The station set going leaves the slicer open.
  slicer_->DataSetGone(10);
  EXPECT_TRUE(slicer_->Controls().shown);
  sets->Select(12);
  Sent(); // the data tree tells vuvuDOD its choice
  slicer_->ScrollMoved();
  // Grid 2 is followed, so the scheme becomes 12.
  ExpectDefs({moved}, 5, 12);
  sets->Select(10);
  Sent(); // the data tree tells vuvuDOD its choice
  slicer_->ScrollMoved();
  ExpectDefs({moved}, 5, 12);
  // The earlier grid 9 going changes nothing. Only grid 12, the one followed, closes the panel.
  slicer_->DataSetGone(9);
  EXPECT_TRUE(slicer_->Controls().shown);
  slicer_->DataSetGone(12);
  EXPECT_FALSE(slicer_->Controls().shown);
}

TEST_F(SlicerTest, BackMessagesMoveTheControlsWithoutSending) {
  slicer_->Open(4, 5, 9);
  Sent();
  // Type 1 moves the plane to axis 1, position 250, and sets the scroll to 250 * 10 + 5000 = 7500.
  slicer_->OnSliceAdded(Back(BACK_SLICE_ADDED, {1, 1, 250}));
  EXPECT_EQ(slicer_->Controls().scroll, 7500);
  EXPECT_EQ(slicer_->Definition().plane.position, 250);
  EXPECT_EQ(slicer_->Definition().plane.axis, 1);
  // Type 2 writes the value with six decimals, and the definition's action reads 6.
  slicer_->OnSliceAdded(Back(BACK_SLICE_ADDED, {2, 2, 3.5f}));
  EXPECT_EQ(slicer_->Controls().valueText, "3.500000");
  EXPECT_EQ(slicer_->Definition().action, 6);
  EXPECT_TRUE(Sent().empty());
  // Back messages send nothing and leave the panel sending.
  EXPECT_TRUE(slicer_->Sending());
  // A status of all zeros greys every mode button.
  slicer_->OnSliceStatus(Back(BACK_SLICE_STATUS, {0, 0, 0}));
  for (bool e : slicer_->Controls().modeEnabled) EXPECT_FALSE(e);
  // The messages are cleared first, so the unknown type 7 yields the only message recorded.
  twstubs::ClearMessages();
  MessageRecord odd;
  odd.SetType(BACK_SLICE_ADDED);
  odd.PutI32(0, 7);
  slicer_->OnSliceAdded(odd);
  ASSERT_EQ(twstubs::Messages().size(), 1u);
  EXPECT_EQ(twstubs::Messages()[0].text, "Error:  Unknown slice status type");
}

} // namespace
