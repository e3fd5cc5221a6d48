#include "TAZSC/scStringBuilder.h"

#include <climits>
#include <stdexcept>

#include "KOB/crException.h"
#include "KOB/psPersistStream.h"

namespace TAZSC {

s32 StringBuilders::Create() {
  // Ids are 32-bit, so the count is at most 2^32; only when every id from the count up to the
  // largest int is taken is there none to hand out.
  KOB::s64 id = KOB::s64(m_Texts.size());
  if (id <= INT_MAX)
    for (auto it = m_Texts.lower_bound(s32(id)); it != m_Texts.end() && it->first == id; ++it) ++id;
  if (id > INT_MAX) KOB_THROW(KOB::Exception);
  m_Texts[s32(id)].clear();
  return s32(id);
}

void StringBuilders::Append(s32 id, const char* text, std::size_t length) {
  std::string& t = m_Texts[id];
  if (length > kMaxLength - t.size()) throw std::length_error("string builder text too long");
  t.append(text, length);
}

void StringBuilders::Release(s32 id) {
  std::string& t = m_Texts[id];
  t.clear();
  t.shrink_to_fit();
}

const std::string& StringBuilders::Get(s32 id) { return m_Texts[id]; }

void StringBuilders::Persist(KOB::IPersistStream* stream) {
  if (stream->IsWriting()) {
    if (m_Texts.size() > UINT_MAX) KOB_THROW(KOB::Persist::Exception);
    u32 count = u32(m_Texts.size());
    stream->PersistU32(&count);
    for (auto& [key, text] : m_Texts) {
      s32 id = key;
      stream->PersistS32(&id);
      KOB::PersistString(stream, text);
    }
    return;
  }
  u32 count = 0;
  stream->PersistU32(&count);
  if (count > u32(INT_MAX)) KOB_THROW(KOB::Persist::Exception);
  // Each entry holds at least its id and its text length.
  KOB::Persist::CheckCount(stream, s32(count), 8);
  std::map<s32, std::string> loaded;
  for (u32 i = 0; i < count; ++i) {
    s32 id = 0;
    stream->PersistS32(&id);
    if (!loaded.empty() && id <= loaded.rbegin()->first) KOB_THROW(KOB::Persist::Exception);
    std::string text;
    KOB::PersistString(stream, text);
    if (text.size() > kMaxLength) KOB_THROW(KOB::Persist::Exception);
    loaded.emplace_hint(loaded.end(), id, std::move(text));
  }
  m_Texts.swap(loaded);
}

StringBuilders& GetStringBuilders() {
  static StringBuilders s_Builders;
  return s_Builders;
}

}  // namespace TAZSC
