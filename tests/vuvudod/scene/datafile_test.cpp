/*
 * Tests loading, failing and unloading data files. A map list reads its maps, then announces a
 * class and a scheme to riri3Z and logs one loading message. Failures while opening must leave the
 * global file, class and scheme lists as they were. Unloading by id drops the configured
 * coordinate system only with the last file, and a class takes down its objects before its
 * schemes. Each test starts with told failures forgotten, files unloaded and messages cleared, and
 * ends with files unloaded.
 */
#include "tests/vuvudod/scene/scenetest.h"

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "vuvudod/core/failurestold.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace scenetest;

namespace {

class DataFileTest : public ::testing::Test {
protected:
  // Unloading first lets each test compare list sizes against only what it makes.
  void SetUp() override {
    // Each test a gesture of its own: what an earlier one told is told again.
    ForgetFailuresTold();
    UnloadAllDataFiles();
    twstubs::ClearMessages();
  }
  void TearDown() override { UnloadAllDataFiles(); }
  // riri3z collects what is sent back to riri3Z; makers records maker calls and can be set to
  // throw from them.
  coretest::Riri3zEnd riri3z;
  RecordingMakers makers;
};

// Opening makes a class and a grid, then fails.
class FailingFile : public DataFile {
public:
  // Open runs inside the constructor, so its throw leaves after the DataFile base is built and the
  // base's destructor must take down the class and grid already made.
  FailingFile(int32_t id, const char* path) : DataFile(id, path) { FailingFile::Open(); }
  void Open() override {
    DataClass* c = MakeClass("doomed");
    // The grid is not kept here; the failed-open test checks that no list still holds it.
    new FakeGrid("doomed grid", this, c, 2, 2, 2);
    throw AppAlertError_c(__FILE__, __LINE__, 10, 57, "cannot read");
  }
};

} // namespace

TEST_F(DataFileTest, MapListFilesAreNamedAfterTheirFile) {
  struct Case {
    const char* path;
    std::string name;
  };
  // A forward-slash path is named by its last component, while a backslash path is not split and
  // keeps the whole string as its name.
  const Case cases[] = {{"/maps/coast.map", "coast.map"}, {"C:\\maps\\coast.map", "C:\\maps\\coast.map"}};
  // Each case gets its own id, since the files stay loaded until TearDown.
  int32_t fileId = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    makers.calls.clear();
    twstubs::ClearMessages();
    auto* file = new MapFile(fileId, c.path);
    const auto backs = riri3z.Receive();
    // Two backs exactly: the class, then a scheme naming that same class id.
    ASSERT_EQ(backs.size(), 2u);
    EXPECT_EQ(backs[0].type, BACK_CLASS_ADDED);
    EXPECT_EQ(backs[0].Text("name"), c.name);
    EXPECT_EQ(backs[0].I32("file id"), fileId);
    const int32_t classId = backs[0].I32("class id");
    EXPECT_EQ(backs[1].type, BACK_SCHEME_ADDED);
    EXPECT_EQ(backs[1].Text("name"), c.name);
    EXPECT_EQ(backs[1].I32("class id"), classId);
    EXPECT_EQ(backs[1].I32("link kind"), 3);
    // The maps are read before the class is made; the map object takes them.
    EXPECT_EQ(makers.calls, (std::vector<std::string>{"ReadMap(" + std::string(c.path) + ")",
                                                      "Map(read," + std::to_string(fileId) + "," + c.name +
                                                          "," + c.path + "," + std::to_string(classId) + "," +
                                                          std::to_string(backs[1].I32("scheme id")) + ")"}));
    ASSERT_EQ(twstubs::Messages().size(), 1u);
    EXPECT_EQ(twstubs::Messages()[0].text, std::string("vuvuDOD: Loading Data File ") + c.path + "\n");
    EXPECT_EQ(file->Classes().size(), 1u);
    ++fileId;
  }
}

// A map list whose maps cannot be built fails its load before a class or a
// scheme of it is made: riri3Z hears of neither.
TEST_F(DataFileTest, AMapThatCannotBeBuiltAnnouncesNothing) {
  makers.onReadMap = [] { throw AppAlertError_c(__FILE__, __LINE__, 10, 54, "Unable to build map"); };
  const size_t files = OpenFileList().size(), classes = DataClassList().size(),
               schemes = DataSchemeList().size();
  // The constructor throws after ReadMap and before Map, so no class or scheme is announced.
  EXPECT_THROW(new MapFile(6, "/maps/claims.map"), AppAlertError_c);
  EXPECT_EQ(OpenFileList().size(), files);
  EXPECT_EQ(DataClassList().size(), classes);
  EXPECT_EQ(DataSchemeList().size(), schemes);
  EXPECT_EQ(makers.calls, std::vector<std::string>{"ReadMap(/maps/claims.map)"});
  // Other backs may arrive; only the class and scheme announcements are ruled out.
  for (const auto& b : riri3z.Receive()) {
    EXPECT_NE(b.type, BACK_CLASS_ADDED);
    EXPECT_NE(b.type, BACK_SCHEME_ADDED);
  }
}

TEST_F(DataFileTest, AFailedOpenLeavesNothingBehind) {
  const size_t files = OpenFileList().size(), classes = DataClassList().size(),
               schemes = DataSchemeList().size();
  EXPECT_THROW(FailingFile(3, "/data/bad.dedor"), AppAlertError_c);
  EXPECT_EQ(OpenFileList().size(), files);
  EXPECT_EQ(DataClassList().size(), classes);
  EXPECT_EQ(DataSchemeList().size(), schemes);
}

TEST_F(DataFileTest, UnloadingByFileId) {
  // The configured system outlives the first unload and goes with the last, leaving no coordinate
  // systems.
  MakeConfiguredCartesianSystem(100, 0, 100, 0, 100, 0);
  new MapFile(1, "/a.map");
  new MapFile(2, "/b.map");
  const int32_t oldClass = DataClassList().front()->GetId();
  // An unknown id reports false and unloads nothing.
  EXPECT_FALSE(UnloadDataFile(99));
  EXPECT_EQ(OpenFileList().size(), 2u);
  EXPECT_TRUE(UnloadDataFile(1));
  EXPECT_TRUE(HasConfiguredSystem());
  EXPECT_THROW(FindDataClass(oldClass), AppMsgError_c); // never comes back
  EXPECT_TRUE(UnloadDataFile(2));
  EXPECT_FALSE(HasConfiguredSystem());
  EXPECT_EQ(CoordinateSystemCount(), 0);
}

TEST_F(DataFileTest, AClassDeletesItsObjectsBeforeItsSchemes) {
  // Holding the file in a unique_ptr makes reset run its destructor, which takes down its class.
  auto file = std::make_unique<FakeFile>(9);
  DataClass* cls = file->AddNewClass("c");
  auto* grid = new FakeGrid("g", file.get(), cls, 2, 2, 2, {10.0});
  auto* kept = new TestObject("kept", cls->GetId(), grid->GetId());
  auto* removed = new TestObject("removed", cls->GetId(), grid->GetId());
  // The turned-on operator holds its scheme, so its teardown fails if the class deletes schemes
  // before objects.
  auto* op = new TestOperator("Plot", kept, 2, nullptr);
  op->TurnOn(); // the scheme must still exist when the operator goes
  DeleteObject(removed->GetId());
  EXPECT_EQ(cls->objects.size(), 1u);
  const size_t objects = ObjectList().size();
  file.reset();
  // The removed object is already gone, so only the kept one leaves the list.
  EXPECT_EQ(ObjectList().size(), objects - 1);
  EXPECT_EQ(twstubs::Messages().size(), 1u); // only "Loading Data File"
}
