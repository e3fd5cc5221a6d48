// The editor's entry points as the executable installs them into the game.
#pragma once
#include "ZUN/screens/MapEditor.h"

namespace EDIT {

ZUN::EditorModule GetEditorModule();

}  // namespace EDIT
