// Puts the option dialogs and the colour and scale editors into the panels:
// the dialogs' factories into the factory table, the editors into the
// options seam and their back-message types into the application core's
// table. riri3Z's main calls it once before the start-up.
#ifndef RIRI3Z_OPTIONS_OPTIONSINSTALL_H
#define RIRI3Z_OPTIONS_OPTIONSINSTALL_H

void InstallOptions();

#endif
