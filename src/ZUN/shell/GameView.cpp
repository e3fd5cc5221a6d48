// The game's view of its world (see GameView.h).
#include "ZUN/shell/GameView.h"

#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRealm.h"
#include "TAZ/geSceneParams.h"
#include "XJ/xjCamera.h"
#include "XJ/xjEngine.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/screens/MapEditor.h"
#include "ZUN/screens/SetupKeys.h"
#include "ZUN/shell/InGameUI.h"

namespace ZUN {

namespace {
// Keeps the screen in step with the session's realm. Update compares that realm with the one last
// attached and, when they differ, takes the old one down and gives the new one's terrain, map and
// sky to the engine, cameras and cursor. A start camera may arrive before or after its realm is
// attached; it waits in m_Start and is used once. The constructor registers the cameras and the
// view through raw pointers, which the destructor withdraws before the members go.
KOB::Debug::Category g_CatView("GameView", true, 0);
GameView* g_View = nullptr;
}  // namespace

// Type 1 is the flying camera; the view begins with type 0, the strategy camera.
bool GameCameraHost::IsFlyingCameraCurrent() { return m_Rig.GetCameraType() == 1; }
bool GameCameraHost::IsUIInputActive() { return InGameUI::IsDecidingWindowOpen(); }
bool GameCameraHost::IsEditorActive() { return ZUN::IsEditorActive(); }
// The player's keys of the camera functions move the strategy camera.
void GameCameraHost::GetCameraKeys(int keys[4]) { DOKA::GetSetupKeys().GetCameraKeyCodes(keys); }
int GameCameraHost::LookupConstInt(const char* name) {
  TAZ::s32 value = 0;
  // An unknown name and a constant whose value is 0 give the same answer.
  return TAZ::LookupConstInt(KOB::Atom(name), value) ? value : 0;
}

GameView::GameView(XJ::Engine& engine, XJ::Camera& camera, KOB::IIni* settings,
                   const TAZ::SceneParams* fallback)
    : m_Engine(engine), m_Camera(camera), m_Fallback(fallback) {
  m_Rig = std::make_unique<XJ::CameraRig>(settings ? XJ::ReadUpDownStep(settings) : 0);
  m_Cursor = std::make_unique<XJ::TerrainCursor>();
  m_Host = std::make_unique<GameCameraHost>(*m_Rig);
  if (settings) XJ::ApplyCameraSettings(settings, &m_Rig->rts, &m_Rig->flying);
  XJ::SetCameraHost(m_Host.get());
  m_Rig->SetFrame(&m_Camera.frame);
  m_Rig->SetCameraType(0);
  XJ::SetScriptCameras(m_Rig.get());
  g_View = this;
}

GameView::~GameView() {
  Detach();
  g_View = nullptr;
  XJ::SetScriptCameras(nullptr);
  KOB::Terminal::RemoveTarget(&m_Rig->rts);
  XJ::SetCameraHost(nullptr);
}

void GameView::Listen() {
  // Removing first keeps a repeated call from registering the camera twice, and moves it to the
  // end of the listeners.
  KOB::Terminal::RemoveTarget(&m_Rig->rts);
  KOB::Terminal::AddTarget(&m_Rig->rts);
}

std::int32_t GameView::GetGameTime() {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  return session ? session->GetGameTime() : 0;
}

void GameView::Attach(TAZ::Realm* realm) {
  TAZ::Terrain* terrain = realm->GetTerrain();
  // Returns before m_Realm is set, so the next Update still sees a difference and tries this realm
  // again.
  if (!terrain) return;
  m_Realm = realm;
  // A realm made from its folder shows the render configuration's scene until scripts set one.
  TAZ::SceneParams* scene = realm->GetSceneParams();
  if (scene && !scene->set) XJ::RenderConfig::Get().FillSceneParams(*scene);
  m_Engine.SetSceneParams(scene ? scene : m_Fallback);
  m_Engine.SetTerrain(terrain, realm->GetMap());
  // Impostors only where the world's data ships their table.
  m_Engine.InitBillboards(realm->GetMap(), terrain->GetWorldSize());
  const TAZ::SceneParams* shown = scene ? scene : m_Fallback;
  m_Engine.SetSkybox(shown ? shown->skyName.c_str() : "", 0);
  m_Rig->SetTerrain(terrain);
  m_Rig->rts.SetTerrain(terrain);
  m_Rig->rts.SetInitialPosition(realm);
  // Has to follow SetInitialPosition, which would otherwise overwrite the requested start camera.
  PlaceStartCamera();
  m_Cursor->SetMap(realm);
  KOB_LOG(g_CatView, "World on screen: %s", realm->GetFolder().c_str());
}

// Takes the points only as a pair; if either is null, a start camera still waiting is dropped.
void GameView::SetStartCamera(const KOB::Point* eye, const KOB::Point* lookat) {
  if (eye && lookat)
    m_Start = StartCamera{*eye, *lookat};
  else
    m_Start.reset();
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  // If the session has moved to a realm not yet attached, the camera waits for Attach instead of
  // moving over the old world.
  if (m_Realm && session && session->GetRealm() == m_Realm) PlaceStartCamera();
}

void GameView::PlaceStartCamera() {
  if (!m_Start) return;
  m_Rig->rts.SetCamera(m_Start->eye, m_Start->lookat, 0);
  m_Rig->rts.ApplyHeightLimits();
  // Cleared after use, so the next realm does not inherit it.
  m_Start.reset();
}

void GameView::Detach() {
  // Makes a second call do nothing, as when the destructor runs after the world has already gone.
  if (!m_Realm) return;
  m_Realm = nullptr;
  m_Cursor->SetMap(nullptr);
  m_Rig->SetTerrain(nullptr);
  m_Rig->rts.SetTerrain(nullptr);
  // Undoes Attach in reverse: billboards go before the terrain they were set up after. m_Start is
  // left alone, so a start camera meant for the next realm survives the change.
  m_Engine.DoneBillboards();
  m_Engine.SetTerrain(nullptr);
  m_Engine.SetSceneParams(m_Fallback);
}

void GameView::Update(float seconds) {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  TAZ::Realm* realm = session ? session->GetRealm() : nullptr;
  // From none to A attaches A, from A to B detaches A and then attaches B, and from A to none only
  // detaches.
  if (realm != m_Realm) {
    Detach();
    if (realm) Attach(realm);
  }
  // Runs after any change of realm, so the camera moves from its new start position; it also runs
  // with no world.
  m_Rig->Current().Update(seconds);
}

void GameView::UpdateCursor() {
  if (m_Rig->GetCameraType() != 1) m_Cursor->Update(m_Camera.frame, m_Camera);
}

GameView* GetGameView() { return g_View; }

}  // namespace ZUN
