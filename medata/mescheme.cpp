// Opening a scheme on a DeDOR header or a plain netCDF file, its variable
// table and lists, and closing it.
#include "medata/mescheme.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "medata/medataset.h"
#include "medata/mefilename.h"
#include "medata/memask.h"
#include "medata/menetcdf.h"
#include "medata/meschemedefinition.h"
#include "medata/metimeunit.h"

namespace {

// Origin tag this file's code gives ErrorHandler and MERefuse; FindVectorComponents passes
// "scheme3" instead.
const char* const kSource = "scheme0";

// Removes trailing spaces only, so "Temp  " becomes "Temp" while leading blanks and tabs stay.
void TrimBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// Exact, case-sensitive match; "Registered Cartesian" and "Anchored Cartesian" share code 4, and
// unknown text leaves the caller's current code unchanged.
int CoordSystemCode(const std::string& text, int current) {
  if (text == "Global Spherical") return 2;
  if (text == "Standard Cartesian") return 1;
  if (text == "Registered Cartesian" || text == "Anchored Cartesian") return 4;
  return current;
}

// Exact lookup in a fixed table; any text not in it, such as "Meters" with a capital, yields 100.
int UnitCode(const std::string& text) {
  struct Row {
    const char* text;
    int code;
  };
  static const Row rows[] = {
      {"meters", 1}, {"global degrees", 4}, {"kilometers", 2}, {"lightyears", 3}, {"radians", 5}};
  for (const Row& r : rows)
    if (text == r.text) return r.code;
  return 100;
}

// Sets frame 0's count of a point table, keeping the later frames'.
void SetFirstCount(std::vector<int>& table, int count) {
  // An empty table gets a single entry, so frame 0's count is always there afterwards.
  if (table.empty())
    table.push_back(count);
  else
    table[0] = count;
}

// The times of a plain file's first `frames` records: the time variable's
// values converted to double by netCDF whatever their numeric type. `read`
// gets how many records the variable holds (a short variable, or none in
// this file, leaves the rest to the caller). -1 with `why` set when the
// variable cannot be read as one-dimensional numbers.
int ReadFrameTimes(int cdfid, int varid, long frames, std::vector<double>& times, long& read,
                   std::string& why) {
  char name[NC_MAX_NAME + 1] = {0};
  nc_type type = NC_NAT;
  int ndims = 0;
  int dim = -1;
  read = 0;
  // A failed inquiry, for example a time variable this file lacks, returns 1 with read still 0, so
  // every record takes the caller's fallback time.
  if (MEVariableInq(cdfid, varid, name, &type, &ndims, &dim, 1, nullptr) < 0) return 1;
  const std::string described = std::string(name) + " (" + MENetCDFTypeName(type) + ")";
  // Rejects multi-dimensional variables, text types and any type numbered past NC_STRING, such as
  // user-defined ones.
  if (ndims != 1 || type == NC_CHAR || type == NC_STRING || type > NC_STRING) {
    why = "Time variable " + described + " does not hold one number per frame";
    return -1;
  }
  long length = 0;
  if (MEDimensionInq(cdfid, dim, nullptr, &length) < 0) {
    why = "Unable to read Time variable " + described;
    return -1;
  }
  // Only as many values as both sides have: a time variable of 10 values with 12 frame records
  // gives read = 10, and records 10 and 11 are left to the caller.
  read = length < frames ? length : frames;
  times.assign(static_cast<std::size_t>(read), 0.0);
  const long start = 0;
  // With read at 0 nothing is fetched and times stays empty.
  if (read > 0 && MEGetDoubles(cdfid, varid, &start, &read, times.data()) < 0) {
    why = MEReadFailureText(("Unable to read Time variable " + described).c_str());
    read = 0;
    return -1;
  }
  return 1;
}

} // namespace

// Makes index n valid: with size 3 and n = 5, updateTimes grows to 6 with new entries 0.0; n below
// the current size changes nothing.
int MEFrameInfo_c::MakeRoom(int n) {
  if (n < static_cast<int>(updateTimes.size())) return 1;
  try {
    updateTimes.resize(static_cast<std::size_t>(n) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

MEScheme::MEScheme() { InitializeObject(); }

// Null names get fixed defaults and both names lose trailing blanks; a failure while copying is
// recorded through MERefuse and construction goes on.
MEScheme::MEScheme(const char* schemeName, const char* fileName) {
  InitializeObject();
  try {
    schemeName_ = schemeName ? schemeName : "-Empty-";
    TrimBlanks(schemeName_);
    fileName_ = fileName ? fileName : "UnNamedScheme";
    TrimBlanks(fileName_);
  } catch (...) {
    MERefuse(*this, kSource, __LINE__);
  }
  typeText_ = "ME_C_GRIDDED";
}

// Each axis table starts with a single count of 1, so frame 0's point counts can be read before
// any open; fileNameOptions_ takes only bit 0 of the default format.
int MEScheme::InitializeObject() try {
  fileNameOptions_ = MEDefaultFileNameFormat & 1;
  reportSwitch_ = 1;
  scalarFill_ = PlusInf();
  xPoints_.assign(1, 1);
  yPoints_.assign(1, 1);
  zPoints_.assign(1, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Returns -1 so that a failing method can end with return InvalidateScheme().
int MEScheme::InvalidateScheme() {
  headerId_ = -1;
  return -1;
}

// Both handlers always return -1 after adding an entry that also carries the current netCDF error,
// so callers can return their result directly.
int MEScheme::ErrorHandler(const char* message, const char* sourceFile, int line, int code) {
  err_.AddErr(message, sourceFile, line, code, MECurrentNcError());
  return -1;
}

int MEScheme::ErrorHandler(const char* message, int origin, int code) {
  err_.AddErr(message, origin, code, MECurrentNcError());
  return -1;
}

bool MEScheme::IsFloating() const { return dataSet_ && dataSet_->IsFloating(); }

// Marks the scheme cut off and hands TakeHeaderIds an empty id set with -1 under this scheme's
// number; being noexcept, any exception inside ends the program.
void MEScheme::CutOff() noexcept {
  cutOff_ = true;
  HeaderIds_c none;
  TakeHeaderIds(schemeNumber_, none, -1);
}

int MEScheme::RefuseCutOff() try {
  return ErrorHandler(Format("Scheme %s is no longer in its data set", schemeName_.c_str()).c_str(), kSource,
                      __LINE__, 6);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// The two kinds read headerId_ oppositely: a floating scheme is valid only at -1 (its failed opens
// leave -2), a DeDOR scheme only at 0 or above.
int MEScheme::Is_Valid() const {
  if (!dataSet_) return -1;
  if (IsFloating()) return headerId_ == -1 ? 1 : -1;
  return headerId_ >= 0 ? 1 : -1;
}

// Frame 0, negative frames and frames past the table all give 0.
int MEScheme::GetInternalFrameNo(int frame) const {
  if (frame > 0 && frame < static_cast<int>(internalPerFrame_.size()))
    return internalPerFrame_[static_cast<std::size_t>(frame)];
  return 0;
}

// Undoes a partial open; headerId_ ends at -2 for a floating scheme and -1 otherwise, both of
// which Is_Valid rejects.
void MEScheme::AbandonOpen() noexcept {
  // The ids may stand in several fields at once; each is closed once. A
  // floating scheme's first file is the data set's own.
  int* const single[] = {&firstDataFileId_, &firstFileId_, &currentFileId_, &currentWriteFile_,
                         &maxMinFileId_};
  const bool floating = IsFloating();
  // After closing an id, every field that holds it is set to -1, so later passes over the table
  // and the single fields skip it instead of closing it again.
  auto close = [&](int id) {
    if (id < 0) return;
    if (!(floating && id == dataSetFileId_)) MECloseFile(id);
    for (int& other : fileIdPerFile_)
      if (other == id) other = -1;
    for (int* other : single)
      if (*other == id) *other = -1;
  };
  for (std::size_t i = 0; i < fileIdPerFile_.size(); ++i) close(fileIdPerFile_[i]);
  for (int* id : single) close(*id);
  headerId_ = floating ? -2 : -1;
}

// Copies the data set's newest entry into the scheme's list when the data set has recorded entries
// past dataSetFrom; otherwise records "Alloc Failed" with code 34.
int MEScheme::CarryDataSetEntry(int dataSetFrom) {
  char text[320] = "";
  int code = 34;
  if (dataSet_ && dataSet_->Is_Err() > dataSetFrom) dataSet_->GetErr(text, sizeof text, nullptr, &code);
  return ErrorHandler(text[0] ? text : "Alloc Failed", kSource, __LINE__, code);
}

// Prefers the data set's own reason when it recorded one since dataSetFrom; otherwise records a
// generic lock failure, code 26.
int MEScheme::LockRefused(int dataSetFrom) {
  if (dataSet_ && dataSet_->Is_Err() > dataSetFrom) return CarryDataSetEntry(dataSetFrom);
  return ErrorHandler("Unable to Lock File", kSource, __LINE__, 26);
}

// The name and directory arguments are ignored. The ids and data set are stored before
// dispatching, since both open paths read them; a null data set returns -1 with no entry.
int MEScheme::OpenScheme(const char*, int dataSetFileId, int schemeNumber, const char*,
                         MEDataSet* dataSet) try {
  dataSetFileId_ = dataSetFileId;
  schemeNumber_ = static_cast<int16_t>(schemeNumber);
  dataSet_ = dataSet;
  if (!dataSet_) return -1;
  const int result = dataSet_->IsFloating() ? OpenFloatingScheme() : OpenDeDORScheme();
  if (result < 0) {
    AbandonOpen();
    return -1;
  }
  // Masks not read for want of memory would pass for a scheme without them.
  const int before = err_.Is_Err();
  // A mask failure fails the open only when it is an allocation refusal; other mask trouble leaves
  // the scheme open without masks.
  if (ReadMaskingInfo() < 0 && err_.RefusalSince(before)) {
    AbandonOpen();
    return -1;
  }
  return 1;
} catch (...) {
  AbandonOpen();
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ReadHeaderDouble(const char* name, double& value) {
  return MEReadAttribute(dataSetFileId_, headerId_, name, value);
}

int MEScheme::OpenDeDORScheme() try {
  MEQuietNetCDF_c quiet;
  const int ds = dataSetFileId_;
  version_ = -1;
  // The header is looked for under the names of every version, newest first.
  int header = -1;
  // The first prefix found wins, and headerName_ keeps it, since every companion variable below is
  // named from it.
  for (int v : {1005, 2, 1}) {
    const char* prefix = dataSet_->GetSchemePrefix(schemeNumber_, typeText_.c_str(), v);
    header = MEVariableID(ds, prefix);
    if (header >= 0) {
      headerName_ = prefix;
      break;
    }
  }
  if (header < 0)
    return ErrorHandler(Format("Unable to Find %s in DataSet", schemeName_.c_str()).c_str(), kSource,
                        __LINE__, 2);
  headerId_ = header;

  std::string text;
  // The names from the constructor are replaced only by attributes that were read.
  if (MEReadTextAttribute(ds, header, "SchemeName", text, true) > 0) schemeName_ = text;
  if (MEReadTextAttribute(ds, header, "FileName", text, true) > 0) fileName_ = text;
  MEReadAttribute(ds, header, "TotalFiles", totalFiles_);
  int32_t i32 = 0;
  if (MEReadAttribute(ds, header, "TotalFrames", i32) > 0) totalFrames_ = i32;
  if (MEReadAttribute(ds, header, "LastFrameWritten", i32) > 0) lastFrameWritten_ = i32;
  MEReadAttribute(ds, header, "NumberofDimensions", numDims_);
  MEReadAttribute(ds, header, "ModelRunning", modelRunning_);
  // A header with no files, a negative frame count or anything but 1 to 3 dimensions is refused as
  // corrupt (code 44), for example NumberofDimensions = 4.
  if (totalFiles_ < 1 || totalFrames_ < 0 || numDims_ < 1 || numDims_ > 3) {
    headerId_ = -1;
    return ErrorHandler(Format("Scheme Corrupt : %s", schemeName_.c_str()).c_str(), kSource, __LINE__, 44);
  }
  if (MEReadTextAttribute(ds, header, "CoordSystem", workText_, true) > 0)
    coordSystem_ = CoordSystemCode(workText_, coordSystem_);
  if (MEReadTextAttribute(ds, header, "CoordUnits", workText_, true) > 0) unitCode_ = UnitCode(workText_);
  // A missing or negative MaxMinPathid becomes 0.
  if (MEReadAttribute(ds, header, "MaxMinPathid", maxMinPath_) < 0 || maxMinPath_ < 0) maxMinPath_ = 0;
  int16_t locFlag = 0;
  // Flags from the header are OR-ed into those already set, not replacing them.
  if (MEReadAttribute(ds, header, "TimeVarLocFlag", locFlag) > 0) locationFlags_ |= locFlag;
  MEReadAttribute(ds, header, "ScalarFill", scalarFill_);
  // Data sets of version 5 and up store the update time as a number; older ones store text that
  // GetTimeNC converts.
  if (dataSet_->GetVersion() >= 5) {
    MEReadAttribute(ds, header, "LastUpdateTime", lastUpdateTime_);
  } else if (MEReadTextAttribute(ds, header, "LastUpdateTime", text) > 0) {
    lastUpdateTime_ = GetTimeNC(text.c_str());
  }

  // Companion variables are named from the header: a header called H has its time stamps in
  // "H--TimeStamp".
  auto companion = [&](const char* suffix) { return MEVariableID(ds, (headerName_ + suffix).c_str()); };
  pathidListId_ = companion("--PathidList");
  timeStampId_ = companion("--TimeStamp");
  fileNoId_ = companion("--FileNo");
  internalFrameNoId_ = companion("--InternalFrameNo");
  updateRecordId_ = companion("--VarUpdateRecord");
  // The internal-frame-number table and the X point counts are required; the other companions may
  // stay -1.
  if (internalFrameNoId_ < 0) {
    headerId_ = -1;
    return ErrorHandler(Format("Unable to read TOC for scheme %s", schemeName_.c_str()).c_str(), kSource,
                        __LINE__, 2);
  }
  numPointsId_[0] = companion("--NumXPoints");
  if (numPointsId_[0] < 0) {
    headerId_ = -1;
    return ErrorHandler("NumXPoints not found", kSource, __LINE__, 2);
  }
  if (numDims_ >= 2) numPointsId_[1] = companion("--NumYPoints");
  if (numDims_ >= 3) numPointsId_[2] = companion("--NumZPoints");

  // The three tables are read in this order, and the first failure stops the rest.
  if (ReadInFileInfo() < 0 || ReadInFrameInfo() < 0 || ReadInNumPointsInfo() < 0) {
    headerId_ = -1;
    return -1;
  }

  // The base file may carry the scheme's own name or the one derived from
  // the data set's name; a miss under the first is no error.
  const int before = err_.Is_Err();
  if (OpenFile(0) < 0) {
    // A refused allocation is no miss: the scheme does not open.
    if (err_.RefusalSince(before)) {
      headerId_ = -1;
      return -1;
    }
    // The header's file name is restored if the derived name also fails, so the entry names the
    // file the header gave.
    const std::string kept = fileName_;
    while (err_.Is_Err() > before) err_.KillErr();
    std::string derived = " ";
    const int dataSetBefore = dataSet_->Is_Err();
    if (dataSet_->PickSchemeFileName(derived, schemeNumber_) < 0) {
      headerId_ = -1;
      return CarryDataSetEntry(dataSetBefore);
    }
    fileName_ = derived;
    // Clears the netCDF status left by the failed first attempt before retrying under the derived
    // name.
    ncerr = 0;
    if (OpenFile(0) < 0) {
      while (err_.Is_Err() > before) err_.KillErr();
      fileName_ = kept;
      headerId_ = -1;
      return ErrorHandler(Format("Unable to find Base File (%s)", fileName_.c_str()).c_str(), kSource,
                          __LINE__, 44);
    }
  }
  // Rebuilds dims_ from the base file and recounts numDims_ from its dimension names, replacing
  // the header's value.
  if (InitDimensionList() < 0) {
    headerId_ = -1;
    return -1;
  }
  // A missing max-min file returns 0 and the open goes on; only a negative result stops it, with
  // headerId_ already set inside.
  if (OpenMaxMinFile() < 0) return -1;
  firstFileId_ = OpenFile(0);
  if (firstFileId_ < 0) {
    headerId_ = -1;
    return -1;
  }
  firstCount_[0] = xPoints_.empty() ? 1 : xPoints_[0];
  // Loads each frame's dimension lengths from the file holding it; a frame whose file does not
  // open leaves its entry unloaded.
  for (int i = 0; i < totalFrames_; ++i) {
    const int file = OpenFile(filePerFrame_[static_cast<std::size_t>(i)]);
    if (file >= 0) dims_.LoadEntry(i, file);
  }
  if (numDims_ >= 2) firstCount_[1] = yPoints_.empty() ? 1 : yPoints_[0];
  if (numDims_ >= 3) firstCount_[2] = zPoints_.empty() ? 1 : zPoints_[0];
  // The lists' own trouble stays in the list and the scheme opens; a
  // variable not read for want of memory would pass for one the scheme
  // lacks, so a refusal there fails the open.
  const int listsBefore = err_.Is_Err();
  // Version 5 and later take the variables from the base file itself; older versions take them
  // from the lists named in the header.
  if (dataSet_->GetVersion() < 5)
    ReadInVarDataV1();
  else
    ReadInVarDataV2();
  if (err_.RefusalSince(listsBefore)) {
    headerId_ = -1;
    return -1;
  }
  return 1;
} catch (...) {
  AbandonOpen();
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::OpenMaxMinFile() try {
  // The two kinds of data set differ only in these values: a floating
  // scheme's file is kept up to date at every frame (4), a DeDOR scheme's
  // stays undecided (0) until its writer or its closing decides; a refused
  // floating scheme gets a header id that cannot pass for a valid one.
  struct Values {
    int16_t stateWhenOpen;
    const char* readFailure;
    int refusedHeader;
  };
  static constexpr Values kDeDOR = {0, "Unable to Read MaxMin File", -1};
  static constexpr Values kFloating = {4, "Read Error", -2};
  const Values& v = IsFloating() ? kFloating : kDeDOR;
  const int before = err_.Is_Err();
  // The max-min file is opened as file number MEMaxMinStep.
  if (OpenFile(MEMaxMinStep) < 0) {
    // A scheme without max-min file opens; the viewer asks MaxMinInq. A
    // file that was not looked for to the end (a refused allocation) is not
    // taken as missing.
    if (err_.RefusalSince(before)) {
      headerId_ = v.refusedHeader;
      return -1;
    }
    while (err_.Is_Err() > before) err_.KillErr();
    // State 1 is also what CleanupSchemeforClose treats as nothing to build, so a scheme opened
    // without the file does not create one on closing.
    maxMinState_ = 1;
    return 0;
  }
  // Records the lengths of the max-min file's first numDims_ dimensions; failing on any of them
  // closes the file and refuses the scheme (code 2).
  for (int d = 0; d < numDims_; ++d) {
    long length = 0;
    if (MEDimensionInq(maxMinFileId_, d, nullptr, &length) < 0) {
      MECloseFile(maxMinFileId_);
      maxMinFileId_ = -1;
      headerId_ = v.refusedHeader;
      return ErrorHandler(v.readFailure, kSource, __LINE__, 2);
    }
    maxMinDimLengths_[d] = static_cast<int>(length);
  }
  maxMinState_ = v.stateWhenOpen;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Every dimension of the base file is added to dims_ under its index, and the recognised names set
// the frame and axis dimensions and the frame-0 point counts.
int MEScheme::InitDimensionList() try {
  int ndims = 0;
  int unlimited = -1;
  if (MEFileInq(firstDataFileId_, &ndims, nullptr, nullptr, &unlimited) < 0)
    return ErrorHandler("Read Failed", kSource, __LINE__, 2);
  dims_.Clear();
  numDims_ = 0;
  std::vector<std::string> names;
  std::vector<long> lengths;
  for (int d = 0; d < ndims; ++d) {
    char name[NC_MAX_NAME + 1] = {0};
    long length = 0;
    if (MEDimensionInq(firstDataFileId_, d, name, &length) < 0)
      return ErrorHandler("Read Failed", kSource, __LINE__, 2);
    names.push_back(name);
    lengths.push_back(length);
    const int number = dims_.Add(name, static_cast<int>(length), d);
    const std::string n = name;
    if (n == "FrameNumber") {
      dims_.frameDim = number;
    } else if (n == "NumberofPoints") {
      dims_.xDim = number;
      // A single NumberofPoints axis sets the count to exactly 1, while each NumberX/Y/ZPoints
      // adds one: X and Y present gives numDims_ = 2.
      numDims_ = 1;
      SetFirstCount(xPoints_, static_cast<int>(length));
    } else if (n == "NumberXPoints") {
      dims_.xDim = number;
      ++numDims_;
      SetFirstCount(xPoints_, static_cast<int>(length));
    } else if (n == "NumberYPoints") {
      dims_.yDim = number;
      ++numDims_;
      SetFirstCount(yPoints_, static_cast<int>(length));
    } else if (n == "NumberZPoints") {
      dims_.zDim = number;
      ++numDims_;
      SetFirstCount(zPoints_, static_cast<int>(length));
    }
  }
  // Applies only to floating schemes whose file has no FrameNumber and none of the names above.
  if (IsFloating() && dims_.frameDim < 0 && numDims_ == 0) {
    // A plain file that names its axes the common way (time, z, y, x):
    // its record dimension holds the frames and its named axes the points.
    dims_.frameDim = unlimited;
    int axes[3] = {-1, -1, -1};
    for (int d = 0; d < ndims; ++d) {
      const int axis = MEPlainAxisOf(names[static_cast<std::size_t>(d)].c_str());
      // The first dimension found for an axis keeps it; later ones of the same axis are ignored.
      if (axis >= 0 && axes[axis] < 0) axes[axis] = d;
    }
    // Axes are taken only in order: without x nothing is taken, and a file with x and z axes but
    // no y gets numDims_ = 1 with its z axis unused.
    if (axes[0] >= 0) {
      dims_.xDim = axes[0];
      xPoints_.assign(1, static_cast<int>(lengths[static_cast<std::size_t>(axes[0])]));
      numDims_ = 1;
      if (axes[1] >= 0) {
        dims_.yDim = axes[1];
        yPoints_.assign(1, static_cast<int>(lengths[static_cast<std::size_t>(axes[1])]));
        numDims_ = 2;
        if (axes[2] >= 0) {
          dims_.zDim = axes[2];
          zPoints_.assign(1, static_cast<int>(lengths[static_cast<std::size_t>(axes[2])]));
          numDims_ = 3;
        }
      }
    }
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::OpenFloatingScheme() try {
  version_ = static_cast<int16_t>(dataSet_->GetVersion());
  MESchemeInfo_c* entry = dataSet_->GetSchemeInfo(schemeNumber_);
  if (!entry) {
    headerId_ = -2;
    return ErrorHandler("Unable to Open Scheme", kSource, __LINE__, 44);
  }
  int fileNumber = 0, step = 0, longForm = 0;
  // Splits the stored file name into base name, file number, step and form; the file number
  // replaces the scheme number.
  UnformatSchemeFileName(entry->fileName.c_str(), version_, fileName_, &fileNumber, &step, &longForm);
  schemeNumber_ = static_cast<int16_t>(fileNumber);
  if (longForm) fileNameOptions_ |= 1;

  MEQuietNetCDF_c quiet;
  // Step 0 means the scheme's data sits in the data set's own file; otherwise its base file is
  // opened from the data set's current path, for writing when openMode_ is 1.
  if (step == 0) {
    firstDataFileId_ = dataSetFileId_;
  } else {
    std::string name;
    FormatDataFileName(name, 0);
    const std::string full = std::string(dataSet_->GetCurrentPath()) + name;
    firstDataFileId_ = MEOPEN(full.c_str(), openMode_ == 1 ? MEModeWrite : MEModeRead);
    if (firstDataFileId_ < 0) {
      headerId_ = -2;
      return ErrorHandler("Unable to find Base File", kSource, __LINE__, 21);
    }
  }
  if (InitDimensionList() < 0) {
    headerId_ = -2;
    return -1;
  }
  const int first = firstDataFileId_;
  std::string text;
  if (MEReadTextAttribute(first, NC_GLOBAL, "SchemeTitle", text, true) > 0)
    schemeName_ = text;
  else
    schemeName_ = fileName_;
  // A missing or sub-1 file count becomes 1, and a missing ModelRunning becomes 0.
  if (MEReadAttribute(first, NC_GLOBAL, "TotalFiles", totalFiles_) < 0 || totalFiles_ < 1) totalFiles_ = 1;
  if (MEReadAttribute(first, NC_GLOBAL, "ModelRunning", modelRunning_) < 0) modelRunning_ = 0;
  if (MEReadTextAttribute(first, NC_GLOBAL, "SchemeType", text, true) > 0) {
    typeText_ = text;
  } else {
    const char* type = dataSet_->GetSchemeType(schemeNumber_);
    // Without a SchemeType attribute the data set must know the type; a null or "unknown type"
    // answer refuses the scheme.
    if (!type || std::strcmp(type, "unknown type") == 0) {
      headerId_ = -2;
      return ErrorHandler("Scheme Type Not Found", kSource, __LINE__, 2);
    }
    typeText_ = type;
  }
  if (MEReadTextAttribute(first, NC_GLOBAL, "CoordSystem", workText_, true) > 0)
    coordSystem_ = CoordSystemCode(workText_, coordSystem_);
  unitCode_ =
      MEReadTextAttribute(first, NC_GLOBAL, "CoordUnits", workText_, true) > 0 ? UnitCode(workText_) : 100;
  int16_t locFlag = 0;
  // The location flags and scalar fill are read from the data set's file, not the scheme's base
  // file.
  if (MEReadAttribute(dataSetFileId_, NC_GLOBAL, "TimeVarLocFlag", locFlag) > 0) locationFlags_ |= locFlag;
  maxMinPath_ = 0;
  MEReadAttribute(dataSetFileId_, NC_GLOBAL, "ScalarFill", scalarFill_);

  // Frame times: the Time variable, or the coordinate variable of the
  // record dimension of a plain file, whose units give their scale.
  double timeScale = 1.0;
  int timeVar = MEVariableID(dataSetFileId_, "Time");
  // Only a record coordinate whose units attribute parses to a positive seconds scale is taken;
  // its values are multiplied by that scale, so with a scale of 60 a stored 2 becomes 120.
  if (timeVar < 0 && dims_.frameDim >= 0) {
    const std::string frameName = dims_.GetName(dims_.frameDim);
    const int candidate = MEVariableID(dataSetFileId_, frameName.c_str());
    std::string units;
    if (candidate >= 0 && MEReadTextAttribute(dataSetFileId_, candidate, "units", units) > 0) {
      METimeUnitFields base;
      if (MEParseTimeUnit(units.c_str(), base)) {
        const double scale = METimeUnitSeconds(base.unit.c_str());
        if (scale > 0) {
          timeVar = candidate;
          timeScale = scale;
        }
      }
    }
  }
  if (timeVar < 0) {
    headerId_ = -2;
    return ErrorHandler(Format("Unable to locate Time variable: %s", "Time").c_str(), kSource, __LINE__, 2);
  }
  timeVar_ = timeVar;
  timeScale_ = timeScale;
  // A floating scheme has no companion table variables, so every such id is -1.
  pathidListId_ = timeStampId_ = fileNoId_ = internalFrameNoId_ = vectorListId_ = scalarListId_ = -1;
  numPointsId_[0] = numPointsId_[1] = numPointsId_[2] = -1;

  // One path and one file id per file; file 0's id is the base file already open.
  pathPerFile_.assign(static_cast<std::size_t>(totalFiles_), 0);
  fileIdPerFile_.assign(static_cast<std::size_t>(totalFiles_), -1);
  fileIdPerFile_[0] = firstDataFileId_;
  totalFrames_ = 0;
  timePerFrame_.clear();
  filePerFrame_.clear();
  internalPerFrame_.clear();
  xPoints_.clear();
  yPoints_.clear();
  zPoints_.clear();
  const std::string frameDimName = dims_.GetName(dims_.frameDim);
  int k = 0;
  // k counts frames across all files: a first file of 3 records and a second of 2 give frames 0 to
  // 4, with internal numbers 0, 1, 2, 0, 1. A file that does not open contributes no frames.
  for (int i = 0; i < totalFiles_; ++i) {
    const int id = OpenFile(i);
    if (id < 0) continue;
    long frames = 0;
    const int frameDimId = MEDimensionID(id, frameDimName.c_str());
    if (frameDimId < 0 || MEDimensionInq(id, frameDimId, nullptr, &frames) < 0) frames = 0;
    // The time variable's id of the first file serves every file. A time
    // variable that exists is read, whatever its numeric type, or the scheme
    // is refused: no frame gets a made-up time for a value that is there.
    std::vector<double> times;
    long held = 0;
    std::string why;
    if (frames > 0 && ReadFrameTimes(id, timeVar_, frames, times, held, why) < 0) {
      headerId_ = -2;
      return ErrorHandler(why.c_str(), kSource, __LINE__, 2);
    }
    double previous = 0.0;
    for (long j = 0; j < frames; ++j) {
      dims_.LoadEntry(k, id);
      // Records past the end of a shorter time variable follow on by one.
      const double t =
          j < held ? times[static_cast<std::size_t>(j)] * timeScale_ : ((j == 0) ? 1.0 : previous + 1.0);
      previous = t;
      timePerFrame_.push_back(t);
      filePerFrame_.push_back(i);
      internalPerFrame_.push_back(static_cast<int32_t>(j));
      xPoints_.push_back(dims_.xDim >= 0 ? dims_.GetLength(dims_.xDim, k) : 1);
      yPoints_.push_back(dims_.yDim >= 0 ? dims_.GetLength(dims_.yDim, k) : 1);
      zPoints_.push_back(dims_.zDim >= 0 ? dims_.GetLength(dims_.zDim, k) : 1);
      ++k;
      ++totalFrames_;
    }
  }
  // With no frames at all, each axis still gets one count from dims_ entry 0, so the first counts
  // below have an element to read.
  if (xPoints_.empty()) {
    xPoints_.push_back(dims_.xDim >= 0 ? dims_.GetLength(dims_.xDim, 0) : 1);
    yPoints_.push_back(dims_.yDim >= 0 ? dims_.GetLength(dims_.yDim, 0) : 1);
    zPoints_.push_back(dims_.zDim >= 0 ? dims_.GetLength(dims_.zDim, 0) : 1);
  }
  // No frames gives -1, meaning nothing written.
  lastFrameWritten_ = totalFrames_ - 1;
  frameRecords_.clear();
  // One frame record per frame, copied from the tables just built.
  for (int f = 0; f < totalFrames_; ++f) {
    auto record = std::make_unique<MEFrameInfo_c>();
    record->frame = f;
    record->time = timePerFrame_[static_cast<std::size_t>(f)];
    record->internalFrame = internalPerFrame_[static_cast<std::size_t>(f)];
    record->fileNumber = filePerFrame_[static_cast<std::size_t>(f)];
    frameRecords_.push_back(std::move(record));
  }
  firstCount_[0] = xPoints_[0];
  firstCount_[1] = yPoints_[0];
  firstCount_[2] = zPoints_[0];

  if (OpenMaxMinFile() < 0) return -1;
  firstFileId_ = OpenFile(0);
  if (firstFileId_ < 0 || ReadInVarDataV2() < 0) {
    headerId_ = -2;
    return -1;
  }
  // -1 is the valid state of a floating scheme for Is_Valid.
  headerId_ = -1;
  return 1;
} catch (...) {
  AbandonOpen();
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::AddVar(const char* name) try {
  const int kept = reportSwitch_;
  // Clearing bit 0 keeps the lookup of a not-yet-listed name from adding a "not found" entry.
  reportSwitch_ &= ~1;
  const int found = GetVarID(name, -1);
  if (found >= 0) {
    reportSwitch_ = kept;
    return found;
  }
  // A name the base file cannot supply yields a null record and -1.
  std::unique_ptr<MEVar_c> record = ReadInVarTOC(name);
  if (!record) return -1;
  // A record's varIndex is its position in vars_, which is also the index returned.
  record->varIndex = static_cast<int>(vars_.size());
  const int index = record->varIndex;
  try {
    vars_.push_back(std::move(record));
  } catch (...) {
    // Said without allocating: the list could not take one more record.
    char text[128];
    // The message goes into a fixed buffer so that reporting this failure needs no allocation.
    std::snprintf(text, sizeof text, "Unable to setup VarList : %s", MECaughtNow().text);
    return ErrorHandler(text, kSource, __LINE__, 44);
  }
  return index;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Linear search for the first record with exactly this name whose class flags share a bit with
// classMask; -1 as the mask matches any record with a class flag set.
int MEScheme::GetVarID(const char* name, int classMask) try {
  const std::string wanted = name ? name : "";
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    const MEVar_c* v = vars_[i].get();
    if (v && v->name == wanted && (v->classFlags & static_cast<uint32_t>(classMask)) != 0)
      return static_cast<int>(i);
  }
  if (reportSwitch_ & 1)
    ErrorHandler(Format("Var: %s not found", wanted.c_str()).c_str(), kSource, __LINE__, 44);
  return -1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

MEVar_c* MEScheme::GetVarRec(int index) try {
  // Out-of-range indexes, including the -1 a failed lookup yields, add an entry and return null.
  if (index < 0 || index >= static_cast<int>(vars_.size())) {
    ErrorHandler(Format("Var List Corrupt : %s", MEBadEntryText()).c_str(), kSource, __LINE__, 44);
    return nullptr;
  }
  return vars_[static_cast<std::size_t>(index)].get();
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
  return nullptr;
}

MEVar_c* MEScheme::GetVarRec(const char* name, int classMask) try {
  const int index = GetVarID(name, classMask);
  return index < 0 ? nullptr : GetVarRec(index);
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
  return nullptr;
}

int MEScheme::ReadInVarDataV2() try {
  MEQuietNetCDF_c quiet;
  int nvars = 0;
  if (MEFileInq(firstDataFileId_, nullptr, &nvars, nullptr, nullptr) < 0)
    return ErrorHandler("Unable to read Basefile", kSource, __LINE__, 44);
  // Keeps a time variable already chosen by the floating open, which may be the record coordinate
  // rather than "Time".
  if (timeVar_ < 0) timeVar_ = MEVariableID(firstDataFileId_, "Time");
  static const char* const locNames[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
  int locIds[3] = {-1, -1, -1};
  for (int a = 0; a < 3; ++a) {
    // Locations are optional: a missing one leaves no entry (one not read
    // for want of memory is not missing).
    const int before = err_.Is_Err();
    locationVar_[a] = AddVar(locNames[a]);
    if (locationVar_[a] < 0) {
      if (err_.RefusalSince(before)) return -1;
      while (err_.Is_Err() > before) err_.KillErr();
    } else {
      locIds[a] = vars_[static_cast<std::size_t>(locationVar_[a])]->ncVarId;
    }
  }
  for (int id = 0; id < nvars; ++id) {
    char name[NC_MAX_NAME + 1] = {0};
    nc_type type = NC_NAT;
    if (MEVariableInq(firstDataFileId_, id, name, &type, nullptr, nullptr, 0, nullptr) < 0)
      return ErrorHandler("Unable to read Basefile", kSource, __LINE__, 44);
    // The time variable and the locations already added are skipped here.
    if (id == timeVar_ || id == locIds[0] || id == locIds[1] || id == locIds[2]) continue;
    // A variable of a type the records do not hold is left out, named in
    // its entry; the others stay readable.
    if (AddVar(name) < 0 && MEIsLibraryType(type)) return -1;
  }
  int32_t listFlags = 1;
  if (MEReadAttribute(firstDataFileId_, NC_GLOBAL, "VarListFlags", listFlags) < 0) listFlags = 1;
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    MEVar_c* v = vars_[i].get();
    if (!v) return -1;
    const int index = static_cast<int>(i);
    // Vectors go into both lists; location variables are kept out of the scalar list here.
    if (v->Is(MEClassVector)) {
      vectorList_.push_back(index);
      scalarList_.push_back(index);
      FindVectorComponents(v);
    } else if (v->Is(MEClassScalar) && index != locationVar_[0] && index != locationVar_[1] &&
               index != locationVar_[2]) {
      scalarList_.push_back(index);
    } else if (v->Is(MEClassId) && !v->Is(MEClassSubstance) && v->name == "SubstanceID") {
      substanceVar_ = index;
    }
  }
  // With bit 0 of VarListFlags set, or the attribute missing, scalar location variables are
  // appended after every other scalar.
  if (listFlags & 1) {
    for (std::size_t i = 0; i < vars_.size(); ++i) {
      const int index = static_cast<int>(i);
      if ((index == locationVar_[0] || index == locationVar_[1] || index == locationVar_[2]) &&
          vars_[i]->Is(MEClassScalar))
        scalarList_.push_back(index);
    }
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ReadInVarDataV1() try {
  MEQuietNetCDF_c quiet;
  const int ds = dataSetFileId_;
  static const char* const countNames[7] = {"NumberofVectors",   "NumberofScalars", "NumberofGlobals",
                                            "NumberofClocks",    "NumberofPntAtts", "NumberofGenerics",
                                            "NumberofSubstances"};
  static const char* const listSuffixes[7] = {"--VectorList",   "--ScalarList", "--GlobalList",
                                              "--ClockList",    "--PntAttList", "--GenericList",
                                              "--SubstanceList"};
  int16_t counts[7] = {0, 0, 0, 0, 0, 0, 0};
  // Missing count attributes count as 0.
  for (int i = 0; i < 7; ++i)
    if (MEReadAttribute(ds, headerId_, countNames[i], counts[i]) < 0) counts[i] = 0;
  int listIds[6] = {-1, -1, -1, -1, -1, -1};
  for (int i = 0; i < 6; ++i) {
    // The vector and scalar list variables are always looked up; the others only when their count
    // is at least 1.
    if (i < 2 || counts[i] >= 1) listIds[i] = MEVariableID(ds, (headerName_ + listSuffixes[i]).c_str());
  }
  vectorListId_ = listIds[0];
  scalarListId_ = listIds[1];
  timeVar_ = MEVariableID(firstDataFileId_, "Time");
  static const char* const locNames[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
  for (int a = 0; a < 3; ++a) {
    const int before = err_.Is_Err();
    locationVar_[a] = AddVar(locNames[a]);
    if (locationVar_[a] < 0) {
      if (err_.RefusalSince(before)) return -1;
      while (err_.Is_Err() > before) err_.KillErr();
    }
  }
  int32_t listFlags = 1;
  if (MEReadAttribute(firstDataFileId_, NC_GLOBAL, "VarListFlags", listFlags) < 0) listFlags = 1;
  ncerr = 0;
  // Rows are read at the data set's maximum entry length and lose trailing blanks.
  const int width = dataSet_->GetMaxEntryLength();
  auto row = [&](int varid, int i, std::string& out) {
    if (MEReadTextRow(ds, varid, i, width, out) < 0) return false;
    TrimBlanks(out);
    return true;
  };
  std::string name;
  bool listed[3] = {false, false, false};
  for (int i = 0; i < counts[1] && scalarListId_ >= 0; ++i) {
    if (!row(scalarListId_, i, name)) continue;
    int axis = -1;
    for (int a = 0; a < 3; ++a)
      if (name == locNames[a]) axis = a;
    // With bit 0 of VarListFlags clear, location names are dropped from the scalar list.
    if (!(listFlags & 1) && axis >= 0) continue;
    // A listed scalar the file lacks keeps its place; one a refused
    // allocation kept from being read fails the opening.
    const int before = err_.Is_Err();
    const int index = AddVar(name.c_str());
    if (index < 0 && err_.RefusalSince(before)) return -1;
    // A scalar the file lacks is pushed as -1, keeping later scalars at their listed positions.
    scalarList_.push_back(index);
    if (axis >= 0) listed[axis] = true;
  }
  // Locations the scalar list did not already name are appended at its end, so none appears twice.
  if (listFlags & 1) {
    for (int a = 0; a < 3; ++a)
      if (locationVar_[a] >= 0 && !listed[a]) scalarList_.push_back(locationVar_[a]);
  }
  for (int i = 0; i < counts[0] && vectorListId_ >= 0; ++i) {
    if (!row(vectorListId_, i, name)) continue;
    const int before = err_.Is_Err();
    int index = AddVar(name.c_str());
    if (index < 0) {
      if (err_.RefusalSince(before)) return -1;
      // Drops the miss entry before trying the name with "ve-" in front, so a listed "wind" may be
      // found as "ve-wind".
      err_.KillErr();
      index = AddVar(("ve-" + name).c_str());
      if (index < 0 && err_.RefusalSince(before)) return -1;
    }
    if (index >= 0) {
      vectorList_.push_back(index);
      scalarList_.push_back(index);
    }
  }
  // Globals, clocks, point attributes and generics are added to vars_ but to neither index list.
  for (int list = 2; list < 6; ++list) {
    for (int i = 0; i < counts[list] && listIds[list] >= 0; ++i) {
      const int before = err_.Is_Err();
      if (row(listIds[list], i, name) && AddVar(name.c_str()) < 0 && err_.RefusalSince(before)) return -1;
    }
  }
  if (counts[6] > 0) {
    const int substances = MEVariableID(ds, (headerName_ + "--SubstanceList").c_str());
    if (substances < 0) return ErrorHandler("No SubstanceList Found", kSource, __LINE__, 2);
    for (int i = 0; i < counts[6]; ++i) {
      if (!row(substances, i, name)) continue;
      // Every record with a listed substance name is flagged as a substance.
      for (auto& v : vars_)
        if (v && v->name == name) v->classFlags |= MEClassSubstance;
    }
  }
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    if (vars_[i] && vars_[i]->name == "SubstanceID") {
      substanceVar_ = static_cast<int>(i);
      break;
    }
  }
  for (int index : vectorList_) {
    MEVar_c* v = GetVarRec(index);
    if (!v)
      return ErrorHandler(Format("Vector Lists Corrupt : %s", MEBadEntryText()).c_str(), kSource, __LINE__,
                          44);
    FindVectorComponents(v);
  }
  // A missing substance-id field is tolerated: the scheme opens without
  // substance ids, and the entry tells the caller so.
  if (counts[6] > 0 && substanceVar_ < 0) ErrorHandler("Substance ID Field not found", kSource, __LINE__, 30);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// The component names come from the vector's Xcomp, Ycomp and Zcomp text attributes, and each is
// matched to the first record with that name.
int MEScheme::FindVectorComponents(MEVar_c* vector) try {
  MEVector_c* v = dynamic_cast<MEVector_c*>(vector);
  if (!v) return -1;
  std::string names[3];
  static const char* const atts[3] = {"Xcomp", "Ycomp", "Zcomp"};
  {
    MEQuietNetCDF_c quiet;
    for (int a = 0; a < 3; ++a) {
      if (MEReadTextAttribute(firstDataFileId_, v->ncVarId, atts[a], names[a], true) < 0) {
        names[a] = "NULL";
        // An unreadable attribute counts as "NULL"; only a missing Xcomp adds an entry.
        if (a == 0)
          ErrorHandler(Format("Unable to read Xcomp for %s", v->name.c_str()).c_str(), "scheme3", __LINE__,
                       2);
      }
    }
  }
  int ids[3] = {-1, -1, -1};
  for (int a = 0; a < 3; ++a) {
    if (names[a] == "NULL" || names[a].empty()) continue;
    for (std::size_t i = 0; i < vars_.size(); ++i) {
      if (vars_[i] && vars_[i]->name == names[a]) {
        ids[a] = static_cast<int>(i);
        break;
      }
    }
  }
  // X and Y components are required, Z is optional and may stay -1; if either required one is
  // missing, all three are set to -1.
  if (ids[0] < 0 || ids[1] < 0) {
    v->xComponent = v->yComponent = v->zComponent = -1;
    return -1;
  }
  v->xComponent = ids[0];
  v->yComponent = ids[1];
  v->zComponent = ids[2];
  return 1;
} catch (...) {
  return MERefuse(*this, "scheme3", __LINE__);
}

int MEScheme::CleanupSchemeforClose() try {
  // A scheme being written ends what is open and completes its maxima and
  // minima before its files close; this runs once, from the kind's
  // destructor, where the kind's own operations are still there.
  // Each step is taken whatever the one before it returned, so that a step
  // that fails loses nothing the others can keep; the result and the
  // entries tell whether one failed.
  bool failed = false;
  if (openMode_ == 1 && dataSet_ && !closedForWriting_ && Is_Valid() > 0) {
    closedForWriting_ = 1;
    if (defineState_ && EndDefine() < 0) failed = true;
    if (currentWriteFrame_ >= 0 && EndCurrentFrame() < 0) failed = true;
    // An undecided max-min state (0) becomes 1 here, meaning nothing more to build.
    if (maxMinState_ == 0) maxMinState_ = 1;
    if (maxMinFileId_ >= 0) {
      // With the file open, state 2 recomputes the maxima and minima; with no file, any state but
      // 1 has the file created and filled.
      if (maxMinState_ == 2 && DoMaxMins(0, -9) < 0) failed = true;
    } else if (maxMinState_ != 1) {
      if (Create_N_DoMaxMins() < 0) failed = true;
    }
    if (maxMinFileId_ >= 0) MEFileFlush(maxMinFileId_);
  }
  // The max-min file is closed whether or not the scheme was being written.
  if (maxMinFileId_ >= 0) MECloseFile(maxMinFileId_);
  maxMinFileId_ = -1;
  return failed ? -1 : 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

MEScheme::~MEScheme() {
  // No data set the scheme was linked into may keep pointing at it.
  const std::vector<MEDataSet*> linked = std::move(linkedDataSets_);
  linkedDataSets_.clear();
  for (MEDataSet* other : linked) other->ForgetScheme(this);
  // A scheme never given a data set has no files or records to release.
  if (!dataSet_) return;
  CleanupSchemeforClose();
  const bool floating = IsFloating();
  for (std::size_t i = 0; i < fileIdPerFile_.size(); ++i) {
    const int id = fileIdPerFile_[i];
    // A floating scheme's first file is the data set's own file.
    if (id >= 0 && !(floating && id == dataSetFileId_)) MECloseFile(id);
  }
  // The first data file is closed only if the loop above did not close it and it is not the data
  // set's own file.
  if (firstDataFileId_ >= 0 && !(floating && firstDataFileId_ == dataSetFileId_)) {
    bool closed = false;
    for (int id : fileIdPerFile_) closed = closed || id == firstDataFileId_;
    if (!closed) MECloseFile(firstDataFileId_);
  }
  fileIdPerFile_.clear();
  frameRecords_.clear();
  vars_.clear();
  // The scheme's own data set forgets it last, after its files are closed and its records freed.
  dataSet_->ForgetScheme(this);
  dataSet_ = nullptr;
  headerId_ = -1;
}
