#include "DOKA/uiRichText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiUTF8.h"

namespace DOKA {

namespace {

constexpr char16_t kBlank = u' ';
constexpr char16_t kHidden = 0x7F;  // not drawn before a tag or a line break
constexpr char16_t kCR = 0x0D, kLF = 0x0A;

bool IsBreak(char16_t c) { return c == kCR || c == kLF; }
bool EndsRun(char16_t c) { return c == 0 || IsBreak(c) || c == u'<'; }

// CR LF and LF CR are one break; a lone CR or LF is one too.
size_t BreakLength(const char16_t* at) {
  return (at[0] == kCR && at[1] == kLF) || (at[0] == kLF && at[1] == kCR) ? 2 : 1;
}

// The index of the tag's ">" for a "<" at open; the index of the terminating zero when the tag is
// not closed.
size_t FindClose(const char16_t* t, size_t open) {
  size_t i = open + 1;
  while (t[i] && t[i] != u'>') ++i;
  return i;
}

using Word = char[CUITextEx::kMaxTagWord + 1];

// The next word in [pos, end): leading blanks and U+007F skipped, U+007F inside dropped, the low
// 8 bits of each character kept. Returns the position after the word.
size_t ReadWord(const char16_t* t, size_t pos, size_t end, Word& out) {
  while (pos < end && (t[pos] == kBlank || t[pos] == kHidden)) ++pos;
  s32 n = 0;
  for (; pos < end && t[pos] != kBlank; ++pos)
    if (t[pos] != kHidden && n < CUITextEx::kMaxTagWord) out[n++] = char(t[pos] & 0xFF);
  out[n] = 0;
  return pos;
}

// The rest of the tag up to its ">", blanks trimmed at both ends.
void ReadName(const char16_t* t, size_t pos, size_t end, Word& out) {
  while (pos < end && t[pos] == kBlank) ++pos;
  while (end > pos && t[end - 1] == kBlank) --end;
  s32 n = 0;
  for (; pos < end && n < CUITextEx::kMaxTagWord; ++pos)
    if (t[pos] != kHidden) out[n++] = char(t[pos] & 0xFF);
  out[n] = 0;
}

// A decimal number, limited to what a pixel position or a colour component can use.
s32 ParseNumber(const char* word) {
  const long v = std::strtol(word, nullptr, 10);
  return s32(std::clamp<long>(v, -0x7FFF, 0x7FFF));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The base line height: the font's line height truncated; 0 for a value no line can have.
s32 BaseHeight(CAbcFont* font) {
  AbcFontMetrics metrics;
  font->GetMetrics(metrics);
  const float h = metrics.metric[0];
  return h > -32768.f && h < 32768.f ? s32(h) : 0;
}

// The tag at open: its name, where its arguments start and where it closes.
struct Tag {
  Word name;
  size_t args;
  size_t close;
};

Tag ReadTag(const char16_t* t, size_t open) {
  Tag tag;
  tag.close = FindClose(t, open);
  tag.args = ReadWord(t, open + 1, tag.close, tag.name);
  return tag;
}

enum class TabMode { None, Centre, Right };

}  // namespace

struct CUITextEx::State {
  struct Line {
    s32 height;
    s32 offset;  // where the line starts: its centre offset, else 0
  };
  std::vector<char16_t> text;  // with its terminator; empty before any text
  std::vector<Line> lines;
  std::vector<s32> tabs;      // one per tab tag, in text order
  std::vector<size_t> wraps;  // positions of the blanks replaced by U+000D, ascending
  std::map<std::string, CBitmap*> images;  // null: known to be missing
  s32 widest = 0;

  // The map's picture for a name; loaded and added on first use when it loads.
  CBitmap* Find(const char* name, bool load) {
    const auto found = images.find(name);
    if (found != images.end()) return found->second;
    if (!*name) return nullptr;
    if (!load) {
      images.emplace(name, nullptr);
      return nullptr;
    }
    CRL* loader = GetResourceLoader();
    void* object = nullptr;
    if (!loader || loader->Load(RES_IMAGE, name, &object, -1) || !object) return nullptr;
    CBitmap* bitmap = static_cast<CBitmap*>(object);
    images.emplace(name, bitmap);
    return bitmap;
  }
};

CUITextEx::CUITextEx(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId,
                     ControlReleaseFunc release)
    : CUIControl(parent, rect, style, id, targetId, release), m_State(new State) {}

CUITextEx::~CUITextEx() {
  CRL* loader = GetResourceLoader();
  for (auto& [name, bitmap] : m_State->images) {
    void* object = bitmap;
    if (object && loader) loader->Release(RES_IMAGE, &object);
  }
  delete m_State;
}

Result CUITextEx::SetTextW(const char16_t* text, bool redraw) {
  State& s = *m_State;
  s.text.clear();
  if (!text) text = u"";
  size_t n = 0;
  while (text[n]) ++n;
  s.text.assign(text, text + n + 1);
  Layout();
  if (redraw) Invalidate(nullptr, true);
  return nullptr;
}

Result CUITextEx::SetText(const char* text, bool redraw) {
  if (!text || !*text) return SetTextW(u"", redraw);
  const s32 count = Utf8Length(text);
  std::vector<char16_t> wide(size_t(count) + 1);
  if (!Utf8ToWide(wide.data(), count + 1, text, -1)) return BADPARAMS;
  return SetTextW(wide.data(), redraw);
}

void CUITextEx::Layout() {
  State& s = *m_State;
  s.lines.clear();
  s.tabs.clear();
  s.wraps.clear();
  s.widest = 0;
  if (!m_Font || s.text.size() <= 1) return;

  const s32 width = s32(m_Rect.right) - s32(m_Rect.left) + 1;
  const s32 base = BaseHeight(m_Font);
  char16_t* t = s.text.data();
  s32 x = 0, h = base;
  bool centred = false;
  TabMode mode = TabMode::None;
  s32 stop = 0, start = 0;
  size_t pendingTab = 0;  // the tab tag a centre or right tab is placed for

  auto placePending = [&] {
    if (mode == TabMode::Centre) s.tabs[pendingTab] = stop - (x - start) / 2;
    if (mode == TabMode::Right) s.tabs[pendingTab] = start + stop - x;
  };
  auto finishLine = [&] {
    const s32 offset = centred ? (width - x) / 2 : 0;
    centred = false;
    placePending();
    mode = TabMode::None;
    start = 0;
    s.lines.push_back({h, offset});
    s.widest = std::max(s.widest, x);
    h = base;
    x = 0;
  };

  s32 left[kMeasureRun + 1];
  size_t i = 0;
  bool afterTag = false;
  for (;;) {
    if (!t[i]) {
      if (afterTag) finishLine();
      break;
    }
    if (t[i] == u'<') {
      const Tag tag = ReadTag(t, i);
      if (!t[tag.close]) {
        finishLine();
        break;
      }
      if (!std::strcmp(tag.name, "image") || !std::strcmp(tag.name, "imagetransp")) {
        Word name;
        ReadName(t, tag.args, tag.close, name);
        if (CBitmap* bitmap = s.Find(name, true)) {
          x += bitmap->GetWidth();
          h = std::max(h, s32(bitmap->GetHeight()));
        }
      } else if (!std::strcmp(tag.name, "center")) {
        centred = true;
      } else if (!std::strcmp(tag.name, "tab")) {
        placePending();
        start = x;
        stop = width / 2;
        mode = TabMode::None;
        pendingTab = s.tabs.size();
        s.tabs.push_back(stop);
        Word word;
        size_t pos = ReadWord(t, tag.args, tag.close, word);
        if (IsDigit(word[0])) {
          stop = ParseNumber(word);
          ReadWord(t, pos, tag.close, word);
          if (!std::strcmp(word, "center")) mode = TabMode::Centre;
          else if (!std::strcmp(word, "right")) mode = TabMode::Right;
        }
        if (mode == TabMode::None) {
          x = stop;
          s.tabs[pendingTab] = stop;
        }
      }
      i = tag.close + 1;
      afterTag = true;
      continue;
    }

    afterTag = false;
    size_t n = 0;
    while (n < size_t(kMeasureRun) && !EndsRun(t[i + n])) ++n;
    const s32 measured = s32(n) - (n >= 2 && t[i + n - 1] == kHidden ? 1 : 0);
    if (!m_Font->LayoutText(t + i, measured, nullptr, nullptr, left, nullptr, nullptr,
                            kMeasureRun + 1))
      std::fill(left, left + measured + 1, 0);
    s32 blank = -1;
    bool wrapped = false;
    for (s32 j = 0; j <= measured; ++j) {
      if (blank >= 0 && x + left[j] >= width) {
        // A line that ends by wrapping starts at the left edge (offset 0), also in a centred
        // paragraph: only its last line is centred. A centre or right tab whose text wraps stays a plain stop: its text no longer ends
        // on this line.
        if (mode != TabMode::None) {
          s.tabs[pendingTab] = stop;
          mode = TabMode::None;
        }
        t[i + size_t(blank)] = kCR;
        s.wraps.push_back(i + size_t(blank));
        s.widest = std::max(s.widest, x + left[blank]);
        s.lines.push_back({h, 0});
        h = base;
        x = 0;
        i += size_t(blank) + 1;
        wrapped = true;
        break;
      }
      if (j < measured && t[i + size_t(j)] == kBlank) blank = j;
    }
    if (wrapped) continue;
    x += left[measured];
    i += n;
    if (!t[i]) {
      finishLine();
      break;
    }
    if (IsBreak(t[i])) {
      finishLine();
      i += BreakLength(t + i);
    }
  }
}

void CUITextEx::OnPaint(CDC* dc, const Rect&) {
  State& s = *m_State;
  if (!dc || !m_Font || s.lines.empty() || s.text.size() <= 1) return;
  const s32 base = BaseHeight(m_Font);
  const s32 left = m_Rect.left, top = m_Rect.top;
  const char16_t* t = s.text.data();
  size_t line = 0, tab = 0, wrap = 0;
  s32 x = s.lines[0].offset, y = 0, h = s.lines[0].height;
  u32 colour = 0xFFFFFF, shadow = 0xFFFFFF;
  bool shadowOn = false;

  // Three numbers as a pixel value of the context; false when one of them is negative.
  auto readColour = [&](const Tag& tag, u32& pixel) {
    Word word;
    s32 rgb[3];
    size_t pos = tag.args;
    for (s32& v : rgb) {
      pos = ReadWord(t, pos, tag.close, word);
      v = ParseNumber(word);
    }
    const Color c{u8(rgb[2] & 0xFF), u8(rgb[1] & 0xFF), u8(rgb[0] & 0xFF), 255};
    dc->ColorToPixel(&c, pixel);
    return rgb[0] >= 0 && rgb[1] >= 0 && rgb[2] >= 0;
  };

  size_t i = 0;
  while (t[i]) {
    if (t[i] == u'<') {
      const Tag tag = ReadTag(t, i);
      if (!t[tag.close]) break;
      const bool transparent = !std::strcmp(tag.name, "imagetransp");
      if (transparent || !std::strcmp(tag.name, "image")) {
        Word name;
        ReadName(t, tag.args, tag.close, name);
        if (CBitmap* bitmap = s.Find(name, false)) {
          const u32 key = transparent ? bitmap->GetPixel(0, 0) : 0xFFFFFFFFu;
          dc->Blit(bitmap, left + x, top + y + (h - bitmap->GetHeight()) / 2, 32000, 32000, 0, 0,
                   key, nullptr);
          x += bitmap->GetWidth();
        }
      } else if (!std::strcmp(tag.name, "tab")) {
        if (tab < s.tabs.size()) x = s.tabs[tab++];
      } else if (!std::strcmp(tag.name, "color")) {
        readColour(tag, colour);
      } else if (!std::strcmp(tag.name, "shadowcolor")) {
        shadowOn = readColour(tag, shadow);
      }
      i = tag.close + 1;
      continue;
    }
    if (IsBreak(t[i])) {
      while (wrap < s.wraps.size() && s.wraps[wrap] < i) ++wrap;
      const bool wrapMark = wrap < s.wraps.size() && s.wraps[wrap] == i;
      i += wrapMark ? 1 : BreakLength(t + i);
      if (++line >= s.lines.size()) break;
      y += h;
      h = s.lines[line].height;
      x = s.lines[line].offset;
      continue;
    }
    size_t n = 0;
    while (!EndsRun(t[i + n])) ++n;
    const s32 count = s32(n) - (t[i + n - 1] == kHidden ? 1 : 0);
    if (count > 0) {
      const s32 ty = top + y + (h - base) / 2;
      if (shadowOn) DrawTextW(dc, m_Font, left + x + 1, ty + 1, t + i, count, shadow);
      x += DrawTextW(dc, m_Font, left + x, ty, t + i, count, colour);
    }
    i += n;
  }
}

s32 CUITextEx::GetTextHeight() const {
  s32 sum = 0;
  for (const State::Line& l : m_State->lines) sum += l.height;
  return sum;
}

const char16_t* CUITextEx::GetTextW() const {
  return m_State->text.empty() ? u"" : m_State->text.data();
}

s32 CUITextEx::GetLineCount() const { return s32(m_State->lines.size()); }

s32 CUITextEx::GetLineHeight(s32 line) const {
  return line >= 0 && size_t(line) < m_State->lines.size() ? m_State->lines[size_t(line)].height
                                                           : 0;
}

s32 CUITextEx::GetLineOffset(s32 line) const {
  return line >= 0 && size_t(line) < m_State->lines.size() ? m_State->lines[size_t(line)].offset
                                                           : 0;
}

s32 CUITextEx::GetTabCount() const { return s32(m_State->tabs.size()); }

s32 CUITextEx::GetTabOffset(s32 tab) const {
  return tab >= 0 && size_t(tab) < m_State->tabs.size() ? m_State->tabs[size_t(tab)] : 0;
}

s32 CUITextEx::GetWidestLine() const { return m_State->widest; }

}  // namespace DOKA
