// Gridded scheme: X, Y and (above one level) Z point axes.
#ifndef MEDATA_MEGRID_H
#define MEDATA_MEGRID_H

#include "medata/mescheme.h"

class MEGrid : public MEScheme {
public:
  MEGrid();
  MEGrid(const char* schemeName, const char* fileName, int nx, int ny, int nz);
  ~MEGrid() override;

  int EndFrame() override { return 1; }
  int FrameAlloc() override { return 1; }
  int UpdateData(int, int, int) override { return 1; }
  int Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet) override;
  int Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet, const char* dataClass,
             const char* source, const char* model) override;
  int Open(const char* schemeName, int dataSetFileId, int schemeNumber, const char* directory, int openMode,
           MEDataSet* dataSet) override;
  // Creates the scheme's header and base data file and leaves it in define mode.
  int CreateGrid(const char* schemeName, const char* fileName, int dataSetFileId, int schemeNumber, int nx,
                 int ny, int nz, const char* dataClass, const char* source, const char* model,
                 MEDataSet* dataSet);
};

// The two grids a data set creates: one Z level, and all others.
class MEGrid2 : public MEGrid {
public:
  using MEGrid::MEGrid;
};

class MEGrid3 : public MEGrid {
public:
  using MEGrid::MEGrid;
};

#endif
