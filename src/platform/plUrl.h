// Opening web addresses in the desktop's browser.
#pragma once

namespace Platform {

// Whether the text is an http or https address with a host and without blanks, quotes,
// backslashes or control characters.
bool IsWebAddress(const char* url);
// Hands a web address to the desktop's opener; false for any other text or when it cannot be
// handed over. No shell sees the address.
bool OpenURL(const char* url);

}  // namespace Platform
