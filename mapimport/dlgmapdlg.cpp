// DLG maps: the 80-column header and line records.
#include <cstring>

#include "mapimport/dlgmap.h"

namespace {
// The records that follow a node or area record to hold its n element numbers, twelve to a record:
// 12 gives 1, 13 gives 2, and zero or negative gives 0. Widening before adding 11 keeps INT32_MAX
// from overflowing.
int64_t ContinuationRecords(int32_t elements) {
  return elements > 0 ? (static_cast<int64_t>(elements) + 11) / 12 : 0;
}
} // namespace

int32_t dlg_file::load_dlg_header() {
  for (int i = 0; i < 4; ++i) {
    if (header_line() != 0) return status_;
  }
  int32_t code;
  // A record 4 without a reference system code is no DLG header.
  if (get_field(7, 12, &code) != 0) return -1;
  refCode_ = code;
  // Code 9 takes only the segment count from record 4 and returns there, so projection, control
  // points, nodes and areas stay unread.
  if (code == 9) {
    cartesian_ = 1;
    description_[0] |= 0x80;
    get_field(19, 24, &segments_);
    return GetStreamState();
  }
  if (code == 7) {
    cartesian_ = 1;
    description_[0] |= 0x80;
  } else if (code != 0 && code != 3 && code != 8) {
    return -1;
  }
  get_field(13, 18, &zone_);
  get_field(55, 60, &controlPoints_);
  if (get_field(61, 66, &categories_) != 0) return -1;

  for (int i = 5; i <= 10; ++i) {
    if (header_line() != 0) return status_;
  }
  // Record 10, the last one read, holds the four coefficients in Fortran notation. A D exponent
  // such as 1.5D+02 becomes 1.5E+02 so the double fields parse.
  for (int c = 0; c < lineLength_; ++c) {
    if (line_[c] == 'D') line_[c] = 'E';
  }
  get_field(1, 18, &A_[0]);
  get_field(19, 36, &A_[1]);
  get_field(37, 54, &A_[2]);
  get_field(55, 72, &A_[3]);

  for (int32_t i = 0; i < controlPoints_; ++i) {
    if (header_line() != 0) return status_;
  }
  if (categories_ != 1) return -1;
  if (header_line() != 0) return status_;
  get_field(31, 36, &nodes_);
  get_field(63, 68, &segments_);
  get_field(47, 52, &areas_);

  // Node and area records, with their continuation records, are skipped so the stream stands at
  // the first line record. An area with non-zero codes takes one more record.
  for (int32_t i = 0; i < nodes_; ++i) {
    if (read_line() != 0) return status_;
    int32_t n;
    get_field(37, 42, &n);
    for (int64_t k = ContinuationRecords(n); k > 0; --k) {
      if (read_line() != 0) return status_;
    }
  }
  for (int32_t i = 0; i < areas_; ++i) {
    if (read_line() != 0) return status_;
    int32_t n, codes;
    get_field(37, 42, &n);
    get_field(49, 54, &codes);
    for (int64_t k = ContinuationRecords(n); k > 0; --k) {
      if (read_line() != 0) return status_;
    }
    if (codes != 0 && read_line() != 0) return status_;
  }
  return GetStreamState();
}

int32_t dlg_file::ReadDlgLineHeader(int32_t* points, int32_t* attributes) {
  if (read_line() != 0) return -1;
  if (line_[0] != 'L') {
    status_ = -1;
    return -2;
  }
  int32_t n, m;
  if (get_field(43, 48, &n) != 0 || n < 0 || n > kDlgMaxPoints) {
    status_ = -1;
    return -2;
  }
  get_field(49, 54, &m);
  // A bad attribute column stores 0 and passes. Only a negative count fails, returning -1 with the
  // status untouched.
  if (m < 0) return -1;
  *points = n;
  *attributes = m;
  return 0;
}
