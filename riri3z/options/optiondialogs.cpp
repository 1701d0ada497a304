/*
 * Builds the shared base of the scene operator dialogs and registers each dialog's factory by
 * class name. The base turns the context into a target of type code, object id and operator code,
 * and keeps the parent window and the variable-name callback. The two editor buttons take one
 * path: make the editor when needed, then show it.
 */
#include "riri3z/options/optiondialogs.h"

#include "riri3z/options/editors.h"

#include <memory>

OptionDialogBase_c::OptionDialogBase_c(const OptionDialogContext& context, const std::string& resourceName,
                                       const OptionTable& table)
    : ObjectOptionDialog_c(context.parent, context.resourceFile, resourceName,
                           OptionTarget{context.typeCode, context.objectId, context.operatorCode}),
      copy_(table), parentWindow_(context.parent), variableName_(context.variableName) {}

void OptionDialogBase_c::Popup() {
  // Fill runs before show, so the controls already hold the copy and the range query is out when
  // the dialog appears.
  Fill();
  show(true);
}

void OptionDialogBase_c::OpenScaleColors() {
  CreateColorEditor(parentWindow_, ResourceFile());
  ShowScaleColorEditor();
}

void OptionDialogBase_c::OpenScaleEditor() {
  // A missing callback counts as no variable.
  std::string name = variableName_ ? variableName_() : std::string();
  // Without a variable there is no scale list to edit; a scale keyed by the
  // empty name would only confuse vuvuDOD's table.
  if (name.empty()) return;
  CreateScaleEditor(parentWindow_, ResourceFile());
  ShowScaleEditorFor(name);
}

namespace {

template <class T> OptionDialogFactory Factory() {
  // A lambda without captures that constructs T from the context and returns it as the generic
  // dialog type.
  return [](const OptionDialogContext& context) -> std::unique_ptr<ObjectOptionDialog_c> {
    return std::make_unique<T>(context);
  };
}

} // namespace

void RegisterOptionDialogs() {
  struct Row {
    const char* className;
    OptionDialogFactory factory;
  };
  const Row rows[] = {{"IsoOptionDialog_c", Factory<IsoOptionDialog_c>()},
                      {"ContourOptionDialog_c", Factory<ContourOptionDialog_c>()},
                      {"ColFieldsOptionDialog_c", Factory<ColFieldsOptionDialog_c>()},
                      {"RefLineOptionDialog_c", Factory<RefLineOptionDialog_c>()},
                      {"ArrowOptionDialog_c", Factory<ArrowOptionDialog_c>()},
                      {"StreamOptionDialog_c", Factory<StreamOptionDialog_c>()},
                      {"ColShapeOptionDialog_c", Factory<ColShapeOptionDialog_c>()},
                      {"LabelOptionDialog_c", Factory<LabelOptionDialog_c>()},
                      {"PartOptionDialog_c", Factory<PartOptionDialog_c>()}};
  // Registers all nine rows in the order listed.
  for (const Row& row : rows) RegisterOptionDialogFactory(row.className, row.factory);
}
