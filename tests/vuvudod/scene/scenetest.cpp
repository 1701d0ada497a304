#include "tests/vuvudod/scene/scenetest.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace scenetest {

// Converts through the twString's const char* conversion; a null pointer becomes an empty string.
std::string Str(const twString& s) {
  const char* text = s;
  return text ? text : "";
}

DataClass* FakeFile::AddNewClass(const char* name) { return MakeClass(name); }

FakeGrid::FakeGrid(const char* name, DataFile* file, DataClass* cls, int nx, int ny, int nz,
                   const std::vector<double>& times, float offset)
    : DataGrid(name, file, cls), points_(std::make_unique<DataContainXD_c<Point3f>>(2, nx, ny, nz)) {
  // Point (i,j,k) sits at offset + (i, 2j, 3k); for example, offset 0 puts point (1,2,1) at
  // (1,4,3).
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        *(*points_)(i, j, k) = Point3f(offset + i, offset + 2.0f * j, offset + 3.0f * k);
  // Registers the grid with its class as both a grid and a scheme; a null class leaves it
  // unregistered.
  if (cls) {
    cls->grids.push_back(this);
    cls->schemes.push_back(this);
  }
  // An empty time list leaves the grid without frames.
  if (!times.empty())
    SetFrames(std::make_shared<SchemeFrames>(static_cast<int32_t>(times.size()), times.data()));
}

void FakeGrid::GetExtents(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax, float& zmin) {
  const Point3f* p = points_->GetData();
  const int n = points_->GetNX() * points_->GetNY() * points_->GetNZ();
  // The first point seeds every bound, so at least one point is needed; a linear scan over
  // nx*ny*nz points then widens the bounds.
  xmax = xmin = p[0].x;
  ymax = ymin = p[0].y;
  zmax = zmin = p[0].z;
  for (int r = 1; r < n; ++r) {
    xmax = std::max(xmax, p[r].x);
    xmin = std::min(xmin, p[r].x);
    ymax = std::max(ymax, p[r].y);
    ymin = std::min(ymin, p[r].y);
    zmax = std::max(zmax, p[r].z);
    zmin = std::min(zmin, p[r].z);
  }
}

// Starts as a scalar operator of the given type; the log may be null, and then nothing is logged.
TestOperator::TestOperator(const char* name, DataObject* owner, int32_t type, std::vector<std::string>* log)
    : PlotOperator(name, owner), log_(log) {
  SetType(type);
  SetVariableKind(kScalar);
}

void TestOperator::Plot(int32_t scheme, const twString& variable) {
  // plotFailure chooses between an application error and a library error; with neither, the call
  // is logged as "name Plot(scheme,variable)".
  if (plotFailure == kApp) throw AppMsgError_c("optest", 7, 10, 28, "plot failed");
  if (plotFailure == kClib) throw twNoSuchEntry("twAssocArray", 173);
  if (log_) log_->push_back(Str(GetName()) + " Plot(" + std::to_string(scheme) + "," + Str(variable) + ")");
}

void TestOperator::Pick(int32_t scheme, const twString& variable) {
  // Same scheme as Plot, with its own failure switch and log text.
  if (pickFailure == kApp) throw AppMsgError_c("optest", 9, 10, 28, "pick failed");
  if (pickFailure == kClib) throw twNoSuchEntry("twAssocArray", 173);
  if (log_) log_->push_back(Str(GetName()) + " Pick(" + std::to_string(scheme) + "," + Str(variable) + ")");
}

// The switch fails after the frames were taken, as a refusal would.
void TestOperator::Activate() {
  PlotOperator::Activate();
  if (activateFailure == kApp) throw AppMsgError_c("optest", 11, 10, 28, "activate failed");
  if (activateFailure == kClib) throw twString_Alloc("twstring", 21);
}

// Replaces any earlier options with kOptionWords words copied from the record.
void TestOperator::SetOptions(const uint32_t* words) { options.assign(words, words + kOptionWords); }

void TestOperator::GetOptions(uint8_t* record) {
  // Marks only byte 0 and byte 842 of the caller's area; every other byte keeps what the buffer
  // already held.
  record[0] = 0xAB;
  record[842] = 0xCD;
}

namespace {

// The current recorder, which the captureless maker lambdas cannot hold themselves.
RecordingMakers* recording = nullptr;

void Note(const char* call, const uint8_t* record) {
  recording->calls.push_back(call);
  // Keeps the call name and a copy of the whole creation record, kCreateObjectRecordSize bytes
  // long.
  recording->records.emplace_back(record, record + kCreateObjectRecordSize);
}

} // namespace

RecordingMakers::RecordingMakers() {
  recording = this;
  SceneMakers_c& makers = SceneMakers();
  // Starts from default makers, so any hook this recorder does not set stays empty.
  makers = SceneMakers_c();
  makers.gridSlices = [](DataClass* c) {
    recording->calls.push_back("CreateGridSlices(" + Str(c->GetName()) + ")");
  };
  makers.readMap = [](const char* path) -> std::unique_ptr<MapContents_c> {
    recording->calls.push_back(std::string("ReadMap(") + path + ")");
    // onReadMap lets a test act during the read, before the contents are returned.
    if (recording->onReadMap) recording->onReadMap();
    return std::make_unique<MapContents_c>();
  };
  makers.map = [](std::unique_ptr<MapContents_c> contents, int32_t fileId, const char* className,
                  const char* path, int32_t classId, int32_t schemeId) {
    recording->calls.push_back("Map(" + std::string(contents ? "read," : "") + std::to_string(fileId) + "," +
                               className + "," + path + "," + std::to_string(classId) + "," +
                               std::to_string(schemeId) + ")");
  };
  makers.setOfPoints = [](const uint8_t* record) { Note("DiscreteSetOfPoints", record); };
  makers.isosurface = [](const uint8_t* record) {
    Note("Isosurface", record);
    if (recording->onIsosurface) recording->onIsosurface();
  };
  makers.sliceCommand = [](const uint8_t* record) {
    Note("SliceCommand", record);
    if (recording->onSliceCommand) recording->onSliceCommand();
  };
}

// Puts default makers back and drops the pointer, so later calls reach no recorder.
RecordingMakers::~RecordingMakers() {
  SceneMakers() = SceneMakers_c();
  recording = nullptr;
}

} // namespace scenetest
