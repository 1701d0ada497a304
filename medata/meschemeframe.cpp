// Frames of a scheme: making a frame current, following a model that is
// still writing, and questions about frames (times, point counts, update
// times, the frame nearest a time).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "medata/medataset.h"
#include "medata/mefilename.h"
#include "medata/mefs.h"
#include "medata/menetcdf.h"
#include "medata/mescheme.h"
#include "medata/metimeunit.h"

namespace {
const char* const kSource = "scheme0";
const char* const kSourcePoints = "scheme1";
constexpr int kLongFill = -2147483647;
// A record lock younger than this is a frame being written.
constexpr double kRecordLockSeconds = 300.0;

// Whether a header table (rows along its first dimension) holds `n` rows: a
// count from a header that its table does not back is refused before any
// room is made or any read waits for rows that will not come.
bool TableHolds(int cdfid, int varid, long n) {
  if (n <= 0) return true;
  int ndims = 0;
  int dim = -1;
  long rows = 0;
  if (varid < 0 || MEVariableInq(cdfid, varid, nullptr, nullptr, &ndims, &dim, 1, nullptr) < 0 || ndims < 1 ||
      MEDimensionInq(cdfid, dim, nullptr, &rows) < 0)
    return false;
  return n <= rows;
}

// How many of the first `n` frames a reader may take: those whose rows in
// the header tables are written. A frame whose file or record number still
// holds netCDF's fill value (no writer writes one: both count from 0) was
// counted in a header that reached the reader before its rows did; that
// frame and the ones after it wait for the next look. (A time may be any
// value a model gives, the fill value too.)
int WholeRows(const int* files, const int16_t* internal, int n) {
  for (int i = 0; i < n; ++i)
    if (files[i] == NC_FILL_INT || internal[i] == NC_FILL_SHORT) return i;
  return n;
}
} // namespace

MEFrameInfo_c* MEScheme::GetFrameRec(int frame) try {
  if (frame < 0 || frame >= static_cast<int>(frameRecords_.size()) ||
      !frameRecords_[static_cast<std::size_t>(frame)]) {
    ErrorHandler(Format("Frame: %d : %s", frame, MEBadEntryText()).c_str(), kSource, __LINE__, 44);
    return nullptr;
  }
  return frameRecords_[static_cast<std::size_t>(frame)].get();
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
  return nullptr;
}

int MEScheme::ReadFrame(int n, int) try {
  if (cutOff_) return RefuseCutOff();
  if (n < 0) {
    ErrorHandler("Read Frame Can Not Be < 0", kSource, __LINE__, 3);
    n = 0;
  }
  // A reader whose data-set file was replaced since (a restored backup, a
  // removal's rebuilt file) takes the frames of the file in its place
  // before it reads a frame it knows: a frame taken back is not read.
  if (n < totalFrames_ && openMode_ != 1 && dataSet_ && !IsFloating()) {
    const int dataSetBefore = dataSet_->Is_Err();
    if (dataSet_->FollowFile(true) < 0) return CarryDataSetEntry(dataSetBefore);
    if (cutOff_) return RefuseCutOff();
  }
  if (filesBehind_ && Update(2) < 0) return -1;
  if (n >= totalFrames_) {
    const int updated = Update(1);
    if (updated < 0 || n >= totalFrames_) {
      if (totalFrames_ <= 0) return ErrorHandler("No Frames of data in this scheme", kSource, __LINE__, 44);
      ErrorHandler(Format("Frame: %d >= TotalFrames: %d", n, totalFrames_).c_str(), kSource, __LINE__, 3);
      n = totalFrames_ - 1;
    }
  }
  MEFrameInfo_c* record = GetFrameRec(n);
  if (!record) return -1;
  if (n >= static_cast<int>(filePerFrame_.size()) || n >= static_cast<int>(internalPerFrame_.size()))
    return ErrorHandler(Format("Frame: %d : %s", n, MEBadEntryText()).c_str(), kSource, __LINE__, 44);
  currentFileId_ = OpenFile(filePerFrame_[static_cast<std::size_t>(n)]);
  currentReadFrame_ = n;
  currentInternalFrame_ = internalPerFrame_[static_cast<std::size_t>(n)];
  currentCount_[0] = n < static_cast<int>(xPoints_.size()) ? xPoints_[static_cast<std::size_t>(n)] : 1;
  currentCount_[1] =
      (dims_.yDim >= 0 && n < static_cast<int>(yPoints_.size())) ? yPoints_[static_cast<std::size_t>(n)] : 1;
  currentCount_[2] =
      (dims_.zDim >= 0 && n < static_cast<int>(zPoints_.size())) ? zPoints_[static_cast<std::size_t>(n)] : 1;
  for (int& c : currentCount_)
    if (c == kLongFill) c = 1;
  CleanupFiles(0);
  return ReadInVarUpdateTimes(record);
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ReadInVarUpdateTimes(int frame) try {
  if (frame < 0) frame = currentReadFrame_;
  if (frame < 0) return 1;
  MEFrameInfo_c* record = GetFrameRec(frame);
  return record ? ReadInVarUpdateTimes(record) : -1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ReadInVarUpdateTimes(MEFrameInfo_c* record) try {
  if (updateRecordId_ < 0 || !record) return 1;
  const int n = static_cast<int>(vars_.size());
  if (record->MakeRoom(n) < 0) return -1;
  if (IsFloating() || n == 0) return 1;
  long width = n;
  // The row holds at most the data set's variable limit.
  if (dataSet_ && dataSet_->GetMaxVariables() > 0 && width > dataSet_->GetMaxVariables() + 1)
    width = dataSet_->GetMaxVariables() + 1;
  const long start[2] = {record->frame, 0};
  const long count[2] = {1, width};
  if (MEGetValues(dataSetFileId_, updateRecordId_, start, count, record->updateTimes.data()) < 0)
    return ErrorHandler("Read Failed", kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

double MEScheme::GetVarUpdateTime(int varIndex, int frame) try {
  if (frame < 0) frame = currentReadFrame_;
  MEFrameInfo_c* record = GetFrameRec(frame);
  if (!record) return -1.0;
  if (varIndex < 0 || varIndex >= static_cast<int>(vars_.size())) return -1.0;
  return GetVarUpdateTime(vars_[static_cast<std::size_t>(varIndex)].get(), record);
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
  return -1.0;
}

double MEScheme::GetVarUpdateTime(const MEVar_c* var, const MEFrameInfo_c* record) try {
  if (!var || !record) {
    ErrorHandler("Necessary Parameter NULL", kSource, __LINE__, 28);
    return 0.0;
  }
  if (var->varIndex < 0 || var->varIndex >= static_cast<int>(record->updateTimes.size())) return 0.0;
  return record->updateTimes[static_cast<std::size_t>(var->varIndex)];
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
  return -1.0;
}

int MEScheme::IsVarRecordOld(const MEVar_c* var, const MEFrameInfo_c* record, double time) {
  return GetVarUpdateTime(var, record) == time ? 1 : 0;
}

int MEScheme::ReadInFrameInfo() try {
  if (IsFloating()) return -1;
  int n = totalFrames_;
  if (!TableHolds(dataSetFileId_, timeStampId_, n) || !TableHolds(dataSetFileId_, fileNoId_, n) ||
      !TableHolds(dataSetFileId_, internalFrameNoId_, n))
    return UnableToRead(MEScheme_Update);
  std::vector<double> times;
  std::vector<int> files;
  std::vector<int16_t> internal;
  std::vector<int32_t> records;
  try {
    times.resize(static_cast<std::size_t>(n) + 1);
    files.resize(static_cast<std::size_t>(n) + 1);
    internal.resize(static_cast<std::size_t>(n) + 1);
    records.resize(static_cast<std::size_t>(n));
  } catch (...) {
    char text[64];
    std::snprintf(text, sizeof text, "Alloc Failed (nbytes %ld)", (static_cast<long>(n) + 1) * 8);
    return MERefuse(*this, kSource, __LINE__, text, 34);
  }
  if (n > 0) {
    const long start = 0;
    const long count = n;
    if (timeStampId_ < 0 || fileNoId_ < 0 || internalFrameNoId_ < 0 ||
        MEGetValues(dataSetFileId_, timeStampId_, &start, &count, times.data()) < 0 ||
        MEGetValues(dataSetFileId_, fileNoId_, &start, &count, files.data()) < 0 ||
        MEGetValues(dataSetFileId_, internalFrameNoId_, &start, &count, internal.data()) < 0)
      return UnableToRead(MEScheme_Update);
  }
  const int counted = n;
  n = WholeRows(files.data(), internal.data(), n);
  try {
    while (static_cast<int>(frameRecords_.size()) < n)
      frameRecords_.push_back(std::make_unique<MEFrameInfo_c>());
  } catch (...) {
    return MERefuse(*this, kSource, __LINE__, "Alloc Failed", 34);
  }
  frameRecords_.resize(static_cast<std::size_t>(n));
  // The three tables change together: the buffers become them.
  times.resize(static_cast<std::size_t>(n));
  files.resize(static_cast<std::size_t>(n));
  records.resize(static_cast<std::size_t>(n));
  std::copy(internal.begin(), internal.begin() + n, records.begin());
  if (n < counted) {
    // The count goes back to the whole rows, and the next look (a Sync, a
    // ReadFrame past them) reads the tables again.
    totalFrames_ = n;
    lastUpdateTime_ = 0.0;
  }
  timePerFrame_.swap(times);
  filePerFrame_.swap(files);
  internalPerFrame_.swap(records);
  for (int i = 0; i < n; ++i) {
    MEFrameInfo_c& r = *frameRecords_[static_cast<std::size_t>(i)];
    r.frame = i;
    r.time = timePerFrame_[static_cast<std::size_t>(i)];
    r.internalFrame = internalPerFrame_[static_cast<std::size_t>(i)];
    r.fileNumber = filePerFrame_[static_cast<std::size_t>(i)];
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ReadInFileInfo() try {
  if (IsFloating()) return -1;
  const int n = totalFiles_;
  if (!TableHolds(dataSetFileId_, pathidListId_, n)) return UnableToRead(MEScheme_Update);
  std::vector<int16_t> paths;
  try {
    paths.assign(static_cast<std::size_t>(n) + 1, 0);
    if (static_cast<int>(fileIdPerFile_.size()) < n) fileIdPerFile_.resize(static_cast<std::size_t>(n), -1);
  } catch (...) {
    char text[64];
    std::snprintf(text, sizeof text, "Alloc Failed (nbyts %ld)", static_cast<long>(n) * 2 + 2);
    return MERefuse(*this, kSource, __LINE__, text, 44);
  }
  if (n > 0) {
    const long start = 0;
    const long count = n;
    if (pathidListId_ < 0 || MEGetValues(dataSetFileId_, pathidListId_, &start, &count, paths.data()) < 0)
      return UnableToRead(MEScheme_Update);
  }
  for (int i = 0; i < n; ++i) {
    int16_t& p = paths[static_cast<std::size_t>(i)];
    if (p < 0 || p > 1000) p = 0;
  }
  paths.resize(static_cast<std::size_t>(n));
  pathPerFile_.swap(paths);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::ReadInNumPointsInfo() try {
  if (IsFloating()) return -1;
  const int n = totalFrames_;
  std::vector<int>* tables[3] = {&xPoints_, &yPoints_, &zPoints_};
  for (int a = 0; a < 3; ++a) {
    if (a >= numDims_) continue;
    if (!TableHolds(dataSetFileId_, numPointsId_[a], n)) return UnableToRead(MEScheme_Update);
    std::vector<int32_t> values;
    try {
      values.assign(static_cast<std::size_t>(n) + 1, 1);
    } catch (...) {
      char text[64];
      std::snprintf(text, sizeof text, "Alloc Failed (nbyts %ld)", (static_cast<long>(n) + 1) * 4);
      return MERefuse(*this, kSource, __LINE__, text, 34);
    }
    if (n > 0) {
      const long start = 0;
      const long count = n;
      if (numPointsId_[a] < 0 ||
          MEGetValues(dataSetFileId_, numPointsId_[a], &start, &count, values.data()) < 0)
        return UnableToRead(MEScheme_Update);
    }
    // The buffer becomes the table (frame 0's count stays 1 without frames).
    values.resize(static_cast<std::size_t>(n > 0 ? n : 1));
    tables[a]->swap(values);
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::UpdateFrameDimensions() try {
  for (int f = 0; f < totalFrames_; ++f) {
    const int nx = f < static_cast<int>(xPoints_.size()) ? xPoints_[static_cast<std::size_t>(f)] : 0;
    const int ny =
        numDims_ >= 2 && f < static_cast<int>(yPoints_.size()) ? yPoints_[static_cast<std::size_t>(f)] : 0;
    const int nz =
        numDims_ >= 3 && f < static_cast<int>(zPoints_.size()) ? zPoints_[static_cast<std::size_t>(f)] : 0;
    dims_.SetPointCounts(f, nx == kLongFill ? 1 : nx, ny == kLongFill ? 1 : ny, nz == kLongFill ? 1 : nz);
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::CheckRecLock() try {
  const double now = std::floor(MENow());
  recordLock_ = 0;
  MEQuietNetCDF_c quiet;
  MEReadAttribute(dataSetFileId_, headerId_, "RecordLock", recordLock_);
  if (!dataSet_ || dataSet_->GetVersion() <= 4) return 0;
  double updated = 0.0;
  if (ReadHeaderDouble("LastUpdateTime", updated) < 0) {
    ErrorHandler("Unable To Read LastUpdateTime", kSource, __LINE__, 2);
    // Without a time the lock is taken as current: a frame may be half written.
    updated = now;
  }
  if (recordLock_ <= 0) return 0;
  if (now - updated <= kRecordLockSeconds) return 5;
  // A stale lock is left over from a writer that died.
  recordLock_ = 0;
  MEWriteAttribute(dataSetFileId_, headerId_, "RecordLock", NC_SHORT, 1, &recordLock_);
  return 0;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::DecrementRecLock() try {
  MEQuietNetCDF_c quiet;
  if (MEReadAttribute(dataSetFileId_, headerId_, "RecordLock", recordLock_) < 0 || recordLock_ <= 0) return 1;
  --recordLock_;
  if (MEWriteAttribute(dataSetFileId_, headerId_, "RecordLock", NC_SHORT, 1, &recordLock_) < 0)
    return ErrorHandler("Unable to Decrement Record Lock", kSource, __LINE__, 1);
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::Update(int kind) try {
  if (cutOff_) return RefuseCutOff();
  if (!dataSet_) return -1;
  // A reader's hold on the header may be behind the writer: the data set
  // reads its file again where it changed, which may renumber this scheme
  // or cut it off. (A sync, which asks for changed headers, has just opened
  // the file anew.)
  if (openMode_ != 1 && kind == 1) {
    const int dataSetBefore = dataSet_->Is_Err();
    if (dataSet_->FollowFile() < 0) return CarryDataSetEntry(dataSetBefore);
    if (cutOff_) return RefuseCutOff();
  }
  // Tables taken from a file put in place are read again with the data
  // files opened anew, as a changed header is, whatever its stamp.
  const bool behind = filesBehind_;
  if (behind) kind = 2;
  if (!IsFloating() && CheckRecLock() == 5) return 1;
  if (kind != 1 && kind != 2) kind = 0;
  const int keptFrames = totalFrames_;
  const int16_t keptFiles = totalFiles_;
  const int keptRead = currentReadFrame_;
  const double seen = lastUpdateTime_;
  // What the header says now: when it was last stamped, and how many
  // frames it counts. The tables read below are the header's of that
  // stamp, which the scheme keeps, so that its next sync looks again only
  // when the header changes (a restored backup may bring back a stamp the
  // scheme had before, which is why the stamp is kept whatever the kind).
  double updated = 0.0;
  bool stamped = false;
  int32_t headerFrames = -1;
  if (!IsFloating() && kind != 0) {
    MEQuietNetCDF_c quiet;
    stamped = dataSet_->GetVersion() >= 5 && ReadHeaderDouble("LastUpdateTime", updated) > 0;
    if (kind == 2 && stamped && updated == lastUpdateTime_ && !behind) return 1;
    if (MEReadAttribute(dataSetFileId_, headerId_, "TotalFrames", headerFrames) < 0) headerFrames = -1;
  }
  int available = totalFrames_;
  // Whether the frames a writer has ended are not all taken yet: the
  // stamp is not kept, so the next sync looks again.
  bool lookAgain = false;
  if (kind != 0) {
    if (ReOpenFile(0) < 0) return -1;
    int32_t frames = 0;
    {
      MEQuietNetCDF_c quiet;
      if (MEReadAttribute(firstDataFileId_, NC_GLOBAL, "FramesAvailable", frames) < 0)
        return ErrorHandler("Read Failed", kSource, __LINE__, 44);
    }
    available = frames;
    if (!IsFloating()) {
      // A writer may finish a frame between the data set's header being
      // read and the frame count being read: frames whose header rows the
      // data set's file does not hold yet are left for the next look.
      MEQuietNetCDF_c quiet;
      const int dim = MEDimensionID(dataSetFileId_, "TimeSteps");
      long records = 0;
      if (dim >= 0 && MEDimensionInq(dataSetFileId_, dim, nullptr, &records) >= 0 && available > records) {
        available = records < keptFrames ? keptFrames : static_cast<int>(records);
        lookAgain = true;
      }
      // The writer stamps the header before it counts the frame in the
      // base data file: a header that counts more frames than are available
      // is looked at again, unless its writer has gone quiet for as long as
      // a stale record lock.
      if (stamped && headerFrames > available && std::floor(MENow()) - updated <= kRecordLockSeconds)
        lookAgain = true;
    }
    // Nothing new, and nothing taken back: the tables stand.
    if (kind == 1 && available <= totalFrames_ && !(headerFrames >= 0 && headerFrames < keptFrames)) return 1;
    for (int i = 1; i < totalFiles_ && i < static_cast<int>(fileIdPerFile_.size()); ++i) {
      if (fileIdPerFile_[static_cast<std::size_t>(i)] >= 0 && ReOpenFile(i) < 0) return -1;
    }
    if (maxMinFileId_ >= 0) ReOpenFile(MEMaxMinStep);
  }
  // A restored backup takes frames back: a header that counts fewer frames
  // than are known holds no more than those, whatever the data file says
  // until its writer ends a frame again.
  if (headerFrames >= 0 && headerFrames < keptFrames && available > headerFrames) available = headerFrames;
  int16_t newFiles = totalFiles_;
  {
    MEQuietNetCDF_c quiet;
    if (MEReadAttribute(firstDataFileId_, NC_GLOBAL, "ModelRunning", modelRunning_) < 0) {
      if (IsFloating() || MEReadAttribute(dataSetFileId_, headerId_, "ModelRunning", modelRunning_) < 0)
        modelRunning_ = 0;
    }
    if (MEReadAttribute(firstDataFileId_, NC_GLOBAL, "TotalFiles", newFiles) < 0) {
      if (IsFloating() || MEReadAttribute(dataSetFileId_, headerId_, "TotalFiles", newFiles) < 0)
        newFiles = totalFiles_;
    }
    if (newFiles < 1) newFiles = totalFiles_;
    // A reader takes the name the header gives now (the writer may have
    // changed it).
    std::string name;
    if (openMode_ != 1 && !IsFloating() &&
        MEReadTextAttribute(dataSetFileId_, headerId_, "SchemeName", name, true) > 0)
      schemeName_.swap(name);
  }
  // A current frame taken back is current no more, and a file taken back is
  // closed: a writer may make a new one under its number.
  if (currentReadFrame_ >= available) currentReadFrame_ = -1;
  CloseFilesFrom(newFiles);
  UpdateData(available, newFiles, kind);
  totalFiles_ = newFiles;
  totalFrames_ = available;
  if (stamped) lastUpdateTime_ = lookAgain ? 0.0 : updated;
  // Rows the header holds only in part leave the count at the whole ones
  // and the stamp unkept (ReadInFrameInfo).
  bool renewed = ReadInFrameInfo() >= 0;
  if (currentReadFrame_ >= totalFrames_) currentReadFrame_ = -1;
  renewed = renewed && ReadInNumPointsInfo() >= 0 && ReadInFileInfo() >= 0 && UpdateFrameDimensions() >= 0 &&
            ReadInVarUpdateTimes(currentReadFrame_) >= 0;
  if (!renewed) {
    totalFiles_ = keptFiles;
    totalFrames_ = keptFrames;
    currentReadFrame_ = keptRead;
    lastUpdateTime_ = seen;
    return -1;
  }
  filesBehind_ = false;
  return 10;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::SyncUpdate() try {
  if (cutOff_) return RefuseCutOff();
  if (!dataSet_) return 1;
  // The data set may have reopened its file under a new id.
  if (!IsFloating()) dataSetFileId_ = dataSet_->GetVidoID();
  // A scheme whose definitions are open is being written here and has no
  // frames yet: there is nothing to follow, and its base data file stays
  // in define mode for the definitions to come.
  if (defineState_) return 1;
  if (filesBehind_) return Update(2);
  if (dataSet_->GetVersion() >= 5 && !IsFloating()) {
    double updated = 0.0;
    MEQuietNetCDF_c quiet;
    if (ReadHeaderDouble("LastUpdateTime", updated) > 0 && updated != lastUpdateTime_) return Update(2);
  }
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::PointUpdate(int frame, int nx, int ny, int nz) try {
  if (frame < 0) return 1;
  dims_.SetPointCounts(frame, 0, 0, 0);
  while (static_cast<int>(xPoints_.size()) <= frame) xPoints_.push_back(1);
  while (static_cast<int>(yPoints_.size()) <= frame) yPoints_.push_back(1);
  while (static_cast<int>(zPoints_.size()) <= frame) zPoints_.push_back(1);
  dims_.SetPointCounts(frame, nx, numDims_ >= 2 ? ny : 0, numDims_ >= 3 ? nz : 0);
  xPoints_[static_cast<std::size_t>(frame)] = nx;
  if (numDims_ >= 2) yPoints_[static_cast<std::size_t>(frame)] = ny;
  if (numDims_ >= 3) zPoints_[static_cast<std::size_t>(frame)] = nz;
  return 1;
} catch (...) {
  return MERefuse(*this, kSourcePoints, __LINE__);
}

int MEScheme::GetNumPoints(int frame, int* nx, int* ny, int* nz) try {
  if (frame >= totalFrames_) {
    ErrorHandler(Format("Frame: %d Out of Range", frame).c_str(), kSourcePoints, __LINE__, 3);
    frame = totalFrames_ > 0 ? totalFrames_ - 1 : 0;
  } else if (frame < 0) {
    ErrorHandler(Format("Frame: %d Out of Range", frame).c_str(), kSourcePoints, __LINE__, 3);
    frame = 0;
  }
  auto count = [&](const std::vector<int>& table, int axis) {
    if (axis >= numDims_ || frame >= static_cast<int>(table.size())) return 1;
    const int v = table[static_cast<std::size_t>(frame)];
    return v == kLongFill ? 1 : v;
  };
  if (nx) *nx = count(xPoints_, 0);
  if (ny) *ny = count(yPoints_, 1);
  if (nz) *nz = count(zPoints_, 2);
  return 1;
} catch (...) {
  return MERefuse(*this, kSourcePoints, __LINE__);
}

int MEScheme::GetNumPoints(int* nx, int* ny, int* nz) try {
  int frame = currentReadFrame_;
  if (frame == -1) {
    frame = 0;
  } else if (frame < 0 || frame >= totalFrames_) {
    ErrorHandler(Format("CurrentReadFrame: %d Out of Range", frame).c_str(), kSourcePoints, __LINE__, 15);
    frame = totalFrames_ > 0 ? totalFrames_ - 1 : 0;
  }
  if (totalFrames_ == 0) frame = 0;
  const int kept = totalFrames_;
  // Frame 0 of a scheme without frames reads the first counts silently.
  if (kept == 0) {
    if (nx) *nx = xPoints_.empty() ? 1 : (xPoints_[0] == kLongFill ? 1 : xPoints_[0]);
    if (ny) *ny = numDims_ >= 2 && !yPoints_.empty() ? yPoints_[0] : 1;
    if (nz) *nz = numDims_ >= 3 && !zPoints_.empty() ? zPoints_[0] : 1;
    return 1;
  }
  return GetNumPoints(frame, nx, ny, nz);
} catch (...) {
  return MERefuse(*this, kSourcePoints, __LINE__);
}

int MEScheme::GetNumPoints(int frame) try {
  int nx = 0;
  if (GetNumPoints(frame, &nx, nullptr, nullptr) < 0) return -1;
  return nx;
} catch (...) {
  return MERefuse(*this, kSourcePoints, __LINE__);
}

int MEScheme::GetDimLength(int dimension, int frame) try {
  if (frame < 0) frame = 0;
  const int length = dims_.GetLength(dimension, frame);
  if (length < 0)
    return ErrorHandler(
        Format("Invalid DimID: %d or Frame %d: %s", dimension, frame, MEBadEntryText()).c_str(), kSource,
        __LINE__, 44);
  return length;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

const double* MEScheme::GetTimeChart() try {
  if (static_cast<int>(timeChart_.size()) < totalFrames_ || timeChart_.empty())
    timeChart_.assign(static_cast<std::size_t>(totalFrames_) + 20, 0.0);
  for (int f = 0; f < totalFrames_ && f < static_cast<int>(timePerFrame_.size()); ++f)
    timeChart_[static_cast<std::size_t>(f)] = timePerFrame_[static_cast<std::size_t>(f)];
  return timeChart_.data();
} catch (...) {
  MERefuse(*this, kSource, __LINE__, MEMessageText[34], 44);
  return nullptr;
}

double MEScheme::GetTime(int frame, double* time) try {
  if (cutOff_) return RefuseCutOff();
  if (frame < 0) {
    ErrorHandler(Format("Frame: %d", frame).c_str(), kSource, __LINE__, 3);
    frame = 0;
  } else if (frame >= totalFrames_) {
    ErrorHandler(Format("Frame: %d", frame).c_str(), kSource, __LINE__, 3);
    frame = totalFrames_ - 1;
  }
  if (frame >= 0 && frame < static_cast<int>(timePerFrame_.size())) {
    const double t = timePerFrame_[static_cast<std::size_t>(frame)];
    if (time) *time = t;
    return t;
  }
  ErrorHandler(Format("Frame: %d", frame).c_str(), kSource, __LINE__, 3);
  return -1.0;
} catch (...) {
  MERefuse(*this, kSource, __LINE__);
  return -1.0;
}

int MEScheme::GetTimeBase(std::string* unit, int* year, int* month, int* day, int* hour, int* minute,
                          double* second, int* zoneHours, int* zoneMinutes) try {
  std::string text;
  {
    MEQuietNetCDF_c quiet;
    const int timeVar = timeVar_ >= 0 ? timeVar_ : MEVariableID(firstDataFileId_, "Time");
    if (MEReadTextAttribute(firstDataFileId_, timeVar, "TimeBase", text) < 0 &&
        MEReadTextAttribute(firstDataFileId_, timeVar, "units", text) < 0)
      text.clear();
  }
  METimeUnitFields t;
  if (text.empty() || !MEParseTimeUnit(text.c_str(), t))
    return ErrorHandler("Unable to GetTimeBase", kSource, __LINE__, 2);
  if (unit) *unit = t.unit;
  if (year) *year = t.year;
  if (month) *month = t.month;
  if (day) *day = t.day;
  if (hour) *hour = t.hour;
  if (minute) *minute = t.minute;
  if (second) *second = t.second;
  if (zoneHours) *zoneHours = t.zoneHours;
  if (zoneMinutes) *zoneMinutes = t.zoneMinutes;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

int MEScheme::GetFrameID(double time, int* frame) {
  const int n = static_cast<int>(timePerFrame_.size()) < totalFrames_ ? static_cast<int>(timePerFrame_.size())
                                                                      : totalFrames_;
  if (n <= 0) {
    if (frame) *frame = -1;
    return -1;
  }
  for (int r = 0; r < n; ++r) {
    const double t = timePerFrame_[static_cast<std::size_t>(r)];
    if (time == t) {
      if (frame) *frame = r;
      return 1;
    }
    if (time < t) {
      if (frame) *frame = r;
      return r == 0 ? 10 : 25;
    }
    if (r == n - 1) break;
    const double next = timePerFrame_[static_cast<std::size_t>(r) + 1];
    if (time < t + 0.5 * (next - t)) {
      if (frame) *frame = r;
      return 75;
    }
  }
  if (frame) *frame = n - 1;
  return 100;
}

int MEScheme::GetFrameID(int year, int month, int day, int hour, int minute, double second, int zoneHours,
                         int zoneMinutes, int* frame) {
  double time = 0.0;
  ConvertTimeU(year, month, day, hour, minute, second, zoneHours, zoneMinutes, &time);
  return GetFrameID(time, frame);
}

int MEScheme::GetPathIDs(int16_t* pathIds) try {
  if (!pathIds) return ErrorHandler("PathIDList may not be NULL", kSource, __LINE__, 28);
  for (std::size_t i = 0; i < pathPerFile_.size(); ++i) pathIds[i] = pathPerFile_[i];
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

namespace {

// Rows 0 to n - 1 of a header table, with room for one more (a table of no
// rows has one): false when the file does not hold them.
template <typename T> bool ReadRows(int cdfid, int varid, int n, std::vector<T>& out) {
  out.assign(static_cast<std::size_t>(n) + 1, T());
  if (n <= 0) return true;
  const long start = 0;
  const long count = n;
  return varid >= 0 && TableHolds(cdfid, varid, n) &&
         MEGetValues(cdfid, varid, &start, &count, out.data()) >= 0;
}

} // namespace

int MEScheme::ReadFrameTables(int fileId, const HeaderIds_c& ids, FrameTables_c& t) try {
  int32_t frames = -1;
  int32_t last = -1;
  int16_t files = 0;
  {
    MEQuietNetCDF_c quiet;
    if (MEReadAttribute(fileId, ids.headerId, "TotalFrames", frames) < 0 || frames < 0 ||
        MEReadAttribute(fileId, ids.headerId, "TotalFiles", files) < 0 || files < 1)
      return UnableToRead(MEScheme_Update);
    if (MEReadAttribute(fileId, ids.headerId, "LastFrameWritten", last) < 0 || last >= frames)
      last = frames - 1;
    if (MEReadAttribute(fileId, ids.headerId, "LastUpdateTime", t.lastUpdateTime) < 0) t.lastUpdateTime = 0.0;
  }
  std::vector<int16_t> internal;
  if (!ReadRows(fileId, ids.timeStamp, frames, t.times) || !ReadRows(fileId, ids.fileNo, frames, t.files) ||
      !ReadRows(fileId, ids.internalFrameNo, frames, internal) ||
      !ReadRows(fileId, ids.pathidList, files, t.paths))
    return UnableToRead(MEScheme_Update);
  // A header met before all its rows were written counts its whole ones,
  // and its stamp is not kept, so that the next look reads it again.
  const int whole = WholeRows(t.files.data(), internal.data(), frames);
  if (whole < frames) {
    frames = whole;
    if (last >= frames) last = frames - 1;
    t.lastUpdateTime = 0.0;
  }
  const std::vector<int>* const own[3] = {&xPoints_, &yPoints_, &zPoints_};
  for (int a = 0; a < numDims_ && a < 3; ++a) {
    // Without frames the counts of frame 0 are the scheme's own.
    if (frames == 0)
      t.points[a].assign(1, own[a]->empty() ? 1 : own[a]->front());
    else if (!ReadRows(fileId, ids.numPoints[a], frames, t.points[a]))
      return UnableToRead(MEScheme_Update);
    else
      t.points[a].resize(static_cast<std::size_t>(frames));
  }
  const std::size_t n = static_cast<std::size_t>(frames);
  t.times.resize(n);
  t.files.resize(n);
  t.internal.assign(internal.begin(), internal.begin() + frames);
  t.paths.resize(static_cast<std::size_t>(files));
  for (int16_t& p : t.paths)
    if (p < 0 || p > 1000) p = 0;
  for (std::size_t i = 0; i < n; ++i) {
    t.records.push_back(std::make_unique<MEFrameInfo_c>());
    MEFrameInfo_c& r = *t.records.back();
    r.frame = static_cast<int>(i);
    r.time = t.times[i];
    r.internalFrame = t.internal[i];
    r.fileNumber = t.files[i];
  }
  // The dimension table's entries are made now, so that taking the counts
  // makes none.
  if (frames > 0) dims_.SetPointCounts(frames - 1, 0, 0, 0);
  t.totalFrames = frames;
  t.lastFrameWritten = last;
  t.totalFiles = files;
  return 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}

void MEScheme::TakeFrameTables(FrameTables_c& t) noexcept try {
  timePerFrame_.swap(t.times);
  filePerFrame_.swap(t.files);
  internalPerFrame_.swap(t.internal);
  frameRecords_.swap(t.records);
  pathPerFile_.swap(t.paths);
  std::vector<int>* const own[3] = {&xPoints_, &yPoints_, &zPoints_};
  for (int a = 0; a < numDims_ && a < 3; ++a) own[a]->swap(t.points[a]);
  totalFrames_ = t.totalFrames;
  lastFrameWritten_ = t.lastFrameWritten;
  lastUpdateTime_ = t.lastUpdateTime;
  filesBehind_ = openMode_ != 1;
  totalFiles_ = t.totalFiles;
  CloseFilesFrom(totalFiles_);
  currentWriteFrame_ = -1;
  if (currentReadFrame_ >= totalFrames_) currentReadFrame_ = -1;
  UpdateFrameDimensions();
  // The file the next frame may go on in is as full as its frames make it.
  currentFileSize_ = -1.0f;
  if (totalFrames_ > 0) UpdateFileSize(filePerFrame_[static_cast<std::size_t>(totalFrames_) - 1], 0.0f);
} catch (...) {
  // Nothing above throws; the catch keeps it so.
  MERefuse(*this, kSource, __LINE__);
}

int MEScheme::WriteFrameCounts() try {
  if (cutOff_) return RefuseCutOff();
  if (openMode_ != 1 || defineState_ || firstDataFileId_ < 0) return 1;
  {
    MEQuietNetCDF_c quiet;
    if (MEPutNumber<int32_t>(firstDataFileId_, NC_GLOBAL, "FramesAvailable", NC_INT, totalFrames_) < 0 ||
        MEPutNumber<int16_t>(firstDataFileId_, NC_GLOBAL, "TotalFiles", NC_SHORT, totalFiles_) < 0)
      return UnableToUpdate();
  }
  return MEFileFlush(firstDataFileId_) < 0 ? UnableToUpdate() : 1;
} catch (...) {
  return MERefuse(*this, kSource, __LINE__);
}
