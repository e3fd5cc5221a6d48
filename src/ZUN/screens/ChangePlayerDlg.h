// The player choice: the players' profiles by name, the selected one's name and country (with the
// country's flag), and buttons to make the selected profile current, create a profile and delete
// one. Opened by the main menu over itself; it deletes itself when it closes.
#pragma once
#include "DOKA/uiSDialog.h"

namespace DOKA {

class CBitmap;

class CChangePlayerDlg : public CUIKOBDialog {
  DOKA_CLASS(CChangePlayerDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/ChangePlayer.ini";
  static constexpr const char* kNoName = "[[43][No name][]]";
  enum : s32 {
    kIdOk = 4097,
    kIdDelete = 4098,
    kIdClose = 4099,
    kIdNew = 4100,
    kIdProfiles = 4113,
    kIdName = 4128,
    kIdCountry = 4130,
    kIdFlag = 4131,
  };
  // The list's notification of a changed selection.
  static constexpr u32 kMsgListSelection = 14;
  // The most bytes of a name read from the name field.
  static constexpr s32 kNameBytes = 2048;

  // A new dialog over the parent (the main menu); null when its layout does not load or show.
  static CChangePlayerDlg* Open(CWindow* parent);

  explicit CChangePlayerDlg(CWindow* parent);
  ~CChangePlayerDlg() override;

  // The countries into the combo box (the first selected, which shows its flag), the profiles
  // into the list.
  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;
  // The flag inside its frame.
  void OnPostPaint(CDC* dc, const Rect& clip) override;

  // The profiles into the list, the current one selected (a first profile made when there is
  // none).
  void FillProfiles();
  // The selected profile's name and country into the controls.
  void ShowProfile();
  // The flag of the country selected in the combo box.
  void ShowFlag();
  // A new current profile named after the translated "No name".
  void NewProfile();
  // The selected profile takes the name and country of the controls, is saved and made current.
  void ApplyProfile();
  // Deletes the selected profile; the profile selected then becomes current and is saved.
  void DeleteProfile();

  bool IsReady() const { return m_Ready; }
  const CBitmap* GetFlag() const { return m_Flag; }

 private:
  // The profile index of the list's selected item; -1 when none is selected.
  s32 SelectedProfile();
  // The open main menu shows the current player: name and buttons.
  static void ShowPlayerInMenu();

  bool m_Ready = false;
  CBitmap* m_Flag = nullptr;
};

}  // namespace DOKA
