#include "vuvudod/core/dispatch.h"

#include "imaging/palette.h"
#include "link/msgcatalog.h"
#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/core/mainloop.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/misc.h"
#include "vuvudod/core/modelsync.h"
#include "vuvudod/core/transform.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/graphicprimitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

using coretest::Back;
using coretest::Msg;

namespace {

class DispatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    recqgl::Install();
    coretest::ResetCoreState();
    scene.Install();
    SigHold_c::DisableHolds();
    twstubs::ClearMessages();
    riri3z.reset(new coretest::Riri3zEnd);
  }
  void TearDown() override {
    riri3z.reset();
    SceneTable() = SceneTable_c();
    ResetRecordHandlersForTest();
  }
  // Sends records and lets the dispatcher read them all.
  void Deliver(std::initializer_list<Msg> msgs) {
    for (const Msg& m : msgs) ASSERT_TRUE(riri3z->Send(m));
    ReceiveMessages();
  }
  std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (const twstubs::MessageCall& c : twstubs::Messages()) texts.push_back(c.text);
    return texts;
  }
  coretest::RecordingScene scene;
  std::unique_ptr<coretest::Riri3zEnd> riri3z;
};

// The types the layers above the core own: unknown until a layer installs
// their rows.
const int32_t kLayerTypes[] = {MSG_ANNOTATION,          MSG_GET_SCALE,         MSG_SET_SCALE,
                               MSG_SELECT_CLASS,        MSG_SELECT_SCALAR,     MSG_SELECT_SCHEME,
                               MSG_CREATE_OBJECT,       MSG_SET_OBJECT_SCHEME, MSG_QUERY,
                               MSG_SET_OPTIONS,         MSG_CHECK_NAME,        MSG_SET_OPERATOR_SCALAR,
                               MSG_SELECT_OBJECT,       MSG_ENABLE_OPERATOR,   MSG_REMOVE_OBJECT,
                               MSG_SET_OPERATOR_VECTOR, MSG_OBJECTS_FLAG,      MSG_TOOL_CREATE,
                               MSG_TOOL_DESTROY,        MSG_TOOL_SELECT,       MSG_SELECT_VECTOR};

bool LayerType(int32_t type) {
  return std::find(std::begin(kLayerTypes), std::end(kLayerTypes), type) != std::end(kLayerTypes);
}

// Every type with a zero-filled payload: the core's handler reached and what
// follows; a type a layer owns is unknown while no layer is installed.
TEST_F(DispatchTest, EveryTypeReachesItsHandler) {
  // E: the handler raises a program error (an unknown primitive id).
  // L: a layer's type, unknown here.
  const int N = kThenNothing, R = kThenRedraw, U = -1, E = -2, L = -3;
  struct Case {
    int32_t type;
    int then;
    const char* sceneCall; // "" for none
  } cases[] = {
      {0, U, ""},
      {1, N, ""},
      {2, N, ""},
      {3, L, ""},
      {4, R, ""},
      {5, N, "EnsureScaleColorBlock"},
      {6, N, ""},
      {7, N, ""},
      {8, L, ""},
      {9, L, ""},
      {10, L, ""},
      {11, L, ""},
      {12, L, ""},
      {13, N, ""},
      {14, N, ""},
      {15, R, ""},
      {16, N, ""},
      {17, N, ""},
      {18, R, ""},
      {19, R, ""},
      {20, N, ""},
      {21, R, ""},
      {22, N, ""},
      {23, E, ""},
      {24, N, ""},
      {25, R, ""},
      {26, R, ""},
      {27, R, ""},
      {28, R, ""},
      {29, R, ""},
      {30, N, ""},
      {31, R, ""},
      {32, N, ""},
      {33, N, ""},
      {34, N, "UnloadAllFiles"},
      {35, L, ""},
      {36, L, ""},
      {37, L, ""},
      {38, L, ""},
      {39, L, ""},
      {40, L, ""},
      {41, L, ""},
      {42, L, ""},
      {43, L, ""},
      {44, L, ""},
      {45, N, ""},
      {46, N, ""},
      {47, N, ""},
      {49, R, ""},
      {50, N, ""},
      {51, R, ""},
      {52, R, ""},
      {53, L, ""},
      {54, R, ""},
      {55, R, ""},
      {56, U, ""},
      {57, R, ""},
      {58, R, ""},
      {59, N, ""},
      {60, L, ""},
      {61, L, ""},
      {62, L, ""},
      {63, N, ""},
      {64, R, ""},
      {65, L, ""},
      {66, R, ""},
      {67, U, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(LayerType(c.type), c.then == L);
    scene.calls.clear();
    recqgl::Clear();
    twstubs::ClearMessages();
    int then = -9;
    try {
      then = DispatchRecord(Msg(c.type).record);
    } catch (AppError_c& error) {
      then = -2; // a program error for ReceiveMessages to report
    }
    EXPECT_EQ(then, c.then == L ? U : c.then);
    EXPECT_EQ(recqgl::Count("GenEvent(9,0)"), c.then == R ? 1 : 0);
    if (*c.sceneCall) {
      EXPECT_EQ(scene.Count(c.sceneCall), 1);
    }
    if (c.then == U || c.then == L) {
      ASSERT_EQ(MessageTexts().size(), 1u);
      EXPECT_EQ(MessageTexts()[0], "vuvuDOD: Unknown message type " + std::to_string(c.type) + "\n");
    }
  }
}

std::vector<int32_t> handled;
int NoteRedraw(const MessageRecord& r) {
  handled.push_back(r.Type());
  return kThenRedraw;
}
int NoteRenderNow(const MessageRecord& r) {
  handled.push_back(r.Type());
  return kThenRenderNow;
}

// A layer's row, once installed, takes its type and decides what follows; a
// type keeps the one owner it has.
TEST_F(DispatchTest, ALayersRowsTakeTheirTypesAndATypeHasOneOwner) {
  handled.clear();
  for (int32_t type : kLayerTypes) {
    SCOPED_TRACE(type);
    InstallRecordHandler(type, &NoteRedraw);
    InstallRecordHandler(type, &NoteRedraw); // the same again: nothing changes
    recqgl::Clear();
    twstubs::ClearMessages();
    EXPECT_EQ(DispatchRecord(Msg(type).record), kThenRedraw);
    EXPECT_EQ(recqgl::Count("GenEvent(9,0)"), 1);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_THROW(InstallRecordHandler(type, &NoteRenderNow), std::logic_error);
  }
  EXPECT_EQ(handled, std::vector<int32_t>(std::begin(kLayerTypes), std::end(kLayerTypes)));
  // The core's own types, types the catalogue lacks and a null handler are refused.
  for (int32_t type : {int32_t(MSG_ANIMATE), int32_t(MSG_LOAD), int32_t(MSG_QUIT), 0, 67, -1})
    EXPECT_THROW(InstallRecordHandler(type, &NoteRedraw), std::logic_error) << type;
  ResetRecordHandlersForTest();
  EXPECT_THROW(InstallRecordHandler(MSG_TOOL_SELECT, nullptr), std::logic_error);
  twstubs::ClearMessages();
  EXPECT_EQ(DispatchRecord(Msg(MSG_TOOL_SELECT).record), -1);
  EXPECT_EQ(MessageTexts().size(), 1u);
}

std::string Joined(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& c : calls) text += (text.empty() ? "" : " ") + c;
  return text;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Every field a handler passes on, each given a value of its own: a handler
// that took one field for another shows here.
TEST_F(DispatchTest, EveryFieldReachesWhereItsHandlerPassesIt) {
  auto qglCalls = [] {
    std::vector<std::string> calls;
    for (const std::string& c : recqgl::Calls())
      if (c != "GenEvent(9,0)") calls.push_back(c);
    return Joined(calls);
  };
  auto texts = [this] { return Joined(MessageTexts()); };
  struct Case {
    Msg msg;
    std::function<std::string()> seen;
    std::string expected;
  } cases[] = {
      {Msg(MSG_ANIMATE).Set("mode", 1), [] { return std::to_string(Vuvu.displayMode); }, "1"},
      {Msg(MSG_FRAME_INTERVAL).Set("seconds", 0.75), [] { return Number(Vuvu.frameInterval); }, "0.75"},
      {Msg(MSG_AUTO_ROTATE).Set("x state", 0).Set("y state", 2).Set("z state", 3),
       [] {
         return std::to_string(GetAutoRotateX()) + std::to_string(GetAutoRotateY()) +
                std::to_string(GetAutoRotateZ());
       },
       "023"},
      {Msg(MSG_UNUSED_6).Set("value", 6), [] { return std::to_string(Vuvu.unused6); }, "6"},
      {Msg(MSG_SET_FLAG).Set("flag index", 3), [] { return std::to_string(Vuvu.viewFlags[3]); }, "1"},
      {Msg(MSG_CLEAR_FLAG).Set("flag index", 4), [] { return std::to_string(Vuvu.viewFlags[4]); }, "0"},
      {Msg(MSG_ADD_LINE).Set("x0", 1).Set("y0", 2).Set("z0", 3).Set("x1", 4).Set("y1", 5).Set("z1", 6),
       [] {
         std::string text;
         for (const PrimitiveLine& l : PrimitiveLines())
           for (int i = 0; i < 6; ++i) text += Number(i < 3 ? l.from[i] : l.to[i - 3]);
         return text;
       },
       "123456"},
      // The recording driver gives the registered bitmap id 0.
      {Msg(MSG_DRAW_PRIMITIVE2).Set("x", 1).Set("y", 2).Set("z", 3).Set("primitive id", 0),
       [] {
         std::string text;
         for (const std::unique_ptr<BitmapSet>& set : BitmapSets())
           for (const BitmapMark_c& m : set->Marks())
             text += Number(m.x) + Number(m.y) + Number(m.z) + "@" + std::to_string(set->BitmapId());
         return text;
       },
       "123@0"},
      {Msg(MSG_RENDER_NOW).Set("flag", 1), [] { return std::to_string(Vuvu.renderNow); }, "1"},
      {Msg(MSG_LINE_WIDTH).Set("pixels", 3), qglCalls, "SetLineWidth(3)"},
      {Msg(MSG_MODEL_SYNC).Set("running", 1), [] { return std::to_string(MSModelRunning()); }, "1"},
      {Msg(MSG_ROTATE_DELTA).Set("object type", 2), texts, "vuvuDOD: Unknown Object type\n"},
      {Msg(MSG_UNUSED_63).Set("object type", 2), texts, "vuvuDOD: Unknown Object type \n"},
      {Msg(MSG_TIME_ZONE).Set("local", 1).Set("zone", "UTC+2"),
       [] { return std::to_string(DataTimeZoneLocal()) + DataTimeZoneName(); }, "1UTC+2"},
      {Msg(MSG_Z_STRETCH).Set("stretch", 2.5), [] { return Number(Vuvu.zStretch); }, "2.5"},
  };
  DispatchRecord(Msg(MSG_REGISTER_PRIMITIVE).Set("name", "dot").record);
  for (Case& c : cases) {
    SCOPED_TRACE(FindSpec(LinkDir::ToVuvuDOD, c.msg.record.Type())->name);
    scene.calls.clear();
    recqgl::Clear();
    twstubs::ClearMessages();
    riri3z->Receive();
    Deliver({c.msg});
    EXPECT_EQ(c.seen(), c.expected);
  }
}

// The interval between frames is kept as riri3Z sends it, however long: the
// pacing wait ends at any record. Only a value that is not a number is
// refused, and the interval before it stays.
TEST_F(DispatchTest, AFrameIntervalIsKeptAsSent) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    double sent;
    float kept;
    bool refused;
  } cases[] = {
      {3600.5, 3600.5f, false}, {7200, 7200, false}, {1e6, 1e6f, false},       {1e30, 1e30f, false},
      {inf, inf, false},        {-2, -2, false},     {std::nan(""), -2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    twstubs::ClearMessages();
    Deliver({Msg(MSG_FRAME_INTERVAL).Set("seconds", c.sent)});
    EXPECT_EQ(Vuvu.frameInterval, c.kept);
    const std::vector<std::string> texts = MessageTexts();
    ASSERT_EQ(texts.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_NE(texts[0].find("Frame interval nan out of range"), std::string::npos) << texts[0];
    }
  }
}

// The palette travels as the link's table of 191 entries; only the range the
// record names is taken.
TEST_F(DispatchTest, PaletteEntriesComeThroughTheLinksTable) {
  std::vector<PaletteRecord> table(kPaletteEntries);
  for (int i = 0; i < kPaletteEntries; ++i)
    table[i] = {1000 + i, static_cast<int16_t>(i), static_cast<int16_t>(255 - i),
                static_cast<int16_t>(i / 2)};
  std::string bytes = EncodePaletteTable(table.data());
  PaletteEntry_c before14 = PaletteBuffer()[14], before18 = PaletteBuffer()[18];
  EXPECT_EQ(DispatchRecord(Msg(MSG_PALETTE)
                               .Set("palette", LinkBytes{bytes.data(), bytes.size()})
                               .Set("first", 15)
                               .Set("last", 17)
                               .Set("block id", 3)
                               .record),
            kThenRedraw);
  for (int i = 15; i <= 17; ++i) {
    SCOPED_TRACE(i);
    const PaletteEntry_c& e = PaletteBuffer()[i];
    EXPECT_EQ(e.reserved, 1000 + i);
    EXPECT_EQ(e.red, i);
    EXPECT_EQ(e.green, 255 - i);
    EXPECT_EQ(e.blue, i / 2);
  }
  EXPECT_EQ(PaletteBuffer()[14].red, before14.red);
  EXPECT_EQ(PaletteBuffer()[18].green, before18.green);
  EXPECT_EQ(Vuvu.scaleBlockPending, 0);
  EXPECT_TRUE(MessageTexts().empty());
}

// Handlers ask for fields by name: no payload offset written out in the
// dispatcher or in the layers' record handlers (a number given to a record
// reader, or an index into the payload).
TEST(DispatchSourceTest, HandlersNeverRepeatAnOffset) {
  const std::regex literalRead(R"(\.(I16|I32|F32|F64|Text)\(\s*[0-9]|Payload\(\)\s*\[)");
  std::stringstream sources(RECORD_HANDLER_SOURCES);
  std::string source;
  int files = 0;
  while (std::getline(sources, source, ',')) {
    SCOPED_TRACE(source);
    std::ifstream in(source);
    ASSERT_TRUE(in) << source;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      EXPECT_FALSE(std::regex_search(line, literalRead)) << source << ":" << number << ": " << line;
    }
    EXPECT_GT(number, 100);
    ++files;
  }
  EXPECT_EQ(files, 5);
}

TEST_F(DispatchTest, LoadKinds) {
  auto load = [](int32_t kind, int32_t fileId) {
    return Msg(MSG_LOAD).Set("kind", kind).Set("file id", fileId);
  };
  Deliver({load(2, 11), // empty path: nothing
           load(5, 12), // empty path: nothing
           load(1, 13), // a map list is tried anyway
           load(2, 14).Set("path", "a.dedor"), load(7, 15), load(10, 16)});
  EXPECT_EQ(scene.Count("LoadMapFile(13,)"), 1);
  EXPECT_EQ(scene.Count("LoadDeDORFile(14,a.dedor)"), 1);
  std::vector<Back> backs = riri3z->Receive();
  std::vector<std::pair<int32_t, int32_t>> loaded;
  for (const Back& b : backs)
    if (b.type == BACK_LOADED) loaded.push_back({b.I32("file id"), b.I32("ok")});
  EXPECT_EQ(loaded, (std::vector<std::pair<int32_t, int32_t>>{{13, 1}, {14, 1}}));
  std::vector<std::string> texts = MessageTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "vuvuDOD: Unknown load sub-message type 7\n"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "vuvuDOD: Unknown load sub-message type 10\n"),
            texts.end());
}

TEST_F(DispatchTest, FailingLoadAnswersNotLoadedAndReportsOnce) {
  SceneTable() = SceneTable_c(); // the empty table has no readers
  Deliver({Msg(MSG_LOAD).Set("kind", 2).Set("path", "/data/run.dedor").Set("file id", 21), Msg(MSG_SYNC)});
  std::vector<Back> backs;
  for (const Back& b : riri3z->Receive())
    if (b.type != BACK_STATUS) backs.push_back(b);
  ASSERT_EQ(backs.size(), 2u);
  EXPECT_EQ(backs[0].type, BACK_LOADED);
  EXPECT_EQ(backs[0].I32("file id"), 21);
  EXPECT_EQ(backs[0].I32("ok"), 0);
  EXPECT_EQ(backs[1].type, BACK_DONE);
  // One alert: a pop-up and the message window.
  std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].popup);
  EXPECT_NE(calls[1].text.find("/data/run.dedor"), std::string::npos);
}

// Whatever ends a load (the class library's errors, any other exception),
// riri3Z still hears that the file was not loaded. A failure the data file
// did not tell itself is told by the load, in one box that names the file
// and the reason; anything else goes on.
TEST_F(DispatchTest, ALoadEndedByAnyExceptionAnswersNotLoaded) {
  const struct {
    std::function<void()> thrower;
    const char* box; // null: it goes on
  } cases[] = {
      {[] { throw std::runtime_error("no memory for the scheme table"); },
       "vuvuDOD: Unable to open the datafile /data/run.dedor, no memory for the scheme table"},
      {[] { throw twString_Alloc("twstring", 21); },
       "vuvuDOD: Unable to open the datafile /data/run.dedor, Unable to allocate space for twString"},
      {[] { throw 7; }, nullptr},
  };
  int32_t fileId = 40;
  for (const auto& c : cases) {
    ++fileId;
    scene.actOn = "LoadDeDORFile(" + std::to_string(fileId) + ",/data/run.dedor)";
    scene.action = c.thrower;
    twstubs::ClearMessages();
    ForgetFailuresTold();
    Msg load = Msg(MSG_LOAD).Set("kind", 2).Set("path", "/data/run.dedor").Set("file id", fileId);
    ASSERT_TRUE(riri3z->Send(load));
    MessageRecord record;
    ASSERT_GE(NextMessage(record), 1);
    if (c.box) {
      EXPECT_NO_THROW(DispatchRecord(record));
      std::vector<std::string> boxes;
      for (const auto& m : twstubs::Messages())
        if (m.popup) boxes.push_back(m.text);
      EXPECT_EQ(boxes, std::vector<std::string>{c.box});
    } else {
      EXPECT_ANY_THROW(DispatchRecord(record));
    }
    std::vector<std::pair<int32_t, int32_t>> loaded;
    for (const Back& b : riri3z->Receive())
      if (b.type == BACK_LOADED) loaded.push_back({b.I32("file id"), b.I32("ok")});
    EXPECT_EQ(loaded, (std::vector<std::pair<int32_t, int32_t>>{{fileId, 0}}));
  }
}

// In the special mode riri3Z hears that the data set is loaded before its
// model displays are made (their objects then find the set in its tree); a
// display that fails is reported once and takes nothing back: no second
// BACK_LOADED, and the redraw still comes.
TEST_F(DispatchTest, ADataSetIsLoadedBeforeItsModelDisplays) {
  Vuvu.specialMode = 1;
  std::vector<int32_t> sentBeforeDisplays;
  scene.actOn = "MakeModelDisplays(31)";
  scene.action = [&] {
    for (const Back& b : riri3z->Receive())
      if (b.type == BACK_LOADED) sentBeforeDisplays.push_back(b.I32("ok"));
    throw AppAlertError_c("comm", 1, 10, 75, "no wind for the tower");
  };
  recqgl::Clear();
  Deliver({Msg(MSG_LOAD).Set("kind", 2).Set("path", "/data/towers.dedor").Set("file id", 31), Msg(MSG_SYNC)});
  EXPECT_EQ(scene.calls,
            (std::vector<std::string>{"LoadDeDORFile(31,/data/towers.dedor)", "MakeModelDisplays(31)"}));
  EXPECT_EQ(sentBeforeDisplays, std::vector<int32_t>{1});
  std::vector<int32_t> types = riri3z->ReceiveTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), BACK_LOADED), 0);
  EXPECT_EQ(std::count(types.begin(), types.end(), BACK_DONE), 1);
  std::vector<std::string> texts = MessageTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "vuvuDOD: no wind for the tower\n"), 1)
      << ::testing::PrintToString(texts);
  EXPECT_EQ(recqgl::Count("GenEvent(9,0)"), 1);

  // Outside the special mode the displays are not asked for.
  Vuvu.specialMode = 0;
  scene.calls.clear();
  Deliver({Msg(MSG_LOAD).Set("kind", 2).Set("path", "/data/towers.dedor").Set("file id", 32)});
  EXPECT_EQ(scene.calls, std::vector<std::string>{"LoadDeDORFile(32,/data/towers.dedor)"});
}

TEST_F(DispatchTest, TransformFileLoadSendsTheViewOnly) {
  TempDir dir("vuvuxf");
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir.File("view.xf");
  float values[kTransformValues] = {1, 2, 3, 10, 20, 30};
  for (int i = 6; i < kTransformValues; ++i) values[i] = static_cast<float>(i);
  unsigned char bytes[kTransformFileBytes];
  PackTransform(values, bytes);
  ASSERT_TRUE(
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes));
  Deliver({Msg(MSG_LOAD).Set("kind", 9).Set("path", path).Set("file id", 3)});
  std::vector<int32_t> types = riri3z->ReceiveTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), BACK_VIEW), 1);
  EXPECT_EQ(std::count(types.begin(), types.end(), BACK_LOADED), 0);
  EXPECT_EQ(ViewValues.ry, 20.0f);
  EXPECT_EQ(recqgl::ViewMatrix()[15], 21.0f);
}

TEST_F(DispatchTest, UnloadAndSaveKinds) {
  Deliver({Msg(MSG_UNLOAD).Set("kind", 2).Set("file id", 99), Msg(MSG_UNLOAD).Set("kind", 7),
           Msg(MSG_SAVE).Set("kind", 3)});
  EXPECT_EQ(scene.Count("UnloadFile(99)"), 1);
  // No file open any more: the configured coordinate system goes too.
  EXPECT_EQ(scene.Count("DeleteConfiguredSystem"), 1);
  std::vector<std::string> texts = MessageTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "vuvuDOD: Unknown unload sub-message type 7\n"),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "vuvuDOD: Unknown save sub-message type 3\n"), texts.end());
}

TEST_F(DispatchTest, UnloadAllDeletesFilesAndTheCoordinateSystem) {
  scene.openFiles = 3;
  Deliver({Msg(MSG_UNLOAD_ALL)});
  EXPECT_EQ(scene.calls, (std::vector<std::string>{"DeleteConfiguredSystem", "UnloadAllFiles"}));
}

TEST_F(DispatchTest, Configure) {
  // kind, xmax, xmin, ymax, ymin, zmax, zmin
  auto configure = [](int32_t kind, float xmax, float xmin, float ymax, float ymin, float zmax, float zmin) {
    return Msg(MSG_CONFIGURE)
        .Set("coordinate kind", kind)
        .Set("xmax", xmax)
        .Set("xmin", xmin)
        .Set("ymax", ymax)
        .Set("ymin", ymin)
        .Set("zmax", zmax)
        .Set("zmin", zmin);
  };
  // Kind 1 with a flat z range makes nothing and says nothing.
  Deliver({configure(1, 10, 0, 5, 0, 3, 3)});
  EXPECT_EQ(scene.calls, std::vector<std::string>{});
  EXPECT_TRUE(MessageTexts().empty());
  // Kind 0: spherical, in radians, north = ymax, south = ymin, west = xmin.
  Deliver({configure(0, 180, -180, 90, -90, 0, 0)});
  ASSERT_EQ(scene.calls.size(), 1u);
  EXPECT_EQ(scene.calls[0], "MakeSphericalSystem(1.5708,-1.5708,-3.14159)");
  // A system that cannot be made: the configuration alert, then its own report.
  scene.calls.clear();
  scene.actOn = "MakeCartesianSystem(2,1)";
  scene.action = [] { throw AppAlertError_c("coord", 5, 10, 14); };
  twstubs::ClearMessages();
  Deliver({configure(1, 2, 1, 2, 1, 2, 1)});
  std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].text, "vuvuDOD: Unable to create coordinate system specified in the configuration file");
  EXPECT_TRUE(calls[2].popup);
}

TEST_F(DispatchTest, ConfigureWithTheSameUserLimitKeepsTheLimits) {
  auto configure = [](int32_t debugFlags) {
    return Msg(MSG_CONFIGURE)
        .Set("memory limit", 100000000)
        .Set("coordinate kind", 9)
        .Set("debug flags", debugFlags);
  };
  Deliver({configure(17)});
  EXPECT_EQ(twError::GetFileLineMode(), 0); // only exactly 16 switches it on
  int64_t hard = MemHardLimit();
  Deliver({configure(16)});
  EXPECT_EQ(MemHardLimit(), hard);
  EXPECT_EQ(twError::GetFileLineMode(), 1);
  twError::SetFileLineMode(0);
}

TEST_F(DispatchTest, RotationAndTranslationApplyDifferences) {
  auto rotate = [](float angle, char axis) { return Msg(MSG_ROTATE).Set("angle", angle).Set("axis", axis); };
  Deliver({rotate(30, 'y')});
  Deliver({rotate(30, 'y')});
  std::vector<std::string> calls = recqgl::Calls();
  EXPECT_EQ(recqgl::Count("Rotate(30,y)"), 1);
  EXPECT_EQ(recqgl::Count("Rotate(0,y)"), 1);
  // An unknown axis turns nothing.
  recqgl::Clear();
  Deliver({rotate(45, 'q')});
  for (const std::string& call : recqgl::Calls()) EXPECT_EQ(call.find("Rotate"), std::string::npos);
  ViewValues.tx = 3;
  Deliver({Msg(MSG_TRANSLATE).Set("x", 5).Set("y", 7).Set("y enable", 1)});
  EXPECT_EQ(ViewValues.tx, 3.0f);
  EXPECT_EQ(ViewValues.ty, 7.0f);
  EXPECT_EQ(recqgl::Count("Translate(0,7,0)"), 1);
  // z goes through the distance scaling (the recording driver doubles it).
  Deliver({Msg(MSG_TRANSLATE).Set("z", 4).Set("z enable", 1)});
  EXPECT_EQ(ViewValues.tz, 8.0f);
}

TEST_F(DispatchTest, OpenWindowAnswersWithAZeroView) {
  ViewValues.rx = 12;
  Deliver({Msg(MSG_OPEN_WINDOW)
               .Set("window id", 1)
               .Set("x", 180)
               .Set("y", 162)
               .Set("width", 680)
               .Set("height", 556)});
  EXPECT_EQ(recqgl::Count("OpenWindow(1,180,162,680,556)"), 1);
  EXPECT_EQ(Vuvu.openWindows, std::vector<int32_t>{1});
  std::vector<Back> backs = riri3z->Receive();
  ASSERT_EQ(backs.size(), 1u);
  EXPECT_EQ(backs[0].type, BACK_VIEW);
  for (const char* field : {"tx", "ty", "tz", "rx", "ry", "rz"})
    EXPECT_EQ(backs[0].F32(field), 0.0f) << field;
  // An id no window has changes nothing, and says so; the open window's id
  // closes it, once.
  Deliver({Msg(MSG_CLOSE_WINDOW).Set("window id", 9)});
  EXPECT_EQ(recqgl::Count("CloseWindow(9)"), 0);
  EXPECT_EQ(Vuvu.openWindows, std::vector<int32_t>{1});
  const std::vector<std::string> texts = MessageTexts();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.find("Window 9 is not open") != std::string::npos;
  }));
  Deliver({Msg(MSG_CLOSE_WINDOW).Set("window id", 1), Msg(MSG_CLOSE_WINDOW).Set("window id", 1)});
  EXPECT_EQ(recqgl::Count("CloseWindow(1)"), 1);
  EXPECT_TRUE(Vuvu.openWindows.empty());
}

// A go-to-time while stopped sees the frames written since the last render:
// the request syncs the data files itself.
TEST_F(DispatchTest, AFrameRequestSyncsTheDataFiles) {
  Vuvu.displayMode = 2;
  for (int32_t sub : {0, 1, 2}) {
    SCOPED_TRACE(sub);
    scene.calls.clear();
    Deliver({Msg(MSG_FRAME).Set("sub-type", sub)});
    EXPECT_EQ(scene.Count("SyncDataFiles"), 1);
  }
}

TEST_F(DispatchTest, SnapshotPair) {
  Deliver({Msg(MSG_SNAPSHOT_BEGIN)});
  std::vector<Back> backs = riri3z->Receive();
  ASSERT_EQ(backs.size(), 1u);
  EXPECT_EQ(backs[0].type, BACK_SNAPSHOT_READY);
  EXPECT_EQ(backs[0].I32("window handle"), 0);
  Deliver({Msg(MSG_OPEN_WINDOW).Set("window id", 1)});
  riri3z->Receive();
  Vuvu.displayMode = 1;
  SetAutoRotate(0, 1, 2);
  Deliver({Msg(MSG_SNAPSHOT_BEGIN).Set("dump", 1).Set("path", "/tmp/shot.gif")});
  EXPECT_EQ(Vuvu.displayMode, 2);
  EXPECT_FALSE(AutoRotating());
  EXPECT_EQ(recqgl::Count("DumpWindow(/tmp/shot.gif)"), 1);
  Deliver({Msg(MSG_SNAPSHOT_END)});
  EXPECT_EQ(Vuvu.displayMode, 1);
  EXPECT_EQ(GetAutoRotateX(), 0);
  EXPECT_EQ(GetAutoRotateZ(), 2);
  std::vector<int32_t> types;
  for (int32_t type : riri3z->ReceiveTypes())
    if (type != BACK_STATUS && type != BACK_TIME) types.push_back(type);
  EXPECT_EQ(types, (std::vector<int32_t>{BACK_SNAPSHOT_READY, BACK_DONE}));
}

TEST_F(DispatchTest, FramesOfAnEmptyTimelineAreThreeEmptyTimes) {
  Deliver({Msg(MSG_GET_FRAMES)});
  std::vector<Back> backs = riri3z->Receive();
  ASSERT_EQ(backs.size(), 1u);
  EXPECT_EQ(backs[0].type, BACK_FRAMES);
  for (const char* field : {"current", "first", "last"}) EXPECT_EQ(backs[0].F64(field), 0.0) << field;
}

// A new timeline shows its first time: the first step forward moves on to
// the second, and the animation shows no time twice.
TEST_F(DispatchTest, TheFirstFrameStepOfANewTimelineMovesOn) {
  // The timeline outlives the tests: a step while it is empty forgets the
  // place and the direction that earlier ones left.
  ASSERT_EQ(FrameManager::Instance().EntryCount(), 0);
  Deliver({Msg(MSG_FRAME).Set("sub-type", 0)});
  const double times[] = {0, 10, 20};
  SchemeFrames scheme(3, times);
  scheme.AddUser();
  for (double current : {0.0, 10.0, 20.0, 0.0}) {
    riri3z->Receive();
    Deliver({Msg(MSG_GET_FRAMES)});
    std::vector<Back> backs = riri3z->Receive();
    ASSERT_EQ(backs.size(), 1u);
    EXPECT_EQ(backs[0].F64("current"), current);
    Deliver({Msg(MSG_FRAME).Set("sub-type", 0)});
  }
}

TEST_F(DispatchTest, SigDigitsQueryAnswersWithoutRedraw) {
  EXPECT_EQ(DispatchRecord(Msg(MSG_SIG_DIGITS).Set("digits", 6).record), kThenRedraw);
  recqgl::Clear();
  EXPECT_EQ(DispatchRecord(Msg(MSG_SIG_DIGITS).Set("query", 1).record), kThenNothing);
  EXPECT_EQ(recqgl::Count("GenEvent(9,0)"), 0);
  std::vector<Back> backs = riri3z->Receive();
  ASSERT_EQ(backs.size(), 1u);
  EXPECT_EQ(backs[0].type, BACK_SIG_DIGITS);
  EXPECT_EQ(backs[0].I32("digits"), 6);
}

TEST_F(DispatchTest, OutOfRangeIndexesAreRefused) {
  for (int32_t index : {-1, 21, 1000000}) {
    SCOPED_TRACE(index);
    twstubs::ClearMessages();
    EXPECT_EQ(DispatchRecord(Msg(MSG_SET_FLAG).Set("flag index", index).record), kThenNothing);
    EXPECT_EQ(MessageTexts().size(), 1u);
  }
  EXPECT_EQ(DispatchRecord(Msg(MSG_SET_FLAG).Set("flag index", 20).record), kThenRedraw);
  EXPECT_EQ(Vuvu.viewFlags[20], 1);
  twstubs::ClearMessages();
  EXPECT_EQ(DispatchRecord(Msg(MSG_PALETTE).Set("present", 1).Set("last", 191).record), kThenNothing);
  EXPECT_EQ(MessageTexts().size(), 1u);
  EXPECT_EQ(Vuvu.scaleBlockPending, 1);
}

TEST_F(DispatchTest, LibraryAndStandardErrorsDoNotStopTheOtherRecords) {
  scene.openFiles = 9;
  scene.actOn = "UnloadFile(1)";
  scene.action = [] { throw twInfAry_BadEntry("twInfArray", 61); };
  auto unload = [](int32_t fileId) { return Msg(MSG_UNLOAD).Set("kind", 2).Set("file id", fileId); };
  Deliver({unload(1), unload(2)});
  scene.actOn = "UnloadFile(3)";
  scene.action = [] { throw std::runtime_error("broken"); };
  Deliver({unload(3), unload(4)});
  EXPECT_EQ(scene.Count("UnloadFile(2)"), 1);
  EXPECT_EQ(scene.Count("UnloadFile(4)"), 1);
  std::vector<std::string> texts = MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "vuvuDOD: Attempted to access a non existent entry \n");
  EXPECT_EQ(texts[1], "vuvuDOD: broken \n");
}

TEST_F(DispatchTest, ARunOfRotationsCollapsesIntoOneDispatch) {
  // As many as the link holds at once (the kernel bounds the queue).
  riri3z->Link().SetSendBuffer(1 << 21);
  int sent = 0;
  for (int i = 1; i <= 1000; ++i) {
    if (!riri3z->Send(Msg(MSG_ROTATE).Set("angle", i).Set("axis", 'y'))) break;
    ++sent;
  }
  ASSERT_GT(sent, 50);
  RecordProperty("rotations_waiting", sent);
  ReceiveMessages();
  int rotations = 0;
  for (const std::string& call : recqgl::Calls()) rotations += call.compare(0, 6, "Rotate") == 0;
  EXPECT_EQ(rotations, 1);
  EXPECT_EQ(ViewValues.ry, static_cast<float>(sent));
}

using DispatchDeathTest = DispatchTest;

int StderrShutdown() {
  std::fputs("shutdown\n", stderr);
  return 0;
}

TEST_F(DispatchDeathTest, QuitEndsWithCodeTwoAndShutsTheGraphicsDownOnce) {
  EXPECT_EXIT(
      {
        QGLTable_c table = qglTable;
        table.Shutdown = &StderrShutdown;
        QGLInstallTable(table);
        GraphicsStarted();
        std::atexit(&ShutdownAtExit);
        DispatchRecord(Msg(MSG_QUIT).record);
      },
      ::testing::ExitedWithCode(2), "^shutdown\n$");
}

} // namespace
