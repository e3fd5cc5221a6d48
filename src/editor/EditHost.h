// What the brushes, the edit operations and the undo natives need of the editor that drives them:
// its brush parameters, its selection, its undo queue and recorded before-operation, and the
// realm it edits. The editor registers itself as the one host; without a host the brushes use
// empty parameters, the operations work without a selection and the natives do nothing.
#pragma once
#include <string>

#include "KOB/crRefCount.h"
#include "KOB/crTypes.h"

namespace TAZ {
class ObjList;
class Realm;
}  // namespace TAZ

namespace EDIT {

using KOB::s32;

class IEditOp;
class UndoQueue;

// The brush parameters of the editor state that a stroke reads when it begins.
struct BrushParams {
  s32 size = 0;            // BrushSize: the outer radius, world units
  s32 strength = 0;        // BrushStrength
  s32 heightChange = 0;    // BrushHeightChange, height units; negative lowers
  s32 objectsDensity = 0;  // BrushObjectsDensity, world units
  std::string classList{};  // ObjClassList
  s32 flatType = 0;        // BrushVerticalTerrainType: painted on flat ground
  s32 steepType = 0;       // BrushHorizontalTerrainType: painted on steep ground
  s32 roadType = 0;        // BrushRoadType; -1 clears roads
};

// Map flag bits of the objects the editor handles (the surfaces' bit is the engine's,
// TAZ::GameObject::kMapNoSurfaces).
inline constexpr KOB::u32 kMapSelected = 0x2;         // in the editor's selection
inline constexpr KOB::u32 kMapNoQueries = 0x4;        // passed over by map queries
inline constexpr KOB::u32 kMapDrawn = 0x8;            // drawn; cleared, the object is hidden
inline constexpr KOB::u32 kMapPlacedByEditor = 0x20;  // placed by a brush

class IEditHost {
 public:
  virtual ~IEditHost() = default;
  // The editor exists and its state's Active flag is set.
  virtual bool IsEditing() = 0;
  virtual BrushParams GetBrushParams() = 0;
  // The editor's selection list; null when there is none.
  virtual TAZ::ObjList* GetSelection() = 0;
  // The editor's undo queue (replaced at every new realm); null when there is none.
  virtual UndoQueue* GetUndoQueue() = 0;
  // The operation recorded by EditorBegOperation, kept for the next EditorEndOperation.
  virtual KOB::RCPtr<IEditOp>& GetBeforeOperation() = 0;
  // The realm being edited: the game session's current realm.
  virtual TAZ::Realm* GetRealm() = 0;
};

// The host is not owned; the editor sets itself at construction and null at destruction.
void SetEditHost(IEditHost* host);
IEditHost* GetEditHost();

// Shortcuts over the host: the session's current realm, empty parameters and no selection
// without one.
TAZ::Realm* GetEditRealm();
BrushParams GetEditBrushParams();
TAZ::ObjList* GetEditSelection();

}  // namespace EDIT
