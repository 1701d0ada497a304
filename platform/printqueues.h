// The system's print queues.
//
// riri3Z prints a page as a one-page PostScript file handed to a print queue.
// The queues are the print service's destinations (CUPS); an instance of a
// queue is named "queue/instance".
#ifndef PLATFORM_PRINTQUEUES_H
#define PLATFORM_PRINTQUEUES_H

#include <string>
#include <vector>

namespace platform {

// Every call below waits at most this long for the print service, so that
// a slow or unreachable server cannot hang the program; a call that gives
// up says so in why. Each call runs in a child process that is killed at
// the bound: when a call returns, nothing of it goes on, and nothing of the
// print service's library runs in the program itself.
constexpr int kPrintServiceWaitMs = 5000;

// The queues' names, the default queue first; empty when there is no print
// service (why then says if the service did not answer).
std::vector<std::string> PrintQueueNames(std::string& why);

// What a queue prints on by default: the page in hundredths of a millimetre
// and the resolution in dots per inch (300 when the queue names none).
struct PrintMedia_t {
  long widthHmm = 0;
  long lengthHmm = 0;
  long dpi = 300;
};

// A queue's default media: 0 when known; 3 when there is no such queue or
// its details cannot be had; 4 when it names no default page size (the
// resolution is filled in all the same).
int PrintQueueMedia(const std::string& name, PrintMedia_t& media, std::string& why);

// Hands a file to a queue (its name without an instance) as a job with this
// title. False, with the print service's reason in why, when it was not
// taken: a job the call made is cancelled first, so that a page reported
// not printed does not print after all (why says so in the one case where
// the service does not answer the cancel either). True when the service
// has the page, also when it took the page after the wait for its answer
// had ended (why then says so). The file may be removed once this returns.
bool PrintFile(const std::string& queue, const std::string& file, const std::string& title, std::string& why);

} // namespace platform

#endif
