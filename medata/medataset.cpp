#include "medata/medataset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "medata/mefilelock.h"
#include "medata/mefilename.h"
#include "medata/mefs.h"
#include "medata/menetcdf.h"
#include "medata/mescheme.h"
#include "twClib/twbyteorder.h"

namespace {
const char* const kSource = "mdataset";
}

MESchemeInfo_c::~MESchemeInfo_c() {
  MEScheme* registered = scheme;
  scheme = nullptr;
  if (ownsScheme) delete registered;
}

MEDataSet::MEDataSet() { InitializeObject(); }

MEDataSet::MEDataSet(const char* fileName, int openMode) {
  InitializeObject();
  try {
    const std::string internal = fileName ? METoInternalPath(fileName) : std::string();
    if (Open(fileName ? internal.c_str() : nullptr, openMode) < 0) InvalidateDataSet();
  } catch (...) {
    MERefuse(*this, kSource, __LINE__);
    InvalidateDataSet();
  }
}

MEDataSet::~MEDataSet() {
  // Linked schemes live on with their own data set; they only forget this one.
  const std::vector<MEScheme*> linked = std::move(linkedSchemes_);
  linkedSchemes_.clear();
  for (MEScheme* scheme : linked) scheme->ForgetLinkedDataSet(this);
  for (auto* table : {&schemes_, &cutOff_}) {
    for (auto& entry : *table) {
      if (!entry) continue;
      if (!entry->ownsScheme) {
        entry->scheme = nullptr;
        continue;
      }
      MEScheme* registered = entry->scheme;
      entry->scheme = nullptr; // the scheme's own goodbye finds nothing left to forget
      delete registered;
    }
  }
  schemes_.clear();
  cutOff_.clear();
  paths_.clear();
  if (headerFileId_ >= 0) {
    MEFileFlush(headerFileId_);
    MECloseFile(headerFileId_);
  }
  headerFileId_ = -1;
}

int MEDataSet::ErrorHandler(const char* message, int origin, int code) {
  err_.AddErr(message, origin, code, MECurrentNcError());
  ncerr = 0;
  return -1;
}

int MEDataSet::ErrorHandler(const char* message, const char* sourceFile, int line, int code) {
  err_.AddErr(message, sourceFile, line, code, MECurrentNcError());
  ncerr = 0;
  return -1;
}

int MEDataSet::InitializeObject() {
  // Report netCDF errors, never exit on one.
  ncopts = NC_VERBOSE;
  name_.clear();
  description_.clear();
  creationDate_.clear();
  organization_.clear();
  fileName_.clear();
  directory_.clear();
  workText_.clear();
  headerFileId_ = -1;
  schemeTypesVar_ = schemeNamesVar_ = pathsVar_ = spaceUsedVar_ = spaceMaxVar_ = -1;
  for (int& id : dimIds_) id = -1;
  numPaths_ = numSchemes_ = 0;
  maxNameLength_ = maxPathNameLength_ = maxVariables_ = maxVectors_ = maxSchemes_ = maxPaths_ = 0;
  stateFlags_ = 0;
  readWrite_ = 0;
  version_ = -1;
  fileNameForm_ = MEDefaultFileNameFormat;
  return 1;
}

int MEDataSet::InvalidateDataSet() {
  // A data set that failed to open keeps no file open.
  if (headerFileId_ >= 0) MECloseFile(headerFileId_);
  headerFileId_ = -1;
  return -1;
}

// Both report from handlers of refused allocations too: without the memory
// to join the two texts the entry says the first alone.
int MEDataSet::UnableToOpen(const char* message) {
  try {
    ErrorHandler(Format("Unable to Open DataSet, %s", message ? message : "").c_str(), kSource, __LINE__, 21);
  } catch (...) {
    ErrorHandler("Unable to Open DataSet", kSource, __LINE__, 21);
  }
  return InvalidateDataSet();
}

int MEDataSet::UnableToCreate(const char* message) {
  try {
    ErrorHandler(Format("Unable to Create DataSet, %s", message ? message : "").c_str(), kSource, __LINE__,
                 8);
  } catch (...) {
    ErrorHandler("Unable to Create DataSet", kSource, __LINE__, 8);
  }
  return InvalidateDataSet();
}

int MEDataSet::RefusedOpening(const char* allocationText) noexcept {
  const MECaught_c caught = MECaughtNow();
  if (caught.refusedAllocation) return UnableToOpen(allocationText);
  ErrorHandler(caught.text, kSource, __LINE__, caught.code);
  return InvalidateDataSet();
}

namespace {

// The four names a data-set file may have: own form and other form, each
// with the current and the oldest version rules.
std::vector<std::string> NameForms(const char* name, int ownForm) {
  std::vector<std::string> forms;
  const int versions[2] = {1005, 1};
  for (int v : versions) {
    for (int form : {ownForm & 1, (ownForm & 1) ^ 1}) {
      std::string out;
      if (FormatDeDORFileName(out, form, name, v) > 0) forms.push_back(out);
    }
  }
  return forms;
}

} // namespace

int MEDataSet::Open(const char* fileName, int openMode) try {
  if (openMode == 0 || openMode == 1) return OpenDataSet(fileName, openMode);
  bool exists = false;
  if (fileName) {
    exists = ReadLink(fileName, 1, 0, nullptr, nullptr) == 1;
    for (const std::string& form : NameForms(fileName, fileNameForm_)) {
      if (exists) break;
      exists = ReadLink(form.c_str(), 1, 0, nullptr, nullptr) == 1;
    }
  }
  switch (openMode) {
  case 2:
    if (!exists) return ErrorHandler("File does not exist", kSource, __LINE__, 44);
    return OpenDataSet(fileName, 0);
  case 4:
    return CreateDataSet(fileName, nullptr, nullptr, 32, 16, 100, 30, 128, 64, 1);
  case 8:
    if (exists) return OpenDataSet(fileName, 1);
    return CreateDataSet(fileName, nullptr, nullptr, 32, 16, 100, 30, 128, 64, 0);
  default:
    return OpenDataSet(fileName, openMode);
  }
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::OpenDataSet(const char* fileName, int openMode) try {
  if (!fileName) {
    ErrorHandler("DSName may not be NULL", kSource, __LINE__, 7);
    return InvalidateDataSet();
  }
  bool located = ReadLink(fileName, 1, 0, &fileName_, &directory_) == 1;
  for (const std::string& form : NameForms(fileName, fileNameForm_)) {
    if (located) break;
    located = ReadLink(form.c_str(), 1, 0, &fileName_, &directory_) == 1;
    if (located) {
      // The form that exists settles the data set's file-name form.
      std::string longName;
      FormatDeDORFileName(longName, 1, fileName, 1005);
      std::string longOld;
      FormatDeDORFileName(longOld, 1, fileName, 1);
      fileNameForm_ = (form == longName || form == longOld) ? (fileNameForm_ | 1) : (fileNameForm_ & ~1);
    }
  }
  if (!located) {
    ErrorHandler(Format("Unable to locate DataSet: %s", fileName).c_str(), kSource, __LINE__, 44);
    return InvalidateDataSet();
  }
  std::string full;
  if (FindFile(fileName_.c_str(), 1, ".DeDOR", nullptr, 1, &full) < 0) return InvalidateDataSet();

  SuppressOptions_c guard(&ncopts, &ncerr);
  int mode = openMode;
  if (mode != 0 && mode != 1) {
    ErrorHandler("Read/Write flag", kSource, __LINE__, 7);
    mode = 0;
  }
  readWrite_ = mode;
  // The stamp goes before the reading, so that a change while the file is
  // read shows in the next one.
  MEFileStamp_c stamp;
  MEPathStamp(full, stamp);
  const int id = MEOpenFile(full.c_str(), mode == 1 ? MEModeWrite : MEModeRead);
  if (id < 0) return UnableToOpen(Format("Cannot Open file %s ", full.c_str()).c_str());
  workText_.clear();
  headerFileId_ = id;
  headerStamp_ = tablesStamp_ = stamp;
  int isDataSet = 0;
  version_ = MEVerCheck(id, &isDataSet);
  return isDataSet ? OpenDeDORFile() : OpenSchemeFile();
} catch (...) {
  return RefusedOpening("unable to allocate memory");
}

int16_t MEVerCheck(int cdfid, int* dataSetFlag, int* rawVersion) {
  const int savedOptions = ncopts;
  const int savedError = ncerr;
  ncopts = 0;
  ncerr = 0;
  int16_t value = -2;
  int flag = 0;
  if (MEReadAttribute(cdfid, NC_GLOBAL, "VIDO", value) > 0) {
    flag = 1;
  } else if (MEReadAttribute(cdfid, NC_GLOBAL, "SCHEME", value) > 0) {
    flag = 0;
  } else {
    std::string a, b;
    value = (MEReadTextAttribute(cdfid, NC_GLOBAL, "SchemeType", a) > 0 &&
             MEReadTextAttribute(cdfid, NC_GLOBAL, "DataClass", b) > 0)
                ? 1
                : -3;
  }
  if (rawVersion) *rawVersion = value;
  if (value > 100) value = static_cast<int16_t>(value % 100);
  if (dataSetFlag) *dataSetFlag = flag;
  ncopts = savedOptions;
  ncerr = savedError;
  return value;
}

int stringpurge(char* text, int n) {
  if (text && n > 0) std::memset(text, 0, static_cast<std::size_t>(n));
  return n;
}

int MECheckVersion(const char* path) {
  const int savedOptions = ncopts;
  const int savedError = ncerr;
  ncopts = 0;
  ncerr = 0;
  const int id = MEOpenFile(path, MEModeRead);
  int result = -2;
  if (id >= 0) {
    result = MEVerCheck(id);
    MECloseFile(id);
  }
  ncopts = savedOptions;
  ncerr = savedError;
  return result;
}

int MEDataSet::OpenDeDORFile() try {
  SuppressOptions_c guard(&ncopts, &ncerr);
  const int id = headerFileId_;
  if (MEReadTextAttribute(id, NC_GLOBAL, "NameOfDataSet", name_) < 0)
    return UnableToOpen(Format("Required Attribute %s not found", "NameOfDataSet").c_str());
  bool failed = false;
  if (MEReadTextAttribute(id, NC_GLOBAL, "CreationDate", creationDate_) < 0) {
    creationDate_.clear();
    failed = true;
  }
  if (MEReadTextAttribute(id, NC_GLOBAL, "OrganizationName", organization_) < 0) {
    organization_.clear();
    failed = true;
  }
  if (MEReadTextAttribute(id, NC_GLOBAL, "Description", description_) < 0) {
    description_.clear();
    failed = true;
  }
  if (MEReadAttribute(id, NC_GLOBAL, "NumberofPaths", numPaths_) < 0) failed = true;
  pathsVar_ = MEVariableID(id, "Paths");
  if (pathsVar_ < 0) failed = true;

  static const char* const dimNames[7] = {"TimeSteps",  "MaxSchemes",  "MaxPaths",     "MaxVariables",
                                          "MaxVectors", "MaxPathName", "MaxNameLength"};
  for (int d = 0; d < 7; ++d) dimIds_[d] = MEDimensionID(id, dimNames[d]);
  for (int d : {0, 1, 2, 3, 4, 6}) {
    if (dimIds_[d] < 0) {
      InvalidateDataSet();
      return ErrorHandler("Cannot Read DeDOR Header", kSource, __LINE__, 8);
    }
  }
  auto limit = [&](int d, int fallback) {
    long length = 0;
    if (dimIds_[d] >= 0 && MEDimensionInq(id, dimIds_[d], nullptr, &length) >= 0)
      return static_cast<int>(length) - 1;
    return fallback;
  };
  maxSchemes_ = limit(1, 32);
  maxPaths_ = limit(2, 16);
  maxVariables_ = limit(3, 100);
  maxVectors_ = limit(4, 30);
  maxNameLength_ = limit(6, 64);
  maxPathNameLength_ = limit(5, -1);
  if (maxPathNameLength_ < 0 && pathsVar_ >= 0) {
    // Without MaxPathName the row width is the Paths variable's own.
    int ndims = 0;
    int dimids[2] = {-1, -1};
    long width = 0;
    if (MEVariableInq(id, pathsVar_, nullptr, nullptr, &ndims, dimids, 2, nullptr) >= 0 && ndims == 2 &&
        MEDimensionInq(id, dimids[1], nullptr, &width) >= 0)
      maxPathNameLength_ = static_cast<int>(width) - 1;
  }
  if (version_ > 2) {
    spaceUsedVar_ = MEVariableID(id, "PathSpaceUsed");
    spaceMaxVar_ = MEVariableID(id, "PathSpaceMax");
  }
  try {
    for (int i = 0; i < numPaths_ && pathsVar_ >= 0; ++i) {
      auto entry = std::make_unique<MEPathInfo_c>();
      std::string row;
      if (MEReadTextRow(id, pathsVar_, i, maxPathNameLength_ + 1, row) < 0) row.clear();
      while (!row.empty() && row.back() == ' ') row.pop_back();
      entry->path = row.empty() ? std::string(".\\") : METoInternalPath(row);
      if (version_ > 2) {
        const long start = i;
        const long count = 1;
        float value = 0;
        if (spaceUsedVar_ >= 0 && MEGetValues(id, spaceUsedVar_, &start, &count, &value) >= 0)
          entry->usedSpace = value;
        if (spaceMaxVar_ >= 0 && MEGetValues(id, spaceMaxVar_, &start, &count, &value) >= 0)
          entry->maxSpace = value;
      }
      paths_.push_back(std::move(entry));
    }
  } catch (...) {
    return RefusedOpening("unable to allocate space");
  }
  if (MEReadAttribute(id, NC_GLOBAL, "NumberofSchemes", numSchemes_) < 0) failed = true;
  schemeTypesVar_ = MEVariableID(id, "SchemeTypes");
  schemeNamesVar_ = MEVariableID(id, "SchemeNames");
  if (schemeNamesVar_ < 0 || (version_ < 5 && schemeTypesVar_ < 0)) failed = true;
  if (failed) {
    InvalidateDataSet();
    return ErrorHandler("Error Reading DeDOR Header", kSource, __LINE__, 8);
  }
  if (numSchemes_ < 0 || (maxSchemes_ > 0 && numSchemes_ > maxSchemes_)) {
    InvalidateDataSet();
    return ErrorHandler("Error Reading DeDOR Header", kSource, __LINE__, 8);
  }
  for (int i = 0; i < numSchemes_; ++i)
    if (InitializeSchemeInfo(i) < 0) return -1;
  return 1;
} catch (...) {
  return RefusedOpening("unable to allocate memory");
}

int MEDataSet::DetermineSchemeFileType(std::string& out) try {
  char name[NC_MAX_NAME + 1] = {0};
  long length = 0;
  if (MEDimensionInq(headerFileId_, 1, name, &length) < 0) return -1;
  if (std::strcmp(name, "NumberofPoints") == 0)
    out = "Discrete";
  else if (std::strcmp(name, "NumberofXPoints") == 0)
    out = "Gridded";
  else
    out.clear();
  if (out.empty()) {
    // A plain file that names its axes the common way holds a grid.
    int ndims = 0;
    MEFileInq(headerFileId_, &ndims, nullptr, nullptr, nullptr);
    for (int d = 0; d < ndims; ++d) {
      char other[NC_MAX_NAME + 1] = {0};
      if (MEDimensionInq(headerFileId_, d, other, &length) >= 0 && MEPlainAxisOf(other) == 0) out = "Gridded";
    }
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::OpenSchemeFile() {
  // What a refused allocation reports: the texts, the path and scheme
  // entries, or the last of them, the entry's file name.
  const char* refused = "unable to allocate memory";
  try {
    SuppressOptions_c guard(&ncopts, &ncerr);
    const int id = headerFileId_;
    version_ = MEVerCheck(id);
    if (MEReadTextAttribute(id, NC_GLOBAL, "title", name_) < 0) name_ = "no title";
    if (MEReadTextAttribute(id, NC_GLOBAL, "Creator", organization_) < 0) organization_ = "No Creator";
    if (MEReadTextAttribute(id, NC_GLOBAL, "Description", description_) < 0) description_ = "No Description";
    if (MEReadTextAttribute(id, NC_GLOBAL, "CreationDate", creationDate_) < 0)
      creationDate_ = "No Offset since 1970-1-1 0:00:00.0 0:0";
    numPaths_ = 1;
    pathsVar_ = spaceUsedVar_ = spaceMaxVar_ = schemeNamesVar_ = schemeTypesVar_ = -1;
    for (int& d : dimIds_) d = -1;
    maxSchemes_ = 1;
    maxVariables_ = maxVectors_ = -1;
    maxNameLength_ = maxPathNameLength_ = 256;
    refused = "unable to allocate space";
    auto path = std::make_unique<MEPathInfo_c>();
    path->path = directory_;
    paths_.push_back(std::move(path));

    numSchemes_ = 1;
    auto entry = std::make_unique<MESchemeInfo_c>();
    entry->number = 0;
    entry->headerVar = -1;
    if (MEReadTextAttribute(id, NC_GLOBAL, "name", entry->name) < 0) entry->name = name_;
    if (MEReadTextAttribute(id, NC_GLOBAL, "SchemeType", entry->type) < 0) {
      if (DetermineSchemeFileType(entry->type) < 0) entry->type = "unknown type";
    }
    entry->hasName = entry->hasType = entry->hasFileName = entry->hasHeaderName = true;
    entry->kind = entry->type == "Discrete"   ? MEKindDiscrete
                  : entry->type == "Particle" ? MEKindParticle
                                              : MEKindGrid;
    refused = "unable to allocate spcae";
    entry->fileName = fileName_;
    schemes_.clear();
    schemes_.push_back(std::move(entry));
    stateFlags_ = MEFloatingDataSet;
    return 1;
  } catch (...) {
    return RefusedOpening(refused);
  }
}

int MEDataSet::ReadLink(const char* path, int kind, int report, std::string* name,
                        std::string* directory) try {
  std::string copy = path ? path : "";
  if (kind == 2 && copy.size() > 2 && copy.back() == '\\' && copy[copy.size() - 2] != ':') copy.pop_back();
  int fileKind = 0;
  int cause = 0;
  int result = -1;
  if (MEPathStatus(copy, &fileKind, &cause) < 0) {
    if (cause == MECauseNoEntry && kind == 0) {
      result = 1;
    } else {
      std::string message;
      switch (cause) {
      case MECauseNoEntry:
        message = Format("File/Link %s does not exist", copy.c_str());
        break;
      case MECausePermission:
        message = Format("File permissions do not allow %s to be read", copy.c_str());
        break;
      case MECauseNotDirectory:
        message = Format("File/Link %s has an invalid directory", copy.c_str());
        break;
      case MECauseLoop:
        message = "Too many symbolic links to evaluate";
        break;
      default:
        message = Format("Error reading %s", copy.c_str());
        break;
      }
      if (report == 1) ErrorHandler(message.c_str(), kSource, __LINE__, 19);
      return -1;
    }
  } else if (kind == 0) {
    result = -1;
  } else if (kind == 2) {
    if (fileKind != MEPathDirectory)
      return ErrorHandler(Format("%s is not a valid directory", copy.c_str()).c_str(), kSource, __LINE__, 19);
    result = 1;
  } else {
    if (fileKind != MEPathRegular) {
      if (report == 1) {
        const char* format = fileKind == MEPathDirectory ? "File/Link %s is a directory"
                                                         : "File/Link %s is not a useable file";
        ErrorHandler(Format(format, copy.c_str()).c_str(), kSource, __LINE__, 21);
      }
      return -1;
    }
    result = 1;
  }
  const std::size_t slash = copy.rfind('\\');
  if (directory) *directory = slash == std::string::npos ? std::string(".\\") : copy.substr(0, slash + 1);
  if (name) *name = slash == std::string::npos ? copy : copy.substr(slash + 1);
  return result;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::FindFile(const char* fileName, int report, const char* extension, const char* firstDirectory,
                        int inDirectory, std::string* fullName, int* pathNumber) try {
  if (!fileName) return ErrorHandler("FileName parameter NULL", kSource, __LINE__, 44);
  const std::string prefix = inDirectory ? directory_ : std::string();
  const std::string ext = extension ? extension : "";
  auto tryName = [&](const std::string& dir, int path) {
    for (const std::string& candidate : {prefix + dir + fileName, prefix + dir + fileName + ext}) {
      if (MEPathExists(candidate)) {
        if (fullName) *fullName = candidate;
        if (pathNumber && path >= 0) *pathNumber = path;
        return true;
      }
    }
    return false;
  };
  if (tryName("", -1)) return 1;
  const std::string first = firstDirectory ? firstDirectory : "";
  if (firstDirectory && tryName(first, -1)) return 1;
  for (int i = 0; i < numPaths_; ++i) {
    const char* p = GetPath(i);
    if (!p) break;
    const std::string dir = p;
    if (firstDirectory && dir == first) continue;
    if (tryName(dir, i)) return 1;
  }
  if (report) ErrorHandler(Format("Unable to find %s", fileName).c_str(), kSource, __LINE__, 19);
  return -1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

const char* MEDataSet::GetPath(int pathNumber) try {
  if (pathNumber < 0 || pathNumber >= static_cast<int>(paths_.size()) ||
      !paths_[static_cast<std::size_t>(pathNumber)]) {
    ErrorHandler(Format("Path %d : %s", pathNumber, MEBadEntryText()).c_str(), kSource, __LINE__, 3);
    return nullptr;
  }
  std::string& path = paths_[static_cast<std::size_t>(pathNumber)]->path;
  path = METoInternalPath(path);
  if (IsPathAbsolute(path.c_str()) || directory_ == ".\\") return path.c_str();
  workText_ = directory_ + path;
  return workText_.c_str();
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
  return nullptr;
}

int MEDataSet::IsPathAbsolute(const char* path) {
  if (!path) return 0;
  return ((path[0] && path[1] == ':') || path[0] == '\\') ? 1 : 0;
}

float MEDataSet::GetPathSizeUsed(int pathNumber) try {
  if (pathNumber < 0 || pathNumber >= static_cast<int>(paths_.size())) {
    ErrorHandler(Format("Invalid Pathid %d : %s", pathNumber, MEBadEntryText()).c_str(), kSource, __LINE__,
                 44);
    return -1.0f;
  }
  return paths_[static_cast<std::size_t>(pathNumber)]->usedSpace;
} catch (...) {
  return static_cast<float>(MERefuse(*this, kSource, __LINE__));
}

float MEDataSet::GetMaxPathSize(int pathNumber) try {
  if (pathNumber < 0 || pathNumber >= static_cast<int>(paths_.size())) {
    ErrorHandler(Format("Invalid Pathid %d : %s", pathNumber, MEBadEntryText()).c_str(), kSource, __LINE__,
                 44);
    return -1.0f;
  }
  return paths_[static_cast<std::size_t>(pathNumber)]->maxSpace;
} catch (...) {
  return static_cast<float>(MERefuse(*this, kSource, __LINE__));
}

int MEDataSet::PickSchemeFileName(std::string& text, int schemeNumber) try {
  return PickSchemeFileName(text, schemeNumber, fileName_, fileNameForm_);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::PickSchemeFileName(std::string& text, int schemeNumber, const std::string& dataSetFile,
                                  int form) try {
  std::string base = text;
  if (base.empty() || base[0] == ' ') {
    base = dataSetFile;
    const std::size_t slash = base.rfind('\\');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    const std::size_t point = base.find('.');
    if (point != std::string::npos) base.resize(point);
    if (base.empty()) return 0;
  }
  FormatSchemeFileName(text, form, base.c_str(), schemeNumber, MENoNamePart, nullptr, version_);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::ReOpenDS(int mode) try {
  if (mode == -3) mode = readWrite_;
  const std::string full = directory_ + fileName_;
  // The file is opened anew before the data set lets go of it: a reopening
  // that fails, for want of memory or otherwise, leaves the data set and its
  // schemes on the file they have. What was written is on disk first.
  if (headerFileId_ >= 0 && readWrite_ == 1) MEFileFlush(headerFileId_);
  SuppressOptions_c guard(&ncopts, &ncerr);
  MEFileStamp_c stamp;
  MEPathStamp(full, stamp);
  const int id = MEOpenFile(full.c_str(), mode == 1 ? MEModeWrite : MEModeRead);
  if (id < 0) return ErrorHandler(Format("Unable to ReOpen %s", full.c_str()).c_str(), kSource, __LINE__, 21);
  TakeHeaderFile(id);
  headerStamp_ = stamp;
  readWrite_ = mode;
  return id;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

void MEDataSet::TakeHeaderFile(int id) noexcept {
  const int old = headerFileId_;
  headerFileId_ = id;
  if (old >= 0 && old != id) MECloseFile(old);
  // A floating data set's file is its scheme's first data file, which the
  // scheme keeps under ids of its own.
  if (IsFloating()) return;
  for (auto& entry : schemes_)
    if (entry && entry->scheme && entry->ownsScheme) entry->scheme->TakeDataSetFileId(id);
}

int MEDataSet::TakeTablesOfFile(bool restored) try {
  if (IsFloating() || headerFileId_ < 0) return 1;
  // The file is read whole by a data set of its own first: a file that
  // cannot be read leaves this one as it was.
  MEFileStamp_c stamp;
  MEPathStamp(GetFullPath(), stamp);
  // The print of the file, to tell at a later change whether the tables
  // changed with it, is taken before the tables are read: a change in
  // between shows at the next look. Unknown, the next change reads them
  // again.
  std::string print;
  if (ReadTablesPrint(print) < 0) print.clear();
  MEDataSet fresh(GetFullPath().c_str(), 0);
  if (fresh.Is_Valid() < 0 || fresh.schemes_.size() < static_cast<std::size_t>(fresh.numSchemes_)) {
    std::string reason;
    if (fresh.Is_Err()) fresh.GetErr(reason);
    return ErrorHandler(
        Format("Unable to re-read DataSet info%s%s", reason.empty() ? "" : ": ", reason.c_str()).c_str(),
        kSource, __LINE__, 2);
  }
  // Where each scheme object goes: the entry of its name or, for one
  // renamed since (a backup holds the name it had), the entry of its files;
  // and the ids of its header there (the variables of the same file have
  // the same ids in either opening). Everything that may fail is done
  // before anything is taken.
  struct Move_c {
    MESchemeInfo_c* from = nullptr;
    int to = -1;
    MEScheme::HeaderIds_c ids;
    MEScheme::FrameTables_c tables;
  };
  std::vector<Move_c> moves;
  for (auto& e : schemes_)
    if (e && e->scheme) {
      moves.emplace_back();
      moves.back().from = e.get();
    }
  for (const bool byName : {true, false}) {
    for (Move_c& m : moves) {
      for (int j = 0; j < fresh.numSchemes_ && m.to < 0; ++j) {
        MESchemeInfo_c* f = fresh.schemes_[static_cast<std::size_t>(j)].get();
        if (!f || f->scheme || (byName ? f->name != m.from->name : f->fileName != m.from->fileName)) continue;
        m.to = j;
        f->scheme = m.from->scheme; // taken; handed over below
        f->ownsScheme = false;
      }
    }
  }
  std::size_t cut = 0;
  for (Move_c& m : moves) {
    if (!m.from->ownsScheme) continue;
    if (m.to < 0) {
      ++cut;
      continue;
    }
    const MESchemeInfo_c& f = *fresh.schemes_[static_cast<std::size_t>(m.to)];
    if (!m.from->scheme->LookUpHeaderIds(headerFileId_, f.headerVar, f.headerName, m.ids))
      return ErrorHandler(Format("Unable to Find %s in DataSet", f.name.c_str()).c_str(), kSource, __LINE__,
                          2);
    // A restored file's frames are the scheme's from now on.
    if (restored && m.from->scheme->ReadFrameTables(headerFileId_, m.ids, m.tables) < 0) {
      TakeSchemeReason(*m.from->scheme, "Unable to Read DeDor File", __LINE__);
      return -1;
    }
  }
  cutOff_.reserve(cutOff_.size() + cut);
  // Nothing fails from here on.
  for (Move_c& m : moves) {
    MEScheme* scheme = m.from->scheme;
    if (m.to >= 0) {
      MESchemeInfo_c& f = *fresh.schemes_[static_cast<std::size_t>(m.to)];
      f.ownsScheme = m.from->ownsScheme;
      m.from->scheme = nullptr;
      if (f.ownsScheme) scheme->TakeHeaderIds(m.to, m.ids, headerFileId_);
      if (f.ownsScheme && restored) scheme->TakeFrameTables(m.tables);
      continue;
    }
    if (!m.from->ownsScheme) {
      // A scheme linked in from another data set stays with its owner.
      m.from->scheme = nullptr;
      linkedSchemes_.erase(std::remove(linkedSchemes_.begin(), linkedSchemes_.end(), scheme),
                           linkedSchemes_.end());
      scheme->ForgetLinkedDataSet(this);
      continue;
    }
    scheme->CutOff();
    for (auto& e : schemes_)
      if (e.get() == m.from) cutOff_.push_back(std::move(e));
  }
  schemes_.swap(fresh.schemes_);
  paths_.swap(fresh.paths_);
  name_.swap(fresh.name_);
  description_.swap(fresh.description_);
  creationDate_.swap(fresh.creationDate_);
  organization_.swap(fresh.organization_);
  numPaths_ = fresh.numPaths_;
  numSchemes_ = fresh.numSchemes_;
  schemeTypesVar_ = fresh.schemeTypesVar_;
  schemeNamesVar_ = fresh.schemeNamesVar_;
  pathsVar_ = fresh.pathsVar_;
  spaceUsedVar_ = fresh.spaceUsedVar_;
  spaceMaxVar_ = fresh.spaceMaxVar_;
  for (int d = 0; d < 7; ++d) dimIds_[d] = fresh.dimIds_[d];
  maxNameLength_ = fresh.maxNameLength_;
  maxPathNameLength_ = fresh.maxPathNameLength_;
  maxVariables_ = fresh.maxVariables_;
  maxVectors_ = fresh.maxVectors_;
  maxSchemes_ = fresh.maxSchemes_;
  maxPaths_ = fresh.maxPaths_;
  version_ = fresh.version_;
  tablesStamp_ = stamp;
  tablesPrint_.swap(print);
  return 1;
} catch (...) {
  tablesPrint_.clear();
  return MERefuse(*this, kSource, __LINE__);
}

namespace {

// What of a data-set file its tables in memory stand on (see
// ReadTablesPrint): of each variable, the attributes a scheme's entry takes;
// the tables of names, types and paths; and, read along, the space used of
// each path, which changes with a writer's frames.
const std::vector<std::string> kEntryAttributes = {"SchemeType", "FileName"};
const std::vector<std::string> kTables = {"SchemeNames", "SchemeTypes", "Paths", "PathSpaceMax"};
const std::vector<std::string> kSpaceUsed = {"PathSpaceUsed"};

} // namespace

int MEDataSet::ReadTablesPrint(std::string& print, std::vector<float>* spaceUsed) try {
  std::vector<std::string> extras;
  if (MEClassicPrint(METoSystemPath(GetFullPath()), kEntryAttributes, kTables, kSpaceUsed, print, extras) < 0)
    return -1;
  if (spaceUsed) {
    const std::string& bytes = extras.front();
    spaceUsed->resize(bytes.size() / 4);
    for (std::size_t i = 0; i < spaceUsed->size(); ++i) {
      const uint32_t bits = tw::GetBE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4 * i);
      std::memcpy(&(*spaceUsed)[i], &bits, sizeof bits);
    }
  }
  return 1;
} catch (...) {
  print.clear();
  return MERefuse(*this, kSource, __LINE__);
}

bool MEDataSet::TablesStandInFile() try {
  if (tablesPrint_.empty()) return false;
  std::string now;
  std::vector<float> used;
  if (ReadTablesPrint(now, &used) < 0 || now != tablesPrint_) return false;
  // The space a writer has used grows with its frames: it is taken as it
  // stands.
  if (version_ > 2 && spaceUsedVar_ >= 0)
    for (std::size_t i = 0; i < used.size() && i < paths_.size() && i < static_cast<std::size_t>(numPaths_);
         ++i)
      if (paths_[i]) paths_[i]->usedSpace = used[i];
  tablesStamp_ = headerStamp_;
  return true;
} catch (...) {
  // Not known to stand: they are read again.
  MERefuse(*this, kSource, __LINE__);
  return false;
}

int MEDataSet::Sync() try {
  // A floating data set's file is its scheme's first data file, which the
  // scheme itself reopens when it updates; closing it here would pull the
  // file from under the scheme.
  if (!IsFloating()) {
    if (ReOpenDS(-3) < 0) return -1;
    // The tables are read again only when the file changed in a way the
    // schemes' own updates do not follow. A file put in place of the one
    // read (a restored backup, a removal elsewhere, which may renumber the
    // schemes) is read whole, a reader's schemes taking its frames too: each
    // scheme finds its header again by its name. A file changed in place
    // (a model writing frames, which each scheme follows by its header's
    // stamp) is read again only when its tables changed.
    if (!tablesStamp_.Unchanged(headerStamp_)) {
      const bool replaced = !tablesStamp_.SameFile(headerStamp_);
      if ((replaced || !TablesStandInFile()) && TakeTablesOfFile(replaced && readWrite_ != 1) < 0) return -1;
    }
  }
  for (auto& entry : schemes_) {
    if (entry && entry->scheme && entry->scheme->SyncUpdate() < 0) return -1;
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::FollowFile(bool replacedOnly) try {
  if (IsFloating() || readWrite_ == 1 || headerFileId_ < 0) return 1;
  MEFileStamp_c now;
  // A file no longer there leaves the reader with the one it holds.
  if (MEPathStamp(GetFullPath(), now) < 0 || headerStamp_.Unchanged(now)) return 1;
  const bool replaced = !now.SameFile(headerStamp_);
  if (!replaced) {
    if (replacedOnly) return 1;
    // A file open for reading takes in its header again on a sync. One that
    // would not read again is opened anew below.
    SuppressOptions_c guard(&ncopts, &ncerr);
    if (MEFileFlush(headerFileId_) >= 0) {
      headerStamp_ = now;
      return 1;
    }
  }
  if (ReOpenDS(-3) < 0) return -1;
  // A file put in place of the one read (a restored backup, the file a
  // removal rebuilt) gives the schemes its frames too.
  return tablesStamp_.Unchanged(headerStamp_) ? 1 : TakeTablesOfFile(replaced);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}
