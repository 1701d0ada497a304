// The baseline of riri3Z's start-up benchmark: an FLTK program that shows
// one window of the application view's size and runs its loop.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

int main() {
  Fl_Double_Window w(350, 55, "onewindow");
  w.show();
  return Fl::run();
}
