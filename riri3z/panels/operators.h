// The representations of scene objects as riri3Z keeps them: an operator
// per representation with its row in the operators panel and its option
// dialog, the panel's four rows and scroll bar, and each object type's fixed
// set of representations.
//
// Nothing here touches a widget: the panel drives OperatorRowView_c rows and
// a PanelScrollView_c, and option dialogs come from the maker the dialog
// layer gives (OperatorDialog_c). A row serves one operator at a time; the
// panel takes a row back from its previous operator before giving it to the
// next, so an operator never writes into a row that shows another one.
#ifndef RIRI3Z_PANELS_OPERATORS_H
#define RIRI3Z_PANELS_OPERATORS_H

#include "riri3z/panels/datalists.h"
#include "riri3z/panels/objecttypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One row of the panel: name, Param, Set, Clear and Options.
class OperatorRowView_c {
public:
  virtual ~OperatorRowView_c() = default;
  virtual void Show(bool on) = 0;
  virtual void SetName(const std::string& text) = 0;
  virtual void SetParam(const std::string& text) = 0;
  // Set checked when on, Clear checked when off.
  virtual void SetState(bool on) = 0;
};

// The panel's scroll bar.
class PanelScrollView_c {
public:
  virtual ~PanelScrollView_c() = default;
  // The position is kept within the new range.
  virtual void SetValues(int lo, int hi, int line, int page) = 0;
  virtual int Pos() const = 0;
};

// A representation's option dialog as the operator uses it.
class OperatorDialog_c {
public:
  virtual ~OperatorDialog_c() = default;
  virtual void Popup() = 0;
  virtual void Popdown() = 0;
  // Refreshes the controls from the dialog's record and applies them, which
  // sends the representation's options to vuvuDOD.
  virtual void Reapply() = 0;
};

// What an option dialog is built for.
struct OperatorDialogRequest {
  const char* className = "";
  int32_t typeCode = 0;
  int32_t objectId = 0;
  int32_t operatorCode = 0;
  int32_t schemeId = 0;
  std::string objectName;
  // The variable the representation is bound to now (empty when none).
  std::function<std::string()> variableName;
};

// What objects and operators use of the rest of riri3Z.
struct ObjectEnv {
  // The data tree's file list (the current selection), or none.
  std::function<FileList_c*()> files;
  // Builds an option dialog, null when it cannot be built. Left empty when
  // the application has no main window: then no dialog is built.
  std::function<std::unique_ptr<OperatorDialog_c>(const OperatorDialogRequest&)> makeDialog;
};

class Object_c;

class Operator_c {
public:
  enum Kind { kNoVariable = 0, kScalar = 1, kVector = 2 };
  Operator_c(std::string name, int32_t kind, int32_t code, int32_t schemeId, Object_c* owner,
             const ObjectEnv* env);
  ~Operator_c();
  Operator_c(const Operator_c&) = delete;
  Operator_c& operator=(const Operator_c&) = delete;

  void AttachRow(OperatorRowView_c* row);
  void DetachRow() { row_ = nullptr; }
  OperatorRowView_c* Row() const { return row_; }
  void UpdateRow();
  // Binds to the current data set and variable and switches on.
  void Set();
  // Switches off (MSG_ENABLE_OPERATOR 0) and pops the option dialog down.
  void Clear();
  // vuvuDOD switched the representation on by itself: marked on, no record.
  // The variable it is on (scheme and variable id of the report) is shown
  // when the data tree lists it; otherwise the one known before stays.
  void MarkOn(int32_t schemeId = -1, int32_t variableId = -1);
  void OpenOptions();
  void SetOptionDialog(std::unique_ptr<OperatorDialog_c> dialog) { dialog_ = std::move(dialog); }
  OperatorDialog_c* OptionDialog() const { return dialog_.get(); }

  int32_t Code() const { return code_; }
  int32_t Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  bool On() const { return on_ != 0; }
  int32_t VariableId() const { return variableId_; }
  const std::string& VariableName() const { return variableName_; }
  Object_c* Owner() const { return owner_; }

private:
  OperatorRowView_c* row_ = nullptr;
  std::string name_;
  int32_t kind_;
  int32_t code_;
  int32_t on_ = 0;
  Object_c* owner_;
  const ObjectEnv* env_;
  std::unique_ptr<OperatorDialog_c> dialog_;
  int32_t variableId_ = -1;
  std::string variableName_;
};

class OperatorsPanel_c {
public:
  static constexpr int kRows = 4;
  // rows: kRows rows (each may be null); scroll may be null. All rows start
  // hidden.
  OperatorsPanel_c(OperatorRowView_c* const* rows, PanelScrollView_c* scroll);
  ~OperatorsPanel_c();

  // The object's operator list (borrowed), or none.
  void ShowOperators(const std::vector<Operator_c*>* operators);
  void ShowRows();
  void HideRows();
  const std::vector<Operator_c*>* Operators() const { return operators_; }
  // The operator a row (0-based) serves now, or none.
  Operator_c* AttachedAt(int row) const;

  // The row buttons (0-based row).
  void SetClicked(int row);
  void ClearClicked(int row);
  void OptionsClicked(int row);

private:
  void Detach(int row);
  OperatorRowView_c* rows_[kRows] = {};
  Operator_c* attached_[kRows] = {};
  PanelScrollView_c* scroll_;
  const std::vector<Operator_c*>* operators_ = nullptr;
};

// One row of a representation set.
struct RepresentationRow {
  const char* name;
  int32_t kind;
  int32_t code;
  const char* dialogClass; // null: no option dialog
};
// The representations of an object type, in panel order (empty for a type
// code no object has).
const std::vector<RepresentationRow>& RepresentationSet(int32_t typeCode);

class Object_c {
public:
  virtual ~Object_c();
  Object_c(const Object_c&) = delete;
  Object_c& operator=(const Object_c&) = delete;

  virtual int32_t TypeCode() const = 0;
  void ShowOperators();
  // vuvuDOD's report: on marks the representation on (it bound it itself,
  // to the variable of that id in that data set, -1 for none), off runs
  // Clear; then the panel shows this object.
  void SetOperatorState(int32_t code, bool on, int32_t schemeId = -1, int32_t variableId = -1);

  const std::string& Name() const { return name_; }
  int32_t GetId() const { return id_; }
  int32_t SchemeId() const { return schemeId_; }
  const std::vector<Operator_c*>& Operators() const { return operators_; }
  Operator_c* FindOperator(int32_t code) const;

protected:
  Object_c(int32_t schemeId, OperatorsPanel_c* panel, std::string name, int32_t id, const ObjectEnv* env);
  // Makes the representations of the type and their option dialogs; each
  // dialog then applies its defaults.
  void Build();

private:
  std::string name_;
  int32_t id_;
  int32_t schemeId_;
  std::vector<Operator_c*> operators_;
  std::vector<std::unique_ptr<Operator_c>> owned_;
  OperatorsPanel_c* panel_;
  const ObjectEnv* env_;
};

class MapObject_c : public Object_c {
public:
  MapObject_c(int32_t schemeId, OperatorsPanel_c* panel, std::string name, int32_t id, const ObjectEnv* env);
  int32_t TypeCode() const override { return 1; }
};
class ParticleObject_c : public Object_c {
public:
  ParticleObject_c(int32_t schemeId, OperatorsPanel_c* panel, std::string name, int32_t id,
                   const ObjectEnv* env);
  int32_t TypeCode() const override { return 2; }
};
class SetOfPointsObject_c : public Object_c {
public:
  SetOfPointsObject_c(int32_t schemeId, OperatorsPanel_c* panel, std::string name, int32_t id,
                      const ObjectEnv* env);
  int32_t TypeCode() const override { return 3; }
};
class SliceObject_c : public Object_c {
public:
  SliceObject_c(int32_t schemeId, OperatorsPanel_c* panel, std::string name, int32_t id,
                const ObjectEnv* env);
  int32_t TypeCode() const override { return 4; }
};
class IsosurfaceObject_c : public Object_c {
public:
  IsosurfaceObject_c(int32_t schemeId, OperatorsPanel_c* panel, std::string name, int32_t id,
                     const ObjectEnv* env);
  int32_t TypeCode() const override { return 0; }
};

// The object of a type code (0 isosurface .. 4 slice); null for others.
std::unique_ptr<Object_c> MakeObject(int32_t typeCode, int32_t schemeId, OperatorsPanel_c* panel,
                                     const std::string& name, int32_t id, const ObjectEnv* env);

// The objects behind the objects dialog's lists: one Object_c per listed
// object, made when vuvuDOD announces it and destroyed when it goes.
class ObjectStore_c : public ObjectPanelHook_c {
public:
  ObjectStore_c(OperatorsPanel_c* panel, ObjectEnv env);
  ~ObjectStore_c() override;
  void ObjectAdded(const ListedObject& o) override;
  void ShowRows() override;
  void HideRows() override;
  void ShowOperators(const ListedObject& o) override;
  void OperatorState(const ListedObject& o, int32_t operatorCode, bool on, int32_t schemeId,
                     int32_t variableId) override;
  void ObjectGone(const ListedObject& o) override;
  Object_c* Find(const ListedObject& o) const;
  size_t Count() const { return objects_.size(); }

private:
  OperatorsPanel_c* panel_;
  ObjectEnv env_;
  std::map<int64_t, std::unique_ptr<Object_c>> objects_;
};

#endif
