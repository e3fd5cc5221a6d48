/*
 * Reads the size of each picture from its file name and picks one for a wanted size; no picture is
 * opened here. The constructor scans the folder at once, so FindName works on a filled list sorted
 * by path and does not touch the folder itself.
 */
#include "ZUN/screens/BackgroundList.h"

#include <algorithm>

#include "KOB/fs.h"

namespace ZUN {

namespace {

constexpr KOB::s32 kMinSide = 200;
constexpr KOB::s32 kMaxSide = 9999;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at p, at most 9999 + 1 so that long runs cannot overflow.
KOB::s32 ReadNumber(const char*& p) {
  KOB::s32 n = 0;
  // The cap is applied after each digit: "123456" goes 1, 12, 123, 1234, then 12345 is cut to
  // 10000 and stays there. Scan then rejects it as above kMaxSide. The whole run is consumed, so
  // the next number cannot begin in its middle.
  for (; IsDigit(*p); ++p) n = std::min<KOB::s32>(n * 10 + (*p - '0'), kMaxSide + 1);
  return n;
}

}  // namespace

BackgroundList::BackgroundList(std::string folder) : m_Folder(std::move(folder)) { Scan(); }

bool BackgroundList::ParseSize(const char* name, KOB::s32& width, KOB::s32& height) {
  const char* p = name;
  while (*p && !IsDigit(*p)) ++p;
  if (!*p) return false;
  width = ReadNumber(p);
  while (*p && !IsDigit(*p)) ++p;
  if (!*p) return false;
  height = ReadNumber(p);
  return true;
}

void BackgroundList::Scan() {
  m_Entries.clear();
  try {
    KOB::RCPtr<KOB::FS::IEnum> e;
    KOB::FS::FindFirst(e, m_Folder.c_str());
    for (; e && e->IsValid(); e->Next()) {
      if (e->GetAttributes() & KOB::FS::ATTR_FOLDER) continue;
      const char* name = e->GetName();
      Entry entry;
      if (!name || !ParseSize(name, entry.width, entry.height)) continue;
      if (entry.width < kMinSide || entry.width > kMaxSide || entry.height < kMinSide ||
          entry.height > kMaxSide)
        continue;
      entry.path = m_Folder + "/" + name;
      m_Entries.push_back(std::move(entry));
    }
  } catch (const KOB::Exception&) {
    // A folder that cannot be listed has no pictures.
  }
  std::sort(m_Entries.begin(), m_Entries.end(),
            [](const Entry& a, const Entry& b) { return a.path < b.path; });
}

std::string BackgroundList::FindName(KOB::s32 w, KOB::s32 h) const {
  for (const Entry& e : m_Entries)
    if (e.width == w && e.height == h) return e.path;
  if (m_Entries.empty()) return {};
  const Entry* b = &m_Entries.front();
  for (std::size_t i = 1; i < m_Entries.size(); ++i) {
    const Entry& c = m_Entries[i];
    const bool heightNoWorse = (b->height < h && h <= c.height) ||
                               (h <= c.height && c.height <= b->height) ||
                               (b->height <= c.height && c.height <= h);
    // The comparisons are strict, so a candidate of equal width never replaces the earlier path.
    // For 1024x768, going from 800x600 to 1280x1024 passes both tests, as each side goes from too
    // small to covering.
    const bool widthBetter = (b->width < w && w <= c.width) || (w <= c.width && c.width < b->width) ||
                             (b->width < c.width && c.width <= w);
    if (heightNoWorse && widthBetter) b = &c;
  }
  return b->path;
}

}  // namespace ZUN
