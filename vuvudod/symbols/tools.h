// Interactive tools: riri3Z creates, selects and deletes them over the link;
// a button-1 press in the graphics window runs the current one, which picks
// something and acts on it (drags or opens an annotation, re-centres the
// view, makes or deletes colour bars, reports the data position or the
// picked point). A run that yields the result record sends it to riri3Z as
// BACK_LOCATION.
#ifndef VUVUDOD_SYMBOLS_TOOLS_H
#define VUVUDOD_SYMBOLS_TOOLS_H

#include "twClib/twerror.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/scene/nameditem.h"

#include <cstdint>
#include <string>
#include <vector>

// The result record (BACK_LOCATION), 784 bytes; the location and pick
// layouts overlay each other after the tool id.
constexpr int kToolResultSize = 784;
namespace toolresult {
constexpr int kToolId = 0;
constexpr int kX = 4, kY = 8, kZero = 12, kXText = 16, kYText = 272, kTextEnd = 528; // location
constexpr int kFile = 4, kScheme = 260, kPoint = 516, kFrame = 520;                  // pick
constexpr int kTextWidth = 256;
} // namespace toolresult

// The first selection buffer of a pick, and the one taken when it overflows.
constexpr int kPickBufferWords = 500;
constexpr int kPickBufferWordsLarge = 65536;

enum ToolType {
  kAnnotateTool = 0,
  kCenterTool = 1,
  kColorBarTool = 2,
  kLocationTool = 4,
  kPickTool = 5,
  kSymbolTool = 6
};

class Tool : public NamedItem {
public:
  Tool(const twString& name, const char* cursorText);
  ~Tool() override = default;
  // Runs at a press (window pixels); the result record or null.
  virtual uint8_t* Execute(int32_t x, int32_t y);
  QGLCursor_t GetCursor() const { return cursor_; }
  // BACK_TOOL_ADDED with the name and the id.
  void Announce();

private:
  QGLCursor_t cursor_;
};

class AnnotateTool : public Tool {
public:
  using Tool::Tool;
  uint8_t* Execute(int32_t x, int32_t y) override;
};
class CenterTool : public Tool {
public:
  using Tool::Tool;
  uint8_t* Execute(int32_t x, int32_t y) override;
};
class ColorBarTool : public Tool {
public:
  using Tool::Tool;
  uint8_t* Execute(int32_t x, int32_t y) override;
};
class LocationTool : public Tool {
public:
  using Tool::Tool;
  uint8_t* Execute(int32_t x, int32_t y) override;
};
class PickTool : public Tool {
public:
  using Tool::Tool;
  uint8_t* Execute(int32_t x, int32_t y) override;
};
// No message gives a symbol tool a bitmap set, so it stays inert: it does
// what the base does.
class SymbolTool : public Tool {
public:
  using Tool::Tool;
};

// Puts the handlers of MSG_TOOL_CREATE, MSG_TOOL_DESTROY and MSG_TOOL_SELECT
// into the dispatch table and ToolEvent into the scene table's press.
void InstallTools();

// What those records do, and the main loop's press.
// MSG_TOOL_CREATE's: a tool of that type (the ToolType codes 0, 1, 2, 4, 5
// and 6; 3 and every other type make nothing) with its name and the cursor
// text it takes.
void CreateTool(const std::string& name, int32_t type, const std::string& cursor);
void DeleteTool(int32_t id);
void DeleteAllTools();
void SelectTool(int32_t id);
Tool& FindTool(int32_t id);
void ToolEvent(int32_t x, int32_t y);
Tool* CurrentTool();
const std::vector<Tool*>& ToolList();
// The shared result buffer.
uint8_t* ToolResult();

// The picked point on the data box's footprint enlarged five times about
// the display centre, in normalised display coordinates; false without a
// hit (or without a coordinate system).
bool DataBoxPickQuad(int32_t x, int32_t y, float picked[3]);

#endif
