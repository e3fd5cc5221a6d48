/*
 * Formats text through a fixed stack buffer, lower-cases ASCII without regard to the locale, and
 * splits text into words with one scanner shared by the three Split functions.
 */
#include "KOB/crString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace KOB {

std::string FormatString(const char* format, ...) {
  char buffer[16384];  // the result limit plus the terminator
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return {};
  // vsnprintf returns the length the uncut text would have had, so 16384 or more means that only
  // 16383 characters are in the buffer.
  return std::string(buffer, std::size_t(n) < sizeof buffer ? std::size_t(n) : sizeof buffer - 1);
}

std::string ToLower(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
  return out;
}

namespace {
// Skips delimiters before and after each word, so ",a,,b" split at "," gives "a" and "b" and no
// empty words. Null text gives none.
template <class Add>
void SplitWords(const char* text, const char* delimiters, Add add) {
  if (!text) return;
  const char* a = text + std::strspn(text, delimiters);
  while (*a) {
    std::size_t n = std::strcspn(a, delimiters);
    add(std::string(a, n));
    a += n;
    a += std::strspn(a, delimiters);
  }
}
}  // namespace

void Split(const char* text, const char* delimiters, std::vector<std::string>& out) {
  out.clear();
  SplitWords(text, delimiters, [&](std::string w) { out.push_back(std::move(w)); });
}

void SplitList(const char* text, const char* delimiters, std::list<std::string>& out) {
  out.clear();
  SplitWords(text, delimiters, [&](std::string w) { out.push_back(std::move(w)); });
}

void SplitSet(const char* text, const char* delimiters, std::set<std::string>& out) {
  out.clear();
  SplitWords(text, delimiters, [&](std::string w) { out.insert(std::move(w)); });
}

}  // namespace KOB
