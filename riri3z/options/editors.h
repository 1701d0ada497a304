// The colour and scale editors as the option dialogs and the main menu open
// them. Each editor is one per process; the calls do nothing when what they
// need is missing.
#ifndef RIRI3Z_OPTIONS_EDITORS_H
#define RIRI3Z_OPTIONS_EDITORS_H

#include <cstdint>
#include <string>

class VWindow;

// Makes the colour editor when it does not exist yet; without memory for it
// AppMemError_c (source coloredit).
void CreateColorEditor(VWindow* parent, const std::string& resourceFile);
// Opens the colour editor on the colour control with this id when the
// control and the editor exist and the control's range is valid (first
// index at least 0, last not below first); otherwise nothing happens.
void ShowColorEditorForControl(int32_t controlId);
// Opens the colour editor on the scale colours (control -2) when both exist.
void ShowScaleColorEditor();
// Makes the scale editor when it does not exist yet.
void CreateScaleEditor(VWindow* parent, const std::string& resourceFile);
// Opens the scale editor for a variable when the editor and the scale
// colour control exist.
void ShowScaleEditorFor(const std::string& variable);

#endif
