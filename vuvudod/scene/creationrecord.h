// The head of MSG_CREATE_OBJECT's record, as the objects made from it and the
// point sets the scene asks for read and write it: the name, the object type,
// the data class id and the scheme id, each through its row in the link's
// catalogue (so the catalogue alone knows where a field lies). The record's
// last 48 bytes belong to the object type (the slices' definition).
#ifndef VUVUDOD_SCENE_CREATIONRECORD_H
#define VUVUDOD_SCENE_CREATIONRECORD_H

#include <cstdint>
#include <string>

// Size of the object-creation record of MSG_CREATE_OBJECT.
constexpr int kCreateObjectRecordSize = 316;

struct CreationRecord_c {
  // At most 256 characters: a name that fills its field has no NUL.
  std::string name;
  int32_t objectType = 0;
  int32_t classId = 0;
  int32_t schemeId = 0;

  static CreationRecord_c Read(const uint8_t* record316);
  // Writes the head (the name NUL-padded, cut to its field); the bytes after
  // it are left as they are.
  void Write(uint8_t* record316) const;
};

#endif
