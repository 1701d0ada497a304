// riri3Z: the program entry.
#include "riri3z/app/appmain.h"
#include "riri3z/app/appseams.h"
#include "riri3z/options/optionsinstall.h"
#include "riri3z/panels/panelseams.h"
#include "views/vnotifier.h"

int main(int argc, char** argv) {
  SetSeamsFactory(&MakePanelSeams);
  // The back-message rows in the order they are asked: the panels and
  // dialogs, then the option dialogs and colour editors.
  InstallPanelBackHandlers();
  InstallOptions();
  mainwin();
  return AppMain(argc, argv);
}
