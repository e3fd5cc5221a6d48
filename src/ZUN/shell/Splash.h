// The splash screen: sequences of full-screen pictures and movies described by a section of an
// INI document ("data/splash.ini"), played by a modal loop of their own in a full-screen window
// on the interface desktop. Esc or a click skips to the next item.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "DOKA/uiWindow.h"
#include "KOB/crIni.h"

namespace Platform {
class MovieDecoder;
class SoundDevice;
class SoundVoice;
}  // namespace Platform

namespace DOKA {
class CBitmap;
}

namespace ZUN {

// The splash document and its sections.
inline constexpr const char kSplashFile[] = "data/splash.ini";
inline constexpr const char kSplashStart[] = "splash";
inline constexpr const char kSplashExit[] = "onexit";
inline constexpr const char kSplashExitWhileLoading[] = "exit-while-loading";

// One value of a splash section: "image,<ms>,<file>" or "movie,<file>". The words are matched
// without regard to case and need the comma after them; the time reads as a decimal number (0
// when empty, not numeric or negative). Anything else is kNone.
struct SplashItem {
  enum Kind { kNone, kImage, kMovie };
  Kind kind = kNone;
  int timeMs = 0;
  std::string file;
};
SplashItem ParseSplashItem(const char* value);

// One movie played into a texture of the renderer, its sound through a sound output of its own;
// the picture follows the sound's clock (the system clock where there is no sound).
class MoviePlayer {
 public:
  // Opens the movie; IsOpen() is false (and the reason logged) when it cannot be read.
  explicit MoviePlayer(const char* file);
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  bool IsOpen() const { return m_Open; }
  // Stands on the last frame.
  bool AtEnd() const;
  // Decodes up to the frame the clock has reached and updates the texture.
  void Step();
  // The frame, letterboxed to the screen.
  void Draw();

 private:
  std::int64_t ClockMs();
  void Upload();

  std::unique_ptr<Platform::MovieDecoder> m_Movie;
  std::unique_ptr<Platform::SoundDevice> m_Sound;
  std::unique_ptr<Platform::SoundVoice> m_Voice;
  int m_Texture = 0;
  int m_Black = 0;
  int m_X = 0, m_Y = 0, m_Width = 0, m_Height = 0;
  bool m_Open = false;
  std::int64_t m_ClockBase = 0;
  std::chrono::steady_clock::time_point m_ClockAt;
};

// Loads the document at path (a missing or unreadable one shows nothing) and plays the section.
void ShowSplash(const char* path, const char* section);
// Plays the section; returns when it is over or the program is closed.
void RunSplash(KOB::IIni* document, const char* section);
// Plays one movie; nothing when the file does not exist.
void PlayMovie(const char* file);

}  // namespace ZUN

namespace DOKA {

// The full-screen window of a running splash.
class CSplashScreenWnd : public CWindow {
  DOKA_CLASS(CSplashScreenWnd, CWindow)
 public:
  static constexpr u32 kAdvance = 0x08040001;  // parameter 1: the item number it ends
  static constexpr u32 kTick = 0x08040002;     // every 100 ms

  CSplashScreenWnd(KOB::IIni* document, const char* section, CWindow* parent, u32 style);
  ~CSplashScreenWnd() override;

  // Goes to the next item that can be shown; false when the section has no more.
  bool NextItem();

  void OnPaint(CDC* dc, const Rect& clip) override;
  CWindow* GetCursorAt(Point p, s32& cursorId) override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnKey(u32 code, u32 virtualKey, u32 character) override;
  void OnMouse(u32 code, Point p) override;

  ZUN::MoviePlayer* GetMovie() const { return m_Movie.get(); }
  CBitmap* GetPicture() const { return m_Picture; }
  s32 GetItemNumber() const { return m_Item; }

  // The splash window that runs (null when none) and whether one runs.
  static CSplashScreenWnd* GetRunning();
  static bool IsRunning();

 private:
  void CloseItem();

  KOB::RCPtr<KOB::IIni> m_Document;
  std::string m_Section;
  s32 m_Item = 0;
  CBitmap* m_Picture = nullptr;
  std::unique_ptr<ZUN::MoviePlayer> m_Movie;
  // The desktop's focus when the splash began, given back when it ends (compared, not followed,
  // until then: the window may go meanwhile).
  CWindow* m_FocusBefore = nullptr;
};

}  // namespace DOKA
