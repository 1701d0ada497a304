// Test doubles for the program seams of the class library: msgprintf and
// puprintf record their calls instead of reaching a message window, the
// program name and catalogue are a test program's, and a recording
// data-space delete routine can be installed.
//
// Link the `twclib_stubs` target into a test program to get them.
#ifndef TESTS_TWCLIB_STUBS_TWSTUBS_H
#define TESTS_TWCLIB_STUBS_TWSTUBS_H

#include <string>
#include <vector>

#include "twClib/msgcatalogue.h"

namespace twstubs {

struct MessageCall {
  bool popup;         // puprintf (true) or msgprintf (false)
  int level;          // puprintf's level; -1 for msgprintf
  std::string format; // the format as given
  std::string text;   // the formatted text
};

// Every msgprintf/puprintf call since the last ClearMessages, in order.
std::vector<MessageCall> Messages();
void ClearMessages();

// The program name AppProgramName gives: "vuvuDOD" unless set here.
void SetProgramName(const char* name);
// The catalogue AppCatalogue gives: vuvuDODCatalogue unless set here.
void SetCatalogue(const twMsgRow* catalogue);

// Installs (true) or removes (false) a DataSpaceDelete hook that records the
// ids it is given.
void RecordDataSpaceDeletes(bool on);
std::vector<int> DeletedDataSpaces();
void ClearDeletedDataSpaces();

} // namespace twstubs

#endif
