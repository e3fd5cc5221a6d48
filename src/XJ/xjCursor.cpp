/*
 * Provides the mouse cursor in two forms behind one interface. SelectCursor tries the system
 * cursor unless the setting asks for the device one, and falls back to the device cursor when no
 * system cursor can be made. The system form hands a cached handle to the platform, while the
 * device form adds its texture to the sprite batch at the mouse position on each Show. Both are
 * process-wide singletons.
 */
#include "XJ/xjCursor.h"

#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "XJ/xjImage.h"
#include "XJ/xjSpriteBatch.h"
#include "XJ/xjTexture.h"
#include "platform/plWindow.h"

namespace XJ {

const char* const kDefaultCursor = "ui/cursor.tga";

void* CreateCursorFromFile(const char* name) {
  std::vector<std::uint8_t> bytes;
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, name, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    bytes.resize(block->GetSize());
    // An empty file skips the read and is then rejected by the header size test.
    if (!bytes.empty()) block->Read(0, bytes.data(), KOB::u32(bytes.size()));
  } catch (const KOB::Exception&) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Can't load cursor image: %s", name);
    return nullptr;
  }
  // A TGA of 32 bits per pixel (true colour, plain or run-length).
  if (bytes.size() < 18 || bytes[16] != 32 || (bytes[2] != 2 && bytes[2] != 10)) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "CreateCursorFromFileXP: only 32bit bitmaps supported: %s", name);
    return nullptr;
  }
  // A header that passes the test can still precede bad image data; the decoder reports that by
  // throwing, and it becomes null here.
  try {
    const TexData image = DecodeTGA(bytes.data(), bytes.size());
    return Platform::CreateColorCursor(image.width, image.height, image.Level(0, 0).data.data());
  } catch (const ExBadImage&) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Can't load cursor image: %s", name);
    return nullptr;
  }
}

WINCursor& WINCursor::Instance() {
  static WINCursor cursor;
  return cursor;
}

void WINCursor::Show() { Platform::SetCursorImage(m_Current); }

void WINCursor::SetImage(const char* name) {
  auto it = m_Cache.find(name);
  if (it != m_Cache.end()) {
    m_Current = it->second;
  } else {
    // Only successes are cached, so a name that failed is loaded afresh on the next call. Until
    // then the current handle is null, which SelectCursor takes as failure.
    m_Current = CreateCursorFromFile(name);
    if (m_Current) m_Cache[name] = m_Current;
  }
  Platform::SetCursorImage(m_Current);
}

DXCursor& DXCursor::Instance() {
  static DXCursor cursor;
  return cursor;
}

void DXCursor::Show() {
  if (KOB::Terminal::IsCursorHidden() || !m_Image) return;
  int x = 0, y = 0;
  KOB::Terminal::GetCursorPos(x, y);
  SpriteBatch::AddTexture(float(x), float(y), m_Image.Get(), 0);
}

void DXCursor::SetImage(const char* name) { m_Image = SpriteBatch::GetTexture(name); }

// The singleton lives until the program exits, so this drops its texture reference earlier; Show
// then draws nothing until an image is set again.
void DXCursor::Release() { m_Image = nullptr; }

Cursor& SelectCursor(int useDXCursor) {
  if (useDXCursor == 0) {
    WINCursor& w = WINCursor::Instance();
    w.SetImage(kDefaultCursor);
    if (w.GetCurrent()) return w;
  }
  // The drawn quad takes the system pointer's place, and without this both could be seen.
  Platform::ShowSystemCursor(false);
  DXCursor& d = DXCursor::Instance();
  d.SetImage(kDefaultCursor);
  return d;
}

}  // namespace XJ
