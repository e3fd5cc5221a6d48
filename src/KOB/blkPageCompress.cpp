#include "KOB/blkPageCompress.h"

#include <algorithm>
#include <cstring>

#include "KOB/crDebug.h"

namespace KOB {

namespace {
Debug::Category g_CatPageCompress("PageCompress", true, 0);

constexpr u64 kMaxOffset = 0xFFFFFFFFu;
}  // namespace

u32 CPageCompressBlock::LogicalLength(u32 index) const {
  if (index + 1 < m_PageCount) return m_PageSize;
  return u32(m_Size - u64(m_PageCount - 1) * m_PageSize);
}

void CPageCompressBlock::Open(RCPtr<IBlock> storage) {
  if (!storage) KOB_THROW(Exception);
  const u32 h = GetCodecHeaderSize();
  const u32 fileSize = storage->GetSize();
  if (fileSize < kHeaderSize + h) KOB_THROW(ExBadHeader);
  u8 header[kHeaderSize];
  storage->Read(0, header, kHeaderSize);
  if (LoadLE32(header) != GetCodecTag()) KOB_THROW(ExBadHeader);
  const u32 size = LoadLE32(header + 4);
  const u32 pageSize = LoadLE32(header + 8);
  ReadCodecHeader(storage, kHeaderSize);
  if (pageSize == 0 || pageSize > kMaxPageSize) KOB_THROW(ExBadHeader);
  const u32 workSize = GetWorkSize(pageSize);
  if (workSize < pageSize) KOB_THROW(ExInvalidFormat);

  u32 pageCount = 1;
  std::vector<u32> table;
  const u32 tableStart = kHeaderSize + h;
  if (size == 0) {
    // A stored empty block may hold a stale table entry: it is ignored.
    table = {tableStart, fileSize};
  } else {
    pageCount = (size - 1) / pageSize + 1;
    const u64 tableEnd = tableStart + u64(pageCount) * 4;
    if (u64(fileSize) < u64(tableStart) + 4) KOB_THROW(ExInvalidFormat);  // cut in the table
    u8 first[4];
    storage->Read(tableStart, first, 4);
    if (LoadLE32(first) != tableEnd) KOB_THROW(ExBadHeader);
    if (tableEnd > fileSize) KOB_THROW(ExInvalidFormat);  // the table itself is cut short
    // The table fits in the file, so its length is bounded by the stored bytes.
    table.resize(size_t(pageCount) + 1);
    storage->Read(tableStart, table.data(), pageCount * 4);
    for (u32 i = 0; i < pageCount; ++i) table[i] = LoadLE32(&table[i]);
    table[pageCount] = fileSize;
    // Every page holds data: stored blocks never keep an empty page inside their size, so one
    // is a file cut at a page boundary.
    for (u32 i = 1; i <= pageCount; ++i)
      if (table[i] > fileSize || table[i] <= table[i - 1]) KOB_THROW(ExInvalidFormat);
  }

  std::unique_ptr<u8[]> page(new u8[pageSize]);
  std::unique_ptr<u8[]> work(new u8[workSize]);
  m_Storage = storage;
  m_Size = size;
  m_PageSize = pageSize;
  m_PageCount = pageCount;
  m_Table = std::move(table);
  m_Page = std::move(page);
  m_Work = std::move(work);
  m_WorkSize = workSize;
  m_CurrentPage = -1;
  m_PageDirty = false;
  m_HeaderDirty = false;
}

void CPageCompressBlock::Create(RCPtr<IBlock> storage, u32 pageSize) {
  if (!storage) KOB_THROW(Exception);
  if (pageSize == 0 || pageSize > kMaxPageSize) KOB_THROW(ExInvalidFormat);
  const u32 h = GetCodecHeaderSize();
  storage->SetSize(kHeaderSize + h);
  u8 header[kHeaderSize];
  StoreLE32(header, GetCodecTag());
  StoreLE32(header + 4, 0);
  StoreLE32(header + 8, pageSize);
  storage->Write(0, header, kHeaderSize);
  WriteCodecHeader(storage, kHeaderSize);
  Open(storage);
}

void CPageCompressBlock::Read(u32 offset, void* buffer, u32 count) {
  CheckBlockRange(offset, count, m_Size);
  u8* out = static_cast<u8*>(buffer);
  u32 index = offset / m_PageSize, pos = offset % m_PageSize;
  while (count) {
    const u32 k = std::min(m_PageSize - pos, count);
    if (m_CurrentPage != index) SelectPage(index, true);
    std::memcpy(out, m_Page.get() + pos, k);
    out += k;
    count -= k;
    ++index;
    pos = 0;
  }
}

void CPageCompressBlock::Write(u32 offset, const void* data, u32 count) {
  CheckBlockRange(offset, count, m_Size);
  const u8* in = static_cast<const u8*>(data);
  u32 index = offset / m_PageSize, pos = offset % m_PageSize;
  while (count) {
    const u32 k = std::min(m_PageSize - pos, count);
    // A page overwritten whole is never read or decompressed.
    if (m_CurrentPage != index) SelectPage(index, !(pos == 0 && count >= m_PageSize));
    std::memcpy(m_Page.get() + pos, in, k);
    m_PageDirty = true;
    in += k;
    count -= k;
    ++index;
    pos = 0;
  }
}

void CPageCompressBlock::Flush() {
  WriteHeaderAndTable();
  if (m_Storage) m_Storage->Flush();
}

void CPageCompressBlock::WriteBackQuietly() noexcept {
  try {
    WriteHeaderAndTable();
  } catch (const Exception& e) {
    KOB_ERROR(g_CatPageCompress, "write-back on release failed (%s line %d)",
              ShortFileName(e.GetFile()), int(e.GetLine()));
  } catch (...) {
    KOB_ERROR(g_CatPageCompress, "write-back on release failed");
  }
}

void CPageCompressBlock::SelectPage(u32 index, bool load) {
  if (index >= m_PageCount) KOB_THROW(Exception);
  if (m_CurrentPage >= 0 && m_PageDirty) StorePage();
  if (load) {
    m_CurrentPage = -1;  // a failed load leaves no page cached
    LoadPage(index);
  }
  m_CurrentPage = index;
}

void CPageCompressBlock::StorePage() {
  const u32 cur = u32(m_CurrentPage);
  const u32 len = LogicalLength(cur);
  const u8* data = m_Page.get();
  u32 stored = len;
  if (len > 0) {
    u32 out = m_WorkSize;
    CompressPage(m_Page.get(), len, m_Work.get(), &out);
    if (out < len) {
      data = m_Work.get();
      stored = out;
    }
  }
  const s64 delta = s64(m_Table[cur]) + stored - s64(m_Table[cur + 1]);
  if (delta) ShiftData(cur + 1, delta);
  if (stored) m_Storage->Write(m_Table[cur], data, stored);
  m_PageDirty = false;
}

void CPageCompressBlock::ShiftData(u32 first, s64 delta) {
  const u32 from = m_Table[first];
  const u32 end = m_Table[m_PageCount];
  const s64 newEnd = s64(end) + delta;
  if (newEnd < 0 || newEnd > s64(kMaxOffset) || s64(from) + delta < 0) KOB_THROW(Exception);
  if (delta > 0) m_Storage->SetSize(u32(newEnd));
  m_Storage->Move(u32(from + delta), from, end - from);
  if (delta < 0) m_Storage->SetSize(u32(newEnd));
  for (u32 i = first; i <= m_PageCount; ++i) m_Table[i] = u32(m_Table[i] + delta);
  m_HeaderDirty = true;
}

void CPageCompressBlock::LoadPage(u32 index) {
  const u32 len = LogicalLength(index);
  const u32 stored = m_Table[index + 1] - m_Table[index];
  u8* page = m_Page.get();
  u32 produced = 0;
  if (stored == 0) {
    // A page added by growth and not yet written reads as zeros.
  } else if (stored > m_PageSize) {
    KOB_THROW(ExInvalidFormat);
  } else if (stored < len) {
    m_Storage->Read(m_Table[index], m_Work.get(), stored);
    produced = m_PageSize;
    DecompressPage(m_Work.get(), stored, page, &produced);
    // The codecs always encode the whole page: a shorter result is a damaged or cut page.
    if (produced != len) KOB_THROW(ExInvalidFormat);
  } else {
    m_Storage->Read(m_Table[index], page, len);
    produced = len;
  }
  std::memset(page + produced, 0, m_PageSize - produced);
}

void CPageCompressBlock::SetPageCount(u32 count) {
  const u32 end = m_Table.empty() ? 0 : m_Table[m_PageCount];
  m_Table.resize(size_t(count) + 1, end);
  m_PageCount = count;
}

void CPageCompressBlock::Resize(u32 size) {
  if (size == m_Size) return;
  if (!m_Storage) KOB_THROW(Exception);
  const u32 count = size == 0 ? 1 : (size - 1) / m_PageSize + 1;
  if (u64(kHeaderSize) + GetCodecHeaderSize() + u64(count) * 4 > kMaxOffset) KOB_THROW(Exception);
  const bool grow = size > m_Size;
  // The page whose length changes is read with the old size before it changes.
  const u32 select = grow ? m_PageCount - 1 : count - 1;
  if (m_CurrentPage != select) SelectPage(select, true);
  SetPageCount(count);
  m_PageDirty = true;
  m_Size = size;
  m_HeaderDirty = true;
  if (!grow) {
    // Bytes cut off the last page read as zeros should the block grow again.
    const u32 len = LogicalLength(count - 1);
    std::memset(m_Page.get() + len, 0, m_PageSize - len);
    m_Storage->SetSize(m_Table[count]);
  }
}

void CPageCompressBlock::WriteHeaderAndTable() {
  if (!m_Storage) return;
  if (m_CurrentPage >= 0) SelectPage(u32(m_CurrentPage), false);
  // Pages added by growth and never written are stored as zeros, so that a stored page of
  // length 0 always means a damaged file.
  if (m_Size > 0) {
    for (u32 i = 0; i < m_PageCount; ++i) {
      if (m_Table[i + 1] != m_Table[i]) continue;
      m_CurrentPage = i;
      std::memset(m_Page.get(), 0, m_PageSize);
      m_PageDirty = true;
      StorePage();
    }
  }
  if (!m_HeaderDirty) return;
  const u32 h = GetCodecHeaderSize();
  const u64 tableEnd = u64(kHeaderSize) + h + u64(m_PageCount) * 4;
  if (m_Table[0] != tableEnd) ShiftData(0, s64(tableEnd) - s64(m_Table[0]));
  u8 header[kHeaderSize];
  StoreLE32(header, GetCodecTag());
  StoreLE32(header + 4, m_Size);
  StoreLE32(header + 8, m_PageSize);
  m_Storage->Write(0, header, kHeaderSize);
  WriteCodecHeader(m_Storage, kHeaderSize);
  std::vector<u8> table(size_t(m_PageCount) * 4);
  for (u32 i = 0; i < m_PageCount; ++i) StoreLE32(&table[size_t(i) * 4], m_Table[i]);
  m_Storage->Write(kHeaderSize + h, table.data(), u32(table.size()));
  m_HeaderDirty = false;
}

}  // namespace KOB
