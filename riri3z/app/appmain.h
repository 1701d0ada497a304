// riri3Z's start-up and application view.
#ifndef RIRI3Z_APP_APPMAIN_H
#define RIRI3Z_APP_APPMAIN_H

#include <string>
#include <vector>

#include "views/vwindow.h"

extern std::string StartupConfigFile;

// Reads the command line: "debug N" (any case, one "-" allowed in front)
// sets bit N (0..8) of the debug flags; the first other argument names the
// configuration file, its case kept.
void ParseArguments(int argc, const char* const* argv);

class AppView_c : public VAppView {
public:
  AppView_c();
  // The close of the main window: the quit question.
  bool quit() override;
};

// The start-up: returns 1 without REZA_PATH, 0 when the event loop ends;
// several failures end the process from inside.
int AppMain(int argc, char** argv);

// The palette set-up: the default palette into a zero-filled buffer.
void SetUpPalette();

#endif
