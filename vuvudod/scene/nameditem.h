// Named items: the root of every long-lived thing of vuvuDOD that riri3Z
// names in a link message (data files, classes, schemes, variables, scene
// objects, operators, colour blocks, tools).
//
// Every item takes its id from one process-wide counter that starts at 0 and
// only grows: ids are unique across all kinds of item and never come back,
// not even after everything was unloaded, so a stale id from riri3Z can
// never reach a newer item. Items live on the main thread only; the counter
// has no lock.
#ifndef VUVUDOD_SCENE_NAMEDITEM_H
#define VUVUDOD_SCENE_NAMEDITEM_H

#include "twClib/twstring.h"

#include <cstdint>

class UniqueId_c {
public:
  UniqueId_c();
  int32_t GetId() const { return id_; }

  // Takes the next id from the counter without making an item: the colour
  // blocks of the drawing layer number themselves from the same counter.
  static int32_t TakeId();
  // The id the next item will get (tests).
  static int32_t PeekId();

private:
  int32_t id_;
};

class NamedItem : public UniqueId_c {
public:
  explicit NamedItem(const char* name);
  explicit NamedItem(const twString& name);
  NamedItem(int32_t externalId, const char* name);
  NamedItem(int32_t externalId, const twString& name);
  virtual ~NamedItem();
  NamedItem(const NamedItem&) = delete;
  NamedItem& operator=(const NamedItem&) = delete;

  int32_t GetExternalId() const { return externalId_; }
  twString GetName() const { return name_; }
  // The name's own characters (null for a null name), for what must not
  // allocate: a destructor, a report while memory is refused. Valid while
  // the item lives and keeps its name.
  const char* NameText() const { return name_; }

protected:
  // Scene objects replace their requested name by the unique one they
  // registered.
  void SetName(const twString& name) { name_ = name; }

private:
  int32_t externalId_;
  twString name_;
};

// The counter as the colour blocks' id source (ColorBlockSetIdSource).
int NamedItemIdSource();

#endif
