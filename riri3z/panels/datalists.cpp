/*
 * Implements the data-list tree. Each list keeps its entries in order, with an id-to-index map, a
 * selected index and per-entry sub-lists held in arrays_. AddEntry and Remove keep entries_,
 * index_ and every sub-list array aligned, and Select redraws the sub-lists of the newly selected
 * entry. The derived lists set how many arrays they hold and which sub-lists an entry gets: a file
 * has a classes list, a class has a data-set list, and a data set has a scalar list and a vector
 * list. Class, data-set and variable selections send their message to vuvuDOD, and the lookups at
 * the end walk the tree from a FileList_c, either along the selections or by id.
 */
#include "riri3z/panels/datalists.h"

#include "riri3z/app/linkend.h"
#include "twClib/debug.h"

#include <utility>

// ---- DataList_c ----

DataList_c::~DataList_c() { DestroySubLists(); }

void DataList_c::DestroySubLists() {
  // Later arrays first (a data set's vector list before its scalar list); each
  // sub-list leaves its array before it is destroyed.
  for (size_t k = arrays_.size(); k-- > 0;) {
    std::vector<std::unique_ptr<DataList_c>> gone;
    // Only the inner vector is emptied; arrays_ keeps its outer size, so each kind of sub-list
    // still has its array.
    gone.swap(arrays_[k]);
    gone.clear();
  }
}

void DataList_c::ReplaceObjectTypeList(ObjectTypeHook_c* from, ObjectTypeHook_c* to) {
  if (hook_ == from) hook_ = to;
  // The recursion reaches every depth, so a whole subtree switches hooks in one call, while
  // sub-lists that notify some other hook keep theirs.
  for (const auto& array : arrays_)
    for (const auto& sub : array)
      if (sub) sub->ReplaceObjectTypeList(from, to);
}

int DataList_c::FindIndex(int32_t id) const {
  auto it = index_.find(id);
  return it == index_.end() ? -1 : it->second;
}

void DataList_c::Reindex() {
  index_.clear();
  // Rebuilt from scratch because an erase shifts the later entries down: ids [7,9,4] with 9
  // removed give {7:0, 4:1}.
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].id, static_cast<int>(i));
}

int32_t DataList_c::IdAt(int index) const {
  if (index < 0 || index >= Count()) return -1;
  return entries_[index].id;
}

std::string DataList_c::NameAt(int index) const {
  if (index < 0 || index >= Count()) return std::string();
  return entries_[index].name;
}

DataList_c* DataList_c::SubListAt(size_t array, int index) const {
  // An out-of-range array or index, including -1 for no selection, gives null, and every lookup
  // below relies on that.
  if (array >= arrays_.size() || index < 0 || index >= static_cast<int>(arrays_[array].size()))
    return nullptr;
  return arrays_[array][index].get();
}

void DataList_c::Redraw() {
  if (!box_) {
    DebugPrintAt("datalists", __LINE__, "ListBox not set, cannot redraw");
  } else {
    box_->Clear();
    // Repaint stays off while the box is refilled and its row selected, and is switched on again
    // afterwards.
    box_->SetRepaint(false);
    for (const DataListEntry& e : entries_) box_->Append(e.name);
    if (selected_ >= 0) box_->SelectItem(selected_);
    box_->SetRepaint(true);
  }
  RedrawSubLists();
}

int DataList_c::Select(int32_t id) {
  int index = FindIndex(id);
  // Selecting the current entry again returns 1 without redrawing; this also covers an unknown id
  // while nothing is selected (-1 equals -1).
  if (index == selected_) return 1;
  // An unknown id leaves the old selection in place.
  if (index < 0) return 0;
  selected_ = index;
  RedrawSubLists();
  return 1;
}

void DataList_c::AddEntry(const std::string& name, int32_t id, int32_t kind) {
  if (FindIndex(id) >= 0) return;
  entries_.push_back({name, id, kind});
  // An append puts the new entry at the last index, so no Reindex is needed.
  index_.emplace(id, static_cast<int>(entries_.size()) - 1);
  // AddSubLists appends one sub-list to each array, which keeps arrays_[k][i] aligned with
  // entries_[i].
  AddSubLists();
}

int DataList_c::Remove(int32_t id) {
  int index = FindIndex(id);
  // The entry's sub-lists leave the arrays first and the entry its slot; only
  // then are they destroyed, so what their destruction notifies walks a tree
  // without them.
  std::vector<std::unique_ptr<DataList_c>> gone;
  bool removed = index >= 0 && index < Count();
  if (removed) {
    for (size_t k = arrays_.size(); k-- > 0;) {
      // Arrays shorter than the entry index are skipped.
      if (index < static_cast<int>(arrays_[k].size())) {
        gone.push_back(std::move(arrays_[k][index]));
        arrays_[k].erase(arrays_[k].begin() + index);
      }
    }
    entries_.erase(entries_.begin() + index);
    Reindex();
  }
  // Cleared even when nothing was removed, so the Select below always picks the first entry again.
  selected_ = -1;
  if (removed) {
    gone.clear();
    SubListsRemoved();
  }
  // The selection falls to the first remaining entry, or to none when the list is empty.
  Select(entries_.empty() ? -1 : IdAt(0));
  return removed ? 1 : 0;
}

// ---- Variable lists ----

int ScalarList_c::Select(int32_t id) {
  int r = DataList_c::Select(id);
  // The message goes out on every call, also when the selection did not change, and carries the
  // selected name or an empty string when nothing is selected.
  SndMsg(MSG_SELECT_SCALAR, NameAt(selected_));
  return r;
}

int VectorList_c::Select(int32_t id) {
  int r = DataList_c::Select(id);
  SndMsg(MSG_SELECT_VECTOR, NameAt(selected_));
  return r;
}

// ---- DataSetList_c ----

DataSetList_c::DataSetList_c(DataList_c* owner) : DataList_c(owner) {
  // Array 0 holds the scalar lists and array 1 the vector lists, matching ScalarListAt and
  // VectorListAt.
  arrays_.resize(2); // scalar lists, vector lists
  if (owner) SetObjectTypeList(owner->ObjectTypeList());
}

DataSetList_c::~DataSetList_c() {
  // The sub-lists go first, while this object is still a DataSetList_c.
  DestroySubLists();
  std::vector<DataListEntry> gone;
  // The entries are moved out before the hook is told, so the hook sees this list empty while it
  // removes each data set's objects.
  gone.swap(entries_);
  index_.clear();
  selected_ = -1;
  if (ObjectTypeHook_c* hook = ObjectTypeList())
    for (const DataListEntry& e : gone) hook->RemoveDataSetObjects(e.id);
}

int32_t DataSetList_c::KindAt(int index) const {
  if (index < 0 || index >= Count()) return -1;
  return entries_[index].kind;
}

ScalarList_c* DataSetList_c::ScalarListAt(int index) const {
  // The static_cast holds because AddSubLists puts only ScalarList_c objects into array 0.
  return static_cast<ScalarList_c*>(SubListAt(0, index));
}
VectorList_c* DataSetList_c::VectorListAt(int index) const {
  return static_cast<VectorList_c*>(SubListAt(1, index));
}

void DataSetList_c::AddSubLists() {
  arrays_[0].push_back(std::make_unique<ScalarList_c>(this));
  arrays_[1].push_back(std::make_unique<VectorList_c>(this));
}

void DataSetList_c::SubListsRemoved() {
  if (ObjectTypeHook_c* hook = ObjectTypeList()) hook->Redraw();
}

void DataSetList_c::RedrawSubLists() {
  // Only the selected data set's variable lists redraw; with no selection both lookups give null.
  if (ScalarList_c* s = ScalarListAt(selected_)) s->Redraw();
  if (VectorList_c* v = VectorListAt(selected_)) v->Redraw();
}

int DataSetList_c::Select(int32_t id) {
  int r = DataList_c::Select(id);
  // The hook redraws before vuvuDOD is told, and the message carries the selected id, or -1 when
  // nothing is selected.
  if (ObjectTypeHook_c* hook = ObjectTypeList()) hook->Redraw();
  SndMsg(MSG_SELECT_SCHEME, SelectedId());
  return r;
}

int DataSetList_c::Remove(int32_t id) {
  // The data set's objects are dropped before its entry and sub-lists go.
  if (ObjectTypeHook_c* hook = ObjectTypeList()) hook->RemoveDataSetObjects(id);
  return DataList_c::Remove(id);
}

// ---- ClassesList_c ----

ClassesList_c::ClassesList_c(DataList_c* owner) : DataList_c(owner) {
  arrays_.resize(1);
  if (owner) SetObjectTypeList(owner->ObjectTypeList());
}

ClassesList_c::~ClassesList_c() {
  DestroySubLists();
  entries_.clear();
  index_.clear();
  selected_ = -1;
  // Runs after the data-set lists are gone, so the redraw no longer sees them.
  if (ObjectTypeHook_c* hook = ObjectTypeList()) hook->Redraw();
}

DataSetList_c* ClassesList_c::DataSetListAt(int index) const {
  return static_cast<DataSetList_c*>(SubListAt(0, index));
}

void ClassesList_c::AddSubLists() { arrays_[0].push_back(std::make_unique<DataSetList_c>(this)); }

void ClassesList_c::RedrawSubLists() {
  if (DataSetList_c* d = DataSetListAt(selected_)) d->Redraw();
}

int ClassesList_c::Select(int32_t id) {
  int r = DataList_c::Select(id);
  SndMsg(MSG_SELECT_CLASS, SelectedId());
  return r;
}

// ---- FileList_c ----

FileList_c::FileList_c() : DataList_c(nullptr) { arrays_.resize(1); }
FileList_c::FileList_c(ListBoxView_c* box) : FileList_c() { SetListBox(box); }

FileList_c::~FileList_c() {
  // Reset first, so any lookup through this list during the sub-lists' destruction finds no
  // selected file.
  selected_ = -1;
  DestroySubLists();
}

ClassesList_c* FileList_c::ClassesListAt(int index) const {
  return static_cast<ClassesList_c*>(SubListAt(0, index));
}

void FileList_c::AddSubLists() { arrays_[0].push_back(std::make_unique<ClassesList_c>(this)); }

void FileList_c::RedrawSubLists() {
  if (ClassesList_c* c = ClassesListAt(selected_)) c->Redraw();
}

// ---- Lookups ----

ClassesList_c* GetSelectedClassesList(const FileList_c* files) {
  // Each step gives null when the list above is null or has no selection, because SubListAt
  // refuses index -1.
  return files ? files->ClassesListAt(files->Selected()) : nullptr;
}

DataSetList_c* GetCurrentDataSetList(const FileList_c* files) {
  ClassesList_c* c = GetSelectedClassesList(files);
  return c ? c->DataSetListAt(c->Selected()) : nullptr;
}

ScalarList_c* GetCurrentScalarList(const FileList_c* files) {
  DataSetList_c* d = GetCurrentDataSetList(files);
  return d ? d->ScalarListAt(d->Selected()) : nullptr;
}

VectorList_c* GetCurrentVectorList(const FileList_c* files) {
  DataSetList_c* d = GetCurrentDataSetList(files);
  return d ? d->VectorListAt(d->Selected()) : nullptr;
}

ClassesList_c* FindClassesListOfFile(const FileList_c* files, int32_t fileId) {
  // An unknown file id gives index -1, and ClassesListAt then gives null.
  return files ? files->ClassesListAt(files->FindIndex(fileId)) : nullptr;
}

DataSetList_c* FindDataSetListOfClass(const FileList_c* files, int32_t classId) {
  if (!files) return nullptr;
  // Scans the files in order; the first classes list holding the id wins.
  for (int f = 0; f < files->Count(); ++f) {
    ClassesList_c* c = files->ClassesListAt(f);
    if (!c) continue;
    int i = c->FindIndex(classId);
    if (i >= 0) return c->DataSetListAt(i);
  }
  return nullptr;
}

namespace {
// At chooses the scalar or the vector sub-list of the data set found, so both public lookups share
// one scan over files, classes and data sets.
template <class L, L* (DataSetList_c::*At)(int) const>
L* FindVariableList(const FileList_c* files, int32_t schemeId) {
  if (!files) return nullptr;
  for (int f = 0; f < files->Count(); ++f) {
    ClassesList_c* c = files->ClassesListAt(f);
    if (!c) continue;
    for (int k = 0; k < c->Count(); ++k) {
      DataSetList_c* d = c->DataSetListAt(k);
      if (!d) continue;
      int i = d->FindIndex(schemeId);
      if (i >= 0) return (d->*At)(i);
    }
  }
  return nullptr;
}
} // namespace

ScalarList_c* FindScalarListOfDataSet(const FileList_c* files, int32_t schemeId) {
  return FindVariableList<ScalarList_c, &DataSetList_c::ScalarListAt>(files, schemeId);
}
VectorList_c* FindVectorListOfDataSet(const FileList_c* files, int32_t schemeId) {
  return FindVariableList<VectorList_c, &DataSetList_c::VectorListAt>(files, schemeId);
}
