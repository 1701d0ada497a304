// The slicer dialog's work without its widgets: the state of its controls,
// the slice definition read from them, and the stream of MSG_CREATE_OBJECT
// records (object type 4) that moves vuvuDOD's preview plane and makes
// slices.
//
// The dialog mirrors Controls() into its widgets after every call (the
// setters run no handlers) and reports the user's changes through the event
// operations. Cell counts are held to 2..1000 and the held value is shown.
#ifndef RIRI3Z_PANELS_SLICERPANEL_H
#define RIRI3Z_PANELS_SLICERPANEL_H

#include "link/messagerecord.h"
#include "link/slicedefinition.h"
#include "riri3z/panels/datalists.h"

#include <cstdint>
#include <functional>
#include <string>

struct SlicerControls {
  enum Mode { kStandard = 0, kIjk = 1, kArbitrary = 2 };
  int scroll = 5000; // 0..10000
  int pitch = 0;     // thousandths of a radian, 0..6283
  int yaw = 0;
  std::string cellsU = "60";
  std::string cellsV = "60";
  // The three mode check buttons; the handlers keep one checked, but a
  // click has checked the new one before its handler runs.
  bool checked[3] = {true, false, false};
  bool modeEnabled[3] = {true, true, true};
  bool cellsEnabled = false;
  bool dialsShown = false;
  bool valueEnabled = true;
  std::string valueText;
  bool shown = false;
};

class SlicerPanel_c {
public:
  using NameFn =
      std::function<void(const std::string& proposed, std::function<void(const std::string*)> done)>;
  SlicerPanel_c(std::function<FileList_c*()> files, NameFn name);

  const SlicerControls& Controls() const { return c_; }
  SlicerControls& MutableControls() { return c_; }
  const SliceDefinitionWords& Definition() const { return def_; }
  bool Sending() const { return sending_; }
  int NameCounter() const { return counter_; }

  // Opened by the Slice type's creation request.
  void Open(int32_t typeCode, int32_t classId, int32_t schemeId);

  // The user's events (the controls already hold the new values).
  void ValueEntered();
  void ScrollMoved();
  void CellsChanged();
  void DialTurned();
  // The user checked a mode button (Controls().checked already says so).
  void ModeChecked(int mode);
  void OrientationPressed(int axis); // 2 XY, 1 XZ, 0 YZ
  void Apply();
  void Ok();
  void Close();
  // The name dialog's answer: a name, or none on cancel. An answer that
  // comes after the slicer closed makes nothing.
  void CreateSlice(const std::string* name);
  // A data set went (its file was unloaded or failed): when it is the one
  // the slicer works on, the preview is cancelled and the slicer closes, as
  // the objects of that data set go from the objects dialog.
  void DataSetGone(int32_t schemeId);
  // The class and data set the slicer works on: those it was opened on, then
  // each data set of their kind chosen in the data tree (vuvuDOD's plane
  // follows the choice as well); a data set of another kind chosen
  // meanwhile (stations, a plume) leaves the plane on the grid it had.
  int32_t ClassId() const { return ids_[1]; }
  int32_t SchemeId() const { return ids_[2]; }

  // Back-messages.
  void OnSliceAdded(const MessageRecord& r);
  void OnSliceStatus(const MessageRecord& r);

private:
  void ReadControls();
  void Reset();
  void Send();
  void SendCreate(); // whatever the sending flag says
  // Takes the data tree's current class and data set when they are of the
  // kind the slicer was opened on.
  void FollowSelection();

  std::function<FileList_c*()> files_;
  NameFn name_;
  SlicerControls c_;
  SliceDefinitionWords def_;
  std::string sliceName_;
  int counter_ = 1;
  bool sending_ = false;
  bool closeAfter_ = false;
  int32_t ids_[3] = {-1, -1, -1};
  int32_t kind_ = -1; // of the data set it was opened on
};

#endif
