/*
 * Opens and closes the pie menu on input and reads its configuration. A right press goes from
 * OnMouse to Open, which has the executor fill itself for the target under the mouse and creates
 * the window only if that succeeds; a second right press, a left press outside the window or
 * Escape ends in CloseMenu. The menu object and its window are held in two file globals. The
 * window borrows the executor and the configuration from the menu object, so it must be deleted
 * before them.
 */
#include "ZUN/screens/PieMenu.h"

#include <cmath>
#include <cstring>

#include "KOB/blk.h"
#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/fs.h"
#include "KOB/sndSystem.h"
#include "TAZ/geMenuExec.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/screens/PieMenuWnd.h"
#include "ZUN/screens/StandInLog.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/shell/InGameUI.h"

namespace ZUN {
KOB::Debug::Category g_CatScreens("Screens", true, 0);

namespace {

std::unique_ptr<PieMenu> g_PieMenu;
// Not an owning pointer, because the window can also be deleted from its own side; its destructor
// then clears this through ForgetWindow.
DOKA::CPieMenuWnd* g_Window = nullptr;

void PlaySound(const char* name) { KOB::Sound::Play(KOB::Atom(name)); }

void Parse(CPieMenuConfig& config, KOB::RCPtr<KOB::IBlock> block, const char* file) {
  // Declared outside the try block so that the handler below can still ask the parser for the
  // error's position and text.
  KOB::RCPtr<KOB::IXmlParser> parser;
  KOB::CreateXmlParser(parser);
  try {
    parser->Parse(block, &config);
  } catch (const KOB::XML::ExXmlException&) {
    KOB::Debug::SetSourceLocation(__FILE__, __LINE__);
    KOB::Debug::ErrorEx(KOB::Debug::g_CatDebug, 1, "Error parsing xml file: %s (%d : %d) - %s", file,
                        parser->GetErrorLine(), parser->GetErrorColumn(),
                        parser->GetErrorString() ? parser->GetErrorString() : "");
  } catch (const KOB::Exception& e) {
    KOB::Debug::SetSourceLocation(__FILE__, __LINE__);
    KOB::Debug::ErrorEx(KOB::Debug::g_CatDebug, 1, "Error processing xml file - file: %s line: %d",
                        e.GetFile() ? e.GetFile() : "", int(e.GetLine()));
  }
}

}  // namespace

PieMenuTarget PieMenuTarget::UnderMouse() {
  PieMenuTarget target;
  // Without a game view the point keeps these kNone coordinates and the object stays 0.
  target.point = KOB::Point(XJ::TerrainCursor::kNone, XJ::TerrainCursor::kNone,
                            XJ::TerrainCursor::kNone);
  if (GameView* view = GetGameView()) {
    target.object = view->GetCursor().GetObject();
    target.point = view->GetCursor().GetPosition();
  }
  return target;
}

void CPieMenuConfig::Load(const char* file) {
  KOB::RCPtr<KOB::IBlock> block;
  try {
    KOB::FS::OpenFile(block, file, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    if (!block) {
      KOB::Debug::SetSourceLocation(__FILE__, __LINE__);
      KOB::Debug::ErrorEx(KOB::Debug::g_CatDebug, 1, "Error processing xml file - file: %s line: %d",
                          KOB::SourcePath(__FILE__), __LINE__);
    } else {
      // Parse handles its own exceptions, so the handler below is there for a failure to open the
      // file.
      Parse(*this, block, file);
    }
  } catch (const KOB::Exception& e) {
    KOB::Debug::SetSourceLocation(__FILE__, __LINE__);
    KOB::Debug::ErrorEx(KOB::Debug::g_CatDebug, 1, "Error processing xml file - file: %s line: %d",
                        e.GetFile() ? e.GetFile() : "", int(e.GetLine()));
  }
  // Runs after the whole file is read, since the offsets may come in any order; an offset that was
  // missing stays 0 and puts its eight slots on the centre.
  ComputeSlots();
}

// Called by the parser for each element it meets; a name not listed here is ignored, and its field
// keeps its default.
void CPieMenuConfig::OnElementStart(KOB::IXmlElement* element) {
  const char* name = element->GetNameString();
  const auto text = [&](std::string& out) { element->GetAttributeString(out, KOB::Atom("value")); };
  const auto number = [&](const char* attribute) {
    return s32(element->GetAttributeInt(KOB::Atom(attribute)));
  };
  if (!std::strcmp(name, "hintIconFgImage")) text(hintIconFgImage);
  else if (!std::strcmp(name, "smallIconFgImage")) text(smallIconFgImage);
  else if (!std::strcmp(name, "largeIconFgImage")) text(largeIconFgImage);
  else if (!std::strcmp(name, "padding")) {
    paddingX = number("valueX");
    paddingY = number("valueY");
  } else if (!std::strcmp(name, "small_icons_offset")) smallIconsOffset = number("value");
  else if (!std::strcmp(name, "hint_icons_offset")) hintIconsOffset = number("value");
  else if (!std::strcmp(name, "tooltip_center_offset")) tooltipCenterOffset = number("value");
  else if (!std::strcmp(name, "tooltip_small_offset")) tooltipSmallOffset = number("value");
}

void CPieMenuConfig::Slots(s32 d, s32 x[8], s32 y[8]) {
  // With d = 60 this is 42 (42.4 cut off), so slot 0 lies at (-42, -42), slot 1 at (0, -60) and
  // slot 4 at (60, 0): all eight stand about equally far from the centre.
  const s32 r = s32(double(d) / 1.4142135381698608);
  const s32 xs[8] = {-r, 0, r, -d, d, -r, 0, r};
  const s32 ys[8] = {-r, -d, -r, 0, 0, r, d, r};
  for (int i = 0; i < 8; ++i) x[i] = xs[i], y[i] = ys[i];
}

void CPieMenuConfig::ComputeSlots() {
  Slots(smallIconsOffset, itemX, itemY);
  Slots(hintIconsOffset, subItemX, subItemY);
}

PieMenu::PieMenu(std::unique_ptr<TAZ::IMenuExec> exec)
    : m_Exec(std::move(exec)), m_Config(std::make_unique<CPieMenuConfig>()) {
  m_Config->Load();
}

// The slots are copied as they stand, so the caller must have run Load or ComputeSlots on the
// configuration.
PieMenu::PieMenu(std::unique_ptr<TAZ::IMenuExec> exec, const CPieMenuConfig& config)
    : m_Exec(std::move(exec)), m_Config(std::make_unique<CPieMenuConfig>(config)) {}

PieMenu::~PieMenu() {
  PlaySound("UI_PieMenu_Hide");
  // The window goes while the executor and configuration it points to still exist; those members
  // are destroyed only after this body ends.
  if (g_Window) delete g_Window;  // clears g_Window
  m_Exec->Close();
  KOB::Terminal::RemoveTarget(this);
}

namespace {
constexpr s32 kPieVkReturn = 13, kPieVkEscape = 27;
// The characters a press of Return (with Ctrl: line feed) or Escape makes.
bool IsPieAnswerChar(KOB::u16 ch) { return ch == 0x0D || ch == 0x0A || ch == 0x1B; }
}  // namespace

// Returns 0 for an event the menu takes and 1 for one that passes on. Escape on an open menu, for
// example, sets m_HeldKey to 27 and closes the window; the repeats, the character 0x1B and the
// release that follow are still taken although no window is left, and the release sets m_HeldKey
// back to 0.
int PieMenu::OnKey(const KOB::Terminal::KeyEvent& event) {
  using namespace KOB::Terminal;
  // The rest of a press the open menu took goes nowhere else: its repeats, its character and its
  // release, also when the press closed the menu.
  if (m_HeldKey) {
    if (event.kind == KEY_UP && event.vk == m_HeldKey) {
      m_HeldKey = 0;
      return 0;
    }
    if (event.kind == KEY_DOWN && event.vk == m_HeldKey) return 0;
    if (event.kind == KEY_CHAR && IsPieAnswerChar(event.ch)) return 0;
  }
  if (!g_Window) return 1;
  // Open, the menu answers Escape and Return, which the windows beneath would take as an answer
  // to themselves: Escape closes the menu, Return does nothing.
  switch (event.kind) {
    case KEY_DOWN:
      if (event.vk != kPieVkEscape && event.vk != kPieVkReturn) return 1;
      m_HeldKey = event.vk;
      if (event.vk == kPieVkEscape) CloseMenu();
      return 0;
    case KEY_UP:
      // Reached when the press was not taken by the menu, for instance a Return already held down
      // when the menu opened.
      return event.vk == kPieVkEscape || event.vk == kPieVkReturn ? 0 : 1;
    case KEY_CHAR:
      return IsPieAnswerChar(event.ch) ? 0 : 1;
    default:
      return 1;
  }
}

int PieMenu::OnNotify(int code) {
  // A release that never comes (the window lost the keyboard) ends the press as well.
  if (code == KOB::Terminal::NOTIFY_INACTIVE) m_HeldKey = 0;
  return 1;
}

int PieMenu::OnMouse(const KOB::Terminal::MouseEvent& event) {
  switch (event.kind) {
    case KOB::Terminal::MOUSE_LDOWN:
      if (!g_Window) return 1;
      // A press inside the window is only kept from going further here; choosing an item is the
      // window's own work in CPieMenuWnd::OnMouse.
      if (!g_Window->HitTest(DOKA::Point{KOB::s16(event.x), KOB::s16(event.y)})) CloseMenu();
      return 0;
    case KOB::Terminal::MOUSE_RDOWN:
      // The right button toggles the menu; the press counts as taken even when Open finds nothing
      // to show.
      if (g_Window) CloseMenu();
      else Open(event.x, event.y);
      return 0;
    default:
      return g_Window ? 0 : 1;
  }
}

// Expects that no window is open, as OnMouse makes sure, because g_Window is overwritten without
// deleting an older one.
bool PieMenu::Open(s32 x, s32 y) {
  m_Exec->ClearItems();
  const PieMenuTarget target = PieMenuTarget::UnderMouse();
  if (m_Exec->Open(target.object, target.point) != 1) return false;
  PlaySound("UI_PieMenu_Show");
  g_Window = new DOKA::CPieMenuWnd(GetDesktop(), m_Exec.get(), m_Config.get());
  // In target mode the next click picks a target in the world, so the window is not laid out
  // around the mouse and the mouse is not moved.
  if (!m_Exec->IsTargetMode()) g_Window->MoveTo(x, y);
  return true;
}

void PieMenu::CloseMenu() {
  PlaySound("UI_PieMenu_Hide");
  if (DOKA::CPieMenuWnd* window = g_Window) {
    // Cleared before the delete, so that code running during the window's destruction already
    // finds no window and ForgetWindow has nothing left to do.
    g_Window = nullptr;
    delete window;
  }
  m_Exec->Close();
}

PieMenu* PieMenu::Get() { return g_PieMenu.get(); }

void PieMenu::Set(std::unique_ptr<PieMenu> menu) {
  // The old menu is torn down while the global is null, and its destructor also deletes an open
  // window, so the new menu starts without one.
  g_PieMenu.reset();
  g_PieMenu = std::move(menu);
}

void PieMenu::Create() { Set(std::make_unique<PieMenu>(std::make_unique<TAZ::CMenuExec>())); }

void PieMenu::Register() {
  if (!g_PieMenu) Create();
  // The listener list gets the bare pointer, which the destructor takes out again. Set adds
  // nothing to the list, so after a replacement Register has to be called once more.
  KOB::Terminal::AddTarget(g_PieMenu.get());
  // Mouse input reaches the menu after the other listeners; keys before them, so that the open
  // menu takes Escape and Return from whatever lies beneath it.
  KOB::Terminal::SetKeyPreview(g_PieMenu.get());
}

void PieMenu::Free() {
  PlaySound("UI_PieMenu_Hide");
  g_PieMenu.reset();
}

// Asks the executor and not g_Window, so the answer follows the executor's state.
bool PieMenu::IsOpen() { return g_PieMenu && g_PieMenu->m_Exec->IsOpen(); }

void PieMenu::Close() {
  if (g_PieMenu) g_PieMenu->CloseMenu();
}

// Deletes the calling window, so the caller must return without touching its members. With a pie
// menu it is g_Window that gets deleted, so window has to be that one.
void PieMenu::CloseFromWindow(DOKA::CPieMenuWnd* window) {
  if (g_PieMenu) g_PieMenu->CloseMenu();
  else delete window;
}

void PieMenu::Reset() {
  if (g_PieMenu) g_PieMenu->m_Exec->ClearItems();
}

DOKA::CPieMenuWnd* PieMenu::GetWindow() { return g_Window; }

void PieMenu::ForgetWindow(DOKA::CPieMenuWnd* window) {
  // The comparison keeps a window that is not the current one from clearing the pointer to another
  // that is.
  if (g_Window == window) g_Window = nullptr;
}

}  // namespace ZUN
