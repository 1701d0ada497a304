#include "tests/vuvudod/core/coretest.h"

#include "imaging/palette.h"
#include "link/msgcatalog.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/commwait.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/mainloop.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/misc.h"
#include "vuvudod/core/modelsync.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/graphicprimitive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace coretest {

Msg::Msg(int32_t type) : length(4 + std::max(0, PayloadSize(LinkDir::ToVuvuDOD, type))) {
  record.SetType(type);
}
Msg& Msg::Set(const char* field, const LinkArg& value) {
  std::string error;
  if (SetRecordField(LinkDir::ToVuvuDOD, record, field, value, &error) != BuildResult::Ok)
    throw std::logic_error(error.empty() ? "unknown message type " + std::to_string(record.Type()) : error);
  return *this;
}

int32_t Back::I32(const char* field) const { return BackField<int32_t>(type, field)(record); }
float Back::F32(const char* field) const { return BackField<float>(type, field)(record); }
double Back::F64(const char* field) const { return BackField<double>(type, field)(record); }
std::string Back::Text(const char* field) const { return BackField<std::string>(type, field)(record); }

Riri3zEnd::Riri3zEnd() {
  char pattern[] = "/tmp/vuvucoreXXXXXX";
  dir_ = mkdtemp(pattern);
  std::string sem = dir_ + "/rezaCommEventSem";
  doorbell_.Create(sem);
  std::pair<platform::SeqPacketLink_c, platform::SeqPacketLink_c> pair = platform::SeqPacketLink_c::Pair();
  link_ = std::move(pair.second);
  // The wait watches the channel's link, where the other end goes next.
  std::unique_ptr<CommWait> wait(new CommWait(sem, &ChannelLink()));
  AttachChannel(std::move(pair.first), std::move(wait));
}

Riri3zEnd::~Riri3zEnd() {
  CloseChannel();
  std::remove((dir_ + "/rezaCommEventSem").c_str());
  std::remove(dir_.c_str());
}

bool Riri3zEnd::Send(const Msg& msg) {
  bool sent = link_.Send(msg.record.Data(), static_cast<size_t>(msg.length));
  doorbell_.Post();
  return sent;
}

std::vector<Back> Riri3zEnd::Receive() {
  DrainSendQueue();
  std::vector<Back> backs;
  for (;;) {
    Back back;
    platform::SeqPacketLink_c::Recv_t r = link_.Recv(back.record.Data(), kMaxRecord);
    if (r.again || r.eof || r.error) break;
    back.type = back.record.Type();
    backs.push_back(back);
  }
  return backs;
}

std::vector<int32_t> Riri3zEnd::ReceiveTypes() {
  std::vector<int32_t> types;
  for (const Back& b : Receive()) types.push_back(b.type);
  return types;
}

int RecordingScene::Count(const std::string& call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

void RecordingScene::Act(const std::string& name) {
  calls.push_back(name);
  if (action && actOn == name) action();
}

namespace {
std::string Args(const char* name, double a, double b = 0, double c = 0, int n = 1) {
  char text[160];
  if (n == 1)
    std::snprintf(text, sizeof text, "%s(%g)", name, a);
  else if (n == 2)
    std::snprintf(text, sizeof text, "%s(%g,%g)", name, a, b);
  else
    std::snprintf(text, sizeof text, "%s(%g,%g,%g)", name, a, b, c);
  return text;
}
} // namespace

void RecordingScene::LoadMapFile(int32_t id, const std::string& path) {
  Act("LoadMapFile(" + std::to_string(id) + "," + path + ")");
  ++openFiles;
}
void RecordingScene::LoadDeDORFile(int32_t id, const std::string& path, int32_t) {
  Act("LoadDeDORFile(" + std::to_string(id) + "," + path + ")");
  ++openFiles;
}
void RecordingScene::LoadRAFParticleFile(int32_t id, const std::string& path) {
  Act("LoadRAFParticleFile(" + std::to_string(id) + "," + path + ")");
  ++openFiles;
}
void RecordingScene::LoadRAFGridFile(int32_t id, const std::string& path) {
  Act("LoadRAFGridFile(" + std::to_string(id) + "," + path + ")");
  ++openFiles;
}
bool RecordingScene::UnloadFile(int32_t id) {
  Act(Args("UnloadFile", id));
  return false;
}
void RecordingScene::UnloadAllFiles() {
  Act("UnloadAllFiles");
  openFiles = 0;
}
int32_t RecordingScene::OpenFileCount() { return openFiles; }
void RecordingScene::SyncDataFiles() { Act("SyncDataFiles"); }
void RecordingScene::MakeCartesianSystem(float xmax, float xmin, float, float, float, float) {
  Act(Args("MakeCartesianSystem", xmax, xmin, 0, 2));
}
void RecordingScene::MakeSphericalSystem(double north, double south, double west, double, float, float) {
  Act(Args("MakeSphericalSystem", north, south, west, 3));
}
void RecordingScene::DeleteConfiguredSystem() { Act("DeleteConfiguredSystem"); }
void RecordingScene::SetCurrentDataClass(int32_t id) { Act(Args("SetCurrentDataClass", id)); }
void RecordingScene::SetCurrentScalarName(const std::string& name) {
  Act("SetCurrentScalarName(" + name + ")");
}
void RecordingScene::SetCurrentSchemeId(int32_t id) { Act(Args("SetCurrentSchemeId", id)); }
void RecordingScene::SetCurrentVectorName(const std::string& name) {
  Act("SetCurrentVectorName(" + name + ")");
}
void RecordingScene::SlicerUseCurrentScheme() { Act("SlicerUseCurrentScheme"); }
void RecordingScene::CreateObject(const uint8_t*) { Act("CreateObject"); }
void RecordingScene::SelectObjectScheme(int32_t id) { Act(Args("SelectObjectScheme", id)); }
void RecordingScene::GetOperatorOptions(int32_t, int32_t id, int32_t, int32_t request) {
  Act(Args("GetOperatorOptions", id, request, 0, 2));
}
void RecordingScene::SetOperatorOptions(const uint8_t*) { Act("SetOperatorOptions"); }
int32_t RecordingScene::IsObjectNameFree(const std::string& name) {
  Act("IsObjectNameFree(" + name + ")");
  return name == "taken" ? 0 : 1;
}
void RecordingScene::SetOperatorVariable(int32_t id, int32_t op, int kind) {
  Act(Args("SetOperatorVariable", id, op, kind, 3));
}
void RecordingScene::SelectionClear() { Act("SelectionClear"); }
void RecordingScene::SelectionAdd(int32_t type, int32_t id) { Act(Args("SelectionAdd", type, id, 0, 2)); }
void RecordingScene::SetOperatorState(int32_t id, int32_t op, int32_t on) {
  Act(Args("SetOperatorState", id, op, on, 3));
}
void RecordingScene::DeleteObject(int32_t id) { Act(Args("DeleteObject", id)); }
void RecordingScene::SetObjectsFlag(int32_t flag) { Act(Args("SetObjectsFlag", flag)); }
void RecordingScene::AnnoDelete(int32_t id) { Act(Args("AnnoDelete", id)); }
bool RecordingScene::AnnoSet(int32_t id, int32_t, int32_t, int32_t, const std::string&) {
  Act(Args("AnnoSet", id));
  return id == 5;
}
int32_t RecordingScene::AnnoAdd(int32_t, int32_t, int32_t, const std::string& text) {
  Act("AnnoAdd(" + text + ")");
  return 42;
}
void RecordingScene::AnnoClear() { Act("AnnoClear"); }
void RecordingScene::SendScaleList(const uint8_t*) { Act("SendScaleList"); }
void RecordingScene::DefineScaleList(const uint8_t*) { Act("DefineScaleList"); }
void RecordingScene::EnsureScaleColorBlock() { Act("EnsureScaleColorBlock"); }
void RecordingScene::CreateTool(const uint8_t*) { Act("CreateTool"); }
void RecordingScene::DeleteTool(int32_t id) { Act(Args("DeleteTool", id)); }
void RecordingScene::SelectTool(int32_t id) { Act(Args("SelectTool", id)); }
void RecordingScene::ToolEvent(const OGLWindowEvent_c& e) { Act(Args("ToolEvent", e.x, e.y, 0, 2)); }
void RecordingScene::PlotObjects() { Act("PlotObjects"); }

void ResetCoreState() {
  Vuvu = VuvuState_c();
  Vuvu.viewFlags[4] = 1;
  ViewValues = ViewValues_c();
  MainLoopResetForTest();
  // What records and passes leave behind in the layers below.
  DataSpaceResetAll();
  MemResetLimits();
  PrimitiveResetForTest();
  GlobalSigFig().SetNumFigures(4);
  GlobalSigFig().SetSignSpace(0);
  for (int i = 0; i < kPaletteSize; ++i) PaletteBuffer()[i] = PaletteEntry_c();
  ColorIndexReset();
  MSSetModelRunning(0);
  SetDataTimeZone(0, "");
  twError::SetFileLineMode(0);
  SigSetSignal(0);
}

} // namespace coretest
