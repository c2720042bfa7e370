/*
 * Checks shared ownership by reference count, using a Probe that raises a counter in the test when
 * it is destroyed. Those counters are locals declared ahead of the holders, since a Probe writes
 * to them from its destructor. Inner scopes end holders at chosen points, so the expectations
 * after a closing brace see the result of that release.
 */
#include "SmartPoint.h"

#include <gtest/gtest.h>

#include <vector>

namespace TavoCamImgSDK {
namespace {

// Counts destructions; the held type is deleted through its virtual destructor.
struct Probe {
  explicit Probe(int* deaths) : deaths(deaths) {}
  virtual ~Probe() { ++*deaths; }
  int* deaths;
};

// Deleting through Probe* runs this destructor first, then Probe's, so one deletion raises both
// counters.
struct DerivedProbe : Probe {
  DerivedProbe(int* deaths, int* derived_deaths) : Probe(deaths), derived_deaths(derived_deaths) {}
  ~DerivedProbe() override { ++*derived_deaths; }
  int* derived_deaths;
};

TEST(SmartPointTest, DefaultHolderHoldsNothing) {
  SmartPoint<Probe> p;
  EXPECT_EQ(p.Get(), nullptr);
  // The count is of holders, not objects, so an empty holder already counts 1.
  EXPECT_EQ(p.RefCount(), 1);
}

TEST(SmartPointTest, CopiesShareOneCounterAndDeleteOnce) {
  int deaths = 0;
  {
    SmartPoint<Probe> a(new Probe(&deaths));
    EXPECT_EQ(a.RefCount(), 1);
    {
      SmartPoint<Probe> b(a);
      EXPECT_EQ(a.RefCount(), 2);
      EXPECT_EQ(b.RefCount(), 2);
      EXPECT_EQ(b.Get(), a.Get());
      EXPECT_EQ(&*b, a.Get());
      EXPECT_EQ(b->deaths, &deaths);
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a.RefCount(), 1);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(SmartPointTest, LastReleaseDeletesThroughVirtualDestructor) {
  int deaths = 0, derived = 0;
  { SmartPoint<Probe> p(new DerivedProbe(&deaths, &derived)); }
  EXPECT_EQ(derived, 1);
  EXPECT_EQ(deaths, 1);
}

TEST(SmartPointTest, SelfAssignmentKeepsObjectAlive) {
  int deaths = 0;
  {
    SmartPoint<Probe> a(new Probe(&deaths));
    SmartPoint<Probe>& alias = a;
    // Releasing before noticing the shared object would take the count from 1 to 0 and delete it.
    a = alias;
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(a->deaths, &deaths);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(SmartPointTest, AssignmentReleasesOldObjectAndSharesNew) {
  int first = 0, second = 0;
  SmartPoint<Probe> a(new Probe(&first));
  {
    SmartPoint<Probe> b(new Probe(&second));
    a = b;
    EXPECT_EQ(first, 1);  // a was its only holder
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(b.RefCount(), 2);
  }
  EXPECT_EQ(second, 0);
  EXPECT_EQ(a.RefCount(), 1);
  // The empty temporary takes the place of the last reference to the second object.
  a = SmartPoint<Probe>();
  EXPECT_EQ(second, 1);
  EXPECT_EQ(a.Get(), nullptr);
}

TEST(SmartPointTest, AssigningCopyOfSameObjectKeepsCount) {
  int deaths = 0;
  SmartPoint<Probe> a(new Probe(&deaths));
  SmartPoint<Probe> b(a);
  a = b;
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(deaths, 0);
}

TEST(SmartPointTest, HoldersInAContainerDeleteEachObjectOnce) {
  // How the collectors keep detectors: a list of holders that grows and clears.
  int deaths = 0;
  {
    std::vector<SmartPoint<Probe>> list;
    SmartPoint<Probe> kept(new Probe(&deaths));
    // Growth of the vector moves holders to new storage, and every copy made must be matched by a
    // release.
    for (int i = 0; i < 20; ++i) list.push_back(SmartPoint<Probe>(new Probe(&deaths)));
    list.push_back(kept);
    list.clear();
    EXPECT_EQ(deaths, 20);
    EXPECT_EQ(kept.RefCount(), 1);
  }
  EXPECT_EQ(deaths, 21);
}

}  // namespace
}  // namespace TavoCamImgSDK
