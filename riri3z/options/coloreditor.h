// The colour editor ("ColorEditDialog"): the colours of one colour control
// as numbered swatches, three bars for the selected one, held marks with
// Smooth, Swap, Default, colour files, and Apply that sends MSG_PALETTE.
// One editor per process; it is the colour controls' owner.
#ifndef RIRI3Z_OPTIONS_COLOREDITOR_H
#define RIRI3Z_OPTIONS_COLOREDITOR_H

#include "riri3z/app/dialogs.h"
#include "riri3z/options/colorcontrol.h"
#include "twClib/debug.h"
#include "views/vdraw.h"

#include <string>
#include <vector>

// Finds a control of the dialog by name; a missing one is logged and left
// out.
template <class T> T* FindColourControl(VDialog* d, const std::string& file, const char* name) {
  T* w = d->find<T>(name);
  if (!w)
    DebugPrintAt("coloredit", __LINE__, "Error Reading the resource file '%s'. Unable to find '%s'\n",
                 file.c_str(), name);
  return w;
}

class PaletteView_c;

// An option dialog with a palette view: the swatch editors' shared part,
// three bars with their texts for the selected colour, the current-colour
// box and the colour-file paths.
class ColorDialog_c : public OptionDialog_c {
public:
  using OptionDialog_c::OptionDialog_c;
  virtual void SelectColorAt(int, int) {}
  virtual void DrawHeld(VPort&) {}
  virtual void DrawPalette(VPort&) {}

  void ResetControls();
  void OnRedChange(VScrollBar*);
  void OnGreenChange(VScrollBar*);
  void OnBlueChange(VScrollBar*);

  int SelectedIndex() const { return selected_; }
  int Visible() const { return visible_; }

protected:
  // "Red    = %ld" and the like, and swatch numbers.
  static std::string Format(const char* format, long v);
  // Finds the bars, their texts and the current-colour box in the dialog's
  // resource file, the palette view over the frame given. A view that
  // cannot be made writes noView to the debug log; the dialog goes on
  // without it.
  void FindColourControls(const std::string& file, const VFrame& paletteFrame, const char* source,
                          const char* noView);
  // Finds the buttons by name and connects them.
  template <class D> struct ButtonHandler {
    const char* name;
    void (D::*handler)(VButton*);
  };
  template <class D, size_t N>
  void ConnectButtons(D* dialog, const std::string& file, const ButtonHandler<D> (&buttons)[N]) {
    for (const auto& b : buttons)
      if (VButton* button = FindColourControl<VButton>(this, file, b.name))
        button->uponClick(dialog, b.handler);
  }
  // The bars and their texts show the colour picked.
  void ShowPicked(int red, int green, int blue);
  // The current-colour box shows swatch number (from 1) in its colour.
  void ShowCurrent(long number, int red, int green, int blue);
  // A swatch filled with its colour, framed and numbered (from 1) in its
  // label colour.
  static void DrawSwatch(VPort& port, const VRegion& r, int red, int green, int blue, long number);
  void ShowDialog();
  bool AskSavePath();
  bool AskLoadPath();

  // Whether the bars edit a colour now; a bar that moves otherwise shows the
  // hint once and goes back to 0.
  virtual bool Editing() const { return selection_ != 0; }
  // A bar moved while editing, before the colour is taken up.
  virtual void BarMoved() {}
  virtual void UpdateCurrentColor() = 0;

  int selected_ = -1;
  int hintShown_ = 0;
  int selection_ = 0;
  PaletteView_c* view_ = nullptr;
  VTextBox *current_ = nullptr, *redText_ = nullptr, *greenText_ = nullptr, *blueText_ = nullptr;
  VScrollBar *red_ = nullptr, *green_ = nullptr, *blue_ = nullptr;
  int visible_ = 0;
  VPathString savePath_, loadPath_;

private:
  void BarChanged(VScrollBar* bar, VTextBox* text, const char* format);
};

// The swatch area: painting and clicks go to its dialog.
class PaletteView_c : public VView {
public:
  PaletteView_c(const VFrame& frame, ColorDialog_c* dialog);
  void paint() override;
  void mouseDn(int x, int y) override;
  int erased() override { return 0; }

private:
  ColorDialog_c* dialog_;
};

class MultiColorEditor_c : public ColorDialog_c, public ColorControlOwner_c {
public:
  MultiColorEditor_c(VWindow* parent, const std::string& resourceFile);
  ~MultiColorEditor_c() override;

  void ShowForControl(ColorControl_c* control);
  void SetCurrentControl(ColorControl_c* control);
  void UpdateCurrentColor() override;

  // The controls' owner.
  void Refresh(ColorControl_c* control) override;
  void TakeUp(ColorControl_c* control) override;
  void ForgetControl(ColorControl_c* control) override;
  void PaletteChanged(ColorControl_c* control) override;

  void SelectColorAt(int x, int y) override;
  void DrawHeld(VPort& port) override;
  void DrawPalette(VPort& port) override;
  int Apply() override;
  void Close() override;

  void OnHold(VButton*);
  void OnClear(VButton*);
  void OnClearAll(VButton*);
  void OnSmooth(VButton*);
  void OnSwap(VButton*);
  void OnDefault(VButton*);
  void OnSave(VButton*);
  void OnLoad(VButton*);

  ColorControl_c* Current() const { return control_; }
  PaletteView_c* View() const { return view_; }
  // The swatch rectangles of the last drawing (or selection).
  const std::vector<VRegion>& Regions() const { return regions_; }

private:
  bool Editing() const override { return SelectedInside(); }
  void BarMoved() override { control_->SetModified(1); }
  bool SelectedInside() const { return control_ && selection_ && control_->Contains(selected_); }
  bool Workable() const { return control_ && control_->HasRange(); }
  void MakeRegions();
  void Redraw();
  // A swatch's frame: white while its colour is held, black once released.
  void MarkSwatch(VPort& port, size_t index);

  ColorControl_c* control_ = nullptr;
  std::vector<VRegion> regions_;
};

MultiColorEditor_c* GetColorEditor();
void DestroyColorEditor();

#endif
