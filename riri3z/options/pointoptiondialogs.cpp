// The shape, label and particle option dialogs.
#include "riri3z/app/apputil.h"
#include "riri3z/options/optiondialogs.h"
#include "riri3z/options/optionkit.h"

#include <cmath>
#include <cstdio>

namespace {

// Either unset marker gives an empty field. Read back through ReadNumberOr in ReadCommon, an empty
// field becomes the same marker again.
std::string LimitText(float v) { return v == kUnset || v == -kUnset ? std::string() : FormatNumber(v, 4); }

bool Unset(float v) { return v == kUnset || v == -kUnset; }

// A scroll-bar position from a value of the record: rounded, non-finite
// and unset values at the fallback, kept inside the bar's range.
int BarPos(double v, int fallback, int lo, int hi) {
  // The float cast lets a double carrying the float unset value match the marker.
  if (!std::isfinite(v) || Unset(static_cast<float>(v))) return fallback;
  // Rounds half up: -0.5 becomes 0 and 2.5 becomes 3.
  double r = std::floor(v + 0.5);
  if (r < lo) return lo;
  if (r > hi) return hi;
  return static_cast<int>(r);
}

// Turns on only the button at index which and turns off the rest. A which outside 0..count-1 turns
// them all off.
void Select(VToggleButton* const* group, int count, int which) {
  for (int i = 0; i < count; ++i) PutState(group[i], i == which);
}

// A pressed button of a group clears the others; its own state is the
// user's.
void ClearOthers(VToggleButton* const* group, int count, int which) {
  for (int i = 0; i < count; ++i)
    if (i != which) PutState(group[i], false);
}

} // namespace

// ---- Shared by shapes and labels ----

PointOptionDialog_c::PointOptionDialog_c(const OptionDialogContext& context, const std::string& resourceName,
                                         const OptionTable& table, const char* sizeFormat)
    : OptionDialogBase_c(context, resourceName, table), sizeFormat_(sizeFormat) {
  // Controls are looked up once, here. Any of them may be null, and every later access goes
  // through the null-safe helpers.
  up_ = FindOption<VEditLine>(*this, "UpValueEditLine");
  low_ = FindOption<VEditLine>(*this, "LowValueEditLine");
  maxData_ = FindOption<VTextBox>(*this, "MaxDataTextBox");
  minData_ = FindOption<VTextBox>(*this, "MinDataTextBox");
  struct Preset {
    const char* name;
    int x, y, z;
  };
  // Each preset gives bar positions for x, y and z. With 20 subtracted in ReadCommon, UpLeftButton
  // means offsets -10, +10 and 0, and CenterButton means no offset.
  static const Preset kPresets[] = {{"UpLeftButton", 10, 30, 20},
                                    {"UpRightButton", 30, 30, 20},
                                    {"CenterButton", 20, 20, 20},
                                    {"LowLeftButton", 10, 10, 20},
                                    {"LowRightButton", 30, 10, 20}};
  VButton* presets[5];
  for (int i = 0; i < 5; ++i) presets[i] = FindOption<VButton>(*this, kPresets[i].name);
  static const char* const kOffsets[] = {"XOffsetScrollBar", "YOffsetScrollBar", "ZOffsetScrollBar"};
  for (int a = 0; a < 3; ++a) {
    offsets_[a] = FindOption<VScrollBar>(*this, kOffsets[a]);
    // Bar range 0 to 40, with position 20 meaning zero, so the offsets are whole units from -20 to
    // 20.
    SetUpBar(offsets_[a], 0, 40, 1, 5);
  }
  sizeText_ = FindOption<VTextBox>(*this, "SizeTextBox");
  size_ = FindOption<VScrollBar>(*this, "SizeScrollBar");
  // The position is the size times 100, so 0..200 covers sizes 0.00 to 2.00 in steps of 0.01.
  SetUpBar(size_, 0, 200, 1, 20);
  for (int i = 0; i < 5; ++i) {
    const Preset& p = kPresets[i];
    // A preset click only moves the three bars. Nothing reaches copy_ until Apply reads them.
    OnClick(presets[i], [this, p] {
      PutPos(offsets_[0], p.x);
      PutPos(offsets_[1], p.y);
      PutPos(offsets_[2], p.z);
    });
  }
  OnChange(size_, [this](int pos) {
    char buf[64];
    // For example, position 150 prints 1.50 through the dialog's size format, such as "Shape Size
    // = 1.50 ".
    std::snprintf(buf, sizeof buf, sizeFormat_, pos / 100.0);
    PutText(sizeText_, buf);
  });
}

void PointOptionDialog_c::ShowLimits(float upper, float lower) {
  PutText(up_, LimitText(upper));
  PutText(low_, LimitText(lower));
}

void PointOptionDialog_c::ShowSize(float size) {
  // An unset or non-finite size shows as 1.0 and bar position 100. Sizes above 2.0 show their own
  // text, but the bar clamps at 200.
  if (Unset(size) || !std::isfinite(size)) size = 1.0f;
  char buf[64];
  std::snprintf(buf, sizeof buf, sizeFormat_, static_cast<double>(size));
  PutText(sizeText_, buf);
  PutPos(size_, BarPos(static_cast<double>(size) * 100.0, 100, 0, 200));
}

void PointOptionDialog_c::ShowOffsets(float x, float y, float z) {
  const float v[3] = {x, y, z};
  // A stored offset maps to bar position offset + 20. For example, -3.4 gives 16.6, which rounds
  // to 17. Values beyond ±20 clamp to 0 or 40.
  for (int a = 0; a < 3; ++a) PutPos(offsets_[a], Unset(v[a]) ? 20 : BarPos(v[a] + 20.0, 20, 0, 40));
}

// Blank limits read as the unset markers: positive for the upper limit and negative for the lower
// one. A missing offset bar reads as 20, which is offset 0.
void PointOptionDialog_c::ReadCommon(float& upper, float& lower, float offsets[3]) const {
  upper = ReadNumberOr(up_, kUnset);
  lower = ReadNumberOr(low_, -kUnset);
  for (int a = 0; a < 3; ++a) offsets[a] = static_cast<float>(GetPos(offsets_[a], 20) - 20);
}

// Each subclass's Fill shows copy_ first and calls this last, so the range request goes out after
// the controls are filled.
void PointOptionDialog_c::Fill() { RequestRange(); }

// ---- Shapes ----

namespace {
void ShapeDefaults(OptionRecord_c& r) {
  // The array is indexed by shapeopt field number, so its order has to match that enumeration; the
  // same holds for the label array below.
  const double values[shapeopt::Count] = {1, 1.0, kUnset, -kUnset, 0.0, 0.0, 0.0, 0};
  for (int f = 0; f < shapeopt::Count; ++f) r.Set(f, values[f]);
}
void LabelDefaults(OptionRecord_c& r) {
  const double values[labelopt::Count] = {1.0, 0.0, 0.0, 0.0, kUnset, -kUnset, 1, 1, 1, 2};
  for (int f = 0; f < labelopt::Count; ++f) r.Set(f, values[f]);
}
} // namespace

void PointOptionDialog_c::Default() {
  // The record's table tells which dialog this is; any table other than the shape table gets the
  // label defaults.
  if (&copy_.Table() == &kShapeOptionTable)
    ShapeDefaults(copy_);
  else
    LabelDefaults(copy_);
  // The defaults are sent at once, without Apply. The Default buttons then call Fill to show them.
  SendOptions(Target(), copy_);
}

ColShapeOptionDialog_c::ColShapeOptionDialog_c(const OptionDialogContext& context)
    : PointOptionDialog_c(context, "ColShapeOptionDialog", kShapeOptionTable, "Shape Size = %1.2f ") {
  static const char* const kKinds[] = {"CubesButton", "SpheresButton", "TetraButton"};
  for (int k = 0; k < 3; ++k) kinds_[k] = FindOption<VToggleButton>(*this, kKinds[k]);
  transText_ = FindOption<VTextBox>(*this, "TransLevelTextBox");
  trans_ = FindOption<VScrollBar>(*this, "TransLevelScrollBar");
  // Transparency positions 0..16 match the clamp in ShowPattern.
  SetUpBar(trans_, 0, 16, 1, 1);
  VButton* dflt = FindOption<VButton>(*this, "DefaultButton");
  VButton* colors = FindOption<VButton>(*this, "EditColorsButton");
  VButton* scale = FindOption<VButton>(*this, "ScaleButton");
  // copy_ starts at the defaults. SetRange shows a reply without writing it into copy_, so Apply
  // sends copy_ with the fields it reads from the controls.
  ShapeDefaults(copy_);
  // ClearOthers leaves the pressed button's own state to the toolkit, so the three kinds act as a
  // radio group.
  for (int k = 0; k < 3; ++k) OnClick(kinds_[k], [this, k] { ClearOthers(kinds_, 3, k); });
  OnChange(trans_, [this](int pos) { PutText(transText_, TransparencyText(pos)); });
  OnClick(dflt, [this] {
    Default();
    Fill();
  });
  OnClick(colors, [this] { OpenScaleColors(); });
  OnClick(scale, [this] { OpenScaleEditor(); });
}

void ColShapeOptionDialog_c::ShowKind(int32_t kind) {
  // Kind codes are 1-based; an unknown code leaves the buttons as they are.
  if (kind >= 1 && kind <= 3) Select(kinds_, 3, kind - 1);
}

void ColShapeOptionDialog_c::ShowPattern(int32_t pattern) {
  // A pattern outside 0..16 shows as level 0.
  if (pattern < 0 || pattern > 16) pattern = 0;
  PutText(transText_, TransparencyText(pattern));
  PutPos(trans_, pattern);
}

void ColShapeOptionDialog_c::Fill() {
  ShowKind(copy_.I(shapeopt::Kind));
  ShowLimits(copy_.F(shapeopt::Upper), copy_.F(shapeopt::Lower));
  ShowSize(copy_.F(shapeopt::Size));
  ShowPattern(copy_.I(shapeopt::Pattern));
  ShowOffsets(copy_.F(shapeopt::XOffset), copy_.F(shapeopt::YOffset), copy_.F(shapeopt::ZOffset));
  PointOptionDialog_c::Fill();
}

void ColShapeOptionDialog_c::SetRange(ReplyCallback_c callback, const unsigned char* record) {
  // A stale reply is dropped here; TakeReply has already lowered the pending count.
  if (!TakeReply(*this, callback)) return;
  OptionRecord_c range(kRangeReplyTable);
  // The reply holds the range record first, with the shape options starting at
  // kRangeReplyOptionsAt.
  range.Decode(record);
  OptionRecord_c shape(kShapeOptionTable);
  shape.Decode(record + kRangeReplyOptionsAt);
  ShowKind(shape.I(shapeopt::Kind));
  ShowLimits(shape.F(shapeopt::Upper), shape.F(shapeopt::Lower));
  PutText(maxData_, LimitText(range.F(rangereply::Max)));
  PutText(minData_, LimitText(range.F(rangereply::Min)));
  ShowSize(shape.F(shapeopt::Size));
  ShowPattern(shape.I(shapeopt::Pattern));
  ShowOffsets(shape.F(shapeopt::XOffset), shape.F(shapeopt::YOffset), shape.F(shapeopt::ZOffset));
}

int ColShapeOptionDialog_c::Apply() {
  // The first pressed button sets the kind. With no kind button on, -1 goes out as the kind.
  int kind = -1;
  for (int k = 0; k < 3 && kind < 0; ++k)
    if (GetState(kinds_[k])) kind = k + 1;
  float upper, lower, offsets[3];
  ReadCommon(upper, lower, offsets);
  copy_.Set(shapeopt::Kind, kind);
  // The size is the bar position over 100; without the bar, the fallback of 100 gives 1.0.
  copy_.Set(shapeopt::Size, GetPos(size_, 100) / 100.0f);
  copy_.Set(shapeopt::Upper, upper);
  copy_.Set(shapeopt::Lower, lower);
  for (int a = 0; a < 3; ++a) copy_.Set(shapeopt::XOffset + a, offsets[a]);
  copy_.Set(shapeopt::Pattern, GetPos(trans_, 0));
  SendOptions(Target(), copy_);
  return 1;
}

// ---- Labels ----

LabelOptionDialog_c::LabelOptionDialog_c(const OptionDialogContext& context)
    : PointOptionDialog_c(context, "LabelOptionDialog", kLabelOptionTable, "Label Size = %1.2f ") {
  // Found in the layout's order; kept by facing code.
  struct Facing {
    const char* name;
    int code;
  };
  static const Facing kFacing[] = {{"XPosButton", 0}, {"XNegButton", 3}, {"YPosButton", 1},
                                   {"YNegButton", 4}, {"ZPosButton", 2}, {"ZNegButton", 5}};
  for (const Facing& f : kFacing) facing_[f.code] = FindOption<VToggleButton>(*this, f.name);
  badData_ = FindOption<VToggleButton>(*this, "BadDataButton");
  point_ = FindOption<VToggleButton>(*this, "PointButton");
  units_ = FindOption<VToggleButton>(*this, "UnitsButton");
  LabelDefaults(copy_);
  // Select sets all six states, the pressed one included, so a click can never leave a facing
  // button off.
  for (int c = 0; c < 6; ++c) OnClick(facing_[c], [this, c] { Select(facing_, 6, c); });
  OnClick(FindOption<VButton>(*this, "DefaultButton"), [this] {
    Default();
    Fill();
  });
}

void LabelOptionDialog_c::ShowLabel(const OptionRecord_c& o) {
  ShowLimits(o.F(labelopt::Upper), o.F(labelopt::Lower));
  ShowSize(o.F(labelopt::Size));
  // Any non-zero flag value shows as on.
  PutState(badData_, o.I(labelopt::BadData) != 0);
  PutState(point_, o.I(labelopt::Point) != 0);
  PutState(units_, o.I(labelopt::Units) != 0);
  int32_t facing = o.I(labelopt::Facing);
  // Facing codes outside 0..5 leave the buttons unchanged.
  if (facing >= 0 && facing <= 5) Select(facing_, 6, facing);
  ShowOffsets(o.F(labelopt::XOffset), o.F(labelopt::YOffset), o.F(labelopt::ZOffset));
}

void LabelOptionDialog_c::Fill() {
  ShowLabel(copy_);
  PointOptionDialog_c::Fill();
}

void LabelOptionDialog_c::SetRange(ReplyCallback_c callback, const unsigned char* record) {
  if (!TakeReply(*this, callback)) return;
  OptionRecord_c range(kRangeReplyTable);
  range.Decode(record);
  PutText(maxData_, LimitText(range.F(rangereply::Max)));
  PutText(minData_, LimitText(range.F(rangereply::Min)));
  OptionRecord_c label(kLabelOptionTable);
  label.Decode(record + kRangeReplyOptionsAt);
  ShowLabel(label);
}

int LabelOptionDialog_c::Apply() {
  float upper, lower, offsets[3];
  ReadCommon(upper, lower, offsets);
  copy_.Set(labelopt::Size, GetPos(size_, 100) * 0.01f);
  copy_.Set(labelopt::Upper, upper);
  copy_.Set(labelopt::Lower, lower);
  for (int a = 0; a < 3; ++a) copy_.Set(labelopt::XOffset + a, offsets[a]);
  // A missing toggle keeps copy_'s value instead of writing 0.
  if (badData_) copy_.Set(labelopt::BadData, GetState(badData_) ? 1 : 0);
  if (point_) copy_.Set(labelopt::Point, GetState(point_) ? 1 : 0);
  if (units_) copy_.Set(labelopt::Units, GetState(units_) ? 1 : 0);
  // With no facing button on, code 2 goes out, which is ZPosButton in the table above.
  int facing = 2;
  for (int c = 0; c < 6; ++c)
    if (GetState(facing_[c])) {
      facing = c;
      break;
    }
  copy_.Set(labelopt::Facing, facing);
  SendOptions(Target(), copy_);
  return 1;
}

// ---- Particles ----

namespace {
void ParticleDefaults(OptionRecord_c& r) {
  // Only these four particle fields are reset; any other fields keep their values in copy_.
  r.Set(partopt::Mode, 0);
  r.Set(partopt::HeightInc, 100.0);
  r.Set(partopt::TopClip, kUnset);
  r.Set(partopt::BottomClip, -kUnset);
}
} // namespace

PartOptionDialog_c::PartOptionDialog_c(const OptionDialogContext& context)
    : OptionDialogBase_c(WithOperator(context, 8), "PartOptionDialog", kParticleOptionTable) {
  inc_ = FindOption<VEditLine>(*this, "HeightIncEditLine");
  maxClip_ = FindOption<VEditLine>(*this, "MaxClipEditLine");
  minClip_ = FindOption<VEditLine>(*this, "MinClipEditLine");
  height_ = FindOption<VToggleButton>(*this, "HeightButton");
  type_ = FindOption<VToggleButton>(*this, "TypeButton");
  source_ = FindOption<VToggleButton>(*this, "SourceButton");
  ParticleDefaults(copy_);
  // Each lambda rebuilds the group from the members instead of capturing this local array, which
  // ends with the constructor.
  VToggleButton* modes[3] = {height_, type_, source_};
  for (int i = 0; i < 3; ++i)
    OnClick(modes[i], [this, i] {
      VToggleButton* group[3] = {height_, type_, source_};
      ClearOthers(group, 3, i);
    });
}

void PartOptionDialog_c::ShowCopy() {
  auto text = [](float v, float unset) {
    // Zero shows as empty, as does the given unset marker. Read back by Apply, an empty field
    // becomes the default, so a stored 0 clip is sent back as unset.
    return v == 0.0f || v == unset ? std::string() : FormatNumber(v, 3);
  };
  PutText(inc_, text(copy_.F(partopt::HeightInc), kUnset));
  PutText(maxClip_, text(copy_.F(partopt::TopClip), kUnset));
  PutText(minClip_, text(copy_.F(partopt::BottomClip), -kUnset));
  int32_t mode = copy_.I(partopt::Mode);
  VToggleButton* group[3] = {height_, type_, source_};
  // Mode codes map to the buttons out of order: 0 is height, 1 is source and 2 is type. Any other
  // code leaves the buttons unchanged.
  if (mode == 0) Select(group, 3, 0);
  if (mode == 1) Select(group, 3, 2);
  if (mode == 2) Select(group, 3, 1);
}

void PartOptionDialog_c::Fill() {
  ShowCopy();
  RequestRange();
}

void PartOptionDialog_c::SetRange(ReplyCallback_c callback, const unsigned char* record) {
  // copy_ takes the record before the stale-reply check, so a reply that TakeReply rejects still
  // replaces copy_; only the showing is skipped.
  copy_.Decode(record);
  if (!TakeReply(*this, callback)) return;
  ShowCopy();
}

int PartOptionDialog_c::Apply() {
  // An empty field means "as by default": no clip, the default band; a
  // typed number, 0 included, goes out as typed.
  copy_.Set(partopt::HeightInc, ReadNumberOr(inc_, 100.0f));
  copy_.Set(partopt::TopClip, ReadNumberOr(maxClip_, kUnset));
  copy_.Set(partopt::BottomClip, ReadNumberOr(minClip_, -kUnset));
  // With no mode button on, copy_ keeps its previous mode.
  if (GetState(height_))
    copy_.Set(partopt::Mode, 0);
  else if (GetState(type_))
    copy_.Set(partopt::Mode, 2);
  else if (GetState(source_))
    copy_.Set(partopt::Mode, 1);
  SendOptions(Target(), copy_);
  return 1;
}

void PartOptionDialog_c::Default() {
  ParticleDefaults(copy_);
  SendOptions(Target(), copy_);
}
