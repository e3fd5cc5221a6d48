// String builders: texts that scripts build piece by piece under integer ids, kept for the whole
// program run and saved with the game so a suspended script resumes with its text.
#pragma once
#include <map>
#include <string>

#include "KOB/crTypes.h"

namespace KOB {
class IPersistStream;
}

namespace TAZSC {

using KOB::s32;
using KOB::u32;

class StringBuilders {
 public:
  // The longest text a builder holds: what one script string can hold.
  static constexpr std::size_t kMaxLength = 0x7FFFFFFF - 8;

  // A new empty builder. Its id is the number of builders when that id is free, else the next
  // free id above it: an id that an append or a read already took is never handed out again.
  // Throws KOB::Exception when no id is left.
  s32 Create();
  // Unknown ids name an empty builder, made on first use. Append throws std::length_error when
  // the text would grow past kMaxLength, leaving it as it was.
  void Append(s32 id, const char* text, std::size_t length);
  void Release(s32 id);
  const std::string& Get(s32 id);

  std::size_t Count() const { return m_Texts.size(); }
  void Clear() { m_Texts.clear(); }

  // u32 count, then per builder in id order an s32 id and the text (KOB::PersistString). Loading
  // replaces the content; a stream that is corrupt (ids out of order, a count or text past its
  // end) throws KOB::Exception and leaves the builders as they were.
  void Persist(KOB::IPersistStream* stream);

 private:
  std::map<s32, std::string> m_Texts;
};

// The builders of the script system.
StringBuilders& GetStringBuilders();

}  // namespace TAZSC
