/*
 * Implements an 81 by 81 pixel dial centred on (40,40), with a coarse ring alone or with a coarse
 * and a fine ring. It is drawn from eight bitmaps that Initialize loads into one shared set;
 * building a dial before that ends the program. The value stays in [min_, max_ - 1] and maps to an
 * angle measured clockwise from the top. A press on a thumb drags it with the mouse captured, and
 * a press in the centre switches modes. A press elsewhere on a ring steps once and repeats on the
 * timer while the button stays down. The client callback runs when a drag or a repeat ends.
 */
#include "views/vdial.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "views/vdraw.h"
#include "views/vrscarchiver.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr double kTwoPi = 2.0 * static_cast<double>(kPi);

// The order must match kPictureNames, which is looked up by these indices.
enum Picture {
  kCoarseBodyHighlight,
  kCoarseBodyShadow,
  kFineBodyHighlight,
  kFineBodyShadow,
  kCoarseThumbHighlight,
  kCoarseThumbShadow,
  kFineThumbHighlight,
  kFineThumbShadow,
  kPictures
};

const char* const kPictureNames[kPictures] = {
    "CoarseBodyHighlight",  "CoarseBodyShadow",  "FineBodyHighlight",  "FineBodyShadow",
    "CoarseThumbHighlight", "CoarseThumbShadow", "FineThumbHighlight", "FineThumbShadow"};

struct Pictures {
  std::unique_ptr<VBitMap> bitmap[kPictures];
  bool ready = false;
};

// One set of pictures serves all dials; it is made on first use.
Pictures& Shared() {
  static Pictures p;
  return p;
}

enum Ring { kNone = 0, kCoarse = 1, kFine = 2, kCentre = 3 };

// Angle difference brought into (-pi, pi].
double Wrap(double d) {
  while (d > kPi) d -= kTwoPi;
  while (d <= -kPi) d += kTwoPi;
  return d;
}

} // namespace

int VDial::Initialize(const std::string& resourcePath) {
  Pictures& p = Shared();
  // Repeated calls succeed without reloading.
  if (p.ready) return 1;
  VRscArchiver archive;
  if (!archive.open(resourcePath)) {
    std::fprintf(stderr, "ERROR: Unable to open resource file (%s)\n", resourcePath.c_str());
    return 0;
  }
  // All pictures load into locals first, so a missing one leaves the shared set untouched and not
  // ready.
  std::unique_ptr<VBitMap> loaded[kPictures];
  for (int i = 0; i < kPictures; ++i) {
    loaded[i] = std::make_unique<VBitMap>();
    if (!archive.getObject(kPictureNames[i], loaded[i].get(), VBitMap::theClass())) {
      std::fprintf(stderr, "ERROR: Unable to find bitmap (%s)\n", kPictureNames[i]);
      return 0;
    }
  }
  for (int i = 0; i < kPictures; ++i) p.bitmap[i] = std::move(loaded[i]);
  p.ready = true;
  return 1;
}

bool VDial::IsInitialized() { return Shared().ready; }

void VDial::Uninitialize() {
  Pictures& p = Shared();
  // Frees the pictures; a later Initialize loads them again.
  for (auto& b : p.bitmap) b.reset();
  p.ready = false;
}

namespace {
// Checked before any toolkit object of the dial is made.
const VFrame& Checked(const VFrame& frame) {
  if (!Shared().ready) {
    std::fprintf(stderr, "ERROR: VDial must be statically initialized\n");
    std::exit(1);
  }
  return frame;
}
VFrame DialFrame(const VFrame& f) {
  VFrame d = f;
  // A frame that is not fractional is forced to 81 by 81, the size of the offscreen bodies and of
  // the geometry centred on (40,40).
  if (!d.fraction) {
    d.w = 81;
    d.h = 81;
  }
  return d;
}
} // namespace

VDial::VDial(const VFrame& frame, VWindow* parent, int style)
    : VControl(DialFrame(Checked(frame)), parent, style) {
  // Each tick of the repeat timer calls timerTick.
  timer_.uponTimeout(this, &VDial::timerTick);
}

// Stopping the timer keeps a pending tick from reaching a dial that is gone.
VDial::~VDial() { timer_.stop(); }

const VClass& VDial::theClass() {
  static const VClass c("VDial", &VControl::theClass());
  return c;
}
const VClass& VDial::iam() const { return theClass(); }

void VDial::setValue(int v) {
  // Clamped to [min_, max_ - 1]: in 0..100, 150 becomes 99. An unchanged value skips the redraw,
  // and the client is not called.
  if (v < min_)
    v = min_;
  else if (v >= max_)
    v = max_ - 1;
  if (v == value_) return;
  value_ = v;
  redraw();
}

void VDial::setFineMode(int on) {
  // Nonzero selects fine mode with both rings; zero leaves the coarse ring alone.
  single_ = on ? 0 : 1;
  redraw();
}

void VDial::setRange(int minimum, int maximum) { setRange(minimum, maximum, coarse_, fineRev_, fineStep_); }

void VDial::setRange(int minimum, int maximum, int coarseStep, int fineRevolution, int fineStep) {
  // The old angle is read before the bounds change, so the dial keeps its position: 25 of 0..100
  // is a quarter turn and becomes 50 of 0..200.
  double theta = coarseAngle();
  min_ = minimum;
  // max_ is kept above min_ and fineRev_ at least 1, so neither the range nor fineRev_ is ever
  // zero.
  max_ = maximum > minimum ? maximum : minimum + 1;
  coarse_ = coarseStep;
  fineRev_ = fineRevolution > 0 ? fineRevolution : 1;
  fineStep_ = fineStep;
  int range = max_ - min_;
  // A value past half a turn has a negative angle and falls to the minimum.
  setValue(min_ + static_cast<int>(std::trunc(std::fmod(theta, kTwoPi) / kTwoPi * range)));
}

double VDial::AngleOfPoint(int x, int y) {
  // Angle of a point around (40,40), 0 straight up and growing clockwise: (80,40) gives pi/2 and
  // (0,40) gives -pi/2.
  int a = 40 - x, b = 40 - y;
  if (b == 0) return a < 0 ? kPi / 2 : -kPi / 2;
  return std::atan2(static_cast<double>(-a), static_cast<double>(b));
}

void VDial::ThumbPosition(int r, double theta, int half, int& x, int& y) {
  // Top-left corner of a thumb picture of half-size half at radius r: r 30, angle 0 and half 8
  // give (32, 2).
  x = static_cast<int>(std::trunc(std::floor(r * std::sin(theta) + 0.5) + 40 - half));
  y = static_cast<int>(std::trunc(40 - std::floor(r * std::cos(theta) + 0.5) - half));
}

double VDial::coarseAngle() const {
  int range = max_ - min_;
  // The value's fraction of the range as part of a turn, with more than half a turn made negative:
  // 75 of 0..100 gives -pi/2.
  double t = static_cast<double>(value_ - min_) / range * kTwoPi;
  return t > kPi ? t - kTwoPi : t;
}

double VDial::fineAngle() const {
  // The fine ring turns once every fineRev_ steps, and exactly half a turn becomes -pi here: 25
  // with fineRev_ 10 is 5 steps in and gives -pi.
  double t = static_cast<double>((value_ - min_) % fineRev_) / fineRev_ * kTwoPi;
  return t >= kPi ? t - kTwoPi : t;
}

int VDial::hitRing(int x, int y) const {
  int a = 40 - x, b = 40 - y;
  int d2 = a * a + b * b;
  // The 13 by 13 centre square is tested before the rings. In single mode the coarse ring spans
  // radius 22 to 38. With two rings the coarse ring spans 28 to 38 and the fine ring 13 to 23, and
  // a point between them hits nothing.
  if (std::abs(a) <= 6 && std::abs(b) <= 6) return kCentre;
  if (single_) return d2 >= 484 && d2 <= 1444 ? kCoarse : kNone;
  if (d2 >= 784 && d2 <= 1444) return kCoarse;
  if (d2 >= 169 && d2 <= 529) return kFine;
  return kNone;
}

int VDial::direction(int ring, int x, int y) const {
  double ringAngle = ring == kFine ? fineAngle() : coarseAngle();
  double d = ringAngle - AngleOfPoint(x, y);
  // +1 when the point lies clockwise of the ring's thumb, so the value grows: a thumb at 0 and a
  // point at pi/2 give d = -pi/2 and +1.
  return (d > kPi || (d > -kPi && d <= 0)) ? 1 : -1;
}

bool VDial::onThumb(int ring, int x, int y) const {
  // Half-width of the thumb in radians, by mode and ring; the wrapped difference lets a thumb near
  // the bottom be hit from either side.
  double w = single_ ? 0.26666668 : ring == kFine ? 0.2777778 : 0.15151516;
  double ringAngle = ring == kFine ? fineAngle() : coarseAngle();
  return std::fabs(Wrap(AngleOfPoint(x, y) - ringAngle)) < w;
}

void VDial::step(int direction, int ring) {
  int s = (ring == kFine ? fineStep_ : coarse_) * direction;
  moveBy(s);
}

void VDial::moveBy(int delta) {
  int range = max_ - min_;
  // Steps with wrap-around in long long: 95 of 0..100 plus 10 gives 5, and 2 minus 250 gives -148
  // % 100 = -48, then 52.
  long long v = (static_cast<long long>(value_) + range + delta - min_) % range;
  if (v < 0) v += range;
  setValue(min_ + static_cast<int>(v));
}

void VDial::mouseDn(int x, int y) {
  int ring = hitRing(x, y);
  if (ring == kCentre) {
    // Passing single_ flips the mode: 1 turns fine mode on, and 0 turns it off.
    setFineMode(single_);
    return;
  }
  if (ring == kNone) return;
  lastRing_ = ring;
  pressedCoarse_ = ring == kCoarse;
  // A press on the thumb starts a drag; anywhere else on the ring it steps once now and repeats
  // after 300 ms.
  if (onThumb(ring, x, y)) {
    dragging_ = 1;
    VNotifier::instance().captureMouse(this);
    return;
  }
  dir_ = direction(ring, x, y);
  repeating_ = 1;
  timer_.start(300);
  step(dir_, ring);
}

void VDial::mouseDbl(int x, int y) { mouseDn(x, y); }

void VDial::mouseMv(int x, int y, int buttonDown) {
  if (!dragging_ && !repeating_) return; // a plain hover never calls the client
  // A move with the button up ends the drag or repeat as a release would.
  if (!buttonDown) {
    mouseUp(x, y);
    return;
  }
  double pa = AngleOfPoint(x, y);
  if (lastRing_ == kFine) {
    // Fraction of a turn from the fine thumb to the pointer, brought into [-0.5, 0.5]: a quarter
    // turn with fineRev_ 10 moves by 2.
    double u = (pa - fineAngle()) / kTwoPi;
    if (u > 0.5)
      u -= 1;
    else if (u < -0.5)
      u += 1;
    moveBy(static_cast<int>(std::trunc(fineRev_ * u)));
  } else {
    int range = max_ - min_;
    // A coarse drag turns the angle difference into values, and moveBy wraps the result into the
    // range.
    moveBy(static_cast<int>(std::trunc(range * (pa - coarseAngle()) / kTwoPi)));
  }
}

void VDial::mouseUp(int, int) {
  // Only a press that started a drag or a repeat reaches callClient.
  if (repeating_) {
    repeating_ = 0;
    timer_.stop();
  } else if (dragging_) {
    dragging_ = 0;
    VNotifier::instance().releaseMouse();
  } else {
    return;
  }
  callClient();
}

void VDial::timerTick(VTimer*) {
  if (!repeating_) {
    timer_.stop();
    return;
  }
  // While the button stays down, steps repeat every 50 ms; once it is up, the repeat ends and the
  // client is told.
  if (VNotifier::instance().mouseButtonDown()) {
    step(dir_, lastRing_);
    timer_.start(50);
    return;
  }
  repeating_ = 0;
  timer_.stop();
  callClient();
}

void VDial::callClient() {
  if (client_) {
    // The client and value are copied first, so this call keeps the value of this moment even if
    // the callback changes the dial.
    auto c = client_;
    int v = value_;
    VGuard("dial client", [&] { c(v); });
  }
}

void VDial::paint() {
  ++paints_;
  Pictures& p = Shared();
  // The two bodies, coarse at 0 and fine at 1, are built on first paint and again whenever
  // background() changes. Each is the background with the highlight and shadow drawn on top.
  if (!built_ || builtWith_ != background()) {
    for (int m = 0; m < 2; ++m) {
      bodies_[m] = std::make_unique<VOffscreen>(81, 81);
      VPort port(*bodies_[m]);
      port.fillRect(VRegion(0, 0, 81, 81), background());
      port.drawBitmap(*p.bitmap[m == 0 ? kCoarseBodyHighlight : kFineBodyHighlight], 0, 0);
      port.drawBitmap(*p.bitmap[m == 0 ? kCoarseBodyShadow : kFineBodyShadow], 0, 0);
    }
    builtWith_ = background();
    built_ = true;
  }
  VPort port(this);
  int x, y;
  // Single mode draws one coarse thumb at radius 30. Two-ring mode draws the fine thumb at 18 and
  // the coarse thumb at 33, both with the fine-thumb pictures.
  if (single_) {
    port.drawImage(*bodies_[0], 0, 0);
    ThumbPosition(30, coarseAngle(), 8, x, y);
    port.drawBitmap(*p.bitmap[kCoarseThumbShadow], x, y);
    port.drawBitmap(*p.bitmap[kCoarseThumbHighlight], x, y);
  } else {
    port.drawImage(*bodies_[1], 0, 0);
    ThumbPosition(18, fineAngle(), 5, x, y);
    port.drawBitmap(*p.bitmap[kFineThumbShadow], x, y);
    port.drawBitmap(*p.bitmap[kFineThumbHighlight], x, y);
    ThumbPosition(33, coarseAngle(), 5, x, y);
    port.drawBitmap(*p.bitmap[kFineThumbShadow], x, y);
    port.drawBitmap(*p.bitmap[kFineThumbHighlight], x, y);
  }
}
