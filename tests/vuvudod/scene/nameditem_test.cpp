/*
 * Checks that scene items take ids from one increasing counter shared by NamedItem, DataScalar and
 * NamedItemIdSource, with no reuse after deletion; that names given as const char* or twString,
 * null included, and external ids are kept; and that a DataVector can be deleted through a
 * NamedItem pointer.
 */
#include "vuvudod/scene/datavariable.h"
#include "vuvudod/scene/nameditem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// A null text becomes the empty string, so a null name compares equal to "".
std::string Str(const twString& s) {
  const char* text = s;
  return text ? text : "";
}
} // namespace

TEST(NamedItem, IdsComeFromOneCounterAcrossKindsAndAreNeverReused) {
  const int32_t first = UniqueId_c::PeekId();
  auto a = std::make_unique<NamedItem>("a");
  auto scalar = std::make_unique<DataScalar>(7, "T", "K", "temperature");
  EXPECT_EQ(a->GetId(), first);
  EXPECT_EQ(scalar->GetId(), first + 1);
  EXPECT_EQ(NamedItemIdSource(), first + 2); // a colour block's id
  a.reset();
  scalar.reset();
  // The two resets free ids first and first + 1, yet the next item gets first + 3.
  NamedItem next("next");
  EXPECT_EQ(next.GetId(), first + 3);
}

TEST(NamedItem, NamesAndExternalIds) {
  struct Case {
    const char* name;
    int32_t external; // -2: none given
    std::string wantName;
    int32_t wantExternal;
  };
  const Case cases[] = {
      {"coast.map", -2, "coast.map", -1},
      {nullptr, -2, "", -1},
      {"/data/run.dedor", 42, "/data/run.dedor", 42},
      {nullptr, 3, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantName + " " + std::to_string(c.external));
    // -2 picks the name-only constructor, whose external id is expected to be -1.
    std::unique_ptr<NamedItem> item = c.external == -2 ? std::make_unique<NamedItem>(c.name)
                                                       : std::make_unique<NamedItem>(c.external, c.name);
    EXPECT_EQ(Str(item->GetName()), c.wantName);
    EXPECT_EQ(item->GetExternalId(), c.wantExternal);
    std::unique_ptr<NamedItem> fromString = c.external == -2
                                                ? std::make_unique<NamedItem>(twString(c.name))
                                                : std::make_unique<NamedItem>(c.external, twString(c.name));
    EXPECT_EQ(Str(fromString->GetName()), c.wantName);
    // Both items are made in the same pass, so the twString one takes the next id.
    EXPECT_EQ(fromString->GetId(), item->GetId() + 1);
  }
}

TEST(NamedItem, VariablesAreDeletedThroughTheirBase) {
  std::unique_ptr<NamedItem> vector = std::make_unique<DataVector>(1, "wind", "u", "v", "w");
  const auto* v = dynamic_cast<const DataVector*>(vector.get());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Str(v->GetYComponent()), "v");
  EXPECT_EQ(Str(v->GetUnits()), "");
  vector.reset(); // the sanitizer build sees a leak or a mismatched delete here
}
