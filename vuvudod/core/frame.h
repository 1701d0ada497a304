// The time-frame timeline.
//
// Loaded schemes have data at different times; vuvuDOD shows all of them at
// one current time. The timeline (FrameManager) is the merged, sorted set of
// the distinct data times of all schemes with a current position; each
// scheme's SchemeFrames answers which of its own frames belongs to the current
// time. Times are seconds as doubles, compared exactly; 0 is the empty time.
#ifndef VUVUDOD_CORE_FRAME_H
#define VUVUDOD_CORE_FRAME_H

#include "twClib/array.h"
#include "twClib/datatime.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class SchemeFrames;

// The times of one scheme.
class FrameList {
public:
  FrameList(int32_t kind, int32_t count, double first, double last);
  virtual ~FrameList();
  FrameList(const FrameList&) = delete;
  FrameList& operator=(const FrameList&) = delete;

  int32_t kind; // 1 single time, 2 array of times
  int32_t count;
  double first;
  double last;
};

// One time, not entered into the timeline.
class FrameSingle : public FrameList {
public:
  explicit FrameSingle(double time);
};

// Times in ascending order, each entered into the timeline with the scheme's
// user count; building it also renews the scheme's frame ids.
class FrameArray : public FrameList {
public:
  FrameArray(int32_t count, const double* times, SchemeFrames& owner);
  ~FrameArray() override;

  const std::vector<double>& Times() const { return times; }

private:
  // Takes the list's times out of the timeline and the list out of it.
  void Leave() noexcept;
  std::vector<double> times;
};

// One distinct time of the timeline and the frame lists with a frame there.
struct FrameEntry {
  struct Record {
    const FrameList* list;
    int32_t index;
    const int32_t* users;
  };
  double time;
  std::vector<Record> records;
};

class FrameManager {
public:
  static FrameManager& Instance();
  // Whether the timeline has been made (by the first SchemeFrames).
  static bool Exists();

  int Step(int backward, int wrap);
  void First();
  void GoTo(double time);
  double CurrentTime();
  double FirstTime() const;
  double LastTime() const;
  int EntryCount() const { return static_cast<int>(entries.size()); }
  // Moves off a current time at which no scheme with users has a frame.
  void Settle();

  void Register(const FrameList* list, const int32_t* users);
  void Unregister(const FrameList* list);
  // Enters a time with its list record (ascending runs are entered in one
  // walk), and takes it out again.
  void AddTime(double time, const FrameList* list, int32_t index, const int32_t* users);
  void RemoveTime(double time, const FrameList* list);

private:
  using EntryIter = std::list<FrameEntry>::iterator;
  FrameManager();
  void Sync();
  void Save();
  bool HasCurrent() const;
  EntryIter Current();
  static bool HasUsers(const FrameEntry& entry);
  bool AnyUsers() const;

  struct Registered {
    const FrameList* list;
    const int32_t* users;
  };
  std::vector<Registered> registered;
  std::list<FrameEntry> entries;
  EntryIter cursor;
  bool hasPosition;
  int direction; // 0 forward, 1 backward
  double savedTime;
  bool savedSet;
  bool inStep;
  // Where the last time went in and came out: lists enter and leave their
  // times in ascending order, so each walk goes on from there.
  EntryIter addHint;
  EntryIter removeHint;
};

class SchemeFrames {
public:
  SchemeFrames(int32_t count, const double* times);
  explicit SchemeFrames(double time);
  ~SchemeFrames();
  SchemeFrames(const SchemeFrames&) = delete;
  SchemeFrames& operator=(const SchemeFrames&) = delete;

  void SetTimes(int32_t count, const double* times);
  void FrameReset();
  int32_t FrameIndex();
  Id_c FrameTime(int32_t index);
  int Position();
  int32_t FrameCount() const;
  bool IsActive();
  void AddUser();
  void RemoveUser();
  int32_t Users() const { return users; }

private:
  friend class FrameArray;
  struct TimeRecord {
    Id_c id;
    double time;
    int32_t generation;
  };
  void RecordTime(double time, std::list<TimeRecord>::iterator& hint);
  void DropOldRecords();

  std::list<TimeRecord> records;
  std::unique_ptr<FrameList> frameList;
  bool indexCacheValid;
  double indexCacheTime;
  int32_t indexCache;
  bool idCacheValid;
  int32_t idCacheIndex;
  Id_c idCache;
  int32_t users;
};

// The timeline's operations; each does nothing and gives 0 or the empty time
// while no timeline exists.
int FrameStep(int wrap);
int FrameStepBack(int wrap);
void FrameFirst();
void FrameGoTo(DataTime_c time);
DataTime_c FrameCurrentTime();
// BACK_FRAMES with the current, first and last time (empty times without
// entries).
void FrameSendInfo();

#endif
