// Map overlays: the map list's rules, line colours by attribute, maps of a
// DLG and a DXF layer (the DXF made with python3-ezdxf and its lines counted
// by ogrinfo), the announcement and the operator's state, the errors of bad
// lists and files (nothing built, nothing announced), a file that yields
// more lines than it reported, and files claiming more than they hold.
#include "vuvudod/symbols/mapoverlay.h"

#include "mapimport/dlgmap.h"
#include "tests/mapimport/fixtures.h"
#include "tests/mapimport/maptest.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/symbols/points_testkit.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/scene/datascheme.h"

#include <cmath>
#include <fstream>
#include <sstream>

using namespace ptkit;

namespace {

TEST(MapList, ReadsPathsByTheRules) {
  const std::string l79 = std::string(79, 'p');
  const std::string l80 = std::string(80, 'q');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> paths;
  } cases[] = {
      {"capitals, empty line ends", "MAPLIST\na.dlg\nb.dxf\n\nc.dlg\n", {"a.dlg", "b.dxf"}},
      {"rest of header and lines ignored", "MapList of rivers\na.dlg roads 2\nb.dlg\n", {"a.dlg", "b.dlg"}},
      {"no final newline", "maplist\na.dlg\nb.dlg", {"a.dlg", "b.dlg"}},
      {"79 characters read whole", "maplist\n" + l79 + "\nb.dlg\n", {l79, "b.dlg"}},
      {"80 characters end the list", "maplist\na.dlg\n" + l80 + "\nb.dlg\n", {"a.dlg"}},
      {"short path ends the list", "maplist\na.dlg\nx\nb.dlg\n", {"a.dlg"}},
      {"header only", "maplist\n", {}},
      {"no header: the file itself", "a.dlg\nb.dlg\n", {"/maps/list.txt"}},
      {"empty file", "", {"/maps/list.txt"}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    EXPECT_EQ(ReadMapList(in, "/maps/list.txt"), c.paths) << c.name;
  }
}

TEST(MapList, LineColoursByAttributePairs) {
  struct Case {
    std::vector<int32_t> attributes;
    int colour;
  } cases[] = {
      {{}, 2},     {{1, 5}, 2},       {{3, 0}, 4},       {{0, 3, 2, 2}, 4},
      {{2, 7}, 3}, {{9, 9, 7, 2}, 3}, {{1, 1, 3, 1}, 4}, {{5}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(MapLineColor(c.attributes), c.colour) << c.attributes.size();
}

class MapTest : public PointsFixture {
protected:
  Map& Load(const std::string& listPath) {
    auto* scheme = new DataMap("maps", file.get(), cls);
    cls->schemes.push_back(scheme);
    cls->maps.push_back(scheme);
    schemeId = scheme->GetId();
    received.clear();
    riri3z.Receive();
    twstubs::ClearMessages();
    MakeMap(ReadMapLayers(listPath.c_str()), 5, "maps", listPath.c_str(), cls->GetId(), schemeId);
    return *dynamic_cast<Map*>(DataObjectList().back());
  }
  // Reads a list that cannot be built: error 54, already reported, and
  // nothing made or announced.
  void Refused(const std::string& listPath) {
    received.clear();
    riri3z.Receive();
    twstubs::ClearMessages();
    const size_t objects = DataObjectList().size();
    try {
      ReadMapLayers(listPath.c_str());
      ADD_FAILURE() << "built";
    } catch (AppError_c& e) {
      EXPECT_EQ(e.GetCode(), 54);
      EXPECT_TRUE(e.IsReported());
    }
    EXPECT_EQ(DataObjectList().size(), objects);
    EXPECT_TRUE(Backs(BACK_OBJECT_ADDED).empty());
    EXPECT_TRUE(Backs(BACK_OPERATOR_STATE).empty());
    EXPECT_TRUE(Said("Unable to build map from file " + listPath)) << ::testing::PrintToString(Messages());
  }
  std::string Write(const std::string& stem, const std::string& text) {
    return maptest::WriteFixture(stem, text);
  }
  std::string Dxf(int lines) {
    const std::string path = maptest::TempPath("ezdxf.dxf");
    int status = 0;
    maptest::Run("/usr/bin/python3 " + std::string(REZA_POINTS_TEST_DIR) + "/mapoverlay_dxf.py '" + path +
                     "' " + std::to_string(lines),
                 &status);
    EXPECT_EQ(status, 0);
    return path;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : twstubs::Messages()) out.push_back(m.text);
    return out;
  }
  bool Said(const std::string& text) {
    for (const std::string& m : Messages())
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  int32_t schemeId = -1;
};

TEST_F(MapTest, ADlgAndAnEzdxfLayerDrawInTheirColours) {
  int status = 0;
  maptest::Run("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null", &status);
  if (status != 0) GTEST_SKIP() << "python3-ezdxf is not installed";
  const std::string dxf = Dxf(5);
  std::string ogr = maptest::Run("ogrinfo -ro -al -so '" + dxf + "' 2>/dev/null", &status);
  const size_t at = ogr.find("Feature Count: ");
  ASSERT_NE(at, std::string::npos) << ogr;
  const int ogrLines = std::stoi(ogr.substr(at + 15));
  EXPECT_EQ(ogrLines, 5);
  const std::string dlg = Write("layer.dlg", fixtures::DlgStandard());
  const std::string list = Write("list.txt", "MAPLIST\n" + dlg + "\n" + dxf + " the rivers\n");
  Map& map = Load(list);
  ASSERT_EQ(map.Layers().size(), 2u);
  EXPECT_EQ(static_cast<int>(map.Layers()[1]->Lines().size()), ogrLines);
  // The DLG fixture holds two lines with points (a third has none).
  EXPECT_EQ(map.Layers()[0]->Lines().size(), 2u);

  auto added = Backs(BACK_OBJECT_ADDED);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].Text("name"), "Map");
  EXPECT_EQ(added[0].I32("object type"), 1);
  EXPECT_EQ(added[0].I32("object id"), map.GetId());
  EXPECT_EQ(added[0].I32("value"), schemeId);
  auto state = Backs(BACK_OPERATOR_STATE);
  ASSERT_EQ(state.size(), 1u);
  const int32_t expected[6] = {1, map.GetId(), 9, 1, -1, -1};
  const char* fields[6] = {"object type", "object id", "operator", "on", "value", "value2"};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(state[0].I32(fields[k]), expected[k]) << fields[k];
  EXPECT_TRUE(Said("Reading in Map Contours"));

  Clear();
  map.PlotOperators();
  auto lines = Only("Polyline");
  ASSERT_EQ(lines.size(), 2u + 5u);
  std::map<int, int> colours;
  for (const Call& l : lines) {
    ++colours[l.colour];
    for (const auto& p : l.points) {
      EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
      EXPECT_EQ(p[2], map.Layers()[0]->Lines()[0].points[2]); // all at z = 0's height
    }
  }
  for (const auto& c : colours) EXPECT_TRUE(c.first == 2 || c.first == 3 || c.first == 4) << c.first;
  // The DXF lines alternate colours 3 and 2, read as the pairs (1, 0) and
  // (2, 0): palette indices 2 and 3.
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(lines[2 + k].colour, k % 2 == 0 ? 2 : 3) << k;
}

TEST_F(MapTest, ALayerNeverHoldsMoreLinesThanReported) {
  const std::string a[4] = {"0.1D+01", "0.0D+00", "0.0D+00", "0.0D+00"};
  const std::string body = fixtures::DlgLine({0, 0, 10, 10}, {2, 1}) +
                           fixtures::DlgLine({0, 0, 5, 5}, {3, 1}) + fixtures::DlgLine({1, 1, 6, 6});
  const std::string path = Write("dishonest.dlg", fixtures::DlgWithLines(7, a, body, 1));
  Map& map = Load(path); // no header: the file itself
  ASSERT_EQ(map.Layers().size(), 1u);
  EXPECT_EQ(map.Layers()[0]->ReportedLines(), 1);
  EXPECT_EQ(map.Layers()[0]->Lines().size(), 1u);
}

TEST_F(MapTest, BadListsReportAndBuildNothing) {
  const std::string dlg = Write("good.dlg", fixtures::DlgStandard());
  const std::string junk = Write("junk.txt", "this is no map\nat all\n");
  const std::string empty = Write("empty.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n");
  struct Case {
    const char* name;
    std::string list;
    std::string cause;
  } cases[] = {
      {"missing file", "maplist\n" + dlg + "\n/nonexistent/dir/none.dlg\n" + dlg + "\n",
       "Cannot open map file '/nonexistent/dir/none.dlg'"},
      {"no lines", "maplist\n" + dlg + "\n" + empty + "\n", "Wrong map file format '" + empty + "'"},
      {"refused by the reader", "maplist\n" + dlg + "\n" + junk + "\n" + dlg + "\n",
       "Unable to allocate space for dlgmap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Refused(Write("list.txt", c.list));
    EXPECT_TRUE(Said(c.cause)) << ::testing::PrintToString(Messages());
  }
  // An empty path.
  Refused("");
  EXPECT_TRUE(Said("Warning: No map file specified"));
  // A line of 80 characters ends the list before the junk.
  Map& map = Load(Write("list.txt", "maplist\n" + dlg + "\n" + std::string(80, 'z') + "\n" + junk + "\n"));
  EXPECT_EQ(map.Layers().size(), 1u);
}

// Files that claim more segments than they hold: a cache whose header claims
// 2^31-1 segments in 132 bytes is refused by the reader (error 54 naming it,
// not an allocation failure); a French map whose element counts add up to
// 2^31-1 builds the lines it really holds.
TEST_F(MapTest, ClaimedCountsSizeNothing) {
  std::string cache = fixtures::Cache(1, {{1, 2, 3, 4}}, {{}});
  ASSERT_EQ(cache.size(), 132u);
  cache.replace(84, 4, std::string("\x7f\xff\xff\xff", 4));
  const std::string claims = Write("claims.map", cache);
  Refused(claims);
  EXPECT_TRUE(Said("Unable to allocate space for dlgmap")) << ::testing::PrintToString(Messages());
  EXPECT_FALSE(Said("bad_alloc")) << ::testing::PrintToString(Messages());

  std::string french = fixtures::FrenchCartesian();
  const std::size_t count = french.find("    2\n");
  ASSERT_NE(count, std::string::npos);
  french.replace(count, 6, " 2147483647\n"); // columns 2-5 and on
  Map& map = Load(Write("claims.fr", french));
  ASSERT_EQ(map.Layers().size(), 1u);
  EXPECT_EQ(map.Layers()[0]->ReportedLines(), 2147483647);
  EXPECT_FALSE(map.Layers()[0]->Lines().empty());
}

// A memory limit that refuses the reader its buffers: the map is not built,
// and the failure is error 54 naming the list, then its cause in words.
TEST_F(MapTest, AnAllocationRefusedWhileReadingIsErrorFiftyFour) {
  const std::string dlg = Write("good.dlg", fixtures::DlgStandard());
  struct LimitScope {
    LimitScope() {
      DataSpaceCommitAll(); // the limits hold from the first render pass on
      MemSetLimit(1);
    }
    ~LimitScope() { MemResetLimits(); }
  };
  {
    LimitScope limit;
    Refused(dlg);
  }
  EXPECT_TRUE(Said("Unable to allocate space")) << ::testing::PrintToString(Messages());
  EXPECT_FALSE(Said("vuvuDOD:  \n")) << ::testing::PrintToString(Messages());
  // Once the limit is lifted the same map builds.
  EXPECT_EQ(Load(dlg).Layers().size(), 1u);
}

} // namespace
