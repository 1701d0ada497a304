// Scene objects: the things the user sees in the graphics window and manages
// in riri3Z's object lists (isosurfaces, maps, particles, point sets,
// slices). An object owns its operators, which draw and pick for it; a data
// object also knows its data class and the schemes it shows. The concrete
// kinds live in the representation layers.
//
// Objects bear unique names: a name in use gets " 2", " 3", ... appended. The
// requested name is cut to 255 characters, and shortened further so that it
// and its suffix fit them, so that every candidate differs from the
// registered names within the 256 characters the registry compares and the
// search for a free name ends.
#ifndef VUVUDOD_SCENE_DATAOBJECT_H
#define VUVUDOD_SCENE_DATAOBJECT_H

#include "twClib/twerror.h"
#include "vuvudod/scene/nameditem.h"
#include "vuvudod/scene/point3.h"

#include <cstdint>
#include <vector>

class DataGrid;
class DataScheme;
class Operator;
class PlotOperator;

// Codes 64, 65, 66, 73 (message window and log), 67 and 68 (pop-ups).
class ObjectError_c : public AppMsgError_c {
public:
  ObjectError_c(const char* file, int line, int code, const twMsgArg& arg);
};
class ObjectAlertError_c : public AppAlertError_c {
public:
  ObjectAlertError_c(const char* file, int line, int code, const twMsgArg& arg);
};

class Object : public NamedItem {
public:
  enum Type { kIsosurface = 0, kMap = 1, kParticle = 2, kSetOfPoints = 3, kSlice = 4 };

  Object(const char* name, int32_t type);
  ~Object() override;

  // Run every operator's PlotAll (PickAll), each guarded: a drawing failure
  // switches that operator off and tells riri3Z; a picking failure is only
  // reported.
  virtual void PlotOperators();
  virtual void PickOperators();
  virtual Point3f GetPointLocation(int32_t index);
  virtual void Update() {}
  virtual void Announce() {}
  // The colour bar from a drag (two corners in window pixels); code 67 here.
  virtual void MakeColorBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

  int32_t GetType() const { return type_; }
  int32_t GetObjectsFlag() const { return objectsFlag_; }
  void SetObjectsFlag(int32_t value) { objectsFlag_ = value; }
  // The first operator of that type code, or (ById) with that item id;
  // code 73 when none.
  Operator& FindOperator(int32_t typeCode);
  Operator& FindOperatorById(int32_t id);
  const std::vector<Operator*>& Operators() const { return operators_; }

  // For the operators: joining and leaving the list.
  void AddOperator(Operator* op) { operators_.push_back(op); }
  void RemoveOperator(Operator* op);

protected:
  // Deletes the operators, last to first (while the object's lists exist).
  void DeleteOperators();

private:
  int32_t type_;
  int32_t objectsFlag_;
  std::vector<Operator*> operators_;
};

class DataObject : public Object {
public:
  // Joins its data class (code 22 for an unknown class id) and takes the
  // scheme as its first and current one.
  DataObject(const char* name, int32_t classId, int32_t type, int32_t schemeId);
  ~DataObject() override;

  virtual int IndexOfScheme(int32_t schemeId);
  virtual void SetScheme(int32_t schemeId) { currentScheme_ = schemeId; }
  // Without data: -FLT_MAX and FLT_MAX.
  virtual void GetScalarRange(const twString& variable, float* max, float* min);
  virtual void GetVectorRange(const twString& variable, float* max, float* min);
  virtual void ReleaseLocations(int32_t position, int32_t variable);
  virtual float* GetLocations(int32_t position, int32_t variable);
  virtual void ReleaseScalar(int32_t position, int32_t variable);
  virtual float* GetScalar(int32_t position, int32_t variable);
  virtual int32_t GetNumPoints(int32_t schemeId, int32_t variable);

  int32_t GetDataClassId() const { return classId_; }
  int32_t GetSchemeId() const { return currentScheme_; }
  int UsesAllSchemes() const { return allSchemes_; }
  void SetAllSchemes() { allSchemes_ = 1; }
  void ClearAllSchemes() { allSchemes_ = 0; }
  const std::vector<int32_t>& SchemeIds() const { return schemeIds_; }
  void AddSchemeId(int32_t id) { schemeIds_.push_back(id); }
  // The current scheme's frame at the current time (-1 when none).
  int32_t GetCurrentFrame() const;
  // BACK_SCHEME_IDS, ten ids a record.
  void SendSchemeIds() const;

  const std::vector<PlotOperator*>& PlotOperatorList() const { return plotOperators_; }
  void AddPlotOperator(PlotOperator* op) { plotOperators_.push_back(op); }
  void RemovePlotOperator(PlotOperator* op);

private:
  int32_t classId_;
  int32_t allSchemes_;
  int32_t currentScheme_;
  std::vector<PlotOperator*> plotOperators_;
  std::vector<int32_t> schemeIds_;
};

// The object registry of unique names (first 256 characters compared).
int ONR_HashName(const char* name);
// Non-zero when the two names agree in their first 256 characters (null as
// the empty name).
int ONR_CompareNames(const void* entryKey, const void* searchKey);
int ONR_RegisterObjectName(const char* name);
int ONR_IsObjectNameFree(const char* name);
void ONR_UnregisterObjectName(const char* name);

Object& FindObject(int32_t id);
DataObject& FindDataObject(int32_t id);
// The scheme as the grid an object over grids draws; code 19 ("Data Scheme
// miss-match") when it is another kind.
DataGrid& ObjectGridOf(DataScheme& scheme);
const std::vector<Object*>& ObjectList();
const std::vector<DataObject*>& DataObjectList();
// Switches off an operator that failed ("Disabling Operator" in the message
// window) and tells riri3Z it is off.
void DisableOperator(Object& object, Operator& op);

// Link handlers.
void CreateObject(const uint8_t* record316);
void SelectObjectScheme(int32_t objectId);
void SelectionClear();
void SelectionAdd(int32_t type, int32_t id);
int32_t SelectionType();
const std::vector<int32_t>& SelectionIds();
void DeleteObject(int32_t id);
void SetObjectsFlag(int32_t value);
int32_t DefaultObjectsFlag();
// The render pass: every object's Update (the outlines-only view), and every
// object's operators drawn, in list order.
void UpdateObjects();
void PlotObjects();

#endif
