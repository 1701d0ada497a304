// Operators: what a scene object does with its data (contours, arrows,
// labels, a map, an isosurface ...). The concrete operators live in the
// representation layers; this module holds the bases, the switching on and
// off with the frame-list users that go with it, and the link handlers that
// address an operator by its object's id and its type code.
//
// A plot operator remembers the scheme whose frames it took when it was
// switched on and gives exactly those back when switched off, switched on
// again or deleted, so that it holds at most one user and changing the
// object's scheme in between leaves every scheme's user count balanced.
#ifndef VUVUDOD_SCENE_OPERATOR_H
#define VUVUDOD_SCENE_OPERATOR_H

#include "twClib/twerror.h"
#include "vuvudod/scene/nameditem.h"

#include <cstdint>

class Object;
class DataObject;

// Codes 75 (drawing) and 76 (picking): "Unable to do '%s' for object '%s'".
class OperatorFailure_c : public AppAlertError_c {
public:
  OperatorFailure_c(const char* file, int line, int code, const twString& op, const twString& object);
};

// Sizes of the option records.
constexpr int kOptionWords = 13;
constexpr int kOptionReplySize = 843;

class Operator : public NamedItem {
public:
  Operator(const char* name, Object* owner);
  ~Operator() override;

  virtual void Plot(int32_t /*schemeId*/, const twString& /*variable*/) {}
  virtual void Pick(int32_t /*schemeId*/, const twString& /*variable*/) {}
  virtual Object* GetObject() { return owner_; }
  // When on: Plot (Pick) once with scheme -1 and the empty name.
  virtual void PlotAll();
  virtual void PickAll();
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  virtual void TurnOn();
  virtual void TurnOff();
  virtual int ShowsInColorBar() { return 0; }
  int UsesColorScale() { return ShowsInColorBar(); }
  // The 13 words of MSG_SET_OPTIONS, in record order.
  virtual void SetOptions(const uint32_t* words) = 0;
  // Fills the 843-byte record of BACK_QUERY_REPLY.
  virtual void GetOptions(uint8_t* record) = 0;
  virtual void Announce();

  int32_t GetType() const { return type_; }
  void SetType(int32_t type) { type_ = type; }
  int IsOn() const { return on_; }

  // Whether these option words change any of the words this operator was
  // last given. The first words it is given change nothing: riri3Z's dialog
  // of the representation sends its defaults of itself as it is made.
  bool OptionWordsChange(const uint32_t* words) const;
  // Keeps the words as the last given (once they were applied).
  void KeepOptionWords(const uint32_t* words);

private:
  int32_t type_;
  Object* owner_;
  int32_t on_;
  bool optionWordsKept_ = false;
  uint32_t optionWords_[kOptionWords] = {};
};

class PlotOperator : public Operator {
public:
  enum VariableKind { kUnset = -1, kScalar = 0, kVector = 1, kNone = 2 };

  PlotOperator(const char* name, DataObject* owner);
  // Switched off first when still on.
  ~PlotOperator() override;

  void PlotAll() override { ForEachScheme(false); }
  void PickAll() override { ForEachScheme(true); }
  // The owner's current scheme gains (loses) a user of its frame list.
  void Activate() override;
  void Deactivate() override;
  virtual DataObject* GetDataObject() { return dataOwner_; }

  // Plot (Pick) once per scheme of the owner that has a frame now: every
  // scheme of its list when it uses all, else its current one.
  void ForEachScheme(bool pick);

  const twString& GetVariableName() const { return variable_; }
  void SetVariableName(const char* name) { variable_ = name; }
  int32_t GetVariableKind() const { return variableKind_; }
  void SetVariableKind(int32_t kind) { variableKind_ = kind; }

private:
  DataObject* dataOwner_;
  twString variable_;
  int32_t variableKind_;
  int32_t activeScheme_; // the scheme Activate took frames of, -1 none
};

// Link handlers. A representation that cannot be switched on is told, with
// why, as code 75 and left off (riri3Z hears so); options that cannot be
// applied are told alike.
void SetOperatorState(int32_t objectId, int32_t typeCode, int32_t on);
// kind 0 the current scalar, 1 the current vector; taken whatever the
// memory limit.
void SetOperatorVariable(int32_t objectId, int32_t typeCode, int kind);
// The kOptionWords words of MSG_SET_OPTIONS's option record, to the operator
// of that type code of the object.
void SetOperatorOptions(int32_t objectId, int32_t typeCode, const uint32_t* words);
void GetOperatorOptions(int32_t objectType, int32_t objectId, int32_t typeCode, int32_t requestId);

#endif
