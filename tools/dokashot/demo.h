// The demo desktop: overlapping windows on a 320 x 240 memory terminal that fill, bevel, draw
// patterned lines and circles and blit a keyed sprite; one window is moved and one hidden, and
// the dirty areas are repainted.
#pragma once
#include <cstdint>
#include <vector>

#include "DOKA/uiDesktop.h"
#include "DOKA/uiMemTerminal.h"

namespace DOKADemo {

class CDemo {
 public:
  static constexpr int kWidth = 320, kHeight = 240;

  CDemo();
  ~CDemo();
  CDemo(const CDemo&) = delete;
  CDemo& operator=(const CDemo&) = delete;

  // Builds and paints the desktop, moves one window and hides another, and repaints what they
  // uncovered. Null on success, else a result text.
  DOKA::Result Run();
  // Registers the whole desktop as dirty and repaints it.
  void RepaintAll();
  // The presented screen as blue, green, red, alpha bytes, rows top to bottom.
  std::vector<std::uint8_t> ScreenBGRA() const;

  DOKA::CDesktop* GetDesktop() const { return m_Desktop; }

 private:
  DOKA::CDesktopMsgHeap m_Queue{1024, 10};
  DOKA::CMemTerminal* m_Terminal;
  DOKA::CMemOSWindow* m_OS = nullptr;
  DOKA::CDesktop* m_Desktop = nullptr;
  DOKA::CBitmap* m_Sprite = nullptr;
};

}  // namespace DOKADemo
