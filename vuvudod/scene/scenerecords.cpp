/*
 * Wires the scene layer into the core through function pointers. InstallScene stores the scene's
 * file, coordinate-system and render functions in SceneTable(), then enters one handler per record
 * type from the sceneRecords rows into the dispatch table. Each handler reads its fields by
 * catalogue name, calls one scene function and returns what should follow. That is kThenRedraw
 * after changes to an object's scheme, options, variables, operators or existence, and
 * kThenNothing otherwise. Opening a DeDOR file and making its model displays are separate table
 * entries, so the file is found again by its id.
 */
#include "vuvudod/scene/scenerecords.h"

#include "link/msgcatalog.h"
#include "twClib/twbyteorder.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/dispatch.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/draw/colorblock.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/datafile.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/dedorfile.h"
#include "vuvudod/scene/nameditem.h"
#include "vuvudod/scene/operator.h"
#include "vuvudod/scene/raffile.h"
#include "vuvudod/scene/scenemakers.h"

#include <string>

namespace {

// --- Files ---------------------------------------------------------------------
// Each file joins the open-file list, which owns it from then on.

void OpenMapFile(int32_t fileId, const char* path) { new MapFile(fileId, path); }

// Unlike the loader in SceneModel_c, this opens the file without model displays; MakeModelDisplays
// adds them later.
void OpenDeDORFile(int32_t fileId, const char* path) { new DeDORFile(fileId, path); }

// riri3Z gives every load its own id; should one come twice, the file just
// opened is the last with it.
void MakeModelDisplays(int32_t fileId) {
  const std::vector<DataFile*>& files = OpenFileList();
  // The search runs from the back, so the newest file with the id wins.
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    if ((*it)->GetExternalId() != fileId) continue;
    // A matching file that is not a DeDORFile gets nothing, and the search still stops at it
    // rather than looking further back.
    if (auto* file = dynamic_cast<DeDORFile*>(*it)) file->CreateModelDisplays();
    return;
  }
}

void OpenRAFParticleFile(int32_t fileId, const char* path) { new RAFParticleFile(fileId, path); }
void OpenRAFGridFile(int32_t fileId, const char* path) { new RAFGridFile(fileId, path); }
// The count is narrowed to 32 bits for the table entry.
int32_t OpenFileCount() { return static_cast<int32_t>(OpenFileList().size()); }

// --- Handlers, one per type ---------------------------------------------------
// Fields are read by their names in the link's catalogue, looked up once.

int SelectClass(const MessageRecord& r) {
  // A function-local static, so the catalogue look-up happens on the first record of this type and
  // later records reuse the field.
  static const MsgField<int32_t> classId(MSG_SELECT_CLASS, "class id");
  SetCurrentDataClass(classId(r));
  return kThenNothing;
}

int SelectScalar(const MessageRecord& r) {
  static const MsgField<std::string> name(MSG_SELECT_SCALAR, "scalar name");
  SetCurrentScalarName(name(r).c_str());
  return kThenNothing;
}

int SelectScheme(const MessageRecord& r) {
  static const MsgField<int32_t> schemeId(MSG_SELECT_SCHEME, "scheme id");
  SetCurrentSchemeId(schemeId(r));
  // The makers' schemeSelected callback runs only after the new scheme id is in place.
  SceneMakers().schemeSelected();
  return kThenNothing;
}

int SelectVector(const MessageRecord& r) {
  static const MsgField<std::string> name(MSG_SELECT_VECTOR, "vector name");
  SetCurrentVectorName(name(r).c_str());
  return kThenNothing;
}

int CreateObjectRecord(const MessageRecord& r) {
  // The raw payload is passed on unparsed.
  CreateObject(r.Payload());
  return kThenNothing;
}

int SetObjectScheme(const MessageRecord& r) {
  static const MsgField<int32_t> objectId(MSG_SET_OBJECT_SCHEME, "object id");
  SelectObjectScheme(objectId(r));
  return kThenRedraw;
}

int Query(const MessageRecord& r) {
  static const MsgField<int32_t> type(MSG_QUERY, "object type"), id(MSG_QUERY, "object id"),
      op(MSG_QUERY, "operator"), request(MSG_QUERY, "request id");
  // The four fields are passed in the order type, id, operator, request; no redraw follows a
  // query.
  GetOperatorOptions(type(r), id(r), op(r), request(r));
  return kThenNothing;
}

int SetOptions(const MessageRecord& r) {
  static const MsgField<int32_t> id(MSG_SET_OPTIONS, "object id"), op(MSG_SET_OPTIONS, "operator");
  static const MsgField<const uint8_t*> options(MSG_SET_OPTIONS, "options");
  // The words of the options field as they stand: floats keep their bits.
  uint32_t words[kOptionWords];
  // Each 32-bit word is decoded from little-endian bytes at offset 4 * w, whatever the host's byte
  // order; word 2, for example, comes from bytes 8 to 11.
  for (int w = 0; w < kOptionWords; ++w) words[w] = tw::GetLE32(options(r) + 4 * w);
  SetOperatorOptions(id(r), op(r), words);
  return kThenRedraw;
}

int CheckName(const MessageRecord& r) {
  static const MsgField<std::string> nameOf(MSG_CHECK_NAME, "name");
  static const MsgField<int32_t> echo(MSG_CHECK_NAME, "echo");
  const std::string name = nameOf(r);
  // The reply carries the name, the result of the check and the echo value exactly as it came in
  // the record.
  SndBackMsg(BACK_NAME_CHECKED, name, ONR_IsObjectNameFree(name.c_str()), echo(r));
  return kThenNothing;
}

int SetOperatorScalar(const MessageRecord& r) {
  static const MsgField<int32_t> id(MSG_SET_OPERATOR_SCALAR, "object id"),
      op(MSG_SET_OPERATOR_SCALAR, "operator");
  // The third argument is the only difference from SetOperatorVector: 0 here, 1 there.
  SetOperatorVariable(id(r), op(r), 0);
  return kThenRedraw;
}

int SelectObject(const MessageRecord& r) {
  static const MsgField<int32_t> type(MSG_SELECT_OBJECT, "object type"), id(MSG_SELECT_OBJECT, "object id"),
      clear(MSG_SELECT_OBJECT, "clear");
  // A non-zero clear empties the selection and ignores type and id; a zero clear adds one item
  // without clearing first.
  if (clear(r) != 0)
    SelectionClear();
  else
    SelectionAdd(type(r), id(r));
  return kThenNothing;
}

int EnableOperator(const MessageRecord& r) {
  static const MsgField<int32_t> id(MSG_ENABLE_OPERATOR, "object id"), op(MSG_ENABLE_OPERATOR, "operator"),
      on(MSG_ENABLE_OPERATOR, "on");
  SetOperatorState(id(r), op(r), on(r));
  return kThenRedraw;
}

int RemoveObject(const MessageRecord& r) {
  static const MsgField<int32_t> id(MSG_REMOVE_OBJECT, "object id");
  // The status text is set before the deletion starts.
  SetStatus("Removing Objects");
  DeleteObject(id(r));
  return kThenRedraw;
}

int SetOperatorVector(const MessageRecord& r) {
  static const MsgField<int32_t> id(MSG_SET_OPERATOR_VECTOR, "object id"),
      op(MSG_SET_OPERATOR_VECTOR, "operator");
  SetOperatorVariable(id(r), op(r), 1);
  return kThenRedraw;
}

int ObjectsFlag(const MessageRecord& r) {
  static const MsgField<int32_t> globalRange(MSG_OBJECTS_FLAG, "global range");
  // The global-range field is passed on unchanged as the objects' flag.
  SetObjectsFlag(globalRange(r));
  return kThenNothing;
}

struct RecordRow {
  int32_t type;
  RecordHandler handle;
};

// One row per record type this layer owns; InstallScene enters every row, so adding a type here
// needs only its row and handler.
const RecordRow sceneRecords[] = {
    {MSG_SELECT_CLASS, SelectClass},
    {MSG_SELECT_SCALAR, SelectScalar},
    {MSG_SELECT_SCHEME, SelectScheme},
    {MSG_CREATE_OBJECT, CreateObjectRecord},
    {MSG_SET_OBJECT_SCHEME, SetObjectScheme},
    {MSG_QUERY, Query},
    {MSG_SET_OPTIONS, SetOptions},
    {MSG_CHECK_NAME, CheckName},
    {MSG_SET_OPERATOR_SCALAR, SetOperatorScalar},
    {MSG_SELECT_OBJECT, SelectObject},
    {MSG_ENABLE_OPERATOR, EnableOperator},
    {MSG_REMOVE_OBJECT, RemoveObject},
    {MSG_SET_OPERATOR_VECTOR, SetOperatorVector},
    {MSG_OBJECTS_FLAG, ObjectsFlag},
    {MSG_SELECT_VECTOR, SelectVector},
};

} // namespace

// Every entry is a plain assignment, so calling again only stores the same pointers once more.
void InstallScene() {
  SceneTable_c& table = SceneTable();
  table.openMapFile = &OpenMapFile;
  table.openDeDORFile = &OpenDeDORFile;
  table.makeModelDisplays = &MakeModelDisplays;
  table.openRAFParticleFile = &OpenRAFParticleFile;
  table.openRAFGridFile = &OpenRAFGridFile;
  // The unload, sync and coordinate-system entries point straight at the scene functions; only the
  // file openers, model displays and count go through the wrappers above.
  table.unloadFile = &UnloadDataFile;
  table.unloadAllFiles = &UnloadAllDataFiles;
  table.openFileCount = &OpenFileCount;
  table.syncDataFiles = &SyncDataFiles;
  table.makeCartesianSystem = &MakeConfiguredCartesianSystem;
  table.makeSphericalSystem = &MakeConfiguredSphericalSystem;
  table.deleteConfiguredSystem = &DeleteConfiguredSystem;
  table.drawGridOutlines = &DrawGridOutlines;
  table.updateObjects = &UpdateObjects;
  table.plotObjects = &PlotObjects;
  // Rows are entered in table order.
  for (const RecordRow& row : sceneRecords) InstallRecordHandler(row.type, row.handle);
  ColorBlockSetIdSource(NamedItemIdSource);
  PrimitiveSetConverter(CoordinateSystemConvertPrimitive);
}
