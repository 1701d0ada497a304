// Data classes: the schemes of one data file that belong together, with the
// scene objects made from them. A class owns its objects and schemes; its
// data file owns the class. Deleting a class deletes its objects before its
// schemes, so that no object outlives the data it shows.
#ifndef VUVUDOD_SCENE_DATACLASS_H
#define VUVUDOD_SCENE_DATACLASS_H

#include "twClib/twerror.h"
#include "vuvudod/scene/nameditem.h"

#include <cstdint>
#include <memory>
#include <vector>

class DataFile;
class DataScheme;
class DataGrid;
class DataDiscrete;
class DataParticle;
class DataMap;
class DataObject;

// Code 22: no class has the id.
class DataClassIdError_c : public AppMsgError_c {
public:
  DataClassIdError_c(const char* file, int line, int id);
};

class DataClass : public NamedItem {
public:
  // Joins the class list and announces itself (BACK_CLASS_ADDED); the
  // creator appends it to its file.
  DataClass(DataFile* file, const twString& name);
  ~DataClass() override;

  DataFile* GetDataFile() const { return file_; }
  bool IsDying() const { return dying_ != 0; }

  // Take a scheme out of its lists (nothing while the class is dying).
  void RemoveGrid(DataGrid* grid);
  void RemoveDiscrete(DataDiscrete* scheme);
  void RemoveParticle(DataParticle* scheme);
  void RemoveObject(DataObject* object);

  // Takes a scheme of the class into the list of all schemes and into the
  // list of its kind: into both, or, when there is no room, into neither.
  template <class Kind>
  void AddScheme(std::vector<Kind*>& kind, typename std::vector<Kind*>::value_type scheme) {
    schemes.reserve(schemes.size() + 1);
    kind.push_back(scheme);
    schemes.push_back(scheme);
  }
  // The same for a scheme just made, which the class owns from here (it
  // goes when there is no room for it).
  template <class Kind, class Made> Made* AddScheme(std::vector<Kind*>& kind, std::unique_ptr<Made> scheme) {
    AddScheme(kind, static_cast<Kind*>(scheme.get()));
    return scheme.release();
  }

  // The box of all grids (normalised); maxima -3.4028235e38 and minima
  // +3.4028235e38 when the class has none.
  void GetGridBounds(float* xmax, float* xmin, float* ymax, float* ymin, float* zmax, float* zmin) const;

  // The lists: creators append, the slicer and the object creators read.
  std::vector<DataScheme*> schemes;
  std::vector<DataGrid*> grids;
  std::vector<DataDiscrete*> discretes;
  std::vector<DataParticle*> particles;
  std::vector<DataMap*> maps;
  std::vector<DataObject*> objects;

private:
  DataFile* file_;
  int32_t dying_;
};

DataClass& FindDataClass(int32_t id);
// Every class, in creation order.
const std::vector<DataClass*>& DataClassList();
// MSG_SELECT_CLASS: the current class; the current scheme goes back to -1.
void SetCurrentDataClass(int32_t id);
int32_t GetCurrentDataClass();

#endif
