// vuvuDOD as a real process under the link test driver, in an X11 window of
// a virtual X server, with the tools worked by real pointer input (XTest):
// the location under a press, a pick of a station, centring, a colour bar
// made by a drag and deleted by a click, and an annotation dragged by the
// annotate tool. The window is read back as palette indices.
#include "tests/vuvudod/core/driverchild.h"
#include "tests/vuvudod/fields/windowdump.h"
#include "tests/vuvudod/symbols/windowblobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool, ...) come after everything that could clash
// with them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using drivertest::Back;
using drivertest::Child;
using drivertest::Field;
using drivertest::Has;
using windowblobs::Blob;
using windowblobs::Blobs;
using windowblobs::Changed;
using windowblobs::Show;
using windowdump::Picture;

constexpr int kWidth = 320, kHeight = 240;

// Pointer input into the one window of the given size on the display,
// through XTest; positions are window pixels, top row 0.
class Pointer {
public:
  Pointer() = default;
  ~Pointer() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  Pointer(const Pointer&) = delete;
  Pointer& operator=(const Pointer&) = delete;

  // Waits for a viewable window of width x height and takes its place on
  // the screen.
  bool Find(int width, int height, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      // The server can refuse a new connection for a moment while it closes
      // another client's (the previous test's vuvuDOD): ask again.
      if (!dpy_) dpy_ = XOpenDisplay(nullptr);
      Window found = dpy_ ? Search(DefaultRootWindow(dpy_), width, height) : 0;
      if (found) {
        Window child;
        XTranslateCoordinates(dpy_, found, DefaultRootWindow(dpy_), 0, 0, &left_, &top_, &child);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Move(int x, int y) {
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), left_ + x, top_ + y, CurrentTime);
    XSync(dpy_, False);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(dpy_, 1, down ? True : False, CurrentTime);
    XSync(dpy_, False);
  }
  void Click(int x, int y) {
    Move(x, y);
    Button(true);
    Button(false);
  }
  // A drag whose steps the program follows as they come: it reads the
  // pointer while the button is down, so each step is held a moment.
  void Drag(int x0, int y0, int x1, int y1, int holdMs) {
    Move(x0, y0);
    Button(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    Move((x0 + x1) / 2, (y0 + y1) / 2);
    Move(x1, y1);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    Button(false);
  }

  // The viewable windows and their sizes (for a report).
  std::string Windows() {
    std::string out;
    if (!dpy_) return "no display";
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n)) return "no tree";
    for (unsigned k = 0; k < n; ++k) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy_, children[k], &a))
        out += " " + std::to_string(a.width) + "x" + std::to_string(a.height) +
               (a.map_state == IsViewable ? "" : "(hidden)");
    }
    if (children) XFree(children);
    return out;
  }

private:
  Window Search(Window w, int width, int height) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable && a.width == width &&
        a.height == height)
      return w;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned k = 0; k < n && !found; ++k) found = Search(children[k], width, height);
    if (children) XFree(children);
    return found;
  }

  Display* dpy_ = nullptr;
  int left_ = 0, top_ = 0;
};

// The bytes of a tool result (the driver's record_hex), zero-filled to the
// record's width.
std::vector<uint8_t> ResultBytes(const std::string& line) {
  const std::string hex = Field(line, "record_hex");
  std::vector<uint8_t> bytes(784, 0);
  for (size_t k = 0; 2 * k + 1 < hex.size() && k < bytes.size(); ++k)
    bytes[k] = static_cast<uint8_t>(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
  return bytes;
}
int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
std::string TextAt(const std::vector<uint8_t>& b, size_t at, size_t width) {
  const char* p = reinterpret_cast<const char*>(b.data() + at);
  return std::string(p, strnlen(p, width));
}

// The sample's stations, in the order of their points.
struct Station {
  const char* name;
  float lon, lat;
};
constexpr Station kStations[] = {{"Alpen Nord", 11.0f, 47.4f}, {"Donau Ufer", 12.1f, 48.9f},
                                 {"Rhein Tal", 7.6f, 47.6f},   {"Schwarzwald", 8.1f, 48.0f},
                                 {"Main Ebene", 8.7f, 50.1f},  {"Harz Gipfel", 10.6f, 51.8f}};

// The station nearest a position, or -1 when none lies within `within`
// degrees.
int NearestStation(float lon, float lat, float within) {
  int best = -1;
  float bestD = within;
  for (int k = 0; k < 6; ++k) {
    const float d = std::hypot(kStations[k].lon - lon, kStations[k].lat - lat);
    if (d < bestD) {
      bestD = d;
      best = k;
    }
  }
  return best;
}

class ToolsPressTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* x11 = std::getenv("REZA_TEST_X11");
    if (!x11 || !*x11) GTEST_SKIP() << "needs an X server (REZA_TEST_X11)";
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(windowblobs::CopyStrokeFonts(REZA_FONT_DIR, dir + "/home"), "");
    const std::string make =
        "'" MEDATA_SAMPLE "' write '" + dir + "/data/SAMPLE' --size 8 --frames 2 > /dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    driver =
        std::make_unique<Child>(drivertest::DriverCommand(LINKDRIVER_PROGRAM, VUVUDOD_PROGRAM, dir, true));
    driver->Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:320 i:240\nsend MSG_LOAD i:2 t:" + dir +
                  "/data/SAMPLE.DeDOR i:7\nwait BACK_LOADED 20000\n");
    ASSERT_FALSE(driver->ReadUntil("< BACK_LOADED").empty()) << driver->All();
    for (const Back& back : drivertest::Backs(driver->All())) {
      if (back.type == "BACK_OBJECT_ADDED" && back.fields.at("name") == "stations")
        sid = back.fields.at("object_id");
      if (back.type == "BACK_COLOR_BLOCK" && back.I("sub-type") == 3 && back.I("block_id") == 0) {
        first = back.I("first");
        last = back.I("last");
      }
    }
    ASSERT_FALSE(sid.empty()) << driver->All();
    ASSERT_LT(0, first) << driver->All();
    // Nearer, so that the whole box fills the window.
    driver->Write("send MSG_TRANSLATE i:0 d:0 i:0 d:0 i:1 d:-4000\n");
    plain = Snap("plain");
    ASSERT_TRUE(plain.Ok()) << driver->All();
    ASSERT_TRUE(pointer.Find(kWidth, kHeight)) << pointer.Windows();
  }
  void TearDown() override {
    if (!driver) return;
    driver->Write("send MSG_QUIT\nexit 10000\n");
    driver->ReadUntil("exit ");
    // Every answer waited for came.
    EXPECT_FALSE(Has(driver->All(), "timeout ")) << driver->All();
  }

  Picture Snap(const char* name) { return windowdump::Snapshot(*driver, dir + "/" + name + ".gif"); }
  // Shapes of "speed" at the stations: one dot of a scale-block index each.
  std::vector<Blob> ShowStations() {
    driver->Write("send MSG_SELECT_SCALAR t:speed\nsend MSG_SET_OPERATOR_SCALAR i:3 i:" + sid +
                  " i:13\nsend MSG_ENABLE_OPERATOR i:3 i:" + sid + " i:13 i:1\n");
    shapes = Snap("shapes");
    return Blobs(plain, shapes, first, last);
  }
  // A tool of `type`, made and selected: its id.
  std::string Tool(const std::string& name, int type) {
    driver->Write("send MSG_TOOL_CREATE t:" + name + " i:" + std::to_string(type) +
                  " t:1000\nwait BACK_TOOL_ADDED 20000\n");
    const std::string id = Field(driver->ReadUntil("< BACK_TOOL_ADDED"), "tool_id");
    driver->Write("send MSG_TOOL_SELECT i:" + id + "\nsend MSG_SYNC\nwait BACK_DONE 20000\n");
    driver->ReadUntil("< BACK_DONE");
    return id;
  }
  // A click that answers with `type`: the answer's line.
  std::string ClickFor(int x, int y, const std::string& type) {
    // The driver counts arrivals from the mark on: the answer cannot come
    // before the count starts.
    driver->Write("mark\n");
    if (driver->ReadUntil("marked").empty()) return "";
    pointer.Click(x, y);
    driver->Write("await " + type + " 20000\n");
    return driver->ReadUntil("< " + type);
  }

  drivertest::TempTree tree{"vuvupress"};
  const std::string dir = tree.Dir();
  std::unique_ptr<Child> driver;
  Pointer pointer;
  std::string sid;
  int first = -1, last = -1;
  Picture plain, shapes;
};

// The location tool answers the data x, y under the press: on the lines of
// a map (at known latitudes) and on the stations (at their known places).
TEST_F(ToolsPressTest, LocationAnswersTheDataPositionUnderThePress) {
  const std::string dxf = dir + "/data/lines.dxf";
  ASSERT_EQ(
      std::system(("/usr/bin/python3 '" REZA_POINTS_TEST_DIR "/pointswindow_dxf.py' '" + dxf + "'").c_str()),
      0);
  {
    std::ofstream list(dir + "/data/maps.txt");
    list << "MAPLIST\n" << dxf << "\n";
  }
  driver->Write("send MSG_LOAD i:1 t:" + dir + "/data/maps.txt i:8\nwait BACK_LOADED 20000\n");
  ASSERT_FALSE(driver->ReadUntil("< BACK_LOADED").empty()) << driver->All();
  const Picture map = Snap("map");
  ASSERT_TRUE(map.Ok());
  // The map's nine lines down the middle column, south to north.
  std::vector<int> rows;
  for (int y = kHeight - 1; y >= 0; --y) {
    const bool on = map.At(kWidth / 2, y) != plain.At(kWidth / 2, y);
    const bool below = y + 1 < kHeight && map.At(kWidth / 2, y + 1) != plain.At(kWidth / 2, y + 1);
    if (on && !below) rows.push_back(y);
  }
  ASSERT_EQ(rows.size(), 9u);
  const std::string tool = Tool("Location%20Tool", 4);
  for (int k : {0, 4, 8}) {
    const std::string at = ClickFor(kWidth / 2, rows[static_cast<size_t>(k)], "BACK_LOCATION");
    ASSERT_FALSE(at.empty()) << driver->All();
    EXPECT_EQ(Field(at, "tool_id"), tool);
    EXPECT_EQ(Field(at, "x_units"), "Degrees Longitude");
    EXPECT_EQ(Field(at, "y_units"), "Degrees Latitude");
    const float x = std::stof(Field(at, "x")), y = std::stof(Field(at, "y"));
    EXPECT_NEAR(x, 10.0f, 0.3f) << at; // the middle of the box
    EXPECT_NEAR(y, 45.5f + 0.75f * k + 0.2f * (x - 5.5f) / 9.0f, 0.1f) << "line " << k << ": " << at;
  }
  const std::vector<Blob> stations = ShowStations();
  ASSERT_EQ(stations.size(), 6u);
  std::vector<int> found;
  for (const Blob& b : stations) {
    const std::string at = ClickFor(static_cast<int>(b.x), static_cast<int>(b.y), "BACK_LOCATION");
    ASSERT_FALSE(at.empty()) << driver->All();
    found.push_back(NearestStation(std::stof(Field(at, "x")), std::stof(Field(at, "y")), 0.2f));
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// The pick tool answers the station under the press: its data file, scheme,
// point and the scheme's frame.
TEST_F(ToolsPressTest, PickAnswersTheStationUnderThePress) {
  const std::vector<Blob> stations = ShowStations();
  ASSERT_EQ(stations.size(), 6u);
  // Where each dot is, by the location tool.
  Tool("Where", 4);
  std::vector<int> which;
  for (const Blob& b : stations) {
    const std::string at = ClickFor(static_cast<int>(b.x), static_cast<int>(b.y), "BACK_LOCATION");
    ASSERT_FALSE(at.empty()) << driver->All();
    which.push_back(NearestStation(std::stof(Field(at, "x")), std::stof(Field(at, "y")), 0.2f));
    ASSERT_GE(which.back(), 0) << at;
  }
  const std::string tool = Tool("Pick", 5);
  for (int frame : {0, 1}) {
    if (frame == 1) {
      driver->Write("send MSG_FRAME i:6 d:1767229200\nsend MSG_SYNC\nwait BACK_DONE 20000\n");
      ASSERT_FALSE(driver->ReadUntil("< BACK_DONE").empty()) << driver->All();
    }
    for (size_t k = 0; k < stations.size(); ++k) {
      const std::string at =
          ClickFor(static_cast<int>(stations[k].x), static_cast<int>(stations[k].y), "BACK_LOCATION");
      ASSERT_FALSE(at.empty()) << driver->All();
      const std::vector<uint8_t> r = ResultBytes(at);
      EXPECT_EQ(std::to_string(I32At(r, 0)), tool);
      EXPECT_EQ(TextAt(r, 4, 256), dir + "/data/SAMPLE.DeDOR");
      EXPECT_EQ(TextAt(r, 260, 256), "stations");
      EXPECT_EQ(I32At(r, 516), which[k]) << kStations[which[k]].name;
      EXPECT_EQ(I32At(r, 520), frame);
    }
  }
}

// The centre tool brings the point under the press to the middle of the
// window and reports the view; the view's centre stays within its bounds.
TEST_F(ToolsPressTest, CentreMovesThePointToTheMiddleWithinBounds) {
  const std::vector<Blob> stations = ShowStations();
  ASSERT_EQ(stations.size(), 6u);
  Tool("Centre", 1);
  const Blob& north = stations.front(); // the top row first
  const std::string view = ClickFor(static_cast<int>(north.x), static_cast<int>(north.y), "BACK_VIEW");
  ASSERT_FALSE(view.empty()) << driver->All();
  EXPECT_EQ(Field(view, "tz"), "-4000");
  const Picture centred = Snap("centred");
  ASSERT_TRUE(centred.Ok());
  const std::vector<Blob> moved = Blobs(plain, centred, first, last);
  ASSERT_FALSE(moved.empty());
  // The top row first: the northern station, now in the middle.
  EXPECT_NEAR(moved.front().x, kWidth / 2, 3.0) << view;
  EXPECT_NEAR(moved.front().y, kHeight / 2, 3.0) << view;
  // Presses at a corner move the centre on until it meets its bounds.
  std::string previous;
  for (int k = 0; k < 6; ++k) {
    const std::string corner = ClickFor(0, kHeight - 1, "BACK_VIEW");
    ASSERT_FALSE(corner.empty()) << driver->All();
    const float tx = std::stof(Field(corner, "tx")), ty = std::stof(Field(corner, "ty"));
    EXPECT_LE(std::fabs(tx), 700.0f) << corner;
    EXPECT_GE(ty, -700.0f) << corner;
    EXPECT_LE(ty, 800.0f) << corner;
    previous = corner;
  }
  EXPECT_EQ(Field(previous, "tx"), "700") << previous;
  EXPECT_EQ(Field(previous, "ty"), "700") << previous;
}

// A drag with the colour-bar tool makes a bar for the selected object whose
// cells run through the scale block, its top at the drag's start; a click in
// it deletes it. With nothing selected the drag is refused.
TEST_F(ToolsPressTest, ColourBarByDragDeletedByClick) {
  ShowStations();
  Tool("Bar", 2);
  pointer.Drag(30, 40, 70, 200, 300);
  // The refusal comes as a pop-up (and no answer): the driver's ticks bring
  // it.
  bool refused = false;
  for (int k = 0; k < 500 && !refused; ++k) {
    driver->Write("sleep 10\n");
    std::string line;
    while (!refused && driver->ReadLine(line, 10))
      refused = Has(line, "popup") && Has(line, "A Scalable object must be selected to make a color bar");
  }
  EXPECT_TRUE(refused) << driver->All();
  driver->Write("send MSG_SELECT_OBJECT i:3 i:" + sid + " i:0\nsend MSG_SYNC\nwait BACK_DONE 20000\n");
  ASSERT_FALSE(driver->ReadUntil("< BACK_DONE").empty()) << driver->All();
  driver->Write("mark\n");
  ASSERT_FALSE(driver->ReadUntil("marked").empty()) << driver->All();
  pointer.Drag(30, 40, 70, 200, 300);
  driver->Write("await BACK_LOCATION 20000\n");
  ASSERT_FALSE(driver->ReadUntil("< BACK_LOCATION").empty()) << driver->All();
  const Picture bar = Snap("bar");
  ASSERT_TRUE(bar.Ok());
  // Down a column inside the bar: scale-block cells from near the drag's
  // start to near its end, running from the block's top to its bottom.
  std::vector<int> cells, rows;
  for (int y = 0; y < kHeight; ++y) {
    const int i = bar.At(45, y);
    if (i >= first && i <= last && i != shapes.At(45, y)) {
      cells.push_back(i);
      rows.push_back(y);
    }
  }
  ASSERT_GT(cells.size(), 100u) << Show(Changed(shapes, bar));
  EXPECT_GE(rows.front(), 40);
  EXPECT_LE(rows.front(), 48);
  EXPECT_GE(rows.back(), 192);
  EXPECT_LE(rows.back(), 200);
  EXPECT_TRUE(std::is_sorted(cells.rbegin(), cells.rend()));
  EXPECT_GT(cells.front() - cells.back(), (last - first) * 3 / 4);
  // A click inside deletes it.
  ASSERT_FALSE(ClickFor(45, 120, "BACK_LOCATION").empty()) << driver->All();
  const Picture gone = Snap("gone");
  ASSERT_TRUE(gone.Ok());
  EXPECT_TRUE(Changed(shapes, gone).empty()) << Show(Changed(shapes, gone));
}

// An annotation is echoed with a new id and drawn inside its box; the
// annotate tool drags it to a new place.
TEST_F(ToolsPressTest, AnnotationDrawnInItsBoxAndDragged) {
  driver->Write(
      "send MSG_ANNOTATION i:2 i:0 i:20 i:200 i:5 t:Run%20{date}%20{time}\nwait BACK_ANNOTATION 20000\n");
  const std::string echo = driver->ReadUntil("< BACK_ANNOTATION");
  ASSERT_FALSE(echo.empty()) << driver->All();
  EXPECT_EQ(Field(echo, "kind"), "1");
  const std::string id = Field(echo, "id");
  EXPECT_NE(id, "0");
  const Picture text = Snap("text");
  ASSERT_TRUE(text.Ok());
  // The text and its halo, where the window was empty.
  struct Box {
    int l = kWidth, t = kHeight, r = -1, b = -1;
  };
  auto drawn = [&](const Picture& p) {
    Box box;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (p.At(x, y) != plain.At(x, y) && plain.At(x, y) == 0) {
          box.l = std::min(box.l, x), box.r = std::max(box.r, x);
          box.t = std::min(box.t, y), box.b = std::max(box.b, y);
        }
    return box;
  };
  const Box before = drawn(text);
  // Beside its anchor: from x on, around y (window rows count down from
  // the top).
  EXPECT_GE(before.l, 20 - 2);
  EXPECT_NEAR((before.t + before.b) / 2.0, kHeight - 1 - 200, 3.0);
  Tool("Annotate", 0);
  driver->Write("mark\n");
  ASSERT_FALSE(driver->ReadUntil("marked").empty()) << driver->All();
  pointer.Drag(before.l + 3, (before.t + before.b) / 2, before.l + 43, (before.t + before.b) / 2 + 60, 400);
  driver->Write("await BACK_ANNOTATION 20000\n");
  const std::string dragged = driver->ReadUntil("< BACK_ANNOTATION");
  ASSERT_FALSE(dragged.empty()) << driver->All();
  EXPECT_EQ(Field(dragged, "kind"), "2");
  EXPECT_EQ(Field(dragged, "id"), id);
  EXPECT_EQ(Field(dragged, "x"), "60");
  EXPECT_EQ(Field(dragged, "y"), "140");
  EXPECT_EQ(Field(dragged, "text"), "Run {date} {time}");
  const Box after = drawn(Snap("after"));
  EXPECT_EQ(after.l - before.l, 40);
  EXPECT_EQ(after.t - before.t, 60);
}

} // namespace
