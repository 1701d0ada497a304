// The arithmetic of the slicer dialog and the control panel, apart from
// their widgets: scroll values to plane positions, cell counts, dial values
// to angles and back, and the translation sliders' scaling.
#ifndef RIRI3Z_PANELS_PANELMATH_H
#define RIRI3Z_PANELS_PANELMATH_H

#include <cstdint>
#include <string>

// ---- Slicer ----
// The plane position of a slicer scroll value 0..10000: value / 10 - 500 in
// whole numbers (+500 is the low end of the axis).
int32_t SlicerPosition(int scrollValue);
// The scroll value that shows a plane position.
int SlicerScrollValue(double position);
// Cell counts of the oblique plane: the integer read from the first 20
// characters, held to 2..1000 (vuvuDOD divides by count - 1 and allocates
// count x count points).
constexpr int32_t kMinSliceCells = 2;
constexpr int32_t kMaxSliceCells = 1000;
int32_t ReadSliceCells(const std::string& text);

// ---- Control panel ----
// The absolute angle in whole degrees MSG_ROTATE carries for a rotation dial
// value (hundredths of a degree): (360 - value / 100) mod 360.
int32_t RotateAngle(int dialValue);
// The dial value that shows a rotation reported by vuvuDOD (degrees), within
// 0..35999. false for a value that is not finite: the dial stays.
bool DialValueForRotation(double rotation, int* dialValue);

// The scaling of a translation slider: positions lo..hi stand for values
// position x scale + offset.
struct TransScale {
  double offset = 0;
  double scale = 1;
  int lo = 0;
  int hi = 0;
  int line = 0;
  int page = 0;
};
TransScale MakeTransScale(double max, double min);
int TransPosition(const TransScale& s, double value);
int32_t TransValue(const TransScale& s, int position);

// The month texts of the date box, 1..12; "" outside.
const char* MonthName(int month);
// The date and time texts of the panel for a time (seconds since 1970) in a
// zone offset (seconds) and name: "%s %d, %d" and "%2.2d:%2.2d:%2.2d %s".
void FormatPanelTime(double seconds, int zoneOffset, const std::string& zoneName, std::string& date,
                     std::string& time);

#endif
