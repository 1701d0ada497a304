// The settings values, the tool palette and the annotation state against a
// captured link.
#include "riri3z/app/apputil.h"
#include "riri3z/panels/annotation.h"
#include "riri3z/panels/settings.h"
#include "riri3z/panels/toolpalette.h"
#include "tests/riri3z/panels/linkcapture.h"

#include <cstring>
#include <memory>

namespace {

class SettingsTest : public LinkCapture {};

TEST_F(SettingsTest, SpeedAndStretch) {
  SpeedSetting_c speed;
  EXPECT_EQ(speed.Text(), " 5 ");
  speed.Apply("4");
  speed.Apply("0");
  speed.Apply("abc"); // unreadable: the kept speed is sent again
  speed.Apply("");
  speed.Set(-2);
  ExpectSame(Sent(), Expect({{MSG_FRAME_INTERVAL, {0.25}},
                             {MSG_FRAME_INTERVAL, {0.0}},
                             {MSG_FRAME_INTERVAL, {0.0}},
                             {MSG_FRAME_INTERVAL, {0.0}},
                             {MSG_FRAME_INTERVAL, {-0.5}}}));
  StretchSetting_c stretch;
  EXPECT_EQ(stretch.Text(), " 1 ");
  stretch.Apply("abc");
  stretch.Apply("");
  EXPECT_TRUE(Sent().empty());
  stretch.Apply(" 2.5 ");
  EXPECT_EQ(stretch.Text(), " 2.5 ");
  ExpectSame(Sent(), Expect({{MSG_Z_STRETCH, {2.5}}}));
}

TEST_F(SettingsTest, BarsHoldTheirRangesAndLabelsDoNotSend) {
  LineWidthSetting_c width;
  DigitsSetting_c digits;
  EXPECT_EQ(width.Value(), 1);
  EXPECT_EQ(digits.Value(), 4);
  EXPECT_EQ(width.Label(5), "Graphics Line Width = 5 ");
  EXPECT_EQ(width.Label(11), "Graphics Line Width = 10 ");
  EXPECT_EQ(digits.Label(0), "Significant Digits: 1 ");
  EXPECT_TRUE(Sent().empty());
  width.Apply(5);
  width.Apply(0);
  digits.Apply(13);
  digits.OnSigDigits(Back(BACK_SIG_DIGITS, {7}));
  EXPECT_EQ(digits.Value(), 7);
  ExpectSame(Sent(), Expect({{MSG_LINE_WIDTH, {5}}, {MSG_LINE_WIDTH, {1}}, {MSG_SIG_DIGITS, {12, 0}}}));
}

TEST_F(SettingsTest, FrameJumpInTheDisplayZone) {
  SetDisplayZone(0, nullptr);
  FrameTexts t = ApplyFrame("7/4/96", "13:05:07");
  ExpectSame(Sent(), Expect({{MSG_FRAME, {5, 836485507.0}}}));
  EXPECT_EQ(t.date, "07/04/1996");
  EXPECT_EQ(t.time, "13:05:7.00");
  SetDisplayZone(0, "EST5");
  ApplyFrame("7/4/96", "13:05:07");
  std::vector<MessageRecord> got = Sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].F64(4), 836485507.0 - 5 * 3600);
  EXPECT_EQ(FrameTextsFor(0).date, "01/01/1970");
  ResetDisplayZone();
}

// A date or time that is not one gets a box and no jump.
TEST_F(SettingsTest, AnInvalidFrameTimeGetsABoxAndChangesNothing) {
  for (auto [date, time] : std::vector<std::pair<std::string, std::string>>{
           {"13/45/2026", "00:00:00"}, {"garbage", "00:00:00"}, {"7/4/96", "25:00:00"}}) {
    SCOPED_TRACE(date + " " + time);
    twstubs::ClearMessages();
    FrameTexts t = ApplyFrame(date, time);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(t.date, date);
    EXPECT_EQ(t.time, time);
    ASSERT_EQ(twstubs::Messages().size(), 1u);
    EXPECT_EQ(twstubs::Messages()[0].text, "Invalid date or time '" + date + " " + time +
                                               "'\nDate as month/day/year, time as hour:minute:second");
  }
}

// A BACK_LOCATION record put together field by field.
MessageRecord Location(int32_t id, float x, float y, const std::string& xUnits, const std::string& yUnits) {
  MessageRecord r;
  r.SetType(BACK_LOCATION);
  r.PutI32(0, id);
  r.PutF32(4, x);
  r.PutF32(8, y);
  r.PutBytes(16, xUnits.data(), xUnits.size());
  r.PutBytes(272, yUnits.data(), yUnits.size());
  return r;
}

class ToolkitTest : public LinkCapture {
protected:
  void SetUp() override {
    LinkCapture::SetUp();
    ForgetToolTakeBacks();
    twstubs::SetCatalogue(riri3ZCatalogue);
    twstubs::SetProgramName("riri3Z");
    palette_ = std::make_unique<ToolPalette_c>([this](bool on) { timer_.push_back(on); },
                                               [this](const LocationTexts& t) { shown_.push_back(t); });
  }
  void TearDown() override {
    twstubs::SetCatalogue(vuvuDODCatalogue);
    twstubs::SetProgramName("vuvuDOD");
    LinkCapture::TearDown();
  }
  MessageRecord ToolCreate(const char* name, int32_t type, const char* cursor) {
    uint8_t c[256] = {};
    std::memcpy(c, cursor, std::strlen(cursor));
    return Expect({{MSG_TOOL_CREATE, {name, type, LinkBytes{c, 256}}}})[0];
  }
  std::unique_ptr<ToolPalette_c> palette_;
  std::vector<bool> timer_;
  std::vector<LocationTexts> shown_;
};

TEST_F(ToolkitTest, FourToolsCreatedIdsByNameAndStartUpSelectionWaits) {
  ExpectSame(Sent(), {ToolCreate("Center Tool", 1, "1000"), ToolCreate("Annotate Tool", 0, "1010"),
                      ToolCreate("ColorBar Tool", 2, "1020"), ToolCreate("Location Tool", 4, "1030")});
  EXPECT_EQ(palette_->SelectToolByName("Center Tool"), 1);
  EXPECT_EQ(timer_, std::vector<bool>{true});
  palette_->RetryTick();
  EXPECT_TRUE(Sent().empty());
  palette_->OnToolAdded(Back(BACK_TOOL_ADDED, {"Center Tool", 11}));
  palette_->RetryTick();
  EXPECT_EQ(timer_, (std::vector<bool>{true, false}));
  ExpectSame(Sent(), Expect({{MSG_TOOL_SELECT, {11}}}));
  EXPECT_EQ(palette_->CurrentTool(), 11);
  // A click on a tool whose id is unknown sends -1; exactly one highlighted.
  palette_->SelectExclusive(1);
  palette_->OnToolAdded(Back(BACK_TOOL_ADDED, {"Annotate Tool", 12}));
  palette_->OnToolAdded(Back(BACK_TOOL_ADDED, {"Annotate Tool", 16})); // the first match again
  palette_->SelectExclusive(1);
  ExpectSame(Sent(), Expect({{MSG_TOOL_SELECT, {-1}}, {MSG_TOOL_SELECT, {16}}}));
  int lit = 0;
  for (const auto& t : palette_->Tools()) lit += t->hilite;
  EXPECT_EQ(lit, 1);
  EXPECT_TRUE(palette_->Tools()[1]->hilite);
  // The palette goes: the tools with ids at once, the other two as their
  // ids come; an answer no tool waits for is left alone.
  palette_.reset();
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {11}}, {MSG_TOOL_DESTROY, {16}}}));
  EXPECT_TRUE(TakeBackToolAdded(Back(BACK_TOOL_ADDED, {"ColorBar Tool", 13})));
  EXPECT_TRUE(TakeBackToolAdded(Back(BACK_TOOL_ADDED, {"Location Tool", 14})));
  EXPECT_FALSE(TakeBackToolAdded(Back(BACK_TOOL_ADDED, {"Location Tool", 17})));
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {13}}, {MSG_TOOL_DESTROY, {14}}}));
  EXPECT_EQ(ToolsAwaitingTakeBack(), 0u);
}

// vuvuDOD made no tool of a creation it refused (no memory) and never
// answers it. The answers to the creations after it show that none will
// come: the start-up selection stops waiting, a tool of the same name made
// later takes its own answer, and when the palette goes nothing waits for
// the refused tool's id, so a new palette's tool of that name keeps its own.
TEST_F(ToolkitTest, ARefusedCreationWaitsForNoAnswerAndTakesNoLaterOne) {
  Sent();
  const char* names[4] = {"Center Tool", "Annotate Tool", "ColorBar Tool", "Location Tool"};
  EXPECT_EQ(palette_->SelectToolByName("Center Tool"), 1);
  EXPECT_EQ(timer_, std::vector<bool>{true});
  for (int i = 1; i < 4; ++i) palette_->OnToolAdded(Back(BACK_TOOL_ADDED, {names[i], 11 + i}));
  palette_->RetryTick();
  EXPECT_EQ(timer_, (std::vector<bool>{true, false}));
  EXPECT_TRUE(Sent().empty());
  const int32_t again = palette_->AddTool(ToolTable()[0]);
  Sent();
  palette_->OnToolAdded(Back(BACK_TOOL_ADDED, {"Center Tool", 15}));
  EXPECT_EQ(palette_->Tools()[0]->vuvudodId, -1);
  EXPECT_EQ(palette_->Tools()[palette_->IndexOf(again)]->vuvudodId, 15);
  palette_.reset();
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {12}},
                             {MSG_TOOL_DESTROY, {13}},
                             {MSG_TOOL_DESTROY, {14}},
                             {MSG_TOOL_DESTROY, {15}}}));
  EXPECT_EQ(ToolsAwaitingTakeBack(), 0u);
  ToolPalette_c second(nullptr, nullptr);
  Sent();
  for (int i = 0; i < 4; ++i) second.OnToolAdded(Back(BACK_TOOL_ADDED, {names[i], 20 + i}));
  EXPECT_TRUE(Sent().empty());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(second.Tools()[i]->vuvudodId, 20 + i);
}

// The palette goes before vuvuDOD answers, and vuvuDOD refused one of its
// creations: that tool's take-back ends with the answer to a later creation,
// and a new palette's tool of that name takes its own answer.
TEST_F(ToolkitTest, ATakeBackOfARefusedCreationEndsWithALaterAnswer) {
  Sent();
  palette_.reset();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(ToolsAwaitingTakeBack(), 4u);
  EXPECT_TRUE(TakeBackToolAdded(Back(BACK_TOOL_ADDED, {"Center Tool", 11})));
  EXPECT_TRUE(TakeBackToolAdded(Back(BACK_TOOL_ADDED, {"ColorBar Tool", 13}))); // no Annotate Tool
  EXPECT_EQ(ToolsAwaitingTakeBack(), 1u);
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {11}}, {MSG_TOOL_DESTROY, {13}}}));
  ToolPalette_c second(nullptr, nullptr);
  Sent();
  second.OnToolAdded(Back(BACK_TOOL_ADDED, {"Location Tool", 14}));
  const char* names[4] = {"Center Tool", "Annotate Tool", "ColorBar Tool", "Location Tool"};
  for (int i = 0; i < 4; ++i) second.OnToolAdded(Back(BACK_TOOL_ADDED, {names[i], 20 + i}));
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {14}}}));
  EXPECT_EQ(ToolsAwaitingTakeBack(), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(second.Tools()[i]->vuvudodId, 20 + i);
}

// Tools taken back before vuvuDOD named them are destroyed by the ids it
// gives them: a palette that went before any answer, and a new palette
// whose own tools take the answers that come after those of the first.
TEST_F(ToolkitTest, ToolsTakenBackBeforeTheirIdsAreDestroyedByThem) {
  Sent();
  EXPECT_EQ(palette_->RemoveTool(2), 1); // Annotate Tool, no id yet
  EXPECT_TRUE(Sent().empty());
  palette_.reset();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(ToolsAwaitingTakeBack(), 4u);
  ToolPalette_c second(nullptr, nullptr);
  EXPECT_EQ(Types(Sent()), std::vector<int32_t>(4, MSG_TOOL_CREATE));
  // The answers in the order of the creations: first the four taken back,
  // then the second palette's.
  const char* names[4] = {"Center Tool", "Annotate Tool", "ColorBar Tool", "Location Tool"};
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 4; ++i) second.OnToolAdded(Back(BACK_TOOL_ADDED, {names[i], 20 + 10 * round + i}));
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {20}},
                             {MSG_TOOL_DESTROY, {21}},
                             {MSG_TOOL_DESTROY, {22}},
                             {MSG_TOOL_DESTROY, {23}}}));
  EXPECT_EQ(ToolsAwaitingTakeBack(), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(second.Tools()[i]->vuvudodId, 30 + i);
  // A tool removed while its id is still to come; the one made before it
  // of the same name has its id.
  ToolEntry probe{"Probe Tool", 5, "1040", 1, false};
  int32_t first = second.AddTool(probe), later = second.AddTool(probe);
  Sent();
  second.OnToolAdded(Back(BACK_TOOL_ADDED, {"Probe Tool", 40}));
  EXPECT_EQ(second.RemoveTool(later), 1);
  EXPECT_TRUE(Sent().empty());
  second.OnToolAdded(Back(BACK_TOOL_ADDED, {"Probe Tool", 41}));
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {41}}}));
  EXPECT_EQ(second.Tools()[second.IndexOf(first)]->vuvudodId, 40);
}

// Tools by local id (1..4 in table order): removing the current one makes
// the first tool left current; a removed tool is destroyed in vuvuDOD once.
TEST_F(ToolkitTest, RemoveAndEnableToolsByLocalId) {
  Sent();
  const int32_t ids[4] = {11, 12, 13, 14};
  const char* names[4] = {"Center Tool", "Annotate Tool", "ColorBar Tool", "Location Tool"};
  for (int i = 0; i < 4; ++i) palette_->OnToolAdded(Back(BACK_TOOL_ADDED, {names[i], ids[i]}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(palette_->Tools()[i]->localId, i + 1);

  EXPECT_EQ(palette_->SetToolEnabled(3, 0), 1);
  EXPECT_FALSE(palette_->Tools()[2]->enabled);
  EXPECT_EQ(palette_->SetToolEnabled(3, 1), 1);
  EXPECT_TRUE(palette_->Tools()[2]->enabled);
  EXPECT_EQ(palette_->SetToolEnabled(9, 0), 0);
  EXPECT_TRUE(Sent().empty());

  palette_->SelectExclusive(0);          // Center Tool current
  EXPECT_EQ(palette_->RemoveTool(2), 1); // not the current one
  ExpectSame(Sent(), Expect({{MSG_TOOL_SELECT, {11}}, {MSG_TOOL_DESTROY, {12}}}));
  EXPECT_EQ(palette_->CurrentTool(), 11);
  EXPECT_EQ(palette_->IndexOf(2), -1);
  EXPECT_EQ(palette_->IndexOf(4), 2);

  // The current tool, first in the array: the next tool left takes over.
  EXPECT_EQ(palette_->RemoveTool(1), 1);
  ExpectSame(Sent(), Expect({{MSG_TOOL_SELECT, {13}}, {MSG_TOOL_DESTROY, {11}}}));
  EXPECT_EQ(palette_->CurrentTool(), 13);
  EXPECT_TRUE(palette_->Tools()[0]->hilite);
  EXPECT_EQ(palette_->RemoveTool(1), 0);
  EXPECT_TRUE(Sent().empty());

  // The start-up selection waits for a tool that is then removed: the
  // retry timer stops.
  const int32_t probe = palette_->AddTool(ToolEntry{"Probe Tool", 5, "1040", 1, false});
  Sent();
  EXPECT_EQ(palette_->SelectToolByName("Probe Tool"), 1);
  EXPECT_EQ(timer_, std::vector<bool>{true});
  EXPECT_EQ(palette_->RemoveTool(probe), 1);
  EXPECT_EQ(timer_, (std::vector<bool>{true, false}));
  palette_->RetryTick();
  EXPECT_TRUE(Sent().empty()); // destroyed when vuvuDOD names it
  palette_.reset();
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {13}}, {MSG_TOOL_DESTROY, {14}}}));
  EXPECT_TRUE(TakeBackToolAdded(Back(BACK_TOOL_ADDED, {"Probe Tool", 15})));
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {15}}}));
}

TEST_F(ToolkitTest, LocationResultsWithBoundedTexts) {
  palette_->OnToolAdded(Back(BACK_TOOL_ADDED, {"Center Tool", 1}));
  palette_->OnToolAdded(Back(BACK_TOOL_ADDED, {"Location Tool", 4}));
  twstubs::ClearMessages();
  // A full 256-byte x text: no terminator before the y text.
  std::string full(256, 'k');
  palette_->OnLocation(Location(4, 1.5f, -2.25f, full, "km"));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].xUnits, "X: " + full);
  EXPECT_EQ(shown_[0].yUnits, "Y: km");
  EXPECT_EQ(shown_[0].xLoc, "1.500000");
  EXPECT_EQ(shown_[0].yLoc, "-2.250000");
  palette_->OnLocation(Location(1, 0, 0, "", ""));
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(twstubs::Messages().empty());
  // A result of an id no tool has is told as riri3Z's message, on a line of
  // its own, and changes nothing else.
  Sent();
  palette_->OnLocation(Location(99, 0, 0, "", ""));
  palette_->OnLocation(Location(100000, 0, 0, "", ""));
  ASSERT_EQ(twstubs::Messages().size(), 2u);
  EXPECT_EQ(twstubs::Messages()[0].text, "riri3Z: Unable to find toggle 99\n");
  EXPECT_EQ(twstubs::Messages()[1].text, "riri3Z: Unable to find toggle 100000\n");
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(Sent().empty());
}

class AnnotationTest : public LinkCapture {};

TEST_F(AnnotationTest, ShowApplyOkDeleteAndDeleteAll) {
  Annotation_c a;
  a.OnAnnotation(Back(BACK_ANNOTATION, {1, 0, 120, 80, 5, ""}));
  EXPECT_TRUE(a.Fields().shown);
  EXPECT_EQ(a.Fields().scaleText, "Scale: 5");
  EXPECT_EQ(a.Fields().xText, "120");
  a.SizeMoved(12);
  EXPECT_EQ(a.Fields().scaleText, "Scale: 12");
  a.Apply("hello", " 130x", "-7");
  a.OnAnnotation(Back(BACK_ANNOTATION, {1, 42, 130, -7, 12, "hello"}));
  // Kind 2 of another item: nothing; of this one: stored, the bar stays.
  a.OnAnnotation(Back(BACK_ANNOTATION, {2, 41, 1, 1, 1, "other"}));
  EXPECT_EQ(a.Fields().x, 130);
  a.OnAnnotation(Back(BACK_ANNOTATION, {2, 42, 140, 60, 20, "hello"}));
  EXPECT_EQ(a.Fields().size, 20);
  EXPECT_EQ(a.Fields().scaleText, "Scale: 12");
  EXPECT_EQ(a.Fields().xText, "140");
  a.Ok("hello!", "150", "61");
  EXPECT_FALSE(a.Fields().shown);
  // Delete sends the stored x and y, not the typed ones.
  a.Delete("hello!");
  a.DeleteAll("hello!");
  ExpectSame(Sent(), Expect({{MSG_ANNOTATION, {2, 0, 130, -7, 12, "hello"}},
                             {MSG_ANNOTATION, {1, 42, 150, 61, 20, "hello!"}},
                             {MSG_ANNOTATION, {0, 42, 150, 61, 20, "hello!"}},
                             {MSG_ANNOTATION, {3, 42, 0, 0, 0, "hello!"}}}));
  EXPECT_EQ(ReadAnnotationInt("  -12abc"), -12);
  EXPECT_EQ(ReadAnnotationInt("abc"), 0);
  EXPECT_EQ(ReadAnnotationInt("99999999999999"), INT32_MAX);
}

} // namespace
