// Model-run synchronisation.
//
// A data set may belong to a model that still writes new frames. vuvuDOD keeps
// a table of the schemes that came from such data files; before the animation
// steps past either end of a scheme's frames, or goes to the first frame or a
// given time, the table lets the data file re-read the scheme's frames and,
// while model synchronisation is on, asks whether the scheme's model still
// runs: a running model holds the animation at its newest (or oldest) frame.
#ifndef VUVUDOD_CORE_MODELSYNC_H
#define VUVUDOD_CORE_MODELSYNC_H

#include <cstdint>

class SchemeFrames;

// What the table asks of the data file that owns a scheme (the data files
// implement it). `scheme` is the user value given at registration.
class ModelSyncFile_c {
public:
  virtual ~ModelSyncFile_c();
  virtual int IsSchemeRunning(void* scheme) = 0;
  virtual void RefreshScheme(void* scheme) = 0;
};

// One registered scheme.
struct ModelData {
  uint32_t id;
  SchemeFrames* frames;
  ModelSyncFile_c* file;
  void* user;
};

// Gives the next id (stored even when adding fails, which is reported).
void MSregisterModelData(uint32_t& id, SchemeFrames* frames, ModelSyncFile_c* file, void* user);
// Appends the record and keeps the table sorted by id; 0 when it cannot grow.
int AddModelData(const ModelData& record);
// Drops the record (unknown ids and 0 change nothing). Never throws the
// interrupt: owners call it from their destructors.
void MSunregisterModelData(uint32_t id);
// The record with that id, or null (id 0 and an empty table find nothing).
ModelData* MSFindModelData(uint32_t id);
void MSSetModelRunning(int32_t flag);
int32_t MSModelRunning();
// Directions: 0 before a backward step, 2 before a forward step, 1 before
// going to the first frame or to a time. 1 when a scheme whose model runs
// stands at the end the animation moves towards.
int MSSync(int direction);
int MSSyncModels(int direction);
// Half a second.
void MSSleep();
int MSModelCount();

#endif
