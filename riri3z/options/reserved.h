// The reserved-colour editor ("ReservedColorDialog"): palette entries 2 to
// 14, the fixed colours representations use by role, shown with their names,
// edited with three bars, saved and loaded as reserved-colour files and sent
// with Apply. Default goes back to the colours the palette held when the
// editor was made; nothing is sent until Apply.
#ifndef RIRI3Z_OPTIONS_RESERVED_H
#define RIRI3Z_OPTIONS_RESERVED_H

#include "riri3z/options/coloreditor.h"
#include "riri3z/options/colorfile.h"

#include <string>

constexpr int kFirstReservedIndex = 2;
extern const char* const ReservedColorNames[kReservedColors];

class ResColorEditor_c : public ColorDialog_c {
public:
  ResColorEditor_c(VWindow* parent, const std::string& resourceFile);
  ~ResColorEditor_c() override;

  void Show();
  void ResetControls();
  void UpdateCurrentColor();
  void CopyFromPalette();
  void CopyToPalette();

  void SelectColorAt(int x, int y) override;
  void DrawPalette(VPort& port) override;
  int Apply() override;

  void OnRedChange(VScrollBar*);
  void OnGreenChange(VScrollBar*);
  void OnBlueChange(VScrollBar*);
  void OnDefault(VButton*);
  void OnSave(VButton*);
  void OnLoad(VButton*);

  int LocalIndex() const { return selected_ - kFirstReservedIndex; }
  int SelectedIndex() const { return selected_; }
  const ReservedColors& Colors() const { return colors_; }
  const ReservedColors& Defaults() const { return defaults_; }
  PaletteView_c* View() const { return view_; }

private:
  void BarChanged(VScrollBar* bar, VTextBox* text, const char* format);

  int selected_ = -1;
  int hintShown_ = 0;
  int selection_ = 0;
  PaletteView_c* view_ = nullptr;
  VTextBox *current_ = nullptr, *redText_ = nullptr, *greenText_ = nullptr, *blueText_ = nullptr;
  VScrollBar *red_ = nullptr, *green_ = nullptr, *blue_ = nullptr;
  ReservedColors colors_, defaults_;
  int visible_ = 0;
  VPathString savePath_, loadPath_;
};

void CreateReservedColorEditor(VWindow* parent, const std::string& resourceFile);
void ShowReservedColorEditor();
ResColorEditor_c* GetReservedColorEditor();
void DestroyReservedColorEditor();

#endif
