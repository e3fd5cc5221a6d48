// The key setup dialog: the player's key functions under their section headings, each with its
// binding. Selecting a function starts a capture; the next allowed key, with the Ctrl and Shift
// held at that moment, becomes its binding, and another function with the same binding loses it.
// Ctrl or Shift pressed alone wait for the main key; releasing them again restores the binding
// the function had. The dialog edits a copy of the key-function table and puts it back on OK;
// Cancel and Escape drop it. It deletes itself when it closes.
#pragma once
#include <string>
#include <vector>

#include "DOKA/uiSDialog.h"
#include "ZUN/screens/SetupKeys.h"

namespace DOKA {

class CDC;
class CUISList;
struct ItemSize;
struct ListItem;

// One list row: a section heading (no entry) or a function of the dialog's working copy.
struct KeyRow {
  std::string description;
  std::string ctrl, shift, key;  // the binding's display parts
  bool waiting = false;          // shows "(press new key)"
  bool modifierPending = false;  // holds Ctrl or Shift alone and waits for the main key
  std::string heading;
  KeyFunction* entry = nullptr;
};

class CSetupKeysDlg : public CUIKOBDialog {
  DOKA_CLASS(CSetupKeysDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/SetupKeys.ini";
  static constexpr s32 kIdOk = 4113;
  static constexpr s32 kIdCancel = 4114;
  static constexpr s32 kIdList = 4115;
  static constexpr const char* kWaitText = "[[230][(press new key)][]]";
  static constexpr const char* kBindingFormat = "[[77][%s1%s2%s3][]]";
  static constexpr u32 kHeadingColor = 0xF0F0F0F0;

  // Builds and shows the dialog over parent, centred on it, with a copy of the table.
  explicit CSetupKeysDlg(CWindow* parent);
  // The dialog when it is ready; otherwise it is deleted and null returned.
  static CSetupKeysDlg* Open(CWindow* parent);

  // The rows of the working copy: a heading wherever the section changes, then the functions.
  void FillList();
  static void DrawRow(CUISList* list, s32 index, CDC* dc, const Rect& rect);
  static void MeasureRow(CUISList* list, s32 index, ItemSize& out);
  static void FreeRow(CUISList* list, ListItem* item);

  MessageResult HandleMessage(CMessage* message) override;
  // Every key event stays with the dialog.
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;

  bool IsReady() const { return m_Ready; }
  s32 GetCaptureRow() const { return m_CaptureRow; }
  const std::vector<KeyFunction>& GetWorkingCopy() const { return m_Working; }
  CUISList* GetList();
  // The row data of a list item; null for an index outside the list.
  static KeyRow* RowOf(CUISList* list, s32 index);
  // What a row shows right of its description, untranslated parts joined and translated.
  static std::string BindingText(const KeyRow& row);

 private:
  static void RebuildTexts(KeyRow& row);
  // The first row of the last page: from it on, the remaining rows fill the list.
  static s32 LastPageFirst(CUISList* list);
  void Repaint();
  void OnKeyDown(s32 vk);
  void OnKeyUp(s32 vk);

  s32 m_CaptureRow = -1;
  KeyFunction m_Saved;
  // Filled once when the dialog opens; rows point into it, so it never grows afterwards.
  std::vector<KeyFunction> m_Working;
  bool m_Ready = false;
};

}  // namespace DOKA
