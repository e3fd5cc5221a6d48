// The background pictures of one folder, each known with the width and height its file name
// holds ("...1024x768..."), and the choice of the best picture for a size.
#pragma once
#include <string>
#include <vector>

#include "KOB/crTypes.h"

namespace ZUN {

class BackgroundList {
 public:
  struct Entry {
    std::string path;
    KOB::s32 width = 0;
    KOB::s32 height = 0;
  };

  explicit BackgroundList(std::string folder);

  // Rebuilds the entries from the folder: every file whose name holds two numbers between 200
  // and 9999, sorted by name so that the choice does not depend on the listing order. A missing
  // folder gives an empty list.
  void Scan();
  // The path of the picture of exactly that size; otherwise the smallest one that covers the
  // height, else the tallest below it, with width deciding only where height is no worse. Empty
  // when the list is.
  std::string FindName(KOB::s32 width, KOB::s32 height) const;

  const std::string& GetFolder() const { return m_Folder; }
  const std::vector<Entry>& GetEntries() const { return m_Entries; }

  // The two numbers of a file name: the first run of digits, then the next one after the
  // non-digits that follow it. False without both.
  static bool ParseSize(const char* name, KOB::s32& width, KOB::s32& height);

 private:
  std::string m_Folder;
  std::vector<Entry> m_Entries;
};

}  // namespace ZUN
