// RAF data files: the older random-access format of gridded and particle
// model output, read through the RAF access interface. The delivered
// interface refuses every call, so every RAF load ends at the open with
// code 27 and the RAF text of -1.
//
// The header's time-step check skips a file without a time step (step 0)
// instead of dividing by it. Table-of-contents texts are read up to their
// 64 characters, never past the entry.
#ifndef VUVUDOD_SCENE_RAFFILE_H
#define VUVUDOD_SCENE_RAFFILE_H

#include "twClib/twerror.h"
#include "vuvudod/scene/datafile.h"
#include "vuvudod/scene/rafaccess.h"

#include <cstdint>
#include <memory>
#include <string>

class SchemeFrames;

// The reader's errors (source rafio), texts from the catalogue.
class RAFError_c : public AppMsgError_c {
public:
  RAFError_c(int line, int code, const char* a = nullptr, const char* b = nullptr);
};
class RAFAlert_c : public AppAlertError_c {
public:
  RAFAlert_c(int line, int code, const char* a = nullptr, const char* b = nullptr);
};

class RAFFile : public DataFile {
public:
  // Opens the file and reads its header; code 27 when either fails.
  RAFFile(int32_t fileId, const char* path);
  ~RAFFile() override;

  void Open() override;
  // The status word AND 0x200 (set while the file is still being written).
  int IsSchemeRunning(DataScheme* scheme) override;
  using DataFile::IsSchemeRunning;
  // 0, or the negative RAF code of the failed read.
  int32_t ReadHeader();

  int32_t GetStartTime() const { return start_; }
  int32_t GetEndTime() const { return end_; }
  int32_t GetTimeStep() const { return step_; }
  int32_t GetFrameCount() const { return frames_; }
  int32_t GetGridCount() const { return gridCount_; }
  int32_t GetNoTimeStep() const { return noTimeStep_; }
  const RAFFileDesc_c* GetDescription() const { return description_; }
  // The text of table entry i, at most 64 characters.
  std::string EntryText(int32_t index) const;
  int32_t GetHandle() const { return handle_; }
  int32_t GetUpdateWord() const { return updateWord_; }
  // The time of a frame: start time + frame x time step.
  int32_t FrameTimeOf(int32_t frame) const { return start_ + frame * step_; }
  // The frame list every scheme of the file shares (from the header: the
  // frame count's times from the start time, one time without a step), and
  // the index of a frame time in it (-1 for none).
  std::shared_ptr<SchemeFrames> Frames();
  int32_t FrameOfTime(int32_t time) const;
  // The path, for the reader's texts.
  std::string Path() const;

protected:
  int32_t handle_;

private:
  int32_t openResult_;
  char openText_[256];
  RAFFileDesc_c* description_;
  int32_t mode_;
  int32_t start_, end_, step_, frames_;
  int32_t gridCount_;
  int32_t noTimeStep_;
  int32_t infoIndex_;
  int32_t updateWord_;
  std::shared_ptr<SchemeFrames> frameList_;
  uint32_t syncId_ = 0;
};

class RAFGridFile : public RAFFile {
public:
  RAFGridFile(int32_t fileId, const char* path);

private:
  void BuildGrids();
};

class RAFParticleFile : public RAFFile {
public:
  RAFParticleFile(int32_t fileId, const char* path);

private:
  void BuildParticles();
};

#endif
