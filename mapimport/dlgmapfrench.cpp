// French ASCII maps: header, element headers and attribute words.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "mapimport/dlgmap.h"
#include "twClib/twerror.h"

namespace {

// True when line starts with every character of prefix; an empty prefix matches any line.
bool Begins(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

struct FrenchWord {
  const char* word;
  int32_t value;
};

// The words of the French maps and their codes; "frontier" is entered twice
// as it always was (the second entry changes nothing).
const FrenchWord kFrenchWords[] = {
    {"AUTRE   ", 1}, {"RIVIERE ", 2},   {"ROUTENAT", 3},   {"VILLE   ", 1},    {"frontier", 1},
    {"frontier", 1}, {"roadcode", 205}, {"towncode", 101}, {"rivercode", 200}, {"unknown", 0},
};

} // namespace

// Reads the header line by line, and any header_line failure returns status_ at once. A first line
// starting " $$$$" costs one more line. The walk takes 12 lines plus that one, plus 10 more when a
// COORD block follows.
int32_t dlg_file::load_french_header() {
  if (header_line() != 0) return status_;
  if (Begins(line_.get(), " $$$$") && header_line() != 0) return status_;
  for (int i = 0; i < 6; ++i) {
    if (header_line() != 0) return status_;
  }
  // Tests columns 2-6 of the last of the six lines just read.
  if (std::strncmp(line_.get() + 2, "COORD", 5) == 0) {
    for (int i = 0; i < 4; ++i) {
      if (header_line() != 0) return status_;
    }
    int32_t v;
    // cartesian_ is set only when columns 4-5 read as a number below 99; otherwise it keeps its
    // value.
    if (get_field(4, 5, &v) == 0 && v < 99) cartesian_ = 1;
    for (int i = 0; i < 6; ++i) {
      if (header_line() != 0) return status_;
    }
  }
  for (int i = 0; i < 5; ++i) {
    if (header_line() != 0) return status_;
  }
  return status_;
}

void dlg_file::create_french_attribute_conversions() {
  // The nothrow new turns a refused allocation into null, which the next line raises as
  // dlgmap_Alloc.
  frenchCodes_.reset(new (std::nothrow) twAssocArray<twString, int32_t>(512));
  if (!frenchCodes_) throw dlgmap_Alloc("dlgmap", 81);
  for (const FrenchWord& w : kFrenchWords) (*frenchCodes_)[twString(w.word)] = w.value;
  // Element coordinates: 8 values of width 9 to a line; attributes 2 of width 8.
  coordPerLine_ = 8;
  coordWidth_ = 9;
  attrPerLine_ = 2;
  attrWidth_ = 8;
}

// The rewrites run in this order. a = "VILLE   " forces B to "towncode", giving {1, 101}; a =
// "RIVIERE " gives {2, 200} whatever b holds.
void dlg_file::convert_french_attributes(const char* a, const char* b, int32_t* pair) {
  twString A(a), B(b);
  if (Begins(A, "VILLE")) B = "towncode";
  if (Begins(A, "N00")) A = "unknown";
  if (Begins(A, "RIVIERE")) B = "rivercode";
  if (Begins(B, "rn") || Begins(B, "nat")) B = "roadcode";
  twAssocArray<twString, int32_t>& table = *frenchCodes_;
  // A word not yet in the table is entered with code 0, so the table grows with each new word.
  // create_french_attribute_conversions must have built it first.
  if (!table.Exists(A)) table[A] = 0;
  if (!table.Exists(B)) table[B] = 0;
  pair[0] = table[A];
  pair[1] = table[B];
}

// Returns 0 with the point count and pair count, -1 when a read fails or the count is negative,
// and -10 when the element line is missing.
int32_t dlg_file::ReadFrenchElementHeader(int32_t* points, int32_t* attributes) {
  if (read_line() != 0) return -1;
  // A " *" line opens an optional block. When the next line starts with "  FIL", the line after it
  // carries a count that is added to segments_.
  if (Begins(line_.get(), " *")) {
    if (read_line() != 0) return -1;
    if (Begins(line_.get(), "  FIL")) {
      if (read_line() != 0) return -1;
      int32_t count;
      if (get_field(2, 5, &count) == 0 && count > 0) {
        // The sum saturates: with segments_ at INT32_MAX - 1, adding 5 gives INT32_MAX.
        const int64_t sum = static_cast<int64_t>(segments_) + count;
        segments_ = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
      }
    } else if (read_line() != 0) {
      return -1;
    }
    if (read_line() != 0) return -1;
  }
  if (!Begins(line_.get(), "  E")) {
    std::fprintf(stdout,
                 "\n\nFailure in dlgmap.  Expected a French_ascii file format\n"
                 "Expected a field ELEMENT NUMERO as a segment list header\n FOUND #%s#\n",
                 line_.get());
    std::fflush(stdout);
    // One more line is consumed before -10.
    read_line();
    return -10;
  }
  if (read_line() != 0) return -1;
  char a[9], b[9];
  get_field(3, 10, a);
  get_field(12, 19, b);
  int32_t m;
  // A digit in column 2 means two raw pairs are stored; otherwise the code table yields one pair.
  if (std::isdigit(static_cast<unsigned char>(line_[2]))) {
    // Raw words: four characters each, kept as they stand in the file.
    char raw[4][4];
    std::memcpy(raw[0], line_.get() + 2, 3);
    raw[0][3] = ' ';
    std::memcpy(raw[1], line_.get() + 5, 4);
    std::memcpy(raw[2], line_.get() + 11, 4);
    std::memcpy(raw[3], line_.get() + 15, 4);
    // Each int32 receives its four characters byte by byte, so the values depend on the host byte
    // order.
    for (int i = 0; i < 4; ++i) std::memcpy(&frenchPairs_[i], raw[i], 4);
    m = 2;
  } else {
    convert_french_attributes(a, b, frenchPairs_);
    m = 1;
  }
  if (read_line() != 0) return -1;
  int32_t n;
  get_field(2, 5, &n);
  if (n < 0) return -1;
  *points = n;
  *attributes = m;
  return 0;
}
