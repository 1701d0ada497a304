// Contour label placement: the text of every level of a ContourSet and, in
// label mode 2, label positions along its lines.
//
// Each line is cut into straight runs (a bend of 10 degrees or more starts a
// new run); candidates are spaced evenly along the runs, about one per
// labelScale x 200 of line, and a candidate is dropped in a crowded cell
// (more contour segments than the cell's height gives room for) or too close
// behind the previous label. Every label carries the orientation that lays
// its text on the slice surface along the line: the tilt of the cell normal
// off +z, the azimuth of its horizontal part, and the direction of the line
// within the cell's plane.
//
// The text width comes from the caller (the stroke font at the size
// labelScale x 0.25), the level texts from the process-wide significant-
// figure formatter, so the placement itself knows no drawing state.
#ifndef VUVUDOD_FIELDS_CONTOURLABEL_H
#define VUVUDOD_FIELDS_CONTOURLABEL_H

#include "vuvudod/fields/contour.h"

#include <functional>
#include <vector>

class twSigFig;

// cellCounts: the live segments per cell summed over all levels, as
// DoContours leaves them with label mode 2 (one per cell of the grid).
void PlaceContourLabels(const ContourGrid& grid, int labelMode, const std::vector<int32_t>& cellCounts,
                        twSigFig& figures, const std::function<float(const char*)>& textWidth,
                        ContourSet& set);

// Appends one label; false when the level's label array cannot grow (the
// message is reported).
bool PositionLabels(const float position[3], const float normal[3], float tilt, float azimuth, float inPlane,
                    ContourLevel& level);

#endif
