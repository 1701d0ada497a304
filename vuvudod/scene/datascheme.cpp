/*
 * Keeps the program's data schemes in shared lists: every scheme's constructor adds it to the list
 * of all schemes, and grids, discretes and particles also join a list of their own kind. Each
 * destructor takes the scheme back out, so the lists hold only live schemes. Lookups by id search
 * these lists and throw a catalogue error when nothing matches. A scheme owns its scalars, vectors
 * and coordinate system and deletes them. Grids also draw their outline box each pass, and the
 * file holds the current scheme, scalar and vector chosen in riri3Z.
 */
#include "vuvudod/scene/datascheme.h"

#include "imaging/palette.h"
#include "link/msgcatalog.h"
#include "twClib/twstring.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/modelsync.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/scene/creationrecord.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/dataholds.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/scenemakers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Every scheme is in all; maps appear only there, since no kind list exists for them.
struct SchemeLists {
  std::vector<DataScheme*> all;
  std::vector<DataGrid*> grids;
  std::vector<DataDiscrete*> discretes;
  std::vector<DataParticle*> particles;
};
// A function-local static, so the lists are built on first use, before any scheme can register.
SchemeLists& Lists() {
  static SchemeLists lists;
  return lists;
}

// -1 means no single current scheme; SelectObjectScheme then gives the object all schemes.
int32_t currentScheme = -1;
twString currentScalar;
twString currentVector;

template <class T> void RemoveFirst(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

// A negative id never matches and goes straight to the error, which carries the given catalogue
// code and the id: FindDataGrid(-1) throws code 24.
template <class T> T& Find(const std::vector<T*>& list, int32_t id, int code) {
  if (id >= 0)
    for (T* s : list)
      if (s->GetId() == id) return *s;
  throw DataSchemeLookupError_c(__FILE__, __LINE__, code, id);
}

// A null text counts as the empty string, so a null name matches an empty one.
bool SameName(const twString& a, const twString& b) {
  const char* x = a;
  const char* y = b;
  return std::strcmp(x ? x : "", y ? y : "") == 0;
}

} // namespace

DataSchemeLookupError_c::DataSchemeLookupError_c(const char* file, int line, int code, int id)
    : AppMsgError_c(file, line, 10, code) {
  SetMsg(MsgStr(AppCatalogue(), code, id));
}

ScalarNotFoundError_c::ScalarNotFoundError_c(const char* file, int line, const twString& name)
    : AppMsgError_c(file, line, 10, 28) {
  SetMsg(MsgStr(AppCatalogue(), 28, TextOf(name).c_str()));
}

VectorNotFoundError_c::VectorNotFoundError_c(const char* file, int line, const twString& name)
    : AppMsgError_c(file, line, 10, 29) {
  SetMsg(MsgStr(AppCatalogue(), 29, TextOf(name).c_str()));
}

// --- DataScheme --------------------------------------------------------------

DataScheme::DataScheme(int32_t kind, const char* name, DataFile* file, DataClass* dataClass)
    : NamedItem(name), kind_(kind), dataClass_(dataClass), dataFile_(file), syncId_(0), synced_(false) {
  Lists().all.push_back(this);
}

// Kind lists are left by the derived destructors, which run before this one; model data is
// unregistered only if it was registered.
DataScheme::~DataScheme() {
  RemoveFirst(Lists().all, this);
  for (DataScalar* s : scalars_) delete s;
  for (DataVector* v : vectors_) delete v;
  coordinateSystem_.reset();
  if (synced_) MSunregisterModelData(syncId_);
  frames_.reset();
}

// The first scalar with the name wins; no match throws code 28 with the name.
int DataScheme::FindScalar(const twString& name) const {
  for (size_t i = 0; i < scalars_.size(); ++i)
    if (SameName(scalars_[i]->GetName(), name)) return static_cast<int>(i);
  throw ScalarNotFoundError_c(__FILE__, __LINE__, name);
}

int DataScheme::FindVector(const twString& name) const {
  for (size_t i = 0; i < vectors_.size(); ++i)
    if (SameName(vectors_[i]->GetName(), name)) return static_cast<int>(i);
  throw VectorNotFoundError_c(__FILE__, __LINE__, name);
}

// FindVector throws before indexing, so vectors_ is never read out of range.
void DataScheme::GetVectorComponents(const twString& vector, twString& x, twString& y, twString& z) const {
  const DataVector* v = vectors_[FindVector(vector)];
  x = v->GetXComponent();
  y = v->GetYComponent();
  z = v->GetZComponent();
}

// If push_back throws, owned deletes the scalar, so nothing leaks; after release the list owns it
// until the destructor.
void DataScheme::AddScalar(DataScalar* scalar) {
  std::unique_ptr<DataScalar> owned(scalar);
  scalars_.push_back(scalar);
  owned.release();
}

void DataScheme::AddVector(DataVector* vector) {
  std::unique_ptr<DataVector> owned(vector);
  vectors_.push_back(vector);
  owned.release();
}

// An empty name or the literal text "NULL" both mean the vector has no such component.
bool IsAbsentComponent(const twString& name) {
  const std::string text = TextOf(name);
  return text.empty() || text == "NULL";
}

// Unlike FindScalar, a bad index gives null rather than throwing.
DataScalar* DataScheme::GetScalar(int index) const {
  return index >= 0 && index < NumScalars() ? scalars_[index] : nullptr;
}

DataVector* DataScheme::GetVector(int index) const {
  return index >= 0 && index < NumVectors() ? vectors_[index] : nullptr;
}

int32_t DataScheme::GetCurrentFrame() const { return frames_ ? frames_->FrameIndex() : -1; }

// Both calls do nothing when the scheme has no frames.
void DataScheme::UseFrames() {
  if (frames_) frames_->AddUser();
}

void DataScheme::ReleaseFrames() {
  if (frames_) frames_->RemoveUser();
}

// A scheme without a data class is announced with class id -1.
void AnnounceScheme(const DataScheme& scheme, int32_t linkKind) {
  const DataClass* c = scheme.GetDataClass();
  SndBackMsg(BACK_SCHEME_ADDED, static_cast<const char*>(scheme.GetName()), c ? c->GetId() : -1,
             scheme.GetId(), linkKind);
}

// --- Grids -------------------------------------------------------------------

DataGrid::DataGrid(const char* name, DataFile* file, DataClass* dataClass)
    : DataScheme(kGrid, name, file, dataClass) {
  Lists().grids.push_back(this);
}

DataGrid::~DataGrid() { RemoveFirst(Lists().grids, this); }

// Draws the grid's index box: for each axis, four line strips along it at the corner indices of
// the other two axes. For a 3×4×5 grid, the strips along axis 0 lie at (j,k) = (0,0), (3,0),
// (3,4), (0,4), each through 3 points. Nothing is drawn when the locations are not held.
void DataGrid::DrawOutline(int32_t frame) {
  QGLSetColor(ColorIndexTable()[0]);
  const ScopedHold<GridLocations> held(*this, -1, frame);
  const DataContainXD_c<Point3f>* points = held.Get();
  if (!points || !points->GetData()) return;
  const int32_t n[3] = {points->GetNX(), points->GetNY(), points->GetNZ()};
  // Along each axis, the four edges at the corners of the other two axes
  // (taken in index order).
  static constexpr int kOthers[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  for (int a = 0; a < 3; ++a) {
    const int b = kOthers[a][0], c = kOthers[a][1];
    const int32_t corners[4][2] = {{0, 0}, {n[b] - 1, 0}, {n[b] - 1, n[c] - 1}, {0, n[c] - 1}};
    for (const auto& corner : corners) {
      int32_t ijk[3];
      ijk[a] = 0;
      ijk[b] = corner[0];
      ijk[c] = corner[1];
      const Point3f& first = *(*points)(ijk[0], ijk[1], ijk[2]);
      QGLBeginLineStrip(first.x, first.y, first.z);
      for (int32_t s = 0; s < n[a]; ++s) {
        ijk[a] = s;
        const Point3f& p = *(*points)(ijk[0], ijk[1], ijk[2]);
        QGLVertex(p.x, p.y, p.z);
      }
      QGLEnd();
    }
  }
}

// Gives -1 only when there are no frames. When the current time is outside them, it uses the last
// frame if Position() is 5, else frame 0. With 4 frames and position 5, that is frame 3.
int32_t DataGrid::OutlineFrame() const {
  SchemeFrames* frames = GetFrames();
  if (!frames) return -1;
  int32_t frame = frames->FrameIndex();
  // Outside the grid's frames: the last one after them, else the first.
  if (frame == -1) frame = frames->Position() == 5 && frames->FrameCount() > 0 ? frames->FrameCount() - 1 : 0;
  return frame;
}

void DataGrid::DrawOutlineNow() {
  const int32_t frame = OutlineFrame();
  if (frame >= 0) DrawOutline(frame);
}

// Gives 0 when the grid has no frames to measure.
float DataGrid::CurrentMeanSpacing() {
  const int32_t frame = OutlineFrame();
  return frame >= 0 ? GetMeanSpacing(frame) : 0.0f;
}

// Each bound is clamped to the int32 range and truncated, which keeps the conversion defined. The
// result is (span_x/nx + span_y/ny + span_z/nz) / 3, over one common denominator. Spans 10, 20 and
// 30 with 10 points per axis give 6000/3000 = 2.
float DataGrid::MeanSpacingOver(const double max[3], const double min[3], double nx, double ny, double nz) {
  const auto whole = [](double v) {
    return static_cast<double>(static_cast<int32_t>(std::fmax(std::fmin(v, 2147483647.0), -2147483648.0)));
  };
  double span[3];
  for (int a = 0; a < 3; ++a) span[a] = std::abs(whole(max[a]) - whole(min[a]));
  return static_cast<float>((span[0] * ny * nz + span[1] * nx * nz + span[2] * nx * ny) /
                            (3.0 * nx * ny * nz));
}

void DataGrid::GetScalarGlobalMaxMinByName(const twString& name, float& max, float& min) {
  GetScalarGlobalMaxMin(FindScalar(name), max, min);
}

// --- Discrete, particle, map ---------------------------------------------------

DataDiscrete::DataDiscrete(const char* name, DataFile* file, DataClass* dataClass)
    : DataScheme(kDiscrete, name, file, dataClass) {
  Lists().discretes.push_back(this);
}

DataDiscrete::~DataDiscrete() { RemoveFirst(Lists().discretes, this); }

// Builds a zero-filled creation record of the set-of-points type, holding the scheme's name cut to
// 255 characters, the class id and this scheme's id. It then hands the record to the set-of-points
// maker.
void DataDiscrete::MakeSetOfPoints(DataClass& dataClass) {
  uint8_t record[kCreateObjectRecordSize] = {};
  const twString name = GetName();
  const char* text = name;
  CreationRecord_c head;
  if (text) head.name.assign(text, strnlen(text, 255));
  head.objectType = Object::kSetOfPoints;
  head.classId = dataClass.GetId();
  head.schemeId = GetId();
  head.Write(record);
  SceneMakers().setOfPoints(record);
}

DataParticle::DataParticle(const char* name, DataFile* file, DataClass* dataClass)
    : DataScheme(kParticle, name, file, dataClass) {
  Lists().particles.push_back(this);
}

DataParticle::~DataParticle() { RemoveFirst(Lists().particles, this); }

// Maps join only the list of all schemes and are announced to riri3Z as maps as soon as they are
// made.
DataMap::DataMap(const char* name, DataFile* file, DataClass* dataClass)
    : DataScheme(kMap, name, file, dataClass) {
  AnnounceScheme(*this, kLinkMap);
}

// --- Lookups and selections ----------------------------------------------------

DataScheme& FindDataScheme(int32_t id) { return Find(Lists().all, id, 25); }
DataGrid& FindDataGrid(int32_t id) { return Find(Lists().grids, id, 24); }
DataDiscrete& FindDataDiscrete(int32_t id) { return Find(Lists().discretes, id, 23); }
DataParticle& FindDataParticle(int32_t id) { return Find(Lists().particles, id, 26); }
const std::vector<DataScheme*>& DataSchemeList() { return Lists().all; }
const std::vector<DataGrid*>& DataGridList() { return Lists().grids; }

// Works on a copy of the grid list, so a grid removed during the pass cannot invalidate the loop.
void DrawGridOutlines() {
  // A box that cannot be drawn (its locations refused under the limit, say)
  // is told as the grid's own failure, named, and the pass goes on: the
  // representations drawn after the boxes are drawn still, or told by name
  // and switched off when they cannot be, not left on unseen behind a box
  // that fails every pass.
  for (DataGrid* grid : std::vector<DataGrid*>(Lists().grids))
    RunTellingFailure([grid] { grid->DrawOutlineNow(); },
                      [grid] { return ObjectAlertError_c(__FILE__, __LINE__, 69, grid->GetName()); });
}

// Plain globals with no check: any id, including one no scheme bears, is stored as given.
void SetCurrentSchemeId(int32_t id) { currentScheme = id; }
int32_t GetCurrentSchemeId() { return currentScheme; }
// riri3Z's selection is always taken: a refused copy would leave the next
// object made of another variable than the one riri3Z shows.
void SetCurrentScalarName(const char* name) {
  MemErrorScope taking;
  currentScalar = name;
}
void SetCurrentVectorName(const char* name) {
  MemErrorScope taking;
  currentVector = name;
}
twString GetCurrentScalarName() { return currentScalar; }
twString GetCurrentVectorName() { return currentVector; }
