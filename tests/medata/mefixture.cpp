/*
 * Helpers shared by the medata tests. They provide a temporary directory, shell and Python
 * runners, a NetCDF listing, and hooks that count sleeps, fix the clock, cap buffer sizes or
 * refuse chosen NetCDF writes or reads. They also hold the CDL text of a small road data set of
 * three schemes, written out with ncgen. Each hook is installed by a constructor or call and
 * removed by a destructor or StopRefusingWrites. The hooks keep their counts in file-scope
 * variables, so only one of each kind can be active at a time.
 */
#include "mefixture.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <utility>

#include "medata/mefs.h"
#include "medata/menetcdf.h"
#include "medata/mevar.h"
#include "twClib/debug.h"

namespace mefixture {

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the directory. The path always
  // ends in "/", so file names can be appended directly; if creation fails it falls back to "./",
  // which the destructor never removes.
  std::string pattern = (std::filesystem::temp_directory_path() / "medata-XXXXXX").string();
  // mkdtemp writes into its argument, so the pattern is copied into a writable NUL-terminated
  // buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const char* made = mkdtemp(buffer.data());
  path_ = made ? std::string(made) + "/" : std::string("./");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (path_ != "./") std::filesystem::remove_all(path_, ec);
}

// Joins the text of each entry, each preceded by a newline and two spaces. With no entries it
// returns an empty string.
std::string EntryLines(const MEErrHolder_c& holder) {
  std::string all;
  for (int i = 0; i < holder.Is_Err(); ++i) {
    std::string text;
    holder.GetErr(text, nullptr, nullptr, nullptr, i);
    all += "\n  " + text;
  }
  return all;
}

// Counts the entries in /proc/self/fd, which is Linux-only. The descriptor the iterator itself
// holds can be among them, so compare only counts taken the same way.
int OpenFileCount() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// popen captures only stdout, so callers append 2>&1 to catch errors. The status receives pclose's
// wait status, or -1 when popen fails, and the output is then empty.
std::string Run(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

void WriteText(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// The CDL goes to file + ".cdl" and ncgen builds the file in the given kind. On a nonzero status
// the ASSERT fails the test and returns early, leaving the .cdl file in place.
void MakeNetCDF(const std::string& file, const std::string& cdl, const std::string& kind) {
  const std::string cdlFile = file + ".cdl";
  WriteText(cdlFile, cdl);
  int status = 0;
  const std::string output = Run("ncgen -k '" + kind + "' -o '" + file + "' '" + cdlFile + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << "ncgen refused " << cdlFile << ":\n" << output;
  std::remove(cdlFile.c_str());
}

std::string DumpHeader(const std::string& file) { return Run("ncdump -h '" + file + "' 2>&1"); }

namespace {

// Numbers as text, every digit a float or double holds.
std::string Numbers(const std::vector<double>& values) {
  std::string text;
  char number[32];
  for (double v : values) {
    std::snprintf(number, sizeof number, " %.17g", v);
    text += number;
  }
  return text;
}

// Text, its NUL padding shown as its length.
std::string Quoted(const std::vector<char>& text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == '\0') --n;
  std::string quoted = " \"" + std::string(text.data(), n) + "\"";
  return n == text.size() ? quoted : quoted + " padded to " + std::to_string(text.size());
}

// Lists count attributes of variable var (NC_GLOBAL for the file), one line each. Text attributes
// are shown quoted, and every other type is read as doubles and shown with its type number. An
// attribute whose name or type cannot be read gives a line saying so, and the loop goes on.
std::string Attributes(int id, int var, const std::string& owner, int count) {
  std::string lines;
  for (int a = 0; a < count; ++a) {
    // One extra byte so a name of NC_MAX_NAME characters stays NUL-terminated.
    char name[NC_MAX_NAME + 1] = {0};
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_attname(id, var, a, name) != NC_NOERR ||
        nc_inq_att(id, var, name, &type, &length) != NC_NOERR) {
      lines += "  attribute " + std::to_string(a) + " unreadable\n";
      continue;
    }
    lines += "  " + owner + ":" + std::string(name);
    if (type == NC_CHAR) {
      std::vector<char> text(length);
      nc_get_att_text(id, var, name, text.data());
      lines += Quoted(text) + "\n";
    } else {
      std::vector<double> values(length);
      nc_get_att_double(id, var, name, values.data());
      lines += " (type " + std::to_string(type) + ")" + Numbers(values) + "\n";
    }
  }
  return lines;
}

} // namespace

// Opens the file read-only and lists its dimensions (marking the unlimited one), the global
// attributes, then each variable's type, dimension ids, attributes and values. A file that will
// not open yields one line with nc_strerror's text.
std::string NetCDFListing(const std::string& file) {
  int id = -1;
  const int opened = nc_open(file.c_str(), NC_NOWRITE, &id);
  const std::string name = std::filesystem::path(file).filename().string();
  if (opened != NC_NOERR) return "file " + name + ": " + nc_strerror(opened) + "\n";
  std::string lines = "file " + name + "\n";
  int ndims = 0, nvars = 0, natts = 0, unlimited = -1;
  nc_inq(id, &ndims, &nvars, &natts, &unlimited);
  for (int d = 0; d < ndims; ++d) {
    char dim[NC_MAX_NAME + 1] = {0};
    std::size_t length = 0;
    nc_inq_dim(id, d, dim, &length);
    lines += "dimension " + std::string(dim) + " = " + std::to_string(length) +
             (d == unlimited ? " (unlimited)\n" : "\n");
  }
  lines += Attributes(id, NC_GLOBAL, "", natts);
  for (int v = 0; v < nvars; ++v) {
    char var[NC_MAX_NAME + 1] = {0};
    nc_type type = NC_NAT;
    int nd = 0, dims[NC_MAX_VAR_DIMS], na = 0;
    nc_inq_var(id, v, var, &type, &nd, dims, &na);
    // values is the product of the dimension lengths, and row ends as the last dimension's length.
    // For TowerName(3, 8) that gives 24 values printed as three quoted rows of 8.
    std::size_t values = 1, row = 1;
    std::string shape;
    for (int i = 0; i < nd; ++i) {
      std::size_t length = 0;
      nc_inq_dimlen(id, dims[i], &length);
      values *= length;
      row = length;
      shape += " " + std::to_string(dims[i]);
    }
    lines +=
        "variable " + std::string(var) + " (type " + std::to_string(type) + ", dimensions" + shape + ")\n";
    lines += Attributes(id, v, var, na);
    if (type == NC_CHAR) {
      std::vector<char> text(values);
      // A variable with no values, such as one over an empty unlimited dimension, skips the read.
      if (values > 0) nc_get_var_text(id, v, text.data());
      // A char variable with no dimensions prints no value lines, because the loop needs nd > 0.
      for (std::size_t at = 0; nd > 0 && row > 0 && at < values; at += row)
        lines += "  =" +
                 Quoted(std::vector<char>(text.begin() + static_cast<long>(at),
                                          text.begin() + static_cast<long>(at + row))) +
                 "\n";
    } else {
      std::vector<double> numbers(values);
      if (values > 0) nc_get_var_double(id, v, numbers.data());
      lines += "  " + std::string(var) + " =" + Numbers(numbers) + "\n";
    }
  }
  nc_close(id);
  return lines;
}

namespace {

std::string RunPython(const std::string& script) {
  // mkstemp creates the file under a unique name. Its descriptor is closed because WriteText
  // reopens the file by name, and the file is removed after the run.
  char name[] = "/tmp/medata-pyXXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  WriteText(name, script);
  const std::string out = Run(std::string("/usr/bin/python3 ") + name + " 2>&1");
  std::remove(name);
  return out;
}

} // namespace

std::vector<double> PythonValues(const std::string& file, const std::string& var, const std::string& slice) {
  // set_auto_maskandscale(False) makes netCDF4 return the stored values, fill values included,
  // unscaled. The slice is flattened to float64, and each value is printed with repr.
  const std::string script = "import netCDF4, numpy\n"
                             "ds = netCDF4.Dataset('" +
                             file +
                             "')\n"
                             "ds.set_auto_maskandscale(False)\n"
                             "a = numpy.asarray(ds.variables['" +
                             var + "'][" + slice +
                             "]).astype('float64').ravel()\n"
                             "print(' '.join(repr(float(x)) for x in a))\n";
  std::istringstream in(RunPython(script));
  std::vector<double> values;
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // A word that does not parse whole as a number, such as part of a Python traceback, records a
    // nonfatal failure instead of a value.
    if (end && *end == '\0')
      values.push_back(v);
    else
      ADD_FAILURE() << "python oracle said: " << word;
  }
  return values;
}

std::string PythonEval(const std::string& file, const std::string& expression) {
  const std::string script = "import netCDF4, numpy\n"
                             "ds = netCDF4.Dataset('" +
                             file +
                             "')\n"
                             "ds.set_auto_maskandscale(False)\n"
                             "print(" +
                             expression + ")\n";
  std::string out = RunPython(script);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

namespace {
// Both counters are reset by each SleepCounter and grow on every hooked sleep.
int sleeps = 0;
long sleptMs = 0;
// Stands in for sleeping: it records the call and the milliseconds asked, and returns at once.
void CountingSleep(unsigned ms) {
  ++sleeps;
  sleptMs += ms;
}
double fixedNow = 0.0;
double FixedNow() { return fixedNow; }
} // namespace

SleepCounter::SleepCounter() {
  sleeps = 0;
  sleptMs = 0;
  // The destructor hands twSetSleepHook nullptr when the counter goes out of scope.
  twSetSleepHook(CountingSleep);
}

SleepCounter::~SleepCounter() { twSetSleepHook(nullptr); }

int SleepCounter::Count() const { return sleeps; }
long SleepCounter::TotalMilliseconds() const { return sleptMs; }

namespace {

// noinline and the empty asm statement keep this call in the built code, so every first refusal
// passes through a named function.
__attribute__((noinline)) void RefusedHereDebug() { asm volatile(""); }
// writesToPass counts down to the operation to refuse, writesRefused counts refusals, and
// refusingTheRest makes every operation after the first refusal fail too.
int writesToPass = 0;
long writesRefused = 0;
bool refusingTheRest = false;
// Whether this write is one to refuse.
bool RefuseThisWrite() {
  // With refusingTheRest set, each call after the first refusal is refused and counted.
  if (refusingTheRest && writesRefused > 0) {
    ++writesRefused;
    return true;
  }
  // The counter drops only while positive. With n = 3, the first two calls pass (3→2, 2→1) and the
  // third reaches 0 and is refused. Once it is at 0, later calls pass again, and n = 0 refuses
  // nothing.
  if (writesToPass <= 0 || --writesToPass > 0) return false;
  ++writesRefused;
  RefusedHereDebug();
  return true;
}

} // namespace

// Refuses the n-th hooked operation and every one after it.
void RefuseWritesFrom(int n) {
  RefuseNthWrite(n);
  refusingTheRest = true;
}

// Resets the counters and wraps the write entries of MENc, from create to attdel. Each wrapper
// fails with -1 when RefuseThisWrite says so, and otherwise forwards to the MENcDefault entry.
// Reads are left alone, and the countdown is shared with RefuseNthRead, so calling either restarts
// it.
void RefuseNthWrite(int n) {
  writesToPass = n;
  writesRefused = 0;
  refusingTheRest = false;
  MENc.create = [](const char* p, int m) { return RefuseThisWrite() ? -1 : MENcDefault.create(p, m); };
  MENc.sync = [](int id) { return RefuseThisWrite() ? -1 : MENcDefault.sync(id); };
  MENc.redef = [](int id) { return RefuseThisWrite() ? -1 : MENcDefault.redef(id); };
  MENc.endef = [](int id) { return RefuseThisWrite() ? -1 : MENcDefault.endef(id); };
  MENc.dimdef = [](int id, const char* name, long length) {
    return RefuseThisWrite() ? -1 : MENcDefault.dimdef(id, name, length);
  };
  MENc.vardef = [](int id, const char* name, nc_type type, int ndims, const int* dims) {
    return RefuseThisWrite() ? -1 : MENcDefault.vardef(id, name, type, ndims, dims);
  };
  MENc.varput = [](int id, int var, const long* start, const long* count, const void* values) {
    return RefuseThisWrite() ? -1 : MENcDefault.varput(id, var, start, count, values);
  };
  MENc.varput1 = [](int id, int var, const long* at, const void* value) {
    return RefuseThisWrite() ? -1 : MENcDefault.varput1(id, var, at, value);
  };
  MENc.attput = [](int id, int var, const char* name, nc_type type, int len, const void* value) {
    return RefuseThisWrite() ? -1 : MENcDefault.attput(id, var, name, type, len, value);
  };
  MENc.attcopy = [](int in, int inVar, const char* name, int out, int outVar) {
    return RefuseThisWrite() ? -1 : MENcDefault.attcopy(in, inVar, name, out, outVar);
  };
  MENc.attdel = [](int id, int var, const char* name) {
    return RefuseThisWrite() ? -1 : MENcDefault.attdel(id, var, name);
  };
}

namespace {

// The read refused last, whose retries are refused as well: the same call
// with the same arguments, with no other read between.
struct RefusedRead {
  int id = -1, var = -1;
  const void *start = nullptr, *count = nullptr, *values = nullptr;
  bool Same(int i, int v, const void* s, const void* c, const void* x) const {
    return id == i && var == v && start == s && count == c && values == x;
  }
} refusedRead;

bool RefuseThisRead(int id, int var, const void* start, const void* count, const void* values) {
  // Right after a refusal, a retry with identical arguments is refused as well and counted.
  if (writesRefused > 0 && refusedRead.Same(id, var, start, count, values)) {
    ++writesRefused;
    return true;
  }
  // Any other read clears the record and takes its turn in the countdown, so only an unbroken run
  // of identical retries keeps failing.
  refusedRead = RefusedRead();
  if (!RefuseThisWrite()) return false;
  refusedRead = {id, var, start, count, values};
  return true;
}

} // namespace

// Wraps the read entries of MENc in the same way. getdoubles reports a refusal as NC_EIO, and the
// other read entries report -1.
void RefuseNthRead(int n) {
  writesToPass = n;
  writesRefused = 0;
  refusingTheRest = false;
  refusedRead = RefusedRead();
  MENc.varget = [](int id, int var, const long* start, const long* count, void* values) {
    return RefuseThisRead(id, var, start, count, values) ? -1
                                                         : MENcDefault.varget(id, var, start, count, values);
  };
  MENc.varget1 = [](int id, int var, const long* at, void* value) {
    // varget1 has no count, so its record holds nullptr there.
    return RefuseThisRead(id, var, at, nullptr, value) ? -1 : MENcDefault.varget1(id, var, at, value);
  };
  MENc.getdoubles = [](int id, int var, const size_t* start, const size_t* count, double* values) {
    return RefuseThisRead(id, var, start, count, values)
               ? NC_EIO
               : MENcDefault.getdoubles(id, var, start, count, values);
  };
  MENc.gettyped = [](int id, int var, const size_t* start, const size_t* count, nc_type type, void* values) {
    return RefuseThisRead(id, var, start, count, values)
               ? -1
               : MENcDefault.gettyped(id, var, start, count, type, values);
  };
}

// Restores every MENc entry from MENcDefault, reads included. It returns the refusals counted,
// retries included.
long StopRefusingWrites() {
  MENc = MENcDefault;
  writesToPass = 0;
  refusingTheRest = false;
  return writesRefused;
}

FixedClock::FixedClock(double now) {
  fixedNow = now;
  // While this object lives, the clock hook returns now. The destructor hands MESetClock nullptr.
  MESetClock(FixedNow);
}

FixedClock::~FixedClock() { MESetClock(nullptr); }

namespace {

std::vector<std::size_t> askedSizes;

unsigned char* SmallBlock(std::size_t bytes) {
  askedSizes.push_back(bytes);
  // Requests above 65536 bytes get nullptr, as a failed allocation would. Smaller ones use nothrow
  // new[], which can also give nullptr, and every size asked is recorded first.
  return bytes <= 65536 ? new (std::nothrow) unsigned char[bytes] : nullptr;
}

} // namespace

SmallBuffers::SmallBuffers() {
  // Starts each instance with an empty record of sizes asked.
  askedSizes.clear();
  MESetBufferAllocator(SmallBlock);
}

SmallBuffers::~SmallBuffers() { MESetBufferAllocator(nullptr); }

const std::vector<std::size_t>& SmallBuffers::Asked() const { return askedSizes; }

void SmallBuffers::Clear() { askedSizes.clear(); }

namespace {

using AttributeList = std::vector<std::pair<std::string, std::string>>;

// CDL lines of attributes of a variable (of the file when `owner` is empty).
std::string Attributes(const std::string& owner, const AttributeList& list) {
  std::string out;
  for (const auto& a : list) out += "\t\t" + owner + ":" + a.first + " = " + a.second + " ;\n";
  return out;
}

// Puts the text between double quotes as given, so any CDL escaping must already be in it, as in
// the VisualMask comment.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// One scheme of the road data set, as its entry in the data-set file says.
struct RoadScheme {
  const char* name;
  const char* fileName;
  const char* type;
  const char* dataClass;
  bool described; // the descriptive texts and the time base are present
  const char* modelRunning;
  const char* coordSystem;
  const char* coordUnits;
  int dims;
  const char* bases[3];
  const char* totalFiles;
  int frames;
  const char* timeVarLocFlag;
  AttributeList kindAttributes;
  std::vector<std::string> kindLists;
  // The tables' values, CDL lists over the data set's three records.
  const char* times;
  const char* internalFrames;
  const char* fileNumbers;
  const char* paths;
  const char* points[2];
  AttributeList listRows;
};

// Three schemes: a two-dimensional gridded wind with three records, and a discrete stations scheme
// and a particle plume with two each. Their unused third record is "_", the CDL fill value.
std::vector<RoadScheme> RoadSchemes() {
  return {
      {"wind",
       "wind.1",
       "Gridded",
       "Weather",
       true,
       "0s",
       "Global Spherical",
       "meters",
       2,
       {"10.", "20.", "0.5"},
       "1s",
       3,
       "0s",
       {},
       {},
       "0, 10, 20",
       "0, 1, 2",
       "0, 0, 0",
       "0, 0, 0",
       {"4, 4, 4", "3, 3, 3"},
       {}},
      {"stations",
       "stations.2",
       "Discrete",
       "Weather",
       false,
       "1s",
       "Standard Cartesian",
       "kilometers",
       1,
       {"1.", "2.", "3."},
       "1",
       2,
       "0s",
       {{"NumberofGroups", "1s"}},
       {"GroupList"},
       "100, 200, _",
       "0, 1, _",
       "0, 0, _",
       "0, _, _",
       {"3, 3, _", nullptr},
       {{"GroupList", Quoted("Stations")}}},
      {"plume",
       "plume.3",
       "Particle",
       "Dispersion",
       false,
       "0s",
       "Registered Cartesian",
       "meters",
       1,
       {"0.", "0.", "0."},
       "1s",
       2,
       "1s",
       {{"NumberofGroups", "0s"}, {"NumberofSources", "1s"}},
       {"GroupList", "SourceList"},
       "5, 6, _",
       "0, 1, _",
       "0, 0, _",
       "0, _, _",
       {"2, 2, _", nullptr},
       {{"SourceList", Quoted("stack")}}},
  };
}

// The header variable of scheme `n` with its attributes, then its tables.
std::string HeaderCdl(int n, const RoadScheme& s) {
  // Scheme n's header is the char variable "Scheme-n" with its attributes. Four per-record tables
  // follow ("Scheme-0--TimeStamp" and so on), then VarUpdateRecord, one point-count table per
  // spatial dimension, and the kind's name lists.
  const std::string v = "Scheme-" + std::to_string(n);
  std::string out = "\tchar " + v + "(MaxNameLength) ;\n";
  out += Attributes(v, {{"SchemeName", Quoted(s.name)},
                        {"FileName", Quoted(s.fileName)},
                        {"SchemeType", Quoted(s.type)},
                        {"DataClass", Quoted(s.dataClass)}});
  if (s.described)
    out += Attributes(v, {{"SchemeSource", Quoted("Unknown Source")},
                          {"SchemeModel", Quoted("Unknown Model")},
                          {"Description", Quoted("No Description")},
                          {"TimeBase", Quoted("NoOffset since 1970-01-01 00:00:0.000000 00:00")}});
  out += Attributes(v, {{"ModelRunning", s.modelRunning},
                        {"CoordSystem", Quoted(s.coordSystem)},
                        {"CoordUnits", Quoted(s.coordUnits)},
                        {"NumberofDimensions", std::to_string(s.dims) + "s"},
                        {"XBase", s.bases[0]},
                        {"YBase", s.bases[1]},
                        {"ZBase", s.bases[2]},
                        {"MaxMinPathid", "0s"},
                        {"TotalFiles", s.totalFiles},
                        {"TotalFrames", std::to_string(s.frames)},
                        {"LastFrameWritten", std::to_string(s.frames - 1)},
                        {"TimeVarLocFlag", s.timeVarLocFlag},
                        {"RecordLock", "0s"},
                        {"LastUpdateTime", "800000000."}});
  out += Attributes(v, s.kindAttributes);
  const struct {
    const char* type;
    const char* suffix;
  } tables[] = {
      {"double", "TimeStamp"}, {"short", "InternalFrameNo"}, {"int", "FileNo"}, {"short", "PathidList"}};
  for (const auto& t : tables)
    out += "\t" + std::string(t.type) + " " + v + "--" + t.suffix + "(TimeSteps) ;\n";
  out += "\tdouble " + v + "--VarUpdateRecord(TimeSteps, MaxVariables) ;\n" +
         Attributes(v + "--VarUpdateRecord", {{"_FillValue", "0."}});
  for (int a = 0; a < s.dims; ++a)
    out += "\tint " + v + (a == 0 ? "--NumXPoints" : "--NumYPoints") + "(TimeSteps) ;\n";
  for (const std::string& list : s.kindLists)
    out += "\tchar " + v + "--" + list + "(MaxVariables, MaxNameLength) ;\n";
  return out;
}

// The values of scheme `n`'s header variable and tables.
std::string HeaderDataCdl(int n, const RoadScheme& s) {
  const std::string v = "Scheme-" + std::to_string(n);
  AttributeList rows = {{"TimeStamp", s.times},
                        {"InternalFrameNo", s.internalFrames},
                        {"FileNo", s.fileNumbers},
                        {"PathidList", s.paths},
                        {"NumXPoints", s.points[0]}};
  // NumYPoints gets values only for two-dimensional schemes, matching the tables HeaderCdl
  // declares.
  if (s.dims >= 2) rows.push_back({"NumYPoints", s.points[1]});
  rows.insert(rows.end(), s.listRows.begin(), s.listRows.end());
  std::string out = " " + v + " = " + Quoted("---Variable List and Frame Info---") + " ;\n";
  for (const auto& r : rows) out += " " + v + "--" + r.first + " = " + r.second + " ;\n";
  return out;
}

// Builds the data set file's CDL: fixed dimensions and data-set tables, each scheme's header, the
// global attributes, then the data. NumberofSchemes and the per-kind counts in the globals agree
// with the three RoadSchemes rows, so all of them must change together.
std::string DataSetCdl() {
  const std::vector<RoadScheme> schemes = RoadSchemes();
  std::string out = R"(netcdf run1 {
dimensions:
	TimeSteps = UNLIMITED ;
	MaxSchemes = 33 ;
	MaxPaths = 17 ;
	MaxVariables = 101 ;
	MaxVectors = 31 ;
	MaxPathName = 129 ;
	MaxNameLength = 65 ;
variables:
	char Paths(MaxPaths, MaxPathName) ;
	float PathSpaceUsed(MaxPaths) ;
		PathSpaceUsed:_FillValue = 0.f ;
	float PathSpaceMax(MaxPaths) ;
	char SchemeNames(MaxSchemes, MaxNameLength) ;
	char SchemeTypes(MaxSchemes, MaxNameLength) ;
)";
  for (std::size_t n = 0; n < schemes.size(); ++n) out += HeaderCdl(static_cast<int>(n), schemes[n]);
  out += R"(
// global attributes:
		:VIDO = 1005s ;
		:NameOfDataSet = "run1.DeDOR" ;
		:CreationDate = "NoOffset since 1995-07-04 00:00:0.000000 00:00" ;
		:OrganizationName = "Default-Organization" ;
		:NumberofPaths = 1s ;
		:NumberofSchemes = 3s ;
		:NumberofDiscretes = 1s ;
		:NumberofGrids = 1s ;
		:NumberofParticles = 1s ;
		:Description = " " ;
		:MemoryMode = 2s ;
data:
 Paths = ".\\" ;
)";
  std::string names, types;
  for (const RoadScheme& s : schemes) {
    // Lists the quoted names and types in scheme order, separated by ", ".
    names += (names.empty() ? "" : ", ") + Quoted(s.name);
    types += (types.empty() ? "" : ", ") + Quoted(s.type);
  }
  out += " SchemeNames = " + names + " ;\n SchemeTypes = " + types + " ;\n";
  for (std::size_t n = 0; n < schemes.size(); ++n) out += HeaderDataCdl(static_cast<int>(n), schemes[n]);
  return out + "}\n";
}

// The start of a scheme data file: its dimensions, the time variable (with
// its flags when `flagged`) and the three location variables over `axes`
// of class `locationClass`, with their units when given.
std::string DataFileHead(const std::string& name, const std::string& dimensions, bool flagged,
                         const std::string& axes, const char* locationClass, const char* const* units) {
  std::string out =
      "netcdf " + name + " {\ndimensions:\n\tFrameNumber = UNLIMITED ;\n" + dimensions +
      "variables:\n\tdouble Time(FrameNumber) ;\n" +
      Attributes("Time", {{"TimeBase", Quoted("seconds since 1970-01-01 00:00:0.000000 00:00")}});
  // With flagged, the Time variable also gets TimeVarFlag 1 and PointVarFlag 0.
  if (flagged) out += Attributes("Time", {{"TimeVarFlag", "1s"}, {"PointVarFlag", "0s"}});
  const char* const locations[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
  for (int a = 0; a < 3; ++a) {
    out += std::string("\tfloat ") + locations[a] + "(" + axes + ") ;\n";
    // Units are written only when given, while DeDORVarType is written for every location
    // variable.
    if (units) out += Attributes(locations[a], {{"units", Quoted(units[a])}});
    out += Attributes(locations[a], {{"DeDORVarType", locationClass}});
  }
  return out;
}

// The global attributes of a scheme data file: title, `first`, the kind's
// counts and flags (with the update time when given), then `last`.
std::string DataFileGlobals(const char* title, const AttributeList& first, const char* type,
                            const char* frames, const char* updated, const char* running,
                            const AttributeList& last) {
  // Attribute order is: title, first, the kind's fixed attributes, LastUpdateTime when updated is
  // non-null, ModelRunning, VarListFlags, then last.
  AttributeList list = {{"title", Quoted(title)}};
  list.insert(list.end(), first.begin(), first.end());
  list.insert(
      list.end(),
      {{"SchemeType", Quoted(type)}, {"SCHEME", "1005s"}, {"FramesAvailable", frames}, {"TotalFiles", "1"}});
  if (updated) list.push_back({"LastUpdateTime", updated});
  list.insert(list.end(), {{"ModelRunning", running}, {"VarListFlags", "1"}});
  list.insert(list.end(), last.begin(), last.end());
  return "\n// global attributes:\n" + Attributes("", list);
}

// The extents of the locations that a max-min file keeps: x, y and z, the
// largest first.
std::string LocationExtents(const char* const extents[6]) {
  AttributeList list;
  for (int i = 0; i < 6; ++i)
    list.push_back({std::string("Global-") + "XYZ"[i / 2] + (i % 2 ? "-Loc-min" : "-Loc-max"), extents[i]});
  return Attributes("", list);
}

// The max-min file of a scheme of one spatial dimension and one scalar:
// the extents, the scalar's overall largest and smallest values, and its
// largest and smallest values per point.
std::string PointMaxMinCdl(const std::string& name, const std::string& scalar, const char* const extents[6],
                           const char* largest, const char* smallest, const char* maxima,
                           const char* minima) {
  // The per-point values lie along the unlimited nx.
  return "netcdf " + name + " {\ndimensions:\n\tnx = UNLIMITED ;\nvariables:\n\tfloat " + scalar +
         "-max(nx) ;\n\tfloat " + scalar + "-min(nx) ;\n\n// global attributes:\n" +
         LocationExtents(extents) +
         Attributes("", {{"Global-" + scalar + "-max", largest}, {"Global-" + scalar + "-min", smallest}}) +
         "data:\n " + scalar + "-max = " + maxima + " ;\n " + scalar + "-min = " + minima + " ;\n}\n";
}

// A mask condition's variable, as the writer defines it.
std::string MaskCondition(const std::string& name, const char* longName, const char* message,
                          const char* comment) {
  return "\tshort " + name + " ;\n" +
         Attributes(name, {{"long_name", Quoted(longName)},
                           {"Message", Quoted(message)},
                           {"BadDataFlag", "0s"},
                           {"Comment", Quoted(comment)},
                           {"DeDORVarType", "131104"}});
}

// A 3 by 4 grid over three records. temp rises by 1 per point and by 10 per record, from 270 to
// 301. The first u value equals the float fill value, and temp-Mask marks a few points.
std::string WindCdl() {
  static const char* const units[3] = {"global degrees", "global degrees", "meters"};
  return DataFileHead("wind.1.1", "\tNumberXPoints = 4 ;\n\tNumberYPoints = 3 ;\n", true,
                      "NumberYPoints, NumberXPoints", "1036", units) +
         R"(	float temp(FrameNumber, NumberYPoints, NumberXPoints) ;
		temp:units = "K" ;
		temp:Comment = "air temperature" ;
		temp:_FillValue = 9.96921e+36f ;
		temp:long_name = "Temperature" ;
		temp:MaxMinFlag = 1s ;
		temp:TimeVarFlag = 1s ;
		temp:PointVarFlag = 1s ;
		temp:DeDORVarType = 1039 ;
	float u(FrameNumber, NumberYPoints, NumberXPoints) ;
		u:units = "m/s" ;
		u:MaxMinFlag = 1s ;
		u:DeDORVarType = 1039 ;
	float v(FrameNumber, NumberYPoints, NumberXPoints) ;
		v:units = "m/s" ;
		v:MaxMinFlag = 1s ;
		v:DeDORVarType = 1039 ;
	short ve-wind ;
		ve-wind:long_name = "wind speed" ;
		ve-wind:Xcomp = "u" ;
		ve-wind:Ycomp = "v" ;
		ve-wind:Zcomp = "NULL" ;
		ve-wind:DeDORVarType = 1046 ;
)" +
         MaskCondition("No_Mask", "Default Mask Condition", "No Mask was set for the variable at this point",
                       "The default mask condition (0) indicates that no mask condition is present") +
         MaskCondition("VisualMask", "VisualMask", "Point masked to make visualization clearer.",
                       "Point\\'s data is valid, but will not be displayed.") +
         R"(	byte temp-Mask(FrameNumber, NumberYPoints, NumberXPoints) ;
		temp-Mask:_FillValue = 0b ;
		temp-Mask:long_name = "Mask Values for temp" ;
		temp-Mask:DeDORVarType = 262149 ;
)" +
         DataFileGlobals("wind", {{"Creator", Quoted("test")}, {"DataClass", Quoted("Weather")}}, "Gridded",
                         "3", "800000000.", "0s",
                         {{"CoordSystem", Quoted("Global Spherical")},
                          {"CoordUnits", Quoted("meters")},
                          {"Description", Quoted("grid for tests")},
                          {"history", Quoted("made by the tests")}}) +
         R"(data:
 Time = 0, 10, 20 ;
 X-Loc = 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3 ;
 Y-Loc = 0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4 ;
 Z-Loc = 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 ;
 temp = 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281,
        280, 281, 282, 283, 284, 285, 286, 287, 288, 289, 290, 291,
        290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301 ;
 u = 9.96921e+36, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3,
     1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4,
     2, 3, 4, 5, 2, 3, 4, 5, 2, 3, 4, 5 ;
 v = 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
     0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
     0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2 ;
 ve-wind = 0 ;
 No_Mask = 0 ;
 VisualMask = 1 ;
 temp-Mask = 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0,
             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5 ;
}
)";
}

std::string WindMaxMinCdl() {
  // Holds the largest and smallest values over the three records at each point. temp at point 0 is
  // 270, 280 and 290, giving 290 and 270. u at point 0 is the fill value, 1 and 2, and its minimum
  // is 1, so the fill is left out. ve-wind is the speed from u and v: at point 11, u = 5 and v = 2
  // give sqrt(29) = 5.3851647.
  static const char* const extents[6] = {"3.f", "0.f", "4.f", "0.f", "0.f", "0.f"};
  return R"(netcdf wind.1.MaxMin {
dimensions:
	ny = UNLIMITED ;
	nx = 4 ;
variables:
	float temp-max(ny, nx) ;
		temp-max:_FillValue = -9.96921e+36f ;
	float temp-min(ny, nx) ;
		temp-min:_FillValue = 9.96921e+36f ;
	float u-max(ny, nx) ;
	float u-min(ny, nx) ;
	float v-max(ny, nx) ;
	float v-min(ny, nx) ;
	float ve-wind-max(ny, nx) ;
	float ve-wind-min(ny, nx) ;

// global attributes:
)" + LocationExtents(extents) +
         R"(		:Global-temp-max = 301.f ;
		:Global-temp-min = 270.f ;
		:Global-u-max = 5.f ;
		:Global-u-min = 0.f ;
		:Global-v-max = 2.f ;
		:Global-v-min = 0.f ;
		:Global-ve-wind-max = 5.3851647f ;
		:Global-ve-wind-min = 0.f ;
data:
 temp-max = 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301 ;
 temp-min = 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281 ;
 u-max = 2, 3, 4, 5, 2, 3, 4, 5, 2, 3, 4, 5 ;
 u-min = 1, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3 ;
 v-max = 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2 ;
 v-min = 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2 ;
 ve-wind-max = 2, 3, 4, 5, 2.236068, 3.1622777, 4.1231055, 5.0990195, 2.828427, 3.6055512, 4.472136, 5.3851647 ;
 ve-wind-min = 1, 1, 2, 3, 1, 1.4142135, 2.236068, 3.1622777, 2, 2.236068, 2.828427, 3.6055512 ;
}
)";
}

std::string StationsCdl() {
  // Three stations over two records, with tower names held in rows of eight characters.
  return DataFileHead("stations.2.1",
                      "\tNumberofPoints = 3 ;\n\tGroup-Stations = 2 ;\n\tTowerName-len = 8 ;\n", false,
                      "NumberofPoints", "1036", nullptr) +
         R"(	float temp(FrameNumber, NumberofPoints) ;
		temp:units = "C" ;
		temp:MaxMinFlag = 1s ;
		temp:DeDORVarType = 1039 ;
	int Group-Stations(Group-Stations) ;
		Group-Stations:_FillValue = -1 ;
		Group-Stations:DeDORVarType = 4128 ;
	short SubstanceID(FrameNumber, NumberofPoints) ;
		SubstanceID:DeDORVarType = 4101 ;
	short ozone ;
		ozone:long_name = "Ozone" ;
		ozone:Comment = "O3" ;
		ozone:DeDORVarType = 544 ;
	char TowerName(NumberofPoints, TowerName-len) ;
)" +
         DataFileGlobals("stations", {}, "Discrete", "2", nullptr, "1s",
                         {{"CoordSystem", Quoted("Standard Cartesian")}}) +
         R"(data:
 Time = 100, 200 ;
 X-Loc = 1, 2, 3 ;
 Y-Loc = 4, 5, 6 ;
 Z-Loc = 7, 8, 9 ;
 temp = 1, 2, 3, 4, 5, 6 ;
 Group-Stations = 0, 2 ;
 SubstanceID = 1, 1, 2, 1, 2, 2 ;
 ozone = 1 ;
 TowerName = "alpha", "beta", "gamma" ;
}
)";
}

std::string StationsMaxMinCdl() {
  // The extents follow X-Loc 1 to 3, Y-Loc 4 to 6 and Z-Loc 7 to 9. Each station's temp maximum is
  // its second-record value (4, 5, 6) and its minimum its first (1, 2, 3).
  static const char* const extents[6] = {"3.f", "1.f", "6.f", "4.f", "9.f", "7.f"};
  return PointMaxMinCdl("stations.2.MaxMin", "temp", extents, "6.f", "1.f", "4, 5, 6", "1, 2, 3");
}

std::string PlumeCdl() {
  // Two particles per record, with locations given per record, and one source, stack, with a
  // scalar location.
  return DataFileHead("plume.3.1", "\tNumberofPoints = 2 ;\n", false, "FrameNumber, NumberofPoints", "1037",
                      nullptr) +
         R"(	float conc(FrameNumber, NumberofPoints) ;
		conc:MaxMinFlag = 1s ;
		conc:DeDORVarType = 1039 ;
	short SourceID(FrameNumber, NumberofPoints) ;
		SourceID:DeDORVarType = 4101 ;
	int ParticleID(FrameNumber, NumberofPoints) ;
		ParticleID:DeDORVarType = 4357 ;
	short stack ;
		stack:Comment = "main stack" ;
		stack:TimeVarFlag = 0s ;
		stack:DeDORVarType = 2080 ;
	float stack-Xloc ;
		stack-Xloc:Comment = "east" ;
		stack-Xloc:DeDORVarType = 8224 ;
	float stack-Yloc ;
		stack-Yloc:DeDORVarType = 8224 ;
	float stack-Zloc ;
		stack-Zloc:DeDORVarType = 8224 ;
)" + DataFileGlobals("plume", {}, "Particle", "2", nullptr, "0s", {}) +
         R"(data:
 Time = 5, 6 ;
 X-Loc = 0, 1, 2, 3 ;
 Y-Loc = 10, 11, 12, 13 ;
 Z-Loc = 100, 101, 102, 103 ;
 conc = 0.5, 0.6, 0.7, 0.8 ;
 SourceID = 0, 0, 0, 0 ;
 ParticleID = 1, 2, 1, 2 ;
 stack = 0 ;
 stack-Xloc = 1.5 ;
 stack-Yloc = 2.5 ;
 stack-Zloc = 3.5 ;
}
)";
}

std::string PlumeMaxMinCdl() {
  // conc at particle 0 is 0.5 and then 0.7, giving its maximum 0.7 and minimum 0.5.
  static const char* const extents[6] = {"3.f", "0.f", "13.f", "10.f", "103.f", "100.f"};
  return PointMaxMinCdl("plume.3.MaxMin", "conc", extents, "0.8f", "0.5f", "0.7, 0.8", "0.5, 0.6");
}

struct RoadFile {
  const char* file;
  std::string cdl;
};

std::vector<RoadFile> RoadFiles() {
  // Each scheme's files are its FileName from the data set file with ".1" for data and ".MaxMin"
  // for the extremes.
  return {{"run1.DeDOR", DataSetCdl()},
          {"wind.1.1", WindCdl()},
          {"wind.1.MaxMin", WindMaxMinCdl()},
          {"stations.2.1", StationsCdl()},
          {"stations.2.MaxMin", StationsMaxMinCdl()},
          {"plume.3.1", PlumeCdl()},
          {"plume.3.MaxMin", PlumeMaxMinCdl()}};
}

} // namespace

void WriteRoadDataSet(const std::string& dir) {
  // dir is joined to each name with no separator, so it must end with one, as TempDir's path does.
  for (const RoadFile& f : RoadFiles()) MakeNetCDF(dir + f.file, f.cdl);
}

std::string RoadCdl(const std::string& file) {
  for (const RoadFile& f : RoadFiles())
    if (file == f.file) return f.cdl;
  // An unknown name records a nonfatal failure and yields empty text.
  ADD_FAILURE() << "no road file " << file;
  return std::string();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  // Expects at least one occurrence, recording a nonfatal failure otherwise, and replaces every
  // one. Searching on from after each replacement keeps a to that contains from from being
  // replaced again.
  EXPECT_NE(at, std::string::npos) << "not in the text: " << from;
  while (at != std::string::npos) {
    text.replace(at, from.size(), to);
    at = text.find(from, at + to.size());
  }
  return text;
}

void WriteRoadVariant(const std::string& dir, const std::string& file, const std::string& cdl) {
  // Writes every road file, using cdl in place of the standard text for the one named file.
  for (const RoadFile& f : RoadFiles()) MakeNetCDF(dir + f.file, file == f.file ? cdl : f.cdl);
}

// An ordinary NetCDF grid with none of the data-set attributes: two times over a 2 by 3 latitude
// and longitude grid.
const char* const kPlainGridCdl =
    "netcdf plain {\n"
    "dimensions:\n time = UNLIMITED ;\n lat = 2 ;\n lon = 3 ;\n"
    "variables:\n double time(time) ;\n  time:units = \"hours since 1995-07-04 00:00:00\" ;\n"
    " float lat(lat) ;\n float lon(lon) ;\n float temp(time, lat, lon) ;\n"
    "data:\n time = 0, 1 ;\n lat = 10, 20 ;\n lon = 1, 2, 3 ;\n"
    " temp = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;\n}\n";

} // namespace mefixture
