// vuvuDOD as a real process under the link test driver, with the real
// renderer, on the sample data set: the stations' set of points has its
// eight operators, and the window read back as palette indices shows each
// symbol kind in its colours. Labels of "temp" draw in 14 beside
// each station's shape; shapes of "speed" fill with scale-block indices; the
// plume draws in 12 and 13; a map list with a DXF layer (made with ezdxf) and
// a DLG layer draws in 2, 3 and 4. Stations that come, go and move between
// frames draw in every frame at that frame's places.
#include "tests/mapimport/fixtures.h"
#include "tests/vuvudod/core/driverchild.h"
#include "tests/vuvudod/fields/windowdump.h"
#include "tests/vuvudod/scene/movingstations.h"
#include "tests/vuvudod/symbols/windowblobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using drivertest::Child;
using drivertest::Field;
using drivertest::Has;
using windowblobs::Blob;
using windowblobs::Blobs;
using windowblobs::Changed;
using windowblobs::Show;
using windowdump::Picture;

// The 52 bytes of an option record from its 13 words, as the driver's
// text of bytes.
std::string OptionBytes(const std::vector<uint32_t>& words) {
  std::string text;
  char hex[4];
  for (uint32_t word : words)
    for (int k = 0; k < 4; ++k) {
      std::snprintf(hex, sizeof hex, "%%%02X", (word >> (8 * k)) & 0xFFu);
      text += hex;
    }
  return text;
}

class PointsWindowTest : public ::testing::Test {
protected:
  drivertest::TempTree tree{"vuvuptwin"};
  const std::string dir = tree.Dir();
};

TEST_F(PointsWindowTest, EachSymbolKindDrawsInItsColours) {
  const std::string make =
      "'" MEDATA_SAMPLE "' write '" + dir + "/data/SAMPLE' --size 8 --frames 3 > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  {
    std::ofstream dlg(dir + "/data/coast.dlg");
    dlg << fixtures::DlgStandard(0);
  }
  // The DXF layer comes from an independent writer (ezdxf): lines across
  // the sample's box, in degrees.
  const std::string dxf = dir + "/data/rivers.dxf";
  const std::string py = "/usr/bin/python3 '" REZA_POINTS_TEST_DIR "/pointswindow_dxf.py' '" + dxf + "'";
  ASSERT_EQ(std::system(py.c_str()), 0);
  {
    std::ofstream list(dir + "/data/maps.txt");
    list << "MAPLIST\n" << dir << "/data/coast.dlg\n" << dxf << "\n";
  }
  // The stroke fonts in vuvuDOD's home, for the label texts.
  ASSERT_EQ(windowblobs::CopyStrokeFonts(REZA_FONT_DIR, dir + "/home"), "");
  const char* x11 = std::getenv("REZA_TEST_X11");
  Child driver(drivertest::DriverCommand(LINKDRIVER_PROGRAM, VUVUDOD_PROGRAM, dir, x11 && *x11));
  driver.Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:320 i:240\nsend MSG_LOAD i:2 t:" + dir +
               "/data/SAMPLE.DeDOR i:7\nwait BACK_LOADED 20000\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_LOADED").empty()) << driver.All();
  std::string sid, pid;
  int first = -1, last = -1;
  for (const drivertest::Back& back : drivertest::Backs(driver.All())) {
    if (back.type == "BACK_OBJECT_ADDED" && back.fields.at("name") == "stations")
      sid = back.fields.at("object_id");
    if (back.type == "BACK_OBJECT_ADDED" && back.fields.at("name") == "plume")
      pid = back.fields.at("object_id");
    if (back.type == "BACK_COLOR_BLOCK" && back.I("sub-type") == 3 && back.I("block_id") == 0) {
      first = back.I("first");
      last = back.I("last");
    }
  }
  ASSERT_FALSE(sid.empty() || pid.empty()) << driver.All();
  ASSERT_LT(14, first) << driver.All();
  const std::string st = " i:3 i:" + sid + " ";

  // The set of points owns eight operators: arrows (0), four labels (4-7)
  // and three shapes (13-15); a query of any other is refused.
  std::string queries;
  for (int op = 0; op <= 16; ++op) queries += "send MSG_QUERY" + st + "i:" + std::to_string(op) + "\n";
  driver.Write(queries + "send MSG_SYNC\nwait BACK_DONE 20000\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_DONE").empty()) << driver.All();
  std::vector<int> owned;
  for (const drivertest::Back& back : drivertest::Backs(driver.All()))
    if (back.type == "BACK_QUERY_REPLY" && back.fields.at("object_id") == sid)
      owned.push_back(back.I("operator"));
  EXPECT_EQ(owned, (std::vector<int>{0, 4, 5, 6, 7, 13, 14, 15})) << driver.All();
  for (int op : {1, 2, 3, 8, 9, 10, 11, 12, 16})
    EXPECT_TRUE(Has(driver.All(), "Unable to find Operator with Id of " + std::to_string(op) + "\n")) << op;

  // Nearer, so that the whole box fills the window.
  driver.Write("send MSG_TRANSLATE i:0 d:0 i:0 d:0 i:1 d:-4000\n");
  const Picture plain = windowdump::Snapshot(driver, dir + "/plain.gif");
  driver.Write("send MSG_SELECT_SCALAR t:temp\nsend MSG_SET_OPERATOR_SCALAR" + st +
               "i:4\nsend MSG_ENABLE_OPERATOR" + st + "i:4 i:1\n");
  const Picture labels = windowdump::Snapshot(driver, dir + "/labels.gif");
  driver.Write("send MSG_ENABLE_OPERATOR" + st +
               "i:4 i:0\nsend MSG_SELECT_SCALAR t:speed\n"
               "send MSG_SET_OPERATOR_SCALAR" +
               st + "i:13\nsend MSG_ENABLE_OPERATOR" + st + "i:13 i:1\n");
  const Picture shapes = windowdump::Snapshot(driver, dir + "/shapes.gif");
  // The plume a frame on, when its particles have left the stack.
  driver.Write("send MSG_ENABLE_OPERATOR" + st +
               "i:13 i:0\nsend MSG_FRAME i:6 d:1767232800\n"
               "send MSG_SYNC\nwait BACK_DONE 20000\nsend MSG_ENABLE_OPERATOR i:2 i:" +
               pid + " i:8 i:1\n");
  const Picture plume = windowdump::Snapshot(driver, dir + "/plume.gif");
  driver.Write("send MSG_ENABLE_OPERATOR i:2 i:" + pid + " i:8 i:0\n");
  const Picture noPlume = windowdump::Snapshot(driver, dir + "/noplume.gif");
  driver.Write("send MSG_LOAD i:1 t:" + dir + "/data/maps.txt i:8\nwait BACK_LOADED 20000\n");
  ASSERT_FALSE(driver.ReadUntil("name=\"Map\"").empty()) << driver.All();
  const Picture map = windowdump::Snapshot(driver, dir + "/map.gif");
  ASSERT_TRUE(plain.Ok() && labels.Ok() && shapes.Ok() && plume.Ok() && noPlume.Ok() && map.Ok())
      << driver.All();
  driver.Write("send MSG_QUIT\nexit 10000\n");
  driver.ReadUntil("exit ");
  EXPECT_FALSE(Has(driver.All(), "Disabling Operator")) << driver.All();
  EXPECT_FALSE(Has(driver.All(), "Unable to build map")) << driver.All();

  // Shapes: one dot of a scale-block index at each of the six stations,
  // coloured by their differing speeds.
  const std::map<int, long> shaped = Changed(plain, shapes);
  ASSERT_FALSE(shaped.empty());
  EXPECT_GE(shaped.begin()->first, first) << Show(shaped);
  EXPECT_LE(shaped.rbegin()->first, last) << Show(shaped);
  EXPECT_GE(shaped.size(), 3u) << Show(shaped);
  const std::vector<Blob> stations = Blobs(plain, shapes, first, last);
  EXPECT_EQ(stations.size(), 6u) << Show(shaped);

  // Labels: only index 14, a text beside every station and nothing far
  // from one.
  const std::map<int, long> labelled = Changed(plain, labels);
  ASSERT_EQ(labelled.size(), 1u) << Show(labelled);
  EXPECT_EQ(labelled.begin()->first, 14);
  constexpr int kNear = 20;
  std::vector<long> beside(stations.size(), 0);
  long far = 0;
  for (int y = 0; y < labels.height; ++y)
    for (int x = 0; x < labels.width; ++x) {
      if (labels.At(x, y) == plain.At(x, y)) continue;
      bool near = false;
      for (size_t k = 0; k < stations.size(); ++k)
        if (std::abs(x - stations[k].x) <= kNear && std::abs(y - stations[k].y) <= kNear / 2) {
          ++beside[k];
          near = true;
        }
      far += !near;
    }
  EXPECT_EQ(far, 0);
  for (size_t k = 0; k < stations.size(); ++k)
    EXPECT_GE(beside[k], 8) << "station at " << stations[k].x << "," << stations[k].y;

  // The plume, two hours on: both of its band colours and nothing else.
  const std::map<int, long> plumed = Changed(noPlume, plume);
  EXPECT_EQ(plumed.size(), 2u) << Show(plumed);
  EXPECT_GT(plumed.count(12), 0u) << Show(plumed);
  EXPECT_GT(plumed.count(13), 0u) << Show(plumed);

  // The map's layers: colours 2, 3 and 4 by their attributes.
  const std::map<int, long> mapped = Changed(noPlume, map);
  ASSERT_EQ(mapped.size(), 3u) << Show(mapped);
  for (int index : {2, 3, 4}) EXPECT_GT(mapped.count(index) ? mapped.at(index) : 0, 100) << Show(mapped);
}

// Stations whose count and places change between frames (written through
// the data library: 6 stations, then 2, then 9, each frame's row at other
// places): shapes of "temp" show each frame's own stations, one dot each
// where that station stands, wherever the frames are gone to from, and going
// back to a frame shows it as before.
TEST_F(PointsWindowTest, StationsThatComeGoAndMoveDrawAtEachFramesOwnPlaces) {
  const std::vector<int> counts = {6, 2, 9};
  ASSERT_EQ(movingstations::Write(dir + "/data/MOVING", counts), "");
  const char* x11 = std::getenv("REZA_TEST_X11");
  Child driver(drivertest::DriverCommand(LINKDRIVER_PROGRAM, VUVUDOD_PROGRAM, dir, x11 && *x11));
  driver.Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:320 i:240\nsend MSG_LOAD i:2 t:" + dir +
               "/data/MOVING.DeDOR i:7\nwait BACK_LOADED 20000\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_LOADED").empty()) << driver.All();
  std::string sid;
  int first = -1, last = -1;
  for (const drivertest::Back& back : drivertest::Backs(driver.All())) {
    if (back.type == "BACK_OBJECT_ADDED" && back.fields.at("name") == "stations")
      sid = back.fields.at("object_id");
    if (back.type == "BACK_COLOR_BLOCK" && back.I("sub-type") == 3 && back.I("block_id") == 0) {
      first = back.I("first");
      last = back.I("last");
    }
  }
  ASSERT_FALSE(sid.empty()) << driver.All();
  ASSERT_LT(14, first) << driver.All();
  const std::string st = " i:3 i:" + sid + " ";
  driver.Write("send MSG_TRANSLATE i:0 d:0 i:0 d:0 i:1 d:-4000\n");
  const Picture plain = windowdump::Snapshot(driver, dir + "/plain.gif");
  ASSERT_TRUE(plain.Ok()) << driver.All();
  // Cubes twice the usual size: smaller ones may fall between the pixels.
  driver.Write(
      "send MSG_SELECT_SCALAR t:temp\nsend MSG_SET_OPERATOR_SCALAR" + st + "i:13\nsend MSG_SET_OPTIONS" + st +
      "i:13 t:" + OptionBytes({1, 0x40000000u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
      "\nsend MSG_ENABLE_OPERATOR" + st + "i:13 i:1\n");
  std::map<int, std::vector<Blob>> seen;
  for (int frame : {1, 0, 2, 1, 0}) {
    SCOPED_TRACE(frame);
    char time[64];
    std::snprintf(time, sizeof time, "%.1f", movingstations::FrameTime(frame));
    driver.Write(std::string("send MSG_FRAME i:6 d:") + time + "\nsend MSG_SYNC\nwait BACK_DONE 20000\n");
    ASSERT_FALSE(driver.ReadUntil("< BACK_DONE").empty()) << driver.All();
    const Picture shapes = windowdump::Snapshot(driver, dir + "/frame.gif");
    ASSERT_TRUE(shapes.Ok()) << driver.All();
    std::vector<Blob> dots = Blobs(plain, shapes, first, last);
    EXPECT_EQ(dots.size(), static_cast<size_t>(counts[static_cast<size_t>(frame)]))
        << Show(Changed(plain, shapes));
    std::sort(dots.begin(), dots.end(), [](const Blob& a, const Blob& b) { return a.x < b.x; });
    if (seen.count(frame)) {
      // Again at this frame: the same dots.
      ASSERT_EQ(dots.size(), seen[frame].size());
      for (size_t k = 0; k < dots.size(); ++k) {
        EXPECT_NEAR(dots[k].x, seen[frame][k].x, 1.0) << k;
        EXPECT_NEAR(dots[k].y, seen[frame][k].y, 1.0) << k;
      }
    }
    seen[frame] = dots;
  }
  driver.Write("send MSG_QUIT\nexit 10000\n");
  driver.ReadUntil("exit ");
  EXPECT_FALSE(Has(driver.All(), "Disabling Operator")) << driver.All();
  // Each dot where its station stands: the window maps the stations' plane
  // by a scale and a shift per axis, taken from frame 0's row (across) and
  // from frames 0 and 2 (up); every frame's dots lie where it puts them.
  ASSERT_EQ(seen[0].size(), 6u);
  ASSERT_EQ(seen[2].size(), 9u);
  using movingstations::StationX;
  using movingstations::StationY;
  const double bx = (seen[0][5].x - seen[0][0].x) / (StationX(0, 5) - StationX(0, 0));
  const double ax = seen[0][0].x - bx * StationX(0, 0);
  const double by = (seen[2][0].y - seen[0][0].y) / (StationY(2, 0) - StationY(0, 0));
  const double ay = seen[0][0].y - by * StationY(0, 0);
  for (const auto& [frame, dots] : seen)
    for (size_t k = 0; k < dots.size(); ++k) {
      const int i = static_cast<int>(k);
      EXPECT_NEAR(dots[k].x, ax + bx * StationX(frame, i), 1.5) << "frame " << frame << " station " << i;
      EXPECT_NEAR(dots[k].y, ay + by * StationY(frame, i), 1.5) << "frame " << frame << " station " << i;
    }
}

} // namespace
