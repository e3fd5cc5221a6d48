/*
 * Loads a linker's text map into a table sorted by address and uses it to turn raw addresses in a
 * saved crash report into names. LoadMapFile fills the one table shared by the whole file,
 * FindSymbol searches it, and FormatSymbol and GetSymbolName turn a found record into text.
 * ResolveCrashReport does not load a map itself, so LoadMapFile must have succeeded before it for
 * names to appear. The small parsers move a text pointer forward and skip blanks before what they
 * read.
 */
#include "KOB/crMapFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace KOB::Debug {

namespace {

constexpr std::size_t kLineBuffer = 10240;

// The linked list owns the records; sorted holds plain pointers to them and is valid only as long
// as the list is.
struct Table {
  MapSymbol* list = nullptr;
  std::vector<MapSymbol*> sorted;
};
Table g_Map;

// Reads one line at a time; a CR LF or LF CR pair ends a line once. A read that finds no line end
// (the end of the file, or a line too long for the buffer) sets the end flag and gives no line.
class LineReader {
 public:
  explicit LineReader(std::FILE* f) : m_File(f) {}
  // Seeks to the start of the wanted line and reads a full buffer each time, then moves the offset
  // past that line alone. The caller's buffer must hold kLineBuffer bytes, as the text is copied
  // without a length check.
  bool Next(char* line) {
    char buf[kLineBuffer];
    if (std::fseek(m_File, m_Offset, SEEK_SET) != 0) {
      m_End = true;
      return false;
    }
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, m_File);
    std::size_t i = 0;
    while (i < n && buf[i] != '\r' && buf[i] != '\n') ++i;
    if (i == n) {
      m_End = true;
      return false;
    }
    std::memcpy(line, buf, i);
    line[i] = '\0';
    std::size_t next = i + 1;
    // The second character must differ from the first: CR LF is one line end, while LF LF is two
    // and so yields the empty line that ends a block.
    if (next < n && (buf[next] == '\r' || buf[next] == '\n') && buf[next] != buf[i]) ++next;
    m_Offset += long(next);
    return true;
  }
  bool AtEnd() const { return m_End; }

 private:
  std::FILE* m_File;
  long m_Offset = 0;
  bool m_End = false;
};

void SkipBlanks(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blanks are skipped even when no digit follows and false is returned. More than eight significant
// digits wrap around in 32 bits.
bool ParseHex(const char*& p, u32& value) {
  SkipBlanks(p);
  if (HexDigit(*p) < 0) return false;
  value = 0;
  while (HexDigit(*p) >= 0) value = value * 16 + u32(HexDigit(*p++));
  return true;
}

bool Expect(const char*& p, const char* text) {
  SkipBlanks(p);
  std::size_t n = std::strlen(text);
  if (strncasecmp(p, text, n) != 0) return false;
  p += n;
  return true;
}

// Copies a word up to a blank, at most size - 1 characters; the rest of the word is skipped.
bool ParseWord(const char*& p, char* out, std::size_t size) {
  SkipBlanks(p);
  if (!*p) return false;
  std::size_t n = 0;
  while (*p && *p != ' ' && *p != '\t') {
    if (n + 1 < size) out[n++] = *p;
    ++p;
  }
  out[n] = '\0';
  return true;
}

// Reads a line such as 0001:00000010 ?Draw@View@@QAEXXZ 00401010 f i game.obj: section, offset,
// name, address, five flag characters, object. The object may be absent and is then an empty
// string, which is why the last ParseWord's result is not tested.
bool ParseSymbol(const char* line, MapSymbol& s) {
  const char* p = line;
  if (!ParseHex(p, s.section) || !Expect(p, ":") || !ParseHex(p, s.offset) ||
      !ParseWord(p, s.name, sizeof s.name) || !ParseHex(p, s.address))
    return false;
  if (std::strlen(p) < 5) return false;
  p += 5;  // the flag columns
  s.object[0] = '\0';
  ParseWord(p, s.object, sizeof s.object);
  return true;
}

bool IsBlockHeader(const char* line) {
  return strncasecmp(line, "  Address ", 10) == 0 || strncasecmp(line, " Static symbols", 15) == 0;
}

}  // namespace

// A line in a symbol block that does not parse stops the load with false. The records read so far
// then stay in the list, but sorted is still empty, so FindSymbol finds nothing until a later load
// succeeds.
bool LoadMapFile(const char* path) {
  FreeMap();
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  LineReader reader(f);
  char line[kLineBuffer];
  bool stopped = false;
  while (!stopped && reader.Next(line)) {
    if (!IsBlockHeader(line)) continue;
    if (!reader.Next(line)) break;  // the blank line under the header
    for (;;) {
      if (!reader.Next(line)) {
        stopped = true;
        break;
      }
      if (!line[0]) break;
      MapSymbol s{};
      if (!ParseSymbol(line, s)) {
        stopped = true;
        break;
      }
      auto* rec = new MapSymbol(s);
      rec->next = g_Map.list;
      g_Map.list = rec;
    }
  }
  std::fclose(f);
  if (!reader.AtEnd()) return false;
  for (MapSymbol* s = g_Map.list; s; s = s->next) g_Map.sorted.push_back(s);
  // The list is in reverse file order because records are added at its head. The stable sort keeps
  // that order among equal addresses, and FindSymbol takes the last of them, so the symbol that
  // came first in the file wins.
  std::stable_sort(g_Map.sorted.begin(), g_Map.sorted.end(),
                   [](const MapSymbol* a, const MapSymbol* b) { return a->address < b->address; });
  return true;
}

const MapSymbol* FindSymbol(u32 address) {
  auto& v = g_Map.sorted;
  if (v.empty() || address < v.front()->address || address > v.back()->address) return nullptr;
  // With symbols at 0x1000 and 0x1040, address 0x1020 stops at the second and the step back gives
  // the first. The range test above rules out an empty table and a result at begin(), so the step
  // back is valid.
  auto it = std::upper_bound(v.begin(), v.end(), address,
                             [](u32 a, const MapSymbol* s) { return a < s->address; });
  return *(it - 1);
}

// For ?Draw@View@@QAEXXZ at 0x1000 in game.obj, address 0x1020 gives "00001020 View::Draw+0x0020
// (game.obj)". Just the innermost scope is shown, and a second '@' right after the name means
// there is none. The out buffer must hold 256 bytes.
bool FormatSymbol(u32 address, const MapSymbol* symbol, char* out) {
  if (!symbol || symbol->section != 1 || address == symbol->address) return false;
  constexpr std::size_t kRoom = 128;
  const char* name = symbol->name;
  if (*name == '?') ++name;
  const char* at = std::strchr(name, '@');
  const std::size_t baseLen = at ? std::size_t(at - name) : std::strlen(name);
  char scoped[kRoom] = {};
  std::size_t used = 0;
  if (at && at[1] && at[1] != '@') {
    const char* scope = at + 1;
    const char* end = std::strchr(scope, '@');
    const std::size_t scopeLen = end ? std::size_t(end - scope) : std::strlen(scope);
    // Leaves room for "::", the end mark and at least eight characters of the name; a longer scope
    // is left out.
    if (scopeLen < kRoom - 10) {
      std::memcpy(scoped, scope, scopeLen);
      std::memcpy(scoped + scopeLen, "::", 2);
      used = scopeLen + 2;
    }
  }
  const std::size_t n = std::min(baseLen, kRoom - 1 - used);
  std::memcpy(scoped + used, name, n);
  scoped[used + n] = '\0';
  std::snprintf(out, 256, "%08x %s+0x%04x (%s)", address, scoped, address - symbol->address,
                symbol->object);
  return true;
}

void GetSymbolName(const MapSymbol* symbol, char* out, u16 size) {
  if (!size) return;
  const char* name = symbol->name;
  if (*name == '?') ++name;
  std::size_t n = 0;
  while (name[n] && name[n] != '@' && n + 1 < size) ++n;
  std::memcpy(out, name, n);
  out[n] = '\0';
}

void FreeMap() {
  while (g_Map.list) {
    MapSymbol* next = g_Map.list->next;
    delete g_Map.list;
    g_Map.list = next;
  }
  g_Map.sorted.clear();
}

// Copies the report line by line with CR LF ends. A line starting with "Stack" opens the dump, an
// empty line closes it, and resolved names are added below the dump line they came from. faultName
// is written only when an "Address:" line is met, so the caller should set a default first.
bool ResolveCrashReport(const char* reportPath, const char* outPath, char* faultName, u16 size) {
  std::FILE* in = std::fopen(reportPath, "rb");
  if (!in) return false;
  std::FILE* out = std::fopen(outPath, "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  LineReader reader(in);
  char line[kLineBuffer];
  char text[512];
  bool ok = true, inStack = false;
  auto put = [&](const char* s) {
    if (std::fputs(s, out) < 0 || std::fputs("\r\n", out) < 0) ok = false;
  };
  while (ok && reader.Next(line)) {
    if (inStack) {
      if (!line[0]) {
        inStack = false;
        put(line);
        continue;
      }
      put(line);
      const char* p = line;
      u32 addr;
      if (!ParseHex(p, addr) || !Expect(p, ":")) continue;
      u8 bytes[16];
      int count = 0;
      u32 b;
      // Stops at sixteen bytes, or at the first item that does not begin with two hex digits, so
      // text after a full row is not read as data.
      while (count < 16) {
        const char* q = p;
        SkipBlanks(q);
        if (HexDigit(q[0]) < 0 || HexDigit(q[1]) < 0) break;
        if (!ParseHex(p, b)) break;
        bytes[count++] = u8(b);
      }
      for (int w = 0; w + 4 <= count; w += 4) {
        // Low byte first: the bytes 10 20 40 00 make the address 0x00402010.
        u32 word = u32(bytes[w]) | u32(bytes[w + 1]) << 8 | u32(bytes[w + 2]) << 16 |
                   u32(bytes[w + 3]) << 24;
        if (FormatSymbol(word, FindSymbol(word), text)) put(text);
      }
      continue;
    }
    if (std::strncmp(line, "Address:", 8) == 0) {
      const char* p = line + 8;
      u32 segment, addr;
      if (ParseHex(p, segment) && Expect(p, ":") && ParseHex(p, addr)) {
        const MapSymbol* s = FindSymbol(addr);
        char formatted[300] = "";
        // An address equal to the symbol's own start is not formatted; the line is then copied
        // unchanged, but faultName still gets the symbol's name.
        if (s && FormatSymbol(addr, s, formatted)) {
          std::snprintf(text, sizeof text, "Address:\t%s", formatted);
          put(text);
        } else {
          put(line);
        }
        if (s)
          GetSymbolName(s, faultName, size);
        else
          std::snprintf(faultName, size, "%02x:%x", segment, addr);
      } else {
        std::snprintf(faultName, size, "Unknown");
        put(line);
      }
      continue;
    }
    put(line);
    if (std::strncmp(line, "Stack", 5) == 0) inStack = true;
  }
  const bool whole = reader.AtEnd();
  std::fclose(in);
  // Buffered output may be written only at this close, so its failure counts as a failed copy.
  if (std::fclose(out) != 0) ok = false;
  return ok && whole;
}

}  // namespace KOB::Debug
