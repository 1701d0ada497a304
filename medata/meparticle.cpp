/*
 * Opens a particle scheme on top of the discrete-scheme open and answers questions about its
 * particles and their sources. OpenParticle reads the source count, then the source names from the
 * "--SourceList" variable into sourceNames_, and finds the ParticleID and SourceID variables among
 * vars_. The getters and inquiries later rely on these: sourceNames_ maps a source index to a
 * name, and the two variable ids select the per-record reads. Exceptions are caught in each method
 * and turned into error returns.
 */
#include "medata/meparticle.h"

#include "medata/medataset.h"
#include "medata/menetcdf.h"

namespace {
// The source tag passed with every error entry from this scheme.
const char* const kSource = "mpart";
}

MEParticle::MEParticle() {
  typeText_ = "Particle";
  fileSuffix_ = ".Part";
}

MEParticle::MEParticle(const char* schemeName, const char* fileName, int numPoints)
    : MEDiscrete(schemeName, fileName, numPoints) {
  typeText_ = "Particle";
  fileSuffix_ = ".Part";
}

MEParticle::~MEParticle() {
  CleanupSchemeforClose();
  sourceNames_.clear();
}

// Records the open mode before OpenParticle runs, then hands over to it.
int MEParticle::Open(const char* schemeName, int dataSetFileId, int schemeNumber, const char* directory,
                     int openMode, MEDataSet* dataSet) try {
  openMode_ = openMode;
  return OpenParticle(schemeName, dataSetFileId, schemeNumber, directory, dataSet);
} catch (...) {
  AbandonOpen();
  return MERefuse(*this, kSource, __LINE__);
}

int MEParticle::OpenParticle(const char* schemeName, int dataSetFileId, int schemeNumber,
                             const char* directory, MEDataSet* dataSet) try {
  if (OpenDiscrete(schemeName, dataSetFileId, schemeNumber, directory, dataSet) < 0) return -1;
  MEQuietNetCDF_c quiet;
  // A floating scheme has no header: its file's own attributes stand in
  // for it (the header id is that of the global attributes), and its
  // sources are never read.
  const int header = IsFloating() ? NC_GLOBAL : headerId_;
  // A scheme that lacks the attribute still opens: the entry is recorded with code 2 and the count
  // set to 0.
  if (MEReadAttribute(dataSetFileId_, header, "NumberofSources", numSources_) < 0) {
    // A scheme without source information opens without sources; the entry
    // tells the caller so.
    ErrorHandler("Unable to find Source Information", kSource, __LINE__, 2);
    numSources_ = 0;
  }
  if (IsFloating()) numSources_ = 0;
  if (numSources_ > 0) {
    sourceListVar_ = MEVariableID(dataSetFileId_, (headerName_ + "--SourceList").c_str());
    if (sourceListVar_ < 0) return ErrorHandler("No SourceList Found", kSource, __LINE__, 2);
    // The list's rows are one byte wider than the longest entry: a longest entry of 32 gives rows
    // of 33.
    const int width = dataSet_->GetMaxEntryLength() + 1;
    for (int i = 0; i < numSources_; ++i) {
      try {
        std::string name;
        // A row that cannot be read becomes an empty name rather than being skipped, so entry i of
        // sourceNames_ still matches row i of the file.
        if (MEReadTextRow(dataSetFileId_, sourceListVar_, i, width, name) < 0) name.clear();
        while (!name.empty() && name.back() == ' ') name.pop_back();
        sourceNames_.push_back(name);
      } catch (...) {
        // Any failure other than a refused allocation goes on to the outer catch.
        if (!MECaughtNow().refusedAllocation) throw;
        // Sources not all read would pass for a scheme with fewer of them.
        AbandonOpen();
        return ErrorHandler(MEMessageText[34], MEGrid_Read, 44);
      }
    }
  }
  for (auto& v : vars_) {
    if (!v) continue;
    // The < 0 tests keep the first variable of each name when vars_ holds several.
    if (v->name == "ParticleID" && particleIdVar_ < 0) {
      particleIdVar_ = v->varIndex;
      particleCount_ = 1;
    } else if (v->name == "SourceID" && sourceIdVar_ < 0) {
      sourceIdVar_ = v->varIndex;
    }
  }
  // Sources without a SourceID variable could not be tied to particles, so the open fails with
  // code 30.
  if (numSources_ > 0 && sourceIdVar_ < 0)
    return ErrorHandler("SourceID field not found", kSource, __LINE__, 30);
  return 1;
} catch (...) {
  AbandonOpen();
  const MECaught_c caught = MECaughtNow();
  // A refused allocation is logged directly through err_ with the current netCDF error, and the
  // method returns -1.
  if (!caught.refusedAllocation) return ErrorHandler(caught.text, kSource, __LINE__, caught.code);
  err_.AddErr(MEMessageText[34], kSource, __LINE__, MEGrid_Read, 44, MECurrentNcError());
  return -1;
}

// Reads SourceID values for records first to last, with every other index 0, into 16-bit values.
int MEParticle::GetSource(int first, int last, int16_t* buffer) try {
  if (sourceIdVar_ < 0) return ErrorHandler("No Sources in Scheme", kSource, __LINE__, 30);
  return MEScheme::GetVar(sourceIdVar_, first, last, 0, 0, 0, 0, 0, 0, buffer);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEParticle::GetPartID(int first, int last, int32_t* buffer) try {
  if (particleIdVar_ < 0) return ErrorHandler("No ParticleIDs in Scheme", kSource, __LINE__, 30);
  return MEScheme::GetVar(particleIdVar_, first, last, 0, 0, 0, 0, 0, 0, buffer);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Either pointer may be null; the result is always 1.
int MEParticle::GetParticleConfig(int* hasParticleIds, int* hasSourceIds) const {
  if (hasParticleIds) *hasParticleIds = particleIdVar_ >= 0 ? 1 : 0;
  if (hasSourceIds) *hasSourceIds = sourceIdVar_ >= 0 ? 1 : 0;
  return 1;
}

int MEParticle::SourceInq(int index, std::string* comment, int16_t* timeVarying, std::string* xComment) try {
  if (index < 0 || index >= static_cast<int>(sourceNames_.size()))
    return ErrorHandler(Format("SourceIndex %d", index).c_str(), kSource, __LINE__, 3);
  const std::string name = sourceNames_[static_cast<std::size_t>(index)];
  return SourceInq(name.c_str(), comment, timeVarying, xComment);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Returns the source's index; with duplicate names the last match wins, since the loop does not
// stop early. Each output is filled only when its pointer is non-null.
int MEParticle::SourceInq(const char* name, std::string* comment, int16_t* timeVarying,
                          std::string* xComment) try {
  if (sourceNames_.empty()) return ErrorHandler("No Sources Defined For Scheme", kSource, __LINE__, 30);
  const std::string wanted = name ? name : "";
  int index = -1;
  for (std::size_t i = 0; i < sourceNames_.size(); ++i)
    if (sourceNames_[i] == wanted) index = static_cast<int>(i);
  if (index < 0)
    return ErrorHandler(Format("Var %s not in DataFile", wanted.c_str()).c_str(), kSource, __LINE__, 2);
  if (comment && GetComment(wanted.c_str(), *comment) < 0) return -1;
  if (timeVarying) {
    std::string dummy;
    int16_t flag = 0;
    MEQuietNetCDF_c quiet;
    // TimeVarFlag is read from the variable of the source's name in the first data file; a missing
    // variable or attribute fails with code 2.
    const int varid = MEVariableID(firstDataFileId_, wanted.c_str());
    if (varid < 0 || MEReadAttribute(firstDataFileId_, varid, "TimeVarFlag", flag) < 0)
      return ErrorHandler(Format("Attribute %s Not Found", "TimeVarFlag").c_str(), kSource, __LINE__, 2);
    *timeVarying = flag;
  }
  if (xComment && GetComment((wanted + "-Xloc").c_str(), *xComment) < 0) return -1;
  return index;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEParticle::GetSourceLoc(int index, float* x, float* y, float* z) try {
  // An empty list is checked before the index, so it is reported as "No Sources" rather than as a
  // bad index.
  if (sourceNames_.empty()) return ErrorHandler("No Sources Defined For Scheme", kSource, __LINE__, 30);
  if (index < 0 || index >= static_cast<int>(sourceNames_.size()))
    return ErrorHandler(Format("SourceIndex %d", index).c_str(), kSource, __LINE__, 3);
  const std::string name = sourceNames_[static_cast<std::size_t>(index)];
  return GetSourceLoc(name.c_str(), x, y, z);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// The name is not checked against sourceNames_. For source "S1", x reads "S1-Xloc" at all-zero
// indices; a failed read stops the loop, so coordinates read before it are already set.
int MEParticle::GetSourceLoc(const char* name, float* x, float* y, float* z) try {
  if (sourceNames_.empty()) return ErrorHandler("No Sources Defined For Scheme", kSource, __LINE__, 30);
  const std::string base = name ? name : "";
  float* out[3] = {x, y, z};
  static const char* const suffixes[3] = {"-Xloc", "-Yloc", "-Zloc"};
  for (int a = 0; a < 3; ++a) {
    if (!out[a]) continue;
    if (MEScheme::GetVar((base + suffixes[a]).c_str(), 0, 0, 0, 0, 0, 0, 0, 0, out[a]) < 0) return -1;
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}
