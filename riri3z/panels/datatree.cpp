/*
 * Drives the data tree from user actions and vuvuDOD's back-messages. LoadDataFile checks and
 * classifies a file, enters it under a fresh id and sends MSG_LOAD with the busy state on.
 * OnLoaded ends that busy state, drops the file when loading failed and sends the shown selections
 * again. The On...Added handlers find the parent list by the id in the record, append the entry,
 * give its new sub-lists the boxes they show in, and select the first entry. Clicked and Unload
 * change a selection or remove a file, then clear and refill the lower boxes so that the boxes,
 * the lists and vuvuDOD agree.
 */
#include "riri3z/panels/datatree.h"

#include "riri3z/app/appcore.h"
#include "riri3z/app/linkend.h"
#include "riri3z/panels/datafiletype.h"
#include "twClib/twerror.h"
#include "twClib/twstring.h"

namespace {
// Selecting the selected entry again sends the list's selection message.
void SelectAgain(DataList_c* l) {
  // Does nothing for a null list or one without a selection.
  if (l && l->Selected() >= 0) l->Select(l->SelectedId());
}
} // namespace

DataTree_c::DataTree_c(ListBoxView_c* const* boxes, AskFn ask) : ask_(std::move(ask)) {
  // A null boxes array leaves every box null.
  for (int i = 0; i < kBoxCount; ++i) boxes_[i] = boxes ? boxes[i] : nullptr;
  files_ = std::make_unique<FileList_c>(boxes_[kFileBox]);
}

int32_t DataTree_c::LoadDataFile(const std::string& path) {
  if (RefusedWithoutVuvuDOD("Load Data File")) return -1;
  // MSG_LOAD carries the path whole or not at all, and a name is refused at
  // the same length everywhere.
  static_assert(kMaxFileName <= kLoadPathMax, "a file name that is taken fits MSG_LOAD");
  // The length is checked before detection, so an overlong path is never opened.
  if (path.size() > kMaxFileName) {
    puprintf(0, 0, 0, "%s", FileNameTooLongText(path).c_str());
    return -1;
  }
  DataFileType_c type(path);
  if (type.ErrorFlag()) {
    puprintf(0, 0, 0, "%s", type.ErrorText().c_str());
    return -1;
  }
  // kUnknown has no row in kLoadKinds and gives -1.
  int32_t kind = LoadKindOf(type.GetType());
  if (kind < 0) {
    puprintf(0, 0, 0, "'%s' is not a known file type", path.c_str());
    return -1;
  }
  int32_t id = NewDataFileId();
  // The file is entered before MSG_LOAD is sent, so the back-messages for this id find its classes
  // list.
  AddDataFile(id, path);
  // Paired with the EndBusy in OnLoaded.
  BeginBusy();
  SndMsg(MSG_LOAD, kind, path, id);
  return id;
}

void DataTree_c::AddDataFile(int32_t id, const std::string& path) {
  files_->Add(DataFileEntryName(path), id);
  if (ClassesList_c* c = FindClassesListOfFile(files_.get(), id)) c->SetListBox(boxes_[kClassBox]);
  // The selection goes to the first file, which need not be the new one; when the first file is
  // already selected, nothing redraws.
  files_->Select(files_->IdAt(0));
}

void DataTree_c::RemoveDataFile(int32_t id) {
  files_->Remove(id);
  files_->Select(files_->IdAt(0));
}

void DataTree_c::RemoveAllDataFiles() {
  while (files_->Selected() >= 0) RemoveDataFile(files_->SelectedId());
  // The boxes follow, as after an unload: none may show a file that went.
  RefreshLists();
}

void DataTree_c::Unload() {
  int index = files_->Selected();
  if (index < 0) return;
  // The id, not the selection: the question's nested loop may remove files.
  const int32_t id = files_->IdAt(index);
  const std::string name = files_->NameAt(index);
  // With no asker, or after a No, the file stays loaded.
  if (!ask_ || !ask_("Unload '" + name + "'", "File Unload")) return;
  // The file may have been removed while the question box ran its loop.
  if (files_->FindIndex(id) < 0) return;
  SndMsg(MSG_UNLOAD, 2, id);
  RemoveDataFile(id);
  RefreshLists();
  // The first remaining file is now selected, and its class, data set and variables are sent so
  // that vuvuDOD's current ones match.
  ResendSelections();
}

void DataTree_c::RefreshLists() {
  for (ListBoxView_c* b : boxes_)
    if (b) b->Clear();
  files_->Redraw();
}

DataList_c* DataTree_c::ListShownIn(Box box) const {
  FileList_c* f = files_.get();
  switch (box) {
  case kFileBox:
    return f;
  case kClassBox:
    return GetSelectedClassesList(f);
  case kDataSetBox:
    return GetCurrentDataSetList(f);
  case kScalarsBox:
    return GetCurrentScalarList(f);
  case kVectorsBox:
    return GetCurrentVectorList(f);
  default:
    return nullptr;
  }
}

void DataTree_c::Clicked(Box box, int row) {
  DataList_c* list = ListShownIn(box);
  if (!list) return;
  list->SelectIndex(row);
  // The variable lists send their message from Select, and nothing below them needs redrawing.
  if (box >= kScalarsBox) return;
  if (box < kDataSetBox) {
    // A list redraws the lists below it only when its selection changed,
    // and a selection with no lists below (a file without classes) redraws
    // nothing: the boxes below are emptied and filled again here.
    for (int b = box + 1; b < kBoxCount; ++b)
      if (boxes_[b]) boxes_[b]->Clear();
    list->RedrawSubLists();
    // A click in the file box also sends the class selection of the newly selected file.
    if (box == kFileBox) SelectAgain(GetSelectedClassesList(files_.get()));
    DataSetList_c* sets = GetCurrentDataSetList(files_.get());
    if (sets && sets->Selected() >= 0)
      SelectAgain(sets); // tells vuvuDOD and redraws the objects dialog's types
    else if (ObjectTypeHook_c* hook = files_->ObjectTypeList())
      hook->Redraw();
  }
  // Every box above the variable boxes reaches this point; for the data-set box the lower boxes
  // are not cleared, because the data-set list's own Select redraws its variable lists when its
  // selection changed.
  SelectAgain(GetCurrentScalarList(files_.get()));
  SelectAgain(GetCurrentVectorList(files_.get()));
}

void DataTree_c::ResendSelections() {
  SelectAgain(GetSelectedClassesList(files_.get()));
  SelectAgain(GetCurrentDataSetList(files_.get()));
  SelectAgain(GetCurrentScalarList(files_.get()));
  SelectAgain(GetCurrentVectorList(files_.get()));
}

void DataTree_c::OnClassAdded(const MessageRecord& r) {
  // The fields are made once per record type and reused on every call.
  static const BackField<std::string> name(BACK_CLASS_ADDED, "name");
  static const BackField<int32_t> fileId(BACK_CLASS_ADDED, "file id"), classId(BACK_CLASS_ADDED, "class id");
  ClassesList_c* c = FindClassesListOfFile(files_.get(), fileId(r));
  // A class whose file is no longer listed is ignored.
  if (!c) return;
  c->Add(name(r), classId(r));
  if (DataSetList_c* d = c->DataSetListAt(c->FindIndex(classId(r)))) d->SetListBox(boxes_[kDataSetBox]);
  c->Select(c->IdAt(0));
}

void DataTree_c::OnSchemeAdded(const MessageRecord& r) {
  static const BackField<std::string> name(BACK_SCHEME_ADDED, "name");
  static const BackField<int32_t> classId(BACK_SCHEME_ADDED, "class id"),
      schemeId(BACK_SCHEME_ADDED, "scheme id"), kind(BACK_SCHEME_ADDED, "link kind");
  DataSetList_c* d = FindDataSetListOfClass(files_.get(), classId(r));
  if (!d) return;
  int32_t id = schemeId(r);
  d->AddDataSet(name(r), id, kind(r));
  // Looked up by id rather than taken as the last index, because an id already present is not
  // appended again.
  int i = d->FindIndex(id);
  if (ScalarList_c* s = d->ScalarListAt(i)) s->SetListBox(boxes_[kScalarsBox]);
  if (VectorList_c* v = d->VectorListAt(i)) v->SetListBox(boxes_[kVectorsBox]);
  d->Select(d->IdAt(0));
}

void DataTree_c::OnScalarAdded(const MessageRecord& r) {
  static const BackField<std::string> name(BACK_SCALAR_ADDED, "name");
  static const BackField<int32_t> schemeId(BACK_SCALAR_ADDED, "scheme id"),
      variableId(BACK_SCALAR_ADDED, "variable id");
  ScalarList_c* s = FindScalarListOfDataSet(files_.get(), schemeId(r));
  if (!s) return;
  s->Add(name(r), variableId(r));
  // Each added variable leads to a MSG_SELECT_SCALAR for the first variable, even when that
  // selection did not change.
  s->Select(s->IdAt(0));
}

void DataTree_c::OnVectorAdded(const MessageRecord& r) {
  static const BackField<std::string> name(BACK_VECTOR_ADDED, "name");
  static const BackField<int32_t> schemeId(BACK_VECTOR_ADDED, "scheme id"),
      vectorId(BACK_VECTOR_ADDED, "vector id");
  VectorList_c* v = FindVectorListOfDataSet(files_.get(), schemeId(r));
  if (!v) return;
  v->Add(name(r), vectorId(r));
  v->Select(v->IdAt(0));
}

void DataTree_c::OnLoaded(const MessageRecord& r) {
  static const BackField<int32_t> fileId(BACK_LOADED, "file id"), ok(BACK_LOADED, "ok");
  // A failed load (ok 0) removes the entry that LoadDataFile made; either way the boxes are
  // refilled and the selections sent again.
  if (ok(r) == 0) RemoveDataFile(fileId(r));
  RefreshLists();
  ResendSelections();
  EndBusy();
}
