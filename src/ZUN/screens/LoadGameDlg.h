// The save list: the player's saves of one game kind (or all), newest first, each with its
// thumbnail, to load one or delete one; and the confirmation asked before a deletion. At most one
// save list is open; the confirmation blocks it while open.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiSDialog.h"
#include "KOB/crAtom.h"
#include "ZUN/screens/SaveList.h"

namespace DOKA {

class CAbcFont;
class CBitmap;
class CDC;
class CUIButton;
class CUISList;
class CDeleteConfirmDlg;
struct ItemSize;

// The translated text of a game kind: in the save list, or (notice) in the game-saved notice;
// empty for an unknown kind.
std::string SaveKindText(const KOB::Atom& kind, bool notice);

// Puts picture (not owned; null shows none) into the dialog's thumbnail button, made on first use
// as a child without id over the placeholder control, which is hidden. The button's cell is the
// placeholder's rectangle.
void ShowThumbnailButton(CUIKOBDialog* dialog, CUIButton*& button, CBitmap* picture,
                         s32 placeholderId);

class CLoadGameDlg : public CUIKOBDialog {
  DOKA_CLASS(CLoadGameDlg, CUIKOBDialog)
 public:
  enum : s32 {
    kIdClose = 4097,
    kIdLoad = 4098,
    kIdDelete = 4099,
    kIdError = 4100,      // the line that tells of a failed deletion
    kIdThumbnail = 4112,  // placeholder
    kIdList = 4113,
  };
  static constexpr const char* kLayout = "data/doka/loadgame.ini";
  static constexpr const char* kDeleteFailedText =
      "[[9941][This saved game cannot be deleted.][]]";
  // The first line of a damaged slot's row, in place of its game kind.
  static constexpr const char* kDamagedText = "[[9944][Damaged saved game][]]";
  // Pixels kept free between a row's first-line text and its date.
  static constexpr s32 kDateGap = 8;

  // Opens a save list on parent. owner (may be null) is shown again when the list closes; filter
  // is a game kind, or the empty name for every kind. A list whose layout does not load is
  // deleted at once (null).
  static CLoadGameDlg* Open(CWindow* parent, CUIKOBDialog* owner, const KOB::Atom& filter);
  // The open save list, or null.
  static CLoadGameDlg* Get();
  static bool IsOpen() { return Get() != nullptr; }
  // The open list resumes a paused session when it closes.
  static void SetResumeOnClose();

  // Unlocks the camera it locked, shows the owner again, resumes the session when asked, and
  // puts the played world's translation table back when rows changed it.
  ~CLoadGameDlg() override;

  bool HitTest(Point p) override;
  MessageResult HandleMessage(CMessage* message) override;
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;

  // Closes the list and requests the load of the selected save; nothing without a selection.
  // The list is deleted when it returns true.
  bool LoadSelected();
  // Opens the deletion confirmation for the selected save.
  void AskDelete();
  // Deletes the slot file of the entry, removes its row and updates the main menu. A file that
  // cannot be deleted keeps its row and the error line shows; false then.
  bool DeleteEntry(s32 index);

  bool IsReady() const { return m_Ready; }
  bool IsConfirmOpen() const { return m_ConfirmOpen; }
  bool GetResumeOnClose() const { return m_ResumeOnClose; }
  const KOB::Atom& GetFilter() const { return m_Filter; }
  const std::vector<ZUN::SaveEntry>& GetEntries() const { return m_Entries; }
  CUIButton* GetThumbnailButton() const { return m_ThumbnailButton; }
  // The thumbnail the list holds: the selected row's only (null when it has none).
  CBitmap* GetThumbnail() const { return m_Thumbnail.get(); }
  CDeleteConfirmDlg* GetConfirm() const { return m_Confirm; }
  // The selected row, or -1.
  s32 GetSelected();
  // The realm text of an entry as its row shows it: translated with its world's table when the
  // game knows that world (a save is a user file), else with the played world's.
  std::string GetRealmText(s32 index);

  // One text of a row: the rect it is drawn in and the text as drawn there.
  struct RowText {
    Rect rect;
    std::u16string text;
    bool right = false;  // aligned to the rect's right edge
  };
  // A row's texts in its rect, each cut with an ellipsis to one line: the date right on the first
  // line, the first-line text left of it ending kDateGap short of it, the second-line text below
  // with the row's whole width.
  static std::vector<RowText> LayOutRow(CAbcFont* font, const Rect& row, const std::string& date,
                                        const std::string& first, const std::string& second);

 private:
  friend class CDeleteConfirmDlg;
  CLoadGameDlg(CWindow* parent, CUIKOBDialog* owner, const KOB::Atom& filter);

  void FillList();
  void ShowThumbnail(s32 index);
  void Select(s32 index);
  void ShowError(bool show);
  // The owner when it still exists: a window of the list's parent, or the open main menu.
  CUIKOBDialog* LiveOwner();
  // The secondary translation table for a save's world: its own when the game knows the world,
  // else the played world's; loaded only when it changes.
  void UseTableOf(const std::string& world);
  static void DrawRow(CUISList* list, s32 index, CDC* dc, const Rect& rect);
  static void MeasureRow(CUISList* list, s32 index, ItemSize& out);

  bool m_CameraWasUnlocked = false;
  CUIKOBDialog* m_Owner = nullptr;
  bool m_ResumeOnClose = false;
  std::string m_Folder = ZUN::kSaveFolder;
  CUIButton* m_ThumbnailButton = nullptr;
  // The rows are listed without pictures; the shown row's is read when it is selected.
  std::unique_ptr<CBitmap> m_Thumbnail;
  std::vector<ZUN::SaveEntry> m_Entries;
  KOB::Atom m_Filter;
  bool m_ConfirmOpen = false;
  CDeleteConfirmDlg* m_Confirm = nullptr;
  bool m_Ready = false;
  std::string m_TableWorld;  // the world whose secondary table is loaded
  std::map<std::string, bool> m_KnownWorlds;
};

// Asks before a save is deleted; takes every click and key while open.
class CDeleteConfirmDlg : public CUIKOBDialog {
  DOKA_CLASS(CDeleteConfirmDlg, CUIKOBDialog)
 public:
  enum : s32 { kIdDelete = 4096, kIdCancel = 4097 };
  static constexpr const char* kLayout = "data/doka/SavegameDeleteConfirm.ini";

  CDeleteConfirmDlg(CWindow* parent, CLoadGameDlg* list, s32 index);
  // Clears the save list's confirmation flag.
  ~CDeleteConfirmDlg() override;
  bool HitTest(Point p) override;
  MessageResult HandleMessage(CMessage* message) override;
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;
  bool IsReady() const { return m_Ready; }
  s32 GetIndex() const { return m_Index; }

 private:
  friend class CLoadGameDlg;
  void Confirm();
  CLoadGameDlg* m_List;
  s32 m_Index;
  bool m_Ready = false;
};

}  // namespace DOKA
