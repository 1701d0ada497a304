/*
 * Keeps the application's configuration values, error list and busy state in one process-wide
 * record, and drives the loading of a configuration file. LoadConfiguration reads the file whole
 * and vets it with a sink that does nothing, then resets the scene and the child's settings
 * through SndMsg and Seams(). It then parses the text again through a sink whose statements call
 * the setter functions below. Errors are counted while parsing; EndBusy, called from the back
 * message handlers that InstallCoreBackHandlers sets, shows them and clears them at the point
 * clearAt names. BeginBusy and EndBusy keep a depth count and drive the wait pointer and the
 * controls.
 */
#include "riri3z/app/appcore.h"

#include "platform/fileaccess.h"
#include "riri3z/app/appseams.h"
#include "riri3z/app/apputil.h"
#include "riri3z/app/linkend.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "twClib/twstring.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// SetResourceFileName builds the resource file's path from this.
std::string InstallDirectory;
// Bit kLinkOff makes LinkOff true; the whole value also goes out with every MSG_CONFIGURE.
int DebugFlags = 0;

namespace {

constexpr int kLinkOff = 8;
// Every error is counted, but only the first five texts are kept.
constexpr int kKeptErrors = 5;
// vsnprintf cuts each kept text to this many characters plus the terminator.
constexpr size_t kKeptErrorText = 1023;

// When EndBusy empties the error count and texts: Never keeps them; AtSyncDone clears them at an
// EndBusy(true), as BACK_DONE gives; AtFirstEnd clears them at the next EndBusy of any kind.
enum class ClearErrors { Never, AtSyncDone, AtFirstEnd };

struct CoreState {
  ConfigValues values;
  std::string configPath;
  std::string configDirectory;
  int errorCount = 0;
  std::vector<std::string> kept;
  // Owns the buffer ConfigErrorText returned; it lives until the next call or a reset.
  std::unique_ptr<char[]> joined; // the last ConfigErrorText
  ClearErrors clearAt = ClearErrors::Never;
  // Empty hooks make SetDataBounds and SetModelSync do nothing.
  std::function<void(int)> boundsItem, modelSyncItem;
  std::function<void(bool)> waitPointer;
  // Depth of nested BeginBusy calls; EndBusy never takes it below zero.
  int busy = 0;
  bool graphicsOpen = false;
  std::string resourceFile;
  VWindow* mainWindow = nullptr;
};

CoreState& S() {
  // Created on first call and never deleted, so it stays usable through the program's end.
  static CoreState* state = new CoreState;
  return *state;
}

bool LinkOff() { return (DebugFlags & kLinkOff) != 0; }

// The sink that gives the statements their effect in the program.
class ProgramSink_c : public ConfigSink_c {
public:
  // Each override forwards to the global function of the same name; the :: keeps it from calling
  // itself.
  void SetAnimationDirection(int d) override { ::SetAnimationDirection(d); }
  void SetModelSync(int on) override { ::SetModelSync(on); }
  void SetDataBounds(int on) override { ::SetDataBounds(on); }
  void SetAnimationSpeed(float v) override { ::SetAnimationSpeed(v); }
  void SetTimeZone(int local, const char* name) override { ::SetTimeZone(local, name); }
  void SetZStretch(float v) override { ::SetZStretch(v); }
  void SetSignificantDigits(int d) override { ::SetSignificantDigits(d); }
  void ConfigLoadFile(const std::string& dir, const std::string& name) override {
    ::ConfigLoadFile(dir, name);
  }
  void Message(const std::string& line) override { msgprintf(-1, -1, "%s", line.c_str()); }
  void AddError(const std::string& text) override { AddConfigError("%s", text.c_str()); }
};

// LoadConfiguration sends this twice: once with the bounds zeroed before parsing, and once with
// the parsed values.
void SendConfigure() {
  const ConfigValues& v = S().values;
  SndMsg(MSG_CONFIGURE, v.memoryLimit, v.coordKind, v.xmax, v.xmin, v.ymax, v.ymin, v.zmax, v.zmin, v.topClip,
         v.btmClip, v.specialMode, DebugFlags);
}

} // namespace

ConfigValues& TheConfigValues() { return S().values; }

// Puts every field back to its default, hooks included, and empties the display zone;
// InstallDirectory and DebugFlags are left as they are.
void ResetConfigState() {
  CoreState& s = S();
  s.values = ConfigValues();
  s.configPath.clear();
  s.configDirectory.clear();
  s.errorCount = 0;
  s.kept.clear();
  s.joined.reset();
  s.clearAt = ClearErrors::Never;
  s.boundsItem = nullptr;
  s.modelSyncItem = nullptr;
  s.waitPointer = nullptr;
  s.busy = 0;
  s.graphicsOpen = false;
  s.resourceFile.clear();
  s.mainWindow = nullptr;
  ResetDisplayZone();
}

// Example: the seventh error makes the count 7, while the kept texts stay at five and this text is
// dropped.
void AddConfigError(const char* format, ...) {
  CoreState& s = S();
  ++s.errorCount;
  if (static_cast<int>(s.kept.size()) >= kKeptErrors) return;
  char text[kKeptErrorText + 1];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  s.kept.emplace_back(text);
}

int ConfigErrorCount() { return S().errorCount; }

// Joins the kept texts with newlines, each led by indent blanks (a negative indent counts as 0).
// Example: texts "a" and "bc" with indent 2 need 1 + 3 + 5 = 9 bytes, giving "  a\n  bc". The
// result is null when the memory cannot be had.
const char* ConfigErrorText(int indent) {
  CoreState& s = S();
  // Any pointer from an earlier call stops being valid here.
  s.joined.reset();
  const size_t blanks = static_cast<size_t>(indent > 0 ? indent : 0);
  size_t size = 1; // the terminator
  for (size_t i = 0; i < s.kept.size(); ++i) size += (i > 0 ? 1 : 0) + blanks + s.kept[i].size();
  s.joined.reset(new (std::nothrow) char[size]);
  if (!s.joined) return nullptr;
  char* at = s.joined.get();
  for (size_t i = 0; i < s.kept.size(); ++i) {
    if (i > 0) *at++ = '\n';
    at = std::fill_n(at, blanks, ' ');
    at = std::copy(s.kept[i].begin(), s.kept[i].end(), at);
  }
  *at = '\0';
  return s.joined.get();
}

const std::string& ConfigDirectory() { return S().configDirectory; }

namespace {

// Where a configuration's statements are only looked at: the loader parses a
// file whole before it changes anything, and keeps the errors to report.
class CheckSink_c : public ConfigSink_c {
public:
  // Every statement is ignored; AddError keeps up to five texts, which RefuseBrokenConfig prints.
  void SetAnimationDirection(int) override {}
  void SetModelSync(int) override {}
  void SetDataBounds(int) override {}
  void SetAnimationSpeed(float) override {}
  void SetTimeZone(int, const char*) override {}
  void SetZStretch(float) override {}
  void SetSignificantDigits(int) override {}
  void ConfigLoadFile(const std::string&, const std::string&) override {}
  void Message(const std::string&) override {}
  void AddError(const std::string& text) override {
    if (static_cast<int>(errors.size()) < kKeptErrors) errors.push_back(text);
  }
  std::vector<std::string> errors;
};

// Steps 1 and 2 of a read: the counts, the path and its directory.
void BeginConfigRead(const std::string& path) {
  // The count and texts are cleared, but clearAt is left alone. The path's directory part, made
  // absolute, becomes the directory the parse is given.
  CoreState& s = S();
  s.errorCount = 0;
  s.kept.clear();
  s.configPath = path;
  std::string directory, name;
  SplitPath(path, directory, name);
  AbsoluteDirectory(directory, s.configDirectory);
}

ConfigParseResult ParseConfig(const std::string& path, const std::string& directory, const std::string& text,
                              ConfigSink_c& sink, ConfigValues& values) {
  ConfigParseInput input;
  // Points into the caller's string, so it is valid only during this call.
  input.path = path.c_str();
  input.directory = directory;
  input.values = &values;
  input.sink = &sink;
  return ParseConfigText(text.data(), text.size(), input);
}

// The statements of a text read whole take effect: -2 the parse failed,
// else 1.
int RunConfigText(const std::string& text) {
  // Parses straight into the live values through ProgramSink_c, so each statement takes effect as
  // it is read; the bounds are then checked.
  ProgramSink_c sink;
  CoreState& s = S();
  if (!ParseConfig(s.configPath, s.configDirectory, text, sink, s.values).ok) return -2;
  CheckConfigBounds();
  return 1;
}

// What cannot be a configuration is refused before anything changes: a text
// whose parse fails, or a file that is no text at all (a data set chosen by
// mistake holds NUL bytes). Errors inside statements do not refuse a file:
// they are counted while it loads. True when refused; the message window
// says why and the box that nothing was loaded.
bool RefuseBrokenConfig(const std::string& path, const std::string& text) {
  // A NUL byte refuses the file without any parse.
  if (text.find('\0') != std::string::npos) {
    msgprintf(-1, -1, "%s: Configuration file %s is not a text file\n", "riri3Z", path.c_str());
  } else {
    CheckSink_c sink;
    // The check parses into a copy with no directory, so the live values are untouched whether the
    // file is refused or not.
    ConfigValues scratch = S().values;
    if (ParseConfig(path, std::string(), text, sink, scratch).ok) return false;
    for (const std::string& e : sink.errors)
      msgprintf(-1, -1, "%s: Configuration file %s, %s\n", "riri3Z", path.c_str(), e.c_str());
  }
  // The start-up's default file says only that nothing was loaded.
  if (path == "riri3Z.config")
    puprintf(0, 0, 1, "No Data Loaded");
  else
    puprintf(0, 0, 0, "The configuration file '%s' contained errors.\n\nNo configuration loaded.\n",
             path.c_str());
  return true;
}

} // namespace

// Returns -1 when the file cannot be read, else the result of RunConfigText; nothing in the scene
// is reset first.
int ReadConfigFile(const std::string& path) {
  BeginConfigRead(path);
  std::string text;
  if (!platform::ReadRegularFile(path, text)) return -1;
  return RunConfigText(text);
}

// Only warns; the values stay as they are. Kind 0 is bad when exactly one of the x and y ranges is
// empty: x 0..10 with y 5..5 warns, but both empty does not. Kind 1 needs all three ranges
// non-empty, kind 2 needs x and y, and other kinds are not checked.
void CheckConfigBounds() {
  const ConfigValues& v = S().values;
  bool xEqual = v.xmax == v.xmin, yEqual = v.ymax == v.ymin, zEqual = v.zmax == v.zmin;
  bool bad = false;
  switch (v.coordKind) {
  case 0:
    bad = xEqual != yEqual;
    break;
  case 1:
    bad = xEqual || yEqual || zEqual;
    break;
  case 2:
    bad = xEqual || yEqual;
    break;
  default:
    break;
  }
  if (bad)
    puprintf(0, 0, 0, "Config Error: Bad or Missing values for\nthe bounds of an inital coordinate system");
}

void ConfigLoadFile(const std::string& directory, const std::string& name) {
  // Without a data tree the statement has no effect.
  if (!Seams().DataTreeExists()) return;
  try {
    std::string path = JoinPath(directory, name);
    if (path.size() > kMaxFileName) {
      puprintf(0, 0, 3, "%s", FileNameTooLongText(path).c_str());
      return;
    }
    Seams().LoadDataFile(path);
  } catch (twError& e) {
    e.Report();
  }
}

void LoadConfiguration(const std::string& path) {
  if (RefusedWithoutVuvuDOD("Loading a configuration")) return;
  CoreState& s = S();
  ConfigValues& v = s.values;
  // The file is read whole and parsed before anything changes: a file that
  // cannot be read to its end, or that is no configuration, leaves the scene
  // as it was. One that cannot be opened at all loads the empty state.
  std::string text;
  // readFailed means the file opened but could not be read to its end, and the load stops with the
  // scene unchanged. Readable false without readFailed means it could not be opened; the load then
  // goes on to reset and ends with r = -1.
  bool readFailed = false;
  bool readable = false;
  try {
    readable = platform::ReadRegularFile(path, text, &readFailed);
    if (readFailed) {
      puprintf(0, 0, 0, "Unable to read configuration file '%s'.\n", path.c_str());
      return;
    }
    if (readable && RefuseBrokenConfig(path, text)) return;
  } catch (twError& e) {
    e.Report();
    return;
  }
  // From here the scene is emptied and the child is told so, before any statement runs.
  v.coordKind = 0;
  v.xmax = v.xmin = v.ymax = v.ymin = v.zmax = v.zmin = 0;
  v.specialMode = 0;
  if (Seams().DataTreeExists()) Seams().RemoveAllDataFiles();
  SndMsg(MSG_UNLOAD_ALL);
  if (Seams().ControlsExist()) {
    // One display zone: the reset empties it for every reader.
    Seams().ControlsSetTimeZone(0, nullptr);
    ResetDisplayZone();
    v.localZone = 0;
    Seams().StopAnimation();
  }
  SetAnimationSpeed(5.0f);
  SetZStretch(1.0f);
  SndMsg(MSG_ANNOTATION, 3, 0, 0, 0, 0, "");
  SendConfigure();
  // -2 means the parse failed, -1 that the file was not opened, and 1 that it was applied.
  int r = -2;
  bool threw = false;
  try {
    BeginConfigRead(path);
    r = readable ? RunConfigText(text) : -1;
  } catch (twError& e) {
    e.Report();
    threw = true;
  }
  if (!threw && r < 0) {
    if (path == "riri3Z.config")
      puprintf(0, 0, 1, "No Data Loaded");
    else if (r == -1)
      puprintf(0, 0, 0, "Unable to open configuration file '%s'.\n", path.c_str());
    else
      puprintf(0, 0, 0, "The configuration file '%s' contained errors.\n\nNo configuration loaded.\n",
               path.c_str());
  }
  // On success the busy state lasts until a back message calls EndBusy; otherwise the controls
  // stay disabled.
  if (!threw && r > 0) {
    BeginBusy();
    SendConfigure();
    SndMsg(MSG_FRAME, 4);
  } else {
    DisableControls();
  }
  SndMsg(MSG_SET_FLAG, 8);
  // After a success, errors stay until the EndBusy(true) of the sync; otherwise they clear at the
  // next EndBusy.
  if (!threw && r > 0) {
    s.clearAt = ClearErrors::AtSyncDone;
    SndMsg(MSG_SYNC);
  } else {
    s.clearAt = ClearErrors::AtFirstEnd;
  }
}

void SetAnimationDirection(int direction) {
  if (Seams().ControlsExist()) Seams().SetAnimationDirection(direction);
}
void SetAnimationSpeed(float fps) { Seams().SetAnimationSpeed(fps); }
void SetZStretch(float stretch) { Seams().SetZStretch(stretch); }
void SetSignificantDigits(int digits) { Seams().SetSignificantDigits(digits); }
void SetDataBounds(int on) {
  if (S().boundsItem) S().boundsItem(on);
}
void SetModelSync(int on) {
  if (S().modelSyncItem) S().modelSyncItem(on);
}

// Null name is sent to the child as an empty string; the local flag is also kept in the values.
void SetTimeZone(int local, const char* name) {
  if (Seams().ControlsExist()) Seams().ControlsSetTimeZone(local, name);
  SetDisplayZone(local, name);
  S().values.localZone = local;
  SndMsg(MSG_TIME_ZONE, local, name ? name : "");
}

void SetMenuCheckHooks(std::function<void(int)> bounds, std::function<void(int)> modelSync) {
  S().boundsItem = std::move(bounds);
  S().modelSyncItem = std::move(modelSync);
}

void SetWaitPointerHook(std::function<void(bool)> hook) { S().waitPointer = std::move(hook); }

void BeginBusy() {
  // Nothing would end a busy state begun after vuvuDOD's end.
  if (LinkOff() || ChildGone()) return;
  // Each call must be matched by an EndBusy or ended by EndAllBusy.
  ++S().busy;
  if (S().waitPointer) S().waitPointer(true);
}

void DisableControls() {
  if (LinkOff() || ChildGone()) return;
  if (Seams().ControlsExist()) Seams().EnableControls(false);
}

// The controls are enabled again even when the depth is still above zero after the decrement.
void EndBusy(bool done) {
  CoreState& s = S();
  if (s.errorCount > 0) {
    // Without memory for the joined texts the count still tells the user.
    if (const char* text = ConfigErrorText(2))
      puprintf(0, 0, 3, "The configuration file contained errors:\n\n%s", text);
    else
      puprintf(0, 0, 3, "The configuration file contained %d error(s).", s.errorCount);
    if (s.clearAt == ClearErrors::AtFirstEnd || (s.clearAt == ClearErrors::AtSyncDone && done)) {
      s.errorCount = 0;
      s.kept.clear();
      s.clearAt = ClearErrors::Never;
    }
  } else if (s.clearAt == ClearErrors::AtFirstEnd || (s.clearAt == ClearErrors::AtSyncDone && done)) {
    s.clearAt = ClearErrors::Never;
  }
  if (s.busy > 0) --s.busy;
  if (s.waitPointer) s.waitPointer(false);
  if (Seams().ControlsExist()) Seams().EnableControls(true);
}

int BusyDepth() { return S().busy; }

// The wait pointer hook is called with false once for each level unwound.
void EndAllBusy() {
  CoreState& s = S();
  while (s.busy > 0) {
    --s.busy;
    if (s.waitPointer) s.waitPointer(false);
  }
  if (Seams().ControlsExist()) Seams().EnableControls(true);
}

void VuvuDODHasEnded() {
  EndAllBusy();
  Seams().LinkEnded();
  puprintf(0, 0, 0,
           "vuvuDOD has ended.\n\nNothing can be loaded, shown or printed until riri3Z is started again.");
}

bool RefusedWithoutVuvuDOD(const char* request) {
  // False when the link is switched off by DebugFlags, or while the child runs.
  if (LinkOff() || !ChildGone()) return false;
  puprintf(0, 0, 3, "%s needs vuvuDOD, which has ended.\nStart riri3Z again to go on.", request);
  return true;
}

int OpenGraphicsWindow() {
  CoreState& s = S();
  // A second call returns 0 without sending anything.
  if (s.graphicsOpen) return 0;
  SndMsg(MSG_OPEN_WINDOW, 1, 180, 162, 680, 556);
  int r = Seams().SelectToolByName("Center Tool");
  s.graphicsOpen = true;
  return r;
}

void CloseGraphicsWindow() {
  CoreState& s = S();
  if (!s.graphicsOpen) return;
  SndMsg(MSG_CLOSE_WINDOW, 1);
  s.graphicsOpen = false;
}

bool GraphicsWindowOpen() { return S().graphicsOpen; }

void SetResourceFileName() { S().resourceFile = InstallDirectory + "/riri3Z.vrf"; }
const std::string& GetResourceFileName() { return S().resourceFile; }
void SetMainWindow(VWindow* window) { S().mainWindow = window; }
VWindow* GetMainWindow() { return S().mainWindow; }

void InstallCoreBackHandlers() {
  // BACK_DONE ends the busy state with done true, which clears AtSyncDone errors; BACK_LOADED uses
  // EndBusy's default argument.
  SetBackMsgHandler(BACK_DONE, [](const MessageRecord&) { EndBusy(true); });
  SetBackMsgFallback(BACK_LOADED, [](const MessageRecord&) { EndBusy(); });
}
