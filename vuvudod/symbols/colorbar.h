// Colour bars: the legend of one scene object, drawn in window pixels over
// the scene. A rectangle filled with the colours of the scale colour block,
// the object's name above it, and one column per variable the object shows
// through a scale, with the variable's name, its units and nice values along
// the bar. The colour-bar tool makes them from a drag; the object that asked
// for one owns it and deletes it.
#ifndef VUVUDOD_SYMBOLS_COLORBAR_H
#define VUVUDOD_SYMBOLS_COLORBAR_H

#include "twClib/twerror.h"
#include "vuvudod/scene/nameditem.h"

#include <cstdint>
#include <string>
#include <vector>

class Scale;

// Code 5: no bar has that id.
class ColorBarIdError_c : public AppMsgError_c {
public:
  ColorBarIdError_c(const char* file, int line, int32_t id);
};

class ColorBar : public NamedItem {
public:
  // From a drag starting at (x0, y0) and ending at (x1, y1), window pixels
  // with y upward; the top of the scale lies at the end where it started.
  // The bar joins the list.
  ColorBar(int32_t owner, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  ~ColorBar() override;

  static ColorBar& Find(int32_t id);
  // Strictly inside the rectangle.
  bool Contains(float x, float y) const;
  // Cells, title and a column per scaled variable of the owner.
  void Draw();

  // Where a value stands, a pixels beside the bar (scale's current colours).
  void ValuePosition(const Scale& scale, float value, float a, float* x, float* y) const;

  int32_t GetOwner() const { return owner_; }
  int32_t GetOrientation() const { return orientation_; } // 1 vertical, 0 horizontal
  int32_t GetDirection() const { return direction_; }     // 2 or 3
  float GetLength() const { return length_; }
  float GetBreadth() const { return breadth_; }
  float GetRight() const { return right_; }
  float GetTop() const { return top_; }
  float GetLeft() const { return left_; }
  float GetBottom() const { return bottom_; }

private:
  void DrawTitle(const std::string& name);
  void DrawCells();
  float DrawLabels(Scale& scale, const std::string& name, const std::string& units, float a);
  void DrawSegment(Scale& scale, float hi, float lo, float a, float* width);
  void DrawTick(Scale& scale, float value, float a, float* width);

  int32_t owner_;
  int32_t orientation_;
  int32_t direction_;
  float length_;
  float breadth_;
  float right_;
  float top_;
  float left_;
  float bottom_;
};

// Every bar, in creation order (the list does not own them).
const std::vector<ColorBar*>& ColorBarList();

// For the scene objects: a bar for an object from a drag (its id), and the
// bar of an id deleted (false when none has it).
int32_t MakeColorBarFor(int32_t objectId, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
bool DeleteColorBar(int32_t barId);
// Puts the two into the scene's makers (the objects' colour bars), and the
// bars into the render pass as an overlay drawn after the objects while
// view flag 3 is set.
void InstallColorBars();

#endif
