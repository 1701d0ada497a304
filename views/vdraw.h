// Drawing inside a control's paint(): rectangles, text, bitmaps and
// off-screen images, in the control's own coordinates.
#ifndef VIEWS_VDRAW_H
#define VIEWS_VDRAW_H

#include <memory>
#include <string>

#include "views/vobject.h"

class VControl;
struct VBitMapImpl;

struct VRegion {
  VRegion() = default;
  VRegion(int x, int y, int w, int h) : x(x), y(y), w(w), h(h) {}
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  int x = 0, y = 0, w = 0, h = 0;
};

struct VPen {
  VColor color{0, 0, 0};
};

struct VBrush {
  VColor color;
};

// A picture read from the archive (XPM with a mask), or an off-screen image.
class VBitMap : public VObject {
public:
  VBitMap();
  ~VBitMap() override;
  const VClass& iam() const override;
  static const VClass& theClass();

  int width() const;
  int height() const;
  bool isValid() const;
  // Loads XPM rows (header, colours, pixels); false when they do not parse.
  bool setXpm(const char* const* rows, int count);

  VBitMapImpl* impl() const { return impl_.get(); }

private:
  std::unique_ptr<VBitMapImpl> impl_;
};

// An off-screen picture that a VPort can draw into and copy out.
class VOffscreen {
public:
  VOffscreen(int w, int h);
  ~VOffscreen();
  VOffscreen(const VOffscreen&) = delete;
  VOffscreen& operator=(const VOffscreen&) = delete;
  int width() const { return w_; }
  int height() const { return h_; }
  void* handle() const { return handle_; }

private:
  int w_, h_;
  void* handle_;
};

// Drawing on a control (inside its paint) or into an off-screen image.
class VPort {
public:
  explicit VPort(VControl* control);
  explicit VPort(VOffscreen& image);
  ~VPort();
  VPort(const VPort&) = delete;
  VPort& operator=(const VPort&) = delete;

  void fillRect(const VRegion& r, const VColor& c);
  void frameRect(const VRegion& r, const VColor& c);
  void drawText(const std::string& text, int x, int y, const VColor& c, int size = 12);
  // Draws the bitmap with its transparent parts left alone.
  void drawBitmap(const VBitMap& b, int x, int y);
  void drawImage(const VOffscreen& image, int x, int y);

private:
  int ox_ = 0, oy_ = 0;
  struct Saved; // the drawing target before an off-screen port
  Saved* saved_ = nullptr;
};

#endif
