/*
 * Turns INI text into records and back. Linked lists hold the records in writing order, while the
 * hash tables serve lookups by name. Loading pulls blocks through a temporary reader, splits them
 * into lines and makes records from the header and key lines. Lookups end at text inside a record,
 * which the typed getters parse afresh on every call. A change must keep lists and tables in step:
 * a record enters its table when it is made, is linked by the caller, and must be out of the table
 * before it is freed. Saving measures the whole document first, then fills one buffer of that
 * size.
 */
#include "DOKA/uiHashIni.h"

#include <cstddef>
#include <cstring>

#include "DOKA/uiMem.h"
#include "KOB/crAllocator.h"
#include "KOB/fs.h"

namespace DOKA {

using KOB::s8;
using KOB::u8;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trims blanks and tabs at both ends of [text, text + length).
void Trim(const char*& text, u32& length) {
  while (length && IsBlank(*text)) ++text, --length;
  while (length && IsBlank(text[length - 1])) --length;
}

u32 Length(const char* text) { return text ? u32(std::strlen(text)) : 0; }

bool HasLineBreak(const char* text) {
  return text && (std::strchr(text, '\r') || std::strchr(text, '\n'));
}

// The tables' hash: FNV-1a of the name with ASCII letters folded to upper case, continuing from
// seed (a section's hash for its keys).
u32 FoldedHash(const char* name, u32 seed = 2166136261u) {
  u32 h = seed;
  for (const char* p = name; *p; ++p) {
    const char c = *p >= 'a' && *p <= 'z' ? char(*p - ('a' - 'A')) : *p;
    // The cast to u8 keeps the hash the same whether char is signed or not.
    h = (h ^ u8(c)) * 16777619u;
  }
  return h;
}

// The table passes the address of the record's name field, not the text itself, hence the double
// indirection. FindSection passes &name for the same reason.
u32 SectionHash(const void* key, u32 buckets) {
  return FoldedHash(*static_cast<const char* const*>(key)) % buckets;
}

// Zero means equal. The comparison ignores case, so FoldedHash has to fold case too, or equal
// names could land in different buckets.
int SectionEqual(const void* a, const void* b) {
  return StrCompareNoCase(*static_cast<const char* const*>(a),
                          *static_cast<const char* const*>(b));
}

u32 KeyHash(const void* key, u32 buckets) {
  const auto* id = static_cast<const IniKey::Id*>(key);
  // Continuing from the section's hash gives key "B" of section "A" the hash of "AB". Section "AB"
  // can collide with such a pair, and KeyEqual then tells them apart by section.
  return FoldedHash(id->name, id->section->nameHash) % buckets;
}

int KeyEqual(const void* a, const void* b) {
  const auto* x = static_cast<const IniKey::Id*>(a);
  const auto* y = static_cast<const IniKey::Id*>(b);
  // Sections are compared by address, so two sections of the same name keep separate keys.
  if (x->section != y->section) return 1;
  return StrCompareNoCase(x->name, y->name);
}

// Bytes of the written lines, line end included (the zero of the line buffer not).
std::size_t HeaderLineSize(const IniSection* s) {
  // Bracket, name, bracket and line end: "[A]" takes 5 bytes. A comment adds a blank and a
  // semicolon, so "[A] ;x" takes 8. WriteTo must emit exactly these bytes.
  std::size_t n = 1 + std::strlen(s->name) + 1 + 2;
  if (*s->comment) n += 2 + std::strlen(s->comment);
  return n;
}

std::size_t KeyLineSize(const char* name, const char* value, const char* comment) {
  // A record without a name is written as a semicolon, its comment and the line end; its value is
  // not counted because WriteTo leaves it out.
  if (!*name) return 1 + std::strlen(comment) + 2;
  std::size_t n = std::strlen(name) + 1 + std::strlen(value) + 2;
  if (*comment) n += 2 + std::strlen(comment);
  return n;
}

// The longest line that passes has 1019 bytes, which is 1017 characters and the line end. That is
// below READ_LINE_MAX, so a saved line is never split when it is read back.
bool FitsLine(std::size_t lineSize) { return lineSize + 1 <= CHashIni::WRITE_LINE_SIZE; }

// Copies without the terminating zero and returns the new end, so calls can be nested to join
// pieces. It has no bounds check: the buffer must have been sized by WrittenSize.
char* Put(char* out, const char* text) {
  std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

// Decimal with the usual rules: leading blanks, an optional sign, digits up to the first other
// character.
s32 Decimal(const char* text) { return StringToLong(text); }

// The text after the next comma, or null.
const char* AfterComma(const char* text) {
  const char* comma = std::strchr(text, ',');
  return comma ? comma + 1 : nullptr;
}

// Reads count numbers separated by commas; false when a comma is missing.
bool ReadNumbers(const char* text, s32* numbers, int count) {
  for (int i = 0; i < count; ++i) {
    // The first number needs no comma before it. Text after the last number wanted is ignored, and
    // numbers read before a missing comma stay in the array.
    if (i && !(text = AfterComma(text))) return false;
    numbers[i] = Decimal(text);
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The reading state of one Load: the stream, its block buffer and the line being read.
struct CHashIni::Reader {
  KOB::IBlock* stream;
  u32 size;      // of the stream
  u32 position;  // of the next block to read
  u32 fill;      // bytes in the buffer
  // When index equals fill the buffer is used up and Refill must run before the next byte is read.
  u32 index;     // of the next byte in the buffer
  bool ended;
  char buffer[READ_BLOCK_SIZE];
  // The parts of a Line point into this array, so they hold only until the next ReadLine or the
  // end of the Load.
  char line[READ_LINE_MAX + 1];
};

// Attaches a fresh reading state for the length of a Load and releases it on every way out.
class CHashIni::ReaderScope {
 public:
  ReaderScope(CHashIni& ini, KOB::IBlock* stream) : m_Ini(ini) {
    auto* r = static_cast<Reader*>(ini.m_Allocator->Alloc(sizeof(Reader)));
    // The document's reader stays null here, which is how Load notices the failed allocation.
    if (!r) return;
    r->stream = stream;
    r->size = stream->GetSize();
    r->position = r->fill = r->index = 0;
    r->ended = false;
    ini.m_Reader = r;
  }
  ~ReaderScope() {
    m_Ini.m_Allocator->Free(m_Ini.m_Reader);
    m_Ini.m_Reader = nullptr;
  }
  ReaderScope(const ReaderScope&) = delete;
  ReaderScope& operator=(const ReaderScope&) = delete;

 private:
  CHashIni& m_Ini;
};

u32 CHashIni::TextHash(const char* name) {
  if (!name) return 0;
  u32 a = 0, sum = 0;
  for (const char* p = name; *p; ++p) {
    char c = *p >= 'a' && *p <= 'z' ? char(*p - ('a' - 'A')) : *p;
    // Bytes from 0x80 up are sign-extended and therefore subtract from the running value. The cast
    // to s8 fixes this whatever the signedness of char.
    a = a * 256u + u32(s32(s8(c)));
    sum += a;
  }
  // Shifts the last bytes out at the top, adding each stage, which ends after at most four rounds.
  // For "A" the sum grows from 0x41 through 0x4141 and 0x414141 to 0x41414141.
  while (a) {
    a <<= 8;
    sum += a;
  }
  return sum;
}

// The offsets tell each table where a record keeps its chain link and its key. The shared default
// allocator is never owned, even when ownsAllocator is true.
CHashIni::CHashIni(u32 sectionBuckets, u32 keyBuckets, KOB::IAllocator* allocator,
                   bool ownsAllocator)
    : m_Sections(sectionBuckets, &SectionHash, &SectionEqual, nullptr,
                 offsetof(IniSection, hashLink), offsetof(IniSection, name)),
      m_Keys(keyBuckets, &KeyHash, &KeyEqual, nullptr, offsetof(IniKey, hashLink),
             offsetof(IniKey, id)),
      m_Allocator(allocator ? allocator : &KOB::CStdAllocator::Instance()),
      m_OwnsAllocator(allocator && ownsAllocator) {}

CHashIni::~CHashIni() {
  // The records came from the allocator, so they must go back before it is deleted.
  Clear();
  if (m_OwnsAllocator) delete m_Allocator;
}

void CHashIni::FreeRecord(void* record) { m_Allocator->Free(record); }

// Leaves the key table alone: the caller must have taken these keys out of it first, or the table
// would keep pointers to freed memory.
void CHashIni::FreeKeys(IniSection* section) {
  for (IniKey* k = section->firstKey; k;) {
    IniKey* next = k->next;
    FreeRecord(k);
    k = next;
  }
  section->firstKey = section->lastKey = nullptr;
}

void CHashIni::Clear() {
  // The tables chain through links inside the records, so they are emptied while the records still
  // exist.
  m_Sections.Clear();
  m_Keys.Clear();
  for (IniSection* s = m_FirstSection; s;) {
    IniSection* next = s->next;
    FreeKeys(s);
    FreeRecord(s);
    s = next;
  }
  m_FirstSection = m_LastSection = nullptr;
}

// ---- Records

IniSection* CHashIni::NewSection(const char* name, u32 nameLength, const char* comment,
                                 u32 commentLength) {
  // Both texts follow the record, each with its zero: name "ab" and comment "x" add 3 and 2 bytes.
  // Lengths are passed because the parts of a read line have no terminator.
  std::size_t size = sizeof(IniSection) + std::size_t(nameLength) + 1 + commentLength + 1;
  auto* s = static_cast<IniSection*>(m_Allocator->Alloc(size));
  if (!s) return nullptr;
  char* text = reinterpret_cast<char*>(s + 1);
  std::memcpy(text, name, nameLength);
  text[nameLength] = 0;
  char* note = text + nameLength + 1;
  std::memcpy(note, comment, commentLength);
  note[commentLength] = 0;
  *s = IniSection{nullptr, nullptr, nullptr, nullptr, nullptr, text, note, FoldedHash(text)};
  // The name and its hash must be in place before the insert, which needs the name to find the
  // bucket. A nonzero result means failure. On success the section is in the table but not in the
  // list until LinkSection.
  if (m_Sections.Insert(s)) {
    FreeRecord(s);
    return nullptr;
  }
  return s;
}

IniKey* CHashIni::NewKey(IniSection* section, const char* name, u32 nameLength,
                         const char* value, u32 valueLength, const char* comment,
                         u32 commentLength) {
  std::size_t size = sizeof(IniKey) + std::size_t(nameLength) + 1 + std::size_t(valueLength) +
                     1 + commentLength + 1;
  auto* k = static_cast<IniKey*>(m_Allocator->Alloc(size));
  if (!k) return nullptr;
  char* text = reinterpret_cast<char*>(k + 1);
  std::memcpy(text, name, nameLength);
  text[nameLength] = 0;
  char* v = text + nameLength + 1;
  std::memcpy(v, value, valueLength);
  v[valueLength] = 0;
  char* note = v + valueLength + 1;
  std::memcpy(note, comment, commentLength);
  note[commentLength] = 0;
  *k = IniKey{nullptr, nullptr, nullptr, {section, text}, v, note};
  // Nameless records stay out of the table, so whatever detaches keys later has to skip them as
  // well. The section's nameHash must already be set, since the key's hash starts from it.
  if (nameLength && m_Keys.Insert(k)) {
    FreeRecord(k);
    return nullptr;
  }
  return k;
}

// A null before appends. The neighbour's old prev is read before it is overwritten, and missing
// neighbours are replaced by the document's first and last pointers.
void CHashIni::LinkSection(IniSection* s, IniSection* before) {
  s->next = before;
  s->prev = before ? before->prev : m_LastSection;
  (s->prev ? s->prev->next : m_FirstSection) = s;
  (before ? before->prev : m_LastSection) = s;
}

void CHashIni::LinkKey(IniKey* k, IniKey* before) {
  IniSection* s = k->id.section;
  k->next = before;
  k->prev = before ? before->prev : s->lastKey;
  (k->prev ? k->prev->next : s->firstKey) = k;
  (before ? before->prev : s->lastKey) = k;
}

// Takes the key out of its section's list only. The table entry is separate and is the caller's to
// detach.
void CHashIni::UnlinkKey(IniKey* k) {
  IniSection* s = k->id.section;
  (k->prev ? k->prev->next : s->firstKey) = k->next;
  (k->next ? k->next->prev : s->lastKey) = k->prev;
  k->next = k->prev = nullptr;
}

// ---- Lookups

IniSection* CHashIni::FindSection(const char* name) const {
  // Only null is refused: an empty name is valid and finds a section whose header was "[]".
  if (!name) return nullptr;
  return static_cast<IniSection*>(m_Sections.Find(&name));
}

IniKey* CHashIni::FindKey(const char* section, const char* key) const {
  if (!key || !*key) return nullptr;
  return FindKeyIn(FindSection(section), key);
}

IniKey* CHashIni::FindKeyIn(const IniSection* section, const char* key) const {
  if (!section || !key || !*key) return nullptr;
  // A temporary key on the stack is enough for the search. The const_cast only fits the type of
  // Id; the section is not changed here.
  IniKey::Id id{const_cast<IniSection*>(section), key};
  return static_cast<IniKey*>(m_Keys.Find(&id));
}

IniKey* CHashIni::FirstKey(const char* section) const {
  IniSection* s = FindSection(section);
  return s ? s->firstKey : nullptr;
}

const char* CHashIni::GetString(const char* section, const char* key) const {
  IniKey* k = FindKey(section, key);
  return k ? k->value : nullptr;
}

Result CHashIni::GetStringCopy(const char* section, const char* key, char* buffer,
                               s32 size) const {
  if (!buffer || size == 0 || size < -1) return UNKNOWNERROR;
  const char* value = GetString(section, key);
  if (!value) return NOTFOUND;
  std::size_t n = std::strlen(value);
  // Cutting the text short still counts as success: "hello" with size 4 gives "hel". Size 1 gives
  // an empty string.
  if (size != -1 && n > std::size_t(size) - 1) n = std::size_t(size) - 1;
  std::memcpy(buffer, value, n);
  buffer[n] = 0;
  return nullptr;
}

// ---- Typed getters

Result CHashIni::ValueOf(const char* section, const char* key, const char** value) const {
  *value = GetString(section, key);
  if (!*value) return NOTFOUND;
  if (std::strlen(*value) >= VALUE_BUFFER_SIZE) return BUFFERTOOSMALL;
  return nullptr;
}

Result CHashIni::GetInt(const char* section, const char* key, s32* out) const {
  const char* v;
  if (Result r = ValueOf(section, key, &v)) return r;
  u32 length = Length(v);
  // Moves the local pointer and length only; the stored text keeps its blanks.
  Trim(v, length);
  const char* end = v + length;
  bool negative = false;
  if (v < end && (*v == '+' || *v == '-')) negative = *v++ == '-';
  u32 value = 0;
  Result result = nullptr;
  // Only a lower-case x marks hex, after the sign: "-0x10" gives -16. "0x" alone has no digits to
  // fail on and gives 0.
  if (end - v >= 2 && v[0] == '0' && v[1] == 'x') {
    for (v += 2; v < end; ++v) {
      int d = HexDigit(*v);
      if (d < 0) {
        result = INVALIDFORMAT;
        break;
      }
      value = value * 16 + u32(d);
    }
  } else {
    for (; v < end; ++v) {
      if (*v < '0' || *v > '9') {
        result = INVALIDFORMAT;
        break;
      }
      value = value * 10 + u32(*v - '0');
    }
  }
  // Written even after a bad character: "12a" stores 12 and returns INVALIDFORMAT. The sum is
  // unsigned, so long numbers wrap around instead of overflowing.
  if (out) *out = s32(negative ? 0u - value : value);
  return result;
}

Result CHashIni::GetColor(const char* section, const char* key, u32* out) const {
  const char* v;
  if (Result r = ValueOf(section, key, &v)) return r;
  s32 c[3];
  if (!ReadNumbers(v, c, 3)) return INVALIDFORMAT;
  // Each part keeps its low 8 bits, so 256 becomes 0. "255, 128, 0" gives 0xFF8000.
  if (out) *out = (u32(c[0]) & 0xFF) << 16 | (u32(c[1]) & 0xFF) << 8 | (u32(c[2]) & 0xFF);
  return nullptr;
}

Result CHashIni::GetPoint(const char* section, const char* key, Point* out) const {
  const char* v;
  if (Result r = ValueOf(section, key, &v)) return r;
  s32 n[2];
  if (!ReadNumbers(v, n, 2)) return INVALIDFORMAT;
  // The numbers are narrowed to 16 bits without a range check.
  if (out) *out = Point{s16(n[0]), s16(n[1])};
  return nullptr;
}

Result CHashIni::GetRect(const char* section, const char* key, Rect* out) const {
  const char* v;
  if (Result r = ValueOf(section, key, &v)) return r;
  s32 n[4];
  if (!ReadNumbers(v, n, 4)) return INVALIDFORMAT;
  if (out) *out = Rect{s16(n[0]), s16(n[1]), s16(n[2]), s16(n[3])};
  return nullptr;
}

// The far edges are inclusive, hence the minus one: "10, 20, 100, 50" gives 10, 20, 109, 69. The
// sums are unsigned so that extreme numbers wrap around.
Result CHashIni::GetRectWH(const char* section, const char* key, Rect* out) const {
  const char* v;
  if (Result r = ValueOf(section, key, &v)) return r;
  s32 n[4];
  if (!ReadNumbers(v, n, 4)) return INVALIDFORMAT;
  if (out)
    *out = Rect{s16(n[0]), s16(n[1]), s16(u32(n[0]) + u32(n[2]) - 1u),
                s16(u32(n[1]) + u32(n[3]) - 1u)};
  return nullptr;
}

Result CHashIni::GetListInt(const char* section, const char* key, s32 index, s32* out) const {
  const char* v;
  if (Result r = ValueOf(section, key, &v)) return r;
  if (index < 0) return NOTFOUND;
  // Skips one comma per index: for "5, 6, 7" index 1 reads 6. An empty item reads as 0.
  for (s32 i = 0; i < index; ++i)
    if (!(v = AfterComma(v))) return NOTFOUND;
  if (out) *out = Decimal(v);
  return nullptr;
}

Result CHashIni::GetListString(const char* section, const char* key, s32 index, char* buffer,
                               s32 size) const {
  const char* v;
  if (Result r = ValueOf(section, key, &v)) return r;
  if (index < 0) return NOTFOUND;
  // Counting starts at 1 here, unlike GetListInt: for "a, b, c" index 2 gives "b".
  for (s32 i = 1; i < index; ++i)
    if (!(v = AfterComma(v))) return NOTFOUND;
  if (!buffer || size <= 0) return BUFFERTOOSMALL;
  while (IsBlank(*v)) ++v;
  const char* comma = std::strchr(v, ',');
  std::size_t n = comma ? std::size_t(comma - v) : std::strlen(v);
  Result result = nullptr;
  // One byte is kept for the zero. Blanks before the next comma belong to the item and count
  // towards its length.
  if (n > std::size_t(size) - 1) {
    n = std::size_t(size) - 1;
    result = BUFFERTOOSMALL;
  }
  std::memcpy(buffer, v, n);
  buffer[n] = 0;
  return result;
}

Result CHashIni::GetIdRef(const char* section, const char* key, s32* out) const {
  const char* v;
  if (Result r = ValueOf(section, key, &v)) return r;
  // Only a digit selects the direct number; a value starting with a sign is taken as a section
  // name. The reference is followed once: the "ID" value itself must be a number.
  if (*v >= '0' && *v <= '9') return GetInt(section, key, out);
  return GetInt(v, "ID", out);
}

// ---- Changes

Result CHashIni::SetString(const char* section, const char* key, const char* value) {
  if (!section) section = "";
  if (!key) key = "";
  if (!value) value = "";
  // All checks run before the first change, which is what keeps the document intact when one of
  // them fails.
  if (!*key || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
    return BADPARAMS;
  IniSection* s = FindSection(section);
  IniKey* old = nullptr;
  if (s && *key) {
    IniKey::Id id{s, key};
    old = static_cast<IniKey*>(m_Keys.Find(&id));
  }
  // The kept comment counts towards the line length, so a value that fits a new key may not fit
  // one with a long comment.
  const char* comment = old ? old->comment : "";
  if (!FitsLine(KeyLineSize(key, value, comment))) return BUFFERTOOSMALL;
  if (!s) {
    // A new section and its header line must fit as well.
    IniSection probe{nullptr, nullptr, nullptr, nullptr, nullptr, section, "", 0};
    if (!FitsLine(HeaderLineSize(&probe))) return BUFFERTOOSMALL;
  }
  bool madeSection = false;
  if (!s) {
    if (!(s = NewSection(section, Length(section), "", 0))) return ALLOCFAIL;
    LinkSection(s, nullptr);
    madeSection = true;
  }
  // A record's texts share one allocation, so a new value needs a new record. The texts are copied
  // before the old record is freed, so value may point into the old one.
  IniKey* fresh =
      NewKey(s, key, Length(key), value, Length(value), comment, Length(comment));
  if (!fresh) {
    // The section did not exist before this call, so the lookup by name can only hit the one just
    // made.
    if (madeSection) DeleteSection(section);
    return ALLOCFAIL;
  }
  if (old) {
    // The new record takes the old one's place. In the chain the new one is the first equal
    // record and the old one the next: take both out, then put the new one back.
    LinkKey(fresh, old);
    UnlinkKey(old);
    void* first = nullptr;
    void* second = nullptr;
    m_Keys.Detach(&fresh->id, &first);
    m_Keys.Detach(&fresh->id, &second);
    m_Keys.Insert(fresh);
    FreeRecord(old);
  } else {
    LinkKey(fresh, nullptr);
  }
  return nullptr;
}

Result CHashIni::SetInt(const char* section, const char* key, s32 value) {
  // Room for the longest result, "-2147483648": 11 characters and the zero.
  char text[12];
  return SetString(section, key, LongToString(value, text));
}

// Does not look for an existing section: an equal name makes a second one, which lookups then find
// in place of the first.
IniSection* CHashIni::AddSection(const char* name, IniSection* before) {
  if (!name) name = "";
  if (HasLineBreak(name)) return nullptr;
  IniSection* s = NewSection(name, Length(name), "", 0);
  if (s) LinkSection(s, before);
  return s;
}

// Always makes a new record, even when the key exists; SetString is the one that replaces. An
// empty key with a comment adds a comment line. Line lengths are not checked here, only on saving.
IniKey* CHashIni::AddKey(const char* section, const char* key, const char* value,
                         const char* comment, IniKey* before) {
  if (!section) section = "";
  if (!key) key = "";
  if (!value) value = "";
  if (!comment) comment = "";
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) || HasLineBreak(comment))
    return nullptr;
  IniSection* s = FindSection(section);
  // Checked before a section is made, so a refusal leaves nothing behind. A section that does not
  // exist yet cannot contain before.
  if (before && (!s || before->id.section != s)) return nullptr;
  bool madeSection = false;
  if (!s) {
    if (!(s = AddSection(section, nullptr))) return nullptr;
    madeSection = true;
  }
  IniKey* k = NewKey(s, key, Length(key), value, Length(value), comment, Length(comment));
  if (!k) {
    if (madeSection) DeleteSection(section);
    return nullptr;
  }
  LinkKey(k, before);
  return k;
}

Result CHashIni::DeleteKey(const char* section, const char* key) {
  IniKey* k = FindKey(section, key);
  if (!k) return NOTFOUND;
  void* detached = nullptr;
  // Find and Detach both take the first equal record, so this removes k itself. An equal key read
  // earlier in the same section becomes visible again.
  m_Keys.Detach(&k->id, &detached);
  UnlinkKey(k);
  FreeRecord(k);
  return nullptr;
}

Result CHashIni::DeleteSection(const char* name) {
  IniSection* s = FindSection(name);
  if (!s) return NOTFOUND;
  // Every equal key of the table belongs to this section, so each detach takes out one of its
  // own records.
  for (IniKey* k = s->firstKey; k; k = k->next) {
    void* detached = nullptr;
    // The keys leave the table while their section is still alive, because hashing them reads its
    // nameHash. Comment lines were never inserted.
    if (*k->id.name) m_Keys.Detach(&k->id, &detached);
  }
  FreeKeys(s);
  void* detached = nullptr;
  // Must come before the record is freed, since the name used as the key lies inside it. An
  // earlier section of the same name can be found again afterwards.
  m_Sections.Detach(&s->name, &detached);
  (s->prev ? s->prev->next : m_FirstSection) = s->next;
  (s->next ? s->next->prev : m_LastSection) = s->prev;
  FreeRecord(s);
  return nullptr;
}

// ---- Reading

bool CHashIni::Refill() {
  Reader& r = *m_Reader;
  if (r.ended) return false;
  if (r.position >= r.size) {
    r.ended = true;
    return false;
  }
  // The last block is only what is left: a stream of 5000 bytes is read as 4097 and then 903.
  u32 n = r.size - r.position < READ_BLOCK_SIZE ? r.size - r.position : READ_BLOCK_SIZE;
  r.stream->Read(r.position, r.buffer, n);
  r.position += n;
  r.fill = n;
  r.index = 0;
  return true;
}

bool CHashIni::ReadLine(Line& line) {
  // Missing parts point to an empty text rather than null, so the record makers can copy zero
  // bytes from them.
  line = Line{"", 0, "", 0, "", 0};
  Reader& r = *m_Reader;
  // Line breaks before the line: empty lines vanish.
  for (;;) {
    // Only line breaks were left, so the line stays empty and the caller gets false.
    if (r.index == r.fill && !Refill()) return false;
    char c = r.buffer[r.index];
    if (c != '\r' && c != '\n') break;
    ++r.index;
  }
  u32 n = 0;
  bool more = true;
  // A line may span several blocks, so its pieces are gathered in the reader's line array. A line
  // of 1500 characters comes out as 1023 and then 477, each parsed on its own.
  while (n < READ_LINE_MAX) {
    if (r.index == r.fill && !Refill()) {
      more = false;
      break;
    }
    const char* from = r.buffer + r.index;
    u32 take = r.fill - r.index;
    if (take > READ_LINE_MAX - n) take = READ_LINE_MAX - n;
    u32 i = 0;
    while (i < take && from[i] != '\r' && from[i] != '\n') ++i;
    std::memcpy(r.line + n, from, i);
    n += i;
    r.index += i;
    if (i < take) break;  // at a line break, which the next line skips
  }
  // A zero byte ends the line's text.
  const char* text = r.line;
  if (const void* zero = std::memchr(text, 0, n)) n = u32(static_cast<const char*>(zero) - text);
  u32 length = n;
  // The comment is cut off first, so an equals sign inside it does not split the line. Its text is
  // kept untrimmed.
  if (const void* semi = std::memchr(text, ';', n)) {
    length = u32(static_cast<const char*>(semi) - text);
    line.comment = text + length + 1;
    line.commentLength = n - length - 1;
  }
  // The first equals sign splits, and later ones belong to the value. "Size = 10 ;px" gives name
  // "Size", value "10" and comment "px". Without one the whole text is the name and the value is
  // empty.
  if (const void* eq = std::memchr(text, '=', length)) {
    u32 at = u32(static_cast<const char*>(eq) - text);
    line.name = text;
    line.nameLength = at;
    line.value = text + at + 1;
    line.valueLength = length - at - 1;
    Trim(line.value, line.valueLength);
  } else {
    line.name = text;
    line.nameLength = length;
  }
  Trim(line.name, line.nameLength);
  return more;
}

Result CHashIni::Load(KOB::IBlock* stream) {
  // Runs before the null check, so a null stream also leaves the document empty.
  Clear();
  if (!stream) return BADPARAMS;
  ReaderScope scope(*this, stream);
  if (!m_Reader) return ALLOCFAIL;
  IniSection* current = nullptr;
  Line line;
  bool more = true;
  while (more) {
    // A last line without a line end counts like any other.
    more = ReadLine(line);
    // The length test keeps a lone "[" from matching both brackets with one character.
    bool header = line.nameLength >= 2 && line.name[0] == '[' &&
                  line.name[line.nameLength - 1] == ']';
    if (header) {
      IniSection* s =
          NewSection(line.name + 1, line.nameLength - 2, line.comment, line.commentLength);
      // A repeated header starts a new section; its keys are not merged into the earlier one.
      if (!s) return ALLOCFAIL;
      LinkSection(s, nullptr);
      current = s;
      continue;
    }
    if (!current) continue;  // lines before the first header are dropped
    // Drops lines of blanks, and also lines such as "=5" that have neither a name nor a comment.
    if (!line.nameLength && !line.commentLength) continue;
    IniKey* k = NewKey(current, line.name, line.nameLength, line.value, line.valueLength,
                       line.comment, line.commentLength);
    if (!k) return ALLOCFAIL;
    LinkKey(k, nullptr);
  }
  return nullptr;
}

Result CHashIni::LoadFile(const char* path) {
  KOB::RCPtr<KOB::IBlock> block;
  // Opening comes before Load clears anything, so an exception from here leaves the old document
  // as it was.
  KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ);
  return Load(block.Get());
}

// ---- Writing

std::size_t CHashIni::WrittenSize(Result* result) const {
  *result = nullptr;
  std::size_t total = 0;
  for (const IniSection* s = m_FirstSection; s; s = s->next) {
    std::size_t n = HeaderLineSize(s);
    if (!FitsLine(n)) *result = BUFFERTOOSMALL;
    // The extra 2 bytes are the empty line WriteTo puts after each section. Any change to the
    // written format has to be made in both methods.
    total += n + 2;
    for (const IniKey* k = s->firstKey; k; k = k->next) {
      n = KeyLineSize(k->id.name, k->value, k->comment);
      if (!FitsLine(n)) *result = BUFFERTOOSMALL;
      total += n;
    }
  }
  return *result ? 0 : total;
}

void CHashIni::WriteTo(char* out) const {
  for (const IniSection* s = m_FirstSection; s; s = s->next) {
    out = Put(Put(Put(out, "["), s->name), "]");
    if (*s->comment) out = Put(Put(out, " ;"), s->comment);
    out = Put(out, "\r\n");
    for (const IniKey* k = s->firstKey; k; k = k->next) {
      if (!*k->id.name) {
        out = Put(Put(Put(out, ";"), k->comment), "\r\n");
        continue;
      }
      out = Put(Put(Put(out, k->id.name), "="), k->value);
      if (*k->comment) out = Put(Put(out, " ;"), k->comment);
      out = Put(out, "\r\n");
    }
    // Separates the sections for the reader of the file; ReadLine skips it on loading.
    out = Put(out, "\r\n");
  }
}

Result CHashIni::Save(KOB::IBlock* block) {
  if (!block) return UNKNOWNERROR;
  Result result;
  std::size_t size = WrittenSize(&result);
  if (result) return result;
  // The block takes 32-bit sizes, so a larger document is refused before the cast could cut its
  // size.
  if (size > 0xFFFFFFFFu) return BUFFERTOOSMALL;
  char* text = static_cast<char*>(m_Allocator->Alloc(size ? size : 1));
  if (!text) return ALLOCFAIL;
  // The text is complete before the block is touched, so running out of memory leaves the block
  // unchanged.
  WriteTo(text);
  try {
    // Setting the size first removes the tail of longer old content. Exceptions become a result
    // here so that the text buffer is still freed.
    block->SetSize(u32(size));
    if (size) block->Write(0, text, u32(size));
  } catch (...) {
    result = UNKNOWNERROR;
  }
  m_Allocator->Free(text);
  return result;
}

Result CHashIni::SaveFile(const char* path) {
  if (!path) return UNKNOWNERROR;
  Result result;
  // Save measures again, but by then opening has already emptied the file, so lines that are too
  // long must be caught here.
  WrittenSize(&result);
  if (result) return result;  // the file stays as it was
  KOB::RCPtr<KOB::IBlock> block;
  try {
    KOB::FS::OpenFile(block, path,
                      KOB::FS::OPEN_WRITE | KOB::FS::OPEN_CREATE | KOB::FS::OPEN_TRUNCATE);
  } catch (...) {
    return UNKNOWNERROR;
  }
  if (!block) return UNKNOWNERROR;
  return Save(block.Get());
}

}  // namespace DOKA
