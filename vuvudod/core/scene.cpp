#include "vuvudod/core/scene.h"

#include "twClib/twerror.h"

namespace {

// The data-file error (alert, code 27) for a load no reader exists for.
class NoReader_c : public AppAlertError_c {
public:
  NoReader_c(const std::string& path) : AppAlertError_c("scene", __LINE__, 10, 27) {
    SetMsg(MsgStr(vuvuDODCatalogue, 27, path.c_str(), "no reader for this kind of file"));
  }
};

VuvuScene_c defaultScene;
VuvuScene_c* installed = nullptr;

} // namespace

VuvuScene_c::~VuvuScene_c() = default;

void VuvuScene_c::LoadMapFile(int32_t, const std::string& path) { throw NoReader_c(path); }
void VuvuScene_c::LoadDeDORFile(int32_t, const std::string& path, int32_t) { throw NoReader_c(path); }
void VuvuScene_c::LoadRAFParticleFile(int32_t, const std::string& path) { throw NoReader_c(path); }
void VuvuScene_c::LoadRAFGridFile(int32_t, const std::string& path) { throw NoReader_c(path); }
bool VuvuScene_c::UnloadFile(int32_t) { return false; }
void VuvuScene_c::UnloadAllFiles() {}
int32_t VuvuScene_c::OpenFileCount() { return 0; }
void VuvuScene_c::SyncDataFiles() {}
void VuvuScene_c::MakeCartesianSystem(float, float, float, float, float, float) {}
void VuvuScene_c::MakeSphericalSystem(double, double, double, double, float, float) {}
void VuvuScene_c::DeleteConfiguredSystem() {}
bool VuvuScene_c::HasConfiguredSystem() { return false; }
void VuvuScene_c::SetCurrentDataClass(int32_t) {}
void VuvuScene_c::SetCurrentScalarName(const std::string&) {}
void VuvuScene_c::SetCurrentSchemeId(int32_t) {}
void VuvuScene_c::SetCurrentVectorName(const std::string&) {}
void VuvuScene_c::SlicerUseCurrentScheme() {}
void VuvuScene_c::CreateObject(const uint8_t*) {}
void VuvuScene_c::SelectObjectScheme(int32_t) {}
void VuvuScene_c::GetOperatorOptions(int32_t, int32_t, int32_t, int32_t) {}
void VuvuScene_c::SetOperatorOptions(const uint8_t*) {}
int32_t VuvuScene_c::IsObjectNameFree(const std::string&) { return 1; }
void VuvuScene_c::SetOperatorVariable(int32_t, int32_t, int) {}
void VuvuScene_c::SelectionClear() {}
void VuvuScene_c::SelectionAdd(int32_t, int32_t) {}
void VuvuScene_c::SetOperatorState(int32_t, int32_t, int32_t) {}
void VuvuScene_c::DeleteObject(int32_t) {}
void VuvuScene_c::SetObjectsFlag(int32_t) {}
void VuvuScene_c::AnnoDelete(int32_t) {}
bool VuvuScene_c::AnnoSet(int32_t, int32_t, int32_t, int32_t, const std::string&) { return false; }
int32_t VuvuScene_c::AnnoAdd(int32_t, int32_t, int32_t, const std::string&) { return 0; }
void VuvuScene_c::AnnoClear() {}
void VuvuScene_c::AnnoDrawAll() {}
void VuvuScene_c::SendScaleList(const uint8_t*) {}
void VuvuScene_c::DefineScaleList(const uint8_t*) {}
void VuvuScene_c::EnsureScaleColorBlock() {}
void VuvuScene_c::CreateTool(const uint8_t*) {}
void VuvuScene_c::DeleteTool(int32_t) {}
void VuvuScene_c::SelectTool(int32_t) {}
void VuvuScene_c::ToolEvent(const OGLWindowEvent_c&) {}
void VuvuScene_c::DrawGridOutlines() {}
void VuvuScene_c::UpdateObjects() {}
void VuvuScene_c::PlotObjects() {}
int32_t VuvuScene_c::ColorBarCount() { return 0; }
void VuvuScene_c::DrawColorBar(int32_t) {}
bool VuvuScene_c::SlicerHasPlane() { return false; }
void VuvuScene_c::SlicerDrawPlane() {}

VuvuScene_c& Scene() { return installed ? *installed : defaultScene; }

void SetScene(VuvuScene_c* scene) { installed = scene; }
