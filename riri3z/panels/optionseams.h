// The seam through which the option dialogs and colour editors (a layer above
// the panels) plug into them: a factory table of object option dialogs keyed
// by class name, and the editors the main menu reaches. The options layer
// fills both with one explicit call at start-up.
#ifndef RIRI3Z_PANELS_OPTIONSEAMS_H
#define RIRI3Z_PANELS_OPTIONSEAMS_H

#include "riri3z/app/dialogs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VWindow;

// What an option dialog is built with: the main window, the resource file
// and the scene object and representation it edits.
struct OptionDialogContext {
  VWindow* parent = nullptr;
  std::string resourceFile;
  int32_t typeCode = 0; // object type code (0 isosurface .. 4 slice)
  int32_t objectId = 0;
  int32_t operatorCode = 0; // the representation's operator code
  int32_t schemeId = 0;     // the data set the object was made from
  std::string objectName;
  // The name of the variable the representation is bound to now (empty
  // when none); the scale buttons open the scale editor for it.
  std::function<std::string()> variableName;
};

// A factory returns null (or throws) when the dialog cannot be built.
using OptionDialogFactory = std::function<std::unique_ptr<ObjectOptionDialog_c>(const OptionDialogContext&)>;

void RegisterOptionDialogFactory(const std::string& className, OptionDialogFactory factory);
// Builds the named dialog; a missing or failing factory writes "Unable to
// construct <className>" to the debug log and gives null.
std::unique_ptr<ObjectOptionDialog_c> MakeOptionDialog(const std::string& className,
                                                       const OptionDialogContext& context);
void ClearOptionDialogFactories();

// The editors of the options layer as the panels reach them.
class OptionsSeams_c {
public:
  virtual ~OptionsSeams_c() = default;
  // At start-up, after the control panel: the colour editor.
  virtual void CreatePanels(VWindow* parent, const std::string& resourceFile) = 0;
  // Menu items 41 (reserved colours), 42 (colour editor), 43 (scale editor).
  virtual void ShowMenuDialog(int item, VWindow* parent, const std::string& resourceFile) = 0;
};

// Installs (or with null removes) the options layer's editors.
void InstallOptionsSeams(std::unique_ptr<OptionsSeams_c> seams);
OptionsSeams_c* GetOptionsSeams();

#endif
