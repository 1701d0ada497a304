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

// How long one call waits for the print service, so that a slow or
// unreachable server cannot hang the program; a call that gives up says so
// in why. Each call runs in a child process that is killed at the bound:
// when a call returns, nothing of it goes on in the program, and nothing of
// the print service's library runs in the program itself.
constexpr int kPrintServiceWaitMs = 5000;

// What the user waits at most. PrintQueueNames and PrintQueueMedia wait one
// bound. PrintFile waits two: its call, then, for a job the call left,
// the cancel of that job and, once the cancel is answered, the job's state.
constexpr int kPrintFileWaitMs = 2 * kPrintServiceWaitMs;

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
// title. True when the page has printed or the service holds it.
//
// False, with the print service's reason in why, when it was not taken: a
// job the call made is cancelled first, so that a page reported not printed
// does not print after all. A job that could not be cancelled is judged by
// its state as it is after the refusal: completed is printed (why then says
// that the service took it late); aborted or cancelled on the service is not
// printed; still pending or printing is not printed, and why says that it
// may still print, with the service's status when it refused the cancel for
// another reason than the job's being past it.
//
// Every job bears a job name of its own (the title and a unique mark). A job
// whose making the service answers only after the wait has ended is looked
// for by that name and cancelled, for at most kStrayJobSearchMs, by a
// process of its own that holds nothing of the program's and ends by
// itself. The file may be removed once this returns.
bool PrintFile(const std::string& queue, const std::string& file, const std::string& title, std::string& why);
constexpr int kStrayJobSearchMs = 12 * kPrintServiceWaitMs;

// A new folder for the files of one print (the picture vuvuDOD writes, the
// page), readable by the user only, under $TMPDIR or else /tmp. Its path, or
// "" with the reason in why.
std::string MakePrintFolder(std::string& why);
// Removes the files in such a folder and the folder; true when it is gone.
bool RemovePrintFolder(const std::string& folder);

// For tests only, so that slow-service cases run in seconds: every wait
// above scaled as if kPrintServiceWaitMs were ms (0 restores it).
void SetPrintServiceWaitForTests(int ms);
// For tests only: a function that each call's child runs before the call,
// where a test puts a fault.
void SetPrintChildHookForTests(void (*hook)());

} // namespace platform

#endif
