#include "vuvudod/core/mainloop.h"

#include "platform/childprocess.h"
#include "platform/gfxwindow.h"
#include "twClib/debug.h"
#include "twClib/msgcatalogue.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/commwait.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/dispatch.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/misc.h"
#include "vuvudod/core/modelsync.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/core/timeval.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/colorblock.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/draw/oglwindow.h"
#include "vuvudod/draw/stext.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <unistd.h>

SigHold_c* MainHold = nullptr;

namespace {

bool eventSaved = false;
OGLWindowEvent_c savedEvent;
TimeVal_c lastPacing;
// Whether a frame was paced yet: the first one never waits, however short a
// time the clock has run since the machine started.
bool paced = false;
DataTime_c lastShownTime;
bool graphicsUp = false;

[[noreturn]] void UnknownException() {
  DebugPrintAt("main", 454, "%s: Unknown exception\n", ProgramName);
  std::fprintf(stderr, "%s: Unknown exception\n", ProgramName);
  VuvuExit(2);
}

// Says why vuvuDOD ends once the X server has gone, whatever ends it: the
// main loop seeing the loss, or an end that comes first (riri3Z's quit, a
// termination request, riri3Z gone), as when a long drawing keeps the loop
// from its next pass. Once, however many of the exit steps ask.
std::atomic<bool> lossTold{false};
void TellLostDisplay() {
  if (!platform::GfxDisplayLost() || lossTold.exchange(true)) return;
  MemErrorScope reporting;
  msgprintf(StartArg4, StartArg6, "%s: The connection to the display has been lost; vuvuDOD ends\n",
            ProgramName);
}

// The X server has gone: nothing can be shown any more. The end is the
// normal one, here on the main thread (the window threads only wait to be
// stopped), after a line that says why.
[[noreturn]] void EndOnLostDisplay() {
  TellLostDisplay();
  VuvuEnd(2);
}

void TakeMainHoldAgain() {
  SigHold_c::EnableHolds();
  if (MainHold) MainHold->Hold();
}

int StepDelta(int state) { return state == 0 ? -5 : 5; }

} // namespace

void ReportAppError(AppError_c& error) {
  MemErrorScope reporting;
  error.Report();
}

void ReportStdError(const std::exception& error) {
  if (const auto* refusal = dynamic_cast<const std::bad_alloc*>(&error)) {
    MemReportRefusal(*refusal);
    return;
  }
  MemErrorScope reporting;
  msgprintf(StartArg4, StartArg6, "%s: %s \n", ProgramName, error.what());
}

void ReportClibError(clibError& error) {
  MemErrorScope reporting;
  twError::SetProgramName(ProgramName);
  // A class-library error raised while memory was refused could not make its
  // catalogue text; it is made here, with the limits lifted.
  const char* message = error.GetMessage();
  if (!message || !*message) error.SetMsg(MsgStr(clibCatalogue, error.GetCode()));
  msgprintf(StartArg4, StartArg6, "%s \n", static_cast<const char*>(error.ErrorStr()));
}

void AfterGraphicsInit() {}
void DrawExtras() {}
void AfterConfigure() {}

bool AutoRotating() {
  return !(Vuvu.autoRotate[0] == 1 && Vuvu.autoRotate[1] == 1 && Vuvu.autoRotate[2] == 1);
}

void SetAutoRotate(int x, int y, int z) {
  Vuvu.autoRotate[0] = x;
  Vuvu.autoRotate[1] = y;
  Vuvu.autoRotate[2] = z;
}

int GetAutoRotateX() { return Vuvu.autoRotate[0]; }
int GetAutoRotateY() { return Vuvu.autoRotate[1]; }
int GetAutoRotateZ() { return Vuvu.autoRotate[2]; }

void AutoRotateStep() {
  float tz = ViewValues.tz;
  QGLTranslate(0, 0, -tz);
  float* angles[3] = {&ViewValues.rx, &ViewValues.ry, &ViewValues.rz};
  const char axes[3] = {'x', 'y', 'z'};
  for (int i = 0; i < 3; ++i) {
    if (Vuvu.autoRotate[i] == 1) continue;
    float delta = static_cast<float>(StepDelta(Vuvu.autoRotate[i]));
    float angle = *angles[i] + delta;
    // 360 itself stays 360.
    if (angle > 360.0f) angle -= 360.0f;
    if (angle < 0.0f) angle += 360.0f;
    *angles[i] = angle;
    QGLRotate(delta, axes[i]);
  }
  QGLTranslate(0, 0, tz);
  SendViewValues();
  QGLGenEvent(9, 0);
}

void FramePacing() {
  TimeVal_c toSleep;
  {
    SigHold_c hold;
    // A negative interval (a negative animation speed) means no pacing, not
    // a sleep of weeks that no message could cut short.
    if (!(Vuvu.frameInterval > 0)) return;
    TimeVal_c now = TimeVal_c::Now();
    TimeVal_c elapsed = now - lastPacing;
    // Longer than any run of the program, and short enough that the wait's
    // deadline in nanoseconds stays within the clock's range (an infinite
    // interval included).
    constexpr double kLongestWait = 1e9;
    TimeVal_c interval;
    interval.Set(std::min(static_cast<double>(Vuvu.frameInterval), kLongestWait));
    if (paced && elapsed < interval) toSleep = interval - elapsed;
    if (interval < toSleep) toSleep = interval;
    hold.Release();
  }
  // A record ends the wait: its interrupt comes with the wait's hold.
  toSleep.WaitOnLink();
  SigHold_c hold;
  lastPacing = TimeVal_c::Now();
  paced = true;
}

int NextEvent(OGLWindowEvent_c& event, int wait) {
  int result = -1;
  bool expose = false;
  OGLWindowEvent_c folded;
  for (;;) {
    if (!eventSaved && !QGLEventPending() && !wait) break;
    if (eventSaved) {
      SigHold_c hold;
      result = savedEvent.type;
      event = savedEvent;
      // An interrupt at this release leaves the event saved for the next
      // call instead of losing it.
      hold.Release();
      eventSaved = false;
    } else {
      if (wait) {
        WaitForInput();
        wait = 0;
      }
      int out[3] = {0, 0, 0};
      result = QGLNextEvent(out);
      event.type = result;
      event.x = out[0];
      event.y = out[1];
      event.extra = out[2];
    }
    if (result == 9) {
      // A run of exposes is delivered as one.
      folded = event;
      expose = true;
      continue;
    }
    if (expose) {
      if (result != -1) {
        // The expose is owed from here on: should an interrupt come at this
        // release, the next pass asks for it again.
        Vuvu.renderInProgress = 1;
        SigHold_c hold;
        savedEvent = event;
        eventSaved = true;
      }
      event = folded;
      return 9;
    }
    return result;
  }
  if (expose) {
    event = folded;
    return 9;
  }
  return result;
}

namespace {

// Draws the overlays of one pass, in their order.
void DrawOverlays(OverlayPass_e pass) {
  for (const Overlay_c& overlay : SceneTable().overlays) {
    if (overlay.pass != pass) continue;
    if (overlay.viewFlag >= 0 && !Vuvu.viewFlags[overlay.viewFlag]) continue;
    if (overlay.hasSomething()) overlay.draw();
  }
}

// The grids' boxes frame what an overlay shows (the slicer's plane).
bool OverlayShowsGridOutlines() {
  for (const Overlay_c& overlay : SceneTable().overlays)
    if (overlay.showsGridOutlines && overlay.hasSomething()) return true;
  return false;
}

} // namespace

void RenderScene() {
  SigHold_c hold;
  const SceneTable_c& scene = SceneTable();
  if (QGLWindowReady()) {
    Vuvu.renderInProgress = 1;
    QGLClear();
    DataSpaceCommitAll();
    bool moving = AutoRotating() || Vuvu.displayMode != 2 || Vuvu.renderNow;
    if (Vuvu.doubleBufferAnimation) {
      if (moving)
        QGLDoubleBufferOn();
      else
        QGLDoubleBufferOff();
    }
    SetStatus(moving ? "Ready" : "Rendering");
    hold.Release();
    if (Vuvu.viewFlags[6]) {
      hold.Hold();
      if (QGLUseDisplayLists())
        QGLCallList(OutlineListId());
      else
        DrawOutline();
      scene.drawGridOutlines();
      scene.updateObjects();
      hold.Release();
    } else {
      // Not under the hold, so that a release inside lets an interrupt through.
      if (Vuvu.viewFlags[4] || OverlayShowsGridOutlines()) scene.drawGridOutlines();
      DrawBitmapSets();
      DrawPrimitives();
      if (Vuvu.viewFlags[1]) {
        SigHold_c extras;
        DrawExtras();
      }
      if (!Vuvu.animating) scene.syncDataFiles();
      scene.plotObjects();
      DrawOverlays(kOverlayAfterObjects);
    }
    hold.Hold();
    if (!Vuvu.viewFlags[6]) DrawOverlays(kOverlayOverScene);
    ApplyPendingPalette();
    QGLSwapBuffers();
  }
  DataTime_c now = FrameCurrentTime();
  if (now != lastShownTime) {
    SendTime(now.GetTime());
    lastShownTime = now;
  }
  hold.Release();
  if (QGLWindowReady() && !Vuvu.viewFlags[6]) DrawOverlays(kOverlayAfterSwap);
  hold.Hold();
  if (Vuvu.displayMode == 2) SetStatus("Ready");
  Vuvu.renderInProgress = 0;
  Vuvu.animating = 0;
}

void SigInterrupt() {
  if (!SigGetSignal()) msgprintf(StartArg4, StartArg6, "%s: Stray signal\n", ProgramName);
  SigSetSignal(0);
  SigHold_c hold;
  ReceiveMessages();
}

namespace {
// A pass that ended in an error (a redraw or a frame whose allocation is
// over the limit, say) would be tried again at once, for ever, each time
// with its report: the next pass first waits this long, or until a record
// comes.
constexpr int64_t kPauseAfterFailedPassMs = 1000;
int64_t pauseAfterFailedPassMs = kPauseAfterFailedPassMs;
bool pauseAfterFailedPass = false;

void PassFailed() { pauseAfterFailedPass = true; }

} // namespace

void MainLoopPass() {
  try {
    // Records that did not fit go out now, not with the next unrelated one.
    DrainSendQueue();
    if (platform::TerminationRequested()) VuvuEnd(2);
    if (platform::GfxDisplayLost()) EndOnLostDisplay();
    if (MainHold) MainHold->Release();
    SigHold_c::ResetHolds();
    // riri3Z has gone and everything it wrote has been read: nothing will
    // ever come again, so leave through the normal exit path.
    platform::SeqPacketLink_c& link = ChannelLink();
    if (LinkPeerGone() || (link.IsOpen() && link.PeerClosed())) VuvuEnd(2);
    if (pauseAfterFailedPass) {
      pauseAfterFailedPass = false;
      WaitForRecord(pauseAfterFailedPassMs);
    }
    if (Vuvu.renderInProgress) {
      SigHold_c hold;
      QGLGenEvent(9, 0);
    }
    OGLWindowEvent_c event;
    int wait = Vuvu.displayMode == 2 ? 1 : 0;
    for (int type; (type = NextEvent(event, wait)) != -1; wait = 0) {
      if (type == 0) {
        SceneTable().press(event.x, event.y);
      } else if (type == 9 || type == 10) {
        // A redraw is owed from here on: an interrupt at the resize's
        // release leaves it to the next pass, which asks for it again.
        Vuvu.renderInProgress = 1;
        {
          SigHold_c hold;
          QGLResize();
        }
        RenderScene();
      }
    }
    if (Vuvu.displayMode != 2 || AutoRotating()) {
      SceneTable().syncDataFiles();
      Vuvu.animating = 1;
      if (Vuvu.frameInterval != 0) FramePacing();
      int stepped = 0;
      if (Vuvu.displayMode == 0) {
        if (MSSync(0) == 0) stepped = FrameStepBack(1);
      } else if (Vuvu.displayMode == 1) {
        if (MSSync(2) == 0) stepped = FrameStep(1);
      }
      if (AutoRotating()) AutoRotateStep();
      if (stepped || AutoRotating())
        QGLGenEvent(9, 0);
      else
        MSSleep();
    }
  } catch (AppError_c& error) {
    PassFailed();
    ReportFailure(error);
  } catch (clibError& error) {
    PassFailed();
    ReportFailure(error);
  } catch (SigInterrupt_c&) {
    TakeMainHoldAgain();
    try {
      SigInterrupt();
    } catch (SigInterrupt_c&) {
      msgprintf(StartArg4, StartArg6, " %s: Stray interrupt, SigHold Violation \n", ProgramName);
      TakeMainHoldAgain();
    } catch (AppError_c& error) {
      ReportFailure(error);
    } catch (clibError& error) {
      ReportFailure(error);
    } catch (const std::exception& error) {
      ReportFailure(error);
    } catch (...) {
      UnknownException();
    }
  } catch (const std::exception& error) {
    PassFailed();
    ReportFailure(error);
  } catch (...) {
    PassFailed();
    UnknownException();
  }
}

void MainLoop() {
  for (;;) MainLoopPass();
}

void GraphicsStarted() { graphicsUp = true; }

void GraphicsShutdown() {
  if (!graphicsUp) return;
  graphicsUp = false;
  QGLShutdown();
}

void ShutdownAtExit() {
  TellLostDisplay();
  GraphicsShutdown();
  CloseChannel();
}

namespace {
volatile std::sig_atomic_t exitCode = 2;
void ExitNow(int) { _exit(exitCode); }

// The graphics shut-down waits on the display and the GL driver's threads;
// when the X server has gone first it can wait for ever. A watchdog ends the
// process with the same code if the end takes longer than a few seconds.
void ArmExitWatchdog(int code) {
  exitCode = code;
  std::signal(SIGALRM, &ExitNow);
  alarm(10);
}
} // namespace

void VuvuExit(int code) {
  ArmExitWatchdog(code);
  TellLostDisplay();
  // What exit's static destructors still take down is never refused memory.
  MemEndLimits();
  GraphicsShutdown();
  std::exit(code);
}

void VuvuEnd(int code) {
  ArmExitWatchdog(code);
  // Before the take-down, which the watchdog may cut short.
  TellLostDisplay();
  EndSending();
  EndScene();
  VuvuExit(code);
}

namespace {
int LinkPipeProbe() { return PipeHasData(); }
double UnscaleDistance(double d) { return QGLUnscaleDistance(static_cast<float>(d)); }
int32_t WindowHandle() { return !Vuvu.openWindows.empty() ? static_cast<int32_t>(QGLGetWindowHandle()) : 0; }
} // namespace

namespace {

// The stroke-text routines take and give back their hold by call, not by
// scope; nested text calls share the outermost hold.
int textHoldDepth = 0;
SigHold_c* textHold = nullptr;

void TextHoldTake() {
  if (!SigIsMainThread()) return;
  if (textHoldDepth++ == 0) textHold = new SigHold_c;
}

void TextHoldGive(bool quietly) {
  if (!SigIsMainThread() || textHoldDepth == 0) return;
  if (--textHoldDepth > 0) return;
  std::unique_ptr<SigHold_c> hold(textHold);
  textHold = nullptr;
  if (quietly)
    hold->ReleaseQuietly();
  else
    hold->Release(); // the interrupt point of a text operation
}

} // namespace

void WakeMainThread() {
  if (CommWait* wait = CurrentCommWait()) wait->PrivateSemaphore().Post();
}

void InstallLinkHooks() {
  SigSetPipeProbe(&LinkPipeProbe);
  // Without it a window event would wait for the next record from riri3Z.
  QGLSetWakeFunction(&WakeMainThread);
  STHoldHooks_c textHooks;
  textHooks.hold = &TextHoldTake;
  textHooks.release = [] { TextHoldGive(false); };
  textHooks.releaseQuietly = [] { TextHoldGive(true); };
  STSetHoldHooks(textHooks);
  SetWaitForInputHooks([] { return QGLEventPending() != 0; },
                       [](const std::function<void()>& work) {
                         SigHold_c hold;
                         work();
                       });
  SetUnscaleDistanceHook(&UnscaleDistance);
  SetWindowHandleHook(&WindowHandle);
}

void MainLoopPauseForTest(int64_t ms) { pauseAfterFailedPassMs = ms; }

void MainLoopResetForTest() {
  eventSaved = false;
  lastPacing = TimeVal_c();
  paced = false;
  lastShownTime = DataTime_c();
  pauseAfterFailedPass = false;
  pauseAfterFailedPassMs = kPauseAfterFailedPassMs;
  ForgetFailuresTold();
  graphicsUp = false;
  lossTold = false;
}
