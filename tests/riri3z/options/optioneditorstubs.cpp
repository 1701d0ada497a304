/*
 * Records each call that would open a colour or scale editor as one text line in a single shared
 * list, naming the call and its id or variable. Nothing here clears the list, so entries pile up
 * until a caller empties it.
 */
#include "tests/riri3z/options/optioneditorstubs.h"

#include "riri3z/options/editors.h"

std::vector<std::string>& EditorCalls() {
  // A function-local static is built on first use and shared by every recorder below and by any
  // test that reads the log.
  static std::vector<std::string> calls;
  return calls;
}

void CreateColorEditor(VWindow*, const std::string&) { EditorCalls().push_back("CreateColorEditor"); }
void ShowColorEditorForControl(int32_t id) {
  EditorCalls().push_back("ShowColorEditorForControl " + std::to_string(id));
}
void ShowScaleColorEditor() { EditorCalls().push_back("ShowScaleColorEditor"); }
void CreateScaleEditor(VWindow*, const std::string&) { EditorCalls().push_back("CreateScaleEditor"); }
void ShowScaleEditorFor(const std::string& variable) {
  EditorCalls().push_back("ShowScaleEditorFor " + variable);
}
