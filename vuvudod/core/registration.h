// Registrations that a constructor makes of its own object.
//
// A constructor that puts `this` into a list others walk (the open files,
// the classes, the objects, the frame lists of the timeline) and then takes
// a step that can throw would leave the list holding freed storage: the
// exception frees the object, and no destructor runs to take it out. The
// next lookup, or the destructor of an owner, then reaches freed memory.
// So a constructor registers itself either after every step that can
// throw, or through a Registration_c, which undoes the registration when the
// constructor does not reach Keep():
//
//     DataClass::DataClass(DataFile* file, const twString& name) : ... {
//       auto listed = EnterList(Classes(), this);
//       SndBackMsg(BACK_CLASS_ADDED, ...); // refused: the class leaves the list
//       listed.Keep();
//     }
//
// The undo runs during unwinding: it must not throw.
#ifndef VUVUDOD_CORE_REGISTRATION_H
#define VUVUDOD_CORE_REGISTRATION_H

#include <algorithm>
#include <utility>
#include <vector>

template <class Undo> class Registration_c {
public:
  explicit Registration_c(Undo undo) : undo_(std::move(undo)) {}
  ~Registration_c() {
    if (!kept_) undo_();
  }
  Registration_c(const Registration_c&) = delete;
  Registration_c& operator=(const Registration_c&) = delete;

  // The construction is complete: the registration stays.
  void Keep() { kept_ = true; }

private:
  Undo undo_;
  bool kept_ = false;
};

// Appends item to list; the registration takes it out again (its last
// entry) unless kept.
template <class T> auto EnterList(std::vector<T*>& list, T* item) {
  list.push_back(item);
  return Registration_c([&list, item]() noexcept {
    const auto last = std::find(list.rbegin(), list.rend(), item);
    if (last != list.rend()) list.erase(std::next(last).base());
  });
}

#endif
