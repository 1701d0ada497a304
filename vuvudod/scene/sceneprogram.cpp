// The scene's part of the vuvuDOD program: compiled into the program itself
// (not into the library, so test programs keep the core's default scene), it
// puts the scene behind the core's seam before start-up runs, so that the
// first record riri3Z sends already reaches the data files, classes and
// objects of this layer.
#include "vuvudod/scene/scenemodel.h"

namespace {

struct SceneInstaller {
  SceneInstaller() { InstallScene(); }
};

// Installing only stores pointers (the scene, the colour blocks' id source,
// the primitives' converter); nothing here depends on the order in which
// the program's other statics are made.
const SceneInstaller installer;

} // namespace
