// Creating schemes of the three kinds: the scheme's header, its base data
// file with the kind's point dimensions, and the kind's lists in the data set.
#include <string>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/mefilename.h"
#include "medata/megrid.h"
#include "medata/menetcdf.h"
#include "medata/meparticle.h"
#include "medata/meschemedefinition.h"

namespace {
const char* const kDiscSource = "mdisc0";
}

// Clamps each axis count to at least 1, makes the header and base file through CreateKindBase and
// ends by calling Define(). Header room grows with names: 50 variables, 10 vectors and
// 32-character names give (50+10)*32+2048 = 3968. The grid is three-dimensional only when nz
// exceeds 1, so nz of 0 still gives a flat grid.
int MEGrid::CreateGrid(const char* schemeName, const char* fileName, int dataSetFileId, int schemeNumber,
                       int nx, int ny, int nz, const char* dataClass, const char* source, const char* model,
                       MEDataSet* dataSet) try {
  // A null data set is refused before any member changes.
  if (!dataSet) return ErrorHandler("Internal Error: Address NULL", "mgrid", __LINE__, 44);
  int maxVariables = 0, maxVectors = 0, maxName = 0;
  dataSet->GetDataSetParameters(nullptr, nullptr, &maxVariables, &maxVectors, nullptr, &maxName);
  const double size = static_cast<double>(maxVariables + maxVectors) * maxName + 2048.0;
  xPoints_.assign(1, nx < 1 ? 1 : nx);
  yPoints_.assign(1, ny < 1 ? 1 : ny);
  zPoints_.assign(1, nz < 1 ? 1 : nz);
  const int dims = nz > 1 ? 3 : 2;
  if (CreateKindBase(schemeName, fileName, dataSetFileId, schemeNumber, dataClass, source, model, dataSet,
                     dims, size) < 0)
    return -1;
  return Define();
} catch (...) {
  return MERefuse(*this, "mgrid", __LINE__);
}

// Shared by discrete and particle creation: one point axis of numPoints (at least 1), then the
// kind's lists in the data-set file. Room per variable is six names: 10 vectors, 50 variables and
// 32-character names give 320+9600+2048 = 11968. The group list, and for particles the source
// list, are defined with zero counts. The group list's id is kept in groupListVar_ for
// WriteDefinitions.
int MEDiscrete::CreateKind(const char* schemeName, const char* fileName, int dataSetFileId, int schemeNumber,
                           int numPoints, const char* dataClass, const char* source, const char* model,
                           MEDataSet* dataSet, bool particle) {
  if (!dataSet) return ErrorHandler("Internal Error: Address NULL", kDiscSource, __LINE__, 44);
  int maxVariables = 0, maxVectors = 0, maxName = 0;
  dataSet->GetDataSetParameters(nullptr, nullptr, &maxVariables, &maxVectors, nullptr, &maxName);
  const double size = static_cast<double>(maxVectors) * maxName + 6.0 * maxVariables * maxName + 2048.0;
  xPoints_.assign(1, numPoints < 1 ? 1 : numPoints);
  yPoints_.assign(1, 1);
  zPoints_.assign(1, 1);
  if (CreateKindBase(schemeName, fileName, dataSetFileId, schemeNumber, dataClass, source, model, dataSet, 1,
                     size) < 0)
    return -1;
  // The kind's lists in the data-set file.
  const int ds = dataSetFileId_;
  const int dims[2] = {dataSet->GetDimId(3), dataSet->GetDimId(6)};
  const std::string groupList = headerName_ + "--GroupList";
  const std::string sourceList = headerName_ + "--SourceList";
  // Define mode is entered once for all the list definitions. Failures only clear written, so End
  // always runs and the file leaves define mode before a write failure is reported.
  DefineObject_c define(ds);
  if (!define.Ok()) return ErrorHandler("Failed to Start Define", kDiscSource, __LINE__, 44);
  groupListVar_ = MEVariableDefineOrTake(ds, groupList.c_str(), NC_CHAR, 2, dims);
  const int16_t none = 0;
  bool written =
      groupListVar_ >= 0 && MEWriteAttribute(ds, headerId_, "NumberofGroups", NC_SHORT, 1, &none) >= 0;
  // The source list is added only for particles, and only after the group list succeeded.
  if (particle && written)
    written = MEVariableDefineOrTake(ds, sourceList.c_str(), NC_CHAR, 2, dims) >= 0 &&
              MEWriteAttribute(ds, headerId_, "NumberofSources", NC_SHORT, 1, &none) >= 0;
  if (define.End() < 0) return ErrorHandler("Failed to End Definition", kDiscSource, __LINE__, 44);
  if (!written) return ErrorHandler("Write Failed", kDiscSource, __LINE__, 44);
  return Define();
}

int MEDiscrete::CreateDiscrete(const char* schemeName, const char* fileName, int dataSetFileId,
                               int schemeNumber, int numPoints, const char* dataClass, const char* source,
                               const char* model, MEDataSet* dataSet) try {
  return CreateKind(schemeName, fileName, dataSetFileId, schemeNumber, numPoints, dataClass, source, model,
                    dataSet, false);
} catch (...) {
  return MERefuse(*this, kDiscSource, __LINE__);
}

// Writes the group count, then each group's name as one row of the group list. The row width is
// the longest entry plus one: with a longest entry of 15, a 20-character name is cut to 15 and
// padded with NULs to 16. A floating scheme writes nothing here and succeeds.
int MEDiscrete::WriteDefinitions() try {
  if (IsFloating()) return 1;
  const int ds = dataSetFileId_;
  if (MEWriteAttribute(ds, headerId_, "NumberofGroups", NC_SHORT, 1, &numGroups_) < 0)
    return ErrorHandler("Write Failed", kDiscSource, __LINE__, 44);
  const int width = dataSet_->GetMaxEntryLength() + 1;
  for (int i = 0; i < numGroups_ && i < static_cast<int>(groups_.size()); ++i) {
    // A null group is skipped but keeps its row index, so that row is left as it was.
    if (!groups_[static_cast<std::size_t>(i)]) continue;
    std::string row =
        groups_[static_cast<std::size_t>(i)]->name.substr(0, static_cast<std::size_t>(width - 1));
    row.resize(static_cast<std::size_t>(width), '\0');
    const long start[2] = {i, 0};
    const long count[2] = {1, width};
    if (MEWriteVariable(ds, groupListVar_, start, count, row.data()) < 0)
      return ErrorHandler("Write Failed", kDiscSource, __LINE__, 44);
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kDiscSource, __LINE__);
}

int MEParticle::CreateParticle(const char* schemeName, const char* fileName, int dataSetFileId,
                               int schemeNumber, int numPoints, const char* dataClass, const char* source,
                               const char* model, MEDataSet* dataSet) try {
  return CreateKind(schemeName, fileName, dataSetFileId, schemeNumber, numPoints, dataClass, source, model,
                    dataSet, true);
} catch (...) {
  return MERefuse(*this, "mpart", __LINE__);
}

// Writes the discrete lists first. Then it writes the names of the variables of class
// MEClassSource, in vars_ order, as rows of the source list, together with their count. The list
// is looked up by name; when it is not found, the count is still written and the rows are skipped.
int MEParticle::WriteDefinitions() try {
  if (MEDiscrete::WriteDefinitions() < 0) return -1;
  if (IsFloating()) return 1;
  const int ds = dataSetFileId_;
  const int width = dataSet_->GetMaxEntryLength() + 1;
  std::vector<std::string> names;
  for (auto& v : vars_)
    if (v && v->Is(MEClassSource)) names.push_back(v->name);
  const int16_t count16 = static_cast<int16_t>(names.size());
  if (MEWriteAttribute(ds, headerId_, "NumberofSources", NC_SHORT, 1, &count16) < 0)
    return ErrorHandler("Unable to Write Particle Definitions", "mpart", __LINE__, 1);
  const int list = MEVariableID(ds, (headerName_ + "--SourceList").c_str());
  for (std::size_t i = 0; i < names.size() && list >= 0; ++i) {
    std::string row = names[i].substr(0, static_cast<std::size_t>(width - 1));
    row.resize(static_cast<std::size_t>(width), '\0');
    const long start[2] = {static_cast<long>(i), 0};
    const long count[2] = {1, width};
    if (MEWriteVariable(ds, list, start, count, row.data()) < 0)
      return ErrorHandler("Unable to Write Particle Definitions", "mpart", __LINE__, 1);
  }
  return 1;
} catch (...) {
  return MERefuse(*this, "mpart", __LINE__);
}

// Writes points first through last of the substance variable; gives code 30 when the scheme has
// none.
int MEDiscrete::WriteSubstance(int first, int last, const int16_t* data) try {
  if (substanceVar_ < 0) return ErrorHandler("No Substances in Scheme", kDiscSource, __LINE__, 30);
  return WriteVarArray(substanceVar_, first, last, 0, 0, 0, 0, 0, 0, data);
} catch (...) {
  return MERefuse(*this, kDiscSource, __LINE__);
}

// Each part runs only for a positive count, sources first, and each id variable can be defined
// only once: a second request gives code 31. Defining the source id variable starts the source
// list afresh. When the particle part fails, the source part already done stays.
int MEParticle::ConfigureParticles(int numParticles, int numSources) try {
  if (numSources > 0) {
    if (sourceIdVar_ >= 0) return ErrorHandler("Particle Sources", "mpart", __LINE__, 31);
    sourceIdVar_ = DefineVariable("SourceID", nullptr, NC_SHORT, 1, 1, 1, MEClassId);
    if (sourceIdVar_ < 0) return -1;
    sourceNames_.clear();
    numSources_ = 0;
  }
  if (numParticles > 0) {
    if (particleIdVar_ >= 0) return ErrorHandler("Particle ID's", "mpart", __LINE__, 31);
    particleCount_ = numParticles;
    particleIdVar_ = DefineVariable("ParticleID", nullptr, NC_INT, 1, 1, 1, MEClassId);
    if (particleIdVar_ < 0) return -1;
  }
  return 1;
} catch (...) {
  return MERefuse(*this, "mpart", __LINE__);
}

// Requires ConfigureParticles with sources first. The source's number is its position in
// sourceNames_, so the third source defined gets 2; that number is the value queued for the
// source's own short variable and returned through index. Three float location variables,
// name-Xloc, -Yloc and -Zloc, are defined in the first data file, time-varying when timeVarying is
// set, each queued with its coordinate.
int MEParticle::DefineSource(const char* name, const char* longName, const char* comment, int timeVarying,
                             float x, float y, float z, const char* locationComment, int16_t* index) try {
  if (Define() < 0) return -1;
  if (sourceIdVar_ < 0) return ErrorHandler("Must Configure Particles First", "mpart", __LINE__, 29);
  const std::string sourceName = name ? name : "";
  const int16_t number = static_cast<int16_t>(sourceNames_.size());
  const int var = DefineVariable(sourceName.c_str(), longName, NC_SHORT, 1, 0, 0, MEClassSource);
  if (var < 0) return -1;
  sourceNames_.push_back(sourceName);
  if (AddWriteVar(var, &number, sizeof number) < 0) return -1;
  if (comment) SetComment(sourceName.c_str(), comment);
  const int16_t flag = static_cast<int16_t>(timeVarying ? 1 : 0);
  SetAttribute(sourceName.c_str(), "TimeVarFlag", NC_SHORT, &flag);
  const float coords[3] = {x, y, z};
  static const char* const suffix[3] = {"-Xloc", "-Yloc", "-Zloc"};
  for (int a = 0; a < 3; ++a) {
    const std::string locName = sourceName + suffix[a];
    // Only the X location carries the location comment.
    const int loc =
        MEVarDefn(firstDataFileId_, locName.c_str(), nullptr, NC_FLOAT, 1, timeVarying ? 1 : 0, 0, 0, 0,
                  nullptr, a == 0 ? locationComment : nullptr, MEClassSourceLoc, 0, nullptr);
    if (loc < 0) return -1;
    if (AddWriteVar(loc, &coords[a], sizeof(float)) < 0) return -1;
  }
  numSources_ = static_cast<int16_t>(sourceNames_.size());
  if (index) *index = number;
  return 1;
} catch (...) {
  return MERefuse(*this, "mpart", __LINE__, "Alloc Failed", 44);
}

// The index is checked against the defined sources (code 3), and the write goes through the
// source's name.
int MEParticle::WriteSourceLoc(int index, float x, float y, float z) try {
  if (index < 0 || index >= static_cast<int>(sourceNames_.size()))
    return ErrorHandler(Format("SourceIndex %d", index).c_str(), "mpart", __LINE__, 3);
  return WriteSourceLoc(sourceNames_[static_cast<std::size_t>(index)].c_str(), x, y, z);
} catch (...) {
  return MERefuse(*this, "mpart", __LINE__);
}

// Looks up each location variable by name and stops at the first missing one or failed write; axes
// written before it stay written.
int MEParticle::WriteSourceLoc(const char* name, float x, float y, float z) try {
  const float coords[3] = {x, y, z};
  static const char* const suffix[3] = {"-Xloc", "-Yloc", "-Zloc"};
  for (int a = 0; a < 3; ++a) {
    const int var = GetVarID((std::string(name ? name : "") + suffix[a]).c_str(), -1);
    if (var < 0 || WriteVarPoint(var, 0, 0, 0, 1, &coords[a]) < 0) return -1;
  }
  return 1;
} catch (...) {
  return MERefuse(*this, "mpart", __LINE__);
}

int MEParticle::WriteSource(int first, int last, const int16_t* sources) try {
  if (sourceIdVar_ < 0) return ErrorHandler("No Sources in Scheme", "mpart", __LINE__, 30);
  return WriteVarArray(sourceIdVar_, first, last, 0, 0, 0, 0, 0, 0, sources);
} catch (...) {
  return MERefuse(*this, "mpart", __LINE__);
}

int MEParticle::WriteSource(int point, int16_t source) { return WriteSource(point, point, &source); }

// Needs both a positive particle count and the id variable; otherwise gives code 30.
int MEParticle::WriteParticleID(int first, int last, const int32_t* ids) try {
  if (particleCount_ <= 0 || particleIdVar_ < 0)
    return ErrorHandler("No ParticleIDs in Scheme", "mpart", __LINE__, 30);
  return WriteVarArray(particleIdVar_, first, last, 0, 0, 0, 0, 0, 0, ids);
} catch (...) {
  return MERefuse(*this, "mpart", __LINE__);
}

int MEParticle::WriteParticleID(int point, int32_t id) { return WriteParticleID(point, point, &id); }

int MEParticle::WriteParticle(int point, int16_t substance, int16_t source, int32_t id) try {
  return WriteParticle(point, point, &substance, &source, &id);
} catch (...) {
  return MERefuse(*this, "mpart", __LINE__);
}

// Each array is optional: a null one, or one whose variable the scheme lacks, is skipped, so a
// scheme without sources writes only substances and ids. The first failure stops the rest, and
// earlier writes stay.
int MEParticle::WriteParticle(int first, int last, const int16_t* substances, const int16_t* sources,
                              const int32_t* ids) try {
  if (substances && substanceVar_ >= 0 && WriteSubstance(first, last, substances) < 0) return -1;
  if (sources && sourceIdVar_ >= 0 && WriteSource(first, last, sources) < 0) return -1;
  if (ids && particleCount_ > 0 && particleIdVar_ >= 0 && WriteParticleID(first, last, ids) < 0) return -1;
  return 1;
} catch (...) {
  return MERefuse(*this, "mpart", __LINE__);
}

// Trailing blanks are trimmed from the name. The group gets a dimension named Group-<name> with
// entries (at least 1) and an int variable of the same name, with fill -1 and valuesPerEntry
// values per entry. For example, "Wells " with 0 entries gives dimension Group-Wells of length 1.
// Returns what dims_.Add gave, not the group's index. Unless the scheme is floating, the new count
// goes into the data-set header.
int MEDiscrete::DefineGroup(const char* name, int entries, int valuesPerEntry, const char* comment) try {
  if (Define() < 0) return -1;
  std::string groupName = name ? name : "";
  while (!groupName.empty() && groupName.back() == ' ') groupName.pop_back();
  const std::string dimName = "Group-" + groupName;
  const int ncid = MEDimensionDefine(firstDataFileId_, dimName.c_str(), entries < 1 ? 1 : entries);
  const int number = ncid < 0 ? -1 : dims_.Add(dimName, entries < 1 ? 1 : entries, ncid);
  if (number < 0) return ErrorHandler("Dimension Define Error", kDiscSource, __LINE__, 1);
  auto group = std::make_unique<MEGrouping_c>();
  group->name = groupName;
  group->found = 1;
  group->dimension = number;
  const int32_t fill = -1;
  group->variable = MEVarDefn(firstDataFileId_, dimName.c_str(), nullptr, NC_INT, valuesPerEntry, 0, 0, 0, 0,
                              nullptr, comment, MEClassId, number, &fill);
  if (group->variable < 0) return -1;
  // The group joins the list only once its variable exists.
  groups_.push_back(std::move(group));
  ++numGroups_;
  if (!IsFloating()) {
    // The step that failed chooses the message.
    static const MEStepTexts_c steps = {"Failed to Start Define", "Write Failed", "Failed to End Definition"};
    const MEWriteStep step = MEWriteInDefine(dataSetFileId_, false, [&] {
      return MEWriteAttribute(dataSetFileId_, headerId_, "NumberofGroups", NC_SHORT, 1, &numGroups_);
    });
    if (step != MEWritten) return ErrorHandler(steps.Of(step), kDiscSource, __LINE__, 44);
  }
  return number;
} catch (...) {
  return MERefuse(*this, kDiscSource, __LINE__, "Alloc Failed", 44);
}

// Matches the name exactly, without trimming, so a name with trailing blanks will not find a group
// made by DefineGroup. The index of the first match is used.
int MEDiscrete::DefineGroupVar(const char* group, const char* name, int type, int valuesPerPoint, int timeVar,
                               const char* comment) try {
  const std::string wanted = group ? group : "";
  for (std::size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i] && groups_[i]->name == wanted)
      return DefineGroupVar(static_cast<int>(i), name, type, valuesPerPoint, timeVar, comment);
  return ErrorHandler(Format("%s is not a Group", wanted.c_str()).c_str(), kDiscSource, __LINE__, 6);
} catch (...) {
  return MERefuse(*this, kDiscSource, __LINE__);
}

// The index must be below numGroups_ and must name a group in groups_. The variable is laid on the
// group's dimension with class 0, so its points are the group's entries.
int MEDiscrete::DefineGroupVar(int group, const char* name, int type, int valuesPerPoint, int timeVar,
                               const char* comment) try {
  if (group >= numGroups_) return ErrorHandler("Invalid Group ID", kDiscSource, __LINE__, 44);
  if (group < 0 || group >= static_cast<int>(groups_.size()) || !groups_[static_cast<std::size_t>(group)])
    return ErrorHandler(Format("Invalid Group# %d : %s", group, MEBadEntryText()).c_str(), kDiscSource,
                        __LINE__, 44);
  if (Define() < 0) return -1;
  return MEVarDefn(firstDataFileId_, name, nullptr, type, valuesPerPoint, timeVar, 0, 0, 0, nullptr, comment,
                   0, groups_[static_cast<std::size_t>(group)]->dimension, nullptr);
} catch (...) {
  return MERefuse(*this, kDiscSource, __LINE__);
}

// The kinds' own creation from what the object was made with. The names are
// copied first: creating sets them anew from the arguments.
int MEGrid::Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet) try {
  // The three-argument form creates without data class, source or model texts.
  return Create(dataSetFileId, schemeNumber, dataSet, nullptr, nullptr, nullptr);
} catch (...) {
  return MERefuse(*this, "mgrid", __LINE__);
}

int MEGrid::Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet, const char* dataClass,
                   const char* source, const char* model) try {
  const std::string name = schemeName_, file = fileName_;
  // An axis with no stored count is created with one point.
  return CreateGrid(name.c_str(), file.c_str(), dataSetFileId, schemeNumber,
                    xPoints_.empty() ? 1 : xPoints_[0], yPoints_.empty() ? 1 : yPoints_[0],
                    zPoints_.empty() ? 1 : zPoints_[0], dataClass, source, model, dataSet);
} catch (...) {
  return MERefuse(*this, "mgrid", __LINE__);
}

int MEDiscrete::Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet) try {
  return Create(dataSetFileId, schemeNumber, dataSet, nullptr, nullptr, nullptr);
} catch (...) {
  return MERefuse(*this, kDiscSource, __LINE__);
}

int MEDiscrete::Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet, const char* dataClass,
                       const char* source, const char* model) try {
  const std::string name = schemeName_, file = fileName_;
  return CreateDiscrete(name.c_str(), file.c_str(), dataSetFileId, schemeNumber,
                        xPoints_.empty() ? 1 : xPoints_[0], dataClass, source, model, dataSet);
} catch (...) {
  return MERefuse(*this, kDiscSource, __LINE__);
}

int MEParticle::Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet) try {
  return Create(dataSetFileId, schemeNumber, dataSet, nullptr, nullptr, nullptr);
} catch (...) {
  return MERefuse(*this, "mpart", __LINE__);
}

int MEParticle::Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet, const char* dataClass,
                       const char* source, const char* model) try {
  const std::string name = schemeName_, file = fileName_;
  return CreateParticle(name.c_str(), file.c_str(), dataSetFileId, schemeNumber,
                        xPoints_.empty() ? 1 : xPoints_[0], dataClass, source, model, dataSet);
} catch (...) {
  return MERefuse(*this, "mpart", __LINE__);
}
