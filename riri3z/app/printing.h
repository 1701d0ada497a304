// The printer set-up dialog and the print command: a snapshot handshake with
// vuvuDOD, then the capture printed on the page or written as a GIF file.
// vuvuDOD writes the graphics window itself, to the user's file or, for a
// printer, to a private file that riri3Z prints: its own pixels, whatever
// covers the window on the screen.
#ifndef RIRI3Z_APP_PRINTING_H
#define RIRI3Z_APP_PRINTING_H

#include <memory>
#include <string>

#include "riri3z/app/dialogs.h"
#include "riri3z/app/printqueue.h"

class PrinterSetupDialog : public ResourceDialog_c {
public:
  PrinterSetupDialog(VWindow* parent, const std::string& resourceFile, const std::string& installDirectory);
  ~PrinterSetupDialog() override;

  void Popup();
  void Ok();
  void Cancel() { show(false); }
  void SelectFile();
  void FileMode();
  void PrinterMode();
  void ScreenMode();
  void WindowMode();
  void PrintScreen();
  void PrintDone(int32_t windowHandle);

  PrintQueue_c& Queue() { return queue_; }
  const std::string& OutputFile() const { return outputFile_; }
  int SetupValid() const { return valid_; }

private:
  VRadioButton* printerRadio_ = nullptr;
  VRadioButton* fileRadio_ = nullptr;
  VComboBox* printers_ = nullptr;
  VRadioButton* screenRadio_ = nullptr;
  VRadioButton* windowRadio_ = nullptr;
  VButton* selectButton_ = nullptr;
  VEditLine* fileLine_ = nullptr;
  VButton* okButton_ = nullptr;
  VButton* cancelButton_ = nullptr;
  int valid_ = 1;
  int windowDump_ = 0;
  std::string outputFile_;
  std::string sentFile_;     // the file named in the last MSG_SNAPSHOT_BEGIN
  bool windowPrint_ = false; // vuvuDOD writes the window's picture for the printer
  PrintQueue_c queue_;
  bool printerMode_ = false;
  bool windowMode_ = true;
};

PrinterSetupDialog* ThePrinterSetup();
// Menu item 8: make the dialog the first time and show it.
void ShowPrinterSetup(VWindow* parent, const std::string& resourceFile);
// Menu item 9: make the dialog the first time (not shown) and print.
void PrintScreenCommand(VWindow* parent, const std::string& resourceFile);
// At quit: the dialog and its queue go.
void DeletePrinterSetup();
// Routes BACK_SNAPSHOT_READY to PrintDone (MSG_SNAPSHOT_END follows in any
// case, so vuvuDOD always resumes).
void RouteSnapshotReady();

#endif
