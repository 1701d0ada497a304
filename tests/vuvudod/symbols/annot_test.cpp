// Annotation items: the list's cursor rules through MSG_ANNOTATION, field
// expansion (checked against date(1) under a fixed zone), literal braces,
// the cut at the buffer, the box and the halo drawing.
#include "vuvudod/symbols/annot.h"

#include "imaging/palette.h"
#include "link/msgcatalog.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/symbols/colorbar_overlaykit.h"
#include "twClib/twctime.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/dispatch.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/draw/stext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

using namespace ptkit;

namespace {

// 1996-07-04 18:05:07 UTC, 13:05:07 in EST5.
constexpr double kInstant = 836503507.0;

void FixedClock(twCTime& clock) {
  clock.SetTimeZone(-5 * 3600); // local = GMT + offset
  clock.SetTimeGMT(kInstant);
}

std::string DateOracle(const char* format) {
  std::string command = "TZ=EST5 date -d @836503507 '+" + std::string(format) + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  char line[128] = "";
  if (!std::fgets(line, sizeof line, pipe)) line[0] = 0;
  pclose(pipe);
  std::string out = line;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class AnnotTest : public ::testing::Test {
protected:
  void SetUp() override {
    Install();
    overlaykit::Install();
    STResetStateForTest();
    LoadTestFont();
    ColorIndexReset();
    SetAnnoClock(FixedClock);
    AnnoList::Clear();
  }
  void TearDown() override {
    AnnoList::Clear();
    SceneTable() = SceneTable_c();
    ResetRecordHandlersForTest();
    SetAnnoClock(nullptr);
    STResetStateForTest();
    ColorIndexReset();
  }
  std::string Expanded(const char* raw, int capacity = kAnnoExpandCapacity) {
    AnnoItem item(1);
    item.SetText(raw);
    return item.Expand(capacity);
  }
};

TEST_F(AnnotTest, FieldsShowTheDisplayTimeAsDateTellsIt) {
  const std::string date = DateOracle("%m/%d/%Y");
  const std::string hm = DateOracle("%H:%M");
  const std::string sec = DateOracle("%-S");
  ASSERT_EQ(date, "07/04/1996"); // the oracle itself answers
  EXPECT_EQ(Expanded("Run {date} {time}"), "Run " + date + " " + hm + ":" + sec + ".00");
  EXPECT_EQ(Expanded("Run {date} {time}"), "Run 07/04/1996 13:05:7.00");
}

TEST_F(AnnotTest, UnknownEmptyOpenAndOverlongFieldsStayLiteral) {
  const std::string longName = "{" + std::string(65, 'd') + "}";
  for (const std::string raw : {"{DATE}", "{}", "{date", "a}b{c", "{dat}{time", "{{date}}"}) {
    SCOPED_TRACE(raw);
    if (raw == "{{date}}")
      EXPECT_EQ(Expanded(raw.c_str()), "{07/04/1996}");
    else
      EXPECT_EQ(Expanded(raw.c_str()), raw);
  }
  EXPECT_EQ(Expanded(longName.c_str()), longName);
}

TEST_F(AnnotTest, ExpansionStopsAtTheBufferAndNeverOffersNoSpace) {
  struct Case {
    const char* raw;
    int capacity;
    const char* out;
  } cases[] = {
      {"ab{date}", 8, "ab07"},       // field cut to the space offered (3 - 1 characters)
      {"abcde{date}", 8, "abcde{d"}, // no space left: the braces are copied, cut at 7
      {"abcdefghij", 4, "abc"},      // plain text cut before the terminator
      {"{time}", 1, ""},             // a one-byte buffer holds only the terminator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(Expanded(c.raw, c.capacity), c.out);
  }
  std::string out;
  EXPECT_FALSE(AnnoItem::ExpandField("date", 0, out));
  EXPECT_FALSE(AnnoItem::ExpandField("date", -5, out));
  // A 256-character text without a terminator of fields: at most 1023 out.
  std::string many;
  for (int i = 0; i < 42; ++i) many += "{date}";
  EXPECT_EQ(Expanded(many.c_str()).size(), 420u);
}

// MSG_ANNOTATION: 1 sets the item of an id or adds one, 2 the same with the
// item echoed back, 0 deletes, 3 clears.
TEST_F(AnnotTest, RecordsAddUpdateDeleteAndClear) {
  coretest::Riri3zEnd riri3z;
  InstallAnnotations();
  auto send = [](int16_t sub, int32_t id, int32_t x, int32_t y, int32_t size, const char* text) {
    return DispatchRecord(coretest::Msg(MSG_ANNOTATION)
                              .Set("sub-type", sub)
                              .Set("id", id)
                              .Set("x", x)
                              .Set("y", y)
                              .Set("size", size)
                              .Set("text", text)
                              .record);
  };
  EXPECT_EQ(send(1, 0, 10, 20, 5, "first"), kThenRedraw); // no item 0: added
  ASSERT_EQ(AnnoList::Count(), 1);
  const int32_t a = AnnoList::First()->GetId();
  EXPECT_NE(a, 0);
  send(1, a, 11, 21, 6, "changed");
  EXPECT_EQ(AnnoList::Count(), 1);
  ASSERT_EQ(AnnoList::Find(a), a);
  EXPECT_EQ(AnnoList::Cursor()->GetText(), "changed");
  EXPECT_EQ(AnnoList::Cursor()->GetX(), 11);
  EXPECT_EQ(AnnoList::Cursor()->GetSize(), 6);
  EXPECT_TRUE(riri3z.Receive().empty());
  // A failed look-up leaves no cursor: the add goes to the front, and the
  // echo carries the new item's id; an item found keeps its own.
  send(2, 12345, 11, 12, 13, "second");
  const int32_t b = AnnoList::First()->GetId();
  send(2, a, 1, 2, 3, "again");
  const std::vector<coretest::Back> backs = riri3z.Receive();
  ASSERT_EQ(backs.size(), 2u);
  EXPECT_EQ(backs[0].type, BACK_ANNOTATION);
  EXPECT_EQ(backs[0].I32("id"), b);
  EXPECT_EQ(backs[0].Text("text"), "second");
  EXPECT_EQ(backs[0].I32("x"), 11);
  EXPECT_EQ(backs[0].I32("y"), 12);
  EXPECT_EQ(backs[0].I32("size"), 13);
  EXPECT_EQ(backs[1].I32("id"), a);
  std::set<int32_t> ids{a, b};
  EXPECT_EQ(ids.size(), 2u);
  send(0, 777, 0, 0, 0, ""); // unknown: nothing
  EXPECT_EQ(AnnoList::Count(), 2);
  EXPECT_EQ(AnnoList::Delete(b), a); // the head goes, the cursor moves on
  send(0, a, 0, 0, 0, "");
  EXPECT_EQ(AnnoList::Count(), 0);
  send(1, 0, 0, 0, 5, "x");
  send(1, 0, 0, 0, 5, "y");
  send(3, 0, 0, 0, 0, "");
  EXPECT_EQ(AnnoList::Count(), 0);
  EXPECT_EQ(AnnoList::HitTest(1, 0), nullptr);
}

// A sub-command that fails (here the new item refused by a used-up memory
// limit, the list's allocation error of the class library) is reported as
// the main loop reports such errors, and the redraw that follows every
// sub-command still comes; the list is as before.
TEST_F(AnnotTest, AFailedSubCommandIsReportedAndStillRedraws) {
  InstallAnnotations();
  const int32_t kept = AnnoList::Add(1, 2, 5, "kept");
  twstubs::ClearMessages();
  int then = -1;
  {
    struct LimitScope {
      LimitScope() {
        DataSpaceCommitAll();
        MemSetLimit(1);
      }
      ~LimitScope() { MemResetLimits(); }
    } limit;
    EXPECT_NO_THROW(then = DispatchRecord(coretest::Msg(MSG_ANNOTATION)
                                              .Set("sub-type", int16_t{2})
                                              .Set("id", int32_t{0})
                                              .Set("x", int32_t{10})
                                              .Set("y", int32_t{20})
                                              .Set("size", int32_t{5})
                                              .Set("text", "refused")
                                              .record));
  }
  EXPECT_EQ(then, kThenRedraw);
  ASSERT_EQ(AnnoList::Count(), 1);
  EXPECT_EQ(AnnoList::First()->GetId(), kept);
  const auto messages = twstubs::Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].popup);
  const std::string& text = messages[0].text;
  EXPECT_EQ(text.rfind("vuvuDOD: ", 0), 0u) << text;
  EXPECT_NE(text.find("Unable to allocate space for twList"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), " \n") << text;
}

// The items are drawn over the scene while there are any.
TEST_F(AnnotTest, TheOverlayDrawsOverTheSceneWhileThereAreItems) {
  InstallAnnotations();
  ASSERT_EQ(SceneTable().overlays.size(), 1u);
  const Overlay_c& notes = SceneTable().overlays[0];
  EXPECT_EQ(notes.pass, kOverlayOverScene);
  EXPECT_EQ(notes.viewFlag, -1);
  EXPECT_FALSE(notes.hasSomething());
  AnnoList::Add(30, 40, 5, "Run");
  EXPECT_TRUE(notes.hasSomething());
  Clear();
  notes.draw();
  EXPECT_EQ(DrawnTexts(1.0f).size(), 2u);
}

TEST_F(AnnotTest, NewerOverlappingItemWinsAndTheBoxIgnoresFields) {
  STSetSize(1.0f);
  const int32_t older = AnnoList::Add(100, 100, 10, "older text");
  AnnoList::Find(0);
  const int32_t newer = AnnoList::Add(105, 102, 10, "{date}");
  AnnoList::DrawAll(); // measures at each item's size (10 / 5 = 2)
  AnnoItem* hit = AnnoList::HitTest(110, 101);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->GetId(), newer);
  // Six raw characters of advance 10 at size 2, not the ten of the date.
  EXPECT_EQ(hit->GetRight(), 105 + 6 * 10 * 2);
  int32_t l, t, r, b;
  hit->GetBox(&l, &t, &r, &b);
  EXPECT_EQ(t, 119);
  EXPECT_EQ(b, 85);
  // Two pixels of slack vertically, none across.
  EXPECT_NE(AnnoList::HitTest(106, 102 + 17 + 2), nullptr);
  EXPECT_EQ(AnnoList::HitTest(106, 102 + 17 + 2.5f), nullptr);
  EXPECT_EQ(AnnoList::HitTest(99.5f, 100), nullptr);
  EXPECT_EQ(AnnoList::HitTest(260, 100)->GetId(), older);
}

TEST_F(AnnotTest, DrawsAHaloThenTheTextInTheOverlay) {
  STSetSize(1.0f);
  AnnoList::Add(30, 40, 5, "Run {date}");
  Clear();
  AnnoList::DrawAll();
  std::vector<std::string> ops;
  for (const Call& c : Calls())
    if (c.op == "Overlay2D" || c.op == "SetLineWidth") ops.push_back(c.op + std::to_string(c.arg));
  EXPECT_EQ(ops, (std::vector<std::string>{"Overlay2D1", "SetLineWidth3", "SetLineWidth1", "Overlay2D0",
                                           "SetLineWidth1"}));
  auto texts = DrawnTexts(1.0f);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Run 07/04/1996");
  EXPECT_EQ(texts[1].text, texts[0].text);
  EXPECT_FLOAT_EQ(texts[0].x, 30.0f + 5.0f); // after the first glyph's advance before
  std::vector<int> colours;
  for (const Call& c : Only("Polyline")) colours.push_back(c.colour);
  ASSERT_EQ(colours.size() % 2, 0u);
  ASSERT_FALSE(colours.empty());
  EXPECT_EQ(colours.front(), ColorIndexBackground());
  EXPECT_EQ(colours[colours.size() / 2 - 1], ColorIndexBackground());
  EXPECT_EQ(colours[colours.size() / 2], ColorIndexTable()[0]);
  EXPECT_EQ(colours.back(), ColorIndexTable()[0]);
  EXPECT_NE(ColorIndexBackground(), ColorIndexTable()[0]);
  // Swapped colours: the halo follows the background.
  ColorIndexSwapColors();
  Clear();
  AnnoList::DrawAll();
  EXPECT_EQ(Only("Polyline").front().colour, ColorIndexBackground());
}

} // namespace
