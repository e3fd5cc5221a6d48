#include "ZUN/shell/Splash.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiResample.h"
#include "KOB/blk.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "TAZ/geGameSession.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "XJ/xjRenderConfig.h"
#include "ZUN/shell/InGameUI.h"
#include "platform/plGfx.h"
#include "platform/plMovie.h"
#include "platform/plSound.h"
#include "platform/plTime.h"
#include "platform/plWindow.h"

namespace ZUN {

namespace Gfx = Platform::Gfx;

namespace {

KOB::Debug::Category g_CatSplash("Splash", true, 0);

bool WordIs(const char* value, const char* word) {
  for (std::size_t i = 0; word[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(value[i])) != word[i]) return false;
  return value[std::strlen(word)] == ',';
}

Gfx::IDevice* Device() {
  XJ::Engine* engine = XJ::GetEngine();
  return engine && engine->GetDevice() ? engine->GetDevice()->GetGfx() : nullptr;
}

std::vector<std::uint8_t> ReadWholeFile(const char* path) {
  KOB::RCPtr<KOB::IBlock> block;
  KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
  std::vector<std::uint8_t> bytes(block->GetSize());
  if (!bytes.empty()) block->Read(0, bytes.data(), KOB::u32(bytes.size()));
  return bytes;
}

// A 24-bit picture as a new 32-bit one (opaque).
DOKA::CBitmap* Blit24To32(DOKA::CBitmap* source) {
  auto* out = new DOKA::CBitmap;
  if (out->Create(source->GetWidth(), source->GetHeight(), DOKA::X8R8G8B8, nullptr, 1, 0)) {
    delete out;
    return nullptr;
  }
  for (KOB::s32 y = 0; y < source->GetHeight(); ++y) {
    const KOB::u8* s = source->GetPixelAddress(0, y);
    KOB::u8* d = out->GetPixelAddress(0, y);
    for (KOB::s32 x = 0; x < source->GetWidth(); ++x, s += 3, d += 4) {
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
    }
  }
  return out;
}

// Whether the loop may draw now: on screen only while the window is active, unless told to draw
// unfocused.
bool SplashMayDraw(XJ::Engine& engine) {
  return (XJ::RenderConfig::Get().RenderUnfocused || !Platform::IsOnScreen()) ? engine.TestDevice()
                                                                              : engine.BeginFrame();
}

// What the window showed when a movie began, shown again the moment it ends. The caller may go on
// working a long time before it draws again (the rest of a world's load under the loading screen),
// and until then the window would keep the movie's last frame.
class ShownBeneathMovie {
 public:
  explicit ShownBeneathMovie(XJ::Engine* engine)
      : m_Engine(engine), m_Frames(engine ? engine->GetFrameCount() : 0) {
    Gfx::IDevice* gfx = Device();
    // Nothing has been shown yet: there is nothing to give back.
    if (!gfx || m_Frames == 0) return;
    std::vector<std::uint8_t> bgra;
    int w = 0, h = 0;
    if (gfx->ReadPixels(0, bgra, w, h) && w > 0 && h > 0)
      m_Texture = gfx->CreateTexture(w, h, bgra.data(), false);
  }
  ~ShownBeneathMovie() {
    if (Gfx::IDevice* gfx = Device(); gfx && m_Texture) gfx->DestroyTexture(m_Texture);
  }
  ShownBeneathMovie(const ShownBeneathMovie&) = delete;
  ShownBeneathMovie& operator=(const ShownBeneathMovie&) = delete;

  // Presents it again over the whole window, when the movie has drawn over it.
  void Present() {
    Gfx::IDevice* gfx = Device();
    if (!gfx || !m_Texture || m_Engine != XJ::GetEngine() ||
        m_Engine->GetFrameCount() == m_Frames || !SplashMayDraw(*m_Engine))
      return;
    int sw = 0, sh = 0;
    gfx->GetBackBufferSize(sw, sh);
    m_Engine->BeginMenuFrame();
    Gfx::DrawScreenQuad(*gfx, m_Texture, 0, 0, float(sw), float(sh), false);
    m_Engine->EndFrame();
  }

 private:
  XJ::Engine* m_Engine;
  std::uint32_t m_Frames;
  int m_Texture = 0;
};

}  // namespace

SplashItem ParseSplashItem(const char* value) {
  SplashItem item;
  if (!value) return item;
  if (WordIs(value, "image")) {
    const char* time = value + 6;
    const char* comma = std::strchr(time, ',');
    if (!comma) return item;
    item.kind = SplashItem::kImage;
    // A negative time would be a delay beyond any run: it counts as 0 (until skipped).
    item.timeMs = std::max(0, std::atoi(std::string(time, comma).c_str()));
    item.file = comma + 1;
  } else if (WordIs(value, "movie")) {
    item.kind = SplashItem::kMovie;
    item.file = value + 6;
  }
  return item;
}

// ---- MoviePlayer

MoviePlayer::MoviePlayer(const char* file) {
  try {
    m_Movie = std::make_unique<Platform::MovieDecoder>(ReadWholeFile(file));
  } catch (const Platform::MovieError& e) {
    KOB_ERROR(g_CatSplash, "Movie %s cannot be played: %s", file, e.what());
    return;
  } catch (const KOB::Exception&) {
    KOB_ERROR(g_CatSplash, "Movie %s cannot be read", file);
    return;
  }
  Gfx::IDevice* gfx = Device();
  if (!gfx) return;
  const int w = m_Movie->GetWidth(), h = m_Movie->GetHeight();
  m_Texture = gfx->CreateTexture(w, h, m_Movie->GetPicture(), true);
  const std::vector<std::uint8_t> black(16 * 16 * 4, 0);
  m_Black = gfx->CreateTexture(16, 16, black.data(), false);
  if (!m_Texture) return;
  int sw = 0, sh = 0;
  gfx->GetBackBufferSize(sw, sh);
  // Letterboxed: the whole picture on the screen, centred, its proportions kept.
  if (std::int64_t(sh) * w < std::int64_t(sw) * h) {
    m_Width = int(std::int64_t(sh) * w / h);
    m_Height = sh;
    m_X = (sw - m_Width) / 2;
  } else {
    m_Width = sw;
    m_Height = int(std::int64_t(sw) * h / w);
    m_Y = (sh - m_Height) / 2;
  }
  // Its own sound output; without one the picture keeps to the system clock.
  std::string error;
  if (m_Movie->HasAudio()) m_Sound = Platform::OpenSoundDevice(1, error);
  if (m_Movie->HasAudio() && !m_Sound)
    KOB_LOG(g_CatSplash, "Movie %s plays without sound: %s", file, error.c_str());
  if (m_Sound) {
    m_Voice = m_Sound->OpenVoice(Platform::MakeMemorySoundSource(m_Movie->MakeWave()),
                                 Platform::VoiceMode{false, true, false});
    if (m_Voice && m_Voice->Prepare())
      m_Voice->SetPaused(false);
    else
      m_Voice.reset();
  }
  m_ClockAt = std::chrono::steady_clock::now();
  m_Open = true;
  Step();
}

MoviePlayer::~MoviePlayer() {
  m_Voice.reset();
  m_Sound.reset();
  if (Gfx::IDevice* gfx = Device()) {
    if (m_Texture) gfx->DestroyTexture(m_Texture);
    if (m_Black) gfx->DestroyTexture(m_Black);
  }
}

bool MoviePlayer::AtEnd() const {
  return m_Movie && m_Movie->GetFrameNumber() == m_Movie->GetFrameCount();
}

std::int64_t MoviePlayer::ClockMs() {
  const auto now = std::chrono::steady_clock::now();
  if (m_Voice && !m_Voice->IsFinished()) {
    const std::int64_t played = m_Voice->GetPlayedMs();
    if (played >= 0) {
      m_ClockBase = played;
      m_ClockAt = now;
      return played;
    }
  }
  return m_ClockBase +
         std::chrono::duration_cast<std::chrono::milliseconds>(now - m_ClockAt).count();
}

void MoviePlayer::Step() {
  if (!m_Open || AtEnd()) return;
  if (m_Sound) m_Sound->Update();
  const std::int64_t due = std::min<std::int64_t>(m_Movie->GetFrameAt(ClockMs()) + 1, m_Movie->GetFrameCount());
  bool changed = false;
  try {
    while (m_Movie->GetFrameNumber() < due && m_Movie->NextFrame()) changed = true;
  } catch (const Platform::MovieError& e) {
    KOB_ERROR(g_CatSplash, "Movie stopped: %s", e.what());
    m_Open = false;
    return;
  }
  if (changed) Upload();
}

void MoviePlayer::Upload() {
  if (Gfx::IDevice* gfx = Device())
    gfx->UpdateTexture(m_Texture, 0, 0, m_Movie->GetWidth(), m_Movie->GetHeight(), m_Movie->GetPicture(),
                       m_Movie->GetWidth() * 4);
}

void MoviePlayer::Draw() {
  Gfx::IDevice* gfx = Device();
  if (!gfx || !m_Open) return;
  int sw = 0, sh = 0;
  gfx->GetBackBufferSize(sw, sh);
  if (m_Black) Gfx::DrawScreenQuad(*gfx, m_Black, 0, 0, float(sw), float(sh), false);
  Gfx::DrawScreenQuad(*gfx, m_Texture, float(m_X), float(m_Y), float(m_Width), float(m_Height), false);
}

// ---- the loop

void ShowSplash(const char* path, const char* section) {
  KOB::RCPtr<KOB::IIni> document;
  try {
    KOB::LoadIni(document, path);
  } catch (const KOB::Exception&) {
    document.Reset();
  }
  if (!document) {
    KOB_LOG(g_CatSplash, "No splash: %s cannot be read", path);
    return;
  }
  RunSplash(document.Get(), section);
}

void RunSplash(KOB::IIni* document, const char* section) {
  DOKA::CWindow* desktop = GetDesktop();
  XJ::Engine* engine = XJ::GetEngine();
  if (!desktop || !engine || !document) return;
  const bool cursorWasHidden = KOB::Terminal::IsCursorHeldHidden();
  KOB::Terminal::HideCursor();
  new DOKA::CSplashScreenWnd(document, section, desktop, DOKA::kStyleVisible);
  while (DOKA::CSplashScreenWnd::IsRunning()) {
    InGameUI::ProcessMessages();
    DOKA::CSplashScreenWnd* splash = DOKA::CSplashScreenWnd::GetRunning();
    if (splash) {
      MoviePlayer* movie = splash->GetMovie();
      if (movie) movie->Step();
      const bool draw = SplashMayDraw(*engine);
      if (draw) {
        engine->BeginMenuFrame();
        if (movie && movie->IsOpen())
          movie->Draw();
        else
          InGameUI::Draw();
        engine->RenderOverlay();
        engine->EndFrame();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(draw ? 1 : 10));
    }
    if (!KOB::Terminal::PumpMessages()) {
      // Closing the program ends the splash, its window with it, and then the program: the
      // request is posted again for the loading and main loops that follow.
      delete DOKA::CSplashScreenWnd::GetRunning();
      KOB::Terminal::Quit();
      break;
    }
  }
  // The windows beneath are painted again before the caller draws its next frame.
  InGameUI::ProcessMessages();
  if (!cursorWasHidden) KOB::Terminal::ShowCursor();
  // The time the splash took passes outside a running game: its clocks go on from where they stood.
  if (TAZ::GameSession* session = TAZ::GetCurrentSession())
    session->SetRealTime(KOB::s32(platform::TickMs()));
}

void PlayMovie(const char* file) {
  // A name the file system refuses names no movie: nothing plays, as for a missing file.
  if (!file || !KOB::FS::ExistsQuietly(file)) return;
  KOB::RCPtr<KOB::IIni> document;
  KOB::CreateIni(document);
  document->SetString("movie", "1", ("movie," + std::string(file)).c_str());
  // A movie plays over a running game, a screen or the loading screen: the window shows that again
  // at once. (The start-up and exit splashes have nothing beneath them to give back.)
  ShownBeneathMovie beneath(XJ::GetEngine());
  RunSplash(document.Get(), "movie");
  beneath.Present();
}

}  // namespace ZUN

namespace DOKA {

namespace {
CSplashScreenWnd* g_Running = nullptr;
bool g_RunningFlag = false;

// Whether w is one of the windows under root and shown with all of them; w is only compared.
bool IsShownUnder(const CWindow* root, const CWindow* w) {
  for (const CWindow* c = root->GetFirstChild(); c; c = c->GetNextSibling())
    if (c->HasStyle(kStyleVisible) && (c == w || IsShownUnder(c, w))) return true;
  return false;
}
}  // namespace

CSplashScreenWnd* CSplashScreenWnd::GetRunning() { return g_Running; }
bool CSplashScreenWnd::IsRunning() { return g_RunningFlag; }

CSplashScreenWnd::CSplashScreenWnd(KOB::IIni* document, const char* section, CWindow* parent, u32 style)
    : CWindow(parent, nullptr, style), m_Document(document), m_Section(section ? section : "") {
  if (parent) {
    Rect r;
    parent->GetRect(r);
    SetRect(r, false, false);
  }
  if (m_Section.size() > 1023) m_Section.resize(1023);
  if (m_Desktop) m_FocusBefore = m_Desktop->GetFocus();
  g_Running = this;
  if (NextItem())
    PostMessage(this, kTick, 0, 0, 100);
  else
    PostMessage(this, kAdvance, MessageParam(m_Item), 0, 0);
  g_RunningFlag = true;
}

CSplashScreenWnd::~CSplashScreenWnd() {
  CloseItem();
  if (CDesktop* desktop = m_Desktop) {
    // The focus goes back to the window that had it, where that is still shown.
    if (desktop->GetFocus() == this && m_FocusBefore && m_FocusBefore != this &&
        (m_FocusBefore == desktop || IsShownUnder(desktop, m_FocusBefore)))
      desktop->SetFocus(m_FocusBefore);
    // Leaving while still shown, the windows beneath are repainted over the whole area: an
    // invalidation while the splash still covers it would be trimmed away by the splash itself,
    // and its black would stay in the interface where the world shows through.
    if (m_Parent) m_Parent->RemoveChild(this, true);
  }
  if (g_Running == this) {
    g_Running = nullptr;
    g_RunningFlag = false;
  }
}

void CSplashScreenWnd::CloseItem() {
  m_Movie.reset();
  delete m_Picture;
  m_Picture = nullptr;
}

bool CSplashScreenWnd::NextItem() {
  for (;;) {
    CloseItem();
    ++m_Item;
    char key[24];
    std::snprintf(key, sizeof key, "%ld", long(m_Item));
    const char* value = m_Document ? m_Document->GetString(m_Section.c_str(), key) : nullptr;
    if (!value) return false;
    const ZUN::SplashItem item = ZUN::ParseSplashItem(value);
    if (item.kind == ZUN::SplashItem::kImage) {
      Result result = nullptr;
      CBitmap* picture = nullptr;
      try {
        picture = LoadBMP(item.file.c_str(), &result, false);
      } catch (const KOB::Exception&) {
        picture = nullptr;
      }
      if (picture && picture->GetFormat() == R8G8B8) {
        CBitmap* wide = ZUN::Blit24To32(picture);
        delete picture;
        picture = wide;
      }
      if (picture && (picture->GetFormat() == X8R8G8B8 || picture->GetFormat() == X1R5G5B5)) {
        const s32 W = m_Rect.right - m_Rect.left + 1, H = m_Rect.bottom - m_Rect.top + 1;
        const s32 w = picture->GetWidth(), h = picture->GetHeight();
        s32 fw, fh;
        if (s64(H) * w > s64(W) * h) {
          fw = W;
          fh = s32(s64(W) * h / w);
        } else {
          fw = s32(s64(H) * w / h);
          fh = H;
        }
        if ((fw != w || fh != h) && fw > 0 && fh > 0) {
          auto* fitted = new CBitmap;
          if (!fitted->Create(fw, fh, picture->GetFormat(), nullptr, 1, 0)) {
            const Rect dest{0, 0, s16(fw - 1), s16(fh - 1)};
            const Rect whole{0, 0, s16(w - 1), s16(h - 1)};
            if (picture->GetFormat() == X8R8G8B8)
              StretchAreaAverageRGB(fitted, dest, picture, &whole, nullptr);
            else
              StretchAreaAverage555(fitted, dest, picture, &whole, nullptr);
            delete picture;
            picture = fitted;
          } else {
            delete fitted;
          }
        }
      }
      if (!picture) KOB_LOG(ZUN::g_CatSplash, "Splash picture %s cannot be read", item.file.c_str());
      m_Picture = picture;
    } else if (item.kind == ZUN::SplashItem::kMovie) {
      m_Movie = std::make_unique<ZUN::MoviePlayer>(item.file.c_str());
    }
    if (m_Picture || m_Movie) {
      Invalidate(nullptr, true);
      if (m_Picture && item.timeMs != 0) PostMessage(this, kAdvance, MessageParam(m_Item), 0, u32(item.timeMs));
      return true;
    }
  }
}

void CSplashScreenWnd::OnPaint(CDC* dc, const Rect& clip) {
  const Rect32 c{clip.left, clip.top, clip.right, clip.bottom};
  const auto fill = [&](s32 l, s32 t, s32 r, s32 b) {
    const Rect32 cut{std::max(l, c.left), std::max(t, c.top), std::min(r, c.right), std::min(b, c.bottom)};
    if (cut.left <= cut.right && cut.top <= cut.bottom) dc->FillRect(cut, 0);
  };
  if (!m_Picture) {
    fill(c.left, c.top, c.right, c.bottom);
    return;
  }
  const s32 W = m_Rect.right - m_Rect.left + 1, H = m_Rect.bottom - m_Rect.top + 1;
  const s32 w = m_Picture->GetWidth(), h = m_Picture->GetHeight();
  const s32 x = m_Rect.left + (W - w) / 2, y = m_Rect.top + (H - h) / 2;
  dc->Blit(m_Picture, x, y, w, h, 0, 0, kNoKey, nullptr);
  fill(m_Rect.left, m_Rect.top, x - 1, m_Rect.bottom);
  fill(x + w, m_Rect.top, m_Rect.right, m_Rect.bottom);
  fill(x, m_Rect.top, x + w - 1, y - 1);
  fill(x, y + h, x + w - 1, m_Rect.bottom);
}

CWindow* CSplashScreenWnd::GetCursorAt(Point, s32&) { return this; }

MessageResult CSplashScreenWnd::HandleMessage(CMessage* message) {
  if (message->code == kTick) {
    PostMessage(this, kTick, 0, 0, 100);
    // Off screen nobody can give the window the focus: it counts as active there.
    if (KOB::Terminal::IsActive() || !Platform::IsOnScreen()) {
      if (CDesktop* desktop = GetDesktop()) {
        if (desktop->GetCapture() != this) desktop->SetCapture(this);
        if (desktop->GetFocus() != this) desktop->SetFocus(this);
      }
      if (!m_Picture && (!m_Movie || !m_Movie->IsOpen() || m_Movie->AtEnd())) {
        m_Movie.reset();
        PostMessage(this, kAdvance, MessageParam(m_Item), 0, 0);
      }
    }
    return 1;
  }
  if (message->code == kAdvance) {
    if (message->param1 == MessageParam(m_Item) && !NextItem()) delete this;
    return 1;
  }
  return CWindow::HandleMessage(message);
}

void CSplashScreenWnd::OnKey(u32 code, u32 virtualKey, u32 character) {
  if (code == 0x202 && character == 27) PostMessage(this, kAdvance, MessageParam(m_Item), 0, 0);
  CWindow::OnKey(code, virtualKey, character);
}

void CSplashScreenWnd::OnMouse(u32 code, Point p) {
  if (code == 0x112) PostMessage(this, kAdvance, MessageParam(m_Item), 0, 0);
  CWindow::OnMouse(code, p);
}

}  // namespace DOKA
