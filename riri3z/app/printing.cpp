/*
 * Runs the printer set-up dialog and the print command, and turns each chosen print into a
 * snapshot handshake with vuvuDOD. The one dialog is reached through the file-level pointer setup,
 * which its constructor sets and its destructor clears, and it owns the PrintQueue_c that captures
 * and prints. PrintScreen records a WaitingPrint from the current mode flags and queues it;
 * AskNextPrint sends MSG_SNAPSHOT_BEGIN for the oldest print only while none is outstanding. The
 * BACK_SNAPSHOT_READY handler from RouteSnapshotReady calls PrintDone, sends MSG_SNAPSHOT_END and
 * only then asks for the next print. A failed Ok clears valid_, and PrintScreen then does nothing
 * until an Ok succeeds.
 */
#include "riri3z/app/printing.h"

#include "riri3z/app/appcore.h"
#include "riri3z/app/appseams.h"
#include "riri3z/app/linkend.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "twClib/twstring.h"
#include "views/vboxes.h"

namespace {

// The single dialog, or null before the first command and after DeletePrinterSetup; the menu
// commands build the dialog only while this is null.
PrinterSetupDialog* setup = nullptr;

// Looks up a named control of the resource and logs the resource file and the name when it is
// missing; the null it then returns is why every control pointer below is checked before use.
template <class T> T* FindControl(ResourceDialog_c* d, const char* name) {
  T* c = d->find<T>(name);
  if (!c)
    DebugPrintAt("print", 80, "Error Reading the resource file '%s'.  Unable to find '%s'\n",
                 d->ResourceFile().c_str(), name);
  return c;
}

// An answer of vuvuDOD's to a print that was never asked, or answered
// already: nothing is printed.
void NoPrintWaits(int32_t handle) {
  DebugPrintAt("print", 317, "riri3Z: vuvuDOD answered a print that no print waits for (window %ld)",
               static_cast<long>(handle));
}

} // namespace

// Builds the dialog from its resource, wires each button to its method and sets the defaults: file
// output, window source, the dump file in the install directory, and the first destination chosen
// when any exists.
PrinterSetupDialog::PrinterSetupDialog(VWindow* parent, const std::string& resourceFile,
                                       const std::string& installDirectory)
    : ResourceDialog_c(parent, resourceFile, "PrinterSetupDialog") {
  setup = this;
  printerRadio_ = FindControl<VRadioButton>(this, "PrinterRadioButton");
  fileRadio_ = FindControl<VRadioButton>(this, "FileRadioButton");
  printers_ = FindControl<VComboBox>(this, "PrinterComboBox");
  screenRadio_ = FindControl<VRadioButton>(this, "ScreenRadioButton");
  windowRadio_ = FindControl<VRadioButton>(this, "WindowRadioButton");
  selectButton_ = FindControl<VButton>(this, "SelectButton");
  fileLine_ = FindControl<VEditLine>(this, "FileNameEditLine");
  okButton_ = FindControl<VButton>(this, "OkButton");
  cancelButton_ = FindControl<VButton>(this, "CancelButton");
  if (okButton_) okButton_->uponClick([this](VButton*) { Ok(); });
  if (cancelButton_) cancelButton_->uponClick([this](VButton*) { Cancel(); });
  if (selectButton_) selectButton_->uponClick([this](VButton*) { SelectFile(); });
  if (printerRadio_) printerRadio_->uponClick([this](VButton*) { PrinterMode(); });
  if (fileRadio_) fileRadio_->uponClick([this](VButton*) { FileMode(); });
  if (screenRadio_) screenRadio_->uponClick([this](VButton*) { ScreenMode(); });
  if (windowRadio_) windowRadio_->uponClick([this](VButton*) { WindowMode(); });
  outputFile_ = installDirectory + "/RezaDump.gif";
  // The two calls set independent choices, destination (printer or file) and source (window or
  // screen), so both are needed to give every radio button a state.
  FileMode();
  WindowMode();
  if (fileLine_) {
    // Room for more than the longest name, so a longer one is refused at
    // OK instead of cut where the user cannot see it.
    fileLine_->setMaxLength(static_cast<int>(kMaxFileName) + 1);
    fileLine_->setText(outputFile_);
  }
  // The count is taken even without a combo box, so a missing box still leaves printer mode
  // enabled when destinations exist.
  std::string name;
  int count = 0;
  while (queue_.NextDriver(name)) {
    if (printers_) printers_->append(name);
    ++count;
  }
  // With no destination at all, the printer radio is disabled so that printer mode cannot be
  // chosen.
  if (count > 0) {
    if (printers_) printers_->select(0);
  } else {
    FileMode();
    if (printerRadio_) printerRadio_->enable(false);
  }
}

PrinterSetupDialog::~PrinterSetupDialog() {
  if (setup == this) setup = nullptr;
}

// Shows the dialog and puts outputFile_ back in the line, dropping any name that was typed but not
// accepted by a successful Ok.
void PrinterSetupDialog::Popup() {
  show(true);
  if (fileLine_) fileLine_->setText(outputFile_);
}

// printerMode_ picks the branch of Ok and the kind of each print; only the controls of the chosen
// destination stay enabled.
void PrinterSetupDialog::FileMode() {
  printerMode_ = false;
  if (fileRadio_) fileRadio_->setState(1);
  if (printerRadio_) printerRadio_->setState(0);
  if (selectButton_) selectButton_->enable(true);
  if (fileLine_) fileLine_->enable(true);
  if (printers_) printers_->enable(false);
}

void PrinterSetupDialog::PrinterMode() {
  printerMode_ = true;
  if (fileRadio_) fileRadio_->setState(0);
  if (printerRadio_) printerRadio_->setState(1);
  if (selectButton_) selectButton_->enable(false);
  if (fileLine_) fileLine_->enable(false);
  if (printers_) printers_->enable(true);
}

void PrinterSetupDialog::WindowMode() {
  windowMode_ = true;
  if (windowRadio_) windowRadio_->setState(1);
  if (screenRadio_) screenRadio_->setState(0);
}

void PrinterSetupDialog::ScreenMode() {
  windowMode_ = false;
  if (windowRadio_) windowRadio_->setState(0);
  if (screenRadio_) screenRadio_->setState(1);
}

// A cancelled file dialog leaves outputFile_ and the line unchanged.
void PrinterSetupDialog::SelectFile() {
  VPathString path(outputFile_);
  if (!VFileSelect::dialog(VFileSelect::kOpen, "Bitmap File", this, "All Files (*.*)|*.*", path)) return;
  outputFile_ = path;
  if (fileLine_) fileLine_->setText(outputFile_);
}

// Accepts the set-up for the chosen destination and hides the dialog on success.
void PrinterSetupDialog::Ok() {
  // Cleared first, so every failure below leaves the set-up invalid and PrintScreen silent until
  // an Ok succeeds.
  valid_ = 0;
  if (printerMode_) {
    if (!printers_ || printers_->selected() < 0) {
      puprintf(0, 0, 3, "Unable to find selected printer");
      return;
    }
    std::string name = printers_->selectedText();
    // A printer the queue refuses gives this box and then the general one below, and the queue
    // keeps the printer chosen before.
    if (queue_.SelectPrinter(name) != 0)
      puprintf(0, 0, 3, "Unable to select '%s' as current printer", name.c_str());
    else
      valid_ = 1;
  } else {
    // The line is what the user sees: a typed name counts.
    std::string typed = fileLine_ ? std::string(fileLine_->text()) : outputFile_;
    // The return skips the general box, so a name that is too long shows only its own message.
    if (typed.size() > kMaxFileName) {
      puprintf(0, 0, 3, "%s", FileNameTooLongText(typed).c_str());
      return;
    }
    outputFile_ = typed;
    if (queue_.SetFileName(outputFile_) != 0)
      puprintf(0, 0, 3, "Unable to use filename '%s'\nfor output gif file", outputFile_.c_str());
    else
      valid_ = 1;
  }
  if (valid_)
    show(false);
  else
    puprintf(0, 0, 3, "Unable to use current Print setup");
}

// Checks run in order: vuvuDOD present, an animation state of exactly 2, a valid set-up, then room
// in the queue.
void PrinterSetupDialog::PrintScreen() {
  if (RefusedWithoutVuvuDOD("Print")) return;
  if (Seams().AnimationState() != 2) {
    puprintf(0, 0, 3, " You cannot print the screen while Animating");
    return;
  }
  if (!valid_) return;
  // The kind comes from both flags, for example window source with file destination gives
  // WindowToFile. The file and the printer are copied now, so later changes to the set-up do not
  // alter this print.
  WaitingPrint print{windowMode_ ? (printerMode_ ? PrintKind::WindowToPrinter : PrintKind::WindowToFile)
                                 : (printerMode_ ? PrintKind::ScreenToPrinter : PrintKind::ScreenToFile),
                     outputFile_, printerMode_ ? queue_.ChosenPrinter() : PrinterChoice_t()};
  // At kMaxWaitingPrints (16) waiting prints, a 17th is refused; a window dump gets the level 0
  // box, every other kind the level 3 one.
  if (waiting_.size() >= kMaxWaitingPrints) {
    DebugPrintAt("print", 316, "error in Print Screen: %zu prints wait for vuvuDOD's answer already",
                 waiting_.size());
    if (print.kind == PrintKind::WindowToFile)
      puprintf(0, 0, 0, "Unable to Dump the Graphics Window to '%s'", print.file.c_str());
    else
      puprintf(0, 0, 3, "Unable to Print");
    return;
  }
  if (print.kind == PrintKind::WindowToPrinter) {
    // The window is printed from vuvuDOD's own pixels, written as for a
    // dump into a private file: on the screen, other windows may cover it.
    print.file = queue_.WindowPictureFile();
    if (print.file.size() > kMaxFileName) {
      DebugPrintAt("print", 314, "error in Print Screen: the name '%s' is too long for vuvuDOD",
                   print.file.c_str());
      // Removes the private folder just made, so a refused print leaves none behind.
      queue_.DropPrintFolder(print.file);
      print.file.clear();
    }
    if (print.file.empty()) {
      puprintf(0, 0, 3, "Unable to Print");
      return;
    }
  }
  // Queued before asking: AskNextPrint sends only the front of the queue, and only when no request
  // is outstanding.
  waiting_.push_back(print);
  AskNextPrint();
  BeginBusy();
}

// The flag sent is 1 for the two window kinds, where vuvuDOD writes print.file, and 0 for the
// screen kinds.
void PrinterSetupDialog::AskNextPrint() {
  if (asked_ || waiting_.empty()) return;
  const WaitingPrint& print = waiting_.front();
  const bool vuvuDODWrites =
      print.kind == PrintKind::WindowToFile || print.kind == PrintKind::WindowToPrinter;
  SndMsg(MSG_SNAPSHOT_BEGIN, vuvuDODWrites ? 1 : 0, print.file);
  asked_ = true;
}

// Ends the oldest waiting print with the window handle of vuvuDOD's answer. An answer with nothing
// waiting is only logged.
void PrinterSetupDialog::PrintDone(int32_t handle) {
  if (waiting_.empty()) {
    NoPrintWaits(handle);
    return;
  }
  // Taken off first: whatever becomes of this print, the next answer is the
  // next print's.
  const WaitingPrint print = std::move(waiting_.front());
  waiting_.pop_front();
  // Cleared so that AskNextPrint, called after MSG_SNAPSHOT_END, may send the next request.
  asked_ = false;
  // Only the screen is captured: vuvuDOD writes the window's picture itself.
  queue_.SetCaptureWindow(1ul);
  switch (print.kind) {
  case PrintKind::WindowToFile:
    // vuvuDOD answers with no window when it could not write the file.
    if (handle == 0)
      puprintf(0, 0, 0, "Unable to Dump the Graphics Window to '%s'", print.file.c_str());
    else
      puprintf(0, 0, 1, "Graphics Window Dumped to '%s'", print.file.c_str());
    break;
  case PrintKind::WindowToPrinter:
    // vuvuDOD answers with no window when it could not write the picture.
    if (queue_.PrintWindowPicture(print.file, handle != 0, print.printer) != 0)
      puprintf(0, 0, 3, "Unable to Print");
    else
      puprintf(0, 0, 1, "Graphics Window sent to printer queue");
    break;
  case PrintKind::ScreenToPrinter:
    if (queue_.CaptureToPrinter(print.printer) != 0)
      puprintf(0, 0, 3, "Unable to Print");
    else
      puprintf(0, 0, 1, "Screen sent to printer queue");
    break;
  case PrintKind::ScreenToFile:
    if (queue_.CaptureToFile(print.file) != 0)
      puprintf(0, 0, 3, "Unable to Print");
    else
      puprintf(0, 0, 1, "Screen Dumped to '%s'", print.file.c_str());
    break;
  }
}

// The dialog if it exists, else null; nothing is built here.
PrinterSetupDialog* ThePrinterSetup() { return setup; }

void ShowPrinterSetup(VWindow* parent, const std::string& resourceFile) {
  // The constructor stores itself in setup, so the result of new need not be kept and setup is
  // non-null by the next line.
  if (!setup) new PrinterSetupDialog(parent, resourceFile, InstallDirectory);
  setup->Popup();
}

void PrintScreenCommand(VWindow* parent, const std::string& resourceFile) {
  if (!setup) new PrinterSetupDialog(parent, resourceFile, InstallDirectory);
  setup->PrintScreen();
}

// The destructor clears setup, and deleting null does nothing, so a second call is harmless.
void DeletePrinterSetup() { delete setup; }

void RouteSnapshotReady() {
  // Installs the handler for every BACK_SNAPSHOT_READY answer; the field reader is built once and
  // reads the window handle from each record.
  SetBackMsgHandler(BACK_SNAPSHOT_READY, [](const MessageRecord& r) {
    static const BackField<int32_t> window(BACK_SNAPSHOT_READY, "window handle");
    // Its destructor runs when the handler leaves, whichever branch is taken, so MSG_SNAPSHOT_END
    // is always sent after PrintDone has taken the answer.
    struct End {
      ~End() {
        SndMsg(MSG_SNAPSHOT_END);
        // The next print is asked only now, so that vuvuDOD has each
        // print's begin and end as a pair around it.
        if (setup) setup->AskNextPrint();
      }
    } end;
    // With no dialog there is no queue of prints, so the answer is only logged.
    if (setup)
      setup->PrintDone(window(r));
    else
      NoPrintWaits(window(r));
  });
}
