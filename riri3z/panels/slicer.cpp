/*
 * Models the slicer's controls (c_) and the slice definition (def_) built from them, without
 * widgets. Each event handler updates c_, calls ReadControls to derive def_, adjusts the action or
 * axis, and calls Send. Send encodes def_ into MSG_CREATE_OBJECT only while sending_ is on, which
 * is from Open until Close. Creating a slice goes through the name callback: Apply proposes a
 * name, and CreateSlice cancels the preview, queues and builds the named slice, then closes or
 * resumes previewing.
 */
#include "riri3z/panels/slicer.h"

#include "riri3z/app/apputil.h"
#include "riri3z/app/linkend.h"
#include "riri3z/panels/panelmath.h"
#include "twClib/twerror.h"

#include <cstdio>

namespace {
constexpr int32_t kSliceObjectType = 4;
} // namespace

Slicer_c::Slicer_c(std::function<FileList_c*()> files, NameFn name)
    : files_(std::move(files)), name_(std::move(name)) {}

int32_t Slicer_c::ClassId() const {
  ClassesList_c* c = GetSelectedClassesList(files_ ? files_() : nullptr);
  return c ? c->SelectedId() : -1;
}

int32_t Slicer_c::SchemeId() const {
  DataSetList_c* d = GetCurrentDataSetList(files_ ? files_() : nullptr);
  return d ? d->SelectedId() : -1;
}

void Slicer_c::ReadControls() {
  def_.action = kSliceActionSetPosition;
  // For example, scroll 5000 gives position 5000 / 10 - 500 = 0, and a dial value of 1570 gives a
  // pitch of 1.57 radians.
  def_.position = SlicerPosition(c_.scroll);
  def_.pitch = c_.pitch / 1000.0;
  def_.yaw = c_.yaw / 1000.0;
  // Held to the range vuvuDOD can build, and shown as held.
  std::string* lines[2] = {&c_.cellsU, &c_.cellsV};
  int32_t* cells[2] = {&def_.cellsU, &def_.cellsV};
  for (int i = 0; i < 2; ++i) {
    *cells[i] = ReadSliceCells(*lines[i]);
    // A line whose first 20 characters differ from the held count is rewritten, so "5000" becomes
    // "1000" and "1" becomes "2".
    if (std::to_string(*cells[i]) != lines[i]->substr(0, 20)) *lines[i] = std::to_string(*cells[i]);
  }
  // Arbitrary wins over IJK, and standard is the remaining case.
  def_.kind = c_.checked[SlicerControls::kArbitrary] ? 4 : c_.checked[SlicerControls::kIjk] ? 2 : 3;
  def_.reset = 0;
}

void Slicer_c::Reset() {
  c_.pitch = 0;
  c_.yaw = 0;
  c_.scroll = 5000;
  c_.cellsU = "60";
  c_.cellsV = "60";
  ReadControls();
  // These come after ReadControls because it sets the action to set-position and reset to 0.
  def_.action = kSliceActionRedraw;
  def_.axis = 2;
  def_.reset = 1;
  c_.valueEnabled = true;
}

void Slicer_c::SendCreate() {
  uint8_t bytes[kSliceDefinitionBytes];
  EncodeSliceDefinition(def_, bytes);
  SndMsg(MSG_CREATE_OBJECT, sliceName_, kSliceObjectType, ClassId(), SchemeId(),
         LinkBytes{bytes, sizeof bytes});
}

void Slicer_c::Send() {
  if (sending_) SendCreate();
}

void Slicer_c::Open(int32_t typeCode, int32_t classId, int32_t schemeId) {
  sliceName_.clear();
  ids_[0] = typeCode;
  ids_[1] = classId;
  ids_[2] = schemeId;
  Reset();
  // Only the standard mode is checked, the cell lines are disabled and the dials hidden. The reset
  // definition is sent first, then one that sets the position.
  for (int i = 0; i < 3; ++i) c_.checked[i] = i == SlicerControls::kStandard;
  c_.cellsEnabled = false;
  c_.dialsShown = false;
  c_.shown = true;
  sending_ = true;
  closeAfter_ = false;
  Send();
  ReadControls();
  Send();
}

void Slicer_c::ValueEntered() {
  // The typed value is read before ReadControls and replaces the position ReadControls derives.
  double v = VStringToDouble(c_.valueText);
  ReadControls();
  def_.action = kSliceActionSetValue;
  def_.position = v;
  Send();
}

void Slicer_c::ScrollMoved() {
  ReadControls();
  Send();
}

void Slicer_c::CellsChanged() {
  ReadControls();
  Send();
}

void Slicer_c::DialTurned() {
  ReadControls();
  // Axis 3 marks a plane set by the dials; OnSliceAdded moves neither the scroll nor the value
  // line for it.
  def_.axis = 3;
  c_.valueEnabled = false;
  Send();
}

void Slicer_c::ModeChecked(int mode) {
  // Modes outside 0..2 are ignored.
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

void Slicer_c::OrientationPressed(int axis) {
  Reset();
  if (axis == 2) {
    def_.axis = 2;
    Send();
  } else {
    if (axis == 1)
      c_.pitch = 1570;
    else
      c_.yaw = 1570;
    def_.axis = axis;
    ReadControls();
    Send();
  }
  ReadControls();
  Send();
}

void Slicer_c::Apply() {
  char proposed[32];
  // The counter advances even when no name function is set.
  std::snprintf(proposed, sizeof proposed, "Slice %d", counter_++);
  if (!name_) return;
  name_(proposed, [this](const std::string* name) { CreateSlice(name); });
}

void Slicer_c::Ok() {
  closeAfter_ = true;
  Apply();
}

void Slicer_c::Close() {
  ReadControls();
  def_.action = kSliceActionCancel;
  Send();
  sending_ = false;
  c_.shown = false;
}

void Slicer_c::CreateSlice(const std::string* name) {
  // The preview is cancelled first. A null name means the naming was cancelled, so the preview is
  // sent again without a name.
  def_.action = kSliceActionCancel;
  Send();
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
  def_.action = kSliceActionBuild;
  FileList_c* files = files_ ? files_() : nullptr;
  // The build goes through SendCreate directly, so it is sent regardless of sending_. It is sent
  // only when a class list and a current data set list are selected.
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

void Slicer_c::OnSliceAdded(const MessageRecord& r) {
  // Sending is held off while the reported plane is shown, so the handlers below do not send it
  // back; the earlier state is restored afterwards.
  bool keep = sending_;
  sending_ = false;
  // The record holds the status kind at 0 and the axis at 4. At 8 it holds a position for kind 1
  // (an integer) or a value for kind 2 (a float).
  int32_t kind = r.I32(0), axis = r.I32(4);
  if (kind == 1) {
    def_.axis = axis;
    if (axis != 3) {
      c_.scroll = SlicerScrollValue(static_cast<double>(r.I32(8)));
      ScrollMoved();
    }
  } else if (kind == 2) {
    def_.axis = axis;
    if (axis != 3) {
      char text[64];
      std::snprintf(text, sizeof text, "%f", static_cast<double>(r.F32(8)));
      c_.valueText = text;
      ValueEntered();
    }
  } else {
    puprintf(0, 0, 0, "Error:  Unknown slice status type");
  }
  sending_ = keep;
}

void Slicer_c::OnSliceStatus(const MessageRecord& r) {
  // Each of the integers at 0, 4 and 8 enables one mode button when it is non-zero.
  for (int i = 0; i < 3; ++i) c_.modeEnabled[i] = r.I32(4 * i) != 0;
}
