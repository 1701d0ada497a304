// vuvuDOD as a real process under riri3Z's end of the link (the link test
// driver), headless with the real renderer, on the sample data set, its
// window read back as palette indices: arrows draw in index 5, also those of
// a vector without a third component, on a slice and on stations; streamlines
// in 10 over a shown flat field (its second option word 0) and in 11 over
// nothing or a relief; contour labels follow MSG_SIG_DIGITS; MSG_SET_SCALE
// and a MSG_PALETTE for the scale block recolour the field on the next
// render; a record sent while a large field is being built unwinds the
// build, is answered at once, and the next pass draws the whole field.
#include "medata/medataset.h"
#include "medata/mescheme.h"
#include "tests/vuvudod/core/driverchild.h"
#include "tests/vuvudod/fields/fieldprogram.h"
#include "tests/vuvudod/fields/windowdump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using drivertest::Child;
using drivertest::Field;
using drivertest::Has;
using windowdump::Picture;

// Bytes as the driver's escaped text argument (%XX each).
std::string BytesText(const std::vector<uint8_t>& bytes) {
  std::string out;
  char hex[4];
  for (uint8_t c : bytes) {
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += hex;
  }
  return out;
}

void PutU32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t v) {
  for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<uint8_t>(v >> (8 * b));
}

void PutF32(std::vector<uint8_t>& bytes, std::size_t at, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutU32(bytes, at, u);
}

// Index -> number of pixels where `with` differs from `without`.
std::map<int, long> Added(const Picture& with, const Picture& without) {
  std::map<int, long> added;
  for (int y = 0; y < with.height; ++y)
    for (int x = 0; x < with.width; ++x)
      if (with.At(x, y) != without.At(x, y)) ++added[with.At(x, y)];
  return added;
}

// The object id of " i:4 i:ID ".
std::string IdOf(const std::string& obj) { return obj.substr(7, obj.size() - 8); }

// Reads the driver's lines, letting it tick while nothing comes, until
// `done` (given each line, "" after a quiet 100 ms) says so; false after a
// minute.
template <class Done> bool ReadTicking(drivertest::Child& driver, Done done) {
  std::string line;
  for (int idle = 0; idle < 600;) {
    if (driver.ReadLine(line, 100)) {
      if (done(line)) return true;
      continue;
    }
    if (done(std::string())) return true;
    driver.Write("sleep 10\n");
    ++idle;
  }
  return false;
}

// Until the window has settled: the last status "Ready" and nothing more
// for 300 ms.
bool Settle(drivertest::Child& driver) {
  std::string status;
  int quiet = 0;
  return ReadTicking(driver, [&](const std::string& line) {
    if (line.empty()) return status == "Ready" && ++quiet >= 3;
    quiet = 0;
    if (Has(line, "< BACK_STATUS")) status = Field(line, "status");
    return false;
  });
}

// From a settled window: until the render pass says "Ready" after
// "Rendering"; `answered` tells whether BACK_SIG_DIGITS came between.
bool UntilReady(drivertest::Child& driver, bool* answered) {
  bool rendering = false;
  *answered = false;
  return ReadTicking(driver, [&](const std::string& line) {
    rendering |= Has(line, "status=\"Rendering\"");
    *answered |= rendering && Has(line, "< BACK_SIG_DIGITS");
    return rendering && Has(line, "status=\"Ready\"");
  });
}

long Differing(const Picture& a, const Picture& b) {
  long n = 0;
  for (std::size_t k = 0; k < a.indices.size() && k < b.indices.size(); ++k)
    n += a.indices[k] != b.indices[k];
  return n;
}

// A grid and a station network whose wind has no third component, written
// through the data library as a model program writes them (the vector
// defined without a z component): "level", 5 x 4 x 2 points, and
// "stations", four stations inside it, each with the scalars u and v and the
// vector "wind" of the two, one frame. "" when written, else what failed in
// the library's words.
std::string WriteFlatWind(const std::string& name) {
  auto why = [](const std::string& what, const auto& holder) {
    std::string text;
    if (holder.Is_Err()) holder.GetErr(text, nullptr, nullptr, nullptr);
    return what + ": " + text;
  };
  MEDataSet ds((name + ".DeDOR").c_str(), "now", "flat wind", 1);
  if (ds.Is_Valid() < 0) return why("data set", ds);
  const std::string base = name.substr(name.find_last_of('/') + 1);
  struct Layout {
    const char* name;
    int nx, ny, nz;
  } const layouts[] = {{"level", 5, 4, 2}, {"stations", 4, 1, 1}};
  for (const Layout& l : layouts) {
    const bool grid = l.ny > 1;
    MEScheme* s = grid ? ds.CreateGrid(l.name, (base + "_" + l.name).c_str(), l.nx, l.ny, l.nz, "Meteorology",
                                       "test", "Flat wind")
                       : ds.CreateDiscrete(l.name, (base + "_" + l.name).c_str(), l.nx, "Observations",
                                           "test", "Flat wind stations");
    if (!s) return why(l.name, ds);
    s->SetCoordSystem(1);
    s->SetCoordUnits("meters");
    if (s->ConfigureLocations(0) < 0 || s->DefineScalar("u", "Eastward wind", "m/s", nullptr, 1) < 0 ||
        s->DefineScalar("v", "Northward wind", "m/s", nullptr, 1) < 0 ||
        s->DefineVector("wind", "Wind", "u", "v", nullptr) < 0)
      return why(l.name, *s);
    s->SetTimeBase("seconds", 1970, 1, 1, 0, 0, 0.0, 0, 0);
    if (s->EndDefine() < 0) return why(l.name, *s);
    // Grid points 1000 m apart; the stations on a diagonal inside, halfway
    // up. Speeds from 6 to 11 m/s, so that every wind symbol has barbs.
    std::vector<float> x, y, z, u, v;
    for (int k = 0; k < l.nz; ++k)
      for (int j = 0; j < l.ny; ++j)
        for (int i = 0; i < l.nx; ++i) {
          const float jj = grid ? static_cast<float>(j) : 0.5f + 0.6f * static_cast<float>(i);
          x.push_back(grid ? 1000.0f * static_cast<float>(i) : 500.0f + 1000.0f * static_cast<float>(i));
          y.push_back(1000.0f * jj);
          z.push_back(grid ? 500.0f * static_cast<float>(k) : 250.0f);
          u.push_back(6.0f + static_cast<float>(i));
          v.push_back(3.0f + jj);
        }
    const int yEnd = grid ? -9 : 0, zEnd = grid ? -9 : 0;
    if (s->SetXYZLocations(0, -9, 0, yEnd, 0, zEnd, x.data(), y.data(), z.data()) < 0 ||
        s->BeginModelling() < 0 || s->StartFrameWrite(-1) < 0 ||
        s->WriteScalarArray("u", 0, -9, 0, yEnd, 0, zEnd, u.data()) < 0 ||
        s->WriteScalarArray("v", 0, -9, 0, yEnd, 0, zEnd, v.data()) < 0 || s->ReSetTimeStamp(0, 3600.0) < 0 ||
        s->EndCurrentFrame() < 0 || s->EndModelling() < 0)
      return why(l.name, *s);
  }
  return "";
}

class WindowIndexTest : public ::testing::Test {
protected:
  drivertest::TempTree tree{"vuvuindex"};
  const std::string dir = tree.Dir();
  std::string gifs = dir + "/w";
  int shots = 0;

  // The sample written with `frames` frames, loaded into a vuvuDOD with a
  // 320 x 240 window; a horizontal slice through the middle made through
  // the slicer (an oblique one of cells x cells when cells > 0), seen from
  // above with the whole box in view. Gives " i:4 i:ID " of the slice.
  std::string Start(Child*& driver, int frames, int cells = 0) {
    if (!fieldprogram::WriteSample(dir, 8, frames)) return "";
    // The stroke fonts, for the contour labels.
    const std::string fonts =
        "cp '" REZA_FONT_DIR "/meteo.fnt' '" REZA_FONT_DIR "/romancs.fnt' '" + dir + "/home/'";
    if (std::system(fonts.c_str()) != 0) return "";
    driver = new Child(fieldprogram::DriverCommand(dir));
    const std::string scheme = fieldprogram::LoadSample(*driver, dir);
    if (scheme.empty()) return "";
    const std::string ids = fieldprogram::Ids(scheme);
    const std::string kind = cells > 0 ? "4" : "2";
    const std::string uv = std::to_string(cells > 0 ? cells : 60);
    const std::string def = " 2 0 " + ids + " " + uv + " " + uv + " 0 0 0\n";
    driver->Write("slice - 5 " + kind + def + "wait BACK_SLICE_ADDED 20000\n");
    if (driver->ReadUntil("< BACK_SLICE_ADDED").empty()) return "";
    driver->Write("slice Cut 4 " + kind + def + "slice - 2 0 0 0 " + ids +
                  " 0 0 0 0 0\nwait BACK_OBJECT_ADDED 60000\n");
    const std::string object = driver->ReadUntil("< BACK_OBJECT_ADDED", 60000);
    if (object.empty()) return "";
    driver->Write("send MSG_TRANSLATE i:0 d:0 i:0 d:0 i:1 d:-4000\n");
    return " i:4 i:" + Field(object, "object_id") + " ";
  }

  Picture Shot(Child& driver) {
    return windowdump::Snapshot(driver, gifs + std::to_string(++shots) + ".gif");
  }

  // The first and last index of the scales' colour block.
  static void ScaleBlock(const std::string& all, int* first, int* last) {
    *first = *last = -1;
    for (const drivertest::Back& back : drivertest::Backs(all))
      if (back.type == "BACK_COLOR_BLOCK" && back.I("sub-type") == 3 && back.I("block_id") == 0) {
        *first = back.I("first");
        *last = back.I("last");
      }
  }

  static void Quit(Child& driver) {
    driver.Write("send MSG_QUIT\nexit 10000\n");
    EXPECT_EQ(driver.ReadUntil("exit "), "exit 2") << driver.All();
    EXPECT_FALSE(Has(driver.All(), "Disabling Operator")) << driver.All();
  }
};

// Arrows alone add only index 5; streamlines alone only 11; over the shown
// flat field only 10; over the field lifted into a relief (second option
// word 1, at height 0 so the field stays where it was) 11 again.
TEST_F(WindowIndexTest, ArrowsAndStreamlineColours) {
  Child* raw = nullptr;
  const std::string obj = Start(raw, 2);
  std::unique_ptr<Child> driver(raw);
  ASSERT_FALSE(obj.empty()) << (driver ? driver->All() : "");
  driver->Write(
      "send MSG_SELECT_SCALAR t:temp\nsend MSG_SELECT_VECTOR t:ve-wind\nsend MSG_SET_OPERATOR_SCALAR" + obj +
      "i:1\nsend MSG_SET_OPERATOR_VECTOR" + obj + "i:0\nsend MSG_SET_OPERATOR_VECTOR" + obj + "i:16\n");
  const std::string on = "send MSG_ENABLE_OPERATOR" + obj;
  const Picture plain = Shot(*driver);
  driver->Write(on + "i:0 i:1\n");
  const Picture arrows = Shot(*driver);
  driver->Write(on + "i:0 i:0\n" + on + "i:16 i:1\n");
  const Picture lines = Shot(*driver);
  driver->Write(on + "i:1 i:1\n");
  const Picture fieldLines = Shot(*driver);
  driver->Write(on + "i:16 i:0\n");
  const Picture field = Shot(*driver);
  driver->Write("options 4 " + IdOf(obj) + " 1 d:0 i:1 i:0 i:0\n");
  const Picture relief = Shot(*driver);
  driver->Write(on + "i:16 i:1\n");
  const Picture reliefLines = Shot(*driver);
  ASSERT_TRUE(plain.Ok() && arrows.Ok() && lines.Ok() && fieldLines.Ok() && field.Ok() && relief.Ok() &&
              reliefLines.Ok())
      << driver->All();

  struct Case {
    const char* what;
    const Picture& with;
    const Picture& without;
    int index;
  };
  const Case cases[] = {
      {"arrows", arrows, plain, 5},
      {"streamlines alone", lines, plain, 11},
      {"streamlines over the flat field", fieldLines, field, 10},
      {"streamlines over the relief", reliefLines, relief, 11},
  };
  for (const Case& c : cases) {
    const std::map<int, long> added = Added(c.with, c.without);
    ASSERT_EQ(added.size(), 1u) << c.what;
    EXPECT_EQ(added.begin()->first, c.index) << c.what;
    EXPECT_GT(added.begin()->second, 100) << c.what;
  }
  // The relief at height 0 lies where the flat field lay.
  EXPECT_EQ(Differing(relief, field), 0);
  Quit(*driver);
}

// The wind of a grid and of stations that has no third component draws on
// a slice and on the stations' set of points, as arrows and as wind
// symbols, in index 5 and with no message: the component is taken as
// switched off, though the option record leaves it on.
TEST_F(WindowIndexTest, AVectorWithoutAThirdComponentDrawsOnSliceAndStations) {
  ASSERT_EQ(WriteFlatWind(dir + "/data/FLAT"), "");
  Child driver(fieldprogram::DriverCommand(dir));
  driver.Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:320 i:240\nsend MSG_LOAD i:2 t:" + dir +
               "/data/FLAT.DeDOR i:7\nwait BACK_LOADED 20000\n");
  const std::string scheme = driver.ReadUntil("name=\"level\"");
  ASSERT_FALSE(scheme.empty() || driver.ReadUntil("< BACK_LOADED").empty()) << driver.All();
  std::string stations;
  for (const drivertest::Back& back : drivertest::Backs(driver.All()))
    if (back.type == "BACK_OBJECT_ADDED" && back.fields.at("name") == "stations")
      stations = " i:3 i:" + back.fields.at("object_id") + " ";
  ASSERT_FALSE(stations.empty()) << driver.All();
  const std::string object = fieldprogram::MakeMiddleSlice(driver, fieldprogram::Ids(scheme), 0);
  ASSERT_FALSE(object.empty()) << driver.All();
  const std::string slice = " i:4 i:" + Field(object, "object_id") + " ";
  driver.Write("send MSG_TRANSLATE i:0 d:0 i:0 d:0 i:1 d:-4000\nsend MSG_SELECT_VECTOR t:ve-wind\n");
  const Picture plain = Shot(driver);
  const std::size_t loaded = driver.All().size();
  // Each owner's arrows on, as arrows, then as wind symbols (all three
  // components on in the record), then off again.
  struct Drawn {
    std::string what;
    Picture picture;
  };
  std::vector<Drawn> drawn;
  for (const std::string& owner : {slice, stations}) {
    const std::string type = owner.substr(3, 1), id = IdOf(owner);
    driver.Write("send MSG_SET_OPERATOR_VECTOR" + owner + "i:0\nsend MSG_ENABLE_OPERATOR" + owner +
                 "i:0 i:1\n");
    drawn.push_back({"arrows of" + owner, Shot(driver)});
    driver.Write("options " + type + " " + id + " 0 i:1 i:1 i:1 d:1 d:1 d:1 d:0 d:0 d:0 d:1 i:0 i:2 i:0\n");
    drawn.push_back({"wind symbols of" + owner, Shot(driver)});
    driver.Write("send MSG_ENABLE_OPERATOR" + owner + "i:0 i:0\n");
  }
  ASSERT_TRUE(plain.Ok()) << driver.All();
  for (const Drawn& d : drawn) {
    SCOPED_TRACE(d.what);
    ASSERT_TRUE(d.picture.Ok()) << driver.All();
    const std::map<int, long> added = Added(d.picture, plain);
    EXPECT_EQ(added.size(), 1u);
    EXPECT_GT(added.count(5) ? added.at(5) : 0, 20);
  }
  const std::string drawing = driver.All().substr(loaded);
  EXPECT_FALSE(Has(drawing, "msg:") || Has(drawing, "popup")) << drawing;
  Quit(driver);
}

// The labels of the contours (drawn while the animation is stopped, as the
// window dump always draws) print their levels with the significant digits
// of MSG_SIG_DIGITS, on the automatic levels: three digits ("262") leave
// fewer label pixels than eight ("262.00000"); going back to three gives
// the first picture again.
TEST_F(WindowIndexTest, ContourLabelsFollowTheSignificantDigits) {
  Child* raw = nullptr;
  const std::string obj = Start(raw, 1);
  std::unique_ptr<Child> driver(raw);
  ASSERT_FALSE(obj.empty()) << (driver ? driver->All() : "");
  driver->Write("send MSG_SELECT_SCALAR t:temp\nsend MSG_SET_OPERATOR_SCALAR" + obj +
                "i:2\nsend MSG_ENABLE_OPERATOR" + obj + "i:2 i:1\n");
  driver->Write("send MSG_SIG_DIGITS i:3 i:0\n");
  const Picture three = Shot(*driver);
  driver->Write("send MSG_SIG_DIGITS i:8 i:0\n");
  const Picture eight = Shot(*driver);
  driver->Write("send MSG_SIG_DIGITS i:3 i:0\n");
  const Picture again = Shot(*driver);
  // The query answers the number now set.
  driver->Write("send MSG_SIG_DIGITS i:0 i:1\nwait BACK_SIG_DIGITS 20000\n");
  const std::string reply = driver->ReadUntil("< BACK_SIG_DIGITS");
  ASSERT_TRUE(three.Ok() && eight.Ok() && again.Ok()) << driver->All();
  EXPECT_EQ(Field(reply, "digits"), "3") << driver->All();
  EXPECT_EQ(Differing(three, again), 0);
  const std::map<int, long> a = Added(eight, three), b = Added(three, eight);
  const long longer = a.count(8) ? a.at(8) : 0, shorter = b.count(8) ? b.at(8) : 0;
  EXPECT_GT(longer, 50);
  EXPECT_GT(longer, shorter + 50);
  Quit(*driver);
}

// The screen under the virtual X server as RGB bytes (ImageMagick's
// import); empty when that fails.
std::string GrabScreen(const std::string& file) {
  std::remove(file.c_str());
  if (std::system(("import -window root -depth 8 rgb:'" + file + "' 2>/dev/null").c_str()) != 0) return "";
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// In a real X11 window, read off the screen (the window dump would stop
// the animation): with one frame the picture stays the same while the
// animation runs, but for the contour labels, which are gone; stopped
// again, the labels come back as they were.
TEST_F(WindowIndexTest, ContourLabelsGoWhileTheAnimationRuns) {
  const char* x11 = std::getenv("REZA_TEST_X11");
  if (!x11 || !*x11) GTEST_SKIP() << "needs the X11 window (REZA_TEST_X11)";
  Child* raw = nullptr;
  const std::string obj = Start(raw, 1);
  std::unique_ptr<Child> driver(raw);
  ASSERT_FALSE(obj.empty()) << (driver ? driver->All() : "");
  driver->Write("send MSG_SELECT_SCALAR t:temp\nsend MSG_SET_OPERATOR_SCALAR" + obj +
                "i:2\nsend MSG_ENABLE_OPERATOR" + obj + "i:2 i:1\nsend MSG_SIG_DIGITS i:8 i:0\n");
  // Each picture after a redraw (a new digit count, the same each time)
  // has settled.
  const std::string redraw = "send MSG_SIG_DIGITS i:8 i:0\n";
  ASSERT_TRUE(Settle(*driver)) << driver->All();
  const std::string stopped = GrabScreen(dir + "/stopped.rgb");
  driver->Write("send MSG_ANIMATE i:1\n" + redraw + "sleep 500\nsend MSG_SYNC\nwait BACK_DONE 20000\n");
  ASSERT_FALSE(driver->ReadUntil("< BACK_DONE").empty()) << driver->All();
  const std::string running = GrabScreen(dir + "/running.rgb");
  driver->Write("send MSG_ANIMATE i:2\n" + redraw);
  ASSERT_TRUE(Settle(*driver)) << driver->All();
  const std::string again = GrabScreen(dir + "/again.rgb");
  ASSERT_FALSE(stopped.empty());
  ASSERT_EQ(stopped.size(), running.size());
  ASSERT_EQ(stopped.size(), again.size());
  EXPECT_TRUE(stopped == again);
  // Pixels that differ, and pixels drawn (not black) in each.
  long differing = 0, drawnStopped = 0, drawnRunning = 0;
  for (std::size_t k = 0; k + 2 < stopped.size(); k += 3) {
    differing += stopped.compare(k, 3, running, k, 3) != 0;
    drawnStopped += stopped[k] || stopped[k + 1] || stopped[k + 2];
    drawnRunning += running[k] || running[k + 1] || running[k + 2];
  }
  EXPECT_GT(differing, 50);
  EXPECT_GT(drawnStopped, drawnRunning + 50);
  EXPECT_GT(drawnRunning, 200); // the lines stay
  Quit(*driver);
}

// MSG_SET_SCALE for "temp" maps its values anew: a scale from 0 to 1 puts
// all of the field (near 260 K) at the scale's top, in one index. A
// MSG_PALETTE for the scale block keeps the indices and gives them the
// colours sent (all red-yellow here).
TEST_F(WindowIndexTest, ScaleAndPaletteRecolourTheField) {
  Child* raw = nullptr;
  const std::string obj = Start(raw, 1);
  std::unique_ptr<Child> driver(raw);
  ASSERT_FALSE(obj.empty()) << (driver ? driver->All() : "");
  driver->Write("send MSG_SELECT_SCALAR t:temp\nsend MSG_SET_OPERATOR_SCALAR" + obj +
                "i:1\nsend MSG_ENABLE_OPERATOR" + obj + "i:1 i:1\n");
  const Picture before = Shot(*driver);
  int first = -1, last = -1;
  ScaleBlock(driver->All(), &first, &last);
  ASSERT_LT(0, first) << driver->All();
  ASSERT_LT(first + 10, last);

  std::vector<uint8_t> table(400, 0);
  PutF32(table, 0, 0.0f);
  PutU32(table, 4, 1);
  PutF32(table, 49 * 8, 1.0f);
  PutU32(table, 49 * 8 + 4, 1);
  driver->Write("send MSG_SET_SCALE t:temp t:" + BytesText(table) + "\n");
  const Picture scaled = Shot(*driver);

  std::vector<uint8_t> palette(1910, 0);
  for (int i = first; i <= last; ++i) {
    const std::size_t at = 10 * static_cast<std::size_t>(i);
    palette[at + 4] = 255; // red
    palette[at + 6] = static_cast<uint8_t>(255 * (i - first) / (last - first));
  }
  driver->Write("send MSG_PALETTE t:" + BytesText(palette) + " i:" + std::to_string(first) +
                " i:" + std::to_string(last) + " i:0\n");
  const std::string gif = gifs + "palette.gif";
  driver->Write("send MSG_SNAPSHOT_BEGIN i:1 t:" + gif +
                "\nwait BACK_SNAPSHOT_READY 20000\nsend MSG_SNAPSHOT_END\nwait BACK_DONE 20000\n");
  ASSERT_FALSE(driver->ReadUntil("< BACK_DONE").empty()) << driver->All();
  const gifcheck::Decoded coloured = gifcheck::DecodeWithPython(gif);
  ASSERT_TRUE(before.Ok() && scaled.Ok() && coloured.ok) << driver->All();

  std::map<int, long> beforeIndices, afterIndices;
  long outside = 0;
  for (std::size_t k = 0; k < scaled.indices.size(); ++k) {
    if (before.indices[k] >= first && before.indices[k] <= last) ++beforeIndices[before.indices[k]];
    const int i = scaled.indices[k];
    if (i < first || i > last) continue;
    ++afterIndices[i];
    // Same indices, new colours.
    EXPECT_EQ(coloured.indices[k], i);
    const std::size_t rgb = 3 * static_cast<std::size_t>(i);
    ASSERT_LT(rgb + 2, coloured.table.size());
    outside += coloured.table[rgb] != 255 || coloured.table[rgb + 2] != 0;
  }
  ASSERT_GT(beforeIndices.size(), 10u);
  ASSERT_EQ(afterIndices.size(), 1u);
  EXPECT_GE(afterIndices.begin()->first, beforeIndices.rbegin()->first);
  EXPECT_GT(afterIndices.begin()->second, long(scaled.indices.size()) / 10);
  EXPECT_EQ(outside, 0);
  Quit(*driver);
}

// A large field (an oblique slice of 700 x 700 cells) takes long to build.
// A MSG_SIG_DIGITS query sent once the pass has said "Rendering" is
// answered before the pass says "Ready": the build was unwound for it. The
// next pass builds the field again, and the window shows the whole of it,
// as a build that nothing cut short shows it. Timing may let the query come
// after the build; the attempt is repeated a few times.
TEST_F(WindowIndexTest, ARecordDuringALongBuildUnwindsItAndTheNextPassRebuilds) {
  Child* raw = nullptr;
  const std::string obj = Start(raw, 1, 700);
  std::unique_ptr<Child> driver(raw);
  ASSERT_FALSE(obj.empty()) << (driver ? driver->All() : "");
  driver->Write("send MSG_SELECT_SCALAR t:temp\nsend MSG_SET_OPERATOR_SCALAR" + obj +
                "i:1\nsend MSG_ENABLE_OPERATOR" + obj + "i:1 i:1\n");
  const Picture whole = Shot(*driver);
  ASSERT_TRUE(whole.Ok()) << driver->All();
  // Every attempt starts from a settled window ("Ready"), then a new z
  // stretch makes every cache anew.
  bool unwound = false, answered = false;
  for (int attempt = 0; attempt < 6 && !unwound; ++attempt) {
    driver->Write("send MSG_Z_STRETCH d:1.5\n");
    ASSERT_TRUE(Settle(*driver)) << driver->All();
    driver->Write("send MSG_Z_STRETCH d:1\nwait BACK_STATUS 60000\nsend MSG_SIG_DIGITS i:0 i:1\n");
    ASSERT_TRUE(UntilReady(*driver, &answered)) << driver->All();
    unwound = answered;
    if (answered) continue;
    driver->Write("send MSG_SYNC\nwait BACK_DONE 60000\n");
    ASSERT_FALSE(driver->ReadUntil("< BACK_SIG_DIGITS", 60000).empty()) << driver->All();
    ASSERT_FALSE(driver->ReadUntil("< BACK_DONE", 60000).empty()) << driver->All();
  }
  EXPECT_TRUE(unwound) << driver->All();
  const Picture after = Shot(*driver);
  ASSERT_TRUE(after.Ok()) << driver->All();
  EXPECT_EQ(Differing(after, whole), 0);
  Quit(*driver);
}

} // namespace
