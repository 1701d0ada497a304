// Drives the user-interface layer in-process with real input: XTest events
// at a control's rectangle on the screen, then the layer's event loop is
// pumped until the expected effect shows or a time-out passes.
#ifndef TESTS_VIEWS_SUPPORT_UIDRIVER_H
#define TESTS_VIEWS_SUPPORT_UIDRIVER_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

class VWindow;

namespace uidriver {

// Prepares the layer and the input connection; false without a display.
bool Ready();
// Runs the event loop for seconds.
void Pump(double seconds);
// Runs the event loop until cond() holds; false after the time-out.
bool PumpUntil(const std::function<bool()>& cond, double seconds = 5.0);
// Shows w and waits until it is mapped.
bool ShowAndWait(VWindow* w);

void MoveTo(int x, int y);
void Press(int button = 1);
void Release(int button = 1);
// A click at a point of w (its own coordinates; default: the centre).
void Click(const VWindow* w, int x = -1, int y = -1);
void ClickAt(int x, int y);
// Press at from, move through steps points to to, release (w's coordinates).
void Drag(const VWindow* w, int fx, int fy, int tx, int ty, int steps = 8);
// Key names as X knows them ("Return", "Escape", "a"); modifiers by name
// ("Alt_L").
void Key(const std::string& key, const std::string& modifier = "");
// Sends keys without running the loop in between: for keys meant for a loop
// that the first key starts (a menu), which would otherwise wait for them.
void KeysAtOnce(const std::vector<std::pair<std::string, std::string>>& keys);
void Type(const std::string& text);
// Types text as a quick typist does: every key sent before the loop runs.
void TypeAtOnce(const std::string& text);
// Types text one key at a time, the loop running secondsPerKey after each.
void TypePaced(const std::string& text, double secondsPerKey);

} // namespace uidriver

#endif
