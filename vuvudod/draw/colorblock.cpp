/*
 * Shares palette indices 15 to 189 among colour blocks and writes their colours into the palette
 * buffer. A block takes an id when it is constructed and joins the manager through Register. The
 * manager's Distribute then gives each block a range by SetRange, which calls the block's Fill to
 * write colours through SetColor or SetColors. Each write ends in Changed, which refreshes the
 * palette, marks it pending for ApplyPendingPalette and reports to the installed link. Guard
 * entries just below a block's first index are kept equal to its first colour, and the manager,
 * link, id source and pending flag are file-wide state that all blocks share.
 */
#include "vuvudod/draw/colorblock.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "vuvudod/draw/qgl.h"

namespace {

// With no link installed, block and palette messages are dropped.
ColorBlockLink_c* link = nullptr;
int ownIdCounter = 0;
int NextOwnId() { return ++ownIdCounter; }
// The default source counts from 1, and each block takes the next value when it is constructed.
ColorBlockIdSource idSource = &NextOwnId;
// Set by Changed and cleared by ApplyPendingPalette.
int palettePending = 0;
std::unique_ptr<ColormapManager> manager;

void SendBlock(int sub, int id, int control, int a, int b) {
  if (link) link->ColorBlockMessage(sub, id, control, a, b);
}

// Keeps the low 16 bits; for example 0x12345 gives 0x2345.
std::int16_t Low16(std::int32_t v) { return static_cast<std::int16_t>(v & 0xFFFF); }

} // namespace

ColormapIndexError_c::ColormapIndexError_c(const char* file, int line) : AppMsgError_c(file, line, 10, 8) {
  SetMsg(MsgStr(AppCatalogue(), 8));
}

ColorAllocError_c::ColorAllocError_c(const char* file, int line, int minimum)
    : AppMsgError_c(file, line, 10, 9) {
  SetMsg(MsgStr(AppCatalogue(), 9, minimum));
}

void ColorBlockSetLink(ColorBlockLink_c* l) { link = l; }
void ColorBlockSetIdSource(ColorBlockIdSource source) { idSource = source ? source : &NextOwnId; }

ColorBlock::ColorBlock(int preferred, int minimum)
    : id_(idSource()), preferred_(preferred), minimum_(minimum) {
  // Sub 0 announces creation; no range exists yet, so both range values go out as -1.
  SendBlock(0, id_, -1, -1, -1);
}

ColorBlock::ColorBlock(int preferred, int minimum, int control)
    : id_(idSource()), preferred_(preferred), minimum_(minimum), control_(control) {
  SendBlock(0, id_, control, -1, -1);
}

ColorBlock::~ColorBlock() {
  // Leaves the manager first, which hands out the indices again among the remaining blocks, then
  // announces deletion with sub 1; a block that was never registered is not found, and only the
  // message is sent.
  if (ColormapManager* m = ColormapManager::Get()) m->RemoveBlock(this);
  SendBlock(1, id_, control_, -1, -1);
}

// Creates the manager on first use and throws ColorAllocError_c when the free indices cannot hold
// the minimum plus guards; on success every registered block, this one included, gets a new range.
void ColorBlock::Register() { ColormapManager::Create().AddBlock(this, preferred_, minimum_); }

// Only stores the base colour; the palette changes on the next Fill, which for a ramp block goes
// through DefaultRamp.
void ColorBlock::SetRGB(int red, int green, int blue) {
  baseRed_ = red;
  baseGreen_ = green;
  baseBlue_ = blue;
}

void ColorBlock::SetControl(int control) {
  control_ = control;
  SendBlock(3, id_, control_, first_, last_);
}

// The arguments come last first. Errors of type twError raised by Fill are reported, not thrown,
// so the range message is sent even when filling fails.
void ColorBlock::SetRange(int last, int first) {
  last_ = last;
  first_ = first;
  try {
    Fill();
  } catch (twError& e) {
    e.Report();
  }
  SendBlock(3, id_, control_, first_, last_);
}

void ColorBlock::CheckIndex(int index, int line) const {
  // The guard entries below the first index must lie in the palette too.
  if (index < first_ || index > last_ || first_ - guard_ < 0 || last_ >= kPaletteSize) {
    throw ColormapIndexError_c("colormngr", line);
  }
}

// Writing the first index also writes each guard entry below it, so the guards always match the
// first colour.
void ColorBlock::SetColor(int index, int red, int green, int blue) {
  CheckIndex(index, 225);
  PaletteEntry_c* buffer = PaletteBuffer();
  auto set = [&](int i) {
    buffer[i].red = Low16(red);
    buffer[i].green = Low16(green);
    buffer[i].blue = Low16(blue);
  };
  set(index);
  if (index == first_) {
    for (int g = 1; g <= guard_; ++g) set(first_ - g);
  }
  Changed();
}

// red, green and blue hold to - from + 1 entries, with entry 0 going to index from; the guards are
// refreshed only when the run starts at the first index.
void ColorBlock::SetColors(int from, int to, const std::int32_t red[], const std::int32_t green[],
                           const std::int32_t blue[]) {
  CheckIndex(from, 281);
  CheckIndex(to, 281);
  PaletteEntry_c* buffer = PaletteBuffer();
  for (int i = 0; i <= to - from; ++i) {
    buffer[from + i].red = Low16(red[i]);
    buffer[from + i].green = Low16(green[i]);
    buffer[from + i].blue = Low16(blue[i]);
  }
  if (from == first_) {
    for (int g = 1; g <= guard_; ++g) buffer[first_ - g] = buffer[first_];
  }
  Changed();
}

// Follows every write: the palette is pushed at once and also left pending for the render pass,
// event 9 is raised, and the link receives the span from the lowest guard to the last index.
void ColorBlock::Changed() {
  QGLUpdatePalette();
  QGLPaletteChanged();
  palettePending = 1;
  QGLGenEvent(9, 0);
  if (link) link->PaletteMessage(PaletteBuffer(), first_ - guard_, last_, control_);
}

// Reads back as many palette entries as red_ holds, starting at the first index; indices past the
// palette end repeat the last entry, and an unplaced block (first -1) reads nothing. The flag set
// at the end makes a ramp block's Fill interpolate these colours.
void ColorBlock::Capture() {
  const PaletteEntry_c* buffer = PaletteBuffer();
  int count = static_cast<int>(red_.size());
  for (int i = 0; i < count; ++i) {
    int index = std::min(first_ + i, kPaletteSize - 1);
    if (index < 0) break;
    red_[i] = buffer[index].red;
    green_[i] = buffer[index].green;
    blue_[i] = buffer[index].blue;
  }
  if (guard_ > 0 && first_ - guard_ >= 0) {
    PaletteEntry_c* b = PaletteBuffer();
    for (int g = 1; g <= guard_; ++g) b[first_ - g] = b[first_];
    Changed();
  }
  captured_ = 1;
}

// Clearing the flag before refilling makes a ramp block's Fill take DefaultRamp.
void ColorBlock::Reset() {
  captured_ = 0;
  SetRange(last_, first_);
}

void ColorBlock::GetControlColour(int i, int* red, int* green, int* blue) const {
  *red = red_[i];
  *green = green_[i];
  *blue = blue_[i];
}

// Each channel rises from a dark value, a third of the base but at least 25, at the first index to
// the base at the last. For base 204 and 4 entries, dark is 68 and the step 34, giving 102, 136,
// 170, 204. A base below 25 gives a negative step, so the ramp falls toward the base instead.
void ColorBlock::DefaultRamp() {
  int n = last_ - first_ + 1;
  if (n <= 0) return;
  const int base[3] = {baseRed_, baseGreen_, baseBlue_};
  float step[3];
  for (int c = 0; c < 3; ++c) {
    float dark = std::max(static_cast<float>(base[c]) / 3.0f, 25.0f);
    step[c] = (static_cast<float>(base[c]) - dark) / static_cast<float>(n);
  }
  std::vector<std::int32_t>* arrays[3] = {&red_, &green_, &blue_};
  // The ramp becomes the control colours, so a later Capture reads back n entries.
  for (int c = 0; c < 3; ++c) arrays[c]->assign(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) {
      (*arrays[c])[n - 1 - i] = base[c] - static_cast<std::int32_t>(static_cast<float>(i) * step[c]);
    }
  }
  SetColors(first_, last_, red_.data(), green_.data(), blue_.data());
}

// Spreads the m control colours over the n entries: colour 0 goes to entry 0, colour p to entry
// (p+1)*n/m - 1, and the entries between anchors are filled linearly with truncating integer
// division. With m 3 and n 9 the anchors fall at 0, 5 and 8; values 0 and 10 four entries apart
// give 2, 5, 7 between them.
void ColorBlock::Interpolate() {
  int m = static_cast<int>(red_.size());
  int n = last_ - first_ + 1;
  if (n <= 0) return;
  if (m == 0) {
    DefaultRamp();
    return;
  }
  std::vector<std::int32_t> nr(n), ng(n), nb(n);
  const std::vector<std::int32_t>* old[3] = {&red_, &green_, &blue_};
  std::vector<std::int32_t>* fresh[3] = {&nr, &ng, &nb};
  // A single colour fills the whole block.
  for (int c = 0; c < 3; ++c) std::fill(fresh[c]->begin(), fresh[c]->end(), (*old[c])[0]);
  std::vector<int> anchors{0};
  for (int p = 1; p < m; ++p) {
    // The last colour always lands on entry n - 1; anchors never decrease, and a later colour with
    // the same k overwrites the earlier one.
    long long k = static_cast<long long>(p + 1) * n / m - 1;
    // A block that shrank below half its captured count would put a colour
    // before its first entry: such colours are skipped like those at 0.
    if (k < 1 || k > n - 1) continue;
    for (int c = 0; c < 3; ++c) (*fresh[c])[k] = (*old[c])[p];
    anchors.push_back(static_cast<int>(k));
  }
  for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
    int a = anchors[i], b = anchors[i + 1];
    if (b <= a + 1) continue;
    for (int u = 1; u < b - a; ++u) {
      for (int c = 0; c < 3; ++c) {
        std::int32_t ea = (*fresh[c])[a], eb = (*fresh[c])[b];
        (*fresh[c])[a + u] = ea + u * (eb - ea) / (b - a);
      }
    }
  }
  TakeColours(std::move(nr), std::move(ng), std::move(nb));
}

// Takes the vectors by value and swaps them in, so callers can move their arrays; each must have
// one entry per index of the range.
void ColorBlock::TakeColours(std::vector<std::int32_t> red, std::vector<std::int32_t> green,
                             std::vector<std::int32_t> blue) {
  red_.swap(red);
  green_.swap(green);
  blue_.swap(blue);
  SetColors(first_, last_, red_.data(), green_.data(), blue_.data());
}

RampColorBlock::RampColorBlock(int preferred, int minimum) : ColorBlock(preferred, minimum) {
  SetRGB(204, 204, 204);
  // One guard entry below the range mirrors the first colour.
  guard_ = 1;
}

void RampColorBlock::Fill() {
  // Captured colours are spread by Interpolate; otherwise the base colour is ramped.
  if (GetFlag()) {
    Interpolate();
  } else {
    DefaultRamp();
  }
}

ColormapManager* ColormapManager::Get() { return manager.get(); }

ColormapManager& ColormapManager::Create() {
  if (!manager) manager = std::make_unique<ColormapManager>();
  return *manager;
}

void ColormapManager::DestroyForTest() { manager.reset(); }

// The preferred count is not used here. Free space is the 175 indices from 15 to 189 minus what
// earlier blocks reserved, and the minimum plus guards is reserved only when that much remains.
void ColormapManager::AddBlock(ColorBlock* block, int, int minimum) {
  int freeCount = top_ - first_ + 1 - reserved_;
  int need = minimum + block->GetGuardCount();
  if (freeCount < need) throw ColorAllocError_c("colormngr", 681, minimum);
  reserved_ += need;
  blocks_.push_back(block);
  Distribute();
}

void ColormapManager::RemoveBlock(ColorBlock* block) {
  auto it = std::find(blocks_.begin(), blocks_.end(), block);
  if (it == blocks_.end()) return;
  blocks_.erase(it);
  // Gives back the minimum plus guard count, matching what AddBlock reserved as long as neither
  // has changed.
  reserved_ -= block->GetMinimum() + block->GetGuardCount();
  Distribute();
}

// Hands out indices from 15 upward in three passes, each share being the indices left divided by
// the unplaced blocks; a placed count includes the block's guards, which take the lowest indices
// of its span. With 175 free and minimums 100 and 10, A gets 15 to 114, the share becomes 75, and
// B, preferring at most 75, gets 115 to 189. Any remainder left by the integer division stays
// unused.
void ColormapManager::Distribute() {
  const int n = static_cast<int>(blocks_.size());
  int next = first_;
  int k = 0;
  for (ColorBlock* b : blocks_) b->placed = 0;
  auto place = [&](ColorBlock* b, int c) {
    b->SetRange(next + c - 1, next + b->GetGuardCount());
    b->placed = 1;
    next += c;
    ++k;
  };
  // Blocks whose minimum is at least the even share get their minimum.
  for (bool placedAny = true; placedAny && k < n;) {
    placedAny = false;
    int share = (top_ - next + 1) / (n - k);
    for (ColorBlock* b : blocks_) {
      if (!b->placed && b->GetMinimum() >= share) {
        place(b, b->GetMinimum());
        placedAny = true;
      }
    }
  }
  // Blocks content with the even share get it.
  for (bool placedAny = true; placedAny && k < n;) {
    placedAny = false;
    int share = (top_ - next + 1) / (n - k);
    for (ColorBlock* b : blocks_) {
      if (!b->placed && b->GetPreferred() <= share) {
        place(b, share);
        placedAny = true;
      }
    }
  }
  // Blocks that prefer more than the share get the share anyway.
  if (k < n) {
    int share = (top_ - next + 1) / (n - k);
    for (ColorBlock* b : blocks_) {
      if (!b->placed) place(b, share);
    }
  }
  QGLGenEvent(9, 0);
}

// Searches only registered blocks, in registration order; returns null when no manager exists or
// no id matches.
ColorBlock* FindColorBlock(int id) {
  ColormapManager* m = ColormapManager::Get();
  if (!m) return nullptr;
  for (ColorBlock* b : m->Blocks()) {
    if (b->GetId() == id) return b;
  }
  return nullptr;
}

// Does nothing unless Changed left a palette pending.
void ApplyPendingPalette() {
  if (!palettePending) return;
  QGLUpdatePalette();
  QGLPaletteChanged();
  palettePending = 0;
}

int PalettePending() { return palettePending; }
