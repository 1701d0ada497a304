#include "vuvudod/scene/dataobject.h"

#include "link/msgcatalog.h"
#include "twClib/hashtable.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/registration.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/takedown.h"
#include "vuvudod/scene/creationrecord.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/operator.h"
#include "vuvudod/scene/scenemakers.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

constexpr size_t kNameChars = 256;

std::vector<Object*>& Objects() {
  static std::vector<Object*> objects;
  return objects;
}
std::vector<DataObject*>& DataObjects() {
  static std::vector<DataObject*> objects;
  return objects;
}
int32_t defaultObjectsFlag = 1;
int32_t selectionType = -1;
std::vector<int32_t>& Selection() {
  static std::vector<int32_t> ids;
  return ids;
}

// An object that goes leaves the selection (every time it was added), so
// that the tools never act on an id that names nothing.
void SelectionForget(int32_t id) noexcept {
  std::vector<int32_t>& ids = Selection();
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

// The registry: the class library's hash table of 128 chains, made by the
// first registration. Keys are 256-byte copies of the names, values empty.
// The table and its keys take the runtime's memory, not the memory
// manager's: an object's destructor takes its name out without allocating,
// and a used-up limit never refuses a name.
HashTable* registry = nullptr;

int HashKey(const void* key) { return ONR_HashName(static_cast<const char*>(key)); }
void FreeKey(void* key) { std::free(key); }

// A lookup key for the name (null as the empty name), pointing at its text.
HashEntry Probe(const char* name) {
  HashEntry probe;
  probe.key = const_cast<char*>(name ? name : "");
  return probe;
}

std::string Key(const char* name) {
  return name ? std::string(name, strnlen(name, kNameChars)) : std::string();
}

template <class T> void RemoveFirst(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

} // namespace

ObjectError_c::ObjectError_c(const char* file, int line, int code, const twMsgArg& arg)
    : AppMsgError_c(file, line, 10, code) {
  SetMsg(MsgStrArgs(AppCatalogue(), code, &arg, 1));
}

DataGrid& ObjectGridOf(DataScheme& scheme) {
  auto* grid = dynamic_cast<DataGrid*>(&scheme);
  if (scheme.GetKind() != DataScheme::kGrid || !grid) throw ObjectError_c(__FILE__, __LINE__, 19, "");
  return *grid;
}

ObjectAlertError_c::ObjectAlertError_c(const char* file, int line, int code, const twMsgArg& arg)
    : AppAlertError_c(file, line, 10, code) {
  SetMsg(MsgStrArgs(AppCatalogue(), code, &arg, 1));
}

// --- Name registry -----------------------------------------------------------

int ONR_HashName(const char* name) {
  unsigned h = 1;
  if (name)
    for (size_t i = 0; i < kNameChars && name[i] != '\0'; ++i)
      h = (static_cast<unsigned char>(name[i]) * h) % 127 + 1;
  return static_cast<int>(h % 128);
}

int ONR_CompareNames(const void* entryKey, const void* searchKey) {
  const char* a = entryKey ? static_cast<const char*>(entryKey) : "";
  const char* b = searchKey ? static_cast<const char*>(searchKey) : "";
  return std::strncmp(a, b, kNameChars) == 0 ? 1 : 0;
}

int ONR_RegisterObjectName(const char* name) {
  if (!registry) {
    registry = HashCreate(128, &HashKey, &ONR_CompareNames);
    if (!registry) {
      msgprintf(0, 0, "%s: ONR_RegisterObjectName: Unable to alloc hash table\n Errors may occur", "vuvuDOD");
      return 1;
    }
  }
  HashEntry probe = Probe(name);
  if (HashLookup(registry, &probe, 0)) return 0;
  char* key = static_cast<char*>(std::malloc(kNameChars));
  // The entry is the table's second allocation; its failure leaves the name
  // unregistered just as a key that could not be had.
  if (key) {
    const char* text = static_cast<const char*>(probe.key);
    const size_t length = strnlen(text, kNameChars);
    std::memcpy(key, text, length);
    std::memset(key + length, 0, kNameChars - length);
    probe.key = key;
    if (HashLookup(registry, &probe, 2)) return 1;
    std::free(key);
  }
  msgprintf(0, 0, "%s: ONR_RegisterObjectName: Unable to allocate space for Key\n Errors may occur",
            "vuvuDOD");
  return 1;
}

int ONR_IsObjectNameFree(const char* name) {
  const HashEntry probe = Probe(name);
  return HashLookup(registry, &probe, 0) ? 0 : 1;
}

void ONR_UnregisterObjectName(const char* name) {
  const HashEntry probe = Probe(name);
  HashDelete(registry, &probe, &FreeKey, nullptr);
}

// --- Object ------------------------------------------------------------------

Object::Object(const char* name, int32_t type)
    : NamedItem(name), type_(type), objectsFlag_(defaultObjectsFlag) {
  const std::string requested = Key(name).substr(0, kNameChars - 1);
  std::string candidate = requested;
  for (int n = 2; !ONR_IsObjectNameFree(candidate.c_str()); ++n) {
    const std::string suffix = " " + std::to_string(n);
    candidate = requested.substr(0, kNameChars - 1 - suffix.size()) + suffix;
  }
  // Named before registering: a copy refused here leaves nothing registered.
  SetName(candidate.c_str());
  if (ONR_RegisterObjectName(candidate.c_str()) != 1)
    throw ObjectError_c(__FILE__, __LINE__, 66, candidate.c_str());
  Registration_c named([this]() noexcept { ONR_UnregisterObjectName(NameText()); });
  Objects().push_back(this);
  named.Keep();
}

Object::~Object() {
  SelectionForget(GetId());
  // The registered name goes by its own text: a copy could be refused.
  ONR_UnregisterObjectName(NameText());
  DeleteOperators();
  RemoveFirst(Objects(), this);
}

void Object::DeleteOperators() {
  while (!operators_.empty()) {
    Operator* last = operators_.back();
    delete last; // takes itself out of the list
    if (!operators_.empty() && operators_.back() == last) operators_.pop_back();
  }
}

void Object::RemoveOperator(Operator* op) { RemoveFirst(operators_, op); }

Point3f Object::GetPointLocation(int32_t) {
  const float m = GetMissingValue();
  return Point3f(m, m, m);
}

void Object::MakeColorBar(int32_t, int32_t, int32_t, int32_t) {
  throw ObjectAlertError_c(__FILE__, __LINE__, 67, NameText());
}

Operator& Object::FindOperator(int32_t typeCode) {
  for (Operator* op : operators_)
    if (op->GetType() == typeCode) return *op;
  throw ObjectError_c(__FILE__, __LINE__, 73, typeCode);
}

Operator& Object::FindOperatorById(int32_t id) {
  for (Operator* op : operators_)
    if (op->GetId() == id) return *op;
  throw ObjectError_c(__FILE__, __LINE__, 73, id);
}

void DisableOperator(Object& object, Operator& op) {
  // Never refused memory: at a limit that made the operator fail, a refusal
  // here would leave it on, failing every pass, with riri3Z showing it set.
  MemTakeDownScope takingDown;
  msgprintf(0, 0, "%s: Disabling Operator: %s \n\n", "vuvuDOD", TextOf(op.GetName()).c_str());
  try {
    op.TurnOff();
  } catch (AppError_c& e) {
    e.Report();
  }
  SndBackMsg(BACK_OPERATOR_STATE, object.GetType(), object.GetId(), op.GetType(), 0, -1, -1);
}

void Object::PlotOperators() {
  const size_t n = operators_.size();
  for (size_t i = 0; i < n && i < operators_.size(); ++i) {
    Operator& op = *operators_[i];
    if (!RunTellingFailure(
            [&op] { op.PlotAll(); },
            [&] { return OperatorFailure_c(__FILE__, __LINE__, 75, op.GetName(), GetName()); }))
      DisableOperator(*this, op);
  }
}

void Object::PickOperators() {
  const size_t n = operators_.size();
  for (size_t i = 0; i < n && i < operators_.size(); ++i) {
    Operator& op = *operators_[i];
    RunTellingFailure([&op] { op.PickAll(); },
                      [&] { return OperatorFailure_c(__FILE__, __LINE__, 76, op.GetName(), GetName()); });
  }
}

// --- DataObject --------------------------------------------------------------

DataObject::DataObject(const char* name, int32_t classId, int32_t type, int32_t schemeId)
    : Object(name, type), classId_(classId), allSchemes_(0), currentScheme_(-1) {
  DataClass& dataClass = FindDataClass(classId);
  schemeIds_.push_back(schemeId);
  DataObject::SetScheme(schemeIds_.front());
  auto listed = EnterList(DataObjects(), this);
  dataClass.objects.push_back(this);
  listed.Keep();
}

DataObject::~DataObject() {
  RemoveFirst(DataObjects(), this);
  for (DataClass* c : DataClassList())
    if (c->GetId() == classId_) c->RemoveObject(this);
  // The plot operators leave this part's list as they go.
  DeleteOperators();
}

void DataObject::RemovePlotOperator(PlotOperator* op) { RemoveFirst(plotOperators_, op); }

int DataObject::IndexOfScheme(int32_t schemeId) {
  for (size_t i = 0; i < schemeIds_.size(); ++i)
    if (schemeIds_[i] == schemeId) return static_cast<int>(i);
  throw ObjectError_c(__FILE__, __LINE__, 64, NameText());
}

void DataObject::GetScalarRange(const twString&, float* max, float* min) {
  *max = -FLT_MAX;
  *min = FLT_MAX;
}

void DataObject::GetVectorRange(const twString&, float* max, float* min) {
  *max = -FLT_MAX;
  *min = FLT_MAX;
}

void DataObject::ReleaseLocations(int32_t, int32_t) {}
float* DataObject::GetLocations(int32_t, int32_t) { return nullptr; }
void DataObject::ReleaseScalar(int32_t, int32_t) {}
float* DataObject::GetScalar(int32_t, int32_t) { return nullptr; }
int32_t DataObject::GetNumPoints(int32_t, int32_t) { return 0; }

int32_t DataObject::GetCurrentFrame() const {
  for (DataScheme* s : DataSchemeList())
    if (s->GetId() == currentScheme_) return s->GetCurrentFrame();
  return -1;
}

void DataObject::SendSchemeIds() const {
  const size_t n = schemeIds_.size();
  for (size_t i = 0; i < n; i += 10) {
    std::vector<int32_t> group(10, -1);
    for (size_t k = 0; k < 10 && i + k < n; ++k) group[k] = schemeIds_[i + k];
    const int32_t flags = (i == 0 ? 1 : 0) | (i + 10 >= n ? 2 : 0);
    SndBackMsg(BACK_SCHEME_IDS, flags, GetType(), GetId(), group);
  }
}

// --- Lookups and handlers ------------------------------------------------------

Object& FindObject(int32_t id) {
  for (Object* o : Objects())
    if (o->GetId() == id) return *o;
  throw ObjectError_c(__FILE__, __LINE__, 65, id);
}

DataObject& FindDataObject(int32_t id) {
  for (DataObject* o : DataObjects())
    if (o->GetId() == id) return *o;
  throw ObjectError_c(__FILE__, __LINE__, 65, id);
}

const std::vector<Object*>& ObjectList() { return Objects(); }
const std::vector<DataObject*>& DataObjectList() { return DataObjects(); }

namespace {
// What a record without a name was making, for the report of its failure:
// the slicer's records place its plane before the slice has a name.
const char* Unnamed(int32_t objectType) {
  static const struct {
    int32_t type;
    const char* what;
  } rows[] = {{Object::kIsosurface, "isosurface"}, {Object::kSlice, "slicer plane"}};
  for (const auto& row : rows)
    if (row.type == objectType) return row.what;
  return "object";
}
} // namespace

void CreateObject(const uint8_t* record) {
  const std::string name = Key(reinterpret_cast<const char*>(record));
  int32_t type = -1;
  // A refusal met by the class library (the name's text, a list's room) or
  // by the heap fails the creation as the program's errors do: the object
  // is named, with the reason below.
  RunTellingFailure(
      [&] {
        type = CreationRecord_c::Read(record).objectType;
        switch (type) {
        case Object::kIsosurface: {
          SigHold_c hold;
          uint8_t copy[kCreateObjectRecordSize];
          std::memcpy(copy, record, sizeof copy);
          SceneMakers().isosurface(copy);
          break;
        }
        case Object::kSlice:
          SceneMakers().sliceCommand(record);
          break;
        default:
          break;
        }
      },
      [&] {
        return ObjectAlertError_c(__FILE__, __LINE__, 68, name.empty() ? Unnamed(type) : name.c_str());
      });
}

void SelectObjectScheme(int32_t objectId) {
  DataObject& object = FindDataObject(objectId);
  const int32_t current = GetCurrentSchemeId();
  if (current < 0) {
    object.SetAllSchemes();
  } else {
    object.ClearAllSchemes();
    object.SetScheme(current);
  }
}

void SelectionClear() { Selection().clear(); }

void SelectionAdd(int32_t type, int32_t id) {
  if (type != selectionType) {
    selectionType = type;
    Selection().clear();
  }
  Selection().push_back(id);
}

int32_t SelectionType() { return selectionType; }
const std::vector<int32_t>& SelectionIds() { return Selection(); }

void DeleteObject(int32_t id) {
  for (Object* o : Objects())
    if (o->GetId() == id) {
      TakeDownStep("removing an object", [o] { delete o; });
      return;
    }
}

void SetObjectsFlag(int32_t value) {
  for (Object* o : Objects()) o->SetObjectsFlag(value);
  defaultObjectsFlag = value;
}

int32_t DefaultObjectsFlag() { return defaultObjectsFlag; }

void UpdateObjects() {
  for (Object* object : std::vector<Object*>(Objects())) object->Update();
}

void PlotObjects() {
  // An operator may remove objects (a failing one never does, but a
  // representation may); draw only those still listed.
  const std::vector<Object*> objects = Objects();
  for (Object* object : objects) {
    const auto& now = Objects();
    if (std::find(now.begin(), now.end(), object) != now.end()) object->PlotOperators();
  }
}
