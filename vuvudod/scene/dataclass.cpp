/*
 * Keeps the list of every data class, the current-class id, and each class's teardown. A class
 * joins the list and announces itself on construction. On deletion it sets dying_, deletes its
 * objects and then its schemes, and leaves the list. The Remove methods return at once while
 * dying_ is set.
 */
#include "vuvudod/scene/dataclass.h"

#include "link/msgcatalog.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/registration.h"
#include "vuvudod/scene/datafile.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"

#include <algorithm>

namespace {
std::vector<DataClass*>& Classes() {
  static std::vector<DataClass*> classes;
  return classes;
}
int32_t currentClass = -1;

template <class T> void RemoveFirst(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}
} // namespace

DataClassIdError_c::DataClassIdError_c(const char* file, int line, int id)
    : AppMsgError_c(file, line, 10, 22) {
  SetMsg(MsgStr(AppCatalogue(), 22, id));
}

DataClass::DataClass(DataFile* file, const twString& name) : NamedItem(name), file_(file), dying_(0) {
  auto listed = EnterList(Classes(), this);
  // The file's external id is sent, or -1 for a class made without a file.
  SndBackMsg(BACK_CLASS_ADDED, static_cast<const char*>(GetName()), file ? file->GetExternalId() : -1,
             GetId());
  listed.Keep();
}

DataClass::~DataClass() {
  dying_ = 1;
  // Objects first: none may outlive the data it shows. While the class is
  // dying they leave the list alone, so it is walked in place (a copy of it
  // could be refused memory in a destructor).
  for (DataObject*& object : objects) {
    DataObject* doomed = object;
    // The slot is nulled before the delete, so anything that reads objects while the object is
    // being destroyed finds null rather than that object.
    object = nullptr;
    delete doomed;
  }
  objects.clear();
  for (DataScheme*& scheme : schemes) {
    delete scheme;
    scheme = nullptr;
  }
  schemes.clear();
  // The kind lists hold the same pointers as schemes, which were deleted just above, so they are
  // only cleared.
  grids.clear();
  discretes.clear();
  particles.clear();
  maps.clear();
  RemoveFirst(Classes(), this);
}

void DataClass::RemoveGrid(DataGrid* grid) {
  if (dying_) return;
  RemoveFirst(grids, grid);
  // A scheme sits both in its kind's list and in schemes, so both must lose it.
  RemoveFirst(schemes, static_cast<DataScheme*>(grid));
}

void DataClass::RemoveDiscrete(DataDiscrete* scheme) {
  if (dying_) return;
  RemoveFirst(discretes, scheme);
  RemoveFirst(schemes, static_cast<DataScheme*>(scheme));
}

void DataClass::RemoveParticle(DataParticle* scheme) {
  if (dying_) return;
  RemoveFirst(particles, scheme);
  RemoveFirst(schemes, static_cast<DataScheme*>(scheme));
}

void DataClass::RemoveObject(DataObject* object) {
  if (dying_) return;
  RemoveFirst(objects, object);
}

void DataClass::GetGridBounds(float* xmax, float* xmin, float* ymax, float* ymin, float* zmax,
                              float* zmin) const {
  *xmax = *ymax = *zmax = -3.4028235e38f;
  *xmin = *ymin = *zmin = 3.4028235e38f;
  for (DataGrid* grid : grids) {
    float e[6];
    grid->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    *xmax = std::max(*xmax, e[0]);
    *xmin = std::min(*xmin, e[1]);
    *ymax = std::max(*ymax, e[2]);
    *ymin = std::min(*ymin, e[3]);
    *zmax = std::max(*zmax, e[4]);
    *zmin = std::min(*zmin, e[5]);
  }
}

DataClass& FindDataClass(int32_t id) {
  // Negative ids skip the search; an id no class holds throws code 22 naming that id.
  if (id >= 0)
    for (DataClass* c : Classes())
      if (c->GetId() == id) return *c;
  throw DataClassIdError_c(__FILE__, __LINE__, id);
}

const std::vector<DataClass*>& DataClassList() { return Classes(); }

void SetCurrentDataClass(int32_t id) {
  currentClass = id;
  // Choosing a class clears the scheme selection, so a scheme picked under an earlier class does
  // not stay current.
  SetCurrentSchemeId(-1);
}

int32_t GetCurrentDataClass() { return currentClass; }
