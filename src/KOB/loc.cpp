/*
 * Looks up bracketed texts in the loaded translation tables and fills in their numbered
 * parameters. A text is cut into id, default and context; the id picks an entry, and the default
 * stands in when there is none. The free functions first choose between two owned global tables,
 * which the load and unload functions replace, and then hand the text to the chosen one.
 * Formatting translates the format first and expands its "%" sequences afterwards, going back
 * through the global tables for parameters that are texts themselves.
 */
#include "KOB/loc.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "KOB/crRegex.h"
#include "KOB/crUTF8.h"

namespace KOB {

Debug::Category g_CatLoc("LocCat", true, 0);

namespace {

struct Parts {
  std::size_t open, first, last, close;  // "[[", first "][", last "][", last "]]"
};

// Finds the separators of a bracketed text: "[[a][b][c]]" gives open 0, first 3, last 6 and close
// 9. The default runs from the first "][" to the last one, so it may contain "][" itself.
// Characters before "[[" or behind the last "]]" are ignored. The positions in p mean something
// only when the result is true.
bool Split(const std::string& text, Parts& p) {
  p.open = text.find("[[");
  p.first = text.find("][");
  p.last = text.rfind("][");
  p.close = text.rfind("]]");
  if (p.open == std::string::npos || p.first == std::string::npos || p.close == std::string::npos)
    return false;
  // Two "][" can never overlap, nor a "[[" and a "][", so each part has a length of 0 or more.
  return p.open < p.first && p.first < p.last && p.last < p.close;
}

std::string NotInBrackets(const std::string& text) { return "[[NOT_IN_BRACKETS][" + text + "][]]"; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The test of c comes first because strchr also finds the terminating zero, which would make a
// zero byte a valid type.
bool IsParameterType(char c) { return c && std::strchr("dDsSrR", c); }

// The parameter number at i (just behind the type letter): one escape marker behind the letter
// is skipped, then digits, each of which may have an escape marker in front. 0 when there is no
// digit. i ends behind what was read.
std::size_t ReadNumber(const std::string& s, std::size_t& i) {
  if (i < s.size() && s[i] == kEscapeMarker) ++i;
  std::size_t n = 0;
  bool any = false;
  while (i < s.size()) {
    std::size_t j = i;
    if (s[j] == kEscapeMarker && j + 1 < s.size() && IsDigit(s[j + 1])) ++j;
    if (!IsDigit(s[j])) break;
    // Growth stops at six digits, so n cannot overflow: "1234567" gives 123456. The remaining
    // digits are still consumed and do not end up in the output.
    n = n < 100000 ? n * 10 + std::size_t(s[j] - '0') : n;  // far above any real count
    any = true;
    i = j + 1;
  }
  return any ? n : 0;
}

// How many parameters the caller's format takes: the highest number, or none at all when a
// "%" sequence is bad.
std::size_t CountParameters(const std::string& format) {
  // Scans the whole bracketed text, so "%" sequences in the id or the context count too.
  std::size_t highest = 0, i = 0;
  while (i < format.size()) {
    if (format[i++] != '%') continue;
    if (i < format.size() && format[i] == kEscapeMarker) ++i;
    if (i >= format.size()) return 0;
    const char type = format[i++];
    if (type == '%') continue;
    if (!IsParameterType(type)) return 0;
    const std::size_t n = ReadNumber(format, i);
    // Parameter numbers start at 1; a missing number and "%d0" both make the sequence bad.
    if (n == 0) return 0;
    highest = std::max(highest, n);
  }
  return highest;
}

std::string BadParameter(std::size_t position) {
  return "Bad parameter at pos " + std::to_string(position);
}

CTranslationTable* g_Current = nullptr;    // owned
CTranslationTable* g_Secondary = nullptr;  // owned
bool g_Variant = false;

CTranslationTable& EmptyTable() {
  static CTranslationTable* empty = new CTranslationTable;  // outlives every user
  return *empty;
}

// The current table wins when it has the id or is the only one. Otherwise the secondary table
// answers, even if it lacks the id as well, and the default text comes out. The reference is good
// only until the next load or unload deletes the table.
ITranslationTable& Choose(const std::string& text) {
  if (g_Current && (!g_Secondary || g_Current->Contains(text))) return *g_Current;
  if (g_Secondary) return *g_Secondary;
  return EmptyTable();
}

}  // namespace

bool IsBracketedText(const std::string& text) {
  Parts p;
  return Split(text, p);
}

std::string GetBracketedId(const std::string& text) {
  Parts p;
  return Split(text, p) ? text.substr(p.open + 2, p.first - p.open - 2) : std::string();
}

std::string GetBracketedDefault(const std::string& text) {
  Parts p;
  return Split(text, p) ? text.substr(p.first + 2, p.last - p.first - 2) : text;
}

std::string GetBracketedContext(const std::string& text) {
  Parts p;
  return Split(text, p) ? text.substr(p.last + 2, p.close - p.last - 2) : text;
}

// A tab counts as a letter here, and an empty text has none. The scan stops at the first zero
// byte.
bool HasNoLetters(const std::string& text) {
  const char* p = text.c_str();
  while (*p) {
    const unsigned char c = u8(*p);
    if (c == u8(kEscapeMarker)) {
      ++p;
      if (*p) UTF8::Advance(p, 1);  // the character behind is exempt
      continue;
    }
    const bool punctuation = (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
                             (c >= 123 && c <= 126);
    if (!(IsDigit(char(c)) || punctuation || c == ' ' || c == '\r' || c == '\n')) return false;
    ++p;
  }
  return true;
}

std::string StripEscapeMarkers(const std::string& text) {
  if (!HasNoLetters(text)) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The character behind a marker is copied without being examined, so a doubled marker leaves
    // one. A marker at the very end is dropped.
    if (text[i] == kEscapeMarker && ++i >= text.size()) break;
    out += text[i];
  }
  return out;
}

CTranslationTable::CTranslationTable(const char* path) { LoadTranslationMap(m_Map, path); }

bool CTranslationTable::Contains(const std::string& text) {
  Parts p;
  return Split(text, p) && m_Map.count(text.substr(p.open + 2, p.first - p.open - 2));
}

void CTranslationTable::Translate(std::string& out, const std::string& text) {
  if (text.empty()) {
    out.clear();
    return;
  }
  Parts p;
  if (!Split(text, p)) {
    KOB_ERROR(g_CatLoc, "Given non-bracketed text for translation : %s", text.c_str());
    out = NotInBrackets(text);
    return;
  }
  auto it = m_Map.find(text.substr(p.open + 2, p.first - p.open - 2));
  if (it == m_Map.end())
    out = text.substr(p.first + 2, p.last - p.first - 2);
  else
    out = m_Variant ? it->second.trans2 : it->second.trans;
}

void CTranslationTable::Translate(std::string& out, const char* text) {
  if (!text || !*text) {
    out.clear();
    return;
  }
  Translate(out, std::string(text));
}

// Expands the translated text into a local result and assigns it at the end. A bad sequence
// discards what was built, and out receives only the error text with its position.
void CTranslationTable::Format(std::string& out, const char* format,
                               const std::vector<std::string>& params) {
  const std::string f = format ? format : "";
  if (!IsBracketedText(f)) {
    KOB_ERROR(g_CatLoc, "Given non-bracketed text for translation");
    out = NotInBrackets(f);
    return;
  }
  std::string text;
  Translate(text, f);
  static const std::string kMissing;  // a parameter that was not given
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i++];
    if (c != '%') {
      result += c;
      continue;
    }
    if (i < text.size() && text[i] == kEscapeMarker) ++i;
    if (i >= text.size()) {
      out = BadParameter(text.size());
      return;
    }
    const char type = text[i++];
    if (type == '%') {
      result += '%';
      continue;
    }
    // ReadNumber moves i, so the position for the error text is kept here: a text of just "%x"
    // reports position 2.
    const std::size_t behindLetter = i;
    const std::size_t n = IsParameterType(type) ? ReadNumber(text, i) : 0;
    if (n == 0) {
      out = BadParameter(behindLetter);
      return;
    }
    // A marker directly before the "%" has already been copied to the result; it is taken off
    // again so that it does not show before the value.
    if (!result.empty() && result.back() == kEscapeMarker) result.pop_back();
    const std::string& param = n <= params.size() ? params[n - 1] : kMissing;
    if (type == 's' || type == 'S') {
      std::string t;
      // Goes through the global tables, not this one, so the parameter may come from either. It
      // must be bracketed or empty; other text comes back in the NOT_IN_BRACKETS form.
      TranslateString(t, param);
      result += t;
    } else {
      result += param;
    }
  }
  out = std::move(result);
}

void CTranslationTable::Merge(const char* path) {
  TranslationMap more;
  LoadTranslationMap(more, path);
  m_Map.merge(more);  // ids the table has keep their entries
}

void TranslateString(std::string& out, const std::string& text) {
  Choose(text).Translate(out, text);
}

void Translate(std::string& out, const char* text) {
  if (!text || !*text) {
    out.clear();
    return;
  }
  TranslateString(out, std::string(text));
}

// The count comes from the caller's format, not from its translation. If the format goes up to
// "%s2" and the translation asks for "%s3", that one reads as empty even when the caller passed
// three.
void FormatTranslated(std::string& out, const char* format,
                      const std::vector<std::string>& params) {
  const std::string f = format ? format : "";
  std::vector<std::string> taken(CountParameters(f));
  for (std::size_t i = 0; i < taken.size() && i < params.size(); ++i) taken[i] = params[i];
  Choose(f).Format(out, f.c_str(), taken);
}

void TranslateComposite(std::string& out, const std::string& composite) {
  std::vector<std::string> pieces;
  RegexSplit(pieces, composite.c_str(), "@@@");
  if (pieces.empty()) {
    out.clear();
    return;
  }
  // Every parameter of a composite text is a text.
  std::string& format = pieces[0];
  // The replacement has the same length, so the search can resume right behind the pair.
  for (std::size_t at = format.find("%d"); at != std::string::npos; at = format.find("%d", at + 2))
    format[at + 1] = 'r';
  // Without parameters the text is only translated, and its "%" sequences stay as they are.
  if (pieces.size() == 1) {
    TranslateString(out, format);
    return;
  }
  constexpr std::size_t kMaxParameters = 6;
  // Pieces beyond the sixth parameter are dropped: eight pieces give n = 6.
  const std::size_t n = std::min(pieces.size() - 1, kMaxParameters);
  FormatTranslated(out, format.c_str(),
                   std::vector<std::string>(pieces.begin() + 1, pieces.begin() + 1 + long(n)));
}

void SetTranslationVariant(bool variant) {
  // Kept besides the tables' own flags so that a secondary table loaded later can take it over.
  g_Variant = variant;
  if (g_Current) g_Current->SetVariant(variant);
  if (g_Secondary) g_Secondary->SetVariant(variant);
}

bool GetTranslationVariant() { return g_Variant; }

void LoadTranslationTables() {
  std::unique_ptr<CTranslationTable> table;
  try {
    table = std::make_unique<CTranslationTable>("CurrentLanguage/game.trans.xml");
  } catch (const Exception&) {
    return;  // the table there was stays
  }
  // The second file is optional: if it fails, the table goes on with the entries of the first.
  try {
    table->Merge("CurrentLanguage/ChallengeMaps.trans.xml");
  } catch (const Exception&) {
  }
  delete g_Current;
  g_Current = table.release();
}

void LoadSecondaryTranslationTable(const std::string& folder) {
  std::string name = folder;
  if (!name.empty() && name.back() == '/') name.pop_back();
  const std::size_t slash = name.rfind('/');
  // Keeps the last folder name with its slash in front: "Worlds/Name/" becomes "/Name", and a bare
  // "Name" gets the slash added.
  name = slash == std::string::npos ? "/" + name : name.substr(slash);
  auto table =
      std::make_unique<CTranslationTable>(("CurrentLanguage" + name + ".trans.xml").c_str());
  table->SetVariant(g_Variant);
  // Reached only after the new table was built, so an exception above leaves the old one in use.
  delete g_Secondary;
  g_Secondary = table.release();
}

void UnloadTranslationTables() {
  delete g_Current;
  delete g_Secondary;
  // Lookups test these pointers; once both are null they use the empty table and return the
  // default texts.
  g_Current = g_Secondary = nullptr;
}

}  // namespace KOB
