#include "riri3z/app/commtick.h"

#include "riri3z/app/appcore.h"
#include "riri3z/app/linkend.h"

void CommTicker_c::CountTick() {
  if (count_ < 20) ++count_;
  if (count_ == 10 && closeSplash_) {
    auto close = std::move(closeSplash_);
    closeSplash_ = nullptr;
    close();
  }
}

void CommTicker_c::Tick() {
  // A tick inside a box's loop counts too: the splash goes two seconds after
  // the start, whether or not a box is open by then.
  CountTick();
  if (inTick_) {
    ++nested_;
    FlushMsgQueue();
    return;
  }
  inTick_ = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{inTick_};
  if (holdBack_ && holdBack_()) {
    ++held_;
    FlushMsgQueue();
    return;
  }
  CommTick();
  if (ChildGone() && !sawChildGone_) {
    sawChildGone_ = true;
    VuvuDODHasEnded();
  }
}
