/*
 * Keeps each colour control's editable copy of a palette slice in step with the shared palette
 * buffer and the link. Controls add themselves to a process-lifetime list when built and remove
 * themselves when destroyed. Those made by the colour-block back message are also owned by a
 * second list, which deletes them on request or in DeleteColorControls. SetRange sizes a control
 * when its range arrives. The edit helpers work on the entries, CopyEntriesToPalette and
 * SendPalette push edits out, and PaletteMessage pulls colours in unless a control holds unsent
 * edits. A single owner, if one is set, hears each change.
 */
#include "riri3z/options/colorcontrol.h"

#include "imaging/palette.h"
#include "link/msgcatalog.h"
#include "riri3z/app/linkend.h"
#include "riri3z/options/scaletable.h"
#include "twClib/twerror.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace {

ColorControlOwner_c* owner = nullptr;
// Ids start at 1 and restart when DeleteColorControls runs.
int32_t nextControlId = 1;

// Both lists live to the end of the process: a control made by the
// back-message handler is still registered when the exit handlers run, and
// would otherwise reach a registry that has already gone.
std::vector<ColorControl_c*>& Registry() {
  static auto* controls = new std::vector<ColorControl_c*>;
  return *controls;
}

// The controls the back-message handler made (and deletes on sub 1).
std::vector<std::unique_ptr<ColorControl_c>>& Made() {
  static auto* made = new std::vector<std::unique_ptr<ColorControl_c>>;
  return *made;
}

// The unset range -1, -1 fails here, as does any reversed range.
bool InPalette(int32_t first, int32_t last) { return first >= 0 && first <= last && last < kPaletteSize; }

// Truncates toward zero and clamps to 0..255: 127.9 gives 127, -3.2 gives 0, and NaN fails the
// test and gives 0.
int Component(double v) {
  double t = std::trunc(v);
  if (!(t >= 0)) return 0;
  return t > 255 ? 255 : static_cast<int>(t);
}

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Only controls owned by the made list are deleted; others are left alone. The pointer is moved
// out and erased first, so the destructor runs at scope end with the control already gone from
// that list.
void DeleteMade(ColorControl_c* control) {
  auto& made = Made();
  auto it = std::find_if(made.begin(), made.end(), [control](const auto& p) { return p.get() == control; });
  if (it == made.end()) return;
  std::unique_ptr<ColorControl_c> doomed = std::move(*it);
  made.erase(it);
}

} // namespace

void SetColorControlOwner(ColorControlOwner_c* o) { owner = o; }
ColorControlOwner_c* GetColorControlOwner() { return owner; }

int32_t NextColorControlId() { return nextControlId++; }

ColorControl_c::ColorControl_c(int32_t blockId) : blockId_(blockId), controlId_(NextColorControlId()) {
  Registry().push_back(this);
  // Sub 0 is sent with -1, -1 because the range is unknown until BACK_COLOR_BLOCK sub 3 reports
  // it.
  SndMsg(MSG_COLOR_CONTROL, 0, blockId_, controlId_, -1, -1);
}

ColorControl_c::ColorControl_c(int32_t blockId, int32_t controlId)
    : blockId_(blockId), controlId_(controlId) {
  Registry().push_back(this);
}

ColorControl_c::~ColorControl_c() {
  // The owner hears first, so it drops its pointer while the control is still whole.
  if (owner) owner->ForgetControl(this);
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

ColorControl_c* FindColorControl(int32_t controlId) {
  for (ColorControl_c* c : Registry())
    if (c->ControlId() == controlId) return c;
  return nullptr;
}

void DeleteColorControls() {
  while (!Made().empty()) DeleteMade(Made().back().get());
  nextControlId = 1;
}

// For example, with n = 10: position 0.35 gives ceil(3.5) - 1 = 3, position 0 gives -1 and so 0,
// position 1 gives 9, and 2.0 gives 19, clamped to 9.
int HeldPlace(int n, float position) {
  double p = std::isfinite(position) ? position : 0.0;
  double k = std::ceil(n * p) - 1;
  if (!(k >= 0)) return 0;
  if (k > n - 1) return n - 1;
  return static_cast<int>(k);
}

AppMemError_c::AppMemError_c(const char* source, int line) : AppMsgError_c(source, line, 10, 0) {
  SetMsg(MsgStr(AppCatalogue(), 0));
}

void ColorControl_c::SetRange(int32_t first, int32_t last) {
  if (!InPalette(first, last)) return;
  std::vector<ColorEntry> fresh;
  try {
    fresh.assign(static_cast<size_t>(last - first + 1), ColorEntry{});
  } catch (const std::bad_alloc&) {
    throw AppMemError_c("colorcntrl", __LINE__);
  }
  // From here the control takes the new range and fresh entries; old keeps the previous colours.
  std::vector<ColorEntry> old = std::move(entries_);
  first_ = first;
  last_ = last;
  entries_ = std::move(fresh);
  // When the control had unsent edits, its old colours and held marks are spread over the new
  // size. The modified flag stays set and the owner is told to refresh.
  if (!old.empty() && modified_) {
    ApplyColorEntries(*this, old.data(), static_cast<int>(old.size()));
    if (owner) owner->Refresh(this);
    return;
  }
  // Otherwise only held marks carry over, each to HeldPlace of its position; the colours come from
  // the palette. For example, a mark at 0.5 in a block resized to 20 lands at index 9.
  int n = GetNumColors();
  for (const ColorEntry& e : old) {
    if (e.held != 1) continue;
    ColorEntry& to = entries_[HeldPlace(n, e.position)];
    to.held = 1;
    to.position = e.position;
  }
  CopyPaletteColours();
  if (owner) owner->TakeUp(this);
}

void ColorControl_c::ResetToDefault() {
  // Clearing the flag lets PaletteMessage, which skips modified controls, copy in the colours that
  // arrive afterwards.
  modified_ = 0;
  SndMsg(MSG_COLOR_CONTROL, 2, blockId_, controlId_, -1, -1);
}

void ColorControl_c::CopyPaletteColours() {
  const PaletteEntry_c* palette = PaletteBuffer();
  for (int j = 0; j < GetNumColors(); ++j) {
    // Entry j mirrors palette index first_ + j; without a range GetNumColors is 0 and nothing is
    // copied.
    const PaletteEntry_c& p = palette[first_ + j];
    entries_[j].red = p.red;
    entries_[j].green = p.green;
    entries_[j].blue = p.blue;
  }
}

void ColorControl_c::CopyEntriesToPalette() {
  PaletteEntry_c* palette = PaletteBuffer();
  for (int j = 0; j < GetNumColors(); ++j) {
    PaletteEntry_c& p = palette[first_ + j];
    // Clamped here because ApplyColorEntries copies table colours unchecked.
    p.red = static_cast<int16_t>(Clamp255(entries_[j].red));
    p.green = static_cast<int16_t>(Clamp255(entries_[j].green));
    p.blue = static_cast<int16_t>(Clamp255(entries_[j].blue));
  }
}

void SendPaletteRange(int32_t first, int32_t last, int32_t blockId) {
  // The whole palette is encoded, not just this range; first, last and the block id tell the
  // receiver which part applies.
  PaletteRecord table[kPaletteEntries];
  const PaletteEntry_c* palette = PaletteBuffer();
  for (int i = 0; i < kPaletteEntries; ++i)
    table[i] = {palette[i].reserved, palette[i].red, palette[i].green, palette[i].blue};
  std::string bytes = EncodePaletteTable(table);
  SndMsg(MSG_PALETTE, LinkBytes{bytes.data(), bytes.size()}, first, last, blockId);
}

void ColorControl_c::SendPalette() const {
  if (HasRange()) SendPaletteRange(first_, last_, blockId_);
}

void ColorControl_c::Hold(int i) {
  if (i < 0 || i >= GetNumColors()) return;
  // Only a change from free to held is counted, so holding an entry twice counts it once.
  if (entries_[i].held == 0) ++heldCount_;
  entries_[i].held = 1;
  // For i > 0, the position (i + 1) / N maps back through HeldPlace to i itself: with N = 8 and i
  // = 3, 0.5 gives ceil(4) - 1 = 3.
  entries_[i].position = i == 0 ? 0.0f : static_cast<float>(i + 1) / static_cast<float>(GetNumColors());
}

void ColorControl_c::Release(int i) {
  if (i < 0 || i >= GetNumColors()) return;
  if (entries_[i].held != 0) --heldCount_;
  entries_[i].held = 0;
}

void ColorControl_c::ClearHeld() {
  for (ColorEntry& e : entries_) e.held = 0;
  heldCount_ = 0;
}

void ColorControl_c::SetColor(int i, int red, int green, int blue) {
  if (i < 0 || i >= GetNumColors()) return;
  entries_[i].red = Clamp255(red);
  entries_[i].green = Clamp255(green);
  entries_[i].blue = Clamp255(blue);
}

// Entry p + j gets p's colour minus j / g of the difference. With red 0 at p, 100 at q and g = 4,
// the three entries between get 25, 50 and 75. When q is p or p + 1 nothing is set and 0 is
// returned. p and q must lie inside the vector.
int InterpolateEntries(std::vector<ColorEntry>& c, int p, int q) {
  int g = q - p;
  for (int j = 1; j < g; ++j) {
    ColorEntry& e = c[p + j];
    e.red = Component(c[p].red - j * static_cast<double>(c[p].red - c[q].red) / g);
    e.green = Component(c[p].green - j * static_cast<double>(c[p].green - c[q].green) / g);
    e.blue = Component(c[p].blue - j * static_cast<double>(c[p].blue - c[q].blue) / g);
  }
  return g > 1 ? g - 1 : 0;
}

// Works in two passes. Held marks from the table land first, carrying only the mark and its
// position. Colours land second, the first always at index 0. With N = 10 and n = 4 the colours go
// to 0, 4, 7 and 9, and the gaps 1–3, 5–6 and 8 are interpolated. Places never decrease, so when n
// > N later colours overwrite earlier ones at the same index.
void ApplyColorEntries(ColorControl_c& control, const ColorEntry* table, int n) {
  int N = control.GetNumColors();
  if (N == 0 || n <= 0 || !table) return;
  // Made whole first, so that without memory for it nothing has changed.
  std::vector<int> places;
  places.reserve(n);
  std::vector<ColorEntry>& c = control.Entries();
  for (int i = 0; i < n; ++i) {
    if (table[i].held != 1) continue;
    ColorEntry& e = c[HeldPlace(N, table[i].position)];
    e.held = 1;
    float p = table[i].position;
    // Infinite or NaN positions become 0; others are clamped to 0..1.
    e.position = std::isfinite(p) ? std::min(std::max(p, 0.0f), 1.0f) : 0.0f;
  }
  for (int i = 0; i < n; ++i) {
    double kd = std::ceil((i + 1) * static_cast<double>(N) / n) - 1;
    int k = (i == 0 || kd < 0) ? 0 : static_cast<int>(std::min<double>(kd, N - 1));
    c[k].red = table[i].red;
    c[k].green = table[i].green;
    c[k].blue = table[i].blue;
    places.push_back(k);
  }
  for (size_t i = 1; i < places.size(); ++i)
    if (places[i] > places[i - 1] + 1) InterpolateEntries(c, places[i - 1], places[i]);
}

int SmoothHeld(ColorControl_c& control) {
  // The list is made whole first, so filling it cannot fail half-way.
  size_t count = 0;
  for (int i = 0; i < control.GetNumColors(); ++i)
    if (control.Entry(i).held != 0) ++count;
  std::vector<int> held;
  try {
    held.reserve(count);
  } catch (const std::bad_alloc&) {
    throw AppMemError_c("coloredit", __LINE__);
  }
  for (int i = 0; i < control.GetNumColors(); ++i)
    if (control.Entry(i).held != 0) held.push_back(i);
  if (held.empty()) return -1;
  int set = 0;
  // Held colours themselves stay. With holds at 0 and 5, entries 1 to 4 are set and 4 is returned.
  // A single hold returns 0, not -1.
  for (size_t i = 1; i < held.size(); ++i) set += InterpolateEntries(control.Entries(), held[i - 1], held[i]);
  if (set > 0) control.SetModified(1);
  return set;
}

namespace {
// Group size and the pairs swapped inside each group, by g.
struct SwapRow {
  int size;
  std::vector<std::pair<int, int>> pairs;
};
// Size 2 swaps each pair, and size 3 swaps the ends of each triple. Size 4 reverses each four, and
// sizes 5 to 7 reverse each five with the middle left in place.
const SwapRow* SwapRowFor(int g) {
  static const SwapRow pairs{2, {{0, 1}}}, triples{3, {{0, 2}}}, fours{4, {{0, 3}, {1, 2}}},
      fives{5, {{0, 4}, {1, 3}}};
  switch (g) {
  case 2:
    return &pairs;
  case 3:
    return &triples;
  case 4:
    return &fours;
  case 5:
  case 6:
  case 7:
    return &fives;
  default:
    return nullptr;
  }
}
} // namespace

bool SwapColors(ColorControl_c& control) {
  int n = control.GetNumColors();
  // For example, n = 50 gives 2, n = 100 gives 3 and n = 191 gives 6. n from 0 to 36 gives 0 or 1,
  // which has no row.
  int g = static_cast<int>(std::ceil(n * 0.02777777));
  const SwapRow* row = SwapRowFor(g);
  if (!row) return false;
  std::vector<ColorEntry>& c = control.Entries();
  // A tail shorter than a group stays as it is, and held marks do not move with their colours.
  for (int start = 0; start + row->size <= n; start += row->size)
    for (const auto& pr : row->pairs) {
      ColorEntry& a = c[start + pr.first];
      ColorEntry& b = c[start + pr.second];
      std::swap(a.red, b.red);
      std::swap(a.green, b.green);
      std::swap(a.blue, b.blue);
    }
  control.SetModified(1);
  return true;
}

void ColorControlMessage(const MessageRecord& record) {
  static const BackField<int32_t> sub(BACK_COLOR_BLOCK, "sub-type"), block(BACK_COLOR_BLOCK, "block id"),
      id(BACK_COLOR_BLOCK, "control id"), first(BACK_COLOR_BLOCK, "first"), last(BACK_COLOR_BLOCK, "last");
  // Sub 0 makes a control, sub 1 deletes one made here, and sub 3 sets a checked range. Other
  // sub-types are ignored.
  switch (sub(record)) {
  case 0:
    // An earlier scale control made by this handler is deleted first, so the new one is the one
    // found for that id.
    if (id(record) == kScaleControlId) {
      if (ColorControl_c* old = GetScaleColorControl()) DeleteMade(old);
      Made().push_back(std::make_unique<ScaleColorControl_c>(block(record)));
    } else {
      // The record's control id is not used here: the control takes the next local id and
      // announces it with MSG_COLOR_CONTROL sub 0.
      Made().push_back(std::make_unique<ColorControl_c>(block(record)));
    }
    break;
  case 1:
    if (ColorControl_c* c = FindColorControl(id(record))) DeleteMade(c);
    break;
  case 3:
    if (ColorControl_c* c = FindColorControl(id(record))) {
      if (InPalette(first(record), last(record)))
        c->SetRange(first(record), last(record));
      else
        msgprintf(0, 0, "%s: colour control %d: range %d to %d outside the palette, ignored\n", "riri3Z",
                  id(record), first(record), last(record));
    }
    break;
  default:
    break;
  }
}

void PaletteMessage(const MessageRecord& record) {
  static const BackField<int32_t> present(BACK_PALETTE, "present"), first(BACK_PALETTE, "first"),
      last(BACK_PALETTE, "last"), id(BACK_PALETTE, "control id");
  static const BackField<const uint8_t*> table(BACK_PALETTE, "palette");
  // With palette data present, slots first to last are overwritten from the decoded table, the
  // value going into reserved and the colours clamped.
  if (present(record) == 1) {
    // A range outside the palette ends the handler, so no control is refreshed either.
    if (!InPalette(first(record), last(record))) return;
    PaletteRecord entries[kPaletteEntries];
    DecodePaletteTable(record, table.Offset(), entries);
    PaletteEntry_c* palette = PaletteBuffer();
    for (int i = first(record); i <= last(record); ++i) {
      palette[i].reserved = entries[i].value;
      palette[i].red = static_cast<int16_t>(Clamp255(entries[i].red));
      palette[i].green = static_cast<int16_t>(Clamp255(entries[i].green));
      palette[i].blue = static_cast<int16_t>(Clamp255(entries[i].blue));
    }
  }
  ColorControl_c* c = FindColorControl(id(record));
  // A modified control keeps its unsent edits; a control without a range has nothing to fill.
  if (!c || c->IsModified() || !c->HasRange()) return;
  c->CopyPaletteColours();
  if (owner) owner->PaletteChanged(c);
}
