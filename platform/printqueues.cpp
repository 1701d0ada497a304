#include "platform/printqueues.h"

#include <cups/cups.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

// ---- What a call tells its caller ----------------------------------------
//
// Every call to the print service runs in a child process of its own, which
// tells the caller through a pipe what it learnt, one record at a time: a
// tag byte, the value's length as a 4-byte little-endian number, the value.
// The caller kills the child at the bound. So a call that has not answered
// in time is over when the caller hears of it: nothing of the print
// library goes on in the background, and the caller knows what the call had
// done when it was stopped (a job it made is one such record).
enum Tag : char {
  kServer = 's',   // the print service's name
  kReason = 'e',   // the service's answer was a refusal; its reason
  kTimedOut = 't', // the service did not answer within the call's own waits
  kName = 'n',     // one queue name (listing)
  kMedia = 'm',    // "rc width length dpi" (a queue's media)
  kJob = 'j',      // the id of the job the print made
  kPrinted = 'k',  // the job holds the page and the service took it
  kCancel = 'c',   // the status of a cancel
};

void Tell(int fd, char tag, const std::string& value) {
  std::string rec(1, tag);
  uint32_t n = static_cast<uint32_t>(value.size());
  for (int i = 0; i < 4; ++i) rec += static_cast<char>(n >> (8 * i) & 0xFF);
  rec += value;
  const char* p = rec.data();
  size_t left = rec.size();
  while (left > 0) {
    ssize_t w = write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return; // the caller has gone: this child is about to be killed
    p += w;
    left -= static_cast<size_t>(w);
  }
}

struct Told {
  std::vector<std::pair<char, std::string>> records;
  bool ended = false; // the child finished by itself within the bound
  bool Has(char tag) const {
    for (const auto& r : records)
      if (r.first == tag) return true;
    return false;
  }
  std::string Get(char tag) const {
    for (const auto& r : records)
      if (r.first == tag) return r.second;
    return "";
  }
};

const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr; // never a prompt on the terminal: a service that asks is refused
}

// Runs work in a child process and returns what it told within boundMs. A
// child still running at the bound is killed; when this returns, the child
// has been reaped.
Told CallInChild(const std::function<void(int fd)>& work, int boundMs) {
  Told told;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    told.records.emplace_back(kReason, std::string("no pipe for the print service: ") + std::strerror(errno));
    return told;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    told.records.emplace_back(kReason,
                              std::string("no process for the print service: ") + std::strerror(errno));
    close(fds[0]);
    close(fds[1]);
    return told;
  }
  if (child == 0) {
    close(fds[0]);
    // The child never outlives the program, and the program's own signal
    // handlers are not for it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);
    cupsSetPasswordCB2(NoPassword, nullptr);
    Tell(fds[1], kServer, cupsServer());
    work(fds[1]);
    _exit(0); // no exit handlers of the program: they are not this process's
  }
  close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  std::string bytes;
  bool ended = false;
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char chunk[4096];
    ssize_t r = read(fds[0], chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ended = r == 0; // the child has finished (it holds the pipe until it exits)
      break;
    }
    bytes.append(chunk, static_cast<size_t>(r));
  }
  close(fds[0]);
  told.ended = ended;
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  // Whole records only: a child killed while telling leaves a part.
  size_t at = 0;
  while (bytes.size() - at >= 5) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
      n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1 + i])) << (8 * i);
    if (bytes.size() - at - 5 < n) break;
    told.records.emplace_back(bytes[at], bytes.substr(at + 5, n));
    at += 5 + n;
  }
  return told;
}

std::string NoAnswer(const Told& told) {
  std::string server = told.Get(kServer);
  return "the print service " + (server.empty() ? std::string() : "'" + server + "' ") +
         "did not answer within " + std::to_string(kPrintServiceWaitMs / 1000) + " seconds";
}

// The reason a call failed: the service's refusal, or that it did not
// answer in time.
std::string Reason(const Told& told) { return told.Has(kReason) ? told.Get(kReason) : NoAnswer(told); }

// ---- The calls, each inside its child --------------------------------------

int GiveUp(http_t*, void* timedOut) {
  *static_cast<bool*>(timedOut) = true;
  return 0; // no second wait
}

// One connection to the print service for one call, each of its waits
// bounded too, so that a child whose caller has gone ends by itself.
class ServiceLink_c {
public:
  ServiceLink_c() {
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         kPrintServiceWaitMs, nullptr);
    if (http_) httpSetTimeout(http_, kPrintServiceWaitMs / 1000.0, GiveUp, &timedOut_);
  }
  ~ServiceLink_c() {
    if (http_) httpClose(http_);
  }
  ServiceLink_c(const ServiceLink_c&) = delete;
  ServiceLink_c& operator=(const ServiceLink_c&) = delete;

  http_t* Get() const { return http_; }
  // Tells why the call failed: that the service did not answer, or what it
  // said.
  void TellFailure(int fd) const {
    if (timedOut_ || !http_) {
      Tell(fd, kTimedOut, "");
      return;
    }
    const char* reason = cupsLastErrorString();
    Tell(fd, kReason, reason ? reason : "");
  }
  bool TimedOut() const { return timedOut_; }

private:
  http_t* http_ = nullptr;
  bool timedOut_ = false;
};

void ListQueues(int fd) {
  ServiceLink_c link;
  if (!link.Get()) return; // no print service: no queues
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(link.Get(), &dests);
  if (link.TimedOut()) Tell(fd, kTimedOut, "");
  for (int pass = 0; pass < 2; ++pass) // the default first
    for (int i = 0; i < n; ++i) {
      if ((dests[i].is_default != 0) != (pass == 0)) continue;
      std::string name = dests[i].name;
      if (dests[i].instance) name += std::string("/") + dests[i].instance;
      Tell(fd, kName, name);
    }
  cupsFreeDests(n, dests);
}

int QueueMediaOf(int fd, const std::string& name, PrintMedia_t& media) {
  std::string queue = name, instance;
  size_t slash = name.find('/');
  if (slash != std::string::npos) {
    queue = name.substr(0, slash);
    instance = name.substr(slash + 1);
  }
  ServiceLink_c link;
  if (!link.Get()) {
    link.TellFailure(fd);
    return 3;
  }
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(link.Get(), &dests);
  cups_dest_t* dest = cupsGetDest(queue.c_str(), instance.empty() ? nullptr : instance.c_str(), n, dests);
  cups_dinfo_t* info = dest ? cupsCopyDestInfo(link.Get(), dest) : nullptr;
  if (!info) {
    if (link.TimedOut()) Tell(fd, kTimedOut, "");
    cupsFreeDests(n, dests);
    return 3;
  }
  cups_size_t size;
  int ok = cupsGetDestMediaDefault(link.Get(), dest, info, 0, &size);
  media.dpi = 300;
  if (ipp_attribute_t* res = cupsFindDestDefault(link.Get(), dest, info, "printer-resolution")) {
    ipp_res_t units;
    int yres = 0;
    int xres = ippGetResolution(res, 0, &yres, &units);
    if (xres > 0) media.dpi = units == IPP_RES_PER_CM ? static_cast<long>(xres * 2.54) : xres;
  }
  cupsFreeDestInfo(info);
  cupsFreeDests(n, dests);
  if (!ok) return 4;
  media.widthHmm = size.width;
  media.lengthHmm = size.length;
  return 0;
}

void QueueMedia(int fd, const std::string& name) {
  PrintMedia_t media;
  int rc = QueueMediaOf(fd, name, media);
  Tell(fd, kMedia,
       std::to_string(rc) + " " + std::to_string(media.widthHmm) + " " + std::to_string(media.lengthHmm) +
           " " + std::to_string(media.dpi));
}

std::string PrinterUri(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  return uri;
}

// The job is made first and its id told, then the page is sent: whatever
// the caller hears, it knows which job may hold the page.
void Print(int fd, const std::string& queue, const std::string& file, const std::string& title) {
  struct Page {
    int fd;
    ~Page() {
      if (fd >= 0) close(fd);
    }
  } opened{open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  const int page = opened.fd;
  if (page < 0) {
    Tell(fd, kReason, "cannot read the page '" + file + "': " + std::strerror(errno));
    return;
  }
  ServiceLink_c link;
  if (!link.Get()) {
    link.TellFailure(fd);
    return;
  }
  ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  ipp_t* response = cupsDoRequest(link.Get(), request, ("/printers/" + queue).c_str());
  int job = 0;
  if (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) job = ippGetInteger(id, 0);
  ippDelete(response);
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING || job <= 0) {
    link.TellFailure(fd);
    return;
  }
  Tell(fd, kJob, std::to_string(job));
  if (cupsStartDocument(link.Get(), queue.c_str(), job, title.c_str(), CUPS_FORMAT_POSTSCRIPT, 1) !=
      HTTP_STATUS_CONTINUE) {
    link.TellFailure(fd);
    return;
  }
  char buffer[16384];
  for (;;) {
    ssize_t n = read(page, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0) {
      // The document is left unfinished: the service gets no part of a page.
      Tell(fd, kReason, "cannot read the page '" + file + "': " + std::strerror(errno));
      return;
    }
    if (cupsWriteRequestData(link.Get(), buffer, static_cast<size_t>(n)) != HTTP_STATUS_CONTINUE) {
      link.TellFailure(fd);
      return;
    }
  }
  if (cupsFinishDocument(link.Get(), queue.c_str()) > IPP_STATUS_OK_CONFLICTING) {
    link.TellFailure(fd);
    return;
  }
  Tell(fd, kPrinted, "");
}

void Cancel(int fd, const std::string& queue, int job) {
  ServiceLink_c link;
  if (!link.Get()) {
    link.TellFailure(fd);
    return;
  }
  ipp_status_t status = cupsCancelJob2(link.Get(), queue.c_str(), job, 0);
  if (link.TimedOut()) {
    Tell(fd, kTimedOut, "");
    return;
  }
  Tell(fd, kCancel, std::to_string(static_cast<int>(status)));
}

} // namespace

std::vector<std::string> PrintQueueNames(std::string& why) {
  Told told = CallInChild([](int fd) { ListQueues(fd); }, kPrintServiceWaitMs);
  std::vector<std::string> names;
  for (const auto& r : told.records)
    if (r.first == kName) names.push_back(r.second);
  why.clear();
  // Without a print service there are no queues, and nothing to say.
  if (!told.ended || told.Has(kTimedOut) || told.Has(kReason)) why = Reason(told);
  return names;
}

int PrintQueueMedia(const std::string& name, PrintMedia_t& media, std::string& why) {
  Told told = CallInChild([&name](int fd) { QueueMedia(fd, name); }, kPrintServiceWaitMs);
  why.clear();
  PrintMedia_t got;
  int rc = 3;
  if (!told.Has(kMedia) || std::sscanf(told.Get(kMedia).c_str(), "%d %ld %ld %ld", &rc, &got.widthHmm,
                                       &got.lengthHmm, &got.dpi) != 4) {
    why = NoAnswer(told);
    return 3;
  }
  if (told.Has(kTimedOut) || told.Has(kReason)) why = Reason(told);
  if (rc == 0 || rc == 4) media = got;
  return rc;
}

bool PrintFile(const std::string& queue, const std::string& file, const std::string& title,
               std::string& why) {
  why.clear();
  Told told = CallInChild([&](int fd) { Print(fd, queue, file, title); }, kPrintServiceWaitMs);
  if (told.Has(kPrinted)) return true;
  why = Reason(told);
  int job = told.Has(kJob) ? std::atoi(told.Get(kJob).c_str()) : 0;
  if (job <= 0) return false; // no job: the page cannot print
  // The call made a job and then failed or was stopped: the job may hold
  // the page. It is cancelled before the failure is told.
  Told cancel = CallInChild([&](int fd) { Cancel(fd, queue, job); }, kPrintServiceWaitMs);
  const std::string jobText = "print job " + std::to_string(job);
  int status = cancel.Has(kCancel) ? std::atoi(cancel.Get(kCancel).c_str()) : -1;
  if (status == IPP_STATUS_OK) {
    why += "; " + jobText + " was cancelled";
    return false;
  }
  // A refusal of the page leaves a job without it, whatever the cancel did.
  if (told.Has(kReason)) return false;
  // Stopped while the service had the page: a job that cannot be cancelled
  // any more, or is gone, has ended on the service's side, as every page
  // that is taken does.
  if (status == IPP_STATUS_ERROR_NOT_POSSIBLE || status == IPP_STATUS_ERROR_NOT_FOUND) {
    why = "the print service took " + jobText + " after the wait for its answer had ended";
    return true;
  }
  why += "; " + jobText + " could not be cancelled (" + Reason(cancel) + ") and may still print";
  return false;
}

} // namespace platform
