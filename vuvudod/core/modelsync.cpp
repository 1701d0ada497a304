#include "vuvudod/core/modelsync.h"

#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "vuvudod/core/commwait.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/vuvuglobals.h"

#include <algorithm>

namespace {

ModelData* records = nullptr;
int recordCount = 0;
int capacity = 0;
uint32_t idCounter = 0;
int32_t modelRunning = 0;

void SortById() {
  std::sort(records, records + recordCount,
            [](const ModelData& a, const ModelData& b) { return a.id < b.id; });
}

} // namespace

ModelSyncFile_c::~ModelSyncFile_c() = default;

int AddModelData(const ModelData& record) {
  if (recordCount == capacity) {
    try {
      records = static_cast<ModelData*>(MemReallocate(
          records, sizeof(ModelData) * static_cast<std::size_t>(capacity + 1), "modelsync", 219));
      ++capacity;
    } catch (AppError_c& error) {
      MemErrorScope reporting;
      error.Report();
      msgprintf(StartArg4, StartArg6, "%s: AddModelData: Unable to allocate memory\n", ProgramName);
      return 0;
    }
  }
  records[recordCount++] = record;
  SortById();
  return 1;
}

void MSregisterModelData(uint32_t& id, SchemeFrames* frames, ModelSyncFile_c* file, void* user) {
  SigHold_c hold;
  id = ++idCounter;
  if (!AddModelData(ModelData{id, frames, file, user}))
    msgprintf(StartArg4, StartArg6, "%s: MSregisterModelData: Unable to add model data to list\n",
              ProgramName);
}

ModelData* MSFindModelData(uint32_t id) {
  if (id == 0 || recordCount == 0) return nullptr;
  ModelData* end = records + recordCount;
  ModelData* found =
      std::lower_bound(records, end, id, [](const ModelData& r, uint32_t key) { return r.id < key; });
  return (found != end && found->id == id) ? found : nullptr;
}

void MSunregisterModelData(uint32_t id) {
  // Owners unregister from their destructors, which may run outside every
  // hold: a quiet hold leaves an interrupt for the next ordinary release
  // rather than throwing it out of a destructor.
  MemHold hold;
  ModelData* record = MSFindModelData(id);
  if (!record) return;
  record->id = 4294967295u;
  SortById();
  --recordCount;
}

void MSSetModelRunning(int32_t flag) {
  SigHold_c hold;
  modelRunning = flag;
}

int32_t MSModelRunning() { return modelRunning; }

int MSSyncModels(int direction) {
  int result = 0;
  // A refresh may change the timeline but not the table.
  for (int i = 0; i < recordCount; ++i) {
    ModelData& r = records[i];
    if (!r.frames || !r.frames->IsActive()) continue;
    bool refresh = false;
    bool runningEnd = false;
    switch (r.frames->Position()) {
    case 0: // at the first frame
      if (direction == 0) runningEnd = true;
      if (direction == 1) refresh = true;
      break;
    case 1: // at the last frame
      if (direction == 2) runningEnd = true;
      if (direction == 1) refresh = true;
      break;
    case 2: // a single time equal to the current time
      if (modelRunning && r.file && r.file->IsSchemeRunning(r.user)) refresh = true;
      break;
    default:
      break;
    }
    if (runningEnd) {
      if (modelRunning && r.file && r.file->IsSchemeRunning(r.user)) result = 1;
      refresh = true;
    }
    if (refresh && r.file) r.file->RefreshScheme(r.user);
  }
  return result;
}

int MSSync(int direction) {
  SigHold_c hold;
  return MSSyncModels(direction);
}

// A record from riri3Z ends it at once: a pass that stepped nothing must
// not keep riri3Z waiting.
void MSSleep() { WaitForRecord(500); }

int MSModelCount() { return recordCount; }
