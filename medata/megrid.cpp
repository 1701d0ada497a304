#include "medata/megrid.h"

MEGrid::MEGrid() {
  typeText_ = "Gridded";
  fileSuffix_ = ".Grid";
}

MEGrid::MEGrid(const char* schemeName, const char* fileName, int nx, int ny, int nz)
    : MEScheme(schemeName, fileName) {
  typeText_ = "Gridded";
  fileSuffix_ = ".Grid";
  xPoints_.assign(1, nx);
  yPoints_.assign(1, ny);
  zPoints_.assign(1, nz);
  numDims_ = nz > 1 ? 3 : 2;
}

MEGrid::~MEGrid() { CleanupSchemeforClose(); }

int MEGrid::Open(const char* schemeName, int dataSetFileId, int schemeNumber, const char* directory,
                 int openMode, MEDataSet* dataSet) {
  openMode_ = openMode;
  return OpenScheme(schemeName, dataSetFileId, schemeNumber, directory, dataSet) < 0 ? -1 : 1;
}
