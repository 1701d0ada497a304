// The field representations' part of the vuvuDOD program: compiled into the
// program itself (not into the library, so test programs keep the scene's
// default hooks), it installs the hooks of this layer and the ones below it
// before start-up runs.
#include "vuvudod/fields/fieldhooks.h"

namespace {

struct FieldHooksInstaller {
  FieldHooksInstaller() { InstallFieldHooks(); }
};

// Installing only stores a pointer to an object made on first use, so the
// order of the program's other statics does not matter.
const FieldHooksInstaller installer;

} // namespace
