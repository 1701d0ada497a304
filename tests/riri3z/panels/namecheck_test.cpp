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
  ExpectSame(Sent(), Expect({{MSG_CHECK_NAME, {"Isosurface 1", 0}}}));
  dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"Isosurface 1", 1, 0}));
  dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"Isosurface 1", 1, 0})); // a late answer
  EXPECT_EQ(answers_, std::vector<std::string>{"Isosurface 1"});
  EXPECT_FALSE(dialog_.Shown());
}

TEST_F(NameCheckTest, ATakenNameKeepsTheRequestAndCancelAnswersNone) {
  dialog_.Open("Slice 1", Recorder());
  dialog_.OkClicked("Slice 1");
  dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"Slice 1", 0, 0}));
  ASSERT_EQ(twstubs::Messages().size(), 1u);
  EXPECT_EQ(twstubs::Messages()[0].text, "'Slice 1' is not a unique name.  Please try again.");
  EXPECT_EQ(twstubs::Messages()[0].level, 3);
  EXPECT_TRUE(dialog_.Shown());
  EXPECT_TRUE(dialog_.Pending());
  dialog_.CancelClicked();
  dialog_.CancelClicked();
  EXPECT_EQ(answers_, std::vector<std::string>{"<none>"});
}

TEST_F(NameCheckTest, LongNamesAreCutAndANewOpenReplacesTheRequest) {
  dialog_.Open("first", Recorder());
  dialog_.Open("second", nullptr);
  dialog_.OkClicked(std::string(300, 'n'));
  std::vector<MessageRecord> got = Sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Text(0, 256), std::string(255, 'n'));
  dialog_.OnNameChecked(Back(BACK_NAME_CHECKED, {"second", 1, 0}));
  EXPECT_TRUE(answers_.empty());
  EXPECT_FALSE(dialog_.Shown());
}

} // namespace
