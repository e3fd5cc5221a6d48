/*
 * Holds back changes to a target block by collecting them in a separate shadow block until they
 * are committed or dropped. CShadowFile keeps a sorted list of ranges that don't overlap, each
 * tying a stretch of logical positions to an offset in the shadow. Reads follow that list and fall
 * back to the target between ranges, while writes first add ranges for uncovered stretches and
 * then fill them. Commit copies the ranges to the target and Rollback forgets them.
 * CTransactionBlock offers this by offset, seeking before each transfer.
 */
#include "KOB/blkTransaction.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "KOB/crRefCount.h"

namespace KOB {

namespace {
constexpr u32 kCommitBuffer = 32768;
}

CShadowFile::CShadowFile(RCPtr<IBlock> target, RCPtr<IBlock> shadow, u8 /*flags*/, u32 alignment)
    : m_Target(std::move(target)),
      m_Shadow(std::move(shadow)),
      m_Alignment(alignment > 1 ? alignment : 0) {
  // The starting size is kept apart from the working size because Rollback returns to it.
  m_Committed = m_Size = m_Target->GetSize();
  m_Ranges.reserve(256);
}

// Binary search that relies on the ranges being sorted. With ranges 0-9 and 20-29, position 5
// gives index 0, while 10 gives index 1, a range that starts later, so callers must still compare
// its start.
std::size_t CShadowFile::FirstRangeEndingAfter(u32 pos) const {
  auto it = std::upper_bound(m_Ranges.begin(), m_Ranges.end(), pos, [](u32 p, const Range& r) {
    return p < u64(r.start) + r.length;
  });
  return std::size_t(it - m_Ranges.begin());
}

void CShadowFile::ReadTarget(u32 pos, u8* out, u32 count) {
  const u32 size = m_Target->GetSize();
  const u32 have = pos < size ? std::min(count, size - pos) : 0;
  if (have) {
    m_Target->Read(pos, out, have);
    ++m_Stats.targetReads;
  }
  std::memset(out + have, 0, count - have);
}

int CShadowFile::Read(void* data, u32 length, u32& bytesRead) {
  ++m_Stats.operations;
  bytesRead = 0;
  if (m_Position >= m_Size) return END_OF_FILE;
  length = std::min(length, m_Size - m_Position);
  u8* out = static_cast<u8*>(data);
  u32 cur = m_Position;
  const u32 end = cur + length;
  // Each turn takes one range or one gap. With a single range 100-199, reading 50-249 takes 50-99
  // from the target, 100-199 from the shadow and 200-249 from the target.
  for (std::size_t i = FirstRangeEndingAfter(cur); cur < end;) {
    u32 k;
    if (i < m_Ranges.size() && m_Ranges[i].start <= cur) {
      const Range& r = m_Ranges[i++];
      k = std::min(end, r.start + r.length) - cur;
      m_Shadow->Read(r.offset + (cur - r.start), out + (cur - m_Position), k);
      ++m_Stats.shadowReads;
    } else {
      k = (i < m_Ranges.size() ? std::min(end, m_Ranges[i].start) : end) - cur;
      ReadTarget(cur, out + (cur - m_Position), k);
    }
    cur += k;
  }
  bytesRead = length;
  m_Position = end;
  return OK;
}

// Maps an uncovered stretch to new space at the end of the shadow and returns the index of the
// range holding it. The stretch must lie wholly in the gap before range i; the caller writes the
// data itself.
std::size_t CShadowFile::AddRange(std::size_t i, u32 pos, u32 count) {
  u32 a = pos, b = pos + count;
  if (m_Alignment) {
    const u32 lo = i > 0 ? m_Ranges[i - 1].start + m_Ranges[i - 1].length : 0;
    const u64 hi = i < m_Ranges.size() ? m_Ranges[i].start : u64(0xFFFFFFFF);
    // Widening stops at the neighbouring ranges so that none overlap. With alignment 512 and free
    // space around, 100 bytes at 700 become 512-1023.
    a = std::max(lo, a - a % m_Alignment);
    u64 up = (u64(b) + m_Alignment - 1) / m_Alignment * m_Alignment;
    b = u32(std::min(up, hi));
  }
  const u32 n = b - a;
  if (u64(m_Used) + n > 0xFFFFFFFFull) KOB_THROW(Exception);
  m_Shadow->SetSize(m_Used + n);
  // The widened edges carry the target's bytes, so the whole range reads as the target did.
  if (a < pos || b > pos + count) {
    std::unique_ptr<u8[]> edge(new u8[std::max(pos - a, b - (pos + count)) + 1]);
    if (a < pos) {
      ReadTarget(a, edge.get(), pos - a);
      m_Shadow->Write(m_Used, edge.get(), pos - a);
    }
    if (b > pos + count) {
      ReadTarget(pos + count, edge.get(), b - (pos + count));
      m_Shadow->Write(m_Used + (pos + count - a), edge.get(), b - (pos + count));
    }
    m_Stats.alignmentBytes += n - count;
  }
  // A range that follows the previous one both logically and in the store extends it.
  if (i > 0) {
    Range& prev = m_Ranges[i - 1];
    if (prev.start + prev.length == a && prev.offset + prev.length == m_Used) {
      prev.length += n;
      m_Used += n;
      return i - 1;
    }
  }
  m_Ranges.insert(m_Ranges.begin() + std::ptrdiff_t(i), Range{a, n, m_Used});
  m_Used += n;
  return i;
}

int CShadowFile::Write(const void* data, u32 length, u32& bytesWritten) {
  ++m_Stats.operations;
  bytesWritten = 0;
  if (u64(m_Position) + length > 0xFFFFFFFFull) return TOO_LARGE;
  // Returns before the gap is filled, so an empty write never changes the size.
  if (length == 0) return OK;
  if (m_Position > m_Size) {
    // A seek past the end left a gap: it becomes part of the shadow data, zero-filled.
    const u32 target = m_Position;
    std::vector<u8> zeros(std::min<u32>(target - m_Size, 65536), 0);
    // Starting from the old end keeps the nested calls from seeing a gap themselves.
    m_Position = m_Size;
    while (m_Position < target) {
      u32 done = 0;
      Write(zeros.data(), std::min<u32>(u32(zeros.size()), target - m_Position), done);
    }
  }
  const u8* in = static_cast<const u8*>(data);
  u32 cur = m_Position;
  const u32 end = cur + length;
  for (std::size_t i = FirstRangeEndingAfter(cur); cur < end;) {
    if (i >= m_Ranges.size() || m_Ranges[i].start > cur) {
      const u32 next = i < m_Ranges.size() ? std::min(end, m_Ranges[i].start) : end;
      i = AddRange(i, cur, next - cur);
    }
    // Looked up after AddRange, which can move the elements. If it extended the previous range,
    // cur lies inside that one and the next index is again the following range.
    const Range& r = m_Ranges[i++];
    const u32 k = std::min(end, r.start + r.length) - cur;
    m_Shadow->Write(r.offset + (cur - r.start), in + (cur - m_Position), k);
    ++m_Stats.shadowWrites;
    cur += k;
  }
  bytesWritten = length;
  m_Position = end;
  m_Size = std::max(m_Size, end);
  // Alignment may widen the last range past the written end.
  if (!m_Ranges.empty()) m_Size = std::max(m_Size, m_Ranges.back().start + m_Ranges.back().length);
  return OK;
}

// Makes the current position the size, whether lower or higher. Shadow space of dropped ranges
// stays used until Commit or Rollback.
int CShadowFile::Truncate() {
  ++m_Stats.operations;
  while (!m_Ranges.empty() && m_Ranges.back().start >= m_Position) m_Ranges.pop_back();
  if (!m_Ranges.empty()) {
    Range& last = m_Ranges.back();
    if (last.start + last.length > m_Position) {
      u32 len = m_Position - last.start;
      // Rounds up but never beyond the bytes already stored: at alignment 512, a range of 1024 cut
      // to 388 keeps 512.
      if (m_Alignment) len = std::min(last.length, (len + m_Alignment - 1) / m_Alignment * m_Alignment);
      last.length = len;
    }
  }
  m_Size = m_Position;
  return OK;
}

int CShadowFile::Flush() {
  m_Shadow->Flush();
  return OK;
}

int CShadowFile::Rollback() {
  m_Size = m_Committed;
  m_Ranges.clear();
  m_Used = 0;
  m_Shadow->SetSize(0);
  return OK;
}

int CShadowFile::Commit() {
  std::unique_ptr<u8[]> buf(new (std::nothrow) u8[kCommitBuffer]);
  if (!buf) return NO_MEMORY;
  for (const Range& r : m_Ranges) {
    // An aligned Truncate can leave the last range reaching past the size; that tail is not
    // copied.
    const u32 end = std::min(r.start + r.length, m_Size);
    if (m_Target->GetSize() < end) m_Target->SetSize(end);
    for (u32 cur = r.start; cur < end;) {
      const u32 k = std::min(kCommitBuffer, end - cur);
      m_Shadow->Read(r.offset + (cur - r.start), buf.get(), k);
      m_Target->Write(cur, buf.get(), k);
      cur += k;
    }
  }
  m_Target->SetSize(m_Size);
  m_Committed = m_Size;
  // Dropped only after all copying, so an exception before this leaves the ranges available for
  // another Commit.
  m_Ranges.clear();
  m_Used = 0;
  m_Shadow->SetSize(0);
  return OK;
}

namespace {

class CTransactionBlock : public ITransactionBlock, public CRefCounted {
 public:
  // Alignment 0 turns widening off, so sizes stay exact to the byte.
  CTransactionBlock(RCPtr<IBlock> shadow, RCPtr<IBlock> target)
      : m_File(std::move(target), std::move(shadow), 1, 0) {}

  void Read(u32 offset, void* buffer, u32 count) override {
    CheckBlockRange(offset, count, m_File.GetSize());
    if (!count) return;
    m_File.Seek(offset);
    u32 done = 0;
    if (m_File.Read(buffer, count, done) != 0 || done != count) KOB_THROW(Exception);
  }
  void Write(u32 offset, const void* data, u32 count) override {
    CheckBlockRange(offset, count, m_File.GetSize());
    if (!count) return;
    m_File.Seek(offset);
    u32 done = 0;
    if (m_File.Write(data, count, done) != 0 || done != count) KOB_THROW(Exception);
  }
  u32 GetSize() override { return m_File.GetSize(); }
  void SetSize(u32 size) override {
    m_File.Seek(size);
    if (m_File.Truncate() != 0) KOB_THROW(Exception);
  }
  void Flush() override {
    if (m_File.Flush() != 0) KOB_THROW(Exception);
  }
  void Commit() override {
    if (m_File.Commit() != 0) KOB_THROW(Exception);
  }
  void Rollback() override {
    if (m_File.Rollback() != 0) KOB_THROW(Exception);
  }

 private:
  CShadowFile m_File;
};

}  // namespace

RCPtr<ITransactionBlock> CreateTransactionBlock(RCPtr<IBlock> shadowStore, RCPtr<IBlock> target) {
  return RCPtr<ITransactionBlock>(new CTransactionBlock(std::move(shadowStore), std::move(target)));
}

}  // namespace KOB
