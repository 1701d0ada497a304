#include "mefixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "medata/mefs.h"
#include "twClib/debug.h"

namespace mefixture {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "medata-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const char* made = mkdtemp(buffer.data());
  path_ = made ? std::string(made) + "/" : std::string("./");
}

TempDir::~TempDir() {
  std::error_code ec;
  if (path_ != "./") std::filesystem::remove_all(path_, ec);
}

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

std::string RunPython(const std::string& script) {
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
int sleeps = 0;
long sleptMs = 0;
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
  twSetSleepHook(CountingSleep);
}

SleepCounter::~SleepCounter() { twSetSleepHook(nullptr); }

int SleepCounter::Count() const { return sleeps; }
long SleepCounter::TotalMilliseconds() const { return sleptMs; }

FixedClock::FixedClock(double now) {
  fixedNow = now;
  MESetClock(FixedNow);
}

FixedClock::~FixedClock() { MESetClock(nullptr); }

namespace {

const char* const kDataSetCdl = R"(netcdf run1 {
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
	char Scheme-0(MaxNameLength) ;
		Scheme-0:SchemeName = "wind" ;
		Scheme-0:FileName = "wind.1" ;
		Scheme-0:SchemeType = "Gridded" ;
		Scheme-0:DataClass = "Weather" ;
		Scheme-0:SchemeSource = "Unknown Source" ;
		Scheme-0:SchemeModel = "Unknown Model" ;
		Scheme-0:Description = "No Description" ;
		Scheme-0:TimeBase = "NoOffset since 1970-01-01 00:00:0.000000 00:00" ;
		Scheme-0:ModelRunning = 0s ;
		Scheme-0:CoordSystem = "Global Spherical" ;
		Scheme-0:CoordUnits = "meters" ;
		Scheme-0:NumberofDimensions = 2s ;
		Scheme-0:XBase = 10. ;
		Scheme-0:YBase = 20. ;
		Scheme-0:ZBase = 0.5 ;
		Scheme-0:MaxMinPathid = 0s ;
		Scheme-0:TotalFiles = 1s ;
		Scheme-0:TotalFrames = 3 ;
		Scheme-0:LastFrameWritten = 2 ;
		Scheme-0:TimeVarLocFlag = 0s ;
		Scheme-0:RecordLock = 0s ;
		Scheme-0:LastUpdateTime = 800000000. ;
	double Scheme-0--TimeStamp(TimeSteps) ;
	short Scheme-0--InternalFrameNo(TimeSteps) ;
	int Scheme-0--FileNo(TimeSteps) ;
	short Scheme-0--PathidList(TimeSteps) ;
	double Scheme-0--VarUpdateRecord(TimeSteps, MaxVariables) ;
		Scheme-0--VarUpdateRecord:_FillValue = 0. ;
	int Scheme-0--NumXPoints(TimeSteps) ;
	int Scheme-0--NumYPoints(TimeSteps) ;
	char Scheme-1(MaxNameLength) ;
		Scheme-1:SchemeName = "stations" ;
		Scheme-1:FileName = "stations.2" ;
		Scheme-1:SchemeType = "Discrete" ;
		Scheme-1:DataClass = "Weather" ;
		Scheme-1:ModelRunning = 1s ;
		Scheme-1:CoordSystem = "Standard Cartesian" ;
		Scheme-1:CoordUnits = "kilometers" ;
		Scheme-1:NumberofDimensions = 1s ;
		Scheme-1:XBase = 1. ;
		Scheme-1:YBase = 2. ;
		Scheme-1:ZBase = 3. ;
		Scheme-1:MaxMinPathid = 0s ;
		Scheme-1:TotalFiles = 1 ;
		Scheme-1:TotalFrames = 2 ;
		Scheme-1:LastFrameWritten = 1 ;
		Scheme-1:TimeVarLocFlag = 0s ;
		Scheme-1:RecordLock = 0s ;
		Scheme-1:LastUpdateTime = 800000000. ;
		Scheme-1:NumberofGroups = 1s ;
	double Scheme-1--TimeStamp(TimeSteps) ;
	short Scheme-1--InternalFrameNo(TimeSteps) ;
	int Scheme-1--FileNo(TimeSteps) ;
	short Scheme-1--PathidList(TimeSteps) ;
	double Scheme-1--VarUpdateRecord(TimeSteps, MaxVariables) ;
		Scheme-1--VarUpdateRecord:_FillValue = 0. ;
	int Scheme-1--NumXPoints(TimeSteps) ;
	char Scheme-1--GroupList(MaxVariables, MaxNameLength) ;
	char Scheme-2(MaxNameLength) ;
		Scheme-2:SchemeName = "plume" ;
		Scheme-2:FileName = "plume.3" ;
		Scheme-2:SchemeType = "Particle" ;
		Scheme-2:DataClass = "Dispersion" ;
		Scheme-2:ModelRunning = 0s ;
		Scheme-2:CoordSystem = "Registered Cartesian" ;
		Scheme-2:CoordUnits = "meters" ;
		Scheme-2:NumberofDimensions = 1s ;
		Scheme-2:XBase = 0. ;
		Scheme-2:YBase = 0. ;
		Scheme-2:ZBase = 0. ;
		Scheme-2:MaxMinPathid = 0s ;
		Scheme-2:TotalFiles = 1s ;
		Scheme-2:TotalFrames = 2 ;
		Scheme-2:LastFrameWritten = 1 ;
		Scheme-2:TimeVarLocFlag = 1s ;
		Scheme-2:RecordLock = 0s ;
		Scheme-2:LastUpdateTime = 800000000. ;
		Scheme-2:NumberofGroups = 0s ;
		Scheme-2:NumberofSources = 1s ;
	double Scheme-2--TimeStamp(TimeSteps) ;
	short Scheme-2--InternalFrameNo(TimeSteps) ;
	int Scheme-2--FileNo(TimeSteps) ;
	short Scheme-2--PathidList(TimeSteps) ;
	double Scheme-2--VarUpdateRecord(TimeSteps, MaxVariables) ;
		Scheme-2--VarUpdateRecord:_FillValue = 0. ;
	int Scheme-2--NumXPoints(TimeSteps) ;
	char Scheme-2--GroupList(MaxVariables, MaxNameLength) ;
	char Scheme-2--SourceList(MaxVariables, MaxNameLength) ;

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
 SchemeNames = "wind", "stations", "plume" ;
 SchemeTypes = "Gridded", "Discrete", "Particle" ;
 Scheme-0 = "---Variable List and Frame Info---" ;
 Scheme-0--TimeStamp = 0, 10, 20 ;
 Scheme-0--InternalFrameNo = 0, 1, 2 ;
 Scheme-0--FileNo = 0, 0, 0 ;
 Scheme-0--PathidList = 0, 0, 0 ;
 Scheme-0--NumXPoints = 4, 4, 4 ;
 Scheme-0--NumYPoints = 3, 3, 3 ;
 Scheme-1 = "---Variable List and Frame Info---" ;
 Scheme-1--TimeStamp = 100, 200, _ ;
 Scheme-1--InternalFrameNo = 0, 1, _ ;
 Scheme-1--FileNo = 0, 0, _ ;
 Scheme-1--PathidList = 0, _, _ ;
 Scheme-1--NumXPoints = 3, 3, _ ;
 Scheme-1--GroupList = "Stations" ;
 Scheme-2 = "---Variable List and Frame Info---" ;
 Scheme-2--TimeStamp = 5, 6, _ ;
 Scheme-2--InternalFrameNo = 0, 1, _ ;
 Scheme-2--FileNo = 0, 0, _ ;
 Scheme-2--PathidList = 0, _, _ ;
 Scheme-2--NumXPoints = 2, 2, _ ;
 Scheme-2--SourceList = "stack" ;
}
)";

const char* const kWindCdl = R"(netcdf wind.1.1 {
dimensions:
	FrameNumber = UNLIMITED ;
	NumberXPoints = 4 ;
	NumberYPoints = 3 ;
variables:
	double Time(FrameNumber) ;
		Time:TimeBase = "seconds since 1970-01-01 00:00:0.000000 00:00" ;
		Time:TimeVarFlag = 1s ;
		Time:PointVarFlag = 0s ;
	float X-Loc(NumberYPoints, NumberXPoints) ;
		X-Loc:units = "global degrees" ;
		X-Loc:DeDORVarType = 1036 ;
	float Y-Loc(NumberYPoints, NumberXPoints) ;
		Y-Loc:units = "global degrees" ;
		Y-Loc:DeDORVarType = 1036 ;
	float Z-Loc(NumberYPoints, NumberXPoints) ;
		Z-Loc:units = "meters" ;
		Z-Loc:DeDORVarType = 1036 ;
	float temp(FrameNumber, NumberYPoints, NumberXPoints) ;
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
	short No_Mask ;
		No_Mask:long_name = "Default Mask Condition" ;
		No_Mask:Message = "No Mask was set for the variable at this point" ;
		No_Mask:BadDataFlag = 0s ;
		No_Mask:Comment = "The default mask condition (0) indicates that no mask condition is present" ;
		No_Mask:DeDORVarType = 131104 ;
	short VisualMask ;
		VisualMask:long_name = "VisualMask" ;
		VisualMask:Message = "Point masked to make visualization clearer." ;
		VisualMask:BadDataFlag = 0s ;
		VisualMask:Comment = "Point\'s data is valid, but will not be displayed." ;
		VisualMask:DeDORVarType = 131104 ;
	byte temp-Mask(FrameNumber, NumberYPoints, NumberXPoints) ;
		temp-Mask:_FillValue = 0b ;
		temp-Mask:long_name = "Mask Values for temp" ;
		temp-Mask:DeDORVarType = 262149 ;

// global attributes:
		:title = "wind" ;
		:Creator = "test" ;
		:DataClass = "Weather" ;
		:SchemeType = "Gridded" ;
		:SCHEME = 1005s ;
		:FramesAvailable = 3 ;
		:TotalFiles = 1 ;
		:LastUpdateTime = 800000000. ;
		:ModelRunning = 0s ;
		:VarListFlags = 1 ;
		:CoordSystem = "Global Spherical" ;
		:CoordUnits = "meters" ;
		:Description = "grid for tests" ;
		:history = "made by the tests" ;
data:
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

const char* const kWindMaxMinCdl = R"(netcdf wind.1.MaxMin {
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
		:Global-X-Loc-max = 3.f ;
		:Global-X-Loc-min = 0.f ;
		:Global-Y-Loc-max = 4.f ;
		:Global-Y-Loc-min = 0.f ;
		:Global-Z-Loc-max = 0.f ;
		:Global-Z-Loc-min = 0.f ;
		:Global-temp-max = 301.f ;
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

const char* const kStationsCdl = R"(netcdf stations.2.1 {
dimensions:
	FrameNumber = UNLIMITED ;
	NumberofPoints = 3 ;
	Group-Stations = 2 ;
	TowerName-len = 8 ;
variables:
	double Time(FrameNumber) ;
		Time:TimeBase = "seconds since 1970-01-01 00:00:0.000000 00:00" ;
	float X-Loc(NumberofPoints) ;
		X-Loc:DeDORVarType = 1036 ;
	float Y-Loc(NumberofPoints) ;
		Y-Loc:DeDORVarType = 1036 ;
	float Z-Loc(NumberofPoints) ;
		Z-Loc:DeDORVarType = 1036 ;
	float temp(FrameNumber, NumberofPoints) ;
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

// global attributes:
		:title = "stations" ;
		:SchemeType = "Discrete" ;
		:SCHEME = 1005s ;
		:FramesAvailable = 2 ;
		:TotalFiles = 1 ;
		:ModelRunning = 1s ;
		:VarListFlags = 1 ;
		:CoordSystem = "Standard Cartesian" ;
data:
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

const char* const kStationsMaxMinCdl = R"(netcdf stations.2.MaxMin {
dimensions:
	nx = UNLIMITED ;
variables:
	float temp-max(nx) ;
	float temp-min(nx) ;

// global attributes:
		:Global-X-Loc-max = 3.f ;
		:Global-X-Loc-min = 1.f ;
		:Global-Y-Loc-max = 6.f ;
		:Global-Y-Loc-min = 4.f ;
		:Global-Z-Loc-max = 9.f ;
		:Global-Z-Loc-min = 7.f ;
		:Global-temp-max = 6.f ;
		:Global-temp-min = 1.f ;
data:
 temp-max = 4, 5, 6 ;
 temp-min = 1, 2, 3 ;
}
)";

const char* const kPlumeCdl = R"(netcdf plume.3.1 {
dimensions:
	FrameNumber = UNLIMITED ;
	NumberofPoints = 2 ;
variables:
	double Time(FrameNumber) ;
		Time:TimeBase = "seconds since 1970-01-01 00:00:0.000000 00:00" ;
	float X-Loc(FrameNumber, NumberofPoints) ;
		X-Loc:DeDORVarType = 1037 ;
	float Y-Loc(FrameNumber, NumberofPoints) ;
		Y-Loc:DeDORVarType = 1037 ;
	float Z-Loc(FrameNumber, NumberofPoints) ;
		Z-Loc:DeDORVarType = 1037 ;
	float conc(FrameNumber, NumberofPoints) ;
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

// global attributes:
		:title = "plume" ;
		:SchemeType = "Particle" ;
		:SCHEME = 1005s ;
		:FramesAvailable = 2 ;
		:TotalFiles = 1 ;
		:ModelRunning = 0s ;
		:VarListFlags = 1 ;
data:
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

const char* const kPlumeMaxMinCdl = R"(netcdf plume.3.MaxMin {
dimensions:
	nx = UNLIMITED ;
variables:
	float conc-max(nx) ;
	float conc-min(nx) ;

// global attributes:
		:Global-X-Loc-max = 3.f ;
		:Global-X-Loc-min = 0.f ;
		:Global-Y-Loc-max = 13.f ;
		:Global-Y-Loc-min = 10.f ;
		:Global-Z-Loc-max = 103.f ;
		:Global-Z-Loc-min = 100.f ;
		:Global-conc-max = 0.8f ;
		:Global-conc-min = 0.5f ;
data:
 conc-max = 0.7, 0.8 ;
 conc-min = 0.5, 0.6 ;
}
)";

} // namespace

namespace {
const struct {
  const char* file;
  const char* cdl;
} kRoadFiles[] = {
    {"run1.DeDOR", kDataSetCdl},
    {"wind.1.1", kWindCdl},
    {"wind.1.MaxMin", kWindMaxMinCdl},
    {"stations.2.1", kStationsCdl},
    {"stations.2.MaxMin", kStationsMaxMinCdl},
    {"plume.3.1", kPlumeCdl},
    {"plume.3.MaxMin", kPlumeMaxMinCdl},
};
} // namespace

void WriteRoadDataSet(const std::string& dir) {
  for (const auto& f : kRoadFiles) MakeNetCDF(dir + f.file, f.cdl);
}

std::string RoadCdl(const std::string& file) {
  for (const auto& f : kRoadFiles)
    if (file == f.file) return f.cdl;
  ADD_FAILURE() << "no road file " << file;
  return std::string();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "not in the text: " << from;
  while (at != std::string::npos) {
    text.replace(at, from.size(), to);
    at = text.find(from, at + to.size());
  }
  return text;
}

void WriteRoadVariant(const std::string& dir, const std::string& file, const std::string& cdl) {
  for (const auto& f : kRoadFiles) MakeNetCDF(dir + f.file, file == f.file ? cdl : std::string(f.cdl));
}

} // namespace mefixture
