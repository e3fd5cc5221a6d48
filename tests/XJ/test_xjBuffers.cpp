// Buffers on the null device: plain servers, list ranges over one buffer, the dynamic stack and
// its device reset.
#include <gtest/gtest.h>

#include <cstring>

#include "KOB/crException.h"
#include "XJ/xjBuffers.h"

using namespace XJ;
using Platform::Gfx::NullDevice;

namespace {
// Writes through Lock and Unlock and then reads the null device's copy of the buffer, so offsets
// and sizes are checked down to the byte. The fixture installs the device before a test body and
// removes it after, when the buffers held by the body's locals are already gone. Sizes are a count
// times a stride, and a request that does not fit leaves the caller's pointer null. The list and
// the stack both hand out ranges of one device buffer but give space back differently.
class BufferTest : public ::testing::Test {
 protected:
  void SetUp() override { VertexBuffer::SetDevice(&device); }
  void TearDown() override { VertexBuffer::SetDevice(nullptr); }
  NullDevice device{8, 8};
};

TEST_F(BufferTest, LockUnlockUploadsTheRange) {
  KOB::RCPtr<VertexBuffer> vb;
  StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 4, 8, BUF_STATIC);
  ASSERT_TRUE(vb);
  // Start and count are in vertices: with a stride of 8, vertices 1 and 2 are bytes 8 to 23, and
  // the bytes on either side must stay 0.
  std::uint8_t* p = vb->Lock(1, 2, false);
  ASSERT_TRUE(p);
  std::memset(p, 0xAB, 16);
  vb->Unlock();
  const auto* bytes = device.BufferBytes(vb->d3dBuffer->id);
  ASSERT_TRUE(bytes);
  EXPECT_EQ((*bytes)[7], 0);
  EXPECT_EQ((*bytes)[8], 0xAB);
  EXPECT_EQ((*bytes)[23], 0xAB);
  EXPECT_EQ((*bytes)[24], 0);
  EXPECT_FALSE(vb->Lock(3, 2, false));  // past the end
  // A start beyond the 4 vertices is refused even when the count is zero.
  EXPECT_FALSE(vb->Lock(5, 0, false));
  // The count is read just before the release, so the check is on the difference and not on
  // buffers made elsewhere.
  const int live = GetVertexBufferStats().live;
  vb = nullptr;
  EXPECT_EQ(GetVertexBufferStats().live, live - 1);
  EXPECT_EQ(device.GetBufferCount(), 0);

  KOB::RCPtr<IndexBuffer> ib;
  StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 3, 0);
  ASSERT_TRUE(ib);
  std::uint16_t* ix = ib->Lock(0, 3);
  // 0x302 has two different bytes: index 2 fills bytes 4 and 5, and the high one, 3, lands in byte
  // 5.
  ix[0] = 1, ix[1] = 2, ix[2] = 0x302;
  ib->Unlock();
  EXPECT_EQ((*device.BufferBytes(ib->d3dBuffer->id))[5], 3);
  device.FailBufferCreation(true);
  // The pointer still holds the earlier buffer here, so a failed creation has to clear it.
  StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 3, 0);
  EXPECT_FALSE(ib);
  KOB::RCPtr<VertexBuffer> none;
  // Under the same failing device the vertex server throws, where the index server leaves null.
  EXPECT_THROW(StdVertexBufferServer::Instance().CreateVertexBuffer(none, 3, 4, BUF_STATIC), KOB::ExCritical);
}

TEST_F(BufferTest, ListRangesShareOneBuffer) {
  KOB::RCPtr<VertexBuffer> big;
  StdVertexBufferServer::Instance().CreateVertexBuffer(big, 100, 1, BUF_STATIC);
  VertexBufferList list(big);
  KOB::RCPtr<VertexBuffer> a, b, c;
  // Takes 5 x 4 = 20 of the 100 bytes; the next range takes 40 and so starts at offset 20.
  list.CreateVertexBuffer(a, 5, 4, 0);
  list.CreateVertexBuffer(b, 10, 4, 0);
  list.CreateVertexBuffer(c, 11, 4, 0);  // 44 > 40 left
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(c);
  EXPECT_EQ(a->d3dBuffer.Get(), b->d3dBuffer.Get());
  EXPECT_EQ(b->baseOffset, 20u);
  EXPECT_EQ(list.GetAllocCount(), 2);
  std::memset(b->Lock(0, 10, false), 7, 40);
  b->Unlock();
  // Byte 20 is the first of the second range, and byte 19 the last of the first, which must be
  // untouched.
  EXPECT_EQ((*device.BufferBytes(big->d3dBuffer->id))[20], 7);
  EXPECT_EQ((*device.BufferBytes(big->d3dBuffer->id))[19], 0);
  a = nullptr;
  b = nullptr;
  // Once both ranges are released, the whole 100 bytes can be handed out again.
  EXPECT_EQ(list.GetFreeSize(), 100u);
  EXPECT_EQ(list.GetAllocCount(), 0);
}

TEST_F(BufferTest, DynamicStackCyclesAndSurvivesReset) {
  std::unique_ptr<DynVBStack> stack(DynVBStack::Create(10, 4));
  ASSERT_TRUE(stack);
  KOB::RCPtr<VertexBuffer> a, b, c;
  // 16 bytes of the 40; the next request takes the other 24, so even a single byte is then
  // refused.
  stack->CreateVertexBuffer(a, 4, 4, 0);
  stack->CreateVertexBuffer(b, 6, 4, 0);  // exactly what is left
  ASSERT_TRUE(a && b);
  stack->CreateVertexBuffer(c, 1, 1, 0);
  EXPECT_FALSE(c);
  auto* da = static_cast<DynVB*>(a.Get());
  ASSERT_TRUE(a->Lock(0, 4, false));
  EXPECT_TRUE(da->lastLockDiscarded);  // the first lock of a cycle
  ASSERT_TRUE(b->Lock(0, 6, false));
  EXPECT_FALSE(static_cast<DynVB*>(b.Get())->lastLockDiscarded);
  a = nullptr;
  EXPECT_EQ(stack->GetFreeSize(), 0u);  // reused only when the cycle ends
  b = nullptr;
  EXPECT_EQ(stack->GetFreeSize(), 40u);

  // This range is held across the reset on purpose: its lock must then fail, and releasing it late
  // must not upset the count of the new buffer.
  stack->CreateVertexBuffer(a, 2, 4, 0);
  stack->ClearDevResources();
  stack->OnResetDevice();
  EXPECT_FALSE(a->Lock(0, 1, false));
  a = nullptr;
  EXPECT_EQ(stack->GetAllocCount(), 0);
  EXPECT_EQ(stack->GetTotalSize(), 40u);
  // Asks for all 40 bytes, which works just when the reset has left the stack empty.
  stack->CreateVertexBuffer(b, 10, 4, 0);
  EXPECT_TRUE(b);
  b = nullptr;
}

}  // namespace
