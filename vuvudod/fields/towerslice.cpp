#include "vuvudod/fields/towerslice.h"

#include "link/msgcatalog.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/fields/streamlineop.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/datavariable.h"
#include "vuvudod/scene/scenemakers.h"

#include <cstring>

namespace {

uint32_t F(float v) {
  uint32_t w;
  std::memcpy(&w, &v, 4);
  return w;
}

} // namespace

void CreateAtmosWindSlice(DataGrid& grid) {
  try {
    const int32_t vector = grid.GetVectorByName("Wind")->GetId();
    SliceDefinition d;
    d.name = "Height = 10m";
    d.objectType = 4;
    d.classId = grid.GetDataClass()->GetId();
    // The slice draws the schemes of its list: it is made on the grid itself
    // (a grid id of 0 would leave the grid out of the list, and every
    // drawing would fail to find it).
    d.gridId = grid.GetId();
    d.action = 0;
    d.plane.axis = 2;
    d.plane.kind = kLevelSliceKind;
    d.plane.position = kAtmosWindSlicePosition;
    // The slice joins the object list, which owns it.
    Slice* slice = new LevelSlice(d, d.classId);
    slice->SetScheme(grid.GetId());
    auto& streamlines = dynamic_cast<PlotOperator&>(slice->FindOperator(StreamLines::kTypeCode));
    streamlines.SetVariableName("Wind");
    streamlines.TurnOn();
    // Multipliers 1, 1, 1; "better" quality.
    uint32_t words[kOptionWords] = {F(1.0f), F(1.0f), F(1.0f), 1u};
    streamlines.SetOptions(words);
    SndBackMsg(BACK_OPERATOR_STATE, static_cast<int32_t>(Object::kSlice), slice->GetId(),
               StreamLines::kTypeCode, 1, grid.GetId(), vector);
  } catch (twError& error) {
    error.Report();
  }
}

void InstallAtmosWindSlice() { InstallModelDisplay(GridDisplay_c{"3d_Atmos", &CreateAtmosWindSlice}); }
