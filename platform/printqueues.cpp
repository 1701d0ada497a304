#include "platform/printqueues.h"

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::atomic<int> testWaitMs{0};
std::atomic<void (*)()> childHook{nullptr};

// The bound of one call (kPrintServiceWaitMs unless a test shortened it).
int WaitMs() {
  int ms = testWaitMs.load();
  return ms > 0 ? ms : kPrintServiceWaitMs;
}

int StraySearchMs() { return kStrayJobSearchMs / kPrintServiceWaitMs * WaitMs(); }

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
  kReason = 'e',   // the service's answer was a refusal, or the call failed; why
  kTimedOut = 't', // the service did not answer within the call's own waits
  kName = 'n',     // one queue name (listing)
  kMedia = 'm',    // "rc width length dpi" (a queue's media)
  kCreating = 'a', // the request that makes the job is on its way
  kJob = 'j',      // the id of the job the print made
  kPrinted = 'k',  // the job holds the page and the service took it
  kCancel = 'c',   // the status of a cancel
  kState = 'x',    // a job's state, or "gone" when the service knows no such job
};

// One record in one write, so that the records of children that share the
// pipe stay whole (they are far shorter than the pipe's atomic size).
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
  bool ended = false; // the children finished by themselves within the bound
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

// Closes every file the process holds but keep (and the standard three): a
// child must not hold a copy of the program's X connection or link, which
// would keep them open for their peers after the program has gone.
void CloseAllBut(int keep) {
  if (keep > 3) close_range(3, static_cast<unsigned>(keep - 1), 0);
  if (close_range(static_cast<unsigned>(std::max(keep + 1, 3)), ~0u, 0) == 0) return;
  long top = sysconf(_SC_OPEN_MAX);
  if (top < 0 || top > 65536) top = 65536;
  for (long fd = 3; fd < top; ++fd)
    if (fd != keep) close(static_cast<int>(fd));
}

// The start of every child of this module: it holds nothing of the
// program's, and its signals are the default ones.
void BecomeChild() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) signal(sig, SIG_DFL);
  signal(SIGPIPE, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  cupsSetPasswordCB2(NoPassword, nullptr);
}

// Tells the caller that the call failed inside the child, and what failed.
void TellFailure(int fd, const char* what) noexcept {
  try {
    Tell(fd, kReason,
         std::string("the call to the print service failed") + (what ? std::string(": ") + what : ""));
  } catch (...) {
    // Not even that could be told: the caller finds no answer, which it
    // reports as such.
  }
}

// A child runs its work and ends with _exit whatever happens in it: an
// exception must not carry it back into the program's own code, and the
// program's exit handlers are not this process's.
[[noreturn]] void RunChild(int fd, pid_t parent, const std::function<void(int)>& work) {
  int status = 0;
  try {
    // The child never outlives the program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    CloseAllBut(fd);
    BecomeChild();
    if (void (*hook)() = childHook.load()) hook();
    Tell(fd, kServer, cupsServer());
    work(fd);
  } catch (const std::exception& e) {
    status = 1;
    TellFailure(fd, e.what());
  } catch (...) {
    status = 1;
    TellFailure(fd, nullptr);
  }
  _exit(status);
}

// Runs work in a child process of its own and returns what it told within
// boundMs. A child still running at the bound is killed; when this returns,
// the child has been reaped.
Told CallInChild(const std::function<void(int fd)>& work, int boundMs) {
  Told told;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    told.records.emplace_back(kReason, std::string("no pipe for the print service: ") + std::strerror(errno));
    return told;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    RunChild(fds[1], parent, work);
  }
  if (child < 0) {
    told.records.emplace_back(kReason,
                              std::string("no process for the print service: ") + std::strerror(errno));
    close(fds[0]);
    close(fds[1]);
    return told;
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

std::string Seconds(int ms) {
  char text[32];
  if (ms % 1000 == 0)
    std::snprintf(text, sizeof text, "%d", ms / 1000);
  else
    std::snprintf(text, sizeof text, "%.1f", ms / 1000.0);
  return text;
}

std::string NoAnswer(const Told& told) {
  std::string server = told.Get(kServer);
  return "the print service " + (server.empty() ? std::string() : "'" + server + "' ") +
         "did not answer within " + Seconds(WaitMs()) + " seconds";
}

// The reason a call failed: the service's refusal, or that it did not
// answer in time.
std::string Reason(const Told& told) { return told.Has(kReason) ? told.Get(kReason) : NoAnswer(told); }

// ---- The calls, each inside its child --------------------------------------

int GiveUp(http_t*, void* timedOut) {
  *static_cast<bool*>(timedOut) = true;
  return 0; // no second wait
}

// The print service as its address names it: a local socket by its path,
// else host and port.
std::string ServiceAddress() {
  const char* server = cupsServer();
  std::string s = server ? server : "";
  if (!s.empty() && s[0] == '/') return s;
  return s + ":" + std::to_string(ippPort());
}

// Why a connection to the print service fails: the error number of a
// connection made without the print library (0 when it is made, or when the
// service's address is unknown).
int ConnectError(int waitMs) {
  const char* server = cupsServer();
  if (!server || !*server) return 0;
  if (server[0] == '/') {
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    if (std::strlen(server) >= sizeof at.sun_path) return ENAMETOOLONG;
    std::strcpy(at.sun_path, server);
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return errno;
    int err = connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 ? 0 : errno;
    close(s);
    return err;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(server, std::to_string(ippPort()).c_str(), &hints, &found) != 0) return 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int err = 0;
  for (addrinfo* a = found; a; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      err = errno;
      continue;
    }
    err = connect(s, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (err == EINPROGRESS) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count();
      pollfd p{s, POLLOUT, 0};
      socklen_t len = sizeof err;
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
        err = ETIMEDOUT;
      else if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    }
    close(s);
    if (err == 0) break;
  }
  freeaddrinfo(found);
  return err;
}

// One connection to the print service for one call, each of its waits
// bounded too, so that a child whose caller has gone ends by itself.
class ServiceLink_c {
public:
  explicit ServiceLink_c(int waitMs) {
    // Made first and connected after, so that the cause of a failed
    // connection is still known (closing the link would overwrite errno).
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 0, nullptr);
    if (!http_) {
      const char* reason = cupsLastErrorString();
      connectText_ = reason && *reason ? reason : "no address";
      return;
    }
    if (httpReconnect2(http_, waitMs, nullptr) != 0) {
      httpClose(http_);
      http_ = nullptr;
      // The library's own error number does not tell a refusal from a
      // server that is down: one connection of our own tells.
      connectError_ = ConnectError(waitMs);
      if (connectError_ != 0) connectText_ = std::strerror(connectError_);
      return;
    }
    httpSetTimeout(http_, waitMs / 1000.0, GiveUp, &timedOut_);
  }
  ~ServiceLink_c() {
    if (http_) httpClose(http_);
  }
  ServiceLink_c(const ServiceLink_c&) = delete;
  ServiceLink_c& operator=(const ServiceLink_c&) = delete;

  http_t* Get() const { return http_; }
  // The service refused the connection: nothing listens where it should.
  bool Refused() const { return !http_ && connectError_ == ECONNREFUSED; }
  // Tells why the call failed: that the connection was refused or could not
  // be made, that the service did not answer, or what it said.
  void TellFailure(int fd) const {
    if (!http_) {
      if (connectError_ == ECONNREFUSED)
        Tell(fd, kReason, "the print service at " + ServiceAddress() + " refused the connection");
      else if (connectText_.empty() || connectError_ == ETIMEDOUT || connectError_ == EINPROGRESS)
        Tell(fd, kTimedOut, "");
      else
        Tell(fd, kReason,
             "the print service at " + ServiceAddress() + " could not be reached: " + connectText_);
      return;
    }
    if (timedOut_) {
      Tell(fd, kTimedOut, "");
      return;
    }
    const char* reason = cupsLastErrorString();
    Tell(fd, kReason, reason ? reason : "");
  }
  bool TimedOut() const { return timedOut_; }

private:
  http_t* http_ = nullptr;
  int connectError_ = 0;
  std::string connectText_; // why no connection was made
  bool timedOut_ = false;
};

void ListQueues(int fd) {
  ServiceLink_c link(WaitMs());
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
  ServiceLink_c link(WaitMs());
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
// the caller hears, it knows which job may hold the page. The job bears
// jobName, the page the title.
void Print(int fd, const std::string& queue, const std::string& file, const std::string& title,
           const std::string& jobName) {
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
  ServiceLink_c link(WaitMs());
  if (!link.Get()) {
    link.TellFailure(fd);
    return;
  }
  ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
  Tell(fd, kCreating, "");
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

// Tells the job's state (an ipp_jstate_t), "gone" when the service knows no
// such job (it may have been purged), or nothing when it cannot be had.
void JobState(int fd, const ServiceLink_c& link, const std::string& queue, int job) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
  ipp_t* response = cupsDoRequest(link.Get(), request, "/");
  const ipp_status_t status = cupsLastError();
  ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
  if (link.TimedOut()) {
    // no state
  } else if (status == IPP_STATUS_ERROR_NOT_FOUND) {
    Tell(fd, kState, "gone");
  } else if (status <= IPP_STATUS_OK_CONFLICTING && state) {
    Tell(fd, kState, std::to_string(ippGetInteger(state, 0)));
  }
  ippDelete(response);
}

// Cancels the job and tells the cancel's status, with the service's reason
// when it refused. A job that could not be cancelled is judged by its
// state, asked only once the cancel has been answered: a state asked
// beside the cancel may be older than the cancel's refusal, and show
// printing a job that had completed by the time the refusal came.
void CancelJob(int fd, const std::string& queue, int job) {
  ServiceLink_c link(WaitMs());
  if (!link.Get()) {
    link.TellFailure(fd);
    return;
  }
  const ipp_status_t status = cupsCancelJob2(link.Get(), queue.c_str(), job, 0);
  if (link.TimedOut()) {
    Tell(fd, kTimedOut, "");
    return;
  }
  if (status != IPP_STATUS_OK) {
    const char* reason = cupsLastErrorString();
    Tell(fd, kReason, reason ? reason : "");
  }
  Tell(fd, kCancel, std::to_string(static_cast<int>(status)));
  if (status != IPP_STATUS_OK) JobState(fd, link, queue, job);
}

// ---- A job made after its call gave up --------------------------------------

void Pause(std::chrono::steady_clock::time_point deadline, int ms) {
  auto until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
  std::this_thread::sleep_until(until);
}

// Looks for the active jobs of that name on the queue and cancels them, until
// one was found or the search time is over. The service is asked again and
// again, as the job appears only when the service gets round to the request
// that makes it; a service that refuses the connection has gone, and no job
// of it can print.
void CancelByName(const std::string& queue, const std::string& jobName, int searchMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(searchMs);
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return;
    bool found = false;
    {
      ServiceLink_c link(static_cast<int>(left));
      if (link.Refused()) return;
      if (link.Get()) {
        cups_job_t* jobs = nullptr;
        int n = cupsGetJobs2(link.Get(), &jobs, queue.c_str(), 1, CUPS_WHICHJOBS_ACTIVE);
        for (int i = 0; i < n; ++i)
          if (jobs[i].title && jobName == jobs[i].title) {
            found = true;
            cupsCancelJob2(link.Get(), queue.c_str(), jobs[i].id, 0);
          }
        if (n > 0) cupsFreeJobs(n, jobs);
      }
    }
    if (found) return;
    Pause(deadline, 500);
  }
}

// Starts the search for a job of that name in a process that belongs to
// nobody of the program's (its first parent ends at once): it holds none of
// the program's files, writes nowhere, and ends after the search.
void CancelStrayJob(const std::string& queue, const std::string& jobName) {
  const int searchMs = StraySearchMs();
  const pid_t first = fork();
  if (first < 0) return;
  if (first == 0) {
    try {
      setsid();
      if (fork() == 0) {
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0)
          for (int std = 0; std < 3; ++std) dup2(null, std);
        CloseAllBut(-1);
        BecomeChild();
        CancelByName(queue, jobName, searchMs);
      }
    } catch (...) {
      // This process has nobody to tell: it ends all the same.
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(first, &status, 0) < 0 && errno == EINTR) {}
}

// A job name that no other print bears: the title, this process and a
// count, and the time.
std::string UniqueJobName(const std::string& title) {
  static std::atomic<unsigned> count{0};
  char mark[64];
  std::snprintf(mark, sizeof mark, " %ld.%u.%llx", static_cast<long>(getpid()), ++count,
                static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count()));
  return title + mark;
}

} // namespace

void SetPrintServiceWaitForTests(int ms) { testWaitMs = ms > 0 ? ms : 0; }

void SetPrintChildHookForTests(void (*hook)()) { childHook = hook; }

std::vector<std::string> PrintQueueNames(std::string& why) {
  Told told = CallInChild([](int fd) { ListQueues(fd); }, WaitMs());
  std::vector<std::string> names;
  for (const auto& r : told.records)
    if (r.first == kName) names.push_back(r.second);
  why.clear();
  // Without a print service there are no queues, and nothing to say.
  if (!told.ended || told.Has(kTimedOut) || told.Has(kReason)) why = Reason(told);
  return names;
}

int PrintQueueMedia(const std::string& name, PrintMedia_t& media, std::string& why) {
  Told told = CallInChild([&name](int fd) { QueueMedia(fd, name); }, WaitMs());
  why.clear();
  PrintMedia_t got;
  int rc = 3;
  if (!told.Has(kMedia) || std::sscanf(told.Get(kMedia).c_str(), "%d %ld %ld %ld", &rc, &got.widthHmm,
                                       &got.lengthHmm, &got.dpi) != 4) {
    why = Reason(told);
    return 3;
  }
  if (told.Has(kTimedOut) || told.Has(kReason)) why = Reason(told);
  if (rc == 0 || rc == 4) media = got;
  return rc;
}

bool PrintFile(const std::string& queue, const std::string& file, const std::string& title,
               std::string& why) {
  why.clear();
  const std::string jobName = UniqueJobName(title);
  Told told = CallInChild([&](int fd) { Print(fd, queue, file, title, jobName); }, WaitMs());
  if (told.Has(kPrinted)) return true;
  why = Reason(told);
  int job = told.Has(kJob) ? std::atoi(told.Get(kJob).c_str()) : 0;
  if (job <= 0) {
    // Stopped while the service made the job: it may make it yet, after
    // this call has given up, and must not print then.
    if (told.Has(kCreating) && !told.Has(kReason)) CancelStrayJob(queue, jobName);
    return false;
  }
  // The call made a job and then failed or was stopped: the job may hold
  // the page. It is cancelled before the failure is told; the job's state,
  // asked after the cancel's answer, tells what became of a job that could
  // not be cancelled.
  Told after = CallInChild([&](int fd) { CancelJob(fd, queue, job); }, WaitMs());
  const std::string jobText = "print job " + std::to_string(job);
  if (!after.Has(kCancel)) {
    // A cancel that got no answer may yet be followed by the page.
    CancelStrayJob(queue, jobName);
    // A refusal of the page leaves a job without it, whatever the cancel did.
    if (!told.Has(kReason))
      why += "; " + jobText + " could not be cancelled (" + Reason(after) + ") and may still print";
    return false;
  }
  const auto status = static_cast<ipp_status_t>(std::atoi(after.Get(kCancel).c_str()));
  if (status == IPP_STATUS_OK) {
    why += "; " + jobText + " was cancelled";
    return false;
  }
  // Not possible (any more) or gone: the job is past cancelling. Any other
  // refusal is the service's own, and said as it gave it.
  const bool past = status == IPP_STATUS_ERROR_NOT_POSSIBLE || status == IPP_STATUS_ERROR_NOT_FOUND;
  std::string refusal;
  if (!past) {
    const std::string named = ippErrorString(status), said = after.Get(kReason);
    refusal = " (" + named + (said.empty() || said == named ? "" : ": " + said) + ")";
  }
  const std::string state = after.Get(kState);
  const int jobState = state.empty() || state == "gone" ? 0 : std::atoi(state.c_str());
  const bool ended = state == "gone" || jobState == IPP_JSTATE_COMPLETED || jobState == IPP_JSTATE_ABORTED ||
                     jobState == IPP_JSTATE_CANCELED;
  // A job the service refused to cancel for a reason of its own is looked
  // for again while it has not ended: the page may yet come to it.
  if (!past && !ended) CancelStrayJob(queue, jobName);
  if (told.Has(kReason)) return false;
  if (state == "gone") {
    why += "; " + jobText + " is no longer known to the print service, so whether it printed cannot be told";
    return false;
  }
  switch (jobState) {
  case IPP_JSTATE_COMPLETED:
    why = "the print service took " + jobText + " after the wait for its answer had ended";
    return true;
  case IPP_JSTATE_ABORTED:
    why += "; " + jobText + " was aborted by the print service";
    return false;
  case IPP_JSTATE_CANCELED:
    why += "; " + jobText + " was cancelled on the print service";
    return false;
  default: // pending, held, printing, stopped, or no answer
    why += "; " + jobText + " could not be cancelled" + refusal + " and may still print";
    return false;
  }
}

std::string MakePrintFolder(std::string& why) {
  const char* base = std::getenv("TMPDIR");
  struct stat st;
  std::string folder = (base && *base == '/' && stat(base, &st) == 0 && S_ISDIR(st.st_mode)) ? base : "/tmp";
  folder += "/riri3Z_print_XXXXXX";
  if (!mkdtemp(&folder[0])) {
    why = "cannot make a folder for the print (" + folder + "): " + std::strerror(errno);
    return "";
  }
  return folder;
}

bool RemovePrintFolder(const std::string& folder) {
  if (folder.empty()) return true;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
    }
    closedir(d);
  }
  return rmdir(folder.c_str()) == 0 || errno == ENOENT;
}

} // namespace platform
