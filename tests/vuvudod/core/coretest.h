// Test support for the core's dispatch and main loop: riri3Z's end of a
// connected link (records go in, back records come out), and a recording
// scene that stands for the subsystems above the core.
#ifndef TESTS_VUVUDOD_CORE_CORETEST_H
#define TESTS_VUVUDOD_CORE_CORETEST_H

#include "link/messagerecord.h"
#include "link/msgcatalog.h"
#include "platform/doorbellsem.h"
#include "platform/seqpacketlink.h"
#include "vuvudod/core/scene.h"

#include <functional>
#include <string>
#include <vector>

namespace coretest {

// A record as riri3Z would send it: type, payload zero-filled to the size
// of the type, fields set by their names in the catalogue (so a test never
// repeats an offset). A name the type's row lacks, or a value its field
// cannot take, throws std::logic_error.
struct Msg {
  explicit Msg(int32_t type);
  Msg& Set(const char* field, const LinkArg& value);
  MessageRecord record;
  int length;
};

// A back record as received; fields read by their names in the catalogue.
struct Back {
  int32_t type;
  MessageRecord record;
  int32_t I32(const char* field) const;
  float F32(const char* field) const;
  double F64(const char* field) const;
  std::string Text(const char* field) const;
};

// riri3Z's end of a link connected to vuvuDOD's channel, with the shared
// semaphore in a private directory.
class Riri3zEnd {
public:
  Riri3zEnd();
  ~Riri3zEnd();
  // Writes one record and rings the doorbell; false when it does not fit.
  bool Send(const Msg& msg);
  // Every back record that waits now.
  std::vector<Back> Receive();
  // Types of every back record that waits now.
  std::vector<int32_t> ReceiveTypes();
  platform::SeqPacketLink_c& Link() { return link_; }
  void Ring() { doorbell_.Post(); }

private:
  std::string dir_;
  platform::SeqPacketLink_c link_;
  platform::DoorbellSem_c doorbell_;
};

// A scene that notes the calls made on it ("Name" or "Name(args)") and can be
// told to throw from one of them.
class RecordingScene : public VuvuScene_c {
public:
  std::vector<std::string> calls;
  // When set, run by the call of that name (to throw, or to compute).
  std::string actOn;
  std::function<void()> action;
  int openFiles = 0;

  int Count(const std::string& call) const;
  void Act(const std::string& name);

  void LoadMapFile(int32_t fileId, const std::string& path) override;
  void LoadDeDORFile(int32_t fileId, const std::string& path, int32_t specialMode) override;
  void LoadRAFParticleFile(int32_t fileId, const std::string& path) override;
  void LoadRAFGridFile(int32_t fileId, const std::string& path) override;
  bool UnloadFile(int32_t fileId) override;
  void UnloadAllFiles() override;
  int32_t OpenFileCount() override;
  void SyncDataFiles() override;
  void MakeCartesianSystem(float xmax, float xmin, float ymax, float ymin, float zmax, float zmin) override;
  void MakeSphericalSystem(double north, double south, double west, double east, float top,
                           float bottom) override;
  void DeleteConfiguredSystem() override;
  void SetCurrentDataClass(int32_t classId) override;
  void SetCurrentScalarName(const std::string& name) override;
  void SetCurrentSchemeId(int32_t schemeId) override;
  void SetCurrentVectorName(const std::string& name) override;
  void SlicerUseCurrentScheme() override;
  void CreateObject(const uint8_t* record316) override;
  void SelectObjectScheme(int32_t objectId) override;
  void GetOperatorOptions(int32_t type, int32_t id, int32_t op, int32_t request) override;
  void SetOperatorOptions(const uint8_t* payload64) override;
  int32_t IsObjectNameFree(const std::string& name) override;
  void SetOperatorVariable(int32_t objectId, int32_t opType, int kind) override;
  void SelectionClear() override;
  void SelectionAdd(int32_t type, int32_t id) override;
  void SetOperatorState(int32_t objectId, int32_t opType, int32_t on) override;
  void DeleteObject(int32_t objectId) override;
  void SetObjectsFlag(int32_t flag) override;
  void AnnoDelete(int32_t id) override;
  bool AnnoSet(int32_t id, int32_t x, int32_t y, int32_t size, const std::string& text) override;
  int32_t AnnoAdd(int32_t x, int32_t y, int32_t size, const std::string& text) override;
  void AnnoClear() override;
  void SendScaleList(const uint8_t* name64) override;
  void DefineScaleList(const uint8_t* payload464) override;
  void EnsureScaleColorBlock() override;
  void CreateTool(const uint8_t* payload390) override;
  void DeleteTool(int32_t toolId) override;
  void SelectTool(int32_t toolId) override;
  void ToolEvent(const OGLWindowEvent_c& event) override;
  void PlotObjects() override;
};

// Resets the state the dispatcher and the main loop share, and what they
// leave in the layers below (data spaces, memory limits, primitives, palette
// buffer, figures, time zone), so that every test starts alike.
void ResetCoreState();

} // namespace coretest

#endif
