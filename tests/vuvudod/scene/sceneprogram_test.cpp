// vuvuDOD with its scene, as a real process under riri3Z's end of the link
// (the link test driver), headless: data sets written by the project's model
// program load, announce what their files hold (read independently with
// Python's netCDF4), unload without a trace, and a model still writing is
// followed frame by frame.
#include <gtest/gtest.h>

#include "tests/vuvudod/core/driverchild.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using drivertest::Back;
using drivertest::Backs;
using drivertest::Child;
using drivertest::Field;
using drivertest::Has;

class SceneProgramTest : public ::testing::Test {
protected:
  drivertest::TempTree tree{"vuvuscene"};
  const std::string dir = tree.Dir();
  std::string DriverCommand() const {
    return drivertest::DriverCommand(LINKDRIVER_PROGRAM, VUVUDOD_PROGRAM, dir);
  }
  // Runs the driver over a whole script; its output.
  std::string Drive(const std::string& script) {
    const std::string scriptPath = dir + "/script";
    std::ofstream(scriptPath) << script;
    std::string out;
    FILE* pipe = popen((DriverCommand() + " < '" + scriptPath + "' 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
  }
  std::string WriteSample(const std::string& name, const std::string& options = "") {
    const std::string command =
        "'" MEDATA_SAMPLE "' write '" + dir + "/data/" + name + "' " + options + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir + "/data/" + name + ".DeDOR";
  }
  static std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
  }
};

// What a data set's files hold, read with Python's netCDF4 (not through the
// data library): one line per class ("class NAME"), per scheme ("scheme NAME
// LINKKIND"), per scalar ("scalar NAME UNITS") and per vector ("vector NAME").
// Data and location variables are the scalars, a vector's magnitude one more
// with its first component's units; particle schemes announce no variables.
const char* const kOracle = R"PY(
import sys, os, netCDF4
path = sys.argv[1]
ds = netCDF4.Dataset(path)
folder = os.path.dirname(path)
classes = []
kinds = {'Discrete': 0, 'Gridded': 1, 'Particle': 2}
out = []
for n in range(ds.dimensions['MaxSchemes'].size):
    key = 'Scheme-%d' % n
    if key not in ds.variables: continue
    v = ds.variables[key]
    cls = v.getncattr('DataClass')
    if cls not in classes:
        classes.append(cls)
        out.append(('class', cls))
    kind = v.getncattr('SchemeType')
    out.append(('scheme', v.getncattr('SchemeName') + ' %d' % kinds[kind]))
    if kind == 'Particle': continue
    f = netCDF4.Dataset(os.path.join(folder, v.getncattr('FileName') + '.1'))
    for name, var in f.variables.items():
        t = getattr(var, 'DeDORVarType', None)
        if t in (1036, 1039):
            out.append(('scalar', '%s %s' % (name, var.units)))
        elif t == 1046:
            out.append(('scalar', '%s %s' % (name, f.variables[var.Xcomp].units)))
            out.append(('vector', name))
for k, t in out: print(k, t)
)PY";

} // namespace

TEST_F(SceneProgramTest, TheSampleLoadsAndAnnouncesWhatItsFilesHold) {
  const std::string dataSet = WriteSample("SAMPLE", "--size 8 --frames 4");
  std::ofstream(dir + "/oracle.py") << kOracle;
  const std::string oracle = Capture("/usr/bin/python3 '" + dir + "/oracle.py' '" + dataSet + "'");
  ASSERT_TRUE(Has(oracle, "scheme ")) << "python3-netcdf4 is needed: " << oracle;

  const std::string out = Drive("wait started\n"
                                "send MSG_LOAD i:2 t:" +
                                dataSet +
                                " i:7\n"
                                "wait BACK_LOADED 20000\n"
                                "send MSG_GET_FRAMES\n"
                                "wait BACK_FRAMES\n"
                                "send MSG_QUIT\n"
                                "exit 10000\n");
  // The announcements in order, as the oracle writes them; scalars of a
  // scheme as a set, since the library lists data before locations.
  std::string seen;
  std::set<std::string> schemeScalars;
  std::multiset<std::string> wantScalars;
  std::map<int, int> classOf; // scheme id -> class id
  int lastClass = -1, lastScheme = -1, lastVariable = -1;
  bool vectorsBegun = false, loaded = false;
  for (const Back& b : Backs(out)) {
    if (loaded) break;
    if (b.type == "BACK_CLASS_ADDED") {
      EXPECT_EQ(b.I("file_id"), 7);
      seen += "class " + b.fields.at("name") + "\n";
      lastClass = b.I("class_id");
    } else if (b.type == "BACK_SCHEME_ADDED") {
      seen += "scheme " + b.fields.at("name") + " " + b.fields.at("link_kind") + "\n";
      EXPECT_EQ(b.I("class_id"), lastClass) << "a scheme follows its class";
      lastScheme = b.I("scheme_id");
      classOf[lastScheme] = lastClass;
      vectorsBegun = false;
      lastVariable = -1;
    } else if (b.type == "BACK_SCALAR_ADDED") {
      EXPECT_FALSE(vectorsBegun) << "scalars come before vectors";
      EXPECT_EQ(b.I("scheme_id"), lastScheme);
      if (lastVariable >= 0) {
        EXPECT_EQ(b.I("variable_id"), lastVariable + 1) << "consecutive scalar ids";
      }
      lastVariable = b.I("variable_id");
      seen += "scalar " + b.fields.at("name") + " " + b.fields.at("units") + "\n";
    } else if (b.type == "BACK_VECTOR_ADDED") {
      vectorsBegun = true;
      EXPECT_EQ(b.I("scheme_id"), lastScheme);
      seen += "vector " + b.fields.at("name") + "\n";
    } else if (b.type == "BACK_LOADED") {
      EXPECT_EQ(b.I("file_id"), 7);
      EXPECT_EQ(b.I("ok"), 1);
      loaded = true;
    }
  }
  ASSERT_TRUE(loaded) << out;
  // Compare scheme by scheme, scalars as sets.
  auto blocks = [](const std::string& text) {
    std::vector<std::multiset<std::string>> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("class ", 0) == 0 || line.rfind("scheme ", 0) == 0) result.emplace_back();
      if (result.empty()) result.emplace_back();
      result.back().insert(line);
    }
    return result;
  };
  EXPECT_EQ(blocks(seen), blocks(oracle)) << "seen:\n" << seen << "oracle:\n" << oracle;
  EXPECT_EQ(classOf.size(), 3u);
  // The timeline spans the frames written: four hourly frames from
  // 2026-01-01 00:00:00 UTC.
  EXPECT_TRUE(Has(out, "< BACK_FRAMES current=1767225600 first=1767225600 last=1767236400")) << out;
}

TEST_F(SceneProgramTest, PlainNetCDFLoadsWithItsMaxMinFileAndIsRefusedWithout) {
  // A CF grid (time, z, y, x with coordinate variables) and its max-min
  // file, named as the data library looks for it beside the file.
  const std::string cdl =
      "netcdf p {\ndimensions:\n time = UNLIMITED ;\n z = 2 ;\n y = 3 ;\n x = 4 ;\nvariables:\n"
      " double time(time) ;\n  time:units = \"seconds since 2026-01-01 00:00:00\" ;\n"
      "  time:standard_name = \"time\" ;\n float z(z) ;\n  z:units = \"m\" ;\n  z:axis = \"Z\" ;\n"
      " float y(y) ;\n  y:units = \"m\" ;\n  y:axis = \"Y\" ;\n float x(x) ;\n  x:units = \"m\" ;\n"
      "  x:axis = \"X\" ;\n float t(time, z, y, x) ;\n  t:units = \"K\" ;\n"
      "  t:standard_name = \"air_temperature\" ;\n:Conventions = \"CF-1.8\" ;\ndata:\n time = 0, 3600 ;\n"
      " z = 0, 100 ;\n y = 0, 10, 20 ;\n x = 0, 10, 20, 30 ;\n}\n";
  const std::string maxMin = "netcdf q {\ndimensions:\n z = 2 ;\n y = 3 ;\n x = 4 ;\nvariables:\n"
                             " float t-max(z, y, x) ;\n float t-min(z, y, x) ;\n}\n";
  std::ofstream(dir + "/p.cdl") << cdl;
  std::ofstream(dir + "/q.cdl") << maxMin;
  const std::string with = dir + "/data/plain.nc", without = dir + "/plain.nc";
  ASSERT_EQ(std::system(("cd '" + dir + "' && ncgen -b -o '" + with + "' p.cdl && ncgen -b -o '" + dir +
                         "/data/plain.MaxMin' q.cdl && ncgen -b -o '" + without + "' p.cdl")
                            .c_str()),
            0)
      << "ncgen (netcdf-bin) is needed";
  const std::string out = Drive("wait started\n"
                                "send MSG_LOAD i:2 t:" +
                                without +
                                " i:3\n"
                                "wait BACK_LOADED 20000\n"
                                "send MSG_LOAD i:2 t:" +
                                with +
                                " i:4\n"
                                "wait BACK_LOADED 20000\n"
                                "send MSG_QUIT\n"
                                "exit 10000\n");
  const std::vector<Back> backs = Backs(out);
  std::vector<std::string> types;
  for (const Back& b : backs)
    if (b.type != "BACK_STATUS")
      types.push_back(b.type + (b.fields.count("file_id") ? b.fields.at("file_id") : ""));
  // Without its max-min file nothing is announced; with it, one class and
  // one scheme with its scalar.
  EXPECT_EQ(types, (std::vector<std::string>{"BACK_LOADED3", "BACK_CLASS_ADDED4", "BACK_SCHEME_ADDED",
                                             "BACK_SCALAR_ADDED", "BACK_LOADED4"}))
      << out;
  EXPECT_TRUE(Has(out, "< BACK_SCHEME_ADDED name=\"plain\"")) << out;
  EXPECT_TRUE(Has(out, "link_kind=1")) << "a grid: " << out;
  EXPECT_TRUE(Has(out, "This scheme has no MaxMin file.")) << out;
  std::size_t popup = out.find("popup 0: vuvuDOD: Unable to load scheme plain.");
  EXPECT_NE(popup, std::string::npos) << out;
}

TEST_F(SceneProgramTest, RefusedLoadsAnnounceNothing) {
  const std::string dataSet = WriteSample("whole", "--size 4 --frames 2");
  // The data-set file cut short: the header cannot be read.
  ASSERT_EQ(truncate(dataSet.c_str(), 700), 0);
  const std::string out = Drive("wait started\n"
                                "send MSG_LOAD i:2 t:" +
                                dataSet +
                                " i:5\n"
                                "wait BACK_LOADED 20000\n"
                                "send MSG_LOAD i:5 t:" +
                                dir +
                                "/data/grid.raf i:6\n"
                                "wait BACK_LOADED 20000\n"
                                "send MSG_LOAD i:3 t:" +
                                dir +
                                "/data/particles.raf i:8\n"
                                "wait BACK_LOADED 20000\n"
                                "send MSG_QUIT\n"
                                "exit 10000\n");
  std::vector<std::string> loaded;
  for (const Back& b : Backs(out)) {
    EXPECT_NE(b.type, "BACK_CLASS_ADDED");
    EXPECT_NE(b.type, "BACK_SCHEME_ADDED");
    if (b.type == "BACK_LOADED") loaded.push_back(b.fields.at("file_id") + ":" + b.fields.at("ok"));
  }
  EXPECT_EQ(loaded, (std::vector<std::string>{"5:0", "6:0", "8:0"})) << out;
  EXPECT_TRUE(Has(out, "popup 0: vuvuDOD: Error in DEDOR file " + dataSet)) << out;
  EXPECT_TRUE(Has(out, "popup 0: vuvuDOD: Unable to open the datafile " + dir +
                           "/data/grid.raf, Undefined RAF error number -1"))
      << out;
  EXPECT_TRUE(
      Has(out, "Unable to open the datafile " + dir + "/data/particles.raf, Undefined RAF error number -1"))
      << out;
}

TEST_F(SceneProgramTest, BadRequestsAreReportedWithTheirTexts) {
  const std::string dataSet = WriteSample("bad", "--size 4 --frames 2");
  const std::string longName(256, 'n');
  const std::string out = Drive("wait started\n"
                                "send MSG_CHECK_NAME T:n:256 i:9\n"
                                "wait BACK_NAME_CHECKED\n"
                                "send MSG_LOAD i:2 t:" +
                                dataSet +
                                " i:7\n"
                                "wait BACK_LOADED 20000\n"
                                // a name without its NUL; unknown objects
                                "send MSG_CREATE_OBJECT T:n:256 i:4 i:987654 i:2 n\n"
                                "send MSG_SET_OBJECT_SCHEME i:4 i:987654 i:0\n"
                                "send MSG_ENABLE_OPERATOR i:4 i:987655 i:1 i:1\n"
                                "send MSG_QUERY i:4 i:987656 i:1 i:3\n"
                                "send MSG_SYNC\n"
                                "wait BACK_DONE\n"
                                "send MSG_QUIT\n"
                                "exit 10000\n");
  EXPECT_TRUE(Has(out, "< BACK_NAME_CHECKED")) << out;
  for (const char* text :
       {"Unable to find Object with Id of 987654", "Unable to find Object with Id of 987655",
        "Unable to find Object with Id of 987656"})
    EXPECT_TRUE(Has(out, text)) << text << "\n" << out;
  // The data set's own objects may be announced (with the program's
  // representations, its stations and plume are); the refused requests add
  // nothing.
  for (const Back& b : Backs(out)) {
    if (b.type == "BACK_OBJECT_ADDED") {
      EXPECT_NE(b.fields.at("object_type"), "4") << out;
    }
  }
  EXPECT_TRUE(Has(out, "exit 2")) << out;
}

// A hundred loads and unloads leave the resident size where it was.
TEST_F(SceneProgramTest, LoadUnloadCyclesKeepTheResidentSizeFlat) {
  const std::string dataSet = WriteSample("cycle", "--size 8 --frames 3");
  Child driver(DriverCommand());
  ASSERT_GT(driver.Pid(), 0);
  driver.Write("wait started\n");
  ASSERT_FALSE(driver.ReadUntil("started").empty()) << driver.All();
  // vuvuDOD is the driver's child (the shell may stand between).
  auto rss = [](const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1L;
  };
  auto findVuvu = [&]() {
    std::string pid = std::to_string(driver.Pid());
    for (int depth = 0; depth < 4; ++depth) {
      std::ifstream comm("/proc/" + pid + "/comm");
      std::string name;
      comm >> name;
      if (name == "vuvuDOD") return pid;
      std::ifstream kids("/proc/" + pid + "/task/" + pid + "/children");
      std::string kid;
      if (!(kids >> kid)) break;
      pid = kid;
    }
    return std::string();
  };
  const std::string vuvu = findVuvu();
  ASSERT_FALSE(vuvu.empty()) << "vuvuDOD not found under the driver";
  auto cycles = [&](int count, int first) {
    for (int n = 0; n < count; ++n) {
      const std::string id = std::to_string(first + n);
      driver.Write("send MSG_LOAD i:2 t:" + dataSet + " i:" + id + "\nwait BACK_LOADED 20000\n" +
                   "send MSG_UNLOAD i:2 i:" + id + "\nsend MSG_SYNC\nwait BACK_DONE\n");
      if (driver.ReadUntil("< BACK_LOADED file_id=" + id + " ok=1").empty()) return false;
      if (driver.ReadUntil("< BACK_DONE").empty()) return false;
    }
    return true;
  };
  ASSERT_TRUE(cycles(10, 100)) << driver.All();
  const long before = rss(vuvu);
  ASSERT_TRUE(cycles(100, 200)) << driver.All();
  const long after = rss(vuvu);
  driver.Write("send MSG_QUIT\nexit 30000\n");
  driver.CloseInput();
  EXPECT_FALSE(driver.ReadUntil("exit 2", 60000).empty()) << driver.All();
  ASSERT_GT(before, 0);
  std::printf("vuvuDOD resident size after 10 cycles %ld kB, after 110 %ld kB\n", before, after);
  // The leak checker of the sanitizer build reports at vuvuDOD's exit.
  EXPECT_FALSE(Has(driver.All(), "LeakSanitizer")) << driver.All();
#if !defined(__SANITIZE_ADDRESS__)
  // Flat: within 2 MB after a hundred more cycles (the address sanitizer's
  // quarantine keeps freed memory resident, so not in that build).
  EXPECT_LT(after - before, 2048L) << "resident size " << before << " kB -> " << after << " kB";
#endif
}

// With the memory limit used up (riri3Z's limit of one byte, after a render
// pass made the data spaces purgeable), taking things down never ends
// vuvuDOD: an object removed, a render that purges, the data set unloaded, a
// load refused half way, and the quit. What is refused is reported.
TEST_F(SceneProgramTest, TakingDownSurvivesAUsedUpMemoryLimit) {
  const std::string dataSet = WriteSample("tight", "--size 8 --frames 3");
  Child driver(DriverCommand());
  ASSERT_GT(driver.Pid(), 0);
  driver.Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:200 i:150\nsend MSG_LOAD i:2 t:" + dataSet +
               " i:7\nwait BACK_LOADED 60000\n");
  const std::string scheme = driver.ReadUntil("< BACK_SCHEME_ADDED name=\"atmosphere\"", 60000);
  ASSERT_FALSE(scheme.empty()) << driver.All();
  const std::string stations = driver.ReadUntil("< BACK_OBJECT_ADDED name=\"stations\"", 60000);
  ASSERT_FALSE(stations.empty()) << driver.All();
  ASSERT_FALSE(driver.ReadUntil("< BACK_LOADED file_id=7 ok=1", 60000).empty()) << driver.All();
  const std::string render = "send MSG_SNAPSHOT_BEGIN i:0 t:\nwait BACK_SNAPSHOT_READY 60000\nsend "
                             "MSG_SNAPSHOT_END\nsend MSG_SYNC\nwait BACK_DONE 60000\n";
  // A slice and an isosurface with its operator drawing: their data spaces
  // are there to be purged.
  driver.Write(
      "send MSG_SELECT_SCALAR t:temp\nsend MSG_CREATE_OBJECT t:Iso i:0 i:" + Field(scheme, "class_id") +
      " i:" + Field(scheme, "scheme_id") + " n\nwait BACK_OBJECT_ADDED 20000\n");
  const std::string iso = driver.ReadUntil("< BACK_OBJECT_ADDED name=\"Iso\"", 30000);
  ASSERT_FALSE(iso.empty()) << driver.All();
  driver.Write("send MSG_SET_OPERATOR_SCALAR i:0 i:" + Field(iso, "object_id") +
               " i:11\nsend MSG_ENABLE_OPERATOR i:0 i:" + Field(iso, "object_id") + " i:11 i:1\n" + render +
               render);
  ASSERT_FALSE(driver.ReadUntil("< BACK_DONE", 60000).empty()) << driver.All();
  ASSERT_FALSE(driver.ReadUntil("< BACK_DONE", 60000).empty()) << driver.All();

  driver.Write("send MSG_CONFIGURE i:1 i:0 d:0 d:0 d:0 d:0 d:0 d:0 d:0 d:0 i:0 i:0\n"
               "send MSG_REMOVE_OBJECT i:3 i:" +
               Field(stations, "object_id") + "\nsend MSG_REMOVE_OBJECT i:0 i:" + Field(iso, "object_id") +
               "\nsend MSG_CHECK_NAME t:stations i:0\nwait BACK_NAME_CHECKED 20000\n");
  const std::string checked = driver.ReadUntil("< BACK_NAME_CHECKED", 30000);
  ASSERT_FALSE(checked.empty()) << driver.All();
  EXPECT_TRUE(Has(checked, "name=\"stations\"")) << checked;
  EXPECT_TRUE(Has(checked, "=1")) << "the removed object's name is free again: " << checked;
  // A render under the limit purges what the objects left; a creation is
  // refused; the data set goes; loading it again is refused half way.
  driver.Write(render + "send MSG_CREATE_OBJECT t:Refused i:0 i:" + Field(scheme, "class_id") + " i:" +
               Field(scheme, "scheme_id") + " n\nsend MSG_UNLOAD i:2 i:7\nsend MSG_LOAD i:2 t:" + dataSet +
               " i:8\nwait BACK_LOADED 60000\n" + render);
  ASSERT_FALSE(driver.ReadUntil("< BACK_DONE", 60000).empty()) << driver.All();
  ASSERT_FALSE(driver.ReadUntil("< BACK_LOADED file_id=8", 60000).empty()) << driver.All();
  ASSERT_FALSE(driver.ReadUntil("< BACK_DONE", 60000).empty()) << driver.All();
  driver.Write("send MSG_UNLOAD_ALL\nsend MSG_QUIT\nexit 60000\n");
  driver.CloseInput();
  EXPECT_FALSE(driver.ReadUntil("exit 2", 90000).empty()) << driver.All();
  const std::string all = driver.All();
  EXPECT_FALSE(Has(all, "terminate called")) << all;
  // The refused creation is named, with the refusal below.
  EXPECT_TRUE(Has(all, "msg: vuvuDOD: Object Refused not created\n  Unable to allocate space")) << all;
  EXPECT_FALSE(Has(all, "< BACK_OBJECT_ADDED name=\"Refused\"")) << all;
  EXPECT_TRUE(Has(all, "< BACK_LOADED file_id=8 ok=0")) << all;
  EXPECT_TRUE(Has(all, "status=\"Removing Objects\"")) << all;
  EXPECT_TRUE(Has(all, "status=\"Unloading\"")) << all;
  EXPECT_FALSE(Has(all, "LeakSanitizer")) << all;
}

// The driver and vuvuDOD run in the test's folder, which goes with the test:
// once the driver has ended, its input closed or its script run, nothing it
// started may still run there (a late write would keep the folder).
TEST_F(SceneProgramTest, NothingTheDriverStartedOutlivesIt) {
  const std::string dataSet = WriteSample("left", "--size 8 --frames 2");
  auto runningHere = [&] {
    std::string seen;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      std::error_code gone;
      const std::string cwd = std::filesystem::read_symlink(entry.path() / "cwd", gone).string();
      if (!gone && cwd.rfind(dir, 0) == 0) seen += entry.path().filename().string() + " ";
    }
    return seen;
  };
  const std::string load = "wait started\nsend MSG_LOAD i:2 t:" + dataSet + " i:7\nwait BACK_LOADED 20000\n";
  {
    Child driver(DriverCommand());
    ASSERT_GT(driver.Pid(), 0);
    driver.Write(load);
    ASSERT_FALSE(driver.ReadUntil("BACK_LOADED").empty()) << driver.All();
    ASSERT_FALSE(runningHere().empty()) << "the driver and vuvuDOD run in " << dir;
  }
  EXPECT_EQ(runningHere(), "") << "after its input closed";
  const std::string out = Drive(load);
  ASSERT_TRUE(Has(out, "BACK_LOADED")) << out;
  EXPECT_EQ(runningHere(), "") << "after its script";
}
