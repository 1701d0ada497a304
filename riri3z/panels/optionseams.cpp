#include "riri3z/panels/optionseams.h"

#include "twClib/debug.h"

#include <exception>
#include <map>

namespace {

std::map<std::string, OptionDialogFactory>& Factories() {
  static std::map<std::string, OptionDialogFactory> table;
  return table;
}

// Like the application's seams, the installed editors live to the end of
// the process: their windows must not be torn down by the exit handlers
// after the user-interface layer has gone.
std::unique_ptr<OptionsSeams_c>& Installed() {
  static std::unique_ptr<OptionsSeams_c>* seams = new std::unique_ptr<OptionsSeams_c>;
  return *seams;
}

} // namespace

void RegisterOptionDialogFactory(const std::string& className, OptionDialogFactory factory) {
  Factories()[className] = std::move(factory);
}

std::unique_ptr<ObjectOptionDialog_c> MakeOptionDialog(const std::string& className,
                                                       const OptionDialogContext& context) {
  std::unique_ptr<ObjectOptionDialog_c> dialog;
  auto it = Factories().find(className);
  if (it != Factories().end() && it->second) {
    try {
      dialog = it->second(context);
    } catch (const std::exception&) {
      dialog.reset();
    }
  }
  if (!dialog) DebugPrintAt("objects", __LINE__, "Unable to construct %s", className.c_str());
  return dialog;
}

void ClearOptionDialogFactories() { Factories().clear(); }

void InstallOptionsSeams(std::unique_ptr<OptionsSeams_c> seams) { Installed() = std::move(seams); }

OptionsSeams_c* GetOptionsSeams() { return Installed().get(); }
