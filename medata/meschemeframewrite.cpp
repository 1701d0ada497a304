// The writer's side of a scheme, second half: the frame cycle (modelling
// flag, frame start and end, times, locations, data writes), file-size
// accounting with the start of new data files, and the building of the
// max-min file.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "medata/medataset.h"
#include "medata/mefilelock.h"
#include "medata/mefilename.h"
#include "medata/mefs.h"
#include "medata/menetcdf.h"
#include "medata/mescheme.h"
#include "medata/meschemedefinition.h"
#include "twClib/twfloat.h"

namespace {

const char* const kSource = "scheme0";
const char* const kSourceSplit = "scheme1";
const char* const kSourceData = "scheme3";
constexpr uint32_t kWrittenFlag = 1;
constexpr int kMaxNewFileFrame = 100000;
// A data set's header keeps each frame's record number in its data file as
// a short.
constexpr int kMaxHeaderRecord = std::numeric_limits<int16_t>::max();

std::size_t TypeSize(nc_type type) {
  switch (type) {
  case NC_BYTE:
  case NC_CHAR:
    return 1;
  case NC_SHORT:
    return 2;
  case NC_INT:
  case NC_FLOAT:
    return 4;
  default:
    return 8;
  }
}

// Bytes of the values of a box of `count` of a variable, in its own type.
std::size_t BoxBytes(const MEVar_c& v, const long* count) {
  std::size_t bytes = TypeSize(static_cast<nc_type>(v.ncType));
  for (int i = 0; i < v.numDims; ++i) bytes *= static_cast<std::size_t>(count[i] < 0 ? 0 : count[i]);
  return bytes;
}

} // namespace

long MEScheme::QueuedWriteBytes(int varIndex) const {
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size()) ||
      !vars_[static_cast<std::size_t>(varIndex)])
    return -1;
  const MEVar_c& v = *vars_[static_cast<std::size_t>(varIndex)];
  long start[MEMaxVarDims] = {0};
  long count[MEMaxVarDims] = {0};
  v.ConfigureWrite(0, 0, -1, 0, -1, 0, -1, 0, -1, start, count);
  return static_cast<long>(BoxBytes(v, count));
}

int MEScheme::IsWriteFrameValid(int frame) const {
  return (frame >= 0 && (frame < totalFrames_ || frame == currentWriteFrame_)) ? 1 : 0;
}

int MEScheme::GetFileOfFrame(int frame) const {
  if (frame < 0 || frame >= static_cast<int>(filePerFrame_.size())) return -1;
  return filePerFrame_[static_cast<std::size_t>(frame)];
}

// ---------------------------------------------------------------------------
// Modelling flag.

namespace {

// Writes the running state and the time into the scheme's header and the
// running state into the base data file, where readers look first (an older
// file without it gets it). A base file in define mode (`baseInDefine`) is
// synced when its definitions end. -1 when a file was not written whole.
int WriteRunning(int ds, int header, int base, bool baseInDefine, int16_t running, double now) {
  int result = 1;
  {
    MEQuietNetCDF_c quiet;
    if (MEPutNumber<int16_t>(ds, header, "ModelRunning", NC_SHORT, running) < 0 ||
        MEPutNumber<double>(ds, header, "LastUpdateTime", NC_DOUBLE, now) < 0)
      result = -1;
  }
  if (result < 0) {
    DefineObject_c bracket(ds);
    result = (MEPutNumber<int16_t>(ds, header, "ModelRunning", NC_SHORT, running) < 0 ||
              MEPutNumber<double>(ds, header, "LastUpdateTime", NC_DOUBLE, now) < 0)
                 ? -1
                 : 1;
  }
  if (result < 0) return result;
  if (MEWriteInDefine(base, baseInDefine, [&] {
        return MEPutNumber<int16_t>(base, NC_GLOBAL, "ModelRunning", NC_SHORT, running);
      }) != MEWritten)
    return -1;
  if (baseInDefine) return 1;
  return MEFileFlush(base) < 0 ? -1 : 1;
}

} // namespace

// The running state changes in memory only once the files say so: a call
// that fails leaves it as it was, in memory and, as far as netCDF lets it be
// written back, in the files, and the next call writes it again.
int MEScheme::WriteRunningState(int16_t running) {
  MEDataSetLock_c lock(dataSet_);
  if (!lock.Held()) return -1;
  const double before = lastUpdateTime_;
  lastUpdateTime_ = MENow();
  if (WriteRunning(dataSetFileId_, headerId_, firstDataFileId_, defineState_, running, lastUpdateTime_) >=
          0 &&
      MEFileFlush(dataSetFileId_) >= 0)
    return 1;
  lastUpdateTime_ = before;
  {
    MEQuietNetCDF_c quiet;
    WriteRunning(dataSetFileId_, headerId_, firstDataFileId_, defineState_, modelRunning_, before);
  }
  return UnableToUpdate();
}

int MEScheme::BeginModelling() try {
  if (cutOff_) return RefuseCutOff();
  if (openMode_ != 1) return ErrorHandler("File Read Only", kSource, __LINE__, 44);
  if (modelRunning_ == 1) return 2;
  if (!IsFloating() && WriteRunningState(1) < 0) return -1;
  modelRunning_ = 1;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::EndModelling() try {
  if (cutOff_) return RefuseCutOff();
  if (openMode_ != 1) return ErrorHandler("File Read Only", kSource, __LINE__, 44);
  if (modelRunning_ == 0) return -1;
  if (!EndOpenFrame()) return -1;
  if (!IsFloating() && WriteRunningState(0) < 0) return -1;
  modelRunning_ = 0;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// ---------------------------------------------------------------------------
// Frames.

int MEScheme::StartFrameWrite(int n, int nx, int ny, int nz) try {
  if (cutOff_) return RefuseCutOff();
  // A step that fails fails the start: a frame started all the same would
  // stand on definitions, a run or an open frame the files do not have.
  if (defineState_ && EndDefine() < 0) return -1;
  if (!modelRunning_ && BeginModelling() < 0) return -1;
  // The open frame is ended first: "next" is the frame after it, not the
  // open frame itself, which would be written over.
  if (!EndOpenFrame()) return -1;
  if (n == -1) n = lastFrameWritten_ + 1;
  if (n < 0) n = 0;
  if (n > totalFrames_) n = totalFrames_;
  try {
    while (static_cast<int>(frameRecords_.size()) <= n) frameRecords_.push_back(nullptr);
    auto& record = frameRecords_[static_cast<std::size_t>(n)];
    if (!record) {
      record = std::make_unique<MEFrameInfo_c>();
      record->frame = n;
    }
  } catch (const std::bad_alloc&) {
    return ErrorHandler("Alloc Failed", 4, 34);
  }
  return n == totalFrames_ ? StartNextFrame(nx, ny, nz) : StartOldFrame(n);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::StartOldFrame(int n) try {
  if (n >= totalFrames_ || n < 0) return -1;
  const int file = filePerFrame_[static_cast<std::size_t>(n)];
  const int cx = xPoints_[static_cast<std::size_t>(n)];
  const int cy = numDims_ >= 2 ? yPoints_[static_cast<std::size_t>(n)] : 1;
  const int cz = numDims_ >= 3 ? zPoints_[static_cast<std::size_t>(n)] : 1;
  if (PointUpdate(n, cx, cy, cz) < 0 || FrameAlloc() < 0) {
    ErrorHandler("Unable to Start Next Frame", kSource, __LINE__, 24);
    return CleanupBadFrameInfo(2, n, totalFrames_, lastFrameWritten_, currentFileSize_);
  }
  // The frame written again may have more points than the frame the
  // buffers were made for.
  if (bufferedWrite_) {
    const int ready = ReadyBuffers(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy) *
                                   static_cast<std::size_t>(cz));
    if (ready == -2) ErrorHandler("Alloc Failed", kSource, __LINE__, 34);
    if (ready < 0) return CleanupBadFrameInfo(2, n, totalFrames_, lastFrameWritten_, currentFileSize_);
  }
  currentInternalFrame_ = internalPerFrame_[static_cast<std::size_t>(n)];
  currentWriteFrame_ = n;
  currentCount_[0] = cx;
  currentCount_[1] = cy;
  currentCount_[2] = cz;
  currentWriteFile_ = OpenFile(file);
  if (currentWriteFile_ < 0)
    return CleanupBadFrameInfo(2, n, totalFrames_, lastFrameWritten_, currentFileSize_);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::MESetTime(int fileId, int internalFrame, double time) try {
  const int varid = MEVariableID(fileId, "Time");
  if (varid < 0) return ErrorHandler("Read Failed", kSourceData, __LINE__, 2);
  const long index = internalFrame;
  if (MEWriteVariable1(fileId, varid, &index, &time) < 0)
    return ErrorHandler("Write Failed", kSourceData, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceData, __LINE__);
}

int MEScheme::EndCurrentFrame() try {
  if (cutOff_) return RefuseCutOff();
  lastUpdateTime_ = MENow();
  const int f = currentWriteFrame_;
  if (f < 0 || f > totalFrames_)
    return ErrorHandler(Format("Current Write Frame %d", f).c_str(), kSource, __LINE__, 10);
  // Another program changing the data set is waited for once more. The
  // lock's reason, in the data set's list, is the scheme's: its callers read
  // their own list, whose earlier entries stay.
  const int dataSetBefore = IsFloating() ? 0 : dataSet_->Is_Err();
  MEDataSetLock_c lock(IsFloating() ? nullptr : dataSet_);
  MEDataSetLock_c again(IsFloating() || lock.Held() ? nullptr : dataSet_);
  if (!IsFloating() && !lock.Held() && !again.Held()) return LockRefused(dataSetBefore);
  // The frame's own records come first: its data, its time, the header's
  // tables and counts, the update records and the base file's counts. A
  // step of those that fails leaves the frame open, and the next
  // EndCurrentFrame (or StartFrameWrite, EndModelling, the scheme's close)
  // takes every step again, none of which minds being taken twice. The
  // maxima and minima come after them, with the frame already ended: see
  // FoldEndedFrame.
  if (bufferedWrite_ && WriteBuffers() < 0) return -1;
  if (currentWriteFile_ < 0)
    return ErrorHandler(Format("Current Write Frame %d", f).c_str(), kSource, __LINE__, 10);
  // The time goes first: it makes the frame's record exist in the file, so
  // that a variable the frame did not write reads as its fill value.
  const int internal = internalPerFrame_[static_cast<std::size_t>(f)];
  if (MESetTime(currentWriteFile_, internal, timePerFrame_[static_cast<std::size_t>(f)]) < 0) return -1;
  if (MEFileFlush(currentWriteFile_) < 0) return ErrorHandler("Write Failed", kSource, __LINE__, 1);
  const int file = filePerFrame_[static_cast<std::size_t>(f)];
  // The variables' "written" marks go with the frame's update times.
  bool recorded = false;
  if (!IsFloating()) {
    const int ds = dataSetFileId_;
    const long index = f;
    const long fileIndex = file;
    const int32_t fileNumber = file;
    if (internal < 0 || internal > kMaxHeaderRecord)
      return ErrorHandler(
          Format("Frame %d: record %d does not fit the data set's header", f, internal).c_str(), kSource,
          __LINE__, 32);
    const int16_t internal16 = static_cast<int16_t>(internal);
    const int16_t path =
        file < static_cast<int>(pathPerFile_.size()) ? pathPerFile_[static_cast<std::size_t>(file)] : 0;
    bool failed =
        MEWriteVariable1(ds, timeStampId_, &index, &timePerFrame_[static_cast<std::size_t>(f)]) < 0 ||
        MEWriteVariable1(ds, fileNoId_, &index, &fileNumber) < 0 ||
        MEWriteVariable1(ds, internalFrameNoId_, &index, &internal16) < 0 ||
        MEWriteVariable1(ds, pathidListId_, &fileIndex, &path) < 0;
    const std::vector<int>* tables[3] = {&xPoints_, &yPoints_, &zPoints_};
    for (int a = 0; a < numDims_ && a < 3 && !failed; ++a) {
      const int32_t count = (*tables[a])[static_cast<std::size_t>(f)];
      failed = MEWriteVariable1(ds, numPointsId_[a], &index, &count) < 0;
    }
    if (failed || MEPutNumber<int32_t>(ds, headerId_, "TotalFrames", NC_INT, totalFrames_) < 0 ||
        MEPutNumber<int32_t>(ds, headerId_, "LastFrameWritten", NC_INT, f) < 0 ||
        MEPutNumber<double>(ds, headerId_, "LastUpdateTime", NC_DOUBLE, lastUpdateTime_) < 0)
      return UnableToUpdate();
    MEFrameInfo_c* record = frameRecords_[static_cast<std::size_t>(f)].get();
    recorded = updateRecordId_ >= 0 && record;
    if (recorded) {
      const int width = dataSet_->GetMaxVariables() + 1;
      if (record->MakeRoom(width - 1) < 0)
        return ErrorHandler("Unable to Alloc Memory", kSource, __LINE__, 34);
      auto written = [&](std::size_t i) {
        const MEVar_c* v = vars_[i].get();
        return v && !v->Is(MEClassVector) && (v->frameFlags & kWrittenFlag);
      };
      bool any = false;
      for (std::size_t i = 0; i < vars_.size() && static_cast<int>(i) < width; ++i) any = any || written(i);
      if (any) {
        // The row keeps the times of the variables this frame did not
        // write: a frame written again may have had them from another run.
        const long start[2] = {f, 0};
        const long count[2] = {1, width};
        if (MEGetValues(ds, updateRecordId_, start, count, record->updateTimes.data()) < 0)
          return ErrorHandler(MEReadFailureText("Read Failed"), kSource, __LINE__, 1);
        for (std::size_t i = 0; i < vars_.size() && static_cast<int>(i) < width; ++i)
          if (written(i)) record->updateTimes[i] = lastUpdateTime_;
        if (MEWriteVariable(ds, updateRecordId_, start, count, record->updateTimes.data()) < 0)
          return ErrorHandler("Write Failed", kSource, __LINE__, 44);
      }
    }
    if (MEFileFlush(ds) < 0) return UnableToUpdate();
    if (DecrementRecLock() < 0) return -1;
  }
  {
    MEQuietNetCDF_c quiet;
    // The frame count goes last: a reader takes it as the number of
    // complete frames.
    if (MEPutNumber<int32_t>(firstDataFileId_, NC_GLOBAL, "FramesAvailable", NC_INT, totalFrames_) < 0 ||
        MEPutNumber<int16_t>(firstDataFileId_, NC_GLOBAL, "TotalFiles", NC_SHORT, totalFiles_) < 0 ||
        MEPutNumber<double>(firstDataFileId_, NC_GLOBAL, "LastUpdateTime", NC_DOUBLE, lastUpdateTime_) < 0)
      return UnableToUpdate();
  }
  if (MEFileFlush(firstDataFileId_) < 0) return UnableToUpdate();
  if (EndFrame() < 0) return -1;
  lastFrameWritten_ = f;
  currentWriteFrame_ = -1;
  // The fold takes a static scalar in again only when this frame wrote it.
  const int folded = FoldEndedFrame(f);
  if (recorded) {
    const std::size_t width = static_cast<std::size_t>(dataSet_->GetMaxVariables()) + 1;
    for (std::size_t i = 0; i < vars_.size() && i < width; ++i)
      if (vars_[i] && !vars_[i]->Is(MEClassVector)) vars_[i]->frameFlags = 0;
  }
  return folded;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// Folds an ended frame into the scheme's maxima and minima. A failure here
// returns -1 with its entry, but the frame stays ended: its records are on
// disk, and a failure no retry can mend (an X count the ranges cannot take,
// a vector without its components) must not hold the scheme's frames open.
// Folding a frame in twice changes nothing, so a model program may fold it
// in later with DoMaxMins(f, f).
int MEScheme::FoldEndedFrame(int f) try {
  if (maxMinState_ == 0) maxMinState_ = 4;
  if (maxMinState_ != 4) return 1;
  // A file that could not be made at an earlier frame's end is made now,
  // and takes in the frames ended since.
  int first = f;
  if (maxMinFileId_ < 0) {
    if (MakeMaxMinFile() < 0) return -1;
    first = 0;
  }
  // Ranges that miss the frame would hide its values from the viewer.
  const int folded = DoMaxMins(first, f);
  if (MEFileFlush(maxMinFileId_) < 0) return ErrorHandler("Write Failed (MaxMin)", kSourceData, __LINE__, 2);
  return folded;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// A frame whose only failure is its fold counts as ended: the call that
// ended it goes on with its own work, and the fold's entry stays in the list.
bool MEScheme::EndOpenFrame() {
  if (currentWriteFrame_ >= 0) EndCurrentFrame();
  return currentWriteFrame_ < 0;
}

int MEScheme::ReSetTimeStamp(int n, double t) try {
  if (cutOff_) return RefuseCutOff();
  if (totalFrames_ < 1) return ErrorHandler("TotalFrames < 1", kSource, __LINE__, 13);
  if (n < 0) {
    ErrorHandler(Format("Frame %d invalid, using 0", n).c_str(), kSource, __LINE__, 3);
    n = 0;
  } else if (n >= totalFrames_) {
    ErrorHandler(Format("Frame %d invalid, using %d", n, totalFrames_ - 1).c_str(), kSource, __LINE__, 3);
    n = totalFrames_ - 1;
  }
  const std::size_t at = static_cast<std::size_t>(n);
  // Said of a time the frame takes: at once for the open frame, once the
  // lock is held for an ended one.
  auto warnOrder = [&] {
    if (n > 0 && t <= timePerFrame_[at - 1])
      ErrorHandler("TimeStamps must increase to display in riri3Z", kSource, __LINE__, 44);
  };
  if (n == currentWriteFrame_) {
    timePerFrame_[at] = t;
    warnOrder();
    return 1;
  }
  const int file = filePerFrame_[static_cast<std::size_t>(n)];
  if (file < 0) return ErrorHandler(Format("Frame %d", n).c_str(), kSource, __LINE__, 10);
  const int id = OpenFile(file);
  if (id < 0) return ErrorHandler(Format("Frame %d", n).c_str(), kSource, __LINE__, 10);
  // Another program changing the data set keeps the time out of both files,
  // and out of memory too: an ended frame's time in memory is the one its
  // data file holds.
  const int dataSetBefore = IsFloating() ? 0 : dataSet_->Is_Err();
  MEDataSetLock_c lock(IsFloating() ? nullptr : dataSet_);
  if (!IsFloating() && !lock.Held()) return LockRefused(dataSetBefore);
  warnOrder();
  if (MESetTime(id, internalPerFrame_[at], t) < 0) return -1;
  timePerFrame_[at] = t;
  MEFileFlush(id);
  if (!IsFloating()) {
    const long index = n;
    if (MEWriteVariable1(dataSetFileId_, timeStampId_, &index, &t) < 0)
      return ErrorHandler("Unable to Reset TimeStamp", kSource, __LINE__, 1);
    MEFileFlush(dataSetFileId_);
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetXYZLocations(int fx, int lx, int fy, int ly, int fz, int lz, const float* x, const float* y,
                              const float* z) try {
  if (cutOff_) return RefuseCutOff();
  int frame = 0;
  int file = firstDataFileId_;
  if (locationFlags_ & 1) {
    frame = currentWriteFrame_;
    if (frame < 0 || frame >= totalFrames_)
      return ErrorHandler(Format("CurrentWriteFrame (%d)", frame).c_str(), kSource, __LINE__, 7);
    file = currentWriteFile_;
  }
  if (file < 0)
    return ErrorHandler(Format("Frame %d has a bad netCDF fileid", frame).c_str(), kSource, __LINE__, 10);
  if (locationVar_[0] < 0 || locationVar_[1] < 0 || locationVar_[2] < 0)
    return ErrorHandler("Locations not defined for this scheme", kSource, __LINE__, 30);
  const float* arrays[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    if (arrays[a] && SCWrite(file, locationVar_[a], frame, fx, lx, fy, ly, fz, lz, arrays[a]) < 0) return -1;
  }
  locationsWritten_ = 1;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetXYZLocations(int fx, int lx, int fy, int ly, int fz, int lz, const float* xyz) try {
  const int frame = (locationFlags_ & 1) ? currentWriteFrame_ : 0;
  if ((locationFlags_ & 1) && (frame < 0 || frame >= totalFrames_))
    return ErrorHandler(Format("CurrentWriteFrame (%d)", frame).c_str(), kSource, __LINE__, 7);
  if (locationVar_[0] < 0 || locationVar_[1] < 0 || locationVar_[2] < 0)
    return ErrorHandler("Locations weren't configured", kSource, __LINE__, 44);
  const int counts[3] = {currentCount_[0], currentCount_[1], currentCount_[2]};
  int first[3] = {fx, fy, fz};
  int last[3] = {lx, ly, lz};
  for (int a = 0; a < 3; ++a) {
    if (a >= numDims_)
      first[a] = last[a] = 0;
    else if (last[a] == MELastIndex)
      last[a] = counts[a] - 1;
  }
  // A box of more values than any buffer holds is refused whole (its byte
  // count shows as the largest there is), never cut to a smaller count.
  std::size_t n = 0;
  std::size_t bytes = SIZE_MAX;
  const bool fits = MEBoxValues(first, last, 3, n) && MEBufferBytes(n, sizeof(float), 0, bytes);
  if (!xyz) return ErrorHandler(MEMessageText[28], kSource, __LINE__, 28);
  float* buffers[3];
  for (int a = 0; a < 3; ++a) {
    buffers[a] = fits ? static_cast<float*>(work_[a].Allocate(bytes)) : nullptr;
    if (!buffers[a])
      return ErrorHandler(Format("Alloc Failed (nbytes %zu)", bytes).c_str(), kSource, __LINE__, 44);
  }
  // The triplets come in the order of the point arrays themselves (X
  // fastest, then Y, then Z), so that they read back at their own points.
  for (std::size_t p = 0; p < n; ++p)
    for (int a = 0; a < 3; ++a) buffers[a][p] = xyz[3 * p + a];
  return SetXYZLocations(first[0], last[0], first[1], last[1], first[2], last[2], buffers[0], buffers[1],
                         buffers[2]);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SetXYZLocation(int i, int j, int k, float x, float y, float z) try {
  return SetXYZLocations(i, i, j, j, k, k, &x, &y, &z);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SCWrite(int fileId, int varIndex, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
                      const float* data) try {
  if (cutOff_) return RefuseCutOff();
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size()) ||
      !vars_[static_cast<std::size_t>(varIndex)])
    return ErrorHandler(Format("Invalid VarID %d : %s", varIndex, MEBadEntryText()).c_str(), kSourceData,
                        __LINE__, 44);
  MEVar_c* v = vars_[static_cast<std::size_t>(varIndex)].get();
  if (v->Is(MEClassVector)) return ErrorHandler("Unable to write Vectors", kSourceData, __LINE__, 44);
  if (defineState_) EndDefine();
  if (fileId < 0) {
    fileId = currentWriteFile_;
    frame = currentWriteFrame_;
  }
  if (totalFrames_ >= 1 && v->IsTimeVar() && !IsWriteFrameValid(frame))
    return ErrorHandler(
        Format("Must StartFrame before writing non-static data (Var: %s)", v->name.c_str()).c_str(),
        kSourceData, __LINE__, 44);
  if (frame < 0) frame = 0;
  long start[MEMaxVarDims] = {0};
  long count[MEMaxVarDims] = {0};
  v->ConfigureWrite(frame, fx, lx, fy, ly, fz, lz, 0, -1, start, count);
  if (!data && MEBoxMovesValues(count, v->numDims))
    return ErrorHandler(MEMessageText[28], kSourceData, __LINE__, 28);
  if (bufferedWrite_ && v->GetBufferSize() > 0) {
    // The buffer holds one frame: only the point axes are checked.
    for (int i = 0; i < v->numDims; ++i) {
      if (v->dimIds[i] == dims_.frameDim) continue;
      const long length = dims_.GetLength(v->dimIds[i], frame);
      if (start[i] < 0 || count[i] < 1 || start[i] + count[i] > length)
        return ErrorHandler(Format("From: %ld To:%ld Out of Range for Dim: %s", start[i],
                                   start[i] + count[i] - 1, dims_.GetName(v->dimIds[i]).c_str())
                                .c_str(),
                            "scheme2", 935, 44);
    }
    if (v->BufferData(frame, start, count, data) < 0)
      return ErrorHandler("Write Failed", kSourceData, __LINE__, 1);
    v->frameFlags |= kWrittenFlag;
    return 1;
  }
  if (MEWriteVariable(fileId, v->ncVarId, start, count, data) < 0) {
    if (MECurrentNcError() == 8 && CheckBounds(frame, v, start, count) < 0) return -1;
    return ErrorHandler("Write Failed", kSourceData, __LINE__, 1);
  }
  v->frameFlags |= kWrittenFlag;
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceData, __LINE__);
}

int MEScheme::WriteScalarArray(const char* name, int fx, int lx, int fy, int ly, int fz, int lz,
                               const float* data) try {
  const int index = GetVarID(name, MEClassScalar);
  if (index < 0) return -1;
  return WriteScalarArray(index, fx, lx, fy, ly, fz, lz, data);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::WriteScalarArray(int varIndex, int fx, int lx, int fy, int ly, int fz, int lz,
                               const float* data) try {
  return SCWrite(-1, varIndex, currentWriteFrame_, fx, lx, fy, ly, fz, lz, data);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::WriteScalarPoint(int varIndex, int i, int j, int k, float value) try {
  return WriteScalarArray(varIndex, i, i, j, j, k, k, &value);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::WriteVarArray(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4,
                            const void* data) try {
  const int index = GetVarID(name, -1);
  if (index < 0) return -1;
  return WriteVarArray(index, fx, lx, fy, ly, fz, lz, f4, l4, data);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::WriteVarArray(int varIndex, int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4,
                            const void* data) try {
  return MEWriteVar(-1, varIndex, currentWriteFrame_, fx, lx, fy, ly, fz, lz, f4, l4, data);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::WriteVarPoint(int varIndex, int i, int j, int k, int n, const void* data) try {
  return WriteVarArray(varIndex, i, i, j, j, k, k, 0, n - 1, data);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::MEWriteVar(int fileId, int varIndex, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
                         int f4, int l4, const void* data, std::size_t bytes) try {
  if (cutOff_) return RefuseCutOff();
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size()) ||
      !vars_[static_cast<std::size_t>(varIndex)])
    return ErrorHandler(Format("Invalid VarID %d : %s", varIndex, MEBadEntryText()).c_str(), "scheme2", 951,
                        44);
  MEVar_c* v = vars_[static_cast<std::size_t>(varIndex)].get();
  if (fileId < 0) {
    // With no frame open the write goes to the first record of the base file.
    fileId = currentWriteFile_ >= 0 ? currentWriteFile_ : firstDataFileId_;
    frame = currentWriteFrame_ < 0 ? 0 : currentWriteFrame_;
  }
  if (v->Is(MEClassVector) && totalFrames_ > 0)
    return ErrorHandler("Unable to Write a Vector", "scheme2", 961, 7);
  if (frame != 0 && v->IsTimeVar() && !IsWriteFrameValid(frame))
    return ErrorHandler(
        Format("Must StartFrame before writing non-static data (Var: %s)", v->name.c_str()).c_str(),
        "scheme2", 965, 44);
  if (frame < 0) frame = 0;
  long start[MEMaxVarDims] = {0};
  long count[MEMaxVarDims] = {0};
  v->ConfigureWrite(frame, fx, lx, fy, ly, fz, lz, f4, l4, start, count);
  if (!data && MEBoxMovesValues(count, v->numDims))
    return ErrorHandler(MEMessageText[28], "scheme2", __LINE__, 28);
  const std::size_t needed = BoxBytes(*v, count);
  if (needed > bytes)
    return ErrorHandler(
        Format("Var: %s needs %zu bytes of values, %zu given", v->name.c_str(), needed, bytes).c_str(),
        "scheme2", __LINE__, 28);
  if (MEWriteVariable(fileId, v->ncVarId, start, count, data) < 0) {
    if (MECurrentNcError() == 8 && CheckBounds(frame, v, start, count) < 0) return -1;
    return ErrorHandler("Write Failed", "scheme2", 986, 1);
  }
  v->frameFlags |= kWrittenFlag;
  return 1;
} catch (...) {
  return MERefuse(*this, "scheme2", __LINE__);
}

// ---------------------------------------------------------------------------
// File size limits and file splitting.

int MEScheme::SetMaxFileSize(float kilobytes) {
  maxFileSize_ = kilobytes;
  return 1;
}

float MEScheme::CalculateDataSize(int wholeFile, long points, int) {
  double size = 0.0;
  for (auto& v : vars_) {
    if (!v) continue;
    if (!wholeFile && !v->IsTimeVar()) continue;
    const long values = (v->Is(MEClassVector) || !v->Is(MEClassPoint)) ? 1 : points;
    size += static_cast<double>(values) * static_cast<double>(TypeSize(static_cast<nc_type>(v->ncType)));
  }
  if (wholeFile) {
    const int n = static_cast<int>(vars_.size());
    const int nameLength = dataSet_ ? dataSet_->GetMaxEntryLength() : 64;
    size += 128.0 * n + (n + 1.0) * nameLength + 1152.0;
  }
  return static_cast<float>(size);
}

int MEScheme::CheckFileSize(float x) try {
  if (x > maxFileSize_) {
    ErrorHandler(Format("new frame: %.1f Kb", x).c_str(), kSourceSplit, __LINE__, 37);
    return 0;
  }
  return (currentFileSize_ + x <= maxFileSize_) ? 1 : 0;
} catch (...) {
  // Taken as no room, so that the caller starts a new file.
  MERefuse(*this, kSourceSplit, __LINE__);
  return 0;
}

int MEScheme::UpdateFileSize(int fileNumber, float x) try {
  if (maxFileSize_ < 0) return 1;
  if (currentFileSize_ >= 0) {
    currentFileSize_ += x;
    return 1;
  }
  int first = -1;
  int frames = 0;
  for (int f = 0; f < totalFrames_ && f < static_cast<int>(filePerFrame_.size()); ++f) {
    if (filePerFrame_[static_cast<std::size_t>(f)] != fileNumber) continue;
    if (first < 0) first = f;
    ++frames;
  }
  if (first < 0) return -1;
  long n = xPoints_[static_cast<std::size_t>(first)];
  if (numDims_ >= 2) n *= yPoints_[static_cast<std::size_t>(first)];
  if (numDims_ >= 3) n *= zPoints_[static_cast<std::size_t>(first)];
  // The new file holds its definitions once and each of its frames once;
  // the frame just placed is part of that count, not added on top.
  currentFileSize_ =
      (CalculateDataSize(1, n) + CalculateDataSize(0, n) * static_cast<float>(frames - 1)) / 1024.0f;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::CheckPathSize(int path, float x) {
  float used = dataSet_->GetPathSizeUsed(path);
  if (used < 0) used = 0.0f;
  return (used + x <= dataSet_->GetMaxPathSize(path)) ? 1 : 0;
}

int MEScheme::UpdatePathSize(int path, float x) try {
  if (dataSet_->GetMaxPathSize(path) == -1.0f) return -1;
  // The data set's reason is the scheme's: its callers read their own list.
  const int from = dataSet_->Is_Err();
  return dataSet_->UpdatePathSizeUsed(path, x) < 0 ? CarryDataSetEntry(from) : 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

// A path index that names no path takes path 0 (result 1), but only when
// path 0 has the room, as every other path must: the scheme's creation asks
// with no path at all, and must be able to learn that no path has room for
// its new file. Taking path 0 unseen would let it make a file where the disk
// is full.
int MEScheme::FindFreeSpace(int path, double bytes, int* pathOut, std::string* directory) try {
  const int paths = dataSet_ ? dataSet_->GetNumPaths() : 0;
  int result = 2;
  if (path < 0 || path >= paths) {
    path = 0;
    result = 1;
  }
  for (int step = 0; step < paths; ++step) {
    const int candidate = (path + step) % paths;
    const char* dir = dataSet_->GetPath(candidate);
    if (!dir) continue;
    // The free space of the path's drive: that of the file system holding
    // the path's directory.
    const double free = GetDriveNumber(dir) < 0 ? -1.0 : MEFreeBytes(dir);
    if (free < 0) {
      ErrorHandler("Some Paths are invalid", kSource, __LINE__, 22);
      return 0;
    }
    if (free >= bytes) {
      if (pathOut) *pathOut = candidate;
      if (directory) *directory = dir;
      return candidate == path ? result : 1;
    }
  }
  ErrorHandler("Paths Full- AddPath(char*) as necessary", kSource, __LINE__, 22);
  return 0;
} catch (...) {
  // No path is chosen: the callers test for 0.
  MERefuse(*this, kSource, __LINE__);
  return 0;
}

int MEScheme::GetDriveNumber(const char* path) try {
  if (!path || !*path) return GetCurrentDrive();
  if (path[1] == ':') {
    const int letter = std::toupper(static_cast<unsigned char>(path[0]));
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : -1;
  }
  return MEFileSystemNumber(path);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetCurrentDrive() try { return MEFileSystemNumber(""); } catch (...) {
  return MERefuse(*this, kSourceSplit, __LINE__);
}

int MEScheme::CheckFileBreaks(float frameBytes, float fileBytes, int previousFile, int, int* newFile,
                              int* path) try {
  const int start = previousFile < static_cast<int>(pathPerFile_.size())
                        ? pathPerFile_[static_cast<std::size_t>(previousFile)]
                        : 0;
  int needNew = CheckFileSize(frameBytes / 1024.0f) ? 0 : 1;
  const float size = needNew ? fileBytes : frameBytes;
  const int paths = dataSet_->GetNumPaths();
  int chosen = -1;
  for (int p = start; p < paths && chosen < 0; ++p)
    if (CheckPathSize(p, size / 1024.0f)) chosen = p;
  for (int p = start - 1; p >= 0 && chosen < 0; --p)
    if (CheckPathSize(p, size / 1024.0f)) chosen = p;
  if (chosen < 0) {
    ErrorHandler("Path maximums reached, restarting with path 0", kSourceSplit, __LINE__, 39);
    chosen = 0;
  }
  int final = chosen;
  if (FindFreeSpace(chosen, size, &final, nullptr) == 0) return -1;
  if (final != start) needNew = 1;
  *newFile = needNew;
  *path = final;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::CleanupBadFrameInfo(int level, int frame, int totalFrames, int lastFrameWritten,
                                  float fileSize) try {
  totalFrames_ = totalFrames;
  lastFrameWritten_ = lastFrameWritten;
  currentFileSize_ = fileSize;
  if (level == 3) {
    if (frame >= 0 && frame < static_cast<int>(filePerFrame_.size())) {
      const int file = filePerFrame_[static_cast<std::size_t>(frame)];
      // A file started for this frame alone goes again.
      if (file == totalFiles_ - 1 && file > 0) {
        bool others = false;
        for (int f = 0; f < frame; ++f) others = others || filePerFrame_[static_cast<std::size_t>(f)] == file;
        if (!others) {
          --totalFiles_;
          if (static_cast<int>(pathPerFile_.size()) > totalFiles_)
            pathPerFile_.resize(static_cast<std::size_t>(totalFiles_));
          if (static_cast<int>(fileIdPerFile_.size()) > totalFiles_) {
            const int id = fileIdPerFile_.back();
            if (id >= 0) MECloseFile(id);
            fileIdPerFile_.resize(static_cast<std::size_t>(totalFiles_));
          }
          // The header counts the files as well: a count beyond its path
          // table would keep readers from the frames written before.
          if (!IsFloating()) {
            MEQuietNetCDF_c quiet;
            MEPutNumber<int16_t>(dataSetFileId_, headerId_, "TotalFiles", NC_SHORT, totalFiles_);
          }
        }
      }
      filePerFrame_.resize(static_cast<std::size_t>(frame));
      if (static_cast<int>(internalPerFrame_.size()) > frame)
        internalPerFrame_.resize(static_cast<std::size_t>(frame));
    }
    const int before = lastFrameWritten_ < 0 ? 0 : lastFrameWritten_;
    if (before < static_cast<int>(xPoints_.size()))
      currentCount_[0] = xPoints_[static_cast<std::size_t>(before)];
  }
  if (level >= 2) currentWriteFrame_ = -1;
  return -1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::StartNextFrame(int nx, int ny, int nz) {
  if (openMode_ != 1) return ErrorHandler("File was opened Read Only.", kSourceSplit, __LINE__, 44);
  const int keptFrames = totalFrames_;
  const int keptLast = lastFrameWritten_;
  const float keptSize = currentFileSize_;
  ++totalFrames_;
  // A new frame goes after the last one, which it follows in its file, also
  // when the frame written last was an earlier one written again.
  const int k = keptFrames;
  const int r = k > 0 ? k - 1 : 0;
  auto undo = [&](int level) { return CleanupBadFrameInfo(level, k, keptFrames, keptLast, keptSize); };
  // The cleanup that a refusal on the way needs: 3 once the frame's file
  // was chosen.
  int level = 1;
  try {
    while (static_cast<int>(filePerFrame_.size()) <= k) filePerFrame_.push_back(-1);
    while (static_cast<int>(internalPerFrame_.size()) <= k) internalPerFrame_.push_back(-1);
    while (static_cast<int>(timePerFrame_.size()) <= k) timePerFrame_.push_back(-1.0);
    if (k == 0) filePerFrame_[0] = 0;
    const int pf =
        filePerFrame_[static_cast<std::size_t>(r)] < 0 ? 0 : filePerFrame_[static_cast<std::size_t>(r)];
    bool forced = false;
    const int rx = xPoints_[static_cast<std::size_t>(r)];
    if (nx <= 0) nx = rx;
    if (nx != rx) {
      if (k == 0) {
        ErrorHandler("Dimensions of first frame are set in CreateScheme", kSourceSplit, __LINE__, 38);
        return undo(1);
      }
      if (!(locationFlags_ & 1)) {
        ErrorHandler("Num Points may not change, loc config is ME_NON_TIME_VAR (static)", kSourceSplit,
                     __LINE__, 38);
        return undo(1);
      }
      forced = true;
    }
    if (numDims_ >= 2) {
      const int ry = yPoints_[static_cast<std::size_t>(r)];
      if (ny > 0 && ny != ry) {
        ErrorHandler("Num Y Points may not change", kSourceSplit, __LINE__, 38);
        return undo(1);
      }
      ny = ry;
    } else {
      ny = 1;
    }
    if (numDims_ >= 3) {
      const int rz = zPoints_[static_cast<std::size_t>(r)];
      if (nz > 0 && nz != rz) {
        ErrorHandler("Num Z Points may not change", kSourceSplit, __LINE__, 38);
        return undo(1);
      }
      nz = rz;
    } else {
      nz = 1;
    }
    const long n = static_cast<long>(nx) * ny * nz;
    const float fb = CalculateDataSize(0, n);
    const float wb = CalculateDataSize(1, n);
    if (PointUpdate(k, nx, ny, nz) < 0 || FrameAlloc() < 0) {
      ErrorHandler("Unable to Start Next Frame", kSourceSplit, __LINE__, 24);
      return undo(1);
    }
    int newFile = 0;
    int path = pf < static_cast<int>(pathPerFile_.size()) ? pathPerFile_[static_cast<std::size_t>(pf)] : 0;
    if (k > 0 && CheckFileBreaks(fb, wb, pf, k, &newFile, &path) < 0) return undo(1);
    if (forced) newFile = 1;
    if (!dataSet_->GetPath(path)) return undo(1);
    if (bufferedWrite_) {
      const int ready = ReadyBuffers(static_cast<std::size_t>(n));
      if (ready == -2)
        ErrorHandler(Format("Alloc Failed (%ld bytes)", n * 4).c_str(), kSourceSplit, __LINE__, 34);
      if (ready < 0) return undo(1);
    }
    float size;
    level = 3;
    if (!newFile) {
      size = k == 0 ? wb : fb;
      filePerFrame_[static_cast<std::size_t>(k)] = pf;
      const int record = k == 0 ? 0 : internalPerFrame_[static_cast<std::size_t>(r)] + 1;
      if (!IsFloating() && record > kMaxHeaderRecord) {
        ErrorHandler(
            Format("Frame %d would be record %d of its data file; the data set's header holds at most %d", k,
                   record, kMaxHeaderRecord)
                .c_str(),
            kSourceSplit, __LINE__, 32);
        return undo(1);
      }
      internalPerFrame_[static_cast<std::size_t>(k)] = record;
    } else {
      size = wb;
      if (NewFile(k, path, nx, ny, nz) < 0) return undo(3);
      currentFileSize_ = -1.0f;
    }
    if (UpdateFileSize(filePerFrame_[static_cast<std::size_t>(k)], size / 1024.0f) < 0 ||
        UpdatePathSize(path, size / 1024.0f) < 0)
      return undo(3);
    currentInternalFrame_ = internalPerFrame_[static_cast<std::size_t>(k)];
    currentWriteFrame_ = k;
    currentCount_[0] = nx;
    currentCount_[1] = ny;
    currentCount_[2] = nz;
    currentWriteFile_ = OpenFile(filePerFrame_[static_cast<std::size_t>(k)]);
    if (currentWriteFile_ < 0) return undo(3);
    return 1;
  } catch (...) {
    MERefuse(*this, kSourceSplit, __LINE__);
    return undo(level);
  }
}

int MEScheme::NewFile(int k, int path, int nx, int ny, int nz) try {
  if (k == 0 && totalFrames_ == 0)
    return ErrorHandler("New File May Not Be Created at Frame 0", kSourceSplit, __LINE__, 7);
  if (k > totalFrames_)
    return ErrorHandler("DeDOR V5 does not support frames out of sequence", kSourceSplit, __LINE__, 44);
  if (k > kMaxNewFileFrame)
    return ErrorHandler(Format("Frame: %d > Max Frames (%d)", k, kMaxNewFileFrame).c_str(), kSourceSplit,
                        __LINE__, 11);
  const int number = totalFiles_;
  const char* dir = dataSet_->GetPath(path);
  if (!dir) return -1;
  std::string name;
  FormatDataFileName(name, number);
  // The new file lies in the chosen path's directory, where readers look.
  const std::string full = std::string(dir) + name;
  // The file tables get their room before the file is made: once it is
  // there, nothing that can fail for want of memory is left to do.
  const std::size_t keptPaths = pathPerFile_.size();
  const std::size_t keptIds = fileIdPerFile_.size();
  while (static_cast<int>(pathPerFile_.size()) <= number) pathPerFile_.push_back(-1);
  while (static_cast<int>(fileIdPerFile_.size()) <= number) fileIdPerFile_.push_back(-1);
  ++totalFiles_;
  const int id = PrepNewFile(full, number, nx, ny, nz);
  if (id < 0) {
    --totalFiles_;
    if (pathPerFile_.size() > keptPaths) pathPerFile_.resize(keptPaths);
    if (fileIdPerFile_.size() > keptIds) fileIdPerFile_.resize(keptIds);
    return -1;
  }
  filePerFrame_[static_cast<std::size_t>(k)] = number;
  pathPerFile_[static_cast<std::size_t>(number)] = static_cast<int16_t>(path);
  fileIdPerFile_[static_cast<std::size_t>(number)] = id;
  if (!IsFloating()) {
    // The header names the new file's path before it counts the file: a
    // count beyond the path table would keep readers from every frame, and
    // the frame's end, which writes the path again, may never come.
    const long at = number;
    const int16_t path16 = static_cast<int16_t>(path);
    if (MEWriteVariable1(dataSetFileId_, pathidListId_, &at, &path16) < 0 ||
        MEPutNumber<int16_t>(dataSetFileId_, headerId_, "TotalFiles", NC_SHORT, totalFiles_) < 0)
      return ErrorHandler("New Data File Write Failure", kSourceSplit, __LINE__, 1);
  }
  internalPerFrame_[static_cast<std::size_t>(k)] = 0;
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceSplit, __LINE__);
}

int MEScheme::PrepNewFile(const std::string& fullPath, int, int nx, int ny, int nz) try {
  MEDataSetLock_c lock(dataSet_);
  if (!lock.Held()) return -1;
  if (openMode_ != 1) return WriteModeError(kSourceSplit, __LINE__);
  const int out = MECreateFile(fullPath.c_str(), MEModeClobber);
  if (out < 0) return ErrorHandler("Unable to Build New DataFile", kSourceSplit, __LINE__, 21);
  const int in = firstDataFileId_;
  // The new file is closed on every way out, a refused allocation's too.
  MEFileCloser_c closer(out);
  auto fail = [&](const char* message, int code) {
    closer.Close();
    return ErrorHandler(message, kSourceSplit, __LINE__, code);
  };
  int ndims = 0, nvars = 0, natts = 0, unlimited = -1;
  if (MEFileInq(in, &ndims, &nvars, &natts, &unlimited) < 0) return fail("Unable to Read TOC", 2);
  std::vector<long> baseLengths;
  for (int d = 0; d < ndims; ++d) {
    char name[NC_MAX_NAME + 1] = {0};
    long length = 0;
    if (MEDimensionInq(in, d, name, &length) < 0) return fail("Unable to Read TOC", 2);
    baseLengths.push_back(length);
    if (d == 0)
      length = NC_UNLIMITED;
    else if (d == dims_.xDim && nx > 0)
      length = nx;
    else if (d == dims_.yDim && ny > 0 && numDims_ >= 2)
      length = ny;
    else if (d == dims_.zDim && nz > 0 && numDims_ >= 3)
      length = nz;
    if (MEDimensionDefine(out, name, length) < 0) return fail("Unable to Build New DataFile", 1);
  }
  std::vector<int> staticVars;
  for (int v = 0; v < nvars; ++v) {
    char name[NC_MAX_NAME + 1] = {0};
    nc_type type = NC_NAT;
    int nd = 0, nat = 0;
    int dims[NC_MAX_VAR_DIMS];
    if (MEVariableInq(in, v, name, &type, &nd, dims, NC_MAX_VAR_DIMS, &nat) < 0)
      return fail("Unable to Build New DataFile", 2);
    const int outVar = MEVariableDefine(out, name, type, nd, dims);
    if (outVar < 0) return fail("Unable to Build New DataFile", 1);
    for (int a = 0; a < nat; ++a) {
      char att[NC_MAX_NAME + 1] = {0};
      if (MEAttributeName(in, v, a, att) < 0 || MEAttributeCopy(in, v, att, out, outVar) < 0)
        return fail("Unable to Build New DataFile", 2);
    }
    if (nd == 0 || dims[0] != unlimited) staticVars.push_back(v);
  }
  for (int a = 0; a < natts; ++a) {
    char att[NC_MAX_NAME + 1] = {0};
    if (MEAttributeName(in, NC_GLOBAL, a, att) < 0 || MEAttributeCopy(in, NC_GLOBAL, att, out, NC_GLOBAL) < 0)
      return fail("Unable to Build New DataFile", 2);
  }
  if (MEDefineToggle(0, out) < 0) return fail("Unable to Build New DataFile", 1);
  for (int v : staticVars) {
    nc_type type = NC_NAT;
    int nd = 0;
    int dims[NC_MAX_VAR_DIMS];
    MEVariableInq(in, v, nullptr, &type, &nd, dims, NC_MAX_VAR_DIMS, nullptr);
    std::vector<long> start(static_cast<std::size_t>(nd), 0);
    std::vector<long> count(static_cast<std::size_t>(nd), 0);
    std::size_t values = 1;
    for (int i = 0; i < nd; ++i) {
      count[static_cast<std::size_t>(i)] = baseLengths[static_cast<std::size_t>(dims[i])];
      values *= static_cast<std::size_t>(count[static_cast<std::size_t>(i)]);
    }
    if (values == 0) continue;
    std::vector<unsigned char> buffer;
    std::size_t bytes = 0;
    try {
      if (!MEBufferBytes(values, 8, 0, bytes)) throw std::bad_alloc();
      buffer.resize(bytes);
    } catch (...) {
      closer.Close();
      char text[64];
      std::snprintf(text, sizeof text, "Alloc Failed (nbytes %zu)", bytes ? bytes : values);
      return ErrorHandler(text, 4, 34);
    }
    if (MEGetVariable(in, v, start.data(), count.data(), buffer.data()) < 0)
      return fail("Unable to Prepare New DataFile", 2);
    if (MEWriteVariable(out, v, start.data(), count.data(), buffer.data()) < 0)
      return fail("Unable to Build New DataFile", 2);
  }
  closer.Close();
  return MEOPEN(fullPath.c_str(), MEModeWrite);
} catch (...) {
  return MERefuse(*this, kSourceSplit, __LINE__);
}

// ---------------------------------------------------------------------------
// Maxima and minima.

int MEScheme::ConfigureMaxMins(int state) try {
  if (totalFrames_ > 0 && maxMinFileId_ < 0 && state == 4 && MakeMaxMinFile() < 0) return -1;
  maxMinState_ = static_cast<int16_t>(state);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::CreateMaxMinFile(float* kilobytes) try {
  int counts[3] = {1, 1, 1};
  if (totalFrames_ <= 0) {
    counts[0] = xPoints_.empty() ? 1 : xPoints_[0];
    counts[1] = yPoints_.empty() ? 1 : yPoints_[0];
    counts[2] = zPoints_.empty() ? 1 : zPoints_[0];
  } else {
    GetNumPointsMaxMin(&counts[0], nullptr, &counts[1], nullptr, &counts[2], nullptr);
  }
  const float size = CalculateDataSize(1, static_cast<long>(counts[0]) * counts[1] * counts[2], 4);
  int path = 0;
  std::string dir;
  if (FindFreeSpace(maxMinPath_ < 0 ? 0 : maxMinPath_, size, &path, &dir) == 0) return -1;
  std::string name;
  FormatDataFileName(name, MEMaxMinStep);
  const std::string full = dir + name;
  const int id = MECreateFile(full.c_str(), MEModeClobber);
  if (id < 0)
    return ErrorHandler(Format("Unable to Create MaxMin File: %s", full.c_str()).c_str(), kSource, 6121, 8);
  // Kept only once it is whole: a scheme that holds a max-min file takes
  // it as made.
  MEFileCloser_c closer(id);
  maxMinPath_ = static_cast<int16_t>(path);
  if (!IsFloating() &&
      MEPutNumber<int16_t>(dataSetFileId_, headerId_, "MaxMinPathid", NC_SHORT, maxMinPath_) < 0)
    return ErrorHandler("Unable to Set MaxMin PathID", kSource, 6131, 1);
  static const char* const names[3] = {"nx", "ny", "nz"};
  for (int i = 0; i < numDims_; ++i) {
    const int axis = numDims_ - 1 - i; // slowest axis first
    const long length = i == 0 ? NC_UNLIMITED : counts[axis];
    MEDimensionDefine(id, names[axis], length);
    maxMinDimLengths_[i] = i == 0 ? 0 : counts[axis];
  }
  MEDefineToggle(0, id);
  MEFileFlush(id);
  if (UpdatePathSize(path, size / 1024.0f) < 0) return -1;
  if (kilobytes) *kilobytes = size / 1024.0f;
  maxMinFileId_ = closer.Release();
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::MakeMaxMinFile() try {
  float kilobytes = 0.0f;
  if (CreateMaxMinFile(&kilobytes) < 0) return -1;
  if (CreateMaxMinRecord(8, -9) >= 0 && CreateMaxMinRecord(16, -9) >= 0) return 1;
  // A file without all its records would stand for a whole one: the next
  // try makes it anew, and counts it anew.
  MECloseFile(maxMinFileId_);
  maxMinFileId_ = -1;
  UpdatePathSize(maxMinPath_, -kilobytes);
  return -1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::CreateMaxMinRecord(int kind, const char* name) try {
  if (!name) return CreateMaxMinRecord(kind, -9);
  if (kind != 8 && kind != 16)
    return ErrorHandler("DeDor V1 supports max-min records for Scalars and Vectors only", kSource, 6192, 7);
  const int index = GetVarID(name, kind);
  if (index < 0) return -1;
  const std::vector<int>& list = kind == 8 ? scalarList_ : vectorList_;
  for (std::size_t p = 0; p < list.size(); ++p)
    if (list[p] == index) return CreateMaxMinRecord(kind, static_cast<int>(p));
  for (int a = 0; a < 3; ++a)
    if (kind == 8 && locationVar_[a] == index) return CreateMaxMinRecord(kind, a - 3);
  return -1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::CreateMaxMinRecord(int kind, int position, int force) try {
  if (maxMinFileId_ < 0) return ErrorHandler("No Max-Min File", kSource, 6232, 19);
  if (kind != 8 && kind != 16)
    return ErrorHandler("DeDor V1.1 supports maxmins for Scalars and Vectors only", kSource, 6308, 7);
  const std::vector<int>& list = kind == 8 ? scalarList_ : vectorList_;
  int from = position;
  int to = position;
  if (position == -9) {
    from = kind == 8 ? -3 : 0;
    to = static_cast<int>(list.size()) - 1;
  }
  const int mm = maxMinFileId_;
  for (int p = from; p <= to; ++p) {
    int index = -1;
    if (p < 0) {
      if (kind != 8 || p < -3) continue;
      index = locationVar_[p + 3];
    } else if (p < static_cast<int>(list.size())) {
      index = list[static_cast<std::size_t>(p)];
    } else {
      return ErrorHandler(
          Format(kind == 8 ? "ScalarID %d : %s" : "VectorID %d : %s", p, MEBadEntryText()).c_str(), kSource,
          kind == 8 ? 6268 : 6291, 44);
    }
    if (index < 0 || index >= static_cast<int>(vars_.size()) || !vars_[static_cast<std::size_t>(index)])
      continue;
    MEVar_c* v = vars_[static_cast<std::size_t>(index)].get();
    const std::string maxName = v->name + "-max";
    const std::string minName = v->name + "-min";
    float gmax = -MEFloatFill;
    float gmin = MEFloatFill;
    int maxId = -1;
    int minId = -1;
    {
      MEQuietNetCDF_c quiet;
      if (MEReadAttribute(mm, NC_GLOBAL, ("Global-" + maxName).c_str(), gmax) < 0) gmax = -MEFloatFill;
      if (MEReadAttribute(mm, NC_GLOBAL, ("Global-" + minName).c_str(), gmin) < 0) gmin = MEFloatFill;
      maxId = MEVariableID(mm, maxName.c_str());
      minId = MEVariableID(mm, minName.c_str());
    }
    const bool records = (kind == 16 || v->IsTimeVar() || force) && (maxId < 0 || minId < 0);
    // A record or value not written fails the call: the scheme's maxima and
    // minima would be missing or wrong without a word.
    bool written;
    {
      DefineObject_c bracket(mm);
      written = bracket.Ok() &&
                MEPutNumber<float>(mm, NC_GLOBAL, ("Global-" + maxName).c_str(), NC_FLOAT, gmax) >= 0 &&
                MEPutNumber<float>(mm, NC_GLOBAL, ("Global-" + minName).c_str(), NC_FLOAT, gmin) >= 0;
      if (written && records) {
        int dims[3] = {0, 1, 2};
        if (maxId < 0) {
          maxId = MEVariableDefine(mm, maxName.c_str(), NC_FLOAT, numDims_, dims);
          written = maxId >= 0 && MEPutNumber<float>(mm, maxId, "_FillValue", NC_FLOAT, gmax) >= 0;
        }
        if (written && minId < 0) {
          minId = MEVariableDefine(mm, minName.c_str(), NC_FLOAT, numDims_, dims);
          written = minId >= 0 && MEPutNumber<float>(mm, minId, "_FillValue", NC_FLOAT, gmin) >= 0;
        }
      }
      written = bracket.End() >= 0 && written;
    }
    if (!written) return ErrorHandler("Write Failed", kSource, __LINE__, 1);
    if (!(kind == 16 || v->IsTimeVar() || force)) continue;
    v->maxRecordId = maxId;
    v->minRecordId = minId;
    if (maxId >= 0 && minId >= 0) v->classFlags |= MEClassMaxMin;
    if (!records) continue;
    bool writeOrigin = kind == 16;
    if (kind == 8) {
      int16_t flag = 0;
      bool has;
      {
        MEQuietNetCDF_c quiet;
        has = MEReadAttribute(firstDataFileId_, v->ncVarId, "MaxMinFlag", flag) > 0;
      }
      if (!has || flag != 1) {
        const bool bracket = !defineState_;
        if (bracket) {
          MEQuietNetCDF_c quiet;
          if (MEPutNumber<int16_t>(firstDataFileId_, v->ncVarId, "MaxMinFlag", NC_SHORT, 1) < 0) {
            DefineObject_c define(firstDataFileId_);
            MEPutNumber<int16_t>(firstDataFileId_, v->ncVarId, "MaxMinFlag", NC_SHORT, 1);
          }
        } else {
          MEPutNumber<int16_t>(firstDataFileId_, v->ncVarId, "MaxMinFlag", NC_SHORT, 1);
        }
        writeOrigin = true;
      }
    }
    if (writeOrigin && maxId >= 0) {
      const long origin[3] = {0, 0, 0};
      const float low = -MEFloatFill;
      if (MEWriteVariable1(mm, maxId, origin, &low) < 0)
        return ErrorHandler("Write Failed", kSource, __LINE__, 1);
    }
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::Create_N_DoMaxMins() try {
  if (MakeMaxMinFile() < 0) return -1;
  if (totalFrames_ > 0 && DoMaxMins(0, -9) < 0) return -1;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::DoMaxMins(int first, int last) try {
  if (maxMinFileId_ < 0) return ErrorHandler("No MaxMin File", kSource, 5986, 19);
  if (totalFrames_ <= 0) return -1;
  if (last == -9 || last >= totalFrames_) last = totalFrames_ - 1;
  if (last < 0) last = 0;
  if (first < 0) first = 0;
  if (first >= totalFrames_) first = totalFrames_ - 1;
  const int kept[3] = {currentCount_[0], currentCount_[1], currentCount_[2]};
  // Every variable and frame is folded in that can be, each failure with
  // its entry; the result tells whether any range misses values.
  bool failed = false;
  for (int f = first; f <= last; ++f) {
    const int file = OpenFile(filePerFrame_[static_cast<std::size_t>(f)]);
    if (file < 0) continue;
    currentCount_[0] = xPoints_[static_cast<std::size_t>(f)];
    currentCount_[1] = numDims_ >= 2 ? yPoints_[static_cast<std::size_t>(f)] : 1;
    currentCount_[2] = numDims_ >= 3 ? zPoints_[static_cast<std::size_t>(f)] : 1;
    if (DoVectorMaxMins(f) < 0) failed = true;
    for (std::size_t i = 0; i < vars_.size(); ++i) {
      MEVar_c* v = vars_[i].get();
      if (!v || !v->Is(MEClassScalar)) continue;
      // A static scalar's values are the same in every frame: they are
      // folded in once, and again only when they were written anew.
      if (!v->IsTimeVar() && f > 0 && !(v->frameFlags & kWrittenFlag)) continue;
      if (SCUpdate(file, static_cast<int>(i), f) < 0) failed = true;
    }
  }
  for (int a = 0; a < 3; ++a) currentCount_[a] = kept[a];
  return failed ? -1 : 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::DoVectorMaxMins(int f) try {
  if (maxMinFileId_ < 0) return ErrorHandler("No MaxMin file", kSource, 6428, 19);
  const int file = OpenFile(filePerFrame_[static_cast<std::size_t>(f)]);
  for (std::size_t i = 0; i < vars_.size(); ++i)
    if (vars_[i] && vars_[i]->Is(MEClassVector) && VEUpdate(file, static_cast<int>(i), f) < 0) return -1;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, 6450, MEMessageText[34], 44);
}

namespace {

// Folds values into the per-point records and the global extremes.
void Fold(const MEVar_c& v, const float* values, long n, float* maxima, float* minima, float& gmax,
          float& gmin) {
  for (long i = 0; i < n; ++i) {
    const float value = values[i];
    if (!v.IsValueValid(&value)) continue;
    if (maxima && value > maxima[i]) maxima[i] = value;
    if (minima && value < minima[i]) minima[i] = value;
    if (value > gmax) gmax = value;
    if (value < gmin) gmin = value;
  }
}

} // namespace

int MEScheme::SCUpdate(int fileId, int varIndex, int frame) try {
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size()) ||
      !vars_[static_cast<std::size_t>(varIndex)])
    return -1;
  MEVar_c* v = vars_[static_cast<std::size_t>(varIndex)].get();
  if (maxMinFileId_ < 0) return ErrorHandler("No MaxMin File", kSourceData, 66, 19);
  if (v->ncVarId < 0) return -1;
  long start[MEMaxVarDims] = {0};
  long count[MEMaxVarDims] = {0};
  v->ConfigureWrite(frame, 0, currentCount_[0] - 1, 0, currentCount_[1] - 1, 0, currentCount_[2] - 1, 0, -1,
                    start, count);
  long boxStart[MEMaxVarDims] = {0};
  long boxCount[MEMaxVarDims] = {0};
  int nbox = 0;
  long n = 1;
  for (int i = 0; i < v->numDims; ++i) {
    if (v->dimIds[i] == dims_.frameDim) continue;
    boxStart[nbox] = start[i];
    boxCount[nbox] = count[i];
    n *= count[i];
    ++nbox;
  }
  std::vector<float> values(static_cast<std::size_t>(n));
  const int source = v->IsTimeVar() ? fileId : firstDataFileId_;
  if (MEGetValues(source, v->ncVarId, start, count, values.data()) < 0)
    return ErrorHandler(Format("Unable to Update Max-Mins: %s", v->name.c_str()).c_str(), kSourceData, 92, 2);
  const int mm = maxMinFileId_;
  const std::string maxAtt = "Global-" + v->name + "-max";
  const std::string minAtt = "Global-" + v->name + "-min";
  float gmax = -MEFloatFill;
  float gmin = MEFloatFill;
  {
    MEQuietNetCDF_c quiet;
    MEReadAttribute(mm, NC_GLOBAL, maxAtt.c_str(), gmax);
    MEReadAttribute(mm, NC_GLOBAL, minAtt.c_str(), gmin);
  }
  if (v->Is(MEClassMaxMin) && v->IsTimeVar()) {
    if (v->maxRecordId < 0 || v->minRecordId < 0) {
      MEQuietNetCDF_c quiet;
      v->maxRecordId = MEVariableID(mm, (v->name + "-max").c_str());
      v->minRecordId = MEVariableID(mm, (v->name + "-min").c_str());
    }
    if (v->maxRecordId < 0 || v->minRecordId < 0)
      return ErrorHandler(Format("Unable to Update MaxMins for %s", v->name.c_str()).c_str(), kSourceData,
                          121, 2);
    for (int i = 0; i < nbox; ++i) {
      const long needed = boxStart[i] + boxCount[i];
      if (needed > maxMinDimLengths_[i]) {
        if (i > 0) return ErrorHandler("MaxMin Dim Err", kSourceData, 138, 17);
        long at[3] = {needed - 1, 0, 0};
        const float fill = MEFloatFill;
        if (MEWriteVariable1(mm, v->minRecordId, at, &fill) < 0)
          return ErrorHandler("Write Failed", kSourceData, 141, 1);
        maxMinDimLengths_[0] = static_cast<int>(needed);
      }
    }
    std::vector<float> maxima;
    std::vector<float> minima;
    try {
      maxima.resize(static_cast<std::size_t>(n));
      minima.resize(static_cast<std::size_t>(n));
    } catch (...) {
      return MERefuse(*this, kSourceData, 109, MEMessageText[34], 44);
    }
    if (MEGetValues(mm, v->maxRecordId, boxStart, boxCount, maxima.data()) < 0 ||
        MEGetValues(mm, v->minRecordId, boxStart, boxCount, minima.data()) < 0)
      return ErrorHandler("Unable to read MaxMin Record", kSourceData, 151, 2);
    Fold(*v, values.data(), n, maxima.data(), minima.data(), gmax, gmin);
    if (MEWriteVariable(mm, v->maxRecordId, boxStart, boxCount, maxima.data()) < 0 ||
        MEWriteVariable(mm, v->minRecordId, boxStart, boxCount, minima.data()) < 0)
      return ErrorHandler("Write Failed (MaxMin)", kSourceData, 171, 2);
  } else {
    Fold(*v, values.data(), n, nullptr, nullptr, gmax, gmin);
  }
  if (MEPutNumber<float>(mm, NC_GLOBAL, maxAtt.c_str(), NC_FLOAT, gmax) < 0 ||
      MEPutNumber<float>(mm, NC_GLOBAL, minAtt.c_str(), NC_FLOAT, gmin) < 0)
    return ErrorHandler("MaxMin Write Failed", kSourceData, 186, 1);
  if (!IsFloating() &&
      (varIndex == locationVar_[0] || varIndex == locationVar_[1] || varIndex == locationVar_[2])) {
    MEQuietNetCDF_c quiet;
    MEPutNumber<float>(dataSetFileId_, headerId_, maxAtt.c_str(), NC_FLOAT, gmax);
    MEPutNumber<float>(dataSetFileId_, headerId_, minAtt.c_str(), NC_FLOAT, gmin);
  }
  MEFileFlush(mm);
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceData, 89, MEMessageText[34], 44);
}

int MEScheme::VEUpdate(int fileId, int varIndex, int frame) try {
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size()) ||
      !vars_[static_cast<std::size_t>(varIndex)])
    return ErrorHandler(Format("Invalid VarID %d : %s", varIndex, MEBadEntryText()).c_str(), kSourceData, 692,
                        44);
  MEVar_c* record = vars_[static_cast<std::size_t>(varIndex)].get();
  auto* v = dynamic_cast<MEVector_c*>(record);
  if (!v || v->ncVarId < 0)
    return ErrorHandler(Format("Vector Info Invalid %s", record->name.c_str()).c_str(), kSourceData, 710, 2);
  if (v->xComponent < 0) FindVectorComponents(v);
  if (v->xComponent < 0 || v->yComponent < 0)
    return ErrorHandler(Format("Vector Info Invalid %s", v->name.c_str()).c_str(), kSourceData, 717, 2);
  const int components[3] = {v->xComponent, v->yComponent, v->zComponent};
  MEVar_c* x = GetVarRec(components[0]);
  if (!x)
    return ErrorHandler(Format("Invalid Vector Info : %s", MEBadEntryText()).c_str(), kSourceData, 775, 44);
  long start[MEMaxVarDims] = {0};
  long count[MEMaxVarDims] = {0};
  x->ConfigureWrite(frame, 0, -1, 0, -1, 0, -1, 0, 0, start, count);
  long boxStart[MEMaxVarDims] = {0};
  long boxCount[MEMaxVarDims] = {0};
  int nbox = 0;
  long n = 1;
  for (int i = 0; i < x->numDims; ++i) {
    if (x->dimIds[i] == dims_.frameDim) continue;
    boxStart[nbox] = start[i];
    boxCount[nbox] = count[i];
    n *= count[i];
    ++nbox;
  }
  std::vector<float> magnitude(static_cast<std::size_t>(n), 0.0f);
  std::vector<float> part(static_cast<std::size_t>(n));
  std::vector<bool> bad(static_cast<std::size_t>(n), false);
  for (int c = 0; c < 3; ++c) {
    if (components[c] < 0) continue;
    MEVar_c* comp = GetVarRec(components[c]);
    if (!comp)
      return ErrorHandler(Format("Invalid Vector Info : %s", MEBadEntryText()).c_str(), kSourceData, 775, 44);
    long cs[MEMaxVarDims] = {0};
    long cc[MEMaxVarDims] = {0};
    comp->ConfigureWrite(frame, 0, -1, 0, -1, 0, -1, 0, 0, cs, cc);
    // Ranges that silently missed the frame would hide its values.
    if (MEGetValues(comp->IsTimeVar() ? fileId : firstDataFileId_, comp->ncVarId, cs, cc, part.data()) < 0)
      return ErrorHandler(MEReadFailureText("Unable to Update Vector"), kSourceData, __LINE__, 2);
    for (long i = 0; i < n; ++i) {
      if (IsNaN(part[static_cast<std::size_t>(i)]))
        bad[static_cast<std::size_t>(i)] = true;
      else
        magnitude[static_cast<std::size_t>(i)] +=
            part[static_cast<std::size_t>(i)] * part[static_cast<std::size_t>(i)];
    }
  }
  for (long i = 0; i < n; ++i)
    magnitude[static_cast<std::size_t>(i)] =
        bad[static_cast<std::size_t>(i)] ? MEFloatFill : std::sqrt(magnitude[static_cast<std::size_t>(i)]);
  const int mm = maxMinFileId_;
  if (v->maxRecordId < 0 || v->minRecordId < 0) {
    MEQuietNetCDF_c quiet;
    v->maxRecordId = MEVariableID(mm, (v->name + "-max").c_str());
    v->minRecordId = MEVariableID(mm, (v->name + "-min").c_str());
  }
  if (v->maxRecordId < 0 || v->minRecordId < 0)
    return ErrorHandler(Format("Unable to find MaxMins for Vector %s", v->name.c_str()).c_str(), kSourceData,
                        869, 2);
  for (int i = 0; i < nbox; ++i) {
    const long needed = boxStart[i] + boxCount[i];
    if (needed > maxMinDimLengths_[i]) {
      if (i > 0) return ErrorHandler("Unable to Update Vector", kSourceData, 884, 17);
      long at[3] = {needed - 1, 0, 0};
      const float low = -MEFloatFill;
      MEWriteVariable1(mm, v->maxRecordId, at, &low);
      maxMinDimLengths_[0] = static_cast<int>(needed);
    }
  }
  std::vector<float> maxima(static_cast<std::size_t>(n));
  std::vector<float> minima(static_cast<std::size_t>(n));
  const std::string maxAtt = "Global-" + v->name + "-max";
  const std::string minAtt = "Global-" + v->name + "-min";
  float gmax = -MEFloatFill;
  float gmin = MEFloatFill;
  if (MEGetValues(mm, v->maxRecordId, boxStart, boxCount, maxima.data()) < 0 ||
      MEGetValues(mm, v->minRecordId, boxStart, boxCount, minima.data()) < 0 ||
      MEReadAttribute(mm, NC_GLOBAL, maxAtt.c_str(), gmax) < 0 ||
      MEReadAttribute(mm, NC_GLOBAL, minAtt.c_str(), gmin) < 0)
    return ErrorHandler("Unable to Update Vector", kSourceData, 899, 2);
  Fold(*v, magnitude.data(), n, maxima.data(), minima.data(), gmax, gmin);
  if (MEWriteVariable(mm, v->maxRecordId, boxStart, boxCount, maxima.data()) < 0 ||
      MEWriteVariable(mm, v->minRecordId, boxStart, boxCount, minima.data()) < 0 ||
      MEPutNumber<float>(mm, NC_GLOBAL, maxAtt.c_str(), NC_FLOAT, gmax) < 0 ||
      MEPutNumber<float>(mm, NC_GLOBAL, minAtt.c_str(), NC_FLOAT, gmin) < 0)
    return ErrorHandler("Unable to Update Vector", kSourceData, 920, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceData, 648, MEMessageText[34], 44);
}

// ---------------------------------------------------------------------------
// Buffered writes.

int MEScheme::SetBufferedWrite() try {
  if (bufferedWrite_) return 1;
  const std::size_t n = static_cast<std::size_t>(currentCount_[0]) *
                            static_cast<std::size_t>(currentCount_[1]) *
                            static_cast<std::size_t>(currentCount_[2]) +
                        10;
  for (auto& v : vars_) {
    if (v && v->Is(MEClassScalar) && v->AllocateSpace(n) < 0)
      return ErrorHandler(Format("%zu floats", n).c_str(), kSourceData, __LINE__, 34);
  }
  bufferedWrite_ = 1;
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceData, __LINE__);
}

int MEScheme::UnsetBufferedWrite() try {
  if (!bufferedWrite_) return -1;
  if (WriteBuffers() < 0) return -1;
  bufferedWrite_ = 0;
  for (auto& v : vars_) {
    if (!v || !v->Is(MEClassScalar)) continue;
    const uint32_t kept = v->frameFlags & kWrittenFlag;
    v->DeAllocateSpace();
    v->frameFlags |= kept;
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceData, __LINE__);
}

int MEScheme::ReadyBuffers(std::size_t points) {
  // Values buffered before any frame belong to the base file's first record.
  bool pending = false;
  for (auto& v : vars_) pending = pending || (v && (v->frameFlags & 2));
  if (pending) {
    const int keptFile = currentWriteFile_;
    const int keptFrame = currentWriteFrame_;
    currentWriteFile_ = firstDataFileId_;
    currentWriteFrame_ = 0;
    const int flushed = WriteBuffers();
    currentWriteFile_ = keptFile;
    currentWriteFrame_ = keptFrame;
    if (flushed < 0) return -1;
  }
  for (auto& v : vars_)
    if (v && v->Is(MEClassScalar) && v->AllocateSpace(points + 10) < 0) return -2;
  return 1;
}

int MEScheme::WriteBuffers() try {
  // Writes go straight to the file while the buffers are written; after a
  // failure buffering is on again, so that what the buffers still hold is
  // written by the next flush rather than left behind.
  struct BufferingBack_c {
    int& flag;
    ~BufferingBack_c() { flag = 1; }
  } back{bufferedWrite_};
  bufferedWrite_ = 0;
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    MEVar_c* v = vars_[i].get();
    if (!v || !(v->frameFlags & 2) || !v->buffer) continue;
    int result;
    if (v->Is(MEClassScalar)) {
      result = SCWrite(currentWriteFile_, static_cast<int>(i), currentWriteFrame_, 0, currentCount_[0] - 1, 0,
                       currentCount_[1] - 1, 0, currentCount_[2] - 1, static_cast<const float*>(v->buffer));
    } else {
      result = MEWriteVar(currentWriteFile_, static_cast<int>(i), currentWriteFrame_, 0, currentCount_[0] - 1,
                          0, currentCount_[1] - 1, 0, currentCount_[2] - 1, 0, -1, v->buffer);
    }
    if (result < 0) return -1;
    v->frameFlags &= ~2u;
    // Points the next frame does not write read as the fill value, as
    // they would without buffering.
    v->ClearBuffer();
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSourceData, __LINE__);
}
