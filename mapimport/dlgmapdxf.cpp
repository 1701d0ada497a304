// DXF maps: the R12-style subset read as segments.
#include <cmath>
#include <cstring>
#include <new>

#include "mapimport/dlgmap.h"
#include "mapimport/mapnumber.h"

namespace {

// Group codes the reader knows and the values it refers to them by; a code
// missing here (or above 350) is unknown.
struct GroupRow {
  const char* code;
  int16_t value;
};

// Values are the names the reader gives groups, not the codes: code 20 is 18, 62 is 46 and 70 is
// 49, and code 6 gets 5, the value kGroupLineType names. DxfFillTables stops at the 999 row.
const GroupRow kGroups[] = {
    {"0", 0},    {"1", 1},      {"2", 2},      {"3", 3},     {"4", 4},      {"6", 5},    {"5", 6},
    {"7", 7},    {"8", 8},      {"9", 9},      {"10", 10},   {"11", 11},    {"12", 12},  {"13", 13},
    {"14", 14},  {"15", 15},    {"16", 16},    {"17", 17},   {"20", 18},    {"21", 19},  {"22", 20},
    {"23", 21},  {"24", 22},    {"25", 23},    {"26", 24},   {"27", 25},    {"30", 26},  {"31", 27},
    {"32", 28},  {"33", 29},    {"36", 30},    {"37", 31},   {"40", 32},    {"41", 33},  {"42", 34},
    {"43", 35},  {"44", 36},    {"45", 37},    {"46", 38},   {"47", 39},    {"48", 40},  {"49", 41},
    {"50", 42},  {"51", 43},    {"62", 46},    {"66", 47},   {"67", 48},    {"70", 49},  {"100", 50},
    {"105", 51}, {"140", 52},   {"141", 53},   {"142", 54},  {"143", 55},   {"144", 56}, {"145", 57},
    {"146", 58}, {"147", 9000}, {"148", 9000}, {"170", 61},  {"171", 62},   {"172", 63}, {"173", 64},
    {"174", 65}, {"175", 66},   {"176", 67},   {"177", 68},  {"178", 69},   {"210", 70}, {"220", 71},
    {"230", 72}, {"270", 73},   {"271", 74},   {"272", 75},  {"273", 76},   {"274", 77}, {"275", 78},
    {"280", 79}, {"281", 80},   {"282", 81},   {"283", 82},  {"284", 83},   {"285", 84}, {"286", 85},
    {"287", 86}, {"288", 87},   {"340", 88},   {"999", 999}, {"XXX", 9999},
};

// Names after a group 0 or 2, matched by prefix in this order.
const char* const kNames[] = {
    "$LIMMAX",   "$LIMMIN", "3DFACE",       "3DSOLID", "APPID",    "ARC",        "ATTDEF",     "ATTRIB",
    "BLOCKS",    "BLOCK",   "BLOCK_RECORD", "BODY",    "CIRCLE",   "CONTINUOUS", "DICTIONARY", "DIMENSION",
    "DIMSTYLE",  "ELLIPSE", "ENDBLK",       "ENDSEC",  "ENDTAB",   "ENTITIES",   "EOF",        "GROUP",
    "HEADER",    "INSERT",  "LAYER",        "LEADER",  "LINE",     "LSTYLE",     "LTYPE",      "MLINESTYLE",
    "MLINE",     "MTEXT",   "OLEFRAME",     "POINT",   "POLYLINE", "RAY",        "REGION",     "SECTION",
    "SEQEND",    "SHAPE",   "SOLID",        "SPLINE",  "STYLE",    "TABLES",     "TABLE",      "TEXT",
    "TOLERANCE", "TRACE",   "UCS",          "VERTEX",  "VIEWPORT", "VIEW",       "VPORT",      "XLINE",
    "XXXXX",
};

// These are row numbers in kNames, so kArc, 5, is the row "ARC", and they must move with that
// table's order. Prefix matching in row order needs a longer name ahead of a shorter one it starts
// with, as BLOCKS precedes BLOCK.
enum DxfName {
  kArc = 5,
  kBlocks = 8,
  kCircle = 12,
  kEndsec = 19,
  kEndtab = 20,
  kEntities = 21,
  kEof = 22,
  kHeader = 24,
  kLayer = 26,
  kLine = 28,
  kPoint = 35,
  kPolyline = 36,
  kSection = 39,
  kSeqend = 40,
  kTables = 45,
  kVertex = 51,
  kUnknownName = 56,
};

// These are values from kGroups, not codes: kGroupX2 is code 11, kGroupRadius code 40 and
// kGroupStart code 50.
enum DxfGroup {
  kGroupName = 0,
  kGroupText2 = 2,
  kGroupLineType = 5,
  kGroupLayer = 8,
  kGroupVariable = 9,
  kGroupX = 10,
  kGroupX2 = 11,
  kGroupY = 18,
  kGroupY2 = 19,
  kGroupZ = 26,
  kGroupRadius = 32,
  kGroupStart = 42,
  kGroupEnd = 43,
  kGroupColour = 46,
  kGroupFlags = 49,
  kGroupUnknown = 9999,
};

constexpr double kDegToRad = 0.0174532925199433;

int32_t AbsValue(int64_t c) {
  const int64_t v = c < 0 ? -c : c;
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

} // namespace

// groups is indexed by the code itself, 0 to 350, and every unlisted code stays unknown; 999 is
// answered by search_dxf_group directly. nameIndex keeps the first row for each leading byte,
// which relies on kNames being grouped by first character.
void DxfFillTables(int32_t* groups, int32_t* nameIndex) {
  for (int i = 0; i < 351; ++i) groups[i] = kGroupUnknown;
  for (const GroupRow& row : kGroups) {
    if (std::strncmp(row.code, "999", 3) == 0 || std::strncmp(row.code, "XXX", 3) == 0) break;
    int32_t code;
    if (MapScanInt(row.code, row.code + std::strlen(row.code), &code) && code >= 0 && code <= 350) {
      groups[code] = row.value;
    }
  }
  for (int i = 0; i < 256; ++i) nameIndex[i] = 9999;
  for (int row = 0; std::strncmp(kNames[row], "XXX", 3) != 0; ++row) {
    const unsigned char c = static_cast<unsigned char>(kNames[row][0]);
    if (nameIndex[c] == 9999) nameIndex[c] = row;
  }
}

// The sweep runs counter-clockwise and wraps through zero. For example a0 at 350° and a1 at 10°
// give s = 2π minus 340°, that is 20° or 0.349 rad. At 40 points per π of sweep that is
// trunc(4.44) = 4 points, spaced s/(n-1) apart, so the first lies on a0 and the last on a0 + s.
int32_t GenArc(double cx, double cy, double r, double a0, double a1, float** points) {
  *points = nullptr;
  if (a0 == a1) return 0;
  const double s = a1 > a0 ? a1 - a0 : 6.283185307179586 - (a0 - a1);
  double count = std::fabs(std::trunc(s * 80.0 * 0.5 / 3.141592653589793));
  // Angles from a file can be anything; no arc has more points than a
  // segment can hold.
  if (!(count <= 9999.0)) count = 9999.0;
  // The floor of two keeps n - 1 below from being zero.
  const int32_t n = count < 2.0 ? 2 : static_cast<int32_t>(count);
  float* p = new (std::nothrow) float[static_cast<std::size_t>(3 * n)];
  if (!p) return 0;
  for (int32_t k = 0; k < n; ++k) {
    const double angle = a0 + k * s / (n - 1);
    p[3 * k] = static_cast<float>(cx + r * std::cos(angle));
    p[3 * k + 1] = static_cast<float>(cy + r * std::sin(angle));
    p[3 * k + 2] = 0.0f;
  }
  *points = p;
  return n;
}

int16_t dlg_file::search_dxf_group(const char* text) const {
  if (std::strncmp(text, "999", 3) == 0) return 999;
  // Any line starting with a space and a 7, such as " 70" or " 71", is returned as the flags group
  // without parsing. Codes 70 to 79 therefore all arrive as kGroupFlags, and get_dxf_line_header
  // reads the code from the line again.
  if (text[0] == ' ' && text[1] == '7') return kGroupFlags;
  int32_t code;
  if (!MapScanInt(text, text + std::strlen(text), &code)) return kGroupUnknown;
  if (code < 0 || code > 350) return kGroupUnknown;
  return static_cast<int16_t>(dxfGroups_[code]);
}

int16_t dlg_file::read_dxf_group() {
  if (read_line() != 0) return static_cast<int16_t>(status_);
  return search_dxf_group(line_.get());
}

int32_t dlg_file::search_dxf_name(const char* text) const {
  // Only the rows from the first one sharing the text's leading byte are tried, and a byte with no
  // row is unknown at once. The first row whose whole name starts the text wins, so "LAYER"
  // followed by more characters still matches LAYER.
  const int32_t start = dxfNameIndex_[static_cast<unsigned char>(text[0])];
  if (start == 9999) return kUnknownName;
  for (int32_t row = start; row < 400 && std::strncmp(kNames[row], "XXXXX", 5) != 0; ++row) {
    const std::size_t len = std::strlen(kNames[row]);
    if (std::strncmp(text, kNames[row], len) == 0) return row;
  }
  return kUnknownName;
}

int32_t dlg_file::read_dxf_name() {
  if (read_line() != 0) return status_ & 0xff;
  return search_dxf_name(line_.get());
}

int32_t dlg_file::dxf_skip_line() { return read_line(); }

// Every loop below tests the stream after each read: a failed read's state
// could otherwise pass for a group code and the loop would never end.
int32_t dlg_file::load_dxf_header() {
  // clear() drops any end-of-file or failure state left by earlier reads, and reading then starts
  // over from the first byte.
  clear();
  Rewind();
  status_ = GetStreamState();
  dxfLayerCount_ = 0;
  // The section level and whether a layer entry is open are all the header
  // part needs to know of where it stands.
  int level = 0, inLayer = 0;
  // The loop returns 0 at the ENTITIES section name, with the stream on the first entity group.
  // Otherwise it returns -585 for an unknown entry name, -555 for an unknown group, -700, -701 or
  // -703 for HEADER, TABLES or BLOCKS outside a fresh SECTION, or the stream state.
  for (;;) {
    const int16_t g = read_dxf_group();
    if (status_ != 0) return status_;
    switch (g) {
    case kGroupName: {
      const int32_t n = read_dxf_name();
      if (status_ != 0) return status_;
      if (n == kSection) {
        level = 1;
      } else if (n == kEndsec) {
        level = 0;
        inLayer = 0;
      } else if (n == kEndtab) {
        inLayer = 0;
      } else if (n == kLayer) {
        inLayer = 1;
      } else if (n == kUnknownName) {
        return -585;
      }
      break;
    }
    case kGroupText2:
      // Inside a LAYER entry the name fills slot dxfLayerCount_, growing the array as needed. The
      // slot counts only once its group 6 arrives, so an entry without one is overwritten by the
      // next name.
      if (inLayer) {
        if (read_line() != 0) return status_;
        while (dxfLayers_->NumUsed() <= dxfLayerCount_) dxfLayers_->Add(dxf_layer_t());
        dxf_layer_t& entry = (*dxfLayers_)[dxfLayerCount_];
        std::memset(&entry, 0, sizeof entry);
        std::strncpy(entry.name, line_.get(), 63);
      } else {
        const int32_t n = read_dxf_name();
        if (status_ != 0) return status_;
        if (n == kHeader || n == kTables || n == kBlocks) {
          // The level must be exactly 1, just after SECTION. Raising it makes a second section
          // name before ENDSEC fail.
          if (level != 1) return n == kHeader ? -700 : (n == kTables ? -701 : -703);
          ++level;
        } else if (n == kEntities) {
          return 0;
        }
      }
      break;
    case kGroupLineType:
      if (dxf_skip_line() != 0) return status_;
      if (inLayer) {
        ++dxfLayerCount_;
        inLayer = 0;
      }
      break;
    case kGroupVariable:
      if (read_line() != 0) return status_;
      if (std::strncmp(line_.get(), "$SPHERICAL", 10) == 0)
        cartesian_ = 0;
      else if (std::strncmp(line_.get(), "$CARTESIAN", 10) == 0)
        cartesian_ = 1;
      break;
    case kGroupColour: {
      if (read_line() != 0) return status_;
      int32_t c;
      MapScanInt(line_.get(), line_.get() + lineEnd_, &c);
      // A colour with no layer entry open (a header variable such as the
      // current colour) belongs to no layer.
      if (dxfLayers_->NumUsed() > dxfLayerCount_) {
        dxf_layer_t& entry = (*dxfLayers_)[dxfLayerCount_];
        // Both colour words take the colour without its sign, so -5 gives 5.
        entry.colour[0] = entry.colour[1] = AbsValue(c);
      }
      break;
    }
    case kGroupUnknown:
      return -555;
    default:
      if (dxf_skip_line() != 0) return status_;
      break;
    }
  }
}

int32_t dlg_file::DxfLayerLookup(const char* name, int32_t* pair) {
  if (!dxfLayerIndex_) {
    // The table is complete once the header part is read; entities look
    // their layer up by name, so an index keeps many layers cheap.
    dxfLayerIndex_.reset(new std::unordered_map<std::string, int32_t>());
    // The index is built on the first lookup; emplace keeps the first of two layers with the same
    // name, and an unknown name yields 0, 0.
    for (int32_t i = 0; i < dxfLayerCount_ && i < dxfLayers_->NumUsed(); ++i) {
      const dxf_layer_t& e = (*dxfLayers_)[i];
      dxfLayerIndex_->emplace(std::string(e.name, strnlen(e.name, 63)), i);
    }
  }
  const auto it = dxfLayerIndex_->find(std::string(name, strnlen(name, 63)));
  if (it == dxfLayerIndex_->end()) {
    pair[0] = pair[1] = 0;
    return 0;
  }
  const dxf_layer_t& e = (*dxfLayers_)[it->second];
  pair[0] = e.colour[0];
  pair[1] = e.colour[1];
  return 1;
}

void dlg_file::ClearPendingArc() {
  dxfPending_.reset();
  dxfPendingIndex_ = 0;
  dxfPendingCount_ = 0;
}

// The first loop passes over groups and their value lines until a group 0 names LINE, POLYLINE,
// POINT, CIRCLE or ARC, and EOF returns 1. Any other name has already had its value line read, so
// it continues without a skip.
int32_t dlg_file::get_dxf_line_header(int32_t* pair) {
  dxfLine_ = dxfPolyline_ = dxfPoint_ = dxfArc_ = dxfTrueArc_ = 0;
  dxfClosed_ = 0;
  pair[0] = pair[1] = 0;
  for (;;) {
    const int16_t g = read_dxf_group();
    if (status_ != 0) return -1;
    if (g == kGroupName) {
      const int32_t n = read_dxf_name();
      if (status_ != 0) return -1;
      if (n == kLine) {
        dxfLine_ = 1;
      } else if (n == kPolyline) {
        dxfPolyline_ = 1;
      } else if (n == kPoint) {
        dxfPoint_ = 1;
      } else if (n == kCircle || n == kArc) {
        dxfArc_ = 1;
        dxfTrueArc_ = n == kArc;
        ClearPendingArc();
      } else if (n == kEof) {
        return 1;
      } else {
        continue;
      }
      break;
    }
    if (dxf_skip_line() != 0) return -1;
  }
  // simple means the coordinates follow the header at once. A POLYLINE becomes simple at its first
  // VERTEX, so its own 10/20/30 before that are skipped. At group 10 the stream is put back before
  // the code so get_dxf_pair reads it.
  int simple = dxfLine_ || dxfArc_ || dxfPoint_;
  for (;;) {
    const int64_t position = Tell();
    const int16_t g = read_dxf_group();
    if (status_ != 0) return -1;
    if (g == kGroupX && simple) {
      Seek(position);
      return 0;
    }
    switch (g) {
    case kGroupLayer:
      if (read_line() != 0) return -1;
      DxfLayerLookup(line_.get(), pair);
      break;
    case kGroupColour: {
      if (read_line() != 0) return -1;
      int32_t c;
      MapScanInt(line_.get(), line_.get() + lineEnd_, &c);
      // An entity colour replaces the layer's pair with c - 4 without its sign: 7 gives 3, and so
      // does 1. Whichever of groups 8 and 62 comes later decides.
      pair[0] = AbsValue(static_cast<int64_t>(c) - 4);
      pair[1] = 0;
      break;
    }
    case kGroupFlags: {
      // Codes 71 to 79 read as the flags' code, but in a POLYLINE they are
      // mesh counts and smoothing settings: only 70 says whether it closes.
      int32_t code = 0;
      // line_ still holds the group code text, because search_dxf_group answered from its first
      // characters. The code is parsed before the value line replaces it.
      MapScanInt(line_.get(), line_.get() + lineEnd_, &code);
      if (read_line() != 0) return -1;
      if (code == 70 && !simple && dxfPolyline_) {
        int32_t v;
        MapScanInt(line_.get(), line_.get() + lineEnd_, &v);
        dxfClosed_ = v & 1;
      }
      break;
    }
    case kGroupName: {
      const int32_t n = read_dxf_name();
      if (status_ != 0) return -1;
      if (n == kVertex)
        simple = 1;
      else if (n == kEof)
        return 1;
      break;
    }
    default:
      if (dxf_skip_line() != 0) return -1;
      break;
    }
  }
}

int32_t dlg_file::DxfValue(double* out) {
  if (read_line() != 0) return -1;
  return MapScanDouble(line_.get(), line_.get() + lineEnd_, out) ? 0 : 1;
}

// Returns 0 when more points of the entity follow, 1 for its last point, -1 on a failed read, and
// -800, -810 or -811 for a missing or non-numeric x, y or arc value.
int32_t dlg_file::get_dxf_pair(double* x, double* y) {
  // Generated arc points come first. Index 0 went out with the call that made them, so an 80-point
  // circle hands out points 1 to 79 over the next 79 calls, and the last of those returns 1 and
  // frees the buffer.
  if (dxfPendingCount_ > 0 && dxfPendingIndex_ > 0) {
    *x = dxfPending_[3 * dxfPendingIndex_];
    *y = dxfPending_[3 * dxfPendingIndex_ + 1];
    if (++dxfPendingIndex_ >= dxfPendingCount_) {
      ClearPendingArc();
      return 1;
    }
    return 0;
  }
  int16_t g = read_dxf_group();
  if (status_ != 0) return -1;
  if (g != kGroupX && g != kGroupX2) return -800;
  int32_t rc = DxfValue(x);
  if (rc < 0) return -1;
  if (rc > 0) return -800; // a coordinate that is no number is no coordinate
  // Group 11 is a LINE's end point and a POINT has only one pair, so either pair is the entity's
  // last.
  const bool last = g == kGroupX2 || dxfPoint_;
  g = read_dxf_group();
  if (status_ != 0) return -1;
  if (g != kGroupY && g != kGroupY2) return -810;
  rc = DxfValue(y);
  if (rc < 0) return -1;
  if (rc > 0) return -810;

  if (dxfArc_) {
    g = read_dxf_group();
    if (status_ != 0) return -1;
    if (g == kGroupZ) {
      if (dxf_skip_line() != 0) return -1;
      g = read_dxf_group();
      if (status_ != 0) return -1;
    }
    if (g != kGroupRadius) return -811;
    double r;
    rc = DxfValue(&r);
    if (rc < 0) return -1;
    if (rc > 0) return -811;
    // A CIRCLE sweeps from 0 to the float value of 2π, which GenArc turns into 80 points. An ARC
    // reads groups 50 and 51 in degrees instead.
    double a0 = 0.0, a1 = static_cast<double>(6.2831855f);
    if (dxfTrueArc_) {
      dxfTrueArc_ = 0;
      double d0, d1;
      g = read_dxf_group();
      if (status_ != 0) return -1;
      if (g != kGroupStart || DxfValue(&d0) != 0) return -811;
      g = read_dxf_group();
      if (status_ != 0) return -1;
      if (g != kGroupEnd || DxfValue(&d1) != 0) return -811;
      a0 = d0 * kDegToRad;
      a1 = d1 * kDegToRad;
    }
    float* points = nullptr;
    const int32_t n = GenArc(*x, *y, r, a0, a1, &points);
    // With no points, from equal angles or no memory, the centre left in *x, *y goes out as the
    // entity's only and last point.
    if (n == 0) return 1;
    dxfPending_.reset(points);
    dxfPendingCount_ = n;
    dxfPendingIndex_ = 1;
    *x = points[0];
    *y = points[1];
    return 0;
  }
  if (last) return 1;
  // The position of each group is noted so that a following 10 or 11 is put back for the next
  // call. ENDSEC or SEQEND makes the pair just read the last one, and other names such as VERTEX
  // are passed over.
  for (;;) {
    const int64_t position = Tell();
    g = read_dxf_group();
    if (status_ != 0) return -1;
    if (g == kGroupName) {
      const int32_t n = read_dxf_name();
      if (status_ != 0) return -1;
      if (n == kEndsec || n == kSeqend) return 1;
      continue;
    }
    if (g == kGroupX || g == kGroupX2) {
      Seek(position);
      return 0;
    }
    if (dxf_skip_line() != 0) return -1;
  }
}
