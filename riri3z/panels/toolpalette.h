// The tool palette's work without its widgets: the four tools riri3Z creates
// in vuvuDOD, their vuvuDOD ids, the one highlighted tool, and the results
// vuvuDOD reports for the Location Tool. Texts from the link are read within
// their fields.
//
// A tool that cannot be allocated is error 17 ("Unable to allocate memory
// for Screen Tool %s"); a palette that fails while it makes its tools
// destroys in vuvuDOD the ones it had announced before the error leaves it.
//
// A tool taken back (removed, or its palette gone) is destroyed in vuvuDOD by
// its id; one whose id has not come yet is destroyed when BACK_TOOL_ADDED
// brings it. vuvuDOD answers the creations in the order they were sent and
// never answers one it refused (no memory for the tool): an answer belongs
// to the oldest creation of its name that may still get one, and a tool
// (here or taken back) whose answer did not come before that knows that
// none will come. It waits for no id, and nothing of it is destroyed.
#ifndef RIRI3Z_PANELS_TOOLPALETTE_H
#define RIRI3Z_PANELS_TOOLPALETTE_H

#include "twClib/twerror.h"
#include <cstdint>

#include <functional>
#include <memory>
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

// Error 17 of riri3Z's catalogue: the tool's name, empty for the palette and
// the location dialog.
class ToolAllocError_c : public AppMsgError_c {
public:
  ToolAllocError_c(int line, const std::string& name);
};

// Error 18 of riri3Z's catalogue: a location result of a vuvuDOD tool id
// that no palette tool has.
class ToolFindError_c : public AppMsgError_c {
public:
  ToolFindError_c(int line, int32_t id);
};

class ToolPalette_c {
public:
  struct Tool {
    ToolEntry entry;
    int32_t vuvudodId = -1;
    int32_t localId = 0;
    uint64_t created = 0; // creation number, process-wide
    bool hilite = false;
    bool enabled = true;
  };
  // retry: starts (true) or stops (false) a 100 ms repeating timer that calls
  // RetryTick; showLocation: the location dialog.
  ToolPalette_c(std::function<void(bool)> retry, std::function<void(const LocationTexts&)> showLocation);
  // Every announced tool is destroyed in vuvuDOD.
  ~ToolPalette_c();

  const std::vector<std::unique_ptr<Tool>>& Tools() const { return tools_; }
  int32_t CurrentTool() const { return current_; }
  // The index of the tool with that local id, -1 when none has it.
  int IndexOf(int32_t localId) const;

  // Makes a tool of the entry and announces it to vuvuDOD (MSG_TOOL_CREATE);
  // its local id. Raises ToolAllocError_c when the tool cannot be allocated.
  int32_t AddTool(const ToolEntry& entry);
  // The current tool passes to the first tool left; the tool is destroyed in
  // vuvuDOD (MSG_TOOL_DESTROY). 0 when no tool has the local id.
  int RemoveTool(int32_t localId);
  // The tool's button takes the value (0 disabled). 0 when no tool has the
  // local id.
  int SetToolEnabled(int32_t localId, int value);

  void OnToolAdded(const MessageRecord& r);
  void OnLocation(const MessageRecord& r);
  // The start-up selection: waits (retry timer) until the tool's id is known.
  int SelectToolByName(const std::string& name);
  // A palette button.
  void SelectExclusive(size_t index);
  void RetryTick();

private:
  // The tool vuvuDOD knows by the id; raises ToolFindError_c when none has it.
  const Tool& ToolOfVuvudodId(int32_t id) const;
  void Clicked(size_t index);
  void Select(size_t index);
  void StopRetry();
  void DestroyAll();
  void TakeBackTool(const Tool& t);
  std::function<void(bool)> retry_;
  std::function<void(const LocationTexts&)> showLocation_;
  std::vector<std::unique_ptr<Tool>> tools_;
  int32_t current_ = -1;
  // The local id of the tool made current last, 0 for none.
  int32_t currentLocal_ = 0;
  int32_t lastLocal_ = 0;
  // The tool (local id) the start-up selection waits for, 0 for none.
  int32_t retryLocal_ = 0;
};

// BACK_TOOL_ADDED of a tool taken back before: destroys it in vuvuDOD; false
// when no tool of that name waits (the record is the palette's).
bool TakeBackToolAdded(const MessageRecord& r);
// Tools taken back whose id has not come (tests).
size_t ToolsAwaitingTakeBack();
// Forgets them (tests: a record that answers none of them).
void ForgetToolTakeBacks();

#endif
