// The streamlines operator of a slice, "Plot StreamLines" (type code 16):
// evenly spaced lines of a vector variable's in-plane flow with arrowheads,
// traced by the streamline core and cached in a purgeable data space per
// {scheme position, vector, frame time}. The cache is used again while the
// component indices, their ranges, the two multipliers, the quality, the z
// stretch and the components' update times hold; turning the view only
// redraws it.
//
// Lines sit 1.5 display units in front of the slice, in colour 10 over an
// opaque (undistorted) coloured field or with the text colours swapped,
// else 11. The computation runs with the interrupt hold released; an
// interrupt unwinds it with nothing locked and nothing committed, and a
// proximity store that cannot grow commits nothing either. The tracer's
// work arrays and the slice's points stay with the operator from one
// tracing to the next, in a data space of their own (a purge takes them,
// the next tracing makes them anew).
#ifndef VUVUDOD_FIELDS_STREAMLINEOP_H
#define VUVUDOD_FIELDS_STREAMLINEOP_H

#include "twClib/array.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/fields/streamline.h"
#include "vuvudod/scene/operator.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Slice;

// The content of a cache space.
struct StreamCache {
  int32_t component[3] = {-1, -1, -1};
  int32_t quality = -1;
  float minA, minB, maxA, maxB;
  float multiplierA, multiplierB;
  std::vector<StreamLine> lines;
  int32_t axis[3] = {0, 1, 2};
  float zStretch = 1.0f;
  float normal[3] = {0, 0, 0};
  double updateTime[3] = {-1.0, -1.0, -1.0};
  StreamCache();
};
// The purge callback: the lines, then the record.
void PurgeStreamCache(void* record);

// The operator's kept work arrays, the content of their data space.
struct StreamWorkSpace : DataSpaceObject {
  StreamWork arrays;
};

// The option record: three little-endian float32 multipliers, int32 quality.
StreamOptions ReadStreamOptions(const uint32_t* words);

class StreamLines : public PlotOperator {
public:
  static constexpr int32_t kTypeCode = 16;
  explicit StreamLines(Slice* owner);
  ~StreamLines() override;

  void Plot(int32_t schemeId, const twString& variable) override;
  void Pick(int32_t, const twString&) override {}
  void SetOptions(const uint32_t* words) override;
  void GetOptions(uint8_t* record) override;

  // The stored options of a vector (all unset without any).
  StreamOptions OptionsOf(const std::string& vector) const;
  // Tracings made by this operator (tests and measurements).
  int ComputeCount() const { return computeCount_; }
  // The data space of the work arrays (0 before the first tracing).
  int32_t WorkSpaceId() const { return work_.Id(); }

private:
  Slice* slice_;
  Array cache_;
  DataSpaceWork<StreamWorkSpace> work_;
  std::map<std::string, StreamOptions> options_;
  int computeCount_ = 0;
};

PlotOperator* MakeStreamLines(Slice& slice);

#endif
