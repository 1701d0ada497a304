// The widget map for tests from outside the process: with REZA_UI_MAP=<file>
// set, SIGUSR1 makes the layer write the shown windows, their named controls,
// the menu, the wait count and any modal box to that file as JSON.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <algorithm>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "views/fltkimpl.h"
#include "views/vdial.h"
#include "views/vmenu.h"
#include "views/vnotifier.h"

namespace {

// The self-pipe between the signal handler and the toolkit's loop; -1 marks it as not yet made,
// and InstallUiMap tests the read end to make it only once.
int pipeFds[2] = {-1, -1};

// Runs as a signal handler, so it only writes one byte and restores errno for the interrupted
// code. The write end is non-blocking: when the pipe is full the byte is dropped, and the bytes
// already waiting still wake the loop.
void OnSignal(int) {
  int saved = errno;
  char c = 1;
  ssize_t n = write(pipeFds[1], &c, 1);
  (void)n;
  errno = saved;
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Rect(int x, int y, int w, int h) {
  return "[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
         std::to_string(h) + "]";
}

// The classes are tried in this order and the first match gives the value; a window of none of
// them gets the JSON literal null.
std::string Value(const VWindow* w) {
  if (auto* d = dynamic_cast<const VDial*>(w)) return std::to_string(d->value());
  if (auto* t = dynamic_cast<const VToggleButton*>(w)) return std::to_string(t->getState());
  if (auto* e = dynamic_cast<const VEditLine*>(w)) return Quote(e->text());
  if (auto* t = dynamic_cast<const VTextBox*>(w)) return Quote(t->text());
  if (auto* l = dynamic_cast<const VListBox*>(w)) return std::to_string(l->selected());
  if (auto* c = dynamic_cast<const VComboBox*>(w)) return std::to_string(c->selected());
  if (auto* s = dynamic_cast<const VScrollBar*>(w)) return std::to_string(s->getPos());
  return "null";
}

// A list box's rows (at most the first 1,000), so a test can read what a
// list shows.
std::string Rows(const VWindow* w) {
  auto* l = dynamic_cast<const VListBox*>(w);
  if (!l) return std::string();
  std::string out = ",\"rows\":[";
  // With 1,500 rows, n is 1,000. The leading comma lets Controls append this straight after the
  // value.
  for (int i = 0, n = std::min(l->count(), 1000); i < n; ++i) out += (i ? "," : "") + Quote(l->rowText(i));
  return out + "]";
}

// Walks depth-first. Only named windows get an entry, but unnamed ones are still descended into,
// so their named children appear. The flag is shared across the whole walk, so commas fall right
// between levels.
void Controls(const VWindow* w, std::string& out, bool& first) {
  for (const VWindow* c : w->children()) {
    if (!c->name().empty()) {
      int x, y, wd, ht;
      c->screenRect(x, y, wd, ht);
      out += first ? "" : ",";
      first = false;
      out += "{\"name\":" + Quote(c->name()) + ",\"kind\":" + Quote(c->iam().name()) +
             ",\"rect\":" + Rect(x, y, wd, ht) + ",\"visible\":" + (c->isShown() ? "true" : "false") +
             ",\"active\":" + (c->isEnabled() ? "true" : "false") + ",\"value\":" + Value(c) + Rows(c) + "}";
    }
    Controls(c, out, first);
  }
}

void ReadSignal(FL_SOCKET fd, void*) {
  char buf[64];
  // Drains every waiting byte, so several signals before the loop runs give a single write. The
  // read end is non-blocking, so the loop ends once the pipe is empty.
  while (read(fd, buf, sizeof buf) > 0) {}
  if (const char* path = std::getenv("REZA_UI_MAP"))
    VGuard("widget map", [path] { vimpl::WriteUiMap(path); });
}

} // namespace

// A single slot that the modal boxes set while they are shown and restore to the outer box
// afterwards.
vimpl::ModalState*& vimpl::CurrentModal() {
  static ModalState* current = nullptr;
  return current;
}

void vimpl::InstallUiMap() {
  const char* path = std::getenv("REZA_UI_MAP");
  // Nothing is installed when the variable is unset or empty, when the pipe already exists, or
  // when it cannot be made.
  if (!path || !*path || pipeFds[0] >= 0) return;
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  // SA_RESTART lets system calls that the signal interrupts carry on.
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, nullptr);
  Fl::add_fd(pipeFds[0], FL_READ, ReadSignal);
}

void vimpl::WriteUiMap(const char* path) {
  std::string out = "{\"windows\":[";
  bool firstWin = true;
  // Stays "[]" unless a shown application view has a menu; with several, the last one found gives
  // it.
  std::string menu = "[]";
  for (VWindow* w : VImpl::TopLevels()) {
    if (!w->isShown()) continue;
    int x, y, wd, ht;
    w->screenRect(x, y, wd, ht);
    Fl_Window* fw = w->impl()->w->as_window();
    out += firstWin ? "" : ",";
    firstWin = false;
    out += "{\"title\":" + Quote(w->title()) + ",\"name\":" + Quote(w->name()) +
           ",\"kind\":" + Quote(w->iam().name()) +
           ",\"xid\":" + std::to_string(fw && fw->shown() ? static_cast<unsigned long>(fl_xid(fw)) : 0UL) +
           ",\"rect\":" + Rect(x, y, wd, ht) + ",\"controls\":[";
    bool first = true;
    Controls(w, out, first);
    out += "]}";
    if (auto* app = dynamic_cast<VAppView*>(w)) {
      if (VMenu* m = app->menu()) {
        menu = "[";
        bool fp = true;
        for (const auto& p : m->popups()) {
          menu += fp ? "" : ",";
          fp = false;
          menu += "{\"id\":" + std::to_string(p->id()) + ",\"label\":" + Quote(p->label()) + ",\"items\":[";
          bool fi = true;
          for (const auto& it : p->items()) {
            // Separators are left out of the item list.
            if (it->isSeparator()) continue;
            menu += fi ? "" : ",";
            fi = false;
            menu += "{\"id\":" + std::to_string(it->id()) + ",\"label\":" + Quote(it->label()) +
                    ",\"checkable\":" + (it->isCheckable() ? "true" : "false") +
                    ",\"checked\":" + (it->checked() ? "true" : "false") + "}";
          }
          menu += "]}";
        }
        menu += "]";
      }
    }
  }
  out += "],\"menu\":" + menu + ",\"menu_up\":" + (VNotifier::instance().menuIsUp() ? "true" : "false") +
         ",\"wait\":" + std::to_string(VNotifier::instance().waitCount()) + ",\"modal\":";
  if (ModalState* m = CurrentModal()) {
    out += "{\"kind\":" + Quote(m->kind) + ",\"title\":" + Quote(m->title) + ",\"text\":" + Quote(m->text) +
           ",\"xid\":" +
           std::to_string(m->window->shown() ? static_cast<unsigned long>(fl_xid(m->window)) : 0UL) +
           ",\"buttons\":[";
    bool first = true;
    for (auto& b : m->buttons) {
      // Button positions are made screen-relative by adding the window's root position.
      int x = b.second->x() + m->window->x_root(), y = b.second->y() + m->window->y_root();
      out += first ? "" : ",";
      first = false;
      out += "{\"label\":" + Quote(b.first) + ",\"rect\":" + Rect(x, y, b.second->w(), b.second->h()) + "}";
    }
    out += "]}";
  } else {
    out += "null";
  }
  out += "}\n";
  // Written to a side file and then renamed over the path, so a reader sees the old map or the
  // whole new one. When the side file cannot be opened, nothing is written.
  std::string tmp = std::string(path) + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
  }
}
