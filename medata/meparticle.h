// Particle scheme: particle tracks with source ids, particle ids and named
// sources with positions.
#ifndef MEDATA_MEPARTICLE_H
#define MEDATA_MEPARTICLE_H

#include <string>
#include <vector>

#include "medata/mediscrete.h"

// A discrete scheme that adds sources and per-point particle data to MEDiscrete: source names with
// positions, a source id and a particle id for each point, and the counts set by
// ConfigureParticles.
class MEParticle : public MEDiscrete {
public:
  MEParticle();
  MEParticle(const char* schemeName, const char* fileName, int numPoints);
  ~MEParticle() override;

  int Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet) override;
  int Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet, const char* dataClass,
             const char* source, const char* model) override;
  int Open(const char* schemeName, int dataSetFileId, int schemeNumber, const char* directory, int openMode,
           MEDataSet* dataSet) override;
  int CreateParticle(const char* schemeName, const char* fileName, int dataSetFileId, int schemeNumber,
                     int numPoints, const char* dataClass, const char* source, const char* model,
                     MEDataSet* dataSet);
  int WriteDefinitions() override;
  // Writing (model programs).
  int ConfigureParticles(int numParticles, int numSources);
  int DefineSource(const char* name, const char* longName, const char* comment, int timeVarying, float x,
                   float y, float z, const char* locationComment, int16_t* index);
  // A source's position, the source given by index or name.
  int WriteSourceLoc(int index, float x, float y, float z);
  int WriteSourceLoc(const char* name, float x, float y, float z);
  // What the scheme holds of substance, source and particle id, over points
  // first..last (a null array is left out) or for one point.
  int WriteParticle(int first, int last, const int16_t* substances, const int16_t* sources,
                    const int32_t* ids);
  // Single-point form of the range writer above: one point's substance, source and particle id.
  int WriteParticle(int point, int16_t substance, int16_t source, int32_t id);
  int WriteSource(int first, int last, const int16_t* sources);
  int WriteSource(int point, int16_t source);
  int WriteParticleID(int first, int last, const int32_t* ids);
  int WriteParticleID(int point, int32_t id);
  int OpenParticle(const char* schemeName, int dataSetFileId, int schemeNumber, const char* directory,
                   MEDataSet* dataSet);
  int GetSource(int first, int last, int16_t* buffer);
  using MEScheme::GetSource;
  int GetPartID(int first, int last, int32_t* buffer);
  // numSources_ starts at -1, so a scheme with no sources configured or read reports 0 sources,
  // never -1.
  int GetNumSources() const { return numSources_ < 0 ? 0 : numSources_; }
  // Reports through two out-pointers whether the scheme holds particle ids and source ids.
  int GetParticleConfig(int* hasParticleIds, int* hasSourceIds) const;
  int SourceInq(const char* name, std::string* comment, int16_t* timeVarying, std::string* xComment);
  int SourceInq(int index, std::string* comment, int16_t* timeVarying, std::string* xComment);
  int GetSourceLoc(const char* name, float* x, float* y, float* z);
  int GetSourceLoc(int index, float* x, float* y, float* z);

protected:
  // Each of these ids and counts starts at -1.
  int sourceListVar_ = -1;
  int particleCount_ = -1;
  // Kept as int16_t; GetNumSources turns its initial -1 into 0 for callers.
  int16_t numSources_ = -1;
  int particleIdVar_ = -1;
  int sourceIdVar_ = -1;
  // The sources' names, which the name-taking overloads of WriteSourceLoc, SourceInq and
  // GetSourceLoc can look up.
  std::vector<std::string> sourceNames_;
};

#endif
