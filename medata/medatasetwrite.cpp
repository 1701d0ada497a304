// The writer's side of a data set: creating the data-set file, its path table
// and texts, backups, renaming, and adding and removing schemes.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/mefilelock.h"
#include "medata/mefilename.h"
#include "medata/mefs.h"
#include "medata/megrid.h"
#include "medata/menetcdf.h"
#include "medata/meparticle.h"
#include "medata/mescheme.h"
#include "medata/meschemedefinition.h"
#include "medata/metimeunit.h"

namespace {

const char* const kSource = "mdataset";

// A text in a field of `width` bytes: cut to width - 1, NUL padded.
int WriteRow(int id, int var, long row, const std::string& text, int width) {
  const std::string value = MEFixedField(text, width);
  const long start[2] = {row, 0};
  const long count[2] = {1, width};
  return MEWriteVariable(id, var, start, count, value.data());
}

// The first-generation lists of a scheme header, in MEListOrder: the list
// variable's suffix, its count attribute, whether it is written with no
// names, and whether its rows are counted by MaxVectors (else MaxVariables).
struct MEListRow_c {
  const char* suffix;
  const char* countName;
  bool always;
  bool vectorRows;
};
const MEListRow_c kLists[MEDataSet::MEListKinds] = {
    {"--GlobalList", "NumberofGlobals", false, false},
    {"--ClockList", "NumberofClocks", false, false},
    {"--PntAttList", "NumberofPntAtts", false, false},
    {"--GenericList", "NumberofGenerics", false, false},
    {"--SubstanceList", "NumberofSubstances", false, false},
    {"--VectorList", "NumberofVectors", true, true},
    {"--ScalarList", "NumberofScalars", true, false},
};

void TrimBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// The global attribute that counts the data set's schemes of `kind`, or null.
const char* KindCountName(int kind) {
  return kind == MEKindDiscrete   ? "NumberofDiscretes"
         : kind == MEKindGrid     ? "NumberofGrids"
         : kind == MEKindParticle ? "NumberofParticles"
                                  : nullptr;
}

} // namespace

MEDataSet::MEDataSet(const char* name, const char* creationDate, const char* organization, int overwrite)
    : MEDataSet(name, creationDate, organization, 32, 16, 100, 30, 128, 64, overwrite) {}

MEDataSet::MEDataSet(const char* name, const char* creationDate, const char* organization, int maxSchemes,
                     int maxPaths, int maxVariables, int maxVectors, int maxPathName, int maxNameLength,
                     int overwrite) {
  InitializeObject();
  CreateDataSet(name, creationDate, organization, maxSchemes, maxPaths, maxVariables, maxVectors, maxPathName,
                maxNameLength, overwrite);
}

int MEDataSet::TakeLock() try {
  if (lockDepth_ > 0) {
    ++lockDepth_;
    return 1;
  }
  auto lock = std::make_unique<MEFileLock>(this, nullptr, 2);
  if (lock->LockFile() < 0) return -1;
  heldLock_ = std::move(lock);
  lockDepth_ = 1;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

void MEDataSet::ReleaseLock() try {
  if (lockDepth_ > 0 && --lockDepth_ == 0) heldLock_.reset();
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::CreateDataSet(const char* name, const char* creationDate, const char* organization,
                             int maxSchemes, int maxPaths, int maxVariables, int maxVectors, int maxPathName,
                             int maxNameLength, int overwrite) try {
  version_ = 1005;
  maxSchemes_ = maxSchemes;
  maxPaths_ = maxPaths;
  maxVariables_ = maxVariables;
  maxVectors_ = maxVectors;
  maxPathNameLength_ = maxPathName;
  maxNameLength_ = maxNameLength < 35 ? 35 : maxNameLength;
  readWrite_ = 1;
  const double estimate = static_cast<double>(maxSchemes_) *
                              (static_cast<double>(maxNameLength_) * (maxVariables_ + maxVectors_) + 3840.0) +
                          10000.0 + static_cast<double>(maxPaths_) * maxPathNameLength_;

  std::string given = name ? METoInternalPath(name).substr(0, 256) : std::string("NewDeDorHeader");
  if (given.size() >= 2 && given.compare(given.size() - 2, 2, "$D") == 0) {
    given.resize(given.size() - 2);
    const std::time_t now = static_cast<std::time_t>(MENow());
    const std::tm* local = std::localtime(&now);
    if (local) {
      char date[64];
      std::snprintf(date, sizeof date, "%d-%d-%d", local->tm_year, local->tm_mon + 1, local->tm_mday);
      if (given.size() + std::strlen(date) < 256) given += date;
    }
  }
  std::string path;
  FormatDeDORFileName(path, fileNameForm_, given.c_str(), 1005);
  const std::size_t slash = path.rfind('\\');
  const std::string linkDirectory =
      slash == std::string::npos ? std::string(".\\") : path.substr(0, slash + 1);
  fileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (MEPathExists(path) && !overwrite) {
    ErrorHandler(Format("File %s already exists", path.c_str()).c_str(), kSource, __LINE__, 20);
    return InvalidateDataSet();
  }
  directory_ = linkDirectory == ".\\" ? std::string() : linkDirectory;
  name_ = fileName_;
  if (!creationDate || std::strncmp(creationDate, "now", 3) == 0)
    creationDate_ = GetNCTimeUU("NoOffset", MENow());
  else
    creationDate_ = creationDate;
  organization_ = organization ? organization : "Default-Organization";
  paths_.clear();
  auto first = std::make_unique<MEPathInfo_c>();
  // Relative path entries are read against the data set's own directory,
  // so a data set made through a relative name records its own directory
  // as ".\\"; written as given it would point below itself.
  first->path = IsPathAbsolute(linkDirectory.c_str()) ? linkDirectory : std::string(".\\");
  first->usedSpace = static_cast<float>(estimate / 1024.0);
  first->maxSpace = MEFloatFill;
  paths_.push_back(std::move(first));
  numPaths_ = 1;
  numSchemes_ = 0;
  schemes_.clear();
  description_ = " ";
  const std::string full = directory_ + fileName_;

  // Only a stale lock (left by a program that died) is ever broken; a live
  // one refuses the creation.
  const int entries = err_.Is_Err();
  MEDataSetLock_c lock(this);
  if (!lock.Held()) {
    // No lock file could be made at all: the directory takes no files.
    if (err_.Is_Err() == entries) return UnableToCreate("file create failed");
    return InvalidateDataSet();
  }

  const int id = MECreateFile(full.c_str(), MEModeClobber);
  if (id < 0) return UnableToCreate("file create failed");
  headerFileId_ = id;
  static const char* const dimNames[7] = {"TimeSteps",  "MaxSchemes",  "MaxPaths",     "MaxVariables",
                                          "MaxVectors", "MaxPathName", "MaxNameLength"};
  const long lengths[7] = {NC_UNLIMITED,    maxSchemes_ + 1,        maxPaths_ + 1,     maxVariables_ + 1,
                           maxVectors_ + 1, maxPathNameLength_ + 1, maxNameLength_ + 1};
  for (int d = 0; d < 7; ++d) {
    dimIds_[d] = MEDimensionDefine(id, dimNames[d], lengths[d]);
    if (dimIds_[d] < 0) return UnableToCreate("error writing file");
  }
  const int pathDims[2] = {dimIds_[2], dimIds_[5]};
  const int nameDims[2] = {dimIds_[1], dimIds_[6]};
  pathsVar_ = MEVariableDefine(id, "Paths", NC_CHAR, 2, pathDims);
  spaceUsedVar_ = MEVariableDefine(id, "PathSpaceUsed", NC_FLOAT, 1, &dimIds_[2]);
  const float zero = 0.0f;
  if (spaceUsedVar_ >= 0 && MEWriteAttribute(id, spaceUsedVar_, "_FillValue", NC_FLOAT, 1, &zero) < 0)
    return UnableToCreate("error writing file");
  spaceMaxVar_ = MEVariableDefine(id, "PathSpaceMax", NC_FLOAT, 1, &dimIds_[2]);
  schemeNamesVar_ = MEVariableDefine(id, "SchemeNames", NC_CHAR, 2, nameDims);
  schemeTypesVar_ = MEVariableDefine(id, "SchemeTypes", NC_CHAR, 2, nameDims);
  if (pathsVar_ < 0 || spaceUsedVar_ < 0 || spaceMaxVar_ < 0 || schemeNamesVar_ < 0 || schemeTypesVar_ < 0)
    return UnableToCreate("error writing file");
  // A data-set file without its texts, counts or path is no data set.
  if (MEPutNumber<int16_t>(id, NC_GLOBAL, "VIDO", NC_SHORT, 1005) < 0 ||
      MEPutText(id, NC_GLOBAL, "NameOfDataSet", name_) < 0 ||
      MEPutText(id, NC_GLOBAL, "CreationDate", creationDate_) < 0 ||
      MEPutText(id, NC_GLOBAL, "OrganizationName", organization_) < 0 ||
      MEPutNumber<int16_t>(id, NC_GLOBAL, "NumberofPaths", NC_SHORT, 1) < 0 ||
      MEPutNumber<int16_t>(id, NC_GLOBAL, "NumberofSchemes", NC_SHORT, 0) < 0 ||
      MEPutNumber<int16_t>(id, NC_GLOBAL, "NumberofDiscretes", NC_SHORT, 0) < 0 ||
      MEPutNumber<int16_t>(id, NC_GLOBAL, "NumberofGrids", NC_SHORT, 0) < 0 ||
      MEPutNumber<int16_t>(id, NC_GLOBAL, "NumberofParticles", NC_SHORT, 0) < 0 ||
      MEPutText(id, NC_GLOBAL, "Description", description_) < 0 ||
      MEPutNumber<int16_t>(id, NC_GLOBAL, "MemoryMode", NC_SHORT, 2) < 0 || MEDefineToggle(0, id) < 0)
    return UnableToCreate("error writing file");
  for (int i = 0; i < numPaths_; ++i)
    if (WriteRow(id, pathsVar_, i, paths_[static_cast<std::size_t>(i)]->path, maxPathNameLength_ + 1) < 0)
      return UnableToCreate("error writing file");
  if (MEFileFlush(id) < 0) return UnableToCreate("error writing file");
  return 1;
} catch (...) {
  const MECaught_c caught = MECaughtNow();
  if (caught.refusedAllocation) return UnableToCreate("unable to allocate memory");
  ErrorHandler(caught.text, kSource, __LINE__, caught.code);
  return InvalidateDataSet();
}

int MEDataSet::AddPath(const char* path) try {
  int16_t number = 0;
  return AddPath(path, &number);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::AddPath(const char* path, int16_t* number) try {
  paths_.push_back(std::make_unique<MEPathInfo_c>());
  ++numPaths_;
  if (ChangePath(static_cast<int16_t>(numPaths_ - 1), path) < 0) {
    paths_.pop_back();
    --numPaths_;
    return -1;
  }
  if (!IsFloating()) {
    if (MEPutNumber<int16_t>(headerFileId_, NC_GLOBAL, "NumberofPaths", NC_SHORT, numPaths_) < 0)
      return ErrorHandler("Write Failed", kSource, __LINE__, 1);
  }
  MEFileFlush(headerFileId_);
  if (number) *number = static_cast<int16_t>(numPaths_ - 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__, MEMessageText[34], 44);
}

int MEDataSet::AddPath(const char* path, float maxKilobytes, int16_t* number) try {
  int16_t n = 0;
  if (AddPath(path, &n) < 0) return -1;
  if (number) *number = n;
  return SetMaxPathSize(n, maxKilobytes);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::ChangePath(int16_t number, const char* path) try {
  if (number < 0 || number >= numPaths_ || number >= static_cast<int>(paths_.size()))
    return ErrorHandler(Format("Path # %d", number).c_str(), kSource, __LINE__, 3);
  std::string text = path ? METoInternalPath(path) : std::string();
  if (static_cast<int>(text.size()) >= maxPathNameLength_)
    return ErrorHandler("Path Length > Max Path Length", kSource, __LINE__, 7);
  if (text.empty() || text.back() != '\\') text += '\\';
  if (ReadLink(text.c_str(), 2, 1, nullptr, nullptr) < 0) return -1;
  paths_[static_cast<std::size_t>(number)]->path = text;
  if (IsFloating()) return 1;
  MEDataSetLock_c lock(this);
  if (!lock.Held()) return -1;
  if (WriteRow(headerFileId_, pathsVar_, number, text, maxPathNameLength_ + 1) < 0)
    return ErrorHandler("Write Failed", kSource, __LINE__, 1);
  MEFileFlush(headerFileId_);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__, MEMessageText[34], 44);
}

int MEDataSet::ChangePath(const char* oldPath, const char* newPath) try {
  const std::string wanted = oldPath ? METoInternalPath(oldPath) : std::string();
  for (int i = 0; i < numPaths_ && i < static_cast<int>(paths_.size()); ++i) {
    const std::string& p = paths_[static_cast<std::size_t>(i)]->path;
    if (p == wanted || p == wanted + "\\") return ChangePath(static_cast<int16_t>(i), newPath);
  }
  return ErrorHandler(Format("%s not in PathList", wanted.c_str()).c_str(), kSource, __LINE__, 6);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::SetMaxPathSize(int number, float maxKilobytes) try {
  if (maxKilobytes < 0) maxKilobytes = MEFloatFill;
  if (number < 0 || number >= static_cast<int>(paths_.size()))
    return ErrorHandler(Format("Invalid Pathid %d : %s", number, MEBadEntryText()).c_str(), kSource, __LINE__,
                        44);
  paths_[static_cast<std::size_t>(number)]->maxSpace = maxKilobytes;
  if (spaceMaxVar_ < 0 || IsFloating()) return 1;
  MEDataSetLock_c lock(this);
  if (!lock.Held()) return -1;
  const long index = number;
  if (MEWriteVariable1(headerFileId_, spaceMaxVar_, &index, &maxKilobytes) < 0)
    return ErrorHandler("Unable to Update Path Space Max", kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::UpdatePathSizeUsed(int number, float kilobytes) try {
  if (number < 0 || number >= numPaths_ || number >= static_cast<int>(paths_.size()))
    return ErrorHandler(Format("Path # %d", number).c_str(), kSource, __LINE__, 3);
  float& used = paths_[static_cast<std::size_t>(number)]->usedSpace;
  // Counted once the file has it: a call taken again after a failure does
  // not count the space twice.
  const float now = (used < 0 ? 0.0f : used) + kilobytes;
  if (spaceUsedVar_ >= 0 && !IsFloating()) {
    MEDataSetLock_c lock(this);
    if (!lock.Held()) return -1;
    const long index = number;
    if (MEWriteVariable1(headerFileId_, spaceUsedVar_, &index, &now) < 0)
      return ErrorHandler("Unable to Update Path Space Used", kSource, __LINE__, 1);
  }
  used = now;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

namespace {

// Writes a text attribute in define mode (its length may change). The value
// is made before define mode is entered, so that nothing inside the bracket
// can fail for want of memory and leave the file in define mode.
int RewriteText(int id, const char* name, const std::string& text) {
  const std::string value = text + std::string(1, '\0');
  DefineObject_c define(id);
  if (!define.Ok()) return -1;
  const int written =
      MEWriteAttribute(id, NC_GLOBAL, name, NC_CHAR, static_cast<int>(value.size()), value.data());
  return (written < 0 || define.End() < 0) ? -1 : 1;
}

} // namespace

int MEDataSet::ChangeName(const char* name) try {
  if (!name) return -1;
  if (IsFloating()) return ErrorHandler("Not Available for Floating Schemes", kSource, __LINE__, 44);
  name_ = name;
  MEDataSetLock_c lock(this);
  if (!lock.Held()) return -1;
  if (RewriteText(headerFileId_, "NameOfDataSet", name_) < 0)
    return ErrorHandler("Write Failed", kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__, "Cannot ChangeName", 34);
}

int MEDataSet::ChangeDate(const char* date) try {
  creationDate_ = date ? date : GetNCTimeUU("NoOffset", MENow());
  MEDataSetLock_c lock(this);
  if (!lock.Held()) return -1;
  if (RewriteText(headerFileId_, "CreationDate", creationDate_) < 0)
    return ErrorHandler("Cannot ChangeDate", kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__, "Cannot ChangeDate", 34);
}

int MEDataSet::ChangeOrganization(const char* text) try {
  MEDataSetLock_c lock(this);
  if (!lock.Held()) return -1;
  organization_ = text ? text : "";
  if (RewriteText(headerFileId_, IsFloating() ? "Creator" : "OrganizationName", organization_) < 0)
    return ErrorHandler("Write Failed", kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__, "Cannot ChangeOrg", 34);
}

int MEDataSet::Describe(const char* text, int append) try {
  const std::string added = text ? text : "";
  description_ = append == 1 ? description_ + " " + added : added;
  if (description_.size() > 255) description_.resize(255);
  MEDataSetLock_c lock(this);
  if (!lock.Held()) return -1;
  if (RewriteText(headerFileId_, "Description", description_) < 0)
    return ErrorHandler("Write Failed", kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__, MEMessageText[34], 44);
}

double MEDataSet::GetCreateDate() try {
  if (creationDate_.empty()) return 0.0;
  const double t = GetTimeNC(creationDate_.c_str());
  return t < 0 ? 0.0 : t;
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
  return 0.0;
}

int MEDataSet::copy(const char* source, const char* target) try {
  // A direct file copy: no command processor ever sees the names.
  if (!source || !target) return -1;
  std::error_code error;
  const bool copied = std::filesystem::copy_file(METoSystemPath(source), METoSystemPath(target),
                                                 std::filesystem::copy_options::overwrite_existing, error);
  return (copied && !error) ? 0 : -1;
} catch (...) {
  // A copy that cannot even be begun fails as one that breaks off.
  return -1;
}

int MEDataSet::MakeBackup() try {
  const std::string full = GetFullPath();
  const std::string backup = full + ".bak";
  // The copy is taken of the file with everything written; the data set
  // keeps its file open until the reopening has succeeded.
  if (headerFileId_ >= 0 && readWrite_ == 1) MEFileFlush(headerFileId_);
  const bool copied = copy(full.c_str(), backup.c_str()) == 0;
  if (!copied) ErrorHandler("Unable to Backup the DataSet", kSource, __LINE__, 44);
  const int id = ReOpenDS(readWrite_);
  if (id < 0) return -1;
  return copied ? id : -1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::RemoveBackup() try {
  // A backup that is not there fails the removal like one that stays.
  if (std::remove(METoSystemPath(GetFullPath() + ".bak").c_str()) != 0)
    return ErrorHandler("Unable to remove Backup DataSet", kSource, __LINE__, 44);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

namespace {

// Files moved for a restoring, put back where they were unless the restoring
// is kept: the backup under its own name again, the data set's file back
// from beside it.
class RestoreMoves_c {
public:
  RestoreMoves_c(const std::string& full, const std::string& backup, const std::string& aside)
      : full_(full), backup_(backup), aside_(aside) {}
  RestoreMoves_c(const RestoreMoves_c&) = delete;
  RestoreMoves_c& operator=(const RestoreMoves_c&) = delete;
  ~RestoreMoves_c() {
    if (kept_) return;
    if (backupMoved_) std::rename(full_.c_str(), backup_.c_str());
    if (fileMoved_) std::rename(aside_.c_str(), full_.c_str());
  }
  bool MoveFileAside() { return fileMoved_ = std::rename(full_.c_str(), aside_.c_str()) == 0; }
  bool MoveBackupIn() { return backupMoved_ = std::rename(backup_.c_str(), full_.c_str()) == 0; }
  void Keep() noexcept {
    kept_ = true;
    std::remove(aside_.c_str());
  }

private:
  const std::string& full_;
  const std::string& backup_;
  const std::string& aside_;
  bool fileMoved_ = false;
  bool backupMoved_ = false;
  bool kept_ = false;
};

} // namespace

int MEDataSet::RestoreBackup() try {
  const std::string full = METoSystemPath(GetFullPath());
  const std::string backup = full + ".bak";
  const std::string aside = full + ".Old";
  // The backup takes the file's name while the file, still open, steps
  // aside, and the data set takes the backup once it is open under that
  // name: a restoring that fails leaves the data set on its own file,
  // untouched, and the backup where it was.
  RestoreMoves_c moves(full, backup, aside);
  if (!moves.MoveFileAside() || !moves.MoveBackupIn())
    return ErrorHandler("Unable restore Backup DataSet", kSource, __LINE__, 44);
  int id = -1;
  MEFileStamp_c stamp;
  {
    SuppressOptions_c guard(&ncopts, &ncerr);
    MEPathStamp(GetFullPath(), stamp);
    id = MEOpenSystemFile(full.c_str(), readWrite_ == 1 ? MEModeWrite : MEModeRead);
  }
  if (id < 0)
    return ErrorHandler(Format("Unable to ReOpen %s", GetFullPath().c_str()).c_str(), kSource, __LINE__, 21);
  // The data set takes the restored file's tables, as a data set opened
  // on it would have them; one it cannot read is not taken.
  const int kept = headerFileId_;
  headerFileId_ = id;
  if (TakeTablesOfFile(true) < 0) {
    headerFileId_ = kept;
    MECloseFile(id);
    return -1;
  }
  headerFileId_ = kept;
  moves.Keep();
  TakeHeaderFile(id);
  headerStamp_ = stamp;
  // Each writer's base data file counts the restored frames, as the header
  // does. One that cannot say so fails the call; the restoring stands, and
  // the scheme's next frame end says it again.
  int result = id;
  for (auto& e : schemes_) {
    if (!e || !e->scheme || !e->ownsScheme || e->scheme->WriteFrameCounts() >= 0) continue;
    TakeSchemeReason(*e->scheme, nullptr, __LINE__);
    result = -1;
  }
  return result;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::RenameDataSetFile(const char* newName) try {
  if (stateFlags_ == MEFloatingDataSet)
    return ErrorHandler("Operation Not Allowed on Floating Schemes", kSource, __LINE__, 44);
  std::string formed;
  FormatDeDORFileName(formed, fileNameForm_, newName ? METoInternalPath(newName).c_str() : "", 1005);
  const std::size_t slash = formed.rfind('\\');
  if (slash != std::string::npos) formed = formed.substr(slash + 1);
  MEDataSetLock_c lock(this);
  if (!lock.Held()) return -1;
  // Every name is made before the file moves, and the data set keeps its
  // file open until the file under its new name is open: a renaming that
  // fails leaves the data set as it was.
  const std::string oldPath = directory_ + fileName_;
  const std::string oldSystem = METoSystemPath(oldPath);
  const std::string newSystem = METoSystemPath(directory_ + formed);
  if (headerFileId_ >= 0 && readWrite_ == 1) MEFileFlush(headerFileId_);
  // The rename replaces a file of the new name only when it succeeds.
  if (std::rename(oldSystem.c_str(), newSystem.c_str()) != 0)
    return ErrorHandler(Format("Unable to rename %s", oldPath.c_str()).c_str(), kSource, __LINE__, 21);
  fileName_.swap(formed);
  if (ReOpenDS(-3) < 0) {
    // The file takes its old name back; when it cannot, the data set
    // follows the file to its new name, on the file it still holds open.
    if (std::rename(newSystem.c_str(), oldSystem.c_str()) != 0)
      return ErrorHandler("Fatal Error, Unable to ReOpen DataSet", kSource, __LINE__, 21);
    fileName_.swap(formed);
    return -1;
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// ---------------------------------------------------------------------------
// Schemes.

int MEDataSet::AddScheme(const char* name, const char* type, const char* baseName) try {
  if (IsFloating()) return ErrorHandler("Not Available for Floating Schemes", kSource, __LINE__, 44);
  if (numSchemes_ >= maxSchemes_)
    return ErrorHandler(Format("MaxSchemes set to %d", maxSchemes_).c_str(), kSource, __LINE__, 32);
  std::string trimmed = name ? name : "";
  TrimBlanks(trimmed);
  for (int i = 0; i < numSchemes_ && i < static_cast<int>(schemes_.size()); ++i)
    if (schemes_[static_cast<std::size_t>(i)] && schemes_[static_cast<std::size_t>(i)]->name == trimmed)
      return ErrorHandler(Format("Scheme %s", trimmed.c_str()).c_str(), kSource, __LINE__, 4);
  const int n = numSchemes_;
  // Formed before anything changes: a name not formed adds nothing.
  std::string fileName = (baseName && baseName[0]) ? baseName : " ";
  const bool derived = fileName[0] == ' ';
  if (PickSchemeFileName(fileName, n) < 0) return -1;
  // A derived name carries a scheme number, and a removal leaves the later
  // schemes their files under their former numbers: the number goes up
  // until the name is no scheme's. Two schemes never write the same files.
  for (int k = n + 1; derived && SchemeFileNameTaken(fileName); ++k) {
    fileName = " ";
    if (PickSchemeFileName(fileName, k) < 0) return -1;
  }
  if (SchemeFileNameTaken(fileName))
    return ErrorHandler(Format("SchemeFileName %s", fileName.c_str()).c_str(), kSource, __LINE__, 4);
  while (static_cast<int>(schemes_.size()) <= n) schemes_.push_back(nullptr);
  auto entry = std::make_unique<MESchemeInfo_c>();
  entry->number = n;
  entry->name = trimmed;
  entry->hasName = true;
  entry->fileName = fileName;
  entry->hasFileName = true;
  std::string typeText = type ? type : "";
  TrimBlanks(typeText);
  entry->type = typeText;
  entry->hasType = true;
  entry->kind = typeText == "Discrete"   ? MEKindDiscrete
                : typeText == "Gridded"  ? MEKindGrid
                : typeText == "Particle" ? MEKindParticle
                                         : 0;
  schemes_[static_cast<std::size_t>(n)] = std::move(entry);
  const int id = headerFileId_;
  const int kind = schemes_[static_cast<std::size_t>(n)]->kind;
  const char* const countName = KindCountName(kind);
  // Until the scheme is counted, every way out (a refused allocation's too)
  // puts the kind's count back to the schemes counted.
  struct CountBack_c {
    MEDataSet* dataSet;
    const char* name;
    int kind;
    bool done = false;
    ~CountBack_c() {
      if (done || !name) return;
      MEQuietNetCDF_c quiet;
      MEPutNumber<int16_t>(dataSet->headerFileId_, NC_GLOBAL, name, NC_SHORT,
                           static_cast<int16_t>(dataSet->CountKind(kind)));
    }
  } countBack{this, countName, kind};
  if (countName) {
    const int16_t count = static_cast<int16_t>(CountKind(kind) + (n >= numSchemes_ ? 1 : 0));
    MEQuietNetCDF_c quiet;
    if (MEPutNumber<int16_t>(id, NC_GLOBAL, countName, NC_SHORT, count) < 0) {
      schemes_.resize(static_cast<std::size_t>(n));
      return ErrorHandler("Write Failed", kSource, __LINE__, 1);
    }
  }
  if (WriteRow(id, schemeNamesVar_, n, trimmed, maxNameLength_ + 1) < 0 ||
      WriteRow(id, schemeTypesVar_, n, typeText, maxNameLength_ + 1) < 0) {
    schemes_.resize(static_cast<std::size_t>(n));
    return ErrorHandler("Write Failure", kSource, __LINE__, 1);
  }
  // Counted once the file counts it: a scheme the file does not hold is not
  // added, and its name stays free for the next try.
  if (MEPutNumber<int16_t>(id, NC_GLOBAL, "NumberofSchemes", NC_SHORT, static_cast<int16_t>(n + 1)) < 0 ||
      MEFileFlush(id) < 0) {
    MEQuietNetCDF_c quiet;
    MEPutNumber<int16_t>(id, NC_GLOBAL, "NumberofSchemes", NC_SHORT, static_cast<int16_t>(n));
    schemes_.resize(static_cast<std::size_t>(n));
    return ErrorHandler("Write Failure", kSource, __LINE__, 1);
  }
  ++numSchemes_;
  countBack.done = true;
  return n;
} catch (...) {
  // An entry placed for the scheme goes again: the scheme was not added.
  if (schemes_.size() > static_cast<std::size_t>(numSchemes_))
    schemes_.resize(static_cast<std::size_t>(numSchemes_));
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::AddScheme(MEScheme* scheme) try {
  if (!scheme) return ErrorHandler("User-allocated scheme must not be NULL", kSource, __LINE__, 7);
  if (!scheme->GetName()[0] || !scheme->GetType()[0])
    return ErrorHandler("Scheme Name and Type must be non-null", kSource, __LINE__, 7);
  return AddScheme(scheme->GetName(), scheme->GetType(), scheme->GetFileName().c_str());
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::GiveBackScheme(int number) noexcept {
  if (number != numSchemes_ - 1 || number >= static_cast<int>(schemes_.size())) return -1;
  // A header the failed creation made stays in the file, uncounted, where
  // no reader looks; the next scheme made takes it over.
  const int kind =
      schemes_[static_cast<std::size_t>(number)] ? schemes_[static_cast<std::size_t>(number)]->kind : 0;
  schemes_.erase(schemes_.begin() + number);
  --numSchemes_;
  MEQuietNetCDF_c quiet;
  MEPutNumber<int16_t>(headerFileId_, NC_GLOBAL, "NumberofSchemes", NC_SHORT, numSchemes_);
  if (const char* attribute = KindCountName(kind))
    MEPutNumber<int16_t>(headerFileId_, NC_GLOBAL, attribute, NC_SHORT,
                         static_cast<int16_t>(CountKind(kind)));
  MEFileFlush(headerFileId_);
  return 1;
}

template <typename Kind, typename Make>
MEScheme* MEDataSet::MakeScheme(const char* name, const char* type, const char* baseName, Make make) {
  int number = -1;
  try {
    number = AddScheme(name, type, baseName);
    if (number < 0) return nullptr;
    MESchemeInfo_c* e = GetSchemeInfo(number);
    int created = -1;
    Kind* scheme = e ? make(*e, number, created) : nullptr;
    if (!e) {
      // The entry's own report stands.
    } else if (!scheme) {
      ErrorHandler("A call to allocate memory has failed", kSource, __LINE__, 44);
    } else if (created < 0 || scheme->Is_Valid() < 0) {
      // A scheme whose creation stopped halfway is no scheme: it is taken
      // down below, and its reason is the data set's.
      TakeSchemeReason(*scheme, "Unable to create scheme", __LINE__);
      e->scheme = scheme;
    } else {
      return scheme;
    }
  } catch (...) {
    MERefuse(*this, kSource, __LINE__);
  }
  // A scheme whose creation failed takes no number of the data set: its
  // files are closed without the writer's ending, and the file opens with
  // the schemes it had.
  if (number >= 0) {
    MESchemeInfo_c* e = number < static_cast<int>(schemes_.size())
                            ? schemes_[static_cast<std::size_t>(number)].get()
                            : nullptr;
    if (e && e->scheme) {
      MEScheme* scheme = e->scheme;
      e->scheme = nullptr;
      scheme->AbandonOpen();
      delete scheme;
    }
    GiveBackScheme(number);
  }
  return nullptr;
}

MEScheme* MEDataSet::CreateGrid(const char* name, const char* baseName, int nx, int ny, int nz,
                                const char* dataClass, const char* source, const char* model) {
  if (nx < 1) nx = 1;
  if (ny < 1) ny = 1;
  if (nz < 1) nz = 1;
  return MakeScheme<MEGrid>(
      name, "Gridded", baseName, [&](MESchemeInfo_c& e, int n, int& created) -> MEGrid* {
        MEGrid* g = nz == 1
                        ? static_cast<MEGrid*>(new (std::nothrow)
                                                   MEGrid2(e.name.c_str(), e.fileName.c_str(), nx, ny, nz))
                        : static_cast<MEGrid*>(new (std::nothrow)
                                                   MEGrid3(e.name.c_str(), e.fileName.c_str(), nx, ny, nz));
        if (g && !g->Is_Err()) {
          e.scheme = g;
          created = g->CreateGrid(e.name.c_str(), e.fileName.c_str(), headerFileId_, n, nx, ny, nz, dataClass,
                                  source, model, this);
        }
        return g;
      });
}

MEScheme* MEDataSet::CreateDiscrete(const char* name, const char* baseName, int numPoints,
                                    const char* dataClass, const char* source, const char* model) {
  return MakeScheme<MEDiscrete>(
      name, "Discrete", baseName, [&](MESchemeInfo_c& e, int n, int& created) -> MEDiscrete* {
        auto* d = new (std::nothrow) MEDiscrete(e.name.c_str(), e.fileName.c_str(), numPoints);
        if (d && !d->Is_Err()) {
          e.scheme = d;
          created = d->CreateDiscrete(e.name.c_str(), e.fileName.c_str(), headerFileId_, n, numPoints,
                                      dataClass, source, model, this);
        }
        return d;
      });
}

MEScheme* MEDataSet::CreateParticle(const char* name, const char* baseName, int numPoints,
                                    const char* dataClass, const char* source, const char* model) {
  return MakeScheme<MEParticle>(
      name, "Particle", baseName, [&](MESchemeInfo_c& e, int n, int& created) -> MEParticle* {
        auto* p = new (std::nothrow) MEParticle(e.name.c_str(), e.fileName.c_str(), numPoints);
        if (p && !p->Is_Err()) {
          e.scheme = p;
          created = p->CreateParticle(e.name.c_str(), e.fileName.c_str(), headerFileId_, n, numPoints,
                                      dataClass, source, model, this);
        }
        return p;
      });
}

int MEDataSet::InitializeScheme(const SchemeHeader& h) try {
  // Frames without their tables are refused before anything is written.
  bool tables = h.totalFrames <= 0 ||
                (h.timeStamps && h.fileNumbers && h.internalFrames && (h.totalFiles <= 0 || h.pathIds));
  for (int a = 0; a < h.numDims && a < 3 && h.totalFrames > 0; ++a) tables = tables && h.points[a];
  if (!tables) return ErrorHandler("Unable to Write Frame Data to Header", kSource, __LINE__, 44);
  MEDataSetLock_c lock(this);
  if (!lock.Held()) return -1;
  std::string headerName;
  if (h.headerName) {
    headerName = h.headerName;
  } else {
    const int n = AddScheme(h.name, h.type, h.fileName);
    if (n < 0) return -1;
    headerName = GetSchemePrefix(n, h.type);
  }
  const int id = headerFileId_;
  // Variables a scheme whose creation failed left under these names are
  // taken over (its number was given back). Scoped: a header left half
  // written for want of memory still leaves the data-set file out of define
  // mode.
  DefineObject_c define(id);
  if (!define.Ok()) return ErrorHandler("Unable to Define Scheme Header", kSource, __LINE__, 1);
  const int nameDim = dimIds_[6];
  const int header = MEVariableDefineOrTake(id, headerName.c_str(), NC_CHAR, 1, &nameDim);
  if (header < 0) {
    define.End();
    return ErrorHandler("Unable to Define Scheme Header", kSource, __LINE__, 1);
  }
  auto text = [](const char* t, const char* fallback) { return std::string(t ? t : fallback); };
  // A header without one of its attributes names a scheme that will not
  // open: the creation fails instead.
  auto refused = [&] {
    define.End();
    return ErrorHandler("Unable to Define Scheme Header", kSource, __LINE__, 1);
  };
  if (MEPutText(id, header, "SchemeName", text(h.name, ""), 257) < 0 ||
      MEPutText(id, header, "FileName", text(h.fileName, ""), 267) < 0 ||
      MEPutText(id, header, "SchemeType", text(h.type, ""), 17) < 0 ||
      MEPutText(id, header, "DataClass", text(h.dataClass, "Unknown DataClass"), 31) < 0 ||
      MEPutText(id, header, "SchemeSource", text(h.source, "Unknown Source"), 257) < 0 ||
      MEPutText(id, header, "SchemeModel", text(h.model, "Unknown Model"), 257) < 0 ||
      MEPutText(id, header, "Description", text(h.description, "No Description"), 257) < 0 ||
      MEPutText(id, header, "TimeBase", GetNCTimeUU("NoOffset", h.timeBase), 101) < 0 ||
      MEPutNumber<int16_t>(id, header, "ModelRunning", NC_SHORT, 0) < 0 ||
      MEPutText(id, header, "CoordSystem", text(h.coordSystem, "Global Spherical"), 31) < 0 ||
      MEPutText(id, header, "CoordUnits", text(h.coordUnits, "meters"), 31) < 0 ||
      MEPutNumber<int16_t>(id, header, "NumberofDimensions", NC_SHORT, h.numDims) < 0 ||
      MEPutNumber<double>(id, header, "XBase", NC_DOUBLE, h.base[0]) < 0 ||
      MEPutNumber<double>(id, header, "YBase", NC_DOUBLE, h.base[1]) < 0 ||
      MEPutNumber<double>(id, header, "ZBase", NC_DOUBLE, h.base[2]) < 0 ||
      MEPutNumber<int16_t>(id, header, "MaxMinPathid", NC_SHORT, h.maxMinPath) < 0 ||
      MEPutNumber<int16_t>(id, header, "TotalFiles", NC_SHORT, h.totalFiles) < 0 ||
      MEPutNumber<int32_t>(id, header, "TotalFrames", NC_INT, h.totalFrames) < 0 ||
      MEPutNumber<int32_t>(id, header, "LastFrameWritten", NC_INT, h.lastFrameWritten) < 0 ||
      MEPutNumber<int16_t>(id, header, "TimeVarLocFlag", NC_SHORT, h.timeVarLocFlag) < 0 ||
      MEPutNumber<float>(id, header, "ScalarFill", NC_FLOAT, h.scalarFill) < 0 ||
      MEPutNumber<int16_t>(id, header, "RecordLock", NC_SHORT, h.recordLock) < 0)
    return refused();
  const int frameDim = dimIds_[0];
  const int updateDims[2] = {dimIds_[0], dimIds_[3]};
  const int timeStamp =
      MEVariableDefineOrTake(id, (headerName + "--TimeStamp").c_str(), NC_DOUBLE, 1, &frameDim);
  const int internal =
      MEVariableDefineOrTake(id, (headerName + "--InternalFrameNo").c_str(), NC_SHORT, 1, &frameDim);
  const int fileNo = MEVariableDefineOrTake(id, (headerName + "--FileNo").c_str(), NC_INT, 1, &frameDim);
  const int pathid =
      MEVariableDefineOrTake(id, (headerName + "--PathidList").c_str(), NC_SHORT, 1, &frameDim);
  const int update =
      MEVariableDefineOrTake(id, (headerName + "--VarUpdateRecord").c_str(), NC_DOUBLE, 2, updateDims);
  if (timeStamp < 0 || internal < 0 || fileNo < 0 || pathid < 0 || update < 0 ||
      MEPutNumber<double>(id, update, "_FillValue", NC_DOUBLE, 0.0) < 0)
    return refused();
  if (version_ < 6) {
    // Headers of older data sets carry the first-generation lists, empty
    // until the scheme's definitions end.
    for (int list = 0; list < MEListKinds; ++list) {
      const MEListRow_c& row = kLists[list];
      const int listDims[2] = {row.vectorRows ? dimIds_[4] : dimIds_[3], dimIds_[6]};
      if (MEVariableDefineOrTake(id, (headerName + row.suffix).c_str(), NC_CHAR, 2, listDims) < 0 ||
          MEPutNumber<int16_t>(id, header, row.countName, NC_SHORT, h.listCounts[list]) < 0)
        return refused();
    }
  }
  static const char* const pointSuffix[3] = {"--NumXPoints", "--NumYPoints", "--NumZPoints"};
  int pointLists[3] = {-1, -1, -1};
  for (int a = 0; a < h.numDims && a < 3; ++a) {
    pointLists[a] = MEVariableDefineOrTake(id, (headerName + pointSuffix[a]).c_str(), NC_INT, 1, &frameDim);
    if (pointLists[a] < 0) return refused();
  }
  if (MEPutNumber<double>(id, header, "LastUpdateTime", NC_DOUBLE, MENow()) < 0) {
    define.End();
    return ErrorHandler("Cannot Update Meta File", kSource, __LINE__, 1);
  }
  if (define.End() < 0) return ErrorHandler("Unable to Define Scheme Header", kSource, __LINE__, 1);
  const std::string value = MEFixedField("---Variable List and Frame Info---", maxNameLength_ + 1);
  const long start = 0;
  const long count = maxNameLength_ + 1;
  if (MEWriteVariable(id, header, &start, &count, value.data()) < 0)
    return ErrorHandler("Unable to Define Scheme Header", kSource, __LINE__, 1);
  if (h.totalFrames > 0) {
    // A scheme that has frames already (one linked in, or built again) gets
    // its frame tables with the header.
    const long first = 0;
    const long frames = h.totalFrames;
    const long files = h.totalFiles;
    bool written = MEWriteVariable(id, timeStamp, &first, &frames, h.timeStamps) >= 0 &&
                   MEWriteVariable(id, fileNo, &first, &frames, h.fileNumbers) >= 0 &&
                   MEWriteVariable(id, internal, &first, &frames, h.internalFrames) >= 0;
    for (int a = 0; a < h.numDims && a < 3 && written; ++a)
      written = MEWriteVariable(id, pointLists[a], &first, &frames, h.points[a]) >= 0;
    if (written && files > 0) written = MEWriteVariable(id, pathid, &first, &files, h.pathIds) >= 0;
    if (!written) {
      MEFileFlush(id);
      return ErrorHandler("Unable to Write Frame Data to Header", kSource, __LINE__, 44);
    }
  }
  if (MEFileFlush(id) < 0) return ErrorHandler("Unable to Define Scheme Header", kSource, __LINE__, 1);
  return header;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

namespace {

// DecrementName's work; a refused allocation leaves it as bad_alloc, so that
// a removal tells it from a name that carries no scheme number.
int LowerSchemeNumber(const char* oldName, std::string& newName, int maxSchemes) {
  newName = oldName ? oldName : "";
  const std::string prefix = "Scheme-";
  if (newName.compare(0, prefix.size(), prefix) != 0) return -1;
  std::size_t end = prefix.size();
  while (end < newName.size() && end < prefix.size() + 3 && newName[end] != '-' && newName[end] != ':') ++end;
  const std::string digits = newName.substr(prefix.size(), end - prefix.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int number = std::atoi(digits.c_str());
  if (number <= 0 || number >= maxSchemes) return -1;
  newName = prefix + std::to_string(number - 1) + newName.substr(end);
  return 1;
}

} // namespace

int MEDataSet::DecrementName(const char* oldName, std::string& newName, int maxSchemes) try {
  return LowerSchemeNumber(oldName, newName, maxSchemes);
} catch (...) {
  return -1;
}

namespace {

// Number that a data-set variable name carries as its second part split at
// "-" and ":" ("Scheme-3--TimeStamp" gives 3); -1 when none.
int SchemeNumberOf(const std::string& name) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : name) {
    if (c == '-' || c == ':') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  // More digits than any scheme number has: no scheme's name.
  if (parts.size() < 2 || parts[1].empty() || parts[1].size() > 6 ||
      parts[1].find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::atoi(parts[1].c_str());
}

std::size_t TypeSize(nc_type type) {
  switch (type) {
  case NC_BYTE:
  case NC_CHAR:
    return 1;
  case NC_SHORT:
    return 2;
  case NC_INT:
  case NC_FLOAT:
    return 4;
  case NC_DOUBLE:
    return 8;
  default:
    return 8;
  }
}

} // namespace

int MEDataSet::RemoveScheme(const char* name) try {
  const std::string wanted = name ? name : "";
  for (int i = 0; i < numSchemes_ && i < static_cast<int>(schemes_.size()); ++i)
    if (schemes_[static_cast<std::size_t>(i)] && schemes_[static_cast<std::size_t>(i)]->name == wanted)
      return RemoveScheme(i);
  return ErrorHandler(Format("Scheme %s", wanted.c_str()).c_str(), kSource, __LINE__, 6);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::RemoveScheme(int n) try {
  if (IsFloating()) return ErrorHandler("Not Available for Floating Schemes", kSource, __LINE__, 44);
  // The mode is checked before anything is destroyed: a refused removal
  // leaves the caller's scheme object alive.
  if (readWrite_ != 1)
    return ErrorHandler("Unable to Remove Scheme (DataSet was loaded Write Only)", kSource, __LINE__, 44);
  MEDataSetLock_c lock(this);
  if (!lock.Held()) return -1;
  if (n < 0 || n >= numSchemes_ || n >= static_cast<int>(schemes_.size()) ||
      !schemes_[static_cast<std::size_t>(n)])
    return ErrorHandler(Format("SchemeNumber out of range : %s", MEBadEntryText()).c_str(), kSource, __LINE__,
                        44);
  MESchemeInfo_c& entry = *schemes_[static_cast<std::size_t>(n)];
  if (entry.scheme) {
    MEScheme* scheme = entry.scheme;
    entry.scheme = nullptr;
    // A scheme linked in from another data set stays with its owner.
    if (entry.ownsScheme) {
      delete scheme;
    } else {
      ForgetScheme(scheme);
      scheme->ForgetLinkedDataSet(this);
    }
  }
  // The new file is built whole beside the data-set file, with the scheme
  // table as it will be, and every name and id that the data set and its
  // schemes take afterwards is made before that file takes the data-set
  // file's place: a removal that fails or is refused on the way leaves the
  // data set as it was (but for the removed scheme's object, gone above),
  // and one that gets past the renaming cannot fail half way.
  const std::string full = GetFullPath();
  const std::string fresh = full + ".New";
  const std::string fullSystem = METoSystemPath(full);
  const std::string freshSystem = METoSystemPath(fresh);
  const std::string oldSystem = METoSystemPath(full + ".Old");
  const int out = MECreateFile(fresh.c_str(), MEModeClobber);
  if (out < 0) return ErrorHandler("Unable to Build New DataSet", kSource, __LINE__, 21);
  // Until it has taken the data-set file's place the new file is closed and
  // removed on every way out, a refused allocation's too.
  struct Unfinished_c {
    const char* path;
    bool done = false;
    ~Unfinished_c() {
      if (!done) MERemoveSystemFile(path);
    }
  } unfinished{freshSystem.c_str()};
  MEFileCloser_c closer(out);
  const int in = headerFileId_;
  auto fail = [&](const char* message, int code) {
    closer.Close();
    MERemoveSystemFile(freshSystem.c_str());
    return ErrorHandler(message, kSource, __LINE__, code);
  };
  int ndims = 0, nvars = 0, natts = 0, unlimited = -1;
  if (MEFileInq(in, &ndims, &nvars, &natts, &unlimited) < 0) return fail("Unable to Read TOC", 2);
  for (int d = 0; d < ndims; ++d) {
    char dimName[NC_MAX_NAME + 1] = {0};
    long length = 0;
    if (MEDimensionInq(in, d, dimName, &length) < 0 ||
        MEDimensionDefine(out, dimName, d == unlimited ? NC_UNLIMITED : length) < 0)
      return fail("Unable to Build New DataSet", 1);
  }
  long records = 0;
  if (unlimited >= 0) MEDimensionInq(in, unlimited, nullptr, &records);
  struct Copy {
    int inVar;
    int outVar;
    nc_type type;
    std::vector<long> count;
  };
  std::vector<Copy> copies;
  bool renaming = false;
  for (int v = 0; v < nvars; ++v) {
    char varName[NC_MAX_NAME + 1] = {0};
    nc_type type = NC_NAT;
    int nd = 0, nat = 0;
    int dims[NC_MAX_VAR_DIMS];
    if (MEVariableInq(in, v, varName, &type, &nd, dims, NC_MAX_VAR_DIMS, &nat) < 0)
      return fail("Unable to Build New DataSet", 2);
    if (SchemeNumberOf(varName) == n) {
      renaming = true;
      continue;
    }
    std::string outName = varName;
    // A name without a scheme number keeps its name; a refusal ends the
    // removal.
    if (renaming) LowerSchemeNumber(varName, outName, maxSchemes_);
    const int outVar = MEVariableDefine(out, outName.c_str(), type, nd, dims);
    if (outVar < 0) return fail("Unable to Build New DataSet", 1);
    for (int a = 0; a < nat; ++a) {
      char attName[NC_MAX_NAME + 1] = {0};
      if (MEAttributeName(in, v, a, attName) < 0 || MEAttributeCopy(in, v, attName, out, outVar) < 0)
        return fail("Unable to Build New DataSet", 1);
    }
    Copy c{v, outVar, type, {}};
    for (int i = 0; i < nd; ++i) {
      long length = 0;
      MEDimensionInq(in, dims[i], nullptr, &length);
      c.count.push_back(dims[i] == unlimited ? records : length);
    }
    copies.push_back(c);
  }
  for (int a = 0; a < natts; ++a) {
    char attName[NC_MAX_NAME + 1] = {0};
    if (MEAttributeName(in, NC_GLOBAL, a, attName) < 0 ||
        MEAttributeCopy(in, NC_GLOBAL, attName, out, NC_GLOBAL) < 0)
      return fail("Unable to Build New DataSet", 1);
  }
  if (MEDefineToggle(0, out) < 0) return fail("Unable to Build New DataSet", 1);
  for (const Copy& c : copies) {
    std::size_t values = 1;
    for (long k : c.count) values *= static_cast<std::size_t>(k < 0 ? 0 : k);
    if (values == 0) continue;
    std::vector<unsigned char> buffer;
    try {
      std::size_t bytes = 0;
      if (!MEBufferBytes(values, TypeSize(c.type), 0, bytes)) throw std::bad_alloc();
      buffer.resize(bytes);
    } catch (...) {
      char text[64];
      std::snprintf(text, sizeof text, "Unable to allocate %zu doubles", values);
      return fail(text, 34);
    }
    std::vector<long> start(c.count.size(), 0);
    if (MEGetVariable(in, c.inVar, start.data(), c.count.data(), buffer.data()) < 0)
      return fail("Unable to Prepare New DataFile", 2);
    if (MEWriteVariable(out, c.outVar, start.data(), c.count.data(), buffer.data()) < 0)
      return fail("Unable to Build New DataSet", 1);
  }
  // The scheme table without the removed scheme, and where the data set and
  // each scheme left find their variables in the new file (their ids there
  // are those of the file it becomes).
  const int remaining = static_cast<int>(schemes_.size()) - 1;
  auto kept = [&](int i) -> MESchemeInfo_c* {
    const int j = i < n ? i : i + 1;
    return i >= 0 && i < remaining ? schemes_[static_cast<std::size_t>(j)].get() : nullptr;
  };
  struct Renumbered_c {
    std::string headerName;
    int headerVar = -1;
    MEScheme::HeaderIds_c ids;
  };
  std::vector<Renumbered_c> renumbered(static_cast<std::size_t>(remaining > 0 ? remaining : 0));
  for (int i = 0; i < remaining; ++i) {
    const MESchemeInfo_c* e = kept(i);
    if (!e) continue;
    Renumbered_c& r = renumbered[static_cast<std::size_t>(i)];
    r.headerName = GetSchemePrefix(i, e->type.c_str());
    r.headerVar = MEVariableID(out, r.headerName.c_str());
    // What a scheme has now, the new file must have.
    if ((e->headerVar >= 0 && r.headerVar < 0) ||
        (e->scheme && e->ownsScheme && !e->scheme->LookUpHeaderIds(out, r.headerVar, r.headerName, r.ids)))
      return fail("Unable to re-read DataSet info", 2);
  }
  static const char* const dimNames[7] = {"TimeSteps",  "MaxSchemes",  "MaxPaths",     "MaxVariables",
                                          "MaxVectors", "MaxPathName", "MaxNameLength"};
  int dims[7];
  for (int d = 0; d < 7; ++d) dims[d] = MEDimensionID(out, dimNames[d]);
  const int paths = MEVariableID(out, "Paths");
  const int spaceUsed = MEVariableID(out, "PathSpaceUsed");
  const int spaceMax = MEVariableID(out, "PathSpaceMax");
  const int types = MEVariableID(out, "SchemeTypes");
  const int names = MEVariableID(out, "SchemeNames");
  if (types < 0 || names < 0) return fail("Unable to re-read DataSet info", 2);
  const int16_t count = static_cast<int16_t>(numSchemes_ - 1);
  if (MEPutNumber<int16_t>(out, NC_GLOBAL, "NumberofSchemes", NC_SHORT, count) < 0)
    return fail("Write Failure", 1);
  {
    const MESchemeInfo_c& removed = *schemes_[static_cast<std::size_t>(n)];
    auto left = [&](int kind) {
      return static_cast<int16_t>(CountKind(kind) - ((removed.kind & kind) ? 1 : 0));
    };
    MEQuietNetCDF_c quiet;
    for (const int kind : {MEKindDiscrete, MEKindGrid, MEKindParticle})
      MEPutNumber<int16_t>(out, NC_GLOBAL, KindCountName(kind), NC_SHORT, left(kind));
  }
  for (int i = 0; i < maxSchemes_; ++i) {
    const MESchemeInfo_c* e = i < count ? kept(i) : nullptr;
    if (WriteRow(out, names, i, e ? e->name : std::string(), maxNameLength_ + 1) < 0 ||
        WriteRow(out, types, i, e ? e->type : std::string(), maxNameLength_ + 1) < 0)
      return fail("Write Failure", 1);
  }
  if (closer.Close() < 0) return fail("Unable to Build New DataSet", 1);

  // The data-set file steps aside as the ".Old" file and comes back over the
  // new one on any failure; the data set keeps its file open meanwhile.
  if (std::rename(fullSystem.c_str(), oldSystem.c_str()) != 0)
    return fail("Unable to rename DataSet File", 21);
  if (std::rename(freshSystem.c_str(), fullSystem.c_str()) != 0) {
    std::rename(oldSystem.c_str(), fullSystem.c_str());
    return fail("Unable to rename DataSet File", 21);
  }
  unfinished.done = true;
  int id = -1;
  {
    SuppressOptions_c guard(&ncopts, &ncerr);
    id = MEOpenSystemFile(fullSystem.c_str(), MEModeWrite);
  }
  if (id < 0) {
    std::rename(oldSystem.c_str(), fullSystem.c_str());
    return ErrorHandler("Unable to re-open new DataSet", kSource, __LINE__, 21);
  }

  // Nothing fails from here on: the table, the data set and the schemes left
  // take their numbers and ids in the new file.
  --numSchemes_;
  schemes_.erase(schemes_.begin() + n);
  for (int i = 0; i < static_cast<int>(schemes_.size()); ++i) {
    MESchemeInfo_c* e = schemes_[static_cast<std::size_t>(i)].get();
    if (!e) continue;
    Renumbered_c& r = renumbered[static_cast<std::size_t>(i)];
    e->number = i;
    e->headerName.swap(r.headerName);
    e->headerVar = r.headerVar;
    if (e->scheme && e->ownsScheme) e->scheme->TakeHeaderIds(i, r.ids, id);
  }
  for (int d = 0; d < 7; ++d) dimIds_[d] = dims[d];
  pathsVar_ = paths;
  spaceUsedVar_ = spaceUsed;
  spaceMaxVar_ = spaceMax;
  schemeTypesVar_ = types;
  schemeNamesVar_ = names;
  TakeHeaderFile(id);
  MEFileFlush(id);
  if (MERemoveSystemFile(oldSystem.c_str()) != 1)
    return ErrorHandler("Unable to remove old DataSet file", kSource, __LINE__, 33);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::CheckSchemeName(int number, const char* newName) try {
  if (IsFloating()) return ErrorHandler("Not Available for Floating Schemes", kSource, __LINE__, 44);
  if (!newName) return ErrorHandler("Invalid NULL parameter", kSource, __LINE__, 44);
  if (number < 0 || number >= numSchemes_ || number >= static_cast<int>(schemes_.size()) ||
      !schemes_[static_cast<std::size_t>(number)])
    return ErrorHandler(Format("SchemNum %d", number).c_str(), kSource, __LINE__, 3);
  if (schemes_[static_cast<std::size_t>(number)]->name == newName) return 1;
  for (auto& other : schemes_)
    if (other && other->name == newName)
      return ErrorHandler(Format("SchemeName %s", newName).c_str(), kSource, __LINE__, 4);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__, MEMessageText[34], 44);
}

int MEDataSet::ChangeSchemeName(int number, const char* newName) try {
  if (CheckSchemeName(number, newName) < 0) return -1;
  MESchemeInfo_c& e = *schemes_[static_cast<std::size_t>(number)];
  if (e.name == newName) return 1;
  // The table takes the name once the file holds it.
  std::string name = newName;
  if (WriteRow(headerFileId_, schemeNamesVar_, number, name, maxNameLength_ + 1) < 0)
    return ErrorHandler("Unable to ChangeSchemeName", kSource, __LINE__, 1);
  e.name.swap(name);
  MEFileFlush(headerFileId_);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__, MEMessageText[34], 44);
}

bool MEDataSet::SchemeFileNameTaken(const std::string& name) const {
  // A scheme cut off keeps its files open until its object goes.
  for (const auto* table : {&schemes_, &cutOff_})
    for (const auto& e : *table)
      if (e && e->fileName == name) return true;
  return false;
}

int MEDataSet::ChangeSchemeFileName(int number, const char* newName, int apply) try {
  if (!newName) return ErrorHandler("Invalid NULL parameter", kSource, __LINE__, 44);
  if (number < 0 || number >= numSchemes_)
    return ErrorHandler(Format("SchemNum %d", number).c_str(), kSource, __LINE__, 3);
  MESchemeInfo_c* e =
      number < static_cast<int>(schemes_.size()) ? schemes_[static_cast<std::size_t>(number)].get() : nullptr;
  if (!e) return ErrorHandler("Scheme has not been opened", kSource, __LINE__, 44);
  if (e->fileName == newName) return 1;
  if (SchemeFileNameTaken(newName))
    return ErrorHandler(Format("SchemeFileName %s", newName).c_str(), kSource, __LINE__, 4);
  if (apply == 1) e->fileName = newName;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__, MEMessageText[34], 44);
}

int MEDataSet::SetVL(int value) try {
  const int16_t written = static_cast<int16_t>(value < 100 ? value : value + version_);
  {
    MEQuietNetCDF_c quiet;
    if (MEPutNumber<int16_t>(headerFileId_, NC_GLOBAL, "VIDO", NC_SHORT, written) < 0)
      return ErrorHandler("Unable to write to file.", kSource, __LINE__, 44);
  }
  for (int i = 0; i < numSchemes_ && i < static_cast<int>(schemes_.size()); ++i) {
    MESchemeInfo_c* e = schemes_[static_cast<std::size_t>(i)].get();
    if (!e)
      return ErrorHandler(Format("Unable to Change Format for scheme %d : %s", i, MEBadEntryText()).c_str(),
                          kSource, __LINE__, 44);
    // A linked scheme's files and lists belong to the data set that owns it.
    if (e->scheme && !e->ownsScheme) continue;
    const bool temporary = e->scheme == nullptr;
    MEScheme* scheme = temporary ? OpenScheme(i, -1) : e->scheme;
    if (!scheme) return -1;
    const int result = scheme->SetVL(written);
    if (temporary) {
      e->scheme = nullptr;
      delete scheme;
    }
    if (result < 0) return -1;
  }
  MEFileFlush(headerFileId_);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::ChangeFileNameFormat(int flags) try {
  if ((flags & 1) == (fileNameForm_ & 1)) return 1;
  if (stateFlags_ == MEFloatingDataSet)
    return ErrorHandler("Operation Not Allowed on Floating Schemes", kSource, __LINE__, 44);
  const int newForm = (fileNameForm_ & ~1) | (flags & 1);
  // The schemes' files are renamed first, after the name the data-set file
  // is to have, and the data-set file last, which records the new form: a
  // change that stops partway is finished by asking for it again, a scheme
  // renamed already keeping its new names.
  std::string newFile;
  if (FormatDeDORFileName(newFile, newForm, fileName_.c_str(), 1005) < 0)
    return ErrorHandler(Format("Unable to rename %s", GetFullPath().c_str()).c_str(), kSource, __LINE__, 21);
  for (int i = 0; i < numSchemes_; ++i) {
    MESchemeInfo_c* e =
        i < static_cast<int>(schemes_.size()) ? schemes_[static_cast<std::size_t>(i)].get() : nullptr;
    if (!e)
      return ErrorHandler(Format("Unable to Change Format for scheme %d : %s", i, MEBadEntryText()).c_str(),
                          kSource, __LINE__, 44);
    // A linked scheme's files and lists belong to the data set that owns it.
    if (e->scheme && !e->ownsScheme) continue;
    // The name is formed first: a scheme is never renamed to the blank that
    // stands for "derive it".
    std::string base = " ";
    if (PickSchemeFileName(base, i, newFile, newForm) < 0) return -1;
    const bool temporary = e->scheme == nullptr;
    MEScheme* scheme = temporary ? OpenScheme(i, -1) : e->scheme;
    if (!scheme) return -1;
    const int result = scheme->Rename(base.c_str(), flags);
    // The scheme's reason, which a scheme opened for the change takes with
    // it, is the data set's too.
    if (result < 0) TakeSchemeReason(*scheme, "Unable to Change Format", __LINE__);
    if (temporary) {
      e->scheme = nullptr;
      delete scheme;
    }
    if (result < 0) return -1;
  }
  const int oldForm = fileNameForm_;
  fileNameForm_ = newForm;
  // The data-set file keeps its name when the rename fails, so the form it
  // is named in stays too.
  if (RenameDataSetFile(fileName_.c_str()) < 0) {
    fileNameForm_ = oldForm;
    return -1;
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEDataSet::WriteSchemeVariableLists(int number, const int counts[MEListKinds],
                                        const char* const names[MEListKinds]) try {
  if (!counts || !names) return ErrorHandler(MEMessageText[28], kSource, __LINE__, 28);
  MESchemeInfo_c* e = (number >= 0 && number < numSchemes_ && number < static_cast<int>(schemes_.size()))
                          ? schemes_[static_cast<std::size_t>(number)].get()
                          : nullptr;
  if (!e)
    return ErrorHandler(Format("Scheme %d Invalid : %s", number, MEBadEntryText()).c_str(), kSource, __LINE__,
                        44);
  if (!e->hasHeaderName || e->headerName.empty())
    return ErrorHandler(Format("Scheme %d has invalid internal data", number).c_str(), kSource, __LINE__, 44);
  MEDataSetLock_c lock(this);
  if (!lock.Held()) return -1;
  int result = 1;
  const long width = maxNameLength_ + 1;
  for (int i = 0; i < MEListKinds; ++i) {
    const MEListRow_c& row = kLists[i];
    if (!row.always && counts[i] < 1) continue;
    int var;
    {
      MEQuietNetCDF_c quiet;
      var = MEVariableID(headerFileId_, (e->headerName + row.suffix).c_str());
    }
    if (counts[i] < 1) continue;
    const long start[2] = {0, 0};
    const long count[2] = {counts[i], width};
    if (var < 0 || !names[i] || MEWriteVariable(headerFileId_, var, start, count, names[i]) < 0) {
      ErrorHandler("Write Failed", kSource, __LINE__, 44);
      result = -1;
    }
  }
  if (e->headerVar < 0)
    return ErrorHandler(Format("Scheme %d has invalid internal data", number).c_str(), kSource, __LINE__, 44);
  const int order[MEListKinds] = {MEListVectors, MEListScalars,  MEListGlobals,   MEListClocks,
                                  MEListPntAtts, MEListGenerics, MEListSubstances};
  auto writeCounts = [&] {
    for (int i : order)
      if (MEPutNumber<int16_t>(headerFileId_, e->headerVar, kLists[i].countName, NC_SHORT,
                               static_cast<int16_t>(counts[i])) < 0)
        return -1;
    return 1;
  };
  int written;
  {
    MEQuietNetCDF_c quiet;
    written = writeCounts();
  }
  // A header made without the counts takes them in define mode.
  if (written < 0 && MEDefineToggle(1, headerFileId_) >= 0) {
    written = writeCounts();
    if (MEDefineToggle(0, headerFileId_) < 0) written = -1;
  }
  if (written < 0) return ErrorHandler("Write Failed", kSource, __LINE__, 44);
  MEFileFlush(headerFileId_);
  return result;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}
