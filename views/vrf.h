// The resource file: dialogs with named controls, menus with item ids and
// bitmaps as XPM text, in one line-oriented UTF-8 text file.
//
//   vrf 1
//   # a comment
//   dialog "AboutDialog" title "About riri3Z" size 320 160 [at X Y]
//     button "OkButton" at 120 115 size 80 28 label "OK"
//   end
//   menu "rezaMENU"
//     popup 1 "&File"
//       item 6 "&Quit"
//       item 23 "Show Data &Bounds" check
//       separator
//     end
//   end
//   bitmap "CoarseBodyHighlight" xpm
//     "81 81 2 1"
//     "  c None"
//     ...
//   end
//
// A control line is `KIND "Name" at X Y size W H` followed by options:
// label "T", hidden, disabled, maxlen N, align left|center|right, orient h|v,
// range LO HI, steps LINE PAGE, tracking on|off, checked, images "Up" "Down",
// bg R G B, fg R G B. Strings are double-quoted with \" and \\ as the only
// escapes. The parser checks the whole file and either yields every object or
// one error with its line and reason: a layout is never half read. It knows
// nothing of the toolkit; kinds are checked when an object is built, because
// the program registers some of them.
#ifndef VIEWS_VRF_H
#define VIEWS_VRF_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vrf {

// Bounds of the format; anything beyond them is an error, not a truncation.
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxLine = 65536;
constexpr int kMaxXpmSide = 1024;
constexpr int kMaxXpmColors = 256;

struct Rgb {
  unsigned char r = 0, g = 0, b = 0;
};

struct Control {
  int line = 0;
  std::string kind;
  std::string name;
  int x = 0, y = 0, w = 0, h = 0;
  std::string label;
  bool hidden = false;
  bool disabled = false;
  int maxlen = -1;       // -1: the control's default
  int align = -1;        // 0 left, 1 centre, 2 right; -1 default
  char orient = 0;       // 'h', 'v' or 0 (default)
  bool hasRange = false; // range lo hi
  int lo = 0, hi = 0;
  bool hasSteps = false; // steps line page
  int lineStep = 0, pageStep = 0;
  int tracking = -1; // 1 on, 0 off, -1 default
  bool checked = false;
  std::string upImage, downImage;
  bool hasBg = false, hasFg = false;
  Rgb bg, fg;
};

struct Dialog {
  int line = 0;
  std::string name;
  std::string title;
  int w = 0, h = 0;
  bool hasAt = false;
  int x = 0, y = 0;
  std::vector<Control> controls;
};

struct MenuEntry {
  int line = 0;
  bool separator = false;
  bool checkable = false;
  int id = 0;
  std::string label;
  std::vector<MenuEntry> items; // a popup's items
};

struct Menu {
  int line = 0;
  std::string name;
  std::vector<MenuEntry> popups;
};

struct Bitmap {
  int line = 0;
  std::string name;
  int w = 0, h = 0, colors = 0, cpp = 0;
  std::vector<std::string> xpm; // header, colour lines, pixel rows
};

enum class Kind { kDialog, kMenu, kBitmap };

struct File {
  std::map<std::string, Dialog> dialogs;
  std::map<std::string, Menu> menus;
  std::map<std::string, Bitmap> bitmaps;
  // Which table holds a name (names are unique across the file).
  std::map<std::string, Kind> kinds;
};

struct Error {
  int line = 0;
  std::string reason;
};

// Parses the whole text. On failure out is left empty and err holds the line
// (1-based; the line after the last for a missing `end`) and the reason.
bool Parse(const std::string& text, File& out, Error& err);

} // namespace vrf

#endif
