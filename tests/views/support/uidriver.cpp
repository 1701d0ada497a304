/*
 * Sends synthetic pointer and key input to the X server through XTest, then runs the layer's event
 * loop so the layer handles it. All input goes through one display connection, opened on first use
 * and shared by every call. Most actions end in Flush, which waits for the server before pumping.
 * KeysAtOnce and TypeAtOnce send several keys before a single Flush, while TypePaced pumps its own
 * interval after each key. Window-relative points become screen points through the window's screen
 * rectangle.
 */
#include "tests/views/support/uidriver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

#include "views/vnotifier.h"
#include "views/vwindow.h"

namespace uidriver {
namespace {

// The connection is opened on the first call only and stays null when no display can be reached;
// Ready reports that case.
Display* Input() {
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

void Flush() {
  // XSync makes the server take the queued fake events before the short pump lets the loop handle
  // them.
  XSync(Input(), False);
  Pump(0.02);
}

} // namespace

bool Ready() { return mainwin()->isReady() && Input() != nullptr; }

void Pump(double seconds) { VNotifier::instance().processEvents(seconds); }

bool PumpUntil(const std::function<bool()>& cond, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // cond is checked before the deadline, so a condition that already holds returns true without
  // pumping.
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump(0.01);
  }
  return true;
}

bool ShowAndWait(VWindow* w) {
  w->show(true);
  // The comma operator pumps 0.1 s more once the window is shown and still yields true.
  return PumpUntil([w] { return w->isShown(); }) && (Pump(0.1), true);
}

void MoveTo(int x, int y) {
  XTestFakeMotionEvent(Input(), -1, x, y, CurrentTime);
  Flush();
}

void Press(int button) {
  XTestFakeButtonEvent(Input(), static_cast<unsigned>(button), True, CurrentTime);
  Flush();
}

void Release(int button) {
  XTestFakeButtonEvent(Input(), static_cast<unsigned>(button), False, CurrentTime);
  Flush();
}

void ClickAt(int x, int y) {
  MoveTo(x, y);
  Press();
  Release();
}

void Click(const VWindow* w, int x, int y) {
  int sx, sy, sw, sh;
  w->screenRect(sx, sy, sw, sh);
  // A negative coordinate means the centre: for a screen rectangle at 100,200 sized 80 by 30,
  // Click(w) clicks 140,215.
  ClickAt(sx + (x < 0 ? sw / 2 : x), sy + (y < 0 ? sh / 2 : y));
}

void Drag(const VWindow* w, int fx, int fy, int tx, int ty, int steps) {
  int sx, sy, sw, sh;
  w->screenRect(sx, sy, sw, sh);
  MoveTo(sx + fx, sy + fy);
  Press();
  // Integer division places the points: from x 35 to 200 in 10 steps, the first is 35 + 165*1/10 =
  // 51 and the last is exactly 200.
  for (int i = 1; i <= steps; ++i) MoveTo(sx + fx + (tx - fx) * i / steps, sy + fy + (ty - fy) * i / steps);
  Release();
}

namespace {
void SendKey(const std::string& key, const std::string& modifier) {
  Display* d = Input();
  // An empty modifier gives keycode 0, which skips both modifier events; a named one is held down
  // around the key.
  KeyCode mod = modifier.empty() ? 0 : XKeysymToKeycode(d, XStringToKeysym(modifier.c_str()));
  KeyCode k = XKeysymToKeycode(d, XStringToKeysym(key.c_str()));
  if (mod) XTestFakeKeyEvent(d, mod, True, CurrentTime);
  XTestFakeKeyEvent(d, k, True, CurrentTime);
  XTestFakeKeyEvent(d, k, False, CurrentTime);
  if (mod) XTestFakeKeyEvent(d, mod, False, CurrentTime);
}
} // namespace

void Key(const std::string& key, const std::string& modifier) {
  SendKey(key, modifier);
  Flush();
}

void KeysAtOnce(const std::vector<std::pair<std::string, std::string>>& keys) {
  for (const auto& k : keys) SendKey(k.first, k.second);
  Flush();
}

namespace {
// The key (and whether Shift goes with it) that types c.
std::pair<std::string, std::string> KeyFor(char c) {
  switch (c) {
  case ' ':
    return {"space", ""};
  case '.':
    return {"period", ""};
  case '/':
    return {"slash", ""};
  case '-':
    return {"minus", ""};
  case '_':
    return {"minus", "Shift_L"};
  default:
    break;
  }
  // A capital is sent as its lower-case key with Shift_L held.
  if (c >= 'A' && c <= 'Z') return {std::string(1, static_cast<char>(c - 'A' + 'a')), "Shift_L"};
  return {std::string(1, c), ""};
}
} // namespace

void Type(const std::string& text) {
  for (char c : text) {
    auto k = KeyFor(c);
    Key(k.first, k.second);
  }
}

void TypeAtOnce(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> keys;
  for (char c : text) keys.push_back(KeyFor(c));
  KeysAtOnce(keys);
}

void TypePaced(const std::string& text, double secondsPerKey) {
  for (char c : text) {
    auto k = KeyFor(c);
    SendKey(k.first, k.second);
    // Syncs per key like Flush but pumps secondsPerKey instead of Flush's fixed interval.
    XSync(Input(), False);
    Pump(secondsPerKey);
  }
}

} // namespace uidriver
