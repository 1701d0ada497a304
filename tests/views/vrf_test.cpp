// The resource-file format: the shipped file, the names the programs ask
// for, broken files with their line and reason, and seeded mutations.
#include "views/vrf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

// Reads in binary mode so CR, NUL and non-UTF-8 bytes reach the parser unchanged. If the file
// cannot be opened the result is an empty string, which Parse reports as "empty file".
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A macro the build has to define, or this file does not compile.
const char* const kShipped = REZA_SHIPPED_VRF;

TEST(VrfShipped, ParsesWhole) {
  vrf::File f;
  vrf::Error e;
  // The error's line and reason are streamed only when the parse fails, so the failure message
  // locates the broken spot.
  ASSERT_TRUE(vrf::Parse(Slurp(kShipped), f, e)) << e.line << ": " << e.reason;
  EXPECT_EQ(f.menus.size(), 1u);
  // The dial's eight pictures; the panels add their buttons' pictures.
  for (const char* b : {"CoarseBodyHighlight", "CoarseBodyShadow", "FineBodyHighlight", "FineBodyShadow",
                        "CoarseThumbHighlight", "CoarseThumbShadow", "FineThumbHighlight", "FineThumbShadow"})
    EXPECT_EQ(f.bitmaps.count(b), 1u) << b;
}

// What the programs ask the shipped file for: (object, control, kind). A
// kind is the file's keyword; the program finds it as the class beside it.
struct Wanted {
  const char* object;
  const char* control;
  // Compared as a string with Control::kind.
  const char* kind;
};

// Nine entries name PrinterSetupDialog's controls, which matches the exact control count checked
// below.
const Wanted kWanted[] = {
    {"AboutDialog", "OkButton", "button"},
    {"CopyrightDialog", nullptr, nullptr},
    {"PrinterSetupDialog", "PrinterRadioButton", "radiobutton"},
    {"PrinterSetupDialog", "FileRadioButton", "radiobutton"},
    {"PrinterSetupDialog", "PrinterComboBox", "combobox"},
    {"PrinterSetupDialog", "ScreenRadioButton", "radiobutton"},
    {"PrinterSetupDialog", "WindowRadioButton", "radiobutton"},
    {"PrinterSetupDialog", "SelectButton", "button"},
    {"PrinterSetupDialog", "FileNameEditLine", "editline"},
    {"PrinterSetupDialog", "OkButton", "button"},
    {"PrinterSetupDialog", "CancelButton", "button"},
};

TEST(VrfShipped, HoldsEveryNameTheProgramsAskFor) {
  vrf::File f;
  vrf::Error e;
  ASSERT_TRUE(vrf::Parse(Slurp(kShipped), f, e));
  for (const Wanted& w : kWanted) {
    // Labels every failure with object/control; a dialog-only entry gets an empty control part.
    SCOPED_TRACE(std::string(w.object) + "/" + (w.control ? w.control : ""));
    auto d = f.dialogs.find(w.object);
    ASSERT_NE(d, f.dialogs.end());
    // A dialog-only entry stops once the dialog has been found.
    if (!w.control) continue;
    const vrf::Control* found = nullptr;
    // A linear scan in which a later control of the same name would replace an earlier match.
    for (const auto& c : d->second.controls)
      if (c.name == w.control) found = &c;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->kind, w.kind);
  }
  EXPECT_EQ(f.dialogs.at("PrinterSetupDialog").controls.size(), 9u);
  // Controls keep file order, so index 3 is the fourth control declared in the dialog.
  EXPECT_EQ(f.dialogs.at("PrinterSetupDialog").controls[3].maxlen, 256);

  // The menu: four popups, their item ids, '&' keys, the checkable ones.
  const vrf::Menu& m = f.menus.at("rezaMENU");
  // Popup ids are compared in file order. Item ids and checkable ids are sorted first, so item
  // order inside the file does not matter.
  std::vector<int> popupIds, itemIds, checkable;
  for (const auto& p : m.popups) {
    popupIds.push_back(p.id);
    EXPECT_NE(p.label.find('&'), std::string::npos) << p.label;
    for (const auto& it : p.items) {
      // Separators carry no id or label, so they are skipped.
      if (it.separator) continue;
      itemIds.push_back(it.id);
      EXPECT_NE(it.label.find('&'), std::string::npos) << it.label;
      if (it.checkable) checkable.push_back(it.id);
    }
  }
  std::sort(itemIds.begin(), itemIds.end());
  std::sort(checkable.begin(), checkable.end());
  EXPECT_EQ(popupIds, (std::vector<int>{1, 20, 40, 60}));
  EXPECT_EQ(itemIds, (std::vector<int>{2,  3,  4,  5,  6,  7,  8,  9,  21, 22, 23, 24,
                                       25, 26, 27, 28, 41, 42, 43, 61, 62, 63, 64, 65}));
  EXPECT_EQ(checkable, (std::vector<int>{23, 24, 25, 26, 61, 62, 63, 64, 65}));

  // Every dial picture is square, so one number is checked against both width and height.
  const std::pair<const char*, int> pictures[] = {{"CoarseBodyHighlight", 81},  {"CoarseBodyShadow", 81},
                                                  {"FineBodyHighlight", 81},    {"FineBodyShadow", 81},
                                                  {"CoarseThumbHighlight", 17}, {"CoarseThumbShadow", 17},
                                                  {"FineThumbHighlight", 11},   {"FineThumbShadow", 11}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.first);
    ASSERT_EQ(f.bitmaps.count(p.first), 1u);
    EXPECT_EQ(f.bitmaps.at(p.first).w, p.second);
    EXPECT_EQ(f.bitmaps.at(p.first).h, p.second);
  }
}

TEST(VrfParse, ReadsEveryOptionAndEscape) {
  const std::string text =
      "vrf 1\r\n"
      "# comment\n"
      "dialog \"Two words\" title \"A \\\"q\\\" \\\\ b\" size 200 100 at -5 7 # trailing\n"
      "  scrollbar \"S\" at 1 2 size 100 18 orient v range -10 90 steps 2 20 tracking off\n"
      "  editline \"E\" at 0 0 size 50 20 maxlen 256 align right disabled hidden\n"
      "  textbox \"T\" at 0 0 size 50 20 label \"é#x\" bg 1 2 3 fg 255 0 9\n"
      "  bitmapbutton \"B\" at 0 0 size 9 9 images \"P\" \"P\" checked\n"
      "end\n"
      "bitmap \"P\" xpm\n"
      "  \"2 1 2 1\"\n  \"  c None\"\n  \". c #A0b0C0\"\n  \" .\"\n"
      "end\n";
  vrf::File f;
  vrf::Error e;
  ASSERT_TRUE(vrf::Parse(text, f, e)) << e.line << ": " << e.reason;
  const vrf::Dialog& d = f.dialogs.at("Two words");
  EXPECT_EQ(d.title, "A \"q\" \\ b");
  EXPECT_TRUE(d.hasAt);
  EXPECT_EQ(d.x, -5);
  const vrf::Control& s = d.controls[0];
  EXPECT_EQ(s.orient, 'v');
  EXPECT_EQ(s.lo, -10);
  EXPECT_EQ(s.pageStep, 20);
  // "tracking off" is stored as 0.
  EXPECT_EQ(s.tracking, 0);
  // "align right" is stored as 2. The bare words "disabled" and "hidden" set their flags.
  EXPECT_EQ(d.controls[1].align, 2);
  EXPECT_TRUE(d.controls[1].disabled && d.controls[1].hidden);
  // A '#' inside a quoted string is kept as text and does not start a comment.
  EXPECT_EQ(d.controls[2].label, "é#x");
  EXPECT_EQ(d.controls[2].fg.r, 255);
  EXPECT_EQ(d.controls[3].upImage, "P");
  EXPECT_TRUE(d.controls[3].checked);
  // The first number of the XPM header is the width.
  EXPECT_EQ(f.bitmaps.at("P").w, 2);
}

struct Bad {
  const char* what;
  std::string text;
  int line;
  // Matched as a substring of Error::reason.
  const char* reason; // a part of the reason
};

// The valid header line, so each case breaks only what comes after it.
std::string Head() { return "vrf 1\n"; }

TEST(VrfParse, BrokenFilesGiveLineAndReason) {
  // A 1 MiB run of 'x', far past the 65536-byte limit for a label.
  std::string big(1 << 20, 'x');
  const Bad cases[] = {
      {"empty", "", 1, "empty file"},
      {"wrong header", "vrf 2\n", 1, "first line"},
      {"truncated dialog", Head() + "dialog \"D\" title \"t\" size 10 10\n  button \"B\" at 0 0 si", 3,
       "expected 'size'"},
      {"missing end", Head() + "dialog \"D\" title \"t\" size 10 10\n  button \"B\" at 0 0 size 5 5\n", 4,
       "missing 'end' for dialog 'D' opened at line 2"},
      {"missing popup end", Head() + "menu \"M\"\n popup 1 \"&F\"\n  item 2 \"&x\"\n", 5, "popup 1"},
      {"binary", Head() + "dialog \"D\" title \"t\" size 10 10\n" + std::string("\0\x01\x02", 3) + "\nend\n",
       3, "binary"},
      {"non-UTF-8", Head() + "dialog \"D\" title \"caf\xE9\" size 10 10\nend\n", 2, "not UTF-8"},
      {"overlong UTF-8", Head() + "dialog \"D\" title \"\xC0\xAF\" size 10 10\nend\n", 2, "not UTF-8"},
      {"duplicate object", Head() + "menu \"X\"\nend\ndialog \"X\" title \"t\" size 1 1\nend\n", 4,
       "duplicate object name 'X'"},
      {"duplicate control",
       Head() + "dialog \"D\" title \"t\" size 9 9\n button \"A\" at 0 0 size 1 1\n"
                " checkbox \"A\" at 0 0 size 1 1\nend\n",
       4, "duplicate control name 'A'"},
      {"duplicate menu id", Head() + "menu \"M\"\n popup 1 \"&F\"\n  item 1 \"&x\"\n end\nend\n", 4,
       "duplicate menu id 1"},
      {"unterminated string", Head() + "dialog \"D title \"t\" size 10 10\nend\n", 2, "unterminated"},
      {"unterminated string at end", Head() + "dialog \"D\" title \"t size 10 10\nend\n", 2, "unterminated"},
      {"backslash at the line's end", Head() + "dialog \"D\\\n", 2, "unterminated"},
      {"bad escape", Head() + "dialog \"D\\n\" title \"t\" size 1 1\nend\n", 2, "unknown escape"},
      {"1 MiB label",
       Head() + "dialog \"D\" title \"t\" size 10 10\n button \"B\" at 0 0 size 1 1 label \"" + big +
           "\"\nend\n",
       3, "longer than 65536"},
      {"long name", Head() + "dialog \"" + std::string(256, 'n') + "\" title \"t\" size 1 1\nend\n", 2,
       "longer than 255"},
      {"unknown option",
       Head() + "dialog \"D\" title \"t\" size 9 9\n button \"B\" at 0 0 size 1 1 glow\nend\n", 3,
       "unknown option 'glow'"},
      {"number out of range", Head() + "dialog \"D\" title \"t\" size 99999 9\nend\n", 2, "out of range"},
      {"not a number", Head() + "dialog \"D\" title \"t\" size 9x 9\nend\n", 2, "expected a number"},
      {"unknown statement", Head() + "window \"W\"\n", 2, "unknown statement 'window'"},
      {"xpm rows fewer than header",
       Head() + "bitmap \"P\" xpm\n \"2 2 1 1\"\n \". c #000000\"\n \"..\"\nend\n", 6, "asks for 3"},
      {"xpm rows more than header",
       Head() + "bitmap \"P\" xpm\n \"2 1 1 1\"\n \". c #000000\"\n \"..\"\n \"..\"\nend\n", 6, "asks for 2"},
      {"xpm row width", Head() + "bitmap \"P\" xpm\n \"2 1 1 1\"\n \". c #000000\"\n \"...\"\nend\n", 5,
       "row is 3 bytes"},
      {"xpm unknown pixel", Head() + "bitmap \"P\" xpm\n \"2 1 1 1\"\n \". c #000000\"\n \".x\"\nend\n", 5,
       "pixel 'x' has no colour"},
      {"xpm bad colour", Head() + "bitmap \"P\" xpm\n \"1 1 1 1\"\n \". c red\"\n \".\"\nend\n", 4,
       "#RRGGBB"},
      {"xpm too large", Head() + "bitmap \"P\" xpm\n \"1025 1 1 1\"\nend\n", 3, "out of range"},
      {"xpm too many colours", Head() + "bitmap \"P\" xpm\n \"1 1 257 1\"\nend\n", 3, "out of range"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.what);
    vrf::File f;
    // A stale entry planted before the call. Every failure must leave the output empty, so neither
    // earlier content nor a half-built result survives.
    f.kinds["stale"] = vrf::Kind::kMenu;
    vrf::Error e;
    EXPECT_FALSE(vrf::Parse(b.text, f, e));
    EXPECT_EQ(e.line, b.line) << e.reason;
    EXPECT_NE(e.reason.find(b.reason), std::string::npos) << e.reason;
    EXPECT_TRUE(f.kinds.empty() && f.dialogs.empty()) << "half-built result";
  }
}

// Seeded mutations of the shipped file: every result is a whole parse or one
// error with a line inside the file (plus one for a missing end).
TEST(VrfParse, MutationsOfTheShippedFileRunClean) {
  const std::string base = Slurp(kShipped);
  // The newline count plus one, which covers an unterminated last line as well as the empty line
  // after a final newline.
  const int lines = static_cast<int>(std::count(base.begin(), base.end(), '\n')) + 1;
  // A fixed seed, so every run applies the same 5000 mutations and any failure reproduces.
  std::mt19937 rng(20240611);
  // The pool leans on bytes the lexer treats specially: quote, backslash, '#', newline, CR,
  // blanks, digits and '-', a two-byte UTF-8 sequence, and 0xFF, which is never valid UTF-8. The
  // "- 1" keeps the terminating NUL out of the draw.
  const char pool[] = "\"\\#\n\r \tx0-9\xC3\xA9\xFF";
  for (int i = 0; i < 5000; ++i) {
    std::string t = base;
    // Each mutant gets one to four edits. Each edit is an overwrite, an insert, an erase of up to
    // 39 bytes, or a truncation.
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < edits; ++k) {
      // pos may equal the size. An overwrite then does nothing, an insert appends, and an erase
      // removes nothing.
      std::size_t pos = rng() % (t.size() + 1);
      switch (rng() % 4) {
      case 0:
        if (pos < t.size()) t[pos] = pool[rng() % (sizeof pool - 1)];
        break;
      case 1:
        t.insert(pos, 1, pool[rng() % (sizeof pool - 1)]);
        break;
      case 2:
        t.erase(pos, rng() % 40);
        break;
      default:
        t.resize(pos); // truncated
        break;
      }
    }
    vrf::File f;
    vrf::Error e;
    // A successful parse is accepted as it is. Only failures are checked for a sane line number
    // and a non-empty reason.
    if (!vrf::Parse(t, f, e)) {
      ASSERT_GE(e.line, 1) << "mutation " << i;
      ASSERT_LE(e.line, lines + 2) << "mutation " << i;
      ASSERT_FALSE(e.reason.empty());
    }
  }
}

} // namespace
