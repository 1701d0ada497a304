/*
 * Implements the helpers shared by the object option dialogs: control lookup that logs a missing
 * control, control wrappers that do nothing on a null pointer, number reading and formatting, the
 * contour level-count check, the stale-reply rule and the sending of an option record. Every
 * wrapper tests its pointer first, so a dialog can pass whatever FindOption returned without
 * checking it. Reading goes through GetText, so a missing edit line reads as empty text and
 * therefore as blank. The formatters pass their field width as the '*' argument of snprintf.
 */
#include "riri3z/options/optionkit.h"

#include "link/msgcatalog.h"
#include "riri3z/app/apputil.h"
#include "riri3z/app/linkend.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

VWindow* FindOptionControl(ResourceDialog_c& dialog, const char* name, const VClass& cls) {
  // The loaded test comes before findWindow, so an unloaded dialog logs no per-control message.
  if (!dialog.Loaded()) return nullptr;
  VWindow* w = dialog.findWindow(name, cls);
  if (!w)
    DebugPrintAt("optionkit", 20, "Error Reading the resource file '%s'. Unable to find '%s'\n",
                 dialog.ResourceFile().c_str(), name);
  return w;
}

void PutText(VTextBox* box, const std::string& text) {
  if (box) box->setText(text);
}

void PutText(VEditLine* line, const std::string& text) {
  if (line) line->setText(text);
}

std::string GetText(const VEditLine* line) { return line ? line->text() : std::string(); }

void PutState(VToggleButton* button, bool on) {
  if (button) button->setState(on ? 1 : 0);
}

bool GetState(const VToggleButton* button) { return button && button->getState() != 0; }

void PutPos(VScrollBar* bar, int pos) {
  if (bar) bar->setPos(pos);
}

int GetPos(const VScrollBar* bar, int fallback) { return bar ? bar->getPos() : fallback; }

void OnClick(VButton* button, std::function<void()> handler) {
  // The by-value handler is moved into the closure, and the VButton pointer the toolkit passes is
  // dropped.
  if (button) button->uponClick([h = std::move(handler)](VButton*) { h(); });
}

void OnChange(VScrollBar* bar, std::function<void(int)> handler) {
  // The position is read from the bar handed to the callback, so the handler gets the value after
  // the change.
  if (bar) bar->uponChange([h = std::move(handler)](VScrollBar* b) { h(b->getPos()); });
}

void SetUpBar(VScrollBar* bar, int lo, int hi, int line, int page) {
  if (!bar) return;
  bar->setValues(lo, hi, line, page);
  bar->setTracking(true);
}

float ReadNumber(const VEditLine* line) {
  // The result is kept as a double so the checks below can see values that a float cannot hold.
  double v = VStringToDouble(GetText(line));
  // A typed number beyond the float32 range becomes an infinity, stated
  // here rather than left to an out-of-range conversion.
  if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  // Inside the float range the conversion only rounds; for example, 0.1 becomes the nearest float.
  return static_cast<float>(v);
}

bool IsBlank(const VEditLine* line) {
  // Only spaces and tabs count as blank. A null line gives empty text and so counts as blank, and
  // ReadNumberOr then returns emptyValue.
  for (char c : GetText(line))
    if (c != ' ' && c != '\t') return false;
  return true;
}

float ReadNumberOr(const VEditLine* line, float emptyValue) {
  return IsBlank(line) ? emptyValue : ReadNumber(line);
}

namespace {
std::string Printf(const char* format, int width, float value) {
  char buf[96];
  // The width fills the '*' of the format. The float is widened to double, as the %f and %e
  // conversions expect. Output longer than 95 characters is cut.
  std::snprintf(buf, sizeof buf, format, width, static_cast<double>(value));
  return buf;
}
} // namespace

std::string FormatRefValue(float value) {
  // The thresholds compare as float32, like the value itself.
  float v = value;
  // For example, 5e-7 counts as tiny and prints in exponent form. Zero itself is not tiny and
  // prints as fixed "       0.000000".
  bool tiny = v != 0.0f && v > -0.000001f && v < 0.000001f;
  bool huge = v > 100000.0f || v < -100000.0f;
  return Printf(tiny || huge ? "%*.6e" : "%*.6f", 15, v);
}

std::string FormatOptionValue(float value) {
  float v = value;
  float a = std::fabs(v);
  // For example, 0.00005 has a below 0.0001 and uses %*.4e. Exactly 1000.0 is inside the closed
  // bounds and stays fixed, while 1000.5 goes to exponent form.
  bool fixed = v == 0.0f || (v >= -1000.0f && v <= 1000.0f && !(a > 0.0f && a < 0.0001f));
  return Printf(fixed ? "%*.6f" : "%*.4e", 10, v);
}

std::string FormatDistortion(float value) {
  float v = value;
  // For example, 12345.0 prints as " 1.2345E+04 ", and 0.5 goes through " %11.4f " with padding.
  bool expo = v > 9999.9f || v < -9999.9f || (v != 0.0f && v > -0.0001f && v < 0.0001f);
  char buf[96];
  std::snprintf(buf, sizeof buf, expo ? " %6.4E " : " %11.4f ", static_cast<double>(v));
  return buf;
}

std::string TransparencyText(int level) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Transparency Level = %d ", level);
  return buf;
}

bool LevelCountUsable(float high, float low, float interval) {
  // volatile keeps the compiler from folding or moving the arithmetic
  // around the status calls.
  volatile float h = high, l = low, i = interval;
  // The status is cleared first, so only flags raised by the three operations below are tested.
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile float diff = h - l;
  volatile float quotient = diff / i;
  // For example, high 10, low 0 and interval 0.1 give a quotient of 100 and n = 101, which still
  // passes; interval 0.099 gives n of about 102, which is refused. A zero interval with a non-zero
  // range raises only FE_DIVBYZERO, which is not tested, but n is then infinite and fails the 101
  // check.
  volatile float n = std::fabs(quotient) + 1.0f;
  bool failed = std::fetestexcept(FE_OVERFLOW | FE_UNDERFLOW) != 0;
  // The flags are cleared again, so later status checks start with no flags left over from here.
  std::feclearexcept(FE_ALL_EXCEPT);
  if (failed) return false;
  // Written as !(n > 101), so a NaN n from 0/0 passes.
  return !(std::fabs(n) > 101.0f);
}

void RefuseInterval(const std::string& intervalText) {
  puprintf(0, 0, 3, "Invalid contour interval: %s\n\nInterval is too small for given range",
           intervalText.c_str());
}

bool TakeReply(ObjectOptionDialog_c& dialog, const ReplyCallback_c& callback) {
  // The count drops before the tag comparison, so every reply lowers it, whether stale or not.
  dialog.DropPendingReply();
  return callback.tag == dialog.GetReplyHandler();
}

void SendOptions(const OptionTarget& target, const OptionRecord_c& record) {
  // The buffer is zero-initialised, so any bytes the record does not encode go out as zero.
  uint8_t bytes[kOptionRecordBytes] = {};
  record.Encode(bytes);
  SndMsg(MSG_SET_OPTIONS, target.typeCode, target.objectId, target.operatorCode,
         LinkBytes{bytes, sizeof bytes});
}
