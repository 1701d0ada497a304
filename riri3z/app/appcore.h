// The application core's program-wide services: the configuration loader and
// the setters its statements call, the busy state, the graphics window, the
// resource-file path and the main window.
#ifndef RIRI3Z_APP_APPCORE_H
#define RIRI3Z_APP_APPCORE_H

#include "riri3z/app/configlang.h"

#include <functional>
#include <string>

// Start-up state (set by the start-up, read everywhere).
extern std::string InstallDirectory; // REZA_PATH
extern int DebugFlags;               // bit 3 (8): no link

// ---- Configuration files ----
ConfigValues& TheConfigValues();
// Resets every value to the program-start state (tests).
void ResetConfigState();
// Loads a configuration: read and parse whole, reset, run, check, send (see
// the loader). A file that cannot be read to its end, whose parse fails or
// that is no text is reported and changes nothing; errors inside statements
// are counted and kept while the rest loads.
void LoadConfiguration(const std::string& path);
// -1 the file cannot be opened (or is no regular file, or cannot be read to
// its end), -2 the parse failed, 1 otherwise (also with counted errors).
int ReadConfigFile(const std::string& path);
void CheckConfigBounds();
// Counts an error and keeps its text (at most 1023 characters) while fewer
// than five are kept.
void AddConfigError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ConfigErrorCount();
// The kept texts, each after indent blanks, one per line, in a buffer that
// the next call replaces; null when no buffer can be had for them.
const char* ConfigErrorText(int indent);
// The directory of the last configuration file read.
const std::string& ConfigDirectory();
void ConfigLoadFile(const std::string& directory, const std::string& name);

// Setters of the statements (each does nothing without its panel).
void SetAnimationDirection(int direction);
void SetAnimationSpeed(float framesPerSecond);
void SetZStretch(float stretch);
void SetSignificantDigits(int digits);
void SetDataBounds(int on);
void SetModelSync(int on);
void SetTimeZone(int local, const char* name);

// The main menu's two check items the setters switch; without a menu they
// do nothing.
void SetMenuCheckHooks(std::function<void(int)> bounds, std::function<void(int)> modelSync);

// ---- Busy state ----
// The wait pointer over the whole application (the user interface installs
// it; a counter otherwise).
void SetWaitPointerHook(std::function<void(bool begin)> hook);
void BeginBusy();
void DisableControls();
// Ends one busy period: shows the kept configuration errors, ends the wait
// pointer and enables the control panel. done: it answers a BACK_DONE.
// The kept errors are cleared at the BACK_DONE that answers the
// configuration's MSG_SYNC, or at the first end after a failed load.
void EndBusy(bool done = false);
int BusyDepth();
// Ends every busy period at once without showing anything (vuvuDOD has gone).
void EndAllBusy();

// ---- vuvuDOD's end ----
// Once vuvuDOD has ended, for whatever reason, nothing can answer a request:
// riri3Z leaves every busy state, the panels show nothing under way, and a
// box says what happened. The communications tick calls it once.
void VuvuDODHasEnded();
// True, after a box naming the request, when vuvuDOD has ended: what needs
// vuvuDOD is refused until riri3Z is started again. Never without a link.
bool RefusedWithoutVuvuDOD(const char* request);

// ---- Graphics window ----
int OpenGraphicsWindow();
void CloseGraphicsWindow();
bool GraphicsWindowOpen();

// ---- Application ----
void SetResourceFileName();
const std::string& GetResourceFileName();
class VWindow;
void SetMainWindow(VWindow* window);
VWindow* GetMainWindow();

// Puts the core's own rows into the back-message table: BACK_DONE ends the
// busy state, and so does a BACK_LOADED that no data tree took (the
// stand-ins' loads). Called by InstallSeams.
void InstallCoreBackHandlers();

#endif
