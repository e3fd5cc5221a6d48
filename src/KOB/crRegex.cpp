// Regular expressions on PCRE2 (8-bit code units, UTF mode; invalid UTF-8 in a subject is
// matched as non-characters rather than rejected).
#include "KOB/crRegex.h"

// Must come before pcre2.h, which uses it to map the plain pcre2_ names to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdlib>
#include <cstring>

#include "KOB/crDebug.h"
#include "KOB/fs.h"

namespace KOB {

namespace {

Debug::Category g_CatRegex("Regex", true, 0);

using Groups = std::vector<Regex::Range>;

// The UTF options are set whatever the flags are; the rest is added bit by bit, so flags 5
// (CASELESS and DOTALL) adds two options.
u32 CompileOptions(int flags) {
  u32 options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (flags & Regex::CASELESS) options |= PCRE2_CASELESS;
  if (flags & Regex::MULTILINE) options |= PCRE2_MULTILINE;
  if (flags & Regex::DOTALL) options |= PCRE2_DOTALL;
  if (flags & Regex::EXTENDED) options |= PCRE2_EXTENDED;
  return options;
}

// Has its own copy of the ranges, so it outlives the results and the pattern object it came from.
// The ranges still point into the searched text, which the caller must keep.
class PcreMatch : public Regex::MatchGroups, public CRefCounted {
 public:
  explicit PcreMatch(Groups groups) : m_Groups(std::move(groups)) {}
  int GetGroupCount() override { return int(m_Groups.size()); }
  void GetGroup(Regex::Range& out, int index) override {
    if (index < 0 || std::size_t(index) >= m_Groups.size()) KOB_THROW(Regex::ExOutOfRange);
    out = m_Groups[std::size_t(index)];
  }

 private:
  Groups m_Groups;
};

// Filled by PcreRegex::Match before it is handed out. Each GetMatch call makes a new PcreMatch, so
// asking twice for one index gives two separate objects.
class PcreMatchResults : public Regex::MatchResults, public CRefCounted {
 public:
  int GetMatchCount() override { return int(m_Matches.size()); }
  void GetMatch(RCPtr<Regex::MatchGroups>& out, int index) override {
    if (index < 0 || std::size_t(index) >= m_Matches.size()) KOB_THROW(Regex::ExOutOfRange);
    out = new PcreMatch(m_Matches[std::size_t(index)]);
  }
  std::vector<Groups> m_Matches;
};

// Owns the compiled pattern and a single match-data block. Every search overwrites that block, so
// groups must be copied out with GroupsOf before the next Run, and two threads must not search
// with the same object at once.
class PcreRegex : public Regex, public CRefCounted {
 public:
  PcreRegex(const char* pattern, int flags) : m_Pattern(pattern ? pattern : "") {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    m_Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_Pattern.data()), m_Pattern.size(),
                           CompileOptions(flags), &error, &errorOffset, nullptr);
    // Throwing from a constructor skips the destructor, which does no harm here: m_Code is null
    // and m_Data has not been created.
    if (!m_Code) {
      PCRE2_UCHAR text[256];
      pcre2_get_error_message(error, text, sizeof text);
      KOB_LOG(g_CatRegex, "Pattern \"%s\" does not compile at offset %d: %s", m_Pattern.c_str(),
              int(errorOffset), reinterpret_cast<const char*>(text));
      KOB_THROW(ExInvalidSyntax);
    }
    pcre2_jit_compile(m_Code, PCRE2_JIT_COMPLETE);  // the interpreter serves when JIT is missing
    u32 captures = 0;
    pcre2_pattern_info(m_Code, PCRE2_INFO_CAPTURECOUNT, &captures);
    // One more than the capturing groups, for the whole match as group 0. The match data below is
    // sized from the pattern as well, so every group has its pair of offsets.
    m_GroupCount = captures + 1;
    m_Data = pcre2_match_data_create_from_pattern(m_Code, nullptr);
  }
  ~PcreRegex() override {
    pcre2_match_data_free(m_Data);
    pcre2_code_free(m_Code);
  }

  void Match(RCPtr<MatchResults>& out, const char* text) override {
    Match(out, text, text + std::strlen(text));
  }

  // Collects matches from left to right. Run gets the whole subject with a start offset rather
  // than a shortened text, so word boundaries and lookbehinds still see what precedes pos. The
  // loop allows pos == length because an empty match can lie at the very end: "a*" on "baac" gives
  // an empty match at 0, "aa" at 1, then empty ones at 3 and 4.
  void Match(RCPtr<MatchResults>& out, const char* begin, const char* end) override {
    RCPtr<PcreMatchResults> results = new PcreMatchResults;
    std::size_t length = std::size_t(end - begin), pos = 0;
    while (pos <= length) {
      if (!Run(begin, length, pos)) break;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m_Data);
      results->m_Matches.push_back(GroupsOf(begin));
      std::size_t next = ov[1];
      // An empty match (or one that ends before the search start) would be found again at the
      // same place: go on one character further.
      if (ov[0] == ov[1] || next <= pos) {
        // An empty match may lie ahead of pos, so the step is taken from the match: "(?=c)" on
        // "abc" matches at 2 from pos 0, and going on from 1 would only find it again.
        std::size_t at = next > pos ? next : pos;
        if (at >= length) break;
        // One byte on, then past UTF-8 continuation bytes (binary 10xxxxxx), so the next search
        // starts on a whole character: after an empty match before the two bytes C3 A9, next goes
        // from 1 to 2.
        next = at + 1;
        while (next < length && (static_cast<unsigned char>(begin[next]) & 0xC0) == 0x80) ++next;
      }
      pos = next;
    }
    // Set even when nothing matched; callers then get a count of 0, not a null pointer.
    out = results;
  }

  const char* GetPattern() override { return m_Pattern.c_str(); }

  // Clears out first, so a null begin reliably tells "no match" from an empty match, whose begin
  // points into text.
  void GetSingleMatch(Range& out, const char* text) override {
    out = Range();
    if (Run(text, std::strlen(text), 0)) out = GroupsOf(text)[0];
  }

  // An empty match counts as well: "x*" matches the empty text.
  bool Matches(const char* text) override {
    Range r;
    GetSingleMatch(r, text);
    return r.begin != nullptr;
  }

 private:
  // True when the pattern matches [subject + start, subject + length); the groups are then in
  // m_Data. Engine failures other than no match (limits, bad offsets) count as no match.
  bool Run(const char* subject, std::size_t length, std::size_t start) {
    int rc = pcre2_match(m_Code, reinterpret_cast<PCRE2_SPTR>(subject), length, start, 0, m_Data,
                         nullptr);
    // Compiled code runs on a small machine stack; the interpreter keeps its backtracking on the
    // heap, so deep inputs go there.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
      rc = pcre2_match(m_Code, reinterpret_cast<PCRE2_SPTR>(subject), length, start, PCRE2_NO_JIT,
                       m_Data, nullptr);
    // The engine returns a negative code for no match and for errors; zero or more means that it
    // matched.
    if (rc >= 0) return true;
    if (rc != PCRE2_ERROR_NOMATCH) {
      PCRE2_UCHAR text[256];
      pcre2_get_error_message(rc, text, sizeof text);
      KOB_ERROR(g_CatRegex, "Matching \"%s\" failed: %s", m_Pattern.c_str(),
                reinterpret_cast<const char*>(text));
    }
    return false;
  }

  // Turns the engine's offset pairs (start at 2 * i, end at 2 * i + 1) into pointers. The result
  // has m_GroupCount entries whatever took part: "(a)|(b)" on "b" gives "b", a null range and "b".
  Groups GroupsOf(const char* subject) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m_Data);
    u32 pairs = pcre2_get_ovector_count(m_Data);
    Groups groups(m_GroupCount);
    for (u32 i = 0; i < m_GroupCount && i < pairs; ++i)
      if (ov[2 * i] != PCRE2_UNSET) groups[i] = {subject + ov[2 * i], subject + ov[2 * i + 1]};
    return groups;
  }

  std::string m_Pattern;
  pcre2_code* m_Code = nullptr;
  pcre2_match_data* m_Data = nullptr;  // reused by every match of this pattern
  u32 m_GroupCount = 1;
};

}  // namespace

// An unset group and an empty match both give an empty text; only begin tells them apart.
std::string Regex::Range::ToString() const {
  if (!begin || begin == end) return {};
  return std::string(begin, end);
}

// Converts a copy because the range has no terminator of its own: for a range over the "12" of
// "123", strtol on begin would read on and give 123.
int Regex::Range::ToInt() const { return int(std::strtol(ToString().c_str(), nullptr, 10)); }

float Regex::Range::ToFloat() const { return std::strtof(ToString().c_str(), nullptr); }

void Regex::Create(RCPtr<Regex>& out, const char* pattern, int flags) {
  out = new PcreRegex(pattern, flags);
}

// The pattern object goes away on return, but the results hold their own ranges, so only text has
// to stay alive.
void Regex::MatchOnce(RCPtr<MatchResults>& out, const char* pattern, int flags,
                      const char* text) {
  RCPtr<Regex> re;
  Create(re, pattern, flags);
  re->Match(out, text);
}

void Regex::MatchOnce(RCPtr<MatchResults>& out, const char* pattern, const char* text) {
  MatchOnce(out, pattern, 0, text);
}

void Regex::MatchOnce(RCPtr<MatchResults>& out, const std::string& pattern, int flags,
                      const char* text) {
  MatchOnce(out, pattern.c_str(), flags, text);
}

Regex::Range Regex::SingleMatchOnce(const char* pattern, int flags, const char* text) {
  RCPtr<Regex> re;
  Create(re, pattern, flags);
  Range r;
  re->GetSingleMatch(r, text);
  return r;
}

Regex::Range Regex::SingleMatchOnce(const char* pattern, const char* text) {
  return SingleMatchOnce(pattern, 0, text);
}

// Returns a copy, unlike the overloads with a C string pattern, whose Range is valid only while
// text lives.
std::string Regex::SingleMatchOnce(const std::string& pattern, int flags, const char* text) {
  return SingleMatchOnce(pattern.c_str(), flags, text).ToString();
}

bool Regex::TestOnce(const char* pattern, int flags, const char* text) {
  RCPtr<Regex> re;
  Create(re, pattern, flags);
  return re->Matches(text);
}

bool Regex::TestOnce(const char* pattern, const char* text) { return TestOnce(pattern, 0, text); }

bool Regex::TestOnce(const std::string& pattern, int flags, const char* text) {
  return TestOnce(pattern.c_str(), flags, text);
}

// Runs one search twice, through this class and through plain engine calls, then compares the
// first match, the match count, the group counts and every range. The sample gives three matches
// of five groups, the first being "alpha: 12 beta" with "alpha: 12", "alpha", "12" and "beta". The
// pattern has no optional group, so no range is null when offsets are worked out from kSample.
bool Regex::SelfTest() {
  static const char kPattern[] = "\\b((\\w+): (\\d+)) (\\w+)\\b";
  static const char kSample[] = "alpha: 12 beta, gamma: 345 delta; epsilon: 6 zeta";
  bool ok = true;
  KOB_LOG(g_CatRegex, "Self test: \"%s\" on \"%s\"", kPattern, kSample);
  RCPtr<Regex> re;
  Create(re, kPattern, 0);
  Range single;
  re->GetSingleMatch(single, kSample);
  RCPtr<MatchResults> results;
  re->Match(results, kSample);
  KOB_LOG(g_CatRegex, "Regex found %d matches", results->GetMatchCount());

  // The same search straight through the engine.
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                                   PCRE2_UTF, &error, &errorOffset, nullptr);
  if (!code) {
    KOB_ERROR(g_CatRegex, "The engine does not compile the self-test pattern");
    return false;
  }
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> direct;
  std::size_t length = std::strlen(kSample), pos = 0;
  while (pos <= length && pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(kSample), length, pos, 0,
                                      data, nullptr) > 0) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    for (u32 i = 0; i < pcre2_get_ovector_count(data); ++i) groups.emplace_back(ov[2 * i], ov[2 * i + 1]);
    direct.push_back(groups);
    pos = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  KOB_LOG(g_CatRegex, "The engine found %d matches", int(direct.size()));

  // Leaves early because the next check reads direct[0].
  if (!single.begin || direct.empty()) {
    KOB_ERROR(g_CatRegex, "Regex::GetSingleMatch(...) found %s, the engine %s !!!",
              single.begin ? "a match" : "none", direct.empty() ? "none" : "a match");
    return false;
  }
  if (std::size_t(single.begin - kSample) != direct[0][0].first ||
      std::size_t(single.end - kSample) != direct[0][0].second) {
    KOB_ERROR(g_CatRegex, "Regex::GetSingleMatch(...) != Regex::Match(...) !!!");
    ok = false;
  }
  // The loop below indexes direct by this class's match number, so the counts must agree before it
  // runs.
  if (std::size_t(results->GetMatchCount()) != direct.size()) {
    KOB_ERROR(g_CatRegex, "Regex::Match(...) count %d != engine count %d !!!",
              results->GetMatchCount(), int(direct.size()));
    return false;
  }
  for (int m = 0; m < results->GetMatchCount(); ++m) {
    RCPtr<MatchGroups> groups;
    results->GetMatch(groups, m);
    if (std::size_t(groups->GetGroupCount()) != direct[std::size_t(m)].size()) {
      KOB_ERROR(g_CatRegex, "Match %d: group count %d != %d !!!", m, groups->GetGroupCount(),
                int(direct[std::size_t(m)].size()));
      ok = false;
      // Skips the ranges of this match, as the group index could run past the engine's list, but
      // goes on to report the other matches.
      continue;
    }
    for (int g = 0; g < groups->GetGroupCount(); ++g) {
      Range r;
      groups->GetGroup(r, g);
      auto [b, e] = direct[std::size_t(m)][std::size_t(g)];
      if (std::size_t(r.begin - kSample) != b || std::size_t(r.end - kSample) != e) {
        KOB_ERROR(g_CatRegex, "Match %d group %d: range differs !!!", m, g);
        ok = false;
      } else {
        KOB_LOG(g_CatRegex, "Match %d group %d: \"%s\"", m, g, r.ToString().c_str());
      }
    }
  }
  return ok;
}

namespace FS {
// "*.tx?" becomes "^.*\.tx.$". The anchors make the pattern cover the whole name, so "*.txt" does
// not accept "a.txt.bak", and the escaped dot keeps it from standing for any character. A null
// wildcard is treated as an empty one.
std::string WildcardToRegex(const char* wildcard) {
  std::string out = "^";
  for (const char* p = wildcard; p && *p; ++p) {
    switch (*p) {
      case '*': out += ".*"; break;
      case '?': out += '.'; break;
      case '.': out += "\\."; break;
      default: out += *p;
    }
  }
  out += '$';
  return out;
}
}  // namespace FS

namespace {
// Here s marks the start of the piece not yet stored. Splitting "a,,b" at "," stores "a" and moves
// s to 2; the second comma begins right at s, so nothing is stored and s becomes 3; the tail then
// gives "b".
template <class Container>
void SplitInto(Container& out, const char* text, const char* pattern, int flags) {
  // Emptied before the pattern is compiled, so out is empty if Create throws.
  out.clear();
  RCPtr<Regex> re;
  Regex::Create(re, pattern, flags);
  RCPtr<Regex::MatchResults> results;
  const char* end = text + std::strlen(text);
  re->Match(results, text, end);
  const char* s = text;
  for (int i = 0; i < results->GetMatchCount(); ++i) {
    RCPtr<Regex::MatchGroups> m;
    results->GetMatch(m, i);
    Regex::Range r;
    m->GetGroup(r, 0);
    if (r.begin > s) out.emplace_back(s, r.begin);
    // Moves s only forward. An empty match still cuts the text: an empty pattern splits "ab" into
    // "a" and "b".
    if (r.end > s) s = r.end;
  }
  // The rest after the last match, or the whole text when nothing matched.
  if (end > s) out.emplace_back(s, end);
}
}  // namespace

void RegexSplit(std::list<std::string>& out, const char* text, const char* pattern, int flags) {
  SplitInto(out, text, pattern, flags);
}

void RegexSplit(std::vector<std::string>& out, const char* text, const char* pattern,
                int flags) {
  SplitInto(out, text, pattern, flags);
}

// Passes the text by pointer and size, so a zero byte inside it does not end the search.
void RegexMatchTable(MatchTable& out, const char* pattern, const std::string& text) {
  out.clear();
  RCPtr<Regex> re;
  Regex::Create(re, pattern, 0);
  RCPtr<Regex::MatchResults> results;
  re->Match(results, text.data(), text.data() + text.size());
  for (int i = 0; i < results->GetMatchCount(); ++i) {
    RCPtr<Regex::MatchGroups> m;
    results->GetMatch(m, i);
    std::vector<std::string> row;
    for (int g = 0; g < m->GetGroupCount(); ++g) {
      Regex::Range r;
      m->GetGroup(r, g);
      // An unset group adds an empty text, so a group has the same column in every row.
      row.push_back(r.ToString());
    }
    out.push_back(std::move(row));
  }
}

// Copies the whole block into memory before searching. The block must not be null; an empty one is
// not read but is still searched as an empty text, which a pattern may match.
void RegexMatchTable(MatchTable& out, const char* pattern, RCPtr<IBlock> block) {
  std::string text(block->GetSize(), '\0');
  if (!text.empty()) block->Read(0, text.data(), u32(text.size()));
  RegexMatchTable(out, pattern, text);
}

// The table is cleared only once the text is in memory, so out keeps its old rows when opening the
// file throws.
void RegexMatchTableFile(MatchTable& out, const char* pattern, const char* path) {
  RCPtr<IBlock> block;
  FS::OpenFile(block, path, FS::OPEN_READ);
  RegexMatchTable(out, pattern, block);
}

}  // namespace KOB
