// The map editor as the game object holds it. The editor lives in its own library above the game;
// the executable installs its entry points here at start-up, and the game makes the editor through
// them. Without them (the game's own tests) there is no editor: no listener, nothing drawn, and the
// editor-state natives answer the null object.
#pragma once
#include "KOB/crTerminal.h"

namespace TAZ {
class Realm;
}

namespace EDIT {

// An input listener of the main window; the game deletes it through the listener's destructor.
class IEditor : public virtual KOB::Terminal::Target {
 public:
  virtual void Init() = 0;
  virtual void Done() = 0;
  virtual void Render() = 0;
  virtual bool IsActive() = 0;
  virtual void SetRealm(TAZ::Realm* realm) = 0;
  // Switches editing off as leaving it by its key does, for a game that ends or changes under it.
  virtual void Leave() {}
  // true: the objects only the editor shows (the single-object brush's preview) leave the map, so
  // that a save holds none of them; false: they come back.
  virtual void HoldPreview(bool) {}
};

}  // namespace EDIT

namespace ZUN {

struct EditorModule {
  // A new editor, handed out without a reference for the caller.
  EDIT::IEditor* (*create)() = nullptr;
  // The editor's script natives, declared with the game's other groups.
  void (*registerNatives)() = nullptr;
  // Forgets the editor-state object before a change of mode.
  void (*destroyState)() = nullptr;
};

// Set before the game starts; a module with null entries removes the editor.
void InstallEditorModule(const EditorModule& module);
const EditorModule& GetEditorModule();

// The game's registration group of the editor: the installed natives, or without an editor the
// stand-ins that wrapped console and menu commands call ("GetEditorState" answers the null object).
void RegisterEditorNativeGroup();
// Calls the installed destroyState, when there is one.
void DestroyEditorState();

// The editor the game made (null without one); whether it is on.
EDIT::IEditor* GetEditor();
void SetEditor(EDIT::IEditor* editor);
bool IsEditorActive();

// Takes the editor's preview objects off the map for as long as it lives (a save).
class EditorPreviewHold {
 public:
  EditorPreviewHold();
  ~EditorPreviewHold();
  EditorPreviewHold(const EditorPreviewHold&) = delete;
  EditorPreviewHold& operator=(const EditorPreviewHold&) = delete;
};

}  // namespace ZUN
