/*
 * Keeps process-wide lists of registered primitives, their bitmap sets and reference lines, and
 * draws them through QGL. RegisterPrimitive creates a bitmap from a fixed-size record and pairs it
 * with a new bitmap set. Marks and lines arrive in data coordinates and pass through the installed
 * converter before they are stored or compared. Points compare by exact float equality, except in
 * TogglePosition, which uses a tolerance derived from scale distances and the view's z. The hooks
 * are installed separately, and the test reset clears every list.
 */
#include "vuvudod/draw/graphicprimitive.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/palette.h"
#include "twClib/twbyteorder.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/qglscopes.h"

namespace {

constexpr int kOutlineFirstColour = 50;
constexpr int kOutlineSecondColour = 122;
constexpr int kMarkColourEntry = 14; // index 191

struct GraphicPrimitive {
  int bitmapId = -1;
  BitmapSet* set = nullptr;
};

// Searched in registration order; the first entry with a matching id wins.
std::vector<GraphicPrimitive> primitives;
// Owns every set; the pointers handed out stay valid until the test reset clears the list.
std::vector<std::unique_ptr<BitmapSet>> bitmapSets;
std::vector<PrimitiveLine> lines;

void Identity(const float in[3], float out[3]) { std::memcpy(out, in, 3 * sizeof(float)); }
float NoViewZ() { return 0.0f; }

PrimitiveConvert convert = &Identity;
PrimitiveViewZ viewZ = &NoViewZ;
PrimitiveAnnounce announce = nullptr;
// Computed on the first toggle; both zero means they have not been computed yet.
float toleranceS1 = 0.0f, toleranceS2 = 0.0f;

bool Same(const float a[3], const float b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

GraphicPrimitive& FindPrimitive(int id, int line) {
  for (GraphicPrimitive& p : primitives) {
    if (p.bitmapId == id) return p;
  }
  // Thrown for an id that no registration returned.
  throw PrimitiveIdError_c("grphc_prmtvs", line, id);
}

} // namespace

GlobalOutline_c& GlobalOutline() {
  static GlobalOutline_c outline;
  return outline;
}

void DrawOutline() {
  // Lives for the whole function, so both polylines are drawn within its scope.
  QGLStateSave_c noScaling;
  const GlobalOutline_c& o = GlobalOutline();
  QGLSetColor(kOutlineFirstColour);
  QGLPolyline(o.first, o.firstCount);
  QGLSetColor(kOutlineSecondColour);
  QGLPolyline(o.second, o.secondCount);
}

twSigFig& GlobalSigFig() {
  static twSigFig sigFig;
  return sigFig;
}

PrimitiveIdError_c::PrimitiveIdError_c(const char* file, int line, int id)
    : AppMsgError_c(file, line, 10, 51) {
  SetMsg(MsgStr(AppCatalogue(), 51, id));
}

BitmapSet::BitmapSet(int bitmapId) : bitmapId_(bitmapId) {}

// A position whose coordinates exactly equal those of an existing mark is not added twice.
void BitmapSet::AddPosition(const float p[3]) {
  for (const BitmapMark_c& m : marks_) {
    const float q[3] = {m.x, m.y, m.z};
    if (Same(p, q)) return;
  }
  marks_.push_back({p[0], p[1], p[2], bitmapId_});
}

// Removes every exactly equal mark, or none.
void BitmapSet::RemovePosition(const float p[3]) {
  marks_.erase(std::remove_if(marks_.begin(), marks_.end(),
                              [&](const BitmapMark_c& m) {
                                const float q[3] = {m.x, m.y, m.z};
                                return Same(p, q);
                              }),
               marks_.end());
}

// Removes the first mark within the tolerance on all three axes (a box, not a sphere), or adds the
// point when no mark is that close. The tolerance is 100 divided by the spread of the two scale
// distances, times the distance from the first one to the view's z, plus 0.0001.
void BitmapSet::TogglePosition(const float p[3]) {
  if (toleranceS1 == 0.0f && toleranceS2 == 0.0f) {
    toleranceS1 = QGLScaleDistance(5000.0f);
    toleranceS2 = QGLScaleDistance(-5000.0f);
  }
  float factor = 100.0f / (toleranceS1 - toleranceS2);
  float tolerance = (toleranceS1 - viewZ()) * factor + 0.0001f;
  for (auto it = marks_.begin(); it != marks_.end(); ++it) {
    if (std::fabs(it->x - p[0]) < tolerance && std::fabs(it->y - p[1]) < tolerance &&
        std::fabs(it->z - p[2]) < tolerance) {
      marks_.erase(it);
      return;
    }
  }
  marks_.push_back({p[0], p[1], p[2], bitmapId_});
}

void BitmapSet::Draw() const {
  for (const BitmapMark_c& m : marks_) {
    // Marks take the colour at entry 14 of the index table, looked up again for each mark.
    QGLSetColor(ColorIndexTable()[kMarkColourEntry]);
    QGLDrawBitmap(m.bitmapId, m.x, m.y, m.z);
  }
}

const std::vector<std::unique_ptr<BitmapSet>>& BitmapSets() { return bitmapSets; }

BitmapSet* NewBitmapSet(int bitmapId) {
  bitmapSets.push_back(std::make_unique<BitmapSet>(bitmapId));
  return bitmapSets.back().get();
}

// Record layout: bytes 0 to 64 hold a name, terminated here even if the record has no NUL; bitmap
// bytes start at 65; four little-endian 32-bit values sit at 194, 198, 202 and 206, and all are
// passed to QGLCreateBitmap. The announce hook, if installed, gets the name and the new id.
void RegisterPrimitive(const std::uint8_t record[kPrimitiveRecordSize]) {
  char name[66];
  std::memcpy(name, record, 65);
  name[65] = '\0';
  GraphicPrimitive p;
  p.bitmapId = QGLCreateBitmap(record + 65, tw::GetLEI32(record + 194), tw::GetLEI32(record + 198),
                               tw::GetLEI32(record + 202), tw::GetLEI32(record + 206));
  p.set = NewBitmapSet(p.bitmapId);
  primitives.push_back(p);
  if (announce) announce(name, p.bitmapId);
}

void AddPrimitiveMark(const float point[3], int id) {
  // The id is checked before conversion, so an unknown id throws PrimitiveIdError_c and leaves
  // every set unchanged.
  GraphicPrimitive& p = FindPrimitive(id, 264);
  float n[3];
  convert(point, n);
  p.set->AddPosition(n);
}

void RemovePrimitiveMark(const float point[3], int id) {
  GraphicPrimitive& p = FindPrimitive(id, 279);
  float n[3];
  convert(point, n);
  p.set->RemovePosition(n);
}

// Lines compare by their converted endpoints in order, so a line and its reverse are separate
// entries.
void AddPrimitiveLine(const float from[3], const float to[3]) {
  PrimitiveLine l;
  convert(from, l.from);
  convert(to, l.to);
  for (const PrimitiveLine& e : lines) {
    if (Same(e.from, l.from) && Same(e.to, l.to)) return;
  }
  lines.push_back(l);
}

void RemovePrimitiveLine(const float from[3], const float to[3]) {
  PrimitiveLine l;
  convert(from, l.from);
  convert(to, l.to);
  auto it = std::find_if(lines.begin(), lines.end(),
                         [&](const PrimitiveLine& e) { return Same(e.from, l.from) && Same(e.to, l.to); });
  // Adding never stores duplicates, so removing the first match removes the line.
  if (it != lines.end()) lines.erase(it);
}

void DrawPrimitives() {
  // Draws only the sets paired with a registered primitive; DrawBitmapSets draws every set.
  for (const GraphicPrimitive& p : primitives) p.set->Draw();
  for (const PrimitiveLine& l : lines) {
    // Lines use entry 0 of the colour index table.
    QGLSetColor(ColorIndexTable()[0]);
    QGLLine(l.from[0], l.from[1], l.from[2], l.to[0], l.to[1], l.to[2]);
  }
}

void DrawBitmapSets() {
  for (const auto& s : bitmapSets) s->Draw();
}

const std::vector<PrimitiveLine>& PrimitiveLines() { return lines; }

// A null hook restores the default: identity conversion, zero view z, or no announcement.
void PrimitiveSetConverter(PrimitiveConvert c) { convert = c ? c : &Identity; }
void PrimitiveSetViewZ(PrimitiveViewZ v) { viewZ = v ? v : &NoViewZ; }
void PrimitiveSetAnnounce(PrimitiveAnnounce a) { announce = a; }

// Destroys the sets, so pointers from NewBitmapSet no longer refer to live sets; the tolerances
// are zeroed so the next toggle recomputes them.
void PrimitiveResetForTest() {
  primitives.clear();
  bitmapSets.clear();
  lines.clear();
  toleranceS1 = toleranceS2 = 0.0f;
  GlobalOutline() = GlobalOutline_c();
}
