// Base64 with the standard alphabet and '=' padding, with optional line breaks every 76
// characters.
#pragma once
#include <string>

#include "KOB/blk.h"

namespace KOB::Base64 {

// A line feed follows every 76th character of the output (line breaks counted), preceded by a
// backslash when lineBreakBackslash is set.
std::string Encode(const void* data, u32 length, bool lineBreakBackslash);

// Decodes text into buffer, storing at most size bytes (none with a null buffer), and returns
// the decoded length. Characters outside the alphabet (line breaks, carriage returns,
// backslashes) are skipped; an unpadded last group gives the bytes its digits hold.
u32 Decode(const char* text, void* buffer, u32 size);

// The decoded bytes in a new memory block of granularity 256.
RCPtr<IBlock> DecodeToBlock(const char* text);

}  // namespace KOB::Base64
