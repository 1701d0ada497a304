// The isosurface, contour and reference-line option dialogs.
#include "riri3z/app/apputil.h"
#include "riri3z/options/editors.h"
#include "riri3z/options/optiondialogs.h"
#include "riri3z/options/optionkit.h"

#include <cfloat>

namespace {
// A float32 field shown with digits, empty for the listed markers.
std::string Shown(float v, int digits, std::initializer_list<float> empty) {
  // Compares exactly, so only values equal to a marker come out empty; every other value is
  // formatted with the given number of digits.
  for (float e : empty)
    if (v == e) return std::string();
  return FormatNumber(v, digits);
}
} // namespace

// ---- Isosurface ----

IsoOptionDialog_c::IsoOptionDialog_c(const OptionDialogContext& context)
    : OptionDialogBase_c(WithOperator(context, 11), "IsoOptionDialog", kIsoOptionTable) {
  max_ = FindOption<VTextBox>(*this, "MaximumTextBox");
  min_ = FindOption<VTextBox>(*this, "MinimumTextBox");
  value_ = FindOption<VEditLine>(*this, "ValueEditLine");
  transText_ = FindOption<VTextBox>(*this, "TransTextBox");
  trans_ = FindOption<VScrollBar>(*this, "TransScrollBar");
  colors_ = FindOption<VButton>(*this, "EditColorsButton");
  // Zero and the unused fields are set only here; only Level and Transparency vary afterwards, and
  // Level stays kUnset until a value is typed or a reply comes.
  copy_.Set(isoopt::Zero, 0);
  for (int f : {isoopt::Unused1, isoopt::Unused2, isoopt::Unused3}) copy_.Set(f, -1);
  copy_.Set(isoopt::Level, kUnset);
  copy_.Set(isoopt::Transparency, 0);
  SetUpBar(trans_, 0, 16, 1, 1);
  OnChange(trans_, [this](int pos) { PutText(transText_, TransparencyText(pos)); });
  // colorControl_ is -1 until a reply gives the control id, so before the first reply, or with a
  // negative id, the button does nothing.
  OnClick(colors_, [this] {
    if (colorControl_ >= 0) ShowColorEditorForControl(colorControl_);
  });
}

void IsoOptionDialog_c::Fill() {
  PutText(value_, Shown(copy_.F(isoopt::Level), 4, {kUnset}));
  PutText(transText_, TransparencyText(copy_.I(isoopt::Transparency)));
  PutPos(trans_, copy_.I(isoopt::Transparency));
  RequestRange();
}

// Copies level, transparency and the colour control id from the reply into the dialog, then shows
// them; the range bounds and the level show empty when they equal kUnset.
void IsoOptionDialog_c::SetRange(ReplyCallback_c callback, const unsigned char* record) {
  if (!TakeReply(*this, callback)) return;
  OptionRecord_c reply(kIsoReplyTable);
  reply.Decode(record);
  PutText(max_, Shown(reply.F(isoreply::Max), 4, {kUnset}));
  PutText(min_, Shown(reply.F(isoreply::Min), 4, {kUnset}));
  copy_.Set(isoopt::Level, reply.F(isoreply::Level));
  copy_.Set(isoopt::Transparency, reply.I(isoreply::Transparency));
  colorControl_ = reply.I(isoreply::ControlId);
  PutText(value_, Shown(copy_.F(isoopt::Level), 4, {kUnset}));
  PutText(transText_, TransparencyText(copy_.I(isoopt::Transparency)));
  PutPos(trans_, copy_.I(isoopt::Transparency));
}

int IsoOptionDialog_c::Apply() {
  // ReadNumberOr gets kUnset as its fallback, and Fill shows a kUnset level as an empty field.
  copy_.Set(isoopt::Level, ReadNumberOr(value_, kUnset));
  copy_.Set(isoopt::Transparency, GetPos(trans_, copy_.I(isoopt::Transparency)));
  SendOptions(Target(), copy_);
  return 1;
}

void IsoOptionDialog_c::Default() {
  copy_.Set(isoopt::Level, kUnset);
  copy_.Set(isoopt::Transparency, 0);
  SendOptions(Target(), copy_);
}

// ---- Contours ----

ContourOptionDialog_c::ContourOptionDialog_c(const OptionDialogContext& context)
    : OptionDialogBase_c(WithOperator(context, 2), "ContourOptionDialog", kContourOptionTable) {
  max_ = FindOption<VTextBox>(*this, "MaxValueTextBox");
  min_ = FindOption<VTextBox>(*this, "MinValueTextBox");
  high_ = FindOption<VEditLine>(*this, "HighContEditLine");
  low_ = FindOption<VEditLine>(*this, "LowContEditLine");
  interval_ = FindOption<VEditLine>(*this, "IntervalEditLine");
  // Every contour field starts unset, as Default sets them.
  for (int f = 0; f < contouropt::Count; ++f) copy_.Set(f, kUnset);
  OnClick(FindOption<VButton>(*this, "DefaultButton"), [this] {
    Default();
    Fill();
  });
}

void ContourOptionDialog_c::Fill() {
  // The copy hides both kUnset and 0, so a default or zero level shows empty; SetRange hides only
  // kUnset.
  PutText(high_, Shown(copy_.F(contouropt::High), 3, {kUnset, 0.0f}));
  PutText(low_, Shown(copy_.F(contouropt::Low), 3, {kUnset, 0.0f}));
  PutText(interval_, Shown(copy_.F(contouropt::Interval), 3, {kUnset, 0.0f}));
  RequestRange();
}

// The levels shown come from the option record at kContourReplyOptionsAt, not from the copy. The
// maximum is empty when it equals -kUnset and the minimum when it equals kUnset.
void ContourOptionDialog_c::SetRange(ReplyCallback_c callback, const unsigned char* record) {
  if (!TakeReply(*this, callback)) return;
  OptionRecord_c reply(kContourReplyTable);
  reply.Decode(record);
  OptionRecord_c levels(kContourOptionTable);
  levels.Decode(record + kContourReplyOptionsAt);
  PutText(max_, Shown(reply.F(contourreply::Max), 3, {-kUnset}));
  PutText(min_, Shown(reply.F(contourreply::Min), 3, {kUnset}));
  PutText(high_, Shown(levels.F(contouropt::High), 3, {kUnset}));
  PutText(low_, Shown(levels.F(contouropt::Low), 3, {kUnset}));
  PutText(interval_, Shown(levels.F(contouropt::Interval), 3, {kUnset}));
}

int ContourOptionDialog_c::Apply() {
  // All three fields are read before the check; when LevelCountUsable rejects them, the interval
  // text goes to RefuseInterval, 0 is returned, and neither the copy nor the operator changes.
  float high = ReadNumber(high_), low = ReadNumber(low_), interval = ReadNumber(interval_);
  if (!LevelCountUsable(high, low, interval)) {
    RefuseInterval(GetText(interval_));
    return 0;
  }
  copy_.Set(contouropt::High, high);
  copy_.Set(contouropt::Low, low);
  copy_.Set(contouropt::Interval, interval);
  SendOptions(Target(), copy_);
  return 1;
}

void ContourOptionDialog_c::Default() {
  for (int f = 0; f < contouropt::Count; ++f) copy_.Set(f, kUnset);
  SendOptions(Target(), copy_);
}

// ---- Reference lines ----

RefLineOptionDialog_c::RefLineOptionDialog_c(const OptionDialogContext& context)
    : OptionDialogBase_c(WithOperator(context, 10), "RefLineOptionDialog", kRefLineOptionTable) {
  static const char* const kMax[] = {"XMaxTextBox", "YMaxTextBox", "ZMaxTextBox"};
  static const char* const kMin[] = {"XMinTextBox", "YMinTextBox", "ZMinTextBox"};
  static const char* const kUnits[] = {"XUnitsTextBox", "YUnitsTextBox", "ZUnitsTextBox"};
  static const char* const kHigh[] = {"XHighEditLine", "YHighEditLine", "ZHighEditLine"};
  static const char* const kLow[] = {"XLowEditLine", "YLowEditLine", "ZLowEditLine"};
  static const char* const kInterval[] = {"XIntervalEditLine", "YIntervalEditLine", "ZIntervalEditLine"};
  for (int a = 0; a < 3; ++a) {
    axes_[a].max = FindOption<VTextBox>(*this, kMax[a]);
    axes_[a].min = FindOption<VTextBox>(*this, kMin[a]);
  }
  for (int a = 0; a < 3; ++a) axes_[a].units = FindOption<VTextBox>(*this, kUnits[a]);
  for (int a = 0; a < 3; ++a) {
    axes_[a].high = FindOption<VEditLine>(*this, kHigh[a]);
    axes_[a].low = FindOption<VEditLine>(*this, kLow[a]);
  }
  for (int a = 0; a < 3; ++a) axes_[a].interval = FindOption<VEditLine>(*this, kInterval[a]);
  // Fields are laid out three per axis as high, low, interval, so axis 2's interval is field 8.
  for (int f = 0; f < reflineopt::Count; ++f) copy_.Set(f, kUnset);
  OnClick(FindOption<VButton>(*this, "DefaultButton"), [this] {
    Default();
    Fill();
  });
}

namespace {
std::string RefShown(float v, std::initializer_list<float> empty) {
  for (float e : empty)
    if (v == e) return std::string();
  return FormatRefValue(v);
}
} // namespace

void RefLineOptionDialog_c::Fill() {
  for (int a = 0; a < 3; ++a) {
    // Each axis shows its high, low and interval from the copy, with kUnset or 0 shown empty.
    PutText(axes_[a].high, RefShown(copy_.F(3 * a + 0), {kUnset, 0.0f}));
    PutText(axes_[a].low, RefShown(copy_.F(3 * a + 1), {kUnset, 0.0f}));
    PutText(axes_[a].interval, RefShown(copy_.F(3 * a + 2), {kUnset, 0.0f}));
  }
  RequestRange();
}

// Per axis the reply gives the bounds (maximum empty at -kUnset, minimum at kUnset) and a units
// text, while the levels come from the record at kRefLineReplyOptionsAt rather than from the copy.
void RefLineOptionDialog_c::SetRange(ReplyCallback_c callback, const unsigned char* record) {
  if (!TakeReply(*this, callback)) return;
  OptionRecord_c reply(kRefLineReplyTable);
  reply.Decode(record);
  OptionRecord_c levels(kRefLineOptionTable);
  levels.Decode(record + kRefLineReplyOptionsAt);
  for (int a = 0; a < 3; ++a) {
    PutText(axes_[a].max, RefShown(reply.F(reflinereply::XMax + a), {-kUnset}));
    PutText(axes_[a].min, RefShown(reply.F(reflinereply::XMin + a), {kUnset}));
    PutText(axes_[a].units, reply.Text(reflinereply::XText + a));
    PutText(axes_[a].high, RefShown(levels.F(3 * a + 0), {kUnset}));
    PutText(axes_[a].low, RefShown(levels.F(3 * a + 1), {kUnset}));
    PutText(axes_[a].interval, RefShown(levels.F(3 * a + 2), {kUnset}));
  }
}

int RefLineOptionDialog_c::Apply() {
  // Values are staged here and every axis is checked before any field is written, so a refusal on
  // axis 1 or 2 leaves the copy as it was and nothing is sent.
  float values[reflineopt::Count];
  for (int a = 0; a < 3; ++a) {
    float high = ReadNumber(axes_[a].high), low = ReadNumber(axes_[a].low);
    float interval = ReadNumber(axes_[a].interval);
    if (!LevelCountUsable(high, low, interval)) {
      RefuseInterval(GetText(axes_[a].interval));
      return 0;
    }
    values[3 * a] = high;
    values[3 * a + 1] = low;
    values[3 * a + 2] = interval;
  }
  for (int f = 0; f < reflineopt::Count; ++f) copy_.Set(f, values[f]);
  SendOptions(Target(), copy_);
  return 1;
}

void RefLineOptionDialog_c::Default() {
  for (int f = 0; f < reflineopt::Count; ++f) copy_.Set(f, kUnset);
  SendOptions(Target(), copy_);
}
