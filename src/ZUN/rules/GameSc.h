// The game's groups of script natives (registrars of the script system), one per GameSc file.
#pragma once
#include <string>

#include "KOB/crGeometry.h"
#include "KOB/crIni.h"
#include "KOB/crTypes.h"

namespace TAZ {
class Realm;
}

namespace ZUN {

// Needs, prestige bonuses and proper names (GameScNeeds.cpp).
void RegisterNeedsNatives();
// Sounds, channels, sound types and the listener (GameScSound.cpp).
void RegisterSoundNatives();
// The listener's renderer position and radius in world units (x 100, truncated toward zero; the
// position rounded up by 0.1 first).
KOB::Point ListenerWorldPos(const float* renderPos);
KOB::s32 ListenerWorldRadius(float renderRadius);
// Whole text files through the file system (GameScFiles.cpp).
void RegisterGameFileNatives();
// Whether scripts may write the path: a file below the write mount "write/" (any letter case)
// that stays inside it, with '/' separators only.
bool IsScriptWritePath(const char* path);
// The developer layouts of entities and units on a realm (GameScShowcase.cpp).
void RegisterShowcaseNatives();
// PlaceObjectTest, PlaceObjectTerrainClear and PlaceObjectRoadClear (GameScConstruction.cpp).
void RegisterConstructionNatives();
// GetTerrainCursor, GetTerrainCursorObj, GetTerrainCursorObjSel, object::KeepRenderObject and
// object::KeepRenderObjectAnimated (GameScView.cpp).
void RegisterViewNatives();
// The seven natives on squad objects (Squad.h, GameScSquads.cpp).
void RegisterSquadNatives();
// The road tools and road queries, object positions and clean-up, the demolish list and state
// names (GameScWorld.cpp).
void RegisterWorldNatives();
// SetConstructionCursor, PlaceAqueductStart, PlantTreesStart, PlaceDecorationsStart and
// IsConstructionActive: the construction tool (GameScPlacement.cpp).
void RegisterPlacementToolNatives();

// ---- Scene, lighting and effects (GameScScene.cpp) ----

// The natives of the scene parameters, light models, colour picker, particles, screenshots and
// renderer queries.
void RegisterSceneNatives();

// The light model file and the section a request uses: folder + ":" + model, else model (when
// folder is empty or the pair has no section), else "default"; empty when none of them exists.
inline constexpr const char* kLightModelFile = "Data/LightModelOverride.ini";
std::string ChooseLightModelSection(KOB::IIni& doc, const char* folder, const char* model);
// Starts the transitions of the section's values over time ms from now on the realm's scene
// parameters, switches the sky (when the section names one) and writes the realm's
// "rain_intensity" and "current_weather" members. Distances and angles are scaled in 64 bits and
// held to the int range.
void ApplyLightModel(KOB::IIni& doc, const char* section, TAZ::Realm& realm, KOB::s32 now,
                     KOB::s32 time);
// The document SetLightModelEx uses: read afresh on every call in developer mode, otherwise once
// for the run; null when the file cannot be read. Forget drops the kept one.
KOB::RCPtr<KOB::IIni> GetLightModelDocument();
void ForgetLightModelDocument();

// Developer mode ([System] "Developer" of the settings is "yes", "1" or "true").
bool IsDeveloperFlag(const char* value);
void SetDeveloperMode(bool on);
bool IsDeveloperMode();

// Screenshots, carried out by the renderer's next frame; false when none is requested (no
// renderer, a refused name, or every numbered name taken).
// The first free "MyDocuments/shotNNNN.jpg", NNNN from 0000 to 8999.
bool TakeScreenshot();
// The first free "shotNNNN.jpg" in the album folder of today and the realm being played
// (Albums::AlbumFolderName with the realm's description in the world's realm list), with the
// small copy "MyDocuments/LastShot.bmp".
bool TakeAlbumScreenshot();
// A bare file name from a script, written into the screenshot folder (XJ::ScreenshotPathFromScript).
bool TakeScreenshotToFile(const char* name);
// The first name "PREFIXshotNNNN.jpg" that does not exist; empty when all 9000 do.
std::string NextFreeShotName(const std::string& prefix);

// "object mission()", "object bonus()", "object challenge()": the session objects.
void RegisterSessionNatives();
// The diplomacy between the players of the running realm.
void RegisterDiplomacyNatives();
// The running realm's resource log.
void RegisterResourceLogNatives();

}  // namespace ZUN
