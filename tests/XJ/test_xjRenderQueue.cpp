// The render queue on the null device: sort order, instancing groups, transparent draws, the
// shadow pass and the render states it sets.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "XJ/xjBuffers.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjShader.h"

using namespace XJ;
using Platform::Gfx::NullDevice;
namespace Gfx = Platform::Gfx;

namespace {

// Scriptable draw operation. Its fields are what the queue sorts and groups by, and slots counts
// the SetInstanceSlot calls. The three resource pointers have no default, so ops are made through
// MakeOp, which sets them.
struct Op : IRenderOp {
  Shader* shader;
  VertexBuffer* vb;
  IndexBuffer* ib;
  // Six indices are two triangles, so each op adds 2 to a draw's primCount.
  std::uint32_t first = 0, start = 0, indices = 6, vertices = 4;
  float depth = 0;
  bool transparent = false;
  unsigned maxInstances = 8;
  int slots = 0;
  Shader* GetShader() override { return shader; }
  void SetInstanceSlot(Shader*) override { ++slots; }
  void GetGeometry(int& streams, std::uint32_t& vc, IndexBuffer*& b, std::uint32_t& s, std::uint32_t& ic) override {
    streams = 1;
    vc = vertices;
    b = ib;
    s = start;
    ic = indices;
  }
  void GetVertexStream(int, VertexBuffer*& b, std::uint32_t& f) override {
    b = vb;
    f = first;
  }
  int GetVertexDeclaration() override { return 1; }
  bool IsTransparent() override { return transparent; }
  float GetDepth() override { return depth; }
  unsigned GetMaxInstances() override { return maxInstances; }
  // Reference calls do nothing here: the fixture owns the ops, which therefore have to stay alive
  // while a queue uses them.
  void AddQueueRef() override {}
  void ReleaseQueueRef() override {}
};

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device must be known before the buffer servers below create anything on it.
    VertexBuffer::SetDevice(&device);
    ShaderContext c;
    c.device = &device;
    SetShaderContext(c);
    StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 64, 16, BUF_STATIC);
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 64, 0);
  }
  void TearDown() override {
    // Ops, shaders and buffers are let go while the device is still set; the two global pointers
    // are cleared last.
    ops.clear();
    shaders.clear();
    vb = nullptr;
    ib = nullptr;
    SetShaderContext(ShaderContext());
    VertexBuffer::SetDevice(nullptr);
  }
  // Builds a shader without compiling. Program numbers encode their source as 100 * (bin + 1) +
  // pass, so bin 0 gives 100 and bin 2 gives 300, and a logged draw can be traced to its shader.
  // The fixture's list keeps the returned pointer valid until TearDown.
  Shader* MakeShader(int bin, int instances, int passes = 1) {
    KOB::RCPtr<Shader> s(new Shader);
    s->binIndex = bin;
    s->instanceCount = instances;
    s->passCount = passes;
    s->header.passes.resize(std::size_t(passes));
    for (int p = 0; p < passes; ++p) s->programs.push_back(100 * (bin + 1) + p);
    shaders.push_back(s);
    return s.Get();
  }
  // The reference stays valid when more ops are added: the vector moves its unique_ptrs, not the
  // ops they own.
  Op& MakeOp(Shader* s) {
    ops.push_back(std::make_unique<Op>());
    Op& op = *ops.back();
    op.shader = s;
    op.vb = vb.Get();
    op.ib = ib.Get();
    return op;
  }
  NullDevice device{8, 8};
  KOB::RCPtr<VertexBuffer> vb;
  KOB::RCPtr<IndexBuffer> ib;
  std::vector<KOB::RCPtr<Shader>> shaders;
  std::vector<std::unique_ptr<Op>> ops;
};

TEST_F(QueueTest, SortsByResourcesThenNearerFirst) {
  Shader* s = MakeShader(0, 1);
  RenderQueue q(&device, false);
  Op& far = MakeOp(s);
  far.depth = 9;
  Op& near = MakeOp(s);
  near.depth = 1;
  Op& later = MakeOp(s);
  later.start = 12;  // another index range sorts after
  // Added in an order that differs from the expected one, so insertion order cannot pass for
  // sorting.
  q.Add(&later);
  q.Add(&far);
  q.Add(&near);
  // Also empties the recorded stream draws, so the counts below cover this pass alone.
  device.ClearLog();
  q.RenderOpaque(false);
  ASSERT_EQ(device.GetStreamDraws().size(), 3u);
  EXPECT_EQ(device.GetStreamDraws()[0].startIndex, 0u);
  EXPECT_EQ(device.GetStreamDraws()[2].startIndex, 12u);
  EXPECT_EQ(device.GetStreamDraws()[0].program, 100);
  EXPECT_EQ(device.GetState(Gfx::ST_ALPHATEST), 0u);
  EXPECT_EQ(device.GetState(Gfx::ST_ALPHAREF), 0x80u);
}

// A group holds at most the smallest of the shader's instance count, the queue's cap and the op's
// own limit. Nine ops with a limit of 8 give draws of 8 * 2 = 16 and 1 * 2 = 2 primitives; twenty
// with a cap of 4 give five draws of 8.
TEST_F(QueueTest, InstancingGroups) {
  struct Case {
    int records;
    int instances;
    unsigned cap;
    unsigned opLimit;
    std::vector<std::uint32_t> prims;  // per draw
  } cases[] = {
      {9, 8, 8, 8, {16, 2}},                  // 8 + 1
      {3, 8, 1, 8, {2, 2, 2}},                // cap 1: one by one
      {3, 8, 8, 1, {2, 2, 2}},                // the op allows one
      {3, 1, 8, 8, {2, 2, 2}},                // the shader does not instance
      {20, 8, 4, 8, {8, 8, 8, 8, 8}},
  };
  for (const Case& c : cases) {
    // The previous round's queue went out of scope with its loop body, so nothing refers to these
    // ops any more.
    ops.clear();
    Shader* s = MakeShader(0, c.instances);
    RenderQueue q(&device, false);
    q.SetMaxInstanceCap(c.cap);
    for (int i = 0; i < c.records; ++i) {
      Op& op = MakeOp(s);
      op.maxInstances = c.opLimit;
      q.Add(&op);
    }
    device.ClearLog();
    q.RenderOpaque(false);
    std::vector<std::uint32_t> prims;
    for (auto& d : device.GetStreamDraws()) prims.push_back(d.primCount);
    EXPECT_EQ(prims, c.prims) << c.records << " " << c.instances << " " << c.cap << " " << c.opLimit;
    int slots = 0;
    for (auto& op : ops) slots += op->slots;
    // As many draws as records means nothing was grouped, and then no slot is set. Otherwise every
    // record gets one, even the ninth, which is drawn alone.
    EXPECT_EQ(slots, c.prims.size() == std::size_t(c.records) ? 0 : c.records);
  }
}

TEST_F(QueueTest, TransparentShadowAndEmptyQueues) {
  Shader* s = MakeShader(0, 1);
  Shader* withShadow = MakeShader(1, 1);
  withShadow->shadowmapShader = MakeShader(2, 1);
  RenderQueue q(&device, false);
  device.ClearLog();
  q.RenderOpaque(false);
  EXPECT_TRUE(device.GetLog().empty());  // nothing touched
  Op& t1 = MakeOp(s);
  t1.transparent = true;
  t1.depth = 1;
  Op& t2 = MakeOp(s);
  t2.transparent = true;
  t2.depth = 5;
  // A different start index identifies this op in the draw list.
  t2.start = 6;
  q.Add(&t1);
  q.Add(&t2);
  EXPECT_EQ(q.GetCount(), 2);
  // Switched on by hand to show that the opaque pass turns blending off even when it has nothing
  // opaque to draw.
  device.SetState(Gfx::ST_BLEND, 1);
  q.RenderOpaque(true);
  EXPECT_TRUE(device.GetStreamDraws().empty());
  EXPECT_EQ(device.GetState(Gfx::ST_BLEND), 0u);
  q.RenderTransparent();
  ASSERT_EQ(device.GetStreamDraws().size(), 2u);
  EXPECT_EQ(device.GetStreamDraws()[0].startIndex, 6u);  // farther first

  RenderQueue shadow(&device, true);
  Op& plain = MakeOp(s);
  Op& shadowed = MakeOp(withShadow);
  shadow.Add(&plain);
  shadow.Add(&shadowed);
  // A shadow queue takes an op only if its shader has a shadow-map variant, so plain is refused at
  // Add.
  EXPECT_EQ(shadow.GetCount(), 1);
  device.ClearLog();
  shadow.RenderOpaque(false);
  ASSERT_EQ(device.GetStreamDraws().size(), 1u);
  // 300 belongs to bin 2, the shadow-map variant; the op's own shader in bin 1 would have shown
  // 200.
  EXPECT_EQ(device.GetStreamDraws()[0].program, 300);
  shadow.Clear();
  EXPECT_EQ(shadow.GetCount(), 0);
}

TEST_F(QueueTest, BlendedBinsChooseTheirFactors) {
  Shader* single = MakeShader(0, 1);
  RenderQueue q(&device, false);
  Op& op = MakeOp(single);
  q.Add(&op);
  // With true even a bin 0 shader is drawn blended, and the alpha reference ends at 0x50 instead
  // of the 0x80 left by a pass with false.
  q.RenderOpaque(true);
  // The states as the bin was drawn: the last bin's choice stays until the next.
  const auto& log = device.GetLog();
  bool sawFactor = false;
  // Searches the text log because GetState returns just the latest value, and a later bin may have
  // replaced this one.
  for (auto& l : log) sawFactor |= l.find("SetState 5 e") != std::string::npos;
  EXPECT_TRUE(sawFactor) << "no blend-factor source blend";
  EXPECT_EQ(device.GetState(Gfx::ST_ALPHAREF), 0x50u);
}

}  // namespace
