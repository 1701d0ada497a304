#include "platform/printqueues.h"

#include <cups/cups.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

std::string NoAnswer() {
  return "the print service '" + std::string(cupsServer()) + "' did not answer within " +
         std::to_string(kPrintServiceWaitMs / 1000) + " seconds";
}

int GiveUp(http_t*, void* timedOut) {
  *static_cast<bool*>(timedOut) = true;
  return 0; // no second wait
}

// One connection to the print service for one call, with its waits bounded;
// closed when the call ends.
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
  // The reason a call failed: the time-out, or what the service said.
  std::string Why() const {
    if (timedOut_ || !http_) return NoAnswer();
    const char* reason = cupsLastErrorString();
    return reason ? reason : "";
  }
  bool TimedOut() const { return timedOut_; }

private:
  http_t* http_ = nullptr;
  bool timedOut_ = false;
};

// Runs a call to the print service on a thread of its own and waits for it
// at most the bound. The service's library may make several requests in
// one call, each waiting: a call still running at the bound is left to end
// by itself (its own waits are bounded too) and the caller hears that the
// service did not answer.
template <class T> bool WithinBound(std::function<T()> call, T& result) {
  struct Shared {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    T result{};
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, call = std::move(call)] {
    T r = call();
    std::lock_guard<std::mutex> g(shared->lock);
    shared->result = std::move(r);
    shared->done = true;
    shared->ended.notify_all();
  }).detach();
  std::unique_lock<std::mutex> g(shared->lock);
  if (!shared->ended.wait_for(g, std::chrono::milliseconds(kPrintServiceWaitMs),
                              [&] { return shared->done; }))
    return false;
  result = std::move(shared->result);
  return true;
}

struct Listed {
  std::vector<std::string> names;
  std::string why;
};

struct Media {
  int rc = 3;
  PrintMedia_t media;
  std::string why;
};

struct Printed {
  bool ok = false;
  std::string why;
};

Listed ListQueues();
Media QueueMedia(const std::string& name);
int QueueMediaInto(const std::string& name, PrintMedia_t& media, std::string& why);
bool PrintInto(const std::string& queue, const std::string& file, const std::string& title, std::string& why);
Printed Print(const std::string& queue, const std::string& file, const std::string& title);

} // namespace

std::vector<std::string> PrintQueueNames(std::string& why) {
  Listed l;
  if (!WithinBound<Listed>([] { return ListQueues(); }, l)) l.why = NoAnswer();
  why = l.why;
  return l.names;
}

int PrintQueueMedia(const std::string& name, PrintMedia_t& media, std::string& why) {
  Media m;
  if (!WithinBound<Media>([name] { return QueueMedia(name); }, m)) m.why = NoAnswer();
  why = m.why;
  if (m.rc == 0 || m.rc == 4) media = m.media;
  return m.rc;
}

bool PrintFile(const std::string& queue, const std::string& file, const std::string& title,
               std::string& why) {
  Printed p;
  if (!WithinBound<Printed>([queue, file, title] { return Print(queue, file, title); }, p))
    p.why = NoAnswer();
  why = p.why;
  return p.ok;
}

namespace {

Listed ListQueues() {
  Listed l;
  std::string& why = l.why;
  std::vector<std::string>& names = l.names;
  ServiceLink_c link;
  if (!link.Get()) return l; // no print service
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(link.Get(), &dests);
  if (link.TimedOut()) why = link.Why();
  for (int i = 0; i < n; ++i) {
    std::string name = dests[i].name;
    if (dests[i].instance) name += std::string("/") + dests[i].instance;
    if (dests[i].is_default)
      names.insert(names.begin(), name);
    else
      names.push_back(name);
  }
  cupsFreeDests(n, dests);
  return l;
}

Media QueueMedia(const std::string& name) {
  Media m;
  m.rc = QueueMediaInto(name, m.media, m.why);
  return m;
}

int QueueMediaInto(const std::string& name, PrintMedia_t& media, std::string& why) {
  std::string queue = name, instance;
  size_t slash = name.find('/');
  if (slash != std::string::npos) {
    queue = name.substr(0, slash);
    instance = name.substr(slash + 1);
  }
  ServiceLink_c link;
  if (!link.Get()) {
    why = link.Why();
    return 3;
  }
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(link.Get(), &dests);
  cups_dest_t* dest = cupsGetDest(queue.c_str(), instance.empty() ? nullptr : instance.c_str(), n, dests);
  if (!dest) {
    if (link.TimedOut()) why = link.Why();
    cupsFreeDests(n, dests);
    return 3;
  }
  cups_dinfo_t* info = cupsCopyDestInfo(link.Get(), dest);
  if (!info) {
    if (link.TimedOut()) why = link.Why();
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

Printed Print(const std::string& queue, const std::string& file, const std::string& title) {
  Printed p;
  p.ok = PrintInto(queue, file, title, p.why);
  return p;
}

bool PrintInto(const std::string& queue, const std::string& file, const std::string& title,
               std::string& why) {
  ServiceLink_c link;
  if (!link.Get()) {
    why = link.Why();
    return false;
  }
  int job = cupsPrintFile2(link.Get(), queue.c_str(), file.c_str(), title.c_str(), 0, nullptr);
  if (job == 0) {
    why = link.Why();
    return false;
  }
  return true;
}

} // namespace

} // namespace platform
