// Conversions between the UTF-8 texts of the programming interface and the 16-bit code units that
// text controls and fonts hold, and stepping through UTF-8 by characters. Characters beyond
// U+FFFF keep their low 16 bits; surrogate units are encoded one by one.
#pragma once
#include "KOB/crTypes.h"

namespace DOKA {

// The number of characters up to the terminating zero: the bytes that are not continuation bytes
// (0x80 to 0xBF). 0 for a null text.
KOB::s32 Utf8Length(const char* text);

// Decodes count characters into out; count -1 means Utf8Length + 1, the terminator included (an
// explicit count writes no terminator). 1 on success; 0 without writing when capacity (in units)
// is below the count. A sequence ends early at any byte that is not a continuation byte (the
// terminator included) and then decodes as U+FFFD; continuation bytes after a complete sequence
// are skipped. Nothing past the terminator is read: a count beyond the text's characters stops
// after converting the terminator.
int Utf8ToWide(char16_t* out, KOB::s32 capacity, const char* text, KOB::s32 count);

// Encodes count units into out; count -1 means the text's length + 1, the terminator included.
// Units below 0x80 take one byte, below 0x800 two, all others three. 1 on success; 0 when the next
// unit does not fit into the rest of capacity (in bytes); the bytes written so far stay.
int WideToUtf8(char* out, KOB::s32 capacity, const char16_t* text, KOB::s32 count);

// The position n characters further on (n > 0: never past the terminating zero) or back (n < 0:
// one byte, then back over continuation bytes). With begin, a backward step never goes before it.
const char* Utf8Advance(const char* position, KOB::s32 n, const char* begin = nullptr);
inline char* Utf8Advance(char* position, KOB::s32 n, const char* begin = nullptr) {
  return const_cast<char*>(Utf8Advance(static_cast<const char*>(position), n, begin));
}

}  // namespace DOKA
