// DeDOR data files: a DeDOR data set (or a plain netCDF file the data
// library opens as a one-scheme data set) opened read-only, its schemes
// sorted into data classes by their DataClass attribute, each wrapped in the
// matching DeDOR scheme and announced to riri3Z.
//
// Library scheme objects that failed to open are kept too and deleted with
// the others before the data set: the data set's scheme table still points
// at them, so they may be neither leaked nor freed while it lives.
#ifndef VUVUDOD_SCENE_DEDORFILE_H
#define VUVUDOD_SCENE_DEDORFILE_H

#include "vuvudod/scene/datafile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MEDataSet;
class MEScheme;
class DataScheme;

class DeDORFile : public DataFile {
public:
  DeDORFile(int32_t fileId, const char* path);
  ~DeDORFile() override;

  void Open() override;
  void RefreshScheme(DataScheme* scheme) override;
  int IsSchemeRunning(DataScheme* scheme) override;
  using DataFile::IsSchemeRunning;
  using DataFile::RefreshScheme;
  void Sync() override;

  // Opens scheme i of the data set (null for an unknown type, reported
  // with code 32); codes 57, 30, 59 when it cannot be used.
  MEScheme* CreateScheme(int index);
  void CreateDataScheme(MEScheme* scheme, const char* className, DataClass* dataClass);
  // Ready-made displays of known model schemes.
  void CreateModelDisplays();

  MEDataSet* GetDataSet() const { return library_.dataSet.get(); }

private:
  struct Library {
    std::unique_ptr<MEDataSet> dataSet;
    std::vector<MEScheme*> schemes; // opened
    std::vector<MEScheme*> failed;  // made, but not usable
    Library();
    ~Library();
    void Release();
  };
  Library library_;
};

// The newest entry of a library error list, which is then emptied.
class MEErrHolder_c;
std::string TakeLibraryError(MEErrHolder_c& holder);

#endif
