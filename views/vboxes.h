// The standard boxes: the question box, the report box and the file dialog.
//
// Each box writes its title and text to the debug log before it shows, so a
// test can follow them. A modal hook answers boxes in-process: it gets the
// box's description and returns the answer, or -1 to show the box for real.
// Escape closes a box as No or Cancel.
#ifndef VIEWS_VBOXES_H
#define VIEWS_VBOXES_H

#include <functional>
#include <string>
#include <vector>

#include "views/vobject.h"

struct VModalInfo {
  std::string kind; // "yesno", "report", "file"
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
};

class VModalHook {
public:
  // Answers a box in place of the user. For a question or a report: the
  // index of the button pressed (0 the first: Yes, or OK). For the file
  // dialog: 1 with path set, 0 cancel. A negative value shows the box.
  using Hook = std::function<int(const VModalInfo&, std::string& path)>;
  static void Set(Hook hook);
  static const Hook& Get();
};

class VYesNo {
public:
  // Asks the question with Yes preselected; true for Yes.
  VYesNo(const std::string& question, VWindow* owner = nullptr, const std::string& title = "");
  bool answer() const { return answer_; }
  operator bool() const { return answer_; }

private:
  bool answer_ = false;
};

class VReport {
public:
  // kind 0..3: information, warning, error, refusal (the icon only).
  VReport(const std::string& text, const std::string& title, VWindow* owner = nullptr, int kind = 0);
};

class VFileSelect {
public:
  enum Mode { kOpen, kSave };
  // filter: "Desc|pattern|Desc|pattern"; index: the filter shown first.
  // path: the starting path in, the chosen path out. 1 when a file was
  // chosen, 0 on cancel. Patterns match regardless of case. The chooser
  // lists the folder of a starting file (the name preset) or a starting
  // folder; a name longer than kMaxFileName is refused in the chooser; a Save
  // onto an existing file asks first, and No is a cancel.
  static int dialog(Mode mode, const std::string& title, VWindow* owner, const std::string& filter,
                    VPathString& path, int* index = nullptr);
  // The toolkit's form of a filter ("Desc (pattern)\t..."), exposed for tests.
  static std::string ConvertFilter(const std::string& filter);
};

#endif
