// Test support for the core's dispatch and main loop: riri3Z's end of a
// connected link (records go in, back records come out), and a recording
// scene table that stands for the layers above the core.
#ifndef TESTS_VUVUDOD_CORE_CORETEST_H
#define TESTS_VUVUDOD_CORE_CORETEST_H

#include "link/messagerecord.h"
#include "link/msgcatalog.h"
#include "platform/doorbellsem.h"
#include "platform/seqpacketlink.h"
#include "tests/tempdir.h"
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
// semaphore in a private temporary folder.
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
  TempDir dir_{"vuvucore"};
  platform::SeqPacketLink_c link_;
  platform::DoorbellSem_c doorbell_;
};

// A scene table that notes the calls made through it ("Name" or
// "Name(args)") and can be told to throw from one of them. Install puts it
// into the process's scene table (one at a time); SceneTable_c() empties the
// table again.
class RecordingScene {
public:
  std::vector<std::string> calls;
  // When set, run by the call of that name (to throw, or to compute).
  std::string actOn;
  std::function<void()> action;
  int openFiles = 0;

  ~RecordingScene();
  void Install();
  int Count(const std::string& call) const;
  void Act(const std::string& name);
};

// Resets the state the dispatcher and the main loop share, and what they
// leave in the layers below (data spaces, memory limits, primitives, palette
// buffer, figures, time zone), so that every test starts alike.
void ResetCoreState();

} // namespace coretest

#endif
