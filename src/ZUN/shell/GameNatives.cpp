#include "ZUN/shell/GameNatives.h"

#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geMenuExec.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geQuery.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain_sc.h"
#include "TAZ/pfMove.h"
#include "TAZ/scEnv.h"
#include "XJ/xjCamera.h"
#include "XJ/xjNatives.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/shell/DbgDialogs.h"
#include "ZUN/shell/DevNatives.h"
#include "ZUN/shell/GameConsole.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/SessionNatives.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/MapEditor.h"
#include "ZUN/screens/MessageDlg.h"

namespace ZUN {

namespace {

// In declaration order: map and object constants (declaring the type "object" the later groups
// use), class queries, object lists, passability and paths, the script environment, terrain and
// water, menu items, spatial queries, session, realm and time, the render configuration, the
// camera, the game's general functions, key modes, the interface test dialog, the game state's
// user commands, squads, the constant overrides and the map editor.
constexpr TAZSC::Registrar kNativeGroups[] = {
    TAZ::RegisterObjectNatives,
    TAZ::RegisterClassNatives,
    TAZ::RegisterObjListNatives,
    TAZ::RegisterMovementNatives,
    TAZSC::RegisterScriptEnvNatives,
    TAZ::RegisterTerrainNatives,
    TAZ::RegisterMenuNatives,
    TAZ::RegisterQueryNatives,
    TAZ::RegisterSessionNatives,
    TAZ::RegisterRealmNatives,
    XJ::RegisterRenderNatives,
    XJ::RegisterCameraNatives,
    ZUN::RegisterNeedsNatives,
    ZUN::RegisterSoundNatives,
    ZUN::RegisterGameFileNatives,
    ZUN::RegisterShowcaseNatives,
    ZUN::RegisterConstructionNatives,
    ZUN::RegisterViewNatives,
    ZUN::RegisterWorldNatives,
    ZUN::RegisterSceneNatives,
    ZUN::RegisterSessionNatives,
    ZUN::RegisterDiplomacyNatives,
    ZUN::RegisterResourceLogNatives,
    ZUN::RegisterPlacementToolNatives,
    ZUN::GameConsole::RegisterNatives,
    ZUN::RegisterDevNatives,
    ZUN::SessionNatives::Register,
    ZUN::RegisterMainMenuNatives,
    ZUN::RegisterKeymodeNatives,
    ZUN::RegisterTestDialogNative,
    ZUN::GameState::RegisterScriptFunctions,
    ZUN::Campaign::RegisterScriptFunctions,
    ZUN::Bonuses::RegisterScriptFunctions,
    ZUN::RegisterSquadNatives,
    ZUN::InGameUI::RegisterNatives,
    ZUN::RegisterMessageBoxNatives,
    DOKA::RegisterDbgListboxNatives,
    DOKA::RegisterDbgTextInputNatives,
    TAZ::RegisterConstantNatives,
    ZUN::RegisterEditorNativeGroup};

}  // namespace

std::span<const TAZSC::Registrar> GetGameNativeGroups() { return kNativeGroups; }

}  // namespace ZUN
