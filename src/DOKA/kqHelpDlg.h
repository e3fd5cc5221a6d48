// The help viewer: one global dialog, laid out by a layout file, that shows a topic of a help
// document as a scrolling page of entries, with a history (back and forward) and buttons to the
// parent, previous, next and first topic. Web links are opened only after the player confirms.
#pragma once
#include "DOKA/kqHelp.h"
#include "DOKA/uiSDialog.h"

namespace DOKA {

class CAbcFont;
class CUISList;
class CUIScroll;

// Control ids the layout file provides.
constexpr s32 kHelpIdClose = 4113;
constexpr s32 kHelpIdPage = 4114;    // CUISList
constexpr s32 kHelpIdScroll = 4116;  // CUIScroll
constexpr s32 kHelpIdBack = 4129;
constexpr s32 kHelpIdForward = 4130;
constexpr s32 kHelpIdUp = 4131;
constexpr s32 kHelpIdPrevious = 4132;
constexpr s32 kHelpIdNext = 4133;
constexpr s32 kHelpIdHome = 4134;

constexpr const char kHelpLayoutFile[] = "data/doka/help.ini";
constexpr const char kHelpXmlFile[] = "Data/help.xml";
constexpr const char kHelpMediumFont[] = "ui/doka/Fonts/Sans16b.apf";

// Hooks the game sets; each may be null.
// Asks the player whether to open a web address (the address is shown); true opens it.
using HelpConfirmURLFunc = bool (*)(const char* url);
// Opens a confirmed address; by default Platform::OpenURL.
using HelpOpenURLFunc = bool (*)(const char* url);
// The close button; without a hook it calls CloseHelp.
using HelpCloseFunc = void (*)();
extern HelpConfirmURLFunc HelpConfirmURL;
extern HelpOpenURLFunc HelpOpenURL;
extern HelpCloseFunc HelpClose;

class CKqHelpDlg : public CUIKOBDialog {
  DOKA_CLASS(CKqHelpDlg, CUIKOBDialog)
 public:
  // A plain window over the page's rectangle that clips the page list, which moves up and down
  // inside it; it passes every message and input on to the dialog unchanged.
  class CFakeWindow : public CWindow {
   public:
    CFakeWindow(CWindow* parent, const Rect* rect);
    MessageResult HandleMessage(CMessage* message) override;
    void OnKey(u32 code, u32 virtualKey, u32 character) override;
    void OnMouse(u32 code, Point p) override;
  };

  explicit CKqHelpDlg(CWindow* parent);
  // Keeps the history (with the current page's scroll position) for the next dialog, gives the
  // medium font back and frees the pictures.
  ~CKqHelpDlg() override;

  // Reads the document, installs the page procedures, shows the dialog, takes over the saved
  // history, loads the medium font and puts the page list into its view window. False when the
  // document does not load or the layout lacks the page list.
  bool LoadHelp(const char* xmlPath);
  // A web link asks the player and stays on the page; a topic path is resolved from the current
  // topic; null returns to the current history entry (or the first topic). False without a
  // document, for a refused link or a path that names no topic (the page stays as it was).
  bool FollowLink(const char* link);
  bool LoadTopic(u32 topic, s32 scroll);
  void Refresh();
  void PushHistory();
  bool GoToTopic(u32 topic);
  bool GoBack();
  bool GoForward();
  bool GoUp();
  bool GoPrevious();
  bool GoNext();
  bool GoHome();

  MessageResult HandleMessage(CMessage* message) override;

  const CKqHelp& GetHelp() const { return m_Help; }
  u32 GetTopic() const { return m_Topic; }
  CUISList* GetPageList() const { return m_List; }
  CUIScroll* GetScrollBar() const { return m_ScrollBar; }
  CWindow* GetView() const { return m_View; }
  s32 GetHistoryPos() const;
  s32 GetHistoryCount() const;
  // The topic and scroll position of a history entry; false out of range.
  bool GetHistoryEntry(s32 index, u32& topic, s32& scroll) const;
  // The picture shown for an entry of the page (null when none), by its index on the page.
  const class CBitmap* GetPagePicture(s32 index) const;

 private:
  struct Page;
  // Moves the page list to a scroll position, limited by the scroll bar.
  void ScrollTo(s32 position);
  u32 PreviousSibling(u32 topic) const;
  void UpdateButtons();
  friend struct HelpPageProcs;

  CAbcFont* m_MediumFont = nullptr;
  CKqHelp m_Help;
  u32 m_Topic = 0;
  s32 m_Scroll = 0;
  Page* m_Page;
  CUISList* m_List = nullptr;
  CUIScroll* m_ScrollBar = nullptr;
  CFakeWindow* m_View = nullptr;
};

// Opens the help on a link (the dialog is made on parent on first use, from the layout file or
// kHelpLayoutFile, with the document kHelpXmlFile). The layout's error, "Unknown error" when the
// document does not load or neither the link nor the current topic can be shown; null on
// success.
Result ShowHelp(CWindow* parent, const char* link, const char* layoutFile);
Result ShowHelpFile(CWindow* parent, const char* link, const char* layoutFile, const char* xmlFile);
// Hides and destroys the dialog; nothing without one.
void CloseHelp();
// The dialog's rectangle while it exists; false (out unchanged) otherwise.
bool GetHelpRect(Rect& out);
void SetHelpRect(const Rect& rect, bool redraw, bool moveChildren);
// The dialog, or null.
CKqHelpDlg* GetHelpDialog();
// Forgets the history kept for the next dialog (another player, another document).
void ClearHelpHistory();

}  // namespace DOKA
