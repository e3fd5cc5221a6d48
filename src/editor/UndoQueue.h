// The editor's undo queue: operations already carried out, undone from the back and redone in
// turn, without a depth limit; and the work of the script functions that drive it.
#pragma once
#include <cstddef>
#include <deque>

#include "KOB/crRefCount.h"
#include "editor/EditOp.h"

namespace TAZ {
class ObjList;
class Realm;
}  // namespace TAZ

namespace EDIT {

class IUndoQueue {
 public:
  virtual ~IUndoQueue() = default;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  // Records a change already made: the operation is not applied. Null is ignored.
  virtual void Push(const KOB::RCPtr<IEditOp>& op) = 0;
};

class UndoQueue final : public IUndoQueue {
 public:
  UndoQueue() = default;
  ~UndoQueue() override = default;
  UndoQueue(const UndoQueue&) = delete;
  UndoQueue& operator=(const UndoQueue&) = delete;

  // On the editor's realm (the current one).
  void Undo() override;
  void Redo() override;
  // Empties the redo side first.
  void Push(const KOB::RCPtr<IEditOp>& op) override;
  // The last done operation moves to the redo side, then is undone on the realm.
  void UndoOn(TAZ::Realm* realm);
  // The last undone operation moves back, then is applied on the realm.
  void RedoOn(TAZ::Realm* realm);

  std::size_t GetUndoCount() const { return m_Undo.size(); }
  std::size_t GetRedoCount() const { return m_Redo.size(); }

 private:
  std::deque<KOB::RCPtr<IEditOp>> m_Undo;
  std::deque<KOB::RCPtr<IEditOp>> m_Redo;
};

// Recording a script's change to objects. BeginOperation describes the objects before the change
// (a delete operation held in before, replacing what it held); EndOperation pushes the tuple of
// that operation and a place operation of the objects after the change, and clears before, so a
// second end without a new begin records the placement alone.
void BeginOperation(KOB::RCPtr<IEditOp>& before, TAZ::ObjList* list);
void EndOperation(KOB::RCPtr<IEditOp>& before, TAZ::ObjList* list, IUndoQueue* queue);

// "void EditorUndo()", "void EditorRedo()", "void EditorBegOperation(objlist olBefore)" and
// "void EditorEndOperation(objlist olAfter)": each does nothing unless the edit host is editing;
// the lists are released in every case. The editor's native group calls this after its state
// natives.
void RegisterUndoNatives();

}  // namespace EDIT
