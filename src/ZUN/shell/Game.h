// The game application object: starts and stops every engine-wide service in a fixed order, owns
// the renderer, the cameras, the game keyboard and the construction tool, registers the input
// listeners of the main window in their fixed order, and offers screenshots, camera switching,
// applying changed settings and running a typed console line.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KOB/crTerminal.h"
#include "TAZ/geEntity.h"

namespace XJ {
class Camera;
class Engine;
struct VideoSettings;
}  // namespace XJ

namespace ZUN {

class ConstructionCursor;
class GameView;

// The global key handler: Alt+F4 ends the game.
class GameKeyboard final : public KOB::Terminal::Target {
 public:
  int OnKey(const KOB::Terminal::KeyEvent& event) override { return OnTerminalKey(event); }
  // A key-down of F4 while Alt is held asks the renderer to quit and is consumed (0); every other
  // event passes on (1).
  int OnTerminalKey(const KOB::Terminal::KeyEvent& event);
};

class Game {
 public:
  Game();
  // Releases the world name only; everything else goes in Done.
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Start-up. Stops early, and returns false, without a configuration or when the renderer does
  // not start (the interface, console, cameras, listeners and game data are then not made).
  bool Init();
  // "-world NAME" or "-test" of the command line; the first of them wins.
  void ParseCommandLine();
  // Late start-up after the main-menu precache: pie menu, autotests, key bindings, sound.
  void InitSound();
  // The loaders behind the loading screen (entities, script parser, and outside developer mode
  // the main-menu precache list); false when the user closed the program meanwhile.
  bool PrecacheMainMenu();
  // The run: StartRun, then passes while RunPass says so, then EndRun. False when the first world
  // (or the save to continue) could not be started, or the save of ZUN_SAVE failed.
  bool Run();
  // The session and the first world ("-world", "-test", else [Game] World, else the main menu);
  // false, with the session gone, when they do not start.
  bool StartRun();
  // One pass of the loop: window messages, update check, interface messages, then (while the
  // window is active, or always when run unfocused) the camera, the session, the sound, a frame,
  // and at its end at most one request. False when the loop ends: the window closed, the quit
  // request, or a run limit of the environment; also without a run (StartRun not called, or it
  // failed).
  bool RunPass();
  // The game state taken down and the session deleted; the run's save of ZUN_SAVE first. False
  // when that save failed.
  bool EndRun();
  // One game frame, when the window is active (or "RenderUnfocused") and the device usable.
  void RenderFrame();
  // The passes that updated and drew, and the frames drawn, since StartRun.
  std::uint32_t GetActivePasses() const;
  // Shutdown, in the reverse order of the start-up. Safe after a start-up that stopped early.
  void Done();

  // 0 the strategy camera, 1 the flying camera; any other type keeps the current one. The lock
  // carries over.
  void SetCameraType(int type);
  bool IsFlyCamera() const;
  bool IsCameraLocked() const;
  void LockCamera();
  void UnlockCamera();

  // Hands the current session's realm to the renderer, the terrain cursor and the cameras, once a
  // world has started.
  void AttachWorld();
  // Draws the session's realm (handed to the renderer first when it is not yet) into the back
  // buffer without showing it, and keeps that picture as the device's screen capture: for a save
  // made before any frame of its world was drawn. False when nothing could be drawn.
  bool CaptureWorld();
  // The renderer drops its terrain and the world's visuals, before a mode change.
  void DetachTerrain();

  // Reloads the configuration and applies the render configuration again.
  void ApplyConfig();

  // "MyDocuments/shotNNNN.jpg", the first free number of 0..8999; nothing when all exist.
  void TakeScreenshot();
  // Into the album of today and the realm being played, with the gallery's small copy.
  void TakeAlbumScreenshot();
  void TakeScreenshotToFile(const char* name);

  // A line typed into the console.
  void OnConsoleCommand(const char* text);
  // Runs the line, wrapped as a command, as the body of the realm's thread "prompt" (one running
  // before is killed); false, with "Could not compile '<text>'" on the console, when it does not
  // start.
  bool ExecuteConsoleCommand(const char* text);

  // A dialog has the keyboard: the cameras ignore movement keys.
  bool IsUIInputActive() const;

  const std::string& GetWorldName() const { return m_WorldName; }
  bool IsTestMode() const { return m_TestMode; }
  XJ::Engine* GetEngine() const { return m_Engine.get(); }
  GameView* GetView() const { return m_View.get(); }
  GameKeyboard* GetKeyboard() const { return m_Keyboard.get(); }
  ConstructionCursor* GetConstructionCursor() const { return m_Construction.get(); }

  // The input listeners this object put on the main window, named, in the order they were added.
  const std::vector<std::pair<std::string, KOB::Terminal::Target*>>& GetListeners() const {
    return m_Listeners;
  }

 private:
  // The renderer's BeginFrame: the window has the focus and the device is usable.
  bool WindowActive();
  // Runs a step that adds one listener to the main window and records the one it added.
  template <class Step>
  void Listen(const char* name, Step step);

  std::unique_ptr<ConstructionCursor> m_Construction;
  std::unique_ptr<XJ::VideoSettings> m_Video;
  std::unique_ptr<XJ::Camera> m_Camera;
  std::unique_ptr<XJ::Engine> m_Engine;
  // The strategy and flying cameras and the terrain cursor.
  std::unique_ptr<GameView> m_View;
  std::unique_ptr<GameKeyboard> m_Keyboard;
  std::string m_WorldName;
  bool m_TestMode = false;
  TAZ::EntityFileMap m_EntityFiles;
  std::vector<std::pair<std::string, KOB::Terminal::Target*>> m_Listeners;
  // How far start-up went, so that Done takes down only what exists.
  bool m_ScriptsStarted = false;
  bool m_RendererStarted = false;
  bool m_SoundStarted = false;
  bool m_Ran = false;
  std::uint32_t m_FramesDrawn = 0;
  double m_MeanFrameMs = 0;
  // What a run keeps between passes.
  struct RunState;
  std::unique_ptr<RunState> m_Run;
};

// prefix + "0000.jpg" ... prefix + "8999.jpg": the first that does not exist; empty when all do.
std::string FirstFreeShotName(const std::string& prefix);

// The game application object while it exists.
extern Game* TheGame;

}  // namespace ZUN
