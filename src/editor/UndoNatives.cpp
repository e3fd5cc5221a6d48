// The script functions of the undo queue: EditorUndo, EditorRedo, EditorBegOperation and
// EditorEndOperation, acting through the edit host while the editor is active.
#include "KOB/crDebug.h"
#include "TAZ/geObjList.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"
#include "editor/EditHost.h"
#include "editor/UndoQueue.h"

namespace EDIT {

namespace {

using TAZSC::CInterpreter;

// Null stands for both a missing host and one that is not editing, so one test is enough before a
// native touches undo state.
IEditHost* ActiveHost() {
  IEditHost* host = GetEditHost();
  return host && host->IsEditing() ? host : nullptr;
}

s32 EditorUndo(CInterpreter&) {
  if (IEditHost* host = ActiveHost())
    if (UndoQueue* queue = host->GetUndoQueue()) queue->Undo();
  return TAZSC::kNativeDone;
}

s32 EditorRedo(CInterpreter&) {
  if (IEditHost* host = ActiveHost())
    if (UndoQueue* queue = host->GetUndoQueue()) queue->Redo();
  return TAZSC::kNativeDone;
}

// The list argument is a counted reference the native owns: released whatever happens.
struct ListArg {
  // The argument is popped here, before the natives look for a host, so it leaves the interpreter
  // even when the editor is inactive.
  explicit ListArg(CInterpreter& in) : list(TAZ::ObjList::FromRef(in.PopManaged())) {}
  ~ListArg() { TAZ::ObjList::Release(list); }
  // A copy would release the same reference a second time.
  ListArg(const ListArg&) = delete;
  ListArg& operator=(const ListArg&) = delete;
  TAZ::ObjList* list;
};

s32 EditorBegOperation(CInterpreter& in) {
  ListArg before(in);
  if (IEditHost* host = ActiveHost()) BeginOperation(host->GetBeforeOperation(), before.list);
  return TAZSC::kNativeDone;
}

s32 EditorEndOperation(CInterpreter& in) {
  ListArg after(in);
  // The before operation is the one EditorBegOperation stored in the host; EndOperation clears it
  // through the reference.
  if (IEditHost* host = ActiveHost())
    EndOperation(host->GetBeforeOperation(), after.list, host->GetUndoQueue());
  return TAZSC::kNativeDone;
}

}  // namespace

void RegisterUndoNatives() {
  struct Native {
    TAZSC::NativeHandler handler;
    const char* prototype;
  };
  // Each prototype must agree with what its handler pops: the two with an objlist parameter are
  // the two that build a ListArg.
  static const Native kNatives[] = {
      {EditorUndo, "void EditorUndo()"},
      {EditorRedo, "void EditorRedo()"},
      {EditorBegOperation, "void EditorBegOperation(objlist olBefore)"},
      {EditorEndOperation, "void EditorEndOperation(objlist olAfter)"},
  };
  // A non-null result is the error text. It is logged and the loop goes on, so one refused native
  // does not keep out the rest.
  for (const Native& n : kNatives)
    if (const char* err = TAZSC::RegisterNative(n.handler, n.prototype, true))
      KOB_ERROR(TAZSC::g_CatScript, "Cannot register %s: %s", n.prototype, err);
}

}  // namespace EDIT
