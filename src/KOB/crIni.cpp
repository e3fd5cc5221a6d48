/*
 * Parses INI text into a list of sections, each a list of records, and writes that back in the
 * same order. Hash indexes beside the lists map a name to list iterators, and a lookup takes the
 * last one, so a later duplicate hides an earlier. Lists and indexes must change together:
 * AppendSection and AppendRecord keep them in step when adding, RemoveSection and RemoveKey when
 * erasing. Read takes lines from LineReader into the append functions; Write and SaveFile build
 * the whole text first. Merging and comparing walk documents through IIni.
 */
#include "KOB/crIni.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "KOB/blkPageCompress.h"
#include "KOB/crColor.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"

namespace KOB {

namespace {

// Folds a to z only, whatever the locale; bytes outside ASCII stay as they are and so must match
// exactly.
char FoldCase(char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; }

// Names hash and compare ignoring ASCII case; lookups take a view of the caller's text.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    // FNV-1a over the folded bytes. It has to fold exactly as NameEqual does, or equal names could
    // land in different buckets and not be found.
    u32 h = 2166136261u;
    for (char c : s) h = (h ^ u8(FoldCase(c))) * 16777619u;
    return h;
  }
};
struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
  }
};
// A vector in the index is never left empty: the remove functions erase the entry with its last
// iterator. The lookups rely on this when they call back() unchecked.
template <class T>
using NameIndex = std::unordered_map<std::string, std::vector<T>, NameHash, NameEqual>;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A null name becomes the empty one, so a null section finds a section written as "[]".
std::string_view View(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// A key, or a comment line of a section (whose name is empty and which no lookup finds).
struct Record {
  std::string name, value, comment;
  bool isComment = false;
};
using RecordList = std::list<Record>;

// List iterators survive the insertion and removal of other elements, which is what lets keys
// store them. A copied Section would still have keys pointing into the original's records, so
// sections are built in place.
struct Section {
  std::string name, comment;
  RecordList records;
  NameIndex<RecordList::iterator> keys;  // per name, the keys in document order
};
using SectionList = std::list<Section>;

// Strict integer: blanks, sign, then "0x"/"0X" + hex digits or decimal digits to the end.
int StrictInt(const char* p) {
  while (IsBlank(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // Unsigned, so that overflow wraps instead of being undefined: "4294967295" gives -1 and "-0x10"
  // gives -16.
  u32 value = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    if (!*p) return 0;
    for (; *p; ++p) {
      int d = *p >= '0' && *p <= '9'   ? *p - '0'
              : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
              : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10
                                       : -1;
      if (d < 0) return 0;
      value = value * 16 + u32(d);
    }
  } else {
    if (!*p) return 0;
    for (; *p; ++p) {
      // Even a trailing blank makes the result 0. Read trims the values it stores, SetString does
      // not.
      if (*p < '0' || *p > '9') return 0;
      value = value * 10 + u32(*p - '0');
    }
  }
  return int(negative ? 0u - value : value);
}

// Lenient decimal integer, wrapping at 32 bits: blanks skipped, stops at the first non-digit.
int LenientInt(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  u32 value = 0;
  // Stops where StrictInt would fail: "12abc" gives 12, and "0x1F" gives 0 because the x ends the
  // number.
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + u32(*p - '0');
  return int(negative ? 0u - value : value);
}

// The start of each comma-separated field, at most count of them.
std::vector<const char*> Fields(const char* text, int count) {
  // The pointers lead into text and no field is cut off at its comma, so the converter has to stop
  // there by itself. "1,,3" gives three fields, the middle one converting to 0; an empty text
  // still gives one field.
  std::vector<const char*> fields;
  for (const char* p = text; p && int(fields.size()) < count;) {
    fields.push_back(p);
    p = std::strchr(p, ',');
    if (p) ++p;
  }
  return fields;
}

std::string FormatFloat(float value) {
  char buffer[128];
  // The # flag keeps the decimal point and the trailing zeros, so 2 prints as "2.000..." and is
  // cut down to "2." below.
  std::snprintf(buffer, sizeof buffer, "%#.48g", double(value));
  std::string s = buffer;
  // Drop the fraction's trailing zeros, keeping the point (and any exponent).
  std::size_t e = s.find_first_of("eE");
  // The exponent is split off before the zeros are trimmed; otherwise e-10 would lose its last
  // digit and become e-1.
  std::string exponent = e == std::string::npos ? "" : s.substr(e);
  std::string mantissa = s.substr(0, e);
  if (mantissa.find('.') != std::string::npos)
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
  return mantissa + exponent;
}

class CHashIni : public IIni, public CRefCounted {
 public:
  // Holds a reference, so the document outlives the caller's own pointer to it. GetName may be
  // called only after Next has returned true, since m_At otherwise points at no section.
  class CSectionEnum : public IEnum, public CRefCounted {
   public:
    explicit CSectionEnum(RCPtr<CHashIni> ini) : m_Ini(std::move(ini)) {}
    bool Next() override {
      if (m_First) {
        m_First = false;
        m_At = m_Ini->m_Sections.begin();
      } else if (m_At != m_Ini->m_Sections.end()) {
        ++m_At;
      }
      return m_At != m_Ini->m_Sections.end();
    }
    const char* GetName() override { return m_At->name.c_str(); }

   private:
    RCPtr<CHashIni> m_Ini;
    SectionList::iterator m_At;
    bool m_First = true;
  };

  // The reference keeps the document alive but not the section: removing that section or reading
  // new content leaves m_Section dangling. A null section, from a name that was not found, gives
  // an empty enumeration.
  class CKeyEnum : public IEnum, public CRefCounted {
   public:
    CKeyEnum(RCPtr<CHashIni> ini, Section* section) : m_Ini(std::move(ini)), m_Section(section) {}
    bool Next() override {
      if (!m_Section) return false;
      if (m_First) {
        m_First = false;
        m_At = m_Section->records.begin();
      } else if (m_At != m_Section->records.end()) {
        ++m_At;
      }
      while (m_At != m_Section->records.end() && m_At->isComment) ++m_At;
      return m_At != m_Section->records.end();
    }
    const char* GetName() override { return m_At->name.c_str(); }

   private:
    RCPtr<CHashIni> m_Ini;
    Section* m_Section;
    RecordList::iterator m_At;
    bool m_First = true;
  };

  const char* GetString(const char* section, const char* key) override {
    Record* r = FindKey(section, key);
    return r ? r->value.c_str() : nullptr;
  }

  int GetInt(const char* section, const char* key) override {
    const char* v = GetString(section, key);
    return v ? StrictInt(v) : 0;
  }

  bool GetInts(const char* section, const char* key, int* values, int count) override {
    const char* v = GetString(section, key);
    if (!v || count <= 0) return false;
    std::vector<const char*> fields = Fields(v, count);
    for (std::size_t i = 0; i < fields.size(); ++i) values[i] = LenientInt(fields[i]);
    return int(fields.size()) == count;
  }

  void SetString(const char* section, const char* key, const char* value) override {
    Section* s = FindSection(section);
    // An unknown section is created at the end of the document, and a new key below goes after the
    // section's last record, comment lines included.
    if (!s) s = AppendSection(View(section), {});
    std::string_view name = View(key);
    if (Record* r = FindKeyIn(s, name)) {
      r->name = name;  // same name ignoring case: the index entry stays valid
      r->value = View(value);
      return;
    }
    AppendRecord(s, Record{std::string(name), std::string(View(value)), {}, false});
  }

  void SetInt(const char* section, const char* key, int value) override {
    SetString(section, key, std::to_string(value).c_str());
  }

  void RemoveSection(const char* section) override {
    auto it = m_Index.find(View(section));
    if (it == m_Index.end()) return;
    // The iterator must be used before pop_back discards it. If an earlier section has the same
    // name, lookups find that one from now on.
    m_Sections.erase(it->second.back());
    it->second.pop_back();
    if (it->second.empty()) m_Index.erase(it);
  }

  void RemoveKey(const char* section, const char* key) override {
    Section* s = FindSection(section);
    if (!s) return;
    auto it = s->keys.find(View(key));
    if (it == s->keys.end()) return;
    // As with sections, only the last key of the name goes, and an earlier duplicate becomes
    // visible again.
    s->records.erase(it->second.back());
    it->second.pop_back();
    if (it->second.empty()) s->keys.erase(it);
  }

  bool TryGetFloat(const char* section, const char* key, float& out) override {
    // True says only that the key exists: text that is no number still stores 0.
    return GetFloats(section, key, &out, 1);
  }

  float GetFloat(const char* section, const char* key) override {
    const char* v = GetString(section, key);
    return v ? std::strtof(v, nullptr) : 0.0f;
  }

  bool GetFloats(const char* section, const char* key, float* values, int count) override {
    const char* v = GetString(section, key);
    if (!v || count <= 0) return false;
    std::vector<const char*> fields = Fields(v, count);
    for (std::size_t i = 0; i < fields.size(); ++i) values[i] = std::strtof(fields[i], nullptr);
    return int(fields.size()) == count;
  }

  void SetFloats(const char* section, const char* key, const float* values, int count) override {
    // The values 1 and 2.5 become "1., 2.5"; the blank after the comma does no harm, as strtof
    // skips it. With count 0 the key is stored with an empty value.
    std::string text;
    for (int i = 0; i < count; ++i) {
      if (i) text += ", ";
      text += FormatFloat(values[i]);
    }
    SetString(section, key, text.c_str());
  }

  u32 GetColor(const char* section, const char* key) override {
    int c[3];
    if (!ThreeParts(section, key, c)) return 0;
    // Each part keeps its low 8 bits rather than being clamped: "255,128,0" gives 0xFFFF8000,
    // while a part of 300 becomes 44.
    return 0xFF000000u | (u32(c[0]) & 0xFF) << 16 | (u32(c[1]) & 0xFF) << 8 | (u32(c[2]) & 0xFF);
  }

  u32 GetColorHSV(const char* section, const char* key) override {
    int c[3];
    if (!ThreeParts(section, key, c)) return 0;
    return Color::HSVToARGB(float(c[0]), float(c[1]), float(c[2]));
  }

  bool HasSection(const char* section) override { return FindSection(section) != nullptr; }
  bool HasKey(const char* section, const char* key) override {
    return FindKey(section, key) != nullptr;
  }

  void CreateSectionEnum(RCPtr<IEnum>& out) override { out = new CSectionEnum(this); }
  void CreateKeyEnum(RCPtr<IEnum>& out, const char* section) override {
    out = new CKeyEnum(this, FindSection(section));
  }

  bool Write(RCPtr<IBlock> block) override {
    std::string text = ToText();
    // Sizing the block first drops any tail of longer previous content.
    block->SetSize(u32(text.size()));
    if (!text.empty()) block->Write(0, text.data(), u32(text.size()));
    return true;
  }

  bool SaveFile(const char* path) override {
    const std::string target = path ? path : "";
    const std::string temp = FS::TempFilePath(target.c_str());
    RCPtr<IBlock> block;
    FS::OpenFile(block, temp.c_str(), FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
    if (!block) return false;
    try {
      Write(block);
      block->Flush();
      // Lets go of the temporary file before it is renamed over the target; the flush has to come
      // earlier, while the block is still held.
      block.Reset();
      FS::ReplaceFileAtomically(temp.c_str(), target.c_str());
    } catch (...) {
      block.Reset();
      try {
        // An Exception from this clean-up is swallowed, so that the rethrow below reports the
        // failure that stopped the save.
        if (FS::Exists(temp.c_str())) FS::Delete(temp.c_str());
      } catch (const Exception&) {
      }
      throw;
    }
    return true;
  }

  bool Read(RCPtr<IBlock> block) override {
    Clear();
    LineReader reader(block);
    std::string line;
    Section* current = nullptr;
    while (reader.NextLine(line)) {
      std::string_view text = line, comment;
      bool hasComment = false;
      // The comment is split off first, so a value cannot contain a semicolon, and "=" or brackets
      // after one mean nothing. "Speed = 10 ; fast" gives the key "Speed", the value "10" and the
      // comment " fast", whose blank is kept for writing back.
      if (std::size_t semi = text.find(';'); semi != std::string_view::npos) {
        comment = text.substr(semi + 1);
        text = text.substr(0, semi);
        hasComment = true;
      }
      std::string_view key = text, value;
      // Only the first "=" separates: "a=b=c" is the key "a" with the value "b=c". A line without
      // one becomes a key with an empty value.
      if (std::size_t eq = text.find('='); eq != std::string_view::npos) {
        key = text.substr(0, eq);
        value = Trim(text.substr(eq + 1));
      }
      key = Trim(key);
      // The name between the brackets is not trimmed, so "[ A ]" and "[A]" are different sections.
      if (key.size() >= 2 && key.front() == '[' && key.back() == ']') {
        current = AppendSection(key.substr(1, key.size() - 2), comment);
        continue;
      }
      if (!current) continue;  // nothing before the first section counts
      // A line without a key leaves at most its comment; a value after a bare "=" is dropped, and
      // so is a lone semicolon.
      if (key.empty()) {
        if (hasComment && !comment.empty())
          AppendRecord(current, Record{{}, {}, std::string(comment), true});
        continue;
      }
      AppendRecord(current,
                   Record{std::string(key), std::string(value), std::string(comment), false});
    }
    return true;
  }

  bool LoadFile(const char* path) override {
    RCPtr<IBlock> block;
    // Opening comes before Read clears anything, so an exception from the open leaves the current
    // document intact.
    FS::OpenFile(block, path, FS::OPEN_READ);
    return Read(block);
  }

 private:
  // Delivers the lines of a block, reading it in chunks. A line ends at CR or LF; a zero byte
  // ends the line's text (the rest up to the line break is dropped), as the text is handed on
  // as a zero-terminated string.
  class LineReader {
   public:
    explicit LineReader(RCPtr<IBlock> block) : m_Block(std::move(block)) {
      m_Size = m_Block->GetSize();
    }
    bool NextLine(std::string& line) {
      line.clear();
      int c;
      // Skips all line-break characters in a row, which handles CR LF pairs and swallows empty
      // lines. A last line without a break is still delivered.
      while ((c = Get()) == '\r' || c == '\n') {
      }
      if (c < 0) return false;
      bool cut = false;
      for (; c >= 0 && c != '\r' && c != '\n'; c = Get()) {
        if (c == 0) cut = true;
        if (!cut) line += char(c);
      }
      return true;
    }

   private:
    // Returns the next byte as 0 to 255, or -1 at the end; the u8 cast keeps a 0xFF byte from
    // looking like the end. A block of 5000 bytes is fetched as 4097 and then 903.
    int Get() {
      if (m_Pos == m_Fill) {
        if (m_Offset >= m_Size) return -1;
        m_Fill = std::min<u32>(sizeof m_Buffer, m_Size - m_Offset);
        m_Block->Read(m_Offset, m_Buffer, m_Fill);
        m_Offset += m_Fill;
        m_Pos = 0;
      }
      return u8(m_Buffer[m_Pos++]);
    }
    RCPtr<IBlock> m_Block;
    u32 m_Size, m_Offset = 0, m_Fill = 0, m_Pos = 0;
    char m_Buffer[4097];
  };

  void Clear() {
    m_Index.clear();
    m_Sections.clear();
  }

  Section* FindSection(const char* name) {
    auto it = m_Index.find(View(name));
    return it == m_Index.end() ? nullptr : &*it->second.back();
  }

  static Record* FindKeyIn(Section* s, std::string_view name) {
    auto it = s->keys.find(name);
    return it == s->keys.end() ? nullptr : &*it->second.back();
  }

  Record* FindKey(const char* section, const char* key) {
    Section* s = FindSection(section);
    return s ? FindKeyIn(s, View(key)) : nullptr;
  }

  // The returned pointer stays valid until this section is erased, because list nodes do not move.
  Section* AppendSection(std::string_view name, std::string_view comment) {
    m_Sections.emplace_back();
    auto it = std::prev(m_Sections.end());
    it->name = name;
    it->comment = comment;
    m_Index[it->name].push_back(it);
    return &*it;
  }

  static void AppendRecord(Section* s, Record record) {
    s->records.push_back(std::move(record));
    auto it = std::prev(s->records.end());
    // Comment lines live in the list alone: they keep their place when written, and no lookup has
    // to skip them.
    if (!it->isComment && !it->name.empty()) s->keys[it->name].push_back(it);
  }

  bool ThreeParts(const char* section, const char* key, int out[3]) {
    const char* v = GetString(section, key);
    if (!v) return false;
    std::vector<const char*> fields = Fields(v, 3);
    // Missing parts count as 0, so "10,20" gives 10, 20, 0; only a missing key makes the result
    // false.
    for (std::size_t i = 0; i < 3; ++i) out[i] = i < fields.size() ? LenientInt(fields[i]) : 0;
    return true;
  }

  // Counts what Emit would append, so the text is built in one allocation.
  struct Counter {
    std::size_t size = 0;
    Counter& append(std::string_view s) {
      size += s.size();
      return *this;
    }
  };

  // Runs once on a Counter and once on the string, so it may use only append calls that both
  // offer, and must append the same text each time.
  template <class Out>
  void Emit(Out& out) const {
    auto line = [&out](std::string_view a, std::string_view b, std::string_view c,
                       const std::string& comment) {
      out.append(a).append(b).append(c);
      // Read trims the blank before the semicolon from the value, so it does not pile up over
      // repeated saves.
      if (!comment.empty()) out.append(" ;").append(comment);
      out.append("\r\n");
    };
    for (const Section& s : m_Sections) {
      line("[", s.name, "]", s.comment);
      for (const Record& r : s.records) {
        if (r.isComment)
          out.append(";").append(r.comment).append("\r\n");
        else
          line(r.name, "=", r.value, r.comment);
      }
      // The blank line between sections is skipped on reading, so it is not doubled by the next
      // save either.
      out.append("\r\n");
    }
  }

  std::string ToText() const {
    Counter counter;
    Emit(counter);
    std::string out;
    out.reserve(counter.size);
    Emit(out);
    return out;
  }

  SectionList m_Sections;
  NameIndex<SectionList::iterator> m_Index;  // per name, the sections in document order
};

}  // namespace

void CreateIni(RCPtr<IIni>& out) { out = new CHashIni; }

void LoadIni(RCPtr<IIni>& out, const char* path) {
  // Loads into a local document, so out never receives a half-read one. Exceptions other than the
  // two caught here pass on and leave out unchanged.
  RCPtr<IIni> ini = new CHashIni;
  try {
    ini->LoadFile(path);
  } catch (const FS::Exception&) {
    out = nullptr;
    return;
  } catch (const CPageCompressBlock::ExInvalidFormat& e) {
    KOB_ERROR(Debug::g_CatDebug,
              "%s cannot be read: its compressed data is damaged or cut short (%s(%d))",
              path ? path : "", ShortFileName(e.GetFile() ? e.GetFile() : ""), e.GetLine());
    out = nullptr;
    return;
  }
  out = ini;
}

void ReadIni(RCPtr<IIni>& out, RCPtr<IBlock> block) {
  RCPtr<IIni> ini = new CHashIni;
  ini->Read(std::move(block));
  out = ini;
}

namespace {
// Calls visit(section, key) for every key of the document, section by section.
template <class Visit>
void ForEachKey(IIni* ini, Visit visit) {
  RCPtr<IIni::IEnum> sections;
  ini->CreateSectionEnum(sections);
  while (sections->Next()) {
    std::string section = sections->GetName();
    RCPtr<IIni::IEnum> keys;
    ini->CreateKeyEnum(keys, section.c_str());
    // The names are copied before the first visit, so the key enumerator is no longer stepped
    // while visit may be changing a document.
    std::vector<std::string> names;
    while (keys->Next()) names.push_back(keys->GetName());
    for (const std::string& key : names) visit(section.c_str(), key.c_str());
  }
}
}  // namespace

void MergeIni(RCPtr<IIni> destination, RCPtr<IIni> source) {
  ForEachKey(source.Get(), [&](const char* section, const char* key) {
    // Comments do not travel: a new key gets none, and a replaced one keeps the destination's.
    destination->SetString(section, key, source->GetString(section, key));
  });
}

void CompareIni(RCPtr<IIni> base, RCPtr<IIni> other, bool compareValues, RCPtr<IIni>* matching,
                RCPtr<IIni>* differing) {
  // base and other are held by value, so a result may be stored in the very variable that was
  // passed for either.
  if (matching) CreateIni(*matching);
  if (differing) CreateIni(*differing);
  ForEachKey(other.Get(), [&](const char* section, const char* key) {
    const char* mine = base->GetString(section, key);
    const char* theirs = other->GetString(section, key);
    // Values compare as text, so "10" and "010" differ. With compareValues set, a base value of 10
    // against 20 goes to differing, stored as 10.
    RCPtr<IIni>* into =
        mine && (!compareValues || std::strcmp(mine, theirs) == 0) ? matching : differing;
    if (into) (*into)->SetString(section, key, mine ? mine : theirs);
  });
}

}  // namespace KOB
