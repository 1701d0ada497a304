/*
 * Reads and writes the head of the object-creation record through the link catalogue's field rows
 * rather than fixed offsets. Read wraps the raw bytes as a MSG_CREATE_OBJECT message and pulls
 * each field through a static MsgField. Write builds a fresh message and sets each field by name.
 */
#include "vuvudod/scene/creationrecord.h"

#include "link/msgcatalog.h"

#include <cstring>
#include <stdexcept>

namespace {

// The record as it would have come over the link, for the catalogue's readers.
MessageRecord AsLinkRecord(const uint8_t* record316) {
  MessageRecord r;
  r.SetType(MSG_CREATE_OBJECT);
  r.PutBytes(0, record316, kCreateObjectRecordSize);
  return r;
}

// A field the catalogue refuses becomes a std::logic_error carrying the catalogue's own error
// text.
void Set(MessageRecord& r, const char* field, const LinkArg& value) {
  std::string error;
  if (SetRecordField(LinkDir::ToVuvuDOD, r, field, value, &error) != BuildResult::Ok)
    throw std::logic_error(error);
}

} // namespace

CreationRecord_c CreationRecord_c::Read(const uint8_t* record316) {
  // The MsgField rows are static, so each field's catalogue row is looked up once and reused on
  // every read.
  static const MsgField<std::string> nameOf(MSG_CREATE_OBJECT, "name");
  static const MsgField<int32_t> objectTypeOf(MSG_CREATE_OBJECT, "object type"),
      classIdOf(MSG_CREATE_OBJECT, "class id"), schemeIdOf(MSG_CREATE_OBJECT, "scheme id");
  const MessageRecord r = AsLinkRecord(record316);
  CreationRecord_c head;
  head.name = nameOf(r);
  head.objectType = objectTypeOf(r);
  head.classId = classIdOf(r);
  head.schemeId = schemeIdOf(r);
  return head;
}

void CreationRecord_c::Write(uint8_t* record316) const {
  static const MsgField<const uint8_t*> definition(MSG_CREATE_OBJECT, "definition");
  MessageRecord r;
  r.SetType(MSG_CREATE_OBJECT);
  Set(r, "name", name);
  Set(r, "object type", objectType);
  Set(r, "class id", classId);
  Set(r, "scheme id", schemeId);
  // Only the bytes before the definition field are copied, so the object type's trailing bytes in
  // record316 keep what the caller put there.
  std::memcpy(record316, r.Payload(), static_cast<size_t>(definition.Offset()));
}
