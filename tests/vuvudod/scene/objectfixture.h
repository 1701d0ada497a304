// A data object with two recording operators (type codes 2 and 10) over two
// grids of one class, each grid with one frame, and riri3Z's end of the link:
// the fixture of the operators' and the scene records' tests.
#ifndef TESTS_VUVUDOD_SCENE_OBJECTFIXTURE_H
#define TESTS_VUVUDOD_SCENE_OBJECTFIXTURE_H

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/failurestold.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace scenetest {

class ObjectFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test a gesture of its own: what an earlier one told (in this
    // process, in any order) is told again.
    ForgetFailuresTold();
    file = std::make_unique<FakeFile>(6);
    cls = file->AddNewClass("class");
    grid1 = new FakeGrid("g1", file.get(), cls, 2, 2, 2, {100.0});
    grid2 = new FakeGrid("g2", file.get(), cls, 2, 2, 2, {200.0});
    object = std::make_unique<TestObject>("obj", cls->GetId(), grid1->GetId(), 4);
    first = new TestOperator("Plot First", object.get(), 2, &log);
    second = new TestOperator("Plot Second", object.get(), 10, &log);
    riri3z.Receive();
    twstubs::ClearMessages();
  }
  void TearDown() override {
    object.reset();
    file.reset();
  }
  coretest::Riri3zEnd riri3z;
  std::unique_ptr<FakeFile> file;
  DataClass* cls = nullptr;
  FakeGrid* grid1 = nullptr;
  FakeGrid* grid2 = nullptr;
  std::unique_ptr<TestObject> object;
  TestOperator* first = nullptr;  // owned by the object
  TestOperator* second = nullptr; // owned by the object
  std::vector<std::string> log;
};

} // namespace scenetest

#endif
