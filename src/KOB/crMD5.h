// MD5 message digests (RFC 1321) with their lower-case hexadecimal text.
#pragma once
#include "KOB/blk.h"

namespace KOB {

class MD5 {
 public:
  MD5(const void* begin, const void* end);
  // The digest of the block's whole content.
  explicit MD5(RCPtr<IBlock> block);

  bool operator==(const MD5& o) const;
  // The first differing byte decides, as an unsigned value.
  bool operator<(const MD5& o) const;

  const u8* GetDigest() const { return m_Digest; }
  const char* GetText() const { return m_Text; }

 private:
  void SetText();

  u8 m_Digest[16];
  char m_Text[33];  // two digits per byte, high nibble first
};

}  // namespace KOB
