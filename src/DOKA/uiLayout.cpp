/*
 * Builds windows, controls and dialogs from the sections of an ini document. A loader stands on
 * one object section; each value comes from there or else from the section's template, has its
 * %parameters% and then its #expressions# expanded, and is parsed into a typed result.
 * CreateDialogObjects lets the reader that matches "Type" fill the dialog, then walks the
 * "<section> Objects" list and does the same for every child. Expanded values are written back to
 * the document under ";key", where expressions about other sections look first, so the order in
 * which sections are read matters. Init has to come before any read, and template files stay
 * loaded until ReleaseTemplates.
 */
#include "DOKA/uiLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "DOKA/uiControl.h"
#include "DOKA/uiDialog.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiReaders.h"
#include "DOKA/uiResLoader.h"
#include "KOB/crDebug.h"
#include "KOB/loc.h"

namespace DOKA {

namespace {

// Shared by all loaders. ReadDialogKeys can switch it on in the middle of a build, and
// CreateDialogObjects puts the earlier state back.
bool g_Debug = false;
// The section whose name the value trace printed last.
char g_LastPrinted[CHashIni::READ_LINE_MAX + 1] = {};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The terminator also gives -1, so loops that run while the result is >= 0 stop at the end of the
// text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number at the start of text after white space: "0x" and hex digits, or decimal digits with
// a sign when allowed. The magnitude saturates far above 32 bits. False without a digit.
bool ScanNumber(const char* p, bool allowSign, bool& hex, bool& negative, u64& magnitude) {
  while (IsSpace(*p)) ++p;
  hex = negative = false;
  magnitude = 0;
  // At least one hex digit must follow the prefix. A bare "0x" falls through to the decimal branch
  // and reads as 0.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) {
    hex = true;
    // Once the value passes 36 bits it stops growing, so a very long number cannot wrap round to a
    // small one that passes the callers' range checks. Text after the last digit is ignored:
    // "12px" reads as 12.
    for (p += 2; HexDigit(*p) >= 0; ++p)
      magnitude = magnitude > 0xFFFFFFFFFull ? magnitude : magnitude * 16 + u64(HexDigit(*p));
    return true;
  }
  if (allowSign && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (!IsDigit(*p)) return false;
  for (; IsDigit(*p); ++p)
    magnitude = magnitude > 0xFFFFFFFFFull ? magnitude : magnitude * 10 + u64(*p - '0');
  return true;
}

// A signed number within [low, high] for decimals; a hexadecimal one up to mask as a bit pattern.
bool ParseSigned(const char* text, s64 low, s64 high, u64 mask, s64& out) {
  bool hex, negative;
  u64 magnitude;
  if (!text || !ScanNumber(text, true, hex, negative, magnitude)) return false;
  if (hex) {
    // Hex is checked against the width of the target and not against its signed range. With mask
    // 0xFFFF, "0xFFFF" passes and ParseInt16 turns it into -1, while decimal "65535" is above
    // 0x7FFF and fails.
    if (magnitude > mask) return false;
    out = s64(magnitude);
    return true;
  }
  // The saturated magnitude stays below 2^40, so negating it as s64 cannot overflow.
  const s64 value = negative ? -s64(magnitude) : s64(magnitude);
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// Items of a list parsed in order into out[0..count); stops at the first that fails.
template <class T, class Parse>
bool ParseItems(const char* text, T* out, int count, Parse parse) {
  if (!text) return false;
  char item[64];
  for (int i = 0; i < count; ++i) {
    T value;
    // An item of 64 characters or more fails even if it starts with a valid number, because
    // NextToken reports that it did not fit.
    if (!NextToken(text, item, sizeof item) || !parse(item, value)) return false;
    // Items are stored as they are parsed, so after a failure the earlier ones keep their new
    // values and the rest their old ones. ParsePoint and ParseRect rely on this for partial
    // results.
    out[i] = value;
  }
  return true;
}

const char* const kStoredPrefix = ";";

// The loader's value copy of a key: ";" and the name.
bool StoredKeyName(const char* key, char* out, std::size_t size) {
  const std::size_t n = std::strlen(key);
  // Two extra bytes: one for the prefix and one for the terminator, which the copy below brings
  // along from the key.
  if (n + 2 > size) return false;
  out[0] = kStoredPrefix[0];
  std::memcpy(out + 1, key, n + 1);
  return true;
}

}  // namespace

// ---- Tables

#define DOKA_WINDOW_STYLES                                                              \
  {"TRANSPARENT", 0x1}, {"HIDDEN", 0x2}, {"SETCURSOR", 0x4}, {"FORCECURSOR", 0x8},      \
      {"COLORUPDATE", 0x10}, {"COLORAWARE", 0x20}
#define DOKA_CONTROL_STYLES \
  DOKA_WINDOW_STYLES, {"DISABLED", 0x200}, {"INACTIVE", 0x100}, {"TABSTOP", 0x400}

// Each style table ends with a row whose name is null; ParseStyle walks to it and has no other
// count.
const UIStyleName UIWindowStyles[] = {DOKA_WINDOW_STYLES, {nullptr, 0}};
const UIStyleName UIControlStyles[] = {DOKA_CONTROL_STYLES, {nullptr, 0}};
// MODAL has the same bit as TABSTOP, so for a dialog either name sets it and "!TABSTOP" also
// clears MODAL.
const UIStyleName UIDialogStyles[] = {DOKA_CONTROL_STYLES, {"MODAL", 0x400}, {nullptr, 0}};
const UIStyleName UIButtonStyles[] = {DOKA_CONTROL_STYLES,
                                      {"AUTOREPEAT", 0x1000000},
                                      {"TOGGLE", 0x2000000},
                                      {"MOVETOHEAD", 0x4000000},
                                      {"DBLCLICK", 0x8000000},
                                      {"TRISTATE", 0x10000000},
                                      {"AUTOTEXTOFFSET", 0x20000000},
                                      {"CENTERRIGHTTEXTOFFSET", 0x40000000},
                                      {nullptr, 0}};
// HSCROLL carries no bits. It is a known name, so ParseStyle accepts it without a log line, but it
// does not clear VSCROLL.
const UIStyleName UIScrollStyles[] = {DOKA_CONTROL_STYLES,
                                      {"AUTOMOVE", 0x10000},
                                      {"AUTOREPEAT", 0x20000},
                                      {"AUTODISABLE", 0x40000},
                                      {"AUTOHIDE", 0x100000},
                                      {"AUTOBUTTONSDISABLE", 0x200000},
                                      {"VSCROLL", 0x80000},
                                      {"HSCROLL", 0},
                                      {nullptr, 0}};
// TIGHTSCROLL contains the FIXED bit 0x80000, so setting it also sets FIXED, and "!TIGHTSCROLL"
// removes both.
const UIStyleName UIListStyles[] = {DOKA_CONTROL_STYLES,
                                    {"SINGLE", 0x10000},
                                    {"ROWS", 0x20000},
                                    {"MULTISEL", 0x40000},
                                    {"FIXED", 0x80000},
                                    {"TIGHTSCROLL", 0x280000},
                                    {"PARTIALITEM", 0x400000},
                                    {"NOFOCUS", 0x800000},
                                    {"ICONONLY", 0x1000000},
                                    {"TEXTONLY", 0x2000000},
                                    {"AUTOCALC", 0x4000000},
                                    {"SELIMAGE", 0x8000000},
                                    {"ICONSONTOP", 0x10000000},
                                    {nullptr, 0}};
// Some names cover several bits. EDIT is 0x400000 with CURSOR and SELECTION, so "!EDIT" clears
// those two as well; ALIGN_CENTER is ALIGN_LEFT and ALIGN_RIGHT together, so naming both sides
// centers.
const UIStyleName UITextWStyles[] = {DOKA_CONTROL_STYLES,
                                     {"SECURE", 0x10000},
                                     {"TIGHTHSCROLL", 0x20000},
                                     {"TIGHTVSCROLL", 0x40000},
                                     {"SELECTION", 0x80000},
                                     {"CURSOR", 0x100000},
                                     {"CURSORVISIBLE", 0x200000},
                                     {"EDIT", 0x580000},
                                     {"MULTILINE", 0x800000},
                                     {"NUMBER", 0x4000000},
                                     {"ALIGN_LEFT", 0x1000000},
                                     {"ALIGN_RIGHT", 0x2000000},
                                     {"ALIGN_CENTER", 0x3000000},
                                     {"AUTOWIDTH", 0x8000000},
                                     {"NOWORDWRAP", 0x80000000},
                                     {"UNDO", 0x20000000},
                                     {"ALLOWTAB", 0x40000000},
                                     {nullptr, 0}};
const UIStyleName UITextExStyles[] = {{"TRANSPARENT", 0x1}, {"HIDDEN", 0x2}, {nullptr, 0}};
const UIStyleName UIComboboxStyles[] = {DOKA_CONTROL_STYLES,
                                        {"EDIT", 0x400000},
                                        {"NOLIST", 0x800000},
                                        {"NOFOCUS", 0x1000000},
                                        {"AUTOSIZE", 0x2000000},
                                        {nullptr, 0}};

#undef DOKA_CONTROL_STYLES
#undef DOKA_WINDOW_STYLES

// Rows past the listed ones are zero-filled, and the first null name ends the table for
// CreateObject and RegisterControlReader. Names are matched without regard to case. Two names may
// share a reader, as TextW and EditW do.
UITypeEntry UIControlTypes[kControlTypesCapacity] = {
    {"SpinButton", ReadSpinObject, ReleaseLoadedResources, UIControlStyles},
    {"Spin", ReadSpinObject, ReleaseLoadedResources, UIControlStyles},
    {"Window", UIControlLoader::ReadWindow, nullptr, UIWindowStyles},
    {"Control", UIControlLoader::ReadControl, nullptr, UIControlStyles},
    {"Dialog", UIControlLoader::ReadDialog, nullptr, UIDialogStyles},
    {"Button", ReadButtonObject, ReleaseLoadedResources, UIButtonStyles},
    {"Combobox", ReadComboboxObject, ReleaseLoadedResources, UIComboboxStyles},
    {"Frame", ReadFrameObject, ReleaseLoadedResources, UIControlStyles},
    {"Background", ReadBackgroundObject, nullptr, UIControlStyles},
    {"DarkFrame", ReadDarkFrameObject, nullptr, UIControlStyles},
    {"Scroll", ReadScrollObject, ReleaseLoadedResources, UIScrollStyles},
    {"List", ReadListObject, ReleaseLoadedResources, UIListStyles},
    {"TextW", ReadTextWObject, ReleaseLoadedResources, UITextWStyles},
    {"EditW", ReadTextWObject, ReleaseLoadedResources, UITextWStyles},
    {"TextEx", ReadTextExObject, ReleaseLoadedResources, UITextExStyles},
    {"ImageButton", ReadImageButtonObject, ReleaseLoadedResources, UIButtonStyles},
};

// Replaces the row of a known type or appends a new one. A null styles pointer keeps the old
// styles on replacement and means UIControlStyles on a new row. The table keeps the type pointer
// itself, so the string has to live as long as the table.
Result RegisterControlReader(UITypeEntry* table, u32 capacity, const char* type,
                             UIReaderFunc reader, ControlReleaseFunc release,
                             const UIStyleName* styles) {
  if (!table || !type || !*type || !reader) return BADPARAMS;
  u32 i = 0;
  for (; i < capacity && table[i].name; ++i)
    if (StrCompareNoCase(table[i].name, type) == 0) {
      table[i].reader = reader;
      table[i].release = release;
      if (styles) table[i].styles = styles;
      return nullptr;
    }
  // The last slot is reserved for the null row. With capacity 4 and three types in use, i is 3 and
  // the call is refused, since the terminator would land outside the table.
  if (i + 1 >= capacity) return BUFFERTOOSMALL;
  table[i] = UITypeEntry{type, reader, release, styles ? styles : UIControlStyles};
  table[i + 1] = UITypeEntry{nullptr, nullptr, nullptr, nullptr};
  return nullptr;
}

// Registers in the shared UIControlTypes table, so it affects every later build that uses that
// table.
Result RegisterControlReader(const char* type, UIReaderFunc reader, ControlReleaseFunc release,
                             const UIStyleName* styles) {
  return RegisterControlReader(UIControlTypes, kControlTypesCapacity, type, reader, release,
                               styles);
}

// ---- Parsers

bool NextToken(const char*& text, char* out, u32 capacity) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  u32 n = 0;
  bool fits = capacity > 0;
  for (; *p && *p != ',' && *p != ';'; ++p) {
    if (n + 1 < capacity) out[n++] = *p;
    else fits = false;
  }
  if (capacity) out[n] = 0;
  if (*p) ++p;
  while (IsBlank(*p)) ++p;
  text = p;
  return fits;
}

// No sign is accepted, so "-1" fails here. ReadIdRef uses that failure to tell a section name from
// a number.
bool ParseUInt32(const char* text, u32& out) {
  bool hex, negative;
  u64 magnitude;
  if (!text || !ScanNumber(text, false, hex, negative, magnitude) || magnitude > 0xFFFFFFFFu)
    return false;
  out = u32(magnitude);
  return true;
}

// Decimals cover the s32 range and hex covers all 32 bits: "0xFFFFFFFF" gives -1. On failure out
// is left alone.
bool ParseInt32(const char* text, s32& out) {
  s64 v;
  if (!ParseSigned(text, -0x80000000ll, 0x7FFFFFFFll, 0xFFFFFFFFu, v)) return false;
  out = s32(u32(v));
  return true;
}

bool ParseInt16(const char* text, s16& out) {
  s64 v;
  if (!ParseSigned(text, -0x8000, 0x7FFF, 0xFFFF, v)) return false;
  out = s16(u16(v));
  return true;
}

bool ParseByte(const char* text, u8& out) {
  bool hex, negative;
  u64 magnitude;
  if (!text || !ScanNumber(text, false, hex, negative, magnitude) || magnitude > 0xFF)
    return false;
  out = u8(magnitude);
  return true;
}

// Writes out even on failure. Starting from (5, 7), "12,abc" returns false and leaves (12, 7).
// Callers that go through ReadWith do not see such partial results.
bool ParsePoint(const char* text, Point& out) {
  s16 v[2] = {out.x, out.y};
  const bool ok = ParseItems(text, v, 2, [](const char* s, s16& o) { return ParseInt16(s, o); });
  out = Point{v[0], v[1]};
  return ok;
}

bool ParseRect(const char* text, Rect& out) {
  s16 v[4] = {out.left, out.top, out.right, out.bottom};
  const bool ok = ParseItems(text, v, 4, [](const char* s, s16& o) { return ParseInt16(s, o); });
  out = Rect{v[0], v[1], v[2], v[3]};
  return ok;
}

// Reads red, green, blue and an optional alpha into alpha-red-green-blue order: "255,128,0"
// becomes 0xFFFF8000. It reports true even for null or bad text, for which the color is
// 0x01000000, so a caller cannot detect a bad color from the result.
bool ParseColor(const char* text, u32& out) {
  u8 c[4] = {0, 0, 0, 255};
  const char* p = text ? text : "";
  char item[64];
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    // With no fourth item alpha stays at 255. A fourth item that does not parse gives 255 too and,
    // unlike a bad color part, does not spoil the rest.
    if (i == 3 && !*p) break;
    const bool fits = NextToken(p, item, sizeof item);
    if (!fits || !ParseByte(item, c[i])) {
      if (i < 3) ok = false;
      else c[3] = 255;
    }
  }
  out = ok ? u32(c[3]) << 24 | u32(c[0]) << 16 | u32(c[1]) << 8 | c[2] : 0x01000000u;
  return true;
}

// Applies the items from left to right to the bits already in style. Starting at 0x1,
// "HIDDEN,!TRANSPARENT" goes to 0x3 and then to 0x2. An item is a name from the table or a number,
// with "!" in front to clear its bits; unknown ones are logged and skipped, and the result is true
// regardless.
bool ParseStyle(const char* text, const UIStyleName* names, u32& style) {
  const char* p = text ? text : "";
  char item[UIControlLoader::kValueSize];
  while (*p) {
    NextToken(p, item, sizeof item);
    // Empty items, as between two commas, change nothing. NextToken has already moved past the
    // separator, so the loop still advances.
    if (!*item) continue;
    const bool clear = item[0] == '!';
    const char* name = item + (clear ? 1 : 0);
    const UIStyleName* match = nullptr;
    // The search runs to the end of the table, so if a name occurs twice the later row counts.
    for (const UIStyleName* row = names; row && row->name; ++row)
      if (StrCompareNoCase(row->name, name) == 0) match = row;
    u32 bits = 0;
    if (match) {
      bits = match->value;
    } else {
      bool hex, negative;
      u64 magnitude;
      if (!ScanNumber(name, false, hex, negative, magnitude) || magnitude > 0xFFFFFFFFu) {
        KOB_LOG(KOB::Debug::g_CatDebug, "Unknown style: %s\n", item);
        continue;
      }
      bits = u32(magnitude);
    }
    style = clear ? style & ~bits : style | bits;
  }
  return true;
}

// ---- Loader: sections and templates

UIControlLoader::~UIControlLoader() { ReleaseTemplates(); }

bool UIControlLoader::IsDebug() { return g_Debug; }
void UIControlLoader::SetDebug(bool on) { g_Debug = on; }

// Gives each template file back to the resource loader it came from, which may no longer be the
// current one. Afterwards the section pointers are valid, but values that came from a template
// file are gone until Init or the section setters select them again.
void UIControlLoader::ReleaseTemplates() {
  // A template section without a document of its own lies in m_Document and stays usable. Only
  // pointers into the files about to be released are dropped.
  if (m_TemplateDocument) m_TemplateSection = nullptr;
  if (m_ParamsTemplateDocument) m_ParamsTemplateSection = nullptr;
  m_TemplateDocument = m_ParamsTemplateDocument = nullptr;
  for (TemplateFile& file : m_Files) {
    void* object = file.document;
    file.resources->Release(RES_INI, &object);
  }
  m_Files.clear();
}

void UIControlLoader::Init(CHashIni* document, const char* paramsSection,
                           const char* objectSection) {
  ReleaseTemplates();
  m_Document = document;
  m_Section = m_TemplateSection = m_ParamsSection = m_ParamsTemplateSection = nullptr;
  m_TypeRow = nullptr;
  m_MissingObjects.clear();
  // Parameters go first because the object section's "Template" value may itself contain
  // %parameters%. Both results are dropped; a section that was not found shows as a null
  // m_Section.
  SetParamsSection(paramsSection);
  SetSection(objectSection);
}

Result UIControlLoader::LoadTemplateFile(const char* file, CHashIni*& document) {
  CRL* loader = GetResourceLoader();
  if (!loader) return NOTFOUND;
  // A helper loader made by ReadIdRef uses its owner's list, so a file is loaded once for both and
  // stays loaded when the helper is destroyed.
  std::vector<TemplateFile>& files = m_FileOwner ? m_FileOwner->m_Files : m_Files;
  // The resource loader is part of the match, since the same name may mean another file after the
  // current loader changes.
  for (const TemplateFile& f : files)
    if (f.resources == loader && f.name == file) {
      document = f.document;
      return nullptr;
    }
  void* object = nullptr;
  if (Result r = loader->Load(RES_INI, file, &object, -1)) return r;
  if (!object) return NOTFOUND;
  files.push_back(TemplateFile{file, loader, static_cast<CHashIni*>(object)});
  document = static_cast<CHashIni*>(object);
  return nullptr;
}

// A value without a comma names a section of the main document and leaves document as it was; the
// callers have set it to null, which stands for m_Document. With a comma it is a file and a
// section: "common.ini , Button" gives "common.ini" and "Button".
Result UIControlLoader::SelectTemplate(const char* value, CHashIni*& document,
                                       const IniSection*& section) {
  const char* comma = std::strchr(value, ',');
  if (!comma) {
    section = m_Document->FindSection(value);
    return section ? nullptr : NOTFOUND;
  }
  char file[kValueSize];
  std::size_t n = std::size_t(comma - value);
  while (n && IsBlank(value[n - 1])) --n;
  // No length check is needed here: both callers pass a value held in a kValueSize buffer, and the
  // part before the comma is shorter still.
  std::memcpy(file, value, n);
  file[n] = 0;
  const char* name = comma + 1;
  while (IsBlank(*name)) ++name;
  CHashIni* loaded = nullptr;
  if (Result r = LoadTemplateFile(file, loaded)) return r;
  const IniSection* s = loaded->FindSection(name);
  if (!s) return NOTFOUND;
  // Set only once both the file and the section are found, so a failure does not leave a document
  // without its section.
  document = loaded;
  section = s;
  return nullptr;
}

// A null or empty name clears the parameters and succeeds. If the template cannot be selected, an
// error is returned but the parameter section itself stays in use.
Result UIControlLoader::SetParamsSection(const char* name) {
  if (!m_Document) return UNKNOWNERROR;
  m_ParamsSection = m_ParamsTemplateSection = nullptr;
  m_ParamsTemplateDocument = nullptr;
  if (!name || !*name) return nullptr;
  m_ParamsSection = m_Document->FindSection(name);
  if (!m_ParamsSection) return NOTFOUND;
  // Read directly, as GetValue looks in the object section. While this value is expanded there is
  // no parameter template yet, so it can refer only to parameters in the section itself.
  const char* raw = ValueIn(m_Document, m_ParamsSection, "Template");
  if (!raw || !*raw) return nullptr;
  char value[kValueSize];
  if (std::strlen(raw) >= sizeof value) return BUFFERTOOSMALL;
  std::strcpy(value, raw);
  if (Result r = Expand(value, sizeof value)) return r;
  if (!*value) return nullptr;
  return SelectTemplate(value, m_ParamsTemplateDocument, m_ParamsTemplateSection);
}

// Moves the loader to another object section. If the section does not exist the current one stays
// selected; if only its template fails, the new section is selected without a template and the
// error is returned. Templates go one level deep: a "Template" key inside the template section is
// not followed.
Result UIControlLoader::SetSection(const char* name) {
  if (!m_Document || !name) return UNKNOWNERROR;
  const IniSection* s = m_Document->FindSection(name);
  if (!s) return NOTFOUND;
  m_Section = s;
  // Cleared before the GetValue below, which would otherwise fall back to the previous section's
  // template and pick up a "Template" key from there.
  m_TemplateSection = nullptr;
  m_TemplateDocument = nullptr;
  char value[kValueSize];
  Result r = GetValue("Template", value, sizeof value);
  if (r == NOTFOUND || (!r && !*value)) return nullptr;
  if (r) return r;
  return SelectTemplate(value, m_TemplateDocument, m_TemplateSection);
}

// ---- Loader: values

const char* UIControlLoader::ValueIn(const CHashIni* document, const IniSection* section,
                                     const char* key) {
  const IniKey* k = document->FindKeyIn(section, key);
  return k ? k->value : nullptr;
}

const char* UIControlLoader::GetSection() const {
  return m_Section ? m_Section->name : nullptr;
}

// A parameter in the section itself hides one of the same name in its template. The pointer
// returned is the document's own, and ExpandParams depends on that to recognize a parameter by its
// address.
const char* UIControlLoader::FindParam(const char* name) const {
  if (m_ParamsSection)
    if (const char* v = ValueIn(m_Document, m_ParamsSection, name)) return v;
  if (m_ParamsTemplateSection) {
    const CHashIni* doc = m_ParamsTemplateDocument ? m_ParamsTemplateDocument : m_Document;
    return ValueIn(doc, m_ParamsTemplateSection, name);
  }
  return nullptr;
}

// Replaces %name% in place. The scan does not move past inserted text, so references inside a
// parameter's value are expanded as well. With a = "x%b%" and b = "1", "%a%" becomes "x%b%" and
// then "x1". An unknown name is replaced by nothing. After an error the buffer may be partly
// expanded.
Result UIControlLoader::ExpandParams(char* buffer, u32 capacity, bool& stopped) const {
  // The parameter values being expanded, innermost last: where each inserted text ends and which
  // value it came from (one value per parameter key).
  struct Active {
    std::size_t end;
    const char* value;
  };
  Active active[kMaxParamDepth];
  u32 depth = 0, substitutions = 0;
  std::size_t length = std::strlen(buffer);
  stopped = false;
  std::size_t i = 0;
  // Before each step, values whose text ends at or before i are taken off the stack. The same
  // parameter can therefore be used again later in the line; only a use within its own value
  // counts as a cycle.
  while (buffer[i]) {
    while (depth && active[depth - 1].end <= i) --depth;
    if (buffer[i] != '%') {
      ++i;
      continue;
    }
    // "%%" stands for one literal "%", which is stepped over so that it cannot open a reference.
    // The enclosing values get one character shorter.
    if (buffer[i + 1] == '%') {
      std::memmove(buffer + i + 1, buffer + i + 2, length - i - 1);
      --length;
      for (u32 d = 0; d < depth; ++d) --active[d].end;
      ++i;
      continue;
    }
    char* close = std::strchr(buffer + i + 1, '%');
    // A "%" without a partner ends the work without an error. Replacements made so far stay, and
    // stopped makes Expand leave the expressions alone too.
    if (!close) {
      stopped = true;
      return nullptr;
    }
    const std::size_t j = std::size_t(close - buffer);
    *close = 0;
    const char* value = FindParam(buffer + i + 1);
    *close = '%';
    const std::size_t valueLength = value ? std::strlen(value) : 0;
    const std::size_t refLength = j - i + 1;
    if (value) {
      // A value already being expanded would contain itself: a = "%b%" with b = "%a%" fails here
      // on the second "%a%" instead of looping.
      for (u32 d = 0; d < depth; ++d)
        if (active[d].value == value) return INVALIDFORMAT;
      // An empty value takes no place on the stack, so it is allowed even at full depth.
      if (valueLength && depth == kMaxParamDepth) return INVALIDFORMAT;
    }
    // Depth alone does not bound the work: parameters that each name the next one twice double the
    // references at every level without forming a cycle. Unknown names count too.
    if (++substitutions > kMaxSubstitutions) return INVALIDFORMAT;
    const std::size_t newLength = length - refLength + valueLength;
    if (newLength + 1 > capacity) return BUFFERTOOSMALL;
    // The tail moves first, with its terminator, because the inserted value may be longer than the
    // reference and would overwrite it.
    std::memmove(buffer + i + valueLength, buffer + j + 1, length - j);
    if (valueLength) std::memcpy(buffer + i, value, valueLength);
    length = newLength;
    // Enclosing values grow or shrink with the reference; one that ended inside the reference
    // now ends with the inserted text.
    for (u32 d = 0; d < depth; ++d)
      active[d].end = active[d].end >= j + 1 ? active[d].end + valueLength - refLength
                                             : i + valueLength;
    // Pushed after the enclosing ends were adjusted, as its own end is already right. i stays
    // where it is so that the inserted text is scanned next.
    if (valueLength) active[depth++] = Active{i + valueLength, value};
  }
  return nullptr;
}

// Replaces each #expression# by its decimal result. If section Ok has left 20, "#left(Ok)+10#"
// becomes "30". "##" is a literal "#", and a "#" without a partner leaves the rest as it is. The
// closing mark is restored before an error is returned.
Result UIControlLoader::ExpandExpressions(char* buffer, u32 capacity) const {
  std::size_t length = std::strlen(buffer);
  std::size_t i = 0;
  while (buffer[i]) {
    if (buffer[i] != '#') {
      ++i;
      continue;
    }
    if (buffer[i + 1] == '#') {
      std::memmove(buffer + i + 1, buffer + i + 2, length - i - 1);
      --length;
      ++i;
      continue;
    }
    char* close = std::strchr(buffer + i + 1, '#');
    if (!close) return nullptr;
    const std::size_t j = std::size_t(close - buffer);
    *close = 0;
    s32 value = 0;
    Result r = EvalExpression(buffer + i + 1, value);
    *close = '#';
    if (r) return r;
    // The longest result, "-2147483648", takes 12 bytes with its terminator.
    char number[16];
    const std::size_t n = std::size_t(std::snprintf(number, sizeof number, "%d", value));
    const std::size_t newLength = length - (j - i + 1) + n;
    if (newLength + 1 > capacity) return BUFFERTOOSMALL;
    std::memmove(buffer + i + n, buffer + j + 1, length - j);
    std::memcpy(buffer + i, number, n);
    length = newLength;
    i += n;
  }
  return nullptr;
}

// Parameters come first so that their values can take part in expressions. It also means that the
// remainder operator has to be written "%%": "#7%%3#" turns into "#7%3#" and then into "1".
Result UIControlLoader::Expand(char* buffer, u32 capacity) const {
  bool stopped = false;
  if (Result r = ExpandParams(buffer, capacity, stopped)) return r;
  if (stopped) return nullptr;
  return ExpandExpressions(buffer, capacity);
}

// Fetches the current section's value for key, or else its template's, and expands it. NOTFOUND
// means that neither has the key. Capacity has to hold the raw text as well as every stage of the
// expansion, even if the final text is short.
Result UIControlLoader::GetValue(const char* key, char* buffer, u32 capacity) {
  if (!m_Document || !m_Section) return UNKNOWNERROR;
  if (!buffer || !capacity || !key) return BADPARAMS;
  const char* raw = ValueIn(m_Document, m_Section, key);
  if (!raw && m_TemplateSection) {
    const CHashIni* doc = m_TemplateDocument ? m_TemplateDocument : m_Document;
    raw = ValueIn(doc, m_TemplateSection, key);
  }
  if (!raw) return NOTFOUND;
  const std::size_t length = std::strlen(raw);
  if (length + 1 > capacity) return BUFFERTOOSMALL;
  std::memcpy(buffer, raw, length + 1);
  // Plain values end here, so they are neither stored back nor traced.
  if (!std::strpbrk(buffer, "%#")) return nullptr;
  if (Result r = Expand(buffer, capacity)) return r;
  char stored[CHashIni::READ_LINE_MAX + 2];
  // The copy goes to the object's own section even if the value came from a template, which is how
  // RectOf and IdOf can find it. The raw value under the plain key is left, so another read with
  // other parameters expands it anew. A key too long for the buffer is not stored, but its value
  // is still returned.
  if (StoredKeyName(key, stored, sizeof stored))
    m_Document->SetString(m_Section->name, stored, buffer);
  if (g_Debug) {
    if (std::strcmp(g_LastPrinted, m_Section->name) != 0) {
      KOB_LOG(KOB::Debug::g_CatDebug, "\n[%s]\n", m_Section->name);
      StrCopyN(g_LastPrinted, m_Section->name, sizeof g_LastPrinted - 1);
      g_LastPrinted[sizeof g_LastPrinted - 1] = 0;
    }
    KOB_LOG(KOB::Debug::g_CatDebug, "%s = %s\n", key, buffer);
  }
  return nullptr;
}

// ---- Loader: expressions

bool UIControlLoader::RectOf(const char* section, Rect& out) const {
  static const char* const kKeys[] = {";Rect", ";RectWH", "Rect", "RectWH"};
  for (int k = 0; k < 4; ++k) {
    const char* value = m_Document->GetString(section, kKeys[k]);
    Rect r;
    if (!value || !ParseRect(value, r)) continue;
    // The odd entries hold width and height, and right and bottom are inclusive: "10,20,100,30"
    // becomes 10, 20, 109, 49.
    if (k % 2) {
      r.right = s16(r.left + r.right - 1);
      r.bottom = s16(r.top + r.bottom - 1);
    }
    out = r;
    return true;
  }
  return false;
}

// Stricter than the Parse functions: anything but white space after the number rejects the value
// and the next key is tried. A blank value counts as 0, a sign may precede hex digits, and large
// numbers wrap at 32 bits.
bool UIControlLoader::IdOf(const char* section, s32& out) const {
  static const char* const kKeys[] = {";id", "id"};
  for (const char* key : kKeys) {
    const char* p = m_Document->GetString(section, key);
    if (!p) continue;
    while (IsSpace(*p)) ++p;
    u32 value = 0;
    bool ok = true;
    if (*p) {
      const bool negative = *p == '-';
      if (*p == '-' || *p == '+') ++p;
      const bool hex = p[0] == '0' && p[1] == 'x';
      if (hex) p += 2;
      const char* digits = p;
      for (; hex ? HexDigit(*p) >= 0 : IsDigit(*p); ++p)
        value = hex ? value * 16 + u32(HexDigit(*p)) : value * 10 + u32(*p - '0');
      ok = p != digits;
      if (negative) value = 0u - value;
      while (IsSpace(*p)) ++p;
      ok = ok && !*p;
    }
    if (!ok) continue;
    out = s32(value);
    return true;
  }
  return false;
}

// Evaluates operands and operators strictly from left to right, without precedence: "2+3*4" is 20.
// An operand is an unsigned number or a function of a section such as width(Name); signs and
// grouping parentheses are not operands. out is written only on success.
Result UIControlLoader::EvalExpression(const char* text, s32& out) const {
  enum Function { kLeft, kTop, kRight, kBottom, kWidth, kHeight, kId };
  // Same order as the enum, since the index found here is used as the Function value.
  static const char* const kNames[] = {"left", "top", "right", "bottom", "width", "height", "id"};
  const char* p = text;
  auto skip = [&p] {
    while (IsBlank(*p)) ++p;
  };
  auto operand = [&](s32& value) -> bool {
    skip();
    if (IsDigit(*p)) {
      u32 v = 0;
      if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (HexDigit(*p) < 0) return false;
        for (; HexDigit(*p) >= 0; ++p) v = v * 16 + u32(HexDigit(*p));
      } else {
        for (; IsDigit(*p); ++p) v = v * 10 + u32(*p - '0');
      }
      value = s32(v);
      return true;
    }
    int f = 0;
    for (; f <= kId; ++f)
      if (StrCompareNoCaseN(p, kNames[f], std::strlen(kNames[f])) == 0) break;
    if (f > kId) return false;
    p += std::strlen(kNames[f]);
    skip();
    if (*p != '(') return false;
    ++p;
    skip();
    // The section name runs to the first ")", so it cannot contain one itself. Blanks before the
    // ")" stay part of the name.
    const char* close = std::strchr(p, ')');
    if (!close || close == p) return false;
    char section[kValueSize];
    const std::size_t n = std::size_t(close - p);
    if (n >= sizeof section) return false;
    std::memcpy(section, p, n);
    section[n] = 0;
    p = close + 1;
    if (f == kId) {
      if (IdOf(section, value)) return true;
      if (g_Debug) KOB_LOG(KOB::Debug::g_CatDebug, "Id not fount in section [%s]\n", section);
      return false;
    }
    Rect r;
    if (!RectOf(section, r)) {
      if (g_Debug)
        KOB_LOG(KOB::Debug::g_CatDebug, "Constant rect not found in section [%s]\n", section);
      return false;
    }
    switch (f) {
      case kLeft: value = r.left; break;
      case kTop: value = r.top; break;
      case kRight: value = r.right; break;
      case kBottom: value = r.bottom; break;
      // Inclusive edges need the + 1: left 10 and right 109 give 100. The result is cut to 16 bits
      // like the coordinates.
      case kWidth: value = s16(u16(r.right - r.left + 1)); break;
      default: value = s16(u16(r.bottom - r.top + 1)); break;
    }
    return true;
  };
  s32 value;
  if (!operand(value)) return INVALIDFORMAT;
  for (;;) {
    skip();
    // The end has to be caught before the strchr below, which would find the terminator and take
    // it for an operator.
    if (!*p) break;
    const char op = *p++;
    if (!std::strchr("+-*/%|&", op)) return INVALIDFORMAT;
    s32 rhs;
    if (!operand(rhs)) return INVALIDFORMAT;
    // Sums, differences and products are done unsigned, so they wrap at 32 bits where signed
    // overflow would be undefined.
    const u32 a = u32(value), b = u32(rhs);
    switch (op) {
      case '+': value = s32(a + b); break;
      case '-': value = s32(a - b); break;
      case '*': value = s32(a * b); break;
      // Division by zero gives 0 instead of an error. -1 is handled apart because the lowest s32
      // divided by -1 does not fit and may trap; the unsigned negation wraps. The remainder below
      // needs the same care.
      case '/': value = rhs == 0 ? 0 : rhs == -1 ? s32(0u - a) : value / rhs; break;
      case '%': value = rhs == 0 || rhs == -1 ? 0 : value % rhs; break;
      case '|': value = s32(a | b); break;
      default: value = s32(a & b); break;
    }
  }
  out = value;
  return nullptr;
}

// ---- Loader: typed reads

namespace {

template <class T, class Parse>
bool ReadWith(UIControlLoader& loader, const char* key, T& out, Parse parse) {
  char value[UIControlLoader::kValueSize];
  if (loader.GetValue(key, value, sizeof value)) return false;
  T parsed = out;
  if (!parse(value, parsed)) return false;
  out = parsed;
  return true;
}

}  // namespace

bool UIControlLoader::ReadUInt32(const char* key, u32& out) {
  return ReadWith(*this, key, out, [](const char* v, u32& o) { return ParseUInt32(v, o); });
}
bool UIControlLoader::ReadInt32(const char* key, s32& out) {
  return ReadWith(*this, key, out, [](const char* v, s32& o) { return ParseInt32(v, o); });
}
bool UIControlLoader::ReadInt16(const char* key, s16& out) {
  return ReadWith(*this, key, out, [](const char* v, s16& o) { return ParseInt16(v, o); });
}
bool UIControlLoader::ReadByte(const char* key, u8& out) {
  return ReadWith(*this, key, out, [](const char* v, u8& o) { return ParseByte(v, o); });
}
bool UIControlLoader::ReadPoint(const char* key, Point& out) {
  return ReadWith(*this, key, out, [](const char* v, Point& o) { return ParsePoint(v, o); });
}
bool UIControlLoader::ReadRect(const char* key, Rect& out) {
  return ReadWith(*this, key, out, [](const char* v, Rect& o) { return ParseRect(v, o); });
}
bool UIControlLoader::ReadColor(const char* key, u32& out) {
  return ReadWith(*this, key, out, [](const char* v, u32& o) { return ParseColor(v, o); });
}

bool UIControlLoader::ReadStyle(const char* key, u32& style) {
  // The names depend on the control type, which CreateObject records before it calls the reader.
  // Without a type only the general window styles are known.
  const UIStyleName* names = m_TypeRow ? m_TypeRow->styles : UIWindowStyles;
  return ReadWith(*this, key, style,
                  [names](const char* v, u32& o) { return ParseStyle(v, names, o); });
}

// out is null whenever the result is false, also if Load fails after writing to it.
bool UIControlLoader::ReadResource(const char* key, u32 type, void** out) {
  if (!out) return false;
  *out = nullptr;
  char value[kValueSize];
  if (GetValue(key, value, sizeof value)) return false;
  CRL* loader = GetResourceLoader();
  if (!loader) return false;
  if (loader->Load(type, value, out, -1)) {
    *out = nullptr;
    return false;
  }
  return *out != nullptr;
}

// The value is a name with an optional key pixel behind the first comma: "a.bmp,3,4" sets (3, 4).
// The whole text goes to the resource loader. The pixel is read even if the image does not load,
// and without a comma it keeps the caller's value.
bool UIControlLoader::ReadImage(const char* key, CBitmap** out, Point& keyPixel) {
  if (!out) return false;
  *out = nullptr;
  char value[kValueSize];
  if (GetValue(key, value, sizeof value)) return false;
  CRL* loader = GetResourceLoader();
  void* object = nullptr;
  if (loader && loader->Load(RES_IMAGE_OPTIONS, value, &object, -1)) object = nullptr;
  if (const char* comma = std::strchr(value, ',')) ParsePoint(comma + 1, keyPixel);
  *out = static_cast<CBitmap*>(object);
  return object != nullptr;
}

// Accepts an id or the name of a section whose "Id" is then read. The number is tried first, so a
// value that starts with a digit is taken as a number. The id comes from the document and not from
// a window, so it can refer to a control that has not been created yet.
bool UIControlLoader::ReadIdRef(const char* key, s32& out) {
  char value[kValueSize];
  if (GetValue(key, value, sizeof value)) return false;
  u32 id;
  if (ParseUInt32(value, id)) {
    out = s32(id);
    return true;
  }
  // A second loader is used because moving this one would lose the section whose keys are still
  // being read. The owner is always the outermost loader, and it has to be set before Init, which
  // may already load a template file.
  UIControlLoader other;
  other.m_FileOwner = m_FileOwner ? m_FileOwner : this;
  other.Init(m_Document, m_ParamsSection ? m_ParamsSection->name : nullptr, value);
  // Init returns nothing, so the selected section is checked instead. A section whose template
  // failed still passes, since its own "Id" may be enough.
  if (!other.m_Section || StrCompareNoCase(other.m_Section->name, value) != 0) return false;
  if (!other.ReadUInt32("Id", id)) return false;
  out = s32(id);
  return true;
}

// ---- Building

Result UIControlLoader::CreateObject(CWindow** object, CWindow* parent, UIControlLoader& loader,
                                     const UITypeEntry* types) {
  if (!loader.m_Document || !loader.m_Section || !types || !object) return BADPARAMS;
  char type[kValueSize];
  if (Result r = loader.GetValue("Type", type, sizeof type)) return r;
  const UITypeEntry* row = types;
  while (row->name && StrCompareNoCase(row->name, type) != 0) ++row;
  if (!row->name) return NOTFOUND;
  if (!row->reader) return NOTIMPLEMENTED;
  // Must be set before the reader runs: ReadStyle takes its names and ReadControlKeys its release
  // function from this row.
  loader.m_TypeRow = row;
  return row->reader(object, parent, loader);
}

// The keys of the list section are the names of the object sections, created in file order; their
// values are not used. One failure does not stop the others, and the last error is returned. A
// missing list is not an error.
Result UIControlLoader::CreateObjects(CWindow* parent, UIControlLoader& loader,
                                      const char* objectsSection, const UITypeEntry* types) {
  if (!loader.m_Document) return UNKNOWNERROR;
  const IniSection* list = objectsSection ? loader.m_Document->FindSection(objectsSection) : nullptr;
  if (!list) return nullptr;
  Result last = nullptr;
  // Values stored back go to the objects' own sections; the key in hand stays valid.
  for (const IniKey* key = list->firstKey; key; key = key->next) {
    const char* name = key->id.name;
    if (!*name) continue;
    // A listed object without its section is skipped; its name is kept, so that the caller can
    // tell a file cut short from a dialog without that control.
    if (!loader.m_Document->FindSection(name)) {
      loader.m_MissingObjects.emplace_back(name);
      continue;
    }
    // A section whose template cannot be selected is skipped, although the loader already stands
    // on it.
    if (Result r = loader.SetSection(name)) {
      last = r;
      continue;
    }
    CWindow* object = nullptr;
    if (Result r = CreateObject(&object, parent, loader, types)) last = r;
  }
  return last;
}

// Fills an existing dialog and then creates its children. The loader must already stand on the
// dialog's section. On return its template files are released, so it needs a new Init before it
// can build another dialog from them.
Result UIControlLoader::CreateDialogObjects(CWindow* dialog, UIControlLoader& loader,
                                            const UITypeEntry* types) {
  if (!dialog) return BADPARAMS;
  // A "Debug" key in the dialog turns tracing on for the dialog and its children only; both ways
  // out restore this state.
  const bool debug = g_Debug;
  CWindow* object = dialog;
  Result r = CreateObject(&object, dialog->GetParent(), loader, types);
  if (!r && object != dialog) r = UNKNOWNERROR;  // a reader may not replace the dialog
  if (r) {
    g_Debug = debug;
    loader.ReleaseTemplates();
    return r;
  }
  // 56 characters of the name at most, then " Objects" with its terminator in 9 bytes: "Login"
  // gives "Login Objects". It is built before CreateObjects, which moves the loader to other
  // sections.
  char objects[56 + 9];
  const std::size_t n = std::min<std::size_t>(std::strlen(loader.m_Section->name), 56);
  std::memcpy(objects, loader.m_Section->name, n);
  std::memcpy(objects + n, " Objects", 9);
  r = CreateObjects(dialog, loader, objects, types);
  g_Debug = debug;
  loader.ReleaseTemplates();
  return r;
}

// ---- Standard readers

Result UIControlLoader::ReadWindowKeys(CWindow* window) {
  if (!window) return BADPARAMS;
  // The visible bit is flipped for parsing and flipped back afterwards, so in the style text that
  // bit means not visible. Without a "Style" key the two flips cancel out.
  u32 style = window->GetStyle() ^ kStyleVisible;
  ReadStyle("Style", style);
  window->SetStyle(style ^ kStyleVisible, false);
  Rect r;
  // "RectWH" wins over "Rect". Its last two numbers are a size, turned into inclusive edges: left
  // 10 and width 100 give right 109.
  bool have = ReadRect("RectWH", r);
  if (have) {
    r.right = s16(r.left + r.right - 1);
    r.bottom = s16(r.top + r.bottom - 1);
    if (g_Debug) {
      Rect logged;
      // The rectangle is not used. The read matters for what GetValue does on the way: it traces
      // an expanded "Rect" and stores it in the section.
      ReadRect("Rect", logged);
    }
  } else {
    have = ReadRect("Rect", r);
  }
  if (have) {
    // The ini position is relative to the parent's top left corner: left 10 in a parent at 100
    // becomes 110. The parent therefore needs its final position before its children are read.
    if (const CWindow* parent = window->GetParent()) {
      const Rect& p = parent->Bounds();
      r = Rect{s16(r.left + p.left), s16(r.top + p.top), s16(r.right + p.left),
               s16(r.bottom + p.top)};
    }
    window->SetRect(r, false, false);
  }
  return nullptr;
}

namespace {

// HAlign and VAlign: three weights, those that do not parse keep theirs; never all 0.
bool ReadWeights(UIControlLoader& loader, const char* key, s16 (&w)[3]) {
  char value[UIControlLoader::kValueSize];
  if (loader.GetValue(key, value, sizeof value)) return false;
  // The result is ignored on purpose of keeping partial input: "2,x,5" changes only the first
  // weight, because parsing stops at "x".
  ParseItems(value, w, 3, [](const char* s, s16& o) { return ParseInt16(s, o); });
  // The test is on the 16-bit sum, so weights that cancel out are changed too: 1, -1, 0 becomes 2,
  // -1, 0, and 0, 0, 0 becomes 1, 0, 0.
  if (s16(u16(w[0] + w[1] + w[2])) == 0) ++w[0];
  return true;
}

}  // namespace

Result UIControlLoader::ReadControlKeys(CUIControl* control) {
  if (!control) return BADPARAMS;
  // Set before any key is read, so the control has its type's release function whatever keys are
  // missing. Types without one, and a loader without a type, set null.
  control->SetReleaseFunc(m_TypeRow ? m_TypeRow->release : nullptr);
  char value[kValueSize];
  GetValue("Break", value, sizeof value);
  s16 w[3];
  std::memcpy(w, control->GetHAlign(), sizeof w);
  if (ReadWeights(*this, "HAlign", w)) control->SetHAlign(w[0], w[1], w[2]);
  std::memcpy(w, control->GetVAlign(), sizeof w);
  if (ReadWeights(*this, "VAlign", w)) control->SetVAlign(w[0], w[1], w[2]);
  if (!GetValue("HelpText", value, sizeof value)) {
    // Turns the two characters "\n" into a line break in place. The output never gets ahead of the
    // input, as each step writes one character and reads one or two.
    char* out = value;
    for (const char* in = value; *in; ++in) {
      if (in[0] == '\\' && in[1] == 'n') {
        *out++ = '\n';
        ++in;
      } else {
        *out++ = *in;
      }
    }
    *out = 0;
    std::string text = value;
    // Bracketed text is translated after the line breaks were converted, so Translate receives
    // real newlines.
    if (KOB::IsBracketedText(text)) KOB::Translate(text, value);
    control->SetHelpText(text.c_str());
  }
  u32 number;
  if (ReadUInt32("Id", number)) control->SetId(s32(number));
  s32 id;
  if (ReadIdRef("TargetId", id)) control->SetTargetId(id);
  if (ReadUInt32("UserData", number)) control->SetUserData(number);
  return nullptr;
}

// Focus, Esc and Enter may name controls by section: the children do not exist yet at this point,
// but ReadIdRef needs only the document.
Result UIControlLoader::ReadDialogKeys(CUIDialog* dialog) {
  if (!dialog) return BADPARAMS;
  Point size = dialog->GetMinSize();
  if (ReadPoint("MinSize", size)) dialog->SetMinSize(size);
  size = dialog->GetMaxSize();
  if (ReadPoint("MaxSize", size)) dialog->SetMaxSize(size);
  s32 id;
  if (ReadIdRef("Focus", id)) dialog->SetFocusId(id);
  if (ReadIdRef("Esc", id)) dialog->SetEscId(id);
  if (ReadIdRef("Enter", id)) dialog->SetEnterId(id);
  char flag[9];
  // The presence of the key decides, not its value, so "Debug=0" turns tracing on as well. A value
  // too long for flag gives a different error than NOTFOUND and counts too.
  if (GetValue("Debug", flag, sizeof flag) != NOTFOUND) g_Debug = true;
  return nullptr;
}

Result UIControlLoader::ReadWindow(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  if (!*object && !(*object = new CWindow(parent, nullptr, kStyleVisible))) return NOTENOUGHMEM;
  return loader.ReadWindowKeys(*object);
}

Result UIControlLoader::ReadControl(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  if (!*object && !(*object = new CUIControl(parent, nullptr, kStyleVisible, 0, 0, nullptr)))
    return NOTENOUGHMEM;
  // An object passed in may be of another class. It is refused here before any key is applied to
  // it.
  CUIControl* control = QueryClass<CUIControl>(*object);
  if (!control) return BADPARAMS;
  loader.ReadWindowKeys(control);
  return loader.ReadControlKeys(control);
}

Result UIControlLoader::ReadDialog(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  // Unlike windows and controls, a new dialog starts without kStyleVisible, so it stays hidden
  // unless its style text or a later call shows it.
  if (!*object && !(*object = new CUIDialog(parent, nullptr, 0))) return NOTENOUGHMEM;
  CUIDialog* dialog = QueryClass<CUIDialog>(*object);
  if (!dialog) return BADPARAMS;
  loader.ReadWindowKeys(dialog);
  return loader.ReadDialogKeys(dialog);
}

}  // namespace DOKA
