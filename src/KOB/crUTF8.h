// UTF-8 text: character counting and stepping, and conversion to and from 16-bit units.
#pragma once
#include <string>

#include "KOB/crException.h"

namespace KOB::UTF8 {

class ExBufferOverflow : public Exception {};

// The number of characters: bytes that are not continuation bytes (0x80 to 0xBF).
std::size_t Length(const char* text);

// Moves p n characters forward (never past the terminating zero) or -n characters backward (one
// byte, then back over continuation bytes; never before begin when begin is given). Returns p.
const char* Advance(const char*& p, int n, const char* begin = nullptr);
char* Advance(char*& p, int n, const char* begin = nullptr);

// Decodes every character and the terminator into [out, outEnd): exactly one unit per
// non-continuation byte, so Length(text) + 1 units always suffice. Characters beyond U+FFFF,
// truncated sequences and invalid lead bytes become U+FFFD; stray continuation bytes are
// dropped. Reads nothing past the terminator. Throws ExBufferOverflow when the units do not fit;
// what was written before stays.
void ToUTF16(const char* text, char16_t* out, char16_t* outEnd);

// Encodes every unit and the terminator into [out, outEnd); returns the bytes written,
// terminator included. A valid surrogate pair becomes one 4-byte sequence; a lone surrogate is
// encoded like any other unit. Throws ExBufferOverflow when a unit's bytes do not fit.
std::size_t FromUTF16(const char16_t* text, char* out, char* outEnd);
std::string FromUTF16String(const char16_t* text);

}  // namespace KOB::UTF8
