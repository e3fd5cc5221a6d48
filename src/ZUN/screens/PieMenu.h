// The context menu of the game world: a right press on the game view opens a round window
// centred on the mouse with the current level's icon, up to eight items around it and the
// sub-items of the item under the mouse around that. The menu executor decides what the items
// are and what selecting them does; the menu knows only the eight positions 0 to 7.
#pragma once
#include <memory>
#include <string>

#include "KOB/crGeometry.h"
#include "KOB/crTerminal.h"
#include "KOB/dtXMLParser.h"

namespace TAZ {
class IMenuExec;
}
namespace DOKA {
class CPieMenuWnd;
}

namespace ZUN {

using KOB::s32;

// The object under the mouse (a handle, 0 for none) and the terrain point there, from the game
// view's terrain cursor.
struct PieMenuTarget {
  s32 object = 0;
  KOB::Point point;
  static PieMenuTarget UnderMouse();
};

// "data/doka/menuConfig.xml": the frame images, spacings and the slot geometry derived from them.
class CPieMenuConfig final : public KOB::IXmlReader {
 public:
  static constexpr const char* kFile = "data/doka/menuConfig.xml";

  // Reads the file; an unreadable file or a syntax error is logged, the values read so far stand
  // and the slots are computed from whatever was read.
  void Load(const char* file = kFile);

  void OnElementStart(KOB::IXmlElement* element) override;
  void OnElementEnd(KOB::IXmlElement*) override {}

  // The eight neighbours of the centre at distance d, row by row from the top left (y downwards);
  // the diagonals at d / sqrt(2) truncated toward zero.
  static void Slots(s32 d, s32 x[8], s32 y[8]);
  void ComputeSlots();

  std::string hintIconFgImage;
  std::string smallIconFgImage;
  std::string largeIconFgImage;
  s32 paddingX = 0, paddingY = 0;
  s32 smallIconsOffset = 0;
  s32 hintIconsOffset = 0;
  s32 tooltipCenterOffset = 0;
  s32 tooltipSmallOffset = 0;
  s32 itemX[8] = {}, itemY[8] = {};
  s32 subItemX[8] = {}, subItemY[8] = {};
};

// The input listener that opens and closes the menu; one, held in a global.
class PieMenu : public KOB::Terminal::Target {
 public:
  // Takes the executor; loads the configuration from its file.
  explicit PieMenu(std::unique_ptr<TAZ::IMenuExec> exec);
  // With a configuration already read (tests).
  PieMenu(std::unique_ptr<TAZ::IMenuExec> exec, const CPieMenuConfig& config);
  ~PieMenu() override;

  int OnKey(const KOB::Terminal::KeyEvent& event) override;
  int OnMouse(const KOB::Terminal::MouseEvent& event) override;
  int OnNotify(int code) override;

  TAZ::IMenuExec& GetExec() { return *m_Exec; }
  const CPieMenuConfig& GetConfig() const { return *m_Config; }

  // Opens the menu for a right press at (x, y); false when the executor has nothing to open.
  bool Open(s32 x, s32 y);
  void CloseMenu();

  // The global pie menu.
  static PieMenu* Get();
  // Replaces the global pie menu (tests give their own executor); null deletes it.
  static void Set(std::unique_ptr<PieMenu> menu);
  // A new pie menu with the game's executor and configuration, replacing any other.
  static void Create();
  // Creates one when there is none and appends it to the main window's listeners; it also sees
  // every key before them (the terminal's key preview).
  static void Register();
  static void Free();
  static bool IsOpen();
  // Closes the window and every level of the executor; plays the hide sound even with no window.
  static void Close();
  // The close a window does on itself; without a pie menu it only deletes the window.
  static void CloseFromWindow(DOKA::CPieMenuWnd* window);
  static void Reset();
  // The open window, or null.
  static DOKA::CPieMenuWnd* GetWindow();
  // The window forgets itself when it goes.
  static void ForgetWindow(DOKA::CPieMenuWnd* window);

 private:
  std::unique_ptr<TAZ::IMenuExec> m_Exec;
  std::unique_ptr<CPieMenuConfig> m_Config;
  // The virtual key of the press the open menu took, until its release; 0 for none.
  s32 m_HeldKey = 0;
};

}  // namespace ZUN
