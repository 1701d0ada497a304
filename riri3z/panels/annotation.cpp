/*
 * Keeps the annotation dialog's fields in step with vuvuDOD. BACK_ANNOTATION records fill or
 * update them through OnAnnotation. Each button reads the typed x and y, stores them, and sends
 * MSG_ANNOTATION with a sub-code (Delete 0, Ok 1, Apply 2, DeleteAll 3) along with the held id and
 * size.
 */
#include "riri3z/panels/annotation.h"

#include "riri3z/app/linkend.h"

#include <cctype>
#include <climits>

int32_t ReadAnnotationInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool minus = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
  long long v = 0;
  // Reading stops at the first non-digit and the value is held at INT32_MAX: " -12x" gives -12, an
  // empty line gives 0, and a very long negative run gives -INT32_MAX.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > INT32_MAX) v = INT32_MAX; // held, no overflow
  }
  return static_cast<int32_t>(minus ? -v : v);
}

void Annotation_c::SetX(int32_t x) {
  f_.x = x;
  f_.xText = std::to_string(x);
}

void Annotation_c::SetY(int32_t y) {
  f_.y = y;
  f_.yText = std::to_string(y);
}

void Annotation_c::Show(int32_t id, int32_t x, int32_t y, int32_t size, const std::string& text) {
  f_.id = id;
  f_.size = size;
  f_.scaleText = "Scale: " + std::to_string(size);
  SetX(x);
  SetY(y);
  f_.text = text;
  f_.shown = true;
}

void Annotation_c::OnAnnotation(const MessageRecord& r) {
  static const BackField<int32_t> kindOf(BACK_ANNOTATION, "kind"), idOf(BACK_ANNOTATION, "id"),
      x(BACK_ANNOTATION, "x"), y(BACK_ANNOTATION, "y"), size(BACK_ANNOTATION, "size");
  static const BackField<std::string> text(BACK_ANNOTATION, "text");
  int32_t kind = kindOf(r), id = idOf(r);
  if (kind == 1) {
    Show(id, x(r), y(r), size(r), text(r));
  } else if (kind == 2 && id == f_.id) {
    f_.size = size(r); // stored only: the bar and its text stay
    SetX(x(r));
    SetY(y(r));
    f_.text = text(r);
  }
}

void Annotation_c::SizeMoved(int position) {
  f_.size = position;
  f_.scaleText = "Scale: " + std::to_string(position);
}

void Annotation_c::Send(int16_t sub, int32_t x, int32_t y, int32_t size, const std::string& text) {
  f_.text = text;
  SndMsg(MSG_ANNOTATION, sub, f_.id, x, y, size, text);
}

void Annotation_c::Apply(const std::string& text, const std::string& x, const std::string& y) {
  f_.x = ReadAnnotationInt(x);
  f_.y = ReadAnnotationInt(y);
  // Apply keeps the dialog shown; Ok sends the same fields with sub-code 1 and then hides it.
  Send(2, f_.x, f_.y, f_.size, text);
}

void Annotation_c::Ok(const std::string& text, const std::string& x, const std::string& y) {
  f_.x = ReadAnnotationInt(x);
  f_.y = ReadAnnotationInt(y);
  Send(1, f_.x, f_.y, f_.size, text);
  f_.shown = false;
}

void Annotation_c::Delete(const std::string& text) {
  f_.shown = false;
  Send(0, f_.x, f_.y, f_.size, text);
}

void Annotation_c::DeleteAll(const std::string& text) {
  f_.shown = false;
  // For delete-all, position and size go out as zero; the held id is still sent.
  Send(3, 0, 0, 0, text);
}
