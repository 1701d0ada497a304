/*
 * Keeps one shared, sorted timeline of every time that the schemes' frames offer, and moves a
 * cursor along it. Each SchemeFrames owns a FrameList. A FrameArray enters each of its times into
 * the FrameManager singleton along with a pointer to its owner's user count, keeps one id per
 * distinct time in its owner, and takes its times out again when it is destroyed. Step and Settle
 * move the cursor only onto times whose owners have users. The cursor gets past a removal by the
 * time it last saved. Schemes read the current time back as their own frame index, frame id and
 * position.
 */
#include "vuvudod/core/frame.h"

#include "link/msgcatalog.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/registration.h"

#include <algorithm>
#include <iterator>

namespace {

// The source of the ids given to new time records; an id is never handed out twice.
int32_t nextFrameId = 1;
// Raised by each FrameArray built. Its owner's records touched during that build carry the new
// value, and DropOldRecords removes all the others.
int32_t generation = 0;
FrameManager* theManager = nullptr;

} // namespace

// --- Frame lists --------------------------------------------------------------

FrameList::FrameList(int32_t listKind, int32_t listCount, double firstTime, double lastTime)
    : kind(listKind), count(listCount), first(firstTime), last(lastTime) {}

FrameList::~FrameList() = default;

// A single time, of kind 1: FrameIndex reads it as index 0 and FrameTime as id 0, whatever the
// current time.
FrameSingle::FrameSingle(double time) : FrameList(1, 1, time, time) {}

// Reads t[0] and t[n - 1], so n must be at least 1; SchemeFrames builds one only when count > 0.
FrameArray::FrameArray(int32_t n, const double* t, SchemeFrames& owner)
    : FrameList(2, n, t[0], t[n - 1]), times(t, t + n) {
  ++generation;
  FrameManager& manager = FrameManager::Instance();
  manager.Register(this, &owner.users);
  // The times entered so far leave the timeline again when a later one
  // cannot be entered.
  Registration_c entered([this]() noexcept { Leave(); });
  // The shared hint lets each ascending time start its search at the record found for the one
  // before.
  std::list<SchemeFrames::TimeRecord>::iterator hint = owner.records.end();
  for (int32_t i = 0; i < n; ++i) {
    manager.AddTime(times[static_cast<std::size_t>(i)], this, i, &owner.users);
    owner.RecordTime(times[static_cast<std::size_t>(i)], hint);
  }
  // Keeps ids for times that were already there. For example, with times {1, 2} holding ids 1 and
  // 2, a new array {2, 3} keeps id 2 for time 2, gives time 3 id 3, and drops time 1.
  owner.DropOldRecords();
  entered.Keep();
}

FrameArray::~FrameArray() { Leave(); }

// Removes one record per time it entered, so a time repeated in the array is also removed once per
// repetition.
void FrameArray::Leave() noexcept {
  FrameManager& manager = FrameManager::Instance();
  for (double t : times) manager.RemoveTime(t, this);
  manager.Unregister(this);
}

// --- The timeline -------------------------------------------------------------

FrameManager::FrameManager()
    : cursor(entries.end()), hasPosition(false), direction(0), savedTime(0), savedSet(false), inStep(true),
      addHint(entries.end()), removeHint(entries.end()) {}

FrameManager& FrameManager::Instance() {
  // Lives until the process ends; schemes may still go during exit.
  if (!theManager) theManager = new FrameManager;
  return *theManager;
}

bool FrameManager::Exists() { return theManager != nullptr; }

bool FrameManager::HasUsers(const FrameEntry& entry) {
  for (const FrameEntry::Record& r : entry.records)
    if (*r.users > 0) return true;
  return false;
}

bool FrameManager::AnyUsers() const {
  for (const Registered& r : registered)
    if (*r.users > 0) return true;
  return false;
}

bool FrameManager::HasCurrent() const { return !entries.empty(); }

// The caller must make sure that entries is not empty. Without a position, the direction of the
// last step picks the first or the last entry.
FrameManager::EntryIter FrameManager::Current() {
  if (hasPosition) return cursor;
  return direction == 0 ? entries.begin() : std::prev(entries.end());
}

// Brings the cursor back onto the entries after one was removed: onto the
// saved time, or the latest time before it, or no position when none is
// before it.
void FrameManager::Sync() {
  // Only RemoveTime clears inStep, because erasing an entry may have left the cursor on a removed
  // entry.
  if (inStep) return;
  hasPosition = false;
  if (savedSet) {
    EntryIter it = entries.begin();
    for (; it != entries.end(); ++it) {
      if (it->time == savedTime) {
        cursor = it;
        hasPosition = true;
        break;
      }
      if (it->time > savedTime) {
        if (it != entries.begin()) {
          cursor = std::prev(it);
          hasPosition = true;
        }
        break;
      }
    }
    // Every entry is older than the saved time. For example, with entries {1, 3} and a saved time
    // of 5, the cursor lands on 3; with a saved time of 0.5, the loop above leaves no position.
    if (it == entries.end() && !entries.empty()) {
      cursor = std::prev(entries.end());
      hasPosition = true;
    }
  }
  inStep = true;
}

void FrameManager::Save() {
  if (HasCurrent()) {
    savedTime = Current()->time;
    savedSet = true;
  } else {
    savedSet = false;
  }
}

int FrameManager::Step(int backward, int wrap) {
  Sync();
  // Without a place the timeline shows its first or its last time by the
  // direction of the last step; the step goes on from the time shown, so
  // that place is fixed before the direction changes.
  if (!hasPosition && !entries.empty()) {
    cursor = Current();
    hasPosition = true;
  }
  direction = backward ? 1 : 0;
  if (entries.empty() || !AnyUsers()) {
    Save();
    return 0;
  }
  EntryIter it = cursor;
  bool wrapped = false;
  // Up to size + 1 moves, so that a wrapped step can come back to its starting entry. With entries
  // {1, 2, 3}, only 2 in use, and a forward wrapped step from 2, the cursor passes 3 and 1, lands
  // on 2 again and returns 1. Without wrap, the step stops at the end and returns 0.
  for (std::size_t moves = 0; moves <= entries.size(); ++moves) {
    if (!backward) {
      ++it;
      if (it == entries.end()) {
        if (!wrap || wrapped) break;
        it = entries.begin();
        wrapped = true;
      }
    } else {
      if (it == entries.begin()) {
        if (!wrap || wrapped) break;
        it = std::prev(entries.end());
        wrapped = true;
      } else {
        --it;
      }
    }
    // An entry counts only when one of its lists' owners has users; entries nobody uses are
    // skipped.
    if (HasUsers(*it)) {
      cursor = it;
      hasPosition = true;
      Save();
      return 1;
    }
  }
  Save();
  return 0;
}

void FrameManager::First() {
  Sync();
  if (!entries.empty()) {
    cursor = entries.begin();
    hasPosition = true;
  }
  Save();
}

void FrameManager::GoTo(double time) {
  Sync();
  if (!entries.empty()) {
    EntryIter it = entries.begin();
    EntryIter best = entries.begin();
    // The latest entry at or before the given time, or the first entry when all of them are later:
    // with entries {1, 3, 5}, GoTo(4) lands on 3 and GoTo(0) on 1.
    for (; it != entries.end() && it->time <= time; ++it) best = it;
    cursor = best;
    hasPosition = true;
  }
  Save();
}

double FrameManager::CurrentTime() {
  Sync();
  // Saving the time shown lets a later removal put the cursor back by that time.
  Save();
  return HasCurrent() ? Current()->time : 0.0;
}

double FrameManager::FirstTime() const { return entries.empty() ? 0.0 : entries.front().time; }
double FrameManager::LastTime() const { return entries.empty() ? 0.0 : entries.back().time; }

// When the current entry has no users, moves forward, wrapping around, to the next entry that has
// some. When no entry has users, the cursor stays where it is.
void FrameManager::Settle() {
  Sync();
  if (entries.empty()) return;
  EntryIter start = Current();
  if (HasUsers(*start)) return;
  EntryIter it = start;
  for (std::size_t moves = 0; moves < entries.size(); ++moves) {
    ++it;
    if (it == entries.end()) it = entries.begin();
    if (it == start) break;
    if (HasUsers(*it)) {
      cursor = it;
      hasPosition = true;
      break;
    }
  }
  Save();
}

void FrameManager::Register(const FrameList* list, const int32_t* users) {
  registered.push_back(Registered{list, users});
}

void FrameManager::Unregister(const FrameList* list) {
  registered.erase(std::remove_if(registered.begin(), registered.end(),
                                  [list](const Registered& r) { return r.list == list; }),
                   registered.end());
}

void FrameManager::AddTime(double time, const FrameList* list, int32_t index, const int32_t* users) {
  // A list enters its times in ascending order: go on from the last place.
  EntryIter it = (addHint != entries.end() && addHint->time <= time) ? addHint : entries.begin();
  while (it != entries.end() && it->time < time) ++it;
  // Each distinct time has one entry; the lists that share a time add records to it.
  if (it == entries.end() || it->time != time) it = entries.insert(it, FrameEntry{time, {}});
  it->records.push_back(FrameEntry::Record{list, index, users});
  addHint = it;
}

void FrameManager::RemoveTime(double time, const FrameList* list) {
  EntryIter it = (removeHint != entries.end() && removeHint->time <= time) ? removeHint : entries.begin();
  while (it != entries.end() && it->time < time) ++it;
  if (it == entries.end() || it->time != time) return;
  std::vector<FrameEntry::Record>& records = it->records;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].list == list) {
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (!records.empty()) {
    removeHint = it;
    return;
  }
  // The hints must never keep an erased entry, since the next search would start from it.
  if (addHint == it) addHint = entries.end();
  removeHint = entries.erase(it);
  // The cursor may have stood on it: find the place again by the saved time.
  inStep = false;
  hasPosition = false;
}

// --- A scheme's frames --------------------------------------------------------

SchemeFrames::SchemeFrames(int32_t count, const double* times)
    : indexCacheValid(false), indexCacheTime(0), indexCache(-1), idCacheValid(false), idCacheIndex(-1),
      idCache(-1), users(0) {
  // Also creates the timeline, so that the Frame* operations below find it.
  FrameReset();
  if (count > 0) frameList.reset(new FrameArray(count, times, *this));
}

SchemeFrames::SchemeFrames(double time)
    : indexCacheValid(false), indexCacheTime(0), indexCache(-1), idCacheValid(false), idCacheIndex(-1),
      idCache(-1), users(0) {
  FrameReset();
  frameList.reset(new FrameSingle(time));
}

SchemeFrames::~SchemeFrames() {
  MemHold hold;
  frameList.reset();
}

void SchemeFrames::SetTimes(int32_t count, const double* times) {
  MemHold hold;
  FrameReset();
  if (count > 0) frameList.reset(new FrameArray(count, times, *this));
}

void SchemeFrames::FrameReset() {
  MemHold hold;
  FrameManager::Instance();
  frameList.reset();
  indexCacheValid = false;
  indexCache = -1;
  idCacheValid = false;
  idCache = Id_c(-1);
}

void SchemeFrames::RecordTime(double time, std::list<TimeRecord>::iterator& hint) {
  std::list<TimeRecord>::iterator it = (hint != records.end() && hint->time <= time) ? hint : records.begin();
  while (it != records.end() && it->time < time) ++it;
  // A time that is already recorded keeps its id and is only marked as belonging to this
  // generation.
  if (it != records.end() && it->time == time)
    it->generation = generation;
  else
    it = records.insert(it, TimeRecord{Id_c(nextFrameId++), time, generation});
  hint = it;
}

// Records always stay in ascending time, with one record per distinct time.
void SchemeFrames::DropOldRecords() {
  records.remove_if([](const TimeRecord& r) { return r.generation != generation; });
}

int32_t SchemeFrames::FrameIndex() {
  if (!frameList) return -1;
  if (frameList->kind == 1) return 0;
  double t = FrameManager::Instance().CurrentTime();
  if (t < frameList->first || t > frameList->last) return -1;
  // The cache is keyed only on the time; FrameReset clears it whenever the times change.
  if (indexCacheValid && indexCacheTime == t) return indexCache;
  // The latest of the scheme's times at or before the current time.
  const std::vector<double>& times = static_cast<const FrameArray&>(*frameList).Times();
  // The latest of the scheme's times at or before t: with times {1, 2, 4} and t = 3, upper_bound
  // stops at 4, so the index is 1.
  std::vector<double>::const_iterator after = std::upper_bound(times.begin(), times.end(), t);
  int32_t index = after == times.begin() ? -1 : static_cast<int32_t>(after - times.begin() - 1);
  indexCacheValid = true;
  indexCacheTime = t;
  indexCache = index;
  return index;
}

Id_c SchemeFrames::FrameTime(int32_t index) {
  if (frameList && frameList->kind == 1) return Id_c(0);
  if (index < 0) return Id_c(-1);
  if (idCacheValid && idCacheIndex == index) return idCache;
  Id_c id(-1);
  int32_t i = 0;
  // The index is a position in the records, which are in ascending time order; an index past the
  // end yields id -1, which is cached as well.
  for (const TimeRecord& r : records) {
    if (i++ == index) {
      id = r.id;
      break;
    }
  }
  idCacheValid = true;
  idCacheIndex = index;
  idCache = id;
  return id;
}

// Codes: 6 for no list, 2 for a single-time span at its time, 0 at first, 4 before, 1 at last, 5
// after, 3 between. For first = 1 and last = 5, t = 3 gives 3 and t = 5 gives 1.
int SchemeFrames::Position() {
  if (!frameList) return 6;
  double t = FrameManager::Instance().CurrentTime();
  double first = frameList->first;
  double last = frameList->last;
  if (first == last && t == first) return 2;
  if (t == first) return 0;
  if (t < first) return 4;
  if (t == last) return 1;
  if (t > last) return 5;
  return 3;
}

int32_t SchemeFrames::FrameCount() const { return frameList ? frameList->count : 0; }

bool SchemeFrames::IsActive() {
  if (!frameList || users <= 0) return false;
  double t = FrameManager::Instance().CurrentTime();
  return t >= frameList->first && t <= frameList->last;
}

void SchemeFrames::AddUser() {
  ++users;
  FrameManager::Instance().Settle();
}

// The count never goes below zero. Settling moves the cursor off a time that no longer has users.
void SchemeFrames::RemoveUser() {
  if (users > 0) --users;
  FrameManager::Instance().Settle();
}

// --- Timeline operations --------------------------------------------------------

int FrameStep(int wrap) {
  // When no scheme has yet created the timeline, the operations do nothing instead of creating it.
  MemHold hold;
  return FrameManager::Exists() ? FrameManager::Instance().Step(0, wrap) : 0;
}

int FrameStepBack(int wrap) {
  MemHold hold;
  return FrameManager::Exists() ? FrameManager::Instance().Step(1, wrap) : 0;
}

void FrameFirst() {
  MemHold hold;
  if (FrameManager::Exists()) FrameManager::Instance().First();
}

void FrameGoTo(DataTime_c time) {
  MemHold hold;
  if (FrameManager::Exists()) FrameManager::Instance().GoTo(time.GetTime());
}

DataTime_c FrameCurrentTime() {
  return FrameManager::Exists() ? DataTime_c(FrameManager::Instance().CurrentTime()) : DataTime_c();
}

// Sends zeros for all three times when there is no timeline or it has no entries.
void FrameSendInfo() {
  MemHold hold;
  double current = 0, first = 0, last = 0;
  if (FrameManager::Exists() && FrameManager::Instance().EntryCount() > 0) {
    FrameManager& manager = FrameManager::Instance();
    current = manager.CurrentTime();
    first = manager.FirstTime();
    last = manager.LastTime();
  }
  SndBackMsg(BACK_FRAMES, current, first, last);
}
