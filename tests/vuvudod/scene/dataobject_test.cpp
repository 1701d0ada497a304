#include "tests/vuvudod/scene/scenetest.h"

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "twClib/hashtable.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/memmanager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

using namespace scenetest;

namespace {

class ObjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test a gesture of its own: what an earlier one told is told again.
    ForgetFailuresTold();
    file = std::make_unique<FakeFile>(5);
    cls = file->AddNewClass("class");
    riri3z.Receive();
    twstubs::ClearMessages();
  }
  void TearDown() override { SetObjectsFlag(1); }
  coretest::Riri3zEnd riri3z;
  std::unique_ptr<FakeFile> file;
  DataClass* cls = nullptr;
};

std::vector<uint8_t> Record(const char* name, int32_t type, int32_t classId, int32_t schemeId) {
  std::vector<uint8_t> r(kCreateObjectRecordSize, 0);
  std::memcpy(r.data(), name, strnlen(name, 256));
  for (int b = 0; b < 4; ++b) {
    r[256 + b] = static_cast<uint8_t>(static_cast<uint32_t>(type) >> (8 * b));
    r[260 + b] = static_cast<uint8_t>(static_cast<uint32_t>(classId) >> (8 * b));
    r[264 + b] = static_cast<uint8_t>(static_cast<uint32_t>(schemeId) >> (8 * b));
  }
  return r;
}

} // namespace

TEST_F(ObjectTest, NamesAreMadeUniqueAndFreedAgain) {
  auto a = std::make_unique<TestObject>("A", cls->GetId(), 1);
  auto a2 = std::make_unique<TestObject>("A", cls->GetId(), 1);
  auto a3 = std::make_unique<TestObject>("A", cls->GetId(), 1);
  EXPECT_EQ(Str(a2->GetName()), "A 2");
  EXPECT_EQ(Str(a3->GetName()), "A 3");
  EXPECT_EQ(ONR_IsObjectNameFree("A 2"), 0);
  a2.reset();
  EXPECT_EQ(ONR_IsObjectNameFree("A 2"), 1);
  TestObject again("A", cls->GetId(), 1);
  EXPECT_EQ(Str(again.GetName()), "A 2");
  EXPECT_EQ(ONR_IsObjectNameFree("never used"), 1);
}

TEST_F(ObjectTest, LongNamesStillFindAFreeName) {
  const std::string longName(300, 'x');
  TestObject first(longName.c_str(), cls->GetId(), 1);
  TestObject second(longName.c_str(), cls->GetId(), 1);
  EXPECT_EQ(Str(first.GetName()), std::string(255, 'x'));
  EXPECT_EQ(Str(second.GetName()), std::string(253, 'x') + " 2");
}

// With the memory limit used up (an active data-space table and a limit of
// one byte), taking objects down allocates nothing the limit could refuse:
// one removed, one with its class, each with an operator holding its
// scheme's frames. Their names are free again.
TEST_F(ObjectTest, ObjectsGoWhileTheMemoryLimitIsUsedUp) {
  FakeGrid* grid = new FakeGrid("g", file.get(), cls, 2, 2, 2, {100.0});
  std::vector<std::string> log;
  auto* removed = new TestObject("limited", cls->GetId(), grid->GetId());
  (new TestOperator("Plot One", removed, 2, &log))->TurnOn();
  auto* withClass = new TestObject("limited", cls->GetId(), grid->GetId());
  (new TestOperator("Plot Two", withClass, 2, &log))->TurnOn();
  ASSERT_EQ(Str(withClass->GetName()), "limited 2");
  DataSpaceCommitAll();
  MemSetLimit(1);
  DeleteObject(removed->GetId());
  file.reset();
  MemResetLimits();
  DataSpaceResetAll();
  EXPECT_EQ(ONR_IsObjectNameFree("limited"), 1);
  EXPECT_EQ(ONR_IsObjectNameFree("limited 2"), 1);
  EXPECT_TRUE(twstubs::Messages().empty());
}

// An object whose construction is refused memory at any of its steps leaves
// no name registered: the name it asked for is free again. Over the limit,
// only the checked allocations are refused (every seventeenth small one), so
// the refusal is moved along the construction one allocation at a time.
TEST_F(ObjectTest, ARefusedConstructionLeavesNoNameTaken) {
  DataSpaceCommitAll();
  // Over the limit by a large block, so that small allocations go unchecked
  // by their bytes.
  void* large = MemAllocate(4 << 20, "test", 1);
  MemSetLimit(MemBytesInUse() / 2);
  ASSERT_GT(MemCheckStep(), 4096);
  int refused = 0;
  for (int before = 0; before < 40; ++before) {
    MemCheckLimits(0, 1); // a check now: the next sixteen go unchecked
    for (int n = 0; n < before % 17; ++n) ::operator delete(::operator new(8, std::nothrow));
    try {
      TestObject object("refusable", cls->GetId(), 1);
    } catch (const twError&) {
      ++refused;
    }
    ASSERT_EQ(ONR_IsObjectNameFree("refusable"), 1) << "refused after " << before << " allocations";
  }
  MemResetLimits();
  MemFree(large);
  DataSpaceResetAll();
  EXPECT_GT(refused, 0);
}

namespace {
int tableAllocations = 0;
bool refuseTable = false;
void* TableAllocate(std::size_t size) {
  ++tableAllocations;
  return refuseTable ? nullptr : std::malloc(size);
}
// The table's allocator while it lives; the runtime's again after.
struct TableAllocator {
  TableAllocator() {
    tableAllocations = 0;
    refuseTable = false;
    HashSetAllocator(&TableAllocate, nullptr);
  }
  ~TableAllocator() { HashSetAllocator(nullptr, nullptr); }
};
} // namespace

// The registry is the class library's hash table: a registration takes one
// entry from the table's allocator, and when that refuses the name stays
// free and the registration says so in the message window. A null name is
// the empty one.
TEST_F(ObjectTest, TheRegistryIsTheClassLibrarysHashTable) {
  TestObject first("hashed", cls->GetId(), 1); // the registry exists from here
  TableAllocator allocator;
  {
    TestObject second("hashed", cls->GetId(), 1);
    EXPECT_EQ(Str(second.GetName()), "hashed 2");
    EXPECT_EQ(tableAllocations, 1);
  }
  EXPECT_EQ(ONR_IsObjectNameFree("hashed 2"), 1);
  EXPECT_EQ(ONR_RegisterObjectName(nullptr), 1);
  EXPECT_EQ(ONR_IsObjectNameFree(""), 0);
  EXPECT_EQ(ONR_RegisterObjectName(""), 0);
  ONR_UnregisterObjectName(nullptr);
  EXPECT_EQ(ONR_IsObjectNameFree(""), 1);
  twstubs::ClearMessages();
  refuseTable = true;
  EXPECT_EQ(ONR_RegisterObjectName("refused"), 1);
  EXPECT_EQ(ONR_IsObjectNameFree("refused"), 1);
  const std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text,
            "vuvuDOD: ONR_RegisterObjectName: Unable to allocate space for Key\n Errors may occur");
}

TEST(ObjectNameRegistry, NamesCompareInTheirFirst256Characters) {
  const std::string a = std::string(256, 'a');
  struct Case {
    std::string x, y;
    int equal;
  };
  const Case cases[] = {{"A", "A", 1},         {"A", "a", 0},       {"", "", 1},
                        {a + "x", a + "y", 1}, {a.substr(1), a, 0}, {"A 2", "A", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ONR_CompareNames(c.x.c_str(), c.y.c_str()), c.equal) << c.x << " / " << c.y;
  EXPECT_EQ(ONR_CompareNames(nullptr, ""), 1);
}

TEST(ObjectNameRegistry, HashOfTheNameUsesBuckets1To127) {
  struct Case {
    const char* name;
    int bucket;
  };
  const Case cases[] = {{"", 1}, {nullptr, 1}, {"A", 66}, {"AB", 39}, {"\xff", 1 + (255 % 127)}};
  for (const Case& c : cases) EXPECT_EQ(ONR_HashName(c.name), c.bucket) << (c.name ? c.name : "null");
}

TEST_F(ObjectTest, SchemeIdsGoTenARecord) {
  struct Case {
    int ids;
    std::vector<int32_t> flags;
  };
  const Case cases[] = {{0, {}}, {10, {3}}, {11, {1, 2}}, {20, {1, 2}}, {21, {1, 0, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids);
    TestObject object("ids", cls->GetId(), 100);
    // The list starts with the scheme given at construction.
    std::vector<int32_t> ids;
    for (int n = 0; n < c.ids; ++n) ids.push_back(100 + n);
    const_cast<std::vector<int32_t>&>(object.SchemeIds()).assign(ids.begin(), ids.end());
    object.SendSchemeIds();
    const auto backs = riri3z.Receive();
    ASSERT_EQ(backs.size(), c.flags.size());
    for (size_t r = 0; r < backs.size(); ++r) {
      EXPECT_EQ(backs[r].type, BACK_SCHEME_IDS);
      EXPECT_EQ(backs[r].I32("flags"), c.flags[r]);
      EXPECT_EQ(backs[r].I32("object id"), object.GetId());
    }
    if (c.ids == 11) {
      MessageRecord rec = backs[1].record;
      int32_t v[10];
      std::memcpy(v, rec.Data() + 4 + 12, sizeof v);
      EXPECT_EQ(v[0], 110);
      for (int k = 1; k < 10; ++k) EXPECT_EQ(v[k], -1);
    }
  }
}

TEST_F(ObjectTest, CreateObjectByType) {
  RecordingMakers makers;
  for (int type : {1, 2, 3}) {
    const auto r = Record("nothing", type, cls->GetId(), 1);
    CreateObject(r.data());
  }
  EXPECT_TRUE(makers.calls.empty());
  const auto slice = Record("slice", 4, cls->GetId(), 1);
  CreateObject(slice.data());
  const auto iso = Record("iso", 0, cls->GetId(), 1);
  CreateObject(iso.data());
  EXPECT_EQ(makers.calls, (std::vector<std::string>{"SliceCommand", "Isosurface"}));
  EXPECT_EQ(makers.records[1], iso);
  // A failing creation: code 68 with the requested name, or what a record
  // without one was making, and the cause below it, in one alert (a pop-up
  // and the message window); nothing escapes.
  makers.onIsosurface = [] { throw AppMsgError_c("iso", 1, 10, 28, "the cause"); };
  makers.onSliceCommand = [] { throw twString_Alloc("twstring", 21); };
  const std::string name(256, 'n'); // no NUL in the record
  const struct {
    std::string name;
    int type;
    std::string box;
  } failures[] = {
      {name, 0, "vuvuDOD: Object " + name + " not created\n  the cause"},
      {"", 0, "vuvuDOD: Object isosurface not created\n  the cause"},
      {"", 4, "vuvuDOD: Object slicer plane not created\n  Unable to allocate space for twString"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.box);
    const auto failing = Record(f.name.c_str(), f.type, cls->GetId(), 1);
    twstubs::ClearMessages();
    ForgetFailuresTold(); // each a gesture of its own
    EXPECT_NO_THROW(CreateObject(failing.data()));
    const auto messages = twstubs::Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].popup);
    EXPECT_EQ(messages[0].text, f.box);
    EXPECT_FALSE(messages[1].popup);
  }
}

TEST_F(ObjectTest, SelectionKeepsOneTypeAndAllowsDuplicates) {
  SelectionClear();
  SelectionAdd(4, 10);
  SelectionAdd(4, 10);
  EXPECT_EQ(SelectionIds(), (std::vector<int32_t>{10, 10}));
  SelectionAdd(3, 11);
  EXPECT_EQ(SelectionIds(), (std::vector<int32_t>{11}));
  EXPECT_EQ(SelectionType(), 3);
  SelectionClear();
  EXPECT_TRUE(SelectionIds().empty());
  EXPECT_EQ(SelectionType(), 3);
}

// An object that goes leaves the selection, every time it was added; the
// others stay in their order and the selection keeps its type.
TEST_F(ObjectTest, AnObjectThatGoesLeavesTheSelection) {
  auto a = std::make_unique<TestObject>("a", cls->GetId(), 7, 3);
  auto b = std::make_unique<TestObject>("b", cls->GetId(), 7, 3);
  SelectionClear();
  SelectionAdd(3, a->GetId());
  SelectionAdd(3, b->GetId());
  SelectionAdd(3, a->GetId());
  DeleteObject(a->GetId());
  a.release(); // deleted by DeleteObject
  EXPECT_EQ(SelectionIds(), (std::vector<int32_t>{b->GetId()}));
  b.reset();
  EXPECT_TRUE(SelectionIds().empty());
  EXPECT_EQ(SelectionType(), 3);
}

TEST_F(ObjectTest, FlagsRemovalLookupsAndColourBars) {
  auto object = std::make_unique<TestObject>("obj", cls->GetId(), 7);
  SetObjectsFlag(0);
  EXPECT_EQ(object->GetObjectsFlag(), 0);
  TestObject later("later", cls->GetId(), 7);
  EXPECT_EQ(later.GetObjectsFlag(), 0);
  const size_t count = ObjectList().size();
  DeleteObject(-12345);
  EXPECT_EQ(ObjectList().size(), count);
  EXPECT_TRUE(twstubs::Messages().empty());
  try {
    object->MakeColorBar(0, 0, 10, 10);
    FAIL();
  } catch (const AppAlertError_c& e) {
    EXPECT_EQ(e.GetCode(), 67);
    EXPECT_EQ(Str(e.GetMessage()), "Cannot make a color bar for obj");
  }
  const int32_t id = object->GetId();
  DeleteObject(id);
  object.release(); // deleted by DeleteObject
  try {
    FindObject(id);
    FAIL();
  } catch (const AppMsgError_c& e) {
    EXPECT_EQ(e.GetCode(), 65);
    EXPECT_EQ(Str(e.GetMessage()), "Unable to find Object with Id of " + std::to_string(id));
  }
  EXPECT_EQ(cls->objects.size(), 1u);
  EXPECT_THROW(FindDataObject(-1), AppMsgError_c);
  EXPECT_THROW(later.IndexOfScheme(8), AppMsgError_c);
  EXPECT_EQ(later.IndexOfScheme(7), 0);
  float max, min;
  later.GetScalarRange("T", &max, &min);
  EXPECT_LT(max, min);
}

TEST_F(ObjectTest, SchemeSelectionOfAnObject) {
  TestObject object("sel", cls->GetId(), 7);
  SetCurrentSchemeId(-1);
  SelectObjectScheme(object.GetId());
  EXPECT_EQ(object.UsesAllSchemes(), 1);
  EXPECT_EQ(object.GetSchemeId(), 7);
  SetCurrentSchemeId(9);
  SelectObjectScheme(object.GetId());
  EXPECT_EQ(object.UsesAllSchemes(), 0);
  EXPECT_EQ(object.GetSchemeId(), 9);
  SetCurrentDataClass(cls->GetId()); // a new class resets the scheme
  EXPECT_EQ(GetCurrentSchemeId(), -1);
}

TEST_F(ObjectTest, AnUnknownClassMakesNoObject) {
  const size_t count = ObjectList().size();
  try {
    TestObject orphan("orphan", -1, 1);
    FAIL();
  } catch (const AppMsgError_c& e) {
    EXPECT_EQ(e.GetCode(), 22);
    EXPECT_EQ(Str(e.GetMessage()), "Unable to find Dataclass with Id of -1");
  }
  EXPECT_EQ(ObjectList().size(), count);
  EXPECT_EQ(ONR_IsObjectNameFree("orphan"), 1);
}

// A class or an object whose construction is refused memory at any of its
// allocations in turn (its announcement, its entries in the lists, its
// scheme list) is in no list afterwards, and every entry left is found again
// by its id; the file then takes down what was made, each thing once.
TEST_F(ObjectTest, ARefusedConstructionIsInNoList) {
  FakeGrid* grid = new FakeGrid("g", file.get(), cls, 2, 2, 2, {100.0});
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {{"class", [this] { file->AddNewClass("refused"); }},
                        {"object", [this, grid] { new TestObject("refused", cls->GetId(), grid->GetId()); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int64_t n = 1; n < 1000; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
      const std::vector<DataClass*> classes = DataClassList(), owned = file->Classes();
      const std::vector<Object*> objects = ObjectList();
      const std::vector<DataObject*> dataObjects = DataObjectList(), ofClass = cls->objects;
      bool thrown = false;
      MemRefuseNthForTest(n);
      try {
        c.make();
      } catch (const std::exception&) {
        thrown = true;
      } catch (const twError&) {
        thrown = true;
      }
      const bool refused = MemRefusedForTest() > 0;
      MemWatchForTest(false);
      riri3z.Receive();
      if (thrown) {
        EXPECT_EQ(DataClassList(), classes);
        EXPECT_EQ(file->Classes(), owned);
        EXPECT_EQ(ObjectList(), objects);
        EXPECT_EQ(DataObjectList(), dataObjects);
        EXPECT_EQ(cls->objects, ofClass);
      }
      for (DataClass* listed : DataClassList()) EXPECT_EQ(&FindDataClass(listed->GetId()), listed);
      for (DataObject* listed : DataObjectList()) EXPECT_EQ(&FindDataObject(listed->GetId()), listed);
      if (!refused || HasFailure()) break;
    }
  }
  file.reset();
  EXPECT_TRUE(DataObjectList().empty());
  EXPECT_TRUE(DataClassList().empty());
}

// A class takes a scheme into its list of all schemes and the list of its
// kind, both or, refused the room, neither: the kind lists never hold a
// scheme the class would not delete.
TEST_F(ObjectTest, AClassTakesASchemeIntoBothListsOrNeither) {
  auto grid = std::make_unique<FakeGrid>("g", file.get(), nullptr, 2, 2, 2);
  for (int64_t n = 1; n < 100; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
    cls->grids.clear();
    cls->schemes.clear();
    cls->grids.shrink_to_fit();
    cls->schemes.shrink_to_fit();
    bool thrown = false;
    MemRefuseNthForTest(n);
    try {
      cls->AddScheme(cls->grids, grid.get());
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    const bool refused = MemRefusedForTest() > 0;
    MemWatchForTest(false);
    EXPECT_EQ(cls->grids.size(), thrown ? 0u : 1u);
    EXPECT_EQ(cls->schemes.size(), thrown ? 0u : 1u);
    if (!refused) break;
  }
  cls->grids.clear();
  cls->schemes.clear();
}
