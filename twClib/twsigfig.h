// Significant-figure formatting and nice axis intervals.
//
// twSigFig prints a number with a chosen number of significant figures,
// switching to exponent notation for large and small magnitudes. MakeNice
// rounds a value to 1, 2, 2.5, 5 or 10 times a power of ten, and
// twNiceIntervals picks the bounds and step of evenly spaced labels.
#ifndef TWCLIB_TWSIGFIG_H
#define TWCLIB_TWSIGFIG_H

class twSigFig {
public:
  twSigFig();
  ~twSigFig();
  twSigFig(const twSigFig&) = delete;
  twSigFig& operator=(const twSigFig&) = delete;

  // The figure count comes from configuration and the link; it is clamped to
  // 1..12, the range the options dialog offers.
  void SetNumFigures(int n);
  int GetNumFigures() const { return numFigures_; }
  void SetValue(double value) { value_ = value; }
  // A blank in front of positive numbers (printf's space flag).
  void SetSignSpace(int on = 1) { signSpace_ = on; }

  // Converts the value; the text stays valid until the next conversion or the
  // destructor. NaN and infinities print in exponent form ("NAN", "INF").
  operator const char*();

  // 10 to the power n by n multiplications (1.0 for n <= 0).
  static double BigPower(int n);
  // 10 to the power -n by n divisions (1.0 for n <= 0).
  static double SmallPower(int n);

  static constexpr int kMinFigures = 1;
  static constexpr int kMaxFigures = 12;

private:
  int numFigures_ = 4;
  double value_ = 0.0;
  int signSpace_ = 0;
  // Room for n + 60 characters at the largest n.
  char text_[kMaxFigures + 60] = {};
};

// The nice number near value: 1, 2, 2.5, 5 or 10 times a power of ten, with the
// value's sign. The search starts at 10^exponent. 0 and non-finite values are
// returned unchanged.
double MakeNice(double value, int exponent);

// Bounds and step for about count intervals over the range between a and b
// (either order). outer not 0 asks for bounds enclosing the range, 0 for bounds
// inside it. A count of 0 or less means one interval over the whole range.
// A non-finite input gives step 0 and the inputs as bounds.
void twNiceIntervals(double a, double b, double* high, double* low, double* step, int count, int outer);

#endif
