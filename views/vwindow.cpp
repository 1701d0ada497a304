/*
 * Implements the window layer on FLTK widgets. Each VWindow owns a VImpl holding one widget, and
 * attach() either records a parentless toolkit window among the top-levels or sizes the widget
 * inside its parent and adds it to the parent's group. Painted controls route drawing and mouse
 * events to VControl virtuals under VGuard. Dialog and application windows route their close
 * callbacks to show(false) or closeRequest(). The application view turns a VMenu into an
 * Fl_Menu_Item array and keeps it current through the change and gone hooks it sets on that menu.
 */
#include "views/vwindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "views/fltkimpl.h"
#include "views/vmenu.h"
#include "views/vnotifier.h"

VImpl::~VImpl() = default;

// A function-local static, so it exists before any window registers. attach() inserts parentless
// toolkit windows and the destructor erases every window.
std::set<VWindow*>& VImpl::TopLevels() {
  static std::set<VWindow*> tops;
  return tops;
}

namespace vimpl {

Fl_Color ToFl(const VColor& c) { return fl_rgb_color(c.r, c.g, c.b); }

// Gives the offset to add to a child's frame. FLTK places widgets inside a plain group in the
// enclosing window's coordinates, so the group's own x/y is the origin, while a window's children
// are relative to the window itself and get 0,0.
void Origin(const VWindow* w, int& x, int& y) {
  x = y = 0;
  if (!w || !w->impl() || !w->impl()->w) return;
  Fl_Widget* fw = w->impl()->w;
  if (fw->as_window()) return; // children of a window use its own coordinates
  x = fw->x();
  y = fw->y();
}

// Example: a parent group at (10,20) and a pixel frame (5,5,30,12) give resize(15,25,30,12);
// frame() subtracts the same origin to give the frame back.
void Place(VWindow* owner, Fl_Widget* w, const VFrame& f) {
  VWindow* parent = owner->parent();
  Fl_Widget* pwidget = parent && parent->impl() ? parent->impl()->w : nullptr;
  int ox = 0, oy = 0;
  if (pwidget) Origin(parent, ox, oy);
  int x, y, wd, ht;
  if (f.fraction) {
    // Fractions of the parent's client area (the screen without a parent).
    int pw = pwidget ? pwidget->w() : Fl::w(), ph = pwidget ? pwidget->h() : Fl::h();
    // Adding 0.5 rounds to the nearest pixel for non-negative values: x 0.25 of a 402-pixel parent
    // is 100.5+0.5, which becomes 101.
    x = static_cast<int>(f.x * pw + 0.5);
    y = static_cast<int>(f.y * ph + 0.5);
    wd = static_cast<int>(f.w * pw + 0.5);
    ht = static_cast<int>(f.h * ph + 0.5);
  } else {
    x = static_cast<int>(f.x);
    y = static_cast<int>(f.y);
    wd = static_cast<int>(f.w);
    ht = static_cast<int>(f.h);
  }
  // Width and height are at least 1, so a zero or negative frame still yields a widget.
  w->resize(ox + x, oy + y, std::max(wd, 1), std::max(ht, 1));
  if (parent && parent->impl()) {
    // The widget joins the parent only when the parent's impl offers a group.
    if (Fl_Group* g = parent->impl()->group()) g->add(w);
  }
}

} // namespace vimpl

// ---- VWindow ----

VWindow::VWindow(VWindow* parent) : parent_(parent) {
  if (parent_) {
    parent_->children_.push_back(this);
    background_ = parent_->background_;
  }
}

// A parentless toolkit window keeps the screen position it was built with and is not placed.
void VWindow::attach(VImpl* impl, const VFrame& frame) {
  impl_ = impl;
  if (impl_->w->as_window() && !parent_) {
    VImpl::TopLevels().insert(this);
    return;
  }
  vimpl::Place(this, impl_->w, frame);
}

VWindow::~VWindow() {
  // Set before the children go, so each child's parentDying() is true and it leaves its widget
  // inside ours. Every child's destructor erases itself from children_, which ends the loop below.
  dying_ = true;
  while (!children_.empty()) delete children_.back();
  bool parentGoes = parentDying();
  if (parent_) {
    // Searched from the back: a dying parent deletes its last child first.
    auto& sib = parent_->children_;
    auto it = std::find(sib.rbegin(), sib.rend(), this);
    if (it != sib.rend()) sib.erase(std::next(it).base());
  }
  VImpl::TopLevels().erase(this);
  // When parentGoes is true the widget stays in the parent's group, and the group's deletion takes
  // it along.
  if (impl_) {
    if (impl_->w && !parentGoes) {
      // A widget alone leaves its group; a window is hidden at once and
      // deleted by the loop, since a handler of its own may be running.
      if (Fl_Group* g = impl_->w->parent()) g->remove(impl_->w);
      if (impl_->w->as_window())
        Fl::delete_widget(impl_->w);
      else
        delete impl_->w;
    }
    impl_->w = nullptr;
    delete impl_;
  }
}

const VClass& VWindow::theClass() {
  static const VClass c("VWindow", &VObject::theClass());
  return c;
}
const VClass& VWindow::iam() const { return theClass(); }

// FLTK raises an already shown window on show(), which is what bringToTop relies on.
void VWindow::show(bool on) {
  if (!impl_ || !impl_->w) return;
  Fl_Widget* w = impl_->w;
  if (on) {
    w->show();
    if (w->as_window()) VNotifier::instance().applyWaitCursor(this);
  } else {
    w->hide();
  }
}

bool VWindow::isShown() const {
  if (!impl_ || !impl_->w) return false;
  // A window counts only when it has a system window and is visible; other widgets go by their
  // visible flag.
  if (Fl_Window* win = impl_->w->as_window()) return win->shown() && win->visible();
  return impl_->w->visible() != 0;
}

void VWindow::bringToTop() {
  if (isShown()) show(true);
}

void VWindow::enable(bool on) {
  if (!impl_ || !impl_->w) return;
  if (on)
    impl_->w->activate();
  else
    impl_->w->deactivate();
}

bool VWindow::isEnabled() const { return impl_ && impl_->w && impl_->w->active(); }

void VWindow::setBackground(const VColor& c) {
  background_ = c;
  if (impl_ && impl_->w) {
    impl_->w->color(vimpl::ToFl(c));
    impl_->w->redraw();
  }
}

void VWindow::setTitle(const std::string& t) {
  if (!impl_ || !impl_->w) return;
  impl_->title = t;
  impl_->w->copy_label(t.c_str());
}

std::string VWindow::title() const { return impl_ ? impl_->title : std::string(); }

// Searches depth-first in child order. The first child with the name ends the search: when its
// class does not fit, the result is null even if a deeper window of that name fits.
VWindow* VWindow::findWindow(const std::string& name, const VClass& cls) const {
  for (VWindow* c : children_) {
    if (c->name_ == name) return c->iam().isA(cls) ? c : nullptr;
    if (VWindow* found = c->findWindow(name, cls)) return found;
  }
  return nullptr;
}

VFrame VWindow::frame() const {
  if (!impl_ || !impl_->w) return VFrame();
  int ox = 0, oy = 0;
  vimpl::Origin(parent_, ox, oy);
  Fl_Widget* w = impl_->w;
  // A parentless top-level window reports its screen position; everything else is relative to the
  // parent's origin.
  if (w->as_window() && !parent_) return VFrame(w->x(), w->y(), w->w(), w->h());
  return VFrame(w->x() - ox, w->y() - oy, w->w(), w->h());
}

void VWindow::screenRect(int& x, int& y, int& w, int& h) const {
  x = y = w = h = 0;
  if (!impl_ || !impl_->w) return;
  Fl_Widget* fw = impl_->w;
  w = fw->w();
  h = fw->h();
  if (fw->as_window()) {
    x = fw->as_window()->x_root();
    y = fw->as_window()->y_root();
    return;
  }
  // A child's x/y are relative to its window, so the window's root position is added.
  Fl_Window* top = fw->window();
  x = fw->x() + (top ? top->x_root() : 0);
  y = fw->y() + (top ? top->y_root() : 0);
}

void VWindow::redraw() {
  if (impl_ && impl_->w) impl_->w->redraw();
}

// ---- VControl: controls that paint themselves ----

namespace {

class FlCustom : public Fl_Widget {
public:
  FlCustom(VControl* owner) : Fl_Widget(0, 0, 1, 1), owner_(owner) {}
  void draw() override {
    // The background is filled first unless erased() reports that paint() covers the whole area.
    VGuard("paint", [&] {
      if (!owner_->erased()) {
        fl_color(color());
        fl_rectf(x(), y(), w(), h());
      }
      owner_->paint();
    });
  }
  int handle(int event) override {
    // Event coordinates are made relative to the control's top-left corner.
    int ex = Fl::event_x() - x(), ey = Fl::event_y() - y();
    switch (event) {
    case FL_PUSH:
      // A non-zero click count means the press continues a multi-click, so it goes to mouseDbl,
      // which by default calls mouseDn.
      if (Fl::event_clicks())
        VGuard("mouseDbl", [&] { owner_->mouseDbl(ex, ey); });
      else
        VGuard("mouseDn", [&] { owner_->mouseDn(ex, ey); });
      // Accepting the push makes this the pushed widget, so FLTK sends it the drags and the
      // release even outside its area.
      return 1;
    case FL_DRAG:
      VGuard("mouseMv", [&] { owner_->mouseMv(ex, ey, 1); });
      return 1;
    case FL_ENTER:
      return 1; // so that moves arrive
    case FL_MOVE:
      VGuard("mouseMv", [&] { owner_->mouseMv(ex, ey, 0); });
      return 1;
    case FL_RELEASE:
      VGuard("mouseUp", [&] { owner_->mouseUp(ex, ey); });
      return 1;
    default:
      return Fl_Widget::handle(event);
    }
  }

private:
  VControl* owner_;
};

class FlPlaceholder : public Fl_Group {
public:
  FlPlaceholder() : Fl_Group(0, 0, 1, 1) {
    // Closes the group that the constructor opened, so widgets made later are not added to it;
    // Place adds them explicitly.
    end();
    box(FL_NO_BOX);
  }
};

} // namespace

// The colour comes from the background the VWindow constructor copied from the parent.
VControl::VControl(const VFrame& frame, VWindow* parent, int style) : VWindow(parent) {
  VImpl* impl = new VImpl;
  impl->w = new FlCustom(this);
  impl->w->color(vimpl::ToFl(background()));
  attach(impl, frame);
  if (style & kVHidden) impl->w->hide();
}

const VClass& VControl::theClass() {
  static const VClass c("VControl", &VWindow::theClass());
  return c;
}
const VClass& VControl::iam() const { return theClass(); }
void VControl::mouseDn(int, int) {}
void VControl::mouseMv(int, int, int) {}
void VControl::mouseUp(int, int) {}
void VControl::mouseDbl(int x, int y) { mouseDn(x, y); }
void VControl::paint() {}
int VControl::erased() { return 0; }
void VControl::getMinSize(int& w, int& h) const {
  w = impl() && impl()->w ? impl()->w->w() : 0;
  h = impl() && impl()->w ? impl()->w->h() : 0;
}

const VClass& VView::theClass() {
  static const VClass c("VView", &VControl::theClass());
  return c;
}
const VClass& VView::iam() const { return theClass(); }

// Uses the constructor that makes no painted widget, so only the empty group is attached.
VPlaceholder::VPlaceholder(const VFrame& frame, VWindow* parent, int style) : VControl(parent) {
  VImpl* impl = new VImpl;
  impl->w = new FlPlaceholder;
  attach(impl, frame);
  if (style & kVHidden) impl->w->hide();
}
const VClass& VPlaceholder::theClass() {
  static const VClass c("VPlaceholder", &VControl::theClass());
  return c;
}
const VClass& VPlaceholder::iam() const { return theClass(); }

// ---- Dialogs and the application view ----

namespace {

bool IsEnter(int key) { return key == FL_Enter || key == FL_KP_Enter; }

class FlDialogWin : public Fl_Double_Window {
public:
  FlDialogWin(VDialog* owner, int x, int y, int w, int h) : Fl_Double_Window(x, y, w, h), owner_(owner) {
    // Ends the window's group so later widgets are not added to it implicitly.
    end();
    callback(Close, owner);
  }
  int handle(int event) override {
    // Enter goes to the dialog's enterHit first; only a true answer consumes it.
    if ((event == FL_SHORTCUT || event == FL_KEYBOARD) && IsEnter(Fl::event_key())) {
      bool done = false;
      VGuard("enterHit", [&] { done = owner_->enterHit(); });
      if (done) return 1; // else the toolkit may still give Enter to a default button
    }
    if ((event == FL_SHORTCUT || event == FL_KEYBOARD) && Fl::event_key() == FL_Escape)
      return 1; // Escape does nothing in dialogs
    return Fl_Double_Window::handle(event);
  }

private:
  static void Close(Fl_Widget*, void* data) {
    // Escape is dropped here as well as in handle, so the window's callback can never close the
    // dialog on it.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    // show is virtual: a dialog's own override runs under the guard.
    VGuard("close", [data] { static_cast<VDialog*>(data)->show(false); });
  }
  VDialog* owner_;
};

class FlAppWin : public Fl_Double_Window {
public:
  FlAppWin(VAppView* owner, int x, int y, int w, int h) : Fl_Double_Window(x, y, w, h), owner_(owner) {
    end();
    callback(Close, owner);
  }
  int handle(int event) override {
    if ((event == FL_SHORTCUT || event == FL_KEYBOARD) && Fl::event_key() == FL_Escape) return 1;
    return Fl_Double_Window::handle(event);
  }

private:
  static void Close(Fl_Widget*, void* data) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    VGuard("quit", [&] { static_cast<VAppView*>(data)->closeRequest(); });
  }
  VAppView* owner_;
};

// A top-level frame partly off the screen is moved onto it.
void OntoScreen(int& x, int& y, int w, int h) {
  // Example: on a 1024-pixel-wide screen, x 900 with w 200 becomes 824; a frame wider than the
  // screen ends at x 0.
  int sw = Fl::w(), sh = Fl::h();
  if (x + w > sw) x = sw - w;
  if (y + h > sh) y = sh - h;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
}

} // namespace

VDialog::VDialog() : VWindow(nullptr) {}

// Dialogs are always top-level windows: the owner is kept apart and is not a parent, so the dialog
// is not among its children.
VDialog::VDialog(const VFrame& frame, VWindow* parent, const std::string& title) : VWindow(nullptr) {
  realize(frame, parent, title);
}

VDialog::~VDialog() = default;

void VDialog::realize(const VFrame& frame, VWindow* owner, const std::string& title) {
  // The owner is updated even when the window exists already; a second call builds nothing.
  owner_ = owner;
  if (impl()) return;
  int x = static_cast<int>(frame.x), y = static_cast<int>(frame.y);
  int w = std::max(1, static_cast<int>(frame.w)), h = std::max(1, static_cast<int>(frame.h));
  // Fractions are of the whole screen and are truncated, unlike Place, which rounds: 0.5 of 1023
  // gives 511.
  if (frame.fraction) {
    x = static_cast<int>(frame.x * Fl::w());
    y = static_cast<int>(frame.y * Fl::h());
    w = std::max(1, static_cast<int>(frame.w * Fl::w()));
    h = std::max(1, static_cast<int>(frame.h * Fl::h()));
  }
  OntoScreen(x, y, w, h);
  VImpl* impl = new VImpl;
  auto* win = new FlDialogWin(this, x, y, w, h);
  impl->w = win;
  win->set_non_modal();
  if (owner && owner->impl() && owner->impl()->w && owner->impl()->w->as_window()) win->set_non_modal();
  attach(impl, frame);
  // Reapplying the dialog's own background gives the new widget its colour.
  if (owner)
    setBackground(owner->background());
  else
    setBackground(background());
  setTitle(title);
}

const VClass& VDialog::theClass() {
  static const VClass c("VDialog", &VWindow::theClass());
  return c;
}
const VClass& VDialog::iam() const { return theClass(); }
bool VDialog::enterHit() { return false; }
void VDialog::loadResources(VRscArchiver&) {}

namespace {
constexpr int kMenuBarHeight = 25;

// items and itemOf are parallel: entry i of the array belongs to itemOf[i], which is null for end
// markers.
struct AppImpl : VImpl {
  Fl_Menu_Bar* bar = nullptr;
  std::vector<Fl_Menu_Item> items;
  std::vector<VMenuItem*> itemOf; // the item behind each array entry
};

// Set only on leaf items, so popups and separators never call it.
void MenuPicked(Fl_Widget*, void* data) {
  auto* item = static_cast<VMenuItem*>(data);
  item->select();
}

} // namespace

VAppView::VAppView(const VFrame& frame) : VWindow(nullptr) {
  int x = static_cast<int>(frame.x), y = static_cast<int>(frame.y);
  int w = std::max(1, static_cast<int>(frame.w)), h = std::max(1, static_cast<int>(frame.h));
  OntoScreen(x, y, w, h);
  auto* impl = new AppImpl;
  auto* win = new FlAppWin(this, x, y, w, h);
  impl->w = win;
  attach(impl, frame);
  setBackground(VColor::Standard(7));
}

// Clears both hooks, so the menu cannot call back into a deleted view.
VAppView::~VAppView() {
  if (menu_) {
    menu_->setChanged(nullptr);
    menu_->setGone(nullptr);
  }
}

const VClass& VAppView::theClass() {
  static const VClass c("VAppView", &VWindow::theClass());
  return c;
}
const VClass& VAppView::iam() const { return theClass(); }
bool VAppView::quit() { return false; }

// A true answer from quit() leaves the window shown and the loop running.
void VAppView::closeRequest() {
  if (!quit()) {
    show(false);
    VNotifier::instance().stop();
  }
}

namespace {

// Rebuilds the toolkit's item array from the menu; marks and enabled states
// are the menu's.
void BuildBar(AppImpl* impl, VMenu* menu) {
  impl->items.clear();
  impl->itemOf.clear();
  auto push = [&](const std::string& label, int flags, VMenuItem* item) {
    Fl_Menu_Item m{};
    // The entry points into the label's storage and copies no text.
    m.text = label.c_str();
    m.flags = flags;
    if (item && !item->items().size() && !item->isSeparator()) {
      m.callback_ = MenuPicked;
      m.user_data_ = item;
    }
    impl->items.push_back(m);
    impl->itemOf.push_back(item);
  };
  if (menu) {
    for (const auto& p : menu->popups()) {
      // The popup's header entry; its items follow until the empty end entry.
      push(p->label(), FL_SUBMENU | (p->isEnabled() ? 0 : FL_MENU_INACTIVE), p.get());
      for (const auto& it : p->items()) {
        if (it->isSeparator()) {
          // A separator adds a divider under the entry before it; directly after the popup header
          // it adds nothing.
          if (!impl->items.empty() && impl->itemOf.back() != p.get())
            impl->items.back().flags |= FL_MENU_DIVIDER;
          continue;
        }
        int flags = (it->isCheckable() ? FL_MENU_TOGGLE : 0) | (it->checked() ? FL_MENU_VALUE : 0) |
                    (it->isEnabled() ? 0 : FL_MENU_INACTIVE);
        push(it->label(), flags, it.get());
      }
      push("", 0, nullptr); // end of the popup
    }
  }
  push("", 0, nullptr); // end of the bar
  impl->items.back().text = nullptr;
  // Entries with no item get null text, which FLTK reads as the end of a submenu or of the bar.
  for (std::size_t i = 0; i < impl->items.size(); ++i)
    if (!impl->itemOf[i]) impl->items[i].text = nullptr;
  // The bar uses the vector's storage, so items must not reallocate while it is in use; SyncBar
  // therefore edits entries in place.
  impl->bar->menu(impl->items.data());
}

// Brings marks and states into the existing array without moving it (the
// toolkit may hold a pointer to the picked entry).
void SyncBar(AppImpl* impl) {
  for (std::size_t i = 0; i < impl->items.size(); ++i) {
    VMenuItem* it = impl->itemOf[i];
    if (!it) continue;
    Fl_Menu_Item& m = impl->items[i];
    // Only checkable items carry a mark; the enabled state is synced for every entry, popup
    // headers included.
    if (it->isCheckable()) {
      if (it->checked())
        m.flags |= FL_MENU_VALUE;
      else
        m.flags &= ~FL_MENU_VALUE;
    }
    if (it->isEnabled())
      m.flags &= ~FL_MENU_INACTIVE;
    else
      m.flags |= FL_MENU_INACTIVE;
  }
  impl->bar->redraw();
}

} // namespace

void VAppView::addMenu(VMenu* menu) {
  auto* impl = static_cast<AppImpl*>(this->impl());
  // The previous menu loses its hooks so it no longer rebuilds or syncs this bar.
  if (menu_) {
    menu_->setChanged(nullptr);
    menu_->setGone(nullptr);
  }
  menu_ = menu;
  // The bar is created on the first call, as wide as the window's group and 25 pixels high.
  if (!impl->bar) {
    Fl_Group* g = impl->group();
    impl->bar = new Fl_Menu_Bar(0, 0, g->w(), kMenuBarHeight);
    g->add(impl->bar);
  }
  BuildBar(impl, menu);
  if (!menu) return;
  menu->setChanged([impl] { SyncBar(impl); });
  // A menu that goes away empties the bar and forgets itself.
  menu->setGone([this, impl] {
    menu_ = nullptr;
    BuildBar(impl, nullptr);
  });
}

void VAppView::removeMenu(VMenu* menu) {
  auto* impl = static_cast<AppImpl*>(this->impl());
  // Only the current menu can be removed; any other pointer, or a view without a bar, is ignored.
  if (!menu || menu != menu_ || !impl->bar) return;
  menu_->setChanged(nullptr);
  menu_->setGone(nullptr);
  menu_ = nullptr;
  BuildBar(impl, nullptr);
}
