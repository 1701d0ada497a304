#include "riri3z/panels/toolpalette.h"

#include "riri3z/app/linkend.h"
#include "twClib/twerror.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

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

ToolAllocError_c::ToolAllocError_c(int line, const std::string& name)
    : AppMsgError_c("toolkit", line, 10, 17) {
  SetMsg(MsgStr(AppCatalogue(), 17, name.c_str()));
}

ToolFindError_c::ToolFindError_c(int line, int32_t id) : AppMsgError_c("toolkit", line, 10, 18) {
  SetMsg(MsgStr(AppCatalogue(), 18, static_cast<int>(id)));
}

namespace {

// vuvuDOD answers the creations in the order they were sent, and one it
// refused (no memory for the tool) it never answers. An answer therefore
// belongs to the oldest creation of its name that may still get one, and
// every creation sent before that one which has no answer by now gets none.
// A tool taken back before its answer came waits here by name and creation
// number for the id vuvuDOD gives it, and is destroyed then.
struct TakeBack {
  std::string name;
  uint64_t created;
};
std::vector<TakeBack>& TakeBacks() {
  static auto* list = new std::vector<TakeBack>;
  return *list;
}
uint64_t lastCreated = 0;
// The creation the latest answer belonged to.
uint64_t answeredThrough = 0;

bool AnswerMayCome(uint64_t created) { return created > answeredThrough; }

// The answer of that creation came: the take-backs sent before it (and
// itself) wait no more.
void Answered(uint64_t created) {
  answeredThrough = std::max(answeredThrough, created);
  std::vector<TakeBack>& list = TakeBacks();
  list.erase(
      std::remove_if(list.begin(), list.end(), [](const TakeBack& t) { return !AnswerMayCome(t.created); }),
      list.end());
}

// The name as the link carries it: BACK_TOOL_ADDED holds 128 characters.
std::string LinkName(const char* name) {
  static const BackField<std::string> nameOf(BACK_TOOL_ADDED, "name");
  return std::string(name).substr(0, nameOf.Width());
}

// The oldest takeback of that name, end() when none waits.
std::vector<TakeBack>::iterator OldestTakeBack(const std::string& name) {
  std::vector<TakeBack>& list = TakeBacks();
  auto oldest = list.end();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->name == name && (oldest == list.end() || it->created < oldest->created)) oldest = it;
  return oldest;
}

} // namespace

bool TakeBackToolAdded(const MessageRecord& r) {
  static const BackField<std::string> nameOf(BACK_TOOL_ADDED, "name");
  static const BackField<int32_t> toolId(BACK_TOOL_ADDED, "tool id");
  auto it = OldestTakeBack(nameOf(r));
  if (it == TakeBacks().end()) return false;
  Answered(it->created);
  SndMsg(MSG_TOOL_DESTROY, toolId(r));
  return true;
}

size_t ToolsAwaitingTakeBack() { return TakeBacks().size(); }

void ForgetToolTakeBacks() { TakeBacks().clear(); }

ToolPalette_c::ToolPalette_c(std::function<void(bool)> retry,
                             std::function<void(const LocationTexts&)> showLocation)
    : retry_(std::move(retry)), showLocation_(std::move(showLocation)) {
  try {
    for (const ToolEntry& e : ToolTable()) AddTool(e);
  } catch (...) {
    // Without its destructor: the tools made so far go here, and the error
    // goes on to whoever made the palette.
    DestroyAll();
    throw;
  }
}

ToolPalette_c::~ToolPalette_c() { DestroyAll(); }

void ToolPalette_c::DestroyAll() {
  StopRetry();
  for (const auto& t : tools_) TakeBackTool(*t);
  tools_.clear();
}

void ToolPalette_c::TakeBackTool(const Tool& t) {
  if (t.vuvudodId != -1) {
    SndMsg(MSG_TOOL_DESTROY, t.vuvudodId);
    return;
  }
  // A creation vuvuDOD refused left nothing there to destroy.
  if (!AnswerMayCome(t.created)) return;
  // Without memory to keep it, the tool stays behind in vuvuDOD (said so),
  // and the palette still goes.
  try {
    TakeBacks().push_back({LinkName(t.entry.name), t.created});
  } catch (const std::bad_alloc&) {
    ToolAllocError_c(__LINE__, t.entry.name).Report();
  }
}

int32_t ToolPalette_c::AddTool(const ToolEntry& e) {
  std::unique_ptr<Tool> t(new (std::nothrow) Tool);
  if (!t) throw ToolAllocError_c(__LINE__, e.name);
  try {
    tools_.reserve(tools_.size() + 1);
  } catch (const std::bad_alloc&) {
    throw ToolAllocError_c(__LINE__, e.name);
  }
  t->entry = e;
  t->localId = ++lastLocal_;
  t->created = ++lastCreated;
  t->enabled = e.enable != 0;
  uint8_t cursor[256] = {};
  std::memcpy(cursor, e.cursor, std::min(std::strlen(e.cursor), sizeof cursor));
  SndMsg(MSG_TOOL_CREATE, e.name, e.type, LinkBytes{cursor, sizeof cursor});
  tools_.push_back(std::move(t));
  return lastLocal_;
}

int ToolPalette_c::IndexOf(int32_t localId) const {
  for (size_t i = 0; i < tools_.size(); ++i)
    if (tools_[i]->localId == localId) return static_cast<int>(i);
  return -1;
}

int ToolPalette_c::RemoveTool(int32_t localId) {
  int index = IndexOf(localId);
  if (index < 0) return 0;
  if (retryLocal_ == localId) StopRetry();
  std::unique_ptr<Tool> gone = std::move(tools_[index]);
  tools_.erase(tools_.begin() + index);
  if (currentLocal_ == localId) {
    current_ = -1;
    currentLocal_ = 0;
    // The first tool left becomes current (once vuvuDOD knows it).
    if (!tools_.empty()) Clicked(0);
  }
  TakeBackTool(*gone);
  return 1;
}

int ToolPalette_c::SetToolEnabled(int32_t localId, int value) {
  int index = IndexOf(localId);
  if (index < 0) return 0;
  tools_[index]->enabled = value != 0;
  return 1;
}

void ToolPalette_c::OnToolAdded(const MessageRecord& r) {
  static const BackField<std::string> nameOf(BACK_TOOL_ADDED, "name");
  static const BackField<int32_t> toolId(BACK_TOOL_ADDED, "tool id");
  std::string name = nameOf(r);
  // The answer belongs to the oldest creation of that name that may still
  // get one, whether its tool is here or was taken back.
  Tool* waiting = nullptr;
  for (const auto& t : tools_)
    if (t->vuvudodId == -1 && AnswerMayCome(t->created) && name == LinkName(t->entry.name) &&
        (!waiting || t->created < waiting->created))
      waiting = t.get();
  auto back = OldestTakeBack(name);
  if (back != TakeBacks().end() && (!waiting || back->created < waiting->created)) {
    TakeBackToolAdded(r);
    return;
  }
  if (waiting) {
    waiting->vuvudodId = toolId(r);
    Answered(waiting->created);
    return;
  }
  for (const auto& t : tools_)
    if (name == LinkName(t->entry.name)) {
      t->vuvudodId = toolId(r);
      return;
    }
}

void ToolPalette_c::OnLocation(const MessageRecord& r) {
  static const BackField<int32_t> toolId(BACK_LOCATION, "tool id");
  try {
    const Tool& t = ToolOfVuvudodId(toolId(r));
    if (t.entry.locationResult && showLocation_) showLocation_(LocationTextsOf(r));
  } catch (ToolFindError_c& e) {
    // A result of a tool riri3Z no longer has: told, and dropped.
    e.Report();
  }
}

const ToolPalette_c::Tool& ToolPalette_c::ToolOfVuvudodId(int32_t id) const {
  for (const auto& t : tools_)
    if (t->vuvudodId == id) return *t;
  throw ToolFindError_c(__LINE__, id);
}

int ToolPalette_c::SelectToolByName(const std::string& name) {
  int found = 0;
  for (size_t i = 0; i < tools_.size(); ++i) {
    if (name != tools_[i]->entry.name) {
      tools_[i]->hilite = false;
      continue;
    }
    Clicked(i);
    found = 1;
  }
  return found;
}

void ToolPalette_c::StopRetry() {
  if (retryLocal_ == 0) return;
  retryLocal_ = 0;
  if (retry_) retry_(false);
}

void ToolPalette_c::Clicked(size_t index) {
  const Tool& t = *tools_[index];
  if (t.vuvudodId == -1) {
    // vuvuDOD refused the tool: no id will come to wait for.
    if (!AnswerMayCome(t.created)) {
      if (retryLocal_ == t.localId) StopRetry();
      return;
    }
    if (retryLocal_ == 0) {
      retryLocal_ = t.localId;
      if (retry_) retry_(true);
    }
    return;
  }
  StopRetry();
  Select(index);
}

void ToolPalette_c::RetryTick() {
  int index = IndexOf(retryLocal_);
  if (retryLocal_ != 0 && index >= 0) Clicked(static_cast<size_t>(index));
}

void ToolPalette_c::SelectExclusive(size_t index) {
  if (index >= tools_.size()) return;
  for (size_t i = 0; i < tools_.size(); ++i)
    if (i != index) tools_[i]->hilite = false;
  Select(index);
}

void ToolPalette_c::Select(size_t index) {
  Tool& t = *tools_[index];
  t.hilite = true;
  SndMsg(MSG_TOOL_SELECT, t.vuvudodId);
  current_ = t.vuvudodId;
  currentLocal_ = t.localId;
}
