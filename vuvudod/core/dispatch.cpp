#include "vuvudod/core/dispatch.h"

#include "imaging/palette.h"
#include "link/msgcatalog.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/core/mainloop.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/misc.h"
#include "vuvudod/core/modelsync.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/transform.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/colorblock.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/draw/ogldriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

struct HandlerRow {
  int32_t type;
  RecordHandler handle;
};

class ConfigError_c : public AppAlertError_c {
public:
  ConfigError_c() : AppAlertError_c("comm", 1477, 10, 12) { SetMsg(MsgStr(vuvuDODCatalogue, 12)); }
};

// A data file that could not be loaded, and why (code 27).
class LoadRefused_c : public AppAlertError_c {
public:
  LoadRefused_c(const std::string& path, const twString& reason)
      : AppAlertError_c(__FILE__, __LINE__, 10, 27) {
    SetMsg(MsgStr(vuvuDODCatalogue, 27, path.c_str(), reason));
  }
};

template <class Reason> void TellLoadRefused(const std::string& path, Reason& reason) {
  MemErrorScope reporting;
  LoadRefused_c refused(path, ReasonText(reason));
  FailureTold(reason);
  ReportFailure(refused);
}

// A load that failed is told by one box that names the file. The data
// files' own refusals (a data set, a map or a RAF file that cannot be opened
// or read) pop up naming it, and go on to be reported as they are; any other
// failure (memory refused by the limit, the class library's) is told as the
// file that could not be opened, with its reason. The interrupt goes on.
void TellLoadFailure(const std::string& path) {
  try {
    throw;
  } catch (AppError_c& error) {
    if (PopsUp(error)) throw;
    TellLoadRefused(path, error);
  } catch (clibError& error) {
    TellLoadRefused(path, error);
  } catch (const std::exception& error) {
    TellLoadRefused(path, error);
  }
}

void RefreshOutline() {
  DeleteOutlineList();
  RecordOutlineList();
}

// --- Handlers, one per type ---------------------------------------------------
// A handler reads each field by its name in the link's catalogue, looked up
// once into a static: the catalogue alone knows where a field lies.

// The answers riri3Z waits on (a load's, a snapshot's, a sync's) are queued
// inside an error scope: a used-up memory limit never costs riri3Z the
// answer it waits for, nor turns a load that was done into one that failed.
template <class... A> void Answer(int32_t type, A&&... args) {
  MemErrorScope answering;
  SndBackMsg(type, std::forward<A>(args)...);
}

// A record's value that no state takes is refused with this line.
void OutOfRange(const char* what, double value, const MessageRecord& r) {
  msgprintf(StartArg4, StartArg6, "%s: %s %g out of range in message type %d\n", ProgramName, what, value,
            r.Type());
}

int Animate(const MessageRecord& r) {
  static const MsgField<int16_t> mode(MSG_ANIMATE, "mode");
  // 0 backward, 1 forward, 2 stopped: under any other mode the loop would
  // neither animate nor wait for riri3Z again.
  const int16_t m = mode(r);
  if (m < 0 || m > 2) {
    OutOfRange("Display mode", m, r);
    return kThenNothing;
  }
  Vuvu.displayMode = m;
  return kThenNothing;
}

int FrameInterval(const MessageRecord& r) {
  static const MsgField<float> seconds(MSG_FRAME_INTERVAL, "seconds");
  const float interval = seconds(r);
  if (std::isnan(interval)) {
    OutOfRange("Frame interval", interval, r);
    return kThenNothing;
  }
  // A negative interval paces nothing, as 0 does; however long a positive
  // one, the pacing wait ends at the next record.
  Vuvu.frameInterval = interval;
  return kThenNothing;
}

int AutoRotate(const MessageRecord& r) {
  static const MsgField<int16_t> x(MSG_AUTO_ROTATE, "x state"), y(MSG_AUTO_ROTATE, "y state"),
      z(MSG_AUTO_ROTATE, "z state");
  SetAutoRotate(x(r), y(r), z(r));
  return kThenRedraw;
}

int OpenWindow(const MessageRecord& r) {
  static const MsgField<int32_t> id(MSG_OPEN_WINDOW, "window id"), x(MSG_OPEN_WINDOW, "x"),
      y(MSG_OPEN_WINDOW, "y"), width(MSG_OPEN_WINDOW, "width"), height(MSG_OPEN_WINDOW, "height");
  ViewValues = ViewValues_c();
  QGLOpenWindow(id(r), x(r), y(r), width(r), height(r));
  Vuvu.openWindows.push_back(id(r));
  SceneTable().ensureScaleColorBlock();
  QGLPaletteChanged();
  if (QGLColorDepth() >= 8 && !std::getenv("RIRI3Z_8BIT_COLOR")) QGLDoubleBufferOn();
  RefreshOutline();
  QGLWindowSetup(0);
  QGLWindowSetup(1);
  QGLWindowSetup(2);
  SendViewValues();
  return kThenNothing;
}

int Unused6(const MessageRecord& r) {
  static const MsgField<int16_t> value(MSG_UNUSED_6, "value");
  Vuvu.unused6 = value(r);
  return kThenNothing;
}

int Ignored(const MessageRecord&) { return kThenNothing; }
int RedrawOnly(const MessageRecord&) { return kThenRedraw; }

int ColorControl(const MessageRecord& r) {
  static const MsgField<int32_t> subType(MSG_COLOR_CONTROL, "sub-type"),
      blockId(MSG_COLOR_CONTROL, "block id"), controlId(MSG_COLOR_CONTROL, "control id");
  ColorBlock* block = FindColorBlock(blockId(r));
  if (!block) return kThenNothing;
  if (subType(r) == 2)
    block->Reset();
  else
    block->SetControl(controlId(r));
  return kThenNothing;
}

int CloseWindow(const MessageRecord& r) {
  static const MsgField<int32_t> id(MSG_CLOSE_WINDOW, "window id");
  const int32_t wid = id(r);
  std::vector<int32_t>& open = Vuvu.openWindows;
  const auto it = std::find(open.begin(), open.end(), wid);
  // An id that no open window has changes nothing: counted, it would leave
  // the open window uncounted (its dumps answering 0, a new open making a
  // second window of its id).
  if (it == open.end()) {
    msgprintf(StartArg4, StartArg6, "%s: Window %d is not open in message type %d\n", ProgramName, wid,
              r.Type());
    return kThenNothing;
  }
  QGLCloseWindow(wid);
  open.erase(it);
  return kThenNothing;
}

// The view-flag index must lie within the 21 flags; anything else is refused.
int SetViewFlag(const MessageRecord& r, int16_t value) {
  static const MsgField<int32_t> flagIndex({MSG_SET_FLAG, MSG_CLEAR_FLAG}, "flag index");
  int32_t index = flagIndex(r);
  if (index < 0 || index >= kViewFlagCount) {
    msgprintf(StartArg4, StartArg6, "%s: View flag %d out of range in message type %d\n", ProgramName, index,
              r.Type());
    return kThenNothing;
  }
  Vuvu.viewFlags[index] = value;
  return kThenRedraw;
}

int SetFlag(const MessageRecord& r) { return SetViewFlag(r, 1); }
int ClearFlag(const MessageRecord& r) { return SetViewFlag(r, 0); }

int GetFrames(const MessageRecord&) {
  FrameSendInfo();
  return kThenNothing;
}

int Sync(const MessageRecord&) {
  Answer(BACK_DONE);
  return kThenNothing;
}

int Load(const MessageRecord& r) {
  static const MsgField<int32_t> kindOf(MSG_LOAD, "kind"), fileIdOf(MSG_LOAD, "file id");
  static const MsgField<std::string> pathOf(MSG_LOAD, "path");
  const int32_t kind = kindOf(r);
  const int32_t fileId = fileIdOf(r);
  const SceneTable_c& scene = SceneTable();
  char statusBefore[21];
  std::snprintf(statusBefore, sizeof statusBefore, "%s", CurrentStatus());
  SetStatus("Loading");
  bool modelDisplays = false;
  std::string path;
  try {
    path = pathOf(r);
    switch (kind) {
    case 1:
      scene.openMapFile(fileId, path.c_str());
      RefreshOutline();
      Answer(BACK_LOADED, fileId, 1);
      break;
    case 2:
      if (path.empty()) break;
      scene.openDeDORFile(fileId, path.c_str());
      Answer(BACK_LOADED, fileId, 1);
      modelDisplays = Vuvu.specialMode == 1;
      break;
    case 3:
    case 6:
      if (path.empty()) break;
      scene.openRAFParticleFile(fileId, path.c_str());
      Answer(BACK_LOADED, fileId, 1);
      break;
    case 5:
      if (path.empty()) break;
      scene.openRAFGridFile(fileId, path.c_str());
      Answer(BACK_LOADED, fileId, 1);
      break;
    case 9:
      ReadTransformFile(path.c_str());
      break;
    case 0:
    case 4:
    case 8:
      break;
    default:
      msgprintf(StartArg4, StartArg6, "%s: Unknown load sub-message type %d\n", ProgramName, kind);
      break;
    }
  } catch (...) {
    // riri3Z ends its busy state and takes the file out of its tree, whatever
    // ended the load (the program's errors, the class library's, the
    // interrupt), and shows what the drawing showed: Rendering while its
    // passes keep failing, else Ready (the time). A handler's own status
    // before it (Unloading) is over.
    Answer(BACK_LOADED, fileId, 0);
    SetStatus(std::strcmp(statusBefore, "Rendering") == 0 ? "Rendering" : "Ready");
    TellLoadFailure(path);
    return kThenNothing;
  }
  // riri3Z holds the data set by now, so the displays' objects find it in its
  // tree. Their failure is reported like any other and takes nothing back:
  // the data set stays loaded, and what was made of its displays is drawn.
  if (modelDisplays) {
    try {
      scene.makeModelDisplays(fileId);
    } catch (...) {
      QGLGenEvent(9, 0);
      throw;
    }
  }
  return kThenRedraw;
}

int Unload(const MessageRecord& r) {
  static const MsgField<int32_t> kindOf(MSG_UNLOAD, "kind"), fileIdOf(MSG_UNLOAD, "file id");
  int32_t kind = kindOf(r);
  int32_t fileId = fileIdOf(r);
  SetStatus("Unloading");
  MemTakeDownScope takingDown;
  switch (kind) {
  case 1:
  case 2:
  case 3:
  case 5:
  case 6:
    SceneTable().unloadFile(fileId);
    if (SceneTable().openFileCount() == 0) DeleteConfiguredCoordinateSystem();
    break;
  case 0:
  case 4:
  case 8:
  case 9:
    break;
  default:
    msgprintf(StartArg4, StartArg6, "%s: Unknown unload sub-message type %d\n", ProgramName, kind);
    break;
  }
  return kThenRedraw;
}

int Save(const MessageRecord& r) {
  static const MsgField<int32_t> kindOf(MSG_SAVE, "kind");
  static const MsgField<std::string> path(MSG_SAVE, "path");
  int32_t kind = kindOf(r);
  SetStatus("Saving");
  if (kind == 9)
    WriteTransformFile(path(r).c_str());
  else
    msgprintf(StartArg4, StartArg6, "%s: Unknown save sub-message type %d\n", ProgramName, kind);
  SetStatus("Ready");
  return kThenNothing;
}

int Frame(const MessageRecord& r) {
  static const MsgField<int32_t> subType(MSG_FRAME, "sub-type");
  static const MsgField<double> time(MSG_FRAME, "time");
  int32_t sub = subType(r);
  // The frames written since the last render count: while stopped, no
  // render has synced the files, and the first one after stopping still
  // animates.
  SceneTable().syncDataFiles();
  // The refreshes of MSSync matter here, its answer does not.
  switch (sub) {
  case 0:
  case 1:
    MSSync(2);
    FrameStep(1);
    break;
  case 2:
  case 3:
    MSSync(0);
    FrameStepBack(1);
    break;
  case 4:
    MSSync(1);
    FrameFirst();
    break;
  case 5:
  case 6:
    MSSync(1);
    FrameGoTo(DataTime_c(time(r)));
    break;
  default:
    break;
  }
  return (sub == 1 || sub == 3 || sub == 6) ? kThenRenderNow : kThenRedraw;
}

int Palette(const MessageRecord& r) {
  static const MsgField<int32_t> present(MSG_PALETTE, "present"), firstOf(MSG_PALETTE, "first"),
      lastOf(MSG_PALETTE, "last"), blockId(MSG_PALETTE, "block id");
  static const MsgField<const uint8_t*> table(MSG_PALETTE, "palette");
  static_assert(kPaletteEntries == kPaletteSize, "the link carries the whole palette");
  if (present(r) != 1) return kThenNothing;
  int32_t first = firstOf(r), last = lastOf(r);
  if (first < 0 || last >= kPaletteSize || first > last) {
    msgprintf(StartArg4, StartArg6, "%s: Palette range %d to %d out of range in message type %d\n",
              ProgramName, first, last, r.Type());
    return kThenNothing;
  }
  PaletteRecord entries[kPaletteEntries];
  DecodePaletteTable(r, table.Offset(), entries);
  PaletteEntry_c* buffer = PaletteBuffer();
  for (int32_t i = first; i <= last; ++i) {
    buffer[i].reserved = entries[i].value;
    buffer[i].red = entries[i].red;
    buffer[i].green = entries[i].green;
    buffer[i].blue = entries[i].blue;
  }
  if (ColorBlock* block = FindColorBlock(blockId(r))) block->Capture();
  QGLUpdatePalette();
  QGLPaletteChanged();
  RefreshOutline();
  if (Vuvu.scaleBlockPending) {
    SceneTable().ensureScaleColorBlock();
    Vuvu.scaleBlockPending = 0;
  }
  return kThenRedraw;
}

// A primitive's mark: where it goes, and which primitive.
struct Mark {
  float point[3];
  int32_t id;
};

Mark ReadMark(const MessageRecord& r) {
  static const MsgField<float> x({MSG_DRAW_PRIMITIVE, MSG_DRAW_PRIMITIVE2}, "x"),
      y({MSG_DRAW_PRIMITIVE, MSG_DRAW_PRIMITIVE2}, "y"), z({MSG_DRAW_PRIMITIVE, MSG_DRAW_PRIMITIVE2}, "z");
  static const MsgField<int32_t> id({MSG_DRAW_PRIMITIVE, MSG_DRAW_PRIMITIVE2}, "primitive id");
  return Mark{{x(r), y(r), z(r)}, id(r)};
}

int DrawPrimitive(const MessageRecord& r) {
  Mark mark = ReadMark(r);
  RemovePrimitiveMark(mark.point, mark.id);
  return kThenRedraw;
}

int RegisterPrimitiveRecord(const MessageRecord& r) {
  RegisterPrimitive(r.Payload());
  return kThenNothing;
}

int DrawPrimitive2(const MessageRecord& r) {
  Mark mark = ReadMark(r);
  AddPrimitiveMark(mark.point, mark.id);
  return kThenRedraw;
}

void LinePoints(const MessageRecord& r, float from[3], float to[3]) {
  static const MsgField<float> ends[2][3] = {{{{MSG_ADD_LINE, MSG_REMOVE_LINE}, "x0"},
                                              {{MSG_ADD_LINE, MSG_REMOVE_LINE}, "y0"},
                                              {{MSG_ADD_LINE, MSG_REMOVE_LINE}, "z0"}},
                                             {{{MSG_ADD_LINE, MSG_REMOVE_LINE}, "x1"},
                                              {{MSG_ADD_LINE, MSG_REMOVE_LINE}, "y1"},
                                              {{MSG_ADD_LINE, MSG_REMOVE_LINE}, "z1"}}};
  for (int i = 0; i < 3; ++i) {
    from[i] = ends[0][i](r);
    to[i] = ends[1][i](r);
  }
}

int AddLine(const MessageRecord& r) {
  float from[3], to[3];
  LinePoints(r, from, to);
  AddPrimitiveLine(from, to);
  return kThenRedraw;
}

int RemoveLine(const MessageRecord& r) {
  float from[3], to[3];
  LinePoints(r, from, to);
  RemovePrimitiveLine(from, to);
  return kThenRedraw;
}

int HomeView(const MessageRecord&) {
  QGLResetView();
  ViewValues = ViewValues_c();
  return kThenRedraw;
}

int RenderNowFlag(const MessageRecord& r) {
  static const MsgField<int16_t> flag(MSG_RENDER_NOW, "flag");
  Vuvu.renderNow = flag(r);
  return kThenNothing;
}

int LineWidth(const MessageRecord& r) {
  static const MsgField<int32_t> pixels(MSG_LINE_WIDTH, "pixels");
  QGLSetLineWidth(pixels(r));
  return kThenRedraw;
}

int ModelSync(const MessageRecord& r) {
  static const MsgField<int32_t> running(MSG_MODEL_SYNC, "running");
  MSSetModelRunning(running(r));
  return kThenNothing;
}

int UnloadAll(const MessageRecord&) {
  MemTakeDownScope takingDown;
  DeleteConfiguredCoordinateSystem();
  SceneTable().unloadAllFiles();
  return kThenNothing;
}

int Configure(const MessageRecord& r) {
  static const MsgField<int32_t> memoryLimit(MSG_CONFIGURE, "memory limit"),
      kind(MSG_CONFIGURE, "coordinate kind"), specialMode(MSG_CONFIGURE, "special mode"),
      debugFlags(MSG_CONFIGURE, "debug flags");
  static const MsgField<float> xmax(MSG_CONFIGURE, "xmax"), xmin(MSG_CONFIGURE, "xmin"),
      ymax(MSG_CONFIGURE, "ymax"), ymin(MSG_CONFIGURE, "ymin"), zmax(MSG_CONFIGURE, "zmax"),
      zmin(MSG_CONFIGURE, "zmin"), topClip(MSG_CONFIGURE, "top clip"),
      bottomClip(MSG_CONFIGURE, "bottom clip");
  MemSetLimit(memoryLimit(r));
  Vuvu.topClip = topClip(r);
  Vuvu.bottomClip = bottomClip(r);
  Vuvu.debugFlags = debugFlags(r);
  Vuvu.specialMode = specialMode(r);
  if (Vuvu.debugFlags == 16) twError::SetFileLineMode(1);
  try {
    CreateConfiguredCoordinateSystem(kind(r), xmax(r), xmin(r), ymax(r), ymin(r), zmax(r), zmin(r));
  } catch (AppError_c& error) {
    MemErrorScope reporting;
    ConfigError_c alert;
    alert.Report();
    error.Report();
  }
  AfterConfigure();
  return kThenNothing;
}

int SnapshotEnd(const MessageRecord&) {
  if (!Vuvu.openWindows.empty()) {
    QGLEndSnapshot();
    Vuvu.displayMode = Vuvu.savedDisplayMode;
    SetAutoRotate(Vuvu.savedAutoRotate[0], Vuvu.savedAutoRotate[1], Vuvu.savedAutoRotate[2]);
    QGLGenEvent(9, 0);
  }
  Answer(BACK_DONE);
  return kThenNothing;
}

int SnapshotBegin(const MessageRecord& r) {
  static const MsgField<int32_t> dump(MSG_SNAPSHOT_BEGIN, "dump");
  static const MsgField<std::string> path(MSG_SNAPSHOT_BEGIN, "path");
  int32_t handle = 0;
  if (!Vuvu.openWindows.empty()) {
    QGLBeginSnapshot();
    Vuvu.savedDisplayMode = Vuvu.displayMode;
    Vuvu.displayMode = 2;
    Vuvu.savedAutoRotate[0] = GetAutoRotateX();
    Vuvu.savedAutoRotate[1] = GetAutoRotateY();
    Vuvu.savedAutoRotate[2] = GetAutoRotateZ();
    SetAutoRotate(1, 1, 1);
    // riri3Z waits for the answer whatever happens: a picture that could not
    // be drawn answers with no window before its error goes on to be reported.
    try {
      RenderScene();
      // A dump that was not written answers with no window, so that riri3Z
      // does not announce the file (the drawing layer has said why).
      const bool written = dump(r) == 0 || QGLDumpWindow(path(r).c_str()) == 0;
      handle = written ? static_cast<int32_t>(QGLGetWindowHandle()) : 0;
    } catch (...) {
      Answer(BACK_SNAPSHOT_READY, 0);
      throw;
    }
  }
  Answer(BACK_SNAPSHOT_READY, handle);
  return kThenNothing;
}

int Quit(const MessageRecord&) { VuvuEnd(2); }

int RotateDelta(const MessageRecord& r) {
  static const MsgField<int32_t> objectType(MSG_ROTATE_DELTA, "object type");
  if (objectType(r) != 0) msgprintf(StartArg4, StartArg6, "%s: Unknown Object type\n", ProgramName);
  return kThenRedraw;
}

int Rotate(const MessageRecord& r) {
  static const MsgField<float> angleOf(MSG_ROTATE, "angle");
  static const MsgField<char> axisOf(MSG_ROTATE, "axis");
  float angle = angleOf(r);
  char axis = axisOf(r);
  float* stored = axis == 'x'   ? &ViewValues.rx
                  : axis == 'y' ? &ViewValues.ry
                  : axis == 'z' ? &ViewValues.rz
                                : nullptr;
  // No angle is known for another axis byte: nothing turns.
  if (!stored) return Vuvu.renderNow ? kThenRenderNow : kThenRedraw;
  float tz = ViewValues.tz;
  QGLTranslate(0, 0, -tz);
  float delta = angle - *stored;
  *stored = angle;
  QGLRotate(delta, axis);
  QGLTranslate(0, 0, tz);
  return Vuvu.renderNow ? kThenRenderNow : kThenRedraw;
}

int SigDigits(const MessageRecord& r) {
  static const MsgField<int32_t> query(MSG_SIG_DIGITS, "query"), digits(MSG_SIG_DIGITS, "digits");
  if (query(r) != 0) {
    SndBackMsg(BACK_SIG_DIGITS, GlobalSigFig().GetNumFigures());
    return kThenNothing;
  }
  GlobalSigFig().SetNumFigures(digits(r));
  return kThenRedraw;
}

int SwapColors(const MessageRecord&) {
  ColorIndexSwapColors();
  return kThenRedraw;
}

int TimeZone(const MessageRecord& r) {
  static const MsgField<int32_t> local(MSG_TIME_ZONE, "local");
  static const MsgField<std::string> zone(MSG_TIME_ZONE, "zone");
  SetDataTimeZone(local(r), zone(r));
  return kThenNothing;
}

int Unused63(const MessageRecord& r) {
  static const MsgField<int32_t> objectType(MSG_UNUSED_63, "object type");
  if (objectType(r) != 0) msgprintf(StartArg4, StartArg6, "%s: Unknown Object type \n", ProgramName);
  return kThenNothing;
}

int Translate(const MessageRecord& r) {
  static const MsgField<float> x(MSG_TRANSLATE, "x"), y(MSG_TRANSLATE, "y"), zOf(MSG_TRANSLATE, "z");
  static const MsgField<int16_t> xOn(MSG_TRANSLATE, "x enable"), yOn(MSG_TRANSLATE, "y enable"),
      zOn(MSG_TRANSLATE, "z enable");
  float dx = 0, dy = 0, dz = 0;
  if (xOn(r)) {
    dx = x(r) - ViewValues.tx;
    ViewValues.tx = x(r);
  }
  if (yOn(r)) {
    dy = y(r) - ViewValues.ty;
    ViewValues.ty = y(r);
  }
  if (zOn(r)) {
    float z = QGLScaleDistance(zOf(r));
    dz = z - ViewValues.tz;
    ViewValues.tz = z;
  }
  QGLTranslate(dx, dy, dz);
  return Vuvu.renderNow ? kThenRenderNow : kThenRedraw;
}

int ZStretch(const MessageRecord& r) {
  static const MsgField<float> stretch(MSG_Z_STRETCH, "stretch");
  Vuvu.zStretch = stretch(r);
  OGLSetZStretch(Vuvu.zStretch);
  return kThenRedraw;
}

// The core's rows, one per type it handles itself. The layers above add the
// rest; a type without a row (0, 56, above 66, or one whose layer is not
// installed) is unknown.
const HandlerRow coreHandlers[] = {
    {MSG_ANIMATE, Animate},
    {MSG_FRAME_INTERVAL, FrameInterval},
    {MSG_AUTO_ROTATE, AutoRotate},
    {MSG_OPEN_WINDOW, OpenWindow},
    {MSG_UNUSED_6, Unused6},
    {MSG_COLOR_CONTROL, ColorControl},
    {MSG_UNUSED_13, Ignored},
    {MSG_CLOSE_WINDOW, CloseWindow},
    {MSG_SET_FLAG, SetFlag},
    {MSG_GET_FRAMES, GetFrames},
    {MSG_SYNC, Sync},
    {MSG_LOAD, Load},
    {MSG_UNLOAD, Unload},
    {MSG_SAVE, Save},
    {MSG_FRAME, Frame},
    {MSG_PALETTE, Palette},
    {MSG_DRAW_PRIMITIVE, DrawPrimitive},
    {MSG_REGISTER_PRIMITIVE, RegisterPrimitiveRecord},
    {MSG_DRAW_PRIMITIVE2, DrawPrimitive2},
    {MSG_ADD_LINE, AddLine},
    {MSG_REMOVE_LINE, RemoveLine},
    {MSG_CLEAR_FLAG, ClearFlag},
    {MSG_HOME_VIEW, HomeView},
    {MSG_RENDER_NOW, RenderNowFlag},
    {MSG_LINE_WIDTH, LineWidth},
    {MSG_MODEL_SYNC, ModelSync},
    {MSG_UNUSED_33, Ignored},
    {MSG_UNLOAD_ALL, UnloadAll},
    {MSG_CONFIGURE, Configure},
    {MSG_SNAPSHOT_END, SnapshotEnd},
    {MSG_SNAPSHOT_BEGIN, SnapshotBegin},
    {MSG_QUIT, Quit},
    {MSG_UNUSED_49, RedrawOnly},
    {MSG_UNUSED_50, Ignored},
    {MSG_ROTATE_DELTA, RotateDelta},
    {MSG_ROTATE, Rotate},
    {MSG_UNUSED_54, RedrawOnly},
    {MSG_UNUSED_55, RedrawOnly},
    {MSG_SIG_DIGITS, SigDigits},
    {MSG_SWAP_COLORS, SwapColors},
    {MSG_TIME_ZONE, TimeZone},
    {MSG_UNUSED_63, Unused63},
    {MSG_TRANSLATE, Translate},
    {MSG_Z_STRETCH, ZStretch},
};

// The rows by type: the core's, and those the layers installed.
struct HandlerTable {
  RecordHandler rows[kMsgTypeCount + 1];
  HandlerTable() { FillCoreRows(); }
  void FillCoreRows() {
    for (RecordHandler& handle : rows) handle = nullptr;
    for (const HandlerRow& row : coreHandlers) rows[row.type] = row.handle;
  }
};

HandlerTable& Handlers() {
  static HandlerTable table;
  return table;
}

RecordHandler FindHandler(int32_t type) {
  if (type < 0 || type > kMsgTypeCount) return nullptr;
  return Handlers().rows[type];
}

} // namespace

void InstallRecordHandler(int32_t type, RecordHandler handle) {
  if (!handle || !FindSpec(LinkDir::ToVuvuDOD, type))
    throw std::logic_error("no handler can be installed for message type " + std::to_string(type));
  RecordHandler& row = Handlers().rows[type];
  if (row && row != handle)
    throw std::logic_error("message type " + std::to_string(type) + " has a handler already");
  row = handle;
}

void ResetRecordHandlersForTest() { Handlers().FillCoreRows(); }

int DispatchRecord(const MessageRecord& record) {
  RecordHandler handle = FindHandler(record.Type());
  if (!handle) {
    msgprintf(StartArg4, StartArg6, "%s: Unknown message type %d\n", ProgramName, record.Type());
    return -1;
  }
  int then = handle(record);
  if (then == kThenRedraw)
    QGLGenEvent(9, 0);
  else if (then == kThenRenderNow)
    RenderScene();
  return then;
}

namespace {
// Records that leave what fails as it was, so that a failure told before
// them is not told again after them: those that only choose, ask or handle
// the interactive tools (riri3Z sends runs of them after every load), and
// those that move the view within a drag of a dial or a slider, whose press
// (view flag 6 set) begins the gesture: the turns and moves, each drawn at
// once, and the release, which may come before the last turn. An option
// record and a representation's switch tell for themselves: only one that
// changes a value, or the representation's state, begins a gesture.
const int32_t kLeaveWhatFails[] = {
    MSG_SELECT_CLASS, MSG_SELECT_SCHEME, MSG_SELECT_SCALAR, MSG_SELECT_VECTOR, MSG_SELECT_OBJECT,
    MSG_QUERY,        MSG_SYNC,          MSG_CHECK_NAME,    MSG_GET_SCALE,     MSG_GET_FRAMES,
    MSG_TOOL_CREATE,  MSG_TOOL_SELECT,   MSG_TOOL_DESTROY,  MSG_SET_OPTIONS,   MSG_ENABLE_OPERATOR,
    MSG_RENDER_NOW,   MSG_ROTATE,        MSG_TRANSLATE};

bool ChangesWhatFails(const MessageRecord& record) {
  // These only with the field's value: the drag's release, and a colour
  // control announced with a new object (a reset changes the colours).
  static const struct {
    int32_t type;
    MsgField<int32_t> field;
    int32_t value;
  } kLeaveWhatFailsIf[] = {{MSG_CLEAR_FLAG, {MSG_CLEAR_FLAG, "flag index"}, 6},
                           {MSG_COLOR_CONTROL, {MSG_COLOR_CONTROL, "sub-type"}, 0}};
  const int32_t type = record.Type();
  if (std::find(std::begin(kLeaveWhatFails), std::end(kLeaveWhatFails), type) != std::end(kLeaveWhatFails))
    return false;
  for (const auto& row : kLeaveWhatFailsIf)
    if (row.type == type && row.field(record) == row.value) return false;
  return true;
}

} // namespace

void ReceiveMessages() {
  SigHold_c hold;
  MessageRecord record;
  while (NextMessage(record) >= 1) {
    // What riri3Z sends may change what failed: a failure is told again.
    // A load is a request of its own.
    if (ChangesWhatFails(record)) FailuresMayHaveChanged(record.Type() == MSG_LOAD);
    // One bad record must not take the others with it; only the interrupt
    // goes through to the main loop.
    try {
      DispatchRecord(record);
    } catch (AppError_c& error) {
      ReportFailure(error);
    } catch (clibError& error) {
      ReportFailure(error);
    } catch (const std::exception& error) {
      ReportFailure(error);
    }
  }
}

void CreateConfiguredCoordinateSystem(int32_t kind, float xmax, float xmin, float ymax, float ymin,
                                      float zmax, float zmin) {
  const double toRadians = 6.283185307179586 / 360.0;
  if (kind == 1) {
    if (xmax != xmin && ymax != ymin && zmax != zmin)
      SceneTable().makeCartesianSystem(xmax, xmin, ymax, ymin, zmax, zmin);
  } else if (kind == 0 || kind == 2) {
    if (xmax != xmin && ymax != ymin)
      SceneTable().makeSphericalSystem(ymax * toRadians, ymin * toRadians, xmin * toRadians, xmax * toRadians,
                                       zmax, zmin);
  }
}

void DeleteConfiguredCoordinateSystem() { SceneTable().deleteConfiguredSystem(); }
