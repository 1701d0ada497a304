// The panels' side of the application core's seams: the data tree is the
// real dialog; the calls for panels not built here go to the stand-ins.
#ifndef RIRI3Z_PANELS_PANELSEAMS_H
#define RIRI3Z_PANELS_PANELSEAMS_H

#include "riri3z/app/appseams.h"

#include <memory>

std::unique_ptr<AppSeams_c> MakePanelSeams();

// Adds the back-message types of the panels and dialogs to the application
// core's table, once at start-up; each row finds its dialog when a record
// arrives and passes the record on while the dialog does not exist.
void InstallPanelBackHandlers();

#endif
