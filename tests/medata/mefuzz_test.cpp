// Damaged input: seeded, repeatable mutations of an ASCII data file and of
// the netCDF files of a data set and of a plain file, each read through the
// library the way its users read. Every read may fail; none may touch memory
// outside what it was given (the sanitizer build runs this too).
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "medata/medatafile.h"
#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/megrid.h"
#include "medata/menetcdf.h"
#include "medata/meparticle.h"
#include "mefixture.h"

namespace {

// More cases for a longer hunt: MEDATA_FUZZ_SCALE=20 runs twenty times as many.
int Scale() {
  const char* text = std::getenv("MEDATA_FUZZ_SCALE");
  const int scale = text ? std::atoi(text) : 1;
  return scale > 0 ? scale : 1;
}

// Repeatable everywhere: the engine's raw output, no distributions.
class Mutator {
public:
  explicit Mutator(uint32_t seed) : engine_(seed) {}
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : engine_() % n; }

  std::string Mutate(std::string bytes) {
    const int edits = 1 + static_cast<int>(Below(4));
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = Below(bytes.size() + 1);
      switch (Below(7)) {
      case 0: // flip a byte
        if (!bytes.empty()) bytes[Below(bytes.size())] ^= static_cast<char>(1u << Below(8));
        break;
      case 1: // a random byte
        if (!bytes.empty()) bytes[Below(bytes.size())] = static_cast<char>(engine_());
        break;
      case 2: // a long word
        bytes.insert(at, std::string(200 + Below(400), static_cast<char>('a' + Below(26))));
        break;
      case 3: // cut a stretch out
        bytes.erase(at, Below(64));
        break;
      case 4: // repeat a stretch
        bytes.insert(at, bytes.substr(at, Below(64)));
        break;
      case 5: // an extreme number
        bytes.insert(at, Below(2) ? "\xff\xff\xff\x7f" : "99999999999999999999e999");
        break;
      default: // end early
        bytes.resize(at);
        break;
      }
    }
    return bytes;
  }

private:
  std::mt19937 engine_;
};

void WriteBytes(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every reading operation of the ASCII file, into buffers of exactly the
// size each read is given.
void ReadEverything(AsciiFile_c& file) {
  for (int type = 1; type <= 6; ++type) {
    const std::size_t size = static_cast<std::size_t>(GetVarTypeSize(type));
    file.GoToLine(0);
    std::vector<char> one(size);
    file.ReadValue(type, one.data());
    std::vector<char> three(3 * size);
    const int values[3] = {2, 0, 1};
    const int widths[3] = {1, 300, 0};
    file.GoToLine(1);
    file.ReadThisBunchAscii(3, values, type, three.data());
    file.ReadNoSpaceBunchAscii(3, values, widths, type, three.data());
    file.GoToLine(2);
    file.ReadEverySoOftenAscii(3, 2, type, three.data());
  }
  std::vector<char> field(16);
  file.GoToLine(3);
  file.ReadValue(2, field.data(), field.size());
  for (int v : {0, 3, 1, 7}) file.GoToValue(v, v % 2);
  file.GoToLine(9);
  file.GoToLine(0);
  file.ScanToString("ab");
  file.BackUpToWord("1");
  file.BackUpWord(3);
  file.ScanToChar(',', 1);
  file.GoToByte(5);
  std::vector<char> raw(8);
  file.Read(4, 2, raw.data());
  file.GoToByte(0);
  file.ReadEverySoOftenBinary(2, 2, 2, raw.data());
}

TEST(MEFuzzTest, DamagedAsciiFilesReadInsideTheirBuffers) {
  mefixture::TempDir dir;
  const std::string base = "1, 2,,3\nab cd ef 12.5\n4.5 6.25 -7 8 9 10\nword, 300000, 1e40\n";
  Mutator mutator(20260101u);
  const std::string file = dir.File("m.txt");
  for (int i = 0; i < 300 * Scale(); ++i) {
    SCOPED_TRACE(i);
    WriteBytes(file, mutator.Mutate(base));
    AsciiFile_c ascii("m", file.c_str());
    ASSERT_EQ(ascii.State(), 1);
    testing::internal::CaptureStdout();
    ReadEverything(ascii);
    testing::internal::GetCapturedStdout();
  }
}

// Opens every scheme of a data set and reads what the viewer reads.
void ReadDataSet(const std::string& file) {
  MEDataSet ds(file.c_str(), 2);
  if (ds.Is_Valid() < 0) return;
  for (int i = 0; i < ds.GetNumSchemes() && i < 8; ++i) {
    const char* type = ds.GetSchemeType(i);
    const std::string kind = type ? type : "";
    std::unique_ptr<MEScheme> s;
    if (kind == "Discrete")
      s.reset(new MEDiscrete);
    else if (kind == "Particle")
      s.reset(new MEParticle);
    else
      s.reset(new MEGrid);
    if (ds.OpenScheme(i, s.get(), -1) < 0) continue;
    std::string unit;
    int year = 0;
    s->GetTimeBase(&unit, &year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    s->GetTimeChart();
    for (int f = 0; f < s->NumFrames() && f < 4; ++f) {
      if (s->ReadFrame(f) < 0) continue;
      int nx = 0, ny = 0, nz = 0;
      s->GetNumPoints(&nx, &ny, &nz);
      const long points = static_cast<long>(nx) * ny * nz;
      if (nx < 1 || ny < 1 || nz < 1 || points > 100000) continue;
      std::vector<float> values(static_cast<std::size_t>(points) * 3);
      for (int k = 0; k < s->GetNumScalars(); ++k)
        s->GetScalar(k, 0, nx - 1, 0, ny - 1, 0, nz - 1, values.data());
      for (int k = 0; k < s->GetNumVectors(); ++k)
        s->GetVector(k, 0, nx - 1, 0, ny - 1, 0, nz - 1, values.data());
    }
  }
}

std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Extremes a value of each numeric type can hold.
const std::vector<double>& Extremes(nc_type type) {
  static const std::vector<double> byteValues = {0, -1, 127, -128, 3};
  static const std::vector<double> shortValues = {0, -1, 32767, -32768, -32767, -9, 3, 1000};
  static const std::vector<double> intValues = {0, -1, 2147483647, -2147483647, 70000, -9, 3, 100000};
  static const std::vector<double> realValues = {0, -1, 1e30, -1e30, 3.5, std::nan(""), HUGE_VAL, -9};
  switch (type) {
  case NC_BYTE:
    return byteValues;
  case NC_SHORT:
    return shortValues;
  case NC_INT:
    return intValues;
  default:
    return realValues;
  }
}

// A value-level mutation through netCDF itself: one to three attributes or
// variable values get extremes, texts get long, empty or full of format and
// path characters. netCDF's own header reader is not the subject (it does
// not survive every damaged header), so files stay well formed and only
// their values lie.
void MutateValues(const std::string& file, Mutator& mutator) {
  static const std::string texts[] = {std::string(300, 'L'), "", "%s%n%d\\x\\", "Time", " ", "-9"};
  int id = -1;
  if (nc_open(file.c_str(), NC_WRITE, &id) != NC_NOERR) return;
  int nvars = 0;
  nc_inq_nvars(id, &nvars);
  const int edits = 1 + static_cast<int>(mutator.Below(3));
  for (int e = 0; e < edits; ++e) {
    const int var = static_cast<int>(mutator.Below(static_cast<std::size_t>(nvars) + 1)) - 1; // -1: global
    int natts = 0;
    nc_inq_varnatts(id, var, &natts);
    if (mutator.Below(2) == 0 && natts > 0) {
      char name[NC_MAX_NAME + 1] = {0};
      nc_type type = NC_NAT;
      nc_inq_attname(id, var, static_cast<int>(mutator.Below(static_cast<std::size_t>(natts))), name);
      nc_inq_atttype(id, var, name, &type);
      nc_redef(id);
      if (type == NC_CHAR) {
        const std::string& text = texts[mutator.Below(std::size(texts))];
        nc_put_att_text(id, var, name, text.size(), text.c_str());
      } else {
        const std::vector<double>& values = Extremes(type);
        const double v = values[mutator.Below(values.size())];
        nc_put_att_double(id, var, name, type, 1, &v);
      }
      nc_enddef(id);
    } else if (var >= 0) {
      nc_type type = NC_NAT;
      int ndims = 0;
      int dims[NC_MAX_VAR_DIMS];
      nc_inq_var(id, var, nullptr, &type, &ndims, dims, nullptr);
      std::vector<size_t> index(static_cast<std::size_t>(ndims), 0);
      bool empty = false;
      for (int d = 0; d < ndims; ++d) {
        size_t length = 0;
        nc_inq_dimlen(id, dims[d], &length);
        empty = empty || length == 0;
        index[static_cast<std::size_t>(d)] = mutator.Below(length);
      }
      if (empty) continue;
      if (type == NC_CHAR) {
        const char c = mutator.Below(2) ? '\0' : static_cast<char>(' ' + mutator.Below(95));
        nc_put_var1_text(id, var, index.data(), &c);
      } else {
        const std::vector<double>& values = Extremes(type);
        const double v = values[mutator.Below(values.size())];
        nc_put_var1_double(id, var, index.data(), &v);
      }
    }
  }
  nc_close(id);
}

const char* const kPlainCdl = R"(netcdf plain {
dimensions:
	time = UNLIMITED ;
	x = 3 ;
variables:
	double time(time) ;
		time:units = "hours since 1995-03-04 00:00:00" ;
	float temp(time, x) ;
		temp:units = "K" ;
		temp:_FillValue = -999.f ;
	short flag(time) ;
// global attributes:
		:title = "plain model" ;
data:
 time = 0, 1.5 ;
 temp = 1, 2, 3, 4, 5, 6 ;
 flag = 1, 2 ;
}
)";

TEST(MEFuzzTest, DamagedNetCDFValuesGiveEntriesNotCrashes) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  ASSERT_FALSE(HasFailure());
  // Each file's values are damaged in turn; the data set it belongs to is read.
  const struct {
    const char* damaged;
    const char* opened;
    int cases;
  } targets[] = {
      {"run1.DeDOR", "run1.DeDOR", 60},    {"wind.1.1", "run1.DeDOR", 40},
      {"stations.2.1", "run1.DeDOR", 25},  {"plume.3.1", "run1.DeDOR", 25},
      {"wind.1.MaxMin", "run1.DeDOR", 20}, {"plain.nc", "plain.nc", 40},
  };
  mefixture::MakeNetCDF(dir.File("plain.nc"), kPlainCdl);
  ASSERT_FALSE(HasFailure());
  mefixture::SleepCounter sleeps; // failing reads retry without waiting
  Mutator mutator(20261212u);
  for (const auto& t : targets) {
    const std::string damaged = dir.File(t.damaged);
    const std::string original = ReadBytes(damaged);
    for (int i = 0; i < t.cases * Scale(); ++i) {
      SCOPED_TRACE(std::string(t.damaged) + " case " + std::to_string(i));
      WriteBytes(damaged, original);
      MutateValues(damaged, mutator);
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      ReadDataSet(dir.File(t.opened));
      testing::internal::GetCapturedStderr();
      testing::internal::GetCapturedStdout();
    }
    WriteBytes(damaged, original);
  }
}

// The print a Sync takes of a data-set file is read by the library's own
// header reader, without netCDF: a header damaged byte by byte is printed,
// or refused, inside the file and its buffer.
TEST(MEFuzzTest, DamagedHeadersArePrintedOrRefusedInsideTheFile) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  ASSERT_FALSE(HasFailure());
  const std::string file = dir.File("run1.DeDOR");
  const std::string original = ReadBytes(file);
  const std::vector<std::string> atts = {"SchemeType", "FileName"};
  const std::vector<std::string> tables = {"SchemeNames", "Paths"};
  const std::vector<std::string> extras = {"PathSpaceUsed"};
  std::string print;
  std::vector<std::string> values;
  ASSERT_EQ(MEClassicPrint(file, atts, tables, extras, print, values), 1);
  const std::string whole = print;
  Mutator mutator(20261215u);
  int refused = 0;
  for (int i = 0; i < 300 * Scale(); ++i) {
    SCOPED_TRACE(i);
    // The header and the tables after it are damaged, not the records.
    const std::size_t head = std::min<std::size_t>(original.size(), 8192);
    WriteBytes(file, mutator.Mutate(original.substr(0, head)) + original.substr(head));
    if (MEClassicPrint(file, atts, tables, extras, print, values) < 0) ++refused;
  }
  EXPECT_GT(refused, 0);
  WriteBytes(file, original);
  ASSERT_EQ(MEClassicPrint(file, atts, tables, extras, print, values), 1);
  EXPECT_EQ(print, whole);
}

} // namespace
