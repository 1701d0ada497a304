// Data files: one file riri3Z asked vuvuDOD to load (a map list, a DeDOR data
// set or plain netCDF file, a RAF file). A data file owns the data classes
// opening it produced, and through them their objects and schemes; it sits
// in the open-file list from its construction to its deletion. A subclass's
// constructor opens the file at once; when that throws, the classes already
// made go with the unwinding, so a failed load leaves nothing behind.
#ifndef VUVUDOD_SCENE_DATAFILE_H
#define VUVUDOD_SCENE_DATAFILE_H

#include "vuvudod/core/modelsync.h"
#include "vuvudod/scene/nameditem.h"

#include <cstdint>
#include <vector>

class DataClass;
class DataScheme;

class DataFile : public NamedItem, public ModelSyncFile_c {
public:
  // Reports "Loading Data File %s" (code 31) and joins the open-file list.
  DataFile(int32_t fileId, const char* path);
  ~DataFile() override;

  virtual void Open() = 0;
  virtual void RefreshScheme(DataScheme* /*scheme*/) {}
  virtual int IsSchemeRunning(DataScheme* /*scheme*/) { return 0; }
  virtual void Sync() {}

  // The model-run synchronisation's view of the same two.
  int IsSchemeRunning(void* scheme) override { return IsSchemeRunning(static_cast<DataScheme*>(scheme)); }
  void RefreshScheme(void* scheme) override { RefreshScheme(static_cast<DataScheme*>(scheme)); }

  // A new class of this file, which the file owns from the moment it is
  // made: the file's list has room for it before it is made, so that a class
  // never lives unowned.
  DataClass* MakeClass(const char* name);
  const std::vector<DataClass*>& Classes() const { return classes_; }

protected:
  // Deletes the classes (with their objects and schemes) now, for
  // subclasses that must release their own resources after them.
  void DeleteClasses();

private:
  std::vector<DataClass*> classes_;
};

// A map list file: one class and one map scheme named after the file, and
// the map object over the maps it lists, which are read before the class is
// made.
class MapFile : public DataFile {
public:
  MapFile(int32_t fileId, const char* path);
  void Open() override;
};

// The part of a path after its last "/" (the whole path without one).
const char* PathBaseName(const char* path);

const std::vector<DataFile*>& OpenFileList();
// Deletes the first open file with that file id; false when none has. The
// last file takes the configured coordinate system with it.
bool UnloadDataFile(int32_t fileId);
// The configured coordinate system and every open file.
void UnloadAllDataFiles();
// DataFile::Sync of every open file.
void SyncDataFiles();

// The coordinate system of MSG_CONFIGURE (one at a time).
void MakeConfiguredCartesianSystem(double xmax, double xmin, double ymax, double ymin, double zmax,
                                   double zmin);
void MakeConfiguredSphericalSystem(double north, double south, double west, double east, double top,
                                   double bottom);
void DeleteConfiguredSystem();
bool HasConfiguredSystem();

#endif
