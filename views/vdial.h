// The rotary control: an 81 x 81 knob whose value runs from the minimum up
// to the maximum - 1 (0..35999 hundredths of a degree by default), with one
// ring (coarse) or two rings (coarse outside, fine inside).
//
// A press on a thumb drags it; a press elsewhere on a ring steps the value
// towards the pointer at once, after 300 ms and then every 50 ms while the
// button is held; a press in the centre flips the mode. The client is called
// when a drag or a repeat ends, never for a plain pointer move. The eight
// pictures come from the resource file through Initialize, once per run.
#ifndef VIEWS_VDIAL_H
#define VIEWS_VDIAL_H

#include <functional>
#include <memory>
#include <string>

#include "views/vnotifier.h"
#include "views/vwindow.h"

class VBitMap;
class VOffscreen;

class VDial : public VControl {
public:
  // 1 when all eight bitmaps were read; 0 after an "ERROR: " line on stderr.
  static int Initialize(const std::string& resourcePath);
  static bool IsInitialized();
  // Forgets the bitmaps (tests).
  static void Uninitialize();

  // A dial of 81 x 81 at the frame's position; ends the process when
  // Initialize has not succeeded.
  VDial(const VFrame& frame, VWindow* parent, int style = 0);
  ~VDial() override;
  const VClass& iam() const override;
  static const VClass& theClass();

  void setValue(int v);
  int value() const { return value_; }
  template <class T, class M> void uponChange(T* client, M method) {
    client_ = vbind::Bind<int>(client, method);
  }
  void uponChange(std::function<void(int)> f) { client_ = std::move(f); }
  void setFineMode(int on);
  int fineMode() const { return !single_; }
  void setRange(int minimum, int maximum);
  void setRange(int minimum, int maximum, int coarseStep, int fineRevolution, int fineStep);
  int minimum() const { return min_; }
  int maximum() const { return max_; }
  void setCoarseStep(int s) { coarse_ = s; }
  void setFineRevolution(int s) { fineRev_ = s; }
  void setFineStep(int s) { fineStep_ = s; }
  int coarseStep() const { return coarse_; }
  int fineRevolution() const { return fineRev_; }
  int fineStep() const { return fineStep_; }
  // The panels' "active" mark; the press does not depend on it.
  void setActive(int a) { active_ = a; }
  int active() const { return active_; }
  // Times the dial was drawn (tests: no redraw for an equal value).
  int paintCount() const { return paints_; }

  void mouseDn(int x, int y) override;
  void mouseMv(int x, int y, int buttonDown) override;
  void mouseUp(int x, int y) override;
  void mouseDbl(int x, int y) override;
  void paint() override;
  int erased() override { return 1; }
  void getMinSize(int& w, int& h) const override {
    w = 81;
    h = 81;
  }

  // The geometry, for tests and for subclasses.
  static double AngleOfPoint(int x, int y);
  static void ThumbPosition(int r, double theta, int half, int& x, int& y);
  double coarseAngle() const;
  double fineAngle() const;
  // Which ring a press at (x, y) hits: 0 none, 1 coarse, 2 fine, 3 centre.
  int hitRing(int x, int y) const;
  // +1 or -1: the way to step from the ring's thumb towards the point.
  int direction(int ring, int x, int y) const;
  bool onThumb(int ring, int x, int y) const;
  void step(int direction, int ring);

private:
  void timerTick(VTimer*);
  void callClient();
  void moveBy(int delta);

  int min_ = 0, max_ = 36000;
  int coarse_ = 1800, fineRev_ = 1800, fineStep_ = 90;
  int single_ = 1;
  std::function<void(int)> client_;
  std::unique_ptr<VOffscreen> bodies_[2];
  VColor builtWith_;
  bool built_ = false;
  VTimer timer_;
  int value_ = 0;
  int pressedCoarse_ = 1, dragging_ = 0, repeating_ = 0, dir_ = 1;
  int lastRing_ = 1;
  int active_ = 0;
  int paints_ = 0;
};

#endif
