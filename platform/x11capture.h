// Capture of the screen or of one window's area from the X server.
//
// The picture is read from the root window, so a window's area shows what
// is on the screen there (overlapping windows included), clipped to the
// screen. X errors (a stale window id, for example) are caught by a private
// handler and returned, never fatal.
#ifndef PLATFORM_X11CAPTURE_H
#define PLATFORM_X11CAPTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct X11Capture_t {
  int width = 0;
  int height = 0;
  // An 8-bit PseudoColor screen gives indices and the colour map; any other
  // gives 0xRRGGBB pixels. Rows top first, no padding.
  bool indexed = false;
  std::vector<std::uint8_t> indices;
  std::vector<std::uint32_t> colormap; // 256 entries 0xRRGGBB
  std::vector<std::uint32_t> rgb;
  // The screen's resolution in dots per inch.
  double dpiX = 0;
  double dpiY = 0;
};

// The window 1 stands for the whole screen. display: an open Display*, or
// null to open $DISPLAY for this call. 0 on success; else the X error code,
// or -1 (no display, window not shown, nothing on the screen), with a
// readable reason.
int CaptureX11(void* display, unsigned long window, X11Capture_t& out, std::string& why);

// The screen's resolution in dots per inch, as a capture gives it; false
// (the values untouched) without an X display.
bool ScreenResolutionX11(void* display, double& dpiX, double& dpiY);

} // namespace platform

#endif
