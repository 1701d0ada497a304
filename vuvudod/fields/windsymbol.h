// Symbols drawn per data point by the arrows operator: arrow heads, the
// missing-value marker and meteorological wind symbols (a staff with
// pennants, full barbs and half barbs), and the axis table that lays wind
// symbols into the plane of a slice or onto the ground of a point set.
//
// The symbols go to a SymbolSink, which the operator connects to the
// drawing layer (and a test to a recorder), so the geometry is free of any
// scene class.
#ifndef VUVUDOD_FIELDS_WINDSYMBOL_H
#define VUVUDOD_FIELDS_WINDSYMBOL_H

class SymbolSink {
public:
  virtual ~SymbolSink() = default;
  virtual void Color(int index) = 0;
  virtual void Line(const float a[3], const float b[3]) = 0;
  // An open line strip of n points (3 floats each).
  virtual void Polyline(int n, const float* points) = 0;
  // A filled polygon of n points.
  virtual void Polygon(int n, const float* points) = 0;
  virtual void Point(const float p[3]) = 0;
  virtual void PushName(int name) = 0;
  virtual void PopName() = 0;
};

// Palette index of the missing-value marker.
constexpr int kMissingMarkerColor = 190;

// The arrow head at tip t of a shaft from p: two heads in the two axis
// planes containing the shaft's dominant axis; filled (with the tail) when
// picking, so the whole arrow can be hit.
void DrawArrowHead(const float p[3], const float t[3], bool pick, SymbolSink& sink);

// The four body diagonals of the cube of half side r around c, in colour 190.
void DrawMissingMarker(const float c[3], float r, SymbolSink& sink);

// A wind symbol at base p0 for the vector v (data units: the speed
// thresholds 47.5 / 7.5 / 2.5 / 1 / 999 apply as they come), barbs turned
// about the normal n, staff length 0.75 L. Speeds of 999 and above are
// missing (the marker of size m when shown), below 1 calm (a point).
void DrawWindSymbol(const float p0[3], const float n[3], const float v[3], float L, bool showMissing, float m,
                    bool pick, SymbolSink& sink);

// The wind-plane normal and component factors for wind symbols: normal
// components start at 1 for a switched-off component and 0 for one that is
// on. On a slice across axis a the component across the slice is dropped and
// the barbs lie in the slice; on a point set they lie on the ground.
void AdjustSliceWindAxes(int sliceAxis, float normal[3], float factor[3]);
void AdjustPointsWindAxes(float normal[3], float factor[3]);

#endif
