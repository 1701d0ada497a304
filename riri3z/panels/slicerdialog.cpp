/*
 * Puts the slicer model behind one dialog of widgets read from the resource file. Each widget
 * callback writes what the user did into the model's controls, calls the model's matching event,
 * then calls Sync. Sync copies the controls back into the widgets, setting only what differs. The
 * dialog is a single lazily made instance created by OpenSlicerDialogInstance. The free functions
 * and back-message rows forward to it and do nothing while it does not exist.
 */
#include "riri3z/panels/slicerdialog.h"

#include "riri3z/panels/backdispatch.h"
#include "riri3z/panels/datatreedialog.h"
#include "riri3z/panels/namedialog.h"
#include "twClib/debug.h"
#include "views/vdial.h"

namespace {

std::unique_ptr<SlicerDialog>& TheDialog() {
  // Function-local, so it is made on first use and freed by DeleteSlicerDialog or at program end.
  static std::unique_ptr<SlicerDialog> dialog;
  return dialog;
}

const char* const kModeNames[3] = {"StandardButton", "IJKButton", "ArbitraryButton"};
const char* const kCellNames[2] = {"XCellsEditLine", "YCellsEditLine"};
const char* const kDialNames[2] = {"PitchDial", "YawDial"};
const char* const kDialErrors[2] = {"Error creating Pitch Dial", "Error creating Yaw Dial"};
struct Orientation {
  const char* name;
  int axis;
};
// The XY button sends axis 2, XZ sends axis 1 and YZ sends axis 0.
const Orientation kOrientations[3] = {{"SlicerXYButton", 2}, {"SlicerXZButton", 1}, {"SlicerYZButton", 0}};
// 6283 thousandths of a radian is one full turn, 2π radians.
constexpr int kDialMaximum = 6283; // thousandths of a radian

} // namespace

SlicerDialog::SlicerDialog(VWindow* parent, const std::string& resourceFile)
    : OptionDialog_c(parent, resourceFile, "SlicerDialog") {
  slicer_ = std::make_unique<SlicerPanel_c>(
      GetDataTreeFileList, [this](const std::string& proposed, std::function<void(const std::string*)>) {
        // The name dialog answers through CreateSlice (an override may take it).
        OpenNameDialog(proposed, [this](const std::string* name) { CreateSlice(name); });
      });
  if (!loaded_) {
    DebugPrintAt("slicer", __LINE__, "Unable to Open Resource File '%s'", resourceFile.c_str());
    return;
  }
  auto missing = [&](const char* name) {
    DebugPrintAt("slicer", __LINE__, "Error Reading the resource file '%s'. Unable to find '%s'\n",
                 resourceFile.c_str(), name);
  };
  SlicerControls& c = slicer_->MutableControls();
  if ((value_ = find<VEditLine>("ValueEditLine"))) {
    // The line consumes Enter: it sets the plane, it does not apply.
    value_->uponEnter([this](VEditLine* line) {
      // The text is cut to 64 characters. shownValue_ is set before the event, so the next Sync
      // does not write the same text back into the line.
      slicer_->MutableControls().valueText = line->text().substr(0, 64);
      shownValue_ = slicer_->Controls().valueText;
      slicer_->ValueEntered();
      Sync();
    });
  } else {
    missing("ValueEditLine");
  }
  if ((scroll_ = find<VScrollBar>("SlicerScrollBar"))) {
    // The range 0..10000 is what SlicerPosition maps to -500..500, with a line step of 10 and a
    // page step of 200.
    scroll_->setValues(0, 10000, 10, 200);
    scroll_->setPos(c.scroll);
    scroll_->uponChange([this](VScrollBar* b) {
      slicer_->MutableControls().scroll = b->getPos();
      slicer_->ScrollMoved();
      Sync();
    });
  } else {
    missing("SlicerScrollBar");
  }
  for (int i = 0; i < 2; ++i) {
    if (!(cells_[i] = find<VEditLine>(kCellNames[i]))) {
      missing(kCellNames[i]);
      continue;
    }
    cells_[i]->uponChange([this, i](VEditLine* line) {
      SlicerControls& k = slicer_->MutableControls();
      (i == 0 ? k.cellsU : k.cellsV) = line->text().substr(0, 20);
      slicer_->CellsChanged();
      // Sync(true) leaves the line as typed, so a count held to its range is not written back
      // while the user is still typing.
      Sync(true);
    });
  }
  for (int m = 0; m < 3; ++m) {
    if (!(modes_[m] = find<VToggleButton>(kModeNames[m]))) {
      missing(kModeNames[m]);
      continue;
    }
    modes_[m]->uponClick([this, m](VButton*) {
      // The clicked mode is marked checked before ModeChecked resets the plane and leaves only
      // that mode checked.
      slicer_->MutableControls().checked[m] = true;
      slicer_->ModeChecked(m);
      Sync();
    });
  }
  for (const Orientation& o : kOrientations) {
    VButton* b = find<VButton>(o.name);
    if (!b) {
      missing(o.name);
      continue;
    }
    b->uponClick([this, axis = o.axis](VButton*) {
      slicer_->OrientationPressed(axis);
      Sync();
    });
  }
  for (int d = 0; d < 2; ++d) {
    if (!(places_[d] = find<VPlaceholder>(kDialNames[d]))) {
      missing(kDialNames[d]);
      continue;
    }
    // A dial needs its pictures; without them it cannot be made.
    if (!VDial::IsInitialized()) {
      DebugPrintAt("slicer", __LINE__, "%s", kDialErrors[d]);
      continue;
    }
    VFrame f = places_[d]->frame();
    // The dial takes the placeholder's corner at a fixed size of 81 by 81, with the dialog as its
    // parent.
    dials_[d] = new VDial(VFrame(static_cast<int>(f.x), static_cast<int>(f.y), 81, 81), this);
    dials_[d]->setRange(0, kDialMaximum);
    dials_[d]->setActive(1);
    dials_[d]->uponChange([this, d](int v) {
      SlicerControls& k = slicer_->MutableControls();
      (d == 0 ? k.pitch : k.yaw) = v;
      slicer_->DialTurned();
      Sync();
    });
  }
  Sync();
  // The dialog starts hidden; Open shows it through the controls' shown flag.
  show(false);
}

SlicerDialog::~SlicerDialog() = default;

void SlicerDialog::Sync(bool keepCells) {
  const SlicerControls& c = slicer_->Controls();
  if (scroll_ && scroll_->getPos() != c.scroll) scroll_->setPos(c.scroll);
  for (int i = 0; i < 2; ++i) {
    if (!cells_[i]) continue;
    const std::string& text = i == 0 ? c.cellsU : c.cellsV;
    // keepCells skips rewriting the cell texts, but whether they are enabled is still set.
    if (!keepCells && cells_[i]->text() != text) cells_[i]->setText(text);
    cells_[i]->enable(c.cellsEnabled);
  }
  for (int m = 0; m < 3; ++m) {
    if (!modes_[m]) continue;
    modes_[m]->setState(c.checked[m] ? 1 : 0);
    modes_[m]->enable(c.modeEnabled[m]);
  }
  int angles[2] = {c.pitch, c.yaw};
  for (int d = 0; d < 2; ++d) {
    if (dials_[d]) {
      if (dials_[d]->value() != angles[d]) dials_[d]->setValue(angles[d]);
      if (dials_[d]->isShown() != c.dialsShown) dials_[d]->show(c.dialsShown);
    }
    if (places_[d] && places_[d]->isShown() != c.dialsShown) places_[d]->show(c.dialsShown);
  }
  if (value_) {
    if (c.valueText != shownValue_) {
      value_->setText(c.valueText);
      shownValue_ = c.valueText;
    }
    value_->enable(c.valueEnabled);
  }
  // Visibility follows the controls' shown flag, so Open and Close show and hide the window
  // through Sync.
  if (c.shown != isShown()) show(c.shown);
}

void SlicerDialog::Open(int32_t typeCode, int32_t classId, int32_t schemeId) {
  slicer_->Open(typeCode, classId, schemeId);
  Sync();
  bringToTop();
}

int SlicerDialog::Apply() {
  slicer_->Apply();
  Sync();
  return 0;
}

void SlicerDialog::Ok() {
  slicer_->Ok();
  Sync();
}

void SlicerDialog::Close() {
  slicer_->Close();
  Sync();
}

void SlicerDialog::show(bool on) {
  // Hiding while the controls say shown goes through Close, so the model sends its cancel and
  // clears shown. Close's Sync then calls show(false) again, and that call now reaches the base.
  if (!on && slicer_ && slicer_->Controls().shown) {
    Close();
    return;
  }
  OptionDialog_c::show(on);
}

void SlicerDialog::CreateSlice(const std::string* name) {
  slicer_->CreateSlice(name);
  Sync();
}

void SlicerDialog::OnSliceAdded(const MessageRecord& r) {
  slicer_->OnSliceAdded(r);
  Sync();
}

void SlicerDialog::OnSliceStatus(const MessageRecord& r) {
  slicer_->OnSliceStatus(r);
  Sync();
}

void SlicerDialog::DataSetGone(int32_t schemeId) {
  slicer_->DataSetGone(schemeId);
  Sync();
}

SlicerDialog* OpenSlicerDialogInstance(VWindow* parent, const std::string& resourceFile) {
  // The dialog is made once; later calls return the same dialog whatever parent or file they pass.
  if (!TheDialog()) TheDialog() = std::make_unique<SlicerDialog>(parent, resourceFile);
  return TheDialog().get();
}

SlicerDialog* GetSlicerDialog() { return TheDialog().get(); }

void DeleteSlicerDialog() { TheDialog().reset(); }

void OpenSlicerDialog(int32_t typeCode, int32_t classId, int32_t schemeId) {
  if (SlicerDialog* d = GetSlicerDialog()) d->Open(typeCode, classId, schemeId);
}

void SlicerSliceAdded(const MessageRecord& r) {
  if (SlicerDialog* d = GetSlicerDialog()) d->OnSliceAdded(r);
}

void SlicerSliceStatus(const MessageRecord& r) {
  if (SlicerDialog* d = GetSlicerDialog()) d->OnSliceStatus(r);
}

void SlicerDataSetGone(int32_t schemeId) {
  if (SlicerDialog* d = GetSlicerDialog()) d->DataSetGone(schemeId);
}

void InstallSlicerBackHandlers() {
  // Each row finds the dialog through GetSlicerDialog when its record arrives.
  static const BackFunction kHandlers[] = {{BACK_SLICE_ADDED, &SlicerSliceAdded},
                                           {BACK_SLICE_STATUS, &SlicerSliceStatus}};
  AddBackHandlers(kHandlers);
}
