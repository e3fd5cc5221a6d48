// Compiled regular expressions in Perl syntax (UTF-8), with all matches, the first match and a
// test, and the routines built on them: splitting, match tables and file-name wildcards.
#pragma once
#include <list>
#include <string>
#include <vector>

#include "KOB/blk.h"
#include "KOB/crException.h"
#include "KOB/crRefCount.h"

namespace KOB {

class Regex : public virtual IRefCounted {
 public:
  class ExInvalidSyntax : public Exception {};
  // A match or group index at or beyond the count.
  class ExOutOfRange : public Exception {};

  enum : int {
    CASELESS = 1,
    MULTILINE = 2,  // '^' and '$' also match at internal line breaks
    DOTALL = 4,     // '.' also matches a line break
    EXTENDED = 8,   // blanks and '#' comments in the pattern are ignored
  };

  // [begin, end) inside the searched text; valid while that text lives. A null begin means that
  // nothing matched (also an unset group).
  struct Range {
    const char* begin = nullptr;
    const char* end = nullptr;
    std::string ToString() const;
    // Lenient conversions of ToString(): leading white space skipped, stops at the first
    // character that does not fit, 0 when nothing fits.
    int ToInt() const;
    float ToFloat() const;
  };

  // One match: group 0 is the whole match, then one per capturing group of the pattern.
  class MatchGroups : public virtual IRefCounted {
   public:
    virtual int GetGroupCount() = 0;
    virtual void GetGroup(Range& out, int index) = 0;
  };

  class MatchResults : public virtual IRefCounted {
   public:
    virtual int GetMatchCount() = 0;
    virtual void GetMatch(RCPtr<MatchGroups>& out, int index) = 0;
  };

  // All successive matches. After an empty match the search goes on one character further.
  virtual void Match(RCPtr<MatchResults>& out, const char* text) = 0;
  virtual void Match(RCPtr<MatchResults>& out, const char* begin, const char* end) = 0;
  virtual const char* GetPattern() = 0;
  virtual void GetSingleMatch(Range& out, const char* text) = 0;
  virtual bool Matches(const char* text) = 0;

  // Throws ExInvalidSyntax when the pattern does not compile. Flag bits above EXTENDED are
  // ignored.
  static void Create(RCPtr<Regex>& out, const char* pattern, int flags = 0);

  // One-shot forms: compile, use, discard.
  static void MatchOnce(RCPtr<MatchResults>& out, const char* pattern, int flags,
                        const char* text);
  static void MatchOnce(RCPtr<MatchResults>& out, const char* pattern, const char* text);
  static void MatchOnce(RCPtr<MatchResults>& out, const std::string& pattern, int flags,
                        const char* text);
  static Range SingleMatchOnce(const char* pattern, int flags, const char* text);
  static Range SingleMatchOnce(const char* pattern, const char* text);
  // The first match's text; empty when none.
  static std::string SingleMatchOnce(const std::string& pattern, int flags, const char* text);
  static bool TestOnce(const char* pattern, int flags, const char* text);
  static bool TestOnce(const char* pattern, const char* text);
  static bool TestOnce(const std::string& pattern, int flags, const char* text);

  // Matches a fixed sample through this interface and directly through the engine; logs each
  // step to the category "Regex" and returns false when the two disagree.
  static bool SelfTest();
};

namespace FS {
// "^" + the wildcard with '*' as ".*", '?' as "." and '.' as "\." + "$"; other characters are
// copied unchanged.
std::string WildcardToRegex(const char* wildcard);
}  // namespace FS

// The non-empty pieces of text between successive matches.
void RegexSplit(std::list<std::string>& out, const char* text, const char* pattern, int flags = 0);
void RegexSplit(std::vector<std::string>& out, const char* text, const char* pattern,
                int flags = 0);

// One row per match holding the text of every group, group 0 first.
using MatchTable = std::vector<std::vector<std::string>>;
void RegexMatchTable(MatchTable& out, const char* pattern, const std::string& text);
void RegexMatchTable(MatchTable& out, const char* pattern, RCPtr<IBlock> block);
// The file is opened for reading through the file-system facade; its exceptions pass.
void RegexMatchTableFile(MatchTable& out, const char* pattern, const char* path);

}  // namespace KOB
