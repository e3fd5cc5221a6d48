// The game's view of its world: the two cameras with their input, the point and object under the
// cursor, and the realm's terrain, map and sky handed to the renderer while a world runs.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "KOB/crGeometry.h"
#include "XJ/xjCamera.h"

namespace KOB {
class IIni;
}
namespace TAZ {
class Realm;
struct SceneParams;
}
namespace XJ {
class Camera;
class Engine;
class TerrainCursor;
}

namespace ZUN {

// What the cameras ask of the game: which camera of the rig is current, the player's camera keys,
// whether a window holds the keys, the editor and the script constants.
class GameCameraHost : public XJ::CameraHost {
 public:
  explicit GameCameraHost(XJ::CameraRig& rig) : m_Rig(rig) {}
  bool IsFlyingCameraCurrent() override;
  // While a window that ends the game stands, which takes every key.
  bool IsUIInputActive() override;
  bool IsEditorActive() override;
  void GetCameraKeys(int keys[4]) override;
  int LookupConstInt(const char* name) override;

 private:
  XJ::CameraRig& m_Rig;
};

class GameView {
 public:
  // Makes the cameras (the strategy camera current, on the engine camera's frame) from the
  // "Camera" settings and offers them to scripts. fallback: the scene
  // parameters the engine shows while no world runs.
  GameView(XJ::Engine& engine, XJ::Camera& camera, KOB::IIni* settings, const TAZ::SceneParams* fallback);
  // Takes the world down and leaves the terminal and the scripts.
  ~GameView();
  GameView(const GameView&) = delete;
  GameView& operator=(const GameView&) = delete;

  // Puts the strategy camera on the main window's listeners, last (once only).
  void Listen();
  // Once a pass before the frame: follows the session's realm (a new one is handed to the engine,
  // the old one taken down first) and moves the current camera by the elapsed seconds.
  void Update(float seconds);
  // After the frame's preparation: the point under the cursor, unless the flying camera is current.
  void UpdateCursor();
  // The game time a frame shows: the session's, 0 without one.
  static std::int32_t GetGameTime();
  // Leaves the world: the engine drops its terrain and the visuals of the world's objects.
  void Detach();
  // Where the strategy camera starts in the next world that is attached (null: the realm's
  // initial position), in integer world units. When the session's realm is on screen already the
  // camera moves there at once.
  void SetStartCamera(const KOB::Point* eye, const KOB::Point* lookat);

  TAZ::Realm* GetRealm() const { return m_Realm; }
  XJ::CameraRig& GetCameras() { return *m_Rig; }
  XJ::TerrainCursor& GetCursor() { return *m_Cursor; }

 private:
  void Attach(TAZ::Realm* realm);
  // Moves the strategy camera to the start camera once, when one is set.
  void PlaceStartCamera();

  XJ::Engine& m_Engine;
  XJ::Camera& m_Camera;
  const TAZ::SceneParams* m_Fallback;
  std::unique_ptr<XJ::CameraRig> m_Rig;
  std::unique_ptr<XJ::TerrainCursor> m_Cursor;
  std::unique_ptr<GameCameraHost> m_Host;
  TAZ::Realm* m_Realm = nullptr;
  struct StartCamera {
    KOB::Point eye, lookat;
  };
  std::optional<StartCamera> m_Start;
};

// The view of the running game; null outside its life.
GameView* GetGameView();

}  // namespace ZUN
