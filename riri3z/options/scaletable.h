// The scale colours and the scale lists, without a window: the colour
// control of the scale colour block (control id -2), the rules the scale
// editor shows its 50 rows by, and its conversation with vuvuDOD
// (MSG_GET_SCALE, BACK_SCALE, MSG_SET_SCALE).
#ifndef RIRI3Z_OPTIONS_SCALETABLE_H
#define RIRI3Z_OPTIONS_SCALETABLE_H

#include "link/messagerecord.h"
#include "link/msgcatalog.h"
#include "riri3z/options/colorcontrol.h"

#include <array>
#include <string>

constexpr int32_t kScaleControlId = -2;
constexpr int kScaleRows = kScaleEntries; // 50, row 0 the bottom of the block
using ScaleTable = std::array<ScaleEntry, kScaleRows>;

// The single colour control of the scale colour block; made by the
// BACK_COLOR_BLOCK handler without a binding message.
class ScaleColorControl_c : public ColorControl_c {
public:
  explicit ScaleColorControl_c(int32_t blockId);
  ~ScaleColorControl_c() override;
};
ScaleColorControl_c* GetScaleColorControl();

// The control entry that shows row r.
int ScaleRowToEntry(const ColorControl_c& control, int row);
// A value as a value line shows it.
std::string FormatScaleValue(float value);
// Whether row r may hold v: the nearest set row below it in index holds a
// value <= v and the nearest set row above it one >= v.
bool IsIncreasing(const ScaleTable& table, int row, float v);
int CountSetRows(const ScaleTable& table);
// An empty table: all rows unset.
ScaleTable EmptyScaleTable();

// A value line's text as a number (at most 64 characters are read); false
// when it holds none.
bool ScaleLineNumber(const std::string& text, float& value);
// Whether a value line's text changes row r: a typed number on an unset row
// and an emptied set row always do.
bool ScaleRowChanged(const ScaleTable& table, int row, const std::string& text);
// Sets row r to v while the values still increase; else the row is unset
// and the refusal shown (true).
bool SetScaleRow(ScaleTable& table, int row, float v);
// Commits a value line's text to row r: a text without a number unsets the
// row; a number stays only while the values still increase, else the row
// is unset and the refusal shown. True when the number was refused.
bool CommitScaleRow(ScaleTable& table, int row, const std::string& text);

// Which visible line holds an edit not yet committed.
class ScaleEdits_c {
public:
  // A line reported a change: it becomes the pending one; returns the line
  // that was pending before and must be committed first, or -1.
  int Changed(int line) {
    int earlier = pending_ >= 0 && pending_ != line ? pending_ : -1;
    pending_ = line;
    return earlier;
  }
  // The pending line, no longer pending (-1 when none).
  int Take() {
    int p = pending_;
    pending_ = -1;
    return p;
  }
  int Pending() const { return pending_; }

private:
  int pending_ = -1;
};

// The editor's side of the scale conversation: which variable's list the
// table holds and which one was asked for last.
class ScaleLists_c {
public:
  // Asks for the variable's list unless it is the current one. The name is
  // remembered as it goes out (at most 64 bytes), so the reply can match.
  void SelectVariable(const std::string& name);
  // BACK_SCALE: true when it answered the last request and was taken.
  bool ScaleMessage(const MessageRecord& record);
  // MSG_SET_SCALE with the current name; nothing without a variable.
  bool Send() const;

  ScaleTable& Table() { return table_; }
  const ScaleTable& Table() const { return table_; }
  const std::string& Current() const { return current_; }
  const std::string& Requested() const { return requested_; }

private:
  ScaleTable table_ = EmptyScaleTable();
  std::string current_;
  std::string requested_;
};

#endif
