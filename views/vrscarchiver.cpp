/*
 * Opens resource files through a per-path cache of parsed results and builds dialogs, menus and
 * bitmaps from them into objects the caller supplies. open stats the file and parses it again only
 * when its size or modification time changed, sharing the parsed File among archivers; a failure
 * is cached too, with its message. getObject checks the target's class and then builds: dialogs
 * get their frame, title and controls, menus are rebuilt popup by popup, and bitmaps receive their
 * XPM rows. While getObject runs, a Building scope exposes the open file to FindPicture, so
 * pictures can be looked up by name.
 */
#include "views/vrscarchiver.h"

#include <FL/Fl_Pixmap.H>

#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <sys/stat.h>

#include "twClib/debug.h"
#include "views/fltkimpl.h"
#include "views/vdraw.h"
#include "views/vmenu.h"
#include "views/vrf.h"
#include "views/vwindow.h"

namespace {

struct Cached {
  // -1 matches no real file size, so a new entry is always read on its first open.
  off_t size = -1;
  time_t mtime = 0;
  long mtimeNs = 0;
  std::shared_ptr<const vrf::File> file; // null: the file has an error
  std::string error;
};

// A function-local static, so the map exists before its first use.
std::map<std::string, Cached>& Cache() {
  static std::map<std::string, Cached> cache;
  return cache;
}

// The file whose objects are being built (bitmap buttons find their
// pictures in it).
const vrf::File* building = nullptr;

// Restores the previous value on exit, so nested builds and early returns leave building as it
// was.
struct Building {
  explicit Building(const vrf::File* f) : saved(building) { building = f; }
  ~Building() { building = saved; }
  const vrf::File* saved;
};

// 64 << 20 bytes is 64 MiB.
constexpr off_t kMaxFile = 64L << 20;

void Log(const std::string& text) { DebugPrintAt("rscarchiver", __LINE__, "%s", text.c_str()); }

} // namespace

// Returns null when FLTK makes no picture of positive size from the rows; the row array ends with
// a null pointer.
std::unique_ptr<Fl_Pixmap> vimpl::MakePicture(const std::vector<std::string>& xpm) {
  std::vector<const char*> rows;
  rows.reserve(xpm.size() + 1);
  for (const auto& r : xpm) rows.push_back(r.c_str());
  rows.push_back(nullptr);
  Fl_Pixmap temp(rows.data());
  if (temp.w() <= 0 || temp.h() <= 0) return nullptr;
  // The copy owns its rows; temp only borrowed ours.
  return std::unique_ptr<Fl_Pixmap>(static_cast<Fl_Pixmap*>(temp.copy()));
}

// Finds pictures only while getObject builds from a file; outside that, or for an unknown name, it
// returns null.
std::unique_ptr<Fl_Pixmap> vimpl::FindPicture(const std::string& name) {
  if (!building) return nullptr;
  auto it = building->bitmaps.find(name);
  if (it == building->bitmaps.end()) return nullptr;
  return MakePicture(it->second.xpm);
}

VRscArchiver::VRscArchiver() = default;
VRscArchiver::~VRscArchiver() = default;

void VRscArchiver::FlushCache() { Cache().clear(); }

int VRscArchiver::open(const std::string& path) {
  // Closes first, so a failed open leaves the archiver with no file.
  close();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = path + ": cannot be read";
    return 0;
  }
  Cached& c = Cache()[path];
  // Nanoseconds are compared too, so an edit within the same second that keeps the size is still
  // noticed.
  if (c.size != st.st_size || c.mtime != st.st_mtim.tv_sec || c.mtimeNs != st.st_mtim.tv_nsec) {
    // Resets the entry, dropping an earlier File or error before reading again.
    c = Cached();
    c.size = st.st_size;
    c.mtime = st.st_mtim.tv_sec;
    c.mtimeNs = st.st_mtim.tv_nsec;
    if (st.st_size > kMaxFile) {
      c.error = path + ":1: file larger than 64 MiB";
    } else {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      // A read that stopped at end of file is fine; any other stream failure is reported.
      if (!in && !in.eof()) {
        c.error = path + ": cannot be read";
      } else {
        auto file = std::make_shared<vrf::File>();
        vrf::Error err;
        if (vrf::Parse(text.str(), *file, err))
          c.file = file;
        else
          c.error = path + ":" + std::to_string(err.line) + ": " + err.reason;
      }
    }
    // Logged only when read anew; later opens of an unchanged bad file return the cached error
    // without logging.
    if (!c.file) Log(c.error);
  }
  if (!c.file) {
    error_ = c.error;
    return 0;
  }
  // The archiver shares ownership of the cached File, so FlushCache leaves an open archiver's file
  // alive.
  file_ = c.file;
  path_ = path;
  error_.clear();
  return 1;
}

void VRscArchiver::close() {
  file_.reset();
  path_.clear();
}

namespace {

// The control kinds the layer builds itself; any other kind must be a class
// the program registered.
enum class Builtin {
  kNone,
  kButton,
  kToggleButton,
  kRadioButton,
  kCheckBox,
  kEditLine,
  kTextBox,
  kListBox,
  kComboBox,
  kScrollBar,
  kTextEditor,
  kView,
  kPlaceholder
};

// Several keywords may map to one kind: bitmapbutton builds the same button as button.
const struct {
  std::string_view keyword;
  Builtin kind;
} kBuiltins[] = {
    {"button", Builtin::kButton},
    {"bitmapbutton", Builtin::kButton},
    {"togglebutton", Builtin::kToggleButton},
    {"radiobutton", Builtin::kRadioButton},
    {"checkbox", Builtin::kCheckBox},
    {"editline", Builtin::kEditLine},
    {"textbox", Builtin::kTextBox},
    {"listbox", Builtin::kListBox},
    {"combobox", Builtin::kComboBox},
    {"scrollbar", Builtin::kScrollBar},
    {"texteditor", Builtin::kTextEditor},
    {"view", Builtin::kView},
    {"placeholder", Builtin::kPlaceholder},
};

// A linear search over the table; a keyword listed here wins over a registered class of the same
// name.
Builtin BuiltinOf(std::string_view kind) {
  for (const auto& b : kBuiltins)
    if (kind == b.keyword) return b.kind;
  return Builtin::kNone;
}

void Configure(VWindow* w, const vrf::Control& k);

VWindow* MakeControl(const vrf::Control& k, Builtin kind, VWindow* parent) {
  VFrame f(k.x, k.y, k.w, k.h);
  // Built-in kinds are hidden through the style, registered ones through show(false) after
  // creation.
  int style = k.hidden ? kVHidden : 0;
  VWindow* w = nullptr;
  // Built-in kinds are set up directly; registered classes through their
  // base classes below.
  switch (kind) {
  case Builtin::kButton: {
    auto* b = new VButton(f, parent, k.label, style);
    if (!k.upImage.empty()) b->setImages(k.upImage, k.downImage);
    w = b;
    break;
  }
  case Builtin::kToggleButton:
  case Builtin::kRadioButton:
  case Builtin::kCheckBox: {
    VToggleButton* t = kind == Builtin::kToggleButton ? new VToggleButton(f, parent, k.label, style)
                       : kind == Builtin::kRadioButton
                           ? static_cast<VToggleButton*>(new VRadioButton(f, parent, k.label, style))
                           : new VCheckBox(f, parent, k.label, style);
    // Built-in toggles change state only when checked is given; registered ones get setState with
    // checked either way.
    if (k.checked) t->setState(1);
    w = t;
    break;
  }
  case Builtin::kTextBox: {
    auto* t = new VTextBox(f, parent, k.label, style);
    if (k.hasFg) t->setTextColor(VColor(k.fg.r, k.fg.g, k.fg.b));
    w = t;
    break;
  }
  case Builtin::kTextEditor: {
    auto* t = new VTextEditor(f, parent, style);
    if (!k.label.empty()) t->setText(k.label);
    w = t;
    break;
  }
  case Builtin::kComboBox:
    w = new VComboBox(f, parent, style);
    break;
  case Builtin::kEditLine: {
    auto* e = new VEditLine(f, parent, style);
    if (k.maxlen >= 0) e->setMaxLength(k.maxlen);
    if (k.align >= 0) e->align(k.align);
    if (!k.label.empty()) e->setText(k.label);
    w = e;
    break;
  }
  case Builtin::kListBox:
    w = new VListBox(f, parent, style);
    break;
  case Builtin::kScrollBar:
    w = new VScrollBar(f, parent, k.orient == 'v', style);
    Configure(w, k);
    break;
  case Builtin::kView:
    w = new VView(f, parent, style);
    break;
  case Builtin::kPlaceholder:
    w = new VPlaceholder(f, parent, style);
    break;
  case Builtin::kNone:
    break;
  }
  bool builtIn = kind != Builtin::kNone;
  if (!builtIn) {
    // Reached only for registered kinds, which getObject has checked with VClass::Find; a factory
    // that returns null leaves the control out.
    w = VClass::FactoryOf(k.kind)(f, parent);
    if (!w) return nullptr;
    if (auto* b = dynamic_cast<VButton*>(w)) {
      if (!k.upImage.empty()) b->setImages(k.upImage, k.downImage);
      if (!k.label.empty()) b->setLabel(k.label);
    }
    if (auto* t = dynamic_cast<VToggleButton*>(w)) t->setState(k.checked);
    if (auto* e = dynamic_cast<VEditLine*>(w)) {
      if (k.maxlen >= 0) e->setMaxLength(k.maxlen);
      if (!k.label.empty()) e->setText(k.label);
    }
    Configure(w, k);
    if (k.hidden) w->show(false);
  }
  w->setName(k.name);
  if (k.disabled) w->enable(false);
  if (k.hasBg) {
    w->setBackground(VColor(k.bg.r, k.bg.g, k.bg.b));
    // Text boxes also get the colour through setBackColor.
    if (auto* t = dynamic_cast<VTextBox*>(w)) t->setBackColor(VColor(k.bg.r, k.bg.g, k.bg.b));
  }
  return w;
}

// Scroll-bar options, for the built-in kind and registered scroll bars.
void Configure(VWindow* w, const vrf::Control& k) {
  auto* s = dynamic_cast<VScrollBar*>(w);
  if (!s) return;
  // Without range or steps the scroll bar's current values are passed back, so setValues always
  // gets all four.
  int lo = k.hasRange ? k.lo : s->lo(), hi = k.hasRange ? k.hi : s->hi();
  int line = k.hasSteps ? k.lineStep : s->lineStep(), page = k.hasSteps ? k.pageStep : s->pageStep();
  s->setValues(lo, hi, line, page);
  // -1 leaves tracking as it is.
  if (k.tracking >= 0) s->setTracking(k.tracking == 1);
}

} // namespace

// Returns 1 on success, or 0 with error_ set. target must be of cls or derived from it, and the
// object's kind in the file must match the target's type.
int VRscArchiver::getObject(const std::string& name, VObject* target, const VClass& cls, VWindow* parent,
                            bool realize) {
  auto fail = [&](const std::string& why) {
    error_ = why;
    return 0;
  };
  if (!file_) return fail("no resource file open");
  if (!target || !target->iam().isA(cls)) return fail("target is not of class " + cls.name());
  auto kind = file_->kinds.find(name);
  if (kind == file_->kinds.end()) return fail(path_ + ": no object '" + name + "'");
  Building scope(file_.get());
  switch (kind->second) {
  case vrf::Kind::kDialog: {
    auto* dialog = dynamic_cast<VDialog*>(target);
    if (!dialog) return fail("'" + name + "' is a dialog");
    // A dialog that already has an implementation is refused, so a layout is never built twice
    // into it.
    if (dialog->impl()) return fail("the dialog for '" + name + "' has a layout already");
    const vrf::Dialog& d = file_->dialogs.at(name);
    // Every kind is checked before anything is built.
    std::vector<Builtin> kinds;
    kinds.reserve(d.controls.size());
    for (const auto& k : d.controls) {
      kinds.push_back(BuiltinOf(k.kind));
      if (kinds.back() == Builtin::kNone && !VClass::Find(k.kind)) {
        std::string why = path_ + ":" + std::to_string(k.line) + ": unknown control kind '" + k.kind + "'";
        Log(why);
        return fail(why);
      }
    }
    // Without at the dialog is centred on the screen: a 320-wide dialog on a 1920-pixel screen
    // gets x = (1920 - 320) / 2 = 800.
    VFrame frame(d.hasAt ? d.x : -1, d.hasAt ? d.y : -1, d.w, d.h);
    if (!d.hasAt) {
      frame.x = (Fl::w() - d.w) / 2;
      frame.y = (Fl::h() - d.h) / 2;
    }
    (void)realize;
    dialog->realize(frame, parent, d.title);
    dialog->setName(name);
    // Controls are made in file order with the dialog as parent; kinds[i] was found for
    // d.controls[i] above.
    for (std::size_t i = 0; i < d.controls.size(); ++i) MakeControl(d.controls[i], kinds[i], dialog);
    return 1;
  }
  case vrf::Kind::kMenu: {
    auto* menu = dynamic_cast<VMenu*>(target);
    if (!menu) return fail("'" + name + "' is a menu");
    // The menu is emptied first so a reload replaces its popups, and changed() is called once all
    // are added.
    menu->clear();
    for (const auto& p : file_->menus.at(name).popups) {
      VMenuItem* popup = menu->addPopup(std::make_unique<VMenuItem>(p.id, p.label, false));
      for (const auto& it : p.items)
        popup->add(std::make_unique<VMenuItem>(it.id, it.label, it.checkable, it.separator));
    }
    menu->changed();
    return 1;
  }
  case vrf::Kind::kBitmap: {
    auto* bitmap = dynamic_cast<VBitMap*>(target);
    if (!bitmap) return fail("'" + name + "' is a bitmap");
    const vrf::Bitmap& b = file_->bitmaps.at(name);
    std::vector<const char*> rows;
    for (const auto& r : b.xpm) rows.push_back(r.c_str());
    // The row pointers point into the cached File's strings, which stay alive while file_ holds
    // it.
    if (!bitmap->setXpm(rows.data(), static_cast<int>(rows.size())))
      return fail("bitmap '" + name + "' cannot be made");
    return 1;
  }
  }
  return 0;
}
