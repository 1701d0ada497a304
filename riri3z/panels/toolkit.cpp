/*
 * Keeps riri3Z's screen tools in vuvuDOD. The constructor announces each ToolTable entry with
 * MSG_TOOL_CREATE, and OnToolAdded stores the id vuvuDOD answers with. Selection sends
 * MSG_TOOL_SELECT only once that id is known. Clicking a tool without an id starts the retry
 * timer, and its ticks repeat the click until the id arrives.
 */
#include "riri3z/panels/toolkit.h"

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
  LocationTexts t;
  char b[64];
  // The units texts are 256 bytes at offsets 16 and 272; the x and y floats sit at 4 and 8.
  t.xUnits = "X: " + r.Text(16, 256);
  std::snprintf(b, sizeof b, "%f", static_cast<double>(r.F32(4)));
  t.xLoc = b;
  t.yUnits = "Y: " + r.Text(272, 256);
  std::snprintf(b, sizeof b, "%f", static_cast<double>(r.F32(8)));
  t.yLoc = b;
  return t;
}

Toolkit_c::Toolkit_c(std::function<void(bool)> retry, std::function<void(const LocationTexts&)> showLocation)
    : retry_(std::move(retry)), showLocation_(std::move(showLocation)) {
  int32_t local = 0;
  for (const ToolEntry& e : ToolTable()) {
    Tool t;
    t.entry = e;
    // Local ids run from 1 upward in table order.
    t.localId = ++local;
    tools_.push_back(t);
    uint8_t cursor[256] = {};
    std::memcpy(cursor, e.cursor, std::strlen(e.cursor));
    // The cursor text goes zero-padded to 256 bytes.
    SndMsg(MSG_TOOL_CREATE, e.name, e.type, LinkBytes{cursor, sizeof cursor});
  }
}

Toolkit_c::~Toolkit_c() {
  if (retryIndex_ >= 0 && retry_) retry_(false);
  for (const Tool& t : tools_) SndMsg(MSG_TOOL_DESTROY, t.vuvudodId);
}

void Toolkit_c::OnToolAdded(const MessageRecord& r) {
  std::string name = r.Text(0, 128);
  // The name is compared on its first 128 characters, and the first match takes the id at offset
  // 128. An unknown name is ignored.
  for (Tool& t : tools_)
    if (name == std::string(t.entry.name).substr(0, 128)) {
      t.vuvudodId = r.I32(128);
      return;
    }
}

void Toolkit_c::OnLocation(const MessageRecord& r) {
  int32_t id = r.I32(0);
  for (const Tool& t : tools_) {
    if (t.vuvudodId != id) continue;
    if (t.entry.locationResult && showLocation_) showLocation_(LocationTextsOf(r));
    return;
  }
  msgprintf(0, 0, "Unable to find toggle %d", id);
}

int Toolkit_c::SelectToolByName(const std::string& name) {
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

void Toolkit_c::Clicked(size_t index) {
  // A -1 id means vuvuDOD has not answered yet. The first such click remembers the index and
  // starts the timer.
  if (tools_[index].vuvudodId == -1) {
    if (retryIndex_ < 0) {
      retryIndex_ = static_cast<int>(index);
      if (retry_) retry_(true);
    }
    return;
  }
  // The id is known, so any pending retry stops before selecting.
  if (retryIndex_ >= 0) {
    retryIndex_ = -1;
    if (retry_) retry_(false);
  }
  Select(index);
}

void Toolkit_c::RetryTick() {
  if (retryIndex_ >= 0) Clicked(static_cast<size_t>(retryIndex_));
}

void Toolkit_c::SelectExclusive(size_t index) {
  if (index >= tools_.size()) return;
  for (size_t i = 0; i < tools_.size(); ++i)
    if (i != index) tools_[i].hilite = false;
  Select(index);
}

void Toolkit_c::Select(size_t index) {
  tools_[index].hilite = true;
  SndMsg(MSG_TOOL_SELECT, tools_[index].vuvudodId);
  // current_ holds the vuvuDOD id, not the index.
  current_ = tools_[index].vuvudodId;
}
