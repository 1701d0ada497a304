/*
 * Keeps, for each object type row, the objects announced by the core and which of them is
 * selected. The type box offers only the types whose data kind equals the kind of the current data
 * set. The object box shows the chosen type's objects, limited to the selected scheme id; picking
 * one shows its operators on the panel and sends MSG_SELECT_OBJECT. Create hands Slice to the
 * slicer service and asks a name for Isosurface before sending MSG_CREATE_OBJECT; Remove asks the
 * user, then sends MSG_REMOVE_OBJECT. Every object dropped from a list is reported to the panel
 * through ObjectGone.
 */
#include "riri3z/panels/objecttypes.h"

#include "link/slicedefinition.h"
#include "riri3z/app/linkend.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"

#include <memory>

const std::vector<ObjectTypeRow>& ObjectTypeRows() {
  // The "N/A" row has negative values and is never offered, since Redraw needs dataKind >= 0; the
  // positions of the rows must match kSlice and kIsosurface.
  static const std::vector<ObjectTypeRow> rows = {
      {"N/A", -1, -1},       {"Slice", 4, 1},    {"Isosurface", 0, 1},
      {"SetOfPoints", 3, 0}, {"Particle", 2, 2}, {"Map", 1, 3},
  };
  return rows;
}

namespace {
// Indices into ObjectTypeRows, not type codes.
constexpr int kSlice = 1;
constexpr int kIsosurface = 2;
} // namespace

ObjectTypeList_c::ObjectTypeList_c(ListBoxView_c* typeBox, ListBoxView_c* objectBox, Services services)
    : typeBox_(typeBox), objectBox_(objectBox), s_(std::move(services)), types_(ObjectTypeRows().size()) {}

ObjectTypeList_c::~ObjectTypeList_c() {
  for (TypeState& t : types_) {
    std::vector<ListedObject> gone;
    // Each type's list is emptied before the panel hears of its objects.
    gone.swap(t.objects);
    if (s_.panel)
      for (const ListedObject& o : gone) s_.panel->ObjectGone(o);
  }
  if (objectBox_) objectBox_->Clear();
}

int32_t ObjectTypeList_c::SelectedSchemeId() const {
  // Gives -1 when there is no file list or no current data set.
  FileList_c* files = s_.files ? s_.files() : nullptr;
  DataSetList_c* d = GetCurrentDataSetList(files);
  return d ? d->SelectedId() : -1;
}

void ObjectTypeList_c::Redraw() {
  DebugPrintAt("objects", __LINE__, "ObjectTypeList_c::Redraw()");
  if (!typeBox_) return;
  typeBox_->Clear();
  FileList_c* files = s_.files ? s_.files() : nullptr;
  DataSetList_c* d = GetCurrentDataSetList(files);
  // Without a current data set no type is offered, and no object or
  // representation of the type chosen before stays shown.
  int32_t kind = d ? d->KindAt(d->Selected()) : -1;
  int position = 0;
  const std::vector<ObjectTypeRow>& rows = ObjectTypeRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].dataKind >= 0 && rows[i].dataKind == kind) {
      typeBox_->Append(rows[i].name);
      // For example, if rows 2 and 4 match, they get positions 0 and 1 and every other row gets
      // -1.
      types_[i].listPosition = position++;
    } else {
      types_[i].listPosition = -1;
    }
  }
  // The first offered type is selected and its objects drawn; with none offered, TypeClicked(-1)
  // clears the object box and hides the rows.
  typeRow_ = position > 0 ? 0 : -1;
  if (typeRow_ >= 0) typeBox_->SelectItem(0);
  TypeClicked(typeRow_);
}

int ObjectTypeList_c::TypeAtRow(int row) const {
  if (row < 0) return -1;
  // Maps a row of the type box back to a type index through listPosition.
  for (size_t i = 0; i < types_.size(); ++i)
    if (types_[i].listPosition == row) return static_cast<int>(i);
  return -1;
}

void ObjectTypeList_c::TypeClicked(int row) {
  typeRow_ = row;
  int type = TypeAtRow(row);
  chosen_ = type;
  if (type < 0) {
    if (objectBox_) objectBox_->Clear();
    if (s_.panel) s_.panel->HideRows();
    return;
  }
  RedrawObjects(type);
}

// Finds the n-th object of the type in the selected scheme. For example, with schemes 5, 7, 5 and
// scheme 5 selected, n = 1 gives index 2.
int ObjectTypeList_c::IndexOfListed(int type, int n) const {
  if (n < 0) return -1;
  int32_t scheme = SelectedSchemeId();
  const std::vector<ListedObject>& objs = types_[type].objects;
  for (size_t i = 0; i < objs.size(); ++i)
    if (objs[i].schemeId == scheme && n-- == 0) return static_cast<int>(i);
  return -1;
}

void ObjectTypeList_c::RedrawObjects(int type) {
  int listed = 0;
  if (objectBox_) {
    objectBox_->Clear();
    // Repaint is off while the box fills, then turned back on.
    objectBox_->SetRepaint(false);
    int32_t scheme = SelectedSchemeId();
    for (const ListedObject& o : types_[type].objects) {
      if (o.schemeId != scheme) continue;
      objectBox_->Append(o.name);
      ++listed;
      // As the dialog always did: row 0 is selected once per listed object.
      objectBox_->SelectItem(0);
      // Each pass sends the selection messages again for row 0.
      SelectObject(type, 0);
    }
    objectBox_->SetRepaint(true);
  }
  objectRow_ = listed > 0 ? 0 : -1;
  if (listed == 0 && s_.panel) s_.panel->HideRows();
}

void ObjectTypeList_c::ObjectClicked(int row) {
  if (chosen_ < 0) return;
  SelectObject(chosen_, row);
}

void ObjectTypeList_c::SelectObject(int type, int row) {
  objectRow_ = row;
  TypeState& t = types_[type];
  // Without an object box, the selection is cleared and nothing is shown or sent.
  t.selected = objectBox_ ? IndexOfListed(type, row) : -1;
  if (t.selected < 0 || t.selected >= static_cast<int>(t.objects.size())) return;
  const ListedObject& o = t.objects[t.selected];
  if (s_.panel) {
    s_.panel->ShowRows();
    s_.panel->ShowOperators(o);
  }
  // The first message, with -1 and -1, comes before the one naming the object.
  SndMsg(MSG_SELECT_OBJECT, -1, -1, 1);
  SndMsg(MSG_SELECT_OBJECT, o.typeCode, o.id, 0);
}

void ObjectTypeList_c::CreateClicked() {
  int type = TypeAtRow(typeRow_);
  if (type < 0) return;
  FileList_c* files = s_.files ? s_.files() : nullptr;
  ClassesList_c* classes = GetSelectedClassesList(files);
  DataSetList_c* sets = GetCurrentDataSetList(files);
  TypeState& t = types_[type];
  if (type == kSlice) {
    // The counter advances even when the slicer is not called.
    ++t.counter;
    if (classes && sets && s_.slicer)
      s_.slicer(ObjectTypeRows()[type].code, classes->SelectedId(), sets->SelectedId());
    return;
  }
  if (type != kIsosurface) return;
  // For example, a counter of 3 gives "Isosurface 3" and leaves 4, even if the name is later
  // cancelled.
  std::string proposed = std::string(ObjectTypeRows()[type].name) + " " + std::to_string(t.counter++);
  if (!s_.name) return;
  // The surface is made from the data set chosen when Create was pressed;
  // when that data set went while the name was asked for, nothing is made.
  const int32_t classId = classes ? classes->SelectedId() : -1;
  const int32_t schemeId = sets ? sets->SelectedId() : -1;
  s_.name(proposed, [this, classId, schemeId](const std::string* name) {
    // A cancelled name, or a class or data set missing when Create was pressed, makes nothing.
    if (!name || classId < 0 || schemeId < 0) return;
    FileList_c* files = s_.files ? s_.files() : nullptr;
    // Looks the data set up again by class, because it may have gone while the name was asked for.
    DataSetList_c* sets = FindDataSetListOfClass(files, classId);
    if (!sets || sets->FindIndex(schemeId) < 0) return;
    // The slice definition bytes go out zero-filled for a surface.
    uint8_t zero[kSliceDefinitionBytes] = {};
    SndMsg(MSG_CREATE_OBJECT, *name, ObjectTypeRows()[kIsosurface].code, classId, schemeId,
           LinkBytes{zero, sizeof zero});
  });
}

void ObjectTypeList_c::RemoveClicked() {
  int type = TypeAtRow(typeRow_);
  if (type >= 0) RemoveSelected(type);
}

void ObjectTypeList_c::RemoveSelected(int type) {
  TypeState& t = types_[type];
  // Refuses when the selected index does not point into the list.
  if (t.objects.empty() || t.selected < 0 || t.selected >= static_cast<int>(t.objects.size())) {
    puprintf(0, 0, 3, "No Object has been selected for removal.");
    return;
  }
  // The id, not the index: the question's nested loop may change the list.
  const ListedObject o = t.objects[t.selected];
  if (o.name.empty() && o.id < 0) {
    puprintf(0, 0, 0, "Internal Error.  Object not located.");
    return;
  }
  // With no prompt service, or a declined prompt, nothing is removed.
  if (!s_.ask || !s_.ask("Permanently remove '" + o.name + "'?", "Remove")) return;
  bool still = false;
  // The object may have been removed while the prompt was open.
  for (const ListedObject& x : t.objects) still = still || x.id == o.id;
  if (!still) return;
  if (!RemoveObject(type, o.id)) puprintf(0, 0, 0, "Error:  Unable to remove object");
}

int ObjectTypeList_c::RemoveObject(int type, int32_t objectId) {
  TypeState& t = types_[type];
  for (size_t i = 0; i < t.objects.size(); ++i) {
    if (t.objects[i].id != objectId) continue;
    // The core is told before the entry is erased and the panel is told.
    SndMsg(MSG_REMOVE_OBJECT, t.objects[i].typeCode, objectId);
    ListedObject gone = t.objects[i];
    t.objects.erase(t.objects.begin() + i);
    // A selected index past the new end is cleared; it is not otherwise shifted.
    if (t.selected >= static_cast<int>(t.objects.size())) t.selected = -1;
    if (s_.panel) s_.panel->ObjectGone(gone);
    RedrawObjects(type);
    return 1;
  }
  return 0;
}

void ObjectTypeList_c::OnObjectAdded(const MessageRecord& r) {
  static const BackField<std::string> name(BACK_OBJECT_ADDED, "name");
  // A data object's value is its scheme id.
  static const BackField<int32_t> typeCode(BACK_OBJECT_ADDED, "object type"),
      id(BACK_OBJECT_ADDED, "object id"), value(BACK_OBJECT_ADDED, "value");
  ListedObject o;
  o.name = name(r);
  o.typeCode = typeCode(r);
  o.id = id(r);
  o.schemeId = value(r);
  const std::vector<ObjectTypeRow>& rows = ObjectTypeRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].code != o.typeCode || rows[i].dataKind < 0) continue;
    // If several rows share the type code, each gets its own copy with its own key.
    o.key = nextKey_++;
    types_[i].objects.push_back(o);
    if (s_.panel) s_.panel->ObjectAdded(o);
    // Only the chosen type's objects are on show.
    if (static_cast<int>(i) == chosen_) RedrawObjects(static_cast<int>(i));
  }
}

void ObjectTypeList_c::OnOperatorState(const MessageRecord& r) {
  static const BackField<int32_t> codeOf(BACK_OPERATOR_STATE, "object type"),
      idOf(BACK_OPERATOR_STATE, "object id"), opOf(BACK_OPERATOR_STATE, "operator"),
      onOf(BACK_OPERATOR_STATE, "on"), schemeOf(BACK_OPERATOR_STATE, "value"),
      variableOf(BACK_OPERATOR_STATE, "value2");
  int32_t code = codeOf(r), id = idOf(r), op = opOf(r);
  bool on = onOf(r) != 0;
  const std::vector<ObjectTypeRow>& rows = ObjectTypeRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].code != code) continue;
    for (const ListedObject& o : types_[i].objects)
      if (o.id == id && s_.panel) s_.panel->OperatorState(o, op, on, schemeOf(r), variableOf(r));
  }
}

void ObjectTypeList_c::RemoveDataSetObjects(int32_t schemeId) {
  for (size_t i = 0; i < types_.size(); ++i) {
    TypeState& t = types_[i];
    // Walks backwards, so erasing does not shift the entries still to be visited.
    for (size_t k = t.objects.size(); k-- > 0;) {
      if (t.objects[k].schemeId != schemeId) continue;
      ListedObject gone = t.objects[k];
      t.objects.erase(t.objects.begin() + k);
      if (s_.panel) s_.panel->ObjectGone(gone);
    }
    // A selected index past the shortened list is cleared.
    if (t.selected >= static_cast<int>(t.objects.size())) t.selected = -1;
  }
  // The shared object box shows the chosen type's objects only.
  if (chosen_ >= 0) RedrawObjects(chosen_);
  // The slicer service hears of the gone data set only after the lists and the panel are updated.
  if (s_.dataSetGone) s_.dataSetGone(schemeId);
}
