// The tool palette ("ToolkitDialog"), the location dialog ("LocationDialog")
// and the annotation dialog ("AnnotationDialog") on the user-interface layer.
#ifndef RIRI3Z_PANELS_TOOLPALETTEDIALOG_H
#define RIRI3Z_PANELS_TOOLPALETTEDIALOG_H

#include "riri3z/app/dialogs.h"
#include "riri3z/panels/annotation.h"
#include "riri3z/panels/toolpalette.h"
#include "riri3z/panels/windowitem.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VTimer;

class LocationDialog : public ResourceDialog_c {
public:
  LocationDialog(VWindow* parent, const std::string& resourceFile);
  void Show(const LocationTexts& t);

private:
  VTextBox* boxes_[4] = {};
};

class ToolkitDialog : public WindowItemDialog_c {
public:
  ToolkitDialog(VWindow* parent, const std::string& resourceFile, LocationDialog* location);
  ~ToolkitDialog() override;
  ToolPalette_c& Palette() { return *palette_; }
  int SelectToolByName(const std::string& name);
  // By the tools' local ids; a removed tool's button is left greyed out.
  int RemoveTool(int32_t localId);
  int SetToolEnabled(int32_t localId, int value);
  // BACK_TOOL_ADDED and BACK_LOCATION.
  void ToolAdded(const MessageRecord& r);
  void ToolLocation(const MessageRecord& r);
  void Sync();

private:
  std::unique_ptr<VTimer> retry_;
  std::unique_ptr<ToolPalette_c> palette_;
  // The palette's buttons by the name of their table entry.
  std::vector<std::pair<std::string, VButton*>> buttons_;
};

class AnnotationDialog : public OptionDialog_c {
public:
  AnnotationDialog(VWindow* parent, const std::string& resourceFile);
  int Apply() override;
  void Ok() override;
  void OnAnnotation(const MessageRecord& r);
  Annotation_c& State() { return state_; }
  void Sync();

private:
  std::string Typed(VEditLine* l, const std::string& kept) const { return l ? l->text() : kept; }
  Annotation_c state_;
  VEditLine* text_ = nullptr;
  VEditLine* x_ = nullptr;
  VEditLine* y_ = nullptr;
  VTextBox* scale_ = nullptr;
  VScrollBar* size_ = nullptr;
};

// Add the palette's and the annotation dialog's types to the application
// core's table (start-up); find gives the dialog, or none while it does not
// exist.
void InstallToolPaletteBackHandlers(std::function<ToolkitDialog*()> find);
void InstallAnnotationBackHandlers(std::function<AnnotationDialog*()> find);

#endif
