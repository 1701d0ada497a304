// The isosurface object (object type 0) and its one operator, "Render
// Isosurface" (type code 11): the surface on which the operator's scalar
// equals a level, computed by marching cubes once per scheme, scalar, frame
// time, level and data update, cached in a purgeable data space and drawn
// every pass, shaded through the operator's own ramp colour block.
//
// The marching-cubes work arrays stay with the operator from one
// computation to the next, in a data space of their own (a purge takes
// them, the next computation makes them anew), and a recomputed cell fills
// the triangle buffer it had again, so that a new level or new data does
// not touch fresh memory.
//
// The level and the transparency are kept per variable name. A variable
// without a level gets the default level of its range on its first drawing.
// A change of transparency alone redraws the cached triangles with another
// stipple pattern; it never recomputes them.
//
// Every lock of the pass (the data space, the grid's locations and values)
// is a scoped guard, and the new record is made through a DataSpaceFill, so
// an interrupt that cuts the computation short at a slab, or a failure,
// leaves nothing locked: the half-made record goes with its space (and its
// triangle buffer with it), and the next pass computes it again.
#ifndef VUVUDOD_FIELDS_ISOSURFACE_H
#define VUVUDOD_FIELDS_ISOSURFACE_H

#include "twClib/array.h"
#include "twClib/twerror.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/draw/colorblock.h"
#include "vuvudod/fields/marchcubes.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/operator.h"

#include <cstdint>
#include <map>
#include <string>

// Codes 46 to 49.
class IsoError_c : public AppMsgError_c {
public:
  IsoError_c(int line, int code, const char* name = "");
};

struct IsoOptions {
  float level;
  int32_t transparency;
};

// The data space's content.
struct IsoCacheRecord {
  int32_t scalar = -1;
  float level;
  int32_t transparency = 0;
  IsoTriangleBuffer triangles;
  double updateTime = 0.0;
  IsoCacheRecord();
};
// The purge callback: the records, then the record.
void FreeIsoCache(void* record);

// The operator's kept marching-cubes work arrays, the content of their
// data space.
struct IsoWorkSpace : DataSpaceObject {
  IsoWork arrays;
};

// The unset level (the dialog's empty level field).
float IsoUnsetLevel();

class Isosurface;
struct CreationRecord_c;

class RenderIsosurface : public PlotOperator, public RampColorBlock {
public:
  static constexpr int32_t kTypeCode = 11;
  explicit RenderIsosurface(Isosurface* owner);
  ~RenderIsosurface() override;

  void Plot(int32_t schemeId, const twString& variable) override;
  void Pick(int32_t, const twString&) override {}
  void SetOptions(const uint32_t* words) override;
  void GetOptions(uint8_t* record) override;

  // Colours the block for a level of the operator's variable.
  void SetLevelColor(float level);
  // The options stored for a variable (false when none are).
  bool FindOptions(const std::string& variable, IsoOptions* options) const;
  // MarchCubes calls made by this operator (tests and measurements).
  int ComputeCount() const { return computeCount_; }
  // The data space of the work arrays (0 before the first computation).
  int32_t WorkSpaceId() const { return work_.Id(); }

private:
  Isosurface* owner_;
  Array cache_;
  DataSpaceWork<IsoWorkSpace> work_;
  std::map<std::string, IsoOptions> options_;
  int computeCount_ = 0;
};

class Isosurface : public DataObject {
public:
  // From the 316-byte MSG_CREATE_OBJECT record: its name (read with its
  // width), class id and scheme id. Announces itself.
  explicit Isosurface(const uint8_t* record316);
  void Announce() override;
  // Over all of the object's schemes when it uses all, else its current one.
  void GetScalarRange(const twString& variable, float* max, float* min) override;
  RenderIsosurface& Operator() { return *render_; }

private:
  explicit Isosurface(const CreationRecord_c& head);
  RenderIsosurface* render_; // owned by the object's operator list
};

// The scene's isosurface maker: the object joins the object list, which owns it.
void MakeIsosurface(const uint8_t* record316);
// Puts it into the scene's makers.
void InstallIsosurfaces();

#endif
