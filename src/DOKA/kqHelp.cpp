/*
 * Loads an XML help document into flat arrays of topics and entries and answers lookups on them.
 * Load and LoadFromMemory clear the old content and hand a block to Parse, whose XMLReader fills
 * Data as elements open and close. Topics form a tree and entries a list per topic, linked by
 * numbers that start at 1, with 0 for none; texts are references into one shared pool. FindTopic
 * walks the tree by path. ClassifyHelpLink and IsHelpPictureName judge a name from its text,
 * without the loaded data.
 */
#include "DOKA/kqHelp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "platform/plUrl.h"

namespace DOKA {

using KOB::u8;

namespace {

// Element and attribute names of the help file.
struct Names {
  const KOB::Atom help{"help"};
  const KOB::Atom topic{"topic"};
  const KOB::Atom entry{"entry"};
  const KOB::Atom color{"color"};
  const KOB::Atom language{"language"};
  const KOB::Atom vspacing{"vspacing"};
  const KOB::Atom name{"name"};
  const KOB::Atom red{"red"};
  const KOB::Atom green{"green"};
  const KOB::Atom blue{"blue"};
  const KOB::Atom id{"id"};
  const KOB::Atom vcenter{"vcenter"};
  const KOB::Atom hcenter{"hcenter"};
  const KOB::Atom imageRows{"image_rows"};
  const KOB::Atom imageColumns{"image_columns"};
  const KOB::Atom imageRow{"image_row"};
  const KOB::Atom imageColumn{"image_column"};
  const KOB::Atom image{"image"};
  const KOB::Atom imageAlign{"image_align"};
  const KOB::Atom imagePadding{"image_padding"};
  const KOB::Atom link{"link"};
  const KOB::Atom font{"font"};
};

// The atoms are built on the first call, not during static initialisation, whose order across
// source files is not fixed.
const Names& N() {
  static const Names names;
  return names;
}

// Folds ASCII letters only; other bytes must match exactly. The final comparison is true only if
// both strings end together.
bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
    const char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// Only the text is folded, so the prefix must be given in lower case. A text shorter than the
// prefix fails at its terminator and is not read further.
bool StartsNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    const char x = (*text >= 'A' && *text <= 'Z') ? char(*text + 32) : *text;
    if (x != *prefix) return false;
  }
  return true;
}

// A row or column from 1, limited to 1 .. count, stored from 0.
s32 Cell(s32 value, s32 count) { return std::clamp(value, 1, std::max(count, 1)) - 1; }

// U+3000, the ideographic space, in UTF-8.
bool IsWideBlank(const char* p, const char* end) {
  // The length test comes first, so a character cut off at the end of the range is not read past
  // it.
  return end - p >= 3 && u8(p[0]) == 0xE3 && u8(p[1]) == 0x80 && u8(p[2]) == 0x80;
}

// The length of the blank at p (1 or 3 bytes), 0 for none. Line breaks count as blanks here.
size_t BlankAt(const char* p, const char* end) {
  // A tab is no blank here: CleanText trims it at the ends of a text but keeps it between words.
  // The caller must ensure p < end.
  if (*p == ' ' || *p == '\r' || *p == '\n') return 1;
  return IsWideBlank(p, end) ? 3 : 0;
}

}  // namespace

// The order of the tests matters: web prefixes are taken out before the colon test, which would
// refuse them. So "mailto:x" is refused, while "a/b" is a topic path.
HelpLink ClassifyHelpLink(const char* link) {
  if (!link || !*link) return HelpLink::None;
  // Without the cast, bytes of UTF-8 text from 0x80 up would be negative where char is signed, and
  // would count as control characters.
  for (const char* p = link; *p; ++p)
    if (u8(*p) < 0x20 || *p == 0x7F) return HelpLink::Refused;
  if (StartsNoCase(link, "http://") || StartsNoCase(link, "https://"))
    return Platform::IsWebAddress(link) ? HelpLink::Web : HelpLink::Refused;
  return std::strchr(link, ':') || std::strchr(link, '\\') ? HelpLink::Refused : HelpLink::Topic;
}

// Accepts a relative path with forward slashes whose components are neither empty nor "." or "..".
bool IsHelpPictureName(const char* name) {
  if (!name || !*name || *name == '/') return false;
  for (const char* p = name; *p; ++p)
    if (u8(*p) < 0x20 || *p == '\\' || *p == ':') return false;
  // The first component must not be a mount of the program's own folders.
  static const char* const kMounts[] = {"write", "appdata", "user", "users"};
  // A mount name counts only as a folder: "User/a.png" is refused, but a plain "user" without a
  // slash passes.
  const char* slash = std::strchr(name, '/');
  const std::string first(name, slash ? size_t(slash - name) : std::strlen(name));
  for (const char* mount : kMounts)
    if (SameNoCase(first.c_str(), mount) && slash) return false;
  for (const char* p = name;;) {
    const char* end = std::strchr(p, '/');
    const size_t n = end ? size_t(end - p) : std::strlen(p);
    if (n == 0) return false;  // "a//b" or a trailing "/"
    if ((n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return false;
    if (!end) return true;
    p = end + 1;
  }
}

// Texts are kept as offsets plus one because the pool may move when it grows. A pointer from Text
// is therefore good only until the next Add.
struct CKqHelp::Data {
  std::vector<HelpTopic> topics;   // topic n at n - 1
  std::vector<HelpEntry> entries;  // entry n at n - 1
  std::vector<std::pair<u32, u32>> colours;  // name reference, value; definition order
  std::string pool;

  // Null gives 0, but an empty text gets a real reference. In an empty pool "ab" gets 1 and, with
  // its terminator counted, the next text gets 4.
  u32 Add(const char* text) {
    if (!text) return 0;
    const u32 ref = u32(pool.size()) + 1;
    pool.append(text);
    pool.push_back('\0');
    return ref;
  }
  u32 Add(const std::string& text) { return Add(text.c_str()); }
  const char* Text(u32 ref) const {
    return ref && ref <= pool.size() ? pool.data() + (ref - 1) : nullptr;
  }
};

// Cleans an entry's text (see the header's rule): words unchanged, the blanks between them one
// space or as many line feeds as the run holds line breaks.
static std::string CleanText(const char* text, size_t length) {
  const char* p = text;
  const char* end = text + length;
  // Trimming at the ends is wider than BlankAt: it also drops tabs and the other control
  // characters.
  auto trimmable = [&](const char* at) -> size_t {
    if (u8(*at) <= 32) return 1;
    return IsWideBlank(at, end) ? 3 : 0;
  };
  while (p < end) {
    const size_t n = trimmable(p);
    if (!n) break;
    p += n;
  }
  while (end > p) {
    if (u8(end[-1]) <= 32) {
      --end;
    } else if (end - p >= 3 && IsWideBlank(end - 3, end)) {
      end -= 3;
    } else {
      break;
    }
  }
  std::string out;
  out.reserve(size_t(end - p));
  while (p < end) {
    size_t n = BlankAt(p, end);
    if (!n) {
      out.push_back(*p++);
      continue;
    }
    // A run with breaks loses its spaces: "a \r\n\r\n b" becomes "a", two line feeds, "b".
    int breaks = 0;
    while (p < end && (n = BlankAt(p, end))) {
      if (*p == '\r' || *p == '\n') {
        ++breaks;
        // Two different break characters in a row are one break, so "\r\n" counts once and "\n\n"
        // twice. This step skips the first of the pair and the one below the second.
        if (p + 1 < end && (p[1] == '\r' || p[1] == '\n') && p[1] != p[0]) ++p;
      }
      p += n;
    }
    if (breaks)
      out.append(size_t(breaks), '\n');
    else
      out.push_back(' ');
  }
  return out;
}

// Topics are opened at their start tag, so that children and entries find them on the stack;
// entries are added at their end tag, when their text has been read.
class CKqHelp::XMLReader : public KOB::IXmlReader {
 public:
  explicit XMLReader(CKqHelp& help) : m_Help(help), m_Data(*help.m_Data) {}

  void OnElementStart(KOB::IXmlElement* e) override {
    KOB::Atom name;
    e->GetName(name);
    const Names& n = N();
    if (name == n.help) {
      std::string language;
      e->GetAttributeString(language, n.language);
      const size_t keep = std::min<size_t>(language.size(), kHelpLanguageChars);
      std::memcpy(m_Help.m_Language, language.data(), keep);
      m_Help.m_Language[keep] = 0;
      // This replaces the default margin set by Clear whenever a help element occurs.
      m_Help.m_PageMargin = e->GetAttributeInt(n.vspacing);
    } else if (name == n.color) {
      const char* colourName = e->GetAttribute(n.name);
      if (!colourName) return;
      for (const auto& [ref, value] : m_Data.colours)
        if (!std::strcmp(m_Data.Text(ref), colourName)) return;  // the first value stays
      auto component = [&](const KOB::Atom& a) { return u32(std::clamp(e->GetAttributeInt(a), 0, 255)); };
      // Packs as 0xRRGGBB after limiting each part: red 300, green 16, blue -1 give 0xFF1000.
      const u32 value = component(n.red) << 16 | component(n.green) << 8 | component(n.blue);
      m_Data.colours.emplace_back(m_Data.Add(colourName), value);
    } else if (name == n.topic) {
      OpenTopic(e);
    }
  }

  void OnElementEnd(KOB::IXmlElement* e) override {
    KOB::Atom name;
    e->GetName(name);
    const Names& n = N();
    if (name == n.topic) {
      if (!m_Open.empty()) m_Open.pop_back();
    } else if (name == n.entry) {
      AddEntry(e);
    }
  }

 private:
  // Remembers the tail of both lists of an open topic, so that appending needs no walk along them.
  struct Open {
    u32 topic;
    u32 lastChild = 0, lastEntry = 0;
  };

  // 1 sets the flag, another value clears it, missing keeps inherited.
  static u32 Flag(KOB::IXmlElement* e, const KOB::Atom& a, u32 bit, u32 inherited) {
    // Only the asked bit is returned, so results can be combined with OR. Under a centred parent a
    // missing attribute keeps the bit and "0" clears it.
    if (!e->GetAttribute(a)) return inherited & bit;
    return e->GetAttributeInt(a) == 1 ? bit : 0;
  }

  void OpenTopic(KOB::IXmlElement* e) {
    const Names& n = N();
    const u32 parent = m_Open.empty() ? 0 : m_Open.back().topic;
    // The parent's flags already include what it inherited itself, so one level is enough.
    const u32 inherited = parent ? m_Data.topics[parent - 1].flags : 0;
    HelpTopic t{};
    const char* id = e->GetAttribute(n.id);
    t.id = id && *id ? m_Data.Add(id) : 0;
    t.parent = parent;
    t.flags = Flag(e, n.vcenter, kHelpVCenter, inherited) | Flag(e, n.hcenter, kHelpHCenter, inherited);
    t.imageRows = std::max(e->GetAttributeInt(n.imageRows), 1);
    t.imageColumns = std::max(e->GetAttributeInt(n.imageColumns), 1);
    // With 3 rows, image_row 5 is limited to 3 and stored as 2; 0 is raised to 1 and stored as 0.
    t.imageRow = Cell(e->GetAttributeInt(n.imageRow), t.imageRows);
    t.imageColumn = Cell(e->GetAttributeInt(n.imageColumn), t.imageColumns);
    m_Data.topics.push_back(t);
    const u32 self = u32(m_Data.topics.size());
    // Siblings in document order.
    u32& last = m_Open.empty() ? m_LastTop : m_Open.back().lastChild;
    // The first top-level topic needs no link, as it is number 1, where GetFirstTopic starts.
    if (last)
      m_Data.topics[last - 1].next = self;
    else if (parent)
      m_Data.topics[parent - 1].firstChild = self;
    // Must precede the push: last may refer into m_Open, which can move its elements when it
    // grows.
    last = self;
    m_Open.push_back({self});
  }

  void AddEntry(KOB::IXmlElement* e) {
    // An entry outside every topic belongs to no page.
    if (m_Open.empty()) return;
    const Names& n = N();
    Open& owner = m_Open.back();
    // This reference holds through the method because only the entries and the pool grow here, not
    // the topics.
    const HelpTopic& topic = m_Data.topics[owner.topic - 1];
    HelpEntry entry{};
    entry.text = m_Data.Add(CleanText(e->GetText(), e->GetTextLength()));
    const char* image = e->GetAttribute(n.image);
    entry.image = image && *image ? m_Data.Add(image) : 0;
    // The grid and the cell each fall back to the topic's values when the entry lacks the
    // attribute.
    entry.imageRows = e->GetAttribute(n.imageRows) ? std::max(e->GetAttributeInt(n.imageRows), 1)
                                                   : topic.imageRows;
    entry.imageColumns = e->GetAttribute(n.imageColumns)
                             ? std::max(e->GetAttributeInt(n.imageColumns), 1)
                             : topic.imageColumns;
    // An inherited row may lie outside the entry's own grid: stored row 4 with 2 entry rows
    // becomes 1.
    entry.imageRow = e->GetAttribute(n.imageRow)
                         ? Cell(e->GetAttributeInt(n.imageRow), entry.imageRows)
                         : std::min(topic.imageRow, entry.imageRows - 1);
    entry.imageColumn = e->GetAttribute(n.imageColumn)
                            ? Cell(e->GetAttributeInt(n.imageColumn), entry.imageColumns)
                            : std::min(topic.imageColumn, entry.imageColumns - 1);
    const char* link = e->GetAttribute(n.link);
    entry.link = link && *link ? m_Data.Add(link) : 0;
    entry.spaceAbove = std::clamp(e->GetAttributeInt(n.vspacing), -4096, 4096);
    entry.indent = std::clamp(e->GetAttributeInt(n.imagePadding), -4096, 4096);
    entry.flags = Flag(e, n.vcenter, kHelpVCenter, topic.flags) |
                  Flag(e, n.hcenter, kHelpHCenter, topic.flags);
    if (const char* align = e->GetAttribute(n.imageAlign); align && !std::strcmp(align, "right"))
      entry.flags |= kHelpImageRight;
    // Any other font name sets neither flag.
    if (const char* font = e->GetAttribute(n.font)) {
      if (SameNoCase(font, "large")) entry.flags |= kHelpLargeFont;
      else if (SameNoCase(font, "medium")) entry.flags |= kHelpMediumFlag;
    }
    const char* colour = e->GetAttribute(n.color);
    // The colour is resolved now, so its definition must come earlier in the document. An unknown
    // name yields kHelpDefaultColour, not the colour defined as "default".
    entry.colour = m_Help.FindColour(colour ? colour : "default");
    m_Data.entries.push_back(entry);
    const u32 self = u32(m_Data.entries.size());
    if (owner.lastEntry)
      m_Data.entries[owner.lastEntry - 1].next = self;
    else
      m_Data.topics[owner.topic - 1].firstEntry = self;
    owner.lastEntry = self;
  }

  CKqHelp& m_Help;
  Data& m_Data;
  std::vector<Open> m_Open;  // the open topics, innermost last
  u32 m_LastTop = 0;
};

CKqHelp::CKqHelp() : m_Data(new Data) {}

CKqHelp::~CKqHelp() { delete m_Data; }

// Assigns into the existing Data object instead of replacing it, so the reference held by a reader
// stays valid when Parse clears after an error.
void CKqHelp::Clear() {
  *m_Data = Data();
  m_Loaded = false;
  m_PageMargin = kHelpDefaultMargin;
  m_Language[0] = 0;
}

// Clearing first means that a file that fails to open leaves the help empty and not loaded, rather
// than showing the previous document.
bool CKqHelp::Load(const char* path) {
  Clear();
  KOB::RCPtr<KOB::IBlock> block;
  try {
    KOB::FS::OpenFile(block, path ? path : "", KOB::FS::OPEN_READ);
  } catch (const KOB::Exception&) {
    return false;
  }
  return Parse(block.Get());
}

bool CKqHelp::LoadFromMemory(const void* data, size_t size) {
  Clear();
  // The block takes a 32-bit size, so a larger one would be cut by the cast below.
  if (!data || size > 0xFFFFFFFFu) return false;
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(data, u32(size));
  return Parse(block.Get());
}

// An XML error discards everything read so far and returns false. Another KOB exception keeps the
// partial content and still counts as loaded.
bool CKqHelp::Parse(KOB::IBlock* block) {
  KOB::RCPtr<KOB::IXmlParser> parser;
  KOB::CreateXmlParser(parser);
  XMLReader reader(*this);
  try {
    parser->Parse(KOB::RCPtr<KOB::IBlock>(block), &reader);
  } catch (const KOB::XML::ExXmlException&) {
    const char* message = parser->GetErrorString();
    KOB_ERROR(KOB::Debug::g_CatDebug, "Help xml parsing error %s, line %d, char %d",
              message ? message : "", parser->GetErrorLine(), parser->GetErrorColumn());
    Clear();
    return false;
  } catch (const KOB::Exception&) {
    // What was read before the failure stays.
  }
  m_Loaded = true;
  return true;
}

// A path is relative to start's children if start is a valid topic and the path has no leading
// slash; otherwise it begins at the top level. An empty path gives the first topic of that level.
u32 CKqHelp::FindTopic(u32 start, const char* path) const {
  if (!path) return 0;
  u32 topic;
  if (GetTopic(start) && *path != '/') {
    topic = GetTopic(start)->firstChild;
  } else {
    topic = GetFirstTopic();
    if (*path == '/') ++path;
  }
  if (!*path) return topic;
  while (topic) {
    const HelpTopic& t = m_Data->topics[topic - 1];
    const char* id = GetText(t.id);
    const size_t n = id ? std::strlen(id) : 0;
    // The id must be a whole component of the path: "ab" does not name "abc".
    if (n && !std::strncmp(path, id, n) && (path[n] == 0 || path[n] == '/')) {
      if (!path[n]) return topic;
      path += n + 1;
      // A trailing slash names the first child, so "ab/" gives 0 if "ab" has none.
      if (!*path) return t.firstChild;
      topic = t.firstChild;
      continue;
    }
    // The search does not come back up: with two siblings of the same id, only the first is
    // entered. Topics without an id are passed over, together with their children.
    topic = t.next;
  }
  return 0;
}

// The pointer leads into the vector, so it must not be kept across Clear or another load.
const HelpTopic* CKqHelp::GetTopic(u32 topic) const {
  return topic && topic <= m_Data->topics.size() ? &m_Data->topics[topic - 1] : nullptr;
}

const HelpEntry* CKqHelp::GetEntry(u32 entry) const {
  return entry && entry <= m_Data->entries.size() ? &m_Data->entries[entry - 1] : nullptr;
}

u32 CKqHelp::GetTopicCount() const { return u32(m_Data->topics.size()); }
u32 CKqHelp::GetEntryCount() const { return u32(m_Data->entries.size()); }
const char* CKqHelp::GetText(u32 ref) const { return m_Data->Text(ref); }
u32 CKqHelp::GetFirstTopic() const { return m_Data->topics.empty() ? 0 : 1; }

// Names are compared with case, and a null or undefined name gives the default colour.
u32 CKqHelp::FindColour(const char* name) const {
  if (name)
    for (const auto& [ref, value] : m_Data->colours)
      if (!std::strcmp(m_Data->Text(ref), name)) return value;
  return kHelpDefaultColour;
}

}  // namespace DOKA
