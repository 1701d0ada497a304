// The scene behind the core's tables: its files, coordinate systems and
// render pass in the scene table, and the records it owns in the dispatch
// table, each field landing where its record puts it.
#include "vuvudod/scene/scenerecords.h"

#include "link/msgcatalog.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "tests/vuvudod/scene/objectfixture.h"
#include "vuvudod/core/dispatch.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/draw/colorblock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

using namespace scenetest;
using coretest::Msg;

namespace {

TEST(SceneRecords, TheSceneStandsBehindTheCoresTable) {
  coretest::Riri3zEnd riri3z;
  InstallScene();
  InstallScene(); // again: nothing changes
  const SceneTable_c& scene = SceneTable();
  // Read before the block is built, so the id the block draws shows as a rise.
  const int32_t before = UniqueId_c::PeekId();
  {
    ColorBlock block(10, 5);
    EXPECT_GE(UniqueId_c::PeekId(), before + 1); // the block took a named-item id
  }
  scene.openMapFile(3, "/maps/coast.map");
  EXPECT_EQ(scene.openFileCount(), 1);
  scene.makeCartesianSystem(100, 0, 100, 0, 10, 0);
  EXPECT_TRUE(HasConfiguredSystem());
  // The refused RAF load is not counted: only file 3 stays open, so the count is 0 after it is
  // unloaded below.
  EXPECT_THROW(scene.openRAFGridFile(4, "/data/run.raf"), AppAlertError_c);
  EXPECT_TRUE(scene.unloadFile(3));
  // Once file 3 goes, no configured system remains.
  EXPECT_FALSE(HasConfiguredSystem());
  EXPECT_EQ(scene.openFileCount(), 0);
  // A second unload of the same id returns false rather than throwing.
  EXPECT_FALSE(scene.unloadFile(3));
  // Resets the scene table and the record handlers so later tests in this binary start with
  // nothing installed.
  SceneTable() = SceneTable_c();
  ResetRecordHandlersForTest();
}

// Counts calls of the schemeSelected hook set in SetUp; it lives at namespace scope so the
// captureless hook can reach it, and it is zeroed in each SetUp.
int schemesSelected = 0;

class SceneRecordsTest : public ObjectFixture {
protected:
  // Installs the recording drawing layer and the scene before the fixture's own SetUp, and hooks
  // scheme selection so the follow-up to MSG_SELECT_SCHEME can be counted.
  void SetUp() override {
    recqgl::Install();
    InstallScene();
    schemesSelected = 0;
    SceneMakers().schemeSelected = [] { ++schemesSelected; };
    ObjectFixture::SetUp();
  }
  // The fixture's objects go first, then the global objects flag, data class and selection that
  // the cases change return to their defaults, and the scene table and handlers are emptied.
  void TearDown() override {
    ObjectFixture::TearDown();
    SetObjectsFlag(1);
    SetCurrentDataClass(-1);
    SelectionClear();
    SceneTable() = SceneTable_c();
    ResetRecordHandlersForTest();
  }
  // Dispatches the record; what follows it.
  int Deliver(const Msg& msg) {
    // Clears the recorded drawing calls first, so Count in the test sees only what this record
    // caused.
    recqgl::Clear();
    return DispatchRecord(msg.record);
  }
  // Built with the fixture, it swaps the scene makers for recording ones, and its destructor
  // restores default makers.
  RecordingMakers makers;
};

// Every field a record carries, each given a value of its own: a handler
// that took one field for another shows here.
TEST_F(SceneRecordsTest, EveryFieldLandsWhereItsRecordPutsIt) {
  // These are the results DispatchRecord may return; each redraw result must come with exactly one
  // GenEvent(9,0) call, which the loop checks.
  const int N = kThenNothing, R = kThenRedraw;
  const int32_t id = object->GetId();
  // Joins the variable names of the first and second operators with a comma; Str reads an unset
  // name as empty.
  auto names = [this] { return Str(first->GetVariableName()) + "," + Str(second->GetVariableName()); };
  // Each case builds its record, gives the dispatch result it expects, and supplies a probe that
  // renders the resulting state as text.
  struct Case {
    std::function<Msg()> msg;
    int then;
    std::function<std::string()> seen;
    std::string expected;
  } cases[] = {
      {[] { return Msg(MSG_SELECT_CLASS).Set("class id", 7); }, N,
       [] { return std::to_string(GetCurrentDataClass()) + "," + std::to_string(GetCurrentSchemeId()); },
       "7,-1"},
      {[] { return Msg(MSG_SELECT_SCALAR).Set("scalar name", "temp"); }, N,
       [] { return Str(GetCurrentScalarName()); }, "temp"},
      {[] { return Msg(MSG_SELECT_VECTOR).Set("vector name", "wind"); }, N,
       [] { return Str(GetCurrentVectorName()); }, "wind"},
      // The scheme, and then what the layers above follow it with.
      {[this] { return Msg(MSG_SELECT_SCHEME).Set("scheme id", grid2->GetId()); }, N,
       [this] {
         // The comparison prints 1 for true; schemesSelected at 1 shows that the hook ran exactly
         // once.
         return std::to_string(GetCurrentSchemeId() == grid2->GetId()) + "," +
                std::to_string(schemesSelected);
       },
       "1,1"},
      {[id] { return Msg(MSG_SET_OBJECT_SCHEME).Set("object type", 4).Set("object id", id).Set("w2", 3); }, R,
       [this] {
         // Expected "0,1": the object no longer uses all schemes, and the scheme it holds is
         // grid2's.
         return std::to_string(object->UsesAllSchemes()) + "," +
                std::to_string(object->GetSchemeId() == grid2->GetId());
       },
       "0,1"},
      {[id] {
         // Operator 2 takes the scalar selected by an earlier case, so the first name reads temp
         // and the second is still empty.
         return Msg(MSG_SET_OPERATOR_SCALAR).Set("object type", 4).Set("object id", id).Set("operator", 2);
       },
       R, names, "temp,"},
      {[id] {
         // Operator 10 takes the vector selected earlier, wind.
         return Msg(MSG_SET_OPERATOR_VECTOR).Set("object type", 4).Set("object id", id).Set("operator", 10);
       },
       R, names, "temp,wind"},
      {[id] {
         // Expected "01": the second operator is turned on and the first stays off.
         return Msg(MSG_ENABLE_OPERATOR)
             .Set("object type", 4)
             .Set("object id", id)
             .Set("operator", 10)
             .Set("on", 1);
       },
       R, [this] { return std::to_string(first->IsOn()) + std::to_string(second->IsOn()); }, "01"},
      {[] { return Msg(MSG_SELECT_OBJECT).Set("object type", 4).Set("object id", 5); }, N,
       [] { return std::to_string(SelectionType()) + ":" + std::to_string(SelectionIds().size()); }, "4:1"},
      {[] { return Msg(MSG_SELECT_OBJECT).Set("object type", 4).Set("object id", 5).Set("clear", 1); }, N,
       [] { return std::to_string(SelectionIds().size()); }, "0"},
      {[] { return Msg(MSG_OBJECTS_FLAG).Set("global range", 0); }, N,
       [this] { return std::to_string(DefaultObjectsFlag()) + std::to_string(object->GetObjectsFlag()); },
       "00"},
      {[] { return Msg(MSG_CHECK_NAME).Set("name", "obj").Set("echo", 77); }, N,
       [this] {
         // "obj" is the fixture object's own name, so free comes back 0, while the echo word
         // returns as it was sent.
         std::string text;
         for (const coretest::Back& b : riri3z.Receive())
           if (b.type == BACK_NAME_CHECKED)
             text +=
                 b.Text("name") + "," + std::to_string(b.I32("free")) + "," + std::to_string(b.I32("echo"));
         return text;
       },
       "obj,0,77"},
  };
  // Cases run in order and share state: the scalar and vector selected early feed the operator
  // cases that follow.
  for (Case& c : cases) {
    const Msg msg = c.msg();
    SCOPED_TRACE(FindSpec(LinkDir::ToVuvuDOD, msg.record.Type())->name);
    // Drains pending replies so each probe sees only the replies its own case produced.
    riri3z.Receive();
    EXPECT_EQ(Deliver(msg), c.then);
    EXPECT_EQ(recqgl::Count("GenEvent(9,0)"), c.then == R ? 1 : 0);
    EXPECT_EQ(c.seen(), c.expected);
  }
  // A removed object is gone with its name.
  riri3z.Receive();
  EXPECT_EQ(Deliver(Msg(MSG_REMOVE_OBJECT).Set("object type", 4).Set("object id", id)), R);
  // The dispatch destroyed the object, so the fixture's pointer gives it up without freeing it a
  // second time.
  object.release();
  EXPECT_THROW(FindObject(id), AppError_c);
  EXPECT_EQ(ONR_IsObjectNameFree("obj"), 1);
}

// The option words reach the operator as they stand in the record (a float
// keeps its bits); the query's reply echoes the four ids and is zero-filled
// around what the operator wrote.
TEST_F(SceneRecordsTest, OptionsTravelAsWordsAndRepliesAreZeroFilled) {
  // 52 bytes make 13 option words; the float fills word 0, and 0x7f is the low byte of word 12 on
  // a little-endian host.
  uint8_t options[52] = {};
  const float level = 2.5f;
  std::memcpy(options, &level, 4);
  options[48] = 0x7f;
  EXPECT_EQ(Deliver(Msg(MSG_SET_OPTIONS)
                        .Set("object type", 4)
                        .Set("object id", object->GetId())
                        .Set("operator", 10)
                        .Set("options", LinkBytes{options, sizeof options})),
            kThenRedraw);
  ASSERT_EQ(second->options.size(), 13u);
  float got;
  // Reads the word's bits back as a float; 2.5 comes back only if the word travelled without any
  // numeric conversion.
  std::memcpy(&got, &second->options[0], 4);
  EXPECT_EQ(got, 2.5f);
  EXPECT_EQ(second->options[12], 0x7fu);

  EXPECT_EQ(Deliver(Msg(MSG_QUERY)
                        .Set("object type", 4)
                        .Set("object id", object->GetId())
                        .Set("operator", 10)
                        .Set("request id", 77)),
            kThenNothing);
  const auto backs = riri3z.Receive();
  ASSERT_EQ(backs.size(), 1u);
  EXPECT_EQ(backs[0].type, BACK_QUERY_REPLY);
  const uint8_t* p = backs[0].record.Payload();
  // The first 16 bytes echo object type 4, the object id, operator 10 and request 77 as four int32
  // words.
  const int32_t echo[4] = {4, object->GetId(), 10, 77};
  EXPECT_EQ(std::memcmp(p, echo, 16), 0);
  // TestOperator::GetOptions writes 0xAB at byte 0 of its area and 0xCD at byte 842, so its area
  // starts at payload byte 16 and every byte in between must be zero.
  EXPECT_EQ(p[16], 0xAB);
  EXPECT_EQ(p[16 + 842], 0xCD);
  for (int n = 17; n < 16 + 842; ++n) ASSERT_EQ(p[n], 0) << n;
}

// MSG_CREATE_OBJECT goes by its object type to the maker of that type.
TEST_F(SceneRecordsTest, CreatedObjectsGoToTheMakersOfTheirTypes) {
  // Only types 0 and 4 are expected to reach a maker (isosurface and slice command); types 1, 3
  // and 7 record no call.
  for (int32_t type : {0, 4, 1, 3, 7}) {
    SCOPED_TRACE(type);
    makers.calls.clear();
    EXPECT_EQ(Deliver(Msg(MSG_CREATE_OBJECT).Set("name", "made").Set("object type", type).Set("class id", 2)),
              kThenNothing);
    const std::vector<std::string> expected = type == 0   ? std::vector<std::string>{"Isosurface"}
                                              : type == 4 ? std::vector<std::string>{"SliceCommand"}
                                                          : std::vector<std::string>{};
    EXPECT_EQ(makers.calls, expected);
    if (!expected.empty()) {
      // Reads the record the maker received as a creation header, to check that the name, type and
      // class id all reached it.
      const CreationRecord_c head = CreationRecord_c::Read(makers.records.back().data());
      EXPECT_EQ(head.name, "made");
      EXPECT_EQ(head.objectType, type);
      EXPECT_EQ(head.classId, 2);
    }
  }
}

} // namespace
