// The scheme table of a data set: entries, queries, and the scheme objects
// registered, made and opened through it.
#include <algorithm>
#include <cstring>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/mefilename.h"
#include "medata/megrid.h"
#include "medata/menetcdf.h"
#include "medata/meparticle.h"

namespace {
// Source tag that every ErrorHandler and MERefuse call in this file passes along with its line
// number.
const char* const kSource = "mdataset";

// Only trailing spaces are removed; leading blanks, tabs and embedded characters stay, and an
// all-blank string becomes empty.
void TrimBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// Exact, case-sensitive match on the type: "Discrete" and "Particle" get their kinds, and every
// other text, including "discrete" or an empty type, falls to the grid kind.
int KindOfType(const std::string& type) {
  if (type == "Discrete") return MEKindDiscrete;
  if (type == "Particle") return MEKindParticle;
  return MEKindGrid;
}

} // namespace

// For number 3 and type "Grid", version 1 or below gives "Scheme 3:Grid", version 2 gives
// "Scheme-3-Grid", and any later version such as 1005 gives "Scheme-3" without the type; a null
// type counts as empty, and snprintf cuts the text to size.
void MEFormatSchemePrefix(char* buffer, std::size_t size, int number, const char* type, int version) {
  if (version <= 1)
    std::snprintf(buffer, size, "Scheme %d:%s", number, type ? type : "");
  else if (version == 2)
    std::snprintf(buffer, size, "Scheme-%d-%s", number, type ? type : "");
  else
    std::snprintf(buffer, size, "Scheme-%d", number);
}

int MEDataSet::ReportBadScheme(int line, int number) {
  return ErrorHandler(Format("Invalid Scheme %d : %s", number, MEBadEntryText()).c_str(), kSource, line, 44);
}

// Prefers the scheme's own error text and code; only when the scheme has no text is the fallback
// used with code 44, and when both are missing nothing is reported.
void MEDataSet::TakeSchemeReason(const MEScheme& scheme, const char* fallback, int line) {
  char why[512] = "";
  int code = 44;
  if (scheme.Is_Err()) scheme.GetErr(why, sizeof why, nullptr, &code);
  const char* text = why[0] ? why : fallback;
  if (text) ErrorHandler(text, kSource, line, code);
}

// Hands back the entry only for an in-range, filled slot; any other number is reported as a bad
// scheme, and any exception goes to MERefuse, both giving null.
MESchemeInfo_c* MEDataSet::GetSchemeInfo(int number) try {
  if (number < 0 || number >= static_cast<int>(schemes_.size()) ||
      !schemes_[static_cast<std::size_t>(number)]) {
    ReportBadScheme(__LINE__, number);
    return nullptr;
  }
  return schemes_[static_cast<std::size_t>(number)].get();
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
  return nullptr;
}

namespace {

// Unlike GetSchemeInfo this reports nothing: out-of-range numbers and empty slots just give null,
// so the getters below stay silent.
MESchemeInfo_c* Entry(std::vector<std::unique_ptr<MESchemeInfo_c>>& table, int number) {
  if (number < 0 || number >= static_cast<int>(table.size())) return nullptr;
  return table[static_cast<std::size_t>(number)].get();
}

} // namespace

// The pointer is into the entry's own string and stays good only while the entry is neither
// changed nor erased.
const char* MEDataSet::GetSchemeName(int number) {
  const MESchemeInfo_c* e = Entry(schemes_, number);
  return e ? e->name.c_str() : nullptr;
}

const char* MEDataSet::GetSchemeType(int number) {
  const MESchemeInfo_c* e = Entry(schemes_, number);
  return e ? e->type.c_str() : nullptr;
}

const char* MEDataSet::GetSchemeFileName(int number) {
  const MESchemeInfo_c* e = Entry(schemes_, number);
  return e ? e->fileName.c_str() : nullptr;
}

// The text lives in workText_, so each call overwrites what the last one returned; it is empty
// when the entry is missing, no header file is open, or the attribute cannot be read.
const char* MEDataSet::GetSchemeClass(int number) try {
  workText_.clear();
  const MESchemeInfo_c* e = Entry(schemes_, number);
  if (!e || headerFileId_ < 0) return workText_.c_str();
  MEQuietNetCDF_c quiet;
  // A floating data set keeps its class as a global attribute; otherwise it is on the scheme's
  // header variable, and a negative headerVar skips the read.
  const int varid = IsFloating() ? NC_GLOBAL : e->headerVar;
  if (IsFloating() || varid >= 0) {
    if (MEReadTextAttribute(headerFileId_, varid, "DataClass", workText_, true) < 0) workText_.clear();
  }
  return workText_.c_str();
} catch (...) {
  // Callers take the text as it is: an empty one, with the entry.
  MERefuse(*this, kSource, __LINE__);
  workText_.clear();
  return workText_.c_str();
}

// Linear search for the first exact name match; a null name is searched as the empty string, and a
// miss returns whatever ErrorHandler returns.
int MEDataSet::GetSchemeID(const char* name) try {
  const std::string wanted = name ? name : "";
  for (int i = 0; i < static_cast<int>(schemes_.size()); ++i) {
    const MESchemeInfo_c* e = schemes_[static_cast<std::size_t>(i)].get();
    if (e && e->name == wanted) return i;
  }
  return ErrorHandler(Format("Scheme %s not found", wanted.c_str()).c_str(), kSource, __LINE__, 44);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Only the first numSchemes_ slots count even if the table is longer; kind is a bit mask, so
// asking for discrete|particle counts entries of either kind.
int MEDataSet::CountKind(int kind) {
  int n = 0;
  for (int i = 0; i < numSchemes_ && i < static_cast<int>(schemes_.size()); ++i) {
    const MESchemeInfo_c* e = schemes_[static_cast<std::size_t>(i)].get();
    if (e && (e->kind & kind)) ++n;
  }
  return n;
}

// k is zero-based among the matching entries: with entries grid, discrete, discrete,
// NameOfKind(discrete, 1) gives entry 2's name, and k past the last match gives null.
const char* MEDataSet::NameOfKind(int kind, int k) {
  int n = 0;
  for (int i = 0; i < numSchemes_ && i < static_cast<int>(schemes_.size()); ++i) {
    const MESchemeInfo_c* e = schemes_[static_cast<std::size_t>(i)].get();
    if (e && (e->kind & kind)) {
      if (n == k) return e->name.c_str();
      ++n;
    }
  }
  return nullptr;
}

// Only entries with an attached scheme are counted, each array index is the position among those
// of its kind, so each non-null array must hold that many values; an entry with several kind bits
// goes to discrete first, then grid, then particle.
int MEDataSet::GetModelsRunning(int16_t* discrete, int16_t* gridded, int16_t* particle) {
  int result = 0;
  int counts[3] = {0, 0, 0};
  for (auto& e : schemes_) {
    if (!e || !e->scheme) continue;
    const int16_t running = e->scheme->GetModelRunning();
    if (running > 0) result = 1;
    if (e->kind & MEKindDiscrete) {
      if (discrete) discrete[counts[0]] = running;
      ++counts[0];
    } else if (e->kind & MEKindGrid) {
      if (gridded) gridded[counts[1]] = running;
      ++counts[1];
    } else if (e->kind & MEKindParticle) {
      if (particle) particle[counts[2]] = running;
      ++counts[2];
    }
  }
  return result;
}

// Null out-pointers are skipped, and the result is always 1.
int MEDataSet::GetDataSetParameters(int* maxSchemes, int* maxPaths, int* maxVariables, int* maxVectors,
                                    int* maxPathName, int* maxNameLength) {
  if (maxSchemes) *maxSchemes = maxSchemes_;
  if (maxPaths) *maxPaths = maxPaths_;
  if (maxVariables) *maxVariables = maxVariables_;
  if (maxVectors) *maxVectors = maxVectors_;
  if (maxPathName) *maxPathName = maxPathNameLength_;
  if (maxNameLength) *maxNameLength = maxNameLength_;
  return 1;
}

// A negative version means the data set's own version_; the text sits in headerNameText_ and is
// overwritten by the next call.
const char* MEDataSet::GetSchemePrefix(int number, const char* text, int version) {
  if (version < 0) version = version_;
  MEFormatSchemePrefix(headerNameText_, sizeof headerNameText_, number, text, version);
  return headerNameText_;
}

// Fills the entry lazily: each has flag, a negative headerVar and a zero kind mark what is still
// to read, so a repeated call reads only what is missing.
int MEDataSet::InitializeSchemeInfo(int number) try {
  if (number < 0) return ReportBadScheme(__LINE__, number);
  while (static_cast<int>(schemes_.size()) <= number) schemes_.push_back(nullptr);
  auto& slot = schemes_[static_cast<std::size_t>(number)];
  if (!slot) slot = std::make_unique<MESchemeInfo_c>();
  MESchemeInfo_c& e = *slot;
  e.number = number;
  const int id = headerFileId_;
  MEQuietNetCDF_c quiet;
  if (!e.hasName) {
    if (MEReadTextRow(id, schemeNamesVar_, number, maxNameLength_, e.name) < 0) e.name.clear();
    TrimBlanks(e.name);
    e.hasName = true;
  }
  std::string rowType;
  // Before version 5 the type row must be readable; later versions use "NULL" as the type part of
  // the prefix.
  if (version_ < 5) {
    if (MEReadTextRow(id, schemeTypesVar_, number, maxNameLength_, rowType) < 0)
      return UnableToOpen("header incompatible");
    TrimBlanks(rowType);
  } else {
    rowType = "NULL";
  }
  if (!e.hasHeaderName) {
    // The three header names the versions use, newest first.
    bool found = false;
    // Tries the newest form first; if none exists the header name is left at the version 1 form,
    // an error with code 2 is reported, and the lookup below then fails with UnableToOpen.
    for (int v : {1005, 2, 1}) {
      // Copied into a string because the next GetSchemePrefix call overwrites headerNameText_.
      const std::string candidate = GetSchemePrefix(number, rowType.c_str(), v);
      e.headerName = candidate;
      if (MEVariableID(id, candidate.c_str()) >= 0) {
        found = true;
        break;
      }
    }
    if (!found)
      ErrorHandler(Format("Unable to Find %s in DataSet", e.name.c_str()).c_str(), kSource, __LINE__, 2);
    e.hasHeaderName = true;
  }
  if (e.headerVar < 0) {
    e.headerVar = MEVariableID(id, e.headerName.c_str());
    if (e.headerVar < 0) return UnableToOpen("header incompatible");
  }
  // The SchemeType attribute wins; the type row is the fallback only when that variable exists.
  if (!e.hasType) {
    if (MEReadTextAttribute(id, e.headerVar, "SchemeType", e.type) < 0) {
      if (schemeTypesVar_ < 0 || MEReadTextRow(id, schemeTypesVar_, number, maxNameLength_, e.type) < 0)
        return UnableToOpen("Header Incompatible");
    }
    TrimBlanks(e.type);
    e.hasType = true;
  }
  // The kind follows the type found for the scheme, whatever the version.
  if (e.kind == 0) e.kind = KindOfType(e.type);
  // Without a FileName attribute the name is built from fileNameForm_, the scheme's name, number
  // and type.
  if (!e.hasFileName) {
    if (MEReadTextAttribute(id, e.headerVar, "FileName", e.fileName) < 0)
      FormatSchemeFileName(e.fileName, fileNameForm_, e.name.c_str(), number, MENoNamePart, e.type.c_str(),
                           version_);
    TrimBlanks(e.fileName);
    e.hasFileName = true;
  }
  return 1;
} catch (...) {
  // Any exception here is reported as an allocation failure.
  return RefusedOpening("Alloc Failed");
}

// Erasing shifts every later entry down one place, so their indices change while their number
// fields keep the old values.
int MEDataSet::RemoveDeadSchemeInfo(int number) try {
  if (number < 0 || number >= static_cast<int>(schemes_.size())) return ReportBadScheme(__LINE__, number);
  schemes_.erase(schemes_.begin() + number);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Bounds against numSchemes_ rather than the table size, and only detaches the scheme pointer; the
// entry stays and the object is not deleted here.
int MEDataSet::MarkDeadScheme(int number, const char*) try {
  if (number < 0 || number >= numSchemes_)
    return ErrorHandler(Format("Scheme %d", number).c_str(), kSource, __LINE__, 3);
  MESchemeInfo_c* e = Entry(schemes_, number);
  if (e) e->scheme = nullptr;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Clears every entry pointing at the scheme, drops matching cutOff_ entries after clearing their
// pointer, and removes it from linkedSchemes_; nothing is deleted.
void MEDataSet::ForgetScheme(const MEScheme* scheme) {
  for (auto& e : schemes_) {
    if (e && e->scheme == scheme) e->scheme = nullptr;
  }
  cutOff_.erase(std::remove_if(cutOff_.begin(), cutOff_.end(),
                               [scheme](const std::unique_ptr<MESchemeInfo_c>& e) {
                                 if (!e || e->scheme != scheme) return false;
                                 e->scheme = nullptr;
                                 return true;
                               }),
                cutOff_.end());
  linkedSchemes_.erase(std::remove(linkedSchemes_.begin(), linkedSchemes_.end(), scheme),
                       linkedSchemes_.end());
}

// An entry already holding an owned scheme is refused, while an unowned one is replaced;
// linkedSchemes_ is kept free of duplicates.
int MEDataSet::RegisterLinkedScheme(int number, MEScheme* scheme) try {
  MESchemeInfo_c* e = GetSchemeInfo(number);
  if (!e || !scheme) return -1;
  if (e->scheme && e->ownsScheme) return ReportBadScheme(__LINE__, number);
  e->scheme = scheme;
  e->ownsScheme = false;
  if (std::find(linkedSchemes_.begin(), linkedSchemes_.end(), scheme) == linkedSchemes_.end())
    linkedSchemes_.push_back(scheme);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// A null name or scheme gives -1 without a report; the first exact name match is opened by number.
int MEDataSet::OpenScheme(const char* name, MEScheme* scheme, int mode) try {
  if (!name || !scheme) return -1;
  for (int i = 0; i < static_cast<int>(schemes_.size()); ++i) {
    const MESchemeInfo_c* e = schemes_[static_cast<std::size_t>(i)].get();
    if (e && e->name == name) return OpenScheme(i, scheme, mode);
  }
  return ErrorHandler(Format("%s is not a SchemeName", name).c_str(), kSource, __LINE__, 6);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Unlike the overload that makes its own object, this one replaces any scheme already in the entry
// and marks the caller's object as owned.
int MEDataSet::OpenScheme(int number, MEScheme* scheme, int mode) try {
  MESchemeInfo_c* e = GetSchemeInfo(number);
  if (!e || !scheme) return -1;
  e->scheme = scheme;
  e->ownsScheme = true;
  if (mode == -1) mode = readWrite_;
  const int result = scheme->Open(e->name.c_str(), headerFileId_, e->number, directory_.c_str(), mode, this);
  // An object that did not open is not the entry's scheme: the entry stays
  // free for an open that succeeds.
  if (scheme->Is_Valid() < 0 && e->scheme == scheme) e->scheme = nullptr;
  return result;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

MEScheme* MEDataSet::OpenScheme(int number, int mode) try {
  if (mode == -1) mode = readWrite_;
  if (number < 0 || number >= numSchemes_) {
    ErrorHandler(Format("SchemeNumber %d", number).c_str(), kSource, __LINE__, 3);
    return nullptr;
  }
  MESchemeInfo_c* e = GetSchemeInfo(number);
  if (!e) return nullptr;
  // An attached scheme is returned as it is, so repeated calls give the same object and the mode
  // is then ignored.
  if (e->scheme) return e->scheme;
  MEScheme* scheme = nullptr;
  if (e->kind & MEKindDiscrete)
    scheme = new (std::nothrow) MEDiscrete;
  else if (e->kind & MEKindGrid)
    scheme = new (std::nothrow) MEGrid;
  else if (e->kind & MEKindParticle)
    scheme = new (std::nothrow) MEParticle;
  else {
    ErrorHandler(Format("Unknown Scheme Type: %s (see DeDOR Tech. Ref.)", e->type.c_str()).c_str(), kSource,
                 __LINE__, 8);
    return nullptr;
  }
  // An object whose construction was refused memory is no object to open.
  if (scheme && scheme->Is_Err()) {
    delete scheme;
    scheme = nullptr;
  }
  if (!scheme) {
    ErrorHandler("A call to allocate memory has failed", kSource, __LINE__, 44);
    return nullptr;
  }
  e->scheme = scheme;
  e->ownsScheme = true;
  // Open's return value is not used; Is_Valid alone decides whether the object is kept.
  scheme->Open(e->name.c_str(), headerFileId_, number, directory_.c_str(), mode, this);
  if (scheme->Is_Valid() < 0) {
    // The scheme's error list goes with it: its newest entry tells the
    // caller why.
    TakeSchemeReason(*scheme, nullptr, __LINE__);
    // The entry is cleared before the delete so it never points at a freed object.
    e->scheme = nullptr;
    delete scheme;
    return nullptr;
  }
  return scheme;
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
  return nullptr;
}

// Opens the first entry whose name matches exactly, with a null name searched as empty.
MEScheme* MEDataSet::OpenScheme(const char* name, int mode) try {
  const std::string wanted = name ? name : "";
  for (int i = 0; i < static_cast<int>(schemes_.size()); ++i) {
    const MESchemeInfo_c* e = schemes_[static_cast<std::size_t>(i)].get();
    if (e && e->name == wanted) return OpenScheme(i, mode);
  }
  ErrorHandler(Format("%s is not a SchemeName", wanted.c_str()).c_str(), kSource, __LINE__, 6);
  return nullptr;
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
  return nullptr;
}

namespace {

// The label only goes into the not-found message; the entry opened is whichever first has the
// name, so the object made follows that entry's kind.
MEScheme* OpenByKindName(MEDataSet& dataSet, const char* name, const char* label) try {
  const std::string wanted = name ? name : "";
  for (int i = 0; i < dataSet.GetNumSchemes(); ++i) {
    const char* n = dataSet.GetSchemeName(i);
    if (n && wanted == n) return dataSet.OpenScheme(i, -1);
  }
  char text[600];
  // The message is cut to the 600-character buffer by snprintf.
  std::snprintf(text, sizeof text, "%s %s", label, wanted.c_str());
  dataSet.ErrorHandler(text, kSource, __LINE__, 6);
  return nullptr;
} catch (...) {
  MERefuse(dataSet, kSource, __LINE__);
  return nullptr;
}

} // namespace

// The three wrappers differ only in the label used when the name is not found.
MEScheme* MEDataSet::OpenDiscrete(const char* name) { return OpenByKindName(*this, name, "Discrete"); }
MEScheme* MEDataSet::OpenGrid(const char* name) { return OpenByKindName(*this, name, "Grid"); }
MEScheme* MEDataSet::OpenParticle(const char* name) { return OpenByKindName(*this, name, "Particle"); }
