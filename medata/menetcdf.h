// netCDF access layer: one thin wrapper per version-2 call, the retrying
// read, the option guard, and checked attribute reads.
#ifndef MEDATA_MENETCDF_H
#define MEDATA_MENETCDF_H

#include <netcdf.h>

#include <cstdint>
#include <string>
#include <vector>

// The version-2 calls the library makes, as a table so that tests can count
// calls or make one fail without a broken file. Defaults are the real calls.
struct MENetCDFCalls {
  int (*create)(const char* path, int cmode);
  int (*open)(const char* path, int mode);
  int (*close)(int ncid);
  int (*sync)(int ncid);
  int (*redef)(int ncid);
  int (*endef)(int ncid);
  int (*inquire)(int ncid, int* ndims, int* nvars, int* natts, int* unlimdim);
  int (*dimdef)(int ncid, const char* name, long len);
  int (*dimid)(int ncid, const char* name);
  int (*diminq)(int ncid, int dimid, char* name, long* len);
  int (*vardef)(int ncid, const char* name, nc_type type, int ndims, const int* dimids);
  int (*varid)(int ncid, const char* name);
  int (*varinq)(int ncid, int varid, char* name, nc_type* type, int* ndims, int* dimids, int* natts);
  int (*varput)(int ncid, int varid, const long* start, const long* count, const void* values);
  int (*varput1)(int ncid, int varid, const long* index, const void* value);
  int (*varget)(int ncid, int varid, const long* start, const long* count, void* values);
  int (*varget1)(int ncid, int varid, const long* index, void* value);
  int (*attput)(int ncid, int varid, const char* name, nc_type type, int len, const void* value);
  int (*attget)(int ncid, int varid, const char* name, void* value);
  int (*attinq)(int ncid, int varid, const char* name, nc_type* type, int* len);
  int (*attname)(int ncid, int varid, int attnum, char* name);
  int (*attcopy)(int inid, int invarid, const char* name, int outid, int outvarid);
  int (*attdel)(int ncid, int varid, const char* name);
  // The one current call: values of any numeric type, converted to double
  // (the version-2 calls read only the classic types, unconverted).
  int (*getdoubles)(int ncid, int varid, const size_t* start, const size_t* count, double* values);
  // Values of any classic numeric type, converted to the memory type given
  // (NC_BYTE: unsigned char, NC_SHORT, NC_INT, NC_FLOAT, NC_DOUBLE).
  int (*gettyped)(int ncid, int varid, const size_t* start, const size_t* count, nc_type memoryType,
                  void* values);
};
extern MENetCDFCalls MENc;
extern const MENetCDFCalls MENcDefault;

// Open and create modes: symbolic only (the literal 11 of old code means an
// in-memory file to today's netCDF).
constexpr int MEModeRead = NC_NOWRITE;
constexpr int MEModeWrite = NC_WRITE;
constexpr int MEModeClobber = NC_CLOBBER;

// Paths are handed over in the library's internal (backslash) form and
// converted to the system's form here.
int MECreateFile(const char* path, int cmode);
int MEOpenFile(const char* path, int mode);
// The same with a path already in the system's form: opening for writing
// then takes no memory of the library's own, so that it can follow steps
// that must not be refused half way.
int MEOpenSystemFile(const char* systemPath, int mode);
int MECloseFile(int cdfid);
int MEFileFlush(int cdfid);
int MEDefineToggle(int flag, int cdfid);
// A file that a define-mode bracket put into define mode and netCDF would
// not take out again: the next write to it (a value, an attribute, a sync)
// ends define mode first, so that one refused ending does not leave the
// file refusing every value after it.
void MEDefineLeftOpen(int cdfid) noexcept;
int MEFileInq(int cdfid, int* ndims, int* nvars, int* natts, int* unlimdim);
int MEDimensionDefine(int cdfid, const char* name, long length);
int MEDimensionID(int cdfid, const char* name);
// `name` must hold NC_MAX_NAME + 1 bytes when given.
int MEDimensionInq(int cdfid, int dimid, char* name, long* length);
int MEVariableDefine(int cdfid, const char* name, int type, int ndims, const int* dimids);
// Defines a variable, or takes over one of that name and shape that a
// writer left unused in the file (a scheme whose creation failed); its id,
// or -1 (a variable of that name and another shape is not taken).
int MEVariableDefineOrTake(int cdfid, const char* name, int type, int ndims, const int* dimids);
int MEVariableID(int cdfid, const char* name);
// The dimension ids are copied into `dimids` up to `dimCapacity` entries;
// *ndims gets the true count so that callers can refuse wide variables.
int MEVariableInq(int cdfid, int varid, char* name, nc_type* type, int* ndims, int* dimids, int dimCapacity,
                  int* natts);
int MEWriteVariable(int cdfid, int varid, const long* start, const long* count, const void* values);
int MEWriteVariable1(int cdfid, int varid, const long* coords, const void* value);
// Reads of a classic file open for reading refuse values that lie past the
// end of the file (it was cut short): they fail at once, without the retries,
// and MEShortFileText names the file and the bytes; it is empty after any
// other read.
int MEGetVariable(int cdfid, int varid, const long* start, const long* count, void* values);
int MEGetVariable1(int cdfid, int varid, const long* coords, void* value);
// MEGetVariable into a buffer of `memoryType` (NC_BYTE: unsigned char,
// NC_SHORT, NC_INT, NC_FLOAT, NC_DOUBLE), whatever the variable's own type:
// netCDF converts the values, so that the buffer never takes more bytes a
// value than its type has. A variable of that type (a char variable into
// bytes) is read as it stands.
int MEGetVariableAs(int cdfid, int varid, const long* start, const long* count, nc_type memoryType,
                    void* values);
// The memory type of a buffer of T for MEGetVariableAs.
template <typename T> constexpr nc_type MEMemoryType() {
  static_assert(sizeof(T) == 0, "no netCDF memory type for this buffer");
  return NC_NAT;
}
template <> constexpr nc_type MEMemoryType<unsigned char>() { return NC_BYTE; }
template <> constexpr nc_type MEMemoryType<int16_t>() { return NC_SHORT; }
template <> constexpr nc_type MEMemoryType<int32_t>() { return NC_INT; }
template <> constexpr nc_type MEMemoryType<float>() { return NC_FLOAT; }
template <> constexpr nc_type MEMemoryType<double>() { return NC_DOUBLE; }
// Reads into a buffer of T, whatever the variable's type: the read of every
// buffer of a fixed type.
template <typename T> int MEGetValues(int cdfid, int varid, const long* start, const long* count, T* values) {
  return MEGetVariableAs(cdfid, varid, start, count, MEMemoryType<T>(), values);
}
const std::string& MEShortFileText();
// The text of a failed read: the short file's, else `usual`.
const char* MEReadFailureText(const char* usual);
int MEWriteAttribute(int cdfid, int varid, const char* name, int type, int len, const void* value);
int MEGetAttribute(int cdfid, int varid, const char* name, void* value);

// Writer helpers. A text in a fixed-width field: cut to width - 1 characters
// and NUL-padded to the width. A text attribute: in such a field when a width
// is given, else the text with its NUL. A one-value numeric attribute.
std::string MEFixedField(const std::string& text, int width);
int MEPutText(int cdfid, int varid, const char* name, const std::string& text, int width = -1);
template <typename T> int MEPutNumber(int cdfid, int varid, const char* name, int type, T value) {
  return MEWriteAttribute(cdfid, varid, name, type, 1, &value);
}
int MEAttributeInq(int cdfid, int varid, const char* name, nc_type* type, int* len);
int MEAttributeName(int cdfid, int varid, int attnum, char* name);
int MEAttributeCopy(int incdf, int invar, const char* name, int outcdf, int outvar);
// Deletes an attribute (`ncattdel`); the file must be in define mode.
int MEDeleteAttribute(int cdfid, int varid, const char* name);

// Checked attribute reads: the attribute's type and length are asked first,
// so that no file can write past a field. Text: the value up to its first NUL
// (`trimBlanks` also drops trailing blanks); -1 when missing or not text.
int MEReadTextAttribute(int cdfid, int varid, const char* name, std::string& out, bool trimBlanks = false);
// Numeric: the first value of any numeric type, converted; -1 when missing,
// empty or text. The narrow forms take any width on file (a "long" TotalFiles
// reads as well as a "short" one).
int MEReadNumberAttribute(int cdfid, int varid, const char* name, double& out);
int MEReadAttribute(int cdfid, int varid, const char* name, int16_t& out);
int MEReadAttribute(int cdfid, int varid, const char* name, int32_t& out);
int MEReadAttribute(int cdfid, int varid, const char* name, float& out);
int MEReadAttribute(int cdfid, int varid, const char* name, double& out);
// The first value in the exact type given (`type`); -1 when the attribute's
// type differs or it is missing. `value` must hold one value of that type.
int MEReadTypedAttribute(int cdfid, int varid, const char* name, nc_type type, void* value);

// Values of any numeric type (the 64-bit and unsigned ones of netCDF-4
// files too) converted to double; the netCDF error code (negative) when they
// cannot be read as numbers.
int MEGetDoubles(int cdfid, int varid, const long* start, const long* count, double* values);
// Whether the variable records of the library hold a type (the classic ones).
bool MEIsLibraryType(nc_type type);
// A type's name as ncdump writes it ("int64", "ubyte", ...).
std::string MENetCDFTypeName(nc_type type);

// Reads a char variable's row into text (up to the first NUL).
int MEReadTextRow(int cdfid, int varid, long row, long width, std::string& out);

// A print of a classic file (at its path in the system's form) as it lies
// on disk, read in one go and without netCDF: its dimensions, its global
// attributes, its variables with the attributes named in `varAtts`, and the
// values of the fixed variables named in `tables`; the record count and the
// other attributes of the variables are left out. Two prints alike say the
// file holds the same in all of these. The values of the fixed variables
// named in `extras` go to `extraValues` as they lie on file (big-endian),
// each empty when the file lacks it. 1, or -1 when the file cannot be read
// as a classic file.
int MEClassicPrint(const std::string& systemPath, const std::vector<std::string>& varAtts,
                   const std::vector<std::string>& tables, const std::vector<std::string>& extras,
                   std::string& print, std::vector<std::string>& extraValues);

// Scoped silence: while it lives the option word is 0; at its end both words
// get back the values they had at its start.
class SuppressOptions_c {
public:
  explicit SuppressOptions_c(int* optionWord, int* errorWord = nullptr);
  ~SuppressOptions_c();
  SuppressOptions_c(const SuppressOptions_c&) = delete;
  SuppressOptions_c& operator=(const SuppressOptions_c&) = delete;

private:
  int savedOption_;
  int savedError_;
  int* errorWord_;
  int* optionWord_;
};

// Closes a file when it ends, unless closed before: a file a writer makes is
// not left open by a step that fails, for want of memory or otherwise.
class MEFileCloser_c {
public:
  explicit MEFileCloser_c(int cdfid) : id_(cdfid) {}
  ~MEFileCloser_c() { Close(); }
  MEFileCloser_c(const MEFileCloser_c&) = delete;
  MEFileCloser_c& operator=(const MEFileCloser_c&) = delete;
  // Closes it now; netCDF's result, or 0 when it was closed already.
  int Close() noexcept;
  // Keeps it open: the id, which the caller now holds.
  int Release() noexcept {
    const int id = id_;
    id_ = -1;
    return id;
  }

private:
  int id_;
};

// Silences netCDF (ncopts 0) and the library's error trace for a stretch and
// clears ncerr at its end.
class MEQuietNetCDF_c {
public:
  MEQuietNetCDF_c();
  ~MEQuietNetCDF_c();
  MEQuietNetCDF_c(const MEQuietNetCDF_c&) = delete;
  MEQuietNetCDF_c& operator=(const MEQuietNetCDF_c&) = delete;

private:
  int savedOptions_;
  int savedControl_;
};

#endif
