#include "platform/printqueues.h"

#include <cups/cups.h>

namespace platform {

std::vector<std::string> PrintQueueNames() {
  std::vector<std::string> names;
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < n; ++i) {
    std::string name = dests[i].name;
    if (dests[i].instance) name += std::string("/") + dests[i].instance;
    if (dests[i].is_default)
      names.insert(names.begin(), name);
    else
      names.push_back(name);
  }
  cupsFreeDests(n, dests);
  return names;
}

int PrintQueueMedia(const std::string& name, PrintMedia_t& media) {
  std::string queue = name, instance;
  size_t slash = name.find('/');
  if (slash != std::string::npos) {
    queue = name.substr(0, slash);
    instance = name.substr(slash + 1);
  }
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  cups_dest_t* dest = cupsGetDest(queue.c_str(), instance.empty() ? nullptr : instance.c_str(), n, dests);
  if (!dest) {
    cupsFreeDests(n, dests);
    return 3;
  }
  cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  if (!info) {
    cupsFreeDests(n, dests);
    return 3;
  }
  cups_size_t size;
  int ok = cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size);
  media.dpi = 300;
  if (ipp_attribute_t* res = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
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

bool PrintFile(const std::string& queue, const std::string& file, const std::string& title,
               std::string& why) {
  int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), file.c_str(), title.c_str(), 0, nullptr);
  if (job == 0) {
    const char* reason = cupsLastErrorString();
    why = reason ? reason : "";
    return false;
  }
  return true;
}

} // namespace platform
