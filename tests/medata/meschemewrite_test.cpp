// What a writer sets on a scheme: the descriptive texts (each to the header
// in the data-set file and to the base data file, under the data set's
// lock), an anchored cartesian coordinate system, a header with its frame
// tables, the kinds' one-point and by-name forms, and values-per-point
// dimensions under the scheme's lock. The library's readers, ncdump and
// Python's netCDF4 judge the files.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/mefilelock.h"
#include "medata/megrid.h"
#include "medata/menetcdf.h"
#include "medata/meparticle.h"
#include "medata/mescheme.h"
#include "mefixture.h"

namespace {

struct Text {
  const char* what;
  int (*set)(MEScheme&, const char*);
  const char* (*get)(MEScheme&);
  const char* headerName; // on the header variable "Scheme-0"
  const char* baseName;   // global attribute of the base data file
  const char* failure;    // entry of a refused write
};

const Text kTexts[] = {
    {"description", [](MEScheme& s, const char* t) { return s.Describe(t, 0); },
     [](MEScheme& s) { return s.GetDescription(); }, "Description", "Description",
     "Unable to Change Description"},
    {"source", [](MEScheme& s, const char* t) { return s.SetSource(t); },
     [](MEScheme& s) { return s.GetSource(); }, "SchemeSource", "Source", "Unable to SetSource"},
    {"model", [](MEScheme& s, const char* t) { return s.SetModel(t); },
     [](MEScheme& s) { return s.GetModel(); }, "SchemeModel", "Model", "Unable to SetModel"},
};

std::string Newest(const MEErrHolder_c& s) {
  std::string text;
  if (s.Is_Err()) s.GetErr(text);
  return text;
}

int NewestCode(const MEErrHolder_c& s) {
  int code = 0;
  std::string text;
  if (s.Is_Err()) s.GetErr(text, nullptr, &code);
  return code;
}

// While it lives, netCDF refuses every write of the attribute named (in the
// file given, or in any file).
class RefusedAttribute {
public:
  explicit RefusedAttribute(const char* name, int file = -1) {
    name_ = name;
    file_ = file;
    MENc.attput = [](int ncid, int varid, const char* att, nc_type type, int len, const void* value) {
      return std::strcmp(att, name_) == 0 && (file_ < 0 || ncid == file_)
                 ? -1
                 : MENcDefault.attput(ncid, varid, att, type, len, value);
    };
  }
  ~RefusedAttribute() { MENc = MENcDefault; }

private:
  static const char* name_;
  static int file_;
};
const char* RefusedAttribute::name_ = "";
int RefusedAttribute::file_ = -1;

// A grid of nx x 2 points with static locations and one frame written.
void FinishGrid(MEScheme& s, int nx) {
  ASSERT_EQ(s.ConfigureLocations(0), 1) << Newest(s);
  ASSERT_EQ(s.EndDefine(), 1) << Newest(s);
  std::vector<float> x(static_cast<std::size_t>(nx) * 2, 1.0f);
  ASSERT_EQ(s.SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), x.data(), x.data()), 1) << Newest(s);
  ASSERT_EQ(s.StartFrameWrite(-1), 1) << Newest(s);
  ASSERT_EQ(s.EndCurrentFrame(), 1) << Newest(s);
  ASSERT_EQ(s.EndModelling(), 1) << Newest(s);
}

// True when ncdump lists `name = "value"` (a global when `name` starts with ':').
bool Lists(const std::string& file, const std::string& name, const std::string& value) {
  return mefixture::DumpHeader(file).find(name + " = \"" + value + "\"") != std::string::npos;
}

TEST(MESchemeWriteTest, HeaderTextsGoToBothFilesUnderTheLock) {
  for (const Text& t : kTexts) {
    SCOPED_TRACE(t.what);
    mefixture::TempDir dir;
    {
      MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
      MEScheme* s = ds.CreateGrid("wind", "wind", 3, 2, 1, "Meteorology", "first source", "first model");
      ASSERT_NE(s, nullptr);
      ASSERT_EQ(s->SetCoordSystem(1), 1);
      ASSERT_EQ(s->EndDefine(), 1);
      const std::string before = t.get(*s);

      // Another program is changing the data set: the text waits for it and
      // is refused, both copies unchanged.
      mefixture::WriteText(dir.File("run1.DeDOR.LOCK"), "");
      {
        mefixture::SleepCounter sleeps;
        EXPECT_EQ(t.set(*s, "while locked"), -1);
        EXPECT_GT(sleeps.Count(), 0);
      }
      EXPECT_EQ(Newest(*s), t.failure);
      EXPECT_EQ(t.get(*s), before);
      std::remove(dir.File("run1.DeDOR.LOCK").c_str());

      s->KillErr(-9);
      EXPECT_EQ(t.set(*s, nullptr), -1);
      EXPECT_EQ(Newest(*s), "Model Passed as NULL");
      EXPECT_EQ(t.set(*s, "second text"), 1) << Newest(*s);
      EXPECT_STREQ(t.get(*s), "second text");
    }
    EXPECT_TRUE(Lists(dir.File("run1.DeDOR"), std::string("Scheme-0:") + t.headerName, "second text"));
    EXPECT_TRUE(Lists(dir.File("wind.1.1"), std::string(":") + t.baseName, "second text"));
    EXPECT_FALSE(Lists(dir.File("run1.DeDOR"), std::string("Scheme-0:") + t.headerName, "while locked"));

    // A scheme opened for reading keeps its texts.
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
    MEGrid grid;
    ASSERT_EQ(ds.OpenScheme("wind", &grid), 1) << Newest(grid);
    EXPECT_STREQ(t.get(grid), "second text");
    EXPECT_EQ(t.set(grid, "read only"), -1);
    EXPECT_EQ(Newest(grid), "File Read Only");
  }
}

TEST(MESchemeWriteTest, DescribeAppendsAfterABlank) {
  mefixture::TempDir dir;
  MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
  MEScheme* s = ds.CreateGrid("wind", "wind", 3, 2, 1, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Describe("ridge", 0), 1);
  ASSERT_EQ(s->Describe("model", 1), 1);
  EXPECT_STREQ(s->GetDescription(), "ridge model");
}

// An anchored cartesian scheme: the anchor goes to the header and the base
// data file, and the library's readers and Python read it back; a global
// spherical scheme is refused and keeps its header.
TEST(MESchemeWriteTest, CartesianAnchorIsWrittenAndReadBack) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    MEScheme* site = ds.CreateGrid("site", "site", 3, 2, 1, nullptr, nullptr, nullptr);
    MEScheme* globe = ds.CreateGrid("globe", "globe", 3, 2, 1, nullptr, nullptr, nullptr);
    ASSERT_TRUE(site && globe) << Newest(ds);
    EXPECT_EQ(globe->SetCartesianAnchor(1.0, 2.0, 3.0), -1);
    EXPECT_EQ(Newest(*globe), "Coordinate system is not Full Cartesian");
    EXPECT_EQ(NewestCode(*globe), 7);
    EXPECT_EQ(globe->GetCoordSystemCode(), 2);
    globe->KillErr(-9);
    ASSERT_EQ(site->SetCoordSystem(1), 1) << Newest(*site);
    {
      RefusedAttribute refused("YBase");
      EXPECT_EQ(site->SetCartesianAnchor(1.0, 2.0, 3.0), -1);
    }
    EXPECT_EQ(Newest(*site), "Unable to Set Anchor Base");
    EXPECT_EQ(NewestCode(*site), 1);
    site->KillErr(-9);
    ASSERT_EQ(site->SetCartesianAnchor(500000.5, 4100000.25, 12.0), 1) << Newest(*site);
    EXPECT_EQ(site->GetCoordSystemCode(), 4);
    FinishGrid(*site, 3);
    FinishGrid(*globe, 3);
  }
  const std::string file = dir.File("run1.DeDOR");
  EXPECT_EQ(mefixture::PythonEval(file,
                                  "ds.variables['Scheme-0'].CoordSystem, [float(ds.variables['Scheme-0']."
                                  "getncattr(n)) for n in ('XBase', 'YBase', 'ZBase')], "
                                  "ds.variables['Scheme-1'].CoordSystem"),
            "Anchored Cartesian [500000.5, 4100000.25, 12.0] Global Spherical");
  EXPECT_EQ(mefixture::PythonEval(dir.File("site.1.1"), "(ds.CoordSystem, float(ds.XBase))"),
            "('Anchored Cartesian', 500000.5)");

  MEDataSet ds(file.c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Newest(ds);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme("site", &grid), 1) << Newest(grid);
  EXPECT_EQ(grid.GetCoordSystemCode(), 4);
  std::string text;
  EXPECT_EQ(grid.GetCoordSystem(&text), 8);
  EXPECT_EQ(text, "Anchored Cartesian");
  double x = 0, y = 0, z = 0;
  grid.GetXYZBase(&x, &y, &z);
  EXPECT_EQ(x, 500000.5);
  EXPECT_EQ(y, 4100000.25);
  EXPECT_EQ(z, 12.0);
  EXPECT_EQ(grid.Is_Err(), 0) << Newest(grid);
}

// Triplets of 2^29 points de-interleave through buffers of the whole size,
// 2^31 bytes each: cut to an int the count wrapped and the earlier, smaller
// blocks were written past. A box no buffer can hold is refused at once.
TEST(MESchemeWriteTest, LargeTripletBoxesAskForTheirWholeSize) {
  mefixture::TempDir dir;
  MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
  MEScheme* s = ds.CreateGrid("wind", "wind", 3, 2, 1, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr) << Newest(ds);
  ASSERT_EQ(s->SetCoordSystem(1), 1) << Newest(*s);
  ASSERT_EQ(s->ConfigureLocations(0), 1) << Newest(*s);
  ASSERT_EQ(s->EndDefine(), 1) << Newest(*s);
  mefixture::SmallBuffers blocks;
  std::vector<float> triplets(18, 1.0f);
  ASSERT_EQ(s->SetXYZLocations(0, -9, 0, -9, 0, 0, triplets.data()), 1) << Newest(*s);
  const std::size_t big = std::size_t(1) << 31;
  const struct {
    const char* what;
    int lastX, lastY;
    const char* entry;
    std::size_t asked;
  } rows[] = {
      {"32768 x 16384 points", 32767, 16383, "Alloc Failed (nbytes 2147483648)", big + 8},
      {"every int on both axes", INT_MAX, INT_MAX, "Alloc Failed (nbytes 18446744073709551615)", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    s->KillErr(-9);
    blocks.Clear();
    const int first = r.asked ? 0 : INT_MIN;
    EXPECT_EQ(s->SetXYZLocations(first, r.lastX, first, r.lastY, 0, 0, triplets.data()), -1);
    EXPECT_EQ(Newest(*s), r.entry);
    EXPECT_EQ(NewestCode(*s), 44);
    if (r.asked) {
      EXPECT_EQ(blocks.Asked(), std::vector<std::size_t>{r.asked});
    } else {
      EXPECT_TRUE(blocks.Asked().empty());
    }
  }
  s->KillErr(-9);
  ASSERT_EQ(s->StartFrameWrite(-1), 1) << Newest(*s);
  ASSERT_EQ(s->EndCurrentFrame(), 1) << Newest(*s);
  ASSERT_EQ(s->EndModelling(), 1) << Newest(*s);
}

// An anchor refused at any of its writes leaves the scheme's coordinate
// system and both files as they were, also where the other file had taken
// it already: bases the files held are put back, bases they lacked are taken
// away again.
TEST(MESchemeWriteTest, ARefusedCartesianAnchorChangesNothing) {
  static const char* const names[3] = {"XBase", "YBase", "ZBase"};
  for (bool hadBases : {true, false}) {
    SCOPED_TRACE(hadBases ? "a scheme with bases" : "a scheme without bases");
    mefixture::TempDir dir;
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    MEScheme* s = ds.CreateGrid("site", "site", 3, 2, 1, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr) << Newest(ds);
    ASSERT_EQ(s->SetCoordSystem(1), 1) << Newest(*s);
    const int header = s->GetSchemeDataSetFileId();
    if (hadBases) {
      ASSERT_EQ(s->SetXYZBase(10.0, 20.0, 30.0), 1) << Newest(*s);
    } else {
      // A scheme whose files hold no bases (the library writes them at
      // creation; other writers need not).
      for (const auto& [file, var] :
           {std::pair{header, s->GetHeaderId()}, std::pair{s->GetFirstFileId(), NC_GLOBAL}}) {
        const bool entered = nc_redef(file) == NC_NOERR;
        for (const char* name : names) ASSERT_EQ(nc_del_att(file, var, name), NC_NOERR) << name;
        if (entered) {
          ASSERT_EQ(nc_enddef(file), NC_NOERR);
        }
      }
    }
    auto holds = [&](int file, int var, const char* coordSystem, const double* bases) {
      std::string text;
      if (MEReadTextAttribute(file, var, "CoordSystem", text, true) < 0 || text != coordSystem) return false;
      for (int a = 0; a < 3; ++a) {
        double value = 0.0;
        const int read = MEReadAttribute(file, var, names[a], value);
        if (bases ? (read < 0 || value != bases[a]) : read >= 0) return false;
      }
      return true;
    };
    const double kept[3] = {10.0, 20.0, 30.0};
    const double* before = hadBases ? kept : nullptr;
    const struct {
      const char* what;
      const char* refused;
      bool inHeader, inBase;
      const char* entry;
      int code;
    } rows[] = {
        {"the header's coordinate system", "CoordSystem", true, true, "Write Failed", 44},
        {"a base in the header", "YBase", true, false, "Unable to Set Anchor Base", 1},
        {"the base file's coordinate system", "CoordSystem", false, true, "Write Failed", 1},
        {"the last base of the base file", "ZBase", false, true, "Unable to Set Anchor Base", 1},
    };
    for (bool defining : {true, false}) {
      if (!defining) {
        ASSERT_EQ(s->EndDefine(), 1) << Newest(*s);
      }
      for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.what) + (defining ? ", defining" : ", defined"));
        s->KillErr(-9);
        {
          RefusedAttribute refused(r.refused, r.inHeader && r.inBase ? -1
                                              : r.inHeader           ? header
                                                                     : s->GetFirstFileId());
          EXPECT_EQ(s->SetCartesianAnchor(1.0, 2.0, 3.0), -1);
        }
        EXPECT_EQ(Newest(*s), r.entry);
        EXPECT_EQ(NewestCode(*s), r.code);
        EXPECT_EQ(s->GetCoordSystemCode(), 1);
        EXPECT_TRUE(holds(header, s->GetHeaderId(), "Standard Cartesian", before));
        EXPECT_TRUE(holds(s->GetFirstFileId(), NC_GLOBAL, "Standard Cartesian", before));
      }
    }
    s->KillErr(-9);
    ASSERT_EQ(s->SetCartesianAnchor(1.0, 2.0, 3.0), 1) << Newest(*s);
    EXPECT_EQ(s->GetCoordSystemCode(), 4);
    const double after[3] = {1.0, 2.0, 3.0};
    EXPECT_TRUE(holds(header, s->GetHeaderId(), "Anchored Cartesian", after));
    EXPECT_TRUE(holds(s->GetFirstFileId(), NC_GLOBAL, "Anchored Cartesian", after));
    FinishGrid(*s, 3);
  }
}

// While it lives, in the file given: writes of the attribute named fail
// outside define mode (as those of a new or longer attribute do), and
// entering or leaving define mode fails when asked (leaving is done, and
// then reported as failed).
class DefineFaults {
public:
  DefineFaults(int file, const char* attribute, bool refuseEnter, bool refuseLeave) {
    file_ = file;
    attribute_ = attribute;
    refuseEnter_ = refuseEnter;
    refuseLeave_ = refuseLeave;
    defining_ = false;
    MENc.attput = [](int ncid, int varid, const char* att, nc_type type, int len, const void* value) {
      if (ncid == file_ && !defining_ && std::strcmp(att, attribute_) == 0) return -1;
      return MENcDefault.attput(ncid, varid, att, type, len, value);
    };
    MENc.redef = [](int ncid) {
      if (ncid != file_) return MENcDefault.redef(ncid);
      if (refuseEnter_) return -1;
      defining_ = true;
      return MENcDefault.redef(ncid);
    };
    MENc.endef = [](int ncid) {
      if (ncid != file_) return MENcDefault.endef(ncid);
      defining_ = false;
      const int result = MENcDefault.endef(ncid);
      return refuseLeave_ ? -1 : result;
    };
  }
  ~DefineFaults() { MENc = MENcDefault; }

private:
  static int file_;
  static const char* attribute_;
  static bool refuseEnter_, refuseLeave_, defining_;
};
int DefineFaults::file_ = -1;
const char* DefineFaults::attribute_ = "";
bool DefineFaults::refuseEnter_ = false, DefineFaults::refuseLeave_ = false, DefineFaults::defining_ = false;

// A failing step of a define-mode bracket is named as such, by the operation
// and the file it was writing, not as a failed write.
TEST(MESchemeWriteTest, DefineModeFailuresKeepTheirOwnTexts) {
  mefixture::TempDir dir;
  MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
  MEScheme* grid = ds.CreateGrid("site", "site", 3, 2, 1, nullptr, nullptr, nullptr);
  auto* stations =
      static_cast<MEDiscrete*>(ds.CreateDiscrete("stations", "stations", 3, nullptr, nullptr, nullptr));
  ASSERT_TRUE(grid && stations) << Newest(ds);
  ASSERT_EQ(grid->SetCoordSystem(1), 1) << Newest(*grid);
  ASSERT_EQ(grid->EndDefine(), 1) << Newest(*grid);
  ASSERT_EQ(stations->EndDefine(), 1) << Newest(*stations);
  enum Where { kHeader, kBase };
  enum Fault { kEnter, kLeave };
  using Operation = int (*)(MEScheme&, MEDiscrete&);
  const Operation units = [](MEScheme& g, MEDiscrete&) { return g.SetCoordUnits("kilometers"); };
  const Operation timeBase = [](MEScheme& g, MEDiscrete&) {
    return g.SetTimeBase("hours since 2001-02-03 04:05:06.0 00:00");
  };
  const Operation anchor = [](MEScheme& g, MEDiscrete&) { return g.SetCartesianAnchor(1.0, 2.0, 3.0); };
  const Operation group = [](MEScheme&, MEDiscrete& d) {
    return d.DefineGroup(d.GetNumGroups() == 0 ? "Cities" : "Towns", 2, 1, nullptr);
  };
  const Operation locations = [](MEScheme& g, MEDiscrete&) { return g.ConfigureLocations(0); };
  // In this order: the last two put the schemes back into define mode.
  const struct {
    const char* what;
    Operation operation;
    bool onStations;
    Where where;
    const char* attribute;
    Fault fault;
    const char* entry;
    int code;
  } rows[] = {
      {"units, header, entering", units, false, kHeader, "CoordUnits", kEnter, "Define Failed", 44},
      {"units, header, leaving", units, false, kHeader, "CoordUnits", kLeave, "End Define Failed", 44},
      {"units, base file, entering", units, false, kBase, "CoordUnits", kEnter, "DefineFailed", 1},
      {"units, base file, leaving", units, false, kBase, "CoordUnits", kLeave, "End Define Failed", 1},
      {"time base, header, entering", timeBase, false, kHeader, "TimeBase", kEnter,
       "Enter Define Mode Failed", 1},
      {"time base, header, leaving", timeBase, false, kHeader, "TimeBase", kLeave, "Exit Define Mode Failed",
       1},
      {"time base, base file, entering", timeBase, false, kBase, "TimeBase", kEnter, "Define Mode Failed", 1},
      {"time base, base file, leaving", timeBase, false, kBase, "TimeBase", kLeave, "Exit Define Mode Failed",
       1},
      {"anchor, header, entering", anchor, false, kHeader, "CoordSystem", kEnter, "Define Failed", 44},
      {"anchor, header, leaving", anchor, false, kHeader, "CoordSystem", kLeave, "End Define Failed", 44},
      {"group count, header, entering", group, true, kHeader, "NumberofGroups", kEnter,
       "Failed to Start Define", 44},
      {"group count, header, leaving", group, true, kHeader, "NumberofGroups", kLeave,
       "Failed to End Definition", 44},
      {"locations, header, leaving", locations, false, kHeader, "", kLeave, "Define Mode End Failed", 44},
  };
  int groups = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    MEScheme& scheme = r.onStations ? static_cast<MEScheme&>(*stations) : *grid;
    scheme.KillErr(-9);
    const int file = r.where == kHeader ? scheme.GetSchemeDataSetFileId() : scheme.GetFirstFileId();
    {
      DefineFaults faults(file, r.attribute, r.fault == kEnter, r.fault == kLeave);
      EXPECT_EQ(r.operation(*grid, *stations), -1);
    }
    EXPECT_EQ(Newest(scheme), r.entry);
    EXPECT_EQ(NewestCode(scheme), r.code);
    groups += r.operation == group;
  }
  // A define-mode bracket that failed leaves the files usable; the groups
  // stand, only their count in the header was refused.
  grid->KillErr(-9);
  ASSERT_EQ(grid->SetCoordUnits("kilometers"), 1) << Newest(*grid);
  ASSERT_EQ(grid->SetTimeBase("hours since 2001-02-03 04:05:06.0 00:00"), 1) << Newest(*grid);
  EXPECT_EQ(stations->GetNumGroups(), groups);
  ASSERT_EQ(grid->EndDefine(), 1) << Newest(*grid);
  ASSERT_EQ(stations->EndDefine(), 1) << Newest(*stations);
  std::string written;
  ASSERT_EQ(
      MEReadTextAttribute(grid->GetSchemeDataSetFileId(), grid->GetHeaderId(), "CoordUnits", written, true),
      1);
  EXPECT_EQ(written, "kilometers");
  EXPECT_NE(mefixture::DumpHeader(dir.File("run1.DeDOR")).find("Scheme-1:NumberofGroups = 2s"),
            std::string::npos);
}

// A scheme object made by the model program creates itself in the data set
// that took it, as its kind, under its own names and point counts; the form
// with texts writes them into the header, the form without leaves the
// header's defaults.
TEST(MESchemeWriteTest, KindsCreateThemselvesInTheDataSet) {
  mefixture::TempDir dir;
  const struct {
    const char* name;
    bool texts;
    const char* type;
    int nx, ny, nz;
    const char* firstFile;
  } kinds[] = {{"grid", true, "Gridded", 3, 2, 2, "gridfiles.1"},
               {"stations", false, "Discrete", 4, 1, 1, "stationsfiles.1"},
               {"plume", true, "Particle", 5, 1, 1, "plumefiles.1"}};
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    ASSERT_EQ(ds.Is_Valid(), 1) << Newest(ds);
    // Made by the program and gone before the data set.
    MEGrid grid("grid", "gridfiles", 3, 2, 2);
    MEDiscrete stations("stations", "stationsfiles", 4);
    MEParticle plume("plume", "plumefiles", 5);
    MEScheme* const objects[] = {&grid, &stations, &plume};
    for (int n = 0; n < 3; ++n) {
      SCOPED_TRACE(kinds[n].type);
      MEScheme& s = *objects[n];
      const int number = ds.AddScheme(&s);
      ASSERT_EQ(number, n) << Newest(ds);
      const int created = kinds[n].texts
                              ? s.Create(ds.GetVidoID(), number, &ds, "Class A", "Source A", "Model A")
                              : s.Create(ds.GetVidoID(), number, &ds);
      ASSERT_EQ(created, 1) << Newest(s);
      EXPECT_EQ(s.IsDefineMode(), 1);
      EXPECT_EQ(s.GetSchemeNumber(), number);
      ASSERT_EQ(s.EndDefine(), 1) << Newest(s);
      EXPECT_TRUE(std::filesystem::exists(dir.File(kinds[n].firstFile)));
    }
    for (MEScheme* s : objects) s->EndModelling();
  }
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(kinds[n].type);
    const std::string prefix = "Scheme-" + std::to_string(n) + ":";
    EXPECT_TRUE(Lists(dir.File("run1.DeDOR"), prefix + "SchemeType", kinds[n].type));
    EXPECT_TRUE(Lists(dir.File("run1.DeDOR"), prefix + "DataClass",
                      kinds[n].texts ? "Class A" : "Unknown DataClass"));
    EXPECT_TRUE(Lists(dir.File("run1.DeDOR"), prefix + "SchemeSource",
                      kinds[n].texts ? "Source A" : "Unknown Source"));
    EXPECT_TRUE(
        Lists(dir.File("run1.DeDOR"), prefix + "SchemeModel", kinds[n].texts ? "Model A" : "Unknown Model"));
  }
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Newest(ds);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(kinds[n].type);
    MEScheme* s = ds.OpenScheme(n, -1);
    ASSERT_NE(s, nullptr) << Newest(ds);
    EXPECT_STREQ(s->GetType(), kinds[n].type);
    EXPECT_STREQ(s->GetName(), kinds[n].name);
    int nx = 0, ny = 0, nz = 0;
    s->GetNumPoints(0, &nx, &ny, &nz);
    EXPECT_EQ(nx, kinds[n].nx);
    EXPECT_EQ(ny, kinds[n].ny);
    EXPECT_EQ(nz, kinds[n].nz);
  }
}

// The scheme's own open of a located file: netCDF's id, or -1 for any
// failure, whatever negative code netCDF gave.
TEST(MESchemeWriteTest, MEOPENGivesTheIdOrMinusOne) {
  mefixture::TempDir dir;
  mefixture::MakeNetCDF(dir.File("plain.nc"), "netcdf plain {\ndimensions:\n n = 1 ;\n}\n");
  MEQuietNetCDF_c quiet; // no data set has set netCDF's options
  MEGrid grid;
  const int id = grid.MEOPEN(dir.File("plain.nc").c_str(), MEModeRead);
  EXPECT_GE(id, 0);
  if (id >= 0) MECloseFile(id);
  EXPECT_EQ(grid.MEOPEN(dir.File("missing.nc").c_str(), MEModeRead), -1);
  MENc.open = [](const char*, int) { return -33; };
  EXPECT_EQ(grid.MEOPEN(dir.File("plain.nc").c_str(), MEModeRead), -1);
  MENc = MENcDefault;
  EXPECT_EQ(grid.Is_Err(), 0);
}

// A floating scheme has no header to create: its creation writes nothing.
TEST(MESchemeWriteTest, CreateFloatingSchemeWritesNothing) {
  static int writes = 0;
  writes = 0;
  MENc.create = [](const char*, int) { return ++writes, -1; };
  MENc.redef = [](int) { return ++writes, -1; };
  MENc.vardef = [](int, const char*, nc_type, int, const int*) { return ++writes, -1; };
  MENc.attput = [](int, int, const char*, nc_type, int, const void*) { return ++writes, -1; };
  MENc.varput = [](int, int, const long*, const long*, const void*) { return ++writes, -1; };
  MENc.varput1 = [](int, int, const long*, const void*) { return ++writes, -1; };
  MEGrid grid("wind", "wind", 3, 2, 1);
  EXPECT_EQ(grid.CreateFloatingScheme("Class A", "Source A", "Model A"), 1);
  MENc = MENcDefault;
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(grid.Is_Err(), 0);
}

// A header written with frames carries their tables and, in a data set of
// version 5, the list counts given; the reader follows the tables. Frames
// without their tables are refused before anything is written.
TEST(MESchemeWriteTest, HeaderWithFramesCarriesTheirTables) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  const std::string file = dir.File("run1.DeDOR");
  const int32_t nx[3] = {4, 4, 4}, ny[3] = {3, 3, 3};
  const double times[3] = {0.0, 10.0, 20.0};
  const int32_t fileNumbers[3] = {0, 0, 0};
  const int16_t internal[3] = {0, 1, 2};
  const int16_t paths[1] = {0};
  {
    MEDataSet ds(file.c_str(), 1);
    ASSERT_EQ(ds.Is_Err(), 0) << Newest(ds);
    ASSERT_LT(ds.GetVersion(), 6);
    MEDataSet::SchemeHeader h;
    h.name = "again";
    h.fileName = "wind.1";
    h.type = "Gridded";
    h.numDims = 2;
    h.totalFrames = 3;
    h.lastFrameWritten = 2;
    h.totalFiles = 1;
    h.listCounts[MEDataSet::MEListScalars] = 6;
    h.listCounts[MEDataSet::MEListVectors] = 1;

    // Without the point counts: refused, no scheme added.
    h.timeStamps = times;
    h.fileNumbers = fileNumbers;
    h.internalFrames = internal;
    h.pathIds = paths;
    EXPECT_EQ(ds.InitializeScheme(h), -1);
    EXPECT_EQ(Newest(ds), "Unable to Write Frame Data to Header");
    EXPECT_EQ(NewestCode(ds), 44);
    EXPECT_EQ(ds.GetNumSchemes(), 3);
    ds.KillErr(-9);

    h.points[0] = nx;
    h.points[1] = ny;
    EXPECT_GE(ds.InitializeScheme(h), 0) << Newest(ds);
    EXPECT_EQ(ds.GetNumSchemes(), 4);
  }
  // Times, file numbers, internal frames, X and Y counts of the three
  // frames; the one file's path; the counts of scalars, vectors and globals.
  EXPECT_EQ(mefixture::PythonEval(
                file,
                "[[int(x) for x in ds.variables['Scheme-3--' + t][:3]] for t in ('TimeStamp', 'FileNo', "
                "'InternalFrameNo', 'NumXPoints', 'NumYPoints')], "
                "int(ds.variables['Scheme-3--PathidList'][0]), "
                "[int(ds.variables['Scheme-3'].getncattr('Numberof' + n)) for n in ('Scalars', 'Vectors', "
                "'Globals')]"),
            "[[0, 10, 20], [0, 0, 0], [0, 1, 2], [4, 4, 4], [3, 3, 3]] 0 [6, 1, 0]");

  // The new header leads the reader to the grid's own frames.
  MEDataSet ds(file.c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Newest(ds);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme("again", &grid), 1) << Newest(grid);
  ASSERT_EQ(grid.NumFrames(), 3);
  EXPECT_EQ(grid.GetTime(2), 20.0);
  ASSERT_GE(grid.ReadFrame(2), 0) << Newest(grid);
  std::vector<float> temp(12);
  ASSERT_EQ(grid.GetScalar("temp", 0, -9, 0, -9, 0, 0, temp.data()), 1) << Newest(grid);
  EXPECT_EQ(temp[11], 301.0f);
}

// The one-point and by-name forms write what the array and index forms do:
// Python reads the same values back.
TEST(MESchemeWriteTest, OnePointAndByNameFormsOfTheKinds) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    auto* plume = static_cast<MEParticle*>(ds.CreateParticle("plume", "plume", 3, nullptr, nullptr, nullptr));
    auto* stations =
        static_cast<MEDiscrete*>(ds.CreateDiscrete("stations", "stations", 2, nullptr, nullptr, nullptr));
    ASSERT_TRUE(plume && stations) << Newest(ds);

    ASSERT_EQ(stations->SetCoordSystem(1), 1);
    ASSERT_GE(stations->DefineGroup("towers", 2, 1, "tower entries"), 0) << Newest(*stations);
    EXPECT_EQ(stations->DefineGroupVar(1, "height", NC_FLOAT, 1, 0, nullptr), -1);
    EXPECT_EQ(Newest(*stations), "Invalid Group ID");
    EXPECT_EQ(stations->DefineGroupVar(-1, "height", NC_FLOAT, 1, 0, nullptr), -1);
    EXPECT_EQ(Newest(*stations).rfind("Invalid Group# -1 : ", 0), 0u) << Newest(*stations);
    EXPECT_EQ(NewestCode(*stations), 44);
    stations->KillErr(-9);
    const int byNumber = stations->DefineGroupVar(0, "height", NC_FLOAT, 1, 0, "metres");
    const int byName = stations->DefineGroupVar("towers", "built", NC_SHORT, 1, 0, nullptr);
    EXPECT_GE(byNumber, 0) << Newest(*stations);
    EXPECT_EQ(byName, byNumber + 1) << Newest(*stations);
    ASSERT_EQ(stations->ConfigureLocations(0), 1) << Newest(*stations);
    ASSERT_EQ(stations->EndDefine(), 1) << Newest(*stations);

    ASSERT_EQ(plume->SetCoordSystem(1), 1);
    ASSERT_EQ(plume->ConfigureLocations(1), 1) << Newest(*plume);
    ASSERT_EQ(plume->ConfigureSubstances(1), 1) << Newest(*plume);
    ASSERT_EQ(plume->ConfigureParticles(3, 2), 1) << Newest(*plume);
    int16_t index = -1;
    ASSERT_EQ(plume->DefineSource("stack", "Main stack", nullptr, 1, 1, 2, 3, "east", &index), 1)
        << Newest(*plume);
    ASSERT_EQ(plume->DefineSource("vent", "Vent", nullptr, 1, 4, 5, 6, nullptr, &index), 1) << Newest(*plume);
    ASSERT_EQ(plume->EndDefine(), 1) << Newest(*plume);
    ASSERT_EQ(plume->StartFrameWrite(-1), 1) << Newest(*plume);
    const float xyz[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
    ASSERT_EQ(plume->SetXYZLocations(0, 2, 0, 0, 0, 0, xyz, xyz + 3, xyz + 6), 1) << Newest(*plume);
    EXPECT_EQ(plume->WriteSourceLoc("vent", 7.5f, 8.5f, 9.5f), 1) << Newest(*plume);
    EXPECT_EQ(plume->WriteSourceLoc(0, 1.5f, 2.5f, 3.5f), 1) << Newest(*plume);
    EXPECT_EQ(plume->WriteSourceLoc("nosuch", 0, 0, 0), -1);
    plume->KillErr(-9);
    EXPECT_EQ(plume->WriteParticle(0, int16_t(1), int16_t(0), 100), 1) << Newest(*plume);
    const int16_t substances[2] = {2, 3}, sources[2] = {1, 1};
    const int32_t ids[2] = {101, 102};
    EXPECT_EQ(plume->WriteParticle(1, 2, substances, sources, ids), 1) << Newest(*plume);
    EXPECT_EQ(plume->WriteSource(2, int16_t(0)), 1) << Newest(*plume);
    EXPECT_EQ(plume->WriteParticleID(2, 202), 1) << Newest(*plume);
    ASSERT_EQ(plume->EndCurrentFrame(), 1) << Newest(*plume);
    ASSERT_EQ(plume->EndModelling(), 1) << Newest(*plume);
  }
  const std::string plume = dir.File("plume.1.1");
  // Substances, sources and particle ids of the three points; the two
  // sources' positions.
  EXPECT_EQ(mefixture::PythonEval(plume, "[[int(x) for x in ds.variables[n][0, :]] for n in ('SubstanceID', "
                                         "'SourceID', 'ParticleID')], "
                                         "[float(ds.variables[n][0]) for n in ('vent-Xloc', 'vent-Zloc', "
                                         "'stack-Xloc', 'stack-Zloc')]"),
            "[[1, 2, 3], [0, 1, 0], [100, 101, 202]] [7.5, 9.5, 1.5, 3.5]");
  const std::string header = mefixture::DumpHeader(dir.File("stations.2.1"));
  EXPECT_NE(header.find("float height(Group-towers)"), std::string::npos) << header;
  EXPECT_NE(header.find("short built(Group-towers)"), std::string::npos) << header;
}

// A values-per-point dimension is defined under the scheme's lock: while
// another writer holds it the definition waits, is refused and leaves the
// file as it was; once the lock is free it goes through.
TEST(MESchemeWriteTest, ValuesPerPointDimensionWaitsForTheSchemeLock) {
  mefixture::TempDir dir;
  MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
  MEScheme* s = ds.CreateGrid("wind", "wind", 3, 2, 1, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr) << Newest(ds);
  const int before = s->GetNumVariables();
  {
    MEFileLock other(&ds, s, 1);
    ASSERT_EQ(other.LockFile(), 1);
    mefixture::SleepCounter sleeps;
    EXPECT_EQ(s->DefineVariable("spectrum", nullptr, NC_FLOAT, 5, 1, 1), -1);
    EXPECT_GT(sleeps.Count(), 0) << "the definition waits for the other writer";
    EXPECT_EQ(NewestCode(*s), 26) << Newest(*s);
    EXPECT_EQ(s->GetNumVariables(), before);
  }
  ASSERT_EQ(s->EndDefine(), 1) << Newest(*s);
  EXPECT_EQ(mefixture::DumpHeader(dir.File("wind.1.1")).find("-len"), std::string::npos);
  s->KillErr(-9);
  // The other writer is done: the dimension is defined, once, for both.
  EXPECT_EQ(s->DefineVariable("spectrum", nullptr, NC_FLOAT, 5, 0, 1), before) << Newest(*s);
  EXPECT_EQ(s->DefineVariable("bands", nullptr, NC_FLOAT, 5, 0, 1), before + 1) << Newest(*s);
  ASSERT_EQ(s->EndDefine(), 1) << Newest(*s);
  const std::string header = mefixture::DumpHeader(dir.File("wind.1.1"));
  EXPECT_NE(header.find("spectrum-len = 5 ;"), std::string::npos) << header;
  EXPECT_NE(header.find("float bands(NumberYPoints, NumberXPoints, spectrum-len)"), std::string::npos)
      << header;
}

// The running state as the files hold it: the scheme's header in the
// data-set file and the base data file, read through the files the scheme
// has open (define mode or not); -1 where absent.
std::string RunningInFiles(const MEScheme& s) {
  short header = -1, base = -1;
  nc_get_att_short(s.GetSchemeDataSetFileId(), s.GetHeaderId(), "ModelRunning", &header);
  nc_get_att_short(s.GetFirstFileId(), NC_GLOBAL, "ModelRunning", &base);
  return std::to_string(s.GetModelRunning()) + " in memory, " + std::to_string(header) + " in the header, " +
         std::to_string(base) + " in the base data file";
}

// A run begun and ended in every define-mode state a scheme may be in, and
// one whose files refuse the running state: memory and the files agree.
TEST(MESchemeWriteTest, TheRunEndsInDefineModeAndItsStateIsTheFilesState) {
  const struct {
    const char* what;
    std::function<void(MEScheme&)> prepare;
  } rows[] = {
      {"in define mode", [](MEScheme&) {}},
      {"defining again after EndDefine",
       [](MEScheme& s) {
         ASSERT_EQ(s.EndDefine(), 1) << Newest(s);
         ASSERT_GE(s.DefineScalar("more", "More", "K", nullptr, 1), 0) << Newest(s);
       }},
      {"renamed in define mode", [](MEScheme& s) { ASSERT_EQ(s.Rename("other"), 1) << Newest(s); }},
      {"after a sync in define mode",
       [](MEScheme& s) { ASSERT_EQ(s.GetDataSet()->Sync(), 1) << Newest(*s.GetDataSet()); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    mefixture::TempDir dir;
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    MEScheme* s = ds.CreateGrid("g", "g", 3, 2, 1, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr) << Newest(ds);
    ASSERT_GE(s->DefineScalar("temp", "Temperature", "K", nullptr, 1), 0) << Newest(*s);
    r.prepare(*s);
    if (HasFatalFailure()) return;
    ASSERT_EQ(s->BeginModelling(), 1) << Newest(*s);
    EXPECT_EQ(RunningInFiles(*s), "1 in memory, 1 in the header, 1 in the base data file");
    EXPECT_EQ(s->EndModelling(), 1) << Newest(*s);
    EXPECT_EQ(RunningInFiles(*s), "0 in memory, 0 in the header, 0 in the base data file");
    EXPECT_EQ(s->Is_Err(), 0) << Newest(*s);
    {
      RefusedAttribute refused("ModelRunning", s->GetFirstFileId());
      EXPECT_EQ(s->BeginModelling(), -1);
    }
    EXPECT_EQ(RunningInFiles(*s), "0 in memory, 0 in the header, 0 in the base data file");
    ASSERT_EQ(s->BeginModelling(), 1) << Newest(*s);
    {
      RefusedAttribute refused("ModelRunning", s->GetFirstFileId());
      EXPECT_EQ(s->EndModelling(), -1);
    }
    EXPECT_EQ(RunningInFiles(*s), "1 in memory, 1 in the header, 1 in the base data file");
    EXPECT_EQ(s->EndModelling(), 1) << Newest(*s);
    EXPECT_EQ(RunningInFiles(*s), "0 in memory, 0 in the header, 0 in the base data file");
  }
}

// A value queued for the end of the definitions is written from the bytes
// handed over alone: fewer than the variable takes are refused at once, and
// the definitions end with the values queued whole.
TEST(MESchemeWriteTest, AQueuedValueTooShortIsRefused) {
  mefixture::TempDir dir;
  MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
  MEScheme* s = ds.CreateGrid("g", "g", 3, 2, 1, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr) << Newest(ds);
  const int index = s->DefineVariable("count", nullptr, NC_INT, 1, 0, 0);
  ASSERT_GE(index, 0) << Newest(*s);
  const int16_t half = 7;
  EXPECT_EQ(s->AddWriteVar(index, &half, sizeof half), -1);
  EXPECT_EQ(NewestCode(*s), 28) << Newest(*s);
  const int32_t whole = 70000;
  EXPECT_EQ(s->AddWriteVar(index, &whole, sizeof whole), 1) << Newest(*s);
  EXPECT_EQ(s->EndDefine(), 1) << Newest(*s);
  int value = 0;
  ASSERT_EQ(nc_get_var_int(s->GetFirstFileId(), s->GetVarRec(index)->ncVarId, &value), NC_NOERR);
  EXPECT_EQ(value, 70000);
}

} // namespace
