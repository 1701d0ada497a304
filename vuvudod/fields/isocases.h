// The marching-cubes case table and the cube's numbering.
//
// A cube has corners 0..7, edges 1..12 and faces 1..6 as laid down below.
// The 256 rows of the case table (indexed by the set of corners at or above
// the level) are generated at start-up from the 15 base cases: a row with at
// most four corners set is a rotation of one base case (one of the cube's 24
// rotations, never a mirror image, so the two chiral classes stay apart),
// and a row with five or more corners set copies the row of its complement
// and is marked as a complement row. Only complement rows patch their
// ambiguous faces, and only where they meet a basic neighbour: the two
// triangulations then separate different corners on the shared face, and
// the patch closes the hole between them.
#ifndef VUVUDOD_FIELDS_ISOCASES_H
#define VUVUDOD_FIELDS_ISOCASES_H

#include <cstdint>

constexpr int kIsoCorners = 8;
constexpr int kIsoEdges = 12;
constexpr int kIsoFaces = 6;
constexpr uint8_t kIsoPatchClass = 100;

struct IsoCorner {
  int8_t di, dj, dk;
};
// Each edge is kept at the node where it starts and points along one index
// direction (0 i, 1 j, 2 k).
struct IsoEdge {
  int8_t a, b; // corners
  int8_t di, dj, dk;
  int8_t dir;
};
struct IsoFace {
  int8_t corners[4];
  int8_t di, dj, dk;  // base node of the neighbour across the face
  int8_t patch[2][3]; // edges of the two patch triangles
};

// Indexed by corner, by edge - 1, by face - 1.
extern const IsoCorner kIsoCornerTable[kIsoCorners];
extern const IsoEdge kIsoEdgeTable[kIsoEdges];
extern const IsoFace kIsoFaceTable[kIsoFaces];

struct IsoCaseRow {
  uint8_t cls;          // 0..14
  uint8_t complement;   // 1: copied from the row of the complementary corners
  uint8_t triangles;    // 0..4
  uint8_t faceCount;    // ambiguous faces, 0..6
  uint8_t edges[4][3];  // edge numbers 1..12
  uint16_t edgeMask[4]; // bit e-1 for each edge of the triangle
  uint8_t faces[6];     // face numbers 1..6
};

// The generated table (built once, on first use).
const IsoCaseRow* IsoCaseTable();

// Edges touching each corner, as a mask.
uint16_t IsoCornerEdgeMask(int corner);

#endif
