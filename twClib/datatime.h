// DataTime_c: a data time in seconds, compared exactly. 0 is the empty time.
#ifndef TWCLIB_DATATIME_H
#define TWCLIB_DATATIME_H

// Exact comparisons mean that two times differing only by rounding compare as unequal and are
// never treated as the same time.
class DataTime_c {
public:
  DataTime_c() : seconds_(0.0) {}
  DataTime_c(double seconds) : seconds_(seconds) {}

  double GetTime() const { return seconds_; }
  void SetTime(double seconds) { seconds_ = seconds; }
  // Any time equal to exactly 0.0 counts as empty, including one reached by arithmetic; for
  // example, 5.0 += -5.0 gives an empty time.
  bool IsEmpty() const { return seconds_ == 0.0; }

  // Adds in place and returns *this, so additions can be chained.
  DataTime_c& operator+=(const DataTime_c& other) {
    seconds_ += other.seconds_;
    return *this;
  }

  friend bool operator==(const DataTime_c& a, const DataTime_c& b) { return a.seconds_ == b.seconds_; }
  friend bool operator!=(const DataTime_c& a, const DataTime_c& b) { return a.seconds_ != b.seconds_; }
  friend bool operator<(const DataTime_c& a, const DataTime_c& b) { return a.seconds_ < b.seconds_; }
  friend bool operator>(const DataTime_c& a, const DataTime_c& b) { return a.seconds_ > b.seconds_; }
  friend bool operator<=(const DataTime_c& a, const DataTime_c& b) { return a.seconds_ <= b.seconds_; }
  friend bool operator>=(const DataTime_c& a, const DataTime_c& b) { return a.seconds_ >= b.seconds_; }

private:
  double seconds_;
};

#endif
