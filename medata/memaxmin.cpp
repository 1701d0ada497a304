// Maxima and minima on the reading side: per-point records and global
// values of the scheme's max-min file.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "medata/menetcdf.h"
#include "medata/mescheme.h"

namespace {
// kSource tags the lookup and global paths; kSourceRead tags the record-reading path.
const char* const kSource = "scheme0";
const char* const kSourceRead = "scheme3";
} // namespace

// State and path are reported whether or not a file is open; the result is 1 only when a max-min
// file is open.
int MEScheme::MaxMinInq(int* state, int* path) const {
  if (state) *state = maxMinState_;
  if (path) *path = maxMinPath_;
  return maxMinFileId_ >= 0 ? 1 : 0;
}

// Looks up the records "<name>-max" and "<name>-min". A missing record is an error only for
// vectors; a scalar simply keeps -1 ids, as does every variable when no max-min file is open.
int MEScheme::ReadMaxMinIDs(MEVar_c* var) try {
  if (!var) return -1;
  MEQuietNetCDF_c quiet;
  int maxId = -1;
  int minId = -1;
  if (maxMinFileId_ >= 0) {
    maxId = MEVariableID(maxMinFileId_, (var->name + "-max").c_str());
    minId = MEVariableID(maxMinFileId_, (var->name + "-min").c_str());
    if ((maxId < 0 || minId < 0) && var->Is(MEClassVector))
      return ErrorHandler(Format("MaxMin Missing For %s", var->name.c_str()).c_str(), kSource, 6614, 44);
  }
  var->maxRecordId = maxId;
  var->minRecordId = minId;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::MaxMinRead(MEVar_c* var, int maximum, int fx, int lx, int fy, int ly, int fz, int lz,
                         float* out) try {
  if (!var) return ErrorHandler("Var Record may not be NULL", kSourceRead, 244, 44);
  const int id = maximum ? var->maxRecordId : var->minRecordId;
  if (id < 0)
    return ErrorHandler(Format("Var %s has no maxmin record", var->name.c_str()).c_str(), kSourceRead, 253,
                        44);
  long start[MEMaxVarDims] = {0};
  long count[MEMaxVarDims] = {0};
  // Vector boxes use the last numDims_ of Z, Y, X, and axis = 2 - a maps them onto currentCount_,
  // whose index 0 is X. With numDims_ = 2, fy = 0 and ly = MELastIndex on 50 Y points, the Y entry
  // becomes start 0, count 50.
  if (var->Is(MEClassVector)) {
    const int first[3] = {fz, fy, fx};
    int last[3] = {lz, ly, lx};
    // Z, Y, X as the scheme has them.
    int n = 0;
    for (int a = 3 - numDims_; a < 3; ++a) {
      const int axis = 2 - a;
      if (last[a] == MELastIndex) last[a] = currentCount_[axis] - 1;
      start[n] = first[a];
      // The count is the distance between the two indices plus one, so a reversed pair gives the
      // same count, starting at the first index.
      count[n] = std::labs(static_cast<long>(first[a]) - last[a]) + 1;
      ++n;
    }
  } else {
    var->ConfigureMaxMin(0, fx, lx, fy, ly, fz, lz, start, count);
  }
  // For a scalar the box covers its dimensions without the time one.
  const int dims = var->Is(MEClassVector) ? numDims_ : var->numDims - var->IsTimeVar();
  // A null output is accepted only when the box moves no values.
  if (!out && MEBoxMovesValues(count, dims))
    return ErrorHandler(MEMessageText[28], kSourceRead, __LINE__, 28);
  long lengths[MEMaxVarDims] = {0};
  // A box partly past the file's extent is read in part and padded with fill; a box the file holds
  // goes straight to netCDF.
  const int past = PastMaxMinFile(id, dims, start, count, lengths);
  if (past < 0) return ErrorHandler("Coordinates Out of Range", kSourceRead, 300, 2);
  if (past > 0) return ReadWithinMaxMinFile(id, dims, start, count, lengths, out);
  if (MEGetValues(maxMinFileId_, id, start, count, out) < 0) {
    // One specific netCDF error code is reported as out of range, any other as a read failure.
    if (MECurrentNcError() == 8) return ErrorHandler("Coordinates Out of Range", kSourceRead, 300, 2);
    return ErrorHandler(MEReadFailureText("Read Failed"), kSourceRead, 302, 2);
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceRead, __LINE__);
}

namespace {

// The lengths of a record's dimensions in the max-min file; false when the
// record is not of `dims` dimensions.
bool RecordLengths(int file, int id, int dims, long* lengths) {
  int n = 0;
  int dimIds[MEMaxVarDims] = {0};
  // Fails when the record's dimension count differs from dims or exceeds MEMaxVarDims, or when a
  // length lookup fails.
  if (MEVariableInq(file, id, nullptr, nullptr, &n, dimIds, MEMaxVarDims, nullptr) < 0 || n != dims ||
      n > MEMaxVarDims)
    return false;
  for (int i = 0; i < n; ++i)
    if (MEDimensionInq(file, dimIds[i], nullptr, &lengths[i]) < 0) return false;
  return true;
}

} // namespace

// A max-min file holds a scheme's points as far as its frames could be
// folded in: its X and Y counts are those of its making, and its first
// dimension is as long as the frames folded in have made it. The scheme's
// largest counts, which a viewer asks for, may lie past them. 1 when the box
// lies past the file but within the scheme's points, 0 when the file holds
// it (or its shape is not known here: netCDF judges the box), -1 when the box
// lies outside the scheme's points. `lengths` takes the record's lengths.
int MEScheme::PastMaxMinFile(int id, int dims, const long* start, const long* count, long* lengths) {
  // An unknown shape gives 0, so the direct read decides.
  if (!RecordLengths(maxMinFileId_, id, dims, lengths)) return 0;
  int largest[3] = {1, 1, 1};
  // largest takes the scheme's largest X, Y and Z counts over its frames.
  GetNumPointsMaxMin(&largest[0], nullptr, &largest[1], nullptr, &largest[2], nullptr);
  int past = 0;
  for (int i = 0; i < dims; ++i) {
    // Z, Y, X as the scheme has them.
    const int axis = numDims_ - 1 - i;
    // For record axis i, axis = numDims_ - 1 - i picks Z, Y, X in that order. Example: two axes,
    // record lengths {30, 40}, largest Y 50 and X 40, box start {0, 0} count {50, 40}. The first
    // axis allows 50 points, and 0 + 50 fits there but passes 30, so the result is 1.
    const long points = axis >= 0 && axis < 3 ? std::max<long>(lengths[i], largest[axis]) : lengths[i];
    // An empty count on any axis returns 0 at once, even after an earlier axis was found past the
    // file.
    if (count[i] < 1) return 0;
    if (start[i] < 0 || start[i] + count[i] > points) return -1;
    if (start[i] + count[i] > lengths[i]) past = 1;
  }
  return past;
}

// Reads the part of the box that the max-min file holds (the record's
// `lengths`); the points past it have no range yet, and take the record's
// fill value, as points the file holds but no frame reached.
int MEScheme::ReadWithinMaxMinFile(int id, int dims, const long* start, const long* count,
                                   const long* lengths, float* out) {
  float fill = MEFloatFill;
  {
    MEQuietNetCDF_c quiet;
    // Without a _FillValue attribute, the default float fill is used.
    if (MEReadAttribute(maxMinFileId_, id, "_FillValue", fill) < 0) fill = MEFloatFill;
  }
  std::size_t total = 1;
  std::size_t inside = 1;
  long held[MEMaxVarDims] = {0};
  for (int i = 0; i < dims; ++i) {
    // held clips each count to what the record holds from start, never below 0. In the example
    // above, held is {30, 40}: 2000 outputs, of which 1200 are read.
    held[i] = std::max<long>(0, std::min(count[i], lengths[i] - start[i]));
    total *= static_cast<std::size_t>(count[i]);
    inside *= static_cast<std::size_t>(held[i]);
  }
  // The whole box is filled first, so points past the record keep the fill after the scatter.
  std::fill(out, out + total, fill);
  if (inside == 0) return 1;
  std::vector<float> part(inside);
  if (MEGetValues(maxMinFileId_, id, start, held, part.data()) < 0)
    return ErrorHandler(MEReadFailureText("Read Failed"), kSourceRead, 302, 2);
  // Each value of the part to its point in the box, the last dimension
  // fastest in both.
  long at[MEMaxVarDims] = {0};
  // at walks the held box like an odometer, last axis fastest, and to is at's offset in the full
  // box. With count {50, 40}, at {2, 3} lands at 2 * 40 + 3 = 83.
  for (std::size_t k = 0; k < inside; ++k) {
    std::size_t to = 0;
    for (int i = 0; i < dims; ++i)
      to = to * static_cast<std::size_t>(count[i]) + static_cast<std::size_t>(at[i]);
    out[to] = part[k];
    for (int i = dims - 1; i >= 0 && ++at[i] == held[i]; --i) at[i] = 0;
  }
  return 1;
}

int MEScheme::GetVarMaxMin(int varIndex, int maximum, int fx, int lx, int fy, int ly, int fz, int lz,
                           float* out) try {
  MEVar_c* var = GetVarRec(varIndex);
  if (!var) return -1;
  // Only scalars and vectors have maxima and minima here.
  if (!var->Is(MEClassScalar) && !var->Is(MEClassVector)) return -1;
  if (var->Is(MEClassVector) || var->IsTimeVar()) {
    if (maxMinFileId_ < 0) return ErrorHandler("No MaxMin File", kSource, 5477, 19);
    // A time-varying scalar also needs max-min records.
    if (!var->Is(MEClassVector) && !var->Is(MEClassMaxMin))
      return ErrorHandler(Format("Scalar %s has no MaxMin records", var->name.c_str()).c_str(), kSource, 5484,
                          7);
    return MaxMinRead(var, maximum, fx, lx, fy, ly, fz, lz, out);
  }
  // A static scalar has one value per point: its maximum and its minimum.
  if (currentReadFrame_ < 0 && ReadFrame(0, 2) < 0) return -1;
  if (SCRead(-1, varIndex, currentReadFrame_, fx, lx, fy, ly, fz, lz, 0, 0, out) < 0) return -1;
  long n = 1;
  long start[MEMaxVarDims] = {0};
  long count[MEMaxVarDims] = {0};
  var->ConfigureMaxMin(0, fx, lx, fy, ly, fz, lz, start, count);
  // The value count leaves out the time dimension, matching the box that ConfigureMaxMin gives.
  for (int i = 0; i < var->numDims - var->IsTimeVar(); ++i) n *= count[i];
  for (long k = 0; k < n; ++k)
    if (!var->IsValueValid(&out[k])) var->AssignFill(&out[k]);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetScalarMax(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* out) try {
  const int index = GetScalarVarID(position);
  if (index < 0) return -1;
  return GetVarMaxMin(index, 1, fx, lx, fy, ly, fz, lz, out);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetScalarMin(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* out) try {
  const int index = GetScalarVarID(position);
  if (index < 0) return -1;
  return GetVarMaxMin(index, 0, fx, lx, fy, ly, fz, lz, out);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetScalarMax(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, float* out) try {
  // Lookup by name accepts both scalars and vectors.
  const int index = GetVarID(name, MEClassScalar | MEClassVector);
  if (index < 0) return -1;
  return GetVarMaxMin(index, 1, fx, lx, fy, ly, fz, lz, out);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetScalarMin(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, float* out) try {
  const int index = GetVarID(name, MEClassScalar | MEClassVector);
  if (index < 0) return -1;
  return GetVarMaxMin(index, 0, fx, lx, fy, ly, fz, lz, out);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetVectorMax(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* out) try {
  if (position < 0 || position >= static_cast<int>(vectorList_.size()))
    return ErrorHandler(Format("Invalid Vector %d : %s", position, MEBadEntryText()).c_str(), kSource, 5559,
                        44);
  return GetVarMaxMin(vectorList_[static_cast<std::size_t>(position)], 1, fx, lx, fy, ly, fz, lz, out);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetVectorMin(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* out) try {
  if (position < 0 || position >= static_cast<int>(vectorList_.size()))
    return ErrorHandler(Format("Invalid Vector %d : %s", position, MEBadEntryText()).c_str(), kSource, 5592,
                        44);
  return GetVarMaxMin(vectorList_[static_cast<std::size_t>(position)], 0, fx, lx, fy, ly, fz, lz, out);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

namespace {

// A vector is looked up by the name as given, then with "ve-" in front. A null name is tried as
// given and then as "ve-" alone.
int VectorByName(MEScheme& scheme, const char* name) {
  int index = scheme.GetVarID(name, MEClassVector);
  if (index < 0) index = scheme.GetVarID((std::string("ve-") + (name ? name : "")).c_str(), MEClassVector);
  return index;
}

} // namespace

int MEScheme::GetVectorMax(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, float* out) try {
  const int index = VectorByName(*this, name);
  if (index < 0) return -1;
  return GetVarMaxMin(index, 1, fx, lx, fy, ly, fz, lz, out);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetVectorMin(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, float* out) try {
  const int index = VectorByName(*this, name);
  if (index < 0) return -1;
  return GetVarMaxMin(index, 0, fx, lx, fy, ly, fz, lz, out);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetGlobalMaxMin(const char* name, float* maximum, float* minimum) try {
  // A null name is treated as empty.
  const std::string n = name ? name : "";
  if (maxMinFileId_ < 0) return ErrorHandler("No MaxMin File", kSource, 5325, 19);
  MEQuietNetCDF_c quiet;
  // The attributes are global ones named "Global-<name>-max" and "Global-<name>-min". Only the
  // requested values are read, maximum first, so a missing maximum returns before the minimum is
  // tried.
  if (maximum && MEReadAttribute(maxMinFileId_, NC_GLOBAL, ("Global-" + n + "-max").c_str(), *maximum) < 0)
    return ErrorHandler(Format("No Global Max for %s", n.c_str()).c_str(), kSource, 5331, 2);
  if (minimum && MEReadAttribute(maxMinFileId_, NC_GLOBAL, ("Global-" + n + "-min").c_str(), *minimum) < 0)
    return ErrorHandler(Format("No Global Mins for %s", n.c_str()).c_str(), kSource, 5337, 2);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetGlobalMaxMin(int varIndex, float* maximum, float* minimum) try {
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size()))
    return ErrorHandler(Format("Var: %d", varIndex).c_str(), kSource, 5302, 3);
  const MEVar_c* var = vars_[static_cast<std::size_t>(varIndex)].get();
  // Only scalars and vectors have global values; an empty slot gives -1.
  if (!var || !(var->Is(MEClassScalar) || var->Is(MEClassVector))) return -1;
  return GetGlobalMaxMin(var->name.c_str(), maximum, minimum);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetScGlobalMaxMin(int position, float* maximum, float* minimum) try {
  const int index = GetScalarID(position);
  if (index < 0) return -1;
  const MEVar_c* var = GetVarRec(index);
  if (!var) return -1;
  return GetGlobalMaxMin(var->name.c_str(), maximum, minimum);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetScGlobalMaxMin(const char* name, float* maximum, float* minimum) try {
  return GetGlobalMaxMin(name, maximum, minimum);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetVeGlobalMaxMin(int position, float* maximum, float* minimum) try {
  if (position < 0 || position >= static_cast<int>(vectorList_.size()))
    return ErrorHandler(Format("Invalid Vector %d : %s", position, MEBadEntryText()).c_str(), kSource, 5283,
                        44);
  const MEVar_c* var = GetVarRec(vectorList_[static_cast<std::size_t>(position)]);
  if (!var) return -1;
  // The name goes through the by-name vector lookup, so the vector is resolved again from its own
  // name.
  return GetVeGlobalMaxMin(var->name.c_str(), maximum, minimum);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetVeGlobalMaxMin(const char* name, float* maximum, float* minimum) try {
  const int index = VectorByName(*this, name);
  if (index < 0) return -1;
  return GetGlobalMaxMin(vars_[static_cast<std::size_t>(index)]->name.c_str(), maximum, minimum);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetNumPointsMaxMin(int* maxX, int* minX, int* maxY, int* minY, int* maxZ, int* minZ) try {
  // At least one frame is scanned, even when totalFrames_ is 0.
  const int frames = totalFrames_ > 0 ? totalFrames_ : 1;
  const std::vector<int>* tables[3] = {&xPoints_, &yPoints_, &zPoints_};
  int* maxima[3] = {maxX, maxY, maxZ};
  int* minima[3] = {minX, minY, minZ};
  for (int a = 0; a < 3; ++a) {
    if (!maxima[a] && !minima[a]) continue;
    // largest starts at 1, so the reported maximum is never below 1. smallest stays 2147483647
    // when an axis in use has no usable entry.
    int largest = 1;
    int smallest = 2147483647;
    // Axes beyond the scheme's dimensions report 1 point both ways.
    if (a >= numDims_) {
      smallest = 1;
    } else {
      for (int f = 0; f < frames && f < static_cast<int>(tables[a]->size()); ++f) {
        const int v = (*tables[a])[static_cast<std::size_t>(f)];
        // Entries equal to -2147483647 are skipped. With numDims_ = 2, three frames and xPoints_
        // {10, -2147483647, 12}, X gives maximum 12 and minimum 10, and Z gives 1 and 1.
        if (v == -2147483647) continue;
        if (v > largest) largest = v;
        if (v < smallest) smallest = v;
      }
    }
    if (maxima[a]) *maxima[a] = largest;
    if (minima[a]) *minima[a] = smallest;
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}
