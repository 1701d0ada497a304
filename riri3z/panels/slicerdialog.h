// The slicer dialog ("SlicerDialog") on the user-interface layer: the value
// line, cell-count lines, mode and orientation buttons, the scroll bar and
// two dials over SlicerPanel_c. One instance per process, made by the objects
// dialog and opened by the Slice type's creation request.
#ifndef RIRI3Z_PANELS_SLICERDIALOG_H
#define RIRI3Z_PANELS_SLICERDIALOG_H

#include "riri3z/app/dialogs.h"
#include "riri3z/panels/slicerpanel.h"

#include <memory>
#include <string>

class VDial;

class SlicerDialog : public OptionDialog_c {
public:
  SlicerDialog(VWindow* parent, const std::string& resourceFile);
  ~SlicerDialog() override;
  int Apply() override;
  void Close() override;
  void Ok() override;
  // Hiding the open dialog any other way (the window's close box) closes
  // it as Close does, so vuvuDOD's preview goes too.
  void show(bool on = true) override;
  virtual void CreateSlice(const std::string* name);

  SlicerPanel_c& Logic() { return *slicer_; }
  void Open(int32_t typeCode, int32_t classId, int32_t schemeId);
  void OnSliceAdded(const MessageRecord& r);
  void OnSliceStatus(const MessageRecord& r);
  void DataSetGone(int32_t schemeId);
  VDial* PitchDial() const { return dials_[0]; }
  VDial* YawDial() const { return dials_[1]; }

private:
  // Shows the logic's control state in the widgets (no handler runs). The
  // cell-count line being typed into keeps its text until another event.
  void Sync(bool keepCells = false);
  std::unique_ptr<SlicerPanel_c> slicer_;
  VEditLine* value_ = nullptr;
  VEditLine* cells_[2] = {};
  VToggleButton* modes_[3] = {};
  VScrollBar* scroll_ = nullptr;
  VPlaceholder* places_[2] = {};
  VDial* dials_[2] = {};
  std::string shownValue_;
};

// Makes the dialog once (the objects dialog calls it at its construction).
SlicerDialog* OpenSlicerDialogInstance(VWindow* parent, const std::string& resourceFile);
SlicerDialog* GetSlicerDialog();
void DeleteSlicerDialog();
// These do nothing while the dialog does not exist.
void OpenSlicerDialog(int32_t typeCode, int32_t classId, int32_t schemeId);
void SlicerSliceAdded(const MessageRecord& r);
void SlicerSliceStatus(const MessageRecord& r);
void SlicerDataSetGone(int32_t schemeId);
// Adds BACK_SLICE_ADDED and BACK_SLICE_STATUS to the application core's
// table (start-up).
void InstallSlicerBackHandlers();

#endif
