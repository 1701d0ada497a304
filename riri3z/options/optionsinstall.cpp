/*
 * Registers the option dialogs, then installs the colour seams and their back-message handlers, in
 * that order.
 */
#include "riri3z/options/optionsinstall.h"

#include "riri3z/options/colourseams.h"
#include "riri3z/options/optiondialogs.h"
#include "riri3z/panels/optionseams.h"

void InstallOptions() {
  RegisterOptionDialogs();
  InstallOptionsSeams(MakeColourSeams());
  InstallColourBackHandlers();
}
