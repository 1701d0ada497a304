// The twError exception family and the formatting of catalogue messages.
//
// Every failure the programs raise is a twError object carrying the source
// file and line of the raise, a facility, a code and a message. Catchers call
// the virtual Report, which writes the text once; copies carry the reported
// flag, so a copy of a reported error stays silent.
//
// Two branches:
//  - clibError (facility 11): the class library's errors, message from the
//    class-library catalogue;
//  - AppError_c (facility 10): the program's errors, message from the program's
//    catalogue, reported through the program's msgprintf/puprintf.
//
// Link-time seams, defined once per program (riri3Z, vuvuDOD, each test
// program through the twclib_stubs library):
//    msgprintf, puprintf, AppProgramName, AppCatalogue.
#ifndef TWCLIB_TWERROR_H
#define TWCLIB_TWERROR_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "twClib/msgcatalogue.h"
#include "twClib/twstring.h"

// Message output of the program: msgprintf goes to the message window and the
// debug log, puprintf pops the text up with a level 0 to 3. The two leading
// integers are not used. Neither raises anything.
void msgprintf(int, int, const char* format, ...) __attribute__((format(printf, 3, 4)));
void puprintf(int, int, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));

// The program's own name ("vuvuDOD", "riri3Z") and message catalogue.
const char* AppProgramName();
const twMsgRow* AppCatalogue();

// One argument of a catalogue message, with the kind of value it carries.
// MsgStr formats each conversion of the catalogue text from the value as
// given, so an int meeting "%ld" (codes 65 and 73) or a twString meeting "%s"
// prints correctly instead of reading the wrong bytes.
struct twMsgArg {
  enum Kind { kSigned, kUnsigned, kDouble, kText, kPointer };

  template <class T,
            typename std::enable_if<std::is_integral<T>::value && std::is_signed<T>::value, int>::type = 0>
  twMsgArg(T v) : kind(kSigned), i(v), u(0), d(0), s(nullptr), p(nullptr) {}
  template <class T,
            typename std::enable_if<std::is_integral<T>::value && !std::is_signed<T>::value, int>::type = 0>
  twMsgArg(T v) : kind(kUnsigned), i(0), u(v), d(0), s(nullptr), p(nullptr) {}
  template <class T, typename std::enable_if<std::is_enum<T>::value, int>::type = 0>
  twMsgArg(T v) : kind(kSigned), i(static_cast<long long>(v)), u(0), d(0), s(nullptr), p(nullptr) {}
  twMsgArg(double v) : kind(kDouble), i(0), u(0), d(v), s(nullptr), p(nullptr) {}
  twMsgArg(const char* v) : kind(kText), i(0), u(0), d(0), s(v), p(nullptr) {}
  twMsgArg(const twString& v) : kind(kText), i(0), u(0), d(0), s(v), p(nullptr) {}
  twMsgArg(std::nullptr_t) : kind(kText), i(0), u(0), d(0), s(nullptr), p(nullptr) {}
  twMsgArg(const void* v) : kind(kPointer), i(0), u(0), d(0), s(nullptr), p(v) {}

  Kind kind;
  long long i;
  unsigned long long u;
  double d;
  const char* s;
  const void* p;
};

// The text of code in catalogue formatted with count arguments (printf
// conventions; the text is cut at 4095 characters); "Unkown error %d" with the
// code when the catalogue lacks it. When a code occurs twice, the later row
// wins. A conversion without an argument prints nothing; "%n" writes nothing.
twString MsgStrArgs(const twMsgRow* catalogue, int code, const twMsgArg* args, int count);

// MsgStr(catalogue, code, arguments...): the catalogue text of code formatted
// with the arguments (see MsgStrArgs).
template <class... Args> twString MsgStr(const twMsgRow* catalogue, int code, const Args&... args) {
  const twMsgArg list[] = {twMsgArg(args)..., twMsgArg(0)};
  return MsgStrArgs(catalogue, code, list, static_cast<int>(sizeof...(Args)));
}

class twError {
public:
  twError(const char* programName, const char* file, int line, int facility, int code,
          const char* message = nullptr);
  twError();
  twError(const twError& other);
  twError& operator=(const twError& other);
  virtual ~twError();

  virtual void Report();

  // Replaces the message, expands a leading "$FL" and re-arms Report.
  void SetMsg(const twString& message);
  void SetMsg(const char* message);
  void AddFileLine(twString& message) const;

  // The full text: program name, ": ", in file/line mode "file, line: ",
  // then the message.
  twString ErrorStr() const;

  int GetCode() const { return code_; }
  int GetFacility() const { return facility_; }
  int GetLine() const { return line_; }
  const twString& GetFile() const { return file_; }
  const twString& GetMessage() const { return message_; }
  int IsValid() const { return valid_; }
  int IsReported() const { return reported_; }

  static void SetProgramName(const char* name);
  // The current program name; null until an error or SetProgramName set it.
  static const char* GetProgramName();
  // Sets the file/line mode; returns the previous mode.
  static int SetFileLineMode(int mode);
  static int GetFileLineMode();
  // Number of twError objects in existence.
  static int GetErrorCount();
  // Number of them made on this thread and not yet gone: from the start of
  // an error's construction to the end of its last copy, its texts are being
  // formed, carried or reported.
  static int GetErrorCountOnThisThread();
  // For tests only: sets the live count and returns the previous value.
  static int SetErrorCountForTest(int count);
  // For tests only: forgets the program name, as at process start.
  static void ResetProgramNameForTest();

protected:
  void Copy(const twError& other);
  // Writes the full text to the standard error stream (used by Report).
  void WriteToStderr();
  // Marks the error reported; true when it had not been reported before.
  bool BeginReport();

private:
  int32_t valid_;
  twString file_;
  int32_t line_;
  int32_t facility_;
  int32_t code_;
  twString message_;
  int32_t reported_;
};

// The class library's errors: program name "ProgramUnknown", facility 11.
class clibError : public twError {
public:
  clibError(const char* file, int line, int code, const char* message = nullptr);
};

// One class per class-library code; the message is the catalogue text.
#define TW_CLIB_ERROR_CLASS(Name, Code)                                                                      \
  class Name : public clibError {                                                                            \
  public:                                                                                                    \
    static constexpr int kCode = Code;                                                                       \
    Name(const char* file, int line);                                                                        \
  };

TW_CLIB_ERROR_CLASS(dlgmap_Alloc, 0)
TW_CLIB_ERROR_CLASS(twInfAry_Alloc, 2)
TW_CLIB_ERROR_CLASS(twInfAry_BadEntry, 3)
TW_CLIB_ERROR_CLASS(twInvalidAlloc, 4)
TW_CLIB_ERROR_CLASS(twList_Alloc, 5)
TW_CLIB_ERROR_CLASS(twNoSuchEntry, 6)
TW_CLIB_ERROR_CLASS(twRefPtr_Alloc, 7)
TW_CLIB_ERROR_CLASS(twString_Alloc, 8)

#undef TW_CLIB_ERROR_CLASS

// Raises twRefPtr_Alloc with that position (used by the reference-counted
// pointers, which are templates).
[[noreturn]] void twRefPtr_DoErrorThrow(const char* file, int line);

// The program's errors: the program's own name, facility 10. A concrete error
// hands on its code and a null message, then sets its message with
// SetMsg(MsgStr(AppCatalogue(), code, arguments...)).
class AppError_c : public twError {
public:
  AppError_c(const char* file, int line, int facility, int code, const char* message = nullptr);
};

// Reported to the message window and the debug log: msgprintf("%s\n").
class AppMsgError_c : public AppError_c {
public:
  using AppError_c::AppError_c;
  void Report() override;
};

// Reported as a popup (puprintf level 0 "%s"), then as AppMsgError_c.
class AppAlertError_c : public AppError_c {
public:
  using AppError_c::AppError_c;
  void Report() override;
};

// Reported as a popup only (puprintf level 0 "%s").
class AppPopupError_c : public AppError_c {
public:
  using AppError_c::AppError_c;
  void Report() override;
};

#endif
