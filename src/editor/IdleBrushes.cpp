/*
 * Makes the selection brush and returns it as a plain IEditBrush.
 */
#include "editor/IdleBrushes.h"

namespace EDIT {

KOB::RCPtr<IEditBrush> CreateSelectObjectsBrush() { return new SelectObjectsBrush; }

}  // namespace EDIT
