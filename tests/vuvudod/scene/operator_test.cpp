/*
 * Tests scene operators on ObjectFixture's object: failures in plotting, switching on and picking,
 * unknown operators and objects, variables taken from the current selection, drawing over all
 * schemes, and the count of frame users. Operators are addressed by object id and type code (2 for
 * first, 10 for second) through SetOperatorState. What a test checks is read from twstubs'
 * messages and from the backs riri3z.Receive returns. Every test ends with its operators off, so
 * each grid's frame users return to 0.
 */
#include "tests/vuvudod/scene/objectfixture.h"
#include "vuvudod/core/failurestold.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace scenetest;

namespace {

using OperatorTest = ObjectFixture;

} // namespace

TEST_F(OperatorTest, AFailingOperatorIsSwitchedOffAndTheNextStillDraws) {
  struct Case {
    TestOperator::Failure failure;
    std::string causeLine; // a message that follows the code-75 report
  };
  const Case cases[] = {{TestOperator::kApp, "plot failed"}, {TestOperator::kClib, "twAssocArray"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.causeLine);
    // Both operators go on so PlotOperators reaches the second after the first fails.
    SetOperatorState(object->GetId(), 2, 1);
    SetOperatorState(object->GetId(), 10, 1);
    first->plotFailure = c.failure;
    log.clear();
    twstubs::ClearMessages();
    // Without this, each case after the first would not tell its failure again and its message
    // checks would fail.
    ForgetFailuresTold(); // each case a gesture of its own
    object->PlotOperators();
    EXPECT_EQ(first->IsOn(), 0);
    // Only the second operator draws, on grid1 (the object's scheme), with an empty second
    // argument.
    EXPECT_EQ(log, (std::vector<std::string>{"Plot Second Plot(" + std::to_string(grid1->GetId()) + ",)"}));
    const auto m = twstubs::Messages();
    // At least the popup, the cause and the disabling notice.
    ASSERT_GE(m.size(), 3u);
    EXPECT_TRUE(m[0].popup);
    EXPECT_NE(m[0].text.find("Unable to do 'Plot First' for object 'obj'"), std::string::npos);
    bool cause = false;
    for (const auto& line : m) cause = cause || line.text.find(c.causeLine) != std::string::npos;
    EXPECT_TRUE(cause);
    EXPECT_EQ(m.back().text, "vuvuDOD: Disabling Operator: Plot First \n\n");
    // The switch-off reaches riri3Z as BACK_OPERATOR_STATE with object type 4, operator 2, on 0
    // and -1 in both values.
    const auto backs = riri3z.Receive();
    bool state = false;
    for (const auto& b : backs) {
      if (b.type != BACK_OPERATOR_STATE) continue;
      state = true;
      EXPECT_EQ(b.I32("object type"), 4);
      EXPECT_EQ(b.I32("object id"), object->GetId());
      EXPECT_EQ(b.I32("operator"), 2);
      EXPECT_EQ(b.I32("on"), 0);
      EXPECT_EQ(b.I32("value"), -1);
      EXPECT_EQ(b.I32("value2"), -1);
    }
    EXPECT_TRUE(state);
    first->plotFailure = TestOperator::kNone;
    SetOperatorState(object->GetId(), 10, 0);
    // Once 10 is off, grid1 has no users, so the disabled operator gave its user back.
    EXPECT_EQ(grid1->GetFrames()->Users(), 0);
  }
}

TEST_F(OperatorTest, ASwitchOnThatFailsSaysWhyInOneBoxAndLeavesTheOperatorOff) {
  const struct {
    TestOperator::Failure failure;
    const char* reason;
  } cases[] = {{TestOperator::kApp, "activate failed"}, {TestOperator::kClib, "twString"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    first->activateFailure = c.failure;
    twstubs::ClearMessages();
    ForgetFailuresTold(); // each case a gesture of its own
    // A failed activation is reported, not thrown.
    EXPECT_NO_THROW(SetOperatorState(object->GetId(), 2, 1));
    EXPECT_EQ(first->IsOn(), 0);
    EXPECT_EQ(grid1->GetFrames()->Users(), 0);
    int popups = 0;
    for (const auto& m : twstubs::Messages()) {
      if (!m.popup) continue;
      ++popups;
      EXPECT_NE(m.text.find("Unable to do 'Plot First' for object 'obj'\n  "), std::string::npos) << m.text;
      EXPECT_NE(m.text.find(c.reason), std::string::npos) << m.text;
    }
    // Exactly one popup, holding both the heading and the indented reason.
    EXPECT_EQ(popups, 1);
    int off = 0;
    for (const auto& b : riri3z.Receive())
      if (b.type == BACK_OPERATOR_STATE && b.I32("operator") == 2 && b.I32("on") == 0) ++off;
    EXPECT_EQ(off, 1) << "riri3Z was not told the operator is off";
    first->activateFailure = TestOperator::kNone;
  }
  // With the failure cleared, the same switch-on succeeds.
  SetOperatorState(object->GetId(), 2, 1);
  EXPECT_EQ(first->IsOn(), 1);
  SetOperatorState(object->GetId(), 2, 0);
}

TEST_F(OperatorTest, APickingFailureLeavesTheOperatorOn) {
  SetOperatorState(object->GetId(), 2, 1);
  first->pickFailure = TestOperator::kApp;
  // A picking failure is reported but does not switch the operator off or send a state back.
  object->PickOperators();
  EXPECT_EQ(first->IsOn(), 1);
  const auto m = twstubs::Messages();
  ASSERT_GE(m.size(), 1u);
  EXPECT_NE(m[0].text.find("Unable to do 'Plot First' for object 'obj'"), std::string::npos);
  for (const auto& b : riri3z.Receive()) EXPECT_NE(b.type, BACK_OPERATOR_STATE);
  SetOperatorState(object->GetId(), 2, 0);
}

TEST_F(OperatorTest, UnknownOperatorsAndObjects) {
  try {
    SetOperatorState(object->GetId(), 13, 1);
    FAIL();
  } catch (const AppMsgError_c& e) {
    // Code 73 names the missing type code 13.
    EXPECT_EQ(e.GetCode(), 73);
    EXPECT_EQ(Str(e.GetMessage()), "Unable to find Operator with Id of 13");
  }
  // An unknown object id throws as well.
  EXPECT_THROW(SetOperatorState(-7, 2, 1), AppMsgError_c);
  EXPECT_EQ(first->IsOn(), 0);
  // FindOperatorById looks up the operator's own id, not its type code.
  EXPECT_EQ(&object->FindOperatorById(second->GetId()), second);
}

TEST_F(OperatorTest, VariablesFromTheCurrentSelection) {
  // With no current scalar name, the operator's variable name is empty.
  SetCurrentScalarName(nullptr);
  SetOperatorVariable(object->GetId(), 2, 0);
  EXPECT_EQ(Str(first->GetVariableName()), "");
  SetCurrentScalarName("T");
  SetCurrentVectorName("wind");
  SetOperatorVariable(object->GetId(), 2, 0);
  // With 0, operator 2 takes the current scalar; with 1, operator 10 takes the current vector.
  SetOperatorVariable(object->GetId(), 10, 1);
  EXPECT_EQ(Str(first->GetVariableName()), "T");
  EXPECT_EQ(Str(second->GetVariableName()), "wind");
}

TEST_F(OperatorTest, AllSchemesDrawInListOrderWhenTheyHaveAFrame) {
  object->AddSchemeId(grid2->GetId());
  // grid2 becomes a second scheme, and the object draws over every scheme in list order.
  object->SetAllSchemes();
  SetOperatorState(object->GetId(), 10, 1);
  // grid1's only frame is at 100 and grid2's at 200, so only grid1 draws.
  FrameGoTo(DataTime_c(100.0));
  log.clear();
  object->PlotOperators();
  // Only the first scheme has a frame at 100.
  EXPECT_EQ(log, (std::vector<std::string>{"Plot Second Plot(" + std::to_string(grid1->GetId()) + ",)"}));
  SetOperatorState(object->GetId(), 10, 0);
}

TEST_F(OperatorTest, FrameUsersStayBalancedAcrossSchemeChanges) {
  SetOperatorState(object->GetId(), 2, 1);
  EXPECT_EQ(grid1->GetFrames()->Users(), 1);
  // The object moves to grid2's scheme while operator 2 still holds grid1's user.
  SetCurrentSchemeId(grid2->GetId());
  SelectObjectScheme(object->GetId());
  // The switch-off returns the user to grid1, where it was taken, and takes none from grid2.
  SetOperatorState(object->GetId(), 2, 0);
  EXPECT_EQ(grid1->GetFrames()->Users(), 0);
  EXPECT_EQ(grid2->GetFrames()->Users(), 0);
  // Removing an object whose operator is on gives its user back.
  SetOperatorState(object->GetId(), 10, 1);
  EXPECT_EQ(grid2->GetFrames()->Users(), 1);
  // Destroying the object releases the user that operator 10 holds on grid2.
  object.reset();
  EXPECT_EQ(grid2->GetFrames()->Users(), 0);
  // Clears the current scheme so later tests start without one.
  SetCurrentSchemeId(-1);
}

// riri3Z switches an operator on at every press of its Set, also when it is
// on already: however often it is switched on, the operator holds one user
// of its scheme's frames, so the frames after on, on, off (and on, on, off,
// off) are those after on, off; also when the object's scheme changed in
// between, the first scheme's user goes back.
TEST_F(OperatorTest, SwitchedOnAgainItStillHoldsOneFrameUser) {
  struct Case {
    const char* name;
    std::vector<int> states;
    int users;
  };
  // For example, in "on on on off on" the repeated ons hold one user, off releases it and the last
  // on takes one again: 1.
  const Case cases[] = {{"on", {1}, 1},
                        {"on on", {1, 1}, 1},
                        {"on off", {1, 0}, 0},
                        {"on on off", {1, 1, 0}, 0},
                        {"on on off off", {1, 1, 0, 0}, 0},
                        {"on on on off on", {1, 1, 1, 0, 1}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int on : c.states) SetOperatorState(object->GetId(), 2, on);
    EXPECT_EQ(first->IsOn(), c.states.back());
    EXPECT_EQ(grid1->GetFrames()->Users(), c.users);
    EXPECT_EQ(grid2->GetFrames()->Users(), 0);
    // Each case ends off, so the next starts from zero users.
    SetOperatorState(object->GetId(), 2, 0);
    EXPECT_EQ(grid1->GetFrames()->Users(), 0);
  }
  SetOperatorState(object->GetId(), 2, 1);
  SetCurrentSchemeId(grid2->GetId());
  SelectObjectScheme(object->GetId());
  // Switching on again after the scheme change gives grid1's user back and takes one from grid2.
  SetOperatorState(object->GetId(), 2, 1);
  EXPECT_EQ(grid1->GetFrames()->Users(), 0);
  EXPECT_EQ(grid2->GetFrames()->Users(), 1);
  SetOperatorState(object->GetId(), 2, 0);
  EXPECT_EQ(grid1->GetFrames()->Users(), 0);
  EXPECT_EQ(grid2->GetFrames()->Users(), 0);
  SetCurrentSchemeId(-1);
}
