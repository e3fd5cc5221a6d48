// Process entry: checks the command line, installs the map editor into the game, then hands over
// to the library's entry point with the game's main function.
#include "KOB/crMain.h"
#include "ZUN/shell/Main.h"
#include "editor/EditorModule.h"

int main(int argc, char** argv) {
  const int refused = ZUN::CheckCommandLine(argc, argv);
  if (refused >= 0) return refused;
  ZUN::InstallEditorModule(EDIT::GetEditorModule());
  return KOB::WinMain(argc, argv, &ZUN::GameMain, &ZUN::SecondCopyRefusal);
}
