// The panels' side of the application core's seams: the data tree is the
// real dialog; the calls for panels not built here go to the stand-ins.
#ifndef RIRI3Z_PANELS_PANELSEAMS_H
#define RIRI3Z_PANELS_PANELSEAMS_H

#include "riri3z/app/appseams.h"

#include <memory>

std::unique_ptr<AppSeams_c> MakePanelSeams();

#endif
