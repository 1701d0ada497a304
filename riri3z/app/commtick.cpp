#include "riri3z/app/commtick.h"

#include "riri3z/app/appcore.h"
#include "riri3z/app/linkend.h"

void CommTicker_c::Tick() {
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
  if (count_ < 20) ++count_;
  if (count_ == 10 && closeSplash_) {
    auto close = std::move(closeSplash_);
    closeSplash_ = nullptr;
    close();
  }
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
