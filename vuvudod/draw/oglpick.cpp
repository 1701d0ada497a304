/*
 * Selection-mode picking and XOR feedback loops for the QGL table. BeginPick puts GL into select
 * mode with a pick-matrix projection around a pixel region. Callers then set names and draw, and
 * EndPick restores the projection and returns the hit count. PickRefine narrows a pick on quads by
 * repeating three steps while the mean size keeps shrinking and stays above a limit: split each
 * quad into a 10 x 10 grid, pick the grid, and bound the hit cells of each quad with a smaller
 * quad. RubberBand and DragRectangle draw XOR rectangles that follow events or the pointer until
 * the end event is taken.
 */
#include "vuvudod/draw/oglpick.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "vuvudod/draw/ogldriver.h"
#include "vuvudod/draw/oglwindow.h"
#include "vuvudod/draw/qgl.h"

namespace {

constexpr int kSubdivisions = 10;
// A record with two names takes 5 words, so this holds 240 of them.
constexpr int kRefineBufferWords = 1200;

// glSelectBuffer must come before GL_SELECT. The pushed name gives glLoadName a name to replace.
// The model-view stays as loaded, and the matrix mode is left at model-view.
void BeginPick(int x, int y, int w, int h, int bufferSize, unsigned buffer[]) {
  glSelectBuffer(bufferSize, buffer);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(static_cast<GLuint>(-1));
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluPickMatrix(x, y, w, h, vp);
  OGLPerspective(vp[2], vp[3]);
  glMatrixMode(GL_MODELVIEW);
}

// A negative count means the select buffer overflowed.
int EndPick() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glFlush();
  return glRenderMode(GL_RENDER);
}

void PushName(int name) { glPushName(static_cast<GLuint>(name)); }
void PopName() { glPopName(); }
void LoadName(int name) { glLoadName(static_cast<GLuint>(name)); }
void Nothing() {}

// Each quad set loads name i and each cell pushes j. A record is its name count, two depths, then
// the names, so i is at p + 3 and j at p + 4. Only records with exactly two names count. The
// absolute value is taken because an overflow gives a negative count.
int PickQuads(int x, int y, int w, int h, int bufferSize, unsigned buffer[], int count, PickSet_c* sets,
              int* hits) {
  BeginPick(x, y, w, h, bufferSize, buffer);
  for (int i = 0; i < count; ++i) {
    glLoadName(static_cast<GLuint>(i));
    for (int j = 0; j < sets[i].cellCount; ++j) {
      glPushName(static_cast<GLuint>(j));
      glBegin(GL_QUADS);
      for (const auto& v : sets[i].cells[j].v) glVertex3f(v[0], v[1], v[2]);
      glEnd();
      glPopName();
    }
  }
  *hits = EndPick();
  long p = 0;
  for (int r = 0; r < std::abs(*hits); ++r) {
    if (p >= bufferSize) break;
    unsigned names = buffer[p];
    if (names == 2) {
      if (p + 4 >= bufferSize) break;
      unsigned i = buffer[p + 3], j = buffer[p + 4];
      if (i < static_cast<unsigned>(count) && j < static_cast<unsigned>(sets[i].cellCount)) {
        ++sets[i].hits;
        ++sets[i].cells[j].hits;
      }
    }
    p += static_cast<long>(names) + 3;
  }
  return 0;
}

// The picture position an interactive loop uses next: a queued type-6
// event's position, or the pointer. Other queued events are taken and
// dropped; the end event ends the loop. Returns false when the end event
// was taken (its position in *x, *y).
bool NextPosition(int endType, int* x, int* y, bool* fromEvent) {
  *fromEvent = false;
  if (QGLEventPending()) {
    int out[3] = {0, 0, 0};
    int type = QGLNextEvent(out);
    if (type == endType) {
      *x = out[0];
      *y = out[1];
      return false;
    }
    if (type == 6) {
      // A type-6 event is one position; the loop goes back to the pointer
      // afterwards.
      *x = out[0];
      *y = out[1];
      *fromEvent = true;
    } else {
      *fromEvent = true;
      *x = -1;
      *y = -1; // dropped: no position
    }
    // Every taken event returns true with fromEvent set. Callers skip the (-1, -1) ones.
    return true;
  }
  // No event: the pointer is read, and fromEvent stays false.
  QGLQueryPointer(x, y);
  return true;
}

// The rectangle is anchored at (x0, y0). Each move erases the old outline by drawing it again and
// draws the new one. The final call erases the last outline drawn. The result is the end event's
// position.
void RubberBand(int endType, int x0, int y0, int* x, int* y) {
  *x = x0;
  *y = y0;
  int lx = x0, ly = y0;
  QGLXorRectangle2D(x0, y0, x0, y0);
  for (;;) {
    int px, py;
    bool fromEvent;
    if (!NextPosition(endType, &px, &py, &fromEvent)) {
      *x = px;
      *y = py;
      break;
    }
    if (fromEvent && px == -1 && py == -1) continue;
    if (px == lx && py == ly) {
      // Sleeps only while polling an unmoved pointer. An unchanged event position is skipped at
      // once, so the queue keeps draining.
      if (!fromEvent) std::this_thread::sleep_for(std::chrono::milliseconds(kPickIdleSleepMs));
      continue;
    }
    QGLXorRectangle2D(x0, y0, lx, ly);
    QGLXorRectangle2D(x0, y0, px, py);
    lx = px;
    ly = py;
  }
  QGLXorRectangle2D(x0, y0, lx, ly);
}

// Moves the rectangle by the pointer's offset from (x0, y0). x2 and y2 are taken by value, so only
// the first corner is given back moved.
void DragRectangle(int endType, int x0, int y0, int* x1, int* y1, int x2, int y2) {
  int lx = x0, ly = y0;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int outType = 0;
  OGLWindowEvent_c ignored;
  QGLCheckMaskEvent(endType, &outType, &ignored);
  QGLXorRectangle2D(*x1, *y1, x2, y2);
  for (;;) {
    int px, py;
    bool fromEvent;
    if (!NextPosition(endType, &px, &py, &fromEvent)) break;
    if (fromEvent && px == -1 && py == -1) continue;
    if (px == lx && py == ly) {
      if (!fromEvent) std::this_thread::sleep_for(std::chrono::milliseconds(kPickIdleSleepMs));
      continue;
    }
    int dx = lx - x0, dy = ly - y0;
    QGLXorRectangle2D(*x1 + dx, *y1 + dy, x2 + dx, y2 + dy);
    dx = px - x0;
    dy = py - y0;
    QGLXorRectangle2D(*x1 + dx, *y1 + dy, x2 + dx, y2 + dy);
    lx = px;
    ly = py;
  }
  // The offset comes from the last position drawn, not the end event's position. Start (10, 10)
  // and last (15, 12) move *x1 by 5 and *y1 by 2.
  int dx = lx - x0, dy = ly - y0;
  QGLXorRectangle2D(*x1 + dx, *y1 + dy, x2 + dx, y2 + dy);
  *x1 += dx;
  *y1 += dy;
}

// p1 is the grid origin; p2 - p1 and p0 - p1 are split into 10 steps. (c, r) = (10, 0) gives p2,
// and (0, 10) gives p0.
void Corner(const Quad& q, float c, float r, float out[3]) {
  for (int k = 0; k < 3; ++k) {
    float d = (q.p2[k] - q.p1[k]) / kSubdivisions;
    float e = (q.p0[k] - q.p1[k]) / kSubdivisions;
    out[k] = q.p1[k] + c * d + r * e;
  }
}

} // namespace

// Cell j is row j / 10, column j % 10. The sets point into storage, so storage must outlive them
// and must not be reassigned while they are used.
std::vector<PickSet_c> PickSubdivide(const Quad* quads, int count, std::vector<PickCell_c>* storage) {
  const int cells = kSubdivisions * kSubdivisions;
  storage->assign(static_cast<std::size_t>(count) * cells, PickCell_c());
  std::vector<PickSet_c> sets(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    PickSet_c& s = sets[i];
    s.cellCount = cells;
    s.rows = kSubdivisions;
    s.columns = kSubdivisions;
    s.cells = storage->data() + static_cast<std::size_t>(i) * cells;
    for (int r = 0; r < kSubdivisions; ++r) {
      for (int c = 0; c < kSubdivisions; ++c) {
        PickCell_c& cell = s.cells[kSubdivisions * r + c];
        Corner(quads[i], static_cast<float>(c), static_cast<float>(r), cell.v[0]);
        Corner(quads[i], static_cast<float>(c), static_cast<float>(r + 1), cell.v[1]);
        Corner(quads[i], static_cast<float>(c + 1), static_cast<float>(r + 1), cell.v[2]);
        Corner(quads[i], static_cast<float>(c + 1), static_cast<float>(r), cell.v[3]);
      }
    }
  }
  return sets;
}

// The mean over quads and axes of |p2 - p0|, or 0 for no quads. p0 = (0, 0, 0) and p2 = (3, 6, 0)
// give 9 / 3 = 3.
float QuadMeanSize(const Quad* quads, int count) {
  if (count <= 0) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 3; ++k) sum += std::fabs(quads[i].p2[k] - quads[i].p0[k]);
  }
  return sum / (3.0f * static_cast<float>(count));
}

// Returns false when no cell was hit. A single hit cell at row 2, column 3 gives p0 at grid (3,
// 2), p1 at (3, 3) and p2 at (4, 3).
bool PickRegionQuad(const PickSet_c& set, Quad* out) {
  int minR = set.rows, maxR = -1, minC = set.columns, maxC = -1;
  for (int j = 0; j < set.cellCount; ++j) {
    if (!set.cells[j].hits) continue;
    int r = j / set.columns, c = j % set.columns;
    minR = std::min(minR, r);
    maxR = std::max(maxR, r);
    minC = std::min(minC, c);
    maxC = std::max(maxC, c);
  }
  if (maxR < 0) return false;
  // The corners as the region has always been made (a band from the first
  // cell's corner 0 to the last cell's corners 1 and 2).
  const PickCell_c& first = set.cells[set.columns * minR + minC];
  const PickCell_c& last = set.cells[set.columns * maxR + maxC];
  for (int k = 0; k < 3; ++k) {
    out->p0[k] = first.v[0][k];
    out->p1[k] = last.v[1][k];
    out->p2[k] = last.v[2][k];
  }
  return true;
}

// Sets without hits are dropped, so a region's index need not match its set's index.
std::vector<Quad> PickHitRegions(const PickSet_c* sets, int count) {
  std::vector<Quad> regions;
  for (int i = 0; i < count; ++i) {
    Quad q;
    if (PickRegionQuad(sets[i], &q)) regions.push_back(q);
  }
  return regions;
}

// Picks one pixel. Recurses only while the mean size stays above limit and shrinks, so refinement
// stops at the limit or when a step gains nothing. The result array is new and belongs to the
// caller; no hits gives 0 and null.
void PickRefine(int x, int y, float limit, int count, const Quad quads[], int* outCount, Quad** outQuads) {
  float s0 = QuadMeanSize(quads, count);
  std::vector<PickCell_c> storage;
  std::vector<PickSet_c> sets = PickSubdivide(quads, count, &storage);
  unsigned buffer[kRefineBufferWords];
  int hits = 0;
  if (QGLOpenGLFlag()) {
    QGLPickQuads(x, y, 1, 1, kRefineBufferWords, buffer, count, sets.data(), &hits);
  } else {
    QGLPickQuadsAlt(x, y, 1, 1, kRefineBufferWords, buffer, count, sets.data(), &hits);
  }
  if (hits == 0) {
    *outCount = 0;
    *outQuads = nullptr;
    return;
  }
  std::vector<Quad> regions = PickHitRegions(sets.data(), count);
  // The regions hold copied corners, so the cells are no longer needed.
  storage.clear();
  float s1 = QuadMeanSize(regions.data(), static_cast<int>(regions.size()));
  if (s1 > limit && s1 < s0) {
    PickRefine(x, y, limit, static_cast<int>(regions.size()), regions.data(), outCount, outQuads);
    return;
  }
  *outCount = static_cast<int>(regions.size());
  *outQuads = nullptr;
  if (!regions.empty()) {
    *outQuads = new Quad[regions.size()];
    std::copy(regions.begin(), regions.end(), *outQuads);
  }
}

// Frees an array from PickRefine and nulls the pointer, so a second call does nothing.
void FreeAndClear(Quad** quads) {
  delete[] * quads;
  *quads = nullptr;
}

// The pick scope entries are no-ops in this driver.
void OGLInstallPickOps() {
  QGLTable_c& t = qglTable;
  t.BeginPick = &BeginPick;
  t.EndPick = &EndPick;
  t.PushName = &PushName;
  t.PopName = &PopName;
  t.LoadName = &LoadName;
  t.BeginPickScope = &Nothing;
  t.EndPickScope = &Nothing;
  t.PickQuads = &PickQuads;
  t.RubberBand = &RubberBand;
  t.DragRectangle = &DragRectangle;
}
