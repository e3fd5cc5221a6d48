// A cache from texts to values, for readers that look the same few names up again and again: an
// open-addressed table that starts afresh once three quarters of its slots are taken. The hash
// takes the length and the first and the last eight bytes; those two words and the length are
// the whole of a text up to 16 bytes long, so such a text is compared without reading it again.
#pragma once
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "KOB/crTypes.h"

namespace KOB {

template <class V, unsigned kSlotBits = 7>
class TextCache {
 public:
  // The value of the text: the one kept for it, else make(text), kept in the text's slot.
  template <class Make>
  const V& Get(const char* text, Make&& make) {
    const std::size_t n = std::strlen(text);
    u64 head = 0, tail = 0;
    if (n >= 8) {
      std::memcpy(&head, text, 8);
      if (n > 8) std::memcpy(&tail, text + n - 8, 8);
    } else {
      // Byte by byte: a short copy into the word and a load of all of it would stall.
      for (std::size_t i = 0; i < n; ++i) head |= u64(u8(text[i])) << (8 * i);
    }
    if (!m_Slots) m_Slots.reset(new Slot[kSlots]);
    const u64 mix = (head ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ n) * 0x9E3779B97F4A7C15ull;
    std::size_t i = std::size_t(mix >> (64 - kSlotBits));
    for (;; i = (i + 1) & (kSlots - 1)) {
      Slot& s = m_Slots[i];
      if (!s.value) break;
      // Up to 16 bytes the two words with the length are the whole text.
      if (s.size == n && s.head == head && s.tail == tail &&
          (n <= 16 || std::memcmp(s.text.data(), text, n) == 0))
        return *s.value;
    }
    if (m_Used >= kSlots / 4 * 3) {
      m_Slots.reset(new Slot[kSlots]);
      m_Used = 0;
      i = std::size_t(mix >> (64 - kSlotBits));
    }
    Slot& s = m_Slots[i];
    s.text.assign(text, n);
    s.value.emplace(make(text));  // a throw leaves the slot empty
    s.size = n;
    s.head = head;
    s.tail = tail;
    ++m_Used;
    return *s.value;
  }
  // Forgets every text and value.
  void Clear() {
    m_Slots.reset();
    m_Used = 0;
  }

 private:
  struct Slot {
    std::optional<V> value;  // empty until the slot is first used
    std::string text;
    std::size_t size = 0;
    u64 head = 0, tail = 0;
  };
  static constexpr std::size_t kSlots = std::size_t(1) << kSlotBits;
  std::unique_ptr<Slot[]> m_Slots;
  std::size_t m_Used = 0;
};

}  // namespace KOB
