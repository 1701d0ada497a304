// What readers ask of an opened scheme: header texts, bases, coordinate
// system and units, locations, scalars, vector magnitudes, any variable,
// attributes and substances.
#include <cmath>
#include <cstring>

#include "medata/medatafile.h"
#include "medata/medataset.h"
#include "medata/meheadertext.h"
#include "medata/menetcdf.h"
#include "medata/mescheme.h"

namespace {
// Tag sent with each error entry from the metadata getters; methods that read values such as
// locations, scalars, vectors, variables and substances send kSourceValues instead.
const char* const kSource = "scheme0";
const char* const kSourceValues = "scheme1";

} // namespace

// Looks up the row for the requested header text. It reads a global of the first data file when
// the row says readFromBase. Otherwise it reads the row's header attribute from the data set file,
// or that file's globals under the base name when the scheme is floating. The text lands in
// workText_, which every header getter shares, so the returned pointer is only good until the next
// header read.
const char* MEScheme::ReadHeaderText(MEHeaderText which) try {
  const MEHeaderTextRow& row = MEHeaderTexts[which];
  // A floating scheme has no header: its file's globals stand in for it.
  const bool base = row.readFromBase || IsFloating();
  // A floating scheme whose row lacks readFromBase still reads dataSetFileId_, only from its
  // globals instead of headerId_.
  const int file = row.readFromBase ? firstDataFileId_ : dataSetFileId_;
  MEQuietNetCDF_c quiet;
  // A failed read is not an error entry: the caller just gets an empty text.
  if (MEReadTextAttribute(file, base ? NC_GLOBAL : headerId_, base ? row.baseName : row.headerName, workText_,
                          true) < 0)
    workText_.clear();
  return workText_.c_str();
} catch (...) {
  // The getters' callers take the text as it is: an empty one, with the entry.
  MERefuse(*this, kSource, __LINE__);
  workText_.clear();
  return workText_.c_str();
}

// All four return pointers into the same workText_, so copy one result before asking for another.
const char* MEScheme::GetDataClass() { return ReadHeaderText(MEHeaderDataClass); }
const char* MEScheme::GetSource() { return ReadHeaderText(MEHeaderSource); }
const char* MEScheme::GetModel() { return ReadHeaderText(MEHeaderModel); }
const char* MEScheme::GetDescription() { return ReadHeaderText(MEHeaderDescription); }

// Reports numDims_ and bit 0 of locationFlags_ as the "varies" flag. Null outputs are skipped and
// the result is always 1.
int MEScheme::GetLocConfig(int* numDims, int* varies) const {
  if (numDims) *numDims = numDims_;
  if (varies) *varies = locationFlags_ & 1;
  return 1;
}

// Selector 1 reads a global of the first data file; any other selector reads an attribute of the
// header variable in the data set file. On failure it logs an entry and returns 0.0, so a zero
// result alone cannot tell a missing base from a real zero.
double MEScheme::GetBase(int selector, const char* name) try {
  double value = 0.0;
  int result;
  {
    MEQuietNetCDF_c quiet;
    result = selector == 1 ? MEReadAttribute(firstDataFileId_, NC_GLOBAL, name, value)
                           : MEReadAttribute(dataSetFileId_, headerId_, name, value);
  }
  if (result < 0) {
    ErrorHandler(Format("Unable to read %s", name ? name : "").c_str(), kSource, __LINE__, 2);
    return 0.0;
  }
  return value;
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
  return 0.0;
}

// Null outputs are skipped; apart from an exception the result is 1 whatever the three base
// getters report.
int MEScheme::GetXYZBase(double* x, double* y, double* z) try {
  if (x) *x = GetXBase(0);
  if (y) *y = GetYBase(0);
  if (z) *z = GetZBase(0);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Turns a coordinate system code back into its stored text. Any other code yields nullptr,
// including 8 and 10, which GetCoordSystem can return.
const char* MEScheme::GetCoordSystemString(int code) {
  switch (code) {
  case 1:
    return "Standard Cartesian";
  case 2:
    return "Global Spherical";
  case 4:
    return "Registered Cartesian";
  default:
    return nullptr;
  }
}

// Reads the CoordSystem global of the first data file and maps its text to a bit-valued code, e.g.
// "Anchored Cartesian" gives 8. Any text not listed, an empty one included, gives 10.
int MEScheme::GetCoordSystem(std::string* text) try {
  std::string value;
  {
    MEQuietNetCDF_c quiet;
    if (MEReadTextAttribute(firstDataFileId_, NC_GLOBAL, "CoordSystem", value, true) < 0) value.clear();
  }
  // An empty or unreadable value is logged but not fatal: the caller still gets the text and the
  // code 10.
  if (value.empty()) ErrorHandler("Read Failed", kSource, __LINE__, 44);
  if (text) *text = value;
  if (value == "Standard Cartesian") return 1;
  if (value == "Global Spherical") return 2;
  if (value == "Registered Cartesian") return 4;
  if (value == "Anchored Cartesian") return 8;
  return 10;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// The units of the X-Loc variable serve as the coordinate units.
int MEScheme::GetCoordUnits(std::string& text) { return GetUnits("X-Loc", text); }

// Answers from coordSystem_, which this method does not read from the file. Code 2, or code 4 with
// globalForm 1, yields fixed degrees for x and y and meters for z. Code 1, or code 4 with
// globalForm 0, gives all three axes the header's single CoordUnits text. Anything else, such as
// code 4 with globalForm 2, is error code 7.
int MEScheme::GetCoordUnits(int globalForm, std::string* x, std::string* y, std::string* z) try {
  if (coordSystem_ == 2 || (coordSystem_ == 4 && globalForm == 1)) {
    if (x) *x = "global degrees";
    if (y) *y = "global degrees";
    if (z) *z = "meters";
    return 1;
  }
  if (coordSystem_ == 1 || (coordSystem_ == 4 && globalForm == 0)) {
    std::string units;
    {
      MEQuietNetCDF_c quiet;
      if (MEReadTextAttribute(dataSetFileId_, headerId_, "CoordUnits", units, true) < 0)
        return ErrorHandler("Unable to Get CoordUnits", kSource, __LINE__, 2);
    }
    if (x) *x = units;
    if (y) *y = units;
    if (z) *z = units;
    return 1;
  }
  return ErrorHandler(Format("CoordSystem %d", coordSystem_).c_str(), kSource, __LINE__, 7);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Index of the last point along an axis of the current frame, e.g. a count of 10 gives 9. The axis
// must index currentCount_.
int MEScheme::LastPoint(int axis) const { return currentCount_[axis] - 1; }

// Returns x,y,z interleaved per point. If no frame has been read yet, it reads frame 0 first,
// because currentCount_ and the location variables depend on it.
int MEScheme::GetXYZLocations(int fx, int lx, int fy, int ly, int fz, int lz, float* xyz) try {
  if (currentReadFrame_ < 0 && ReadFrame(0, 2) < 0) return -1;
  // Only the axes the scheme has get their MELastIndex resolved; y and z resolve only for two or
  // three dimensions.
  if (lx == MELastIndex) lx = LastPoint(0);
  if (ly == MELastIndex && numDims_ >= 2) ly = LastPoint(1);
  if (lz == MELastIndex && numDims_ >= 3) lz = LastPoint(2);
  // Only the last indices are tested here; first indices go on to MEBoxValues and SCRead
  // unchecked.
  if (lx < 0 || ly < 0 || lz < 0) return ErrorHandler("Indices < 0", kSourceValues, __LINE__, 3);
  const int first[3] = {fx, fy, fz};
  const int last[3] = {lx, ly, lz};
  std::size_t count = 0;
  std::size_t bytes = 0;
  // fits is false when either the box count or the byte size cannot be computed. That case turns
  // into the allocation error below, not a separate message.
  const bool fits = MEBoxValues(first, last, 3, count) && MEBufferBytes(count, sizeof(float), 0, bytes);
  if (!xyz) return ErrorHandler(MEMessageText[28], kSourceValues, __LINE__, 28);
  float* buffers[3];
  for (int a = 0; a < 3; ++a) {
    // work_[a] is per-axis scratch reused across calls; GetVector uses the same slots.
    buffers[a] = fits ? static_cast<float*>(work_[a].Allocate(bytes)) : nullptr;
    if (!buffers[a]) return ErrorHandler("A call to allocate memory has failed", kSourceValues, __LINE__, 44);
  }
  for (int a = 0; a < 3; ++a) {
    // Each axis variable is read on its own into its scratch buffer before any interleaving, so
    // one failed read returns -1 with xyz untouched.
    if (SCRead(-1, locationVar_[a], -1, fx, lx, fy, ly, fz, lz, 0, 0, buffers[a]) < 0) return -1;
  }
  // Point k goes to xyz[3k..3k+2], e.g. count 2 gives x0 y0 z0 x1 y1 z1. xyz must hold 3*count
  // floats.
  for (std::size_t k = 0; k < count; ++k) {
    xyz[3 * k] = buffers[0][k];
    xyz[3 * k + 1] = buffers[1][k];
    xyz[3 * k + 2] = buffers[2][k];
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceValues, __LINE__);
}

// Reads each axis straight into the caller's array, and a null array skips that axis. MELastIndex
// and bounds are not handled here; they are left to SCRead.
int MEScheme::GetXYZLocations(int fx, int lx, int fy, int ly, int fz, int lz, float* x, float* y,
                              float* z) try {
  if (currentReadFrame_ < 0 && ReadFrame(0, 2) < 0) return -1;
  float* out[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    if (out[a] && SCRead(-1, locationVar_[a], -1, fx, lx, fy, ly, fz, lz, 0, 0, out[a]) < 0) return -1;
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceValues, __LINE__);
}

namespace {

// Builds attribute names such as "Global-Y-Loc-min" from the suffix. It stops at the first failed
// axis, so earlier entries of values may already be set.
int ReadGlobalTriple(int file, const char* suffix, float* values) {
  static const char* const names[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
  MEQuietNetCDF_c quiet;
  for (int a = 0; a < 3; ++a) {
    const std::string name = std::string("Global-") + names[a] + suffix;
    if (MEReadAttribute(file, NC_GLOBAL, name.c_str(), values[a]) < 0) return -1;
  }
  return 1;
}

} // namespace

// The triple lands in a local first, so on failure the caller's outputs are left untouched.
int MEScheme::GetMaxXYZLocations(float* x, float* y, float* z) try {
  if (maxMinFileId_ < 0) return ErrorHandler("No MaxMin File", kSource, __LINE__, 19);
  float v[3];
  if (ReadGlobalTriple(maxMinFileId_, "-max", v) < 0)
    return ErrorHandler("Cannot GetMaxLocations", kSource, __LINE__, 2);
  if (x) *x = v[0];
  if (y) *y = v[1];
  if (z) *z = v[2];
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetMinXYZLocations(float* x, float* y, float* z) try {
  if (maxMinFileId_ < 0) return ErrorHandler("No MaxMin File", kSource, __LINE__, 19);
  float v[3];
  if (ReadGlobalTriple(maxMinFileId_, "-min", v) < 0)
    return ErrorHandler("Cannot GetMinLoc", kSource, __LINE__, 2);
  if (x) *x = v[0];
  if (y) *y = v[1];
  if (z) *z = v[2];
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Maps a position in scalarList_ to a variable index in vars_. Callers below treat a negative
// result as failure.
int MEScheme::GetScalarID(int position) try {
  if (position < 0 || position >= static_cast<int>(scalarList_.size()))
    return ErrorHandler(Format("Invalid Scalar %d : %s", position, MEBadEntryText()).c_str(), kSource,
                        __LINE__, 44);
  return scalarList_[static_cast<std::size_t>(position)];
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetScalarVarID(int position) try {
  // A position outside the list is an error entry, never an exception.
  return GetScalarID(position);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetVectorID(int position) try {
  if (position < 0 || position >= static_cast<int>(vectorList_.size()))
    return ErrorHandler(Format("Invalid Vector %d : %s", position, MEBadEntryText()).c_str(), kSource,
                        __LINE__, 44);
  return vectorList_[static_cast<std::size_t>(position)];
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Returns the position in scalarList_, not the vars_ index, of the first scalar whose record name
// matches. List entries that fall outside vars_ are skipped.
int MEScheme::GetScalarListID(const char* name) try {
  const std::string wanted = name ? name : "";
  for (std::size_t i = 0; i < scalarList_.size(); ++i) {
    const int index = scalarList_[i];
    if (index >= 0 && index < static_cast<int>(vars_.size()) &&
        vars_[static_cast<std::size_t>(index)]->name == wanted)
      return static_cast<int>(i);
  }
  return ErrorHandler(Format("Scalar: %s not found", wanted.c_str()).c_str(), kSource, __LINE__, 44);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Goes from position to vars_ index to record, then answers through the record overload.
int MEScheme::ScalarInq(int position, std::string* name, std::string* units, std::string* comment,
                        std::string* longName, int* maxMinFlag, int* timeFlag) try {
  const int index = GetScalarID(position);
  if (index < 0) return -1;
  MEVar_c* var = GetVarRec(index);
  if (!var) return -1;
  return ScalarInq(var, name, units, comment, longName, maxMinFlag, timeFlag);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// For a vector, the time flag and units come from its x component's table entry. Its max-min flag,
// comment and long name come from the vector's own entry, whose lookup result is returned. If the
// x component is out of range, timeFlag and units stay untouched. The name is copied whatever the
// lookup returned.
int MEScheme::ScalarInq(MEVar_c* var, std::string* name, std::string* units, std::string* comment,
                        std::string* longName, int* maxMinFlag, int* timeFlag) try {
  if (!var) return ErrorHandler("Parameter NULL", kSource, __LINE__, 44);
  int result;
  if (var->Is(MEClassVector)) {
    const auto* vector = dynamic_cast<const MEVector_c*>(var);
    if (vector && vector->xComponent >= 0 && vector->xComponent < static_cast<int>(vars_.size())) {
      const std::string component = vars_[static_cast<std::size_t>(vector->xComponent)]->name;
      MEGetVarToc2(component.c_str(), nullptr, nullptr, nullptr, timeFlag, nullptr, nullptr, units, nullptr,
                   nullptr, nullptr);
    }
    result = MEGetVarToc2(var->name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, maxMinFlag, nullptr,
                          comment, longName, nullptr);
  } else {
    result = MEGetVarToc2(var->name.c_str(), nullptr, nullptr, nullptr, timeFlag, nullptr, maxMinFlag, units,
                          comment, longName, nullptr);
  }
  if (name) *name = var->name;
  return result;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// The vector's name is written before its components are looked up, so it is set even when that
// later fails.
int MEScheme::VectorInq(int position, std::string* name, std::string* x, std::string* y, std::string* z) try {
  if (position < 0 || position >= static_cast<int>(vectorList_.size()))
    return ErrorHandler(Format("Invalid Vector %d : %s", position, MEBadEntryText()).c_str(), kSource,
                        __LINE__, 44);
  MEVar_c* var = GetVarRec(vectorList_[static_cast<std::size_t>(position)]);
  if (!var) return -1;
  if (name) *name = var->name;
  return VectorInq(var, x, y, z);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Writes each component's record name, or "NULL" for an absent component such as z in a
// two-dimensional vector. The result starts as the vector's varIndex and becomes -1 once a
// component record cannot be found. Bit 0 of reportSwitch_ is set only while the records are
// looked up, and the old value is then put back.
int MEScheme::VectorInq(MEVar_c* var, std::string* x, std::string* y, std::string* z) try {
  auto* vector = dynamic_cast<MEVector_c*>(var);
  if (!vector) return ErrorHandler("Variable must be vector", kSource, __LINE__, 44);
  const int kept = reportSwitch_;
  reportSwitch_ |= 1;
  const int components[3] = {vector->xComponent, vector->yComponent, vector->zComponent};
  std::string* out[3] = {x, y, z};
  int result = vector->varIndex;
  // Once result is negative the loop ends, so later outputs keep their prior contents.
  for (int a = 0; a < 3 && result >= 0; ++a) {
    if (!out[a]) continue;
    if (components[a] < 0) {
      *out[a] = "NULL";
      continue;
    }
    MEVar_c* component = GetVarRec(components[a]);
    if (!component)
      result = -1;
    else
      *out[a] = component->name;
  }
  reportSwitch_ = kept;
  return result;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Position to vars_ index to record, then the record overload does the read.
int MEScheme::GetScalar(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* buffer) try {
  const int index = GetScalarID(position);
  if (index < 0) return -1;
  MEVar_c* var = GetVarRec(index);
  if (!var) return -1;
  return GetScalar(var, fx, lx, fy, ly, fz, lz, buffer);
} catch (...) {
  return MERefuse(*this, kSourceValues, __LINE__);
}

// A cut-off scheme refuses every scalar read. Otherwise frame 0 is read first if none has been.
// The fourth-dimension range is always 0..0.
int MEScheme::GetScalar(MEVar_c* var, int fx, int lx, int fy, int ly, int fz, int lz, void* buffer) try {
  if (cutOff_) return RefuseCutOff();
  if (!var) return -1;
  if (currentReadFrame_ < 0 && ReadFrame(0, 2) < 0) return -1;
  return var->GetValues(fx, lx, fy, ly, fz, lz, 0, 0, buffer);
} catch (...) {
  return MERefuse(*this, kSourceValues, __LINE__);
}

// The name goes through GetVarID; a negative index ends the call before vars_ is touched.
int MEScheme::GetScalar(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, void* buffer) try {
  const int index = GetVarID(name, -1);
  if (index < 0) return -1;
  return GetScalar(vars_[static_cast<std::size_t>(index)].get(), fx, lx, fy, ly, fz, lz, buffer);
} catch (...) {
  return MERefuse(*this, kSourceValues, __LINE__);
}

// A null record from GetVarRec reaches the record overload, which turns it into an "Invalid
// Parameter" entry.
int MEScheme::GetVector(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* buffer) try {
  const int index = GetVectorID(position);
  if (index < 0) return -1;
  return GetVector(GetVarRec(index), fx, lx, fy, ly, fz, lz, buffer);
} catch (...) {
  return MERefuse(*this, kSourceValues, __LINE__);
}

int MEScheme::GetVector(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, float* buffer) try {
  const int index = GetVarID(name, -1);
  if (index < 0) return -1;
  return GetVector(vars_[static_cast<std::size_t>(index)].get(), fx, lx, fy, ly, fz, lz, buffer);
} catch (...) {
  return MERefuse(*this, kSourceValues, __LINE__);
}

// Computes the per-point magnitude of a vector from its component variables. Components are found
// lazily, the first time xComponent is unset. x and y are required and z is optional. A point
// whose present components are all valid gets sqrt of the sum of squares, e.g. x 3 and y 4 give 5;
// any invalid component makes the point the vector's fill value.
int MEScheme::GetVector(MEVar_c* var, int fx, int lx, int fy, int ly, int fz, int lz, float* buffer) try {
  if (cutOff_) return RefuseCutOff();
  auto* vector = dynamic_cast<MEVector_c*>(var);
  if (!vector || !var->Is(MEClassVector) || !buffer)
    return ErrorHandler("Invalid Parameter ", kSourceValues, __LINE__, 44);
  if (vector->xComponent < 0) FindVectorComponents(vector);
  if (vector->xComponent < 0 || vector->yComponent < 0)
    return ErrorHandler(Format("Vector Info Invalid %s", vector->name.c_str()).c_str(), kSourceValues,
                        __LINE__, 2);
  MEVar_c* components[3] = {nullptr, nullptr, nullptr};
  const int ids[3] = {vector->xComponent, vector->yComponent, vector->zComponent};
  for (int a = 0; a < 3; ++a) {
    if (ids[a] < 0) continue;
    if (ids[a] >= static_cast<int>(vars_.size()) || !vars_[static_cast<std::size_t>(ids[a])]) return -1;
    components[a] = vars_[static_cast<std::size_t>(ids[a])].get();
  }
  if (currentReadFrame_ < 0 && ReadFrame(0, 2) < 0) return -1;
  // Axes the scheme lacks collapse to 0..0, so callers may pass anything for them.
  if (numDims_ < 2) {
    fy = 0;
    ly = 0;
  }
  if (numDims_ < 3) {
    fz = 0;
    lz = 0;
  }
  if (lx == MELastIndex) lx = LastPoint(0);
  if (ly == MELastIndex) ly = LastPoint(1);
  if (lz == MELastIndex) lz = LastPoint(2);
  if (lx < 0 || ly < 0 || lz < 0) return ErrorHandler("Indices < 0", kSourceValues, __LINE__, 3);
  const int first[3] = {fx, fy, fz};
  const int last[3] = {lx, ly, lz};
  std::size_t count = 0;
  const bool fits = MEBoxValues(first, last, 3, count);
  // Each component is read in its own record's type, into a buffer of that
  // type's size, and tested for validity in it.
  unsigned char* values[3] = {nullptr, nullptr, nullptr};
  std::size_t sizes[3] = {0, 0, 0};
  for (int a = 0; a < 3; ++a) {
    // An absent component still gets a float-sized scratch buffer, and allocation must succeed for
    // all three slots before any read.
    sizes[a] = components[a] ? static_cast<std::size_t>(components[a]->GetSizeOfData()) : sizeof(float);
    std::size_t bytes = 0;
    values[a] = fits && MEBufferBytes(count, sizes[a], 40, bytes)
                    ? static_cast<unsigned char*>(work_[a].Allocate(bytes))
                    : nullptr;
    if (!values[a]) return ErrorHandler("A call to allocate memory has failed", kSourceValues, __LINE__, 44);
  }
  for (int a = 0; a < 3; ++a) {
    // Only present components are read, each into its own slot with its own type.
    if (components[a] && SCRead(-1, ids[a], -1, fx, lx, fy, ly, fz, lz, 0, 0, values[a]) < 0) return -1;
  }
  for (std::size_t k = 0; k < count; ++k) {
    bool valid = true;
    double sum = 0.0;
    for (int a = 0; a < 3; ++a) {
      if (!components[a]) continue;
      // The validity test gets the raw bytes at k*sizes[a], while ValueAt gets the buffer base and
      // the point index. The value is summed even when invalid, but an invalid point discards the
      // sum.
      valid = valid && components[a]->IsValueValid(values[a] + k * sizes[a]);
      const double value = components[a]->ValueAt(values[a], k);
      sum += value * value;
    }
    if (valid)
      buffer[k] = static_cast<float>(std::sqrt(sum));
    else
      vector->AssignFill(&buffer[k]);
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceValues, __LINE__);
}

// Reads any record by vars_ index. Unlike GetScalar, it checks neither cutOff_ nor whether a frame
// has been read; the record's GetValues takes the full four-dimensional range.
int MEScheme::GetVar(int varIndex, int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4,
                     void* buffer) try {
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size()) ||
      !vars_[static_cast<std::size_t>(varIndex)])
    return ErrorHandler("Parameter Invalid", kSourceValues, __LINE__, 44);
  return vars_[static_cast<std::size_t>(varIndex)]->GetValues(fx, lx, fy, ly, fz, lz, f4, l4, buffer);
} catch (...) {
  return MERefuse(*this, kSourceValues, __LINE__);
}

int MEScheme::GetVar(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4,
                     void* buffer) try {
  const int index = GetVarID(name, -1);
  if (index < 0) return ErrorHandler("Parameter Invalid", kSourceValues, __LINE__, 44);
  return GetVar(index, fx, lx, fy, ly, fz, lz, f4, l4, buffer);
} catch (...) {
  return MERefuse(*this, kSourceValues, __LINE__);
}

// Fills flags from the record's class bits and returns varIndex on success.
int MEScheme::VarInq(int varIndex, std::string* name, int* timeVar, int* maxMin, int* pointVar,
                     int* valuesPerPoint, int* type, uint32_t* classFlags) try {
  MEVar_c* var = GetVarRec(varIndex);
  if (!var) return -1;
  if (name) *name = var->name;
  if (timeVar) *timeVar = var->Is(MEClassTime) ? 1 : 0;
  if (maxMin) *maxMin = var->Is(MEClassMaxMin) ? 1 : 0;
  if (pointVar) *pointVar = var->Is(MEClassPoint) ? 1 : 0;
  if (valuesPerPoint) {
    *valuesPerPoint = 1;
    // A record whose last dimension id exceeds numDims_ takes that dimension's length as its
    // values per point. E.g. dims {0,1,5} with numDims_ 3 give the length of dimension 5;
    // otherwise the answer is 1.
    const int last = var->numDims > 0 ? var->dimIds[var->numDims - 1] : -1;
    if (last > numDims_) *valuesPerPoint = dims_.GetLength(last, 0);
  }
  if (type) *type = var->ncType;
  if (classFlags) *classFlags = var->classFlags;
  return varIndex;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Maps a scheme variable index to its record name and its netCDF variable id.
int MEScheme::GetNetCDFInfo(int varIndex, std::string* name, int* ncVarId) try {
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size()) ||
      !vars_[static_cast<std::size_t>(varIndex)])
    return ErrorHandler(Format("Invalid VarID %d : %s", varIndex, MEBadEntryText()).c_str(), kSource,
                        __LINE__, 44);
  const MEVar_c* var = vars_[static_cast<std::size_t>(varIndex)].get();
  if (name) *name = var->name;
  if (ncVarId) *ncVarId = var->ncVarId;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Reads _FillValue from the first data file in the record's own netCDF type, so value must hold
// one element of that type. A bad index returns -1 without an entry, unlike a null value.
int MEScheme::GetFillValue(int varIndex, void* value) try {
  if (!value) return ErrorHandler(MEMessageText[28], kSource, __LINE__, 28);
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size()) ||
      !vars_[static_cast<std::size_t>(varIndex)])
    return -1;
  const MEVar_c* var = vars_[static_cast<std::size_t>(varIndex)].get();
  int result;
  {
    MEQuietNetCDF_c quiet;
    result = MEReadTypedAttribute(firstDataFileId_, var->ncVarId, "_FillValue",
                                  static_cast<nc_type>(var->ncType), value);
  }
  if (result < 0)
    return ErrorHandler(Format("%s - FillValue, %s", var->name.c_str(), MEMessageText[43]).c_str(), kSource,
                        __LINE__, 2);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetFillValue(const char* name, void* value) try {
  const int index = GetVarID(name, -1);
  if (index < 0) return -1;
  return GetFillValue(index, value);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

namespace {

// Finds a variable directly in the file by name and returns its netCDF id, filling in its type
// when asked; -1 if it is absent or cannot be inquired.
int VariableOfFile(int file, const char* name, nc_type* type) {
  MEQuietNetCDF_c quiet;
  const int varid = MEVariableID(file, name ? name : "");
  if (varid < 0) return -1;
  if (type && MEVariableInq(file, varid, nullptr, type, nullptr, nullptr, 0, nullptr) < 0) return -1;
  return varid;
}

} // namespace

// Works from the file's own variable, not a scheme record, and reads missing_value in that
// variable's file type.
int MEScheme::GetMissingValue(const char* name, void* value) try {
  if (!value) return ErrorHandler(MEMessageText[28], kSource, __LINE__, 28);
  nc_type type = NC_NAT;
  const int varid = VariableOfFile(firstDataFileId_, name, &type);
  if (varid < 0)
    return ErrorHandler(Format("%s%s", name ? name : "", MEMessageText[18]).c_str(), kSource, __LINE__, 2);
  MEQuietNetCDF_c quiet;
  if (MEReadTypedAttribute(firstDataFileId_, varid, "missing_value", type, value) < 0)
    return ErrorHandler(Format("%s - Missing Value, %s", name, MEMessageText[43]).c_str(), kSource, __LINE__,
                        2);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Reads the long_name text attribute of a variable found directly in the first data file.
int MEScheme::GetLongName(const char* name, std::string& text) try {
  const int varid = VariableOfFile(firstDataFileId_, name, nullptr);
  if (varid < 0)
    return ErrorHandler(Format("%s%s", name ? name : "", MEMessageText[18]).c_str(), kSource, __LINE__, 2);
  MEQuietNetCDF_c quiet;
  if (MEReadTextAttribute(firstDataFileId_, varid, "long_name", text, true) < 0)
    return ErrorHandler(Format("%s - Long Name, %s", name, MEMessageText[43]).c_str(), kSource, __LINE__, 2);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Reads the "units" text attribute of a variable found directly in the first data file.
int MEScheme::GetUnits(const char* name, std::string& text) try {
  const int varid = VariableOfFile(firstDataFileId_, name, nullptr);
  if (varid < 0)
    return ErrorHandler(Format("Var: %s not found", name ? name : "").c_str(), kSource, __LINE__, 2);
  MEQuietNetCDF_c quiet;
  if (MEReadTextAttribute(firstDataFileId_, varid, "units", text, true) < 0)
    return ErrorHandler(Format("Var: %s has no Units", name).c_str(), kSource, __LINE__, 2);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// The attribute name is "Comment" with a capital C, unlike the lower-case names read above.
int MEScheme::GetComment(const char* name, std::string& text) try {
  const int varid = VariableOfFile(firstDataFileId_, name, nullptr);
  if (varid < 0)
    return ErrorHandler(Format("Var %s not in DataFile", name ? name : "").c_str(), kSource, __LINE__, 2);
  MEQuietNetCDF_c quiet;
  if (MEReadTextAttribute(firstDataFileId_, varid, "Comment", text, true) < 0)
    return ErrorHandler(Format("Var: %s has no Comment", name).c_str(), kSource, __LINE__, 2);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// The variable name "NC_GLOBAL" selects the file's global attributes; any other name must be a
// variable in the first data file. The inquiry makes sure the attribute exists before anything is
// copied into value.
int MEScheme::GetAttribute(const char* varName, const char* attName, void* value) try {
  if (!value) return ErrorHandler(MEMessageText[28], kSource, __LINE__, 28);
  // The caller's buffer must hold the attribute; prefer GetAttributeText
  // for texts, whose length the file decides.
  const bool global = varName && std::strcmp(varName, "NC_GLOBAL") == 0;
  const int varid = global ? NC_GLOBAL : VariableOfFile(firstDataFileId_, varName, nullptr);
  if (!global && varid < 0)
    return ErrorHandler(Format("Variable %s not in DataFile", varName ? varName : "").c_str(), kSource,
                        __LINE__, 2);
  MEQuietNetCDF_c quiet;
  nc_type type = NC_NAT;
  int length = 0;
  if (!attName || MEAttributeInq(firstDataFileId_, varid, attName, &type, &length) < 0 ||
      MEGetAttribute(firstDataFileId_, varid, attName, value) < 0)
    return ErrorHandler(Format("Attribute %s Not Found", attName ? attName : "").c_str(), kSource, __LINE__,
                        2);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Same lookup as GetAttribute, but the text is read into a string sized by the file.
int MEScheme::GetAttributeText(const char* varName, const char* attName, std::string& text) try {
  const bool global = varName && std::strcmp(varName, "NC_GLOBAL") == 0;
  const int varid = global ? NC_GLOBAL : VariableOfFile(firstDataFileId_, varName, nullptr);
  if (!global && varid < 0)
    return ErrorHandler(Format("Variable %s not in DataFile", varName ? varName : "").c_str(), kSource,
                        __LINE__, 2);
  MEQuietNetCDF_c quiet;
  if (!attName || MEReadTextAttribute(firstDataFileId_, varid, attName, text, true) < 0)
    return ErrorHandler(Format("Attribute %s Not Found", attName ? attName : "").c_str(), kSource, __LINE__,
                        2);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Hands the caller a new[]-allocated, zero-terminated copy of the global history; the caller must
// delete[] it. A history of 12 chars gives a 13-byte buffer with a zero last byte. A missing or
// non-char history is an error. A zero length yields a one-byte empty buffer without a read.
int MEScheme::GetHistory(int* length, char** text) try {
  nc_type type = NC_NAT;
  int len = 0;
  {
    MEQuietNetCDF_c quiet;
    if (MEAttributeInq(firstDataFileId_, NC_GLOBAL, "history", &type, &len) < 0 || type != NC_CHAR)
      return ErrorHandler(Format("scheme %s has no history", schemeName_.c_str()).c_str(), kSource, __LINE__,
                          2);
  }
  char* buffer = new (std::nothrow) char[static_cast<std::size_t>(len) + 1];
  if (!buffer) return ErrorHandler("A call to allocate memory has failed", kSource, __LINE__, 2);
  std::memset(buffer, 0, static_cast<std::size_t>(len) + 1);
  if (len > 0 && MEGetAttribute(firstDataFileId_, NC_GLOBAL, "history", buffer) < 0) {
    delete[] buffer;
    return ErrorHandler(Format("scheme  %s has no history", schemeName_.c_str()).c_str(), kSource, __LINE__,
                        2);
  }
  if (length) *length = len;
  if (text)
    *text = buffer;
  else
    delete[] buffer;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Only records that are both NC_FLOAT and MEFloatVar_c have a valid range here; the bounds come
// from the record, not the file.
int MEScheme::GetValidRange(int varIndex, float* minimum, float* maximum) try {
  MEVar_c* var = GetVarRec(varIndex);
  if (!var) return -1;
  auto* floats = dynamic_cast<MEFloatVar_c*>(var);
  if (var->ncType != NC_FLOAT || !floats)
    return ErrorHandler("Unable to read valid range for non-floats", kSource, __LINE__, 44);
  if (minimum) *minimum = floats->GetValidMin();
  if (maximum) *maximum = floats->GetValidMax();
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetValidRange(const char* name, float* minimum, float* maximum) try {
  const int index = GetVarID(name, -1);
  if (index < 0) return -1;
  return GetValidRange(index, minimum, maximum);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Bit 0 of reportSwitch_ is set only for the record lookup. A missing scale_factor or add_offset
// is not an error: it becomes "1" or "0" converted to the variable's type. So an integer variable
// with no scale_factor gets 1 in that type, and the result is still 1.
int MEScheme::GetScaleOffset(const char* name, void* scale, void* offset) try {
  const int kept = reportSwitch_;
  reportSwitch_ |= 1;
  MEVar_c* var = GetVarRec(name, -1);
  reportSwitch_ = kept;
  if (!var) return -1;
  if (var->ncVarId < 0)
    return ErrorHandler(Format("Var: %s info corrupt", var->name.c_str()).c_str(), kSource, __LINE__, 44);
  MEQuietNetCDF_c quiet;
  const nc_type type = static_cast<nc_type>(var->ncType);
  if (scale && MEReadTypedAttribute(firstDataFileId_, var->ncVarId, "scale_factor", type, scale) < 0)
    ConvertStringToType("1", var->ncType, scale);
  if (offset && MEReadTypedAttribute(firstDataFileId_, var->ncVarId, "add_offset", type, offset) < 0)
    ConvertStringToType("0", var->ncType, offset);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Counts the records flagged as substances, skipping null slots; this count is independent of
// substanceVar_.
int MEScheme::GetNumSubstances() {
  int n = 0;
  for (auto& v : vars_)
    if (v && v->Is(MEClassSubstance)) ++n;
  return n;
}

// The time-varying flag comes from the table entry named "SubstanceID", and only once a substance
// variable is set.
int MEScheme::GetSubstanceConfig(int* timeVarying) try {
  if (substanceVar_ < 0) return ErrorHandler("No Substances Defined", kSource, __LINE__, 30);
  return MEGetVarToc2("SubstanceID", nullptr, nullptr, nullptr, timeVarying, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Looks the name up in the variable table without checking substanceVar_.
int MEScheme::SubstanceInq(const char* name, std::string* longName, std::string* comment) try {
  return MEGetVarToc2(name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, comment, longName,
                      nullptr);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Reads the substance record through GetVar, with the fourth-dimension range fixed at 0..0.
int MEScheme::GetSubstance(int fx, int lx, int fy, int ly, int fz, int lz, void* buffer) try {
  if (substanceVar_ < 0) return ErrorHandler("No Substances in Scheme", kSourceValues, __LINE__, 30);
  return GetVar(substanceVar_, fx, lx, fy, ly, fz, lz, 0, 0, buffer);
} catch (...) {
  return MERefuse(*this, kSourceValues, __LINE__);
}
