// The toolkit side of the layer (private to views/): the widget behind each
// window and the adaptors that turn toolkit events into the layer's calls.
#ifndef VIEWS_FLTKIMPL_H
#define VIEWS_FLTKIMPL_H

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "views/vwindow.h"

struct VImpl {
  virtual ~VImpl();
  Fl_Widget* w = nullptr;
  std::string title; // kept alive for the window label
  std::string label;
  // The group children are added to (the widget itself, or none).
  Fl_Group* group() const { return w ? w->as_group() : nullptr; }
  // Top-level windows of the layer, for the wait pointer and the map dump.
  static std::set<VWindow*>& TopLevels();
};

// Pictures of a bitmap button.
struct VButtonPictures {
  std::unique_ptr<Fl_Pixmap> up, down;
};

namespace vimpl {

// Places a widget made for owner at frame inside owner's parent.
void Place(VWindow* owner, Fl_Widget* w, const VFrame& frame);
// Window-relative origin of a window's client area.
void Origin(const VWindow* w, int& x, int& y);
Fl_Color ToFl(const VColor& c);
// An owned picture from XPM rows; null when they do not parse.
std::unique_ptr<Fl_Pixmap> MakePicture(const std::vector<std::string>& xpm);
// The bitmap of that name in the file being built (bitmap buttons); null
// outside a getObject or when there is none.
std::unique_ptr<Fl_Pixmap> FindPicture(const std::string& name);
// Sets the wait pointer on every shown window.
void ApplyWaitCursorToAll(int count);
// Gives a window shown now the pointer of the present wait count.
void ApplyWaitCursor(Fl_Window* w);
// A modal box being shown, for the map dump.
struct ModalState {
  std::string kind, title, text;
  Fl_Window* window = nullptr;
  std::vector<std::pair<std::string, Fl_Widget*>> buttons;
};
ModalState*& CurrentModal();
// Writes the widget map when REZA_UI_MAP asks for it (set up by mainwin).
void InstallUiMap();
void WriteUiMap(const char* path);

} // namespace vimpl

#endif
