#include "vuvudod/core/scene.h"

#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "vuvudod/core/memmanager.h"

#include <exception>

namespace {

// The data-file error (alert, code 27) for a load no reader exists for.
class NoReader_c : public AppAlertError_c {
public:
  explicit NoReader_c(const char* path) : AppAlertError_c("scene", __LINE__, 10, 27) {
    SetMsg(MsgStr(vuvuDODCatalogue, 27, path, "no reader for this kind of file"));
  }
};

void NoFile(int32_t, const char* path) { throw NoReader_c(path); }
void NoModelDisplays(int32_t) {}
bool NoFileToUnload(int32_t) { return false; }
int32_t NoFiles() { return 0; }
void NoCartesianSystem(double, double, double, double, double, double) {}
void NoSphericalSystem(double, double, double, double, double, double) {}
void Nothing() {}
void NoPress(int32_t, int32_t) {}

} // namespace

SceneTable_c::SceneTable_c()
    : openMapFile(&NoFile), openDeDORFile(&NoFile), makeModelDisplays(&NoModelDisplays),
      openRAFParticleFile(&NoFile), openRAFGridFile(&NoFile), unloadFile(&NoFileToUnload),
      unloadAllFiles(&Nothing), openFileCount(&NoFiles), syncDataFiles(&Nothing),
      makeCartesianSystem(&NoCartesianSystem), makeSphericalSystem(&NoSphericalSystem),
      deleteConfiguredSystem(&Nothing), drawGridOutlines(&Nothing), updateObjects(&Nothing),
      plotObjects(&Nothing), ensureScaleColorBlock(&Nothing), press(&NoPress) {}

SceneTable_c& SceneTable() {
  static SceneTable_c table;
  return table;
}

namespace {

void LogEndFailure(const char* name, const char* what) noexcept {
  DebugPrintAt("scene", __LINE__, "vuvuDOD: %s while its end took down the %s", what ? what : "", name);
}

// For a handler: logs what the end of that layer threw (the link sends no
// more), composing nothing that needs memory.
void LogEndFailure(const char* name) noexcept {
  try {
    throw;
  } catch (twError& error) {
    LogEndFailure(name, static_cast<const char*>(error.GetMessage()));
  } catch (const std::exception& error) {
    LogEndFailure(name, error.what());
  } catch (...) {
    LogEndFailure(name, "an unknown exception");
  }
}

} // namespace

void InstallOverlay(const Overlay_c& overlay) {
  AddOrReplaceRow(SceneTable().overlays, overlay, &Overlay_c::name);
}

void InstallSceneEnd(const SceneEnd_c& ending) {
  AddOrReplaceRow(SceneTable().endings, ending, &SceneEnd_c::name);
}

void EndScene() {
  // No interrupt can cut the end short, and taking down is never refused
  // memory.
  MemHold hold;
  MemTakeDownScope takingDown;
  for (const SceneEnd_c& ending : SceneTable().endings) {
    try {
      ending.end();
    } catch (...) {
      LogEndFailure(ending.name);
    }
  }
}
