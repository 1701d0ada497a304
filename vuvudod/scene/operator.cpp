#include "vuvudod/scene/operator.h"

#include "link/msgcatalog.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"

#include <algorithm>
#include <cstdio>

OperatorFailure_c::OperatorFailure_c(const char* file, int line, int code, const twString& op,
                                     const twString& object)
    : AppAlertError_c(file, line, 10, code) {
  SetMsg(MsgStr(AppCatalogue(), code, TextOf(op).c_str(), TextOf(object).c_str()));
}

// --- Operator ----------------------------------------------------------------

Operator::Operator(const char* name, Object* owner) : NamedItem(name), type_(-1), owner_(owner), on_(0) {
  if (owner_) owner_->AddOperator(this);
}

Operator::~Operator() {
  if (owner_) owner_->RemoveOperator(this);
}

void Operator::PlotAll() {
  if (on_) Plot(-1, twString());
}

void Operator::PickAll() {
  if (on_) Pick(-1, twString());
}

void Operator::TurnOn() {
  on_ = 1;
  Activate();
}

void Operator::TurnOff() {
  on_ = 0;
  Deactivate();
}

void Operator::Announce() { std::fprintf(stderr, " Call SndBackMsg and tell folks about us\n"); }

bool Operator::OptionWordsChange(const uint32_t* words) const {
  return optionWordsKept_ && !std::equal(words, words + kOptionWords, optionWords_);
}

void Operator::KeepOptionWords(const uint32_t* words) {
  std::copy(words, words + kOptionWords, optionWords_);
  optionWordsKept_ = true;
}

// --- PlotOperator --------------------------------------------------------------

PlotOperator::PlotOperator(const char* name, DataObject* owner)
    : Operator(name, owner), dataOwner_(owner), variableKind_(kUnset), activeScheme_(-1) {
  if (dataOwner_) dataOwner_->AddPlotOperator(this);
}

PlotOperator::~PlotOperator() {
  // The frames go back to a scheme that is still there; one already gone
  // has none left to give back. No lookup that throws: this is a destructor.
  if (activeScheme_ >= 0)
    for (DataScheme* scheme : DataSchemeList())
      if (scheme->GetId() == activeScheme_) {
        scheme->ReleaseFrames();
        break;
      }
  activeScheme_ = -1;
  if (dataOwner_) dataOwner_->RemovePlotOperator(this);
}

void PlotOperator::Activate() {
  const int32_t id = dataOwner_ ? dataOwner_->GetSchemeId() : -1;
  DataScheme& scheme = FindDataScheme(id);
  // Switched on while on (riri3Z sends on at every Set): the user taken
  // before goes back first, to the scheme it was taken of.
  PlotOperator::Deactivate();
  scheme.UseFrames();
  activeScheme_ = id;
}

void PlotOperator::Deactivate() {
  const int32_t id = activeScheme_;
  activeScheme_ = -1;
  if (id >= 0) FindDataScheme(id).ReleaseFrames();
}

void PlotOperator::ForEachScheme(bool pick) {
  if (!IsOn() || !dataOwner_) return;
  std::vector<int32_t> ids;
  if (dataOwner_->UsesAllSchemes())
    ids = dataOwner_->SchemeIds();
  else
    ids.push_back(dataOwner_->GetSchemeId());
  for (int32_t id : ids) {
    DataScheme& scheme = FindDataScheme(id);
    SchemeFrames* frames = scheme.GetFrames();
    if (frames && frames->FrameIndex() < 0) continue; // no frame now
    if (pick)
      Pick(id, variable_);
    else
      Plot(id, variable_);
  }
}

// --- Link handlers -----------------------------------------------------------

namespace {
OperatorFailure_c FailureOf(Object& object, Operator& op) {
  return OperatorFailure_c(__FILE__, __LINE__, 75, op.GetName(), object.GetName());
}
} // namespace

void SetOperatorState(int32_t objectId, int32_t typeCode, int32_t on) {
  Object& object = FindObject(objectId);
  Operator& op = object.FindOperator(typeCode);
  // Switching on or off (Set, Clear) may change what fails; a switch to the
  // state the operator is in changes nothing: riri3Z answers a
  // representation it was told is off by switching it off itself, which is
  // no new gesture of the user's.
  if ((op.IsOn() != 0) != (on != 0)) FailuresMayHaveChanged();
  if (!on) {
    op.TurnOff();
    return;
  }
  // Half switched on (the frames of its scheme not taken, say), it would
  // show as set and draw nothing.
  if (!RunTellingFailure([&op] { op.TurnOn(); }, [&] { return FailureOf(object, op); }))
    DisableOperator(object, op);
}

void SetOperatorVariable(int32_t objectId, int32_t typeCode, int kind) {
  Operator& op = FindDataObject(objectId).FindOperator(typeCode);
  auto* plot = dynamic_cast<PlotOperator*>(&op);
  if (!plot) return;
  // Always taken, as riri3Z's selections are: riri3Z switches the operator
  // on next, and one whose copy of the name was refused would show as set
  // and draw nothing, without a word of what it could not do.
  MemErrorScope taking;
  const twString name = kind == 0 ? GetCurrentScalarName() : GetCurrentVectorName();
  plot->SetVariableName(name);
}

void SetOperatorOptions(int32_t objectId, int32_t typeCode, const uint32_t* words) {
  Object& object = FindObject(objectId);
  Operator& op = object.FindOperator(typeCode);
  // A value changed (Apply, OK) may change what fails, as Set and Clear may;
  // the options riri3Z's dialogs send of themselves change nothing.
  if (op.OptionWordsChange(words)) FailuresMayHaveChanged();
  if (RunTellingFailure([&] { op.SetOptions(words); }, [&] { return FailureOf(object, op); }))
    op.KeepOptionWords(words);
}

void GetOperatorOptions(int32_t objectType, int32_t objectId, int32_t typeCode, int32_t requestId) {
  Operator& op = FindObject(objectId).FindOperator(typeCode);
  uint8_t record[kOptionReplySize] = {};
  op.GetOptions(record);
  SndBackMsg(BACK_QUERY_REPLY, objectType, objectId, typeCode, requestId, LinkBytes{record, sizeof record});
}
