// The print queue: printer destinations, the selected printer's page, and
// the capture that is printed or written as a GIF file.
//
// Destinations are the CUPS queues (none without a print server). With
// REZA_PRINT_SPOOL_DIR set, every folder in it is a queue instead, of A4
// pages at 300 dpi, and a print writes <folder>/job-N.ps there.
//
// The screen is captured from the X server. The graphics window is printed
// from its own pixels instead, which vuvuDOD writes as a GIF file as it does
// for a window dump: a capture of the screen would show whatever covers the
// window there. The files of a print lie in a private folder of their own,
// which goes with them once the print has ended, whatever its outcome; a
// folder whose print never ends goes with the queue.
#ifndef RIRI3Z_APP_PRINTQUEUE_H
#define RIRI3Z_APP_PRINTQUEUE_H

#include "platform/x11capture.h"

#include <functional>
#include <string>
#include <vector>

// A printer as Printer Set Up chose it: the queue and the page it prints
// on. A print takes a copy when it is asked and ends with that copy,
// whatever is chosen by the time vuvuDOD answers. No name: no printer.
struct PrinterChoice_t {
  std::string name;
  long pageWidth = 0, pageHeight = 0; // pels
  long dpi = 300;
};

class PrintQueue_c {
public:
  using Capture = std::function<int(unsigned long window, platform::X11Capture_t&, std::string& why)>;

  PrintQueue_c();
  ~PrintQueue_c();
  PrintQueue_c(const PrintQueue_c&) = delete;
  PrintQueue_c& operator=(const PrintQueue_c&) = delete;
  // The next destination name, or false after the last (then the list
  // starts afresh). The default destination comes first.
  bool NextDriver(std::string& name);
  // 0 ready; 6 no name; 3 no such destination; 4 no page size. A printer
  // that cannot be chosen leaves the one chosen before as it was.
  int SelectPrinter(const std::string& name);
  // 0, or -1 for no name.
  int SetFileName(const std::string& name);
  void SetCaptureWindow(unsigned long window) { captureWindow_ = window; }
  // The capture printed on the selected printer or written to the file, as
  // the queue was last set up. 0 on success.
  int CaptureAndPrint();
  // The printer chosen, or none once a file is chosen instead.
  PrinterChoice_t ChosenPrinter() const { return printerReady_ ? printer_ : PrinterChoice_t(); }
  // The capture written as a GIF file to file, or printed on printer (-1
  // for none), whatever the queue is set up for by now. 0 on success.
  int CaptureToFile(const std::string& file);
  int CaptureToPrinter(const PrinterChoice_t& printer);

  // The file that vuvuDOD is to write the graphics window into, in a new
  // private folder of its own (the folders of prints asked before stay, each
  // until its own print ends); "" when no folder can be made (the log says
  // why).
  std::string WindowPictureFile();
  // Prints the picture vuvuDOD wrote into such a file on printer (written:
  // false when vuvuDOD answered that it could not write it), then removes
  // its folder, also when the print fails. 0 on success.
  int PrintWindowPicture(const std::string& picture, bool written, const PrinterChoice_t& printer);
  // Removes the private folder of such a file and what is in it (a file of
  // no folder of this queue's: nothing).
  void DropPrintFolder(const std::string& picture);
  // The private folders of prints under way.
  size_t PrintFolders() const { return folders_.size(); }

  void SetCapture(Capture capture) { capture_ = std::move(capture); }
  bool PrinterReady() const { return printerReady_; }
  bool FileMode() const { return fileMode_; }

private:
  void LoadList();
  // A print service that failed or did not answer in time: the log and the
  // message window say why.
  void ServiceTrouble(const std::string& why);
  int Submit(const std::string& file, const PrinterChoice_t& printer);
  // A new private folder for one print, or "" (the log says why).
  std::string MakePrintFolder();
  // Removes a folder made by MakePrintFolder; the log says when it stays.
  void RemovePrintFolder(std::string folder); // a copy: it may be one of folders_
  // The folder goes when the print ends, however it ends.
  struct FolderDrop;
  // The picture on the printer's page: placed, written as a page into the
  // print's folder (made by the caller, who removes it) and handed to the
  // printer. 0 on success.
  int PrintPicture(const platform::X11Capture_t& shot, const std::string& folder,
                   const PrinterChoice_t& printer);
  // The capture of the capture window, or a non-zero result.
  int CaptureShot(platform::X11Capture_t& shot);

  std::vector<std::string> list_;
  size_t cursor_ = 0;
  bool listed_ = false;
  PrinterChoice_t printer_;
  std::string fileName_;
  bool fileMode_ = false;
  bool printerReady_ = false;
  unsigned long captureWindow_ = 1;
  Capture capture_;
  std::vector<std::string> folders_; // the private folders of prints under way, oldest first
};

// Hands a page to a spool-folder queue as its next job, <queue>/job-N.ps:
// copied whole, or not at all (false with the reason in why, and nothing of
// the job left in the queue).
bool SpoolPage(const std::string& queue, const std::string& page, std::string& job, std::string& why);

// A GIF file as a capture of indices and colour table (rows top first); the
// screen resolution is left at 0. False with a reason for a file that
// cannot be read, holds no picture, or a picture of more than 2^26 pels.
bool ReadGifPicture(const std::string& path, platform::X11Capture_t& out, std::string& why);

#endif
