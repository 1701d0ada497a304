// The main menu "rezaMENU": one command per item id, the check items, and the
// dialogs the menu owns.
#ifndef RIRI3Z_APP_MAINMENU_H
#define RIRI3Z_APP_MAINMENU_H

#include <string>

#include "views/vmenu.h"
#include "views/vobject.h"

class VAppView;
class AboutDialog;

class MainMenu_c : public VMenu {
public:
  MainMenu_c(VAppView* parent, const std::string& resourceFile);
  ~MainMenu_c() override;
  // Runs the command of an item id as a choice of the user would.
  void Choose(int id);
  void SetBoundsItem(int on);
  void SetModelSyncItem(int on);
  bool Loaded() const { return loaded_; }

private:
  void Command(VMenuItem* item);
  void Toggle(VMenuItem* item, int msg, int arg, int checkedValue, int uncheckedValue);
  void LoadTransforms(bool save);

  VAppView* parent_;
  std::string resourceFile_;
  bool loaded_ = false;
  AboutDialog* about_ = nullptr;
  VPathString configPath_, loadTransformsPath_, saveTransformsPath_;
};

MainMenu_c* TheMainMenu();

// The quit question and, on Yes, the end of the program (exit code 2).
bool AskToQuit(VWindow* owner);
// The end that Yes to the quit question starts: vuvuDOD is asked to end and
// the program exits with code 2 (the run directory goes with the exit).
[[noreturn]] void EndSession();
// The same end when the display has gone, without touching it again (the
// printer set-up's windows stay): a line in the log says why; vuvuDOD, which
// has lost the display too, is given a few seconds to end by itself, else it
// is asked to; its end is logged, and the program exits with code 2.
[[noreturn]] void EndSessionWithoutDisplay();

#endif
