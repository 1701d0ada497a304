/*
 * Builds the 256-row case table of cube corners against an iso value. Each base case, listed as a
 * corner bitmask with triangles over 1-based edge numbers, is turned by the 24 rotations of the
 * cube. The first rotation reaching an index fills that row. Rows with more than four set corners
 * copy the row of their complement and are flagged. A last pass fills the edge masks and the
 * ambiguous faces of every row. The table is built once, on the first IsoCaseTable call, and
 * construction throws logic_error when a row of four or fewer corners is left unreached.
 */
#include "vuvudod/fields/isocases.h"

#include <array>
#include <stdexcept>

// Entry c gives corner c's offsets (di, dj, dk), each 0 or 1.
const IsoCorner kIsoCornerTable[kIsoCorners] = {
    {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1},
};

// Entry e joins corners a and b and is edge e+1 in triangle lists. Only a and b are read in this
// file.
const IsoEdge kIsoEdgeTable[kIsoEdges] = {
    {0, 1, 0, 0, 0, 0}, // 1
    {1, 2, 1, 0, 0, 2}, // 2
    {3, 2, 0, 0, 1, 0}, // 3
    {0, 3, 0, 0, 0, 2}, // 4
    {4, 5, 0, 1, 0, 0}, // 5
    {5, 6, 1, 1, 0, 2}, // 6
    {7, 6, 0, 1, 1, 0}, // 7
    {4, 7, 0, 1, 0, 2}, // 8
    {0, 4, 0, 0, 0, 1}, // 9
    {1, 5, 1, 0, 0, 1}, // 10
    {3, 7, 0, 0, 1, 1}, // 11
    {2, 6, 1, 0, 1, 1}, // 12
};

// Only the four corner indices of each face are read in this file.
const IsoFace kIsoFaceTable[kIsoFaces] = {
    {{0, 1, 2, 3}, 0, -1, 0, {{1, 2, 4}, {2, 3, 4}}},    // 1
    {{1, 2, 5, 6}, 1, 0, 0, {{2, 6, 10}, {2, 6, 12}}},   // 2
    {{4, 5, 6, 7}, 0, 1, 0, {{5, 6, 8}, {6, 7, 8}}},     // 3
    {{0, 3, 4, 7}, -1, 0, 0, {{4, 8, 9}, {4, 8, 11}}},   // 4
    {{0, 1, 4, 5}, 0, 0, -1, {{1, 9, 10}, {5, 9, 10}}},  // 5
    {{2, 3, 6, 7}, 0, 0, 1, {{3, 11, 12}, {7, 11, 12}}}, // 6
};

namespace {

// The base cases: class, row, triangles as edge triples.
struct IsoBaseCase {
  // Bit c of row marks corner c; for example, row 3 marks corners 0 and 1.
  uint8_t cls;
  uint8_t row;
  uint8_t triangles;
  uint8_t edges[4][3];
};
const IsoBaseCase kIsoBaseCases[] = {
    {0, 0, 0, {}},
    {1, 1, 1, {{1, 4, 9}}},
    {2, 3, 2, {{2, 9, 10}, {2, 4, 9}}},
    {3, 5, 2, {{1, 4, 9}, {2, 3, 12}}},
    {4, 20, 2, {{3, 2, 12}, {8, 5, 9}}},
    {5, 7, 3, {{3, 12, 4}, {12, 9, 4}, {12, 10, 9}}},
    {6, 21, 3, {{4, 8, 5}, {4, 5, 1}, {2, 12, 3}}},
    {7, 26, 3, {{3, 4, 11}, {1, 2, 10}, {8, 5, 9}}},
    {8, 15, 2, {{11, 9, 12}, {9, 12, 10}}},
    {9, 27, 4, {{8, 3, 11}, {8, 3, 2}, {8, 2, 5}, {5, 2, 10}}},
    {10, 60, 4, {{4, 2, 11}, {2, 11, 12}, {8, 9, 10}, {8, 6, 10}}},
    {11, 29, 4, {{8, 11, 12}, {8, 1, 12}, {8, 5, 1}, {2, 1, 12}}},
    {12, 30, 4, {{4, 11, 1}, {11, 10, 1}, {11, 12, 10}, {8, 9, 5}}},
    {13, 90, 4, {{2, 1, 10}, {3, 4, 11}, {6, 7, 12}, {8, 5, 9}}},
    {14, 23, 4, {{5, 8, 4}, {5, 4, 12}, {5, 10, 12}, {4, 3, 12}}},
};

// Each step clears the lowest set bit.
int PopCount(int v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// Throws when no corner has those offsets.
int CornerAt(int x, int y, int z) {
  for (int c = 0; c < kIsoCorners; ++c) {
    const IsoCorner& k = kIsoCornerTable[c];
    if (k.di == x && k.dj == y && k.dk == z) return c;
  }
  throw std::logic_error("no corner at that place");
}

// Returns the 1-based edge number and ignores the order of a and b.
int EdgeBetween(int a, int b) {
  for (int e = 0; e < kIsoEdges; ++e) {
    const IsoEdge& k = kIsoEdgeTable[e];
    if ((k.a == a && k.b == b) || (k.a == b && k.b == a)) return e + 1;
  }
  throw std::logic_error("corners share no edge");
}

// The 24 rotations of the cube as corner permutations: the signed
// permutation matrices of determinant +1, applied about the cube's centre.
std::array<std::array<int, kIsoCorners>, 24> Rotations() {
  std::array<std::array<int, kIsoCorners>, 24> out{};
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  static const int parity[6] = {1, -1, -1, 1, 1, -1};
  int n = 0;
  for (int p = 0; p < 6; ++p) {
    for (int s = 0; s < 8; ++s) {
      int sign[3] = {(s & 1) ? -1 : 1, (s & 2) ? -1 : 1, (s & 4) ? -1 : 1};
      // The sign product times the permutation's parity is the matrix determinant. Only +1 is
      // kept, which excludes reflections and leaves 4 of the 8 sign choices for each of the 6
      // permutations.
      if (parity[p] * sign[0] * sign[1] * sign[2] != 1) continue;
      for (int c = 0; c < kIsoCorners; ++c) {
        const IsoCorner& k = kIsoCornerTable[c];
        // Maps 0/1 to -1/+1 so the rotation is about the centre, then maps back with (o+1)/2. For
        // example, corner 1 at (1,0,0) becomes (1,-1,-1).
        const int in[3] = {2 * k.di - 1, 2 * k.dj - 1, 2 * k.dk - 1};
        int o[3];
        for (int axis = 0; axis < 3; ++axis) o[axis] = sign[axis] * in[perms[p][axis]];
        out[n][c] = CornerAt((o[0] + 1) / 2, (o[1] + 1) / 2, (o[2] + 1) / 2);
      }
      ++n;
    }
  }
  return out;
}

uint16_t MaskOf(const uint8_t edges[3]) {
  return static_cast<uint16_t>((1u << (edges[0] - 1)) | (1u << (edges[1] - 1)) | (1u << (edges[2] - 1)));
}

struct Table {
  IsoCaseRow rows[256];
  Table() {
    bool made[256] = {};
    const auto rotations = Rotations();
    for (const IsoBaseCase& base : kIsoBaseCases) {
      for (const auto& rot : rotations) {
        int index = 0;
        for (int c = 0; c < kIsoCorners; ++c)
          if (base.row & (1 << c)) index |= 1 << rot[c];
        // A later rotation or base case reaching the same index is skipped, so the order of
        // kIsoBaseCases decides.
        if (made[index]) continue;
        made[index] = true;
        IsoCaseRow& row = rows[index];
        row = IsoCaseRow();
        row.cls = base.cls;
        row.triangles = base.triangles;
        for (int t = 0; t < base.triangles; ++t) {
          for (int v = 0; v < 3; ++v) {
            const IsoEdge& e = kIsoEdgeTable[base.edges[t][v] - 1];
            row.edges[t][v] = static_cast<uint8_t>(EdgeBetween(rot[e.a], rot[e.b]));
          }
        }
      }
    }
    for (int index = 0; index < 256; ++index) {
      // Every row with at most four set corners must come from some base case.
      if (PopCount(index) <= 4) {
        if (!made[index]) throw std::logic_error("a basic row no base case reaches");
        continue;
      }
      // For example, index 254 (seven corners) copies row 1. It has the same cut edges, and
      // complement marks the inverted inside.
      rows[index] = rows[255 - index];
      rows[index].complement = 1;
    }
    for (int index = 0; index < 256; ++index) {
      IsoCaseRow& row = rows[index];
      // Bit e-1 of a mask marks edge e in a triangle.
      for (int t = 0; t < row.triangles; ++t) row.edgeMask[t] = MaskOf(row.edges[t]);
      // A face is ambiguous when exactly its two diagonal corners are set.
      row.faceCount = 0;
      for (int f = 0; f < kIsoFaces; ++f) {
        const int8_t* c = kIsoFaceTable[f].corners;
        int set = 0;
        // Collects which of the face's four corners are set, as a 4-bit mask.
        for (int m = 0; m < 4; ++m) set |= ((index >> c[m]) & 1) << m;
        // Two set corners on a face lie on its diagonal when they share no
        // edge.
        if (PopCount(set) != 2) continue;
        int first = -1, second = -1;
        for (int m = 0; m < 4; ++m) {
          if (!(set & (1 << m))) continue;
          (first < 0 ? first : second) = c[m];
        }
        bool adjacent = false;
        for (const IsoEdge& e : kIsoEdgeTable)
          if ((e.a == first && e.b == second) || (e.a == second && e.b == first)) adjacent = true;
        // Faces are stored 1-based.
        if (!adjacent) row.faces[row.faceCount++] = static_cast<uint8_t>(f + 1);
      }
    }
  }
};

} // namespace

const IsoCaseRow* IsoCaseTable() {
  // A function-local static, so the table is built once on the first call.
  static const Table table;
  return table.rows;
}

// Bit e marks 0-based edge e touching the corner; three bits are set for each corner of this
// table.
uint16_t IsoCornerEdgeMask(int corner) {
  uint16_t mask = 0;
  for (int e = 0; e < kIsoEdges; ++e)
    if (kIsoEdgeTable[e].a == corner || kIsoEdgeTable[e].b == corner) mask |= static_cast<uint16_t>(1u << e);
  return mask;
}
