// Random bytes from the operating system's generator, for values that must differ between calls
// and between machines (identifiers), not for anything that has to repeat.
#pragma once
#include <cstddef>

namespace Platform {

// Fills count bytes; false when the system's generator cannot be read.
bool GetRandomBytes(void* out, std::size_t count);

}  // namespace Platform
