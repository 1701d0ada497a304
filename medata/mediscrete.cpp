/*
 * Implements a one-dimensional scheme over a list of points, built on MEScheme. Opening runs the
 * base scheme open and then scans its variables for names that start with "Group-". Each match
 * becomes a group, and its dimension number is found by a name that depends on the data set
 * version. Group queries and entry reads look names up in that list and read through
 * MEScheme::GetVar. Every public call turns any exception into an error entry through MERefuse and
 * returns -1.
 */
#include "medata/mediscrete.h"

#include "medata/medataset.h"
#include "medata/menetcdf.h"

namespace {
// Passed as the source-file field of every error entry made in this file.
const char* const kSource = "mdisc0";
}

MEDiscrete::MEDiscrete() {
  typeText_ = "Discrete";
  fileSuffix_ = ".Disc";
  numDims_ = 1;
}

MEDiscrete::MEDiscrete(const char* schemeName, const char* fileName, int numPoints)
    : MEScheme(schemeName, fileName) {
  typeText_ = "Discrete";
  fileSuffix_ = ".Disc";
  numDims_ = 1;
  try {
    // Points lie along x only (numPoints × 1 × 1). A refused assign is recorded through MERefuse
    // instead of escaping the constructor.
    xPoints_.assign(1, numPoints);
    yPoints_.assign(1, 1);
    zPoints_.assign(1, 1);
  } catch (...) {
    MERefuse(*this, kSource, __LINE__);
  }
}

MEDiscrete::~MEDiscrete() {
  CleanupSchemeforClose();
  groups_.clear();
}

int MEDiscrete::Open(const char* schemeName, int dataSetFileId, int schemeNumber, const char* directory,
                     int openMode, MEDataSet* dataSet) try {
  openMode_ = openMode;
  return OpenDiscrete(schemeName, dataSetFileId, schemeNumber, directory, dataSet);
} catch (...) {
  // A partial open is abandoned before the error is recorded, so the scheme is not left half
  // opened.
  AbandonOpen();
  return MERefuse(*this, kSource, __LINE__);
}

int MEDiscrete::OpenDiscrete(const char* schemeName, int dataSetFileId, int schemeNumber,
                             const char* directory, MEDataSet* dataSet) try {
  // The base open must succeed first, because the loop below reads vars_, dims_ and dataSet_ as it
  // leaves them.
  if (OpenScheme(schemeName, dataSetFileId, schemeNumber, directory, dataSet) < 0) return -1;
  const std::string prefix = "Group-";
  for (auto& v : vars_) {
    // Null slots and names without the prefix are skipped. For example, "Group-Rivers" gives a
    // group named "Rivers".
    if (!v || v->name.compare(0, prefix.size(), prefix) != 0) continue;
    auto group = std::make_unique<MEGrouping_c>();
    group->name = v->name.substr(prefix.size());
    group->found = 1;
    group->variable = v->varIndex;
    // From version 5 on, the dimension for "Rivers" is "Group-Rivers"; before that it is
    // "Group-Rivers-NumGroups". FindName gives -1 when neither is in the table.
    const std::string dimName =
        (dataSet_->GetVersion() >= 5) ? prefix + group->name : prefix + group->name + "-NumGroups";
    group->dimension = dims_.FindName(dimName);
    groups_.push_back(std::move(group));
    ++numGroups_;
  }
  return 1;
} catch (...) {
  // Groups not all read would pass for a scheme without them.
  AbandonOpen();
  // A refused allocation is entered as "Alloc Failed" with code 44 instead of the default code 34.
  return MERefuse(*this, kSource, __LINE__, "Alloc Failed", 44);
}

int MEDiscrete::GetVar(const char* name, int first, int last, int first2, int last2, void* buffer) try {
  // The four trailing range arguments are zero because a discrete variable uses only two index
  // ranges.
  return MEScheme::GetVar(name, first, last, first2, last2, 0, 0, 0, 0, buffer);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDiscrete::GetVar(int varIndex, int first, int last, int first2, int last2, void* buffer) try {
  return MEScheme::GetVar(varIndex, first, last, first2, last2, 0, 0, 0, 0, buffer);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDiscrete::GetSubstance(int first, int last, void* buffer) try {
  // A negative substanceVar_ means the scheme has no substance variable, so the call reports code
  // 30 instead of reading.
  if (substanceVar_ < 0) return ErrorHandler("No Substances in Scheme", kSource, __LINE__, 30);
  return MEScheme::GetVar(substanceVar_, first, last, 0, 0, 0, 0, 0, 0, buffer);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDiscrete::GroupInq(int number, std::string* name, int* entries, int* valuesPerEntry,
                         int32_t* fill) try {
  if (OpenFile(0) < 0) return -1;
  // Valid numbers are 0..groups_.size()-1. Anything else reports code 3.
  if (number < 0 || number >= static_cast<int>(groups_.size()))
    return ErrorHandler(Format("Group index %d ", number).c_str(), kSource, __LINE__, 3);
  const MEGrouping_c& group = *groups_[static_cast<std::size_t>(number)];
  MEQuietNetCDF_c quiet;
  // The variable id is looked up again by name in the first data file rather than taken from
  // group.variable.
  const int varid = MEVariableID(firstDataFileId_, ("Group-" + group.name).c_str());
  if (varid < 0)
    return ErrorHandler(Format("Inquiry for group %d failed ", number).c_str(), kSource, __LINE__, 2);
  int ndims = 0;
  int dims[MEMaxVarDims] = {-1, -1, -1, -1, -1};
  // A variable with more dimensions than dims can hold is treated as a failed inquiry.
  if (MEVariableInq(firstDataFileId_, varid, nullptr, nullptr, &ndims, dims, MEMaxVarDims, nullptr) < 0 ||
      ndims > MEMaxVarDims)
    return ErrorHandler(Format("Inquiry for (%d) %s failed ", number, group.name.c_str()).c_str(), kSource,
                        __LINE__, 2);
  int lengths[2] = {0, 0};
  int k = 0;
  // The frame dimension is skipped, and the first two other dimensions give entries and
  // valuesPerEntry. For dims (frame, 12, 3) the result is entries 12 and valuesPerEntry 3. With
  // only one non-frame dimension, valuesPerEntry stays 0.
  for (int i = 0; i < ndims && k < 2; ++i) {
    if (dims[i] == dims_.frameDim) continue;
    long length = 0;
    if (MEDimensionInq(firstDataFileId_, dims[i], nullptr, &length) < 0)
      return ErrorHandler(Format("Inquiry for (%d) %s failed ", number, group.name.c_str()).c_str(), kSource,
                          __LINE__, 2);
    lengths[k++] = static_cast<int>(length);
  }
  if (name) *name = group.name;
  if (entries) *entries = lengths[0];
  if (valuesPerEntry) *valuesPerEntry = lengths[1];
  if (fill) {
    int32_t value = -1;
    // A variable without a _FillValue attribute reports -1 as its fill.
    if (MEReadAttribute(firstDataFileId_, varid, "_FillValue", value) < 0) value = -1;
    *fill = value;
  }
  // On success the result is the group's dimension number from the table, which is -1 if no
  // dimension name matched at open.
  return group.dimension;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDiscrete::GroupInq(const char* name, std::string* nameOut, int* entries, int* valuesPerEntry,
                         int32_t* fill) try {
  // A null name is searched as the empty string.
  const std::string wanted = name ? name : "";
  // With duplicate names, the first group in open order is the one answered.
  for (std::size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i]->name == wanted)
      return GroupInq(static_cast<int>(i), nameOut, entries, valuesPerEntry, fill);
  return ErrorHandler(Format("Group: %s not found", wanted.c_str()).c_str(), kSource, __LINE__, 44);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDiscrete::GetGroupEntry(const char* group, int entry, int first, int last, void* buffer) try {
  const std::string wanted = group ? group : "";
  for (const auto& g : groups_) {
    if (g->name == wanted)
      return MEScheme::GetVar(("Group-" + g->name).c_str(), entry, entry, first, last, 0, 0, 0, 0, buffer);
  }
  return ErrorHandler(Format("%s is not a Group", wanted.c_str()).c_str(), kSource, __LINE__, 6);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}
