// vuvuDOD's records handed by type: a table of types and the handlers that
// take them.
#ifndef RIRI3Z_PANELS_BACKDISPATCH_H
#define RIRI3Z_PANELS_BACKDISPATCH_H

#include "link/messagerecord.h"

#include <cstddef>
#include <cstdint>

template <class T> struct BackHandler {
  int32_t type;
  void (T::*handle)(const MessageRecord&);
};

// Hands the record to target's handler for its type; false when no row
// names the type.
template <class T, size_t N>
bool HandBack(T& target, const MessageRecord& r, const BackHandler<T> (&handlers)[N]) {
  for (const BackHandler<T>& h : handlers)
    if (h.type == r.Type()) {
      (target.*h.handle)(r);
      return true;
    }
  return false;
}

#endif
