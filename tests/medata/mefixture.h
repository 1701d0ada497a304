// Helpers of the model data library's tests: scratch directories, netCDF
// fixtures made from CDL with ncgen, the independent readers (ncdump and
// Debian's Python netCDF4), and counting stand-ins for the sleep and clock.
#ifndef TESTS_MEDATA_MEFIXTURE_H
#define TESTS_MEDATA_MEFIXTURE_H

#include <cstddef>
#include <string>
#include <vector>

#include "medata/meerr.h"

namespace mefixture {

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // System form, ending in "/".
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }

private:
  std::string path_;
};

// Every entry of an error list, each on a line of its own behind two blanks,
// for a failure's message.
std::string EntryLines(const MEErrHolder_c& holder);
// The process's open files. netCDF keeps the files it has open in a table of
// its own, so a file the library forgets to close is no leak to the leak
// checker, but it shows here.
int OpenFileCount();

// Runs a shell command; its standard output, and the exit status.
std::string Run(const std::string& command, int* status = nullptr);
// Writes the CDL next to the target and makes a netCDF file of it, of the
// kind ncgen -k names ("classic", "netCDF-4", ...). Fails the current test
// when ncgen refuses the text.
void MakeNetCDF(const std::string& file, const std::string& cdl, const std::string& kind = "classic");
// Writes a text file.
void WriteText(const std::string& file, const std::string& text);
// ncdump's header listing of a file.
std::string DumpHeader(const std::string& file);
// What netCDF itself reads of a file, dimensions, attributes and every value,
// one line each (as ncdump shows a file, without its process): a reader of
// the files apart from the library, quick enough to ask after every call.
std::string NetCDFListing(const std::string& file);
// The values of variable `var` sliced by a Python index expression (such as
// "1, 0:2, :"), flattened, as the netCDF4 module reads them without masking.
std::vector<double> PythonValues(const std::string& file, const std::string& var, const std::string& slice);
// A Python expression evaluated with `ds` the open netCDF4 Dataset.
std::string PythonEval(const std::string& file, const std::string& expression);

// Counts the library's sleeps and skips them while it lives.
class SleepCounter {
public:
  SleepCounter();
  ~SleepCounter();
  int Count() const;
  long TotalMilliseconds() const;
};

// The library's clock, fixed at a value while it lives.
class FixedClock {
public:
  explicit FixedClock(double now);
  ~FixedClock();
};

// Scratch buffers of the library get blocks of at most 64 KiB while it
// lives; every size they ask for is noted, so that a test sees the sizes of
// large boxes without taking them.
class SmallBuffers {
public:
  SmallBuffers();
  ~SmallBuffers();
  SmallBuffers(const SmallBuffers&) = delete;
  SmallBuffers& operator=(const SmallBuffers&) = delete;
  // The sizes asked for, oldest first; Clear forgets them.
  const std::vector<std::size_t>& Asked() const;
  void Clear();
};

// Refused netCDF writes: from RefuseNthWrite(n) on, the n-th call through
// the library's table of netCDF calls that changes a file (create, define
// mode, definitions, values, attributes, sync) fails as a full disk fails
// it, once. StopRefusingWrites puts the real calls back and tells how many
// it refused.
void RefuseNthWrite(int n);
// From the n-th write on, every write fails, as a disk that stays full.
void RefuseWritesFrom(int n);
long StopRefusingWrites();
// Refused reads: from RefuseNthRead(n) on, the n-th read of a variable's
// values fails, as a file that cannot give them, and so does every retry of
// that read; the reads after it go through. StopRefusingWrites ends it.
void RefuseNthRead(int n);

// The data set used across the reading tests: run1.DeDOR (version 5) with a
// gridded scheme "wind" (4 x 3 points, 3 frames, temperature with a mask,
// a vector from u and v), a discrete scheme "stations" (3 points, 2 frames,
// group, substances, tower names) and a particle scheme "plume" (2
// particles, 2 frames, one source), each with its max-min file.
void WriteRoadDataSet(const std::string& dir);
// The CDL texts of that data set, for variants made by replacing text.
std::string RoadCdl(const std::string& file);
// Replaces every occurrence of `from` (which must occur) by `to`.
std::string Replace(std::string text, const std::string& from, const std::string& to);
// Writes the road data set with the CDL of one file changed.
void WriteRoadVariant(const std::string& dir, const std::string& file, const std::string& cdl);

// A plain netCDF file in CDL, which the library reads as a data set of one
// floating scheme: its axes named the common way, its times in hours.
extern const char* const kPlainGridCdl;

} // namespace mefixture

#endif
