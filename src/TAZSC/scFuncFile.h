// The built-in natives that reach outside the script system: text files read and written line by
// line through string arrays, folder listings, translations, the processor and language names,
// and the listing of the running code.
#pragma once
#include "TAZSC/scInit.h"

namespace TAZSC {

void RegisterFileNatives(NativeRegistry& r);

}  // namespace TAZSC
