// The fixture the slice operators' tests share: a clean data-space store,
// holds off, no z stretch, a file with one data class, an empty link, and
// the definition of an index slice over a test grid. Each operator's test
// installs its own QGL recorders before SetUp and adds its own resets.
#ifndef TESTS_VUVUDOD_FIELDS_SLICEOPFIXTURE_H
#define TESTS_VUVUDOD_FIELDS_SLICEOPFIXTURE_H

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/fields/slicetestgrid.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/fields/slicedef.h"

#include <gtest/gtest.h>

#include <memory>

namespace slicetest {

// A slice definition of the set-by-position action.
inline SliceDefinition Definition(const char* name, int32_t classId, int32_t gridId, int32_t kind,
                                  int32_t axis, double position) {
  SliceDefinition d;
  d.name = name;
  d.classId = classId;
  d.gridId = gridId;
  d.action = kSliceSetPosition;
  d.plane.kind = kind;
  d.plane.axis = axis;
  d.plane.position = position;
  return d;
}

class SliceOpFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test a gesture of its own: what an earlier one told is told again.
    ForgetFailuresTold();
    DataSpaceResetAll();
    SigHold_c::DisableHolds();
    Vuvu.zStretch = 1.0f;
    file = std::make_unique<scenetest::FakeFile>(5);
    cls = file->AddNewClass("class");
    riri3z.Receive();
    twstubs::ClearMessages();
  }
  void TearDown() override {
    file.reset();
    DataSpaceResetAll();
    SigHold_c::DisableHolds();
    SigSetPipeProbe(nullptr);
    Vuvu.zStretch = 1.0f;
  }
  // An index slice "S" of the class across `axis` at position 0 of the
  // grid.
  SliceDefinition IndexDefinition(int axis) const {
    return Definition("S", cls->GetId(), grid->GetId(), kIndexSliceKind, axis, 0.0);
  }

  coretest::Riri3zEnd riri3z;
  std::unique_ptr<scenetest::FakeFile> file;
  DataClass* cls = nullptr;
  TestGrid* grid = nullptr;
};

} // namespace slicetest

#endif
