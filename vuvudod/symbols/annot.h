// Annotation items: lines of text placed in window pixels, drawn in the 2-D
// overlay over the scene whatever its rotation. The process keeps them in
// one list; riri3Z adds, changes and deletes them with MSG_ANNOTATION and the
// annotate tool finds and drags them. A text may hold the fields {date} and
// {time}, which show the animation's display time whenever it is drawn.
#ifndef VUVUDOD_SYMBOLS_ANNOT_H
#define VUVUDOD_SYMBOLS_ANNOT_H

#include <cstdint>
#include <memory>
#include <string>

class twCTime;

// The draw buffer of an expanded text (1023 characters and the terminator).
constexpr int kAnnoExpandCapacity = 1024;
// Longest field name between braces.
constexpr int kAnnoFieldNameMax = 64;
// Farther than any window reaches, larger than any window shows.
constexpr int32_t kAnnoFarthestPlace = 1000000;
constexpr int32_t kAnnoLargestSize = 10000;

class AnnoItem {
public:
  explicit AnnoItem(int32_t id) : id_(id) {}

  // Each change of x, size or text measures the box again: right = x plus
  // the raw text's width in stroke font 1 at the current stroke size, held
  // to 32 bits. Places from outside are held to +-kAnnoFarthestPlace pixels
  // and sizes to 0 .. kAnnoLargestSize, so that the box stays within 32 bits.
  void SetX(int32_t x);
  void SetY(int32_t y);
  void SetSize(int32_t size);
  void SetText(const char* text);
  void Set(int32_t x, int32_t y, int32_t size, const char* text);

  int32_t GetId() const { return id_; }
  int32_t GetX() const { return x_; }
  int32_t GetY() const { return y_; }
  int32_t GetSize() const { return size_; }
  int32_t GetRight() const { return right_; }
  const std::string& GetText() const { return text_; }

  // Inside the box: x..right across, 1.7 size and two pixels of slack above
  // and below the base line.
  bool Contains(float px, float py) const;
  void GetBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;

  // The text with its fields replaced, at most capacity - 1 characters.
  std::string Expand(int capacity = kAnnoExpandCapacity) const;
  // The text of a field ("date" or "time"), cut to space - 1 characters;
  // false for any other name or no room.
  static bool ExpandField(const std::string& name, int space, std::string& out);

  // Halo in the background colour, then the text in the foreground colour.
  void Draw();

private:
  int32_t id_;
  int32_t x_ = 0;
  int32_t y_ = 0;
  int32_t right_ = 0;
  int32_t size_ = 0;
  std::string text_;
};

// The one list of the process, newest first as the handler adds them. Its
// cursor is a shared position that every walk moves.
namespace AnnoList {
// A new item linked after the cursor (at the front without one); its id.
int32_t Add(int32_t x, int32_t y, int32_t size, const char* text);
// The id when an item has it (cursor on it), else 0 (cursor at none).
int32_t Find(int32_t id);
// The item under the cursor after a Find (null when none).
AnnoItem* Cursor();
// Deletes the item; the id of the item under the cursor afterwards, 0 when
// not found or the list is empty.
int32_t Delete(int32_t id);
void Clear();
// The first item from the head whose box holds the point (newest wins).
AnnoItem* HitTest(float px, float py);
AnnoItem* First();
AnnoItem* Next();
// Every item from the head, under an interrupt hold; the cursor ends at the
// head.
void DrawAll();
void Print();
int Count();
} // namespace AnnoList

// The display clock the fields read (the current timeline time in the chosen
// zone); tests put a fixed one.
using AnnoClock = void (*)(twCTime& clock);
void SetAnnoClock(AnnoClock clock);

// Puts MSG_ANNOTATION's handler into the dispatch table and the items into
// the render pass, drawn over the scene.
void InstallAnnotations();

#endif
