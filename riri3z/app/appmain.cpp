#include "riri3z/app/appmain.h"

#include "imaging/palette.h"
#include "platform/childprocess.h"
#include "platform/filelimit.h"
#include "platform/logfile.h"
#include "platform/privatesem.h"
#include "riri3z/app/appcore.h"
#include "riri3z/app/appseams.h"
#include "riri3z/app/commtimer.h"
#include "riri3z/app/dialogs.h"
#include "riri3z/app/linkend.h"
#include "riri3z/app/mainmenu.h"
#include "riri3z/app/messages.h"
#include "riri3z/app/printing.h"
#include "twClib/debug.h"
#include "views/vdial.h"
#include "views/vnotifier.h"

#include <X11/Xlib.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

std::string StartupConfigFile;

namespace {

constexpr long kOpenFiles = 64;
// How long a vuvuDOD asked to end at riri3Z's exit has before it is killed.
constexpr int kChildGraceMs = 1000;
bool loopEnded = false;

// At every exit: a vuvuDOD that has not ended by itself is asked to, so no
// child outlives riri3Z whatever path ended it.
void EndChild() {
  long pid = ChildPid();
  if (pid <= 0 || ChildExitStatus() >= 0) return;
  platform::TerminateChild(pid, kChildGraceMs);
}

// A signal that asks riri3Z to end (SIGTERM, SIGHUP, SIGINT) only posts this;
// the loop then ends the session as Yes to the quit question does, so
// vuvuDOD is asked to end and the run directory is removed. Never destroyed:
// a signal may come during the exit.
platform::PrivateSem_c* endRequest = nullptr;

void WatchEndRequests() {
  endRequest = new platform::PrivateSem_c;
  if (!endRequest->IsOpen()) {
    DebugPrintAt("main", 150, "riri3Z: Unable to watch for end requests; signals end riri3Z at once");
    return;
  }
  platform::InstallEndRequestHandler(endRequest->Fd());
  VNotifier::instance().watchReadable(endRequest->Fd(), [] {
    endRequest->Reset();
    DebugPrintAt("main", 151, "riri3Z: asked to end by a signal");
    EndSession();
  });
}

// The X server has gone (Xlib's I/O error, met inside one of its calls):
// riri3Z ends as at Yes to the quit question, without going back into the
// display. A display call made by that end (or by an exit handler) with the
// connection failed ends the process at once with the same code.
int EndOnLostDisplay(Display*) {
  static bool ending = false;
  if (ending) _exit(2);
  ending = true;
  EndSessionWithoutDisplay();
}

long ReadNumber(const std::string& text) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  return end == text.c_str() ? 0 : v;
}

} // namespace

void ParseArguments(int argc, const char* const* argv) {
  StartupConfigFile.clear();
  bool named = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string lower = arg.substr(0, 254);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t skip = !lower.empty() && lower[0] == '-' ? 1 : 0;
    if (lower.compare(skip, std::string::npos, "debug") == 0 && i + 1 < argc) {
      long n = ReadNumber(argv[i + 1]);
      if (n >= 0 && n <= 8) DebugFlags |= 1 << n;
      ++i;
      continue;
    }
    if (!named) {
      StartupConfigFile = arg.substr(skip);
      named = true;
    }
  }
}

AppView_c::AppView_c() : VAppView(VFrame(0, 0, 350, 55)) { setTitle("riri3Z"); }

bool AppView_c::quit() {
  bool keep = AskToQuit(this);
  if (!keep) loopEnded = true;
  return keep;
}

void SetUpPalette() {
  PaletteDefault();
  PaletteEntry_c* buffer = PaletteBuffer();
  std::memset(static_cast<void*>(buffer), 0, sizeof(PaletteEntry_c) * kPaletteSize);
  PaletteRead(buffer);
}

int AppMain(int argc, char** argv) {
  platform::RaiseFileLimitTo(kOpenFiles);
  // Runs started from one installation folder share its riri3Z.log.
  DebugSetLogOpener(platform::OpenLogFile);
  const char* home = std::getenv("REZA_PATH");
  if (!home) {
    Dnew("riri3Z.log");
    DebugPrintAt("main", 128, "Unable to get REZA_PATH environment variable");
    DebugPrintAt("main", 129, "Program terminated");
    Dend();
    return 1;
  }
  InstallDirectory = home;
  Dnew((InstallDirectory + "/riri3Z.log").c_str());
  DalwaysFlush(1);
  DebugPrintAt("main", 137, "riri3Z is started");
  std::atexit(EndChild);
  ParseArguments(argc, argv);
  if (!mainwin()->isReady()) {
    DebugPrintAt("main", 140, "Unable to open the display");
    return 1;
  }
  XSetIOErrorHandler(&EndOnLostDisplay);
  InstallSeams(MakeProgramSeams());
  auto* view = new AppView_c;
  SetWaitPointerHook([](bool begin) {
    if (begin)
      VNotifier::instance().beginWait();
    else
      VNotifier::instance().endWait();
  });
  BeginBusy();
  SetResourceFileName();
  SetMainWindow(view);
  const std::string& resources = GetResourceFileName();
  WatchEndRequests();
  ChildConConfig link;
  link.installDir = InstallDirectory;
  link.debugFlags = DebugFlags;
  InitChildCon(link);
  RouteSnapshotReady();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  SetUpPalette();
  view->setBackground(VColor::Standard(7));
  SetPopupParent(view);
  CreateMessageWindow(VFrame(200, 150, 650, 300), view, "riri3Z Messages");
  view->show(true);
  ShowCopyrightDialog(view, resources);
  if (!VDial::Initialize(resources)) {
    DebugPrintAt("main", 167, " Unable to Init Dials from Resource File '%s'", resources.c_str());
    std::exit(1);
  }
  new MainMenu_c(view, resources);
  if (!Seams().CreatePanels()) std::exit(1);
  OpenGraphicsWindow();
  EndBusy();
  DisableControls();
  if (!StartupConfigFile.empty()) LoadConfiguration(StartupConfigFile);
  new CommunicationsTimer_c;
  DebugPrintAt("main", 190, "riri3Z keeps the normal thread priority");
  // The loop runs until the application view's quit agrees; it returns early
  // only when the display connection fails.
  VNotifier::instance().start();
  if (!loopEnded) {
    std::fprintf(stderr, "riri3Z: the connection to the display has failed\n");
    return 1;
  }
  return 0;
}
