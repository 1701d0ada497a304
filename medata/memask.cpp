// Masks on the reading side: conditions read from the data file, the mask
// variables of scalars, and masking of read values.
#include "medata/memask.h"

#include <cstring>

#include "medata/menetcdf.h"
#include "medata/mescheme.h"
#include "twClib/twfloat.h"

namespace {
// Source tag handed to every ErrorHandler and MERefuse call in this file; the writing-side mask
// file passes the same tag.
const char* const kSource = "scheme1";
}

// Masked points receive the scheme's missing value; replacement is public and can be changed
// later.
MEMaskInfo_c::MEMaskInfo_c() : replacement(GetMissingValue()) {}

// The current block is reused only when it is strictly larger than n, so a 20-byte block serves n
// = 15 but a request for n = 20 goes through MEBufferBytes again. Each caller fills the bytes it
// asks for before using them.
unsigned char* MEMaskInfo_c::Work(std::size_t n) {
  if (work_.Block() && n < work_.Size()) return static_cast<unsigned char*>(work_.Block());
  std::size_t bytes = 0;
  if (!MEBufferBytes(n, 1, 10, bytes)) return nullptr;
  return static_cast<unsigned char*>(work_.Allocate(bytes));
}

// Each mask condition variable takes its switch from its BadDataFlag attribute and a number equal
// to its position among the conditions met in vars_ order. Each mask variable is linked to the
// variables it masks through their maskVar. Mask information is created only when at least one
// condition exists, but mask variables are linked either way.
int MEScheme::ReadMaskingInfo() try {
  std::vector<MEMaskCondition_c*> found;
  // Held for the whole scan: a missing attribute is an expected case here, and each read below has
  // its own fallback.
  MEQuietNetCDF_c quiet;
  for (auto& v : vars_) {
    if (!v) continue;
    if (v->Is(MEClassMaskCondition)) {
      auto* condition = dynamic_cast<MEMaskCondition_c*>(v.get());
      if (!condition) continue;
      int16_t flag = 0;
      // A condition without the attribute reads as 0, that is, switched off.
      if (MEReadAttribute(firstDataFileId_, v->ncVarId, "BadDataFlag", flag) < 0) flag = 0;
      condition->maskSwitch = flag;
      // Numbers follow discovery order, so conditions[k]->number is k. ChangeMaskCondition(int)
      // and MaskConditionInq index the vector by this number, and ApplyMask uses mask bytes as
      // indices.
      condition->number = static_cast<int16_t>(found.size());
      found.push_back(condition);
    } else if (v->Is(MEClassMaskVar)) {
      std::string target;
      // Without the reference attribute, the target is the mask's own name with a trailing "-Mask"
      // removed, as ConfigureVarMask makes it: "Temp-Mask" masks every variable named "Temp".
      if (MEReadTextAttribute(firstDataFileId_, v->ncVarId, "Reference Variable to be Masked", target, true) <
          0) {
        target = v->name;
        const std::string suffix = "-Mask";
        // The length test keeps the comparison in range; a name shorter than the suffix, or not
        // ending in it, is used whole.
        if (target.size() >= suffix.size() &&
            target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0)
          target.resize(target.size() - suffix.size());
      }
      for (auto& w : vars_)
        if (w && w->name == target) w->maskVar = v->varIndex;
    }
  }
  if (!found.empty()) {
    // Made whole before the scheme takes it: masks are on with all their
    // conditions or not at all.
    auto info = std::make_unique<MEMaskInfo_c>();
    info->conditions.swap(found);
    // Counts every linked variable in vars_, so it runs only after all mask variables have been
    // seen.
    for (auto& w : vars_)
      if (w && w->maskVar >= 0) ++info->maskedVariables;
    maskInfo_ = std::move(info);
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ExistsMaskforScheme() const { return maskInfo_ ? 1 : 0; }

// Gives the index of the variable's mask variable, or 0 when the index is out of range, the slot
// is empty or the variable has no mask.
int MEScheme::ExistsMaskforVar(int varIndex) {
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size()) ||
      !vars_[static_cast<std::size_t>(varIndex)])
    return 0;
  const int mask = vars_[static_cast<std::size_t>(varIndex)]->maskVar;
  return mask >= 0 ? mask : 0;
}

int MEScheme::GetNumMaskConditions() const {
  return maskInfo_ ? static_cast<int>(maskInfo_->conditions.size()) : 0;
}

// The first condition with the name wins; its number is also its position in conditions.
int MEScheme::GetConditionID(const char* name) const {
  if (!maskInfo_ || !name) return -1;
  for (const MEMaskCondition_c* c : maskInfo_->conditions)
    if (c->name == name) return c->number;
  return -1;
}

// Only the first condition with the name is switched. The value is narrowed to int16_t, and any
// nonzero value makes ApplyMask replace points under that condition.
int MEScheme::ChangeMaskCondition(const char* name, int value) try {
  if (!maskInfo_) return ErrorHandler("No Mask Defined for Scheme", kSource, __LINE__, 44);
  for (MEMaskCondition_c* c : maskInfo_->conditions) {
    if (name && c->name == name) {
      c->maskSwitch = static_cast<int16_t>(value);
      return 1;
    }
  }
  return ErrorHandler(Format("Mask Condition: %s not found.", name ? name : "").c_str(), kSource, __LINE__,
                      44);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ChangeMaskCondition(int number, int value) try {
  if (!maskInfo_) return ErrorHandler("No Mask Defined for Scheme", kSource, __LINE__, 44);
  if (number < 0 || number >= static_cast<int>(maskInfo_->conditions.size()))
    return ErrorHandler(Format("Invalid Mask Condition %d : %s", number, MEBadEntryText()).c_str(), kSource,
                        __LINE__, 44);
  maskInfo_->conditions[static_cast<std::size_t>(number)]->maskSwitch = static_cast<int16_t>(value);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ToggleVisualMask(int value) try {
  // Without mask information there is nothing to switch and the call succeeds; with it, a scheme
  // lacking a "VisualMask" condition gets the not-found error.
  if (!maskInfo_) return 1;
  return ChangeMaskCondition("VisualMask", value);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int16_t MEScheme::GetVisualMaskID() try {
  if (!maskInfo_)
    return static_cast<int16_t>(ErrorHandler("No Mask Defined for Scheme", kSource, __LINE__, 44));
  return static_cast<int16_t>(GetConditionID("VisualMask"));
} catch (...) {
  return static_cast<int16_t>(MERefuse(*this, kSource, __LINE__));
}

int MEScheme::ToggleAutomaticVarMasking(int value) {
  // Without mask information, masking is forced off. 1 and 0 set the state; any other value flips
  // it, so 5 turns an enabled state off.
  if (!maskInfo_) value = 0;
  if (value == 1)
    autoMasking_ = 1;
  else if (value == 0)
    autoMasking_ = 0;
  else
    autoMasking_ = autoMasking_ ? 0 : 1;
  return 1;
}

// Fills only the outputs whose pointers are non-null. Name and number come from memory; the rest
// are read from the data file on each call.
int MEScheme::MaskConditionInq(int number, std::string* name, std::string* longName, std::string* message,
                               std::string* comment, int16_t* badDataFlag, int16_t* numberOut) try {
  if (!maskInfo_) return ErrorHandler("No Data Mask in scheme", kSource, __LINE__, 30);
  if (number < 0 || number >= static_cast<int>(maskInfo_->conditions.size()))
    return ErrorHandler(Format("Invalid Mask# %d : %s", number, MEBadEntryText()).c_str(), kSource, __LINE__,
                        44);
  const MEMaskCondition_c* c = maskInfo_->conditions[static_cast<std::size_t>(number)];
  MEQuietNetCDF_c quiet;
  if (name) *name = c->name;
  // A missing long_name or Message gives an empty string; a missing Comment gives "No Comment".
  if (longName && MEReadTextAttribute(firstDataFileId_, c->ncVarId, "long_name", *longName, true) < 0)
    longName->clear();
  if (message && MEReadTextAttribute(firstDataFileId_, c->ncVarId, "Message", *message, true) < 0)
    message->clear();
  if (comment && MEReadTextAttribute(firstDataFileId_, c->ncVarId, "Comment", *comment, true) < 0)
    *comment = "No Comment";
  // The flag reported is the file's BadDataFlag, not the switch set by ChangeMaskCondition, and a
  // condition named "VisualMask" always reports 2.
  if (badDataFlag) {
    int16_t flag = 0;
    if (MEReadAttribute(firstDataFileId_, c->ncVarId, "BadDataFlag", flag) < 0) flag = 0;
    *badDataFlag = c->name == "VisualMask" ? 2 : flag;
  }
  if (numberOut) *numberOut = c->number;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetVarMask(int varIndex, int first, int last, int16_t* conditions) try {
  if (!maskInfo_) return ErrorHandler("No Data Mask in scheme", kSource, __LINE__, 30);
  MEVar_c* var = GetVarRec(varIndex);
  if (!var) return -1;
  if (var->maskVar < 0)
    return ErrorHandler(Format("%s has no VarMask", var->name.c_str()).c_str(), kSource, __LINE__, 30);
  // currentCount_ serves as the point count, so frame 0 is read first when no frame has been read
  // yet.
  if (currentReadFrame_ < 0 && ReadFrame(0, 2) < 0) return -1;
  const int points = currentCount_[0];
  if (last == MELastIndex) last = points - 1;
  // Computed in long so that last minus first cannot overflow int: first = 2 and last = 5 give n =
  // 4. last = first - 1 gives an empty request, which is allowed with null conditions.
  const long n = static_cast<long>(last) - first + 1;
  if (n > points || n < 0) return ErrorHandler("From/To Out of Range", kSource, __LINE__, 3);
  if (!conditions && n > 0) return ErrorHandler(MEMessageText[28], kSource, __LINE__, 28);
  unsigned char* work = maskInfo_->Work(static_cast<std::size_t>(n));
  if (!work) return ErrorHandler("A call to allocate memory has failed", kSource, __LINE__, 44);
  if (GetVar(var->maskVar, first, last, 0, 0, 0, 0, 0, 0, work) < 0) return -1;
  // Each mask byte, 0 to 255, is widened into the caller's int16_t array.
  for (long i = 0; i < n; ++i) conditions[i] = work[i];
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

namespace {

// Replaces the values whose condition is switched on; an unknown condition
// number is noted and the other points are still masked.
int ApplyMask(const MEMaskInfo_c& info, const unsigned char* mask, long n, float* values, int* badCondition) {
  int bad = -1;
  for (long i = 0; i < n; ++i) {
    const int c = mask[i];
    // Bytes at or past the condition count leave the value untouched, and the last such byte is
    // the one reported. With three conditions, mask {0, 2, 7} and condition 2 switched on, only
    // values[1] is replaced, and 7 is reported with -1.
    if (c >= static_cast<int>(info.conditions.size())) {
      bad = c;
      continue;
    }
    if (info.conditions[static_cast<std::size_t>(c)]->maskSwitch) values[i] = info.replacement;
  }
  *badCondition = bad;
  return bad < 0 ? 1 : -1;
}

} // namespace

int MEScheme::MaskVar(int varIndex, int first, int last, float* values) try {
  if (!maskInfo_) return ErrorHandler("No Data Mask in scheme", kSource, __LINE__, 30);
  MEVar_c* var = GetVarRec(varIndex);
  if (!var) return -1;
  // A variable without a mask variable is left unchanged, and the call counts as a success.
  if (var->maskVar < 0) return 1;
  // Unlike GetVarMask, no frame is read here; the count of the current frame is taken as it
  // stands.
  const int points = currentCount_[0];
  if (last == MELastIndex) last = points - 1;
  const long n = static_cast<long>(last) - first + 1;
  if (n > points || n < 0)
    return ErrorHandler(Format("Unable to use Masking Info (From: %d  To: %d)", first, last).c_str(), kSource,
                        __LINE__, 3);
  if (!values && n > 0) return ErrorHandler(MEMessageText[28], kSource, __LINE__, 28);
  unsigned char* work = maskInfo_->Work(static_cast<std::size_t>(n));
  if (!work) return ErrorHandler("A call to allocate memory has failed", kSource, __LINE__, 44);
  MEVar_c* maskRecord = GetVarRec(var->maskVar);
  if (!maskRecord) return -1;
  // Automatic masking is off while the mask bytes are read. It is restored before the result is
  // checked, so a failed read leaves the setting as the caller had it.
  const int kept = autoMasking_;
  autoMasking_ = 0;
  const int read = MEReadVar(-1, maskRecord, -1, first, last, 0, 0, 0, 0, 0, 0, work);
  autoMasking_ = static_cast<int16_t>(kept);
  if (read < 0) return -1;
  int bad = -1;
  if (ApplyMask(*maskInfo_, work, n, values, &bad) < 0)
    return ErrorHandler(Format("Invalid Mask Condition %d : %s", bad, MEBadEntryText()).c_str(), kSource,
                        __LINE__, 44);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// var must be non-null; start and count follow var's own dimension order, and values is treated as
// floats.
int MEScheme::MaskBox(MEVar_c* var, int fileId, const long* start, const long* count, void* values) {
  if (!maskInfo_) return ErrorHandler("No Data Mask in scheme", kSource, __LINE__, 30);
  MEVar_c* maskRecord = GetVarRec(var->maskVar);
  if (!maskRecord) return -1;
  long n = 1;
  for (int i = 0; i < var->numDims; ++i) n *= count[i];
  // The mask spans its variable's dimensions (a static mask of a
  // time-varying variable lacks the frame): the same box addresses the same
  // points, whatever the number of axes.
  long maskStart[MEMaxVarDims] = {0};
  long maskCount[MEMaxVarDims] = {0};
  long maskPoints = 1;
  // Each mask axis is found among var's axes by dimension ID and takes that axis's start and
  // count. With var axes (time, y, x) counted (1, 4, 5), n = 20, and a (y, x) mask also covers 4 *
  // 5 = 20. With a time count of 2, n = 40 against 20, and the box is refused.
  bool matched = maskRecord->numDims <= var->numDims;
  for (int i = 0; matched && i < maskRecord->numDims; ++i) {
    int j = 0;
    while (j < var->numDims && var->dimIds[j] != maskRecord->dimIds[i]) ++j;
    if (j == var->numDims) {
      matched = false;
      break;
    }
    maskStart[i] = start[j];
    maskCount[i] = count[j];
    maskPoints *= count[j];
  }
  if (!matched || maskPoints != n) {
    return ErrorHandler(Format("Unable to use Masking Info (From: %ld  To: %ld)", start[var->numDims - 1],
                               start[var->numDims - 1] + count[var->numDims - 1] - 1)
                            .c_str(),
                        kSource, __LINE__, 3);
  }
  // A negative n gets no buffer and ends in the allocation error.
  unsigned char* work = n < 0 ? nullptr : maskInfo_->Work(static_cast<std::size_t>(n));
  if (!work) return ErrorHandler("A call to allocate memory has failed", kSource, __LINE__, 44);
  // Mask bytes are read from the file given, not from firstDataFileId_.
  if (MEGetValues(fileId, maskRecord->ncVarId, maskStart, maskCount, work) < 0)
    return ErrorHandler(MEReadFailureText("Read Failed"), kSource, __LINE__, 2);
  int bad = -1;
  if (ApplyMask(*maskInfo_, work, n, static_cast<float*>(values), &bad) < 0)
    return ErrorHandler(Format("Invalid Mask Condition %d : %s", bad, MEBadEntryText()).c_str(), kSource,
                        __LINE__, 44);
  return 1;
}
