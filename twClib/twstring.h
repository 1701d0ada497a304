// twString: the owning text string of the class library.
//
// Every string owns its own copy of its characters; copying always duplicates
// the text. A null string (no text at all) is distinct from the empty text "":
// both have length 0, but the null string converts to a null pointer and
// compares unequal to "".
//
// Each string carries a check word and its own address, so that the use of a
// destroyed string, or of one copied byte by byte, stops the process with a
// message instead of corrupting memory quietly.
#ifndef TWCLIB_TWSTRING_H
#define TWCLIB_TWSTRING_H

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <type_traits>

struct twString_StringRep {
  char* text;     // length + 1 characters, zero-terminated; may be null
  int32_t length; // characters without the terminator
};

class twString {
public:
  static constexpr int32_t kAliveCheck = 50965;
  static constexpr int32_t kDeadCheck = 7958043;

  twString();
  twString(const twString& other);
  twString(const char* text);
  ~twString();

  twString& operator=(const char* text);
  twString& operator=(const twString& other);

  // The text, or a null pointer for a null string.
  operator const char*() const;

  // Character i of the text; not tested against the length.
  char& operator[](int i);
  const char& operator[](int i) const;

  twString& operator+=(const twString& other);
  twString& operator+=(const char* text);

  // Aborts the process when this string was destroyed or copied byte by byte.
  void CheckIt() const;

  friend twString operator+(const twString& a, const char* b);
  friend twString operator+(const char* a, const twString& b);
  friend twString operator+(const twString& a, const twString& b);
  friend twString& strcpy(twString& dst, const char* text);
  friend twString& strncpy(twString& dst, const twString& src, unsigned n);
  friend twString& strncpy(twString& dst, const char* text, unsigned n);
  friend void tolower(twString& s);
  friend void toupper(twString& s);

protected:
  void ConstructCheck();
  // Joins two texts (null counts as "") into a new representation, then
  // releases the old one, so either text may point into this string.
  void StrCat(const char* text1, int32_t length1, const char* text2, int32_t length2);

private:
  // Replaces the text by a copy of the first length characters of text
  // (text null: a null string). Copies before it releases, so text may point
  // into this string's own text.
  void TakeText(const char* text, int32_t length);
  void ReleaseRep();
  char* Text() const { return rep_ ? rep_->text : nullptr; }

  int32_t check_;
  const twString* self_;
  twString_StringRep* rep_;
};

// While such a scope is alive on a thread, a string that cannot get storage
// becomes a null string (or, for a join, keeps its text) instead of raising
// twString_Alloc. The error objects make their own texts inside one, so that
// an error reporting exhausted memory can still be made and copied.
class twStringQuietAlloc {
public:
  twStringQuietAlloc();
  ~twStringQuietAlloc();
  twStringQuietAlloc(const twStringQuietAlloc&) = delete;
  twStringQuietAlloc& operator=(const twStringQuietAlloc&) = delete;
};

// Free functions over strings.
twString& strcpy(twString& dst, const twString& src);
twString& strcpy(twString& dst, const char* text);
// Copies src's text with its terminator; unbounded, like the standard strcpy.
char* strcpy(char* buffer, const twString& src);
// The standard strncpy of src's text into n bytes (no terminator when the text
// has n characters or more); a null string writes one zero byte when n > 0.
char* twStrNCopy(char* buffer, const twString& src, long long n);
// A template so that any integer count (int, sizeof) picks this overload rather
// than converting the string for the standard strncpy. It takes only strings:
// a plain character pointer must go to the standard strncpy, not be turned
// into a string (that would make every strncpy(buffer, text, int) ambiguous).
template <
    class S, class N,
    class = typename std::enable_if<std::is_base_of<twString, S>::value && std::is_integral<N>::value>::type>
char* strncpy(char* buffer, const S& src, N n) {
  return twStrNCopy(buffer, src, static_cast<long long>(n));
}
twString& strncpy(twString& dst, const twString& src, unsigned n);
twString& strncpy(twString& dst, const char* text, unsigned n);
int strlen(const twString& s);

// The text as a std::string; a string that never held text (whose
// conversion gives a null pointer) is empty.
std::string TextOf(const twString& s);
void tolower(twString& s);
void toupper(twString& s);

// strcmp that accepts null pointers: two nulls are equal, a null sorts first.
int StrCmp(const char* a, const char* b);

bool operator==(const twString& a, const twString& b);
bool operator==(const twString& a, const char* b);
bool operator==(const char* a, const twString& b);
bool operator!=(const twString& a, const twString& b);
bool operator!=(const twString& a, const char* b);
bool operator!=(const char* a, const twString& b);

// Writes the text, "(nil)" for a null string.
std::ostream& operator<<(std::ostream& os, const twString& s);
// Reads nothing: the string stays as it is.
std::istream& operator>>(std::istream& is, twString& s);

// Index of the first c in text (c = 0 finds the terminator); -1 when text is
// null or c does not occur.
int strpos(const char* text, int c);

// The longest file name the programs take: their name fields and link
// records hold 256 bytes with the terminating NUL. A longer name is refused,
// never cut, and every refusal says FileNameTooLongText (the name shortened).
constexpr std::size_t kMaxFileName = 255;
std::string FileNameTooLongText(const std::string& name);

#endif
