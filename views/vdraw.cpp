/*
 * Draws with the toolkit. VBitMap holds a pixmap built from XPM rows, and VOffscreen wraps the
 * toolkit's off-screen handle as a void pointer. VPort draws in one of two ways. On a control it
 * adds the widget's position within its window, so callers pass control-relative coordinates. On
 * an off-screen image it points the toolkit's global drawing target at the image for the port's
 * lifetime and restores the previous target in its destructor, so such ports must end in reverse
 * order of creation.
 */
#include "views/vdraw.h"

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Pixmap.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "views/fltkimpl.h"
#include "views/vwindow.h"

struct VBitMapImpl {
  std::unique_ptr<Fl_Pixmap> pixmap;
};

VBitMap::VBitMap() : impl_(std::make_unique<VBitMapImpl>()) {}
VBitMap::~VBitMap() = default;

const VClass& VBitMap::theClass() {
  static const VClass c("VBitMap", &VObject::theClass());
  return c;
}
const VClass& VBitMap::iam() const { return theClass(); }

// Both sizes are 0 until a pixmap has been loaded.
int VBitMap::width() const { return impl_->pixmap ? impl_->pixmap->w() : 0; }
int VBitMap::height() const { return impl_->pixmap ? impl_->pixmap->h() : 0; }
bool VBitMap::isValid() const { return static_cast<bool>(impl_->pixmap); }

bool VBitMap::setXpm(const char* const* rows, int count) {
  std::vector<std::string> xpm(rows, rows + count);
  // When the rows do not parse, this leaves no pixmap, so isValid reports false.
  impl_->pixmap = vimpl::MakePicture(xpm);
  return isValid();
}

VOffscreen::VOffscreen(int w, int h) : w_(w), h_(h) {
  handle_ = reinterpret_cast<void*>(fl_create_offscreen(w, h));
}

VOffscreen::~VOffscreen() {
  if (handle_) fl_delete_offscreen(static_cast<Fl_Offscreen>(reinterpret_cast<uintptr_t>(handle_)));
}

// The offsets stay 0 when the control has no widget yet.
VPort::VPort(VControl* control) {
  if (control && control->impl() && control->impl()->w) {
    ox_ = control->impl()->w->x();
    oy_ = control->impl()->w->y();
  }
}

struct VPort::Saved {
  Window window;
  GC gc;
  Fl_Surface_Device* surface;
};

VPort::VPort(VOffscreen& image) {
  // The toolkit's begin/end pair, kept across the port's life.
  Fl_Offscreen pixmap = static_cast<Fl_Offscreen>(reinterpret_cast<uintptr_t>(image.handle()));
  // saved_ is set only for off-screen ports, and the destructor checks it to tell the two kinds
  // apart.
  saved_ = new Saved{fl_window, fl_gc, Fl_Surface_Device::surface()};
  fl_window = pixmap;
  // A GC is created only when none exists, and the saved null GC is what later tells the
  // destructor to free it.
  if (!fl_gc) fl_gc = XCreateGC(fl_display, pixmap, 0, nullptr);
  Fl_Display_Device::display_device()->set_current();
  // The image is drawn on without any clip region; the destructor pops this level.
  fl_push_no_clip();
}

VPort::~VPort() {
  if (!saved_) return;
  fl_pop_clip();
  fl_window = saved_->window;
  saved_->surface->set_current();
  // Frees only the GC this port created, then puts back the one that was current before.
  if (!saved_->gc) XFreeGC(fl_display, fl_gc);
  fl_gc = saved_->gc;
  delete saved_;
}

void VPort::fillRect(const VRegion& r, const VColor& c) {
  fl_color(c.r, c.g, c.b);
  fl_rectf(ox_ + r.x, oy_ + r.y, r.w, r.h);
}

void VPort::frameRect(const VRegion& r, const VColor& c) {
  fl_color(c.r, c.g, c.b);
  fl_rect(ox_ + r.x, oy_ + r.y, r.w, r.h);
}

void VPort::drawText(const std::string& text, int x, int y, const VColor& c, int size) {
  fl_color(c.r, c.g, c.b);
  fl_font(FL_HELVETICA, size);
  fl_draw(text.c_str(), ox_ + x, oy_ + y);
}

void VPort::drawBitmap(const VBitMap& b, int x, int y) {
  if (b.impl() && b.impl()->pixmap) b.impl()->pixmap->draw(ox_ + x, oy_ + y);
}

void VPort::drawImage(const VOffscreen& image, int x, int y) {
  // Copies the whole image, starting at its own origin.
  fl_copy_offscreen(ox_ + x, oy_ + y, image.width(), image.height(),
                    static_cast<Fl_Offscreen>(reinterpret_cast<uintptr_t>(image.handle())), 0, 0);
}
