// Stand-ins for the colour and scale editors the option dialogs open: each
// call is recorded as a line of text.
#ifndef TESTS_RIRI3Z_OPTIONS_OPTIONEDITORSTUBS_H
#define TESTS_RIRI3Z_OPTIONS_OPTIONEDITORSTUBS_H

#include <string>
#include <vector>

std::vector<std::string>& EditorCalls();

#endif
