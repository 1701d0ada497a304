/*
 * Wraps FLTK widgets as the program's controls: plain, toggle, check and round buttons, an edit
 * line, a text box, a list box, a combo box, a scroll bar and a text display. Each constructor
 * builds its toolkit widget and hands it to attach() inside a VImpl, which Make() builds for every
 * control but the text display. Each constructor then hides the widget when the style asks.
 * Toolkit callbacks carry the owning control as their data pointer. They run the control's
 * clicked() or user* method inside VGuard, which then calls the handler the program installed, if
 * there is one. Accessors reach the widget through Widget<>, which casts impl()->w back to the
 * type the constructor made.
 */
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Toggle_Button.H>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "views/fltkimpl.h"
#include "views/vwindow.h"

namespace {

// Buttons: every user click goes to the owner's clicked(), whose most
// derived override runs.
template <class Base> class FlClick : public Base {
public:
  // The owner is the callback's data, so Clicked reaches the control directly; FL_WHEN_RELEASE
  // fires once when the button is let go, not while it is held.
  FlClick(VButton* owner) : Base(0, 0, 1, 1), owner_(owner) {
    this->callback(Clicked, owner);
    this->when(FL_WHEN_RELEASE);
  }
  // With an up picture set, the toolkit's own look is replaced: the widget is filled with its
  // colour and the picture is centred, clipped to the widget. The down picture shows while the
  // value is set or setStartSequence asked for it, and the up picture stands in when there is no
  // down picture.
  void draw() override {
    if (pictures.up) {
      bool down = this->value() || pressedPicture;
      const Fl_Pixmap* p = down && pictures.down ? pictures.down.get() : pictures.up.get();
      fl_push_clip(this->x(), this->y(), this->w(), this->h());
      fl_color(this->color());
      fl_rectf(this->x(), this->y(), this->w(), this->h());
      // Centring example: a 40-wide button with a 24-wide picture draws it at x() + 8.
      const_cast<Fl_Pixmap*>(p)->draw(this->x() + (this->w() - p->w()) / 2,
                                      this->y() + (this->h() - p->h()) / 2);
      fl_pop_clip();
      return;
    }
    Base::draw();
  }
  VButtonPictures pictures;
  bool pressedPicture = false;

private:
  // VGuard wraps the call under the name "clicked".
  static void Clicked(Fl_Widget*, void* data) {
    auto* b = static_cast<VButton*>(data);
    VGuard("clicked", [b] { b->clicked(); });
  }
  VButton* owner_;
};

// Every accessor relies on the constructor having made a widget of type W or a subclass; the cast
// is not checked.
template <class W> W* Widget(const VWindow* w) { return static_cast<W*>(w->impl()->w); }

// The label is kept in the VImpl as well as copied into the widget, so label() and text() return
// it as given; an empty label leaves the widget's label unset.
VImpl* Make(Fl_Widget* w, const std::string& label = "") {
  VImpl* impl = new VImpl;
  impl->w = w;
  impl->label = label;
  if (!label.empty()) w->copy_label(label.c_str());
  return impl;
}

// Must run after attach(), since it needs impl()->w; only the kVHidden bit of style matters here.
void Hide(VWindow* w, int style) {
  if (style & kVHidden) w->impl()->w->hide();
}

} // namespace

// ---- Buttons ----

VButton::VButton(const VFrame& frame, VWindow* parent, const std::string& label, int style)
    : VControl(parent) {
  attach(Make(new FlClick<Fl_Button>(this), label), frame);
  Hide(this, style);
}
const VClass& VButton::theClass() {
  static const VClass c("VButton", &VControl::theClass());
  return c;
}
const VClass& VButton::iam() const { return theClass(); }
void VButton::clicked() {
  if (onClick_) onClick_(this);
}
// Any nonzero on shows the button pressed, and the value also picks the down picture in
// FlClick::draw.
void VButton::hilite(int on) {
  auto* b = Widget<Fl_Button>(this);
  b->value(on ? 1 : 0);
  b->redraw();
}
int VButton::isHilited() const { return Widget<Fl_Button>(this)->value(); }
// The pictures live on the FlClick widget; when the up picture comes back empty, draw() keeps the
// toolkit's own look.
void VButton::setImages(const std::string& up, const std::string& down) {
  auto* b = static_cast<FlClick<Fl_Button>*>(impl()->w);
  b->pictures.up = vimpl::FindPicture(up);
  b->pictures.down = vimpl::FindPicture(down);
  b->redraw();
}
// Nonzero forces the down picture whatever the button's value; it has no effect without an up
// picture.
void VButton::setStartSequence(int pressed) {
  auto* b = static_cast<FlClick<Fl_Button>*>(impl()->w);
  b->pressedPicture = pressed != 0;
  b->redraw();
}
// Stored in the VImpl so that label() returns it without asking the widget.
void VButton::setLabel(const std::string& label) {
  impl()->label = label;
  impl()->w->copy_label(label.c_str());
}
std::string VButton::label() const { return impl()->label; }

VToggleButton::VToggleButton(const VFrame& frame, VWindow* parent, const std::string& label, int style)
    : VButton(parent) {
  // Same click path as VButton, but the toolkit flips the value on each release, and getState()
  // reads that value.
  attach(Make(new FlClick<Fl_Toggle_Button>(this), label), frame);
  Hide(this, style);
}
const VClass& VToggleButton::theClass() {
  static const VClass c("VToggleButton", &VButton::theClass());
  return c;
}
const VClass& VToggleButton::iam() const { return theClass(); }
// Sets the state from the program; the clicked() path runs only for a user release.
void VToggleButton::setState(int on) {
  auto* b = Widget<Fl_Button>(this);
  b->value(on ? 1 : 0);
  b->redraw();
}
int VToggleButton::getState() const { return Widget<Fl_Button>(this)->value(); }

VCheckBox::VCheckBox(const VFrame& frame, VWindow* parent, const std::string& label, int style)
    : VToggleButton(parent) {
  auto* b = new FlClick<Fl_Check_Button>(this);
  // FL_TOGGLE_BUTTON makes each click flip the check mark, and getState() reads that value.
  b->type(FL_TOGGLE_BUTTON);
  attach(Make(b, label), frame);
  Hide(this, style);
}
const VClass& VCheckBox::theClass() {
  static const VClass c("VCheckBox", &VToggleButton::theClass());
  return c;
}
const VClass& VCheckBox::iam() const { return theClass(); }

VRadioButton::VRadioButton(const VFrame& frame, VWindow* parent, const std::string& label, int style)
    : VToggleButton(parent) {
  auto* b = new FlClick<Fl_Round_Button>(this);
  b->type(FL_TOGGLE_BUTTON); // partners are cleared by the program, not here
  attach(Make(b, label), frame);
  Hide(this, style);
}
const VClass& VRadioButton::theClass() {
  static const VClass c("VRadioButton", &VToggleButton::theClass());
  return c;
}
const VClass& VRadioButton::iam() const { return theClass(); }

// ---- Edit line ----

namespace {

class FlEdit : public Fl_Input {
public:
  // FL_WHEN_CHANGED calls Changed on every edit event; userChanged then drops the calls that
  // changed nothing.
  FlEdit(VEditLine* owner) : Fl_Input(0, 0, 1, 1), owner_(owner) {
    callback(Changed, owner);
    when(FL_WHEN_CHANGED);
  }
  // Enter is taken only when the owner has an Enter handler; otherwise returning 0 passes the key
  // on to the enclosing window.
  int handle(int event) override {
    if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      if (owner_->hasEnterHandler()) {
        VGuard("entered", [this] { owner_->userEnter(); });
        return 1;
      }
      return 0; // the dialog's Enter
    }
    return Fl_Input::handle(event);
  }

private:
  static void Changed(Fl_Widget*, void* data) {
    auto* e = static_cast<VEditLine*>(data);
    VGuard("edit changed", [e] { e->userChanged(); });
  }
  VEditLine* owner_;
};

} // namespace

VEditLine::VEditLine(const VFrame& frame, VWindow* parent, int style) : VControl(parent) {
  attach(Make(new FlEdit(this)), frame);
  Hide(this, style);
}
const VClass& VEditLine::theClass() {
  static const VClass c("VEditLine", &VControl::theClass());
  return c;
}
const VClass& VEditLine::iam() const { return theClass(); }
void VEditLine::setText(const std::string& text) {
  auto* in = Widget<Fl_Input>(this);
  // The text is cut to the widget's maximum size before it is set: a limit of 5 stores "abcde"
  // from "abcdefgh".
  std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(in->maximum_size()));
  in->value(text.c_str(), static_cast<int>(n));
  // Recording the new text as last_ keeps userChanged from reporting a change that the program
  // made itself.
  last_ = this->text();
}
std::string VEditLine::text() const {
  auto* in = Widget<Fl_Input>(this);
  // Built from value() and size(), so the whole text comes back even if it holds a NUL.
  return std::string(in->value(), static_cast<std::size_t>(in->size()));
}
void VEditLine::setMaxLength(int n) {
  auto* in = Widget<Fl_Input>(this);
  // A negative limit becomes 0.
  in->maximum_size(std::max(n, 0));
  // Shortening the current text goes through setText, so last_ follows and no change is reported.
  if (in->size() > in->maximum_size())
    setText(text().substr(0, static_cast<std::size_t>(in->maximum_size())));
}
int VEditLine::maxLength() const { return Widget<Fl_Input>(this)->maximum_size(); }
void VEditLine::align(int how) {
  // The toolkit's line edits left-aligned text only; the label follows.
  auto* in = Widget<Fl_Input>(this);
  // 1 centres, 2 right-aligns, and any other value left-aligns.
  in->align(how == 1 ? FL_ALIGN_CENTER : how == 2 ? FL_ALIGN_RIGHT : FL_ALIGN_LEFT);
}
void VEditLine::userChanged() {
  // The toolkit reports refused keys too; only a new text is a change.
  std::string now = text();
  if (now == last_) return;
  last_ = now;
  // changed_ is only set here, never cleared, so it stays 1 even after the text returns to its old
  // value.
  changed_ = 1;
  if (onChange_) onChange_(this);
}
void VEditLine::userEnter() {
  if (onEnter_) onEnter_(this);
}

// ---- Text box ----

VTextBox::VTextBox(const VFrame& frame, VWindow* parent, const std::string& text, int style)
    : VControl(parent) {
  // The text is the box's label, drawn from the left inside the box, wrapped and clipped to it.
  auto* b = new Fl_Box(0, 0, 1, 1);
  b->box(FL_FLAT_BOX);
  b->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP | FL_ALIGN_WRAP);
  attach(Make(b, text), frame);
  // The fill colour comes from background() once the box is attached.
  b->color(vimpl::ToFl(background()));
  Hide(this, style);
}
const VClass& VTextBox::theClass() {
  static const VClass c("VTextBox", &VControl::theClass());
  return c;
}
const VClass& VTextBox::iam() const { return theClass(); }
// Stored in the VImpl so text() returns the exact string; the redraw shows it at once.
void VTextBox::setText(const std::string& text) {
  impl()->label = text;
  impl()->w->copy_label(text.c_str());
  impl()->w->redraw();
}
std::string VTextBox::text() const { return impl()->label; }
void VTextBox::setTextColor(const VColor& c) {
  impl()->w->labelcolor(vimpl::ToFl(c));
  impl()->w->redraw();
}
void VTextBox::setBackColor(const VColor& c) {
  impl()->w->color(vimpl::ToFl(c));
  impl()->w->redraw();
}

// ---- List box ----

namespace {

class FlList : public Fl_Hold_Browser {
public:
  // FL_WHEN_NOT_CHANGED also fires Picked when the selected row is clicked again, which a
  // double-click on the same row needs.
  FlList(VListBox* owner) : Fl_Hold_Browser(0, 0, 1, 1) {
    callback(Picked, owner);
    when(FL_WHEN_CHANGED | FL_WHEN_NOT_CHANGED);
    format_char(0); // rows are plain text, '@' included
  }

private:
  static void Picked(Fl_Widget*, void* data) {
    auto* l = static_cast<VListBox*>(data);
    // A double-click is seen on the release of the second click, when event_clicks() is nonzero.
    bool dbl = Fl::event_clicks() != 0 && Fl::event() == FL_RELEASE;
    VGuard("list select", [l, dbl] { l->userSelect(dbl); });
  }
};

} // namespace

VListBox::VListBox(const VFrame& frame, VWindow* parent, int style) : VControl(parent) {
  attach(Make(new FlList(this)), frame);
  Hide(this, style);
}
const VClass& VListBox::theClass() {
  static const VClass c("VListBox", &VControl::theClass());
  return c;
}
const VClass& VListBox::iam() const { return theClass(); }
void VListBox::clear() { Widget<Fl_Hold_Browser>(this)->clear(); }
// The toolkit counts rows from 1; this returns the new row's 0-based index, so the first append
// returns 0.
int VListBox::append(const std::string& text) {
  auto* b = Widget<Fl_Hold_Browser>(this);
  b->add(text.c_str());
  return b->size() - 1;
}
int VListBox::count() const { return Widget<Fl_Hold_Browser>(this)->size(); }
std::string VListBox::rowText(int row) const {
  auto* b = Widget<Fl_Hold_Browser>(this);
  if (row < 0 || row >= b->size()) return std::string();
  const char* t = b->text(row + 1);
  return t ? t : "";
}
// Any row out of range, -1 included, clears the selection.
void VListBox::select(int row) {
  auto* b = Widget<Fl_Hold_Browser>(this);
  if (row < 0 || row >= b->size())
    b->deselect();
  else
    b->select(row + 1);
}
// The toolkit's value 0 means nothing is selected, and it comes back here as -1.
int VListBox::selected() const { return Widget<Fl_Hold_Browser>(this)->value() - 1; }
void VListBox::userSelect(bool doubleClick) {
  // A pick that leaves no row selected is ignored. A double-click goes only to onDouble_ when that
  // is set, and otherwise to onSelect_ like a single click.
  if (selected() < 0) return;
  if (doubleClick && onDouble_)
    onDouble_(this);
  else if (onSelect_)
    onSelect_(this);
}

// ---- Combo box ----

namespace {
// The rows are held here and shown through a menu array of our own: the
// toolkit's add() merges rows of the same text and reads "/" and "_" in
// them, and its replace() leaves labels it frees twice when cleared.
class FlCombo : public Fl_Choice {
public:
  FlCombo(VComboBox* owner) : Fl_Choice(0, 0, 1, 1) { callback(Picked, owner); }
  // The menu is detached before items_ and labels_ are destroyed, so the widget keeps no pointer
  // into them.
  ~FlCombo() override { menu(nullptr); }

  // Each label lives in its own heap string, so the c_str() pointers stored in items_ stay valid
  // when labels_ grows. items_ is rebuilt with one extra zeroed item that ends the menu.
  int Append(std::string label) {
    int row = Fl_Choice::value();
    labels_.push_back(std::make_unique<std::string>(std::move(label)));
    items_.assign(labels_.size() + 1, Fl_Menu_Item{});
    for (size_t i = 0; i < labels_.size(); ++i) items_[i].text = labels_[i]->c_str();
    menu(items_.data()); // selects the first row
    // The prior choice is restored: with rows a and b and b chosen (1), appending c leaves row 1
    // chosen; with none chosen (-1), the choice stays empty.
    if (row >= 0)
      Fl_Choice::value(row);
    else
      Fl_Choice::value(static_cast<const Fl_Menu_Item*>(nullptr));
    return static_cast<int>(labels_.size()) - 1;
  }
  // The menu is detached first, for the same reason as in the destructor.
  void Clear() {
    menu(nullptr);
    labels_.clear();
    items_.clear();
  }

private:
  std::vector<std::unique_ptr<std::string>> labels_;
  std::vector<Fl_Menu_Item> items_;

  static void Picked(Fl_Widget*, void* data) {
    auto* c = static_cast<VComboBox*>(data);
    VGuard("combo select", [c] { c->userSelect(); });
  }
};
} // namespace

VComboBox::VComboBox(const VFrame& frame, VWindow* parent, int style) : VControl(parent) {
  attach(Make(new FlCombo(this)), frame);
  Hide(this, style);
}
const VClass& VComboBox::theClass() {
  static const VClass c("VComboBox", &VControl::theClass());
  return c;
}
const VClass& VComboBox::iam() const { return theClass(); }
void VComboBox::clear() { static_cast<FlCombo*>(Widget<Fl_Choice>(this))->Clear(); }
namespace {

// The toolkit draws a menu label's "&" as the mark of a shortcut and shows
// "&&" as one "&"; nothing else in a label of the menu array is special.
std::string ComboLabel(const std::string& text) {
  std::string out;
  // Each "&" is doubled so it shows literally: "R&D" becomes "R&&D".
  for (char ch : text) {
    if (ch == '&') out += '&';
    out += ch;
  }
  return out;
}

// Undoes ComboLabel, so "R&&D" reads back as "R&D"; a null label gives an empty string.
std::string ComboText(const char* label) {
  std::string out;
  for (const char* p = label; p && *p; ++p) {
    if (p[0] == '&' && p[1] == '&') ++p;
    out += *p;
  }
  return out;
}

} // namespace

int VComboBox::append(const std::string& text) {
  // The label is escaped before it reaches the menu; the return value is FlCombo's 0-based row.
  return static_cast<FlCombo*>(Widget<Fl_Choice>(this))->Append(ComboLabel(text));
}
int VComboBox::count() const {
  auto* c = Widget<Fl_Choice>(this);
  // The toolkit's size counts the item that ends the menu, so three rows report 4; an empty menu
  // reports 0.
  return c->size() > 0 ? c->size() - 1 : 0;
}
void VComboBox::select(int row) {
  auto* c = Widget<Fl_Choice>(this);
  // Rows out of range are ignored and leave the choice as it was, unlike VListBox::select.
  if (row >= 0 && row < count()) c->value(row);
}
// Returns -1 when nothing is chosen, as after the first append to an empty box.
int VComboBox::selected() const { return Widget<Fl_Choice>(this)->value(); }
std::string VComboBox::selectedText() const {
  auto* c = Widget<Fl_Choice>(this);
  // Reads the chosen item's label and undoes the doubling of "&".
  const Fl_Menu_Item* m = c->mvalue();
  return m && m->label() ? ComboText(m->label()) : "";
}
void VComboBox::userSelect() {
  if (onSelect_) onSelect_(this);
}

// ---- Scroll bar ----

namespace {

class FlScroll : public Fl_Scrollbar {
public:
  FlScroll(VScrollBar* owner) : Fl_Scrollbar(0, 0, 1, 1), owner_(owner) {
    callback(Changed, owner);
    when(FL_WHEN_CHANGED);
  }
  int handle(int event) override {
    // Coordinates are made relative to the widget before the owner sees them. A press in the
    // trough is handled here, and the drag and release that follow are kept from the toolkit;
    // other presses go to the toolkit.
    int ex = Fl::event_x() - x(), ey = Fl::event_y() - y();
    if (event == FL_PUSH) {
      // mouseDn reaches the owner before the trough check, on every press.
      VGuard("mouseDn", [&] { owner_->mouseDn(ex, ey); });
      int page = Trough(ex, ey);
      if (page) {
        // A click into the trough moves by the page step once.
        int v = static_cast<int>(value()) + page * owner_->pageStep();
        int lo = owner_->lo(), hi = owner_->hi();
        // Clamped to the bounds in either order: with lo 0, hi 100, a page step of 10 and value
        // 95, a click after the thumb gives 105, which is cut to 100.
        v = std::max(std::min(lo, hi), std::min(std::max(lo, hi), v));
        if (v != static_cast<int>(value())) {
          value(v);
          // userChange runs only when the value actually moved.
          VGuard("scroll change", [this] { owner_->userChange(); });
        }
        troughPress_ = true;
        return 1;
      }
    }
    // The release that ends a trough press reports mouseUp and stops here.
    if (event == FL_RELEASE && troughPress_) {
      troughPress_ = false;
      VGuard("mouseUp", [&] { owner_->mouseUp(ex, ey); });
      return 1;
    }
    if ((event == FL_DRAG) && troughPress_) return 1;
    int r = Fl_Scrollbar::handle(event);
    // Releases that the toolkit handled also report mouseUp.
    if (event == FL_RELEASE) VGuard("mouseUp", [&] { owner_->mouseUp(ex, ey); });
    return r;
  }

private:
  // -1 or +1 for a press in the trough before or after the thumb, else 0.
  int Trough(int ex, int ey) const {
    // Geometry along the bar: each end holds an arrow one thickness long. The thumb takes
    // slider_size() of the track, but no less than half the thickness and no less than 4. It is
    // placed by the value's fraction of the range. Example: height 200, width 16, slider_size 0.25
    // and a value halfway give a track of 168, a thumb of 42 and a start of 16 + 63 = 79, so a
    // press at 50 returns -1.
    bool horiz = horizontal();
    int len = horiz ? w() : h(), thick = horiz ? h() : w();
    int pos = horiz ? ex : ey;
    // A bar shorter than three thicknesses has no trough to click.
    if (len < 3 * thick) return 0;
    int track = len - 2 * thick;
    int s = std::max(static_cast<int>(slider_size() * track + 0.5), thick / 2 > 4 ? thick / 2 : 4);
    if (s > track) s = track;
    double range = maximum() - minimum();
    double frac = range != 0 ? (value() - minimum()) / range : 0;
    frac = std::max(0.0, std::min(1.0, frac));
    int start = thick + static_cast<int>(frac * (track - s) + 0.5);
    if (pos < thick || pos >= len - thick) return 0; // arrows
    // The sign moves the value toward the pressed side, whichever way the bounds run.
    if (pos < start) return maximum() >= minimum() ? -1 : 1;
    if (pos >= start + s) return maximum() >= minimum() ? 1 : -1;
    return 0;
  }
  static void Changed(Fl_Widget*, void* data) {
    auto* s = static_cast<VScrollBar*>(data);
    VGuard("scroll change", [s] { s->userChange(); });
  }
  VScrollBar* owner_;
  bool troughPress_ = false;
};

} // namespace

VScrollBar::VScrollBar(const VFrame& frame, VWindow* parent, bool vertical, int style) : VControl(parent) {
  auto* s = new FlScroll(this);
  s->type(vertical ? FL_VERTICAL : FL_HORIZONTAL);
  attach(Make(s), frame);
  // Pushes the stored defaults into the new widget so that it matches lo_, hi_, line_ and page_.
  setValues(lo_, hi_, line_, page_);
  Hide(this, style);
}
const VClass& VScrollBar::theClass() {
  static const VClass c("VScrollBar", &VControl::theClass());
  return c;
}
const VClass& VScrollBar::iam() const { return theClass(); }
void VScrollBar::setValues(int lo, int hi, int line, int page) {
  lo_ = lo;
  hi_ = hi;
  line_ = line;
  page_ = page;
  auto* s = Widget<Fl_Scrollbar>(this);
  // The current value is kept and clamped into the new bounds below.
  double value = s->value();
  s->bounds(lo, hi);
  s->linesize(std::max(line, 1));
  double span = static_cast<double>(std::abs(hi - lo)) + std::max(page, 1);
  // The thumb shows page out of range plus page, kept between 0.08 and 1: lo 0, hi 90 and page 10
  // give 0.1, while hi 1000 gives 0.0099, shown as 0.08.
  s->slider_size(std::max(0.08, std::min(1.0, std::max(page, 1) / span)));
  s->value(s->clamp(value));
  s->redraw();
}
void VScrollBar::setPos(int pos) {
  auto* s = Widget<Fl_Scrollbar>(this);
  // Clamped to the bounds; userChange is not called.
  s->value(s->clamp(pos));
}
// The toolkit's double value is truncated.
int VScrollBar::getPos() const { return static_cast<int>(Widget<Fl_Scrollbar>(this)->value()); }
void VScrollBar::setTracking(bool on) {
  tracking_ = on;
  // When on, the change callback fires during a drag; when off, only on release.
  Widget<Fl_Scrollbar>(this)->when(on ? FL_WHEN_CHANGED : FL_WHEN_RELEASE);
}
void VScrollBar::userChange() {
  if (onChange_) onChange_(this);
}

// ---- Text editor ----

namespace {
// Adds the text buffer, which is made and freed apart from the display widget.
struct EditorImpl : VImpl {
  Fl_Text_Buffer* buffer = nullptr;
};
} // namespace

VTextEditor::VTextEditor(const VFrame& frame, VWindow* parent, int style) : VControl(parent) {
  auto* impl = new EditorImpl;
  impl->buffer = new Fl_Text_Buffer;
  // The buffer is attached to a display widget that shows its text in a 12-point monospace font.
  auto* d = new Fl_Text_Display(0, 0, 1, 1);
  d->buffer(impl->buffer);
  d->textfont(FL_COURIER);
  d->textsize(12);
  // The widget is set on the VImpl directly instead of through Make, and has no label.
  impl->w = d;
  attach(impl, frame);
  Hide(this, style);
}
VTextEditor::~VTextEditor() {
  auto* impl = static_cast<EditorImpl*>(this->impl());
  if (impl && impl->w) {
    // The display must let go of the buffer before either goes.
    static_cast<Fl_Text_Display*>(impl->w)->buffer(nullptr);
    // While the parent is being torn down the widget is not deleted here. Otherwise it is first
    // taken out of its group, so the group keeps no stale child.
    if (!parentDying()) {
      if (Fl_Group* g = impl->w->parent()) g->remove(impl->w);
      delete impl->w;
    }
    impl->w = nullptr;
  }
  // The buffer goes last, after the display has let go of it.
  delete impl->buffer;
  impl->buffer = nullptr;
}
const VClass& VTextEditor::theClass() {
  static const VClass c("VTextEditor", &VControl::theClass());
  return c;
}
const VClass& VTextEditor::iam() const { return theClass(); }
void VTextEditor::setText(const std::string& text) {
  static_cast<EditorImpl*>(impl())->buffer->text(text.c_str());
}
std::string VTextEditor::text() const {
  // The buffer returns a malloc'd copy, which is freed once it has been copied into the string.
  char* t = static_cast<EditorImpl*>(impl())->buffer->text();
  std::string s = t ? t : "";
  free(t);
  return s;
}
// Clears any selection, puts the insert position at the end and scrolls it into view.
void VTextEditor::selectEnd() {
  auto* impl = static_cast<EditorImpl*>(this->impl());
  auto* d = static_cast<Fl_Text_Display*>(impl->w);
  int len = impl->buffer->length();
  impl->buffer->unselect();
  d->insert_position(len);
  d->show_insert_position();
}
