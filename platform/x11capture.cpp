/*
 * Copies what the default screen shows of a window, or of the whole screen when the window is 1,
 * into out, cut to the part that lies on the screen. The pixels come from the root window, as
 * 8-bit indices plus a 256-entry colormap on an 8-bit PseudoColor visual, otherwise as 0xRRGGBB
 * values. X errors met during the capture are caught by ErrorTrap rather than passed to the
 * handler already installed. DisplayRef borrows the caller's display or opens and closes one of
 * its own. Resolution derives dots per inch from the screen's size in millimetres.
 */
#include "platform/x11capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

// XSetErrorHandler is process-wide and lastError is shared, so only one ErrorTrap may exist at a
// time.
std::mutex errorLock;
int lastError = 0;

// Returning normally keeps Xlib's default handler, which ends the program, from running.
int CatchError(Display*, XErrorEvent* e) {
  lastError = e->error_code;
  return 0;
}

// Installs the private error handler for its lifetime.
class ErrorTrap {
public:
  // The lock is taken first; the sync hands errors from earlier requests to the old handler before
  // lastError is cleared.
  explicit ErrorTrap(Display* d) : d_(d), lock_(errorLock) {
    XSync(d_, False);
    lastError = 0;
    old_ = XSetErrorHandler(CatchError);
  }
  // Syncing again sends errors from requests made under the trap to CatchError before the old
  // handler comes back.
  ~ErrorTrap() {
    XSync(d_, False);
    XSetErrorHandler(old_);
  }
  // lastError is not cleared here, so an error already seen is reported again by later calls.
  int Check() {
    XSync(d_, False);
    return lastError;
  }

private:
  Display* d_;
  std::lock_guard<std::mutex> lock_;
  int (*old_)(Display*, XErrorEvent*) = nullptr;
};

class DisplayRef {
public:
  // With no display given, it opens the one named by $DISPLAY and closes it on destruction.
  explicit DisplayRef(void* given) : d_(static_cast<Display*>(given)) {
    if (!d_) {
      d_ = XOpenDisplay(nullptr);
      own_ = true;
    }
  }
  ~DisplayRef() {
    if (own_ && d_) XCloseDisplay(d_);
  }
  Display* get() const { return d_; }

private:
  Display* d_;
  bool own_ = false;
};

int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

int Bits(unsigned long mask) {
  int n = 0;
  for (; mask; mask >>= 1) n += mask & 1;
  return n;
}

// The masked field is scaled to 0..255 with rounding. For a 5-bit mask 0xf800: the shift is 11 and
// max is 31, so 31 gives 255 and 16 gives (4080+15)/31 = 132.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  unsigned long v = (pixel & mask) >> Shift(mask);
  int bits = Bits(mask);
  unsigned long max = (1ul << bits) - 1;
  return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
}

// Example: 1920 pixels over 508 mm gives 1920*25.4/508 = 96. A size of zero or less in millimetres
// falls back to 96.
void Resolution(Display* d, double& dpiX, double& dpiY) {
  int screen = DefaultScreen(d);
  int mmW = DisplayWidthMM(d, screen), mmH = DisplayHeightMM(d, screen);
  dpiX = mmW > 0 ? DisplayWidth(d, screen) * 25.4 / mmW : 96.0;
  dpiY = mmH > 0 ? DisplayHeight(d, screen) * 25.4 / mmH : 96.0;
}

} // namespace

bool ScreenResolutionX11(void* display, double& dpiX, double& dpiY) {
  DisplayRef ref(display);
  if (!ref.get()) return false;
  Resolution(ref.get(), dpiX, dpiY);
  return true;
}

// Returns 0, the X error code, or -1, with the reason in why.
int CaptureX11(void* display, unsigned long window, X11Capture_t& out, std::string& why) {
  out = X11Capture_t();
  DisplayRef ref(display);
  Display* d = ref.get();
  if (!d) {
    why = "no X display";
    return -1;
  }
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  int rootW = DisplayWidth(d, screen), rootH = DisplayHeight(d, screen);
  Resolution(d, out.dpiX, out.dpiY);
  ErrorTrap trap(d);
  int x = 0, y = 0, w = rootW, h = rootH;
  Colormap cmap = DefaultColormap(d, screen);
  if (window != 1) {
    XWindowAttributes a;
    Status ok = XGetWindowAttributes(d, static_cast<Window>(window), &a);
    int err = trap.Check();
    if (!ok || err) {
      char text[80];
      std::snprintf(text, sizeof text, "Unable to get window information: errnum = %08x", err);
      why = text;
      return err ? err : -1;
    }
    if (a.map_state != IsViewable) {
      why = "the window is not shown";
      return -1;
    }
    Window child;
    // This turns the window's origin into root coordinates; any parts that lie off the screen are
    // clipped below.
    XTranslateCoordinates(d, static_cast<Window>(window), root, 0, 0, &x, &y, &child);
    if ((err = trap.Check()) != 0) {
      why = "Unable to get window information";
      return err;
    }
    w = a.width;
    h = a.height;
    if (a.colormap != None) cmap = a.colormap;
  }
  // Example: a window at x = -50 and 200 wide on a 1920-wide root gives x0 = 0, x1 = 150, so w =
  // 150.
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + w, rootW), y1 = std::min(y + h, rootH);
  if (x1 <= x0 || y1 <= y0) {
    why = "nothing of the window is on the screen";
    return -1;
  }
  w = x1 - x0;
  h = y1 - y0;
  XImage* img =
      XGetImage(d, root, x0, y0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  int err = trap.Check();
  if (!img || err) {
    if (img) XDestroyImage(img);
    why = "the screen could not be read";
    return err ? err : -1;
  }
  out.width = w;
  out.height = h;
  Visual* visual = DefaultVisual(d, screen);
  // XColor channels are 16 bits wide; only their high byte goes into each 0xRRGGBB entry.
  if (visual->c_class == PseudoColor && img->depth == 8) {
    out.indexed = true;
    out.indices.resize(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        out.indices[static_cast<size_t>(r) * w + c] = static_cast<std::uint8_t>(XGetPixel(img, c, r));
    XColor colors[256];
    for (int i = 0; i < 256; ++i) {
      colors[i].pixel = static_cast<unsigned long>(i);
      colors[i].flags = DoRed | DoGreen | DoBlue;
    }
    XQueryColors(d, cmap, colors, 256);
    out.colormap.resize(256);
    for (int i = 0; i < 256; ++i)
      out.colormap[i] = static_cast<std::uint32_t>((colors[i].red >> 8) << 16 | (colors[i].green >> 8) << 8 |
                                                   (colors[i].blue >> 8));
  } else {
    unsigned long rm = img->red_mask ? img->red_mask : visual->red_mask;
    unsigned long gm = img->green_mask ? img->green_mask : visual->green_mask;
    unsigned long bm = img->blue_mask ? img->blue_mask : visual->blue_mask;
    out.rgb.resize(static_cast<size_t>(w) * h);
    // With 32-bit pixels in LSBFirst order and these masks, the bytes in memory run blue, green,
    // red, so they are placed directly.
    bool fast = img->bits_per_pixel == 32 && rm == 0xff0000 && gm == 0xff00 && bm == 0xff &&
                img->byte_order == LSBFirst;
    for (int r = 0; r < h; ++r) {
      std::uint32_t* dst = &out.rgb[static_cast<size_t>(r) * w];
      if (fast) {
        const unsigned char* src = reinterpret_cast<const unsigned char*>(img->data) +
                                   static_cast<size_t>(r) * static_cast<size_t>(img->bytes_per_line);
        for (int c = 0; c < w; ++c)
          dst[c] = static_cast<std::uint32_t>(src[4 * c]) | static_cast<std::uint32_t>(src[4 * c + 1]) << 8 |
                   static_cast<std::uint32_t>(src[4 * c + 2]) << 16;
      } else {
        for (int c = 0; c < w; ++c) {
          // Any other layout goes through XGetPixel, and Channel scales each masked field.
          unsigned long p = XGetPixel(img, c, r);
          dst[c] = Channel(p, rm) << 16 | Channel(p, gm) << 8 | Channel(p, bm);
        }
      }
    }
  }
  XDestroyImage(img);
  return 0;
}

} // namespace platform
