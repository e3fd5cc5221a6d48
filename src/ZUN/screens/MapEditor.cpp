/*
 * Keeps two globals, the installed entry points and the current editor pointer, and forwards calls
 * only through those that are set, so the game can call these functions without an editor.
 */
#include "ZUN/screens/MapEditor.h"

#include "TAZ/geMenuExec.h"

namespace ZUN {

namespace {

EditorModule g_Module;
EDIT::IEditor* g_Editor = nullptr;

}  // namespace

void InstallEditorModule(const EditorModule& module) { g_Module = module; }
const EditorModule& GetEditorModule() { return g_Module; }

void RegisterEditorNativeGroup() {
  if (g_Module.registerNatives)
    g_Module.registerNatives();
  else
    TAZ::RegisterEditorStateStandIns();
}

void DestroyEditorState() {
  if (g_Module.destroyState) g_Module.destroyState();
}

EDIT::IEditor* GetEditor() { return g_Editor; }
// Stores the pointer only; the editor previously held is not deleted here.
void SetEditor(EDIT::IEditor* editor) { g_Editor = editor; }
bool IsEditorActive() { return g_Editor && g_Editor->IsActive(); }

EditorPreviewHold::EditorPreviewHold() {
  if (g_Editor) g_Editor->HoldPreview(true);
}
EditorPreviewHold::~EditorPreviewHold() {
  if (g_Editor) g_Editor->HoldPreview(false);
}

}  // namespace ZUN
