// A desktop on the memory terminal, and a window that paints a solid pixel value and records
// what reaches it.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiMemTerminal.h"
#include "DOKA/uiWindow.h"

namespace DokaTest {

using namespace DOKA;

// Queue, terminal, OS window and desktop; deleting the terminal takes the rest down.
struct MemDesktop {
  CDesktopMsgHeap queue{1024, 10};
  CMemTerminal* terminal;
  CMemOSWindow* os;
  CDesktop* desktop;

  explicit MemDesktop(s32 width = 64, s32 height = 48, s16 format = X8R8G8B8)
      : terminal(new CMemTerminal(&queue, width, height, format)),
        os(static_cast<CMemOSWindow*>(terminal->CreateOSWindow())),
        desktop(new CDesktop(os)) {}
  ~MemDesktop() { delete terminal; }
  MemDesktop(const MemDesktop&) = delete;
  MemDesktop& operator=(const MemDesktop&) = delete;

  // One main-loop pass.
  void Pass() { terminal->ProcessMessages(); }
};

struct Event {
  std::string who;
  u32 code;
  s32 a, b;  // point x, y or virtual key, character
  bool operator==(const Event&) const = default;
};

class Probe : public CWindow {
 public:
  Probe(CWindow* parent, Rect r, u32 pixel, std::vector<Event>* log = nullptr,
        std::string name = "", u32 style = kStyleVisible)
      : CWindow(parent, &r, style), m_Pixel(pixel), m_Log(log), m_Name(std::move(name)) {}
  ~Probe() override {
    if (m_Log) m_Log->push_back({m_Name, 0xDEAD, 0, 0});
  }

  void OnPaint(CDC* dc, const Rect& clip) override {
    dc->FillRect(Rect32{clip.left, clip.top, clip.right, clip.bottom}, m_Pixel);
    if (m_Log && m_LogPaint) m_Log->push_back({m_Name, 0xFA1, clip.left, clip.top});
  }
  void OnMouse(u32 code, Point p) override {
    if (m_Log) m_Log->push_back({m_Name, code, p.x, p.y});
  }
  void OnKey(u32 code, u32 key, u32 character) override {
    if (m_Log) m_Log->push_back({m_Name, code, s32(key), s32(character)});
  }
  MessageResult HandleMessage(CMessage* m) override {
    messages.push_back(*m);
    return m_Answer;
  }

  std::vector<CMessage> messages;
  MessageResult m_Answer = 0;
  bool m_LogPaint = false;
  u32 m_Pixel;

 private:
  std::vector<Event>* m_Log;
  std::string m_Name;
};

inline Rect R(int l, int t, int r, int b) { return Rect{s16(l), s16(t), s16(r), s16(b)}; }

}  // namespace DokaTest

#include <random>

namespace DokaTest {

inline Rect Meet(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? Rect{} : r;
}

// The windows in the order they are painted (each before its children, children from the
// bottom-most), each with its rectangle cut to its ancestors; hidden subtrees left out.
struct Painted {
  CWindow* window;
  Rect area;
};
inline void PaintOrder(CWindow* w, const Rect& clip, std::vector<Painted>& out) {
  if (!w->HasStyle(kStyleVisible)) return;
  const Rect area = Meet(clip, w->Bounds());
  if (area.IsEmpty()) return;
  out.push_back({w, area});
  for (CWindow* c = w->GetLastChild(); c; c = c->GetPrevSibling()) PaintOrder(c, area, out);
}

inline bool IsDescendant(const CWindow* w, const CWindow* of) {
  for (w = w->GetParent(); w; w = w->GetParent())
    if (w == of) return true;
  return false;
}

// A random tree of count windows on the desktop: rectangles partly outside their parents and the
// desktop, some hidden, some transparent, each painting its own pixel value.
inline std::vector<Probe*> RandomTree(CDesktop* desktop, std::mt19937& rng, int count) {
  std::vector<CWindow*> all{desktop};
  std::vector<Probe*> made;
  auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
  for (int i = 0; i < count; ++i) {
    CWindow* parent = all[rng() % all.size()];
    // One pick per statement, so that every compiler draws the same tree.
    const int l = pick(-8, 56);
    const int t = pick(-8, 40);
    const int w = pick(0, 36);
    const int h = pick(0, 26);
    const Rect r = R(l, t, l + w, t + h);
    u32 style = pick(0, 99) < 85 ? kStyleVisible : 0;
    if (pick(0, 99) < 15) style |= kStyleTransparent;
    Probe* p = new Probe(parent, r, 0x100000u + u32(i) * 0x1013u, nullptr, "", style);
    all.push_back(p);
    made.push_back(p);
  }
  return made;
}

}  // namespace DokaTest
