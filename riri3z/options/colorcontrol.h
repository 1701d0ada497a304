// Colour controls: riri3Z's mirror of the colour blocks vuvuDOD owns.
//
// A control knows its block's palette index range (first, last; -1, -1
// until vuvuDOD reports it) and keeps an editable copy of the block's
// colours with "held" marks. It is kept in step by BACK_COLOR_BLOCK and
// BACK_PALETTE and sends the user's colours back with MSG_PALETTE.
//
// Everything here works without a window; the colour editor plugs in as
// the controls' owner to hear when a control changes under it.
//
// Guards on what comes from outside: a range from the link must lie inside
// the palette (0 <= first <= last <= 190), a held position from a file is
// placed at an index inside the block whatever its value, and a control
// without a range offers nothing to work on.
#ifndef RIRI3Z_OPTIONS_COLORCONTROL_H
#define RIRI3Z_OPTIONS_COLORCONTROL_H

#include "link/messagerecord.h"
#include "twClib/twerror.h"

#include <cstdint>
#include <vector>

// riri3Z's memory error (code 0, "$FLUnable to allocate memory"): the
// colour editors and controls raise it, with their source, where an
// allocation fails.
class AppMemError_c : public AppMsgError_c {
public:
  AppMemError_c(const char* source, int line);
};

// One colour of a block, also the record of the colour file.
struct ColorEntry {
  int32_t red = 0, green = 0, blue = 0; // 0 to 255
  int32_t held = 0;                     // 1: pinned by the user
  float position = 0.0f;                // where a held colour sits, 0 to 1
};

class ColorControl_c;

// What the colour editor hears from the controls.
class ColorControlOwner_c {
public:
  virtual ~ColorControlOwner_c() = default;
  // The control's colours changed in riri3Z (its range changed while it
  // kept unsent edits, or a file was loaded).
  virtual void Refresh(ColorControl_c* control) = 0;
  // The control's range changed and it took vuvuDOD's colours.
  virtual void TakeUp(ColorControl_c* control) = 0;
  // The control is going.
  virtual void ForgetControl(ColorControl_c* control) = 0;
  // BACK_PALETTE gave the control new colours.
  virtual void PaletteChanged(ColorControl_c* control) = 0;
};

// The owner every control reports to (the colour editor), or none.
void SetColorControlOwner(ColorControlOwner_c* owner);
ColorControlOwner_c* GetColorControlOwner();

class ColorControl_c {
public:
  // Takes a new control id, registers and binds it to the block
  // (MSG_COLOR_CONTROL sub 0).
  explicit ColorControl_c(int32_t blockId);
  // Registers under the given id without sending (the scale colours, -2).
  ColorControl_c(int32_t blockId, int32_t controlId);
  virtual ~ColorControl_c();
  ColorControl_c(const ColorControl_c&) = delete;
  ColorControl_c& operator=(const ColorControl_c&) = delete;

  // The block's new range; ignored unless 0 <= first <= last <= 190.
  // Without memory for the new colours: AppMemError_c, the control as it
  // was.
  virtual void SetRange(int32_t first, int32_t last);
  // Back to vuvuDOD's default colours (MSG_COLOR_CONTROL sub 2).
  void ResetToDefault();
  void CopyPaletteColours();
  void CopyEntriesToPalette();
  // Sends the palette copy with this control's range and block id.
  void SendPalette() const;

  void Hold(int index);
  void Release(int index);
  void ClearHeld();

  bool HasRange() const { return !entries_.empty(); }
  bool Contains(int32_t paletteIndex) const {
    return HasRange() && paletteIndex >= first_ && paletteIndex <= last_;
  }
  int GetNumColors() const { return static_cast<int>(entries_.size()); }
  int IsModified() const { return modified_; }
  void SetModified(int on) { modified_ = on; }
  void SetColor(int index, int red, int green, int blue);
  int GetRed(int index) const { return entries_[index].red; }
  int GetGreen(int index) const { return entries_[index].green; }
  int GetBlue(int index) const { return entries_[index].blue; }
  const ColorEntry& Entry(int index) const { return entries_[index]; }
  std::vector<ColorEntry>& Entries() { return entries_; }
  const std::vector<ColorEntry>& Entries() const { return entries_; }
  int32_t First() const { return first_; }
  int32_t Last() const { return last_; }
  int32_t BlockId() const { return blockId_; }
  int32_t ControlId() const { return controlId_; }
  int HeldCount() const { return heldCount_; }

private:
  std::vector<ColorEntry> entries_;
  int32_t first_ = -1, last_ = -1;
  int heldCount_ = 0;
  int32_t blockId_;
  int32_t controlId_;
  int modified_ = 0;
};

// Sends MSG_PALETTE with the whole palette copy, the range and a block id.
void SendPaletteRange(int32_t first, int32_t last, int32_t blockId);

// The first registered control with that id, or null.
ColorControl_c* FindColorControl(int32_t controlId);
int32_t NextColorControlId();
// Deletes the controls BACK_COLOR_BLOCK made and restarts the ids (end of
// the program, tests).
void DeleteColorControls();

// The index a held colour at this position takes in a block of n colours:
// ceil(n x position) - 1, kept inside the block; a position that is not a
// finite number counts as 0.
int HeldPlace(int n, float position);

// Spreads a table of n colours over the control: held marks land at their
// positions (kept within 0 to 1), colour i at ceil((i + 1) x N / n) - 1,
// gaps interpolated.
void ApplyColorEntries(ColorControl_c& control, const ColorEntry* table, int n);

// Fills the entries strictly between p and q (q > p + 1) by linear steps
// from p's colour to q's. Returns the number of entries set.
int InterpolateEntries(std::vector<ColorEntry>& entries, int p, int q);

// Smooth: interpolates between consecutive held colours. -1 when nothing
// is held, else the number of entries set (each marks the control modified).
// Without memory for the list of held colours: AppMemError_c, nothing set.
int SmoothHeld(ColorControl_c& control);
// Swap: reverses colours inside groups, the group size following the
// block's size. False when the block's size gives no groups.
bool SwapColors(ColorControl_c& control);

// Back-message handlers.
void ColorControlMessage(const MessageRecord& record); // BACK_COLOR_BLOCK
void PaletteMessage(const MessageRecord& record);      // BACK_PALETTE

#endif
