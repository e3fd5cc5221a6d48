// The editor's script natives: the editor-state object and its transfers, picking from the
// terrain, entering and leaving the editor, and the undo functions; and the entry points the
// executable gives the game.
#include "KOB/crDebug.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scNative.h"
#include "TAZSC/scValueNatives.h"
#include "editor/Editor.h"
#include "editor/EditorModule.h"
#include "editor/PlaceBrushes.h"
#include "editor/SelectBrush.h"
#include "editor/TypeBrushes.h"

namespace EDIT {

namespace {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

// Whether the session was paused when the player last entered the editor.
bool g_PausedBefore = false;

// The script gets the same state object each time it has been refreshed from the editor's own
// state, so it reads current values. Without an editor the object is returned as it stands, and
// without an object the handle is 0.
s32 GetEditorState(CInterpreter& in) {
  TAZ::GameObject* object = GetEditorStateObject();
  if (Editor* editor = Editor::Get()) editor->WriteStateToObject(object);
  TAZSC::Args::PushObject(in, object ? object->GetHandle() : 0);
  return kNativeDone;
}

// Copies from the editor into the object the script passes. A handle that finds no object raises a
// script error and copies nothing; a missing editor is passed over silently.
s32 TransferFromEditorStateConfig(CInterpreter& in) {
  TAZ::GameObject* object = TAZ::GameObject::FromHandle(TAZSC::Args::PopHandle(in));
  if (!object)
    TAZSC::ReportScriptError(in, "%s", "Invalid object in function object::TransferFromEditorConfig");
  else if (Editor* editor = Editor::Get())
    editor->WriteStateToObject(object);
  return kNativeDone;
}

// The opposite direction: the object's values go into the editor's state through
// ReadStateFromObject, with the same handling of a bad handle.
s32 TransferToEditorStateConfig(CInterpreter& in) {
  TAZ::GameObject* object = TAZ::GameObject::FromHandle(TAZSC::Args::PopHandle(in));
  if (!object)
    TAZSC::ReportScriptError(in, "%s", "Invalid object in function object::TransferToEditorConfig");
  else if (Editor* editor = Editor::Get())
    editor->ReadStateFromObject(object);
  return kNativeDone;
}

s32 EditPickRoadTerrain(CInterpreter&) {
  if (Editor* editor = Editor::Get()) {
    editor->PickRoadTerrain();
    // The object is refreshed only when it exists; otherwise at its next fetch.
    if (TAZ::GameObject* object = ExistingEditorStateObject()) editor->WriteStateToObject(object);
  }
  return kNativeDone;
}

// Pauses a running session and remembers whether it was paused already. Enter and leave must
// alternate: a second enter would record the editor's own pause as the player's.
s32 EditEnter(CInterpreter&) {
  if (TAZ::GameSession* session = TAZ::GetCurrentSession()) {
    // Read before SetPaused, since afterwards the earlier state is lost to EditLeave.
    g_PausedBefore = session->IsPaused();
    if (!g_PausedBefore) session->SetPaused(true);
  }
  if (Editor* editor = Editor::Get()) editor->GetState().ApplyEditorCamera();
  return kNativeDone;
}

// Undoes EditEnter and drops the selection. A session that ran on entry (flag false) runs again;
// one already paused (flag true) stays paused.
s32 EditLeave(CInterpreter&) {
  if (Editor* editor = Editor::Get()) {
    editor->GetState().ApplyGameCamera();
    editor->ClearSelection();
  }
  if (TAZ::GameSession* session = TAZ::GetCurrentSession())
    if (session->IsPaused() && !g_PausedBefore) session->SetPaused(false);
  return kNativeDone;
}

// RegisterNative returns null on success and an error text otherwise. A failure is only logged, so
// the natives after it are still registered.
void Add(TAZSC::NativeHandler handler, const char* prototype) {
  if (const char* error = TAZSC::RegisterNative(handler, prototype, true))
    KOB_ERROR(TAZSC::g_CatScript, "Native not declared (%s): %s\n", error, prototype);
}

}  // namespace

void RegisterEditorStateNatives() {
  Add(GetEditorState, "object GetEditorState()");
  // The "this" parameter of the prototype is the handle the function pops.
  Add(TransferFromEditorStateConfig, "void object::TransferFromEditorStateConfig(object this)");
  Add(TransferToEditorStateConfig, "void object::TransferToEditorStateConfig(object this)");
  Add(EditPickRoadTerrain, "void EditPickRoadTerrain()");
  Add(EditEnter, "void EditEnter()");
  Add(EditLeave, "void EditLeave()");
}

void RegisterEditorNatives() {
  RegisterEditorStateNatives();
  RegisterUndoNatives();
  RegisterSelectionNatives();
  RegisterObjectNatives();
  RegisterRoadTypeNatives();
  RegisterTerrainTypeNatives();
}

// Only hands over function pointers; no editor is created and no native registered until the game
// calls them.
ZUN::EditorModule GetEditorModule() {
  ZUN::EditorModule module;
  module.create = &CreateEditor;
  module.registerNatives = &RegisterEditorNatives;
  module.destroyState = &DestroyEditorState;
  return module;
}

}  // namespace EDIT
