// The help document: a tree of topics read from an XML file, each a page of entries (a paragraph
// with an optional picture and an optional link). Texts live in one pool and are referred to by
// offset + 1 (0: none); topics and entries are numbered from 1 (0: none).
#pragma once
#include <cstddef>

#include "KOB/crTypes.h"

namespace KOB {
class IBlock;
}

namespace DOKA {

using KOB::s32;
using KOB::u32;

// Flags of topics and entries.
enum : u32 {
  kHelpLargeFont = 0x1,
  kHelpVCenter = 0x2,
  kHelpHCenter = 0x4,
  kHelpImageRight = 0x8,
  kHelpMediumFlag = 0x10,
};

// The colour of entries whose colour name is not defined.
constexpr u32 kHelpDefaultColour = 0xD7CDBB;
// The space above the first entry until the document sets it.
constexpr s32 kHelpDefaultMargin = 10;
constexpr u32 kHelpLanguageChars = 127;

struct HelpTopic {
  u32 id;  // text
  u32 parent, next, firstChild, firstEntry;
  u32 flags;
  s32 imageRows, imageColumns, imageRow, imageColumn;  // row and column from 0
};

struct HelpEntry {
  u32 text, image;
  s32 imageRows, imageColumns, imageRow, imageColumn;
  u32 link;
  u32 next;
  s32 spaceAbove;
  u32 flags;
  u32 colour;  // 0xRRGGBB
  s32 indent;
};

// What a link names. Web addresses are only http and https; anything else with a colon (another
// scheme, a drive) is refused.
enum class HelpLink { None, Topic, Web, Refused };
HelpLink ClassifyHelpLink(const char* link);

// Whether a picture name may be opened inside the help's picture folder: a relative path of
// plain components (no "..", no absolute path, no drive, no backslash, no mount prefix such as
// "write/" or "AppData/").
bool IsHelpPictureName(const char* name);

class CKqHelp {
 public:
  class XMLReader;

  CKqHelp();
  ~CKqHelp();
  CKqHelp(const CKqHelp&) = delete;
  CKqHelp& operator=(const CKqHelp&) = delete;

  // Reads the file through the file system; false (and unloaded) when it cannot be opened or is
  // not well-formed XML (logged with the parser's message, line and column).
  bool Load(const char* path);
  // The same for a document in memory.
  bool LoadFromMemory(const void* data, std::size_t size);
  void Clear();

  bool IsLoaded() const { return m_Loaded; }
  // The topic a link path names from start (0: from the top), or 0. A path beginning with "/"
  // is searched from the top; each id must be followed by "/" or the path's end; a path ending
  // after "/" names that topic's first child.
  u32 FindTopic(u32 start, const char* path) const;

  // Null for 0 or a number out of range.
  const HelpTopic* GetTopic(u32 topic) const;
  const HelpEntry* GetEntry(u32 entry) const;
  u32 GetTopicCount() const;
  u32 GetEntryCount() const;
  // The pool text of a reference; null for 0 or a reference out of range.
  const char* GetText(u32 ref) const;
  // The first top-level topic (the home topic); 0 when there is none.
  u32 GetFirstTopic() const;
  const char* GetLanguage() const { return m_Language; }
  s32 GetPageMargin() const { return m_PageMargin; }
  // The value of a defined colour, else kHelpDefaultColour.
  u32 FindColour(const char* name) const;

 private:
  struct Data;
  bool Parse(KOB::IBlock* block);

  Data* m_Data;
  bool m_Loaded = false;
  s32 m_PageMargin = kHelpDefaultMargin;
  char m_Language[kHelpLanguageChars + 1] = {};
};

}  // namespace DOKA
