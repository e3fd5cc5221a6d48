/*
 * Checks the reference count and the smart pointer that manages it, using an object that
 * implements two interfaces. Its destructor raises a global counter, which lets the tests see
 * exactly when the object dies. Each test sets that counter to zero first because they all share
 * it.
 */
#include <gtest/gtest.h>

#include "KOB/crRefCount.h"

using namespace KOB;

namespace {

int g_Deleted = 0;

// Virtual inheritance gives an object with both interfaces a single IRefCounted part, so a count
// taken through one is seen through the other.
class IShape : public virtual IRefCounted {
 public:
  virtual int Sides() = 0;
};
class IColour : public virtual IRefCounted {
 public:
  virtual int Hue() = 0;
};
class Square : public IShape, public IColour, public CRefCounted {
 public:
  ~Square() override { ++g_Deleted; }
  int Sides() override { return 4; }
  int Hue() override { return 7; }
};

}  // namespace

TEST(RefCount, LifeCycleDeletesExactlyOnceOnLastRelease) {
  g_Deleted = 0;
  auto* raw = new Square;
  // A new object starts at 0 and belongs to nobody until the first holder or AddRef raises the
  // count.
  EXPECT_EQ(raw->GetRefCount(), 0);
  {
    RCPtr<IShape> a(raw);
    EXPECT_EQ(raw->GetRefCount(), 1);
    {
      RCPtr<IShape> b(a);
      EXPECT_EQ(raw->GetRefCount(), 2);
    }
    EXPECT_EQ(raw->GetRefCount(), 1);
    EXPECT_EQ(g_Deleted, 0);
  }
  EXPECT_EQ(g_Deleted, 1);
}

TEST(RefCount, ReleaseReturnsZeroOnTheDeletingCall) {
  g_Deleted = 0;
  auto* raw = new Square;
  raw->AddRef();
  raw->AddRef();
  // Release returns the count that remains, and 0 means the object is already gone and must not be
  // touched.
  EXPECT_EQ(raw->Release(), 1);
  EXPECT_EQ(raw->Release(), 0);
  EXPECT_EQ(g_Deleted, 1);
}

TEST(RefCount, OneCounterReachedThroughEveryInterface) {
  g_Deleted = 0;
  RCPtr<Square> sq(new Square);
  RCPtr<IShape> shape(sq);
  // Casts sideways from one interface to the other and yields a further holder, which brings the
  // count to 3.
  RCPtr<IColour> colour = RCCast<IColour>(shape);
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->Hue(), 7);
  EXPECT_EQ(shape->GetRefCount(), 3);
  EXPECT_EQ(colour->GetRefCount(), 3);
  sq.Reset();
  shape.Reset();
  EXPECT_EQ(g_Deleted, 0);
  colour.Reset();
  EXPECT_EQ(g_Deleted, 1);
}

TEST(RefCount, SelfAssignmentKeepsTheObjectAndItsCount) {
  g_Deleted = 0;
  RCPtr<IShape> a(new Square);
  RCPtr<IShape> b(a);
  RCPtr<IShape>& alias = a;
  a = alias;
  a = a.Get();
  a = b;
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_EQ(g_Deleted, 0);
  // A raw pointer to the only holder's own object must survive being assigned back.
  b.Reset();
  // The count must go up to 2 before the old reference is dropped. Releasing first would reach 0
  // and destroy the object being assigned.
  a = a.Get();
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(g_Deleted, 0);
}

TEST(RefCount, AssignmentReleasesTheOldTarget) {
  g_Deleted = 0;
  RCPtr<IShape> a(new Square);
  // The first square loses its only holder here, so it is destroyed by the assignment itself.
  a = new Square;
  EXPECT_EQ(g_Deleted, 1);
  a = nullptr;
  EXPECT_EQ(g_Deleted, 2);
  EXPECT_FALSE(a);
}
