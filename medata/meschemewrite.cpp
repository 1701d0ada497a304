// The writer's side of a scheme, first half: creating the scheme (header and
// base data file), define mode with its deferred writes, and the definitions
// of variables, vectors, substances, locations, units, bases, time base and
// texts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/mefilelock.h"
#include "medata/mefilename.h"
#include "medata/mefs.h"
#include "medata/meheadertext.h"
#include "medata/menetcdf.h"
#include "medata/mescheme.h"
#include "medata/meschemedefinition.h"
#include "medata/metimeunit.h"

namespace {

const char* const kSource = "scheme0";
const char* const kSourceToc = "scheme2";
const char* const kSourceVector = "scheme3";

// The scheme's lock: a lock another writer holds is waited for once more
// before the lock is refused (an entry in the scheme's list).
int TakeSchemeLock(MEFileLock& lock) {
  if (lock.IsLocked()) lock.CheckFileLock();
  return lock.LockFile();
}

} // namespace

void MEScheme::Renumber(int schemeNumber, int headerId, const std::string& headerName,
                        int dataSetFileId) try {
  // The looked-up ids are taken whether or not LookUpHeaderIds reports a lost table; a table that
  // was not found comes through as a negative id, which NewCreateDeDOR checks for the path and
  // update tables.
  HeaderIds_c ids;
  LookUpHeaderIds(dataSetFileId, headerId, headerName, ids);
  TakeHeaderIds(schemeNumber, ids, dataSetFileId);
} catch (...) {
  // Any exception, such as one from building a table's name during the lookup, becomes a refusal
  // entry; NewCreateDeDOR detects it with RefusalSince instead of through a return value.
  MERefuse(*this, kSource, __LINE__);
}

bool MEScheme::LookUpHeaderIds(int fileId, int headerId, const std::string& headerName,
                               HeaderIds_c& ids) const {
  // Each table is the variable named after the header plus a suffix, so header "S1" keeps its time
  // stamps in "S1--TimeStamp". The result is false only when a table whose id the scheme already
  // holds (not negative) is no longer found; a table that was absent before and is absent now does
  // not count.
  ids.headerId = headerId;
  ids.headerName = headerName;
  auto companion = [&](const char* suffix) { return MEVariableID(fileId, (headerName + suffix).c_str()); };
  // Held across all the lookups below, several of which may name a variable the file lacks.
  MEQuietNetCDF_c quiet;
  ids.pathidList = companion("--PathidList");
  ids.timeStamp = companion("--TimeStamp");
  ids.fileNo = companion("--FileNo");
  ids.internalFrameNo = companion("--InternalFrameNo");
  ids.updateRecord = companion("--VarUpdateRecord");
  ids.numPoints[0] = companion("--NumXPoints");
  // The Y and Z tables are looked up only when the scheme has that many dimensions; otherwise -1
  // marks them absent.
  ids.numPoints[1] = numDims_ >= 2 ? companion("--NumYPoints") : -1;
  ids.numPoints[2] = numDims_ >= 3 ? companion("--NumZPoints") : -1;
  // had and found list the same eight tables in the same order, so index i compares one table's
  // old and new id.
  const int had[] = {pathidListId_,   timeStampId_,    fileNoId_,       internalFrameNoId_,
                     updateRecordId_, numPointsId_[0], numPointsId_[1], numPointsId_[2]};
  const int found[] = {ids.pathidList,   ids.timeStamp,    ids.fileNo,       ids.internalFrameNo,
                       ids.updateRecord, ids.numPoints[0], ids.numPoints[1], ids.numPoints[2]};
  for (std::size_t i = 0; i < sizeof had / sizeof had[0]; ++i)
    if (had[i] >= 0 && found[i] < 0) return false;
  return true;
}

void MEScheme::TakeHeaderIds(int schemeNumber, HeaderIds_c& ids, int dataSetFileId) noexcept {
  // Every step is a plain assignment or a string swap, so the ids change together without
  // throwing. The scheme number is narrowed to 16 bits, and the swap leaves the scheme's previous
  // header name in ids.
  schemeNumber_ = static_cast<int16_t>(schemeNumber);
  headerId_ = ids.headerId;
  headerName_.swap(ids.headerName);
  dataSetFileId_ = dataSetFileId;
  pathidListId_ = ids.pathidList;
  timeStampId_ = ids.timeStamp;
  fileNoId_ = ids.fileNo;
  internalFrameNoId_ = ids.internalFrameNo;
  updateRecordId_ = ids.updateRecord;
  for (int a = 0; a < 3; ++a) numPointsId_[a] = ids.numPoints[a];
}

int MEScheme::WriteModeError(const char* sourceFile, int line) try {
  // The refusal for a scheme that was not opened for writing; Define calls it when openMode_ is
  // not 1.
  return ErrorHandler("Scheme Opened for Read Only", sourceFile, line, 44);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Unlike its neighbours it has no try block, and it passes the origin to ErrorHandler's overload
// that takes a number instead of a source tag and a line.
int MEScheme::UnableToRead(int origin) { return ErrorHandler("Unable to Read DeDor File", origin, 2); }

int MEScheme::UnableToUpdate() try {
  return ErrorHandler("Unable to Update DeDOR File Info", kSource, __LINE__, 1);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::CreateScheme(const char* schemeName, const char* baseName, int dataSetFileId, int schemeNumber,
                           const char* dataClass, const char* source, const char* model, MEDataSet* dataSet,
                           int numDims) try {
  // openMode_ 1 is what Define and WriteHeaderText require before they write.
  openMode_ = 1;
  schemeName_ = schemeName ? schemeName : "";
  // The file name is formed with the version_ held before this call; version_ becomes 1005 only
  // after the scheme has been created.
  FormatSchemeFileName(fileName_, fileNameOptions_ & 1, baseName ? baseName : "", MENoNamePart, MENoNamePart,
                       nullptr, version_);
  dataSet_ = dataSet;
  // Each frame table gets one entry when it is empty, so slot 0 exists for the first frame; the
  // internal frame number of slot 0 is set to 0 even when the table already had an entry.
  if (internalPerFrame_.empty()) internalPerFrame_.push_back(-1);
  internalPerFrame_[0] = 0;
  if (timePerFrame_.empty()) timePerFrame_.push_back(-1.0);
  if (frameRecords_.empty()) frameRecords_.push_back(nullptr);
  if (filePerFrame_.empty()) filePerFrame_.push_back(-1);
  dataSetFileId_ = dataSetFileId;
  schemeNumber_ = static_cast<int16_t>(schemeNumber);
  numDims_ = static_cast<int16_t>(numDims);
  recordLock_ = 0;
  // Without a data set the header name stays as it was.
  if (dataSet_) headerName_ = dataSet_->GetSchemePrefix(schemeNumber, typeText_.c_str());
  // With a data set a header is made in the data-set file through CreateDeDORScheme; without one
  // the floating path does nothing and returns 1.
  const int created =
      dataSet_ ? CreateDeDORScheme(dataClass, source, model) : CreateFloatingScheme(dataClass, source, model);
  if (created < 0) return -1;
  // The current counts are the first frame's point counts, or 1 for an axis the scheme lacks or
  // whose table is empty; a 1-D scheme with xPoints_ {50} gets {50, 1, 1}.
  currentCount_[0] = xPoints_.empty() ? 1 : xPoints_[0];
  currentCount_[1] = numDims_ >= 2 && !yPoints_.empty() ? yPoints_[0] : 1;
  currentCount_[2] = numDims_ >= 3 && !zPoints_.empty() ? zPoints_[0] : 1;
  // A missing data set and a failed InitializeSchemeInfo both end in InvalidateScheme, whose
  // result is returned.
  if (!dataSet_ || dataSet_->InitializeSchemeInfo(schemeNumber) < 0) return InvalidateScheme();
  version_ = 1005;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::CreateDeDORScheme(const char* dataClass, const char* source, const char* model) try {
  return NewCreateDeDOR(dataClass, source, model);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::CreateFloatingScheme(const char*, const char*, const char*) { return 1; }

int MEScheme::NewCreateDeDOR(const char* dataClass, const char* source, const char* model) try {
  // The header receives every field the scheme holds. A frame table is pointed to only when it
  // covers totalFrames_ entries; otherwise that member of h is left as SchemeHeader built it.
  lastUpdateTime_ = MENow();
  MEDataSet::SchemeHeader h;
  h.headerName = headerName_.c_str();
  h.name = schemeName_.c_str();
  h.fileName = fileName_.c_str();
  h.type = typeText_.c_str();
  h.dataClass = dataClass;
  h.source = source;
  h.model = model;
  h.numDims = numDims_;
  h.timeBase = writerTimeBase_;
  // A negative max-min path is written as path 0.
  h.maxMinPath = maxMinPath_ < 0 ? 0 : maxMinPath_;
  h.totalFiles = totalFiles_;
  h.totalFrames = totalFrames_;
  h.lastFrameWritten = lastFrameWritten_;
  h.scalarFill = scalarFill_;
  h.recordLock = recordLock_;
  // The frame tables as the scheme holds them (a new scheme has none).
  const std::size_t frames = totalFrames_ > 0 ? static_cast<std::size_t>(totalFrames_) : 0;
  // A 16-bit copy of the internal frame numbers; h points into it, so it must outlive the
  // InitializeScheme call below.
  const std::vector<int16_t> internal16(internalPerFrame_.begin(), internalPerFrame_.end());
  const std::vector<int>* points[3] = {&xPoints_, &yPoints_, &zPoints_};
  for (int a = 0; a < 3; ++a)
    if (points[a]->size() >= frames) h.points[a] = points[a]->data();
  if (timePerFrame_.size() >= frames) h.timeStamps = timePerFrame_.data();
  if (filePerFrame_.size() >= frames) h.fileNumbers = filePerFrame_.data();
  if (internal16.size() >= frames) h.internalFrames = internal16.data();
  // The path table is measured against totalFiles_, not totalFrames_: a scheme made by
  // CreateKindBase has one path entry for its one file.
  if (pathPerFile_.size() >= static_cast<std::size_t>(totalFiles_ > 0 ? totalFiles_ : 0))
    h.pathIds = pathPerFile_.data();
  // InitializeScheme gives the header's id in the data-set file, or a negative value on refusal.
  const int header = dataSet_->InitializeScheme(h);
  if (header < 0) return InvalidateScheme();
  headerId_ = header;
  // Ids not looked up for want of memory would send the frame tables'
  // writes to the file's global attributes.
  const int before = err_.Is_Err();
  // Renumber catches its own exceptions, so a refusal inside it is visible only as a new entry in
  // err_ since before.
  Renumber(schemeNumber_, header, headerName_, dataSetFileId_);
  if (err_.RefusalSince(before)) return InvalidateScheme();
  // EndDefine and MoveFile write into the path table through pathidListId_; the update record is
  // checked separately only to give its own text.
  if (pathidListId_ < 0) {
    InvalidateScheme();
    return ErrorHandler("Unable to Define Scheme Header", kSource, __LINE__, 1);
  }
  if (updateRecordId_ < 0) {
    InvalidateScheme();
    return ErrorHandler("Unable to Read Scheme Header", kSource, __LINE__, 1);
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::Define() try {
  // Order matters: an existing define mode returns at once, before the frame and mode checks, and
  // file 0 is opened if needed before the frame count or the open mode can refuse.
  if (cutOff_) return RefuseCutOff();
  if (defineState_) return 1;
  if (firstDataFileId_ < 0 && OpenFile(0) < 0) return -1;
  if (totalFrames_ > 0)
    return ErrorHandler("Definitions may not be changed after first frame", kSource, __LINE__, 44);
  if (openMode_ != 1) return WriteModeError(kSource, __LINE__);
  // The store for deferred writes (AddWriteVar) lives from here until EndDefine succeeds.
  definition_ = std::make_unique<MESchemeDefinition_c>(this);
  {
    // A file just made by MECreate is in define mode already.
    MEQuietNetCDF_c quiet;
    // Its result is not checked, as the file may already be in define mode.
    MEDefineToggle(1, firstDataFileId_);
  }
  // defineState_ is set before SetTimeBase so the time base goes to the base file in define mode;
  // should SetTimeBase fail, the scheme stays in define mode with definition_ kept.
  defineState_ = 1;
  if (SetTimeBase(0.0) < 0) return -1;
  // New definitions and deferred writes go to the base data file.
  currentWriteFile_ = firstDataFileId_;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__, "Alloc Failed", 44);
}

int MEScheme::AddWriteVar(int varIndex, const void* bytes, int size) try {
  // A null buffer passes only with a size of 0, and then only for a variable whose queued write
  // needs no bytes.
  if (!bytes && size > 0) return ErrorHandler(MEMessageText[28], "mscheme", __LINE__, 28);
  // definition_ exists only between Define and a successful EndDefine.
  if (!definition_) return ErrorHandler("Alloc Failed", "mscheme", __LINE__, 44);
  // The write is made at the end of the definitions from these bytes alone:
  // too few would be read past, and would hold the definitions open.
  const long needed = QueuedWriteBytes(varIndex);
  // A negative need means QueuedWriteBytes could not size the write. DefineSubstance and VEDEFN
  // pass the two bytes of one short value.
  if (needed < 0 || size < needed)
    return ErrorHandler(Format("Var %d needs %ld bytes of values, %d given", varIndex, needed, size).c_str(),
                        "mscheme", __LINE__, 28);
  return definition_->AddWriteVar(varIndex, bytes, size);
} catch (...) {
  return MERefuse(*this, "mscheme", __LINE__, "Alloc Failed", 44);
}

int MEScheme::EndDefine() try {
  if (cutOff_) return RefuseCutOff();
  if (!defineState_)
    return ErrorHandler("Cannot EndDefine without being in Define Mode", kSource, __LINE__, 7);
  // Definitions end whole or not at all: a step that fails leaves the
  // scheme, and its base data file, in define mode, for the definitions to
  // be added to or ended again (none of the steps minds being taken twice).
  struct DefineModeBack_c {
    MEScheme& scheme;
    bool left = false;
    bool ended = false;
    // Runs on every return or exception after define mode was left: unless the definitions ended,
    // the scheme and its base file both go back into define mode, so defineState_ and the file
    // agree.
    ~DefineModeBack_c() {
      if (!left || ended) return;
      scheme.defineState_ = 1;
      // Holds back netCDF reports while define mode is entered again, as this may run while a
      // failure is already being returned.
      SuppressOptions_c quiet(&ncopts, &ncerr);
      MEDefineToggle(1, scheme.firstDataFileId_);
    }
  } back{*this};
  {
    // The data-set lock covers every write to the data-set file and both flushes, and is released
    // at the end of this block, before the max-min file is made.
    MEDataSetLock_c lock(dataSet_);
    if (!lock.Held()) return -1;
    // Leaving define mode comes first: the deferred writes and WriteDefinitions write values,
    // which netCDF accepts only outside define mode.
    if (MEDefineToggle(0, firstDataFileId_) < 0) return ErrorHandler("Write Err", kSource, __LINE__, 1);
    // From here on any way out puts the file back into define mode through back.
    back.left = true;
    if (definition_ && definition_->WriteAll() < 0) return -1;
    if (WriteDefinitions() < 0) return -1;
    // A floating scheme has no header, so the path table, the name lists and the data-set flush
    // are skipped.
    if (!IsFloating()) {
      const int ds = dataSetFileId_;
      // Each file's path number is written as one element at index f of the header's path table;
      // the loop stops at the shorter of totalFiles_ and pathPerFile_.
      for (int f = 0; f < totalFiles_ && f < static_cast<int>(pathPerFile_.size()); ++f) {
        const long index = f;
        if (MEWriteVariable1(ds, pathidListId_, &index, &pathPerFile_[static_cast<std::size_t>(f)]) < 0)
          return UnableToUpdate();
      }
      // Its failure is an entry in the data set's error list; the
      // definitions themselves stand.
      if (dataSet_ && dataSet_->GetVersion() < 6) WriteOutVariableLists(dataSet_, schemeNumber_);
      if (MEFileFlush(ds) < 0) return UnableToUpdate();
    }
    if (MEFileFlush(firstDataFileId_) < 0)
      return ErrorHandler("Unable to Sync Definitions to Disk", kSource, __LINE__, 1);
  }
  // The max-min records are made out of define mode.
  defineState_ = 0;
  // A state of 0 is moved to 4, and only state 4 with no open max-min file makes one; any other
  // state leaves the max-min records alone.
  if (maxMinState_ == 0) maxMinState_ = 4;
  // A failure here leaves back.ended false, so the scheme returns to define mode with its
  // definitions and deferred writes kept for another EndDefine.
  if (maxMinState_ == 4 && maxMinFileId_ < 0 && MakeMaxMinFile() < 0) return -1;
  back.ended = true;
  // The deferred writes were made by WriteAll above; the store is dropped only once everything
  // succeeded.
  definition_.reset();
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::MECreate(const char* path, const char* creator, const char* title, const char* dataClass,
                       const char* schemeType) try {
  const int id = MECreateFile(path, MEModeClobber);
  if (id < 0) return -1;
  // The new file is closed again on every way out but success.
  MEFileCloser_c closer(id);
  // The counts come from the first frame's point tables, or 1 when a table is empty; axes beyond
  // numDims_ keep the counts they had.
  currentCount_[0] = xPoints_.empty() ? 1 : xPoints_[0];
  if (numDims_ >= 2) currentCount_[1] = yPoints_.empty() ? 1 : yPoints_[0];
  if (numDims_ >= 3) currentCount_[2] = zPoints_.empty() ? 1 : zPoints_[0];
  // dims_ is rebuilt in file order, the frame dimension first and then one per axis, so indices 1
  // to numDims_ are the axes and MEVarDefn looks for value-length dimensions after them.
  dims_.Clear();
  // The frame number is the unlimited dimension, so each frame is one more record along it.
  const int frame = MEDimensionDefine(id, "FrameNumber", NC_UNLIMITED);
  // A file without every dimension, variable and attribute is no scheme's
  // file: it is closed again, and the creation fails.
  bool made = frame >= 0;
  try {
    // Add is called even after a failed define; made then ends the creation below.
    dims_.frameDim = dims_.Add("FrameNumber", 0, frame);
    // A 1-D scheme has one dimension named NumberofPoints; 2-D and 3-D schemes get one named
    // dimension per axis.
    if (numDims_ == 1) {
      const int d = MEDimensionDefine(id, "NumberofPoints", currentCount_[0]);
      made = made && d >= 0;
      dims_.xDim = dims_.Add("NumberofPoints", currentCount_[0], d);
    } else {
      static const char* const names[3] = {"NumberXPoints", "NumberYPoints", "NumberZPoints"};
      int* slots[3] = {&dims_.xDim, &dims_.yDim, &dims_.zDim};
      for (int a = 0; a < numDims_ && a < 3; ++a) {
        const int d = MEDimensionDefine(id, names[a], currentCount_[a]);
        made = made && d >= 0;
        *slots[a] = dims_.Add(names[a], currentCount_[a], d);
      }
    }
  } catch (...) {
    // An allocation failure in dims_.Add ends as a refusal here; the closer still closes the file.
    return MERefuse(*this, kSourceToc, 76, "Unable to allocate a record-structure", 44);
  }
  if (!made) return -1;
  // Time is a double over the frame dimension alone.
  timeVar_ = MEVariableDefine(id, "Time", NC_DOUBLE, 1, &frame);
  // The same value goes into XBase, YBase and ZBase until SetBase or SetCartesianAnchor writes
  // others.
  const double doubleFill = 9.9692099683868690e+36;
  // The writes short-circuit: the first that fails returns -1 and the closer closes the file. A
  // negative version_ is written as 1005.
  if (timeVar_ < 0 || MEPutText(id, timeVar_, "TimeBase", GetNCTimeUU("seconds", 0.0), 101) < 0 ||
      MEPutNumber<int16_t>(id, timeVar_, "TimeVarFlag", NC_SHORT, 1) < 0 ||
      MEPutNumber<int16_t>(id, timeVar_, "PointVarFlag", NC_SHORT, 0) < 0 ||
      MEPutText(id, NC_GLOBAL, "title", title ? title : "") < 0 ||
      MEPutText(id, NC_GLOBAL, "Creator", creator ? creator : "") < 0 ||
      MEPutText(id, NC_GLOBAL, "DataClass", dataClass ? dataClass : "") < 0 ||
      MEPutText(id, NC_GLOBAL, "SchemeType", schemeType ? schemeType : typeText_.c_str()) < 0 ||
      MEPutNumber<int16_t>(id, NC_GLOBAL, "SCHEME", NC_SHORT, version_ < 0 ? int16_t(1005) : version_) < 0 ||
      MEPutNumber<int32_t>(id, NC_GLOBAL, "FramesAvailable", NC_INT, 0) < 0 ||
      MEPutNumber<int32_t>(id, NC_GLOBAL, "TotalFiles", NC_INT, 1) < 0 ||
      MEPutNumber<double>(id, NC_GLOBAL, "LastUpdateTime", NC_DOUBLE, MENow()) < 0 ||
      MEPutNumber<int16_t>(id, NC_GLOBAL, "ModelRunning", NC_SHORT, modelRunning_) < 0 ||
      MEPutNumber<int32_t>(id, NC_GLOBAL, "VarListFlags", NC_INT, 1) < 0 ||
      MEPutText(id, NC_GLOBAL, "CoordSystem", "Default", 3) < 0 ||
      MEPutText(id, NC_GLOBAL, "CoordUnits", "Default", 3) < 0 ||
      MEPutNumber<int16_t>(id, NC_GLOBAL, "TimeVarLocFlag", NC_SHORT, -32767) < 0 ||
      MEPutNumber<double>(id, NC_GLOBAL, "XBase", NC_DOUBLE, doubleFill) < 0 ||
      MEPutNumber<double>(id, NC_GLOBAL, "YBase", NC_DOUBLE, doubleFill) < 0 ||
      MEPutNumber<double>(id, NC_GLOBAL, "ZBase", NC_DOUBLE, doubleFill) < 0 ||
      MEPutNumber<float>(id, NC_GLOBAL, "ScalarFill", NC_FLOAT, MEFloatFill) < 0)
    return -1;
  // netCDF's global error number is reset before the file is handed over.
  ncerr = 0;
  // Release gives up the closer's hold so the file stays open; its result is returned as the new
  // id, which CreateKindBase keeps as the first data file.
  return closer.Release();
} catch (...) {
  return MERefuse(*this, kSourceToc, __LINE__);
}

namespace {

// Room for one more element, had before anything a definition changes.
template <typename T> void RoomForOneMore(std::vector<T>& v) {
  // A full vector gets capacity for twice its size plus one, e.g. size 3 with capacity 3 becomes
  // capacity 7; the next push_back then cannot reallocate, so it cannot throw after a file has
  // changed.
  if (v.size() == v.capacity()) v.reserve(2 * v.size() + 1);
}

// A variable a definition puts into the base data file: named among those
// left without a record unless the definition goes through, so that the
// next definition of it takes it over instead of being refused by netCDF.
// Made before the file is touched: the name and its place are had then.
class DefinedVariable_c {
public:
  // The room is reserved at construction so that the destructor's push_back cannot allocate.
  DefinedVariable_c(std::vector<std::string>& left, const std::string& name) : left_(left), name_(name) {
    RoomForOneMore(left_);
  }
  DefinedVariable_c(const DefinedVariable_c&) = delete;
  DefinedVariable_c& operator=(const DefinedVariable_c&) = delete;
  ~DefinedVariable_c() {
    // Only a variable the file now holds, whose definition did not complete and whose name is not
    // listed yet, is added; the check keeps this destructor from listing a name twice.
    if (defined_ && !done_ && !LeftBefore()) left_.push_back(std::move(name_));
  }
  bool LeftBefore() const { return std::find(left_.begin(), left_.end(), name_) != left_.end(); }
  // Defines it, or takes over what a failed definition left.
  int Define(int file, int type, int ndims, const int* dims) {
    // A name left by a failed definition is taken over with MEVariableDefineOrTake instead of
    // being defined anew.
    const int id = LeftBefore() ? MEVariableDefineOrTake(file, name_.c_str(), type, ndims, dims)
                                : MEVariableDefine(file, name_.c_str(), type, ndims, dims);
    // defined_ records only that the file has the variable; Done decides whether the name stays
    // listed.
    defined_ = id >= 0;
    return id;
  }
  void Done() {
    done_ = true;
    // Every copy of the name is removed from the list.
    left_.erase(std::remove(left_.begin(), left_.end(), name_), left_.end());
  }

private:
  std::vector<std::string>& left_;
  std::string name_;
  bool defined_ = false;
  bool done_ = false;
};

// Writes a text attribute from its field, made beforehand (MEFixedField).
int PutField(int file, int var, const char* name, const std::string& field) {
  // The attribute's length is the field's size, so the file holds exactly what MEFixedField made.
  return MEWriteAttribute(file, var, name, NC_CHAR, static_cast<int>(field.size()), field.data());
}

} // namespace

int MEScheme::MEVarDefn(int fileId, const char* name, const char* longName, int type, int valuesPerPoint,
                        int timeVar, int pointFlag, uint32_t classFlags) try {
  // The point flag stands for all three axes, with no units, comment, fill or extra dimension.
  return MEVarDefn(fileId, name, longName, type, valuesPerPoint, timeVar, pointFlag, pointFlag, pointFlag,
                   nullptr, nullptr, classFlags, 0, nullptr);
} catch (...) {
  return MERefuse(*this, kSourceToc, __LINE__);
}

int MEScheme::MEVarDefn(int fileId, const char* name, const char* longName, int type, int valuesPerPoint,
                        int timeVar, int xFlag, int yFlag, int zFlag, const char* units, const char* comment,
                        uint32_t classFlags, int extraDim, const void* fill) try {
  // Checks come in order: vectors are refused, then the data set's variable limit, then a name
  // already among the records; a null record slot returns -1 with no report.
  const std::string varName = name ? name : "";
  if (classFlags & MEClassVector)
    return ErrorHandler("Vectors are derived variables and may not be defined here", kSourceToc, 244, 44);
  // A limit of 0 or less from the data set means no limit is checked here.
  if (dataSet_ && !IsFloating() && dataSet_->GetMaxVariables() > 0 &&
      static_cast<int>(vars_.size()) >= dataSet_->GetMaxVariables())
    return ErrorHandler(Format("MxVars per scheme: %d", dataSet_->GetMaxVariables()).c_str(), kSourceToc, 250,
                        32);
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    if (!vars_[i]) return -1;
    if (vars_[i]->name == varName)
      return ErrorHandler(
          Format("Var: %s already defined with VarID %d", varName.c_str(), static_cast<int>(i)).c_str(),
          kSourceToc, 261, 44);
  }
  // Dimensions are listed slowest first: frame, extra dimension, Z, Y, X, and last the
  // values-per-point length.
  std::vector<int> dimNumbers;
  if (timeVar) dimNumbers.push_back(dims_.frameDim);
  if (extraDim > 0) dimNumbers.push_back(extraDim);
  if (zFlag && numDims_ == 3) dimNumbers.push_back(dims_.zDim);
  if (yFlag && numDims_ >= 2) dimNumbers.push_back(dims_.yDim);
  if (xFlag) dimNumbers.push_back(dims_.xDim);
  // Values per point below 1 count as 1, which adds no dimension.
  if (valuesPerPoint < 1) valuesPerPoint = 1;
  if (valuesPerPoint > 1) {
    int found = -1;
    // Only dimensions after the frame and the axes are searched, and the first of the wanted
    // length is reused, so two variables with 3 values per point share one dimension.
    for (int d = numDims_ + 1; d < dims_.NumDimensions(); ++d) {
      if (dims_.GetLength(d, 0) == valuesPerPoint) {
        found = d;
        break;
      }
    }
    if (found < 0) {
      // Under the scheme's lock, so that two writers cannot both define it.
      MEFileLock lock(dataSet_, this, 1);
      if (TakeSchemeLock(lock) < 0) return -1;
      // The new dimension is named after the variable, e.g. "Wind-len". Outside define mode the
      // file is put into define mode around the definition and taken out again.
      const std::string lenName = varName + "-len";
      const bool bracket = !defineState_;
      if (bracket) MEDefineToggle(1, fileId);
      const int ncid = MEDimensionDefine(fileId, lenName.c_str(), valuesPerPoint);
      if (bracket) MEDefineToggle(0, fileId);
      if (ncid >= 0) found = dims_.Add(lenName, valuesPerPoint, ncid);
      // A refused definition and a failed Add are reported alike.
      if (ncid < 0 || found < 0) return ErrorHandler("Dimension Define Error", kSourceToc, 218, 1);
    }
    dimNumbers.push_back(found);
  }
  // A record holds five dimensions and the index box four slots.
  if (dimNumbers.size() > static_cast<std::size_t>(MEMaxVarDims))
    return ErrorHandler(Format("Unable to Define %s - netCDF error", varName.c_str()).c_str(), kSourceToc,
                        353, 1);
  // slots gives each dimension's place among the record's index slots; -1 marks unused entries.
  int slots[MEMaxVarDims] = {-1, -1, -1, -1, -1};
  int ncDims[MEMaxVarDims] = {-1, -1, -1, -1, -1};
  bool axes[3] = {false, false, false};
  bool time = false;
  int nonFrame = 0;
  // For a time-varying 2-D variable with 3 values per point the dimensions frame, Y, X, len get
  // slots 0, 2, 1, 3: a non-axis dimension takes 1 plus the non-frame dimensions before it. A slot
  // above 4 is refused.
  for (std::size_t i = 0; i < dimNumbers.size(); ++i) {
    const int d = dimNumbers[i];
    ncDims[i] = dims_.GetFileDimID(d, 0);
    if (d == dims_.frameDim) {
      slots[i] = 0;
      time = true;
      continue;
    }
    if (d == dims_.xDim) {
      slots[i] = 1;
      axes[0] = true;
    } else if (d == dims_.yDim) {
      slots[i] = 2;
      axes[1] = true;
    } else if (d == dims_.zDim) {
      slots[i] = 3;
      axes[2] = true;
    } else
      slots[i] = 1 + nonFrame;
    ++nonFrame;
    if (slots[i] > 4)
      return ErrorHandler(Format("Unable to Define %s - netCDF error", varName.c_str()).c_str(), kSourceToc,
                          353, 1);
  }
  // The class bits come from the dimensions, not from the flags passed: a frame dimension makes
  // the variable time-varying, and all of the scheme's axes make it a point variable.
  if (time) classFlags |= MEClassTime;
  const bool point = numDims_ >= 1 && axes[0] && (numDims_ < 2 || axes[1]) && (numDims_ < 3 || axes[2]);
  if (point) classFlags |= MEClassPoint;
  // A scalar gets max-min ranges only when it is time-varying; any other variable gets exactly one
  // of the four time and point classes.
  if (classFlags & MEClassScalar) {
    if (time) classFlags |= MEClassMaxMin;
    classFlags |= MEClassEveryScalar;
  } else {
    classFlags |= time ? (point ? MEClassGeneric : MEClassClock) : (point ? MEClassPointAtt : MEClassGlobal);
  }
  // What a definition can be refused for is had before the file is touched:
  // the record, its place among the variables and the attributes' texts.
  std::unique_ptr<MEVar_c> record = MEMakeVarRecord(classFlags, type);
  if (!record) return ErrorHandler("A call to allocate memory has failed", kSourceToc, 427, 44);
  record->name = varName;
  // The index is the record's place once pushed below, and the value returned.
  record->varIndex = static_cast<int>(vars_.size());
  record->classFlags = classFlags;
  record->ncType = type;
  record->scheme = this;
  // -1 until a max-min record is made for the variable.
  record->maxRecordId = record->minRecordId = -1;
  record->numDims = static_cast<int16_t>(dimNumbers.size());
  for (std::size_t i = 0; i < dimNumbers.size(); ++i) {
    record->dimIds[i] = ncDims[i];
    record->slots[i] = slots[i];
  }
  if (fill) record->SetFillValue(fill);
  // So that the push_back below cannot throw once the file holds the variable.
  RoomForOneMore(vars_);
  // Missing or empty texts are written as "NULL" and a missing long name as the variable's name;
  // units are 31 wide, comment and long name 257.
  const std::string unitsField = MEFixedField((units && units[0]) ? units : "NULL", 31);
  const std::string commentField = MEFixedField((comment && comment[0]) ? comment : "NULL", 257);
  const std::string longField = MEFixedField((longName && longName[0]) ? longName : varName, 257);
  // Built before the file is touched, so every later way out lists the name if the file keeps a
  // variable without a record.
  DefinedVariable_c variable(unrecordedVars_, varName);
  // In define mode -1 is passed, as no bracket is wanted there.
  const bool bracket = !defineState_;
  // Scoped: what fails inside for want of memory still leaves define mode.
  DefineObject_c define(bracket ? fileId : -1);
  const int varid = variable.Define(fileId, type, static_cast<int>(dimNumbers.size()), ncDims);
  if (varid < 0) {
    // Define mode is ended before the report, so the file leaves the failed definition as it was
    // outside define mode.
    define.End();
    return ErrorHandler(Format("Unable to Define %s - netCDF error", varName.c_str()).c_str(), kSourceToc,
                        353, 1);
  }
  {
    // The results of these writes are not checked; the long name and the flags below are. A given
    // fill is written in the variable's own type, and a float scalar without one gets plus
    // infinity.
    MEQuietNetCDF_c quiet;
    PutField(fileId, varid, "units", unitsField);
    PutField(fileId, varid, "Comment", commentField);
    if (fill) {
      MEWriteAttribute(fileId, varid, "_FillValue", type, 1, fill);
    } else if ((classFlags & MEClassScalar) && type == NC_FLOAT) {
      const float inf = PlusInf();
      MEWriteAttribute(fileId, varid, "_FillValue", NC_FLOAT, 1, &inf);
    }
  }
  // MaxMinFlag, TimeVarFlag and PointVarFlag are 0 or 1 as derived above, and DeDORVarType holds
  // all the class bits.
  if (PutField(fileId, varid, "long_name", longField) < 0 ||
      MEPutNumber<int16_t>(fileId, varid, "MaxMinFlag", NC_SHORT, (classFlags & MEClassMaxMin) ? 1 : 0) < 0 ||
      MEPutNumber<int16_t>(fileId, varid, "TimeVarFlag", NC_SHORT, time ? 1 : 0) < 0 ||
      MEPutNumber<int16_t>(fileId, varid, "PointVarFlag", NC_SHORT, point ? 1 : 0) < 0 ||
      MEPutNumber<int32_t>(fileId, varid, "DeDORVarType", NC_INT, static_cast<int32_t>(classFlags)) < 0) {
    define.End();
    return ErrorHandler("Write failed", kSourceToc, 390, 1);
  }
  // Define mode ends here on success as well, before the record joins vars_.
  define.End();
  record->ncVarId = varid;
  const int index = record->varIndex;
  MEVar_c* kept = record.get();
  vars_.push_back(std::move(record));
  // A scalar defined after the max-min file exists gets its max-min record at once. Its position
  // is its place in scalarList_, into which the caller pushed it before this call; X-Loc, Y-Loc
  // and Z-Loc take -3, -2 and -1 instead.
  if (kept->Is(MEClassScalar) && maxMinFileId_ >= 0) {
    static const char* const locNames[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
    int position = static_cast<int>(scalarList_.size()) - 1;
    int location = -1;
    for (int a = 0; a < 3; ++a)
      if (varName == locNames[a]) location = a;
    // e.g. "Y-Loc" has location 1 and so position -2.
    if (location >= 0) position = location - 3;
    // The previous location index is kept so that a failed max-min record can put it back.
    const int keptLocation = location >= 0 ? locationVar_[location] : -1;
    if (location >= 0) locationVar_[location] = index;
    if (CreateMaxMinRecord(8, position, 0) < 0) {
      // Not defined after all: made again, the definition takes over what
      // the files hold of it.
      vars_.pop_back();
      if (location >= 0) locationVar_[location] = keptLocation;
      return -1;
    }
  }
  // Done comes only here: the file's variable now has a record, so its name leaves the unrecorded
  // list.
  variable.Done();
  return index;
} catch (...) {
  return MERefuse(*this, kSourceToc, __LINE__);
}

int MEScheme::DefineScalar(const char* name, const char* longName, const char* units, const char* comment,
                           int timeVar) try {
  if (Define() < 0) return -1;
  // Pushed before the definition so that MEVarDefn finds the scalar's place in scalarList_; taken
  // back when the definition fails.
  scalarList_.push_back(static_cast<int>(vars_.size()));
  // A scalar is a float over every axis with scalarFill_ as its fill.
  const int index = MEVarDefn(firstDataFileId_, name, longName, NC_FLOAT, 1, timeVar, 1, 1, 1, units, comment,
                              MEClassScalar, 0, &scalarFill_);
  if (index < 0) scalarList_.pop_back();
  return index;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::DefineVector(const char* name, const char* longName, const char* x, const char* y,
                           const char* z) try {
  if (Define() < 0) return -1;
  // Pushed first for the same reason as in DefineScalar: VEDEFN takes the vector's max-min
  // position from vectorList_.
  vectorList_.push_back(static_cast<int>(vars_.size()));
  const int index = VEDEFN(firstDataFileId_, name, longName, x, y, z);
  if (index < 0) vectorList_.pop_back();
  return index;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::DefineVector(const char* name, const char* longName, int x, int y, int z) try {
  const int n = static_cast<int>(vars_.size());
  // Components are given by index; index 0 and indices past the last record are refused for X and
  // Y, while a Z out of range becomes "NULL", which ChangeVector also reads as no Z component.
  if (x <= 0 || x >= n || y <= 0 || y >= n)
    return ErrorHandler("Min 2 Components for Vector", kSource, __LINE__, 7);
  const std::string zName = (z > 0 && z < n) ? vars_[static_cast<std::size_t>(z)]->name : std::string("NULL");
  const std::string xName = vars_[static_cast<std::size_t>(x)]->name;
  const std::string yName = vars_[static_cast<std::size_t>(y)]->name;
  // The names are copied first; the name overload does the definition.
  return DefineVector(name, longName, xName.c_str(), yName.c_str(), zName.c_str());
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::VEDEFN(int fileId, const char* name, const char* longName, const char* x, const char* y,
                     const char* z) try {
  // X and Y are required, and a null Z is written as "NULL".
  if (!x || !y) return ErrorHandler("Parameter NULL", kSourceVector, __LINE__, 44);
  const std::string zName = z ? z : "NULL";
  // A missing long name becomes the name, and a missing or empty name becomes the long name.
  const std::string ln = (longName && longName[0]) ? longName : (name ? name : "");
  std::string varName = (name && name[0]) ? name : ln;
  if (!IsFloating() && dataSet_ && static_cast<int>(vars_.size()) >= dataSet_->GetMaxVariables())
    return ErrorHandler(Format("MxVars per scheme: %d", dataSet_->GetMaxVariables()).c_str(), kSourceVector,
                        __LINE__, 32);
  // e.g. version_ 1005 counts as 5, so a name gains "ve-"; from version 6 on the name stays as
  // given. A name that already starts with "ve-" is not prefixed twice.
  const int effective = version_ > 100 ? version_ % 100 : version_;
  if (effective < 6 && varName.compare(0, 3, "ve-") != 0) varName = "ve-" + varName;
  for (auto& v : vars_)
    if (v && v->name == varName)
      return ErrorHandler(Format("Var: %s already defined in scheme.", varName.c_str()).c_str(), kSource,
                          __LINE__, 44);
  // What a definition can be refused for is had before the file is touched:
  // the record, its place among the variables and the attributes' texts.
  auto record = std::make_unique<MEVector_c>();
  // Fill and valid maximum are MEFloatFill, and the valid minimum is its negation.
  const float fillValue = MEFloatFill;
  const float low = -MEFloatFill;
  record->SetFillValue(&fillValue);
  record->SetValidMax(&fillValue);
  record->SetValidMin(&low);
  // The file's DeDORVarType holds these bits, while the record also carries MEClassTime.
  const uint32_t classFlags = MEClassVector | MEClassEveryScalar | MEClassPoint | MEClassMaxMin;
  record->name = varName;
  record->classFlags = classFlags | MEClassTime;
  // A vector is a short variable without dimensions whose attributes name its components.
  record->ncType = NC_SHORT;
  record->scheme = this;
  record->numDims = 0;
  record->maxRecordId = record->minRecordId = -1;
  record->varIndex = static_cast<int>(vars_.size());
  RoomForOneMore(vars_);
  const std::string fields[4] = {MEFixedField(ln, 257), MEFixedField(x, 257), MEFixedField(y, 257),
                                 MEFixedField(zName, 257)};
  static const char* const attributes[4] = {"long_name", "Xcomp", "Ycomp", "Zcomp"};
  DefinedVariable_c variable(unrecordedVars_, varName);
  // The scheme's lock is taken before the file changes and held to the end, over the max-min
  // record and the queued write.
  MEFileLock lock(dataSet_, this, 1);
  if (TakeSchemeLock(lock) < 0) return -1;
  const bool bracket = !defineState_;
  // Scoped: what fails inside for want of memory still leaves define mode.
  DefineObject_c define(bracket ? fileId : -1);
  // No dimensions: the variable is a single short value.
  const int varid = variable.Define(fileId, NC_SHORT, 0, nullptr);
  bool written = varid >= 0;
  // Writing stops at the first attribute that fails.
  for (int i = 0; i < 4 && written; ++i) written = PutField(fileId, varid, attributes[i], fields[i]) >= 0;
  if (!written) {
    define.End();
    return ErrorHandler(Format("Unable to Initialize Vector %s", varName.c_str()).c_str(), kSourceVector,
                        __LINE__, 1);
  }
  // Its result is not checked.
  MEPutNumber<int32_t>(fileId, varid, "DeDORVarType", NC_INT, static_cast<int32_t>(classFlags));
  define.End();
  record->ncVarId = varid;
  const int index = record->varIndex;
  MEVar_c* kept = record.get();
  vars_.push_back(std::move(record));
  // Until the definition has gone through, a way out takes the record back,
  // so that the definition can be made again; the value queued for the
  // variable comes last, as nothing then takes it back.
  struct Unkept_c {
    std::vector<std::unique_ptr<MEVar_c>>& vars;
    bool kept = false;
    ~Unkept_c() {
      // The record pushed above is the last one, so pop_back takes it back.
      if (!kept) vars.pop_back();
    }
  } unkept{vars_};
  if (maxMinFileId_ >= 0) {
    // The position is the vector's place in vectorList_, pushed by DefineVector before this call.
    const int position = static_cast<int>(vectorList_.size()) - 1;
    if (CreateMaxMinRecord(16, position) < 0) return -1;
    ReadMaxMinIDs(kept);
  }
  FindVectorComponents(kept);
  const int16_t zero = 0;
  // AddWriteVar needs definition_, that is the define mode DefineVector entered; the single short
  // queued is 0.
  if (AddWriteVar(index, &zero, sizeof zero) < 0) return -1;
  unkept.kept = true;
  variable.Done();
  return index;
} catch (...) {
  return MERefuse(*this, kSourceVector, __LINE__, MEMessageText[34], 44);
}

int MEScheme::DefineVariable(const char* name, const char* longName, int type, int valuesPerPoint,
                             int timeVar, int pointFlag) try {
  // Flags of 0 or 1 pick one of the four classes; any other pair leaves cls 0, and MEVarDefn then
  // derives the class from the dimensions alone.
  uint32_t cls = 0;
  if (timeVar == 0 && pointFlag == 0)
    cls = MEClassGlobal;
  else if (timeVar == 1 && pointFlag == 0)
    cls = MEClassClock;
  else if (timeVar == 0 && pointFlag == 1)
    cls = MEClassPointAtt;
  else if (timeVar == 1 && pointFlag == 1)
    cls = MEClassGeneric;
  return DefineVariable(name, longName, type, valuesPerPoint, timeVar, pointFlag, cls);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::DefineVariable(const char* name, const char* longName, int type, int valuesPerPoint,
                             int timeVar, int pointFlag, uint32_t classFlags) try {
  if (Define() < 0) return -1;
  // Bit 0 of reportSwitch_ is cleared only for this lookup of a name expected to be absent, and is
  // put back at once.
  const int kept = reportSwitch_;
  reportSwitch_ &= ~1;
  const int existing = GetVarID(name, -1);
  reportSwitch_ = kept;
  if (existing >= 0)
    return ErrorHandler(Format("Var: %s already defined in scheme.", name ? name : "").c_str(), kSource,
                        __LINE__, 44);
  static const uint32_t carried[] = {MEClassSubstance, MEClassSource,        MEClassId,
                                     MEClassSourceLoc, MEClassMaskCondition, MEClassMaskVar};
  // A class equal to exactly one of these also gets its time and point class, e.g.
  // MEClassSubstance with timeVar 0 and pointFlag 0 becomes MEClassSubstance | MEClassGlobal;
  // combined flags pass unchanged.
  for (uint32_t c : carried) {
    if (classFlags == c) {
      classFlags |= timeVar ? (pointFlag ? MEClassGeneric : MEClassClock)
                            : (pointFlag ? MEClassPointAtt : MEClassGlobal);
      break;
    }
  }
  // A scalar of any type is one of the scheme's scalars, with its ranges, as
  // readers list it.
  const bool scalar = classFlags & MEClassScalar;
  // Pushed before the definition for its position, as in DefineScalar, and popped again on
  // failure.
  if (scalar) scalarList_.push_back(static_cast<int>(vars_.size()));
  const int index = MEVarDefn(firstDataFileId_, name, longName, type, valuesPerPoint, timeVar, pointFlag,
                              pointFlag, pointFlag, nullptr, nullptr, classFlags, 0, nullptr);
  if (index < 0 && scalar) scalarList_.pop_back();
  return index;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::DefineVariable(int extraDim, const char* name, int type, int valuesPerPoint, int timeVar) try {
  if (Define() < 0) return -1;
  const int kept = reportSwitch_;
  reportSwitch_ &= ~1;
  const int existing = GetVarID(name, -1);
  reportSwitch_ = kept;
  if (existing >= 0)
    return ErrorHandler(Format("Var: %s already defined in scheme.", name ? name : "").c_str(), kSource,
                        __LINE__, 44);
  // This overload adds no axes: the variable spans at most the frame, the extra dimension and a
  // values-per-point length, and is classed clock or global.
  return MEVarDefn(firstDataFileId_, name, nullptr, type, valuesPerPoint, timeVar, 0, 0, 0, nullptr, nullptr,
                   0, extraDim, nullptr);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ConfigureSubstances(int timeVar) try {
  // One substance variable per scheme: substanceVar_ keeps its index once set.
  if (substanceVar_ >= 0) return ErrorHandler("Substances already defined", kSource, __LINE__, 23);
  // SubstanceID is a short per point; MEClassId receives its time and point class in
  // DefineVariable.
  const int index = DefineVariable("SubstanceID", nullptr, NC_SHORT, 1, timeVar, 1, MEClassId);
  if (index < 0) return -1;
  substanceVar_ = index;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::DefineSubstance(const char* name, const char* longName, const char* comment,
                              int16_t* number) try {
  if (Define() < 0) return -1;
  if (substanceVar_ < 0) {
    if (number) *number = -1;
    return ErrorHandler("Substance must be configured before defined", kSource, __LINE__, 29);
  }
  // The new substance's number is the count of substances already recorded, so the first gets 0
  // and the third 2.
  int16_t n = 0;
  for (auto& v : vars_)
    if (v && v->Is(MEClassSubstance)) ++n;
  const int index = DefineVariable(name, longName, NC_SHORT, 1, 0, 0, MEClassSubstance);
  if (index < 0) return -1;
  // The number is queued as the variable's one value, written at EndDefine; a failure here leaves
  // the variable defined.
  if (AddWriteVar(index, &n, sizeof n) < 0) return -1;
  // SetComment's result is not checked.
  if (comment) SetComment(name, comment);
  if (number) *number = n;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// ---------------------------------------------------------------------------
// Locations, coordinates, bases, units and texts.

namespace {

// Writes an attribute of a file that may or may not be in define mode: first
// directly, and when that fails (a new or longer attribute), in define mode.
int WriteEither(int id, bool inDefine, const std::function<int()>& write) {
  return MEWriteInDefine(id, inDefine, write) == MEWritten ? 1 : -1;
}

// An attribute as a file holds it, kept to be put back when a later write of
// the same change fails. An attribute that was missing is deleted again; one
// that could not be read whole (implausibly long) is left as it is.
class KeptAttribute_c {
public:
  KeptAttribute_c(int file, int var, const char* name, bool inDefine)
      : file_(file), var_(var), name_(name), inDefine_(inDefine) {
    // The reads are quiet, as the attribute may not exist.
    MEQuietNetCDF_c quiet;
    nc_type type = NC_NAT;
    int length = 0;
    if (MEAttributeInq(file, var, name, &type, &length) < 0) {
      // Only a not-found error marks the attribute absent; any other failure leaves length_ at -1,
      // so Restore does nothing.
      absent_ = MECurrentNcError() == kAttributeNotFound;
      return;
    }
    // An attribute longer than kMaxKeptValues values is not kept.
    if (length < 0 || length > kMaxKeptValues) return;
    // Eight bytes hold a value of any classic type.
    bytes_.assign(static_cast<std::size_t>(length) * 8 + 1, 0);
    if (MEGetAttribute(file, var, name, bytes_.data()) < 0) return;
    // type_ and length_ are set only after a whole read, so a length_ of 0 or more means bytes_
    // holds the value.
    type_ = type;
    length_ = length;
  }
  void Restore() const {
    // An attribute added by the failed change is deleted, and only if it is there now.
    if (absent_) {
      nc_type type = NC_NAT;
      int length = 0;
      if (MEAttributeInq(file_, var_, name_, &type, &length) >= 0)
        MEWriteInDefine(file_, inDefine_, [&] { return MEDeleteAttribute(file_, var_, name_); });
      return;
    }
    // Nothing was kept, so nothing is put back.
    if (length_ < 0) return;
    MEWriteInDefine(file_, inDefine_,
                    [&] { return MEWriteAttribute(file_, var_, name_, type_, length_, bytes_.data()); });
  }

private:
  static constexpr int kMaxKeptValues = 65536;
  static constexpr int kAttributeNotFound = 11; // netCDF's error number
  int file_;
  int var_;
  // Only the pointer is kept, so the name must outlive the object, as the string literals passed
  // here do.
  const char* name_;
  bool inDefine_;
  nc_type type_ = NC_NAT;
  int length_ = -1;
  bool absent_ = false;
  std::vector<unsigned char> bytes_;
};

// What the setters report for a step of their define-mode brackets that
// failed, by file and operation.
const MEStepTexts_c kHeaderSteps = {"Define Failed", "Write Failed", "End Define Failed"};
const MEStepTexts_c kUnitsBaseSteps = {"DefineFailed", "Write Failed", "End Define Failed"};
const MEStepTexts_c kTimeBaseHeaderSteps = {"Enter Define Mode Failed", "Write Failed",
                                            "Exit Define Mode Failed"};
const MEStepTexts_c kTimeBaseBaseSteps = {"Define Mode Failed", "Write Failed", "Exit Define Mode Failed"};

} // namespace

int MEScheme::ConfigureLocations(int timeVar) try {
  if (Define() < 0) return -1;
  // Only 1 sets the time-varying bit; any other non-zero value is reported, and the configuration
  // goes on.
  if (timeVar == 1)
    locationFlags_ |= 1;
  else if (timeVar != 0)
    ErrorHandler("TimeVarFlag", kSource, __LINE__, 7);
  // The flag is 1 only for timeVar 1.
  const int16_t flag = static_cast<int16_t>(timeVar == 1 ? 1 : 0);
  bool failed = false;
  // The header is written as if outside define mode and the base file as if in it, which Define
  // above has made so; the base file is tried only when the header went through.
  if (!IsFloating())
    failed = WriteEither(dataSetFileId_, false, [&] {
               return MEPutNumber<int16_t>(dataSetFileId_, headerId_, "TimeVarLocFlag", NC_SHORT, flag);
             }) < 0;
  failed =
      failed || WriteEither(firstDataFileId_, true, [&] {
                  return MEPutNumber<int16_t>(firstDataFileId_, NC_GLOBAL, "TimeVarLocFlag", NC_SHORT, flag);
                }) < 0;
  // The data-set file is flushed whether or not the writes succeeded.
  if (!IsFloating()) MEFileFlush(dataSetFileId_);
  if (failed) return ErrorHandler("Unable to Configure Locations", 10, 1);
  std::string units[3];
  // The three axes' coordinate units become the location variables' units; without a coordinate
  // system this fails.
  if (GetCoordUnits(0, &units[0], &units[1], &units[2]) < 0)
    return ErrorHandler("Must SetCoordSystem First", kSource, __LINE__, 29);
  static const char* const names[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
  static const char* const longNames[3] = {"X-Loc-Offsets", "Y-Loc-Offsets", "Z-Loc-Offsets"};
  static const char* const comments[3] = {"Float offsets from the scheme's XBase Attribute",
                                          "Float offsets from the scheme's YBase Attribute",
                                          "Float offsets from the scheme's ZBase Attribute"};
  const float fill = MEFloatFill;
  // Each axis is a float scalar with MEFloatFill as fill; a failure stops the loop and leaves
  // earlier axes defined.
  for (int a = 0; a < 3; ++a) {
    locationVar_[a] = MEVarDefn(firstDataFileId_, names[a], longNames[a], NC_FLOAT, 1, timeVar != 0 ? 1 : 0,
                                1, 1, 1, units[a].c_str(), comments[a], MEClassScalar, 0, &fill);
    if (locationVar_[a] < 0) return -1;
  }
  // A floating scheme has no header, so there are no global ranges to start.
  if (IsFloating()) return 1;
  // The global ranges start with the maximum at the negated fill and the minimum at the fill,
  // under the data-set lock and a define-mode bracket on the data-set file.
  MEDataSetLock_c lock(dataSet_);
  if (!lock.Held()) return -1;
  DefineObject_c bracket(dataSetFileId_);
  if (!bracket.Ok()) return ErrorHandler("Define Mode Failed", kSource, __LINE__, 44);
  const float low = -MEFloatFill;
  for (const char* axis : {"X", "Y", "Z"}) {
    if (MEPutNumber<float>(dataSetFileId_, headerId_, (std::string("Global-") + axis + "-Loc-max").c_str(),
                           NC_FLOAT, low) < 0 ||
        MEPutNumber<float>(dataSetFileId_, headerId_, (std::string("Global-") + axis + "-Loc-min").c_str(),
                           NC_FLOAT, fill) < 0)
      return ErrorHandler("Failed to Write Global Location Header", kSource, __LINE__, 44);
  }
  if (bracket.End() < 0) return ErrorHandler("Define Mode End Failed", kSource, __LINE__, 44);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ConfigureLocations(int timeVar, int coordSystem, const char* units) try {
  // The coordinate system comes first and the units only when given, as ConfigureLocations needs
  // the coordinate system's units.
  if (SetCoordSystem(coordSystem) < 0) return -1;
  if (units && SetCoordUnits(units) < 0) return -1;
  return ConfigureLocations(timeVar);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::AddLocationstoScalarList(int flag) try {
  // Bit 0 of VarListFlags decides whether the location variables are listed among the scalars.
  if (firstDataFileId_ < 0 && OpenFile(0) < 0) return -1;
  const bool writable = openMode_ == 1;
  const bool inDefine = defineState_ != 0;
  int32_t listFlags = 0;
  {
    MEQuietNetCDF_c quiet;
    // A file without VarListFlags counts as 0, and a writable scheme writes that 0 first.
    if (MEReadAttribute(firstDataFileId_, NC_GLOBAL, "VarListFlags", listFlags) < 0) {
      listFlags = 0;
      if (writable && WriteEither(firstDataFileId_, inDefine, [&] {
                        return MEPutNumber<int32_t>(firstDataFileId_, NC_GLOBAL, "VarListFlags", NC_INT, 0);
                      }) < 0)
        return ErrorHandler("Write Failed", kSource, __LINE__, 1);
    }
  }
  // e.g. flags 6 with flag 1 become 7; with flag 0 they stay 6.
  listFlags = flag != 0 ? (listFlags | 1) : (listFlags & ~1);
  if (writable) {
    if (WriteEither(firstDataFileId_, inDefine, [&] {
          return MEPutNumber<int32_t>(firstDataFileId_, NC_GLOBAL, "VarListFlags", NC_INT, listFlags);
        }) < 0)
      return ErrorHandler("Write Failed", kSource, __LINE__, 1);
    // The file is flushed only outside define mode.
    if (!inDefine) MEFileFlush(firstDataFileId_);
  }
  // Clearing the bit removes nothing: the list as read anew leaves them out.
  if (listFlags & 1) {
    // Each configured location is appended once; an index already listed is not added again.
    for (int a = 0; a < 3; ++a) {
      const int location = locationVar_[a];
      if (location < 0) continue;
      bool listed = false;
      for (int index : scalarList_) listed = listed || index == location;
      if (!listed) scalarList_.push_back(location);
    }
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::WriteOutVariableLists(MEDataSet* target, int number) try {
  if (!target) return -1;
  if (firstDataFileId_ < 0 && OpenFile(0) < 0) return -1;
  // A file without VarListFlags counts as 1, which lists the locations.
  int32_t listFlags = 1;
  {
    MEQuietNetCDF_c quiet;
    if (MEReadAttribute(firstDataFileId_, NC_GLOBAL, "VarListFlags", listFlags) < 0) listFlags = 1;
  }
  // Each name fills one field of the data set's longest entry plus one byte, so a list of three
  // scalars at width 33 takes 99 bytes.
  const int width = target->GetMaxEntryLength() + 1;
  std::vector<std::string> lists(MEDataSet::MEListKinds);
  int counts[MEDataSet::MEListKinds] = {0, 0, 0, 0, 0, 0, 0};
  try {
    std::string field(static_cast<std::size_t>(width), '\0');
    auto add = [&](int list, const std::string& name) {
      fstr(&field[0], name.c_str(), '\0', width);
      lists[static_cast<std::size_t>(list)] += field;
      ++counts[list];
    };
    for (std::size_t i = 0; i < vars_.size(); ++i) {
      const MEVar_c* v = vars_[i].get();
      const int index = static_cast<int>(i);
      if (!v || index == locationVar_[0] || index == locationVar_[1] || index == locationVar_[2]) continue;
      // The location variables are skipped here and added after the loop, behind the other
      // scalars, when bit 0 allows; a vector is listed without its "ve-" prefix.
      if (v->Is(MEClassScalar))
        add(MEDataSet::MEListScalars, v->name);
      else if (v->Is(MEClassVector))
        add(MEDataSet::MEListVectors, v->name.compare(0, 3, "ve-") == 0 ? v->name.substr(3) : v->name);
      else if (v->Is(MEClassGlobal))
        add(MEDataSet::MEListGlobals, v->name);
      else if (v->Is(MEClassClock))
        add(MEDataSet::MEListClocks, v->name);
      else if (v->Is(MEClassPointAtt))
        add(MEDataSet::MEListPntAtts, v->name);
      else
        add(MEDataSet::MEListGenerics, v->name);
      // A substance is listed twice: once by its class and once among the substances.
      if (v->Is(MEClassSubstance)) add(MEDataSet::MEListSubstances, v->name);
    }
    if (listFlags & 1) {
      static const char* const names[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
      for (int a = 0; a < 3; ++a)
        if (locationVar_[a] >= 0) add(MEDataSet::MEListScalars, names[a]);
    }
  } catch (const std::bad_alloc&) {
    // Only allocation failures while building the lists are reported here; other exceptions reach
    // the outer handler.
    return ErrorHandler("A call to allocate memory has failed", kSource, __LINE__, 44);
  }
  const char* names[MEDataSet::MEListKinds];
  // The pointers stay valid through WriteSchemeVariableLists, as lists outlives the call.
  for (int i = 0; i < MEDataSet::MEListKinds; ++i) names[i] = lists[static_cast<std::size_t>(i)].data();
  return target->WriteSchemeVariableLists(number, counts, names);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ChangeVector(int varIndex, const char* x, const char* y, const char* z) try {
  MEVar_c* record = GetVarRec(varIndex);
  // Both the record's type and its vector class bit are required.
  auto* vector = dynamic_cast<MEVector_c*>(record);
  if (!vector || !vector->Is(MEClassVector))
    return ErrorHandler("Variable is not a vector", kSourceVector, __LINE__, 44);
  if (!x || !y || !x[0] || !y[0])
    return ErrorHandler("Neither X nor Y components may be NULL", kSourceVector, __LINE__, 44);
  // An empty Z or "NULL" means no Z component.
  const bool hasZ = z && z[0] && std::strcmp(z, "NULL") != 0;
  const int savedSwitch = reportSwitch_;
  // Bit 0 of reportSwitch_ is set for these lookups and put back after; they stop at the first
  // name not found, and -1 is returned with no report of this method's own.
  reportSwitch_ |= 1;
  const int ix = GetVarID(x);
  const int iy = ix < 0 ? -1 : GetVarID(y);
  const int iz = (iy < 0 || !hasZ) ? -1 : GetVarID(z);
  reportSwitch_ = savedSwitch;
  if (ix < 0 || iy < 0 || (hasZ && iz < 0)) return -1;
  const std::string zName = hasZ ? z : "NULL";
  if (firstDataFileId_ < 0 && OpenFile(0) < 0) return -1;
  {
    MEQuietNetCDF_c quiet;
    // The component attributes must exist on the vector in the first data file before any file is
    // rewritten; Zcomp is checked only when a Z is given.
    for (const char* att : {"Xcomp", "Ycomp", "Zcomp"}) {
      if (att[0] == 'Z' && !hasZ) continue;
      nc_type type;
      int length = 0;
      if (MEAttributeInq(firstDataFileId_, vector->ncVarId, att, &type, &length) < 0)
        return ErrorHandler("Read Failed", kSourceVector, __LINE__, 44);
    }
  }
  // Texts of the fixed width keep their size, so the rewrite needs define
  // mode only for files whose attributes were written shorter; WriteEither
  // takes define mode exactly then.
  for (int n = 0; n < totalFiles_; ++n) {
    // Each file is opened as needed; only file 0 can be in define mode.
    const int id = OpenFile(n);
    if (id < 0) return -1;
    int varid;
    {
      MEQuietNetCDF_c quiet;
      // The vector is looked up by name in each file.
      varid = MEVariableID(id, vector->name.c_str());
    }
    const bool inDefine = n == 0 && defineState_ != 0;
    if (varid < 0 || WriteEither(id, inDefine, [&] {
                       return (MEPutText(id, varid, "Xcomp", x, 257) < 0 ||
                               MEPutText(id, varid, "Ycomp", y, 257) < 0 ||
                               MEPutText(id, varid, "Zcomp", zName, 257) < 0)
                                  ? -1
                                  : 1;
                     }) < 0)
      return ErrorHandler("Write Failed", kSourceVector, __LINE__, 44);
    if (!inDefine) MEFileFlush(id);
  }
  // The record takes the new component indices only after every file was rewritten.
  vector->xComponent = ix;
  vector->yComponent = iy;
  vector->zComponent = iz;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetCoordSystem(int code) try {
  // The text is looked up before the code is checked; only codes 1, 2 and 4 are accepted.
  const char* text = GetCoordSystemString(code);
  if (code != 1 && code != 2 && code != 4)
    return ErrorHandler(Format("CoordSystem %d", code).c_str(), kSource, __LINE__, 7);
  // coordSystem_ takes the code before either write is made.
  coordSystem_ = code;
  if (!IsFloating()) {
    MEDataSetLock_c lock(dataSet_);
    if (!lock.Held()) return -1;
    // Both files store the text 31 wide.
    if (WriteEither(dataSetFileId_, false,
                    [&] { return MEPutText(dataSetFileId_, headerId_, "CoordSystem", text, 31); }) < 0)
      return ErrorHandler("Write Failed", kSource, __LINE__, 44);
  }
  if (WriteEither(firstDataFileId_, defineState_ != 0,
                  [&] { return MEPutText(firstDataFileId_, NC_GLOBAL, "CoordSystem", text, 31); }) < 0)
    return ErrorHandler("Write Failed", kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetCoordUnits(const char* units) try {
  // A null, empty or blank-led text becomes "meters"; a longer text is cut to 30 characters.
  std::string text = (!units || units[0] == ' ' || !units[0]) ? std::string("meters") : std::string(units);
  if (text.size() > 30) text.resize(30);
  // Known unit names get their codes, and any other text gets 100.
  unitCode_ = text == "meters"       ? 1
              : text == "kilometers" ? 2
              : text == "lightyears" ? 3
              : text == "radians"    ? 5
                                     : 100;
  std::string axes[3] = {text, text, text};
  // Under coordinate system 2, X and Y are in "global degrees" and only Z takes the given unit, so
  // "meters" gives "global degrees", "global degrees", "meters".
  if (coordSystem_ == 2) axes[0] = axes[1] = "global degrees";
  if (!IsFloating()) {
    MEDataSetLock_c lock(dataSet_);
    if (!lock.Held()) return -1;
    const MEWriteStep step = MEWriteInDefine(
        dataSetFileId_, false, [&] { return MEPutText(dataSetFileId_, headerId_, "CoordUnits", text, 31); });
    // The step text tells which part of the define-mode bracket failed.
    if (step != MEWritten) return ErrorHandler(kHeaderSteps.Of(step), kSource, __LINE__, 44);
  }
  const MEWriteStep step = MEWriteInDefine(firstDataFileId_, defineState_ != 0, [&] {
    return MEPutText(firstDataFileId_, NC_GLOBAL, "CoordUnits", text, 31);
  });
  if (step != MEWritten) return ErrorHandler(kUnitsBaseSteps.Of(step), kSource, __LINE__, 1);
  // Location units follow only once locations are configured; X-Loc's index stands for all three.
  if (locationVar_[0] >= 0) {
    static const char* const names[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
    for (int a = 0; a < 3; ++a)
      if (SetUnits(names[a], axes[a].c_str()) < 0) return -1;
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetBase(const char* name, double value) try {
  // Both writes are quiet, and the base file is written only when the header write succeeded.
  bool failed = false;
  {
    MEQuietNetCDF_c quiet;
    if (!IsFloating())
      failed = WriteEither(dataSetFileId_, false, [&] {
                 return MEPutNumber<double>(dataSetFileId_, headerId_, name, NC_DOUBLE, value);
               }) < 0;
    failed = failed || WriteEither(firstDataFileId_, defineState_ != 0, [&] {
                         return MEPutNumber<double>(firstDataFileId_, NC_GLOBAL, name, NC_DOUBLE, value);
                       }) < 0;
  }
  if (failed) return ErrorHandler("Write Att Failed", kSource, __LINE__, 1);
  // The base file is flushed only outside define mode.
  if (!IsFloating()) MEFileFlush(dataSetFileId_);
  if (!defineState_) MEFileFlush(firstDataFileId_);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetCartesianAnchor(double x, double y, double z) try {
  // Refused under coordinate system 2.
  if (coordSystem_ == 2) return ErrorHandler("Coordinate system is not Full Cartesian", kSource, __LINE__, 7);
  const char* const text = "Anchored Cartesian";
  static const char* const names[4] = {"CoordSystem", "XBase", "YBase", "ZBase"};
  const double bases[3] = {x, y, z};
  // The header and the base data file say the same, so that readers of
  // either find the anchor. A write that fails puts back what the others
  // changed, and takes away the bases it added: a refused anchor leaves the
  // files and the scheme as they were.
  struct Target {
    int id;
    int var;
    bool inDefine;
    int textCode; // of a failed write of the coordinate system
  };
  const bool floating = IsFloating();
  // A floating scheme takes no lock and has only the base file as a target.
  MEDataSetLock_c lock(floating ? nullptr : dataSet_);
  if (!floating && !lock.Held()) return -1;
  std::vector<Target> targets;
  if (!floating) targets.push_back({dataSetFileId_, headerId_, false, 44});
  targets.push_back({firstDataFileId_, NC_GLOBAL, defineState_ != 0, 1});
  // What a refusal puts back is kept before anything changes.
  std::vector<KeptAttribute_c> kept;
  // Four kept attributes per target: CoordSystem and the three bases.
  kept.reserve(targets.size() * 4);
  for (const Target& t : targets)
    for (const char* name : names) kept.emplace_back(t.id, t.var, name, t.inDefine);
  auto write = [&](const Target& t) {
    // Each target gets its coordinate system text first and then the three bases; a failed step
    // ends the target, and no later target is written.
    const MEWriteStep step =
        MEWriteInDefine(t.id, t.inDefine, [&] { return MEPutText(t.id, t.var, "CoordSystem", text); });
    if (step != MEWritten) return ErrorHandler(kHeaderSteps.Of(step), kSource, __LINE__, t.textCode);
    for (int a = 0; a < 3; ++a)
      if (MEWriteInDefine(t.id, t.inDefine, [&] {
            return MEPutNumber<double>(t.id, t.var, names[a + 1], NC_DOUBLE, bases[a]);
          }) != MEWritten)
        return ErrorHandler("Unable to Set Anchor Base", kSource, __LINE__, 1);
    // A file outside define mode is flushed at once.
    if (!t.inDefine) MEFileFlush(t.id);
    return 1;
  };
  int result = 1;
  // An exception inside a write becomes a refusal, so the kept attributes are restored all the
  // same.
  try {
    for (const Target& t : targets)
      if (result > 0) result = write(t);
  } catch (...) {
    result = MERefuse(*this, kSource, __LINE__);
  }
  if (result < 0) {
    MEQuietNetCDF_c quiet;
    // Restored in the reverse order of keeping.
    for (auto k = kept.rbegin(); k != kept.rend(); ++k) k->Restore();
    for (int id : {dataSetFileId_, firstDataFileId_})
      if (id >= 0 && !(id == firstDataFileId_ && defineState_)) MEFileFlush(id);
    return -1;
  }
  // Code 4 is taken only after every target accepted the anchor.
  coordSystem_ = 4;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetXYZBase(double x, double y, double z) try {
  // Stops at the first base that fails; earlier bases stay written.
  if (SetXBase(x) < 0 || SetYBase(y) < 0 || SetZBase(z) < 0) return -1;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetUnits(const char* varName, const char* units) try {
  // The variable is found in the first data file only, and its units are written there 31 wide,
  // "NULL" for null units.
  const int varid = MEVariableID(firstDataFileId_, varName ? varName : "");
  if (varid < 0)
    return ErrorHandler(Format("Unable to Find %s in DataFile", varName ? varName : "").c_str(), kSource,
                        __LINE__, 2);
  if (WriteEither(firstDataFileId_, defineState_ != 0, [&] {
        return MEPutText(firstDataFileId_, varid, "units", units ? units : "NULL", 31);
      }) < 0)
    return ErrorHandler("Unable to Set Var Units", kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetComment(const char* varName, const char* comment) try {
  if (!varName || !comment) return ErrorHandler("Parameter NULL", kSource, __LINE__, 44);
  const int varid = MEVariableID(firstDataFileId_, varName);
  if (varid < 0)
    return ErrorHandler(Format("Unable to Find %s in DataFile", varName).c_str(), kSource, __LINE__, 2);
  // The comment is written 257 wide.
  if (WriteEither(firstDataFileId_, defineState_ != 0,
                  [&] { return MEPutText(firstDataFileId_, varid, "Comment", comment, 257); }) < 0)
    return ErrorHandler("Unable to SetComment", kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetAttribute(const char* varName, const char* attName, int type, const void* value) try {
  // A null text is written as an empty one; a number needs its value.
  if (!value && type != NC_CHAR) return ErrorHandler(MEMessageText[28], kSource, __LINE__, 28);
  const int varid = MEVariableID(firstDataFileId_, varName ? varName : "");
  if (varid < 0)
    return ErrorHandler(Format("Unable to Find %s in DataFile", varName ? varName : "").c_str(), kSource,
                        __LINE__, 2);
  auto write = [&] {
    if (type == NC_CHAR) {
      const char* text = static_cast<const char*>(value);
      std::string padded = text ? text : "";
      // Two NULs are added, so "ab" is written as four characters.
      padded.resize(padded.size() + 2, '\0');
      return MEWriteAttribute(firstDataFileId_, varid, attName, NC_CHAR, static_cast<int>(padded.size()),
                              padded.data());
    }
    // A number is written as one value of the given type.
    return MEWriteAttribute(firstDataFileId_, varid, attName, type, 1, value);
  };
  if (WriteEither(firstDataFileId_, defineState_ != 0, write) < 0)
    return ErrorHandler(Format("Unable to Set Attribute %s", attName ? attName : "").c_str(), kSource,
                        __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetFillValue(int varIndex, const void* value) try {
  if (!value) return ErrorHandler(MEMessageText[28], kSource, __LINE__, 28);
  MEVar_c* v = GetVarRec(varIndex);
  if (!v) return -1;
  // The record takes the value before the attribute is written, and keeps it if the write fails.
  v->SetFillValue(value);
  return SetAttribute(v->name.c_str(), "_FillValue", v->ncType, value);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetScalarFillValue(float value) try {
  // After data was written the change is reported but still made.
  if (totalFrames_ > 0)
    ErrorHandler("Setting Fill Values After Data Has Been Written", kSource, __LINE__, 23);
  scalarFill_ = value;
  // Every scalar record takes the fill, the location variables among them.
  for (auto& v : vars_)
    if (v && v->Is(MEClassScalar)) v->SetFillValue(&value);
  if (!IsFloating() && WriteEither(dataSetFileId_, false, [&] {
                         return MEPutNumber<float>(dataSetFileId_, headerId_, "ScalarFill", NC_FLOAT, value);
                       }) < 0)
    return ErrorHandler("Unable to Set Scalar Fill", kSource, __LINE__, 1);
  if (WriteEither(firstDataFileId_, defineState_ != 0, [&] {
        return MEPutNumber<float>(firstDataFileId_, NC_GLOBAL, "ScalarFill", NC_FLOAT, value);
      }) < 0)
    return ErrorHandler("Unable to Set Scalar Fill", kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetTimeBase(const char* text) try {
  if (!text) return ErrorHandler("TimeBase passed as NULL", kSource, __LINE__, 44);
  const std::string value = text;
  // A failed write while the scheme is in define mode leaves it corrupt at
  // once; a failure of a define-mode bracket outside it is reported after
  // both files were tried.
  const char* bracketFailure = nullptr;
  // The header is written as if outside define mode and then flushed.
  if (!IsFloating()) {
    MEDataSetLock_c lock(dataSet_);
    if (!lock.Held()) return -1;
    MEWriteStep step = MEWriteInDefine(
        dataSetFileId_, false, [&] { return MEPutText(dataSetFileId_, headerId_, "TimeBase", value, 101); });
    // A text that does not reach the disk is not written.
    if (step == MEWritten && MEFileFlush(dataSetFileId_) < 0) step = MEWriteFailed;
    // In define mode a failure returns at once; outside it, the failing step's text waits until
    // the base file was tried.
    if (step != MEWritten && defineState_) return ErrorHandler("Scheme Corrupt", kSource, __LINE__, 44);
    if (step != MEWritten) bracketFailure = kTimeBaseHeaderSteps.Of(step);
  }
  // Time's id is looked up when it is not yet known.
  if (timeVar_ < 0) timeVar_ = MEVariableID(firstDataFileId_, "Time");
  const MEWriteStep step = MEWriteInDefine(firstDataFileId_, defineState_ != 0, [&] {
    return MEPutText(firstDataFileId_, timeVar_, "TimeBase", value, 101);
  });
  if (step != MEWritten && defineState_) return ErrorHandler("Scheme Corrupt", kSource, __LINE__, 44);
  // The header's failure, if any, is the one reported; the base file's is reported only when the
  // header went through.
  if (step != MEWritten && !bracketFailure) bracketFailure = kTimeBaseBaseSteps.Of(step);
  if (bracketFailure) return ErrorHandler(bracketFailure, kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetTimeBase(double seconds) try {
  // writerTimeBase_ changes before the write, and stays changed if the write fails.
  writerTimeBase_ = seconds;
  return SetTimeBase(GetNCTimeUU("seconds", seconds));
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetTimeBase(const char* unit, int year, int month, int day, int hour, int minute, double second,
                          int zoneHours, int zoneMinutes) try {
  char text[200];
  // %lf prints six decimals and no zero padding, so 5 seconds prints as 5.000000; a text over 199
  // characters is cut.
  std::snprintf(text, sizeof text, "%s since %04d-%02d-%02d %02d:%02d:%lf %02d:%02d", unit ? unit : "seconds",
                year, month, day, hour, minute, second, zoneHours, zoneMinutes);
  return SetTimeBase(text);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::WriteHeaderText(MEHeaderText which, const char* text, int append) try {
  // The row gives the header and base attribute names and the failure text; a row without failure
  // text marks an invalid choice.
  const MEHeaderTextRow& row = MEHeaderTexts[which];
  if (!row.setFailure) return ErrorHandler("Parameter Invalid", kSource, __LINE__, 44);
  if (!text) return ErrorHandler("Model Passed as NULL", kSource, __LINE__, 44);
  if (openMode_ != 1) return ErrorHandler("File Read Only", kSource, __LINE__, 44);
  std::string value = text;
  // With append the base file's current text is joined with a space; a missing one counts as
  // empty, so the result then starts with a space.
  if (append > 0) {
    std::string old;
    MEQuietNetCDF_c quiet;
    if (MEReadTextAttribute(firstDataFileId_, NC_GLOBAL, row.baseName, old) < 0) old.clear();
    value = old + " " + value;
  }
  // Readers in other programs look at the header while it changes; a
  // floating scheme has no header and no data-set lock.
  const bool floating = IsFloating();
  MEDataSetLock_c lock(floating ? nullptr : dataSet_);
  if (!floating && !lock.Held()) return ErrorHandler(row.setFailure, kSource, __LINE__, 1);
  // The header is written first and then the base file, both 257 wide; a failed header write
  // leaves the base file unchanged.
  if (!floating && WriteEither(dataSetFileId_, false, [&] {
                     return MEPutText(dataSetFileId_, headerId_, row.headerName, value, 257);
                   }) < 0)
    return ErrorHandler(row.setFailure, kSource, __LINE__, 1);
  if (WriteEither(firstDataFileId_, defineState_ != 0,
                  [&] { return MEPutText(firstDataFileId_, NC_GLOBAL, row.baseName, value, 257); }) < 0)
    return ErrorHandler(row.setFailure, kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::Describe(const char* text, int append) try {
  return WriteHeaderText(MEHeaderDescription, text, append);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}
int MEScheme::SetSource(const char* text) { return WriteHeaderText(MEHeaderSource, text, 0); }
int MEScheme::SetModel(const char* text) { return WriteHeaderText(MEHeaderModel, text, 0); }

int MEScheme::MEOPEN(const char* path, int mode) try {
  const int id = MEOpenFile(path, mode);
  // Any negative id becomes -1.
  return id < 0 ? -1 : id;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::MECLOSE(int n) try {
  // Accepts a data file number below totalFiles_ or the max-min step.
  if (!((n >= 0 && n < totalFiles_) || n == MEMaxMinStep))
    return ErrorHandler(Format("Internal Error (FileNum %d Bad)", n).c_str(), kSource, __LINE__, 7);
  int* id = nullptr;
  if (n == MEMaxMinStep)
    id = &maxMinFileId_;
  else if (n < static_cast<int>(fileIdPerFile_.size()))
    id = &fileIdPerFile_[static_cast<std::size_t>(n)];
  // A file that is not open returns -1 without a report.
  if (!id || *id < 0) return -1;
  MECloseFile(*id);
  // Closing file 0 also clears firstDataFileId_ when it held that id.
  if (n == 0 && firstDataFileId_ == *id) firstDataFileId_ = -1;
  *id = -1;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::CreateKindBase(const char* schemeName, const char* fileName, int dataSetFileId,
                             int schemeNumber, const char* dataClass, const char* source, const char* model,
                             MEDataSet* dataSet, int numDims, double size) {
  // A data set is required: the base file's place comes from its paths.
  if (!dataSet) return ErrorHandler("Internal Error: Address NULL", kSource, __LINE__, 44);
  dataSet_ = dataSet;
  int path = 0;
  std::string dir;
  // A result of 0 from FindFreeSpace invalidates the scheme; otherwise path and dir name where
  // file 0 goes.
  if (FindFreeSpace(-1, size, &path, &dir) == 0) return InvalidateScheme();
  // The tables are seeded before CreateScheme hands them to the header: frame 0 is in file 0, and
  // file 0 in the path found.
  filePerFrame_.assign(1, 0);
  pathPerFile_.assign(1, static_cast<int16_t>(path));
  if (CreateScheme(schemeName, fileName, dataSetFileId, schemeNumber, dataClass, source, model, dataSet,
                   numDims) < 0)
    return -1;
  std::string name;
  FormatDataFileName(name, 0);
  const std::string full = dir + name;
  // The scheme's source becomes the file's creator and its name the title.
  const int id = MECreate(full.c_str(), source, schemeName, dataClass, typeText_.c_str());
  if (id < 0) {
    InvalidateScheme();
    return ErrorHandler(Format("Unable to Create %s", full.c_str()).c_str(), kSource, __LINE__, 8);
  }
  // Kept as the first data file before the table can refuse to take it, so
  // that the scheme closes it whatever happens next.
  firstDataFileId_ = id;
  firstFileId_ = id;
  fileIdPerFile_.assign(1, id);
  return 1;
}

// ---------------------------------------------------------------------------
// Names and places of the scheme's files.

int MEScheme::ChangeName(const char* name) try {
  if (IsFloating()) return ErrorHandler("Operation Not Allowed on Floating Schemes", kSource, __LINE__, 44);
  std::string newName = name ? name : "";
  // The data set's table is asked first, and a step that fails later puts
  // back what the others wrote: the header, the base data file, the table
  // and the scheme name one name, the old or the new.
  if (dataSet_->CheckSchemeName(schemeNumber_, newName.c_str()) < 0) return -1;
  // The table's check comes before the lock; only the writes are under it.
  MEDataSetLock_c lock(dataSet_);
  if (!lock.Held()) return -1;
  // Both are kept before any write; Restore is const, so they can be const.
  const KeptAttribute_c header(dataSetFileId_, headerId_, "SchemeName", false);
  const KeptAttribute_c title(firstDataFileId_, NC_GLOBAL, "SchemeTitle", defineState_ != 0);
  int result = 1;
  try {
    if (WriteEither(dataSetFileId_, false,
                    [&] { return MEPutText(dataSetFileId_, headerId_, "SchemeName", newName, 257); }) < 0 ||
        WriteEither(firstDataFileId_, defineState_ != 0,
                    [&] { return MEPutText(firstDataFileId_, NC_GLOBAL, "SchemeTitle", newName, 257); }) < 0)
      result = ErrorHandler("Write Failed", kSource, __LINE__, 1);
    else
      result = dataSet_->ChangeSchemeName(schemeNumber_, newName.c_str());
  } catch (...) {
    result = MERefuse(*this, kSource, __LINE__);
  }
  if (result < 0) {
    MEQuietNetCDF_c quiet;
    // Put back in the reverse order of writing.
    title.Restore();
    header.Restore();
    return -1;
  }
  // schemeName_ changes last, only on success.
  schemeName_.swap(newName);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

namespace {

bool RenameOver(const std::string& from, const std::string& to) {
  // True when std::rename succeeds on the system forms of both paths.
  return std::rename(METoSystemPath(from).c_str(), METoSystemPath(to).c_str()) == 0;
}

} // namespace

int MEScheme::Rename(const char* baseName, int longNames) try {
  if (IsFloating()) return ErrorHandler("Operation Not Allowed on Floating Schemes", kSource, __LINE__, 44);
  const int oldLong = fileNameOptions_ & 1;
  // -1 keeps the current long-name option; otherwise bit 0 of longNames decides.
  const int newLong = longNames == -1 ? oldLong : (longNames & 1);
  const std::string oldBase = fileName_;
  std::string newBase;
  FormatSchemeFileName(newBase, newLong, baseName ? baseName : "", MENoNamePart, MENoNamePart, nullptr,
                       version_);
  // The phase-0 call comes before the lock and any file; phase 1 follows once every move is known,
  // and putBack repeats it with the old name.
  if (dataSet_->ChangeSchemeFileName(schemeNumber_, newBase.c_str(), 0) < 0) return -1;
  MEDataSetLock_c lock(dataSet_);
  if (!lock.Held()) return -1;
  const bool maxMinOpen = maxMinFileId_ >= 0;
  // The tables grow to totalFiles_ so every file has an id slot and a path slot; new slots hold -1
  // and path 0.
  if (static_cast<int>(fileIdPerFile_.size()) < totalFiles_)
    fileIdPerFile_.resize(static_cast<std::size_t>(totalFiles_), -1);
  if (static_cast<int>(pathPerFile_.size()) < totalFiles_)
    pathPerFile_.resize(static_cast<std::size_t>(totalFiles_), 0);
  // Every name and value is made before a file is touched, so that a
  // refusal changes nothing; a failure after the first rename puts the
  // files back under their old names: the scheme is renamed whole or not.
  struct Move_c {
    int number;
    std::string from;
    std::string to;
    std::string systemFrom;
    std::string systemTo;
  };
  std::vector<Move_c> moves;
  moves.reserve(static_cast<std::size_t>(totalFiles_) + 1);
  const int dataSetBefore = dataSet_->Is_Err();
  // One move per data file plus, when it is open, the max-min file under MEMaxMinStep; 3 files
  // with an open max-min file give 4 moves.
  for (int n = 0; n <= totalFiles_; ++n) {
    const int number = n == totalFiles_ ? MEMaxMinStep : n;
    if (number == MEMaxMinStep && !maxMinOpen) continue;
    // A negative path is taken as path 0.
    const int path = number == MEMaxMinStep ? maxMinPath_ : pathPerFile_[static_cast<std::size_t>(n)];
    const char* dirText = dataSet_->GetPath(path < 0 ? 0 : path);
    // A refusal from GetPath is carried into the scheme's report.
    if (dataSet_->RefusalSince(dataSetBefore)) return CarryDataSetEntry(dataSetBefore);
    const std::string dir = dirText ? dirText : "";
    std::string oldName, newName;
    FormatSchemeFileName(oldName, oldLong, oldBase.c_str(), MENoNamePart, number, nullptr, version_);
    FormatSchemeFileName(newName, newLong, newBase.c_str(), MENoNamePart, number, nullptr, version_);
    const std::string from = dir + oldName;
    const std::string to = dir + newName;
    // The system forms are made now so that putBack, being noexcept, allocates nothing.
    moves.push_back({number, from, to, METoSystemPath(from), METoSystemPath(to)});
  }
  // Every source file must exist before any is renamed.
  for (const Move_c& m : moves)
    if (!MEPathExists(m.from))
      return ErrorHandler(Format("Unable to find %s", m.from.c_str()).c_str(), kSource, __LINE__, 19);
  // Both fields are made before the first change, so a later failure needs no allocation to put
  // back the old name.
  const std::string field = MEFixedField(newBase, 267);
  const std::string oldField = MEFixedField(oldBase, 267);
  std::string newFileName = newBase;
  if (dataSet_->ChangeSchemeFileName(schemeNumber_, newBase.c_str(), 1) < 0) return -1;

  std::size_t renamed = 0;
  // Renames back in reverse, the last renamed first, and gives the table its old file name again;
  // failures here are ignored.
  auto putBack = [&]() noexcept {
    while (renamed > 0) {
      --renamed;
      std::rename(moves[renamed].systemTo.c_str(), moves[renamed].systemFrom.c_str());
    }
    dataSet_->ChangeSchemeFileName(schemeNumber_, oldBase.c_str(), 1);
  };
  // The files the scheme reads and writes through, open again.
  // A max-min file that did not open again fails the reopening: a frame
  // ended without it would start a new one and lose the ranges kept so far.
  auto reopen = [&](const std::string& maxMinPath) {
    // Returns OpenFile(0)'s result, or -1 when the max-min file was open before and will not open
    // now. The write file follows the frame being written, or is the first data file in define
    // mode.
    int maxMin = 0;
    if (maxMinOpen) {
      maxMinFileId_ = MEOPEN(maxMinPath.c_str(), openMode_ == 1 ? MEModeWrite : MEModeRead);
      if (maxMinFileId_ < 0)
        maxMin = ErrorHandler(Format("File %s", maxMinPath.c_str()).c_str(), kSource, __LINE__, 21);
    }
    const int first = OpenFile(0);
    firstFileId_ = firstDataFileId_;
    if (currentWriteFrame_ >= 0)
      currentWriteFile_ = OpenFile(filePerFrame_[static_cast<std::size_t>(currentWriteFrame_)]);
    else
      currentWriteFile_ = defineState_ ? firstDataFileId_ : -1;
    // The frame the scheme reads is read from its file's new id.
    if (currentReadFrame_ >= 0 && currentReadFrame_ < static_cast<int>(filePerFrame_.size()))
      currentFileId_ = OpenFile(filePerFrame_[static_cast<std::size_t>(currentReadFrame_)]);
    return maxMin < 0 ? -1 : first;
  };
  // The file of a move closed, wherever the scheme holds its id.
  auto close = [&](const Move_c& m) noexcept {
    // Every field holding the same id is cleared, so none is left naming a closed file.
    int& id = m.number == MEMaxMinStep ? maxMinFileId_ : fileIdPerFile_[static_cast<std::size_t>(m.number)];
    if (id >= 0) {
      MECloseFile(id);
      if (id == firstDataFileId_) firstDataFileId_ = -1;
      if (id == firstFileId_) firstFileId_ = -1;
      if (id == currentFileId_) currentFileId_ = -1;
      if (id == currentWriteFile_) currentWriteFile_ = -1;
      id = -1;
    }
  };
  // Each file is closed just before its rename; on failure the earlier renames go back and the
  // files reopen under their old names.
  for (const Move_c& m : moves) {
    close(m);
    if (std::rename(m.systemFrom.c_str(), m.systemTo.c_str()) != 0) {
      putBack();
      // moves.back() is the max-min move when the max-min file was open, the only case in which
      // reopen uses the path.
      reopen(moves.back().from);
      return ErrorHandler(Format("Unable to rename %s", m.from.c_str()).c_str(), kSource, __LINE__, 21);
    }
    ++renamed;
  }
  const int oldOptions = fileNameOptions_;
  // The scheme holds the new name and option before the header is written and before any reopen.
  fileNameOptions_ = (fileNameOptions_ & ~1) | newLong;
  fileName_.swap(newFileName);
  if (WriteEither(dataSetFileId_, false, [&] {
        return MEWriteAttribute(dataSetFileId_, headerId_, "FileName", NC_CHAR,
                                static_cast<int>(field.size()), field.data());
      }) < 0) {
    putBack();
    // newFileName holds the old name after the first swap, so swapping again restores it.
    fileName_.swap(newFileName);
    fileNameOptions_ = oldOptions;
    reopen(moves.back().from);
    return ErrorHandler("Write Failed", kSource, __LINE__, 1);
  }
  MEFileFlush(dataSetFileId_);
  // Success needs every file open again under its new name.
  if (reopen(moves.back().to) >= 0) return 1;
  // The files would not open under their new names: the scheme goes back
  // to its old ones, whose files it then holds open as before.
  for (const Move_c& m : moves) close(m);
  // The old FileName is then written back; its result is not checked.
  putBack();
  fileName_.swap(newFileName);
  fileNameOptions_ = oldOptions;
  WriteEither(dataSetFileId_, false, [&] {
    return MEWriteAttribute(dataSetFileId_, headerId_, "FileName", NC_CHAR, static_cast<int>(oldField.size()),
                            oldField.data());
  });
  MEFileFlush(dataSetFileId_);
  reopen(moves.back().from);
  return -1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::MoveFile(int fileNumber, const char* directory) try {
  if (!directory) return ErrorHandler("NewPath may not be NULL", kSource, __LINE__, 28);
  // The internal form ends with a backslash, as the comparison with the data set's path entries
  // needs; a known directory reuses its index, and an unknown one is added.
  std::string wanted = METoInternalPath(directory);
  if (wanted.empty() || wanted.back() != '\\') wanted += '\\';
  for (int p = 0; p < dataSet_->GetNumPaths(); ++p) {
    const char* dir = dataSet_->GetPath(p);
    if (dir && wanted == dir) return MoveFile(fileNumber, p);
  }
  int16_t added = -1;
  if (dataSet_->AddPath(wanted.c_str(), &added) < 0) {
    std::string text;
    dataSet_->GetErr(text);
    return ErrorHandler(text.c_str(), kSource, __LINE__, 28);
  }
  return MoveFile(fileNumber, added);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::MoveFile(int fileNumber, int pathIndex) try {
  // A data file number below totalFiles_ or the max-min step is accepted.
  const bool maxMin = fileNumber == MEMaxMinStep;
  if (!maxMin && (fileNumber < 0 || fileNumber >= totalFiles_))
    return ErrorHandler(Format("Internal Error (FileNum %d Bad)", fileNumber).c_str(), kSource, __LINE__, 7);
  const char* newDirText = dataSet_->GetPath(pathIndex);
  // An unknown path index is refused here, before anything changes.
  if (!newDirText) return -1;
  const std::string newDir = newDirText;
  const int oldPath = maxMin ? maxMinPath_ : pathPerFile_[static_cast<std::size_t>(fileNumber)];
  const char* oldDirText = dataSet_->GetPath(oldPath < 0 ? 0 : oldPath);
  const std::string oldDir = oldDirText ? oldDirText : "";
  // Everything that can be refused is had before the file is closed.
  std::string name;
  // Both places use the same file name; only the directory changes.
  FormatDataFileName(name, fileNumber);
  const std::string from = oldDir + name;
  const std::string to = newDir + name;
  MEDataSetLock_c lock(dataSet_);
  if (!lock.Held()) return -1;
  int& id = maxMin ? maxMinFileId_ : fileIdPerFile_[static_cast<std::size_t>(fileNumber)];
  // A max-min file that was not open is not renamed; only its path changes.
  const bool wasOpen = id >= 0;
  // On every way out the frame being written, and the frame being read,
  // keep their files open.
  struct FilesBack_c {
    MEScheme& scheme;
    // Runs on every way out, after the file was closed and perhaps moved.
    ~FilesBack_c() {
      if (scheme.currentWriteFrame_ >= 0 && scheme.currentWriteFile_ < 0)
        scheme.currentWriteFile_ =
            scheme.OpenFile(scheme.filePerFrame_[static_cast<std::size_t>(scheme.currentWriteFrame_)]);
      if (scheme.currentReadFrame_ >= 0 && scheme.currentFileId_ < 0 &&
          scheme.currentReadFrame_ < static_cast<int>(scheme.filePerFrame_.size()))
        scheme.currentFileId_ =
            scheme.OpenFile(scheme.filePerFrame_[static_cast<std::size_t>(scheme.currentReadFrame_)]);
    }
  } filesBack{*this};
  // Every field holding the closed id is cleared.
  if (id >= 0) {
    MECloseFile(id);
    if (id == firstDataFileId_) firstDataFileId_ = -1;
    if (id == firstFileId_) firstFileId_ = -1;
    if (id == currentWriteFile_) currentWriteFile_ = -1;
    if (id == currentFileId_) currentFileId_ = -1;
    id = -1;
  }
  // In the same directory there is no rename, and the file only opens again.
  if (from != to && (!maxMin || wasOpen)) {
    if (!RenameOver(from, to)) {
      ErrorHandler("Unable to move File", kSource, __LINE__, 21);
      // The path tables are unchanged yet, so the file opens again at its old place.
      OpenFile(fileNumber);
      return -1;
    }
  }
  // The new path is recorded: the max-min path in the header attribute, a data file's in
  // pathPerFile_ and in the header's path table, whose write is not checked.
  if (maxMin) {
    maxMinPath_ = static_cast<int16_t>(pathIndex);
    if (!IsFloating() &&
        MEPutNumber<int16_t>(dataSetFileId_, headerId_, "MaxMinPathid", NC_SHORT, maxMinPath_) < 0)
      return ErrorHandler("Unable to Set MaxMin PathID", kSource, __LINE__, 1);
  } else {
    pathPerFile_[static_cast<std::size_t>(fileNumber)] = static_cast<int16_t>(pathIndex);
    if (!IsFloating()) {
      const long index = fileNumber;
      MEWriteVariable1(dataSetFileId_, pathidListId_, &index,
                       &pathPerFile_[static_cast<std::size_t>(fileNumber)]);
    }
  }
  if (!IsFloating()) MEFileFlush(dataSetFileId_);
  // A max-min file that was closed stays closed.
  if ((!maxMin || wasOpen) && OpenFile(fileNumber) < 0) return -1;
  // firstFileId_ follows the reopened file 0.
  if (fileNumber == 0) firstFileId_ = firstDataFileId_;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetVL(int16_t value) try {
  int result = 1;
  // Every file is tried; any failure makes the result -1 without stopping the loop, and only file
  // 0 may be in define mode.
  for (int n = 0; n < totalFiles_; ++n) {
    const int id = OpenFile(n);
    if (id < 0 || WriteEither(id, n == 0 && defineState_ != 0, [&] {
                    return MEPutNumber<int16_t>(id, NC_GLOBAL, "SCHEME", NC_SHORT, value);
                  }) < 0)
      result = -1;
    else
      MEFileFlush(id);
  }
  return result;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

namespace {

// Header attributes a linked header takes over from the scheme's own header.
const char* const kLinkedAttributes[] = {"SchemeName",
                                         "FileName",
                                         "SchemeType",
                                         "DataClass",
                                         "SchemeSource",
                                         "SchemeModel",
                                         "NumberofDimensions",
                                         "TimeBase",
                                         "CoordSystem",
                                         "CoordUnits",
                                         "XBase",
                                         "YBase",
                                         "ZBase",
                                         "MaxMinPathid",
                                         "TotalFiles",
                                         "TotalFrames",
                                         "LastFrameWritten",
                                         "TimeVarLocFlag",
                                         "ScalarFill",
                                         "RecordLock",
                                         "LastUpdateTime"};

// Frame and file tables that follow a header, by name suffix.
const char* const kLinkedTables[] = {"--TimeStamp",  "--InternalFrameNo", "--FileNo",
                                     "--PathidList", "--NumXPoints",      "--NumYPoints",
                                     "--NumZPoints", "--VarUpdateRecord"};

// Bytes per value of a classic netCDF type; any other type counts as 8, which covers NC_DOUBLE.
std::size_t LinkedTypeSize(nc_type type) {
  switch (type) {
  case NC_BYTE:
  case NC_CHAR:
    return 1;
  case NC_SHORT:
    return 2;
  case NC_INT:
  case NC_FLOAT:
    return 4;
  default:
    return 8;
  }
}

// Copies table `suffix` of header `from` (file `src`) to header `to` (file
// `dst`): every row the source holds and, of a two-dimensional table, the
// columns both files have room for. 1 copied (or absent at the source), -1
// when the tables do not match or a read or write fails.
int CopyHeaderTable(int src, const std::string& from, int dst, const std::string& to, const char* suffix) {
  // A table the source lacks counts as copied; one the destination lacks fails.
  const int in = MEVariableID(src, (from + suffix).c_str());
  if (in < 0) return 1;
  const int out = MEVariableID(dst, (to + suffix).c_str());
  if (out < 0) return -1;
  nc_type inType = NC_NAT, outType = NC_NAT;
  int inDims = 0, outDims = 0;
  int inIds[2] = {-1, -1}, outIds[2] = {-1, -1};
  if (MEVariableInq(src, in, nullptr, &inType, &inDims, inIds, 2, nullptr) < 0 ||
      MEVariableInq(dst, out, nullptr, &outType, &outDims, outIds, 2, nullptr) < 0)
    return -1;
  // Type and rank must match, with a rank of 1 or 2.
  if (inType != outType || inDims != outDims || inDims < 1 || inDims > 2) return -1;
  long rows = 0;
  if (MEDimensionInq(src, inIds[0], nullptr, &rows) < 0) return -1;
  long columns = 1;
  if (inDims == 2) {
    long inColumns = 0, outColumns = 0;
    if (MEDimensionInq(src, inIds[1], nullptr, &inColumns) < 0 ||
        MEDimensionInq(dst, outIds[1], nullptr, &outColumns) < 0)
      return -1;
    // The rows come from the source and the columns are the fewer of the two, so a source of 10 by
    // 5 and a destination of 10 by 3 copy 10 by 3 values.
    columns = std::min(inColumns, outColumns);
  }
  // An empty table counts as copied.
  if (rows <= 0 || columns <= 0) return 1;
  std::vector<unsigned char> values(static_cast<std::size_t>(rows * columns) * LinkedTypeSize(inType));
  const long start[2] = {0, 0};
  const long count[2] = {rows, columns};
  if (MEGetVariable(src, in, start, count, values.data()) < 0) return -1;
  return MEWriteVariable(dst, out, start, count, values.data()) < 0 ? -1 : 1;
}

// A directory in a form two data sets can compare.
std::string ComparableDirectory(const std::string& internal) {
  std::error_code error;
  // On error the plain system path is used instead.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(METoSystemPath(internal), error);
  // Trailing slashes are removed, but a lone "/" is kept.
  std::string text = error ? METoSystemPath(internal) : canonical.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

} // namespace

int MEScheme::LinkScheme(MEDataSet* other) try {
  // Both data sets must exist, and neither may be floating.
  if (!other || !dataSet_) return -1;
  if (IsFloating() || other->IsFloating())
    return ErrorHandler("Floating DataSets may not have schemes added.", kSource, __LINE__, 44);
  if (Is_Valid() < 0) return -1;
  // One scheme is registered once in a data set: its own one or a link.
  if (other == dataSet_ ||
      std::find(linkedDataSets_.begin(), linkedDataSets_.end(), other) != linkedDataSets_.end())
    return ErrorHandler(Format("Scheme %s is already in that DataSet", schemeName_.c_str()).c_str(), kSource,
                        __LINE__, 4);
  // The tables are read from the data-set file, which must not be in the
  // middle of the scheme's own definitions.
  if (IsDefineMode()) return ErrorHandler("Unable to link a scheme in define mode", kSource, __LINE__, 44);
  const int src = dataSetFileId_;
  // The scheme's data-set file is flushed before its header and tables are read for copying.
  MEFileFlush(src);
  // The other data set is backed up; until the link is registered, each failure restores the
  // backup.
  if (other->MakeBackup() < 0) return -1;
  auto restore = [&]() {
    other->RestoreBackup();
    return -1;
  };

  // 3. The header, then this scheme's own values and tables over it.
  MEDataSet::SchemeHeader header;
  // Only name, file name, type and dimensions are set; the other header values come from the
  // copies below.
  header.name = schemeName_.c_str();
  header.fileName = fileName_.c_str();
  header.type = typeText_.c_str();
  header.numDims = numDims_;
  if (other->InitializeScheme(header) < 0) return restore();
  const int number = other->GetSchemeID(schemeName_.c_str());
  if (number < 0) return restore();
  // The linked header's name in the other data set, formed from the number it gave the scheme.
  const std::string linkedName = other->GetSchemePrefix(number, typeText_.c_str());
  const int dst = other->GetVidoID();
  const int linkedHeader = MEVariableID(dst, linkedName.c_str());
  if (linkedHeader < 0) return restore();
  int copied = 1;
  {
    MEQuietNetCDF_c quiet;
    // Attributes are copied in define mode, as a copy may add an attribute; only those the source
    // header has are copied, and a failed copy is remembered while the others are still tried.
    if (MEDefineToggle(1, dst) < 0) return restore();
    for (const char* name : kLinkedAttributes) {
      nc_type type = NC_NAT;
      int length = 0;
      if (MEAttributeInq(src, headerId_, name, &type, &length) < 0) continue;
      if (MEAttributeCopy(src, headerId_, name, dst, linkedHeader) < 0) copied = -1;
    }
    if (MEDefineToggle(0, dst) < 0) copied = -1;
    // Tables are written out of define mode, stopping at the first failure.
    for (const char* suffix : kLinkedTables)
      if (copied > 0 && CopyHeaderTable(src, headerName_, dst, linkedName, suffix) < 0) copied = -1;
    // netCDF's global error number is reset after the copies.
    ncerr = 0;
  }
  if (copied < 0) {
    ErrorHandler(Format("Unable to link scheme %s", schemeName_.c_str()).c_str(), kSource, __LINE__, 1);
    return restore();
  }
  MEFileFlush(dst);

  // 4. The entry; older data sets keep the name lists in the header, under
  // the number the other data set gave the scheme.
  if (other->InitializeSchemeInfo(number) < 0 ||
      (other->GetVersion() <= 5 && WriteOutVariableLists(other, number) < 0)) {
    // Once the header was added, a failure also removes the scheme info the other data set made.
    other->RestoreBackup();
    other->RemoveDeadSchemeInfo(number);
    return -1;
  }
  if (other->RegisterLinkedScheme(number, this) < 0) {
    other->RestoreBackup();
    other->RemoveDeadSchemeInfo(number);
    return -1;
  }
  // From here on the link stands.
  linkedDataSets_.push_back(other);

  // 5. Every directory of this scheme's files becomes known to the other
  // data set, and the linked path numbers are those of its own path table.
  const std::string otherDirectory = ComparableDirectory(other->GetDirectory());
  // Finds the other data set's path number for a directory by comparable form; the other's own
  // directory needs no number and gives -1, and any other unknown directory is added to its paths.
  auto pathNumberThere = [&](const std::string& directory, int16_t& found) {
    const std::string wanted = ComparableDirectory(directory);
    for (int q = 0; q < other->GetNumPaths(); ++q) {
      const char* path = other->GetPath(q);
      if (path && ComparableDirectory(path) == wanted) {
        found = static_cast<int16_t>(q);
        return 1;
      }
    }
    found = -1;
    if (wanted == otherDirectory) return 1;
    return other->AddPath(directory.c_str(), &found);
  };
  int16_t unused = -1;
  // The scheme's own data-set directory is made known to the other data set; its number is not
  // used.
  int result = pathNumberThere(dataSet_->GetDirectory(), unused) < 0 ? -1 : 1;
  std::vector<int16_t> linkedPaths(pathPerFile_.size(), 0);
  for (std::size_t i = 0; i < pathPerFile_.size() && result > 0; ++i) {
    const int16_t own = pathPerFile_[i];
    // A file in the same directory as the one before reuses its number without a search.
    if (i > 0 && own == pathPerFile_[i - 1]) {
      linkedPaths[i] = linkedPaths[i - 1];
      continue;
    }
    const char* path = own >= 0 ? dataSet_->GetPath(own) : nullptr;
    if (!path) {
      result = -1;
      break;
    }
    int16_t there = -1;
    if (pathNumberThere(path, there) < 0) result = -1;
    // Its own directory without a number: the search starts at path 0.
    linkedPaths[i] = there < 0 ? 0 : there;
  }
  const int pathTable = MEVariableID(dst, (linkedName + "--PathidList").c_str());
  for (std::size_t i = 0; i < linkedPaths.size() && result > 0; ++i) {
    const long index = static_cast<long>(i);
    // Each file's path number goes into the linked header's path table, stopping at the first
    // failure.
    if (pathTable < 0 || MEWriteVariable1(dst, pathTable, &index, &linkedPaths[i]) < 0) result = -1;
  }
  // The max-min path is carried the same way when it is set.
  if (result > 0 && maxMinPath_ >= 0) {
    const char* path = dataSet_->GetPath(maxMinPath_);
    int16_t there = -1;
    if (!path || pathNumberThere(path, there) < 0)
      result = -1;
    else if (MEPutNumber<int16_t>(dst, linkedHeader, "MaxMinPathid", NC_SHORT, there < 0 ? 0 : there) < 0)
      result = -1;
  }
  MEFileFlush(dst);
  // The backup is removed even when a path was not carried: such a failure is reported, but the
  // link stays.
  other->RemoveBackup();
  if (result < 0)
    return ErrorHandler(Format("Unable to carry the paths of scheme %s", schemeName_.c_str()).c_str(),
                        kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

void MEScheme::ForgetLinkedDataSet(const MEDataSet* other) try {
  // Removes every entry for the data set; one that is not linked leaves the list unchanged.
  linkedDataSets_.erase(std::remove(linkedDataSets_.begin(), linkedDataSets_.end(), other),
                        linkedDataSets_.end());
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
}
