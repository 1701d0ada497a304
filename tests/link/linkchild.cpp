// A stand-in for vuvuDOD with just enough of a main loop to exercise the
// link from the other process: it takes vuvuDOD's eight arguments, opens the
// link, sends BACK_STARTED and then answers:
//   MSG_OPEN_WINDOW      BACK_VIEW of zeros
//   MSG_SYNC             BACK_DONE
//   MSG_SELECT_CLASS n   BACK_SLICE_STATUS (n, count of records so far, 0)
//   MSG_PALETTE          BACK_PALETTE with the same table, first and last,
//                        and the record count as control id
//   MSG_QUIT             exit code 2
// It ends with code 2 when riri3Z closes the link or SIGTERM arrives.
#include "link/msgcatalog.h"
#include "platform/childprocess.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/commwait.h"

#include <cstdlib>
#include <string>

const char* AppProgramName() { return "vuvuDOD"; }
const twMsgRow* AppCatalogue() { return vuvuDODCatalogue; }

int main(int argc, char** argv) {
  if (argc < 9) return 1;
  long parent = std::atol(argv[3]);
  if (!platform::InstallParentDeathSignal(parent)) return 2;
  platform::IgnoreSigPipe();
  Dopen((std::string(argv[8]) + "/linkchild.log").c_str(), 1);
  OpenChannel(static_cast<int32_t>(std::atol(argv[5])), parent);
  platform::InstallTerminationHandler(CurrentCommWait()->PrivateSemaphore().Fd());
  SndBackMsg(BACK_STARTED);
  long count = 0;
  MessageRecord rec;
  for (;;) {
    if (platform::TerminationRequested() || LinkPeerGone()) std::exit(2);
    DrainSendQueue();
    WaitForInput();
    while (NextMessage(rec) == 1) {
      ++count;
      switch (rec.Type()) {
      case MSG_OPEN_WINDOW:
        SndBackMsg(BACK_VIEW, 0, 0, 0, 0, 0, 0);
        break;
      case MSG_SYNC:
        SndBackMsg(BACK_DONE);
        break;
      case MSG_SELECT_CLASS:
        SndBackMsg(BACK_SLICE_STATUS, rec.I32(0), count, 0);
        break;
      case MSG_PALETTE:
        SndBackMsg(BACK_PALETTE, LinkBytes{rec.Payload() + 4, 1910}, rec.I32(1914), rec.I32(1918), count);
        break;
      case MSG_QUIT:
        std::exit(2);
      default:
        break;
      }
    }
  }
}
