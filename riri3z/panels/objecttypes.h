// The objects dialog's work without its widgets: which object types the
// selected data set offers, the objects vuvuDOD announced for each type, and
// creating, selecting and removing them.
//
// The object list shows the objects of the chosen type only: an object
// announced for another type is kept but does not redraw the list, so a
// click in the list always reaches the type whose objects it shows. Removal
// keeps the object's id across the question box and does nothing when the
// object went meanwhile.
#ifndef RIRI3Z_PANELS_OBJECTTYPES_H
#define RIRI3Z_PANELS_OBJECTTYPES_H

#include "link/messagerecord.h"
#include "riri3z/panels/datalists.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ListedObject {
  std::string name;
  int32_t id = -1;
  int32_t schemeId = -1;
  int32_t typeCode = -1;
  int64_t key = -1; // unique per announcement
};

// The operators panel as the objects dialog drives it.
class ObjectPanelHook_c {
public:
  virtual ~ObjectPanelHook_c() = default;
  // vuvuDOD announced an object (before the list shows it).
  virtual void ObjectAdded(const ListedObject&) {}
  virtual void ShowRows() {}
  virtual void HideRows() {}
  virtual void ShowOperators(const ListedObject&) {}
  // vuvuDOD reported an operator of the object on or off, with the data set
  // and variable it is on (-1 when the report names none).
  virtual void OperatorState(const ListedObject&, int32_t /*operatorCode*/, bool /*on*/, int32_t /*schemeId*/,
                             int32_t /*variableId*/) {}
  virtual void ObjectGone(const ListedObject&) {}
};

// One object type: its name, type code and the data kind it is made from.
struct ObjectTypeRow {
  const char* name;
  int32_t code;
  int32_t dataKind; // -1: none (never listed)
};
// N/A, Slice, Isosurface, SetOfPoints, Particle, Map.
const std::vector<ObjectTypeRow>& ObjectTypeRows();

class ObjectTypeList_c : public ObjectTypeHook_c {
public:
  using AskFn = std::function<bool(const std::string& text, const std::string& title)>;
  // The name dialog: proposes a name and calls back once with the chosen
  // one, or with nullptr on cancel.
  using NameFn =
      std::function<void(const std::string& proposed, std::function<void(const std::string*)> done)>;
  // The slicer: type code, class id, scheme id.
  using SlicerFn = std::function<void(int32_t, int32_t, int32_t)>;

  struct Services {
    std::function<FileList_c*()> files;
    ObjectPanelHook_c* panel = nullptr;
    AskFn ask;
    NameFn name;
    SlicerFn slicer;
    // Told after the objects of a data set that went were dropped (the
    // slicer closes when it works on that data set).
    std::function<void(int32_t schemeId)> dataSetGone;
  };
  ObjectTypeList_c(ListBoxView_c* typeBox, ListBoxView_c* objectBox, Services services);
  ~ObjectTypeList_c() override;

  // ObjectTypeHook_c.
  void Redraw() override;
  void RemoveDataSetObjects(int32_t schemeId) override;

  // The user's clicks (rows of the two boxes; -1 none).
  void TypeClicked(int row);
  void ObjectClicked(int row);
  void CreateClicked();
  void RemoveClicked();

  // Back-messages.
  void OnObjectAdded(const MessageRecord& r);
  void OnOperatorState(const MessageRecord& r);

  // State for the dialog and tests.
  int ChosenType() const { return chosen_; } // index into ObjectTypeRows, -1 none
  const std::vector<ListedObject>& Objects(int type) const { return types_[type].objects; }
  int SelectedObject(int type) const { return types_[type].selected; }
  int NameCounter(int type) const { return types_[type].counter; }
  // Removes by id (sends MSG_REMOVE_OBJECT); 0 when not found.
  int RemoveObject(int type, int32_t objectId);

private:
  struct TypeState {
    int counter = 1;
    int selected = -1;
    int listPosition = -1;
    std::vector<ListedObject> objects;
  };
  int TypeAtRow(int row) const;
  void RedrawObjects(int type);
  void SelectObject(int type, int row);
  int IndexOfListed(int type, int n) const;
  int32_t SelectedSchemeId() const;
  void RemoveSelected(int type);

  ListBoxView_c* typeBox_;
  ListBoxView_c* objectBox_;
  Services s_;
  std::vector<TypeState> types_;
  int chosen_ = -1;
  int64_t nextKey_ = 0;
  int typeRow_ = -1;
  int objectRow_ = -1;
};

#endif
