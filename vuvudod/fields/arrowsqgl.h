// What the two arrows operators (of slices and of sets of points) share over
// the arrows core: the sink that hands the symbols to the drawing layer, and
// the styles kept per vector name.
#ifndef VUVUDOD_FIELDS_ARROWSQGL_H
#define VUVUDOD_FIELDS_ARROWSQGL_H

#include "vuvudod/fields/arrows.h"

#include <cstdint>
#include <map>
#include <string>

// The symbols go straight to the drawing layer.
class QGLSymbolSink : public SymbolSink {
public:
  void Color(int index) override;
  void Line(const float a[3], const float b[3]) override;
  void Polyline(int n, const float* points) override;
  void Polygon(int n, const float* points) override;
  void Point(const float p[3]) override;
  void PushName(int name) override;
  void PopName() override;
};

// One style per vector name; a vector without one has the default style.
class ArrowStyleTable {
public:
  ArrowStyle_c Get(const std::string& vector) const;
  // The style of an option record's words (little-endian, as sent).
  void SetFromWords(const std::string& vector, const uint32_t* words);

private:
  std::map<std::string, ArrowStyle_c> styles_;
};

#endif
