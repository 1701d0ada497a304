/*
 * Builds riri3Z-side records and reads back records by their catalogue field names, and drives a
 * socket pair that stands in for the link between riri3Z and vuvuDOD. Riri3zEnd keeps one end of
 * the pair and gives the other end, with a wait on the doorbell semaphore, to the core's channel.
 * Send writes a record and rings the doorbell; Receive first drains the core's send queue and then
 * reads until no record waits. Every entry of the installed scene table notes its call in a single
 * RecordingScene, reached through a file-scope pointer. ResetCoreState returns the shared globals
 * and the lower layers to their starting values.
 */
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
#include "vuvudod/core/scene.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/graphicprimitive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace coretest {

// The length is 4 plus the catalogue's payload size for the type. A negative size is clamped to 0,
// so such a record is sent as 4 bytes.
Msg::Msg(int32_t type) : length(4 + std::max(0, PayloadSize(LinkDir::ToVuvuDOD, type))) {
  record.SetType(type);
}
Msg& Msg::Set(const char* field, const LinkArg& value) {
  std::string error;
  // When the catalogue gives no error text, the message falls back to naming the record's type.
  if (SetRecordField(LinkDir::ToVuvuDOD, record, field, value, &error) != BuildResult::Ok)
    throw std::logic_error(error.empty() ? "unknown message type " + std::to_string(record.Type()) : error);
  return *this;
}

// Each reader looks up the named field for this record's type in the catalogue and reads it from
// the stored record.
int32_t Back::I32(const char* field) const { return BackField<int32_t>(type, field)(record); }
float Back::F32(const char* field) const { return BackField<float>(type, field)(record); }
double Back::F64(const char* field) const { return BackField<double>(type, field)(record); }
std::string Back::Text(const char* field) const { return BackField<std::string>(type, field)(record); }

Riri3zEnd::Riri3zEnd() {
  std::string sem = dir_.File("rezaCommEventSem");
  doorbell_.Create(sem);
  std::pair<platform::SeqPacketLink_c, platform::SeqPacketLink_c> pair = platform::SeqPacketLink_c::Pair();
  link_ = std::move(pair.second);
  // The wait watches the channel's link, where the other end goes next.
  std::unique_ptr<CommWait> wait(new CommWait(sem, &ChannelLink()));
  AttachChannel(std::move(pair.first), std::move(wait));
}

// The channel is closed in the body, so it closes before the link, the doorbell and the temporary
// folder are destroyed.
Riri3zEnd::~Riri3zEnd() { CloseChannel(); }

bool Riri3zEnd::Send(const Msg& msg) {
  // Exactly msg.length bytes go out, not the whole record buffer.
  bool sent = link_.Send(msg.record.Data(), static_cast<size_t>(msg.length));
  // The doorbell is posted even when the send failed.
  doorbell_.Post();
  return sent;
}

std::vector<Back> Riri3zEnd::Receive() {
  // Any back records the core has queued are pushed onto the link first, so they show up in this
  // read.
  DrainSendQueue();
  std::vector<Back> backs;
  for (;;) {
    Back back;
    platform::SeqPacketLink_c::Recv_t r = link_.Recv(back.record.Data(), kMaxRecord);
    // Reading stops at the first read that would block, at end of file or at an error; a failure
    // just ends the list.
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
  // Only exact matches count, so "Press" never matches "Press(1,2)".
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

void RecordingScene::Act(const std::string& name) {
  calls.push_back(name);
  // The call is recorded before the action runs, so a throwing action still leaves its call in the
  // list.
  if (action && actOn == name) action();
}

namespace {

// The table's lambdas capture nothing, so they reach the scene through this pointer, which Install
// sets.
RecordingScene* recording = nullptr;

// n picks how many of a, b and c are printed with %g. For example, Args("Press", 3, 4, 0, 2) gives
// "Press(3,4)".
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

void Load(const char* kind, int32_t id, const char* path) {
  // An empty path is recorded as "LoadMapFile(13,)".
  recording->Act(std::string(kind) + "(" + std::to_string(id) + "," + path + ")");
  ++recording->openFiles;
}

} // namespace

RecordingScene::~RecordingScene() {
  // Only the scene that is currently installed empties the process table; destroying any other
  // scene leaves the table alone.
  if (recording == this) {
    SceneTable() = SceneTable_c();
    recording = nullptr;
  }
}

void RecordingScene::Install() {
  recording = this;
  SceneTable_c table;
  table.openMapFile = [](int32_t id, const char* path) { Load("LoadMapFile", id, path); };
  table.openDeDORFile = [](int32_t id, const char* path) { Load("LoadDeDORFile", id, path); };
  table.makeModelDisplays = [](int32_t id) { recording->Act(Args("MakeModelDisplays", id)); };
  table.openRAFParticleFile = [](int32_t id, const char* path) { Load("LoadRAFParticleFile", id, path); };
  table.openRAFGridFile = [](int32_t id, const char* path) { Load("LoadRAFGridFile", id, path); };
  table.unloadFile = [](int32_t id) {
    recording->Act(Args("UnloadFile", id));
    return false;
  };
  table.unloadAllFiles = [] {
    recording->Act("UnloadAllFiles");
    recording->openFiles = 0;
  };
  table.openFileCount = [] { return static_cast<int32_t>(recording->openFiles); };
  table.syncDataFiles = [] { recording->Act("SyncDataFiles"); };
  // Only xmax and xmin are recorded.
  table.makeCartesianSystem = [](double xmax, double xmin, double, double, double, double) {
    recording->Act(Args("MakeCartesianSystem", xmax, xmin, 0, 2));
  };
  table.makeSphericalSystem = [](double north, double south, double west, double, double, double) {
    recording->Act(Args("MakeSphericalSystem", north, south, west, 3));
  };
  table.deleteConfiguredSystem = [] { recording->Act("DeleteConfiguredSystem"); };
  table.plotObjects = [] { recording->Act("PlotObjects"); };
  table.ensureScaleColorBlock = [] { recording->Act("EnsureScaleColorBlock"); };
  table.press = [](int32_t x, int32_t y) { recording->Act(Args("Press", x, y, 0, 2)); };
  SceneTable() = table;
}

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
