// vuvuDOD's records that a window takes, added to the application core's
// handler table at start-up: a table of types and what takes them (a
// member of the window, or a function that finds its window), and the
// routine that adds the table's rows.
#ifndef RIRI3Z_PANELS_BACKDISPATCH_H
#define RIRI3Z_PANELS_BACKDISPATCH_H

#include "link/messagerecord.h"
#include "riri3z/app/linkend.h"

#include <cstddef>
#include <cstdint>
#include <functional>

template <class T> struct BackHandler {
  int32_t type;
  void (T::*handle)(const MessageRecord&);
};

// Adds one handler per row. The record goes to the object find gives at the
// time it arrives; while find gives none (the window has not been made, or
// has gone) the record passes to the next handler of its type.
template <class T, size_t N>
void AddBackHandlers(std::function<T*()> find, const BackHandler<T> (&handlers)[N]) {
  for (const BackHandler<T>& h : handlers)
    AddBackMsgHandler(h.type, [find, handle = h.handle](const MessageRecord& r) {
      T* target = find();
      if (!target) return false;
      (target->*handle)(r);
      return true;
    });
}

// Rows whose handler looks for its own dialog and does nothing without it:
// it takes every record of its type.
struct BackFunction {
  int32_t type;
  void (*handle)(const MessageRecord&);
};

template <size_t N> void AddBackHandlers(const BackFunction (&handlers)[N]) {
  for (const BackFunction& h : handlers)
    AddBackMsgHandler(h.type, [handle = h.handle](const MessageRecord& r) {
      handle(r);
      return true;
    });
}

#endif
