// The information panel beside the in-game interface: either a game object, whose class statics
// give the icon, caption, body lines and up to four action buttons as scripts that the panel runs
// again every second, or a caption, text and icon given by the caller. Body lines may carry
// <important>, <link N>, <icon NAME>, <background NAME> and <lines N> tags. A button may wait for
// a target in the world: the panel then holds the mouse capture and acts on the next left click.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiSDialog.h"
#include "KOB/crRegex.h"
#include "TAZ/geHandle.h"

namespace KOB {
struct Point;
}
namespace TAZ {
class GameObject;
class IClass;
}  // namespace TAZ

namespace DOKA {

class CBitmap;
class CUISList;
class CInGameInterfaceDlg;
struct ItemSize;

// Inline script text (first character ':'), or a name longer than 4 characters that ends in
// ".vqs" (any case) and names an existing file.
bool IsScriptText(const char* text);

class CInfoPanelDlg : public CUIKOBDialog {
  DOKA_CLASS(CInfoPanelDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/InfoPanel.ini";
  static constexpr const char* kEmptyButton = "ui/doka/InfoPanel/EmptyButton.tga";
  static constexpr u32 kMsgTick = 0x100000;
  static constexpr u32 kTickMs = 1000;
  static constexpr s32 kNoPosition = 0x7FFFFFFF;

  enum : s32 {
    kIdCaption = 0x1007F,
    kIdCaptionLong = 0x2000,
    kIdList = 0x1000,
    kIdListButtons = 0x1001,
    kIdIcon = 0x1002,
    kIdButton1 = 0x1021,
  };
  static constexpr s32 kButtonCount = 4;

  // A body line after its tags were read and removed.
  struct ParsedLine {
    std::string text;
    bool important = false;
    s32 link = 0;
    std::string icon;
    std::string background;
    s32 lines = 0;
  };

  // The game dialog from kLayout; only when it loads and shows: the first refresh, the tick,
  // the tag patterns, and the panel moved below its siblings.
  CInfoPanelDlg(CWindow* parent, bool largeLayout);
  ~CInfoPanelDlg() override;

  MessageResult HandleMessage(CMessage* message) override;
  void OnMouse(u32 code, Point p) override;
  // The layout dialog's Show; on success a refresh and the tick.
  Result Show() override;
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;

  // Shows the object (its voice or class sound plays).
  void SetObject(s32 handle);
  // Shows the caller's caption, text and icon ("UI/Icons/" + icon).
  void SetText(const char* caption, const char* text, const char* icon);
  void Refresh();

  // Pressing action button i (0..3) at a point, from a click on it or from a click in the world
  // in target mode.
  void PressButton(s32 button, const KOB::Point& point, bool fromClick);
  // The verifier of button i: 0 nothing to show, 1 disabled, 2 enabled, other enabled without
  // effect; 1 when there is none.
  s32 VerifyButton(s32 button, s32& state, std::string& description);
  // The target verifier of button i at the point under the cursor: 1 or 2 keep or enter target
  // mode, 3 act now, 4 leave it; 1 when there is none.
  s32 VerifyTargetButton(s32 button, std::string& description);

  // Reads and removes the first tag of each kind.
  ParsedLine ParseLine(const std::string& line) const;
  // The patterns compiled (they are compiled only once the layout shows).
  bool HasPatterns() const { return m_Patterns[0] != nullptr; }

  // The layout loaded and showed.
  bool IsReady() const { return m_Ready; }
  bool IsLargeLayout() const { return m_LargeLayout; }
  bool ShowsObject() const { return m_ShowsObject; }
  s32 GetObject() const { return m_Object.value; }
  s32 GetTargetButton() const { return m_TargetButton; }
  bool HasButtons() const { return m_HasButtons; }
  const std::string& GetCaption() const { return m_Caption; }
  const std::string& GetBodyText() const { return m_Text; }
  const std::string& GetIconName() const { return m_IconName; }
  // The image name last put on a button ("" when none loaded).
  const std::string& GetButtonImageName(s32 id) const;
  // The parsed line of a list item; null outside the list.
  const ParsedLine* GetLine(s32 listId, s32 index) const;

  // The class static of the object's class; "" when missing.
  static std::string ClassStatic(TAZ::IClass* cls, const char* name);
  // The unit phrase file of a unit; "" when there is none.
  static std::string GetUnitVoice(TAZ::GameObject* object);
  // The first "<class>_CN" sound breadth-first up the class tree; "silence" without one.
  static std::string GetClassSound(TAZ::IClass* cls);
  // The phrase file name of an activity, gender and handle slot.
  static std::string UnitPhraseName(s32 activity, bool male, s32 slot);

  // Script stubs of the panel's statics: compiled code or null.
  static const u8* CompileInfoPanelFunc(const char* text);
  static const u8* CompileInfoPanelButtonFunc(const char* text);
  static const u8* CompileInfoPanelButtonAction(const char* text);
  static const u8* CompileInfoPanelButtonVeryfyFunc(const char* text);
  static const u8* CompileInfoPanelButtonVeryfyTargetFunc(const char* text);
  static const u8* CompileInfoPanelIconFilename(const char* text);

 private:
  void UpdateButtons();
  void SetListsText();
  void SetListText(CUISList* list, const std::string& text);
  void FitListHeight();
  // Loads name (else fallback) as an image and puts it on the button.
  void SetButtonImage(s32 id, const std::string& name, const char* fallback);
  // The line image of a name, read once; null for "" or a name that does not load.
  CBitmap* GetLineImage(const std::string& name);
  // The live object shown, null when none (a stale handle clears the object).
  TAZ::GameObject* LiveObject();
  void LeaveTargetMode();
  KOB::Point TerrainPoint() const;

  static void DrawLine(CUISList* list, s32 index, CDC* dc, const Rect& rect);
  static void MeasureLine(CUISList* list, s32 index, ItemSize& out);
  static CInfoPanelDlg* PanelOf(CUISList* list);

  bool m_LargeLayout;
  // Cleared when the panel goes: a script run may close it.
  std::shared_ptr<bool> m_Alive;
  std::string m_Caption, m_Text, m_IconName;
  std::map<std::string, CBitmap*> m_LineImages;
  TAZ::Handle m_Object;
  bool m_ShowsObject = false;
  KOB::RCPtr<KOB::Regex> m_Patterns[6];
  bool m_HasButtons = false;
  s32 m_TargetButton = -1;
  bool m_Ready = false;
  // Images this panel put on its buttons, by control id, with their names.
  std::map<s32, std::pair<std::string, CBitmap*>> m_ButtonImages;
  // The parsed lines of both lists (index 0: 0x1000, 1: 0x1001).
  std::vector<ParsedLine> m_Lines[2];
};

// The panel of the interface: null when its layout does not load or show.
CWindow* CreateInfoPanel(CInGameInterfaceDlg* owner);

}  // namespace DOKA
