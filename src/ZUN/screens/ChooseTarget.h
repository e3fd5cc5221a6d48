// Choose-target mode: an object waits for the player to point at a target in the world. The
// target class's statics give the information panel's icon, caption and text and three scripts:
// one tells whether the point under the mouse is a target (and describes it), one acts on it,
// one runs when the player cancels.
#pragma once
#include <string>

#include "KOB/crGeometry.h"
#include "KOB/crTypes.h"
#include "ZUN/screens/InGameInterfaceDlg.h"

namespace ZUN {

class ChooseTarget final : public ChooseTargetMode {
 public:
  static constexpr const char* kAttackCursor = "UI/attack.tga";
  static constexpr const char* kDefaultCursor = "UI/cursor.tga";
  static constexpr const char* kViewObjectScript = "Data/Scripts/Functions/ViewObject.vqs";

  // Sets the attack cursor, copies the class's statics (empty when no class has that name) and
  // verifies once. The owner is the interface that will hold the mode.
  ChooseTarget(KOB::s32 object, const char* className, DOKA::CInGameInterfaceDlg* owner = nullptr);
  // Runs no script and leaves the cursor as it is.
  ~ChooseTarget() override = default;
  ChooseTarget(const ChooseTarget&) = delete;
  ChooseTarget& operator=(const ChooseTarget&) = delete;

  // Runs the verify script at the terrain point under the mouse and shows the class's caption and
  // text with the script's description in the information panel. 2: the point is a target.
  KOB::s32 Verify();
  KOB::s32 Verify(DOKA::Point) override { return Verify(); }
  // Runs the action script at the terrain point under the mouse.
  void Execute() override;
  // With a cancel script: runs it and restores the cursor; the interface drops the mode (deleting
  // it) when it holds it. Without one nothing happens.
  void Cancel() override;
  // Escape cancels (swallowed also without a cancel script); Space on barracks views the realm's
  // barbarian town halls one after the other. 1: the key was not used.
  KOB::s32 OnKey(const KOB::Terminal::KeyEvent& event) override;

  // The scripts compiled from the statics; null without one.
  const KOB::u8* CompileVerify() const;
  const KOB::u8* CompileAction() const;
  const KOB::u8* CompileCancel() const;

  KOB::s32 GetObject() const { return m_Object; }
  const std::string& GetIcon() const { return m_Icon; }
  const std::string& GetCaption() const { return m_Caption; }
  const std::string& GetText() const { return m_Text; }

  // Where the mode sends its information text and cursor images; tests put their own in.
  using ShowInfoFn = void (*)(const char* caption, const char* text, const char* icon, bool large);
  using SetCursorFn = void (*)(const char* image);
  using PointFn = KOB::Point (*)();
  static void SetOutputs(ShowInfoFn showInfo, SetCursorFn setCursor, PointFn pointUnderMouse);
  // The shared place of the Space key in the list of barbarian town halls (-1: none viewed yet).
  static KOB::s32& TownHallCounter();

 private:
  bool CancelByScript();

  DOKA::CInGameInterfaceDlg* m_Owner;
  KOB::s32 m_Object = 0;
  std::string m_Icon;
  std::string m_Caption;
  std::string m_Text;
  std::string m_VerifyScript;
  std::string m_ActionScript;
  std::string m_CancelScript;
};

}  // namespace ZUN
