// What a dialog's load tells of a layout file that is itself damaged, as opposed to a control
// that could not be made (a missing picture or font).
#pragma once
#include "DOKA/uiObject.h"

namespace DOKA {

// The file has no section for the dialog: it is empty or cut short.
extern const char LAYOUTNOSECTION[];
// Objects listed in the file have no section of their own: it is cut short. Not a load's result
// (the dialog builds without them): the reason a caller gives that cannot do without them
// (CUISDialog::GetMissingObjectCount).
extern const char LAYOUTOBJECTMISSING[];
// The file's compressed data cannot be decoded.
extern const char LAYOUTUNDECODABLE[];

// Whether a load's result, or a caller's reason, is one of these.
bool IsDamagedLayout(Result r);

}  // namespace DOKA
