// The developer's dialogs that scripts open: named list boxes they fill and read, the choice box
// and the text-input box whose latent natives wait for the developer, and a text window showing
// a script's text result, refreshed twice a second. All of them are game dialogs from INI layouts
// on the game's desktop, found again by name among its children. Main thread only.
#pragma once
#include <string>

#include "DOKA/uiSDialog.h"

namespace DOKA {

class CUISList;
class CUITextW;

constexpr s32 kDbgCaptionId = 0x1000;
constexpr s32 kDbgListId = 0x1001;
constexpr s32 kDbgOkId = 0x1002;
// The text window posts itself this message to refresh.
constexpr u32 kMsgDbgTextRefresh = 0x77AFD78A;

extern const char kDbgListboxLayout[];    // "data/doka/dbglistbox.ini"
extern const char kDbgChooseLayout[];     // "data/doka/dbgChoose.ini"
extern const char kDbgTextInputLayout[];  // "data/doka/dbgTextInput.ini"
extern const char kDbgChooseName[];       // "DbgListboxChoose"
extern const char kDbgTextInputName[];    // "DbgInputTextBox"

// A named list box; in choose mode Enter and a double click or OK store the choice.
class CDbgListbox : public CUIKOBDialog {
  DOKA_CLASS(CDbgListbox, CUIKOBDialog)
 public:
  // Loads and shows the layout with the caption on parent; IsCreated tells whether that worked.
  CDbgListbox(CWindow* parent, const char* layout, const char* name, const char* caption);
  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  MessageResult HandleMessage(CMessage* message) override;
  Result Show() override;
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;

  const std::string& GetName() const { return m_Name; }
  bool IsCreated() const { return m_Created; }
  s32 GetChoice() const { return m_Choice; }
  bool IsChooseMode() const { return m_Choose; }
  void SetChooseMode(bool on) { m_Choose = on; }
  CUISList* GetList();

 private:
  std::string m_Name;
  s32 m_Choice = -1;
  bool m_Created = false;
  bool m_Choose = false;
};

// A named box with one edit line; Enter in the line or OK marks it done.
class CDbgTextInput : public CUIKOBDialog {
  DOKA_CLASS(CDbgTextInput, CUIKOBDialog)
 public:
  CDbgTextInput(CWindow* parent, const char* layout, const char* name, const char* caption);
  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  MessageResult HandleMessage(CMessage* message) override;
  Result Show() override;

  const std::string& GetName() const { return m_Name; }
  bool IsCreated() const { return m_Created; }
  bool IsDone() const { return m_Done; }
  CUITextW* GetEdit();
  // The edit line's text as UTF-8, whole.
  std::string GetText();

 private:
  std::string m_Name;
  bool m_Created = false;
  bool m_Done = false;
};

// A window showing the text result of a script run with the realm, refreshed every period.
class CDbgText : public CUIKOBDialog {
  DOKA_CLASS(CDbgText, CUIKOBDialog)
 public:
  static constexpr u32 kRefreshPeriod = 500;
  static constexpr s32 kFirstControlId = 0x1001;

  CDbgText(CWindow* parent, const char* layout, const char* script);
  MessageResult HandleMessage(CMessage* message) override;
  Result Show() override;
  // Runs the script and shows its text when it changed.
  void Refresh();

  const std::string& GetLayout() const { return m_Layout; }
  const std::string& GetScript() const { return m_Script; }
  const std::string& GetShownText() const { return m_Text; }
  bool IsCreated() const { return m_Created; }

 private:
  std::string m_Layout;
  std::string m_Text;
  std::string m_Script;
  bool m_Created = false;
};

// The parent the natives open on: the game's desktop unless one is set (null: the game's again).
void SetDbgDesktop(CWindow* desktop);
CWindow* GetDbgDesktop();

// The open list box (choice boxes included) or text input of that name among parent's children.
CDbgListbox* FindDbgListbox(CWindow* parent, const char* name);
CDbgTextInput* FindDbgTextInput(CWindow* parent, const char* name);

// Opens a list box unless one of that name is open; false when its layout failed.
bool OpenDbgListbox(CWindow* parent, const char* name, const char* caption);
// The same with the choice layout, in choose mode.
bool OpenDbgChooseListbox(CWindow* parent, const char* name, const char* caption);
bool OpenDbgTextInput(CWindow* parent, const char* name, const char* caption);
// Appends the comma list's entries, each without leading and trailing spaces, empty ones too.
void AddDbgListboxItems(CWindow* parent, const char* name, const char* text);

// The text window: parent null means the game's desktop.
bool OpenDbgText(const char* layout, const char* script, CWindow* parent, bool toBottom);
void CloseDbgText(const char* layout, const char* script, CWindow* parent);
bool IsDbgTextOpen(const char* layout, const char* script, CWindow* parent);

// The script natives: the list-box group and TextInput.
void RegisterDbgListboxNatives();
void RegisterDbgTextInputNatives();

}  // namespace DOKA
