// Masks on the writing side: the mask information, mask conditions, the mask
// variables of scalars and the writing of mask values.
#include <string>
#include <vector>

#include "medata/memask.h"
#include "medata/menetcdf.h"
#include "medata/mescheme.h"

namespace {

// Same source tag as the reading-side mask file.
const char* const kSource = "scheme1";

// A missing text is written as "NULL".
int PutText(int id, int var, const char* name, const char* text, int width) {
  return MEPutText(id, var, name, text ? text : "NULL", width);
}

} // namespace

// Defines condition 0, "No_Mask", with flag 0, so it is switched off. Mask variables get a fill
// value of 0, so points never written fall under this condition and stay unmasked. A second call
// is refused with code 31.
int MEScheme::ConfigureMasking() try {
  if (maskInfo_) return ErrorHandler("Var Mask already configured", kSource, __LINE__, 31);
  maskInfo_ = std::make_unique<MEMaskInfo_c>();
  const int number = DefineMaskCondition(
      "No_Mask", "Default Mask Condition", "No Mask was set for the variable at this point",
      "The default mask condition (0) indicates that no mask condition is present", 0, nullptr);
  return number < 0 ? -1 : 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__, MEMessageText[34], 44);
}

int MEScheme::DefineMaskCondition(const char* name, const char* longName, const char* message,
                                  const char* comment, int16_t badDataFlag, int16_t* number) try {
  if (Define() < 0) return -1;
  if (!maskInfo_) {
    if (number) *number = -1;
    return ErrorHandler("MaskConditions must be configured before defined", kSource, __LINE__, 29);
  }
  // The next number is the current count, so condition numbers stay equal to their positions in
  // conditions, as ReadMaskingInfo also makes them.
  const int16_t next = static_cast<int16_t>(maskInfo_->conditions.size());
  const int index = DefineVariable(name, longName, NC_SHORT, 1, 0, 0, MEClassMaskCondition);
  if (index < 0) return -1;
  auto* condition = dynamic_cast<MEMaskCondition_c*>(vars_[static_cast<std::size_t>(index)].get());
  if (!condition) return ErrorHandler("Alloc Failed", kSource, __LINE__, 44);
  condition->number = next;
  condition->maskSwitch = badDataFlag;
  // The condition variable's stored value is its own number.
  if (AddWriteVar(index, &next, sizeof next) < 0) return -1;
  const int varid = condition->ncVarId;
  // The flag becomes both the in-memory switch and the BadDataFlag attribute that ReadMaskingInfo
  // reads back. A missing Message or Comment is written as "NULL".
  if (PutText(firstDataFileId_, varid, "Message", message, 257) < 0 ||
      MEWriteAttribute(firstDataFileId_, varid, "BadDataFlag", NC_SHORT, 1, &badDataFlag) < 0 ||
      PutText(firstDataFileId_, varid, "Comment", comment, 257) < 0)
    return ErrorHandler("Write Failed", kSource, __LINE__, 1);
  if (number) *number = next;
  // The condition joins the list only after every write has succeeded, so the next definition
  // reuses the same number after a failure.
  maskInfo_->conditions.push_back(condition);
  return next;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Flag 0 defines the condition switched off; ToggleVisualMask or ChangeMaskCondition turns it on.
int MEScheme::DefineVisualMaskCondition(int16_t* number) try {
  return DefineMaskCondition("VisualMask", "VisualMask", "Point masked to make visualization clearer.",
                             "Point's data is valid, but will not be displayed.", 0, number);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ConfigureVarMask(int varIndex, int timeVar) try {
  if (!maskInfo_) return ErrorHandler("Data Mask must be configured", kSource, __LINE__, 29);
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size()) ||
      !vars_[static_cast<std::size_t>(varIndex)])
    return ErrorHandler(Format("Variable ID %d Out of Range : %s", varIndex, MEBadEntryText()).c_str(),
                        kSource, __LINE__, 44);
  MEVar_c* scalar = vars_[static_cast<std::size_t>(varIndex)].get();
  if (!scalar->Is(MEClassScalar))
    return ErrorHandler("Var Masks only allowed for Scalars", kSource, __LINE__, 44);
  // ReadMaskingInfo strips this "-Mask" suffix to find the scalar, since no reference attribute is
  // written here.
  const std::string name = scalar->name + "-Mask";
  const std::string longName = "Mask Values for " + scalar->name;
  // The mask has a time dimension only when the scalar varies in time and timeVar is 1; otherwise
  // one mask serves every frame.
  const int time = (scalar->IsTimeVar() && timeVar == 1) ? 1 : 0;
  const int point = scalar->Is(MEClassPoint) ? 1 : 0;
  const int mask = DefineVariable(name.c_str(), longName.c_str(), NC_BYTE, 1, time, point, MEClassMaskVar);
  if (mask < 0) return -1;
  const signed char zero = 0;
  const int varid = vars_[static_cast<std::size_t>(mask)]->ncVarId;
  int written;
  // netCDF adds attributes only in define mode, so outside it the file is switched in and back out
  // around the write.
  if (defineState_) {
    written = MEWriteAttribute(firstDataFileId_, varid, "_FillValue", NC_BYTE, 1, &zero);
  } else {
    MEDefineToggle(1, firstDataFileId_);
    written = MEWriteAttribute(firstDataFileId_, varid, "_FillValue", NC_BYTE, 1, &zero);
    MEDefineToggle(0, firstDataFileId_);
  }
  if (written < 0) return ErrorHandler("Write Failed", kSource, __LINE__, 1);
  scalar->maskVar = mask;
  ++maskInfo_->maskedVariables;
  return mask;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::WriteVarMask(int varIndex, int first, int last, const int16_t* conditions) try {
  if (!maskInfo_) return ErrorHandler("No Data Mask in scheme", kSource, __LINE__, 30);
  MEVar_c* scalar = GetVarRec(varIndex);
  if (!scalar) return -1;
  if (scalar->maskVar < 0)
    return ErrorHandler(Format("%s has no VarMask", scalar->name.c_str()).c_str(), kSource, __LINE__, 30);
  // Points are counted over the whole frame: a grid's mask is written for
  // all of its points, a point list's for the range asked.
  long points = currentCount_[0];
  // Each further dimension multiplies in: a 10 by 20 grid gives 200 points, and MELastIndex then
  // means point 199.
  if (numDims_ >= 2) points *= currentCount_[1];
  if (numDims_ >= 3) points *= currentCount_[2];
  if (last == MELastIndex) last = static_cast<int>(points) - 1;
  const long n = static_cast<long>(last) - first + 1;
  if (n < 1 || n > points || first < 0) return ErrorHandler("From/To Out of Range", kSource, __LINE__, 3);
  if (!conditions) return ErrorHandler(MEMessageText[28], kSource, __LINE__, 28);
  unsigned char* work = maskInfo_->Work(static_cast<std::size_t>(n));
  if (!work) return ErrorHandler("A call to allocate memory has failed", kSource, __LINE__, 44);
  // Only the low byte of each condition is stored, so 258 is written as 2.
  for (long i = 0; i < n; ++i) work[i] = static_cast<unsigned char>(conditions[i] & 0xFF);
  if (numDims_ == 1) return WriteVarArray(scalar->maskVar, first, last, 0, 0, 0, 0, 0, 0, work);
  // A grid's mask is written only whole, from point 0 through every point of the frame.
  if (first != 0 || n != points) return ErrorHandler("From/To Out of Range", kSource, __LINE__, 3);
  return WriteVarArray(scalar->maskVar, 0, -1, 0, -1, 0, -1, 0, 0, work);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}
