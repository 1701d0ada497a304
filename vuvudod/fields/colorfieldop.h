// The coloured fields operator of a slice, "Colored Fields" (type code 1):
// the operator's scalar as smooth-shaded triangles coloured through the
// scale colour block, optionally lifted into a relief and stippled. The
// triangles are cached in a purgeable data space per {scheme position,
// scalar, frame time} and built again when the options, the range, the
// scale colour block (its generation), the variable's scale list (its
// change count) or the data's update time change; so MSG_SET_SCALE and a
// palette edit of the scale block recolour the field on the next pass.
//
// While it is switched on the slice's FieldShown flag is set, and its
// FieldDistorted flag follows the relief switch: the contours drawn over the
// field take their colours from the two. The build's and the drawing's locks
// are scoped guards; an interrupt never leaves a half-built field cached.
#ifndef VUVUDOD_FIELDS_COLORFIELDOP_H
#define VUVUDOD_FIELDS_COLORFIELDOP_H

#include "twClib/array.h"
#include "vuvudod/fields/colorfield.h"
#include "vuvudod/scene/operator.h"

#include <cstdint>
#include <vector>

class Slice;

// The content of a cache space.
struct ColorFieldCache {
  int32_t dirty = 1;
  std::vector<QGLTriangle_c> triangles;
  ColorFieldOptions options;
  float max = -3.402823466e+38f;
  float min = 3.402823466e+38f;
  int32_t generation = -1;
  int32_t listChanges = -1;
  double updateTime = -1.0;
  ColorFieldCache() : options(DefaultColorFieldOptions()) {}
};
// The purge callback.
void FreeColorFieldCache(void* record);

class ColoredFields : public PlotOperator {
public:
  static constexpr int32_t kTypeCode = 1;
  explicit ColoredFields(Slice* owner);
  ~ColoredFields() override;

  void Plot(int32_t schemeId, const twString& variable) override;
  void Pick(int32_t, const twString&) override {}
  void Activate() override;
  void Deactivate() override;
  int ShowsInColorBar() override { return IsOn(); }
  void SetOptions(const uint32_t* words) override;
  void GetOptions(uint8_t* record) override;

  const ColorFieldOptions& Options() const { return options_; }
  // Builds made by this operator (tests and measurements).
  int BuildCount() const { return buildCount_; }

private:
  Slice* slice_;
  Array cache_;
  ColorFieldOptions options_;
  int buildCount_ = 0;
};

PlotOperator* MakeColoredFields(Slice& slice);

#endif
