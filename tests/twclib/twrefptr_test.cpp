#include "twClib/twrefptr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "tests/twclib/testalloc/twtestalloc.h"

namespace {

// Counts its own destructions.
struct Tracked {
  explicit Tracked(int* deaths) : deaths(deaths) {}
  ~Tracked() { ++*deaths; }
  int* deaths;
};

struct Record12 {
  int32_t a, b, c;
};
static_assert(sizeof(Record12) == 12, "12-byte record");

struct Element {
  ~Element() { ++deaths; }
  static int deaths;
};
int Element::deaths = 0;

TEST(twRefPtr, CountSequence) {
  int deaths = 0;
  {
    twRefPtr<Tracked> p(new Tracked(&deaths));
    EXPECT_EQ(p.GetCount(), 1);
    {
      twRefPtr<Tracked> c1(p);
      twRefPtr<Tracked> c2(p);
      EXPECT_EQ(p.GetCount(), 3);
      EXPECT_EQ(static_cast<Tracked*>(c2), static_cast<Tracked*>(p));
    }
    EXPECT_EQ(p.GetCount(), 1);
    EXPECT_EQ(deaths, 0);
    twtestalloc::Start();
  }
  twtestalloc::Stop();
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(twtestalloc::Frees(), 2); // the object and its count cell
}

TEST(twRefPtr, EmptyPointers) {
  twtestalloc::Start();
  {
    twRefPtr<int> empty;
    twRefPtr<int> fromNull(nullptr);
    twRefPtr<int> copy(empty);
    EXPECT_EQ(static_cast<int*>(empty), nullptr);
    EXPECT_EQ(static_cast<int*>(copy), nullptr);
    EXPECT_EQ(copy.GetCount(), 0);
    copy = fromNull;
  }
  twtestalloc::Stop();
  EXPECT_EQ(twtestalloc::Allocations(), 0);
  EXPECT_EQ(twtestalloc::Frees(), 0);
}

TEST(twRefPtr, Assignments) {
  int deaths = 0;
  twRefPtr<Tracked> p(new Tracked(&deaths));
  twRefPtr<Tracked>& alias = p;
  p = alias; // to itself
  EXPECT_EQ(p.GetCount(), 1);
  EXPECT_EQ(deaths, 0);

  twRefPtr<Tracked> q(p);
  p = q; // already sharing
  EXPECT_EQ(p.GetCount(), 2);
  EXPECT_EQ(deaths, 0);

  Tracked* raw = p;
  q = nullptr;
  EXPECT_EQ(p.GetCount(), 1);
  p = raw; // the plain pointer it already holds as the last reference
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(p.GetCount(), 1);
  EXPECT_EQ(static_cast<Tracked*>(p), raw);

  int otherDeaths = 0;
  p = new Tracked(&otherDeaths); // the last reference to the first object
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(p.GetCount(), 1);
  q = p;
  EXPECT_EQ(p.GetCount(), 2);
  p = nullptr;
  q = nullptr;
  EXPECT_EQ(otherDeaths, 1);
}

TEST(twRefPtr, VirtualDestructorOfTheObject) {
  struct Base {
    virtual ~Base() = default;
  };
  struct Derived : Base {
    explicit Derived(int* d) : d(d) {}
    ~Derived() override { ++*d; }
    int* d;
  };
  int deaths = 0;
  { twRefPtr<Base> p(new Derived(&deaths)); }
  EXPECT_EQ(deaths, 1);
}

// Without a count cell the pointer is left empty and the object handed over
// is released (the caller cannot free it from inside an expression).
TEST(twRefPtr, CountCellFailure) {
  int oldDeaths = 0, deaths = 0;
  twRefPtr<Tracked> p(new Tracked(&oldDeaths));
  Tracked* t = new Tracked(&deaths);
  twtestalloc::Start();
  twtestalloc::FailNth(1);
  EXPECT_THROW(p = t, twRefPtr_Alloc);
  twtestalloc::Stop();
  EXPECT_EQ(oldDeaths, 1); // the old reference was released first
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(static_cast<Tracked*>(p), nullptr);
  EXPECT_EQ(p.GetCount(), 0);

  twtestalloc::Start();
  twtestalloc::FailNth(2); // the array is the first block, its cell the second
  EXPECT_THROW(twRefArray<Element> a(new Element[3]), twRefPtr_Alloc);
  const long live = twtestalloc::LiveBlocks();
  twtestalloc::Stop();
  EXPECT_EQ(live, 0);

  twtestalloc::Start();
  twtestalloc::FailNth(2);
  EXPECT_THROW(twRefPtr<Tracked> q(new Tracked(&deaths)), twRefPtr_Alloc);
  twtestalloc::Stop();
  EXPECT_EQ(deaths, 2);
}

TEST(twRefArray, ArrayDeleteAndIndexing) {
  twtestalloc::Start();
  {
    Record12* raw = new Record12[4]();
    twRefArray<Record12> a(raw);
    twRefArray<Record12> b(a);
    EXPECT_EQ(reinterpret_cast<char*>(&a[2]) - reinterpret_cast<char*>(raw), 24);
    a[2].c = 35;
    EXPECT_EQ(b[2].c, 35);
    EXPECT_EQ(b.GetCount(), 2);
  }
  twtestalloc::Stop();
  // The array (array form) and the count cell.
  EXPECT_EQ(twtestalloc::LiveBlocks(), 0);
  const auto blocks = twtestalloc::Blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_TRUE(blocks[0].array);
  EXPECT_EQ(blocks[1].file, "twRefPtr");

  Element::deaths = 0;
  {
    twRefPtrArray<Element> e(new Element[3]);
    twRefPtrArray<Element> f;
    f = e;
  }
  EXPECT_EQ(Element::deaths, 3);
}

// The checks stop the process; run in the optimised build too.
TEST(twRefPtrDeathTest, UseAfterDestroyAborts) {
  alignas(twRefPtr<int>) unsigned char storage[sizeof(twRefPtr<int>)];
  auto* p = new (storage) twRefPtr<int>(new int(1));
  p->~twRefPtr<int>();
  EXPECT_DEATH(p->GetCount(), "twRefPtr: Bad check value \\(7958043\\)");
}

TEST(twRefPtrDeathTest, BitwiseCopyAborts) {
  twRefPtr<int> original(new int(1));
  alignas(twRefPtr<int>) unsigned char storage[sizeof(twRefPtr<int>)];
  std::memcpy(static_cast<void*>(storage), static_cast<const void*>(&original), sizeof storage);
  auto* copy = reinterpret_cast<twRefPtr<int>*>(storage);
  EXPECT_DEATH(copy->GetCount(), "twRefPtr: Inconsistent This value \\(may have been bitwise copied\\)");
}

} // namespace
