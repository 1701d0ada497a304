/*
 * Tests NameCheck_c, which asks vuvuDOD whether a name is free and hands the result to a callback.
 * Open shows the dialog with a proposed name and a callback. Each OkClicked sends MSG_CHECK_NAME
 * with the name cut to 255 characters and a new check number. Only the answer to the newest check
 * of the open request counts: a free answer calls the callback once and hides the dialog, and a
 * taken answer raises a level 3 box and keeps the request. Cancel answers with no name once, and
 * stale answers are dropped with a line in the message window.
 */
#include "riri3z/panels/namecheck.h"
#include "tests/riri3z/panels/linkcapture.h"

#include <string>
#include <vector>

namespace {

class NameCheckTest : public LinkCapture {
protected:
  NameCheck_c::Callback Recorder() {
    return [this](const std::string* n) { answers_.push_back(n ? *n : std::string("<none>")); };
  }
  NameCheck_c dialog_;
  std::vector<std::string> answers_;
};

TEST_F(NameCheckTest, AFreeNameIsHandedBackOnce) {
  dialog_.Open("Isosurface 1", Recorder());
  EXPECT_TRUE(dialog_.Shown());
  dialog_.OkClicked("Isosurface 1");
  // The first check is numbered 1, and the answer echoes that number as its last field.
  ExpectSame(Sent(), Expect({{MSG_CHECK_NAME, {"Isosurface 1", 1}}}));
  dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"Isosurface 1", 1, 1}));
  dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"Isosurface 1", 1, 1})); // a late answer
  // The repeated answer finds no open request, so the callback ran only once.
  EXPECT_EQ(answers_, std::vector<std::string>{"Isosurface 1"});
  EXPECT_FALSE(dialog_.Shown());
}

TEST_F(NameCheckTest, ATakenNameKeepsTheRequestAndCancelAnswersNone) {
  dialog_.Open("Slice 1", Recorder());
  dialog_.OkClicked("Slice 1");
  // Status 0 means the name is taken: a level 3 box is raised, and the request stays shown and
  // pending.
  dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"Slice 1", 0, 1}));
  ASSERT_EQ(twstubs::Messages().size(), 1u);
  EXPECT_EQ(twstubs::Messages()[0].text, "'Slice 1' is not a unique name.  Please try again.");
  EXPECT_EQ(twstubs::Messages()[0].level, 3);
  EXPECT_TRUE(dialog_.Shown());
  EXPECT_TRUE(dialog_.Pending());
  dialog_.CancelClicked();
  // The second Cancel finds no request and calls nothing.
  dialog_.CancelClicked();
  EXPECT_EQ(answers_, std::vector<std::string>{"<none>"});
}

TEST_F(NameCheckTest, LongNamesAreCutAndANewOpenReplacesTheRequest) {
  dialog_.Open("first", Recorder());
  // The new Open replaces the first request, and its callback is null, so the free answer only
  // hides the dialog.
  dialog_.Open("second", nullptr);
  dialog_.OkClicked(std::string(300, 'n'));
  std::vector<MessageRecord> got = Sent();
  ASSERT_EQ(got.size(), 1u);
  // The 300-character name arrives cut to 255 characters in a 256-byte text field.
  EXPECT_EQ(got[0].Text(0, 256), std::string(255, 'n'));
  dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"second", 1, 1}));
  EXPECT_TRUE(answers_.empty());
  EXPECT_FALSE(dialog_.Shown());
}

// Each OK numbers its check; only the answer to the newest check of the open
// request counts. Late answers are dropped with a line, never a box.
TEST_F(NameCheckTest, AnswersAreMatchedToTheirCheck) {
  // Dropped answers are lines in the message window; boxes are counted apart.
  auto dropped = [] {
    int n = 0;
    // Counts message-window lines, not popups, that report a dropped answer; boxes below counts
    // the popups.
    for (const twstubs::MessageCall& m : twstubs::Messages())
      n += !m.popup && m.text.find("Dropped a name check answer") != std::string::npos;
    return n;
  };
  auto boxes = [] {
    int n = 0;
    for (const twstubs::MessageCall& m : twstubs::Messages()) n += m.popup;
    return n;
  };
  {
    SCOPED_TRACE("a free answer to an earlier OK does not complete with the older name");
    dialog_.Open("Isosurface 1", Recorder());
    dialog_.OkClicked("old");
    dialog_.OkClicked("new");
    ExpectSame(Sent(), Expect({{MSG_CHECK_NAME, {"old", 1}}, {MSG_CHECK_NAME, {"new", 2}}}));
    // The answer to check 1 arrives while check 2 is the newest: it is dropped with a line, and
    // the request stays open.
    dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"old", 1, 1}));
    EXPECT_TRUE(answers_.empty());
    EXPECT_TRUE(dialog_.Shown());
    EXPECT_EQ(dropped(), 1);
    EXPECT_EQ(boxes(), 0);
    dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"new", 1, 2}));
    EXPECT_EQ(answers_, std::vector<std::string>{"new"});
    EXPECT_FALSE(dialog_.Shown());
  }
  answers_.clear();
  twstubs::ClearMessages();
  {
    SCOPED_TRACE("a taken answer after Cancel raises no box");
    dialog_.Open("Slice 2", Recorder());
    dialog_.OkClicked("Slice 2");
    dialog_.CancelClicked();
    dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"Slice 2", 0, 3}));
    EXPECT_EQ(dropped(), 1);
    EXPECT_EQ(boxes(), 0);
    EXPECT_EQ(answers_, std::vector<std::string>{"<none>"});
  }
  answers_.clear();
  twstubs::ClearMessages();
  {
    SCOPED_TRACE("an answer to the previous request does not reach the next one");
    dialog_.Open("Slice 3", Recorder());
    dialog_.OkClicked("Slice 3");
    dialog_.Open("Slice 4", Recorder());
    // Check 4 belonged to the Slice 3 request that the second Open replaced, so its answer is
    // dropped.
    dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"Slice 3", 1, 4}));
    EXPECT_TRUE(answers_.empty());
    dialog_.OkClicked("Slice 4");
    // The taken answer to the current check 5 raises the one box.
    dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"Slice 4", 0, 5}));
    EXPECT_EQ(boxes(), 1);
    // The check is answered: the same answer again is dropped.
    dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"Slice 4", 1, 5}));
    EXPECT_TRUE(answers_.empty());
    EXPECT_TRUE(dialog_.Shown());
    // Two drops so far: the answer to the Slice 3 request and the repeated answer to check 5.
    EXPECT_EQ(dropped(), 2);
  }
}

} // namespace
