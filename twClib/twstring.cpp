#include "twClib/twstring.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <ostream>

#include "twClib/twerror.h"

namespace {

const char* const kModule = "twString";

// Depth of the twStringQuietAlloc scopes of this thread.
thread_local int quietAlloc = 0;

// Raises twString_Alloc. The error's own texts are made quietly: when memory
// stays exhausted they come out null rather than raising again.
[[noreturn]] void RaiseAlloc(int line) {
  twStringQuietAlloc quiet;
  throw twString_Alloc(kModule, line);
}

// The characters up to the terminator. The stored length is not used for
// copying: a text shortened in place through operator[] is the shorter text.
int32_t TextLength(const char* text) { return text ? static_cast<int32_t>(::strlen(text)) : 0; }

// A representation holding the first length characters of text, zero
// terminated; text null gives a representation with a null text. Raises
// twString_Alloc when storage cannot be had (inside a twStringQuietAlloc
// scope: gives null instead).
twString_StringRep* MakeRep(const char* text, int32_t length) {
  twString_StringRep* rep = new (std::nothrow) twString_StringRep;
  if (!rep) {
    if (quietAlloc) return nullptr;
    RaiseAlloc(__LINE__);
  }
  rep->text = nullptr;
  rep->length = 0;
  if (!text) return rep;
  rep->text = new (std::nothrow) char[static_cast<std::size_t>(length) + 1];
  if (!rep->text) {
    delete rep;
    if (quietAlloc) return nullptr;
    RaiseAlloc(__LINE__);
  }
  if (length > 0) ::memcpy(rep->text, text, static_cast<std::size_t>(length));
  rep->text[length] = '\0';
  rep->length = length;
  return rep;
}

void FreeRep(twString_StringRep* rep) {
  if (rep) {
    delete[] rep->text;
    delete rep;
  }
}

} // namespace

twStringQuietAlloc::twStringQuietAlloc() { ++quietAlloc; }

twStringQuietAlloc::~twStringQuietAlloc() { --quietAlloc; }

void twString::ConstructCheck() {
  check_ = kAliveCheck;
  self_ = this;
  rep_ = nullptr;
}

void twString::CheckIt() const {
  // Read through volatile so the test is made on what memory holds, even for
  // an object whose lifetime the compiler believes is over.
  const int32_t check = *static_cast<const volatile int32_t*>(&check_);
  const twString* self = *static_cast<const twString* const volatile*>(&self_);
  bool bad = false;
  if (check != kAliveCheck) {
    fprintf(stderr, "twString: Bad check value (%d)\n", static_cast<int>(check));
    bad = true;
  }
  if (self != this) {
    fputs("twString: Inconsistent This value (may have been bitwise copied)\n", stderr);
    bad = true;
  }
  if (bad) abort();
}

twString::twString() { ConstructCheck(); }

twString::twString(const twString& other) {
  ConstructCheck();
  other.CheckIt();
  const char* text = other.Text();
  if (text) rep_ = MakeRep(text, TextLength(text));
}

twString::twString(const char* text) {
  ConstructCheck();
  if (text) rep_ = MakeRep(text, TextLength(text));
}

twString::~twString() {
  CheckIt();
  // A plain store would be dropped by the optimiser as dead; the mark must
  // survive so that a later use of this object is caught.
  *static_cast<volatile int32_t*>(&check_) = kDeadCheck;
  ReleaseRep();
}

void twString::ReleaseRep() {
  FreeRep(rep_);
  rep_ = nullptr;
}

void twString::TakeText(const char* text, int32_t length) {
  // The copy is made before the old text goes, so text may point into it.
  // When the copy fails the old text is kept.
  twString_StringRep* rep = text ? MakeRep(text, length) : nullptr;
  ReleaseRep();
  rep_ = rep;
}

twString& twString::operator=(const char* text) {
  CheckIt();
  TakeText(text, TextLength(text));
  return *this;
}

twString& twString::operator=(const twString& other) {
  CheckIt();
  other.CheckIt();
  if (&other != this) TakeText(other.Text(), TextLength(other.Text()));
  return *this;
}

twString::operator const char*() const {
  CheckIt();
  return Text();
}

char& twString::operator[](int i) {
  CheckIt();
  if (!Text()) {
    // A null string has no characters; hand out a terminator of our own
    // rather than follow a null pointer.
    static thread_local char terminator;
    terminator = '\0';
    return terminator;
  }
  return rep_->text[i];
}

const char& twString::operator[](int i) const { return const_cast<twString*>(this)->operator[](i); }

void twString::StrCat(const char* text1, int32_t length1, const char* text2, int32_t length2) {
  if (!text1) length1 = 0;
  if (!text2) length2 = 0;
  twString_StringRep* rep = new (std::nothrow) twString_StringRep;
  if (!rep) {
    if (quietAlloc) return; // the string keeps its text
    RaiseAlloc(__LINE__);
  }
  const int64_t total = static_cast<int64_t>(length1) + length2;
  rep->text = total < INT32_MAX ? new (std::nothrow) char[static_cast<std::size_t>(total) + 1] : nullptr;
  if (!rep->text) {
    delete rep;
    if (quietAlloc) return;
    RaiseAlloc(__LINE__);
  }
  rep->length = static_cast<int32_t>(total);
  if (length1 > 0) ::memcpy(rep->text, text1, static_cast<std::size_t>(length1));
  if (length2 > 0) ::memcpy(rep->text + length1, text2, static_cast<std::size_t>(length2));
  rep->text[total] = '\0';
  ReleaseRep();
  rep_ = rep;
}

twString& twString::operator+=(const twString& other) {
  CheckIt();
  other.CheckIt();
  StrCat(Text(), TextLength(Text()), other.Text(), TextLength(other.Text()));
  return *this;
}

twString& twString::operator+=(const char* text) {
  CheckIt();
  StrCat(Text(), TextLength(Text()), text, TextLength(text));
  return *this;
}

twString operator+(const twString& a, const char* b) {
  a.CheckIt();
  twString r;
  r.StrCat(a.Text(), TextLength(a.Text()), b, TextLength(b));
  return r;
}

twString operator+(const char* a, const twString& b) {
  b.CheckIt();
  twString r;
  r.StrCat(a, TextLength(a), b.Text(), TextLength(b.Text()));
  return r;
}

twString operator+(const twString& a, const twString& b) {
  a.CheckIt();
  b.CheckIt();
  twString r;
  r.StrCat(a.Text(), TextLength(a.Text()), b.Text(), TextLength(b.Text()));
  return r;
}

twString& strcpy(twString& dst, const twString& src) { return dst = src; }

twString& strcpy(twString& dst, const char* text) {
  dst.CheckIt();
  dst.TakeText(text, TextLength(text));
  return dst;
}

char* strcpy(char* buffer, const twString& src) {
  const char* text = src; // runs CheckIt
  if (text)
    ::strcpy(buffer, text);
  else
    buffer[0] = '\0';
  return buffer;
}

char* twStrNCopy(char* buffer, const twString& src, long long n) {
  const char* text = src;    // runs CheckIt
  if (n <= 0) return buffer; // the caller gave no room at all
  if (text)
    ::strncpy(buffer, text, static_cast<std::size_t>(n));
  else
    buffer[0] = '\0';
  return buffer;
}

twString& strncpy(twString& dst, const twString& src, unsigned n) {
  dst.CheckIt();
  src.CheckIt();
  const char* text = src.Text();
  int32_t length = TextLength(src.Text());
  if (text && static_cast<unsigned>(length) > n) length = static_cast<int32_t>(n);
  dst.TakeText(text, length);
  return dst;
}

twString& strncpy(twString& dst, const char* text, unsigned n) {
  dst.CheckIt();
  int32_t length = 0;
  if (text) length = static_cast<int32_t>(::strnlen(text, n > INT32_MAX - 1 ? INT32_MAX - 1 : n));
  dst.TakeText(text ? text : "", length);
  return dst;
}

int strlen(const twString& s) {
  const char* text = s; // runs CheckIt
  return text ? static_cast<int>(::strlen(text)) : 0;
}

void tolower(twString& s) {
  s.CheckIt();
  for (char* p = s.Text(); p && *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

void toupper(twString& s) {
  s.CheckIt();
  for (char* p = s.Text(); p && *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

int StrCmp(const char* a, const char* b) {
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return ::strcmp(a, b);
}

bool operator==(const twString& a, const twString& b) { return StrCmp(a, b) == 0; }

bool operator==(const twString& a, const char* b) { return StrCmp(a, b) == 0; }

bool operator==(const char* a, const twString& b) { return StrCmp(a, b) == 0; }

bool operator!=(const twString& a, const twString& b) { return StrCmp(a, b) != 0; }

bool operator!=(const twString& a, const char* b) { return StrCmp(a, b) != 0; }

bool operator!=(const char* a, const twString& b) { return StrCmp(a, b) != 0; }

std::ostream& operator<<(std::ostream& os, const twString& s) {
  const char* text = s;
  return os << (text ? text : "(nil)");
}

std::istream& operator>>(std::istream& is, twString&) { return is; }

int strpos(const char* text, int c) {
  if (!text) return -1;
  const char ch = static_cast<char>(c);
  for (int i = 0;; ++i) {
    if (text[i] == ch) return i;
    if (text[i] == '\0') return -1;
  }
}

std::string TextOf(const twString& s) {
  const char* text = s;
  return text ? std::string(text) : std::string();
}

std::string FileNameTooLongText(const std::string& name) {
  constexpr std::size_t kShown = 60;
  std::string shown = name.size() > kShown ? name.substr(0, kShown) + "..." : name;
  return "File name too long (more than " + std::to_string(kMaxFileName) + " characters): '" + shown + "'";
}
