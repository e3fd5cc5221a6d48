/*
 * Holds the slower paths of the block streams: access through the block interface, growth and the
 * final trim. The inline ReadHere and WriteHere copy directly when the block is a plain memory
 * block, and WriteHere falls back to Advance when the data does not fit. Because growth
 * overshoots, a write stream has to end with Close or its destructor, which cut the block back to
 * the position.
 */
#include "KOB/fsBlockStream.h"

#include <typeinfo>

#include "KOB/crDebug.h"
#include "KOB/fs.h"

namespace KOB {

namespace {
Debug::Category g_CatBlockStream("BlockStream", true, 0);

// The block as a memory block whose reads and writes are CMemBlock's own, else null.
CMemBlock* AsMemBlock(IBlock* block) {
  // The exact type is compared, so a class derived from these two, which could override Read or
  // Write, is still used through its interface.
  if (!block) return nullptr;
  const std::type_info& type = typeid(*block);
  if (type != typeid(CMemBlock) && type != typeid(CStaticMemBlock)) return nullptr;
  return static_cast<CMemBlock*>(block);
}
}  // namespace

CReadBlockStream::CReadBlockStream(RCPtr<IBlock> block)
    : m_Block(std::move(block)), m_Mem(AsMemBlock(m_Block.Get())) {}

CWriteBlockStream::CWriteBlockStream(RCPtr<IBlock> block, u32 position)
    : m_Block(std::move(block)), m_Mem(AsMemBlock(m_Block.Get())), m_Position(position) {}

bool CReadBlockStream::ReadBlock(void* buffer, u32 count) {
  const u32 n = m_Block->GetSize();
  // The position is tested first because the block may have shrunk since the last call; the
  // subtraction then cannot wrap. With size 10 and position 8, a count of 3 fails because 2 bytes
  // are left.
  if (n < m_Position || n - m_Position < count) return false;
  m_Block->Read(m_Position, buffer, count);
  m_Position += count;
  return true;
}

bool CReadBlockStream::Skip(u32 count) {
  const u32 n = m_Block->GetSize();
  if (n < m_Position || n - m_Position < count) return false;
  m_Position += count;
  return true;
}

void CWriteBlockStream::Advance(const void* data, u32 count) {
  if (!m_Block) KOB_THROW(Exception);
  const u32 n = m_Block->GetSize();
  if (m_Position > n || count > n - m_Position) {
    const u64 needed = u64(m_Position) + count;
    if (needed > 0xFFFFFFFFu) KOB_THROW(FS::Exception);
    // From size 0 a write of 100 bytes grows the block to 8192; from 10000 the size doubles to
    // 20000. If 25000 are needed, or doubling passes the u32 range, the exact need is taken.
    u64 size = n > 8192 ? u64(n) * 2 : u64(n) + 8192;
    if (size < needed || size > 0xFFFFFFFFu) size = needed;
    m_Block->SetSize(u32(size));
    m_Grown = true;
  }
  // Skip passes null, which moves the position without touching the bytes.
  if (data) m_Block->Write(m_Position, data, count);
  m_Position += count;
}

void CWriteBlockStream::Close() {
  if (!m_Block) return;
  // A block that did not grow keeps whatever lies beyond the position.
  if (m_Grown) m_Block->SetSize(m_Position);
  m_Grown = false;
  m_Mem = nullptr;
  m_Block.Reset();
}

CWriteBlockStream::~CWriteBlockStream() {
  if (!m_Block || !m_Grown) return;
  try {
    m_Block->SetSize(m_Position);
  } catch (const Exception& e) {
    KOB_ERROR(g_CatBlockStream, "trim on release failed (%s line %d)", ShortFileName(e.GetFile()),
              int(e.GetLine()));
  } catch (...) {
    KOB_ERROR(g_CatBlockStream, "trim on release failed");
  }
}

void CreateReadBlockStream(RCPtr<IReadStream>& out, RCPtr<IBlock> block) {
  out = new CReadBlockStream(std::move(block));
}

void CreateWriteBlockStream(RCPtr<IWriteStream>& out, RCPtr<IBlock> block) {
  out = new CWriteBlockStream(std::move(block), 0);
}

void CreateAppendBlockStream(RCPtr<IWriteStream>& out, RCPtr<IBlock> block) {
  // The size is read before the move, which empties block.
  const u32 size = block->GetSize();
  out = new CWriteBlockStream(std::move(block), size);
}

}  // namespace KOB
