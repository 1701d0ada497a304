/*
 * Keeps the scale editor's rules apart from its window. Rows of a ScaleTable are set only while
 * values stay non-decreasing up the rows, and value lines are parsed and formatted here.
 * ScaleLists_c asks vuvuDOD for a variable's list with MSG_GET_SCALE, takes only the BACK_SCALE
 * reply that names the last request, and sends the table back with MSG_SET_SCALE. The newest
 * ScaleColorControl_c is remembered for GetScaleColorControl.
 */
#include "riri3z/options/scaletable.h"

#include "riri3z/app/linkend.h"
#include "twClib/twerror.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
ScaleColorControl_c* scaleControl = nullptr;
// The width MSG_GET_SCALE gives a name.
constexpr size_t kRequestNameBytes = 64;
} // namespace

ScaleColorControl_c::ScaleColorControl_c(int32_t blockId) : ColorControl_c(blockId, kScaleControlId) {
  // A later control replaces an earlier one here; the destructor clears the pointer only while it
  // still names itself.
  scaleControl = this;
}

ScaleColorControl_c::~ScaleColorControl_c() {
  if (scaleControl == this) scaleControl = nullptr;
}

ScaleColorControl_c* GetScaleColorControl() { return scaleControl; }

int ScaleRowToEntry(const ColorControl_c& control, int r) {
  int n = control.GetNumColors();
  if (r == 0) return 0;
  if (n == kScaleRows) return r;
  // Other block sizes spread the 50 rows evenly over the n entries: with n = 10, row 5 gives
  // ceil(60/50) - 1 = 1 and row 49 gives 9; with n = 0 the result -1 is clamped to 0.
  double k = std::ceil((r + 1) * n / 50.0) - 1;
  return k < 0 ? 0 : static_cast<int>(k);
}

std::string FormatScaleValue(float value) {
  char text[64];
  double a = std::fabs(value);
  // Magnitudes above 9999.9, or below 0.0001 but not zero, use exponent form; the rest use four
  // decimals, and the space flag puts a blank before positive numbers.
  if (a > 9999.9 || (a > 0 && a < 0.0001))
    std::snprintf(text, sizeof text, " % 6.4E ", value);
  else
    std::snprintf(text, sizeof text, " % 11.4f ", value);
  return text;
}

bool IsIncreasing(const ScaleTable& t, int r, float v) {
  // Only the nearest set row on each side is compared; equal neighbours pass, and a NaN fails
  // either test.
  for (int i = r - 1; i >= 0; --i)
    if (t[i].set == 1) {
      if (!(t[i].value <= v)) return false;
      break;
    }
  for (int i = r + 1; i < kScaleRows; ++i)
    if (t[i].set == 1) {
      if (!(t[i].value >= v)) return false;
      break;
    }
  return true;
}

int CountSetRows(const ScaleTable& t) {
  int n = 0;
  for (const ScaleEntry& e : t) n += e.set == 1;
  return n;
}

ScaleTable EmptyScaleTable() {
  ScaleTable t;
  for (ScaleEntry& e : t) e = {0.0f, 0};
  return t;
}

bool ScaleLineNumber(const std::string& text, float& value) {
  std::string t = text.substr(0, 64);
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // Text after the number is ignored, so "12abc" reads as 12; blank or non-numeric text reads as
  // no number.
  if (end == t.c_str()) return false;
  value = static_cast<float>(v);
  return true;
}

bool ScaleRowChanged(const ScaleTable& table, int r, const std::string& text) {
  if (r < 0 || r >= kScaleRows) return false;
  float v = 0;
  bool number = ScaleLineNumber(text, v);
  const ScaleEntry& e = table[r];
  if (!number) return e.set == 1;
  if (e.set != 1) return true;
  return v != e.value;
}

bool SetScaleRow(ScaleTable& table, int r, float v) {
  if (r < 0 || r >= kScaleRows) return false;
  ScaleEntry& e = table[r];
  // The row is set before the check, so a refused value leaves it unset and any value it held
  // before is gone too.
  e.value = v;
  e.set = 1;
  if (IsIncreasing(table, r, v)) return false;
  e.set = 0;
  puprintf(0, 0, 0,
           "Numbers must increase in value from top to bottom.\n  Data value for color %d has been deleted",
           r + 1);
  return true;
}

bool CommitScaleRow(ScaleTable& table, int r, const std::string& text) {
  if (r < 0 || r >= kScaleRows) return false;
  float v = 0;
  if (ScaleLineNumber(text, v)) return SetScaleRow(table, r, v);
  table[r].set = 0;
  return false;
}

void ScaleLists_c::SelectVariable(const std::string& name) {
  std::string sent = name.substr(0, std::min(name.size(), kRequestNameBytes));
  // Also cut at the first NUL; a request for the current name sends nothing and leaves requested_
  // unchanged.
  sent = sent.substr(0, sent.find('\0'));
  if (sent == current_) return;
  requested_ = sent;
  SndMsg(MSG_GET_SCALE, sent);
}

bool ScaleLists_c::ScaleMessage(const MessageRecord& record) {
  static const BackField<std::string> name(BACK_SCALE, "scale name");
  static const BackField<const uint8_t*> table(BACK_SCALE, "scale table");
  std::string got = name(record);
  // requested_ is not cleared once a reply is taken, so later replies naming the same variable are
  // taken as well.
  if (requested_.empty() || got != requested_) return false;
  current_ = got;
  DecodeScaleTable(record, table.Offset(), table_.data());
  return true;
}

bool ScaleLists_c::Send() const {
  if (current_.empty()) return false;
  std::string bytes = EncodeScaleTable(table_.data());
  SndMsg(MSG_SET_SCALE, current_, LinkBytes{bytes.data(), bytes.size()});
  return true;
}
