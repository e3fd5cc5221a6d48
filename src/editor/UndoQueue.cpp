/*
 * Keeps finished operations on two stacks and moves one across for each undo or redo, newest
 * first. A new push drops the redo stack, since its operations followed from a state that has now
 * been changed. A begin and end pair records a script's change as one entry.
 */
#include "editor/UndoQueue.h"

#include "TAZ/geObjList.h"
#include "editor/EditHost.h"

namespace EDIT {

void UndoQueue::Undo() { UndoOn(GetEditRealm()); }
void UndoQueue::Redo() { RedoOn(GetEditRealm()); }

void UndoQueue::UndoOn(TAZ::Realm* realm) {
  if (m_Undo.empty()) return;
  // This reference keeps the operation alive between the pop and the push.
  KOB::RCPtr<IEditOp> op = m_Undo.back();
  m_Undo.pop_back();
  m_Redo.push_back(op);
  op->Undo(realm);
}

void UndoQueue::RedoOn(TAZ::Realm* realm) {
  if (m_Redo.empty()) return;
  KOB::RCPtr<IEditOp> op = m_Redo.back();
  m_Redo.pop_back();
  m_Undo.push_back(op);
  op->Apply(realm);
}

void UndoQueue::Push(const KOB::RCPtr<IEditOp>& op) {
  if (!op) return;
  while (!m_Redo.empty()) m_Redo.pop_back();
  m_Undo.push_back(op);
}

void BeginOperation(KOB::RCPtr<IEditOp>& before, TAZ::ObjList* list) {
  before = MakeDeleteObjectsEditOp(list);
}

void EndOperation(KOB::RCPtr<IEditOp>& before, TAZ::ObjList* list, IUndoQueue* queue) {
  KOB::RCPtr<IEditOp> tuple = MakeTupleEditOp(before, MakePlaceObjectsEditOp(list));
  // Used once: a second end would otherwise re-create the before objects a second time on undo.
  before.Reset();
  if (queue) queue->Push(tuple);
}

}  // namespace EDIT
