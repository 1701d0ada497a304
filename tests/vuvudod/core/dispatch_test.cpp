#include "vuvudod/core/dispatch.h"

#include "link/msgcatalog.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/mainloop.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/transform.h"
#include "vuvudod/core/vuvuglobals.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    SetScene(&scene);
    SigHold_c::DisableHolds();
    twstubs::ClearMessages();
    riri3z.reset(new coretest::Riri3zEnd);
  }
  void TearDown() override {
    riri3z.reset();
    SetScene(nullptr);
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

// Every type with a zero-filled payload: the handler reached and what follows.
TEST_F(DispatchTest, EveryTypeReachesItsHandler) {
  // E: the handler raises a program error (an unknown primitive id).
  const int N = kThenNothing, R = kThenRedraw, U = -1, E = -2;
  struct Case {
    int32_t type;
    int then;
    const char* sceneCall; // "" for none
  } cases[] = {
      {0, U, ""},
      {1, N, ""},
      {2, N, ""},
      {3, R, "AnnoDelete(0)"},
      {4, R, ""},
      {5, N, "EnsureScaleColorBlock"},
      {6, N, ""},
      {7, N, ""},
      {8, N, "SendScaleList"},
      {9, R, "DefineScaleList"},
      {10, N, "SetCurrentDataClass(0)"},
      {11, N, "SetCurrentScalarName()"},
      {12, N, "SlicerUseCurrentScheme"},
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
      {35, N, "CreateObject"},
      {36, R, "SelectObjectScheme(0)"},
      {37, N, "GetOperatorOptions(0,0)"},
      {38, R, "SetOperatorOptions"},
      {39, N, "IsObjectNameFree()"},
      {40, R, "SetOperatorVariable(0,0,0)"},
      {41, N, "SelectionAdd(0,0)"},
      {42, R, "SetOperatorState(0,0,0)"},
      {43, R, "DeleteObject(0)"},
      {44, R, "SetOperatorVariable(0,0,1)"},
      {45, N, ""},
      {46, N, ""},
      {47, N, ""},
      {49, R, ""},
      {50, N, ""},
      {51, R, ""},
      {52, R, ""},
      {53, N, "SetObjectsFlag(0)"},
      {54, R, ""},
      {55, R, ""},
      {56, U, ""},
      {57, R, ""},
      {58, R, ""},
      {59, N, ""},
      {60, N, "CreateTool"},
      {61, N, "DeleteTool(0)"},
      {62, N, "SelectTool(0)"},
      {63, N, ""},
      {64, R, ""},
      {65, N, "SetCurrentVectorName()"},
      {66, R, ""},
      {67, U, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    scene.calls.clear();
    recqgl::Clear();
    twstubs::ClearMessages();
    int then = -9;
    try {
      then = DispatchRecord(Msg(c.type).record);
    } catch (AppError_c& error) {
      then = -2; // a program error for ReceiveMessages to report
    }
    EXPECT_EQ(then, c.then);
    EXPECT_EQ(recqgl::Count("GenEvent(9,0)"), c.then == R ? 1 : 0);
    if (*c.sceneCall) {
      EXPECT_EQ(scene.Count(c.sceneCall), 1);
    }
    if (c.then == U) {
      ASSERT_EQ(MessageTexts().size(), 1u);
      EXPECT_EQ(MessageTexts()[0], "vuvuDOD: Unknown message type " + std::to_string(c.type) + "\n");
    }
  }
}

TEST_F(DispatchTest, LoadKinds) {
  Deliver({Msg(MSG_LOAD).I32(0, 2).I32(261, 11), // empty path: nothing
           Msg(MSG_LOAD).I32(0, 5).I32(261, 12), // empty path: nothing
           Msg(MSG_LOAD).I32(0, 1).I32(261, 13), // a map list is tried anyway
           Msg(MSG_LOAD).I32(0, 2).Text(4, 257, "a.dedor").I32(261, 14), Msg(MSG_LOAD).I32(0, 7).I32(261, 15),
           Msg(MSG_LOAD).I32(0, 10).I32(261, 16)});
  EXPECT_EQ(scene.Count("LoadMapFile(13,)"), 1);
  EXPECT_EQ(scene.Count("LoadDeDORFile(14,a.dedor)"), 1);
  std::vector<Back> backs = riri3z->Receive();
  std::vector<std::pair<int32_t, int32_t>> loaded;
  for (const Back& b : backs)
    if (b.type == BACK_LOADED) loaded.push_back({b.record.I32(0), b.record.I32(4)});
  EXPECT_EQ(loaded, (std::vector<std::pair<int32_t, int32_t>>{{13, 1}, {14, 1}}));
  std::vector<std::string> texts = MessageTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "vuvuDOD: Unknown load sub-message type 7\n"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "vuvuDOD: Unknown load sub-message type 10\n"),
            texts.end());
}

TEST_F(DispatchTest, FailingLoadAnswersNotLoadedAndReportsOnce) {
  SetScene(nullptr); // the default scene has no readers
  Deliver({Msg(MSG_LOAD).I32(0, 2).Text(4, 257, "/data/run.dedor").I32(261, 21), Msg(MSG_SYNC)});
  std::vector<Back> backs;
  for (const Back& b : riri3z->Receive())
    if (b.type != BACK_STATUS) backs.push_back(b);
  ASSERT_EQ(backs.size(), 2u);
  EXPECT_EQ(backs[0].type, BACK_LOADED);
  EXPECT_EQ(backs[0].record.I32(0), 21);
  EXPECT_EQ(backs[0].record.I32(4), 0);
  EXPECT_EQ(backs[1].type, BACK_DONE);
  // One alert: a pop-up and the message window.
  std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].popup);
  EXPECT_NE(calls[1].text.find("/data/run.dedor"), std::string::npos);
}

TEST_F(DispatchTest, TransformFileLoadSendsTheViewOnly) {
  char path[] = "/tmp/vuvuxfXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  float values[kTransformValues] = {1, 2, 3, 10, 20, 30};
  for (int i = 6; i < kTransformValues; ++i) values[i] = static_cast<float>(i);
  unsigned char bytes[kTransformFileBytes];
  PackTransform(values, bytes);
  ASSERT_EQ(write(fd, bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
  close(fd);
  Deliver({Msg(MSG_LOAD).I32(0, 9).Text(4, 257, path).I32(261, 3)});
  std::remove(path);
  std::vector<int32_t> types = riri3z->ReceiveTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), BACK_VIEW), 1);
  EXPECT_EQ(std::count(types.begin(), types.end(), BACK_LOADED), 0);
  EXPECT_EQ(ViewValues.ry, 20.0f);
  EXPECT_EQ(recqgl::ViewMatrix()[15], 21.0f);
}

TEST_F(DispatchTest, UnloadAndSaveKinds) {
  Deliver({Msg(MSG_UNLOAD).I32(0, 2).I32(4, 99), Msg(MSG_UNLOAD).I32(0, 7), Msg(MSG_SAVE).I32(0, 3)});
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
  // Kind 1 with a flat z range makes nothing and says nothing.
  Deliver({Msg(MSG_CONFIGURE)
               .I32(0, 0)
               .I32(4, 1)
               .F32(8, 10)
               .F32(12, 0)
               .F32(16, 5)
               .F32(20, 0)
               .F32(24, 3)
               .F32(28, 3)});
  EXPECT_EQ(scene.calls, std::vector<std::string>{});
  EXPECT_TRUE(MessageTexts().empty());
  // Kind 0: spherical, in radians, north = ymax, south = ymin, west = xmin.
  Deliver({Msg(MSG_CONFIGURE).I32(4, 0).F32(8, 180).F32(12, -180).F32(16, 90).F32(20, -90)});
  ASSERT_EQ(scene.calls.size(), 1u);
  EXPECT_EQ(scene.calls[0], "MakeSphericalSystem(1.5708,-1.5708,-3.14159)");
  // A system that cannot be made: the configuration alert, then its own report.
  scene.calls.clear();
  scene.actOn = "MakeCartesianSystem(2,1)";
  scene.action = [] { throw AppAlertError_c("coord", 5, 10, 14); };
  twstubs::ClearMessages();
  Deliver({Msg(MSG_CONFIGURE).I32(4, 1).F32(8, 2).F32(12, 1).F32(16, 2).F32(20, 1).F32(24, 2).F32(28, 1)});
  std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].text, "vuvuDOD: Unable to create coordinate system specified in the configuration file");
  EXPECT_TRUE(calls[2].popup);
}

TEST_F(DispatchTest, ConfigureWithTheSameUserLimitKeepsTheLimits) {
  Deliver({Msg(MSG_CONFIGURE).I32(0, 100000000).I32(4, 9).I32(44, 17)});
  EXPECT_EQ(twError::GetFileLineMode(), 0); // only exactly 16 switches it on
  int64_t hard = MemHardLimit();
  Deliver({Msg(MSG_CONFIGURE).I32(0, 100000000).I32(4, 9).I32(44, 16)});
  EXPECT_EQ(MemHardLimit(), hard);
  EXPECT_EQ(twError::GetFileLineMode(), 1);
  twError::SetFileLineMode(0);
}

TEST_F(DispatchTest, RotationAndTranslationApplyDifferences) {
  Deliver({Msg(MSG_ROTATE).F32(0, 30).Byte(4, 'y')});
  Deliver({Msg(MSG_ROTATE).F32(0, 30).Byte(4, 'y')});
  std::vector<std::string> calls = recqgl::Calls();
  EXPECT_EQ(recqgl::Count("Rotate(30,y)"), 1);
  EXPECT_EQ(recqgl::Count("Rotate(0,y)"), 1);
  // An unknown axis turns nothing.
  recqgl::Clear();
  Deliver({Msg(MSG_ROTATE).F32(0, 45).Byte(4, 'q')});
  for (const std::string& call : recqgl::Calls()) EXPECT_EQ(call.find("Rotate"), std::string::npos);
  ViewValues.tx = 3;
  Deliver({Msg(MSG_TRANSLATE).F32(0, 5).F32(4, 7).F32(8, 0).I16(12, 0).I16(14, 1).I16(16, 0)});
  EXPECT_EQ(ViewValues.tx, 3.0f);
  EXPECT_EQ(ViewValues.ty, 7.0f);
  EXPECT_EQ(recqgl::Count("Translate(0,7,0)"), 1);
  // z goes through the distance scaling (the recording driver doubles it).
  Deliver({Msg(MSG_TRANSLATE).F32(8, 4).I16(16, 1)});
  EXPECT_EQ(ViewValues.tz, 8.0f);
}

TEST_F(DispatchTest, OpenWindowAnswersWithAZeroView) {
  ViewValues.rx = 12;
  Deliver({Msg(MSG_OPEN_WINDOW).I32(0, 1).I32(4, 180).I32(8, 162).I32(12, 680).I32(16, 556)});
  EXPECT_EQ(recqgl::Count("OpenWindow(1,180,162,680,556)"), 1);
  EXPECT_EQ(Vuvu.openWindows, 1);
  std::vector<Back> backs = riri3z->Receive();
  ASSERT_EQ(backs.size(), 1u);
  EXPECT_EQ(backs[0].type, BACK_VIEW);
  for (int off = 0; off < 24; off += 4) EXPECT_EQ(backs[0].record.F32(off), 0.0f) << off;
  // Closing: once per open window, whatever the id.
  Deliver({Msg(MSG_CLOSE_WINDOW).I32(0, 9), Msg(MSG_CLOSE_WINDOW).I32(0, 9)});
  EXPECT_EQ(recqgl::Count("CloseWindow(9)"), 1);
  EXPECT_EQ(Vuvu.openWindows, 0);
}

TEST_F(DispatchTest, SnapshotPair) {
  Deliver({Msg(MSG_SNAPSHOT_BEGIN)});
  std::vector<Back> backs = riri3z->Receive();
  ASSERT_EQ(backs.size(), 1u);
  EXPECT_EQ(backs[0].type, BACK_SNAPSHOT_READY);
  EXPECT_EQ(backs[0].record.I32(0), 0);
  Deliver({Msg(MSG_OPEN_WINDOW).I32(0, 1)});
  riri3z->Receive();
  Vuvu.displayMode = 1;
  SetAutoRotate(0, 1, 2);
  Deliver({Msg(MSG_SNAPSHOT_BEGIN).I32(0, 1).Text(4, 256, "/tmp/shot.gif")});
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
  for (int off : {0, 8, 16}) EXPECT_EQ(backs[0].record.F64(off), 0.0) << off;
}

TEST_F(DispatchTest, SigDigitsQueryAnswersWithoutRedraw) {
  EXPECT_EQ(DispatchRecord(Msg(MSG_SIG_DIGITS).I32(4, 6).record), kThenRedraw);
  recqgl::Clear();
  EXPECT_EQ(DispatchRecord(Msg(MSG_SIG_DIGITS).I32(0, 1).record), kThenNothing);
  EXPECT_EQ(recqgl::Count("GenEvent(9,0)"), 0);
  std::vector<Back> backs = riri3z->Receive();
  ASSERT_EQ(backs.size(), 1u);
  EXPECT_EQ(backs[0].type, BACK_SIG_DIGITS);
  EXPECT_EQ(backs[0].record.I32(4), 6);
}

TEST_F(DispatchTest, OutOfRangeIndexesAreRefused) {
  for (int32_t index : {-1, 21, 1000000}) {
    SCOPED_TRACE(index);
    twstubs::ClearMessages();
    EXPECT_EQ(DispatchRecord(Msg(MSG_SET_FLAG).I32(0, index).record), kThenNothing);
    EXPECT_EQ(MessageTexts().size(), 1u);
  }
  EXPECT_EQ(DispatchRecord(Msg(MSG_SET_FLAG).I32(0, 20).record), kThenRedraw);
  EXPECT_EQ(Vuvu.viewFlags[20], 1);
  twstubs::ClearMessages();
  EXPECT_EQ(DispatchRecord(Msg(MSG_PALETTE).I32(0, 1).I32(1914, 0).I32(1918, 191).record), kThenNothing);
  EXPECT_EQ(MessageTexts().size(), 1u);
  EXPECT_EQ(
      DispatchRecord(
          Msg(MSG_PALETTE).I32(0, 1).I32(1914, 15).I32(1918, 15).I16(4 + 150 + 4, 200).I32(1922, 3).record),
      kThenRedraw);
  EXPECT_EQ(Vuvu.scaleBlockPending, 0);
}

TEST_F(DispatchTest, AnnotationEchoCarriesTheId) {
  Deliver({Msg(MSG_ANNOTATION).I16(0, 2).I32(2, 5).Text(18, 256, "old"),
           Msg(MSG_ANNOTATION).I16(0, 2).I32(2, 8).Text(18, 256, "new")});
  std::vector<Back> backs = riri3z->Receive();
  ASSERT_EQ(backs.size(), 2u);
  EXPECT_EQ(backs[0].record.I32(4), 5);
  EXPECT_EQ(backs[1].record.I32(4), 42);
  EXPECT_EQ(backs[1].record.Text(20, 256), "new");
  EXPECT_EQ(scene.Count("AnnoAdd(new)"), 1);
}

TEST_F(DispatchTest, LibraryAndStandardErrorsDoNotStopTheOtherRecords) {
  scene.actOn = "SetCurrentDataClass(1)";
  scene.action = [] { throw twInfAry_BadEntry("twInfArray", 61); };
  Deliver({Msg(MSG_SELECT_CLASS).I32(0, 1), Msg(MSG_SELECT_CLASS).I32(0, 2)});
  scene.actOn = "SetCurrentDataClass(3)";
  scene.action = [] { throw std::runtime_error("broken"); };
  Deliver({Msg(MSG_SELECT_CLASS).I32(0, 3), Msg(MSG_SELECT_CLASS).I32(0, 4)});
  EXPECT_EQ(scene.Count("SetCurrentDataClass(2)"), 1);
  EXPECT_EQ(scene.Count("SetCurrentDataClass(4)"), 1);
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
    if (!riri3z->Send(Msg(MSG_ROTATE).F32(0, static_cast<float>(i)).Byte(4, 'y'))) break;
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
