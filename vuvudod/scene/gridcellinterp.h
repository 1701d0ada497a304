// Interpolation on a curvilinear grid (grid points stored with their own
// locations, ordering 2): for each location, walk from cell to cell towards
// it, split the cell it ends in into five tetrahedra and take the corners of
// the one that holds the location as its references, with barycentric
// weights. The oblique slice carries values of any frame over with
// WeightedMean.
//
// The walk is a loop bounded by 2 (NX + NY + NZ) moves: on grids where it
// would go back and forth between two cells it gives up, and the later
// passes, which start from other cells, try again. A face counts as crossed
// when the segment from a tetrahedron's centroid to the location meets its
// plane strictly between the two (0 < t < 1), which also holds for
// locations that share a coordinate with the centroid.
#ifndef VUVUDOD_SCENE_GRIDCELLINTERP_H
#define VUVUDOD_SCENE_GRIDCELLINTERP_H

#include "twClib/twerror.h"
#include "vuvudod/scene/datacontain.h"
#include "vuvudod/scene/interpolate.h"

#include <cstdint>

// Code 117: three grid points that span no plane. Reported on the standard
// error stream.
class SlicePlaneError_c : public AppError_c {
public:
  SlicePlaneError_c();
};

class GridCellInterpolator : public Interpolate_c {
public:
  GridCellInterpolator();
  // The box of interest (two opposite corners), the grid's point locations
  // and the locations to interpolate at; neither container nor locations
  // are owned.
  void Setup(const Point3d& cornerA, const Point3d& cornerB, const DataContainXD_c<Point3f>* grid,
             const Point3f* locations, int32_t count);
  bool IsValid() const override;
  void Compute() override;

  struct Cell {
    int32_t i = -1, j = 0, k = 0;
    bool IsValid() const { return i >= 0 && j >= 0 && k >= 0; }
  };
  // The entry of p in the tetrahedron of the cell that holds it (empty for
  // no cell).
  InterpEntry_c FindTetraInCell(const Cell& cell, const Point3d& p) const;
  // Walks from cell towards p: the cell that holds p, no cell, or (found is
  // true) the entry of a tetrahedron next to a face.
  Cell FindCell(Cell cell, const Point3d& p, int entryCode, bool& found, InterpEntry_c& entry) const;

  // Cells visited by the walks of the last Compute (benchmarks, tests).
  int64_t WalkSteps() const { return walkSteps_; }

protected:
  Point3f ReferencePoint(int32_t r) const override;

private:
  struct Tetra;
  void BuildTetra(const Cell& c, int t, Tetra& tet) const;
  bool PointInTetra(const Point3d& p, const Tetra& tet) const;
  void Weights(const Tetra& tet, const Point3d& p, InterpEntry_c& e) const;
  bool InBox(const Point3d& p) const;
  void Search(int32_t i, Cell& start, const Cell& restart);

  int32_t nx_, ny_, nz_, points_;
  const DataContainXD_c<Point3f>* grid_;
  double cornerA_[3], cornerB_[3];
  mutable int64_t walkSteps_;
};

#endif
