/*
 * Constructs and opens gridded schemes. Both constructors set the gridded type text and suffix,
 * and the sized one also stores one point count per axis. Open records the mode, then hands off to
 * OpenScheme.
 */
#include "medata/megrid.h"

namespace {
const char* const kSource = "mgrid";
}

MEGrid::MEGrid() {
  typeText_ = "Gridded";
  fileSuffix_ = ".Grid";
}

MEGrid::MEGrid(const char* schemeName, const char* fileName, int nx, int ny, int nz)
    : MEScheme(schemeName, fileName) {
  typeText_ = "Gridded";
  fileSuffix_ = ".Grid";
  // Only nz above 1 gives three dimensions.
  numDims_ = nz > 1 ? 3 : 2;
  try {
    xPoints_.assign(1, nx);
    yPoints_.assign(1, ny);
    zPoints_.assign(1, nz);
  } catch (...) {
    MERefuse(*this, kSource, __LINE__);
  }
}

MEGrid::~MEGrid() { CleanupSchemeforClose(); }

int MEGrid::Open(const char* schemeName, int dataSetFileId, int schemeNumber, const char* directory,
                 int openMode, MEDataSet* dataSet) try {
  openMode_ = openMode;
  return OpenScheme(schemeName, dataSetFileId, schemeNumber, directory, dataSet) < 0 ? -1 : 1;
} catch (...) {
  AbandonOpen();
  return MERefuse(*this, kSource, __LINE__);
}
