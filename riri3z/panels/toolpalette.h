// The tool palette's work without its widgets: the four tools riri3Z creates
// in vuvuDOD, their vuvuDOD ids, the one highlighted tool, and the results
// vuvuDOD reports for the Location Tool. Texts from the link are read within
// their fields.
#ifndef RIRI3Z_PANELS_TOOLPALETTE_H
#define RIRI3Z_PANELS_TOOLPALETTE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MessageRecord;

struct ToolEntry {
  const char* name;
  int32_t type;
  const char* cursor;
  int32_t enable;
  bool locationResult; // results shown in the location dialog
};
// "Center Tool", "Annotate Tool", "ColorBar Tool", "Location Tool".
const std::vector<ToolEntry>& ToolTable();

// What the location dialog shows of a BACK_LOCATION record.
struct LocationTexts {
  std::string xUnits, xLoc, yUnits, yLoc;
};
LocationTexts LocationTextsOf(const MessageRecord& r);

class ToolPalette_c {
public:
  struct Tool {
    ToolEntry entry;
    int32_t vuvudodId = -1;
    int32_t localId = 0;
    bool hilite = false;
    bool retrying = false;
  };
  // retry: starts (true) or stops (false) a 100 ms repeating timer that calls
  // RetryTick; showLocation: the location dialog.
  ToolPalette_c(std::function<void(bool)> retry, std::function<void(const LocationTexts&)> showLocation);
  // Every announced tool is destroyed in vuvuDOD.
  ~ToolPalette_c();

  const std::vector<Tool>& Tools() const { return tools_; }
  int32_t CurrentTool() const { return current_; }

  void OnToolAdded(const MessageRecord& r);
  void OnLocation(const MessageRecord& r);
  // The start-up selection: waits (retry timer) until the tool's id is known.
  int SelectToolByName(const std::string& name);
  // A palette button.
  void SelectExclusive(size_t index);
  void RetryTick();

private:
  void Clicked(size_t index);
  void Select(size_t index);
  std::function<void(bool)> retry_;
  std::function<void(const LocationTexts&)> showLocation_;
  std::vector<Tool> tools_;
  int32_t current_ = -1;
  int retryIndex_ = -1;
};

#endif
