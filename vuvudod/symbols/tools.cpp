/*
 * Keeps the interactive tools in one process-wide list and runs the selected one when the graphics
 * window is pressed. Link records create, destroy and select tools through the handlers that
 * InstallTools registers. ToolEvent calls the current tool's Execute, which fills a single shared
 * result buffer and returns it, or returns null; a returned buffer is sent whole as BACK_LOCATION.
 * Several tools find what was pressed with PickOnBox, which refines a pick on an enlarged quad in
 * normalised display coordinates. List changes and runs happen under a SigHold_c, and
 * DeleteAllTools runs at scene end.
 */
#include "vuvudod/symbols/tools.h"

#include "link/msgcatalog.h"
#include "twClib/debug.h"
#include "twClib/twbyteorder.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/dispatch.h"
#include "vuvudod/core/registration.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/oglpick.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/scene/datafile.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/symbols/annot.h"
#include "vuvudod/symbols/colorbar.h"
#include "vuvudod/symbols/points.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kFacility = 10;
constexpr int kDebugPick = 16;
// A rubber band whose end moves more than 5 pixels from the press on either axis counts as a drag;
// anything less counts as a click.
constexpr int kDragSlack = 5;
constexpr float kRefineLimit = 0.05f;
// The footprint's normalised extent is scaled by this about the normalised origin: an x range of
// -0.4..0.4 becomes -2..2.
constexpr float kBoxEnlargement = 5.0f;
// About 57.2958, so 0.5 radians becomes about 28.65 degrees.
constexpr float kRadiansToDegrees = 360.0f / (2.0f * 3.14159265358979f);
// The view centre stays inside these (y is not symmetric).
constexpr float kCentreMaxX = 700.0f, kCentreMinX = -700.0f;
constexpr float kCentreMaxY = 800.0f, kCentreMinY = -700.0f;

class NoCoordinateSystemError_c : public AppMsgError_c {
public:
  NoCoordinateSystemError_c(const char* file, int line) : AppMsgError_c(file, line, kFacility, 106) {
    SetMsg(MsgStr(AppCatalogue(), 106));
  }
};
class ToolIdError_c : public AppMsgError_c {
public:
  ToolIdError_c(const char* file, int line, int32_t id) : AppMsgError_c(file, line, kFacility, 107) {
    SetMsg(MsgStr(AppCatalogue(), 107, id));
  }
};
class NoSelectionError_c : public AppPopupError_c {
public:
  NoSelectionError_c(const char* file, int line) : AppPopupError_c(file, line, kFacility, 6) {
    SetMsg(MsgStr(AppCatalogue(), 6));
  }
};

// Owns every tool. current points into tools without owning it, so it must be reset whenever its
// tool is freed. result is the one buffer that every Execute writes and returns; fields a run does
// not rewrite keep their earlier bytes.
struct ToolState {
  std::vector<std::unique_ptr<Tool>> tools;
  Tool* current = nullptr;
  uint8_t result[kToolResultSize] = {};
};
// A function-local static, built on first use and so independent of the order in which statics are
// initialised.
ToolState& S() {
  static ToolState s;
  return s;
}

// The result goes to riri3Z as it lies: numbers in the link's byte order.
void PutI32(int at, int32_t v) { tw::PutLE32(ToolResult() + at, static_cast<uint32_t>(v)); }
void PutF32(int at, float v) { tw::PutLEF32(ToolResult() + at, v); }
// A text field: at most width characters, NUL-padded.
void PutText(int at, const std::string& text, int width) {
  // Zeroing the whole width first leaves NUL padding after a short text: "abc" with width 256
  // gives 3 bytes and then 253 zeros. A text of width or more characters fills the field with no
  // NUL.
  std::memset(ToolResult() + at, 0, static_cast<size_t>(width));
  std::memcpy(ToolResult() + at, text.data(), std::min(text.size(), static_cast<size_t>(width)));
}

// The hit cells of a refine, freed when the run ends however it ends.
class HitCells {
public:
  HitCells() = default;
  ~HitCells() { FreeAndClear(&quads_); }
  HitCells(const HitCells&) = delete;
  HitCells& operator=(const HitCells&) = delete;
  // Out and Count give PickRefine the addresses it fills. The destructor frees whatever PickRefine
  // stored there.
  Quad** Out() { return &quads_; }
  int* Count() { return &count_; }
  // A zero count gives null even if a pointer was stored.
  const Quad* First() const { return count_ > 0 ? quads_ : nullptr; }

private:
  Quad* quads_ = nullptr;
  int count_ = 0;
};

// Maps the four corners of the extents' x-y footprint at z 0 to normalised coordinates and bounds
// them. It builds a quad five times larger, refines the pick on it to 0.05, and returns p0 of the
// first hit cell. Returns false without a coordinate system or without a hit.
bool PickOnBox(int32_t x, int32_t y, float picked[3]) {
  CoordinateSystem* cs = GetCurrentCoordinateSystem();
  if (!cs) return false;
  double xmax, xmin, ymax, ymin, zmax, zmin;
  cs->GetExtents(xmax, xmin, ymax, ymin, zmax, zmin);
  const double corners[4][2] = {{xmin, ymax}, {xmax, ymax}, {xmax, ymin}, {xmin, ymin}};
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const auto& c : corners) {
    float n[3];
    cs->ToNormalizedF(static_cast<float>(c[0]), static_cast<float>(c[1]), 0.0f, n[0], n[1], n[2]);
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], n[k]);
      hi[k] = std::max(hi[k], n[k]);
    }
  }
  float z0x, z0y, z0;
  // The quad's depth is that of the (xmin, ymax) corner alone, not a bound over all four corners.
  cs->ToNormalizedF(static_cast<float>(corners[0][0]), static_cast<float>(corners[0][1]), 0.0f, z0x, z0y, z0);
  const float e = kBoxEnlargement;
  Quad surface = {{e * lo[0], e * hi[1], z0}, {e * hi[0], e * hi[1], z0}, {e * hi[0], e * lo[1], z0}};
  HitCells cells;
  PickRefine(x, y, kRefineLimit, 1, &surface, cells.Count(), cells.Out());
  const Quad* first = cells.First();
  if (!first) return false;
  for (int k = 0; k < 3; ++k) picked[k] = first->p0[k];
  return true;
}

void CheckToolId(int32_t id) {
  // Ids outside 0..4 are only logged; nothing is thrown and the run goes on.
  if (id < 0 || id > 4) DebugPrintAt(__FILE__, __LINE__, "Invalid tool ID = %x", static_cast<unsigned>(id));
}

} // namespace

uint8_t* ToolResult() { return S().result; }

bool DataBoxPickQuad(int32_t x, int32_t y, float picked[3]) { return PickOnBox(x, y, picked); }

// --- Tool ----------------------------------------------------------------------

Tool::Tool(const twString& name, const char* cursorText)
    : NamedItem(name), cursor_(QGLLoadCursor(cursorText)) {}

// The null return means ToolEvent sends nothing. SymbolTool does not override this.
uint8_t* Tool::Execute(int32_t, int32_t) { return nullptr; }

void Tool::Announce() { SndBackMsg(BACK_TOOL_ADDED, TextOf(GetName()), GetId()); }

uint8_t* AnnotateTool::Execute(int32_t px, int32_t py) {
  // These defaults describe a press on empty space: id 0, the press position, size 5 and an empty
  // text, sent with 1 as the first value.
  int32_t id = 0, x = px, y = py, size = 5;
  std::string text;
  AnnoItem* item = AnnoList::HitTest(static_cast<float>(px), static_cast<float>(py));
  bool moved = false;
  if (item) {
    id = item->GetId();
    x = item->GetX();
    y = item->GetY();
    size = item->GetSize();
    text = item->GetText().substr(0, 256);
    // Drawn once so that the box fits the drawn size, then dragged.
    item->Draw();
    int32_t left, top, right, bottom;
    item->GetBox(&left, &top, &right, &bottom);
    int newLeft = left, newTop = top;
    QGLDragRectangle(1, px, py, &newLeft, &newTop, right, bottom);
    // Only a changed top-left corner counts as a move, and the item shifts by the same amount. A
    // box left of 100 dragged to 130 adds 30 to X wherever X lies in the box.
    if (newLeft != left || newTop != top) {
      item->SetX(item->GetX() + (newLeft - left));
      item->SetY(item->GetY() + (newTop - top));
      moved = true;
    }
  }
  if (moved) {
    QGLGenEvent(9, 0);
    // item is non-null here, because moved is only set inside the hit branch.
    SndBackMsg(BACK_ANNOTATION, 2, id, item->GetX(), item->GetY(), size, text);
  } else {
    SndBackMsg(BACK_ANNOTATION, 1, id, x, y, size, text);
  }
  // Only the tool id is written; the rest of the buffer keeps its earlier bytes.
  PutI32(toolresult::kToolId, GetId());
  return ToolResult();
}

uint8_t* CenterTool::Execute(int32_t px, int32_t py) {
  if (!GetCurrentCoordinateSystem()) throw NoCoordinateSystemError_c(__FILE__, __LINE__);
  PutI32(toolresult::kToolId, GetId());
  CheckToolId(GetId());
  float p[3];
  // On a miss the buffer holds only the id, and ToolEvent still sends it.
  if (!PickOnBox(px, py, p)) return ToolResult();
  float origin[3] = {0, 0, 0};
  // The origin is transformed before and after the translation changes. The difference is how far
  // the scene moved on screen, and it is added to ViewValues.
  QGLTransformPoint(origin, 0);
  QGLTransformPoint(p, 0);
  float tx, ty, tz;
  QGLGetViewTranslation(&tx, &ty, &tz);
  // A centre past the limits is held at them: p[0] + tx = 900 gives 700.
  const float nx = std::clamp(p[0] + tx, kCentreMinX, kCentreMaxX);
  const float ny = std::clamp(p[1] + ty, kCentreMinY, kCentreMaxY);
  QGLSetViewTranslation(nx, ny, tz);
  float after[3] = {0, 0, 0};
  QGLTransformPoint(after, 0);
  ViewValues.tx += after[0] - origin[0];
  ViewValues.ty += after[1] - origin[1];
  SendViewValues();
  QGLGenEvent(9, 0);
  CheckToolId(GetId());
  return ToolResult();
}

uint8_t* ColorBarTool::Execute(int32_t px, int32_t py) {
  int qx = px, qy = py;
  QGLRubberBand(1, px, py, &qx, &qy);
  // A drag makes a bar for the first selected object, spanning the press and release corners. A
  // click deletes every bar that contains the press point.
  if (std::abs(qx - px) > kDragSlack || std::abs(qy - py) > kDragSlack) {
    const std::vector<int32_t>& selected = SelectionIds();
    if (selected.empty()) throw NoSelectionError_c(__FILE__, __LINE__);
    FindObject(selected.front()).MakeColorBar(px, py, qx, qy);
    Vuvu.viewFlags[3] = 1;
  } else {
    // Deleting a bar takes it out of the list: collect the ids first.
    std::vector<int32_t> hit;
    for (ColorBar* bar : ColorBarList())
      if (bar->Contains(static_cast<float>(px), static_cast<float>(py))) hit.push_back(bar->GetId());
    for (int32_t id : hit) DeleteColorBar(id);
  }
  QGLGenEvent(9, 0);
  PutI32(toolresult::kToolId, GetId());
  return ToolResult();
}

uint8_t* LocationTool::Execute(int32_t px, int32_t py) {
  CoordinateSystem* cs = GetCurrentCoordinateSystem();
  if (!cs) throw NoCoordinateSystemError_c(__FILE__, __LINE__);
  float p[3];
  // A miss returns null, so nothing is sent.
  if (!PickOnBox(px, py, p)) return nullptr;
  float x, y, z;
  // The point is converted back to data coordinates at z 0. In a spherical system those come in
  // radians and are turned into degrees below.
  cs->FromNormalizedF(p[0], p[1], 0.0f, x, y, z);
  if (CurrentCoordinateSystemKind() == CoordinateSystem::kSpherical) {
    x *= kRadiansToDegrees;
    y *= kRadiansToDegrees;
  }
  PutI32(toolresult::kToolId, GetId());
  PutF32(toolresult::kX, x);
  PutF32(toolresult::kY, y);
  PutI32(toolresult::kZero, 0);
  PutText(toolresult::kXText, TextOf(cs->GetXAxisText()), toolresult::kTextWidth);
  PutText(toolresult::kYText, TextOf(cs->GetYAxisText()), toolresult::kTextWidth);
  ToolResult()[toolresult::kTextEnd] = 0;
  return ToolResult();
}

uint8_t* PickTool::Execute(int32_t px, int32_t py) {
  const bool debug = (Vuvu.debugFlags & kDebugPick) != 0;
  int32_t bestObject = -1, bestPoint = -1;
  float bestDepth = -FLT_MAX;
  // The code reads each record as a name count, two more words, and then the names.
  std::vector<unsigned> buffer(kPickBufferWords);
  int hits = 0;
  // A full buffer gives a negative count: once more with a large one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    QGLBeginPick(px, py, 1, 1, static_cast<int>(buffer.size()), buffer.data());
    QGLBeginPickScope();
    const auto& objects = DataObjectList();
    for (size_t i = 0; i < objects.size(); ++i) {
      // Each object's picks are grouped under its list index, so the first name of a record is an
      // index into DataObjectList.
      QGLLoadName(static_cast<int>(i));
      objects[i]->PickOperators();
    }
    hits = QGLEndPick();
    QGLEndPickScope();
    // The large buffer is tried only after an overflow. If it overflows too, hits stays negative
    // and the partial records are still read.
    if (hits >= 0 || attempt == 1) break;
    buffer.assign(kPickBufferWordsLarge, 0);
  }
  if (debug) std::printf("hits = %d\n", hits);
  // Only whole records within the buffer are read (also after an overflow).
  size_t at = 0;
  const size_t words = buffer.size();
  const auto& objects = DataObjectList();
  // With no count to trust, the loop ends only at the buffer bounds or at a zero name count.
  const int records = hits >= 0 ? hits : INT32_MAX;
  for (int h = 0; h < records; ++h) {
    if (at + 3 > words) break;
    const unsigned names = buffer[at];
    // Bounding the name count keeps n[0..names) inside the buffer.
    if (names > words - at - 3) break;
    // After an overflow the records end where the zeroed words begin.
    if (hits < 0 && names == 0) break;
    const unsigned* n = &buffer[at + 3];
    at += 3 + names;
    // Only records with exactly two names, an object index and a point, are used.
    if (names != 2) {
      if (debug) {
        std::printf("Items(%u) != 2.  Ignoring entry\n", names);
        for (unsigned k = 0; k < names; ++k) std::printf(" %d", static_cast<int>(n[k]));
        std::printf("\n");
      }
      continue;
    }
    const int32_t object = static_cast<int32_t>(n[0]), point = static_cast<int32_t>(n[1]);
    if (debug) std::printf("    %d, %d\n", object, point);
    if (object < 0 || static_cast<size_t>(object) >= objects.size()) continue;
    Point3f location = objects[static_cast<size_t>(object)]->GetPointLocation(point);
    float v[3] = {location.x, location.y, location.z};
    QGLTransformPoint(v, 1);
    // After the transform in mode 1, the largest z wins. On a tie the earliest record is kept.
    if (v[2] > bestDepth) {
      bestDepth = v[2];
      bestObject = object;
      bestPoint = point;
    }
  }
  if (debug) {
    std::printf("CHOOSE: %d,%d \n", bestObject, bestPoint);
    if (bestObject < 0) std::printf(" (no choice)\n");
  }
  if (bestObject < 0) return nullptr;
  DataObject& object = *objects[static_cast<size_t>(bestObject)];
  DataScheme& scheme = FindDataScheme(object.GetSchemeId());
  DataFile* file = scheme.GetDataFile();
  PutI32(toolresult::kToolId, GetId());
  // The file text is empty when the scheme has no file. Cutting each text to 255 characters leaves
  // at least one NUL in its 256-byte field.
  PutText(toolresult::kFile, file ? TextOf(file->GetName()).substr(0, 255) : std::string(),
          toolresult::kTextWidth);
  PutText(toolresult::kScheme, TextOf(scheme.GetName()).substr(0, 255), toolresult::kTextWidth);
  PutI32(toolresult::kPoint, bestPoint);
  PutI32(toolresult::kFrame, scheme.GetCurrentFrame());
  return ToolResult();
}

// --- List ------------------------------------------------------------------------

void CreateTool(const std::string& name, int32_t type, const std::string& cursor) {
  SigHold_c hold;
  std::unique_ptr<Tool> tool;
  const twString title(name.c_str());
  switch (type) {
  case kAnnotateTool:
    tool = std::make_unique<AnnotateTool>(title, cursor.c_str());
    break;
  case kCenterTool:
    tool = std::make_unique<CenterTool>(title, cursor.c_str());
    break;
  case kColorBarTool:
    tool = std::make_unique<ColorBarTool>(title, cursor.c_str());
    break;
  case kLocationTool:
    tool = std::make_unique<LocationTool>(title, cursor.c_str());
    break;
  case kPickTool:
    tool = std::make_unique<PickTool>(title, cursor.c_str());
    break;
  case kSymbolTool:
    tool = std::make_unique<SymbolTool>(title, cursor.c_str());
    break;
  default:
    return; // 3 and unknown types make nothing
  }
  Tool* made = tool.get();
  // The tool goes into the list before Announce, so the id it announces belongs to a listed tool.
  // The callback below pops the last tool, which is this one as long as nothing is pushed in
  // between. Keep is reached only if Announce returns.
  S().tools.push_back(std::move(tool));
  // A tool riri3Z was not told of could never be selected or destroyed.
  Registration_c listed([]() noexcept { S().tools.pop_back(); });
  made->Announce();
  listed.Keep();
}

void DeleteTool(int32_t id) {
  SigHold_c hold;
  auto& tools = S().tools;
  for (auto it = tools.begin(); it != tools.end(); ++it)
    if ((*it)->GetId() == id) {
      // current is cleared before the erase, so ToolEvent never calls a freed tool. An unknown id
      // does nothing here, while SelectTool throws for one.
      if (S().current == it->get()) S().current = nullptr;
      tools.erase(it);
      return;
    }
}

void DeleteAllTools() {
  S().current = nullptr;
  S().tools.clear();
}

Tool& FindTool(int32_t id) {
  for (auto& tool : S().tools)
    if (tool->GetId() == id) return *tool;
  // An unknown id throws ToolIdError_c, and SelectTool then leaves current unchanged.
  throw ToolIdError_c(__FILE__, __LINE__, id);
}

void SelectTool(int32_t id) {
  SigHold_c hold;
  Tool& tool = FindTool(id);
  S().current = &tool;
  QGLSetCursor(tool.GetCursor());
}

void ToolEvent(int32_t x, int32_t y) {
  SigHold_c hold;
  if (!S().current) return;
  // A null result sends nothing. Otherwise all kToolResultSize bytes are sent, including stale
  // ones.
  if (uint8_t* result = S().current->Execute(x, y))
    SndBackMsg(BACK_LOCATION, LinkBytes{result, kToolResultSize});
}

Tool* CurrentTool() { return S().current; }

namespace {

// Each field read where the catalogue puts it and as its kind is: the name
// within its width less the NUL that always ends it, the type as the link's
// int32, the cursor text within the tool data.
int ToolCreateRecord(const MessageRecord& r) {
  static const MsgField<std::string> name(MSG_TOOL_CREATE, "name");
  static const MsgField<int32_t> type(MSG_TOOL_CREATE, "tool type");
  static const MsgField<const uint8_t*> data(MSG_TOOL_CREATE, "tool data");
  const char* cursor = reinterpret_cast<const char*>(data(r));
  // One byte of the name's width is left for its NUL: a width of 64 allows at most 63 characters.
  const size_t nameWidth = static_cast<size_t>(name.Width() - 1);
  CreateTool(name(r).substr(0, nameWidth), type(r),
             std::string(cursor, strnlen(cursor, static_cast<size_t>(data.Width()))));
  return kThenNothing;
}

int ToolDestroyRecord(const MessageRecord& r) {
  static const MsgField<int32_t> toolId(MSG_TOOL_DESTROY, "tool id");
  DeleteTool(toolId(r));
  return kThenNothing;
}

int ToolSelectRecord(const MessageRecord& r) {
  static const MsgField<int32_t> toolId(MSG_TOOL_SELECT, "tool id");
  SelectTool(toolId(r));
  return kThenNothing;
}

} // namespace

void InstallTools() {
  InstallRecordHandler(MSG_TOOL_CREATE, &ToolCreateRecord);
  InstallRecordHandler(MSG_TOOL_DESTROY, &ToolDestroyRecord);
  InstallRecordHandler(MSG_TOOL_SELECT, &ToolSelectRecord);
  // Presses from the main loop go to ToolEvent, which ignores them until a tool is selected.
  SceneTable().press = &ToolEvent;
  // At scene end every tool is freed and no tool stays current.
  InstallSceneEnd(SceneEnd_c{"tools", &DeleteAllTools});
}

const std::vector<Tool*>& ToolList() {
  static std::vector<Tool*> view;
  // The view is one static vector that is rebuilt on each call. Earlier references see the new
  // contents, and the pointers are valid only until the list changes.
  view.clear();
  for (auto& t : S().tools) view.push_back(t.get());
  return view;
}
