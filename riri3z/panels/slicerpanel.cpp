/*
 * Turns the slicer dialog's control state into slice definitions and sends them to vuvuDOD as
 * MSG_CREATE_OBJECT records of object type 4. Each user event copies the controls into def_
 * through ReadControls, may override the action, position or axis, and then calls Send. Send goes
 * out only while sending_ is set, between Open and Close. Back-messages feed vuvuDOD's values into
 * the controls through the same event methods, with sending_ cleared.
 */
#include "riri3z/panels/slicerpanel.h"

#include "riri3z/app/apputil.h"
#include "riri3z/app/linkend.h"
#include "riri3z/panels/panelmath.h"
#include "twClib/twerror.h"

#include <cstdio>

namespace {
constexpr int32_t kSliceObjectType = 4;
} // namespace

SlicerPanel_c::SlicerPanel_c(std::function<FileList_c*()> files, NameFn name)
    : files_(std::move(files)), name_(std::move(name)) {}

void SlicerPanel_c::FollowSelection() {
  FileList_c* files = files_ ? files_() : nullptr;
  ClassesList_c* c = GetSelectedClassesList(files);
  DataSetList_c* d = GetCurrentDataSetList(files);
  // The ids stay as they were when either list is missing, nothing is selected, or the selected
  // data set's kind differs from the one opened on.
  if (!c || !d || d->Selected() < 0 || d->KindAt(d->Selected()) != kind_) return;
  ids_[1] = c->SelectedId();
  ids_[2] = d->SelectedId();
}

void SlicerPanel_c::ReadControls() {
  def_.action = kSliceActionSetPosition;
  def_.plane.position = SlicerPosition(c_.scroll);
  // Dial values are thousandths of a radian: 1570 gives 1.57.
  def_.plane.pitch = c_.pitch / 1000.0;
  def_.plane.yaw = c_.yaw / 1000.0;
  // Held to the range vuvuDOD can build, and shown as held.
  std::string* lines[2] = {&c_.cellsU, &c_.cellsV};
  int32_t* cells[2] = {&def_.plane.cellsU, &def_.plane.cellsV};
  for (int i = 0; i < 2; ++i) {
    *cells[i] = ReadSliceCells(*lines[i]);
    // When the line's first 20 characters differ from the held count's decimal text, the line is
    // rewritten so the widget shows what vuvuDOD gets.
    if (std::to_string(*cells[i]) != lines[i]->substr(0, 20)) *lines[i] = std::to_string(*cells[i]);
  }
  // Arbitrary is tested first, so it wins if IJK is also checked; neither gives 3.
  def_.plane.kind = c_.checked[SlicerControls::kArbitrary] ? 4 : c_.checked[SlicerControls::kIjk] ? 2 : 3;
  def_.plane.reset = 0;
}

void SlicerPanel_c::Reset() {
  c_.pitch = 0;
  c_.yaw = 0;
  c_.scroll = 5000;
  c_.cellsU = "60";
  c_.cellsV = "60";
  // ReadControls fills the plane from the defaults, and the lines after it turn that into a redraw
  // of axis 2 with reset set.
  ReadControls();
  def_.action = kSliceActionRedraw;
  def_.plane.axis = 2;
  def_.plane.reset = 1;
  c_.valueEnabled = true;
}

void SlicerPanel_c::SendCreate() {
  // Runs before encoding, so the record names the class and data set currently selected.
  FollowSelection();
  uint8_t bytes[kSliceDefinitionBytes];
  EncodeSliceDefinition(def_, bytes);
  SndMsg(MSG_CREATE_OBJECT, sliceName_, kSliceObjectType, ClassId(), SchemeId(),
         LinkBytes{bytes, sizeof bytes});
}

void SlicerPanel_c::Send() {
  if (sending_) SendCreate();
}

void SlicerPanel_c::Open(int32_t typeCode, int32_t classId, int32_t schemeId) {
  sliceName_.clear();
  ids_[0] = typeCode;
  ids_[1] = classId;
  ids_[2] = schemeId;
  DataSetList_c* d = GetCurrentDataSetList(files_ ? files_() : nullptr);
  // The kind is taken only when the current list's selection is the scheme opened on; otherwise it
  // stays -1.
  kind_ = d && d->SelectedId() == schemeId && d->Selected() >= 0 ? d->KindAt(d->Selected()) : -1;
  Reset();
  for (int i = 0; i < 3; ++i) c_.checked[i] = i == SlicerControls::kStandard;
  c_.cellsEnabled = false;
  c_.dialsShown = false;
  c_.shown = true;
  sending_ = true;
  closeAfter_ = false;
  // Two records go out: first the reset redraw that Reset left in def_, then the plain position
  // read from the same controls.
  Send();
  ReadControls();
  Send();
}

void SlicerPanel_c::ValueEntered() {
  double v = VStringToDouble(c_.valueText);
  ReadControls();
  def_.action = kSliceActionSetValue;
  // The typed value replaces the scroll position after ReadControls has refreshed the angles and
  // cells.
  def_.plane.position = v;
  Send();
}

void SlicerPanel_c::ScrollMoved() {
  ReadControls();
  Send();
}

void SlicerPanel_c::CellsChanged() {
  ReadControls();
  Send();
}

void SlicerPanel_c::DialTurned() {
  ReadControls();
  // Axis 3 marks a plane set by the dials, and the value line is disabled for it.
  def_.plane.axis = 3;
  c_.valueEnabled = false;
  Send();
}

void SlicerPanel_c::ModeChecked(int mode) {
  if (mode < 0 || mode > 2) return;
  Reset();
  for (int i = 0; i < 3; ++i) c_.checked[i] = i == mode;
  bool arbitrary = mode == SlicerControls::kArbitrary;
  c_.cellsEnabled = arbitrary;
  c_.dialsShown = arbitrary;
  Send();
  ReadControls();
  Send();
}

void SlicerPanel_c::OrientationPressed(int axis) {
  Reset();
  // For axis 2 the reset redraw goes out first. For 1 or 0, ReadControls replaces the redraw with
  // a set-position whose pitch or yaw is 1.57, and it keeps the chosen axis.
  if (axis == 2) {
    def_.plane.axis = 2;
    Send();
  } else {
    if (axis == 1)
      c_.pitch = 1570;
    else
      c_.yaw = 1570;
    def_.plane.axis = axis;
    ReadControls();
    Send();
  }
  ReadControls();
  Send();
}

void SlicerPanel_c::Apply() {
  char proposed[32];
  // The counter advances even when no name function exists, so the first Apply proposes "Slice 1"
  // and the next "Slice 2".
  std::snprintf(proposed, sizeof proposed, "Slice %d", counter_++);
  if (!name_) return;
  name_(proposed, [this](const std::string* name) { CreateSlice(name); });
}

void SlicerPanel_c::Ok() {
  closeAfter_ = true;
  Apply();
}

void SlicerPanel_c::Close() {
  ReadControls();
  def_.action = kSliceActionCancel;
  Send();
  // Cleared only after the cancel has gone out, so later events send nothing. Shown false makes a
  // late name answer a no-op.
  sending_ = false;
  c_.shown = false;
}

void SlicerPanel_c::CreateSlice(const std::string* name) {
  if (!c_.shown) {
    closeAfter_ = false;
    return;
  }
  def_.action = kSliceActionCancel;
  Send();
  // When naming is cancelled, the preview is sent again without a name.
  if (!name) {
    sliceName_.clear();
    ReadControls();
    Send();
    closeAfter_ = false;
    return;
  }
  sliceName_ = *name;
  ReadControls();
  Send();
  def_.action = kSliceActionQueue;
  Send();
  // The build goes through SendCreate only when both lists exist, whatever sending_ says.
  def_.action = kSliceActionBuild;
  FileList_c* files = files_ ? files_() : nullptr;
  if (GetSelectedClassesList(files) && GetCurrentDataSetList(files)) SendCreate();
  if (closeAfter_) {
    Close();
    closeAfter_ = false;
    return;
  }
  sliceName_.clear();
  ReadControls();
  Send();
  closeAfter_ = false;
}

void SlicerPanel_c::DataSetGone(int32_t schemeId) {
  if (!c_.shown || schemeId != ids_[2]) return;
  closeAfter_ = false;
  Close();
}

void SlicerPanel_c::OnSliceAdded(const MessageRecord& r) {
  bool keep = sending_;
  // Sending is suspended so ScrollMoved and ValueEntered only update the controls and definition;
  // the old flag is restored at the end.
  sending_ = false;
  // The value is a position for kind 1 and a data value for kind 2.
  static const BackField<int32_t> kindOf(BACK_SLICE_ADDED, "kind"), axisOf(BACK_SLICE_ADDED, "axis"),
      position(BACK_SLICE_ADDED, "value");
  static const BackField<float> value(BACK_SLICE_ADDED, "value");
  int32_t kind = kindOf(r), axis = axisOf(r);
  if (kind == 1) {
    def_.plane.axis = axis;
    if (axis != 3) {
      c_.scroll = SlicerScrollValue(static_cast<double>(position(r)));
      ScrollMoved();
    }
  } else if (kind == 2) {
    def_.plane.axis = axis;
    if (axis != 3) {
      char text[64];
      // For example, 2.5 becomes "2.500000".
      std::snprintf(text, sizeof text, "%f", static_cast<double>(value(r)));
      c_.valueText = text;
      ValueEntered();
    }
  } else {
    puprintf(0, 0, 0, "Error:  Unknown slice status type");
  }
  sending_ = keep;
}

void SlicerPanel_c::OnSliceStatus(const MessageRecord& r) {
  // One flag per mode: Standard, IJK, Arbitrary.
  static const BackField<int32_t> flags[3] = {
      {BACK_SLICE_STATUS, "s0"}, {BACK_SLICE_STATUS, "s1"}, {BACK_SLICE_STATUS, "s2"}};
  // A zero flag disables that mode's button.
  for (int i = 0; i < 3; ++i) c_.modeEnabled[i] = flags[i](r) != 0;
}
