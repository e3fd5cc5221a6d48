// Small string routines shared by the whole system: formatting, lower-casing, joining and
// splitting lists of words.
#pragma once
#include <deque>
#include <list>
#include <set>
#include <string>
#include <vector>

namespace KOB {

// printf-style formatting; the result is cut to at most 16383 characters.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Lower-cases ASCII letters; other bytes are kept.
std::string ToLower(const std::string& text);

// The items in container order with the separator between them; empty for an empty container.
template <class Container>
void JoinItems(std::string& out, const std::string& separator, const Container& items) {
  out.clear();
  bool first = true;
  for (const std::string& item : items) {
    if (!first) out += separator;
    out += item;
    first = false;
  }
}
inline void Join(std::string& out, const std::string& separator,
                 const std::vector<std::string>& items) {
  JoinItems(out, separator, items);
}
inline void Join(std::string& out, const std::string& separator,
                 const std::list<std::string>& items) {
  JoinItems(out, separator, items);
}
inline void Join(std::string& out, const std::string& separator,
                 const std::set<std::string>& items) {
  JoinItems(out, separator, items);
}
inline void Join(std::string& out, const std::string& separator,
                 const std::deque<std::string>& items) {
  JoinItems(out, separator, items);
}

// Empties out, then appends every maximal run of characters that are not delimiters, in order.
void Split(const char* text, const char* delimiters, std::vector<std::string>& out);
void SplitList(const char* text, const char* delimiters, std::list<std::string>& out);
void SplitSet(const char* text, const char* delimiters, std::set<std::string>& out);

}  // namespace KOB
