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
  void UpdateCurrentColor() override;
  void CopyFromPalette();
  void CopyToPalette();

  void SelectColorAt(int x, int y) override;
  void DrawPalette(VPort& port) override;
  int Apply() override;

  void OnDefault(VButton*);
  void OnSave(VButton*);
  void OnLoad(VButton*);

  int LocalIndex() const { return selected_ - kFirstReservedIndex; }
  const ReservedColors& Colors() const { return colors_; }
  const ReservedColors& Defaults() const { return defaults_; }
  PaletteView_c* View() const { return view_; }

private:
  ReservedColors colors_, defaults_;
};

// Without memory for the editor: AppMemError_c (source rescolor).
void CreateReservedColorEditor(VWindow* parent, const std::string& resourceFile);
void ShowReservedColorEditor();
ResColorEditor_c* GetReservedColorEditor();
void DestroyReservedColorEditor();

#endif
