#include "DOKA/uiConsole.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "DOKA/uiDesktop.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiUTF8.h"
#include "KOB/crException.h"
#include "KOB/fs.h"

namespace DOKA {

const char kConsoleLayout[] = "data/doka/Console.ini";
const char kConsoleLogLayout[] = "data/doka/ConsoleLog.ini";
const char kConsolePrompt[] = "ZUN> ";

bool CoversGame(const CWindow* w) {
  const CUIKOBDialog* dialog = QueryClass<CUIKOBDialog>(w);
  return dialog && dialog->HasStyle(kStyleVisible) &&
         (dialog->GetCatchAll() || dialog->GetBackdrop());
}

namespace {

CUIConsole* g_Console = nullptr;
CUIConsoleLog* g_ConsoleLog = nullptr;
ConsoleTerminalTarget* g_ConsoleTarget = nullptr;

constexpr s32 kBackdropMargin = 2;  // pixels of backdrop above the first line of text

// Whether the window, or a window shown inside it, covers the game. Only dialogs hold dialogs.
bool HoldsCover(const CWindow* w) {
  if (!w->HasStyle(kStyleVisible)) return false;
  if (CoversGame(w)) return true;
  for (const CWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling())
    if (QueryClass<CUIDialog>(c) && HoldsCover(c)) return true;
  return false;
}

// The topmost child of parent but skip that covers the game or holds a window that does.
CWindow* CoverOn(CWindow* parent, const CWindow* skip) {
  for (CWindow* c = parent ? parent->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
    if (c != skip && HoldsCover(c)) return c;
  return nullptr;
}

std::u16string ToWide(const char* text) {
  const s32 count = Utf8Length(text);
  std::u16string wide(std::size_t(count) + 1, u'\0');
  Utf8ToWide(wide.data(), count + 1, text, count + 1);
  wide.resize(std::size_t(count));
  return wide;
}

// The field's text as UTF-8, cut to at most limit bytes without splitting a character.
std::string TextOf(const CUITextW* field, std::size_t limit) {
  std::string text(std::size_t(field->GetLength()) * 3 + 1, '\0');
  if (field->GetText(text.data(), s32(text.size()))) return std::string();
  text.resize(std::strlen(text.c_str()));
  if (text.size() > limit) {
    std::size_t cut = limit;
    while (cut > 0 && (u8(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  return text;
}

bool ScreenTooSmall(s32 width, s32 height) {
  return width < CUIConsole::kMinScreen || height < CUIConsole::kMinScreen;
}

}  // namespace

// ---- The console dialog

struct CUIConsole::History {
  std::vector<std::string> lines;  // most recent first
};

CUIConsole::CUIConsole(CWindow* parent, ConsoleCommandFunc handler, const char* historyFile)
    : CUISDialog(parent), m_History(new (std::nothrow) History), m_Handler(handler) {
  if (historyFile && *historyFile) {
    const std::size_t n = std::strlen(historyFile) + 1;
    m_HistoryFile = static_cast<char*>(MemAlloc(n));
    if (m_HistoryFile) std::memcpy(m_HistoryFile, historyFile, n);
  }
}

CUIConsole::~CUIConsole() {
  if (m_Deleted) *m_Deleted = true;
  if (g_Console == this) g_Console = nullptr;
  delete m_History;
  MemFree(m_HistoryFile);
}

CUITextW* CUIConsole::GetInput() { return GetControl<CUITextW>(kIdConsoleInput); }

Result CUIConsole::Show() {
  CUISDialog::Show();
  LoadHistory();
  return nullptr;
}

s32 CUIConsole::GetHistoryCount() const { return m_History ? s32(m_History->lines.size()) : 0; }

const char* CUIConsole::GetHistoryLine(s32 index) const {
  if (index < 0 || index >= GetHistoryCount()) return nullptr;
  return m_History->lines[std::size_t(index)].c_str();
}

void CUIConsole::LoadHistory() {
  if (!m_History) return;
  m_History->lines.clear();
  if (!m_HistoryFile) return;
  std::string text;
  try {
    if (!KOB::FS::Exists(m_HistoryFile)) return;
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, m_HistoryFile, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    if (!block) return;
    const u32 size = block->GetSize();
    const bool cut = size > u32(kHistoryReadMax);
    text.resize(cut ? std::size_t(kHistoryReadMax) : std::size_t(size));
    if (!text.empty()) block->Read(0, text.data(), u32(text.size()));
    // A line cut at the limit is not a line the console wrote.
    if (cut) {
      const std::size_t last = text.find_last_of("\r\n");
      text.resize(last == std::string::npos ? 0 : last);
    }
  } catch (const KOB::Exception&) {
    return;
  } catch (const std::bad_alloc&) {
    return;
  }
  // The text ends at a zero byte, as a zero-terminated text would.
  text.resize(std::strlen(text.c_str()));
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) m_History->lines.emplace_back(text, start, end - start);
    start = end + 1;
  }
}

Result CUIConsole::SaveHistory() {
  if (!m_HistoryFile || !m_History) return NOTFOUND;
  std::string text;
  for (std::size_t i = 0; i < m_History->lines.size(); ++i) {
    if (i) text += "\r\n";
    text += m_History->lines[i];
  }
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, m_HistoryFile,
                      KOB::FS::OPEN_WRITE | KOB::FS::OPEN_CREATE | KOB::FS::OPEN_TRUNCATE);
    if (!block) return UNKNOWNERROR;
    block->SetSize(u32(text.size()));
    if (!text.empty()) block->Write(0, text.data(), u32(text.size()));
    block->Flush();
  } catch (const KOB::Exception&) {
    return UNKNOWNERROR;
  }
  return nullptr;
}

void CUIConsole::AddHistory(const char* line) {
  if (!m_History || !line) return;
  std::vector<std::string>& lines = m_History->lines;
  if (!lines.empty() && lines.front() == line) return;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] == line) {
      lines.erase(lines.begin() + std::ptrdiff_t(i));
      break;
    }
  }
  // A loaded file may hold more than the limit; after the addition at most the limit remain.
  if (lines.size() >= std::size_t(kHistoryMax)) lines.resize(std::size_t(kHistoryMax) - 1);
  lines.insert(lines.begin(), line);
  m_HistoryPos = -1;
  SaveHistory();
}

void CUIConsole::Activate(bool on) {
  m_HistoryPos = -1;
  CUITextW* input = GetInput();
  if (on) {
    ModifyStyle(kStyleVisible, 0, true);
    if (m_Desktop && input) m_Desktop->SetFocus(input);
  } else {
    if (m_Desktop && input && m_Desktop->GetFocus() == input) m_Desktop->SetFocus(nullptr);
    ModifyStyle(0, kStyleVisible, true);
  }
}

void CUIConsole::InsertInput(const char* text) {
  m_HistoryPos = -1;
  Activate(true);
  CUITextW* input = GetInput();
  if (!input || !text) return;
  const std::u16string wide = ToWide(text);
  const s32 at = input->GetCursor();
  const s32 before = input->GetLength();
  if (input->Replace(at, at, wide.c_str(), s32(wide.size()), true)) return;
  // Line breaks may have been folded: the inserted length is what the text grew by.
  input->SetCursor(at + input->GetLength() - before, true, false);
  input->EnsureVisible(input->GetCursor(), true);
}

void CUIConsole::ShowHistoryLine() {
  CUITextW* input = GetInput();
  const char* line = GetHistoryLine(m_HistoryPos < 0 ? 0 : m_HistoryPos);
  if (!input || !line) return;
  if (input->SetText(line, true)) return;
  input->SetCursor(input->GetLength(), true, false);
  input->EnsureVisible(input->GetCursor(), true);
}

void CUIConsole::ExecuteInput() {
  CUITextW* input = GetInput();
  if (!input) return;
  const std::string line = TextOf(input, std::size_t(kLineMax));
  input->SetText("", true);
  Activate(false);
  if (line.empty()) return;
  AddHistory(line.c_str());
  ConsoleLogPrint(kConsolePrompt, true);
  ConsoleLogPrint(line.c_str(), false);
  if (m_Handler) m_Handler(line.c_str());
}

MessageResult CUIConsole::HandleMessage(CMessage* message) {
  CUITextW* input = GetInput();
  const bool fromInput = input && message->sourceKind == kSourceWindow &&
                         message->SourceWindow() == static_cast<CWindow*>(input);
  if (fromInput) {
    switch (message->code) {
      case kMsgTextEnter: {
        // The handler may destroy the console: nothing of it is used after the call.
        bool deleted = false;
        m_Deleted = &deleted;
        ExecuteInput();
        if (deleted) return 0;
        m_Deleted = nullptr;
        break;
      }
      case kMsgTextEscape:
        input->SetText("", true);
        Activate(false);
        break;
      case kMsgTextUp:
        if (GetHistoryCount() > 0) {
          if (m_HistoryPos + 1 < GetHistoryCount()) ++m_HistoryPos;
          ShowHistoryLine();
        }
        break;
      case kMsgTextDown:
        if (GetHistoryCount() > 0) {
          if (m_HistoryPos > 0) --m_HistoryPos;
          ShowHistoryLine();
        }
        break;
      default:
        break;
    }
  }
  return CUISDialog::HandleMessage(message);
}

void CUIConsole::Layout(s32 width, s32 height) {
  if (ScreenTooSmall(width, height)) return;
  const Rect& r = m_Rect;
  const s32 top = height - kBottomGap;
  const Rect placed{r.left, s16(top), s16(width - r.left - 1), s16(top + r.Height() - 1)};
  SetMaxSize(Point{s16(width), s16(height)});
  SetRect(placed, true, true);
}

// ---- The log dialog

CUIConsoleLog::CUIConsoleLog(CWindow* parent) : CUISDialog(parent) {}

CUIConsoleLog::~CUIConsoleLog() {
  if (g_ConsoleLog == this) g_ConsoleLog = nullptr;
}

CUITextW* CUIConsoleLog::GetOutput() { return GetControl<CUITextW>(kIdConsoleOutput); }

s32 CUIConsoleLog::GetRows() {
  CUITextW* output = GetOutput();
  if (!output) return 0;
  return output->Bounds().Height() / output->GetLineHeight() + 1;
}

void CUIConsoleLog::TrimToRows(CUITextW* output) {
  const s32 rows = GetRows();
  const s32 count = output->GetLineCount();
  if (count > rows) {
    output->Replace(0, output->GetLineStart(count - rows), nullptr, 0, true);
    return;
  }
  // Padding at the start puts the text at the bottom, as far as the buffer allows.
  s32 missing = rows - count;
  const s32 room = output->GetBufSize() - 2 - output->GetLength();
  if (missing > room) missing = room;
  if (missing <= 0) return;
  const std::u16string breaks(std::size_t(missing), u'\n');
  output->Replace(0, 0, breaks.c_str(), missing, true);
}

void CUIConsoleLog::Fit() { Fit(GetOutput()); }

void CUIConsoleLog::Fit(CUITextW* output) {
  if (!m_Parent) return;
  CWindow* cover = CoverOn(m_Parent, this);
  if (cover) {
    // Only downwards: a window that already lies over the log stays there.
    for (const CWindow* c = m_Parent->GetFirstChild(); c != cover; c = c->GetNextSibling()) {
      if (c != this) continue;
      m_Parent->MoveChildUnder(this, cover, true);
      m_LoweredUnder = cover;
      break;
    }
  } else if (const CWindow* under = std::exchange(m_LoweredUnder, nullptr)) {
    // Back over the window it went beneath, or on top when that is gone.
    CWindow* back = m_Parent->GetFirstChild();
    while (back && back != under) back = back->GetNextSibling();
    CWindow* over = back ? back->GetPrevSibling() : nullptr;
    if (!back || !over)
      m_Parent->MoveChildToTop(this, true);
    else if (over != this)
      m_Parent->MoveChildUnder(this, over, true);
  }
  CWindow* backdrop = GetControl<CWindow>(kIdConsoleBackdrop);
  if (!backdrop || !output) return;
  const char16_t* text = output->GetTextW();
  const s32 length = output->GetLength();
  s32 first = 0;
  while (first < length && (text[first] == u'\n' || text[first] == u'\r')) ++first;
  if (first >= length || cover) {
    backdrop->ModifyStyle(0, kStyleVisible, true);
    return;
  }
  const s32 lines = output->GetLineCount();
  s32 line = 0;
  while (line + 1 < lines && output->GetLineStart(line + 1) <= first) ++line;
  // The field draws its rows down from its top, the first shown line first; below the last
  // row stays what does not make a whole row.
  const Rect& o = output->Bounds();
  const s32 row = line - output->GetFirstLine();
  const s32 top = o.top + row * output->GetLineHeight() - kBackdropMargin;
  const Rect band{m_Rect.left, s16(std::max<s32>(top, m_Rect.top)), m_Rect.right, m_Rect.bottom};
  if (!(backdrop->Bounds() == band)) backdrop->SetRect(band, true, false);
  if (!backdrop->HasStyle(kStyleVisible)) backdrop->ModifyStyle(kStyleVisible, 0, true);
}

void CUIConsoleLog::Print(const char* text, bool newLine) {
  CUITextW* output = GetOutput();
  if (!output || !text) return;
  const s32 limit = output->GetBufSize() - 1;
  std::u16string wide = ToWide(text);
  if (newLine && output->GetLength() > 0) wide.insert(wide.begin(), u'\n');
  const s32 n = s32(wide.size());
  if (n >= limit) return;
  const s32 length = output->GetLength();
  if (length + n >= limit) {
    const s32 visible = output->Bounds().Height() / output->GetLineHeight();
    if (visible + n < limit) {
      const s32 line = output->LineOf(n + length + visible - limit);
      const s32 end = line + 1 < output->GetLineCount() ? output->GetLineStart(line + 1) : length;
      output->Replace(0, end, nullptr, 0, false);
    } else {
      output->Replace(0, length, nullptr, 0, false);
    }
  }
  const s32 at = output->GetLength();
  output->Replace(at, at, wide.c_str(), n, true);
  TrimToRows(output);
  output->EnsureVisible(output->GetLength(), true);
  Fit(output);
  // Nothing reads the output's change notices. A flood of lines would otherwise fill the
  // interface queue faster than it is served, and mouse moves are dropped while it is half full.
  u32 now = 0;
  if (CMessageHeap* queue = GetQueue(&now))
    queue->CancelMessages(output, kMsgTextChanged, nullptr, nullptr);
}

void CUIConsoleLog::Clear() {
  CUITextW* output = GetOutput();
  if (!output) return;
  output->SetText("", true);
  TrimToRows(output);
  Fit(output);
}

void CUIConsoleLog::Layout(s32 width, s32 height) {
  // A minimised window reports no size: wrapping the log that narrow would cut the lines kept
  // to single characters, and the next print would trim away what it showed.
  if (ScreenTooSmall(width, height)) return;
  const Rect& r = m_Rect;
  const s32 bottom = height - CUIConsole::kBottomGap;
  const Rect placed{r.left, s16(bottom - r.Height() + 1), s16(width - 2 * r.left), s16(bottom)};
  CUITextW* output = GetOutput();
  if (output) output->SetWrapWidth(placed.Width() - 10);
  SetMaxSize(Point{s16(width), s16(height)});
  SetRect(placed, true, true);
  if (!output) return;
  const std::u16string text = output->GetTextW();
  output->SetTextW(text.c_str(), true);
  TrimToRows(output);
  output->EnsureVisible(output->GetLength(), true);
  Fit(output);
}

// ---- The listener and the console's functions

int ConsoleTerminalTarget::OnNotify(int code) {
  if (code == KOB::Terminal::NOTIFY_SIZE) LayoutConsole();
  return 1;
}

void LayoutConsole() {
  const s32 width = KOB::Terminal::GetWidth(), height = KOB::Terminal::GetHeight();
  if (g_Console) g_Console->Layout(width, height);
  if (g_ConsoleLog) g_ConsoleLog->Layout(width, height);
}

Result CreateConsole(ConsoleCommandFunc handler, const char* historyFile, CWindow* parent) {
  DestroyConsole();
  if (!parent) return BADPARAMS;
  CUIConsole* console = new CUIConsole(parent, handler, historyFile);
  if (!console) return NOTENOUGHMEM;
  if (Result r = console->Load(kConsoleLayout)) {
    delete console;
    return r;
  }
  CUIConsoleLog* log = new CUIConsoleLog(parent);
  if (!log) {
    delete console;
    return NOTENOUGHMEM;
  }
  if (Result r = log->Load(kConsoleLogLayout)) {
    delete log;
    delete console;
    return r;
  }
  // The log paints only its text: what lies under it is painted first, so old rows go when the
  // text scrolls (over the game that is the see-through desktop).
  log->ModifyStyle(kStyleTransparent, 0, false);
  // The console's band may stop short of its right edge (to line up with the log's).
  console->ModifyStyle(kStyleTransparent, 0, false);
  ConsoleTerminalTarget* target = new (std::nothrow) ConsoleTerminalTarget;
  if (!target) {
    delete log;
    delete console;
    return NOTENOUGHMEM;
  }
  g_Console = console;
  g_ConsoleLog = log;
  g_ConsoleTarget = target;
  console->Show();
  console->Activate(false);
  log->Show();
  log->ModifyStyle(kStyleVisible, 0, true);
  LayoutConsole();
  log->Clear();
  KOB::Terminal::AddTarget(target);
  return nullptr;
}

void DestroyConsole() {
  delete g_Console;
  delete g_ConsoleLog;
  if (g_ConsoleTarget) {
    KOB::Terminal::RemoveTarget(g_ConsoleTarget);
    delete g_ConsoleTarget;
    g_ConsoleTarget = nullptr;
  }
}

void ShowConsole(bool on) {
  if (g_Console) g_Console->Activate(on);
}

void ShowConsoleLog(bool on) {
  if (!g_ConsoleLog) return;
  if (on) g_ConsoleLog->Fit();
  g_ConsoleLog->ModifyStyle(on ? kStyleVisible : 0, on ? 0 : kStyleVisible, true);
}

void ShowConsoleInput(const char* text) {
  if (g_Console) g_Console->InsertInput(text);
}

void ConsoleLogPrint(const char* text, bool newLine) {
  if (g_ConsoleLog) g_ConsoleLog->Print(text, newLine);
}

void ClearConsoleLog() {
  if (g_ConsoleLog) g_ConsoleLog->Clear();
}

void FitConsoleLog() {
  if (g_ConsoleLog) g_ConsoleLog->Fit();
}

CUIConsole* GetConsole() { return g_Console; }
CUIConsoleLog* GetConsoleLog() { return g_ConsoleLog; }
ConsoleTerminalTarget* GetConsoleTarget() { return g_ConsoleTarget; }

}  // namespace DOKA
