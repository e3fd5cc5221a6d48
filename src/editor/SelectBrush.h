// The selection brush: selects the objects on the map (a click, a rectangle drag, Shift to add)
// and transforms the selection with whole groups: drag to move, Ctrl-drag to move copies,
// Shift-drag to scale, Alt-drag to turn about the centre, Shift+Alt-drag to face the mouse;
// Escape clears the selection and Delete deletes it. Every finished action yields one undoable
// edit operation. Also the script natives that read, clear and extend the selection.
#pragma once
#include <unordered_set>
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/crRefCount.h"
#include "KOB/crTerminal.h"
#include "TAZ/geMap.h"
#include "editor/EditBrush.h"

namespace TAZ {
class GameObject;
class ObjList;
}  // namespace TAZ

namespace EDIT {

class SelectObjectsBrush final : public IEditBrush, public TAZ::IMapEnum, public KOB::CRefCounted {
 public:
  enum class Mode : s32 {
    kIdle,
    kRectangle,
    kRectangleClear,  // only inside one rectangle step
    kMove,
    kFace,
    kRotate,
    kScale,
    kVertMove,  // Ctrl+Alt with a selection: up and down with the cursor's vertical movement
  };

  SelectObjectsBrush();
  ~SelectObjectsBrush() override;

  // Takes the editor's selection and its second list (the working list) for a terrain.
  void Attach(TAZ::Terrain* terrain) override;
  void Detach() override;
  void BeginStroke(const KOB::Point& p) override;
  void ContinueStroke(const KOB::Point& p) override;
  void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) override;
  // Rectangle passes: marks (rectangle) or unmarks (rectangle-clear) what the rectangle holds.
  int Visit(TAZ::IMapObject* object) override;

  // Escape and Delete. Whether the key was handled; op: the operation for the undo queue, or
  // left null.
  bool OnKey(const KOB::Terminal::KeyEvent& event, KOB::RCPtr<IEditOp>& op);
  // The marks of the current mode at the cursor point, once a frame.
  void Draw(const KOB::Point& cursor);
  // Clears the mark of every selected object and empties the selection.
  void ClearSelection();

  Mode GetMode() const { return m_Mode; }
  const KOB::Point& GetCentre() const { return m_Centre; }
  const KOB::Box& GetRectangle() const { return m_Rect; }

 private:
  bool IsSelected(TAZ::GameObject* o) const;
  // Marks the object and appends it to the selection, with the members of its group.
  void SelectWithGroup(TAZ::GameObject* o);
  void RectanglePass(const KOB::Point& a, const KOB::Point& b);
  // The object with the rest of its group into the working list, out of queries, surfaces off.
  void AddToWorking(TAZ::GameObject* o);
  void AddOneToWorking(TAZ::GameObject* o);
  // Working objects that are selected become editor-placed again; the working list empties.
  void ResetWorking();
  // The working objects join the selection again, with their surfaces.
  void ReselectWorking();
  void ComputeCentre();
  // Copies of the selected objects as the working objects; the copies of a group form a group.
  void AddClonesToWorking();
  void Move(const KOB::Point& p);
  void Rotate(const KOB::Point& p);
  void Face(const KOB::Point& p);
  void Scale();
  void VertMove();
  // A value of every live working object, in working order (the order the selection takes
  // again when the stroke ends).
  std::vector<s32> LiveValues(const std::vector<s32>& saved);

  Mode m_Mode = Mode::kIdle;
  KOB::Point m_Start{-1, -1, KOB::kNoHeight};
  KOB::Box m_Rect;
  float m_StartCursorY = 0.0f;
  TAZ::ObjList* m_Selection = nullptr;  // the editor's, not owned
  TAZ::ObjList* m_Saved = nullptr;      // counted: the selection at the press
  TAZ::ObjList* m_Working = nullptr;    // the editor's second list, not owned
  std::unordered_set<s32> m_WorkingSet;
  TAZ::ObjList* m_Found = nullptr;      // counted
  std::unordered_set<s32> m_PassSelected;  // the selection's handles during a rectangle pass
  KOB::Point m_Centre{-1, -1, KOB::kNoHeight};
  s32 m_BaseAngle = 0;
  std::vector<KOB::Point> m_SavedPos;
  std::vector<s32> m_SavedOrientations;
  std::vector<s32> m_SavedScales;
  std::vector<s32> m_SavedHeights;  // the heights moved from: the ground's for one standing on it
  std::vector<s32> m_SavedZ;        // the heights as the objects had them, for undo
  std::vector<KOB::Point> m_Offsets;
  KOB::RCPtr<IEditOp> m_Pending;
};

KOB::RCPtr<IEditBrush> CreateSelectObjectsBrush();

// "editsel", "ClearEditSel" and "AddToEditSel".
void RegisterSelectionNatives();

}  // namespace EDIT
