#include "riri3z/panels/toolpalette.h"

#include "riri3z/app/linkend.h"
#include "twClib/twerror.h"

#include <cstdio>
#include <cstring>

const std::vector<ToolEntry>& ToolTable() {
  static const std::vector<ToolEntry> table = {
      {"Center Tool", 1, "1000", 1, false},
      {"Annotate Tool", 0, "1010", 1, false},
      {"ColorBar Tool", 2, "1020", 1, false},
      {"Location Tool", 4, "1030", 1, true},
  };
  return table;
}

LocationTexts LocationTextsOf(const MessageRecord& r) {
  static const BackField<float> x(BACK_LOCATION, "x"), y(BACK_LOCATION, "y");
  static const BackField<std::string> xUnits(BACK_LOCATION, "x units"), yUnits(BACK_LOCATION, "y units");
  LocationTexts t;
  char b[64];
  t.xUnits = "X: " + xUnits(r);
  std::snprintf(b, sizeof b, "%f", static_cast<double>(x(r)));
  t.xLoc = b;
  t.yUnits = "Y: " + yUnits(r);
  std::snprintf(b, sizeof b, "%f", static_cast<double>(y(r)));
  t.yLoc = b;
  return t;
}

ToolPalette_c::ToolPalette_c(std::function<void(bool)> retry,
                             std::function<void(const LocationTexts&)> showLocation)
    : retry_(std::move(retry)), showLocation_(std::move(showLocation)) {
  int32_t local = 0;
  for (const ToolEntry& e : ToolTable()) {
    Tool t;
    t.entry = e;
    t.localId = ++local;
    tools_.push_back(t);
    uint8_t cursor[256] = {};
    std::memcpy(cursor, e.cursor, std::strlen(e.cursor));
    SndMsg(MSG_TOOL_CREATE, e.name, e.type, LinkBytes{cursor, sizeof cursor});
  }
}

ToolPalette_c::~ToolPalette_c() {
  if (retryIndex_ >= 0 && retry_) retry_(false);
  for (const Tool& t : tools_) SndMsg(MSG_TOOL_DESTROY, t.vuvudodId);
}

void ToolPalette_c::OnToolAdded(const MessageRecord& r) {
  static const BackField<std::string> nameOf(BACK_TOOL_ADDED, "name");
  static const BackField<int32_t> toolId(BACK_TOOL_ADDED, "tool id");
  std::string name = nameOf(r);
  for (Tool& t : tools_)
    if (name == std::string(t.entry.name).substr(0, nameOf.Width())) {
      t.vuvudodId = toolId(r);
      return;
    }
}

void ToolPalette_c::OnLocation(const MessageRecord& r) {
  static const BackField<int32_t> toolId(BACK_LOCATION, "tool id");
  int32_t id = toolId(r);
  for (const Tool& t : tools_) {
    if (t.vuvudodId != id) continue;
    if (t.entry.locationResult && showLocation_) showLocation_(LocationTextsOf(r));
    return;
  }
  msgprintf(0, 0, "Unable to find toggle %d", id);
}

int ToolPalette_c::SelectToolByName(const std::string& name) {
  int found = 0;
  for (size_t i = 0; i < tools_.size(); ++i) {
    if (name != tools_[i].entry.name) {
      tools_[i].hilite = false;
      continue;
    }
    Clicked(i);
    found = 1;
  }
  return found;
}

void ToolPalette_c::Clicked(size_t index) {
  if (tools_[index].vuvudodId == -1) {
    if (retryIndex_ < 0) {
      retryIndex_ = static_cast<int>(index);
      if (retry_) retry_(true);
    }
    return;
  }
  if (retryIndex_ >= 0) {
    retryIndex_ = -1;
    if (retry_) retry_(false);
  }
  Select(index);
}

void ToolPalette_c::RetryTick() {
  if (retryIndex_ >= 0) Clicked(static_cast<size_t>(retryIndex_));
}

void ToolPalette_c::SelectExclusive(size_t index) {
  if (index >= tools_.size()) return;
  for (size_t i = 0; i < tools_.size(); ++i)
    if (i != index) tools_[i].hilite = false;
  Select(index);
}

void ToolPalette_c::Select(size_t index) {
  tools_[index].hilite = true;
  SndMsg(MSG_TOOL_SELECT, tools_[index].vuvudodId);
  current_ = tools_[index].vuvudodId;
}
