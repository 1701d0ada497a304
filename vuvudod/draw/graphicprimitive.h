// Process-wide drawing objects: the data box's outline, registered graphic
// primitives (bitmaps shown at 3-D points, their marks kept in bitmap sets),
// reference lines, and the global significant-figures formatter.
#ifndef VUVUDOD_DRAW_GRAPHICPRIMITIVE_H
#define VUVUDOD_DRAW_GRAPHICPRIMITIVE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "twClib/twerror.h"
#include "twClib/twsigfig.h"

// The outline of the data box: two point lists (the coordinate system fills
// them).
struct GlobalOutline_c {
  float first[88][3];
  std::int32_t firstCount = 0;
  float second[20][3];
  std::int32_t secondCount = 0;
};
GlobalOutline_c& GlobalOutline();
void DrawOutline();

// The formatter labels use: 4 figures, no sign blank at start.
twSigFig& GlobalSigFig();

// Code 51: a primitive id that was never registered.
class PrimitiveIdError_c : public AppMsgError_c {
public:
  PrimitiveIdError_c(const char* file, int line, int id);
};

struct BitmapMark_c {
  float x, y, z;
  std::int32_t bitmapId;
};

class BitmapSet {
public:
  explicit BitmapSet(int bitmapId);
  void AddPosition(const float p[3]);
  void RemovePosition(const float p[3]);
  void TogglePosition(const float p[3]);
  void Draw() const;
  const std::vector<BitmapMark_c>& Marks() const { return marks_; }
  int BitmapId() const { return bitmapId_; }

private:
  int bitmapId_;
  std::vector<BitmapMark_c> marks_;
};

// Every bitmap set, in creation order (they live to the end of the process).
const std::vector<std::unique_ptr<BitmapSet>>& BitmapSets();
BitmapSet* NewBitmapSet(int bitmapId);

struct PrimitiveLine {
  float from[3];
  float to[3];
};

// Size of the registration record of MSG_REGISTER_PRIMITIVE.
constexpr int kPrimitiveRecordSize = 210;

void RegisterPrimitive(const std::uint8_t record[kPrimitiveRecordSize]);
void AddPrimitiveMark(const float point[3], int id);
void RemovePrimitiveMark(const float point[3], int id);
void AddPrimitiveLine(const float from[3], const float to[3]);
void RemovePrimitiveLine(const float from[3], const float to[3]);
void DrawPrimitives();
void DrawBitmapSets();
const std::vector<PrimitiveLine>& PrimitiveLines();

// Seams to later subsystems and the link: data coordinates to normalised
// display coordinates (identity until installed), the view's scaled z
// translation (0 until installed), and BACK_PRIMITIVE.
using PrimitiveConvert = void (*)(const float in[3], float out[3]);
void PrimitiveSetConverter(PrimitiveConvert convert);
using PrimitiveViewZ = float (*)();
void PrimitiveSetViewZ(PrimitiveViewZ viewZ);
using PrimitiveAnnounce = void (*)(const char* name, int id);
void PrimitiveSetAnnounce(PrimitiveAnnounce announce);

void PrimitiveResetForTest();

#endif
