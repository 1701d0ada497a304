/*
 * Builds the main menu from the resource file and binds each known item id to Command, which turns
 * choices into SndMsg records for vuvuDOD, window toggles or dialogs. A single menu is reachable
 * through TheMainMenu, and the check hooks set by the constructor reach it that way, so they are
 * cleared before the menu is gone. The session ends in EndSession or EndSessionWithoutDisplay,
 * which both ask vuvuDOD to quit and then exit with code 2.
 */
#include "riri3z/app/mainmenu.h"

#include "riri3z/app/appcore.h"
#include "riri3z/app/appseams.h"
#include "riri3z/app/dialogs.h"
#include "riri3z/app/linkend.h"
#include "riri3z/app/messages.h"
#include "riri3z/app/printing.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "twClib/twstring.h"
#include "views/vboxes.h"
#include "views/vrscarchiver.h"
#include "views/vwindow.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

MainMenu_c* theMenu = nullptr;

const char* kConfigFilter = "Config Files (*.config)|*.config|All Files (*.*)|*.*";
const char* kTransformFilter = "Transform Files (*.tfs)|*.tfs|All Files (*.*)|*.*";

// Initial marks of the check items.
struct CheckRow {
  int id;
  bool checked;
};
// Items 23 and 61 to 64 start checked and 24, 25 and 65 unchecked, so the marks agree with the
// states the other code starts in.
const CheckRow kChecks[] = {{23, true}, {24, false}, {25, false}, {26, false}, {61, true},
                            {62, true}, {63, true},  {64, true},  {65, false}};

} // namespace

MainMenu_c* TheMainMenu() { return theMenu; }

// On No it returns true, and on Yes EndSession never returns.
bool AskToQuit(VWindow* owner) {
  if (!VYesNo("Are you ready to quit?", owner, "")) return true;
  EndSession();
}

namespace {
// SndMsg has already tried to write MSG_QUIT; the second flush, 250 ms later, writes whatever the
// queue still held.
void AskVuvuDODToEnd() {
  SndMsg(MSG_QUIT);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  FlushMsgQueue();
}
// When the display has gone: how long vuvuDOD, which has lost it too, has to
// end by itself, and then how long it has once asked to.
constexpr int kChildOwnEndMs = 3000;
constexpr int kChildEndMs = 5000;
} // namespace

// The exit runs the handler that closes the link and removes the run directory.
void EndSession() {
  AskVuvuDODToEnd();
  DeletePrinterSetup();
  std::exit(2);
}

void EndSessionWithoutDisplay() {
  DebugPrintAt("main", 176, "riri3Z: the connection to the display has been lost");
  // In the worst case this waits about 3000 + 250 + 5000 ms before exiting; a child that is never
  // reaped does not stop the exit.
  if (!AwaitChildEnd(kChildOwnEndMs)) {
    AskVuvuDODToEnd();
    AwaitChildEnd(kChildEndMs);
  }
  DebugPrintAt("main", 177, "riri3Z ends");
  std::exit(2);
}

MainMenu_c::MainMenu_c(VAppView* parent, const std::string& resourceFile)
    : parent_(parent), resourceFile_(resourceFile) {
  theMenu = this;
  VRscArchiver archive;
  bool dialogs = true;
  // When the file cannot be opened, dialogs stays true, so the menu dialogs are still made, unlike
  // when the object is missing from an opened file.
  if (!archive.open(resourceFile)) {
    DebugPrintAt("menus", 259, "Unable to Open Resourse File '%s'", resourceFile.c_str());
  } else if (!archive.getObject("rezaMENU", this, VMenu::theClass(), parent, true)) {
    DebugPrintAt("menus", 117, "Error Reading the resourse file '%s'. Unable to get Object '%s'\n",
                 resourceFile.c_str(), "rezaMENU");
    dialogs = false;
  } else {
    loaded_ = true;
    if (parent) parent->addMenu(this);
    for (const auto& popup : popups()) {
      for (const auto& item : popup->items()) {
        if (item->isSeparator()) continue;
        int id = item->id();
        switch (id) {
        // Ids 1, 20, 40 and 60 are the popup headers, which are logged and get no command.
        case 1:
          DebugPrintAt("menus", 146, "Found File Id ");
          continue;
        case 20:
          DebugPrintAt("menus", 175, "Found OPTIONS Id ");
          continue;
        case 40:
          DebugPrintAt("menus", 209, "Found Utilities Id ");
          continue;
        case 60:
          DebugPrintAt("menus", 224, "Found Window Id ");
          continue;
        default:
          break;
        }
        bool known = (id >= 2 && id <= 9) || (id >= 21 && id <= 28) || (id >= 41 && id <= 43) ||
                     (id >= 61 && id <= 65);
        // An unknown id gets no client method, so choosing it does nothing.
        if (!known) {
          DebugPrintAt("menus", 253, "Bad Menu Id %d", id);
          continue;
        }
        item->setClientMethod([this](VMenuItem* it) { Command(it); });
        for (const CheckRow& c : kChecks)
          if (c.id == id) item->checkItem(c.checked);
      }
    }
    changed();
  }
  archive.close();
  // Other code checks items 23 and 24 through these hooks; both go through TheMainMenu, which the
  // destructor clears.
  SetMenuCheckHooks([](int on) { TheMainMenu()->SetBoundsItem(on); },
                    [](int on) { TheMainMenu()->SetModelSyncItem(on); });
  if (dialogs) Seams().CreateMenuDialogs();
}

MainMenu_c::~MainMenu_c() {
  if (parent_ && loaded_) parent_->removeMenu(this);
  SetMenuCheckHooks(nullptr, nullptr);
  if (theMenu == this) theMenu = nullptr;
}

// An id with no item is ignored; otherwise select() runs the same client method a click would.
void MainMenu_c::Choose(int id) {
  VMenuItem* item = findItem(id);
  if (item) item->select();
}

void MainMenu_c::SetBoundsItem(int on) {
  VMenuItem* item = findItem(23);
  if (!item) return;
  // Unlike Toggle, this sets the mark to the given state rather than flipping it, and it sends the
  // flag before the mark changes.
  if (on)
    SndMsg(MSG_SET_FLAG, 4);
  else
    SndMsg(MSG_CLEAR_FLAG, 4);
  item->checkItem(on != 0);
  changed();
}

void MainMenu_c::SetModelSyncItem(int on) {
  VMenuItem* item = findItem(24);
  if (!item) return;
  SndMsg(MSG_MODEL_SYNC, on ? 1 : 0);
  item->checkItem(on != 0);
  changed();
}

void MainMenu_c::LoadTransforms(bool save) {
  if (RefusedWithoutVuvuDOD(save ? "Save Transforms" : "Load Transforms")) return;
  VPathString& path = save ? saveTransformsPath_ : loadTransformsPath_;
  const char* title = save ? "Save Transforms File" : "Load Transforms File";
  if (!VFileSelect::dialog(save ? VFileSelect::kSave : VFileSelect::kOpen, title, parent_, kTransformFilter,
                           path))
    return;
  // A path longer than kMaxFileName is refused with a level 3 popup, and nothing is sent.
  if (path.size() > kMaxFileName) {
    puprintf(0, 0, 3, "%s", FileNameTooLongText(path).c_str());
    return;
  }
  SndMsg(save ? MSG_SAVE : MSG_LOAD, 9, path, 0);
}

void MainMenu_c::Command(VMenuItem* item) {
  int id = item->id();
  AppSeams_c& seams = Seams();
  switch (id) {
  case 2:
    if (RefusedWithoutVuvuDOD("Load Data File")) break;
    if (seams.DataTreeExists()) seams.LoadDataFileDialog();
    break;
  case 3:
    if (RefusedWithoutVuvuDOD("Load Configuration")) break;
    if (VFileSelect::dialog(VFileSelect::kOpen, "Load Configuration File", parent_, kConfigFilter,
                            configPath_))
      LoadConfiguration(configPath_);
    break;
  case 4:
  case 5:
    LoadTransforms(id == 5);
    break;
  case 6:
    AskToQuit(parent_);
    break;
  case 7:
    if (!about_) about_ = new AboutDialog(parent_, resourceFile_);
    about_->show(true);
    break;
  case 8:
    ShowPrinterSetup(parent_, resourceFile_);
    break;
  case 9:
    PrintScreenCommand(parent_, resourceFile_);
    break;
  case 23:
    Toggle(item, -1, 4, 0, 0);
    break;
  case 24:
    Toggle(item, MSG_MODEL_SYNC, -1, 0, 1);
    break;
  case 25:
    Toggle(item, MSG_OBJECTS_FLAG, -1, 1, 0);
    break;
  case 26:
    item->checkItem(!item->checked());
    SndMsg(MSG_SWAP_COLORS);
    changed();
    break;
  case 61:
    // When the window does not exist the mark is left alone, so it cannot claim a window that is
    // not there.
    if (!seams.ControlsExist()) break;
    item->checkItem(!item->checked());
    seams.ShowControls(item->checked());
    changed();
    break;
  case 62:
    if (!seams.DataTreeExists()) break;
    item->checkItem(!item->checked());
    seams.ShowDataTree(item->checked());
    changed();
    break;
  case 63:
    item->checkItem(!item->checked());
    seams.ShowToolPalette(item->checked());
    changed();
    break;
  case 64:
    item->checkItem(!item->checked());
    seams.ShowOperators(item->checked());
    changed();
    break;
  case 65:
    item->checkItem(!item->checked());
    if (item->checked())
      ShowMessageWindow();
    else
      HideMessageWindow();
    changed();
    break;
  default:
    seams.ShowSettingsDialog(id); // 21, 22, 27, 28, 41, 42, 43
    break;
  }
}

// Item 23 sends MSG_SET_FLAG/MSG_CLEAR_FLAG with arg; the others send msg
// with checkedValue when they were checked (and now uncheck), else
// uncheckedValue.
void MainMenu_c::Toggle(VMenuItem* item, int msg, int arg, int checkedValue, int uncheckedValue) {
  bool was = item->checked();
  item->checkItem(!was);
  // For example, item 23 starts checked, so the first choice unchecks it and sends MSG_CLEAR_FLAG
  // 4; item 24 starts unchecked, so the first choice sends MSG_MODEL_SYNC 1.
  if (msg < 0)
    SndMsg(was ? MSG_CLEAR_FLAG : MSG_SET_FLAG, arg);
  else
    SndMsg(msg, was ? checkedValue : uncheckedValue);
  changed();
}
