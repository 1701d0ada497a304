// The annotation state (one per process) and the records of the annotation
// dialog, without its widgets: the dialog shows Fields() and gives back what
// the user typed.
#ifndef RIRI3Z_PANELS_ANNOTATION_H
#define RIRI3Z_PANELS_ANNOTATION_H

#include <cstdint>
#include <string>

class MessageRecord;

struct AnnotationFields {
  std::string text;
  int32_t id = 0;
  int32_t x = 0, y = 0;
  int32_t size = 0;
  // What the dialog shows.
  std::string xText, yText, scaleText;
  bool shown = false;
};

// The integer of an x or y line: leading blanks, an optional sign, digits.
int32_t ReadAnnotationInt(const std::string& text);

class Annotation_c {
public:
  const AnnotationFields& Fields() const { return f_; }
  // BACK_ANNOTATION: kind 1 shows the annotation, kind 2 updates the shown one.
  void OnAnnotation(const MessageRecord& r);
  void Show(int32_t id, int32_t x, int32_t y, int32_t size, const std::string& text);
  void SizeMoved(int position);
  // The buttons, with the lines as typed.
  void Apply(const std::string& text, const std::string& x, const std::string& y);
  void Ok(const std::string& text, const std::string& x, const std::string& y);
  void Delete(const std::string& text);
  void DeleteAll(const std::string& text);

private:
  void Send(int16_t sub, int32_t x, int32_t y, int32_t size, const std::string& text);
  void SetX(int32_t x);
  void SetY(int32_t y);
  AnnotationFields f_;
};

#endif
