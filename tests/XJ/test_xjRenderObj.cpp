// Render objects: world bounds, per-object shader parameters and their binding; the collector's
// registration, slices, time limit, reload notice and clearing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KOB/fs.h"
#include "TAZ/geObject.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjRenderObjGC.h"
#include "XJ/xjShader.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// Destructor tally for Obj. The collector tests read it to see what was deleted, because the raw
// pointers may be dead by then. GCTest::SetUp and the table loops set it back to 0.
int g_Deleted = 0;

// Smallest concrete render object. Besides the counting destructor, SetShader passes the shader to
// the base class's binding, Reload counts its calls, and the sphere is built from radius and
// centre so that a test can choose it.
class Obj : public IRenderObj {
 public:
  explicit Obj(float r = 1, Vec3 c = {}) : radius(r), centre(c) {}
  ~Obj() override { ++g_Deleted; }
  void SetMesh(IMesh*) override {}
  void SetAnimation(IRenderAnim*) override {}
  void SetShader(Shader* s) override { BindInstanceParams(s); }
  void SetMaterial(Material*) override {}
  void SetInstShParamsCallback(IInstShParamsCallback*) override {}
  void AddToQueue(IRenderQueue&) override {}
  void SetTime(std::int32_t) override {}
  bool GetStateFlag() const override { return false; }
  Sphere GetBoundingSphere() const override { return {centre.x, centre.y, centre.z, radius}; }
  Box GetBoundingBox() const override { return {}; }
  float GetFinalOpacity() const override { return GetOpacity(); }
  int GetClassId() const override { return kClassStaticMeshRenderObj; }
  void Reload() override { ++reloads; }
  float radius;
  Vec3 centre;
  int reloads = 0;
  float f = 0;
  Vec4 v;
};

// A new object is in no list, hence the -1 indices. The world sphere scales the centre before
// moving it: x = 1 * 2 + 10 = 12, and the radius becomes 1.5 * 2 = 3.
TEST(RenderObj, WorldBoundsFollowTheFrame) {
  Obj o(1.5f, {1, 0, 0});
  EXPECT_EQ(o.GetGcIndex(), -1);
  EXPECT_EQ(o.GetGridIndex(), -1);
  EXPECT_EQ(o.FindBone("Bip01"), -1);
  EXPECT_EQ(o.GetMaterial(), nullptr);
  o.GetFrame().SetPosition({10, 20, 30});
  o.GetFrame().SetScale(2);
  o.Update();
  const Sphere s = o.GetWorldSphere();
  EXPECT_FLOAT_EQ(s.radius, 3.0f);
  EXPECT_FLOAT_EQ(s.x, 12.0f);
  EXPECT_FLOAT_EQ(s.y, 20.0f);
  EXPECT_FLOAT_EQ(s.z, 30.0f);
}

class BindTest : public ::testing::Test {
 protected:
  // The in-memory root has to be set before a ShaderCache loads anything, since the test sources
  // exist nowhere else. Both the root and the shader context are global, so TearDown resets them
  // for the next test.
  void SetUp() override {
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
    ShaderContext c;
    c.device = &device;
    c.shadowKind = 1;
    SetShaderContext(c);
  }
  void TearDown() override {
    SetShaderContext(ShaderContext());
    KOB::FS::ClearRoot();
  }
  Gfx::NullDevice device{16, 16};
  KOB::RCPtr<KOBTest::MemFS> fs;
};

TEST_F(BindTest, ParametersResolveByNameAndKindInBothArrays) {
  // P.fx and its shadow-map shader Q.fx share Opacity but differ in their vector, so each
  // registered name lands in a different mix of the two arrays.
  fs->Put("shaders/P.fx",
          "//! ShadowmapShader \"Q.fx\"\n"
          "uniform float Opacity;\nuniform vec4 ColorModifier;\nvoid main() {}\n");
  fs->Put("shaders/Q.fx", "uniform float Opacity;\nuniform vec4 ShadowCoef;\nvoid main() {}\n");
  fs->Put("shaders/N.fx", "uniform vec4 ColorModifier;\nvoid main() {}\n");
  ShaderCache cache;
  KOB::RCPtr<Shader> p = cache.GetShader("P.fx");
  KOB::RCPtr<Shader> n = cache.GetShader("N.fx");
  ASSERT_TRUE(p && n && p->shadowmapShader);

  Obj o;
  using K = InstanceShaderParam;
  o.AddInstanceParam(KOB::Atom("ColorModifier"), K::kVector, &o.v);
  o.AddInstanceParam(KOB::Atom("Opacity"), K::kFloat, &o.f);
  o.AddInstanceParam(KOB::Atom("ShadowCoef"), K::kVector, &o.v);
  // Name and kind must both match. Opacity is a float in both shaders, so this vector entry keeps
  // its place as entry 3 but never gets an index.
  o.AddInstanceParam(KOB::Atom("Opacity"), K::kVector, &o.f);  // wrong kind
  // The list holds four entries. The extra call changes nothing, and the count below stays 4.
  o.AddInstanceParam(KOB::Atom("TexOffset"), K::kFloat, &o.f);  // a fifth: ignored
  ASSERT_EQ(o.GetInstanceParamCount(), 4);
  // Registration alone looks nothing up: before a shader is set, all four entries are unresolved
  // in both arrays.
  for (bool shadow : {false, true})
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o.GetInstanceParams(shadow)[i].Index(), K::kUnresolved);

  // One call fills both arrays, the false one from P.fx and the true one from its shadow-map
  // shader Q.fx.
  o.SetShader(p.Get());
  // Entries are numbered in registration order. Entry 0 (ColorModifier) resolves in P.fx alone, 2
  // (ShadowCoef) in Q.fx alone, 1 (Opacity) in both, and 3 in neither.
  struct Case {
    int entry;
    bool shadow;
    bool resolved;
    std::uint32_t kind;
  } cases[] = {
      {0, false, true, K::kVector}, {1, false, true, K::kFloat},  {2, false, false, K::kVector},
      {3, false, false, K::kVector}, {0, true, false, K::kVector}, {1, true, true, K::kFloat},
      {2, true, true, K::kVector},  {3, true, false, K::kVector},
  };
  for (const Case& c : cases) {
    const InstanceShaderParam& e = o.GetInstanceParams(c.shadow)[c.entry];
    EXPECT_EQ(e.Index() != K::kUnresolved, c.resolved) << c.entry << " " << c.shadow;
    // The kind has to read back unchanged whether or not an index was found.
    EXPECT_EQ(e.Kind(), c.kind) << c.entry << " " << c.shadow;
  }
  // The entry holds the address of the object's own field, not a copy of its value, so that field
  // must live as long as the entry is used.
  EXPECT_EQ(o.GetInstanceParams(false)[1].value, &o.f);

  // A shader without shadow-map variant leaves the second array as it was.
  Obj plain;
  plain.AddInstanceParam(KOB::Atom("ColorModifier"), K::kVector, &plain.v);
  plain.SetShader(n.Get());
  EXPECT_NE(plain.GetInstanceParams(false)[0].Index(), K::kUnresolved);
  EXPECT_EQ(plain.GetInstanceParams(true)[0].Index(), K::kUnresolved);
}

// Collector fixtures: stand-alone objects and game objects with their render objects.
class GCTest : public ::testing::Test {
 protected:
  void SetUp() override { g_Deleted = 0; }
  // Starts with reload number 0, so a Tick whose second argument is 0 reports no reload.
  RenderObjGC gc{0};
};

// The expected numbers follow count / 64, with the whole list examined when that quotient is 0: 63
// objects go in one tick, 64 lose one, and 640 lose ten.
TEST_F(GCTest, SliceSizes) {
  struct Case {
    int count, perTick;
  } cases[] = {{1, 1}, {63, 63}, {64, 1}, {127, 1}, {128, 2}, {640, 10}};
  for (const Case& c : cases) {
    g_Deleted = 0;
    for (int i = 0; i < c.count; ++i) {
      Obj* o = new Obj;
      // Nonzero, because a stand-alone object with last use 0 counts as never used and is kept. At
      // time 10000 each of these is 9999 old, well past the limit.
      o->SetLastUse(1);
      gc.AddRenderObj(o);
    }
    gc.Tick(10000, 0);
    EXPECT_EQ(g_Deleted, c.perTick) << c.count;
    EXPECT_EQ(gc.GetRenderObjCount(), std::size_t(c.count - c.perTick)) << c.count;
    // Clear deletes whatever the tick left, which brings the tally up to the full count.
    gc.Clear();
    EXPECT_EQ(g_Deleted, c.count) << c.count;
  }
}

// An age of exactly 4000 is kept and 4001 is dropped. A last use of 0 protects a stand-alone
// object at any age, while one on a game object is aged from 0 like any other value.
TEST_F(GCTest, TimeLimitAndNeverUsed) {
  std::vector<std::unique_ptr<TAZ::GameObject>> objects;
  struct Case {
    std::int32_t lastUse, now;
    bool gameObject, dropped;
  } cases[] = {
      {10000, 14000, true, false}, {10000, 14001, true, true},  {10000, 14001, false, true},
      {10000, 14000, false, false}, {0, 1000000, false, false}, {0, 4001, true, true},
  };
  for (const Case& c : cases) {
    g_Deleted = 0;
    Obj* r = new Obj;
    r->SetLastUse(c.lastUse);
    TAZ::GameObject* o = nullptr;
    if (c.gameObject) {
      objects.push_back(std::make_unique<TAZ::GameObject>());
      o = objects.back().get();
      o->SetRenderObj(r);
      gc.AddObject(o, r);
    } else {
      gc.AddRenderObj(r);
    }
    gc.Tick(c.now, 0);
    EXPECT_EQ(g_Deleted, c.dropped ? 1 : 0) << c.lastUse << " " << c.now;
    if (o) {
      // Dropping must also empty the game object's pointer, or it would refer to a deleted render
      // object.
      EXPECT_EQ(o->GetRenderObj() == nullptr, c.dropped);
    }
    gc.Clear();
    if (o) {
      EXPECT_EQ(o->GetRenderObj(), nullptr);
    }
    EXPECT_EQ(gc.GetObjectCount() + gc.GetRenderObjCount(), 0u);
  }
}

// Indices follow registration order. Removal moves the last entry into the gap, so after entry 1
// leaves, the object at index 2 has to be told its new index 1.
TEST_F(GCTest, RegistrationKeepsIndicesAndSwapsTheLastIn) {
  std::unique_ptr<TAZ::GameObject> objects[3];
  Obj* r[3];
  for (int i = 0; i < 3; ++i) {
    objects[i] = std::make_unique<TAZ::GameObject>();
    r[i] = new Obj;
    objects[i]->SetRenderObj(r[i]);
    gc.AddObject(objects[i].get(), r[i]);
    EXPECT_EQ(r[i]->GetGcIndex(), i);
  }
  gc.AddObject(objects[0].get(), r[0]);  // already registered: nothing
  EXPECT_EQ(gc.GetObjectCount(), 3u);
  gc.RemoveObject(objects[1].get());
  EXPECT_EQ(r[1]->GetGcIndex(), -1);
  EXPECT_EQ(r[2]->GetGcIndex(), 1);
  EXPECT_EQ(gc.GetObjectCount(), 2u);
  gc.RemoveObject(objects[1].get());  // not registered any more: nothing
  EXPECT_EQ(gc.GetObjectCount(), 2u);
  // A game object deleting its render object after removal leaves the collector consistent.
  objects[1].reset();
  EXPECT_EQ(g_Deleted, 1);

  Obj* a = new Obj;
  Obj* b = new Obj;
  gc.AddRenderObj(a);
  gc.AddRenderObj(b);
  gc.RemoveRenderObj(a);
  EXPECT_EQ(b->GetGcIndex(), 0);
  // Removal hands the object back without deleting it, so the test has to delete it.
  delete a;
  // Null is accepted and ignored.
  gc.RemoveRenderObj(nullptr);
  gc.Clear();
  // Five deletions: r[1] with its game object, a by hand, then r[0], r[2] and b by Clear.
  EXPECT_EQ(g_Deleted, 5);
}

TEST_F(GCTest, ShaderReloadIsPassedOnOnce) {
  auto owner = std::make_unique<TAZ::GameObject>();
  Obj* r = new Obj;
  Obj* alone = new Obj;
  owner->SetRenderObj(r);
  gc.AddObject(owner.get(), r);
  gc.AddRenderObj(alone);
  gc.Tick(0, 0);
  EXPECT_EQ(r->reloads + alone->reloads, 0);
  gc.Tick(0, 1);
  // The same number a second time is no news: the notice goes out when the number changes, not on
  // each tick.
  gc.Tick(0, 1);
  EXPECT_EQ(r->reloads, 1);
  EXPECT_EQ(alone->reloads, 1);
  // Clears while owner is alive. It is a local and is destroyed before the fixture's collector.
  gc.Clear();
}

}  // namespace

namespace {

// A render object replaced on its game object unregisters by its own entry: the collector keeps
// no entry for it and the new one registers once.
TEST(GCReplace, ReplacedRenderObjectLeavesByItsOwnEntry) {
  // Declared before the game object so that it is destroyed after it; a Registered deleted by the
  // game object calls into the collector.
  XJ::RenderObjGC gc{0};
  TAZ::GameObject object;
  struct Registered : Obj {
    XJ::RenderObjGC* gc;
    TAZ::GameObject* object;
    // Passes itself along with the game object, because by the time this runs the game object may
    // already point at its replacement. Both pointers must be set before the object can be
    // deleted.
    ~Registered() override { gc->RemoveObjectOf(object, this); }
  };
  auto* first = new Registered;
  first->gc = &gc;
  first->object = &object;
  object.SetRenderObj(first);
  gc.AddObject(&object, first);
  auto* second = new Registered;
  second->gc = &gc;
  second->object = &object;
  object.SetRenderObj(second);  // deletes the first, which can no longer be found through the object
  EXPECT_EQ(gc.GetObjectCount(), 0u);
  gc.AddObject(&object, second);
  EXPECT_EQ(gc.GetObjectCount(), 1u);
  EXPECT_EQ(second->GetGcIndex(), 0);
  // Setting null deletes the second object, whose destructor takes out the last entry.
  object.SetRenderObj(nullptr);
  EXPECT_EQ(gc.GetObjectCount(), 0u);
}

}  // namespace
