/*
 * Keeps each scene object's representations and drives the operators panel's rows for them.
 * ObjectStore_c makes an Object_c for each announced object with a known type code, keyed by the
 * announcement key, and destroys it when the object goes. Each Object_c builds one Operator_c per
 * row of its type's representation set, with an option dialog when the environment can make one.
 * OperatorsPanel_c borrows the shown object's operator list and attaches up to four operators to
 * rows, starting at the scroll position. Set and Clear send messages to vuvuDOD, while MarkOn only
 * records a state vuvuDOD reported.
 */
#include "riri3z/panels/operators.h"

#include "riri3z/app/linkend.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"

#include <algorithm>

// ---- Operator_c ----

Operator_c::Operator_c(std::string name, int32_t kind, int32_t code, int32_t /*schemeId*/, Object_c* owner,
                       const ObjectEnv* env)
    : name_(std::move(name)), kind_(kind), code_(code), owner_(owner), env_(env) {}

// The dialog goes with the operator (its destructor cancels its requests).
Operator_c::~Operator_c() = default;

// Writes the operator's state into the row at once, so the row stops showing whatever the previous
// operator left there.
void Operator_c::AttachRow(OperatorRowView_c* row) {
  row_ = row;
  UpdateRow();
}

// Does nothing while detached: an operator off screen still changes its state, and the row catches
// up in AttachRow.
void Operator_c::UpdateRow() {
  if (!row_) return;
  row_->SetState(on_ != 0);
  row_->SetName(name_);
  row_->SetParam(variableName_);
}

void Operator_c::Set() {
  FileList_c* files = env_ && env_->files ? env_->files() : nullptr;
  // The variable is read again only for an operator that needs one and while a data set is
  // current; otherwise variableId_ keeps whatever an earlier Set or MarkOn stored.
  if (kind_ != kNoVariable && GetCurrentDataSetList(files)) {
    DataList_c* list = nullptr;
    if (kind_ == kScalar)
      list = GetCurrentScalarList(files);
    else if (kind_ == kVector)
      list = GetCurrentVectorList(files);
    // Without that list the variable of the previous Set stays.
    if (list) {
      variableId_ = list->SelectedId();
      // With no selected variable the id is -1 and the name is empty, so the check below switches
      // the operator off.
      variableName_ = variableId_ >= 0 ? list->NameAt(list->Selected()) : std::string();
    }
  }
  // Example: a scalar operator whose list has nothing selected gets on_ 0, warns and runs Clear; a
  // kNoVariable operator is always on here.
  on_ = variableId_ >= 0 || kind_ == kNoVariable ? 1 : 0;
  if (!on_) {
    puprintf(0, 0, 3, kind_ == kVector ? "No Vector has been selected" : "No Scalar has been selected");
    Clear();
    return;
  }
  if (owner_) {
    int32_t type = owner_->TypeCode(), id = owner_->GetId();
    // The messages go in this order: the object's scheme, then the scalar or vector binding for a
    // variable-bound kind, then the enable with 1.
    SndMsg(MSG_SET_OBJECT_SCHEME, type, id, -1);
    if (kind_ == kScalar) SndMsg(MSG_SET_OPERATOR_SCALAR, type, id, code_);
    if (kind_ == kVector) SndMsg(MSG_SET_OPERATOR_VECTOR, type, id, code_);
    SndMsg(MSG_ENABLE_OPERATOR, type, id, code_, 1);
  }
  UpdateRow();
}

void Operator_c::Clear() {
  on_ = 0;
  variableId_ = -1;
  variableName_.clear();
  UpdateRow();
  if (owner_) SndMsg(MSG_ENABLE_OPERATOR, owner_->TypeCode(), owner_->GetId(), code_, 0);
  if (dialog_) dialog_->Popdown();
}

void Operator_c::MarkOn(int32_t schemeId, int32_t variableId) {
  on_ = 1;
  // The name comes from the data tree's lists: nothing goes back to vuvuDOD.
  const FileList_c* files = env_ && env_->files ? env_->files() : nullptr;
  DataList_c* list = nullptr;
  if (kind_ == kScalar) list = FindScalarListOfDataSet(files, schemeId);
  if (kind_ == kVector) list = FindVectorListOfDataSet(files, schemeId);
  // The index stays -1 when there is no list for that data set, the report names no variable, or
  // the list does not hold it; the earlier variable then stays.
  int index = list && variableId >= 0 ? list->FindIndex(variableId) : -1;
  if (index >= 0) {
    variableId_ = variableId;
    variableName_ = list->NameAt(index);
  }
  UpdateRow();
}

// Does nothing for an operator that is off or has no dialog.
void Operator_c::OpenOptions() {
  if (dialog_ && on_) dialog_->Popup();
}

// ---- OperatorsPanel_c ----

OperatorsPanel_c::OperatorsPanel_c(OperatorRowView_c* const* rows, PanelScrollView_c* scroll)
    : scroll_(scroll) {
  for (int i = 0; i < kRows; ++i) rows_[i] = rows ? rows[i] : nullptr;
  HideRows();
}

OperatorsPanel_c::~OperatorsPanel_c() {
  for (int i = 0; i < kRows; ++i) Detach(i);
}

void OperatorsPanel_c::Detach(int row) {
  // The operator's row is reset only if it still points to this row; attached_ is cleared either
  // way.
  if (attached_[row] && attached_[row]->Row() == rows_[row]) attached_[row]->DetachRow();
  attached_[row] = nullptr;
}

void OperatorsPanel_c::ShowOperators(const std::vector<Operator_c*>* operators) {
  operators_ = operators;
  if (operators_ && scroll_) {
    int n = static_cast<int>(operators_->size());
    // The scroll range ends where the last kRows operators fill the rows: 6 operators give 0..2
    // with a page of 4, and 3 operators give 0..0.
    scroll_->SetValues(0, std::max(0, n - kRows), 1, kRows);
  }
  ShowRows();
}

void OperatorsPanel_c::ShowRows() {
  int count = operators_ ? static_cast<int>(operators_->size()) : 0;
  int n = std::min(kRows, count);
  int first = scroll_ ? std::max(0, scroll_->Pos()) : 0;
  // Clamps the first operator so the window stays inside the list: 6 operators with the scroll at
  // 5 show operators 2 to 5.
  if (first + n > count) first = std::max(0, count - n);
  // Every row is taken back before any is given out, so no operator keeps a row that now shows
  // another.
  for (int i = 0; i < kRows; ++i) Detach(i);
  for (int i = 0; i < n; ++i) {
    Operator_c* op = (*operators_)[first + i];
    if (!rows_[i]) continue;
    rows_[i]->Show(true);
    attached_[i] = op;
    op->AttachRow(rows_[i]);
  }
  for (int i = n; i < kRows; ++i)
    if (rows_[i]) rows_[i]->Show(false);
}

void OperatorsPanel_c::HideRows() {
  for (int i = 0; i < kRows; ++i) {
    Detach(i);
    if (rows_[i]) rows_[i]->Show(false);
  }
}

Operator_c* OperatorsPanel_c::AttachedAt(int row) const {
  return row >= 0 && row < kRows ? attached_[row] : nullptr;
}

void OperatorsPanel_c::SetClicked(int row) {
  if (Operator_c* op = AttachedAt(row)) op->Set();
}

void OperatorsPanel_c::ClearClicked(int row) {
  if (Operator_c* op = AttachedAt(row)) op->Clear();
}

void OperatorsPanel_c::OptionsClicked(int row) {
  if (Operator_c* op = AttachedAt(row)) op->OpenOptions();
}

// ---- Representation sets ----

const std::vector<RepresentationRow>& RepresentationSet(int32_t typeCode) {
  // A row's kind is an Operator_c::Kind, and the switch below keys the sets by the codes the
  // object classes' TypeCode returns.
  static const std::vector<RepresentationRow> kIsosurface = {
      {"Render Isosurface", 1, 11, "IsoOptionDialog_c"},
  };
  static const std::vector<RepresentationRow> kMap = {
      {"Plot Map", 0, 9, nullptr},
  };
  static const std::vector<RepresentationRow> kParticle = {
      {"Plot Particles", 0, 8, "PartOptionDialog_c"},
  };
  static const std::vector<RepresentationRow> kSetOfPoints = {
      {"Arrows", 2, 0, "ArrowOptionDialog_c"},
      {"Colored Shapes #1", 1, 13, "ColShapeOptionDialog_c"},
      {"Colored Shapes #2", 1, 14, "ColShapeOptionDialog_c"},
      {"Colored Shapes #3", 1, 15, "ColShapeOptionDialog_c"},
      {"Labels #1", 1, 4, "LabelOptionDialog_c"},
      {"Labels #2", 1, 5, "LabelOptionDialog_c"},
      {"Labels #3", 1, 6, "LabelOptionDialog_c"},
      {"Labels #4", 1, 7, "LabelOptionDialog_c"},
  };
  static const std::vector<RepresentationRow> kSlice = {
      {"Colored Fields", 1, 1, "ColFieldsOptionDialog_c"},
      {"Colored Shapes", 1, 12, "ColShapeOptionDialog_c"},
      {"Contours", 1, 2, "ContourOptionDialog_c"},
      {"Arrows", 2, 0, "ArrowOptionDialog_c"},
      {"StreamLines", 2, 16, "StreamOptionDialog_c"},
      {"Reference Lines", 0, 10, "RefLineOptionDialog_c"},
  };
  static const std::vector<RepresentationRow> kNone;
  switch (typeCode) {
  case 0:
    return kIsosurface;
  case 1:
    return kMap;
  case 2:
    return kParticle;
  case 3:
    return kSetOfPoints;
  case 4:
    return kSlice;
  default:
    return kNone;
  }
}

// ---- Object_c ----

Object_c::Object_c(int32_t schemeId, OperatorsPanel_c* panel, std::string name, int32_t id,
                   const ObjectEnv* env)
    : name_(std::move(name)), id_(id), schemeId_(schemeId), panel_(panel), env_(env) {}

Object_c::~Object_c() {
  // The panel borrows the address of operators_, so it is cleared only while it shows this object;
  // this takes every row back before the operators are destroyed.
  if (panel_ && panel_->Operators() == &operators_) panel_->ShowOperators(nullptr);
}

void Object_c::Build() {
  for (const RepresentationRow& r : RepresentationSet(TypeCode())) {
    // operators_ keeps the same order as the set's rows, which the dialog loop below relies on by
    // index.
    owned_.push_back(std::make_unique<Operator_c>(r.name, r.kind, r.code, schemeId_, this, env_));
    operators_.push_back(owned_.back().get());
  }
  if (!env_ || !env_->makeDialog) {
    DebugPrintAt("objects", __LINE__, "Parent Window not set.");
    return;
  }
  const std::vector<RepresentationRow>& rows = RepresentationSet(TypeCode());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].dialogClass) continue;
    Operator_c* op = operators_[i];
    OperatorDialogRequest q;
    q.className = rows[i].dialogClass;
    q.typeCode = TypeCode();
    q.objectId = id_;
    q.operatorCode = rows[i].code;
    q.schemeId = schemeId_;
    q.objectName = name_;
    // The callback holds the operator's pointer; the dialog is owned by that operator, so it goes
    // with it.
    q.variableName = [op] { return op->VariableName(); };
    std::unique_ptr<OperatorDialog_c> dialog = env_->makeDialog(q);
    if (!dialog) continue;
    OperatorDialog_c* d = dialog.get();
    op->SetOptionDialog(std::move(dialog));
    // d stays valid after the move because the operator now owns the dialog; Reapply then sends
    // the dialog's defaults for this representation.
    d->Reapply();
  }
}

Operator_c* Object_c::FindOperator(int32_t code) const {
  for (Operator_c* op : operators_)
    if (op->Code() == code) return op;
  return nullptr;
}

void Object_c::ShowOperators() {
  if (panel_) panel_->ShowOperators(&operators_);
}

void Object_c::SetOperatorState(int32_t code, bool on, int32_t schemeId, int32_t variableId) {
  // Every operator with that code is updated, none when the code is unknown; the panel is told to
  // show this object either way.
  for (Operator_c* op : operators_) {
    if (op->Code() != code) continue;
    if (on)
      op->MarkOn(schemeId, variableId);
    else
      op->Clear();
  }
  if (panel_) panel_->ShowOperators(&operators_);
}

// Build runs in each subclass constructor, not in Object_c's, because it calls the virtual
// TypeCode, which would not reach the subclass from inside the base constructor.
#define REZA_OBJECT_CTOR(Class)                                                                              \
  Class::Class(int32_t schemeId, OperatorsPanel_c* panel, std::string name, int32_t id,                      \
               const ObjectEnv* env)                                                                         \
      : Object_c(schemeId, panel, std::move(name), id, env) {                                                \
    Build();                                                                                                 \
  }
REZA_OBJECT_CTOR(MapObject_c)
REZA_OBJECT_CTOR(ParticleObject_c)
REZA_OBJECT_CTOR(SetOfPointsObject_c)
REZA_OBJECT_CTOR(SliceObject_c)
REZA_OBJECT_CTOR(IsosurfaceObject_c)
#undef REZA_OBJECT_CTOR

std::unique_ptr<Object_c> MakeObject(int32_t typeCode, int32_t schemeId, OperatorsPanel_c* panel,
                                     const std::string& name, int32_t id, const ObjectEnv* env) {
  switch (typeCode) {
  case 0:
    return std::make_unique<IsosurfaceObject_c>(schemeId, panel, name, id, env);
  case 1:
    return std::make_unique<MapObject_c>(schemeId, panel, name, id, env);
  case 2:
    return std::make_unique<ParticleObject_c>(schemeId, panel, name, id, env);
  case 3:
    return std::make_unique<SetOfPointsObject_c>(schemeId, panel, name, id, env);
  case 4:
    return std::make_unique<SliceObject_c>(schemeId, panel, name, id, env);
  default:
    return nullptr;
  }
}

// ---- ObjectStore_c ----

ObjectStore_c::ObjectStore_c(OperatorsPanel_c* panel, ObjectEnv env) : panel_(panel), env_(std::move(env)) {}

ObjectStore_c::~ObjectStore_c() {
  // Objects first: they take themselves out of the panel.
  objects_.clear();
}

Object_c* ObjectStore_c::Find(const ListedObject& o) const {
  auto it = objects_.find(o.key);
  return it == objects_.end() ? nullptr : it->second.get();
}

void ObjectStore_c::ObjectAdded(const ListedObject& o) {
  // An unknown type code builds nothing, so later Find calls for that key give null and the panel
  // calls are ignored; a repeated key replaces, and so destroys, the earlier object.
  std::unique_ptr<Object_c> obj = MakeObject(o.typeCode, o.schemeId, panel_, o.name, o.id, &env_);
  if (obj) objects_[o.key] = std::move(obj);
}

void ObjectStore_c::ShowRows() {
  if (panel_) panel_->ShowRows();
}

void ObjectStore_c::HideRows() {
  if (panel_) panel_->HideRows();
}

void ObjectStore_c::ShowOperators(const ListedObject& o) {
  if (Object_c* obj = Find(o)) obj->ShowOperators();
}

void ObjectStore_c::OperatorState(const ListedObject& o, int32_t operatorCode, bool on, int32_t schemeId,
                                  int32_t variableId) {
  if (Object_c* obj = Find(o)) obj->SetOperatorState(operatorCode, on, schemeId, variableId);
}

void ObjectStore_c::ObjectGone(const ListedObject& o) {
  auto it = objects_.find(o.key);
  if (it == objects_.end()) return;
  // Out of the table before it is destroyed (its dialogs go with it).
  std::unique_ptr<Object_c> gone = std::move(it->second);
  objects_.erase(it);
}
