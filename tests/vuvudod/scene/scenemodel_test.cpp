/*
 * Checks that the installed scene model stands behind the core's VuvuScene_c seam: a color block
 * draws a named-item id, a loaded map counts as an open file, its unload clears the configured
 * system, and a RAF grid load throws.
 */
#include "vuvudod/scene/scenemodel.h"

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/draw/colorblock.h"

#include <gtest/gtest.h>

using namespace scenetest;

TEST(SceneModel, InstalledBehindTheCoresSeam) {
  coretest::Riri3zEnd riri3z;
  InstallScene();
  VuvuScene_c& scene = Scene();
  EXPECT_NE(dynamic_cast<SceneModel_c*>(&scene), nullptr);
  const int32_t before = UniqueId_c::PeekId();
  {
    ColorBlock block(10, 5);
    EXPECT_GE(UniqueId_c::PeekId(), before + 1); // the block took a named-item id
  }
  scene.LoadMapFile(3, "/maps/coast.map");
  EXPECT_EQ(scene.OpenFileCount(), 1);
  scene.MakeCartesianSystem(100, 0, 100, 0, 10, 0);
  EXPECT_TRUE(scene.HasConfiguredSystem());
  EXPECT_EQ(scene.IsObjectNameFree("nothing by this name"), 1);
  EXPECT_THROW(scene.LoadRAFGridFile(4, "/data/run.raf"), AppAlertError_c);
  EXPECT_TRUE(scene.UnloadFile(3));
  EXPECT_FALSE(scene.HasConfiguredSystem());
  EXPECT_EQ(scene.OpenFileCount(), 0);
  // Clears the installed scene so later tests start without one.
  SetScene(nullptr);
}
