#include "vuvudod/core/dispatch.h"

#include "link/msgcatalog.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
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
#include "vuvudod/draw/palette.h"

#include <cstdlib>
#include <exception>

namespace {

using Handler = int (*)(const MessageRecord&);

struct HandlerRow {
  int32_t type;
  Handler handle;
};

const uint8_t* Payload(const MessageRecord& r) { return r.Payload(); }

class ConfigError_c : public AppAlertError_c {
public:
  ConfigError_c() : AppAlertError_c("comm", 1477, 10, 12) { SetMsg(MsgStr(vuvuDODCatalogue, 12)); }
};

void RefreshOutline() {
  DeleteOutlineList();
  RecordOutlineList();
}

// --- Handlers, one per type (payload layouts: the link's catalogue) -----------

int Animate(const MessageRecord& r) {
  Vuvu.displayMode = r.I16(0);
  return kThenNothing;
}

int FrameInterval(const MessageRecord& r) {
  Vuvu.frameInterval = r.F32(0);
  return kThenNothing;
}

int Annotation(const MessageRecord& r) {
  int16_t sub = r.I16(0);
  int32_t id = r.I32(2), x = r.I32(6), y = r.I32(10), size = r.I32(14);
  std::string text = r.Text(18, 256);
  VuvuScene_c& scene = Scene();
  try {
    switch (sub) {
    case 0:
      scene.AnnoDelete(id);
      break;
    case 1:
    case 2:
      if (!scene.AnnoSet(id, x, y, size, text)) id = scene.AnnoAdd(x, y, size, text);
      if (sub == 2) SndBackMsg(BACK_ANNOTATION, 1, id, x, y, size, text);
      break;
    case 3:
      scene.AnnoClear();
      break;
    default:
      break;
    }
  } catch (AppAlertError_c& error) {
    ReportAppError(error);
  }
  return kThenRedraw;
}

int AutoRotate(const MessageRecord& r) {
  SetAutoRotate(r.I16(0), r.I16(2), r.I16(4));
  return kThenRedraw;
}

int OpenWindow(const MessageRecord& r) {
  ViewValues = ViewValues_c();
  QGLOpenWindow(r.I32(0), r.I32(4), r.I32(8), r.I32(12), r.I32(16));
  ++Vuvu.openWindows;
  Scene().EnsureScaleColorBlock();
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
  Vuvu.unused6 = r.I16(0);
  return kThenNothing;
}

int Ignored(const MessageRecord&) { return kThenNothing; }
int RedrawOnly(const MessageRecord&) { return kThenRedraw; }

int ColorControl(const MessageRecord& r) {
  ColorBlock* block = FindColorBlock(r.I32(4));
  if (!block) return kThenNothing;
  if (r.I32(0) == 2)
    block->Reset();
  else
    block->SetControl(r.I32(8));
  return kThenNothing;
}

int GetScale(const MessageRecord& r) {
  Scene().SendScaleList(Payload(r));
  return kThenNothing;
}

int SetScale(const MessageRecord& r) {
  Scene().DefineScaleList(Payload(r));
  return kThenRedraw;
}

int SelectClass(const MessageRecord& r) {
  Scene().SetCurrentDataClass(r.I32(0));
  return kThenNothing;
}

int SelectScalar(const MessageRecord& r) {
  Scene().SetCurrentScalarName(r.Text(0, 64));
  return kThenNothing;
}

int SelectScheme(const MessageRecord& r) {
  Scene().SetCurrentSchemeId(r.I32(0));
  Scene().SlicerUseCurrentScheme();
  return kThenNothing;
}

int CloseWindow(const MessageRecord& r) {
  if (Vuvu.openWindows > 0) {
    QGLCloseWindow(r.I32(0));
    --Vuvu.openWindows;
  }
  return kThenNothing;
}

// The view-flag index must lie within the 21 flags; anything else is refused.
int SetViewFlag(const MessageRecord& r, int16_t value) {
  int32_t index = r.I32(0);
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
  SndBackMsg(BACK_DONE);
  return kThenNothing;
}

int Load(const MessageRecord& r) {
  int32_t kind = r.I32(0);
  std::string path = r.Text(4, 257);
  int32_t fileId = r.I32(261);
  VuvuScene_c& scene = Scene();
  SetStatus("Loading");
  try {
    switch (kind) {
    case 1:
      scene.LoadMapFile(fileId, path);
      RefreshOutline();
      SndBackMsg(BACK_LOADED, fileId, 1);
      break;
    case 2:
      if (path.empty()) break;
      scene.LoadDeDORFile(fileId, path, Vuvu.specialMode);
      SndBackMsg(BACK_LOADED, fileId, 1);
      break;
    case 3:
    case 6:
      if (path.empty()) break;
      scene.LoadRAFParticleFile(fileId, path);
      SndBackMsg(BACK_LOADED, fileId, 1);
      break;
    case 5:
      if (path.empty()) break;
      scene.LoadRAFGridFile(fileId, path);
      SndBackMsg(BACK_LOADED, fileId, 1);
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
  } catch (AppError_c&) {
    // riri3Z ends its busy state and takes the file out of its tree.
    SndBackMsg(BACK_LOADED, fileId, 0);
    throw;
  }
  return kThenRedraw;
}

int Unload(const MessageRecord& r) {
  int32_t kind = r.I32(0);
  int32_t fileId = r.I32(4);
  SetStatus("Unloading");
  switch (kind) {
  case 1:
  case 2:
  case 3:
  case 5:
  case 6:
    Scene().UnloadFile(fileId);
    if (Scene().OpenFileCount() == 0) DeleteConfiguredCoordinateSystem();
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
  int32_t kind = r.I32(0);
  SetStatus("Saving");
  if (kind == 9)
    WriteTransformFile(r.Text(4, 257).c_str());
  else
    msgprintf(StartArg4, StartArg6, "%s: Unknown save sub-message type %d\n", ProgramName, kind);
  SetStatus("Ready");
  return kThenNothing;
}

int Frame(const MessageRecord& r) {
  int32_t sub = r.I32(0);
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
    FrameGoTo(DataTime_c(r.F64(4)));
    break;
  default:
    break;
  }
  return (sub == 1 || sub == 3 || sub == 6) ? kThenRenderNow : kThenRedraw;
}

int Palette(const MessageRecord& r) {
  if (r.I32(0) != 1) return kThenNothing;
  int32_t first = r.I32(1914), last = r.I32(1918);
  if (first < 0 || last >= kPaletteSize || first > last) {
    msgprintf(StartArg4, StartArg6, "%s: Palette range %d to %d out of range in message type %d\n",
              ProgramName, first, last, r.Type());
    return kThenNothing;
  }
  PaletteEntry_c* buffer = PaletteBuffer();
  for (int32_t i = first; i <= last; ++i) {
    int at = 4 + 10 * i;
    buffer[i].reserved = r.I32(at);
    buffer[i].red = r.I16(at + 4);
    buffer[i].green = r.I16(at + 6);
    buffer[i].blue = r.I16(at + 8);
  }
  if (ColorBlock* block = FindColorBlock(r.I32(1922))) block->Capture();
  QGLUpdatePalette();
  QGLPaletteChanged();
  RefreshOutline();
  if (Vuvu.scaleBlockPending) {
    Scene().EnsureScaleColorBlock();
    Vuvu.scaleBlockPending = 0;
  }
  return kThenRedraw;
}

void MarkPoint(const MessageRecord& r, float point[3]) {
  for (int i = 0; i < 3; ++i) point[i] = r.F32(4 * i);
}

int DrawPrimitive(const MessageRecord& r) {
  float point[3];
  MarkPoint(r, point);
  RemovePrimitiveMark(point, r.I32(12));
  return kThenRedraw;
}

int RegisterPrimitiveRecord(const MessageRecord& r) {
  RegisterPrimitive(Payload(r));
  return kThenNothing;
}

int DrawPrimitive2(const MessageRecord& r) {
  float point[3];
  MarkPoint(r, point);
  AddPrimitiveMark(point, r.I32(12));
  return kThenRedraw;
}

void LinePoints(const MessageRecord& r, float from[3], float to[3]) {
  for (int i = 0; i < 3; ++i) {
    from[i] = r.F32(4 * i);
    to[i] = r.F32(12 + 4 * i);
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
  Vuvu.renderNow = r.I16(0);
  return kThenNothing;
}

int LineWidth(const MessageRecord& r) {
  QGLSetLineWidth(r.I32(0));
  return kThenRedraw;
}

int ModelSync(const MessageRecord& r) {
  MSSetModelRunning(r.I32(0));
  return kThenNothing;
}

int UnloadAll(const MessageRecord&) {
  DeleteConfiguredCoordinateSystem();
  Scene().UnloadAllFiles();
  return kThenNothing;
}

int CreateObject(const MessageRecord& r) {
  Scene().CreateObject(Payload(r));
  return kThenNothing;
}

int SetObjectScheme(const MessageRecord& r) {
  Scene().SelectObjectScheme(r.I32(4));
  return kThenRedraw;
}

int Query(const MessageRecord& r) {
  Scene().GetOperatorOptions(r.I32(0), r.I32(4), r.I32(8), r.I32(12));
  return kThenNothing;
}

int SetOptions(const MessageRecord& r) {
  Scene().SetOperatorOptions(Payload(r));
  return kThenRedraw;
}

int CheckName(const MessageRecord& r) {
  std::string name = r.Text(0, 256);
  SndBackMsg(BACK_NAME_CHECKED, name, Scene().IsObjectNameFree(name), r.I32(256));
  return kThenNothing;
}

int SetOperatorScalar(const MessageRecord& r) {
  Scene().SetOperatorVariable(r.I32(4), r.I32(8), 0);
  return kThenRedraw;
}

int SelectObject(const MessageRecord& r) {
  if (r.I32(8) != 0)
    Scene().SelectionClear();
  else
    Scene().SelectionAdd(r.I32(0), r.I32(4));
  return kThenNothing;
}

int EnableOperator(const MessageRecord& r) {
  Scene().SetOperatorState(r.I32(4), r.I32(8), r.I32(12));
  return kThenRedraw;
}

int RemoveObject(const MessageRecord& r) {
  SetStatus("Removing Objects");
  Scene().DeleteObject(r.I32(4));
  return kThenRedraw;
}

int SetOperatorVector(const MessageRecord& r) {
  Scene().SetOperatorVariable(r.I32(4), r.I32(8), 1);
  return kThenRedraw;
}

int Configure(const MessageRecord& r) {
  MemSetLimit(r.I32(0));
  Vuvu.topClip = r.F32(32);
  Vuvu.bottomClip = r.F32(36);
  Vuvu.debugFlags = r.I32(44);
  Vuvu.specialMode = r.I32(40);
  if (Vuvu.debugFlags == 16) twError::SetFileLineMode(1);
  try {
    CreateConfiguredCoordinateSystem(r.I32(4), r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24),
                                     r.F32(28));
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
  if (Vuvu.openWindows > 0) {
    QGLEndSnapshot();
    Vuvu.displayMode = Vuvu.savedDisplayMode;
    SetAutoRotate(Vuvu.savedAutoRotate[0], Vuvu.savedAutoRotate[1], Vuvu.savedAutoRotate[2]);
    QGLGenEvent(9, 0);
  }
  SndBackMsg(BACK_DONE);
  return kThenNothing;
}

int SnapshotBegin(const MessageRecord& r) {
  int32_t handle = 0;
  if (Vuvu.openWindows > 0) {
    QGLBeginSnapshot();
    Vuvu.savedDisplayMode = Vuvu.displayMode;
    Vuvu.displayMode = 2;
    Vuvu.savedAutoRotate[0] = GetAutoRotateX();
    Vuvu.savedAutoRotate[1] = GetAutoRotateY();
    Vuvu.savedAutoRotate[2] = GetAutoRotateZ();
    SetAutoRotate(1, 1, 1);
    RenderScene();
    if (r.I32(0) != 0) QGLDumpWindow(r.Text(4, 256).c_str());
    handle = static_cast<int32_t>(QGLGetWindowHandle());
  }
  SndBackMsg(BACK_SNAPSHOT_READY, handle);
  return kThenNothing;
}

int Quit(const MessageRecord&) {
  GraphicsShutdown();
  std::exit(2);
}

int RotateDelta(const MessageRecord& r) {
  if (r.I32(5) != 0) msgprintf(StartArg4, StartArg6, "%s: Unknown Object type\n", ProgramName);
  return kThenRedraw;
}

int Rotate(const MessageRecord& r) {
  float angle = r.F32(0);
  char axis = static_cast<char>(r.Payload()[4]);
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

int ObjectsFlag(const MessageRecord& r) {
  Scene().SetObjectsFlag(r.I32(0));
  return kThenNothing;
}

int SigDigits(const MessageRecord& r) {
  if (r.I32(0) != 0) {
    SndBackMsg(BACK_SIG_DIGITS, GlobalSigFig().GetNumFigures());
    return kThenNothing;
  }
  GlobalSigFig().SetNumFigures(r.I32(4));
  return kThenRedraw;
}

int SwapColors(const MessageRecord&) {
  ColorIndexSwapColors();
  return kThenRedraw;
}

int TimeZone(const MessageRecord& r) {
  SetDataTimeZone(r.I32(0), r.Text(4, 256));
  return kThenNothing;
}

int ToolCreate(const MessageRecord& r) {
  Scene().CreateTool(Payload(r));
  return kThenNothing;
}

int ToolDestroy(const MessageRecord& r) {
  Scene().DeleteTool(r.I32(0));
  return kThenNothing;
}

int ToolSelect(const MessageRecord& r) {
  Scene().SelectTool(r.I32(0));
  return kThenNothing;
}

int Unused63(const MessageRecord& r) {
  if (r.I32(18) != 0) msgprintf(StartArg4, StartArg6, "%s: Unknown Object type \n", ProgramName);
  return kThenNothing;
}

int Translate(const MessageRecord& r) {
  float dx = 0, dy = 0, dz = 0;
  if (r.I16(12)) {
    dx = r.F32(0) - ViewValues.tx;
    ViewValues.tx = r.F32(0);
  }
  if (r.I16(14)) {
    dy = r.F32(4) - ViewValues.ty;
    ViewValues.ty = r.F32(4);
  }
  if (r.I16(16)) {
    float z = QGLScaleDistance(r.F32(8));
    dz = z - ViewValues.tz;
    ViewValues.tz = z;
  }
  QGLTranslate(dx, dy, dz);
  return Vuvu.renderNow ? kThenRenderNow : kThenRedraw;
}

int SelectVector(const MessageRecord& r) {
  Scene().SetCurrentVectorName(r.Text(0, 256));
  return kThenNothing;
}

int ZStretch(const MessageRecord& r) {
  Vuvu.zStretch = r.F32(0);
  OGLSetZStretch(Vuvu.zStretch);
  return kThenRedraw;
}

// One row per type; a type without a row (0, 56, above 66) is unknown.
const HandlerRow handlers[] = {
    {MSG_ANIMATE, Animate},
    {MSG_FRAME_INTERVAL, FrameInterval},
    {MSG_ANNOTATION, Annotation},
    {MSG_AUTO_ROTATE, AutoRotate},
    {MSG_OPEN_WINDOW, OpenWindow},
    {MSG_UNUSED_6, Unused6},
    {MSG_COLOR_CONTROL, ColorControl},
    {MSG_GET_SCALE, GetScale},
    {MSG_SET_SCALE, SetScale},
    {MSG_SELECT_CLASS, SelectClass},
    {MSG_SELECT_SCALAR, SelectScalar},
    {MSG_SELECT_SCHEME, SelectScheme},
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
    {MSG_CREATE_OBJECT, CreateObject},
    {MSG_SET_OBJECT_SCHEME, SetObjectScheme},
    {MSG_QUERY, Query},
    {MSG_SET_OPTIONS, SetOptions},
    {MSG_CHECK_NAME, CheckName},
    {MSG_SET_OPERATOR_SCALAR, SetOperatorScalar},
    {MSG_SELECT_OBJECT, SelectObject},
    {MSG_ENABLE_OPERATOR, EnableOperator},
    {MSG_REMOVE_OBJECT, RemoveObject},
    {MSG_SET_OPERATOR_VECTOR, SetOperatorVector},
    {MSG_CONFIGURE, Configure},
    {MSG_SNAPSHOT_END, SnapshotEnd},
    {MSG_SNAPSHOT_BEGIN, SnapshotBegin},
    {MSG_QUIT, Quit},
    {MSG_UNUSED_49, RedrawOnly},
    {MSG_UNUSED_50, Ignored},
    {MSG_ROTATE_DELTA, RotateDelta},
    {MSG_ROTATE, Rotate},
    {MSG_OBJECTS_FLAG, ObjectsFlag},
    {MSG_UNUSED_54, RedrawOnly},
    {MSG_UNUSED_55, RedrawOnly},
    {MSG_SIG_DIGITS, SigDigits},
    {MSG_SWAP_COLORS, SwapColors},
    {MSG_TIME_ZONE, TimeZone},
    {MSG_TOOL_CREATE, ToolCreate},
    {MSG_TOOL_DESTROY, ToolDestroy},
    {MSG_TOOL_SELECT, ToolSelect},
    {MSG_UNUSED_63, Unused63},
    {MSG_TRANSLATE, Translate},
    {MSG_SELECT_VECTOR, SelectVector},
    {MSG_Z_STRETCH, ZStretch},
};

Handler FindHandler(int32_t type) {
  for (const HandlerRow& row : handlers)
    if (row.type == type) return row.handle;
  return nullptr;
}

} // namespace

int DispatchRecord(const MessageRecord& record) {
  Handler handle = FindHandler(record.Type());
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

void ReceiveMessages() {
  SigHold_c hold;
  MessageRecord record;
  while (NextMessage(record) >= 1) {
    // One bad record must not take the others with it; only the interrupt
    // goes through to the main loop.
    try {
      DispatchRecord(record);
    } catch (AppError_c& error) {
      ReportAppError(error);
    } catch (clibError& error) {
      ReportClibError(error);
    } catch (const std::exception& error) {
      MemErrorScope reporting;
      msgprintf(StartArg4, StartArg6, "%s: %s \n", ProgramName, error.what());
    }
  }
}

void CreateConfiguredCoordinateSystem(int32_t kind, float xmax, float xmin, float ymax, float ymin,
                                      float zmax, float zmin) {
  const double toRadians = 6.283185307179586 / 360.0;
  if (kind == 1) {
    if (xmax != xmin && ymax != ymin && zmax != zmin)
      Scene().MakeCartesianSystem(xmax, xmin, ymax, ymin, zmax, zmin);
  } else if (kind == 0 || kind == 2) {
    if (xmax != xmin && ymax != ymin)
      Scene().MakeSphericalSystem(ymax * toRadians, ymin * toRadians, xmin * toRadians, xmax * toRadians,
                                  zmax, zmin);
  }
}

void DeleteConfiguredCoordinateSystem() { Scene().DeleteConfiguredSystem(); }
