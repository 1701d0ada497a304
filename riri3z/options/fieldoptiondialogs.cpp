// The coloured-field, arrow and streamline option dialogs.
#include "riri3z/app/apputil.h"
#include "riri3z/options/optiondialogs.h"
#include "riri3z/options/optionkit.h"
#include "twClib/debug.h"

namespace {
// Selects one button and clears the others of its group.
void Select(VToggleButton* on, std::initializer_list<VToggleButton*> off) {
  // Used by the standard and barbs check boxes to force one state on the Z pair; the chosen button
  // is set first, then the group's other buttons are cleared.
  PutState(on, true);
  for (VToggleButton* b : off) PutState(b, false);
}

// A pressed button of a pair clears its partner; its own state is the
// user's.
void Clear(VToggleButton* b) { PutState(b, false); }
} // namespace

// ---- Coloured fields ----

ColFieldsOptionDialog_c::ColFieldsOptionDialog_c(const OptionDialogContext& context)
    : OptionDialogBase_c(WithOperator(context, 1), "ColFieldOptionDialog", kColFieldOptionTable) {
  max_ = FindOption<VTextBox>(*this, "MaxValueTextBox");
  min_ = FindOption<VTextBox>(*this, "MinValueTextBox");
  distort_ = FindOption<VEditLine>(*this, "DistortEditLine");
  on_ = FindOption<VToggleButton>(*this, "DistOnButton");
  off_ = FindOption<VToggleButton>(*this, "DistOffButton");
  transText_ = FindOption<VTextBox>(*this, "TransTextBox");
  trans_ = FindOption<VScrollBar>(*this, "TransScrollBar");
  VButton* dflt = FindOption<VButton>(*this, "DefaultButton");
  VButton* colors = FindOption<VButton>(*this, "EditColorsButton");
  VButton* scale = FindOption<VButton>(*this, "ScaleButton");
  // The copy starts with a distortion of 10, the same value Default writes, so the first Fill
  // shows it before any reply arrives.
  copy_.Set(colfieldopt::Distortion, 10.0);
  SetUpBar(trans_, 0, 16, 1, 1);
  // Moving the bar only updates the level text; the copy takes the bar's position in Apply.
  OnChange(trans_, [this](int pos) { PutText(transText_, TransparencyText(pos)); });
  OnClick(on_, [this] { Clear(off_); });
  OnClick(off_, [this] { Clear(on_); });
  // Default sends the reset record, then Fill shows it and queries again so the min and max boxes
  // follow the operator's new state.
  OnClick(dflt, [this] {
    Default();
    Fill();
  });
  OnClick(colors, [this] { OpenScaleColors(); });
  OnClick(scale, [this] { OpenScaleEditor(); });
}

// Shows the copy's transparency as both text and bar position, sets exactly one button of the
// distortion pair from DistortionOn (any non-zero value counts as on), and writes the distortion
// factor.
void ColFieldsOptionDialog_c::ShowCopy() {
  int level = copy_.I(colfieldopt::Transparency);
  PutText(transText_, TransparencyText(level));
  PutPos(trans_, level);
  bool on = copy_.I(colfieldopt::DistortionOn) != 0;
  PutState(on_, on);
  PutState(off_, !on);
  PutText(distort_, FormatDistortion(copy_.F(colfieldopt::Distortion)));
}

void ColFieldsOptionDialog_c::Fill() {
  ShowCopy();
  RequestRange();
}

// A reply that TakeReply refuses changes nothing. Otherwise the reply's header fields give the
// data range, shown empty when a bound equals -kUnset, and the option record at
// kColFieldReplyOptionsAt replaces the copy, so the controls then show the operator's state rather
// than the dialog's.
void ColFieldsOptionDialog_c::SetRange(ReplyCallback_c callback, const unsigned char* record) {
  if (!TakeReply(*this, callback)) return;
  OptionRecord_c reply(kColFieldReplyTable);
  reply.Decode(record);
  float max = reply.F(colfieldreply::Max), min = reply.F(colfieldreply::Min);
  PutText(max_, max == -kUnset ? std::string() : FormatNumber(max, 3));
  PutText(min_, min == -kUnset ? std::string() : FormatNumber(min, 3));
  copy_.Decode(record + kColFieldReplyOptionsAt);
  ShowCopy();
}

int ColFieldsOptionDialog_c::Apply() {
  // GetPos gets the current transparency as its fallback; DistortionOn is written only when its
  // button was found, otherwise the copy keeps its value.
  copy_.Set(colfieldopt::Transparency, GetPos(trans_, copy_.I(colfieldopt::Transparency)));
  if (on_) copy_.Set(colfieldopt::DistortionOn, GetState(on_) ? 1 : 0);
  copy_.Set(colfieldopt::Distortion, ReadNumber(distort_));
  SendOptions(Target(), copy_);
  return 1;
}

// Resets all four fields, Reserved included, and sends at once; the controls are refreshed only
// when the caller follows with Fill, as the Default button does.
void ColFieldsOptionDialog_c::Default() {
  copy_.Set(colfieldopt::Distortion, 10.0);
  copy_.Set(colfieldopt::DistortionOn, 0);
  copy_.Set(colfieldopt::Reserved, 0);
  copy_.Set(colfieldopt::Transparency, 0);
  SendOptions(Target(), copy_);
}

// ---- Arrows ----

namespace {
// Writes the arrow defaults field by field in table order; arrowopt::Count must be at least the
// thirteen listed values, and any fields beyond them are zero from the array's initialisation.
void ArrowDefaults(OptionRecord_c& r) {
  const double values[arrowopt::Count] = {1, 1, 1, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0, 1, 0};
  for (int f = 0; f < arrowopt::Count; ++f) r.Set(f, values[f]);
}
} // namespace

// The base gets the context unchanged, so the operator code is the one the object gave. Every
// control pointer starts null, so when the resource is missing the constructor returns with the
// defaults in the copy and no control set.
ArrowOptionDialog_c::ArrowOptionDialog_c(const OptionDialogContext& context)
    : OptionDialogBase_c(context, "ArrowsOptionDialog", kArrowOptionTable), mins_(), maxs_(), multi_(),
      offset_(), length_(nullptr), onB_(), offB_(), speed_(nullptr), single_(nullptr), standard_(nullptr),
      barbs_(nullptr), badData_(nullptr) {
  ArrowDefaults(copy_);
  if (!Loaded()) {
    DebugPrintAt("arrowoptions", 30, " Unable to find ArrowsOptionDialog in the resource file");
    return;
  }
  static const char* const kMin[] = {"XMinTextBox", "YMinTextBox", "ZMinTextBox"};
  static const char* const kMax[] = {"XMaxTextBox", "YMaxTextBox", "ZMaxTextBox"};
  static const char* const kMulti[] = {"XMultiEditLine", "YMultiEditLine", "ZMultiEditLine"};
  static const char* const kOffset[] = {"XOffsetEditLine", "YOffsetEditLine", "ZOffsetEditLine"};
  static const char* const kOn[] = {"XOnButton", "YOnButton", "ZOnButton"};
  static const char* const kOff[] = {"XOffButton", "YOffButton", "ZOffButton"};
  for (int a = 0; a < 3; ++a) mins_[a] = FindOption<VTextBox>(*this, kMin[a]);
  for (int a = 0; a < 3; ++a) maxs_[a] = FindOption<VTextBox>(*this, kMax[a]);
  for (int a = 0; a < 3; ++a) multi_[a] = FindOption<VEditLine>(*this, kMulti[a]);
  length_ = FindOption<VEditLine>(*this, "LengthEditLine");
  for (int a = 0; a < 3; ++a) offset_[a] = FindOption<VEditLine>(*this, kOffset[a]);
  // Each axis has an on/off pair; a click on either clears its partner, and the axis index is
  // captured by value so each handler keeps its own pair.
  for (int a = 0; a < 3; ++a) {
    onB_[a] = FindOption<VToggleButton>(*this, kOn[a]);
    offB_[a] = FindOption<VToggleButton>(*this, kOff[a]);
    OnClick(onB_[a], [this, a] { Clear(offB_[a]); });
    OnClick(offB_[a], [this, a] { Clear(onB_[a]); });
  }
  VButton* dflt = FindOption<VButton>(*this, "DefaultButton");
  VButton* colors = FindOption<VButton>(*this, "EditColorsButton");
  VButton* scale = FindOption<VButton>(*this, "ScaleButton");
  speed_ = FindOption<VToggleButton>(*this, "SpeedCheckBox");
  single_ = FindOption<VToggleButton>(*this, "SingleCheckBox");
  standard_ = FindOption<VToggleButton>(*this, "StandardCheckBox");
  barbs_ = FindOption<VToggleButton>(*this, "BarbsCheckBox");
  badData_ = FindOption<VToggleButton>(*this, "BadDataCheckBox");
  OnClick(dflt, [this] {
    Default();
    Fill();
  });
  OnClick(colors, [this] { OpenScaleColors(); });
  OnClick(scale, [this] { OpenScaleEditor(); });
  // Colouring by speed and single colour exclude each other, but only checking one clears the
  // other; unchecking leaves both off.
  OnClick(speed_, [this] {
    if (GetState(speed_)) PutState(single_, false);
  });
  OnClick(single_, [this] {
    if (GetState(single_)) PutState(speed_, false);
  });
  // Standard arrows and barbs exclude each other in the same way, and each also forces the Z axis
  // pair: standard turns Z on, barbs turn it off.
  OnClick(standard_, [this] {
    if (!GetState(standard_)) return;
    PutState(barbs_, false);
    Select(onB_[2], {offB_[2]});
  });
  OnClick(barbs_, [this] {
    if (!GetState(barbs_)) return;
    PutState(standard_, false);
    Select(offB_[2], {onB_[2]});
  });
  // The controls show the copy from the start, so that Reapply's Apply,
  // which reads them, sends the defaults rather than empty fields.
  ShowStyle(copy_, false);
}

// emptyLowest is true only in SetRange, where a value equal to -kUnset is shown as an empty field;
// the copy itself is shown with every value formatted.
void ArrowOptionDialog_c::ShowStyle(const OptionRecord_c& style, bool emptyLowest) {
  auto text = [emptyLowest](float v) {
    return emptyLowest && v == -kUnset ? std::string() : FormatOptionValue(v);
  };
  for (int a = 0; a < 3; ++a) {
    bool on = style.I(arrowopt::XOn + a) != 0;
    PutState(onB_[a], on);
    PutState(offB_[a], !on);
    PutText(multi_[a], text(style.F(arrowopt::XMulti + a)));
    PutText(offset_[a], text(style.F(arrowopt::XOffset + a)));
  }
  PutText(length_, text(style.F(arrowopt::Length)));
  bool speed = style.I(arrowopt::ColorByMagnitude) != 0;
  PutState(speed_, speed);
  PutState(single_, !speed);
  // Mode 1 checks standard and mode 2 checks barbs; any other mode leaves both check boxes as they
  // were.
  int32_t mode = style.I(arrowopt::Mode);
  if (mode == 1) {
    PutState(standard_, true);
    PutState(barbs_, false);
  } else if (mode == 2) {
    PutState(standard_, false);
    PutState(barbs_, true);
  }
  PutState(badData_, style.I(arrowopt::ShowMissing) != 0);
}

void ArrowOptionDialog_c::Fill() {
  ShowStyle(copy_, false);
  RequestRange();
}

// After the per-axis bounds, the option record at kArrowReplyOptionsAt is decoded into a local
// style and shown; the copy is not replaced, so the operator's values reach it only when Apply
// reads the controls.
void ArrowOptionDialog_c::SetRange(ReplyCallback_c callback, const unsigned char* record) {
  if (!TakeReply(*this, callback)) return;
  OptionRecord_c reply(kArrowReplyTable);
  reply.Decode(record);
  for (int a = 0; a < 3; ++a) {
    float max = reply.F(arrowreply::XMax + a), min = reply.F(arrowreply::XMin + a);
    PutText(maxs_[a], max == -kUnset ? std::string() : FormatOptionValue(max));
    PutText(mins_[a], min == -kUnset ? std::string() : FormatOptionValue(min));
  }
  OptionRecord_c style(kArrowOptionTable);
  style.Decode(record + kArrowReplyOptionsAt);
  ShowStyle(style, true);
}

// Copies each found control into the copy; a missing control leaves its field as it is. Mode
// becomes 1 or 2 from whichever check box is on and stays unchanged when neither is, with barbs
// winning if both are on.
void ArrowOptionDialog_c::ReadControls() {
  for (int a = 0; a < 3; ++a) {
    if (multi_[a]) copy_.Set(arrowopt::XMulti + a, ReadNumber(multi_[a]));
    if (offset_[a]) copy_.Set(arrowopt::XOffset + a, ReadNumber(offset_[a]));
    if (onB_[a]) copy_.Set(arrowopt::XOn + a, GetState(onB_[a]) ? 1 : 0);
  }
  if (length_) copy_.Set(arrowopt::Length, ReadNumber(length_));
  if (speed_) copy_.Set(arrowopt::ColorByMagnitude, GetState(speed_) ? 1 : 0);
  if (GetState(standard_)) copy_.Set(arrowopt::Mode, 1);
  if (GetState(barbs_)) copy_.Set(arrowopt::Mode, 2);
  if (badData_) copy_.Set(arrowopt::ShowMissing, GetState(badData_) ? 1 : 0);
}

int ArrowOptionDialog_c::Apply() {
  ReadControls();
  SendOptions(Target(), copy_);
  return 1;
}

void ArrowOptionDialog_c::Default() {
  ArrowDefaults(copy_);
  SendOptions(Target(), copy_);
}

// Apply reads the controls, not the copy, so the second record sent is whatever the controls show
// at this moment.
void ArrowOptionDialog_c::Reapply() {
  Default();
  Apply();
}

// ---- Streamlines ----

StreamOptionDialog_c::StreamOptionDialog_c(const OptionDialogContext& context)
    : OptionDialogBase_c(WithOperator(context, 16), "StreamOptionDialog", kStreamOptionTable) {
  static const char* const kMin[] = {"XMinTextBox", "YMinTextBox", "ZMinTextBox"};
  static const char* const kMax[] = {"XMaxTextBox", "YMaxTextBox", "ZMaxTextBox"};
  static const char* const kMulti[] = {"XMultiEditLine", "YMultiEditLine", "ZMultiEditLine"};
  for (int a = 0; a < 3; ++a) mins_[a] = FindOption<VTextBox>(*this, kMin[a]);
  for (int a = 0; a < 3; ++a) maxs_[a] = FindOption<VTextBox>(*this, kMax[a]);
  for (int a = 0; a < 3; ++a) multi_[a] = FindOption<VEditLine>(*this, kMulti[a]);
  faster_ = FindOption<VToggleButton>(*this, "FasterButton");
  better_ = FindOption<VToggleButton>(*this, "BetterButton");
  // The copy starts with multipliers of 1 and quality 0, the same values Default writes.
  for (int a = 0; a < 3; ++a) copy_.Set(streamopt::XMulti + a, 1.0);
  copy_.Set(streamopt::Quality, 0);
  OnClick(faster_, [this] { Clear(better_); });
  OnClick(better_, [this] { Clear(faster_); });
  OnClick(FindOption<VButton>(*this, "DefaultButton"), [this] {
    Default();
    Fill();
  });
}

// Multipliers equal to kUnset or 0 show as empty; quality 0 selects faster and any other value
// better.
void StreamOptionDialog_c::Fill() {
  for (int a = 0; a < 3; ++a) {
    float v = copy_.F(streamopt::XMulti + a);
    PutText(multi_[a], v == kUnset || v == 0.0f ? std::string() : FormatNumber(v, 3));
  }
  bool faster = copy_.I(streamopt::Quality) == 0;
  PutState(faster_, faster);
  PutState(better_, !faster);
  RequestRange();
}

// Reply fields come in groups of three per axis, stepping by 3 from XInPlane, XMax and XMin, so
// axis 1 reads XInPlane+3, XMax+3 and XMin+3. An axis whose in-plane flag is 0 gets empty bounds;
// otherwise a kUnset bound shows as 0. The copy is not touched.
void StreamOptionDialog_c::SetRange(ReplyCallback_c callback, const unsigned char* record) {
  if (!TakeReply(*this, callback)) return;
  OptionRecord_c reply(kStreamReplyTable);
  reply.Decode(record);
  for (int a = 0; a < 3; ++a) {
    if (reply.I(streamreply::XInPlane + 3 * a) == 0) {
      PutText(mins_[a], "");
      PutText(maxs_[a], "");
      continue;
    }
    auto text = [](float v) { return FormatNumber(v == kUnset ? 0.0f : v, 3); };
    PutText(maxs_[a], text(reply.F(streamreply::XMax + 3 * a)));
    PutText(mins_[a], text(reply.F(streamreply::XMin + 3 * a)));
  }
}

int StreamOptionDialog_c::Apply() {
  for (int a = 0; a < 3; ++a)
    if (multi_[a]) copy_.Set(streamopt::XMulti + a, ReadNumber(multi_[a]));
  // Quality is read from the better button alone, so with neither button on it is 0.
  copy_.Set(streamopt::Quality, GetState(better_) ? 1 : 0);
  SendOptions(Target(), copy_);
  return 1;
}

void StreamOptionDialog_c::Default() {
  for (int a = 0; a < 3; ++a) copy_.Set(streamopt::XMulti + a, 1.0);
  copy_.Set(streamopt::Quality, 0);
  SendOptions(Target(), copy_);
}
