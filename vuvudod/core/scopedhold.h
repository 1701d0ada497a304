// ScopedHold<Kind>: one Get of data and its matching Release at the end of
// the scope, also when an error or an interrupt unwinds it. Every data Get
// of the scene locks the space that holds its answer and the Release with
// the same arguments unlocks it; this template is the one place that pairs
// them. A kind names the Get and the Release of one sort of data, with the
// arguments both take:
//
//   struct GridValues {
//     DataGrid& grid;
//     int32_t scalar, frame;
//     DataContainXD_c<float>* Get() { return grid.GetScalar(scalar, frame); }
//     void Release() { grid.ReleaseScalar(scalar, frame); }
//   };
//   ScopedHold<GridValues> values(grid, scalar, FrameOf(grid));
//
// An empty answer (null, false) holds nothing and is not released; a Get
// that throws holds nothing either. A kind whose Get answers through
// members (a count, a pair of arrays) keeps them as members, read through
// Of(); a kind whose Get always holds once it returns answers true.
#ifndef VUVUDOD_CORE_SCOPEDHOLD_H
#define VUVUDOD_CORE_SCOPEDHOLD_H

#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/takedown.h"

#include <cstdint>
#include <utility>

template <class Kind> class ScopedHold {
public:
  using Held = decltype(std::declval<Kind&>().Get());

  template <class... Args>
  explicit ScopedHold(Args&&... args) : kind_{std::forward<Args>(args)...}, held_(kind_.Get()) {}
  // A Release that throws at the end of the scope is reported, not let out.
  ~ScopedHold() {
    TakeDownStep("giving data back", [this] { Release(); });
  }
  ScopedHold(const ScopedHold&) = delete;
  ScopedHold& operator=(const ScopedHold&) = delete;

  Held Get() const { return held_; }
  const Kind& Of() const { return kind_; }
  // Gives the data back before the end of the scope (once).
  void Release() {
    if (!held_) return;
    held_ = Held();
    kind_.Release();
  }

private:
  Kind kind_;
  Held held_;
};

// A data space locked by its id (nothing for id 0, or when the space has
// been purged): the base of its content.
struct DataSpaceLocked {
  int32_t tag;
  int32_t id;
  void* Get() { return id != 0 ? DataSpaceLock(tag, id) : nullptr; }
  void Release() { DataSpaceUnlock(id); }
};

#endif
