// The printer set-up dialog and the print command: a snapshot handshake with
// vuvuDOD, then the capture printed on the page or written as a GIF file.
// vuvuDOD writes the graphics window itself, to the user's file or, for a
// printer, to a private file that riri3Z prints: its own pixels, whatever
// covers the window on the screen.
#ifndef RIRI3Z_APP_PRINTING_H
#define RIRI3Z_APP_PRINTING_H

#include <deque>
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
  // Sends MSG_SNAPSHOT_BEGIN for the oldest print waiting, unless vuvuDOD
  // has been asked one it has not answered yet.
  void AskNextPrint();

  PrintQueue_c& Queue() { return queue_; }
  const std::string& OutputFile() const { return outputFile_; }
  int SetupValid() const { return valid_; }
  // Prints chosen and not answered by vuvuDOD yet. Print can be chosen
  // again while vuvuDOD has not answered (the wait pointer stops no
  // choice), up to this many; beyond, a print is refused.
  static constexpr size_t kMaxWaitingPrints = 16;
  size_t WaitingPrints() const { return waiting_.size(); }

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
  // What a print was chosen with. vuvuDOD is asked one print at a time, in
  // the order chosen, and its answer ends the oldest one waiting, with its
  // own destination, printer, source and file, whatever the set-up says by
  // then.
  enum class PrintKind { WindowToFile, WindowToPrinter, ScreenToFile, ScreenToPrinter };
  struct WaitingPrint {
    PrintKind kind;
    std::string file; // the file named to vuvuDOD: the output file, or the window's picture for the printer
    PrinterChoice_t printer; // for the printer
  };
  int valid_ = 1;
  std::string outputFile_;
  PrintQueue_c queue_; // before the prints, whose folders it holds
  std::deque<WaitingPrint> waiting_;
  bool asked_ = false; // vuvuDOD has been asked the oldest waiting print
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
