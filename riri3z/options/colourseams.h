// The colour and scale editors as the panels reach them (start-up and the
// menu items 41 to 43), and the back-messages of colour blocks, palette and
// scales.
#ifndef RIRI3Z_OPTIONS_COLOURSEAMS_H
#define RIRI3Z_OPTIONS_COLOURSEAMS_H

#include "riri3z/panels/optionseams.h"

#include <memory>

std::unique_ptr<OptionsSeams_c> MakeColourSeams();
// Adds BACK_COLOR_BLOCK, BACK_PALETTE and BACK_SCALE to the application
// core's table (start-up).
void InstallColourBackHandlers();

#endif
