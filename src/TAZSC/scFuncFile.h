// The built-in natives that reach outside the script system: text files read and written line by
// line through string arrays, folder listings, translations, the processor and language names,
// and the listing of the running code.
#pragma once
#include "TAZSC/scInit.h"

namespace KOB {
class Exception;
}

namespace TAZSC {

// What went wrong with a file, in the words of a script error ("not found", "access denied"...).
const char* FileErrorReason(const KOB::Exception& e);

void RegisterFileNatives(NativeRegistry& r);

}  // namespace TAZSC
