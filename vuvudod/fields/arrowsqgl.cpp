/*
 * Forwards each SymbolSink call one to one to the matching QGL call, and keeps an arrow style per
 * vector name built from option-record words.
 */
#include "vuvudod/fields/arrowsqgl.h"

#include "vuvudod/draw/qgl.h"

void QGLSymbolSink::Color(int index) { QGLSetColor(index); }
void QGLSymbolSink::Line(const float a[3], const float b[3]) { QGLLine(a[0], a[1], a[2], b[0], b[1], b[2]); }
void QGLSymbolSink::Polyline(int n, const float* points) {
  // points holds n packed x, y, z triples.
  QGLPolyline(reinterpret_cast<const float(*)[3]>(points), n);
}
void QGLSymbolSink::Polygon(int n, const float* points) {
  QGLPolygon(n, reinterpret_cast<const float(*)[3]>(points));
}
void QGLSymbolSink::Point(const float p[3]) { QGLPoint(p[0], p[1], p[2]); }
void QGLSymbolSink::PushName(int name) { QGLPushName(name); }
void QGLSymbolSink::PopName() { QGLPopName(); }

ArrowStyle_c ArrowStyleTable::Get(const std::string& vector) const {
  // An unknown name returns the default style without storing it.
  auto it = styles_.find(vector);
  return it != styles_.end() ? it->second : DefaultArrowStyle();
}

// Each word is split low byte first into the 52 bytes, e.g. 0x04030201 gives 01 02 03 04; any
// earlier style of that vector is replaced.
void ArrowStyleTable::SetFromWords(const std::string& vector, const uint32_t* words) {
  uint8_t bytes[kArrowStyleBytes];
  for (int w = 0; w < kArrowStyleBytes / 4; ++w)
    for (int k = 0; k < 4; ++k) bytes[4 * w + k] = static_cast<uint8_t>(words[w] >> (8 * k));
  styles_[vector] = ReadArrowStyle(bytes);
}
