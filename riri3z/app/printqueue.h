// The print queue: printer destinations, the selected printer's page, and
// the capture that is printed or written as a GIF file.
//
// Destinations are the CUPS queues (none without a print server). With
// REZA_PRINT_SPOOL_DIR set, every folder in it is a queue instead, of A4
// pages at 300 dpi, and a print writes <folder>/job-N.ps there.
#ifndef RIRI3Z_APP_PRINTQUEUE_H
#define RIRI3Z_APP_PRINTQUEUE_H

#include "platform/x11capture.h"

#include <functional>
#include <string>
#include <vector>

class PrintQueue_c {
public:
  using Capture = std::function<int(unsigned long window, platform::X11Capture_t&, std::string& why)>;

  PrintQueue_c();
  // The next destination name, or false after the last (then the list
  // starts afresh). The default destination comes first.
  bool NextDriver(std::string& name);
  // 0 ready; 6 no name; 3 no such destination; 4 no page size.
  int SelectPrinter(const std::string& name);
  // 0, or -1 for no name.
  int SetFileName(const std::string& name);
  void SetCaptureWindow(unsigned long window) { captureWindow_ = window; }
  // 0 on success.
  int CaptureAndPrint();

  void SetCapture(Capture capture) { capture_ = std::move(capture); }
  bool PrinterReady() const { return printerReady_; }
  bool FileMode() const { return fileMode_; }
  long PageWidth() const { return pageWidth_; }
  long PageHeight() const { return pageHeight_; }
  long PrinterDpi() const { return dpi_; }
  const std::string& Printer() const { return printer_; }

private:
  void LoadList();
  // A print service that failed or did not answer in time: the log and the
  // message window say why.
  void ServiceTrouble(const std::string& why);
  int Submit(const std::string& file);

  std::vector<std::string> list_;
  size_t cursor_ = 0;
  bool listed_ = false;
  std::string printer_;
  std::string fileName_;
  bool fileMode_ = false;
  bool printerReady_ = false;
  unsigned long captureWindow_ = 1;
  long pageWidth_ = 0, pageHeight_ = 0, dpi_ = 300;
  Capture capture_;
};

#endif
