/*
 * Reads the resource format line by line into a vrf::File and checks everything before any result
 * is returned. Parse runs a Parser over a fresh File; Run splits the text into lines and checks
 * the header, length, NUL bytes and UTF-8, and Tokenize turns each line into tokens that a Cursor
 * reads with typed, range-checked accessors. The Parser is a small state machine (top level,
 * dialog, menu, popup, bitmap) that fills the File's maps and rejects duplicate names and ids. A
 * bitmap's rows are checked against its XPM header by CheckXpm when its end is read. Any problem
 * throws Fail, which Parse turns into an Error while leaving out empty.
 */
#include "views/vrf.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace vrf {
namespace {

// Raised inside the parser only; Parse turns it into an Error.
struct Fail {
  // The 1-based line of the problem; for a missing end it is one past the last line.
  int line;
  std::string reason;
};

struct Token {
  // Set for a double-quoted string; a quoted "end" or "at" stays text, because Word, Expect and
  // the end test all reject quoted tokens.
  bool quoted = false;
  std::string text;
};

// Strict UTF-8: stray continuation bytes, overlong forms, surrogates and code points above
// 0x10FFFF fail. Example: C3 A9 gives cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9, at least 0x80, so
// it is accepted; C0 80 decodes to 0, below 0x80, and is rejected as overlong.
bool ValidUtf8(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra;
    unsigned min;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      min = 0x10000;
    } else {
      return false;
    }
    // The lead byte keeps its payload bits for one, two or three continuation bytes: 0x3F >> 1 =
    // 0x1F, >> 2 = 0x0F, >> 3 = 0x07.
    unsigned cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      // A sequence cut off by the end of the line is invalid.
      if (i + k >= n) return false;
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Splits a line into tokens. The vector is reused from line to line (its
// strings keep their room); the count of tokens is returned.
std::size_t Tokenize(std::string_view line, int lineNo, std::vector<Token>& out) {
  // Slots beyond count may still hold text from earlier lines; callers must read only the first
  // count entries.
  std::size_t count = 0;
  // Hands out the next slot, reusing an existing Token and clearing its text so its capacity
  // stays.
  auto next = [&](bool quoted) -> std::string& {
    if (count == out.size()) out.emplace_back();
    Token& t = out[count++];
    t.quoted = quoted;
    t.text.clear();
    return t.text;
  };
  std::size_t i = 0, n = line.size();
  while (i < n) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string& text = next(true);
      ++i;
      bool closed = false;
      while (i < n) {
        // The run up to the next quote or backslash is copied at once.
        std::size_t stop = i;
        while (stop < n && line[stop] != '"' && line[stop] != '\\') ++stop;
        text.append(line.substr(i, stop - i));
        i = stop;
        if (i >= n) break;
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (i >= n) break; // a backslash at the end of the line
        char e = line[i++];
        if (e != '"' && e != '\\') throw Fail{lineNo, std::string("unknown escape '\\") + e + "' in string"};
        text += e;
      }
      // Also reached when a backslash is the last byte of the line, since closed is still false
      // then.
      if (!closed) throw Fail{lineNo, "unterminated string"};
    } else {
      // A bare word ends at a blank, a quote or '#', so abc"x" gives the word abc followed by the
      // quoted string x.
      std::size_t stop = i;
      while (stop < n && line[stop] != ' ' && line[stop] != '\t' && line[stop] != '"' && line[stop] != '#')
        ++stop;
      next(false).append(line.substr(i, stop - i));
      i = stop;
    }
  }
  return count;
}

// Reads one statement's tokens left to right with typed accessors.
class Cursor {
public:
  // Keeps a reference to the token vector, which must outlive the Cursor; n limits it to the
  // tokens of this line.
  Cursor(const std::vector<Token>& t, std::size_t n, int line) : t_(t), n_(n), line_(line) {}
  bool AtEnd() const { return i_ >= n_; }
  // No bounds check; call only after AtEnd is false.
  const Token& Peek() const { return t_[i_]; }
  std::string Word(const char* what) {
    if (AtEnd() || t_[i_].quoted) throw Fail{line_, std::string("expected ") + what};
    return t_[i_++].text;
  }
  void Expect(const char* word) {
    if (AtEnd() || t_[i_].quoted || t_[i_].text != word)
      throw Fail{line_, std::string("expected '") + word + "'"};
    ++i_;
  }
  std::string String(const char* what) {
    if (AtEnd() || !t_[i_].quoted) throw Fail{line_, std::string("expected quoted ") + what};
    return t_[i_++].text;
  }
  // A name is a non-empty quoted string of at most kMaxName bytes.
  std::string Name(const char* what) {
    std::string s = String(what);
    if (s.empty()) throw Fail{line_, std::string("empty ") + what};
    if (s.size() > kMaxName) throw Fail{line_, std::string(what) + " longer than 255 bytes"};
    return s;
  }
  // The whole token must be a base-10 number; "12x", an empty word and values beyond long fail
  // before the range test, which is inclusive. Example: Int("red", 0, 255) on "256" fails with
  // "red 256 out of range 0..255".
  int Int(const char* what, long lo, long hi) {
    std::string w = Word(what);
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end != '\0' || errno == ERANGE)
      throw Fail{line_, std::string("expected a number for ") + what + ", found '" + w + "'"};
    if (v < lo || v > hi)
      throw Fail{line_, std::string(what) + " " + w + " out of range " + std::to_string(lo) + ".." +
                            std::to_string(hi)};
    return static_cast<int>(v);
  }
  // Statements end with Done, so trailing tokens are errors rather than ignored.
  void Done() {
    if (!AtEnd()) throw Fail{line_, "unexpected '" + t_[i_].text + "'"};
  }
  int line() const { return line_; }

private:
  const std::vector<Token>& t_;
  std::size_t n_;
  std::size_t i_ = 0;
  int line_;
};

// Positions may be negative, sizes may not (dialog sizes start at 1, control sizes at 0).
constexpr long kCoordMin = -10000, kCoordMax = 10000, kSizeMax = 10000;

// Three plain numbers in red, green, blue order, each 0..255, so the casts lose no bits.
Rgb Colour(Cursor& c) {
  Rgb rgb;
  rgb.r = static_cast<unsigned char>(c.Int("red", 0, 255));
  rgb.g = static_cast<unsigned char>(c.Int("green", 0, 255));
  rgb.b = static_cast<unsigned char>(c.Int("blue", 0, 255));
  return rgb;
}

// The fixed part comes first, then any number of options in any order; an option given twice keeps
// its last value. Each option reads its own arguments, so a missing argument is reported by that
// accessor.
Control ParseControl(Cursor& c) {
  Control k;
  k.line = c.line();
  k.kind = c.Word("control kind");
  k.name = c.Name("control name");
  c.Expect("at");
  k.x = c.Int("x", kCoordMin, kCoordMax);
  k.y = c.Int("y", kCoordMin, kCoordMax);
  c.Expect("size");
  k.w = c.Int("width", 0, kSizeMax);
  k.h = c.Int("height", 0, kSizeMax);
  while (!c.AtEnd()) {
    std::string opt = c.Word("option");
    if (opt == "label") {
      k.label = c.String("label");
    } else if (opt == "hidden") {
      k.hidden = true;
    } else if (opt == "disabled") {
      k.disabled = true;
    } else if (opt == "checked") {
      k.checked = true;
    } else if (opt == "maxlen") {
      // 1 << 20 caps maxlen at 1048576.
      k.maxlen = c.Int("maxlen", 0, 1 << 20);
    } else if (opt == "align") {
      std::string a = c.Word("alignment");
      if (a == "left")
        k.align = 0;
      else if (a == "center")
        k.align = 1;
      else if (a == "right")
        k.align = 2;
      else
        throw Fail{c.line(), "alignment must be left, center or right, not '" + a + "'"};
    } else if (opt == "orient") {
      std::string o = c.Word("orientation");
      if (o != "h" && o != "v") throw Fail{c.line(), "orientation must be h or v, not '" + o + "'"};
      // Stored as the single character 'h' or 'v'.
      k.orient = o[0];
    } else if (opt == "range") {
      k.hasRange = true;
      k.lo = c.Int("range low", -1000000000L, 1000000000L);
      k.hi = c.Int("range high", -1000000000L, 1000000000L);
    } else if (opt == "steps") {
      k.hasSteps = true;
      k.lineStep = c.Int("line step", 0, 1000000000L);
      k.pageStep = c.Int("page step", 0, 1000000000L);
    } else if (opt == "tracking") {
      std::string o = c.Word("tracking");
      if (o != "on" && o != "off") throw Fail{c.line(), "tracking must be on or off, not '" + o + "'"};
      // Stored as 1 or 0; without the option it stays -1.
      k.tracking = o == "on";
    } else if (opt == "images") {
      k.upImage = c.Name("image name");
      k.downImage = c.Name("image name");
    } else if (opt == "bg") {
      k.hasBg = true;
      k.bg = Colour(c);
    } else if (opt == "fg") {
      k.hasFg = true;
      k.fg = Colour(c);
    } else {
      throw Fail{c.line(), "unknown option '" + opt + "'"};
    }
  }
  return k;
}

// Returns -1 for anything but 0-9, a-f and A-F.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checks an XPM's rows against its own header: colour count and keys, the
// colour specs (None or #RRGGBB), and the row count and widths.
void CheckXpm(Bitmap& b, const std::vector<int>& lines, int endLine) {
  // The header is xpm[0], and lines matches xpm index by index, so lines[i] is the file line of
  // xpm[i].
  if (b.xpm.empty()) throw Fail{endLine, "bitmap '" + b.name + "' has no XPM header"};
  std::vector<Token> head;
  // The header row, such as "81 81 2 1", is tokenized again as bare words: width, height, colour
  // count, characters per pixel.
  Cursor c(head, Tokenize(b.xpm[0], lines[0], head), lines[0]);
  b.w = c.Int("XPM width", 1, kMaxXpmSide);
  b.h = c.Int("XPM height", 1, kMaxXpmSide);
  b.colors = c.Int("XPM colour count", 1, kMaxXpmColors);
  b.cpp = c.Int("XPM characters per pixel", 1, 2);
  c.Done();
  // For "81 81 2 1" the bitmap needs 1 + 2 + 81 = 84 rows. Too few rows are reported at the end
  // line, too many at the first surplus row, lines[want].
  std::size_t want = 1 + static_cast<std::size_t>(b.colors) + static_cast<std::size_t>(b.h);
  if (b.xpm.size() != want)
    throw Fail{b.xpm.size() < want ? endLine : lines[want],
               "bitmap '" + b.name + "' has " + std::to_string(b.xpm.size() - 1) +
                   " rows after its header, its header asks for " + std::to_string(want - 1)};
  std::set<std::string> keys;
  for (int i = 1; i <= b.colors; ++i) {
    const std::string& row = b.xpm[i];
    int ln = lines[i];
    // The shortest colour line is the key plus " c X", hence cpp + 4 bytes.
    if (row.size() < static_cast<std::size_t>(b.cpp) + 4) throw Fail{ln, "bad XPM colour line"};
    std::string key = row.substr(0, b.cpp);
    if (!keys.insert(key).second) throw Fail{ln, "XPM colour key '" + key + "' defined twice"};
    // Split on blanks only: '#' starts the colour here, not a comment.
    std::vector<std::string> spec;
    std::istringstream words(row.substr(b.cpp));
    for (std::string w; words >> w;) spec.push_back(w);
    if (spec.size() != 2 || spec[0] != "c")
      throw Fail{ln, "XPM colour line must read 'KEY c None' or 'KEY c #RRGGBB'"};
    const std::string& v = spec[1];
    // Accepts exactly None or '#' followed by six hex digits; colour names are rejected.
    bool ok = v == "None" || (v.size() == 7 && v[0] == '#');
    for (std::size_t k = 1; ok && v != "None" && k < 7; ++k) ok = HexDigit(v[k]) >= 0;
    if (!ok) throw Fail{ln, "XPM colour '" + v + "' is neither None nor #RRGGBB"};
  }
  // Keys of one or two bytes index a table directly.
  std::vector<bool> known(b.cpp == 2 ? 65536 : 256);
  for (const std::string& key : keys) {
    // A two-byte key is packed high byte first: "ab" gives (97 << 8) | 98 = 24930.
    unsigned k = static_cast<unsigned char>(key[0]);
    if (b.cpp == 2) k = k << 8 | static_cast<unsigned char>(key[1]);
    known[k] = true;
  }
  for (int r = 0; r < b.h; ++r) {
    const std::string& row = b.xpm[1 + b.colors + r];
    int ln = lines[1 + b.colors + r];
    // Each row holds exactly w pixels of cpp bytes, so an 81-wide row with cpp 1 is 81 bytes.
    if (row.size() != static_cast<std::size_t>(b.w) * b.cpp)
      throw Fail{ln, "XPM row is " + std::to_string(row.size()) + " bytes, the header asks for " +
                         std::to_string(b.w * b.cpp)};
    for (std::size_t p = 0; p < row.size(); p += b.cpp) {
      unsigned k = static_cast<unsigned char>(row[p]);
      if (b.cpp == 2) k = k << 8 | static_cast<unsigned char>(row[p + 1]);
      // Every pixel key must be one of the keys defined by the colour lines.
      if (!known[k]) throw Fail{ln, "XPM pixel '" + row.substr(p, b.cpp) + "' has no colour"};
    }
  }
}

// Carries state across lines: which block is open and where it opened (for messages), the names
// and ids seen in the current block, and pointers to the object being filled.
class Parser {
public:
  explicit Parser(File& out) : out_(out) {}

  void Run(const std::string& text) {
    std::size_t pos = 0;
    int lineNo = 0;
    bool sawHeader = false;
    while (pos < text.size()) {
      std::size_t nl = text.find('\n', pos);
      std::size_t end = nl == std::string::npos ? text.size() : nl;
      ++lineNo;
      // Checked before the trailing '\r' is dropped, so the limit counts it.
      if (end - pos > kMaxLine) throw Fail{lineNo, "line longer than 65536 bytes"};
      std::string_view line(text.data() + pos, end - pos);
      // Moves past the newline now, so the continue statements below go on with the next line.
      pos = nl == std::string::npos ? text.size() : nl + 1;
      // Accepts CRLF line ends by dropping one trailing carriage return.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.find('\0') != std::string_view::npos) throw Fail{lineNo, "binary data (NUL byte)"};
      if (!ValidUtf8(line)) throw Fail{lineNo, "not UTF-8 text"};
      std::size_t count = Tokenize(line, lineNo, toks_);
      // The very first line must be the header; a blank or comment line before it has zero tokens
      // and is rejected.
      if (!sawHeader) {
        if (count != 2 || toks_[0].quoted || toks_[0].text != "vrf" || toks_[1].quoted ||
            toks_[1].text != "1")
          throw Fail{lineNo, "first line must be 'vrf 1'"};
        sawHeader = true;
        continue;
      }
      // After the header, blank and comment-only lines are skipped.
      if (count == 0) continue;
      Line(toks_, count, lineNo);
    }
    // Only an empty text gets here without a header.
    if (!sawHeader) throw Fail{1, "empty file (first line must be 'vrf 1')"};
    // An open popup is reported before its enclosing menu.
    if (state_ == State::kPopup)
      throw Fail{lineNo + 1,
                 "missing 'end' for " + popupWhat_ + " opened at line " + std::to_string(popupLine_)};
    if (state_ != State::kTop)
      throw Fail{lineNo + 1,
                 "missing 'end' for " + openWhat_ + " opened at line " + std::to_string(openLine_)};
  }

private:
  enum class State { kTop, kDialog, kMenu, kPopup, kBitmap };

  // kinds serves all three tables, so a dialog and a bitmap cannot share a name.
  void Claim(const std::string& name, Kind k, int line) {
    if (!out_.kinds.emplace(name, k).second) throw Fail{line, "duplicate object name '" + name + "'"};
  }

  // A popup keeps its own what and line, so the enclosing menu's stay intact for when the popup's
  // end returns to kMenu.
  void Open(State s, const std::string& what, int line) {
    state_ = s;
    if (s != State::kPopup) {
      openWhat_ = what;
      openLine_ = line;
    } else {
      popupWhat_ = what;
      popupLine_ = line;
    }
  }

  void Line(const std::vector<Token>& toks, std::size_t count, int ln) {
    Cursor c(toks, count, ln);
    // A quoted "end" does not close a block; it is read as ordinary content for the state.
    bool isEnd = !toks[0].quoted && toks[0].text == "end";
    switch (state_) {
    case State::kTop: {
      std::string kw = c.Word("'dialog', 'menu' or 'bitmap'");
      if (kw == "dialog") {
        Dialog d;
        d.line = ln;
        d.name = c.Name("dialog name");
        c.Expect("title");
        d.title = c.String("title");
        c.Expect("size");
        d.w = c.Int("width", 1, kSizeMax);
        d.h = c.Int("height", 1, kSizeMax);
        if (!c.AtEnd()) {
          c.Expect("at");
          d.hasAt = true;
          d.x = c.Int("x", kCoordMin, kCoordMax);
          d.y = c.Int("y", kCoordMin, kCoordMax);
        }
        c.Done();
        Claim(d.name, Kind::kDialog, ln);
        current_ = d.name;
        // Cleared per dialog, so control names need only be unique inside one dialog.
        controlNames_.clear();
        // Map nodes stay where they are as other entries are added, so dialog_ stays valid for the
        // control lines that follow.
        dialog_ = &(out_.dialogs[d.name] = std::move(d));
        Open(State::kDialog, "dialog '" + current_ + "'", ln);
      } else if (kw == "menu") {
        Menu m;
        m.line = ln;
        m.name = c.Name("menu name");
        c.Done();
        Claim(m.name, Kind::kMenu, ln);
        current_ = m.name;
        // Popup and item ids share one set per menu, so an id may appear only once anywhere in a
        // menu.
        ids_.clear();
        menu_ = &(out_.menus[m.name] = std::move(m));
        Open(State::kMenu, "menu '" + current_ + "'", ln);
      } else if (kw == "bitmap") {
        Bitmap b;
        b.line = ln;
        b.name = c.Name("bitmap name");
        c.Expect("xpm");
        c.Done();
        Claim(b.name, Kind::kBitmap, ln);
        current_ = b.name;
        // Records the file line of each row for CheckXpm's messages.
        xpmLines_.clear();
        bitmap_ = &(out_.bitmaps[b.name] = std::move(b));
        Open(State::kBitmap, "bitmap '" + current_ + "'", ln);
      } else {
        throw Fail{ln, "unknown statement '" + kw + "'"};
      }
      break;
    }
    case State::kDialog: {
      if (isEnd) {
        c.Word("end");
        c.Done();
        state_ = State::kTop;
        break;
      }
      Control k = ParseControl(c);
      if (!controlNames_.insert(k.name).second)
        throw Fail{ln, "duplicate control name '" + k.name + "' in dialog '" + current_ + "'"};
      dialog_->controls.push_back(std::move(k));
      break;
    }
    case State::kMenu: {
      if (isEnd) {
        c.Word("end");
        c.Done();
        state_ = State::kTop;
        break;
      }
      c.Expect("popup");
      MenuEntry p;
      p.line = ln;
      p.id = c.Int("popup id", 0, 65535);
      p.label = c.Name("popup label");
      c.Done();
      // Id throws on a duplicate before the popup is stored.
      Id(p.id, ln);
      int id = p.id;
      menu_->popups.push_back(std::move(p));
      Open(State::kPopup, "popup " + std::to_string(id), ln);
      break;
    }
    case State::kPopup: {
      std::string kw = c.Word("'item', 'separator' or 'end'");
      // kPopup is entered only after a popup was pushed, so back() exists.
      MenuEntry& popup = menu_->popups.back();
      if (kw == "end") {
        c.Done();
        state_ = State::kMenu;
      } else if (kw == "separator") {
        c.Done();
        // Separators keep id 0 and no label and are not checked against the ids.
        MenuEntry s;
        s.line = ln;
        s.separator = true;
        popup.items.push_back(s);
      } else if (kw == "item") {
        MenuEntry it;
        it.line = ln;
        it.id = c.Int("item id", 0, 65535);
        it.label = c.Name("item label");
        if (!c.AtEnd()) {
          c.Expect("check");
          it.checkable = true;
        }
        c.Done();
        Id(it.id, ln);
        popup.items.push_back(std::move(it));
      } else {
        throw Fail{ln, "unknown menu statement '" + kw + "'"};
      }
      break;
    }
    case State::kBitmap: {
      Bitmap& b = *bitmap_;
      if (isEnd) {
        c.Word("end");
        c.Done();
        // Rows are checked only at end, when their count is known.
        CheckXpm(b, xpmLines_, ln);
        state_ = State::kTop;
        break;
      }
      // Inside a bitmap every line other than end must be exactly one quoted row.
      std::string row = c.String("XPM row");
      c.Done();
      b.xpm.push_back(std::move(row));
      xpmLines_.push_back(ln);
      break;
    }
    }
  }

  void Id(int id, int ln) {
    if (!ids_.insert(id).second)
      throw Fail{ln, "duplicate menu id " + std::to_string(id) + " in menu '" + current_ + "'"};
  }

  File& out_;
  State state_ = State::kTop;
  std::string current_;
  std::string openWhat_, popupWhat_;
  int openLine_ = 0, popupLine_ = 0;
  std::set<std::string> controlNames_;
  std::set<int> ids_;
  std::vector<int> xpmLines_;
  std::vector<Token> toks_;
  // The object being read (entries of out_'s maps stay where they are).
  Dialog* dialog_ = nullptr;
  Menu* menu_ = nullptr;
  Bitmap* bitmap_ = nullptr;
};

} // namespace

// Parses into a local File and moves it into out only on success, so out never holds a partial
// result; on failure out is reset and err gets the line and reason, on success err is cleared.
bool Parse(const std::string& text, File& out, Error& err) {
  File result;
  try {
    Parser p(result);
    p.Run(text);
  } catch (const Fail& f) {
    out = File();
    err.line = f.line;
    err.reason = f.reason;
    return false;
  }
  out = std::move(result);
  err = Error();
  return true;
}

} // namespace vrf
