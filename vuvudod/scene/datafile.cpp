/*
 * Keeps the open-file list and the configured coordinate system as function-local statics, and
 * runs a data file's life. Construction reports the load and joins the list, and MakeClass adds
 * classes the file owns. Destruction deletes the classes inside a take-down memory scope before
 * leaving the list. Unloading the last file also drops the configured system.
 */
#include "vuvudod/scene/datafile.h"

#include "twClib/twerror.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/scenemakers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

std::vector<DataFile*>& Files() {
  static std::vector<DataFile*> files;
  return files;
}

std::unique_ptr<CoordinateSystem>& Configured() {
  static std::unique_ptr<CoordinateSystem> system;
  return system;
}

} // namespace

DataFile::DataFile(int32_t fileId, const char* path) : NamedItem(fileId, path) {
  // The error object only carries the loading message to Report; it is never thrown.
  AppMsgError_c loading(__FILE__, __LINE__, 10, 31);
  loading.SetMsg(MsgStr(AppCatalogue(), 31, path ? path : ""));
  loading.Report();
  Files().push_back(this);
}

DataFile::~DataFile() {
  // Its classes, schemes and objects go never refused memory, also when a
  // load that failed half way takes them down.
  MemTakeDownScope takingDown;
  DeleteClasses();
  auto it = std::find(Files().begin(), Files().end(), this);
  if (it != Files().end()) Files().erase(it);
}

DataClass* DataFile::MakeClass(const char* name) {
  classes_.reserve(classes_.size() + 1);
  auto* made = new DataClass(this, name);
  classes_.push_back(made);
  return made;
}

void DataFile::DeleteClasses() {
  for (DataClass*& c : classes_) {
    // Each slot is nulled after its delete, so the list holds no dangling pointer while later
    // classes are being deleted.
    delete c;
    c = nullptr;
  }
  classes_.clear();
}

const char* PathBaseName(const char* path) {
  if (!path) return "";
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The qualified call runs MapFile's own Open directly; if it throws, the base destructor still
// runs and deletes any class already made.
MapFile::MapFile(int32_t fileId, const char* path) : DataFile(fileId, path) { MapFile::Open(); }

void MapFile::Open() {
  const twString path = GetName();
  const char* name = PathBaseName(path);
  // The maps are read first: one that cannot be built fails the load before
  // riri3Z has heard of a class or scheme of it.
  std::unique_ptr<MapContents_c> contents = SceneMakers().readMap(path);
  // Should AddScheme or the map maker throw, this class is already in the file's list and goes
  // with the unwinding.
  DataClass* dataClass = MakeClass(name);
  DataMap* scheme = dataClass->AddScheme(dataClass->maps, std::make_unique<DataMap>(name, this, dataClass));
  SceneMakers().map(std::move(contents), GetExternalId(), name, path, dataClass->GetId(), scheme->GetId());
}

const std::vector<DataFile*>& OpenFileList() { return Files(); }

bool UnloadDataFile(int32_t fileId) {
  for (DataFile* f : Files()) {
    if (f->GetExternalId() != fileId) continue;
    // The destructor takes f out of Files(), so the loop must return at once rather than go on
    // over the changed vector.
    delete f;
    // Example: with files 3 and 5 open, unloading 3 keeps the configured system; unloading 5
    // afterwards empties the list and deletes it.
    if (Files().empty()) DeleteConfiguredSystem();
    return true;
  }
  return false;
}

void UnloadAllDataFiles() {
  // The configured system goes first; each delete of the last file then removes it from the list
  // through its destructor, which ends the loop.
  DeleteConfiguredSystem();
  while (!Files().empty()) delete Files().back();
}

void SyncDataFiles() {
  // The loop walks a copy of the list, so a Sync that changes the open-file list does not disturb
  // it.
  for (DataFile* f : std::vector<DataFile*>(Files())) f->Sync();
}

void MakeConfiguredCartesianSystem(double xmax, double xmin, double ymax, double ymin, double zmax,
                                   double zmin) {
  // Deleting first means the old and new configured systems never live together, so a change of
  // family is not set against the old one.
  DeleteConfiguredSystem();
  Configured() = std::make_unique<CartesianCoordinateSystem>(xmax, xmin, ymax, ymin, zmax, zmin);
}

void MakeConfiguredSphericalSystem(double north, double south, double west, double east, double top,
                                   double bottom) {
  DeleteConfiguredSystem();
  Configured() = std::make_unique<SphericalCoordinateSystem>(north, south, west, east, top, bottom);
}

void DeleteConfiguredSystem() { Configured().reset(); }

bool HasConfiguredSystem() { return Configured() != nullptr; }
