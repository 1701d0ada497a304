/*
 * Colour bars show an object's colour scale in the 2-D overlay as a strip of shaded cells, with a
 * title, variable names, units and value labels. Each ColorBar registers itself in Bars() on
 * construction and removes itself on destruction; MakeColorBarFor and DeleteColorBar, handed to
 * the scene makers, create and delete bars by id. Draw finds the owning object and draws the title
 * and cells once, for its first colour-scale operator. It then draws one label column per distinct
 * variable, each placed past the previous one by the width DrawLabels returns. Values map to
 * positions through ValuePosition and the current scale colours.
 */
#include "vuvudod/symbols/colorbar.h"

#include "imaging/palette.h"
#include "twClib/twsigfig.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/qglscopes.h"
#include "vuvudod/draw/stext.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/datavariable.h"
#include "vuvudod/scene/operator.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/scale.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Holds pointers only; DeleteColorBar deletes bars, and each destructor takes its own pointer out.
std::vector<ColorBar*>& Bars() {
  static std::vector<ColorBar*> bars;
  return bars;
}

// The title sits 0.4 of a fixed distance above the top: 64 pixels for a vertical bar and 20 for a
// horizontal one.
constexpr float kTitleFactor = 0.4f;
constexpr float kLabelTurn = 5.497787f; // 315 degrees
// One value label for each 60 pixels of segment length.
constexpr int kPixelsPerLabel = 60;

// Every text of a bar: once wider in the background colour, then at the
// normal width in the foreground colour.
void HaloPrint(float x, float y, const std::string& text) {
  // The caller's line width is read here and restored after the halo.
  const int width = QGLGetLineWidth();
  STSetColor(ColorIndexBackground());
  QGLSetLineWidth(width + 2);
  STSetPosition(x, y, 0.0f);
  STPrintf("%s", text.c_str());
  QGLSetLineWidth(width);
  STSetColor(ColorIndexTable()[0]);
  STSetPosition(x, y, 0.0f);
  STPrintf("%s", text.c_str());
}

} // namespace

ColorBarIdError_c::ColorBarIdError_c(const char* file, int line, int32_t id)
    : AppMsgError_c(file, line, 10, 5) {
  SetMsg(MsgStr(AppCatalogue(), 5, id));
}

ColorBar::ColorBar(int32_t owner, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    : NamedItem("Color Bar"), owner_(owner) {
  // Negative corners are raised to 0 before the box is worked out.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  const float w = static_cast<float>(std::abs(x0 - x1));
  const float h = static_cast<float>(std::abs(y0 - y1));
  right_ = static_cast<float>(std::max(x0, x1));
  left_ = static_cast<float>(std::min(x0, x1));
  top_ = static_cast<float>(std::max(y0, y1));
  bottom_ = static_cast<float>(std::min(y0, y1));
  // A bar at least as tall as it is wide is vertical. For corners (10,20) and (30,220), w is 20
  // and h is 200, giving length 200 and breadth 20; since y0 <= y1, direction is 3.
  if (h >= w) {
    orientation_ = 1;
    length_ = h;
    breadth_ = w;
    direction_ = y0 <= y1 ? 3 : 2;
  } else {
    orientation_ = 0;
    length_ = w;
    breadth_ = h;
    // A horizontal bar drawn from right to left gets direction 3, otherwise 2; ValuePosition puts
    // the top colour at the left for 2 and at the right for 3.
    direction_ = x0 > x1 ? 3 : 2;
  }
  Bars().push_back(this);
}

ColorBar::~ColorBar() {
  auto& bars = Bars();
  bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
}

ColorBar& ColorBar::Find(int32_t id) {
  for (ColorBar* bar : Bars())
    if (bar->GetId() == id) return *bar;
  // An unknown id throws ColorBarIdError_c rather than returning anything.
  throw ColorBarIdError_c(__FILE__, __LINE__, id);
}

// Strict comparisons: a point on the border is outside.
bool ColorBar::Contains(float x, float y) const { return left_ < x && x < right_ && bottom_ < y && y < top_; }

void ColorBar::ValuePosition(const Scale& scale, float value, float a, float* x, float* y) const {
  const float c = static_cast<float>(scale.DataToColor(value));
  const float t = static_cast<float>(Scale::CurrentColorTop);
  const float b = static_cast<float>(Scale::CurrentColorBottom);
  // A block of one colour puts every value at the top end.
  const float e = t == b ? 0.0f : (t - c) * length_ / (t - b);
  // a is the label column's offset from the bar, to the right of a vertical bar and below a
  // horizontal one; direction 2 puts the top colour at the top or left end.
  if (orientation_ == 1) {
    *x = right_ + a;
    *y = direction_ == 2 ? top_ - e : bottom_ + e;
  } else {
    *y = bottom_ - a;
    *x = direction_ == 2 ? left_ + e : right_ - e;
  }
}

void ColorBar::Draw() {
  // Interrupts are held for the whole draw.
  SigHold_c hold;
  DataObject& object = FindDataObject(owner_);
  QGLOverlayScope overlay;
  STSetDepth(-1.0f);
  STSetCentered(0);
  STSetGlyphBox(0);
  STResetTransform();
  bool first = true;
  std::set<std::string> drawn;
  float offset = 0.0f;
  for (Operator* op : object.Operators()) {
    if (!op->UsesColorScale()) continue;
    // Title and cells are drawn at the first colour-scale operator, even one that is not a
    // PlotOperator; an object with none draws nothing.
    if (first) {
      DrawTitle(TextOf(object.GetName()));
      DrawCells();
      first = false;
    }
    auto* plot = dynamic_cast<PlotOperator*>(op);
    if (!plot) continue;
    const std::string name = TextOf(plot->GetVariableName());
    // Each variable name gets one label column; a second operator on the same variable is skipped.
    if (name.empty() || drawn.count(name)) continue;
    DataScheme& scheme = FindDataScheme(object.GetSchemeId());
    std::string units;
    float max = 0.0f, min = 0.0f;
    // Units and range come from the scheme's scalar or vector of that name; any other kind is
    // skipped without a column.
    if (plot->GetVariableKind() == PlotOperator::kScalar) {
      units = TextOf(scheme.GetScalarByName(plot->GetVariableName())->GetUnits());
      object.GetScalarRange(plot->GetVariableName(), &max, &min);
    } else if (plot->GetVariableKind() == PlotOperator::kVector) {
      units = TextOf(scheme.GetVectorByName(plot->GetVariableName())->GetUnits());
      object.GetVectorRange(plot->GetVariableName(), &max, &min);
    } else {
      continue;
    }
    Scale scale(ScaleListFind(name), max, min, ScaleColorTop(), ScaleColorBottom());
    // offset grows by each column's width, so the next column starts past the last one.
    offset += DrawLabels(scale, name, units, offset);
    drawn.insert(name);
  }
  STResetTransform();
}

void ColorBar::DrawTitle(const std::string& name) {
  STFontSet(1);
  STSetSize(0.8f);
  STSetCentered(1);
  const float y = top_ + kTitleFactor * (orientation_ == 1 ? 160.0f : 50.0f);
  HaloPrint((left_ + right_) * 0.5f, y, name);
  STSetCentered(0);
}

void ColorBar::DrawCells() {
  const int t = ScaleColorTop();
  const int b = ScaleColorBottom();
  // n is the number of colour steps between the scale's top and bottom colours.
  const int n = std::abs(t - b);
  float c[5][2];
  auto put = [&c](int i, float x, float y) {
    c[i][0] = x;
    c[i][1] = y;
  };
  const bool vertical = orientation_ == 1;
  // The corners are ordered so c0 and c1 lie at the top-colour end and c3 and c2 at the
  // bottom-colour end, matching ValuePosition's directions.
  if (vertical && direction_ == 2) {
    put(0, left_, top_), put(1, right_, top_), put(2, right_, bottom_), put(3, left_, bottom_);
  } else if (vertical) {
    put(0, right_, bottom_), put(1, left_, bottom_), put(2, left_, top_), put(3, right_, top_);
  } else if (direction_ == 2) {
    put(0, left_, bottom_), put(1, left_, top_), put(2, right_, top_), put(3, right_, bottom_);
  } else {
    put(0, right_, top_), put(1, right_, bottom_), put(2, left_, bottom_), put(3, left_, top_);
  }
  // c4 repeats c0 to close the outline.
  put(4, c[0][0], c[0][1]);
  QGLShadeModel(1);
  const int visual = QGLVisualClass();
  // Visual classes 6 and 7, or a scale of at most one step, draw one shaded quad from the top
  // colour to the bottom.
  if (visual == 6 || visual == 7 || n <= 1) {
    const int colours[4] = {t, t, b, b};
    QGLColoredPolygon2D(c, colours, 4);
  } else {
    // Near pair c0, c1 at the top end; far pair c3, c2.
    const int d = b < t ? -1 : 1;
    float step[2][2];
    for (int k = 0; k < 2; ++k) {
      step[0][k] = (c[3][k] - c[0][k]) / static_cast<float>(n);
      step[1][k] = (c[2][k] - c[1][k]) / static_cast<float>(n);
    }
    for (int k = 0; k < n; ++k) {
      float cell[4][2];
      const bool last = k == n - 1;
      for (int a = 0; a < 2; ++a) {
        cell[0][a] = c[0][a] + static_cast<float>(k) * step[0][a];
        cell[1][a] = c[1][a] + static_cast<float>(k) * step[1][a];
        // The last cell ends exactly on the far corners and the bottom colour, so rounding in the
        // steps leaves no gap at the end.
        cell[2][a] = last ? c[2][a] : c[1][a] + static_cast<float>(k + 1) * step[1][a];
        cell[3][a] = last ? c[3][a] : c[0][a] + static_cast<float>(k + 1) * step[0][a];
      }
      const int near = t + k * d;
      const int far = last ? b : t + (k + 1) * d;
      const int colours[4] = {near, near, far, far};
      QGLColoredPolygon2D(cell, colours, 4);
    }
  }
  const int width = QGLGetLineWidth();
  QGLSetLineWidth(2);
  QGLSetColor(ColorIndexBackground());
  // A two-pixel outline in the background colour frames the strip, and the line width is put back
  // afterwards.
  QGLPolyline2D(c, 5);
  QGLSetLineWidth(width);
}

float ColorBar::DrawLabels(Scale& scale, const std::string& name, const std::string& units, float a) {
  STResetTransform();
  STSetCentered(0);
  STFontSet(1);
  STSetSize(0.6f);
  const bool vertical = orientation_ == 1;
  // For a vertical bar, the heading starts at right + a, 40 pixels above the top. For a horizontal
  // bar, it sits 60 pixels right of the bar and 15 below the column offset.
  const float x = vertical ? right_ + a : right_ + 60.0f;
  const float y = vertical ? top_ + 40.0f : bottom_ - a - 15.0f;
  const std::string nameText = "  " + name;
  // Missing units show as dashes.
  const std::string unitsText = "  " + (units.empty() ? std::string("-----") : units);
  HaloPrint(x, y, nameText);
  HaloPrint(x, y - 20.0f, unitsText);
  // Only a vertical column counts the heading's width; a horizontal column counts its labels
  // alone.
  float width = vertical ? std::max(STStringWidth(nameText.c_str()), STStringWidth(unitsText.c_str())) : 0.0f;
  STFontSet(0);
  STSetSize(0.532f);
  // Horizontal labels are turned to 315 degrees, so they run diagonally under the bar.
  if (!vertical) STRotate(kLabelTurn, 'z');
  scale.ResetSegments();
  float hi = 0.0f, lo = 0.0f;
  bool any = false;
  while (scale.NextSegment(&hi, &lo)) {
    DrawSegment(scale, hi, lo, a, &width);
    any = true;
  }
  // Each segment ticks only its low end, so the last segment's high end, as NextSegment left hi,
  // gets its tick here.
  if (any) DrawTick(scale, hi, a, &width);
  STResetTransform();
  // A turned label spans about cos 45 of its length across the bar; a width of 100, for example,
  // becomes 70.
  if (!vertical) width = std::trunc(width * 0.70710678f);
  // Ten pixels separate one column from the next.
  return width + 10.0f;
}

void ColorBar::DrawSegment(Scale& scale, float hi, float lo, float a, float* width) {
  float xl = 0.0f, yl = 0.0f, xh = 0.0f, yh = 0.0f;
  ValuePosition(scale, lo, a, &xl, &yl);
  ValuePosition(scale, hi, a, &xh, &yh);
  DrawTick(scale, lo, a, width);
  const float along = orientation_ == 1 ? std::fabs(yh - yl) : std::fabs(xh - xl);
  if (!std::isfinite(along)) return;
  // k is how many labels fit; a 250-pixel segment gives 4.
  const int k = static_cast<int>(along) / kPixelsPerLabel;
  if (k <= 0) return;
  double high = 0.0, low = 0.0, step = 0.0;
  twNiceIntervals(hi, lo, &high, &low, &step, k, 0);
  if (!(step > 0.0) || !std::isfinite(step)) return;
  // count is the number of steps between the rounded bounds, rounded to the nearest whole number.
  const double count = std::floor((high - low) / step + 0.5);
  // More labels than pixels cannot be meant; a bounded loop either way.
  if (!(count < 1e6)) return;
  // Interior ticks only; low and high are handled below.
  for (int j = 1; j < static_cast<int>(count); ++j)
    DrawTick(scale, static_cast<float>(low + j * step), a, width);
  const double half = step / 2.0;
  // A rounded end is ticked only when it is at least half a step from both segment ends; with step
  // 10 and lo 0.3, a low of 0 lies 0.3 from lo and is skipped.
  if (std::fabs(low - lo) >= half && std::fabs(low - hi) >= half)
    DrawTick(scale, static_cast<float>(low), a, width);
  if (std::fabs(high - lo) >= half && std::fabs(high - hi) >= half)
    DrawTick(scale, static_cast<float>(high), a, width);
}

void ColorBar::DrawTick(Scale& scale, float value, float a, float* width) {
  float x = 0.0f, y = 0.0f;
  ValuePosition(scale, value, a, &x, &y);
  twSigFig& figures = GlobalSigFig();
  figures.SetValue(value);
  const std::string text = std::string("  ") + static_cast<const char*>(figures);
  HaloPrint(x, y, text);
  *width = std::max(*width, STStringWidth(text.c_str()));
}

const std::vector<ColorBar*>& ColorBarList() { return Bars(); }

int32_t MakeColorBarFor(int32_t objectId, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The bar registers itself in Bars(), and the caller gets its named-item id.
  return (new ColorBar(objectId, x0, y0, x1, y1))->GetId();
}

bool DeleteColorBar(int32_t barId) {
  for (ColorBar* bar : Bars())
    if (bar->GetId() == barId) {
      // The destructor takes the bar out of Bars(), so the loop returns at once instead of going
      // on over a changed vector.
      delete bar;
      return true;
    }
  return false;
}

namespace {

// The overlay's test: bars are drawn only while any exists.
bool AnyColorBar() { return !Bars().empty(); }

void DrawColorBars() {
  // A bar may go while others draw; one failing bar does not stop the others.
  // Drawn at every pass, a bar failing again as it did says nothing more.
  for (size_t i = 0; i < Bars().size(); ++i) {
    try {
      Bars()[i]->Draw();
    } catch (AppError_c& error) {
      ReportFailure(error);
    } catch (clibError& error) {
      ReportFailure(error);
    }
  }
}

} // namespace

// Hands the makers the bar maker and deleter, then adds the overlay.
void InstallColorBars() {
  SceneMakers_c& makers = SceneMakers();
  makers.colorBar = &MakeColorBarFor;
  makers.deleteColorBar = &DeleteColorBar;
  // Over the objects, while the view shows colour bars (view flag 3).
  InstallOverlay(Overlay_c{"colour bars", kOverlayAfterObjects, 3, false, &AnyColorBar, &DrawColorBars});
}
