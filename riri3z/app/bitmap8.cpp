#include "riri3z/app/bitmap8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

namespace {

constexpr int kEntries = 256;
// Colours are gathered in cells of 4 x 4 x 4 values before the cut: fine
// enough that a cell's mean stands for every colour in it (at most 3 away in
// each channel), coarse enough that a full screen is gathered in a few
// milliseconds whatever it shows.
constexpr std::size_t kCells = std::size_t{1} << 18;
// While greys and colours both have more distinct values than there are
// entries, each kind keeps at least this many entries.
constexpr int kLeast = 32;

int Channel(std::uint32_t p, int k) { return static_cast<int>(p >> (16 - 8 * k) & 0xff); }
bool IsGrey(std::uint32_t p) { return Channel(p, 0) == Channel(p, 1) && Channel(p, 1) == Channel(p, 2); }
std::uint32_t CellOf(std::uint32_t p) {
  return (p >> 18 & 0x3f) << 12 | (p >> 10 & 0x3f) << 6 | (p >> 2 & 0x3f);
}
std::uint32_t Colour(const int c[3]) { return static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2]); }

// The pixels of one cell: their count and, per channel, the sum of their
// values within the cell (0 to 3 each), which stays small whatever the
// capture's size.
struct CellTally {
  std::uint32_t count = 0;
  std::uint32_t within[3] = {0, 0, 0};
};

// A colour that takes part in the cut: a cell's mean, or a grey, with its
// pixels.
struct Item {
  std::uint64_t count;
  std::uint32_t cell;
  int c[3];
};

// A box of the cut: the items [begin, end), their pixels and bounds.
struct Box {
  std::size_t begin = 0, end = 0;
  std::uint64_t count = 0;
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  int Side(int k) const { return hi[k] - lo[k]; }
  int Extent() const { return std::max({Side(0), Side(1), Side(2)}); }
};

Box MakeBox(const std::vector<Item>& items, std::size_t begin, std::size_t end) {
  Box box;
  box.begin = begin;
  box.end = end;
  for (std::size_t i = begin; i < end; ++i) {
    box.count += items[i].count;
    for (int k = 0; k < 3; ++k) {
      box.lo[k] = std::min(box.lo[k], items[i].c[k]);
      box.hi[k] = std::max(box.hi[k], items[i].c[k]);
    }
  }
  return box;
}

// The box to cut next, or -1 when every box holds one colour. The first half
// of the cuts goes where many pixels lie far apart, so that the picture's
// large areas come out close; the rest to the widest boxes, which bounds how
// far any colour lies from its box's mean.
int NextToCut(const std::vector<Box>& boxes, int budget) {
  const bool byPixels = static_cast<int>(boxes.size()) < budget / 2;
  int best = -1;
  double bestScore = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const double extent = boxes[i].Extent();
    if (extent == 0) continue;
    const double count = static_cast<double>(boxes[i].count);
    // Among boxes of one width the one with more pixels goes first.
    const double score = byPixels ? count * extent * extent : extent + count / (count + 1);
    if (best < 0 || score > bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
    }
  }
  return best;
}

// Cuts the items into at most budget boxes and adds each box's mean colour
// to the table. Each cut is made at the box's mean along its longest side,
// kept inside the box so that both halves hold items.
void Cut(std::vector<Item>& items, int budget, std::vector<std::uint32_t>& table) {
  if (items.empty() || budget <= 0) return;
  std::vector<Box> boxes{MakeBox(items, 0, items.size())};
  while (static_cast<int>(boxes.size()) < budget) {
    const int best = NextToCut(boxes, budget);
    if (best < 0) break;
    const Box box = boxes[static_cast<std::size_t>(best)];
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (box.Side(k) > box.Side(axis)) axis = k;
    std::uint64_t weighted = 0;
    for (std::size_t i = box.begin; i < box.end; ++i)
      weighted += items[i].count * static_cast<std::uint64_t>(items[i].c[axis]);
    const int cut =
        std::min(std::max(static_cast<int>(weighted / box.count), box.lo[axis]), box.hi[axis] - 1);
    const auto first = items.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last = items.begin() + static_cast<std::ptrdiff_t>(box.end);
    const auto middle = std::partition(first, last, [&](const Item& item) { return item.c[axis] <= cut; });
    const std::size_t split = static_cast<std::size_t>(middle - items.begin());
    boxes[static_cast<std::size_t>(best)] = MakeBox(items, box.begin, split);
    boxes.push_back(MakeBox(items, split, box.end));
  }
  for (const Box& box : boxes) {
    std::uint64_t sum[3] = {0, 0, 0};
    for (std::size_t i = box.begin; i < box.end; ++i)
      for (int k = 0; k < 3; ++k) sum[k] += items[i].count * static_cast<std::uint64_t>(items[i].c[k]);
    int mean[3];
    for (int k = 0; k < 3; ++k) mean[k] = static_cast<int>((sum[k] + box.count / 2) / box.count);
    table.push_back(Colour(mean));
  }
}

int Distance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int k = 0; k < 3; ++k) d += (Channel(a, k) - Channel(b, k)) * (Channel(a, k) - Channel(b, k));
  return d;
}

// Entries for greys and for colours: each kind gets a share by its pixels,
// but never more than it has distinct values nor, while the other kind could
// use them, more than all but kLeast.
int GreyEntries(int greys, int colours, std::uint64_t greyPixels, std::uint64_t pixels) {
  if (greys + colours <= kEntries) return greys;
  int n = static_cast<int>(static_cast<double>(greyPixels) / static_cast<double>(pixels) * kEntries + 0.5);
  n = std::max(n, std::min(greys, kLeast));
  n = std::min(n, kEntries - std::min(colours, kLeast));
  n = std::max(n, kEntries - colours);
  return std::min(n, greys);
}

// The entry nearest to each colour, searched outwards from the colour's
// green in order of green until green alone lies farther than the nearest
// found.
class Nearest {
public:
  explicit Nearest(const std::vector<std::uint32_t>& table) : table_(table) {
    for (std::size_t i = 0; i < table.size(); ++i)
      byGreen_.emplace_back(Channel(table[i], 1), static_cast<int>(i));
    std::sort(byGreen_.begin(), byGreen_.end());
  }
  int operator()(std::uint32_t colour) const {
    const int green = Channel(colour, 1);
    const auto start = std::lower_bound(byGreen_.begin(), byGreen_.end(), std::make_pair(green, -1));
    int best = byGreen_.front().second, bestDistance = 3 * 256 * 256;
    auto consider = [&](const std::pair<int, int>& e) {
      if ((e.first - green) * (e.first - green) >= bestDistance) return false;
      const int d = Distance(colour, table_[static_cast<std::size_t>(e.second)]);
      if (d < bestDistance) {
        bestDistance = d;
        best = e.second;
      }
      return true;
    };
    for (auto up = start; up != byGreen_.end() && consider(*up); ++up) {}
    for (auto down = start; down != byGreen_.begin() && consider(*(down - 1)); --down) {}
    return best;
  }

private:
  const std::vector<std::uint32_t>& table_;
  std::vector<std::pair<int, int>> byGreen_; // green, entry
};

// More than 256 colours: a table chosen from the picture, a grey at the
// nearest grey entry and every other colour, through its cell's mean, at the
// nearest of all entries. rows: the bitmap's row for each row of the
// picture, top first.
void Reduce(const platform::X11Capture_t& capture, Bitmap8& out, const std::vector<std::uint8_t*>& rows) {
  std::vector<CellTally> cells(kCells);
  std::uint64_t greys[256] = {};
  std::uint64_t greyPixels = 0;
  // Runs of one colour are counted whole.
  auto count = [&](std::uint32_t p, std::uint32_t n) {
    if (IsGrey(p)) {
      greys[p & 0xff] += n;
      greyPixels += n;
      return;
    }
    CellTally& t = cells[CellOf(p)];
    t.count += n;
    for (int k = 0; k < 3; ++k) t.within[k] += n * static_cast<std::uint32_t>(Channel(p, k) & 3);
  };
  std::uint32_t run = 0, length = 0;
  for (std::uint32_t p : capture.rgb) {
    p &= 0xffffff;
    if (length > 0 && p == run && length < 0xffffff) {
      ++length;
      continue;
    }
    if (length > 0) count(run, length);
    run = p;
    length = 1;
  }
  if (length > 0) count(run, length);

  std::vector<Item> greyItems, colourItems;
  for (int v = 0; v < 256; ++v)
    if (greys[v]) greyItems.push_back(Item{greys[v], 0, {v, v, v}});
  std::size_t occupied = 0;
  for (const CellTally& t : cells) occupied += t.count ? 1 : 0;
  colourItems.reserve(occupied);
  for (std::uint32_t cell = 0; cell < kCells; ++cell) {
    const CellTally& t = cells[cell];
    if (!t.count) continue;
    Item item{t.count, cell, {}};
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t base = (cell >> (12 - 6 * k) & 0x3f) << 2;
      item.c[k] = static_cast<int>(base + (t.within[k] + t.count / 2) / t.count);
    }
    colourItems.push_back(item);
  }
  std::vector<std::uint32_t> table;
  // Means of greys are greys: the grey entries come first and stay grey.
  Cut(greyItems,
      GreyEntries(static_cast<int>(greyItems.size()), static_cast<int>(colourItems.size()), greyPixels,
                  capture.rgb.size()),
      table);
  const std::size_t greyEntries = table.size();
  Cut(colourItems, kEntries - static_cast<int>(greyEntries), table);
  std::copy(table.begin(), table.end(), out.palette.begin());
  out.colours = static_cast<int>(table.size());

  std::uint8_t greyIndex[256] = {};
  for (int v = 0; v < 256 && greyEntries > 0; ++v) {
    int best = 256;
    for (std::size_t i = 0; i < greyEntries; ++i) {
      const int d = std::abs(Channel(table[i], 0) - v);
      if (d < best) {
        best = d;
        greyIndex[v] = static_cast<std::uint8_t>(i);
      }
    }
  }
  // A colour's box gave an entry near it; one of another box may be nearer.
  const Nearest nearest(table);
  std::vector<std::uint8_t> cellIndex(kCells, 0);
  for (const Item& item : colourItems)
    cellIndex[item.cell] = static_cast<std::uint8_t>(nearest(Colour(item.c)));

  const int w = capture.width;
  for (int y = 0; y < capture.height; ++y) {
    const std::uint32_t* src = &capture.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)];
    std::uint8_t* dst = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = src[x] & 0xffffff;
      dst[x] = IsGrey(p) ? greyIndex[p & 0xff] : cellIndex[CellOf(p)];
    }
  }
}

} // namespace

bool MakeBitmap8(const platform::X11Capture_t& capture, Bitmap8& out) {
  out = Bitmap8();
  int w = capture.width, h = capture.height;
  if (w <= 0 || h <= 0) return false;
  out.width = w;
  out.height = h;
  out.stride = (static_cast<std::size_t>(w) + 3) / 4 * 4;
  out.bits.assign(out.stride * static_cast<std::size_t>(h), 0);
  out.palette.assign(256, 0);
  auto row = [&](int topRow) { return &out.bits[out.stride * static_cast<std::size_t>(h - 1 - topRow)]; };
  if (capture.indexed) {
    for (int r = 0; r < h; ++r) {
      const std::uint8_t* src = &capture.indices[static_cast<std::size_t>(r) * w];
      std::copy(src, src + w, row(r));
    }
    for (int i = 0; i < 256 && i < static_cast<int>(capture.colormap.size()); ++i)
      out.palette[i] = capture.colormap[i];
    out.colours = 256;
    return true;
  }
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  bool exact = true;
  // Screens are mostly runs of one colour: the last pixel saves a lookup.
  std::uint32_t last = 0;
  bool haveLast = false;
  for (std::uint32_t p : capture.rgb) {
    if (haveLast && p == last) continue;
    last = p;
    haveLast = true;
    if (index.count(p)) continue;
    if (index.size() == 256) {
      exact = false;
      break;
    }
    std::uint8_t i = static_cast<std::uint8_t>(index.size());
    index.emplace(p, i);
    out.palette[i] = p;
  }
  if (exact) {
    out.colours = static_cast<int>(index.size());
    for (int r = 0; r < h; ++r) {
      const std::uint32_t* src = &capture.rgb[static_cast<std::size_t>(r) * w];
      std::uint8_t* dst = row(r);
      std::uint32_t prev = src[0];
      std::uint8_t prevIndex = index[prev];
      for (int c = 0; c < w; ++c) {
        if (src[c] != prev) {
          prev = src[c];
          prevIndex = index[prev];
        }
        dst[c] = prevIndex;
      }
    }
    return true;
  }
  out.reduced = true;
  out.palette.assign(256, 0);
  std::vector<std::uint8_t*> rows(static_cast<std::size_t>(h));
  for (int r = 0; r < h; ++r) rows[static_cast<std::size_t>(r)] = row(r);
  Reduce(capture, out, rows);
  return true;
}

std::vector<std::uint32_t> CaptureRgb(const platform::X11Capture_t& capture) {
  if (!capture.indexed) return capture.rgb;
  std::vector<std::uint32_t> out(capture.indices.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = capture.indices[i] < capture.colormap.size() ? capture.colormap[capture.indices[i]] : 0;
  return out;
}

Gif87aImage_c GifImageOf(const Bitmap8& bitmap) {
  Gif87aImage_c image;
  image.pixels = bitmap.bits.data();
  image.width = bitmap.width;
  image.height = bitmap.height;
  image.stride = bitmap.stride;
  image.bottomUp = true;
  image.palette = bitmap.palette.data();
  image.paletteCount = 256;
  image.colourBits = 8;
  return image;
}
