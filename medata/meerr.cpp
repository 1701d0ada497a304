/*
 * Holds the library's fixed text tables, the mapping from modern netCDF codes to version-2
 * numbers, and MEErr, the bounded per-owner list of error entries. AddErr appends an entry, traces
 * it to the debug log when MEErrorControl is 1, and clears ncerr. GetErr and KillErr read and
 * remove entries by index, where a negative index mostly means the newest. RefusalSince scans for
 * allocation refusals. MECaughtNow classifies the exception being handled so that MERefuse can
 * record it, and Format builds entry texts of any length.
 */
#include "medata/meerr.h"

#include <netcdf.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "medata/mefs.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"

int MEErrorControl = 0;

// Indexed by origin number, from MEUnknown_Orig (0) to MEFileLock_Unlock (34).
const char* const MEOriginText[MEOriginCount] = {
    "MEUnknown_Orig",  "MENetCDF_Err",      "MEUser_Passed",     "MEDataSet_Const ",  "MEDataSet_Write",
    "MEDataSet_Read",  "MEDataSet_Time",    "MEScheme_Const",    "MEScheme_Create",   "MEScheme_Open",
    "MEScheme_Def",    "MEScheme_Write",    "MEScheme_Read",     "MEScheme_VCnfig",   "MEScheme_Close ",
    "MEScheme_Update", "MEDiscrete_Const",  "MEDiscrete_Create", "MEDiscrete_Open",   "MEDiscrete_Write",
    "MEDiscrete_Read", "MEDiscrete_Update", "MEGrid_Const",      "MEGrid_Create",     "MEGrid_Open",
    "MEGrid_Write",    "MEGrid_Read",       "MEGrid_Update",     "MEParticle_Const",  "MEParticle_Create",
    "MEParticle_Open", "MEParticle_Write",  "MEParticle_Read",   "MEParticle_Update", "MEFileLock_Unlock",
};

// Indexed by an entry's code. The trace prints row `code` for 0..MEMessageCount-1, and
// RefusalSince compares against row 34.
const char* const MEMessageText[MEMessageCount] = {
    "No Error Reported",
    "NetCDF Write Error",
    "NetCDF Read Error",
    "Invalid ID or Index",
    "Scheme Already Exists",
    "Security Stopped Action",
    "Unable to Match Name",
    "Invalid Parameter",
    "Constructor Failed",
    "Dimension Length Cannot Change",
    "Specified Frame Holds Invalid References",
    "Passed Frame Too Large - check defines",
    "NC_TYPEs Must Match Variable NC_TYPE",
    "File Has No New Data to Read",
    "Write Routines Require a StartFrame() First",
    "Read Routines Require a Read(Next)Frame() First",
    "Static Vars (NON_TIME_VAR) May Not Keep MaxMin Records",
    "Coordinates (FromX,ToX,etc) Exceeded Dimensions Length",
    "Variable not found",
    "No File or Path of that Name Available",
    "Named File Already Exists",
    "Unable to Open Named File",
    "No FreeSpace found in Paths Specified in MEDataSet",
    "Unable to Add to Definitions After FirstFrame",
    "A Function in a Derived Class returned an error",
    "Internal Data, which should be valid, is not",
    "File is Currently Locked and may not be Read",
    "File Cannot Be Unlocked",
    "Passed NULL pointer for requested value",
    "Must be Configured before Defined for this data",
    "Not Defined for this Scheme or Variable",
    "Already Defined/Configured in this Scheme",
    "A Defined Maximum Cannot be Exceeded",
    "A Call to the File System has failed",
    "A call to allocate memory has failed",
    "DeDOR version problems (library or datafile too old)",
    "No MaxMin file has been built for this file",
    "Frame size greater than maximum size of file",
    "A parameter passed held an invalid value",
    "No more paths defined to use, trying old paths",
    "Invalid Variable Index",
    "Current Read Frame Invalid",
    "Current Write Frame Invalid",
    "Variable Attribute Not Found",
    "",
};

// Indexed by the version-2 numbers from MEMapNcError. Row 23 is used for any code outside 1..24.
const char* const MENetCDFText[MENetCDFTextCount] = {
    "No NetCDF Error Reported",
    "Not a netCDF file id",
    "Too Many netCDF files open",
    "NetCDF file exists and cannot be overwritten",
    "Invalid Argument",
    "Write to Read Only",
    "Operation not allowed in data mode",
    "Operation not allowed in define mode",
    "Coordinates out of Domain",
    "MAX_NC_DIMS exceeded",
    "String matches Name already in use",
    "Attribute not found",
    "MAX_NC_ATTRS exceeded",
    "Not a netCDF data type (NC_TYPE)",
    "Invalid Dimension id",
    "NC_UNLIMITED dim cannot have that index",
    "MAX_NC_VARS exceeded",
    "Variable not found",
    "Action prohibited on NC_GLOBAL varid",
    "Not a netCDF file",
    "In Fortran, string too short",
    "MAX_NC_NAME exceeded",
    "NC_UNLIMITED dim already assigned",
    " ? ",
    "",
};

int MEMapNcError(int modernCode) {
  // For example, -33 maps to 1 and -54 maps to 22. Zero stays "no error".
  if (modernCode == 0) return 0;
  // NC_EBADID (-33) .. NC_EUNLIMIT (-54) keep the order of the old 1..22.
  if (modernCode <= -33 && modernCode >= -54) return -modernCode - 32;
  // A start plus count beyond a bound is the old "coordinates out of domain".
  if (modernCode == NC_EEDGE) return 8;
  // Any other nonzero code is 23, the " ? " row.
  return 23;
}

// ncerr is the netCDF library's global error word, which AddErr clears after each entry.
int MECurrentNcError() { return MEMapNcError(ncerr); }

int MEErr::AddErr(const char* message, const char* sourceFile, int line, int origin, int code,
                  int netcdfCode) {
  // A full list keeps its first MaxEntries (10) entries and refuses newer ones with -1.
  if (Is_Err() >= MaxEntries) return -1;
  try {
    // An entry is read by a person: paths in it take the file system's form
    // (the library's backslash form stays inside).
    entries_.push_back(Entry{METoSystemPath(message ? message : ""), code, origin, netcdfCode, line,
                             sourceFile ? sourceFile : ""});
  } catch (...) {
    // The error cannot be kept; the failing operation still returns -1.
    return -1;
  }
  // The new entry is always the last one, so its index is count-1, in the range 0..9.
  const int index = Is_Err() - 1;
  if (MEErrorControl == 1) {
    // The trace is a copy for the debug log: the entry stands without it.
    try {
      const Entry& e = entries_.back();
      const char* codeText = (code >= 0 && code < MEMessageCount) ? MEMessageText[code] : "";
      DebugPrintAt(__FILE__, __LINE__, "\n*ERROR CONTROL: %d", index);
      DebugPrintAt(__FILE__, __LINE__, "* %s - %s", codeText, e.message.c_str());
      DebugPrintAt(__FILE__, __LINE__, "- File: %s Line: %d", e.sourceFile.c_str(), e.line);
      if (netcdfCode != 0) {
        // A netCDF number outside 1..24 is traced with the text of row 23.
        const char* ncText =
            (netcdfCode > 0 && netcdfCode < MENetCDFTextCount) ? MENetCDFText[netcdfCode] : MENetCDFText[23];
        DebugPrintAt(__FILE__, __LINE__, "- netCDF Error: %d - %s", netcdfCode, ncText);
      }
    } catch (...) {}
  }
  // Clearing ncerr means the next MECurrentNcError reads 0 until netCDF sets it again, so an old
  // netCDF error is not attached to a later entry.
  ncerr = 0;
  return index;
}

int MEErr::AddErr(const char* message, const char* sourceFile, int line, int code, int netcdfCode) {
  return AddErr(message, sourceFile, line, MEUnknown_Orig, code, netcdfCode);
}

int MEErr::AddErr(const char* message, int origin, int code, int netcdfCode) {
  return AddErr(message, "Unknown", 0, origin, code, netcdfCode);
}

int MEErr::GetErr(char* buffer, std::size_t bufferSize, int* origin, int* code, int* netcdfCode,
                  int index) const {
  // Copied straight from the entry: reading an error takes no allocation.
  const int count = Is_Err();
  // With an empty list, the newest index becomes -1 and falls into the missing-entry branch.
  if (index < 0) index = count - 1;
  char missing[96];
  const char* text = missing;
  std::size_t length = 0;
  int result = 1;
  if (index < 0 || index >= count) {
    // For example, index 5 with 3 entries gives "ReadError-Error 5 > ErrorCount ( 3 )" and returns
    // -1, leaving origin, code and netcdfCode untouched.
    std::snprintf(missing, sizeof missing, "ReadError-Error %d > ErrorCount ( %d )", index, count);
    length = std::strlen(missing);
    result = -1;
  } else {
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    text = e.message.data();
    length = e.message.size();
    if (origin) *origin = e.origin;
    if (code) *code = e.code;
    if (netcdfCode) *netcdfCode = e.netcdfCode;
  }
  // A null buffer or a size of 0 writes nothing. With size 8, a 20-character message is cut to 7
  // characters plus the NUL.
  if (buffer && bufferSize > 0) {
    const std::size_t n = std::min(length, bufferSize - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
  }
  return result;
}

// Same lookup as the buffer form, but the caller's string receives the whole message.
int MEErr::GetErr(std::string& message, int* origin, int* code, int* netcdfCode, int index) const {
  const int count = Is_Err();
  if (index < 0) index = count - 1;
  if (index < 0 || index >= count) {
    char text[96];
    std::snprintf(text, sizeof text, "ReadError-Error %d > ErrorCount ( %d )", index, count);
    try {
      message = text;
    } catch (...) {
      message.clear();
    }
    return -1;
  }
  const Entry& e = entries_[static_cast<std::size_t>(index)];
  try {
    message = e.message;
  } catch (...) {
    // The caller's text cannot take the message; the entry stays.
    message.clear();
    return -1;
  }
  if (origin) *origin = e.origin;
  if (code) *code = e.code;
  if (netcdfCode) *netcdfCode = e.netcdfCode;
  return 1;
}

int MEErr::KillErr(int index) {
  // -9 and -2 are the only negative values accepted. Unlike GetErr, -1 does not mean the newest
  // here and returns -1.
  if (index == -9) {
    entries_.clear();
    return 1;
  }
  if (index == -2) index = Is_Err() - 1;
  if (index < 0 || index >= Is_Err()) return -1;
  entries_.erase(entries_.begin() + index);
  return 1;
}

namespace {

// A guarded step's entry ("...: %s") whose text is that of a refused
// allocation: what AddVar records when its list cannot take a record.
bool EndsWithRefusal(const std::string& message) {
  // For example, "Define v : Alloc Failed" matches, since it ends in " : " followed by the refusal
  // text. A message that is only the refusal text is too short to match here.
  const std::size_t n = std::strlen(MERefusedAllocationText);
  return message.size() >= n + 3 && message.compare(message.size() - n - 3, 3, " : ") == 0 &&
         message.compare(message.size() - n, n, MERefusedAllocationText) == 0;
}

} // namespace

bool MEErr::RefusalSince(int from) const {
  // A negative start is scanned from entry 0.
  for (int i = from < 0 ? 0 : from; i < Is_Err(); ++i) {
    const Entry& e = entries_[static_cast<std::size_t>(i)];
    if (e.code == 34 || e.message == MEMessageText[34] || EndsWithRefusal(e.message)) return true;
  }
  return false;
}

int MEErr::GetLine(int index) const {
  return (index >= 0 && index < Is_Err()) ? entries_[static_cast<std::size_t>(index)].line : 0;
}

const char* MEErr::GetSourceFile(int index) const {
  return (index >= 0 && index < Is_Err()) ? entries_[static_cast<std::size_t>(index)].sourceFile.c_str()
                                          : nullptr;
}

// Rethrows the active exception to classify it. Outside a handler, the rethrow calls
// std::terminate. bad_alloc and length_error are caught before std::exception, from which both
// derive.
MECaught_c MECaughtNow() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return {MERefusedAllocationText, 34, true};
  } catch (const std::length_error&) {
    return {MERefusedAllocationText, 34, true};
  } catch (const twError& e) {
    const char* text = e.GetMessage();
    // A null twError text is recorded as the empty string.
    return {text ? text : "", 44, false};
  } catch (const std::exception& e) {
    return {e.what(), 44, false};
  } catch (...) {
    return {"Unknown exception", 44, false};
  }
}

const char* MEBadEntryText() {
  // The class library's own text for an index outside a table.
  static const std::string text = [] {
    twInfAry_BadEntry error("meerr", __LINE__);
    return std::string(static_cast<const char*>(error.GetMessage()));
  }();
  return text.c_str();
}

// Uses two vsnprintf passes: the first measures with a null buffer, and the va_copy supplies a
// fresh list for the second. For example, "Group index %d " with 7 measures 14 characters, is
// written into 15 bytes, and is trimmed to 14. A length of 0 or less gives an empty string.
std::string MEErrHolder_c::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}
