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
#include "ZUN/shell/GameConsole.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/rules/GameSc.h"

namespace ZUN {

namespace {

// The session's realm natives need the type "object", which the object natives declare first.
constexpr TAZSC::Registrar kNativeGroups[] = {
    TAZ::RegisterClassNatives,    TAZ::RegisterObjListNatives, TAZ::RegisterObjectNatives,
    TAZ::RegisterMenuNatives,     TAZ::RegisterQueryNatives,   TAZ::RegisterRealmNatives,
    TAZSC::RegisterScriptEnvNatives, TAZ::RegisterSessionNatives, TAZ::RegisterConstantNatives,
    TAZ::RegisterTerrainNatives,  TAZ::RegisterMovementNatives, XJ::RegisterRenderNatives,
    XJ::RegisterCameraNatives,
    ZUN::RegisterNeedsNatives, ZUN::RegisterSoundNatives, ZUN::RegisterGameFileNatives,
    ZUN::RegisterShowcaseNatives, ZUN::RegisterConstructionNatives,
    ZUN::RegisterViewNatives,
    ZUN::RegisterSquadNatives,
    ZUN::RegisterWorldNatives, ZUN::RegisterSceneNatives,
    ZUN::RegisterSessionNatives, ZUN::RegisterDiplomacyNatives, ZUN::RegisterResourceLogNatives,
    ZUN::RegisterPlacementToolNatives, ZUN::GameConsole::RegisterNatives,
    ZUN::RegisterKeymodeNatives};

}  // namespace

std::span<const TAZSC::Registrar> GetGameNativeGroups() { return kNativeGroups; }

}  // namespace ZUN
