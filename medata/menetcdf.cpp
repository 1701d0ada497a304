#include "medata/menetcdf.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "medata/meerr.h"
#include "medata/mefs.h"

const MENetCDFCalls MENcDefault = {
    nccreate,  ncopen,   ncclose,  ncsync,   ncredef,   ncendef,   ncinquire,          ncdimdef,
    ncdimid,   ncdiminq, ncvardef, ncvarid,  ncvarinq,  ncvarput,  ncvarput1,          ncvarget,
    ncvarget1, ncattput, ncattget, ncattinq, ncattname, ncattcopy, nc_get_vara_double,
};
MENetCDFCalls MENc = MENcDefault;

int MECreateFile(const char* path, int cmode) {
  if (!path) return -1;
  return MENc.create(METoSystemPath(path).c_str(), cmode);
}

int MEOpenFile(const char* path, int mode) {
  if (!path) return -1;
  return MENc.open(METoSystemPath(path).c_str(), mode);
}

int MECloseFile(int cdfid) { return MENc.close(cdfid); }
int MEFileFlush(int cdfid) { return MENc.sync(cdfid); }
int MEDefineToggle(int flag, int cdfid) { return flag ? MENc.redef(cdfid) : MENc.endef(cdfid); }

int MEFileInq(int cdfid, int* ndims, int* nvars, int* natts, int* unlimdim) {
  return MENc.inquire(cdfid, ndims, nvars, natts, unlimdim);
}

int MEDimensionDefine(int cdfid, const char* name, long length) { return MENc.dimdef(cdfid, name, length); }
int MEDimensionID(int cdfid, const char* name) { return MENc.dimid(cdfid, name); }
int MEDimensionInq(int cdfid, int dimid, char* name, long* length) {
  return MENc.diminq(cdfid, dimid, name, length);
}

int MEVariableDefine(int cdfid, const char* name, int type, int ndims, const int* dimids) {
  return MENc.vardef(cdfid, name, static_cast<nc_type>(type), ndims, dimids);
}

int MEVariableID(int cdfid, const char* name) { return MENc.varid(cdfid, name); }

int MEVariableInq(int cdfid, int varid, char* name, nc_type* type, int* ndims, int* dimids, int dimCapacity,
                  int* natts) {
  // netCDF writes one id per dimension of the variable, up to NC_MAX_VAR_DIMS.
  std::vector<int> all(NC_MAX_VAR_DIMS, -1);
  int n = 0;
  const int result = MENc.varinq(cdfid, varid, name, type, &n, all.data(), natts);
  if (result < 0) return result;
  if (ndims) *ndims = n;
  if (dimids) {
    for (int i = 0; i < n && i < dimCapacity; ++i) dimids[i] = all[static_cast<std::size_t>(i)];
  }
  return result;
}

int MEWriteVariable(int cdfid, int varid, const long* start, const long* count, const void* values) {
  return MENc.varput(cdfid, varid, start, count, values);
}

int MEWriteVariable1(int cdfid, int varid, const long* coords, const void* value) {
  return MENc.varput1(cdfid, varid, coords, value);
}

int MEGetVariable(int cdfid, int varid, const long* start, const long* count, void* values) {
  // A model still writing may have the file in an inconsistent state for a
  // moment: a failed read is tried again, once a second, for half a minute.
  constexpr int retries = 30;
  for (int retry = 0;; ++retry) {
    const int result = MENc.varget(cdfid, varid, start, count, values);
    if (result >= 0 || retry == retries) return result;
    if (retry == 0) std::fputs("MEGetVariable Loop\n", stdout);
    std::printf("       %d \n", retry);
    std::fflush(stdout);
    MESleep(1000000);
  }
}

int MEGetDoubles(int cdfid, int varid, const long* start, const long* count, double* values) {
  int ndims = 0;
  if (MEVariableInq(cdfid, varid, nullptr, nullptr, &ndims, nullptr, 0, nullptr) < 0) return NC_ENOTVAR;
  std::vector<size_t> from(static_cast<std::size_t>(ndims)), size(static_cast<std::size_t>(ndims));
  for (int i = 0; i < ndims; ++i) {
    if (start[i] < 0 || count[i] < 0) return NC_EINVALCOORDS;
    from[static_cast<std::size_t>(i)] = static_cast<size_t>(start[i]);
    size[static_cast<std::size_t>(i)] = static_cast<size_t>(count[i]);
  }
  const int status = MENc.getdoubles(cdfid, varid, from.data(), size.data(), values);
  return status == NC_NOERR ? 0 : status;
}

bool MEIsLibraryType(nc_type type) { return type >= NC_BYTE && type <= NC_DOUBLE; }

std::string MENetCDFTypeName(nc_type type) {
  static const char* const names[] = {"",      "byte",   "char", "short", "int",    "float", "double",
                                      "ubyte", "ushort", "uint", "int64", "uint64", "string"};
  if (type >= NC_BYTE && type <= NC_STRING) return names[type];
  return "user-defined type " + std::to_string(static_cast<int>(type));
}

int MEGetVariable1(int cdfid, int varid, const long* coords, void* value) {
  return MENc.varget1(cdfid, varid, coords, value);
}

std::string MEFixedField(const std::string& text, int width) {
  std::string out = text.substr(0, static_cast<std::size_t>(width > 0 ? width - 1 : 0));
  out.resize(static_cast<std::size_t>(width > 0 ? width : 0), '\0');
  return out;
}

int MEPutText(int cdfid, int varid, const char* name, const std::string& text, int width) {
  const std::string value = width > 0 ? MEFixedField(text, width) : text + std::string(1, '\0');
  return MEWriteAttribute(cdfid, varid, name, NC_CHAR, static_cast<int>(value.size()), value.data());
}

int MEWriteAttribute(int cdfid, int varid, const char* name, int type, int len, const void* value) {
  return MENc.attput(cdfid, varid, name, static_cast<nc_type>(type), len, value);
}

int MEGetAttribute(int cdfid, int varid, const char* name, void* value) {
  return MENc.attget(cdfid, varid, name, value);
}

int MEAttributeInq(int cdfid, int varid, const char* name, nc_type* type, int* len) {
  return MENc.attinq(cdfid, varid, name, type, len);
}

int MEAttributeName(int cdfid, int varid, int attnum, char* name) {
  return MENc.attname(cdfid, varid, attnum, name);
}

int MEAttributeCopy(int incdf, int invar, const char* name, int outcdf, int outvar) {
  return MENc.attcopy(incdf, invar, name, outcdf, outvar);
}

int MEReadTextAttribute(int cdfid, int varid, const char* name, std::string& out, bool trimBlanks) {
  nc_type type = NC_NAT;
  int len = 0;
  if (MEAttributeInq(cdfid, varid, name, &type, &len) < 0) return -1;
  if (type != NC_CHAR || len < 0) return -1;
  std::vector<char> buffer(static_cast<std::size_t>(len) + 1, '\0');
  if (len > 0 && MEGetAttribute(cdfid, varid, name, buffer.data()) < 0) return -1;
  out.assign(buffer.data(), strnlen(buffer.data(), static_cast<std::size_t>(len)));
  if (trimBlanks) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  return 1;
}

namespace {

int ReadFirstNumber(int cdfid, int varid, const char* name, double& out) {
  nc_type type = NC_NAT;
  int len = 0;
  if (MEAttributeInq(cdfid, varid, name, &type, &len) < 0 || len < 1) return -1;
  std::size_t size = 0;
  switch (type) {
  case NC_BYTE:
    size = 1;
    break;
  case NC_SHORT:
    size = 2;
    break;
  case NC_INT:
  case NC_FLOAT:
    size = 4;
    break;
  case NC_DOUBLE:
    size = 8;
    break;
  default:
    return -1; // text or a type the library does not know
  }
  std::vector<unsigned char> buffer(size * static_cast<std::size_t>(len));
  if (MEGetAttribute(cdfid, varid, name, buffer.data()) < 0) return -1;
  switch (type) {
  case NC_BYTE: {
    signed char v;
    std::memcpy(&v, buffer.data(), 1);
    out = v;
    break;
  }
  case NC_SHORT: {
    int16_t v;
    std::memcpy(&v, buffer.data(), 2);
    out = v;
    break;
  }
  case NC_INT: {
    int32_t v;
    std::memcpy(&v, buffer.data(), 4);
    out = v;
    break;
  }
  case NC_FLOAT: {
    float v;
    std::memcpy(&v, buffer.data(), 4);
    out = v;
    break;
  }
  default: {
    double v;
    std::memcpy(&v, buffer.data(), 8);
    out = v;
    break;
  }
  }
  return 1;
}

template <typename T> int ReadIntegral(int cdfid, int varid, const char* name, T& out) {
  double v = 0;
  if (ReadFirstNumber(cdfid, varid, name, v) < 0) return -1;
  if (!(v >= static_cast<double>(std::numeric_limits<T>::min()) &&
        v <= static_cast<double>(std::numeric_limits<T>::max())))
    return -1;
  out = static_cast<T>(v);
  return 1;
}

} // namespace

int MEReadNumberAttribute(int cdfid, int varid, const char* name, double& out) {
  return ReadFirstNumber(cdfid, varid, name, out);
}

int MEReadAttribute(int cdfid, int varid, const char* name, int16_t& out) {
  return ReadIntegral(cdfid, varid, name, out);
}

int MEReadAttribute(int cdfid, int varid, const char* name, int32_t& out) {
  return ReadIntegral(cdfid, varid, name, out);
}

int MEReadAttribute(int cdfid, int varid, const char* name, float& out) {
  double v = 0;
  if (ReadFirstNumber(cdfid, varid, name, v) < 0) return -1;
  out = static_cast<float>(v);
  return 1;
}

int MEReadAttribute(int cdfid, int varid, const char* name, double& out) {
  return ReadFirstNumber(cdfid, varid, name, out);
}

int MEReadTypedAttribute(int cdfid, int varid, const char* name, nc_type type, void* value) {
  nc_type found = NC_NAT;
  int len = 0;
  if (MEAttributeInq(cdfid, varid, name, &found, &len) < 0 || found != type || len < 1) return -1;
  std::size_t size = 0;
  switch (type) {
  case NC_BYTE:
  case NC_CHAR:
    size = 1;
    break;
  case NC_SHORT:
    size = 2;
    break;
  case NC_INT:
  case NC_FLOAT:
    size = 4;
    break;
  case NC_DOUBLE:
    size = 8;
    break;
  default:
    return -1;
  }
  std::vector<unsigned char> buffer(size * static_cast<std::size_t>(len));
  if (MEGetAttribute(cdfid, varid, name, buffer.data()) < 0) return -1;
  std::memcpy(value, buffer.data(), size);
  return 1;
}

int MEReadTextRow(int cdfid, int varid, long row, long width, std::string& out) {
  if (width < 1) {
    out.clear();
    return 1;
  }
  std::vector<char> buffer(static_cast<std::size_t>(width) + 1, '\0');
  const long start[2] = {row, 0};
  const long count[2] = {1, width};
  if (MEGetVariable(cdfid, varid, start, count, buffer.data()) < 0) return -1;
  out.assign(buffer.data(), strnlen(buffer.data(), static_cast<std::size_t>(width)));
  return 1;
}

SuppressOptions_c::SuppressOptions_c(int* optionWord, int* errorWord)
    : savedOption_(optionWord ? *optionWord : 0), savedError_(errorWord ? *errorWord : 0),
      errorWord_(errorWord), optionWord_(optionWord) {
  if (optionWord_) *optionWord_ = 0;
}

SuppressOptions_c::~SuppressOptions_c() {
  if (errorWord_) *errorWord_ = savedError_;
  if (optionWord_) *optionWord_ = savedOption_;
}

MEQuietNetCDF_c::MEQuietNetCDF_c() : savedOptions_(ncopts), savedControl_(MEErrorControl) {
  ncopts = 0;
  MEErrorControl = 0;
}

MEQuietNetCDF_c::~MEQuietNetCDF_c() {
  ncerr = 0;
  ncopts = savedOptions_;
  MEErrorControl = savedControl_;
}
