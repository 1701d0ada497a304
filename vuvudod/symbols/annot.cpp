/*
 * Keeps the process's annotation items in one list of owned AnnoItem nodes, together with a shared
 * cursor and a running id counter, all in the ListState returned by L(). AnnoItem stores a place,
 * size and text and measures its right edge whenever these change. When drawn, it expands {date}
 * and {time} from the chosen clock and prints a halo, then the text. The AnnoList functions add,
 * find, delete and walk items by moving the one cursor, so each walk leaves it where it stopped.
 * The MSG_ANNOTATION handler drives them from records, and InstallAnnotations hooks the handler,
 * the list's clearing and its drawing into the core.
 */
#include "vuvudod/symbols/annot.h"

#include "imaging/palette.h"
#include "link/msgcatalog.h"
#include "twClib/twalloc.h"
#include "twClib/twctime.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/dispatch.h"
#include "vuvudod/core/mainloop.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/misc.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/qglscopes.h"
#include "vuvudod/draw/stext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>
#include <list>
#include <memory>

namespace {

// The clock the fields read; SetAnnoClock replaces it, and a null clock puts CurrentDataClock
// back.
AnnoClock clockSource = CurrentDataClock;

using Node = std::unique_ptr<AnnoItem>;

// The list owns every item through unique_ptr. The cursor is an iterator into it, and list
// iterators stay valid when other entries are inserted or erased. lastId is the last id handed
// out.
struct ListState {
  std::list<Node> items;
  // end() stands for no current item; items is declared first, so end() is taken from a list
  // already built.
  std::list<Node>::iterator cursor = items.end();
  int32_t lastId = 0;
};

ListState& L() {
  // Made on the first call, whichever function asks first.
  static ListState s;
  return s;
}

bool IdInUse(int32_t id) {
  for (const Node& n : L().items)
    if (n->GetId() == id) return true;
  return false;
}

// Non-zero and distinct among the living items.
int32_t NewId() {
  int32_t& id = L().lastId;
  do {
    // Ids count up from 1 and wrap from INT32_MAX back to 1, skipping any still in use, so 0 never
    // comes out and ids stay distinct after the wrap.
    id = id == INT32_MAX ? 1 : id + 1;
  } while (IdInUse(id));
  return id;
}

// Turns an iterator into its item, or null at end(), which is how the walks signal their end.
AnnoItem* At(std::list<Node>::iterator it) { return it == L().items.end() ? nullptr : it->get(); }

int32_t Held(int32_t v, int32_t lowest, int32_t highest) {
  // Clamps v into lowest..highest; for example, Held(2000000, -1000000, 1000000) is 1000000.
  return v < lowest ? lowest : v > highest ? highest : v;
}

} // namespace

void SetAnnoClock(AnnoClock clock) { clockSource = clock ? clock : CurrentDataClock; }

// --- AnnoItem ----------------------------------------------------------------

void AnnoItem::SetX(int32_t x) {
  x_ = Held(x, -kAnnoFarthestPlace, kAnnoFarthestPlace);
  // The width is measured in stroke font 1, the font Draw uses.
  STFontSet(1);
  // The width at whatever stroke size is current: held before it is added.
  const double width = STStringWidth(text_.c_str());
  // An infinite or NaN width counts as zero, so right equals x.
  const double right = static_cast<double>(x_) + (std::isfinite(width) ? width : 0.0);
  // Clamped as a double before the cast; for example, x 1000000 plus a width of 2147483000 exceeds
  // INT32_MAX and gives right 2147483647.
  right_ = static_cast<int32_t>(std::max(-2147483648.0, std::min(2147483647.0, right)));
}

void AnnoItem::SetY(int32_t y) { y_ = Held(y, -kAnnoFarthestPlace, kAnnoFarthestPlace); }

void AnnoItem::SetSize(int32_t size) {
  size_ = Held(size, 0, kAnnoLargestSize);
  // SetX remeasures at whatever stroke size is current, not one derived from size_.
  SetX(x_);
  SetY(y_);
}

void AnnoItem::SetText(const char* text) {
  // A null text becomes the empty string, whose box runs from x to x.
  text_ = text ? text : "";
  SetX(x_);
  SetY(y_);
}

void AnnoItem::Set(int32_t x, int32_t y, int32_t size, const char* text) {
  // Each step remeasures; the last measurement, in SetText, is the first to use the new text.
  SetX(x);
  SetY(y);
  SetSize(size);
  SetText(text);
}

bool AnnoItem::Contains(float px, float py) const {
  // Half the box height is 1.7 times the size. With size 10, a point is inside for y from y_ - 19
  // to y_ + 19 and x from x_ to right_, borders included.
  const float half = 1.7f * static_cast<float>(size_);
  return px >= static_cast<float>(x_) && px <= static_cast<float>(right_) &&
         py >= static_cast<float>(y_) - half - 2.0f && py <= static_cast<float>(y_) + half + 2.0f;
}

void AnnoItem::GetBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const {
  // Unlike Contains, this box has no two-pixel slack, and top and bottom are cut toward zero when
  // converted.
  const float half = 1.7f * static_cast<float>(size_);
  *left = x_;
  *right = right_;
  *top = static_cast<int32_t>(static_cast<float>(y_) + half);
  *bottom = static_cast<int32_t>(static_cast<float>(y_) - half);
}

bool AnnoItem::ExpandField(const std::string& name, int space, std::string& out) {
  // No room at all gives no text (the caller then copies the braces).
  if (space <= 0) return false;
  // Any other name returns false, and Expand then copies the brace and name literally.
  if (name != "date" && name != "time") return false;
  twCTime clock;
  // The chosen source fills the clock on every call, so each draw shows the time of that moment.
  clockSource(clock);
  char text[128];
  if (name == "date")
    std::snprintf(text, sizeof text, "%2.2d/%2.2d/%2.2d", clock.GetMonth(), clock.GetDay(), clock.GetYear());
  else
    std::snprintf(text, sizeof text, "%2.2d:%2.2d:%2.2f", clock.GetHour(), clock.GetMin(), clock.GetSec());
  out = text;
  // Cut to space - 1 characters; for example, space 5 keeps the first four characters of an
  // eight-character date.
  if (static_cast<int>(out.size()) > space - 1) out.resize(static_cast<size_t>(space - 1));
  return true;
}

std::string AnnoItem::Expand(int capacity) const {
  std::string out;
  const int limit = capacity - 1; // room for the terminator of the draw buffer
  const int len = static_cast<int>(text_.size());
  int j = 0;
  // Stops when out reaches capacity - 1 characters or the text runs out.
  while (static_cast<int>(out.size()) < limit && j < len) {
    if (text_[static_cast<size_t>(j)] == '{') {
      const size_t close = text_.find('}', static_cast<size_t>(j));
      // n is the length of the name between the braces, or -1 without a closing brace; for
      // "{time}" starting at j, close is j + 5 and n is 4.
      const int n = close == std::string::npos ? -1 : static_cast<int>(close) - j - 1;
      // Empty braces, an unclosed brace or a name longer than kAnnoFieldNameMax fall through to a
      // literal copy of the brace.
      if (n > 0 && n <= kAnnoFieldNameMax) {
        std::string field;
        // space is the room left less three, and ExpandField keeps at most space - 1 characters.
        const int space = capacity - static_cast<int>(out.size()) - 3;
        if (ExpandField(text_.substr(static_cast<size_t>(j) + 1, static_cast<size_t>(n)), space, field)) {
          out += field;
          if (static_cast<int>(out.size()) > limit) out.resize(static_cast<size_t>(limit));
          // Skips the brace, the name and the closing brace: n + 2 characters.
          j += n + 2;
          continue;
        }
      }
    }
    // Ordinary characters, and any brace not replaced, are copied one at a time.
    out += text_[static_cast<size_t>(j)];
    ++j;
  }
  return out;
}

void AnnoItem::Draw() {
  const std::string text = Expand();
  {
    STFontSet(1);
    STSetDepth(-1.0f);
    STSetCentered(0);
    STSetGlyphBox(0);
    STResetTransform();
    // The stroke size is a fifth of the item's size, so size 10 draws at 2.0.
    STSetSize(static_cast<float>(size_) / 5.0f);
    QGLOverlayScope overlay;
    STSetColor(ColorIndexBackground());
    // The first pass is two units wider in the background colour; the second, at the overlay's
    // width in the foreground colour, covers it and leaves a halo.
    QGLSetLineWidth(overlay.Width() + 2);
    STSetPosition(static_cast<float>(x_), static_cast<float>(y_), 0.0f);
    STPrintf("%s", text.c_str());
    QGLSetLineWidth(overlay.Width());
    STSetColor(ColorIndexTable()[0]);
    STSetPosition(static_cast<float>(x_), static_cast<float>(y_), 0.0f);
    STPrintf("%s", text.c_str());
  }
  // After the overlay scope closes, the box is remeasured with the stroke state this draw set.
  SetX(x_);
  SetY(y_);
  STFontSet(0);
}

// --- AnnoList ----------------------------------------------------------------

namespace AnnoList {

int32_t Add(int32_t x, int32_t y, int32_t size, const char* text) {
  ListState& s = L();
  // Made and set completely before it joins the list. The items are the
  // list's entries: one the memory manager refuses is the list's allocation
  // error, as for the class library's lists.
  Node item(twNewObjectAt<AnnoItem>(__FILE__, __LINE__, NewId()));
  // A null from the memory manager throws twList_Alloc before the item reaches the list, which
  // stays unchanged.
  if (!item) throw twList_Alloc("AnnoList", __LINE__);
  item->Set(x, y, size, text);
  // Inserting before where puts the item right after the cursor, or at the head when the cursor is
  // at end(); the cursor then rests on the new item.
  auto where = s.cursor == s.items.end() ? s.items.begin() : std::next(s.cursor);
  s.cursor = s.items.insert(where, std::move(item));
  return (*s.cursor)->GetId();
}

int32_t Find(int32_t id) {
  ListState& s = L();
  // The walk leaves the cursor on the match, or at end() when there is none.
  for (s.cursor = s.items.begin(); s.cursor != s.items.end(); ++s.cursor)
    if ((*s.cursor)->GetId() == id) return id;
  return 0;
}

AnnoItem* Cursor() { return At(L().cursor); }

int32_t Delete(int32_t id) {
  ListState& s = L();
  // Id 0 is never handed out, so it is refused without a search; a miss also returns 0, with the
  // cursor left at end() by Find.
  if (id == 0 || Find(id) == 0) return 0;
  // Either branch leaves the cursor on the head afterwards, or at end() when the list is now
  // empty. Erasing the head moves it to the new head, and erasing any other item sends it back to
  // the head.
  if (s.cursor == s.items.begin()) {
    s.cursor = s.items.erase(s.cursor);
  } else {
    s.items.erase(s.cursor);
    s.cursor = s.items.begin();
  }
  AnnoItem* item = At(s.cursor);
  return item ? item->GetId() : 0;
}

void Clear() {
  ListState& s = L();
  // Each Delete finds the head item and erases it, leaving the cursor on the next one, until the
  // list is empty.
  s.cursor = s.items.begin();
  while (AnnoItem* item = At(s.cursor)) Delete(item->GetId());
  s.cursor = s.items.end();
}

AnnoItem* HitTest(float px, float py) {
  ListState& s = L();
  // The walk starts at the head, so the item nearest the front wins; the cursor stays on the hit
  // or at end().
  for (s.cursor = s.items.begin(); s.cursor != s.items.end(); ++s.cursor)
    if ((*s.cursor)->Contains(px, py)) return s.cursor->get();
  return nullptr;
}

AnnoItem* First() {
  L().cursor = L().items.begin();
  return At(L().cursor);
}

AnnoItem* Next() {
  ListState& s = L();
  // At end() the cursor stays put, so Next keeps returning null.
  if (s.cursor != s.items.end()) ++s.cursor;
  return At(s.cursor);
}

void DrawAll() {
  SigHold_c hold;
  for (AnnoItem* item = First(); item; item = Next()) item->Draw();
  // Puts the cursor back at the head for any later caller.
  First();
}

void Print() {
  // Both branches write to standard output.
  if (L().items.empty()) {
    std::printf("  [empty list]\n");
    return;
  }
  for (const Node& n : L().items)
    std::printf("Item '%s' at location %d,%d\n", n->GetText().c_str(), n->GetX(), n->GetY());
}

int Count() { return static_cast<int>(L().items.size()); }

} // namespace AnnoList

namespace {

// MSG_ANNOTATION: sub-type 0 deletes, 1 sets or adds, 2 the same and echoes
// the item (BACK_ANNOTATION) with its id, 3 clears.
int AnnotationRecord(const MessageRecord& r) {
  static const MsgField<int16_t> subType(MSG_ANNOTATION, "sub-type");
  static const MsgField<int32_t> idOf(MSG_ANNOTATION, "id"), xOf(MSG_ANNOTATION, "x"),
      yOf(MSG_ANNOTATION, "y"), sizeOf(MSG_ANNOTATION, "size");
  static const MsgField<std::string> textOf(MSG_ANNOTATION, "text");
  // All fields are read before the switch, whatever the sub-type uses.
  const int16_t sub = subType(r);
  int32_t id = idOf(r);
  const int32_t x = xOf(r), y = yOf(r), size = sizeOf(r);
  const std::string text = textOf(r);
  try {
    switch (sub) {
    case 0:
      // The result of Delete is not used.
      AnnoList::Delete(id);
      break;
    case 1:
    case 2:
      // A failed look-up leaves the cursor at none, so the add puts the new
      // item at the front.
      if (AnnoList::Find(id) == 0)
        id = AnnoList::Add(x, y, size, text.c_str());
      else
        AnnoList::Cursor()->Set(x, y, size, text.c_str());
      // The echo carries the id actually used; after an add this is the new id, which need not
      // match the record's.
      if (sub == 2) SndBackMsg(BACK_ANNOTATION, 1, id, x, y, size, text);
      break;
    case 3:
      AnnoList::Clear();
      break;
    // Unknown sub-types do nothing, but a redraw still follows.
    default:
      break;
    }
  } catch (AppError_c& error) {
    // Errors are reported here and not rethrown, so the dispatcher always gets kThenRedraw.
    ReportAppError(error);
  } catch (clibError& error) {
    ReportClibError(error);
  } catch (const std::exception& error) {
    MemErrorScope reporting;
    msgprintf(StartArg4, StartArg6, "%s: %s \n", ProgramName, error.what());
  }
  // Whatever a sub-command did before it failed is drawn.
  return kThenRedraw;
}

// The overlay's test: annotations are drawn only while the list holds an item.
bool AnyAnnotation() { return AnnoList::Count() > 0; }

} // namespace

void InstallAnnotations() {
  InstallRecordHandler(MSG_ANNOTATION, &AnnotationRecord);
  // The list is cleared when the scene ends.
  InstallSceneEnd(SceneEnd_c{"annotations", &AnnoList::Clear});
  InstallOverlay(Overlay_c{"annotations", kOverlayOverScene, -1, false, &AnyAnnotation, &AnnoList::DrawAll});
}
