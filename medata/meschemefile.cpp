// A scheme's data files: finding and opening them by number, keeping few
// open, and reading a variable's table-of-contents entry and its values.
#include <algorithm>
#include <cstring>

#include "medata/medataset.h"
#include "medata/mefilename.h"
#include "medata/memask.h"
#include "medata/menetcdf.h"
#include "medata/mescheme.h"

namespace {
// Source tags passed to ErrorHandler and MERefuse: kSource for file handling and the SCRead entry
// points, kSourceToc for table-of-contents reads and the MEReadVar family.
const char* const kSource = "scheme0";
const char* const kSourceToc = "scheme2";

} // namespace

// Builds the name from bit 0 of fileNameOptions_, no type text and the current version_. OpenFile
// flips that bit when a name is not found, so the result depends on what the last open left there.
int MEScheme::FormatDataFileName(std::string& out, int fileNumber) const {
  return FormatSchemeFileName(out, fileNameOptions_ & 1, fileName_.c_str(), MENoNamePart, fileNumber, nullptr,
                              version_);
}

// Candidates are pathIndex first, then every path of the data set in order, so a valid pathIndex
// is searched twice. With pathIndex 2 and three paths the order is 2, 0, 1, 2. The first hit wins.
// foundPath gets the index FindFile reports, or the candidate when it reports none.
int MEScheme::LocateFile(const std::string& name, int pathIndex, int* foundPath, std::string& fullPath) try {
  if (!dataSet_) return -1;
  std::vector<int> candidates;
  candidates.push_back(pathIndex);
  for (int i = 0; i < dataSet_->GetNumPaths(); ++i) candidates.push_back(i);
  // The data set's path lookups report into its own list. A refusal there
  // ends the search and becomes the scheme's entry too: a file not looked
  // for to the end is no missing file (a max-min file would be taken as
  // absent and no longer kept).
  const int dataSetBefore = dataSet_->Is_Err();
  for (int candidate : candidates) {
    // An out-of-range start path, such as -1, is skipped, and the full scan still runs.
    if (candidate < 0 || candidate >= dataSet_->GetNumPaths()) continue;
    const char* dir = dataSet_->GetPath(candidate);
    if (dataSet_->RefusalSince(dataSetBefore)) return CarryDataSetEntry(dataSetBefore);
    if (!dir) continue;
    const std::string directory = dir;
    // Each directory is searched with FindFile's flag at 1 first, then at 0.
    for (int inside : {1, 0}) {
      int where = -1;
      std::string full;
      const int found = dataSet_->FindFile(name.c_str(), 0, "", directory.c_str(), inside, &full, &where);
      if (dataSet_->RefusalSince(dataSetBefore)) return CarryDataSetEntry(dataSetBefore);
      if (found > 0) {
        if (foundPath) *foundPath = where >= 0 ? where : candidate;
        fullPath = full;
        return 1;
      }
    }
  }
  // No error is recorded for a file that is simply not found: OpenFile reports "Unable to find"
  // itself.
  return -1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Returns the netCDF id of data file n, or of the max-min file for MEMaxMinStep. A cached id is
// reused, and only an uncached file is searched for and opened. A number out of range is reported
// at level 3 and falls back to file 0, or fails when the scheme has no files.
int MEScheme::OpenFile(int n) try {
  if (n >= totalFiles_ || (n < 0 && n != MEMaxMinStep)) {
    ErrorHandler(Format("FileNumber %d, FileNumber set to 0", n).c_str(), kSource, __LINE__, 3);
    if (totalFiles_ <= 0) return -1;
    n = 0;
  }
  // The per-file tables grow on demand so that index n is valid. New slots hold -1 (not open) and
  // path 0.
  if (n >= 0 && static_cast<int>(fileIdPerFile_.size()) < totalFiles_)
    fileIdPerFile_.resize(static_cast<std::size_t>(totalFiles_), -1);
  if (n >= 0 && static_cast<int>(pathPerFile_.size()) < totalFiles_)
    pathPerFile_.resize(static_cast<std::size_t>(totalFiles_), 0);
  int id;
  if (n >= 0) {
    id = fileIdPerFile_[static_cast<std::size_t>(n)];
    // Runs even on a cache hit, closing every other data file not needed by the current read or
    // write frame. This keeps few files open.
    CleanupFiles(n);
  } else {
    id = maxMinFileId_;
  }
  if (id < 0) {
    std::string name;
    std::string full;
    int found = -1;
    bool located = false;
    const int startPath =
        n >= 0 ? pathPerFile_[static_cast<std::size_t>(n)] : (maxMinPath_ < 0 ? 0 : maxMinPath_);
    // Unknown version: tries version 1005 and then 3, each with both settings of name bit 0, so up
    // to four names in all. version_ keeps the version that matched, or goes back to -1 when none
    // did.
    if (n >= 0 && version_ < 0) {
      // Files of an unknown version: the current naming first, then the old.
      for (int v : {1005, 3}) {
        version_ = static_cast<int16_t>(v);
        for (int flip = 0; flip < 2 && !located; ++flip) {
          FormatSchemeFileName(name, fileNameOptions_ & 1, fileName_.c_str(), MENoNamePart, n,
                               typeText_.c_str(), v);
          located = LocateFile(name, startPath, &found, full) > 0;
          if (!located) fileNameOptions_ ^= 1;
        }
        if (located) break;
      }
      if (!located) version_ = -1;
    } else {
      // Known version: tries both settings of name bit 0. On success the bit stays at the setting
      // that worked, for later opens. After two failures it has flipped twice and is back where it
      // started.
      for (int flip = 0; flip < 2 && !located; ++flip) {
        FormatDataFileName(name, n);
        located = LocateFile(name, startPath, &found, full) > 0;
        if (!located) fileNameOptions_ ^= 1;
      }
      // Rebuilds the name in the original form, so the error below names the file as first looked
      // for.
      if (!located) FormatDataFileName(name, n);
    }
    // The recursive OpenFile runs with the header's name. There FollowRenamedFiles finds that name
    // equal to fileName_ and returns false, so the recursion goes only one level deep.
    if (!located) {
      // A writer elsewhere may have renamed the scheme's files since: the
      // header names them now. A name that finds nothing either is not kept.
      const std::string kept = fileName_;
      const int before = err_.Is_Err();
      if (FollowRenamedFiles()) {
        const int again = OpenFile(n);
        if (again >= 0) return again;
        // The retry failed: the old name comes back. A refusal stops here; otherwise the retry's
        // own entries are removed, leaving only the one "Unable to find" report.
        fileName_ = kept;
        if (err_.RefusalSince(before)) return -1;
        while (err_.Is_Err() > before) err_.KillErr();
      }
      return ErrorHandler(Format("Unable to find %s", name.c_str()).c_str(), kSource, __LINE__, 19);
    }
    // Remembers the path where the file was found, so the next open of this file starts its search
    // there.
    if (n >= 0) {
      if (found >= 0 && found != pathPerFile_[static_cast<std::size_t>(n)])
        pathPerFile_[static_cast<std::size_t>(n)] = static_cast<int16_t>(found);
    } else if (found >= 0) {
      maxMinPath_ = static_cast<int16_t>(found);
    }
    workText_.clear();
    // Opens for writing only in open mode 1; every other mode opens read-only.
    id = MEOPEN(full.c_str(), openMode_ == 1 ? MEModeWrite : MEModeRead);
    if (id < 0) return ErrorHandler(Format("File %s", full.c_str()).c_str(), kSource, __LINE__, 21);
    // The base data file of a scheme whose definitions are open takes them
    // on where it left off: it goes back into define mode.
    if (n == 0 && defineState_ && MEDefineToggle(1, id) < 0) {
      // The file is closed before failing, so no open id is left outside the cache.
      MECloseFile(id);
      return ErrorHandler(Format("File %s", full.c_str()).c_str(), kSource, __LINE__, 21);
    }
    if (n >= 0)
      fileIdPerFile_[static_cast<std::size_t>(n)] = id;
    else
      maxMinFileId_ = id;
  }
  // Set on every successful open of file 0, cached or not. MEGetVarToc and ReadInVarTOC read
  // through this id, so file 0 must be opened before them.
  if (n == 0) firstDataFileId_ = id;
  return id;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// True only when the header's FileName attribute is non-empty and differs from fileName_, which it
// then replaces. Writers (open mode 1), floating schemes, schemes without a data set or cut off,
// and a failed FollowFile all give false.
bool MEScheme::FollowRenamedFiles() try {
  if (openMode_ == 1 || IsFloating() || !dataSet_ || dataSet_->FollowFile() < 0 || cutOff_) return false;
  std::string named;
  MEQuietNetCDF_c quiet;
  if (MEReadTextAttribute(dataSetFileId_, headerId_, "FileName", named, true) <= 0 || named.empty() ||
      named == fileName_)
    return false;
  // After the swap, named holds the old name and is dropped; OpenFile keeps its own copy to
  // restore.
  fileName_.swap(named);
  return true;
} catch (...) {
  // Not followed: the file is missed under the name the scheme has.
  MERefuse(*this, kSource, __LINE__);
  return false;
}

// Closes file n and opens it again through OpenFile. Unlike OpenFile, a bad number is refused,
// with no fallback to 0.
int MEScheme::ReOpenFile(int n) try {
  if ((n < 0 && n != MEMaxMinStep) || n >= totalFiles_)
    return ErrorHandler(Format("FileNumber %d", n).c_str(), kSource, __LINE__, 2);
  int& id = n >= 0 ? fileIdPerFile_[static_cast<std::size_t>(n)] : maxMinFileId_;
  // A floating scheme's file 0 may be the data set's own id; closing it would take the file from
  // the data set too.
  if (n == 0 && IsFloating() && id == dataSetFileId_ && id >= 0) {
    // The data set's own file: refresh its header in place (a read-only
    // netCDF file rereads its header on sync) so the data set keeps its id.
    return MEFileFlush(id) < 0 ? -1 : 1;
  }
  // The current frame's file is read through its new id.
  const bool current = id >= 0 && id == currentFileId_;
  if (id >= 0) MECloseFile(id);
  // firstDataFileId_ and firstFileId_ are cleared if they held the closed id, so nothing refers to
  // it in between.
  if (n == 0 && firstDataFileId_ == id) firstDataFileId_ = -1;
  if (n == 0 && firstFileId_ == id) firstFileId_ = -1;
  // The slot is cleared before OpenFile so that OpenFile opens anew instead of returning the
  // closed id.
  id = -1;
  const int reopened = OpenFile(n);
  if (n == 0) firstFileId_ = reopened;
  if (current) currentFileId_ = reopened;
  return reopened < 0 ? -1 : 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Closes every data file from 1 up except the files of the current read frame, the current write
// frame and keep. File 0 is never closed here. A frame of -1 counts as frame 0, and a frame past
// filePerFrame_ counts as file 0. Example: read frame in file 3, write frame in file 5, keep 2, so
// files 0, 2, 3 and 5 stay open.
int MEScheme::CleanupFiles(int keep) try {
  if (totalFrames_ <= 0) return 1;
  auto fileOf = [&](int frame) {
    if (frame < 0) frame = 0;
    return frame < static_cast<int>(filePerFrame_.size()) ? filePerFrame_[static_cast<std::size_t>(frame)]
                                                          : 0;
  };
  const int readFile = fileOf(currentReadFrame_);
  const int writeFile = fileOf(currentWriteFrame_);
  for (int i = 1; i < totalFiles_ && i < static_cast<int>(fileIdPerFile_.size()); ++i) {
    int& id = fileIdPerFile_[static_cast<std::size_t>(i)];
    if (id >= 0 && i != readFile && i != writeFile && i != keep) {
      MECloseFile(id);
      id = -1;
    }
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Closes files from max(first, 1) on, so file 0 stays open. currentWriteFile_ and currentFileId_
// are cleared when they held a closed id, so later writes and reads do not use it. Update passes
// the new file count, closing files past it.
void MEScheme::CloseFilesFrom(int first) noexcept try {
  for (std::size_t i = static_cast<std::size_t>(std::max(first, 1)); i < fileIdPerFile_.size(); ++i) {
    int& id = fileIdPerFile_[i];
    if (id < 0) continue;
    MECloseFile(id);
    if (id == currentWriteFile_) currentWriteFile_ = -1;
    if (id == currentFileId_) currentFileId_ = -1;
    id = -1;
  }
} catch (...) {
  // Nothing above throws; the catch keeps it so.
  MERefuse(*this, kSource, __LINE__);
}

// Closes every cached file except a floating scheme's file that is the data set's own id. For a
// floating scheme slot 0 keeps its id.
int MEScheme::EndReadSession() try {
  for (std::size_t i = 0; i < fileIdPerFile_.size(); ++i) {
    int& id = fileIdPerFile_[i];
    if (id >= 0 && !(IsFloating() && id == dataSetFileId_)) MECloseFile(id);
    if (i == 0 && IsFloating()) continue;
    id = -1;
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Reads one variable's definition from the base data file. Outputs are set only on success, except
// ncVarId, which also receives the negative id when the name is not found.
int MEScheme::MEGetVarToc(const char* name, int* type, int* ndims, int* valuesPerPoint, int* timeVar,
                          int* pointVar, int* maxMinFlag, std::string* units, std::string* comment,
                          std::string* longName, int* ncVarId) try {
  const int file = firstDataFileId_;
  const int varid = MEVariableID(file, name ? name : "");
  if (varid < 0) {
    if (ncVarId) *ncVarId = varid;
    return ErrorHandler(Format("Unable to Find Var: %s in Data File", name ? name : "").c_str(), kSourceToc,
                        511, 2);
  }
  nc_type ncType = NC_NAT;
  int n = 0;
  int dims[MEMaxVarDims] = {-1, -1, -1, -1, -1};
  // A variable with more dimensions than the five-entry dims array can hold is refused.
  if (MEVariableInq(file, varid, nullptr, &ncType, &n, dims, MEMaxVarDims, nullptr) < 0 || n > MEMaxVarDims)
    return ErrorHandler(Format("Unable to Read Var: %s", name).c_str(), kSourceToc, 516, 2);
  MEQuietNetCDF_c quiet;
  bool time = false;
  bool axes[3] = {false, false, false};
  for (int i = 0; i < n; ++i) {
    if (dims[i] == dims_.frameDim) time = true;
    for (int a = 0; a < 3; ++a)
      if (dims[i] == GetPointDimID(a)) axes[a] = true;
  }
  // Point variable: it has the x axis, plus y and z as far as the scheme's numDims_ needs them.
  // With numDims_ 2, a variable over x and y is a point variable whether or not it has z.
  const bool point = axes[0] && (numDims_ < 2 || axes[1]) && (numDims_ < 3 || axes[2]);
  int perPoint = 1;
  // When the last dimension id is above numDims_, the values per point come from the dimension
  // named "<name>-len". For "wind" with "wind-len" of length 3, valuesPerPoint is 3. A lenDim of 0
  // is not taken.
  if (n > 0 && dims[n - 1] > numDims_) {
    const int lenDim = MEDimensionID(file, (std::string(name) + "-len").c_str());
    if (lenDim > 0) {
      long length = 0;
      if (MEDimensionInq(file, lenDim, nullptr, &length) < 0)
        return ErrorHandler(Format("Unable to Read length for %s", name).c_str(), kSourceToc, 555, 2);
      perPoint = static_cast<int>(length);
    }
  }
  std::string text;
  // A missing text attribute clears its output instead of failing the call.
  if (units) {
    if (MEReadTextAttribute(file, varid, "units", *units, true) < 0) units->clear();
  }
  if (comment) {
    if (MEReadTextAttribute(file, varid, "Comment", *comment, true) < 0) comment->clear();
  }
  if (longName) {
    if (MEReadTextAttribute(file, varid, "long_name", *longName, true) < 0) longName->clear();
  }
  int32_t flag = 0;
  // A missing MaxMinFlag reads as 0.
  if (MEReadAttribute(file, varid, "MaxMinFlag", flag) < 0) flag = 0;
  if (type) *type = ncType;
  if (ndims) *ndims = n;
  if (valuesPerPoint) *valuesPerPoint = perPoint;
  if (timeVar) *timeVar = time ? 1 : 0;
  if (pointVar) *pointVar = point ? 1 : 0;
  if (maxMinFlag) *maxMinFlag = flag;
  if (ncVarId) *ncVarId = varid;
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceToc, __LINE__);
}

int MEScheme::MEGetVarToc2(const char* name, int* type, int* ndims, int* valuesPerPoint, int* timeVar,
                           int* pointVar, int* maxMinFlag, std::string* units, std::string* comment,
                           std::string* longName, int* ncVarId) try {
  // On success, returns the index of the first vars_ record with this name. It returns -1 when the
  // variable is in the file but has no loaded record.
  if (MEGetVarToc(name, type, ndims, valuesPerPoint, timeVar, pointVar, maxMinFlag, units, comment, longName,
                  ncVarId) < 0)
    return -1;
  const std::string wanted = name ? name : "";
  for (std::size_t i = 0; i < vars_.size(); ++i)
    if (vars_[i] && vars_[i]->name == wanted) return static_cast<int>(i);
  return -1;
} catch (...) {
  return MERefuse(*this, kSourceToc, __LINE__);
}

// Builds a new variable record, owned by the caller, from the base data file's definition. Any
// failure is reported and gives nullptr.
std::unique_ptr<MEVar_c> MEScheme::ReadInVarTOC(const char* name) try {
  const int file = firstDataFileId_;
  const std::string varName = name ? name : "";
  const int varid = MEVariableID(file, varName.c_str());
  if (varid < 0) {
    ErrorHandler(Format("Unable to Find Var: %s in Data File", varName.c_str()).c_str(), kSourceToc, 654, 2);
    return nullptr;
  }
  nc_type ncType = NC_NAT;
  int n = 0;
  int dims[MEMaxVarDims] = {-1, -1, -1, -1, -1};
  // A variable of more than five dimensions does not fit a record.
  if (MEVariableInq(file, varid, nullptr, &ncType, &n, dims, MEMaxVarDims, nullptr) < 0 || n > MEMaxVarDims) {
    ErrorHandler(Format("Unable to Read Var: %s", varName.c_str()).c_str(), kSourceToc, 660, 2);
    return nullptr;
  }
  if (!MEIsLibraryType(ncType)) {
    ErrorHandler(Format("Var: %s is of type %s, which the library cannot read", varName.c_str(),
                        MENetCDFTypeName(ncType).c_str())
                     .c_str(),
                 kSourceToc, __LINE__, 2);
    return nullptr;
  }
  MEQuietNetCDF_c quiet;
  uint32_t classFlags = 0;
  bool axes[3] = {false, false, false};
  int other = -1;
  int slots[MEMaxVarDims] = {-1, -1, -1, -1, -1};
  int nonFrame = 0;
  // Slots: the frame dimension gets 0, point axis a gets a + 1, and any other dimension gets 1
  // plus the number of non-frame dimensions before it. Example: (frame, x, y, len) gives slots 0,
  // 1, 2, 3. (x, y, z, a, b) gives b slot 5, which the next loop refuses.
  for (int i = 0; i < n; ++i) {
    const int d = dims[i];
    if (d == dims_.frameDim) {
      classFlags |= MEClassTime;
      slots[i] = 0;
      continue;
    }
    int axis = -1;
    for (int a = 0; a < 3; ++a)
      if (d >= 0 && d == GetPointDimID(a)) axis = a;
    if (axis >= 0) {
      axes[axis] = true;
      slots[i] = axis + 1;
    } else {
      if (other < 0) other = d;
      slots[i] = 1 + nonFrame;
    }
    ++nonFrame;
  }
  for (int i = 0; i < n; ++i) {
    if (slots[i] > 4) {
      ErrorHandler(Format("Unable to Read Var: %s", varName.c_str()).c_str(), kSourceToc, 660, 2);
      return nullptr;
    }
  }
  const bool point = numDims_ >= 1 && axes[0] && (numDims_ < 2 || axes[1]) && (numDims_ < 3 || axes[2]);
  if (point) classFlags |= MEClassPoint;
  // The first dimension that is neither the frame nor a point axis must answer an inquiry, or the
  // variable is refused.
  if (other >= 0) {
    long length = 0;
    if (MEDimensionInq(file, other, nullptr, &length) < 0) {
      ErrorHandler(Format("Unable to Read length for %s", varName.c_str()).c_str(), kSourceToc, 708, 2);
      return nullptr;
    }
  }
  nc_type flagType = NC_NAT;
  int flagLength = 0;
  // The max-min class is set only by a short or int MaxMinFlag equal to 1.
  if (MEAttributeInq(file, varid, "MaxMinFlag", &flagType, &flagLength) >= 0 &&
      (flagType == NC_SHORT || flagType == NC_INT)) {
    int32_t flag = 0;
    if (MEReadAttribute(file, varid, "MaxMinFlag", flag) > 0 && flag == 1) classFlags |= MEClassMaxMin;
  }
  int32_t dedorType = 0;
  // Class choice: DeDORVarType bits are taken as they are when present. Otherwise a float point
  // variable is scalar, and a name starting "ve-" is a vector.
  if (MEReadAttribute(file, varid, "DeDORVarType", dedorType) > 0) {
    classFlags |= static_cast<uint32_t>(dedorType);
  } else if (ncType == NC_FLOAT && point) {
    classFlags |= MEClassScalar;
  } else if (varName.compare(0, 3, "ve-") == 0) {
    classFlags |= MEClassVector;
  }
  // Unclassified variables get a kind from time and point. Both give Generic, time alone gives
  // Clock, point alone gives PointAtt, and neither gives Global. An int variable over the frame
  // alone becomes Clock.
  if (!(classFlags & (MEClassScalar | MEClassVector)) &&
      !(classFlags & (MEClassGlobal | MEClassClock | MEClassPointAtt | MEClassGeneric))) {
    const bool time = classFlags & MEClassTime;
    classFlags |= time ? (point ? MEClassGeneric : MEClassClock) : (point ? MEClassPointAtt : MEClassGlobal);
  }
  int type = ncType;
  // Vectors are always time, max-min and point, and held as float whatever the file's type.
  if (classFlags & MEClassVector) {
    classFlags |= MEClassTime | MEClassMaxMin | MEClassPoint;
    type = NC_FLOAT;
  }
  std::unique_ptr<MEVar_c> record = MEMakeVarRecord(classFlags, type);
  if (!record) {
    ErrorHandler("A call to allocate memory has failed", kSourceToc, 801, 44);
    return nullptr;
  }
  // Fill value and valid range in the variable's own type.
  unsigned char value[8];
  if (MEReadTypedAttribute(file, varid, "_FillValue", static_cast<nc_type>(type), value) > 0)
    record->SetFillValue(value);
  if (MEReadTypedAttribute(file, varid, "valid_max", static_cast<nc_type>(type), value) > 0)
    record->SetValidMax(value);
  if (MEReadTypedAttribute(file, varid, "valid_min", static_cast<nc_type>(type), value) > 0)
    record->SetValidMin(value);
  record->name = varName;
  record->ncVarId = varid;
  record->classFlags = classFlags;
  record->ncType = type;
  // Both ids stay -1 unless ReadMaxMinIDs sets them for a max-min variable.
  record->maxRecordId = record->minRecordId = -1;
  record->scheme = this;
  record->numDims = static_cast<int16_t>(n);
  for (int i = 0; i < n; ++i) {
    record->dimIds[i] = dims[i];
    record->slots[i] = slots[i];
  }
  if (record->Is(MEClassMaxMin)) ReadMaxMinIDs(record.get());
  return record;
} catch (...) {
  MERefuse(*this, kSourceToc, __LINE__);
  return nullptr;
}

int MEScheme::MEReadVar(int fileId, const char* name, int frame, int fx, int lx, int fy, int ly, int fz,
                        int lz, int f4, int l4, void* buffer) try {
  // Fails with -1 when GetVarID gives no index for the name.
  const int index = GetVarID(name, -1);
  if (index < 0) return -1;
  return MEReadVar(fileId, index, frame, fx, lx, fy, ly, fz, lz, f4, l4, buffer);
} catch (...) {
  return MERefuse(*this, kSourceToc, __LINE__);
}

int MEScheme::MEReadVar(int fileId, int varIndex, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
                        int f4, int l4, void* buffer) try {
  // An index outside vars_ fails with -1 and no report of its own.
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size())) return -1;
  return MEReadVar(fileId, vars_[static_cast<std::size_t>(varIndex)].get(), frame, fx, lx, fy, ly, fz, lz, f4,
                   l4, buffer);
} catch (...) {
  return MERefuse(*this, kSourceToc, __LINE__);
}

int MEScheme::MEReadVar(int fileId, MEVar_c* var, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
                        int f4, int l4, void* buffer) try {
  if (!var) return ErrorHandler("Parameter NULL", kSourceToc, 897, 44);
  // A negative fileId means the current frame: both the file and the frame argument are replaced.
  if (fileId < 0) {
    fileId = currentFileId_;
    frame = currentReadFrame_;
  }
  if (frame < 0 || frame >= static_cast<int>(frameRecords_.size()))
    return ErrorHandler(Format("Frame:%d : %s", frame, MEBadEntryText()).c_str(), kSourceToc, 908, 44);
  if (var->Is(MEClassVector)) return ErrorHandler("Unable to Get a Vector", kSourceToc, 913, 7);
  long start[MEMaxVarDims] = {0};
  long count[MEMaxVarDims] = {0};
  // Fills start and count from the frame and the box ranges given.
  var->ConfigureWrite(frame, fx, lx, fy, ly, fz, lz, f4, l4, start, count);
  // A box no file can hold fails now, not after the wait for a writer.
  for (int i = 0; i < var->numDims && i < MEMaxVarDims; ++i) {
    // A negative start or an empty count goes to CheckBounds for a specific message. If it passes,
    // the generic "Read Failed" is reported.
    if (start[i] < 0 || count[i] < 1) {
      if (CheckBounds(frame, var, start, count) < 0) return -1;
      return ErrorHandler("Read Failed", kSourceToc, 924, 2);
    }
  }
  // The buffer is checked after the box, so a bad box is reported first.
  if (!buffer) return ErrorHandler(MEMessageText[28], kSourceToc, __LINE__, 28);
  if (MEGetVariableAs(fileId, var->ncVarId, start, count, var->MemoryType(), buffer) < 0) {
    // Values past the end of a file cut short: the frame is lost, not fill.
    if (!MEShortFileText().empty())
      return ErrorHandler(Format("Frame %d: %s", frame, MEShortFileText().c_str()).c_str(), kSourceToc, 924,
                          2);
    // For one netCDF error code, CheckBounds is asked for its more specific message before the
    // generic one.
    if (MECurrentNcError() == 8 && CheckBounds(frame, var, start, count) < 0) return -1;
    return ErrorHandler("Read Failed", kSourceToc, 924, 2);
  }
  // Masking runs only with autoMasking_ on, for a scalar with a mask variable; its result becomes
  // the read's result.
  if (autoMasking_ && var->Is(MEClassScalar) && var->maskVar >= 0)
    return MaskBox(var, fileId, start, count, buffer);
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceToc, __LINE__);
}

int MEScheme::CheckBounds(int frame, const MEVar_c* var, const long* start, const long* count) try {
  std::string message;
  // No variable, or a box the variable accepts, counts as in bounds.
  if (!var || var->CheckBounds(frame, start, count, message) > 0) return 1;
  return ErrorHandler(message.c_str(), kSourceToc, 935, 44);
} catch (...) {
  return MERefuse(*this, kSourceToc, __LINE__);
}

int MEScheme::SCRead(int fileId, const char* name, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
                     int f4, int l4, void* buffer) try {
  // Same as MEReadVar; only a caught exception is tagged with kSource.
  return MEReadVar(fileId, name, frame, fx, lx, fy, ly, fz, lz, f4, l4, buffer);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SCRead(int fileId, int varIndex, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
                     int f4, int l4, void* buffer) try {
  return MEReadVar(fileId, varIndex, frame, fx, lx, fy, ly, fz, lz, f4, l4, buffer);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}
