#include "views/vboxes.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/filename.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "twClib/debug.h"
#include "twClib/twstring.h"
#include "views/fltkimpl.h"
#include "views/vnotifier.h"
#include "views/vwindow.h"

namespace {

VModalHook::Hook& TheHook() {
  static VModalHook::Hook hook;
  return hook;
}

struct BoxResult {
  int value;
  Fl_Window* window;
};

void ButtonPicked(Fl_Widget* w, void* data) {
  auto* r = static_cast<BoxResult*>(w->window()->user_data());
  r->value = static_cast<int>(reinterpret_cast<intptr_t>(data));
  r->window->hide();
}

// Shows a modal box and returns the index of the button pressed, or cancel
// for Escape and the close request.
int RunBox(const VModalInfo& info, int deflt, int cancel, VWindow* owner, int icon) {
  DebugPrintAt("boxes", __LINE__, "%s box \"%s\": %s", info.kind.c_str(), info.title.c_str(),
               info.text.c_str());
  std::string unused;
  if (TheHook()) {
    int r = TheHook()(info, unused);
    if (r >= 0) return r;
  }
  if (!VNotifier::instance().isReady()) return cancel;
  // Inside a pulled-down menu's loop the box would get no input.
  VNotifier::instance().closeMenus();
  fl_font(FL_HELVETICA, 14);
  int tw = 0, th = 0;
  fl_measure(info.text.c_str(), tw, th);
  int bw = 90, bh = 28, gap = 10, iconW = 50;
  int n = static_cast<int>(info.buttons.size());
  int w = std::max(iconW + tw + 3 * gap, n * (bw + gap) + gap);
  w = std::min(std::max(w, 260), 1000);
  int textH = std::max(th, 40);
  int h = gap + textH + gap + bh + gap;
  int x = (Fl::w() - w) / 2, y = (Fl::h() - h) / 2;
  if (owner && owner->isShown()) {
    int ox, oy, ow, oh;
    owner->screenRect(ox, oy, ow, oh);
    x = std::max(0, std::min(Fl::w() - w, ox + (ow - w) / 2));
    y = std::max(0, std::min(Fl::h() - h, oy + (oh - h) / 2));
  }
  BoxResult result{cancel, nullptr};
  auto* win = new Fl_Double_Window(x, y, w, h);
  result.window = win;
  win->user_data(&result);
  win->copy_label(info.title.c_str());
  auto* iconBox = new Fl_Box(gap, gap, iconW - gap, 40);
  static const char* const icons[] = {"i", "!", "X", "?"};
  iconBox->label(icons[std::max(0, std::min(icon, 3))]);
  iconBox->box(FL_ROUND_UP_BOX);
  iconBox->labelfont(FL_TIMES_BOLD);
  iconBox->labelsize(26);
  auto* text = new Fl_Box(iconW + gap, gap, w - iconW - 2 * gap, textH);
  text->copy_label(info.text.c_str());
  text->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  vimpl::ModalState state;
  state.kind = info.kind;
  state.title = info.title;
  state.text = info.text;
  state.window = win;
  int bx = w - n * (bw + gap);
  for (int i = 0; i < n; ++i) {
    Fl_Button* b = i == deflt ? new Fl_Return_Button(bx + i * (bw + gap), h - gap - bh, bw, bh)
                              : new Fl_Button(bx + i * (bw + gap), h - gap - bh, bw, bh);
    b->copy_label(info.buttons[i].c_str());
    b->callback(ButtonPicked, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    state.buttons.emplace_back(info.buttons[i], b);
  }
  win->end();
  win->callback([](Fl_Widget* w, void*) { w->hide(); }); // Escape, close: the cancel answer
  win->set_modal();
  vimpl::ModalState* outer = vimpl::CurrentModal();
  vimpl::CurrentModal() = &state;
  win->show();
  vimpl::ApplyWaitCursor(win);
  // Bounded waits: a timer handler that closes the box would otherwise leave
  // the loop blocked until the next event.
  while (win->shown()) Fl::wait(0.1);
  vimpl::CurrentModal() = outer;
  delete win;
  return result.value;
}

} // namespace

void VModalHook::Set(Hook hook) { TheHook() = std::move(hook); }
const VModalHook::Hook& VModalHook::Get() { return TheHook(); }

VYesNo::VYesNo(const std::string& question, VWindow* owner, const std::string& title) {
  VModalInfo info{"yesno", title, question, {"Yes", "No"}};
  answer_ = RunBox(info, 0, 1, owner, 3) == 0;
}

VReport::VReport(const std::string& text, const std::string& title, VWindow* owner, int kind) {
  VModalInfo info{"report", title, text, {"OK"}};
  RunBox(info, 0, 0, owner, kind);
}

namespace {

// A pattern that matches regardless of case: letters become [xX].
std::string FoldCase(const std::string& pattern) {
  if (pattern == "*.*") return "*";
  std::string out;
  for (char c : pattern) {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      out += '[';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// The chooser's OK and Cancel buttons, found by their labels.
void FindButtons(Fl_Group* g, vimpl::ModalState& state) {
  for (int i = 0; i < g->children(); ++i) {
    Fl_Widget* c = g->child(i);
    if (c->label() && (std::string(c->label()) == fl_ok || std::string(c->label()) == fl_cancel) &&
        c->visible())
      state.buttons.emplace_back(c->label(), c);
    if (Fl_Group* sub = c->as_group()) FindButtons(sub, state);
  }
}

// The chooser's OK button and its name line's Enter go through here first:
// a name longer than the program takes gets a box and the chooser stays.
struct NameGuard {
  Fl_Callback* callback = nullptr;
  void* data = nullptr;
  Fl_Input* line = nullptr;
  bool enterOnly = false;
  std::string title;
  // Set on the name line of a chooser that opens files: a name typed there
  // must name something that exists.
  Fl_File_Chooser* mustExistIn = nullptr;
  // Set on the name line: what is typed there is anchored in this chooser.
  Fl_File_Chooser* chooser = nullptr;
};

// The toolkit's name line, left to itself, mangles what is typed into it
// once it is cleared: a name not starting at the root is made absolute
// against the working folder (and the cursor left where the rest then goes
// astray), and a name right under the root ("/", "/tm") takes it to the list
// of file systems, which empties the line and loses the slash, so that the
// rest of a full path is again taken against the working folder. Before the
// toolkit sees the line, a relative name is put in the folder shown, and the
// root is shown for a name right under it; the text and the cursor stay.
void AnchorTypedName(Fl_File_Chooser& chooser, Fl_Input& line) {
  const char* v = line.value();
  if (!v || !*v || *v == '~' || *v == '$') return; // empty, or the toolkit's own expansions
  const int key = Fl::event_key();
  const char* shown = chooser.directory();
  if (*v != '/') {
    if (!shown || !*shown) return; // the file systems are listed: no folder to go by
    std::string prefix = shown;
    if (prefix.back() != '/') prefix += '/';
    const int pos = line.position(), mark = line.mark(), n = static_cast<int>(prefix.size());
    line.value((prefix + v).c_str());
    line.position(pos + n, mark + n);
    return;
  }
  // The toolkit changes folders only for keys that add to the line.
  if (key == FL_Enter || key == FL_KP_Enter || key == FL_BackSpace || key == FL_Delete) return;
  if (std::strchr(v + 1, '/') || (shown && std::strcmp(shown, "/") == 0)) return;
  const std::string text = v;
  const int pos = line.position(), mark = line.mark();
  chooser.directory("/"); // sets the line to the folder shown
  line.value(text.c_str());
  line.position(pos, mark);
}

// Whether a name typed into the chooser names something that exists, as
// typed or in the chooser's folder.
bool TypedNameExists(Fl_File_Chooser& chooser, const char* typed) {
  char expanded[FL_PATH_MAX];
  fl_filename_expand(expanded, sizeof expanded, typed);
  if (access(expanded, F_OK) == 0) return true;
  const char* folder = chooser.directory();
  return expanded[0] != '/' && folder && access((std::string(folder) + "/" + expanded).c_str(), F_OK) == 0;
}

void GuardedPick(Fl_Widget* w, void* d) {
  auto* g = static_cast<NameGuard*>(d);
  if (g->chooser && g->line) AnchorTypedName(*g->chooser, *g->line);
  bool enter = Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter;
  const char* v = g->line ? g->line->value() : nullptr;
  if ((!g->enterOnly || enter) && v && std::strlen(v) > kMaxFileName) {
    VReport(FileNameTooLongText(v), g->title, nullptr, 2);
    return;
  }
  // The chooser's own answer to a missing file is a box of the toolkit's
  // that nothing here knows of; ours says the same and is answered as every
  // other box is.
  if (g->mustExistIn && enter && v && *v && !TypedNameExists(*g->mustExistIn, v)) {
    VReport(Fl_File_Chooser::existing_file_label, g->title, nullptr, 2);
    return;
  }
  g->callback(w, g->data);
}

void Guard(Fl_Widget* w, NameGuard& g) {
  g.callback = w->callback();
  g.data = w->user_data();
  w->callback(GuardedPick, &g);
}

Fl_Input* FindNameLine(Fl_Group* g) {
  for (int i = 0; i < g->children(); ++i) {
    if (auto* in = dynamic_cast<Fl_File_Input*>(g->child(i))) return in;
    if (Fl_Group* sub = g->child(i)->as_group())
      if (Fl_Input* in = FindNameLine(sub)) return in;
  }
  return nullptr;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string VFileSelect::ConvertFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= filter.size()) {
    std::size_t bar = filter.find('|', pos);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(pos, bar - pos));
    pos = bar + 1;
  }
  std::string out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i + 1].empty()) continue;
    std::string desc = parts[i];
    // The description's own "(pattern)" is replaced by the matching form.
    std::size_t paren = desc.find(" (");
    if (paren != std::string::npos) desc = desc.substr(0, paren);
    if (!out.empty()) out += '\t';
    out += desc + " (" + FoldCase(parts[i + 1]) + ")";
  }
  return out;
}

int VFileSelect::dialog(Mode mode, const std::string& title, VWindow* owner, const std::string& filter,
                        VPathString& path, int* index) {
  VModalInfo info{"file", title, path, {"OK", "Cancel"}};
  DebugPrintAt("boxes", __LINE__, "file box \"%s\": %s", title.c_str(), path.c_str());
  std::string chosen = path;
  if (TheHook()) {
    int r = TheHook()(info, chosen);
    if (r >= 0) {
      if (r == 1) path = chosen;
      return r == 1;
    }
  }
  if (!VNotifier::instance().isReady()) return 0;
  VNotifier::instance().closeMenus();
  std::string fl = ConvertFilter(filter);
  // A remembered file is shown in its folder, with its name preset.
  std::string start = path, name;
  if (!start.empty() && !IsFolder(start)) {
    std::size_t slash = start.rfind('/');
    name = start;
    start = slash == std::string::npos ? std::string(".") : start.substr(0, slash + 1);
  }
  Fl_File_Chooser chooser(start.c_str(), fl.empty() ? "*" : fl.c_str(),
                          mode == kSave ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE, title.c_str());
  if (index && *index >= 0) chooser.filter_value(*index);
  if (!name.empty() && name.size() <= kMaxFileName) chooser.value(name.c_str());
  chooser.show();
  // The chooser's window is the one shown last; the map dump lists it with
  // its two buttons.
  vimpl::ModalState state;
  state.kind = info.kind;
  state.title = title;
  state.text = path;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (w->label() && title == w->label()) {
      state.window = w;
      break;
    }
  }
  NameGuard okGuard, lineGuard;
  if (state.window) {
    vimpl::ApplyWaitCursor(state.window);
    FindButtons(state.window, state);
    Fl_Input* line = FindNameLine(state.window);
    for (auto& b : state.buttons)
      if (line && b.first == fl_ok) {
        okGuard.line = line;
        okGuard.title = title;
        Guard(b.second, okGuard);
      }
    if (line) {
      lineGuard.line = line;
      lineGuard.enterOnly = true;
      lineGuard.title = title;
      if (mode != kSave) lineGuard.mustExistIn = &chooser;
      lineGuard.chooser = &chooser;
      Guard(line, lineGuard);
    }
  }
  vimpl::ModalState* outer = vimpl::CurrentModal();
  if (state.window) vimpl::CurrentModal() = &state;
  while (chooser.shown()) Fl::wait(0.1);
  vimpl::CurrentModal() = outer;
  const char* v = chooser.value();
  if (!v || !*v) return 0;
  std::string picked = v;
  if (picked.size() > kMaxFileName) {
    VReport(FileNameTooLongText(picked), title, owner, 2);
    return 0;
  }
  if (mode == kSave && !IsFolder(picked) && access(picked.c_str(), F_OK) == 0 &&
      !VYesNo("The file '" + picked + "' exists. Replace it?", owner, title))
    return 0;
  path = picked;
  if (index) *index = chooser.filter_value();
  return 1;
}
