// Bit output shared by the page codecs: most significant bit first, the last byte padded with
// zeros.
#pragma once
#include "KOB/crTypes.h"

namespace KOB {

class BitWriter {
 public:
  BitWriter(u8* target, u32 capacity) : m_Out(target), m_Capacity(capacity) {}
  // value holds count (<= 32) bits.
  void Put(u32 value, u32 count) {
    if (!count) return;
    m_Acc = (m_Acc << count) | (u64(value) & ((u64(1) << count) - 1));
    m_Bits += count;
    while (m_Bits >= 8) {
      m_Bits -= 8;
      Emit(u8(m_Acc >> m_Bits));
    }
  }
  // Pads the last byte with zero bits; false when the output did not fit.
  bool Finish(u32& produced) {
    if (m_Bits) Emit(u8(m_Acc << (8 - m_Bits)));
    m_Bits = 0;
    produced = m_Pos;
    return !m_Overflow;
  }
  bool Overflowed() const { return m_Overflow; }

 private:
  void Emit(u8 b) {
    if (m_Pos < m_Capacity)
      m_Out[m_Pos++] = b;
    else
      m_Overflow = true;
  }
  u8* m_Out;
  u32 m_Capacity;
  u32 m_Pos = 0;
  u64 m_Acc = 0;
  u32 m_Bits = 0;
  bool m_Overflow = false;
};

}  // namespace KOB
