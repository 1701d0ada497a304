// The communications timer: a 200 ms tick that serves the link and closes
// the splash window at the tenth tick.
#ifndef RIRI3Z_APP_COMMTIMER_H
#define RIRI3Z_APP_COMMTIMER_H

#include "riri3z/app/commtick.h"
#include "views/vnotifier.h"

class CommunicationsTimer_c : public VTimer {
public:
  // Starts at once; a timer that cannot start ends the program (exit 1).
  CommunicationsTimer_c();
  CommTicker_c& Ticker() { return ticker_; }

private:
  CommTicker_c ticker_;
};

#endif
