// Colour blocks and the colormap manager: named groups of consecutive
// palette indices in the range 15 to 189 that representations ask for, fill
// with their colours and bind to riri3Z's colour controls. The manager
// shares the range out again whenever a block comes or goes.
#ifndef VUVUDOD_DRAW_COLORBLOCK_H
#define VUVUDOD_DRAW_COLORBLOCK_H

#include <cstdint>
#include <vector>

#include "imaging/palette.h"
#include "twClib/twerror.h"

// Code 8: a colour write outside the block's range.
class ColormapIndexError_c : public AppMsgError_c {
public:
  ColormapIndexError_c(const char* file, int line);
};

// Code 9: not enough free indices for a block's minimum.
class ColorAllocError_c : public AppMsgError_c {
public:
  ColorAllocError_c(const char* file, int line, int minimum);
};

// What colour blocks tell riri3Z (BACK_COLOR_BLOCK and BACK_PALETTE); the
// link installs it.
class ColorBlockLink_c {
public:
  virtual ~ColorBlockLink_c() = default;
  // sub 0 created, 1 deleted, 3 range set.
  virtual void ColorBlockMessage(int sub, int blockId, int control, int a, int b) = 0;
  virtual void PaletteMessage(const PaletteEntry_c* buffer, int first, int last, int control) = 0;
};
void ColorBlockSetLink(ColorBlockLink_c* link);

// Where a block's id comes from: the process-wide counter of named items.
// Until one is installed, the blocks count on their own.
using ColorBlockIdSource = int (*)();
void ColorBlockSetIdSource(ColorBlockIdSource source);

class ColorBlock {
public:
  ColorBlock(int preferred, int minimum);
  ColorBlock(int preferred, int minimum, int control);
  virtual ~ColorBlock();
  ColorBlock(const ColorBlock&) = delete;
  ColorBlock& operator=(const ColorBlock&) = delete;

  // Makes the block's colours for its current range (a plain block has none).
  virtual void Fill() {}
  // Back to default colours.
  virtual void Reset();

  void Register();
  void SetRGB(int red, int green, int blue);
  void SetControl(int control);
  void SetRange(int last, int first);
  void SetColor(int index, int red, int green, int blue);
  void SetColors(int from, int to, const std::int32_t red[], const std::int32_t green[],
                 const std::int32_t blue[]);
  void Changed();
  void Capture();
  void TakePaletteColours() { Capture(); }
  void DefaultRamp();
  void Interpolate();

  int GetId() const { return id_; }
  const char* GetName() const { return "Color Block"; }
  int GetFirstIndex() const { return first_; }
  int GetLastIndex() const { return last_; }
  int GetNumColors() const { return last_ - first_ + 1; }
  int GetFlag() const { return captured_; }
  int GetControl() const { return control_; }
  int GetPreferred() const { return preferred_; }
  int GetMinimum() const { return minimum_; }
  int GetGuardCount() const { return guard_; }
  int GetControlCount() const { return static_cast<int>(red_.size()); }
  void GetControlColour(int i, int* red, int* green, int* blue) const;

  // Used by the colormap manager.
  int placed = 0;

protected:
  // The three arrays, one entry per index of the range, become the block's
  // colour list and its colours: one palette change.
  void TakeColours(std::vector<std::int32_t> red, std::vector<std::int32_t> green,
                   std::vector<std::int32_t> blue);

  int guard_ = 0;
  int baseRed_ = 0, baseGreen_ = 0, baseBlue_ = 0;

private:
  void CheckIndex(int index, int line) const;

  int id_;
  int last_ = -1;
  int first_ = -1;
  int preferred_;
  int minimum_;
  int control_ = -1;
  std::vector<std::int32_t> red_, green_, blue_; // the control colours
  int captured_ = 0;
};

using ColorBlock_c = ColorBlock;

// A block whose one colour (204, 204, 204 at start) fills it as a ramp, or
// whose captured colours are spread over it.
class RampColorBlock : public ColorBlock {
public:
  RampColorBlock(int preferred, int minimum);
  void Fill() override;
};

class ColormapManager {
public:
  static ColormapManager* Get();    // null before the first registration
  static ColormapManager& Create(); // made on first use

  void AddBlock(ColorBlock* block, int preferred, int minimum);
  void RemoveBlock(ColorBlock* block);
  void Distribute();
  const std::vector<ColorBlock*>& Blocks() const { return blocks_; }
  int Reserved() const { return reserved_; }

  static void DestroyForTest();

private:
  int top_ = 189;
  int first_ = 15;
  int reserved_ = 0;
  std::vector<ColorBlock*> blocks_; // in registration order
};

ColorBlock* FindColorBlock(int id);

// The render pass shows a palette that a colour change left pending.
void ApplyPendingPalette();
int PalettePending();

#endif
