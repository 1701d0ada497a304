/*
 * Wraps one opened data-library scheme as a grid, discrete or particle scheme and serves its data
 * through the memory manager's data spaces. Construction announces the scheme, makes its
 * variables, builds its frame list from the library's time chart, registers the frames for
 * model-run synchronisation and makes the coordinate system from the header. Each Get finds a
 * cache cell keyed by frame id, variable and selector. If that cell still holds a block, the block
 * is locked and returned; otherwise the library frame is read, errors are checked, locations are
 * converted to normalised coordinates, and the result is stored and locked. The matching Release
 * looks up the same cell and unlocks it, while a refresh counter and update-time stamps decide
 * when cached data are read again.
 */
#include "vuvudod/scene/dedorscheme.h"

#include "medata/mediscrete.h"
#include "medata/megrid.h"
#include "medata/meparticle.h"
#include "medata/mescheme.h"
#include "twClib/twerror.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/modelsync.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/datafile.h"
#include "vuvudod/scene/dataholds.h"
#include "vuvudod/scene/dedorfile.h"
#include "vuvudod/scene/point3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

// Degrees to radians: a full turn over 360.
constexpr double kDegToRad = 6.283185307179586 / 360.0;
// Data-space tags passed with every allocation and lock, one per scheme kind.
constexpr int32_t kDiscreteTag = 3;
constexpr int32_t kGridTag = 5;
constexpr int32_t kParticleTag = 6;
// Frame key of the max/min cells, which belong to no frame, while kFixedId keys data of one time
// and is what FrameId gives a list of at most one frame.
constexpr int32_t kEmptyId = -1;
constexpr int32_t kFixedId = 0;

class SchemeAlert_c : public AppAlertError_c {
public:
  // The message is the catalogue text of code filled with both arguments.
  SchemeAlert_c(int line, int code, const twMsgArg& a, const twMsgArg& b)
      : AppAlertError_c(__FILE__, line, 10, code) {
    const twMsgArg args[2] = {a, b};
    SetMsg(MsgStrArgs(AppCatalogue(), code, args, 2));
  }
};
class SchemeMsg_c : public AppMsgError_c {
public:
  // A message rather than an alert, with one argument; the grid uses it when the library reports a
  // dimension of zero or less.
  SchemeMsg_c(int line, int code, const twMsgArg& a) : AppMsgError_c(__FILE__, line, 10, code) {
    SetMsg(MsgStrArgs(AppCatalogue(), code, &a, 1));
  }
};

// Code 58 when the library's error list holds an entry. The entry is taken
// and the report formed inside an error scope, the scheme's name read in
// place: a spent memory limit never leaves the entry behind to fail the next
// read, nor turns the report into that of its own text.
void CheckRead(MEScheme& library, const NamedItem& scheme) {
  // Returns at once while the library's list is empty, so the error scope is entered only to
  // report.
  if (!library.Is_Err()) return;
  MemErrorScope reporting;
  const std::string text = TakeLibraryError(library);
  throw SchemeAlert_c(__LINE__, 58, scheme.NameText(), text.c_str());
}

// The frame's id in the scheme's frame list (0 for a scheme of one time).
int32_t FrameId(SchemeFrames* frames, int32_t frame) {
  // With no frame list or a single frame, every cell uses id 0, so a scheme of one time has one
  // cell per variable whatever frame is asked. Otherwise the frame's time id names the cell, e.g.
  // frame 3 uses the id of the fourth time.
  if (!frames || frames->FrameCount() <= 1) return kFixedId;
  return frames->FrameTime(frame).GetId();
}

// The coordinate system of the scheme's header; the code is returned for
// the location conversion.
std::unique_ptr<CoordinateSystem> MakeCoordinateSystem(MEScheme& s, int32_t& code) {
  // Zeroed first, so the values passed on are defined even for an axis the header calls do not
  // fill.
  float max[3] = {0, 0, 0}, min[3] = {0, 0, 0};
  s.GetMaxXYZLocations(&max[0], &max[1], &max[2]);
  s.GetMinXYZLocations(&min[0], &min[1], &min[2]);
  // Handed back so that every point read later gets the same conversion as the system built here.
  code = s.GetCoordSystemCode();
  return DeDORMakeCoordinateSystem(code, max, min, s.GetXBase(0), s.GetYBase(0), s.GetZBase(0));
}

// Converts count xyz triples in place: with code 2 the first two values are taken as degrees and
// turned to radians, then the coordinate system, if there is one, maps each point to normalised
// coordinates. Example: under code 2, a point (90, 45, z) becomes (1.5708, 0.7854, z) before the
// normalisation.
void ConvertPoints(float* xyz, size_t count, int32_t code, const CoordinateSystem* cs) {
  for (size_t n = 0; n < count; ++n) {
    float* p = xyz + 3 * n;
    if (code == 2) {
      p[0] = static_cast<float>(p[0] * kDegToRad);
      p[1] = static_cast<float>(p[1] * kDegToRad);
    }
    if (cs) cs->ToNormalizedF(p[0], p[1], p[2], p[0], p[1], p[2]);
  }
}

// A complete answer into its cell's space: allocated, copied, committed and
// locked. Nothing is stored for an empty answer.
void* StoreBlock(DeDORCache_c::Cell& cell, int32_t tag, const void* data, size_t bytes) {
  // With zero bytes, the cell gets no block and a later Get reads again.
  if (bytes == 0) return nullptr;
  void* block = DataSpaceAllocBlock(cell.space, tag, DataSpaceFreeBlock, bytes);
  std::memcpy(block, data, bytes);
  // Committed before locking; the lock returned is the caller's hold, which the matching Release
  // undoes.
  DataSpaceCommit(cell.space);
  return DataSpaceLock(tag, cell.space);
}

// A grid container found or made through a scoped handle (which unlocks
// its space when it goes): locked again for the caller, until the matching
// Release unlocks it, so that no purge deletes it while in use.
template <class T> T* HoldUntilRelease(const DeDORCache_c::Cell& cell, T* held) {
  // Locks only when there is a container and the cell has a space; Unlock checks the same space,
  // so for a cell without a space both sides do nothing.
  if (held && cell.space != 0) DataSpaceLock(kGridTag, cell.space);
  return held;
}

// A non-null answer is a cached block, now locked; null sends the caller on to read from the
// library.
void* LockCell(const DeDORCache_c::Cell& cell, int32_t tag) {
  return cell.space != 0 ? DataSpaceLock(tag, cell.space) : nullptr;
}

void Unlock(const DeDORCache_c::Cell& cell) {
  if (cell.space != 0) DataSpaceUnlock(cell.space);
}

// The max and min fields of a scalar (selectors 0, 1) or a vector (2, 3).
void UnlockMaxMin(DeDORCache_c& cache, int32_t variable, bool vector) {
  // Both parts are unlocked, matching the max and min that MaxMin hands out together.
  const int first = vector ? 2 : 0;
  Unlock(cache.At(kEmptyId, variable, first));
  Unlock(cache.At(kEmptyId, variable, first + 1));
}

// Frames, model-run registration: the parts every kind builds alike.
std::shared_ptr<SchemeFrames> MakeFrames(int32_t timeFlag, MEScheme& library) {
  // An empty time chart gives no frame list at all. A scheme whose scalars all stay fixed gets a
  // one-time list holding only the first time, even when the chart has more.
  const std::vector<double> times = DeDORBuildFrames(library);
  if (times.empty()) return nullptr;
  if (timeFlag) return std::make_shared<SchemeFrames>(static_cast<int32_t>(times.size()), times.data());
  return std::make_shared<SchemeFrames>(times[0]);
}

} // namespace

// Builds the system for header code 1, 2 or 4 from the header's extents and bases; any other code
// throws code 16. Codes 2 and 4 take y before x. Code 2 turns its x and y extents and bases to
// radians, code 4 only the bases, and z is passed unchanged in every case.
std::unique_ptr<CoordinateSystem> DeDORMakeCoordinateSystem(int32_t code, const float max[3],
                                                            const float min[3], double xBase, double yBase,
                                                            double zBase) {
  switch (code) {
  case 1:
    return std::make_unique<CartesianCoordinateSystem>(max[0], min[0], max[1], min[1], max[2], min[2], xBase,
                                                       yBase, zBase);
  case 2:
    return std::make_unique<GlobalSphericalCoordinateSystem>(
        max[1] * kDegToRad, min[1] * kDegToRad, max[0] * kDegToRad, min[0] * kDegToRad, max[2], min[2],
        yBase * kDegToRad, xBase * kDegToRad, zBase);
  case 4:
    return std::make_unique<RegisteredCartesianCoordinateSystem>(
        max[1], min[1], max[0], min[0], max[2], min[2], yBase * kDegToRad, xBase * kDegToRad, zBase);
  default:
    throw SchemeAlert_c(__LINE__, 16, code, nullptr);
  }
}

// --- Shared ------------------------------------------------------------------

void DeDORMakeVariables(int32_t& timeFlag, MEScheme& library, int32_t ownerId, int32_t schemeId,
                        const std::function<void(DataScalar*)>& addScalar,
                        const std::function<void(DataVector*)>& addVector, std::vector<int>& scalarVaries) {
  // Reset first: it becomes 1 once any scalar varies, and stays 0 with no scalars or none that
  // vary.
  timeFlag = 0;
  // Scalars, then vectors, each in the library's index order, so a variable's position in the
  // scheme's list equals the library index the reads use.
  for (int i = 0; i < library.GetNumScalars(); ++i) {
    std::string name, units, comment, longName;
    int flag = 0, varies = 0;
    // Only a varies flag of exactly 1 counts; scalarVaries gains one 0/1 entry per scalar,
    // appended in library order, which is the index Varies later checks.
    library.ScalarInq(i, &name, &units, &comment, &longName, &flag, &varies);
    if (varies == 1) timeFlag = 1;
    scalarVaries.push_back(varies == 1 ? 1 : 0);
    auto* scalar = new DataScalar(ownerId, name.c_str(), units.c_str(), comment.c_str());
    addScalar(scalar);
    AnnounceScalar(*scalar, schemeId);
  }
  for (int i = 0; i < library.GetNumVectors(); ++i) {
    std::string name, x, y, z;
    library.VectorInq(i, &name, &x, &y, &z);
    auto* vector = new DataVector(ownerId, name.c_str(), x.c_str(), y.c_str(), z.c_str());
    addVector(vector);
    AnnounceVector(*vector, schemeId);
  }
}

// Returns the chart's times in order, empty when the library gives no chart or no frames. Times
// must rise strictly: an equal or smaller time, or a NaN (which fails the comparison), throws code
// 20 with the library scheme's name. Example: 0, 3600, 3600 throws at the third entry.
std::vector<double> DeDORBuildFrames(MEScheme& library) {
  const int n = library.NumFrames();
  const double* chart = library.GetTimeChart();
  std::vector<double> times;
  double previous = -1.797693134862315e+308;
  for (int i = 0; i < n && chart; ++i) {
    if (!(chart[i] > previous)) throw SchemeAlert_c(__LINE__, 20, library.GetName(), nullptr);
    times.push_back(chart[i]);
    previous = chart[i];
  }
  return times;
}

// Deletes the space of every cell that got one; cells never filled have space 0 and are skipped.
DeDORCache_c::~DeDORCache_c() {
  for (auto& entry : cells_)
    if (entry.second.space != 0) DataSpaceDeleteActive(entry.second.space);
}

// A key not yet there creates a default cell, which callers treat as holding nothing while its
// space is 0.
DeDORCache_c::Cell& DeDORCache_c::At(int32_t frameId, int32_t variable, int32_t selector) {
  return cells_[std::make_tuple(frameId, variable, selector)];
}

// --- Shared by the kinds ------------------------------------------------------

template <class Kind> void DeDORScheme_c<Kind>::Open(DataFile* file, int32_t linkKind) {
  // The scheme is announced before its variables, whose announcements carry its id, and the frames
  // are built only after DeDORMakeVariables has set timeFlag_.
  AnnounceScheme(*this, linkKind);
  // Variables get owner id -1 when there is no file.
  DeDORMakeVariables(
      timeFlag_, *library_, file ? file->GetId() : -1, this->GetId(),
      [this](DataScalar* s) { this->AddScalar(s); }, [this](DataVector* v) { this->AddVector(v); },
      scalarVaries_);
  JoinFrames(file);
  MakeCoordinates();
}

template <class Kind> void DeDORScheme_c<Kind>::JoinFrames(DataFile* file) {
  // A null frame list (no times) or a missing file skips registration, so only a registered scheme
  // has its sync id set.
  this->SetFrames(MakeFrames(timeFlag_, *library_));
  if (this->GetFrames() && file) {
    uint32_t id = 0;
    MSregisterModelData(id, this->GetFrames(), file, this);
    this->SetSyncRegistration(id);
  }
}

template <class Kind> void DeDORScheme_c<Kind>::MakeCoordinates() {
  this->SetCoordinateSystem(MakeCoordinateSystem(*library_, coordCode_));
}

template <class Kind> double DeDORScheme_c<Kind>::UpdateTimeOf(int32_t scalar, int32_t frame) {
  // The library's error list is emptied afterwards, so a failed update-time lookup cannot make the
  // next CheckRead throw.
  const double t = library_->GetVarUpdateTime(library_->GetScalarVarID(scalar), frame);
  library_->Errors().KillErr(-9);
  return t;
}

template <class Kind> int DeDORScheme_c<Kind>::ModelRunning() const {
  // Only a library value of exactly 1 counts as running.
  return library_->GetModelRunning() == 1 ? 1 : 0;
}

template <class Kind> bool DeDORScheme_c<Kind>::RefreshTimes() {
  SchemeFrames* frames = this->GetFrames();
  // Rebuilds only when the library now reports a different frame count; with equal counts or no
  // frame list it returns false, and the caller leaves its refresh counter as it is.
  if (!frames || frames->FrameCount() == library_->NumFrames()) return false;
  const std::vector<double> times = DeDORBuildFrames(*library_);
  frames->SetTimes(static_cast<int32_t>(times.size()), times.data());
  return true;
}

template <class Kind> int32_t DeDORScheme_c<Kind>::PointCount(int32_t frame) {
  // A count of zero or less is served as 0, after any library error has been thrown.
  const int n = library_->GetNumPoints(frame);
  CheckRead(*library_, *this);
  return n > 0 ? n : 0;
}

template <class Kind> bool DeDORScheme_c<Kind>::Varies(int32_t scalar) const {
  // An index outside the list counts as not varying and so reads from the fixed cell.
  return scalar >= 0 && scalar < static_cast<int32_t>(scalarVaries_.size()) && scalarVaries_[scalar];
}

template <class Kind>
DeDORCache_c::Cell& DeDORScheme_c<Kind>::ScalarCell(DeDORCache_c& cache, int32_t scalar, int32_t frame) {
  // A varying scalar gets one cell per frame id; a fixed one shares the kFixedId cell across all
  // frames.
  return cache.At(Varies(scalar) ? FrameId(this->GetFrames(), frame) : kFixedId, scalar, -2);
}

template <class Kind>
template <class T, class Read, class Finish>
T* DeDORScheme_c<Kind>::ReadIntoCell(DeDORCache_c::Cell& cell, int32_t tag, int32_t count, size_t width,
                                     int32_t frame, Read read, Finish finish) {
  // A cached block is returned locked without reading; this test comes before the count test, so a
  // cached block is returned even when count is 0.
  if (void* held = LockCell(cell, tag)) return static_cast<T*>(held);
  if (count <= 0) return nullptr;
  // count points of width values each; e.g. 100 locations of width 3 are 300 values.
  std::vector<T> values(static_cast<size_t>(count) * width);
  // The frame is selected first; the read callback then fills the buffer, and any error it left
  // throws before finish or the store runs.
  library_->ReadFrame(frame, 0);
  read(values.data());
  CheckRead(*library_, *this);
  finish(values.data());
  // The buffer is copied into the data space; the vector itself goes when this call returns.
  return static_cast<T*>(StoreBlock(cell, tag, values.data(), values.size() * sizeof(T)));
}

template <class Kind>
float* DeDORScheme_c<Kind>::ReadLocations(DeDORCache_c::Cell& cell, int32_t tag, int32_t count,
                                          int32_t frame) {
  MEScheme* library = library_;
  return ReadIntoCell<float>(
      cell, tag, count, 3, frame, [library](float* xyz) { library->GetXYZLocations(0, -9, xyz); },
      [this, count](float* xyz) {
        // Converted in the buffer after the error check, so the stored block already holds
        // normalised coordinates.
        ConvertPoints(xyz, static_cast<size_t>(count), coordCode_, this->GetCoordinateSystem());
      });
}

// Explicit instantiations for the three kinds, since the template's members are defined only here.
template class DeDORScheme_c<DataGrid>;
template class DeDORScheme_c<DataDiscrete>;
template class DeDORScheme_c<DataParticle>;

// --- Grid --------------------------------------------------------------------

DeDORGrid::DeDORGrid(const char* name, DataFile* file, DataClass* dataClass, MEScheme* library)
    : DeDORScheme_c(name, file, dataClass, library) {
  // Locations that change between frames are read per frame; otherwise frame 0's serve every
  // frame.
  locationsVary_ = library_->GetLocConfig() ? 1 : 0;
  Open(file, kLinkGrid);
}

DeDORGrid::~DeDORGrid() = default;

double DeDORGrid::GetUpdateTime(int32_t scalar) { return UpdateTimeOf(scalar, GetCurrentFrame()); }

int DeDORGrid::IsModelRunning() { return ModelRunning(); }

void DeDORGrid::RefreshFrames() {
  // The counter moves only when frames were rebuilt; max/min fields stamped with an older count
  // are read again, and so are the maximum dimensions when locations vary.
  if (RefreshTimes()) ++refresh_;
}

void DeDORGrid::LoadDimensions(int32_t frame) {
  // With varying locations the dimensions are kept for one frame at a time; otherwise any
  // dimFrame_ other than -2 means they were already read. Example: with fixed locations, asking
  // for frame 7 first reads frame 0, and later calls return at once.
  if (locationsVary_ ? frame == dimFrame_ : dimFrame_ != -2) return;
  const int32_t read = locationsVary_ ? frame : 0;
  int nx = 0, ny = 0, nz = 0;
  library_->GetNumPoints(read, &nx, &ny, &nz);
  CheckRead(*library_, *this);
  // A size of zero or less throws before CheckGridPoints, and the stored sizes stay those of the
  // last good read.
  if (nx <= 0 || ny <= 0 || nz <= 0) throw SchemeMsg_c(__LINE__, 18, NameText());
  CheckGridPoints(static_cast<const char*>(GetName()), nx, ny, nz);
  nx_ = nx;
  ny_ = ny;
  nz_ = nz;
  // Stores the frame actually read, 0 for fixed locations, which then passes the -2 test above.
  dimFrame_ = read;
}

void DeDORGrid::LoadMaxDimensions() {
  // Read once for fixed locations, and after each refresh when they vary, maxStamp_ holding the
  // refresh count of the last read.
  if (locationsVary_ ? maxStamp_ == refresh_ : maxStamp_ != -2) return;
  int maxX = 0, minX = 0, maxY = 0, minY = 0, maxZ = 0, minZ = 0;
  // Only the maxima are kept; the minima are read and dropped.
  library_->GetNumPointsMaxMin(&maxX, &minX, &maxY, &minY, &maxZ, &minZ);
  CheckGridPoints(static_cast<const char*>(GetName()), maxX, maxY, maxZ);
  maxNX_ = maxX;
  maxNY_ = maxY;
  maxNZ_ = maxZ;
  maxStamp_ = refresh_;
}

int32_t DeDORGrid::Index(int32_t frame, int32_t i, int32_t j, int32_t k) {
  LoadDimensions(frame);
  // i runs fastest: in a 10 by 20 by n grid, point (2, 3, 1) is 2 + 3*10 + 1*10*20 = 232.
  return i + j * nx_ + k * nx_ * ny_;
}

int32_t DeDORGrid::GetNX(int32_t frame) {
  LoadDimensions(frame);
  return nx_;
}
int32_t DeDORGrid::GetNY(int32_t frame) {
  LoadDimensions(frame);
  return ny_;
}
int32_t DeDORGrid::GetNZ(int32_t frame) {
  LoadDimensions(frame);
  return nz_;
}

int32_t DeDORGrid::MaxMinIndex(int32_t i, int32_t j, int32_t k) {
  LoadMaxDimensions();
  // Same layout over the largest sizes of all frames, the shape of the max/min fields.
  return i + j * maxNX_ + k * maxNX_ * maxNY_;
}

float DeDORGrid::GetMeanSpacing(int32_t frame) {
  // Same cache rule as LoadDimensions, kept in spacingFrame_: one frame at a time when locations
  // vary, else a single computation.
  if (locationsVary_ ? frame == spacingFrame_ : spacingFrame_ != -2) return meanSpacing_;
  const ScopedHold<GridLocations> held(*this, -1, frame);
  const DataContainXD_c<Point3f>* points = held.Get();
  double max[3], min[3];
  for (int a = 0; a < 3; ++a) {
    // Start at the float maximum on opposite sides, so the first point sets both limits; with no
    // points they stay at these values.
    max[a] = -3.4028234663852886e+38;
    min[a] = 3.4028234663852886e+38;
  }
  const Point3f* p = points ? points->GetData() : nullptr;
  const size_t n = points ? static_cast<size_t>(points->GetNX()) * points->GetNY() * points->GetNZ() : 0;
  for (size_t r = 0; r < n; ++r) {
    const float v[3] = {p[r].x, p[r].y, p[r].z};
    for (int a = 0; a < 3; ++a) {
      if (v[a] > max[a]) max[a] = v[a];
      if (v[a] < min[a]) min[a] = v[a];
    }
  }
  // Point counts are taken at the current frame, or frame 0 when there is none.
  const int32_t current = GetCurrentFrame() < 0 ? 0 : GetCurrentFrame();
  meanSpacing_ = MeanSpacingOver(max, min, GetNX(current), GetNY(current), GetNZ(current));
  spacingFrame_ = frame;
  return meanSpacing_;
}

DataContainXD_c<Point3f>* DeDORGrid::GetLocations(int32_t, int32_t frame) {
  LoadDimensions(frame);
  const int32_t read = locationsVary_ ? frame : 0;
  // One cell per frame id when locations vary, one shared cell otherwise.
  DeDORCache_c::Cell& cell = locations_.At(locationsVary_ ? FrameId(GetFrames(), frame) : kFixedId, -2, -2);
  DataContainXD_c<Point3f>* held = nullptr;
  {
    // A valid handle means the container is still in its space and no read is needed.
    DataSpaceHandle<DataContainXD_c<Point3f>> handle(cell.space, kGridTag);
    if (handle.IsValid()) {
      held = handle.Get();
    } else {
      // Made before the read, so a throw from CheckRead frees it through unique_ptr and the space
      // is never given a half-filled grid.
      auto points = std::make_unique<DataContainXD_c<Point3f>>(2, nx_, ny_, nz_);
      library_->ReadFrame(read, 0);
      library_->GetXYZLocations(0, nx_ - 1, 0, ny_ - 1, 0, nz_ - 1,
                                reinterpret_cast<float*>(points->GetData()));
      CheckRead(*library_, *this);
      ConvertPoints(reinterpret_cast<float*>(points->GetData()), static_cast<size_t>(nx_) * ny_ * nz_,
                    coordCode_, GetCoordinateSystem());
      // The space owns the container from here.
      held = handle.Set(points.release());
      handle.Commit();
      handle.SetPriority(1);
    }
  }
  // The handle unlocks when its scope closes, so the container is locked again here for the
  // caller.
  return HoldUntilRelease(cell, held);
}

void DeDORGrid::ReleaseLocations(int32_t, int32_t frame) {
  // Same key as GetLocations, so the unlock reaches the cell that Get locked.
  Unlock(locations_.At(locationsVary_ ? FrameId(GetFrames(), frame) : kFixedId, -2, -2));
}

DataContainXD_c<float>* DeDORGrid::GetScalar(int32_t scalar, int32_t frame) {
  LoadDimensions(frame);
  const bool varies = Varies(scalar);
  DeDORCache_c::Cell& cell = ScalarCell(scalars_, scalar, frame);
  // The update time at the current frame; a cached grid is reused only while its stamp equals it,
  // so new values written for the same frame force a fresh read.
  const double updated = GetUpdateTime(scalar);
  DataContainXD_c<float>* held = nullptr;
  {
    DataSpaceHandle<DataContainXD_c<float>> handle(cell.space, kGridTag);
    if (handle.IsValid() && cell.stamp == updated) {
      held = handle.Get();
    } else {
      auto values = std::make_unique<DataContainXD_c<float>>(2, nx_, ny_, nz_);
      // A scalar that does not vary is always read from frame 0.
      library_->ReadFrame(varies ? frame : 0, 0);
      library_->GetScalar(scalar, 0, nx_ - 1, 0, ny_ - 1, 0, nz_ - 1, values->GetData());
      CheckRead(*library_, *this);
      held = handle.Set(values.release());
      handle.Commit();
      handle.SetPriority(1);
      cell.stamp = updated;
    }
  }
  return HoldUntilRelease(cell, held);
}

void DeDORGrid::ReleaseScalar(int32_t scalar, int32_t frame) { Unlock(ScalarCell(scalars_, scalar, frame)); }

void DeDORGrid::MaxMin(int32_t variable, bool vector, DataContainXD_c<float>*& max,
                       DataContainXD_c<float>*& min) {
  LoadMaxDimensions();
  const int first = vector ? 2 : 0;
  // Pointers to both out-parameters, so one loop fills max (part 0) and then min (part 1).
  DataContainXD_c<float>** out[2] = {&max, &min};
  for (int part = 0; part < 2; ++part) {
    DeDORCache_c::Cell& cell = maxMin_.At(kEmptyId, variable, first + part);
    DataSpaceHandle<DataContainXD_c<float>> handle(cell.space, kGridTag);
    // Reused only if the space survived and was filled since the latest refresh; stamps_ keeps
    // that refresh count per selector.
    if (handle.IsValid() && stamps_[first + part] == refresh_) {
      *out[part] = handle.Get();
      continue;
    }
    // Sized by the maximum dimensions, the layout MaxMinIndex addresses.
    auto values = std::make_unique<DataContainXD_c<float>>(2, maxNX_, maxNY_, maxNZ_);
    float* data = values->GetData();
    const int lx = maxNX_ - 1, ly = maxNY_ - 1, lz = maxNZ_ - 1;
    if (vector)
      part == 0 ? library_->GetVectorMax(variable, 0, lx, 0, ly, 0, lz, data)
                : library_->GetVectorMin(variable, 0, lx, 0, ly, 0, lz, data);
    else
      part == 0 ? library_->GetScalarMax(variable, 0, lx, 0, ly, 0, lz, data)
                : library_->GetScalarMin(variable, 0, lx, 0, ly, 0, lz, data);
    CheckRead(*library_, *this);
    *out[part] = handle.Set(values.release());
    handle.Commit();
    handle.SetPriority(1);
    // Stamped only after a successful store, so a read that throws leaves the old stamp and the
    // next call tries again.
    stamps_[first + part] = refresh_;
  }
  // Both parts held for the caller (neither can have been purged in
  // between: a space used in this pass is never chosen).
  for (int part = 0; part < 2; ++part)
    HoldUntilRelease(maxMin_.At(kEmptyId, variable, first + part), *out[part]);
}

void DeDORGrid::GetScalarMaxMin(int32_t scalar, DataContainXD_c<float>*& max, DataContainXD_c<float>*& min) {
  MaxMin(scalar, false, max, min);
}

void DeDORGrid::ReleaseScalarMaxMin(int32_t scalar) { UnlockMaxMin(maxMin_, scalar, false); }

void DeDORGrid::GetVectorMaxMin(int32_t vector, DataContainXD_c<float>*& max, DataContainXD_c<float>*& min) {
  MaxMin(vector, true, max, min);
}

void DeDORGrid::ReleaseVectorMaxMin(int32_t vector) { UnlockMaxMin(maxMin_, vector, true); }

void DeDORGrid::GetScalarGlobalMaxMin(int32_t scalar, float& max, float& min) {
  // Taken from the library on each call, with no cache or lock, so there is nothing to release.
  library_->GetScGlobalMaxMin(scalar, &max, &min);
}

void DeDORGrid::GetVectorGlobalMaxMin(int32_t vector, float& max, float& min) {
  library_->GetVeGlobalMaxMin(vector, &max, &min);
}

void DeDORGrid::GetExtents(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax, float& zmin) {
  // Min corner in the first three floats and max in the last three, so ConvertPoints treats them
  // as two points and converts each corner on its own.
  float corners[6] = {0, 0, 0, 0, 0, 0};
  library_->GetMaxXYZLocations(&corners[3], &corners[4], &corners[5]);
  library_->GetMinXYZLocations(&corners[0], &corners[1], &corners[2]);
  ConvertPoints(corners, 2, coordCode_, GetCoordinateSystem());
  xmin = corners[0];
  ymin = corners[1];
  zmin = corners[2];
  xmax = corners[3];
  ymax = corners[4];
  zmax = corners[5];
}

// --- Discrete ----------------------------------------------------------------

DeDORDiscrete::DeDORDiscrete(const char* name, DataFile* file, DataClass* dataClass, MEScheme* library)
    : DeDORScheme_c(name, file, dataClass, library) {
  locationsVary_ = library_->GetLocConfig() ? 1 : 0;
  Open(file, kLinkDiscrete);
}

DeDORDiscrete::~DeDORDiscrete() = default;

double DeDORDiscrete::GetUpdateTime(int32_t scalar) { return UpdateTimeOf(scalar, GetCurrentFrame()); }

int DeDORDiscrete::IsModelRunning() {
  // A trace of the stations a model is still writing, with debugging on.
  if (StartDebugFlags != 0) {
    // Printed only while StartDebugFlags is non-zero; the value is the library's raw flag, before
    // ModelRunning maps it to 0 or 1.
    std::printf("%s ModelRunningFlag = %d \n", TextOf(GetName()).c_str(), library_->GetModelRunning());
    std::fflush(stdout);
  }
  return ModelRunning();
}

void DeDORDiscrete::RefreshFrames() {
  if (RefreshTimes()) ++refresh_;
}

int32_t DeDORDiscrete::GetNumPoints(int32_t, int32_t frame) { return PointCount(frame); }

DeDORCache_c::Cell& DeDORDiscrete::LocationCell(int32_t frame) {
  // Keyed like the grid locations: per frame id when stations move, one cell otherwise.
  return locations_.At(locationsVary_ ? FrameId(GetFrames(), frame) : kFixedId, -2, -2);
}

// Where stations come and go, every frame has a block of its own, also for
// values that do not vary in time: it must hold one value per station of
// that frame.
DeDORCache_c::Cell& DeDORDiscrete::ValueCell(int32_t scalar, int32_t frame) {
  // Example: with moving stations, a fixed scalar asked at frames 2 and 5 gets two cells, each
  // sized for that frame's stations.
  if (locationsVary_ && !Varies(scalar)) return scalars_.At(FrameId(GetFrames(), frame), scalar, -2);
  return ScalarCell(scalars_, scalar, frame);
}

float* DeDORDiscrete::GetLocations(int32_t index, int32_t frame, int32_t& count) {
  // The block holds the stations of the frame it is read from.
  const int32_t read = locationsVary_ ? frame : 0;
  // The count is that of the frame read, so it matches the block ReadLocations stores.
  count = GetNumPoints(index, read);
  return ReadLocations(LocationCell(frame), kDiscreteTag, count, read);
}

void DeDORDiscrete::ReleaseLocations(int32_t, int32_t frame) { Unlock(LocationCell(frame)); }

float* DeDORDiscrete::GetScalar(int32_t scalar, int32_t frame) {
  // A fixed scalar is read from frame 0, a varying one from the frame asked.
  const int32_t read = Varies(scalar) ? frame : 0;
  DeDORCache_c::Cell& cell = ValueCell(scalar, frame);
  void* held = LockCell(cell, kDiscreteTag);
  const double updated = GetUpdateTime(scalar);
  if (held && cell.stamp == updated) return static_cast<float*>(held);
  // One value per station of the frame served; the library gives those of
  // the frame read, and stations past them have none.
  const int32_t count = GetNumPoints(scalar, locationsVary_ ? frame : read);
  // given is how many values the library writes for the frame read; it is looked up separately
  // only when that frame differs.
  const int32_t given = read == frame ? count : GetNumPoints(scalar, read);
  if (count <= 0) return nullptr;
  // Sized for the larger of the two and filled with the missing value, so the library never writes
  // past the buffer, and stations it gives no value for read as missing. Example: with 12 stations
  // at frame 4 and 10 at frame 0 read, the buffer holds 12, and the last two are missing.
  std::vector<float> values(static_cast<size_t>(std::max(count, given)), GetMissingValue());
  library_->ReadFrame(read, 0);
  library_->GetScalar(scalar, 0, -9, values.data());
  CheckRead(*library_, *this);
  // Cut back to the stations of the frame served before storing.
  values.resize(static_cast<size_t>(count));
  float* block =
      static_cast<float*>(StoreBlock(cell, kDiscreteTag, values.data(), values.size() * sizeof(float)));
  cell.stamp = updated;
  return block;
}

void DeDORDiscrete::ReleaseScalar(int32_t scalar, int32_t frame) { Unlock(ValueCell(scalar, frame)); }

int32_t DeDORDiscrete::GetMaxNumPoints() {
  int maxX = 0, minX = 0, maxY = 0, minY = 0, maxZ = 0, minZ = 0;
  library_->GetNumPointsMaxMin(&maxX, &minX, &maxY, &minY, &maxZ, &minZ);
  // The X maximum is used as the most stations of any frame; the other values are dropped.
  return maxX;
}

void DeDORDiscrete::MaxMin(int32_t variable, bool vector, int32_t& count, float*& max, float*& min) {
  count = GetMaxNumPoints();
  const int first = vector ? 2 : 0;
  float** out[2] = {&max, &min};
  // Vectors have no update time, so their stamp is 0 and only the refresh count decides; a
  // scalar's fields also follow its update time at the current frame.
  const double updated = vector ? 0.0 : GetUpdateTime(variable);
  for (int part = 0; part < 2; ++part) {
    DeDORCache_c::Cell& cell = maxMin_.At(kEmptyId, variable, first + part);
    void* held = LockCell(cell, kDiscreteTag);
    if (held && stamps_[first + part] == refresh_ && (vector || cell.stamp == updated)) {
      *out[part] = static_cast<float*>(held);
      continue;
    }
    *out[part] = nullptr;
    if (count <= 0) continue;
    std::vector<float> values(static_cast<size_t>(count));
    if (vector)
      part == 0 ? library_->GetVectorMax(variable, 0, count - 1, 0, 0, 0, 0, values.data())
                : library_->GetVectorMin(variable, 0, count - 1, 0, 0, 0, 0, values.data());
    else
      part == 0 ? library_->GetScalarMax(variable, 0, count - 1, 0, 0, 0, 0, values.data())
                : library_->GetScalarMin(variable, 0, count - 1, 0, 0, 0, 0, values.data());
    CheckRead(*library_, *this);
    *out[part] =
        static_cast<float*>(StoreBlock(cell, kDiscreteTag, values.data(), values.size() * sizeof(float)));
    stamps_[first + part] = refresh_;
    cell.stamp = updated;
  }
}

void DeDORDiscrete::GetScalarMaxMin(int32_t scalar, int32_t& count, float*& max, float*& min) {
  MaxMin(scalar, false, count, max, min);
}

void DeDORDiscrete::ReleaseScalarMaxMin(int32_t scalar) { UnlockMaxMin(maxMin_, scalar, false); }

void DeDORDiscrete::GetVectorMaxMin(int32_t vector, int32_t& count, float*& max, float*& min) {
  MaxMin(vector, true, count, max, min);
}

void DeDORDiscrete::ReleaseVectorMaxMin(int32_t vector) { UnlockMaxMin(maxMin_, vector, true); }

// --- Particle ----------------------------------------------------------------

DeDORParticle::DeDORParticle(const char* name, DataFile* file, DataClass* dataClass, MEScheme* library)
    : DeDORScheme_c(name, file, dataClass, library) {
  // Particles always vary in time, and have no variables to announce.
  timeFlag_ = 1;
  // Frames come before the announcement here, and no variables are made.
  JoinFrames(file);
  AnnounceScheme(*this, kLinkParticle);
  MakeCoordinates();
}

DeDORParticle::~DeDORParticle() = default;

int32_t DeDORParticle::GetNumPoints(int32_t frame) { return PointCount(frame); }

float* DeDORParticle::GetLocations(int32_t frame, int32_t& count) {
  count = GetNumPoints(frame);
  // Always keyed by frame id, since particles move every frame.
  return ReadLocations(locations_.At(FrameId(GetFrames(), frame), -2, -2), kParticleTag, count, frame);
}

void DeDORParticle::ReleaseLocations(int32_t frame) {
  Unlock(locations_.At(FrameId(GetFrames(), frame), -2, -2));
}

// Id blocks hold one value per particle, read like locations but with width 1 and no conversion;
// each kind of id has its own cache.
template <class T, class Read> T* DeDORParticle::ReadIds(DeDORCache_c& cache, int32_t frame, Read read) {
  return ReadIntoCell<T>(cache.At(FrameId(GetFrames(), frame), -2, -2), kParticleTag, GetNumPoints(frame), 1,
                         frame, read, [](T*) {});
}

int32_t* DeDORParticle::GetParticleIds(int32_t frame) {
  // The library scheme is a particle scheme here, since DeDORFile builds this class only for
  // schemes of type Particle, which it made as MEParticle.
  auto* lib = static_cast<MEParticle*>(library_);
  return ReadIds<int32_t>(particleIds_, frame, [lib](int32_t* out) { lib->GetPartID(0, -9, out); });
}
void DeDORParticle::ReleaseParticleIds(int32_t frame) {
  Unlock(particleIds_.At(FrameId(GetFrames(), frame), -2, -2));
}

int16_t* DeDORParticle::GetSourceIds(int32_t frame) {
  auto* lib = static_cast<MEParticle*>(library_);
  return ReadIds<int16_t>(sourceIds_, frame, [lib](int16_t* out) { lib->GetSource(0, -9, out); });
}
void DeDORParticle::ReleaseSourceIds(int32_t frame) {
  Unlock(sourceIds_.At(FrameId(GetFrames(), frame), -2, -2));
}

int16_t* DeDORParticle::GetSubstanceIds(int32_t frame) {
  auto* lib = static_cast<MEParticle*>(library_);
  return ReadIds<int16_t>(substanceIds_, frame, [lib](int16_t* out) { lib->GetSubstance(0, -9, out); });
}
void DeDORParticle::ReleaseSubstanceIds(int32_t frame) {
  Unlock(substanceIds_.At(FrameId(GetFrames(), frame), -2, -2));
}
