// Discrete scheme: data at a list of points (stations), with groups and
// substances.
#ifndef MEDATA_MEDISCRETE_H
#define MEDATA_MEDISCRETE_H

#include <memory>
#include <string>
#include <vector>

#include "medata/mescheme.h"

// One group: a named list of entries with its own dimension.
class MEGrouping_c {
public:
  std::string name;
  int found = -1;     // 1 once the group was found in a file
  int dimension = -1; // dimension number in the scheme's dimension table
  int variable = -1;  // variable index of its "Group-" variable
};

class MEDiscrete : public MEScheme {
public:
  MEDiscrete();
  MEDiscrete(const char* schemeName, const char* fileName, int numPoints);
  ~MEDiscrete() override;

  int EndFrame() override { return 1; }
  int FrameAlloc() override { return 1; }
  int UpdateData(int, int, int) override { return 1; }
  int Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet) override;
  int Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet, const char* dataClass,
             const char* source, const char* model) override;
  int Open(const char* schemeName, int dataSetFileId, int schemeNumber, const char* directory, int openMode,
           MEDataSet* dataSet) override;

  int CreateDiscrete(const char* schemeName, const char* fileName, int dataSetFileId, int schemeNumber,
                     int numPoints, const char* dataClass, const char* source, const char* model,
                     MEDataSet* dataSet);
  int WriteDefinitions() override;
  int WriteSubstance(int first, int last, const int16_t* data);
  // A named list of `entries` entries of `valuesPerEntry` longs; its dimension number, or -1.
  int DefineGroup(const char* name, int entries, int valuesPerEntry, const char* comment);
  // A variable over a group's entries, the group given by name or number.
  int DefineGroupVar(const char* group, const char* name, int type, int valuesPerPoint, int timeVar,
                     const char* comment);
  int DefineGroupVar(int group, const char* name, int type, int valuesPerPoint, int timeVar,
                     const char* comment);
  int OpenDiscrete(const char* schemeName, int dataSetFileId, int schemeNumber, const char* directory,
                   MEDataSet* dataSet);
  // Values over points first..last and the second slot's range.
  int GetVar(const char* name, int first, int last, int first2, int last2, void* buffer);
  int GetVar(int varIndex, int first, int last, int first2, int last2, void* buffer);
  using MEScheme::GetVar;
  int GetSubstance(int first, int last, void* buffer);
  using MEScheme::GetSubstance;
  int GetNumGroups() const { return numGroups_; }
  int GroupInq(int number, std::string* name, int* entries, int* valuesPerEntry, int32_t* fill);
  int GroupInq(const char* name, std::string* nameOut, int* entries, int* valuesPerEntry, int32_t* fill);
  int GetGroupEntry(const char* group, int entry, int first, int last, void* buffer);

protected:
  // Creates header and base data file; `particle` adds the source list.
  int CreateKind(const char* schemeName, const char* fileName, int dataSetFileId, int schemeNumber,
                 int numPoints, const char* dataClass, const char* source, const char* model,
                 MEDataSet* dataSet, bool particle);
  int16_t numGroups_ = 0;
  std::vector<std::unique_ptr<MEGrouping_c>> groups_;
  int groupListVar_ = -1;
};

#endif
