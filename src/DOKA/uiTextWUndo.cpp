// The undo history of the text field: records one after the other in a fixed-size buffer. Each
// record is a head (byte distance back to the previous record, 0 for none; the start and end of
// the range the edit produced; the number of characters it removed) followed by those removed
// characters. Records up to the current one can be undone; those after it, up to the limit,
// redone. Undoing or redoing a record swaps its removed characters with its produced range, so
// the record then describes the way back.
#include <cstring>

#include "DOKA/uiMem.h"
#include "DOKA/uiTextW.h"

namespace DOKA {

struct CUITextW::UndoHead {
  s32 link = 0;
  s32 start = 0;
  s32 end = 0;
  s32 removed = 0;
};

namespace {
constexpr s32 kHeadSize = 16;
}

CUITextW::UndoHead CUITextW::ReadHead(s32 offset) const {
  UndoHead head;
  std::memcpy(&head, m_Undo + offset, kHeadSize);
  return head;
}

void CUITextW::WriteHead(s32 offset, const UndoHead& head) {
  std::memcpy(m_Undo + offset, &head, kHeadSize);
}

s32 CUITextW::RecordSize(s32 offset) const {
  return kHeadSize + 2 * ReadHead(offset).removed;
}

void CUITextW::ClearUndo() {
  m_UndoCur = -1;
  m_UndoLimit = 0;
  m_NewRecord = true;
}

void CUITextW::DropBefore(s32 offset) {
  if (offset <= 0) return;
  MemMove(m_Undo, m_Undo + offset, std::size_t(m_UndoLimit - offset));
  m_UndoLimit -= offset;
  m_UndoCur -= offset;
  UndoHead first = ReadHead(0);
  first.link = 0;
  WriteHead(0, first);
}

bool CUITextW::MakeRoom(s32 bytes, s32 keepFrom) {
  if (m_UndoLimit + bytes <= m_UndoSize) return true;
  if (bytes > m_UndoSize) return false;
  // The oldest record that can stay, walking back from the current one.
  s32 oldest = -1;
  for (s32 r = m_UndoCur; r >= 0;) {
    if (m_UndoLimit - r + bytes > m_UndoSize) break;
    oldest = r;
    const s32 link = ReadHead(r).link;
    if (link <= 0) break;
    r -= link;
  }
  if (oldest < 0) {
    if (keepFrom >= 0) return false;
    ClearUndo();
    return true;
  }
  if (keepFrom >= 0 && oldest > keepFrom) return false;
  DropBefore(oldest);
  return true;
}

bool CUITextW::StartRecord(s32 position) {
  const s32 curEnd = m_UndoCur >= 0 ? m_UndoCur + RecordSize(m_UndoCur) : 0;
  m_UndoLimit = curEnd;  // the redo chain is gone
  if (m_UndoCur >= 0) {
    UndoHead head = ReadHead(m_UndoCur);
    if (head.removed == 0 && head.start == head.end) {
      head.start = head.end = position;
      WriteHead(m_UndoCur, head);
      return true;
    }
  }
  if (!MakeRoom(kHeadSize, -1)) return false;
  const s32 at = m_UndoCur >= 0 ? m_UndoCur + RecordSize(m_UndoCur) : 0;
  UndoHead head;
  head.link = m_UndoCur >= 0 ? at - m_UndoCur : 0;
  head.start = head.end = position;
  WriteHead(at, head);
  m_UndoCur = at;
  m_UndoLimit = at + kHeadSize;
  return true;
}

bool CUITextW::ResizeRecord(s32 removed) {
  s32 at = m_UndoCur;
  const s32 oldSize = RecordSize(at);
  const s32 newSize = kHeadSize + 2 * removed;
  const s32 delta = newSize - oldSize;
  if (delta > 0) {
    if (!MakeRoom(delta, at)) return false;
    at = m_UndoCur;
  }
  const s32 tail = at + oldSize;
  if (delta != 0 && tail < m_UndoLimit) {
    MemMove(m_Undo + tail + delta, m_Undo + tail, std::size_t(m_UndoLimit - tail));
    UndoHead next = ReadHead(tail + delta);
    next.link += delta;
    WriteHead(tail + delta, next);
  }
  m_UndoLimit += delta;
  UndoHead head = ReadHead(at);
  head.removed = removed;
  WriteHead(at, head);
  return true;
}

bool CUITextW::RecordEdit(s32 a, s32 b, s32 n) {
  if (a == b && n == 1) {
    // Typing continues the current record when it goes on where that one ended.
    if (!m_NewRecord && m_UndoCur >= 0) {
      UndoHead head = ReadHead(m_UndoCur);
      if (head.end == a) {
        m_UndoLimit = m_UndoCur + RecordSize(m_UndoCur);
        head.end = a + 1;
        WriteHead(m_UndoCur, head);
        return true;
      }
    }
    if (!StartRecord(a)) return false;
    UndoHead head = ReadHead(m_UndoCur);
    head.start = a;
    head.end = a + 1;
    WriteHead(m_UndoCur, head);
    m_NewRecord = false;
    return true;
  }
  m_NewRecord = true;
  if (!StartRecord(a) || !ResizeRecord(b - a)) return false;
  if (b > a) std::memcpy(m_Undo + m_UndoCur + kHeadSize, m_Buf + a, std::size_t(b - a) * 2);
  UndoHead head = ReadHead(m_UndoCur);
  head.start = a;
  head.end = a + n;
  WriteHead(m_UndoCur, head);
  return true;
}

Result CUITextW::ApplyRecord(s32& cursor) {
  const s32 offset = m_UndoCur;
  const UndoHead head = ReadHead(offset);
  if (head.start < 0 || head.start > head.end || head.end > m_Length || head.removed < 0) {
    ClearUndo();
    return UNKNOWNERROR;
  }
  const s32 saved = head.end - head.start;
  if (!GrowWork(saved)) return REALLOCFAILED;
  if (saved > 0) std::memcpy(m_Work, m_Buf + head.start, std::size_t(saved) * 2);
  m_Recording = false;
  Result r = DoReplace(head.start, head.end,
                       reinterpret_cast<const char16_t*>(m_Undo + offset + kHeadSize),
                       head.removed, false, false, nullptr);
  m_Recording = true;
  if (r) return r;
  cursor = head.start + head.removed;
  if (!ResizeRecord(saved)) {
    cursor = head.start;
    return NOFREEUNDOBUFFERSPACE;
  }
  if (saved > 0) std::memcpy(m_Undo + m_UndoCur + kHeadSize, m_Work, std::size_t(saved) * 2);
  UndoHead now = ReadHead(m_UndoCur);
  now.end = head.start + head.removed;
  WriteHead(m_UndoCur, now);
  return nullptr;
}

Result CUITextW::Undo() {
  if (!HasStyle(kTextUndo) || !m_Undo || m_UndoCur < 0) return CANNOTUNDO;
  s32 cursor = 0;
  const Result r = ApplyRecord(cursor);
  if (r && r != NOFREEUNDOBUFFERSPACE) return r == UNKNOWNERROR ? CANNOTUNDO : r;
  const s32 link = ReadHead(m_UndoCur).link;
  // A record that cannot hold the way back is dropped with the redo chain behind it.
  if (r) m_UndoLimit = m_UndoCur;
  m_UndoCur = link > 0 ? m_UndoCur - link : -1;
  m_NewRecord = true;
  SetCursor(cursor, false, false);
  EnsureVisible(m_Cursor, true);
  return nullptr;
}

Result CUITextW::Redo() {
  if (!HasStyle(kTextUndo) || !m_Undo) return CANNOTREDO;
  const s32 previous = m_UndoCur;
  const s32 next = previous >= 0 ? previous + RecordSize(previous) : 0;
  if (next >= m_UndoLimit) return CANNOTREDO;
  m_UndoCur = next;
  const UndoHead head = ReadHead(next);
  s32 cursor = 0;
  const Result r = ApplyRecord(cursor);
  if (r == NOFREEUNDOBUFFERSPACE) {
    // Take the replacement back: the saved characters return to their place.
    m_Recording = false;
    DoReplace(head.start, head.start + head.removed, m_Work, head.end - head.start, false, false,
              nullptr);
    m_Recording = true;
    m_UndoCur = previous;
    Invalidate(nullptr, true);
    return CANNOTREDO;
  }
  if (r) {
    // A damaged record has emptied the history; otherwise nothing changed.
    if (r != UNKNOWNERROR) m_UndoCur = previous;
    return CANNOTREDO;
  }
  m_NewRecord = true;
  SetCursor(cursor, false, false);
  EnsureVisible(m_Cursor, true);
  return nullptr;
}

}  // namespace DOKA
