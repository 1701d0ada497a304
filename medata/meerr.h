// Error list of the model data library. The library never throws to its
// callers: every failure becomes an entry here and the operation returns -1.
#ifndef MEDATA_MEERR_H
#define MEDATA_MEERR_H

#include <cstddef>
#include <string>
#include <vector>

// Process-wide switch of the error trace (1 = on); 0 at start.
extern int MEErrorControl;

// Fixed text tables, indexed by number (rows of at most 59 characters).
constexpr int MEOriginCount = 35;
constexpr int MEMessageCount = 45;
constexpr int MENetCDFTextCount = 25;
extern const char* const MEOriginText[MEOriginCount];
extern const char* const MEMessageText[MEMessageCount];
extern const char* const MENetCDFText[MENetCDFTextCount];

// Origin numbers used by the library.
enum {
  MEUnknown_Orig = 0,
  MENetCDF_Err = 1,
  MEUser_Passed = 2,
  MEDataSet_Const = 3,
  MEScheme_Update = 15,
  MEGrid_Read = 26,
  MEFileLock_Unlock = 34
};

// Today's netCDF reports negative codes; the library's texts and its
// "coordinates out of domain" test speak the version-2 numbers 0..23.
int MEMapNcError(int modernCode);
// The current netCDF error word (ncerr) mapped to a version-2 number.
int MECurrentNcError();

// The class library's text for an index outside a table, which the
// library's entries for bad numbers carry.
const char* MEBadEntryText();

class MEErr {
public:
  static constexpr int MaxEntries = 10;

  MEErr() = default;
  ~MEErr() = default;
  MEErr(const MEErr&) = delete;
  MEErr& operator=(const MEErr&) = delete;

  // Full form; the new entry's index, or -1 when the list is full.
  int AddErr(const char* message, const char* sourceFile, int line, int origin, int code, int netcdfCode);
  // Without origin (origin 0).
  int AddErr(const char* message, const char* sourceFile, int line, int code, int netcdfCode);
  // Without source position (source "Unknown", line 0).
  int AddErr(const char* message, int origin, int code, int netcdfCode);

  int Is_Err() const { return static_cast<int>(entries_.size()); }

  // Copies entry `index` (negative: the newest) out. The message is cut to
  // fit `bufferSize` bytes, NUL included. 1, or -1 for no such entry.
  int GetErr(char* buffer, std::size_t bufferSize, int* origin, int* code, int* netcdfCode,
             int index = -1) const;
  int GetErr(std::string& message, int* origin = nullptr, int* code = nullptr, int* netcdfCode = nullptr,
             int index = -1) const;

  // -9 removes all, -2 the newest, 0..count-1 that entry.
  int KillErr(int index = -2);
  // Whether an entry from `from` on reports a refused allocation (code 34,
  // the text of message 34, or a guarded step's "...: %s" text ending in a
  // refused allocation's): a step that may miss something is then not
  // taken as a miss, whose entries could be dropped.
  bool RefusalSince(int from) const;

  // Read-only views for reports and tests.
  int GetLine(int index) const;
  const char* GetSourceFile(int index) const;

private:
  struct Entry {
    std::string message;
    int code;
    int origin;
    int netcdfCode;
    int line;
    std::string sourceFile;
  };
  std::vector<Entry> entries_;
};

// The library never lets an exception out to its caller. Every public
// operation that can allocate is a function-try-block whose handler makes an
// entry of what it caught and returns the operation's failure value (a
// constructor catches in its body and leaves the object invalid):
//
//   int MEScheme::GetScalar(...) try {
//     ...
//   } catch (...) {
//     return MERefuse(*this, kSource, __LINE__);
//   }
//
// A refused allocation (std::bad_alloc, or a container asked to grow beyond
// what it can hold) becomes "Alloc Failed" with code 34, or the operation's
// own text and code for it where it has one; any other exception its own
// text with code 44. Where a refusal midway would leave the object or its
// files half changed, the place catches it and undoes the change.
// The text of a refused allocation's entry.
constexpr const char* MERefusedAllocationText = "Alloc Failed";
struct MECaught_c {
  const char* text;
  int code;
  bool refusedAllocation;
};
// The entry for the exception being handled; call only inside a handler.
MECaught_c MECaughtNow() noexcept;
// Adds that entry to `owner`'s list through its ErrorHandler; -1.
template <typename Owner>
int MERefuse(Owner& owner, const char* sourceFile, int line, const char* refusedText = nullptr,
             int refusedCode = 34) noexcept {
  MECaught_c caught = MECaughtNow();
  if (caught.refusedAllocation && refusedText) caught = {refusedText, refusedCode, true};
  owner.ErrorHandler(caught.text, sourceFile, line, caught.code);
  return -1;
}

// The error-list face of a data set or a scheme: callers test, read and clear
// the owner's list through these; the owner adds entries to err_.
class MEErrHolder_c {
public:
  MEErr& Errors() { return err_; }
  int Is_Err() const { return err_.Is_Err(); }
  int GetErr(char* buffer, std::size_t size, int* origin = nullptr, int* code = nullptr,
             int* netcdfCode = nullptr, int index = -1) const {
    return err_.GetErr(buffer, size, origin, code, netcdfCode, index);
  }
  int GetErr(std::string& message, int* origin = nullptr, int* code = nullptr, int* nc = nullptr,
             int index = -1) const {
    return err_.GetErr(message, origin, code, nc, index);
  }
  int KillErr(int index = -2) { return err_.KillErr(index); }
  bool RefusalSince(int from) const { return err_.RefusalSince(from); }

protected:
  // printf-style text for an entry, whole however long its arguments (a
  // path or a name read from a file may be longer than any fixed buffer).
  static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

  MEErr err_;
};

#endif
