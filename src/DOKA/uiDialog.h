// The base of every dialog: the control focused when it is shown, the buttons the Esc and Return
// keys press, dragging and resizing by frame parts, modal display on its own desktop or as the
// desktop's modal window, and closing by asking its parent.
#pragma once
#include "DOKA/uiWindow.h"

namespace DOKA {

class COSWindow;

// Frame drag modes: edges as bits (corners combine two), or the whole dialog.
constexpr s16 kFrameLeft = 1;
constexpr s16 kFrameRight = 2;
constexpr s16 kFrameTop = 4;
constexpr s16 kFrameBottom = 8;
constexpr s16 kFrameMove = 21;

class CUIDialog : public CWindow {
  DOKA_CLASS(CUIDialog, CWindow)
 public:
  // Created hidden (without kStyleShown); rect null gives the empty rectangle.
  CUIDialog(CWindow* parent, const Rect* rect, u32 style);
  // Clears the owner slot and its OS window's modal-dialog reference when it names this dialog.
  ~CUIDialog() override;

  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  // A shown dialog repaints with its children: its own area is not cut by them, so a background
  // child that covers the dialog does not keep the controls above it from being painted again.
  void Invalidate(const Rect* rect, bool ownArea) override;
  void OnPaint(CDC* dc, const Rect& clip) override;
  CWindow* GetCursorAt(Point p, s32& cursorId) override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnKey(u32 code, u32 virtualKey, u32 character) override;
  void OnMouse(u32 code, Point p) override;

  // Stores the layout, becomes modal with kStyleModal, focuses the focus control and sets
  // kStyleShown. Null.
  virtual Result Show();
  // The stored rectangle becomes the current one; every child is told to store its own. Null.
  virtual Result StoreLayout();
  // Ends a modal run, or asks the parent (kMsgCloseRequest) and deletes the dialog. A non-zero
  // answer of the parent is returned and the dialog stays; otherwise 0 (the dialog is gone).
  virtual MessageResult Close(MessageParam result);
  // Moves the dialog alone onto a new desktop on the OS window. BADPARAMS without OS window,
  // NOTENOUGHMEM when the desktop cannot be made (the dialog then stays where it was).
  virtual Result RunModal(COSWindow* osWindow);
  // The frame drag mode at p; none in this class.
  virtual s32 HitTestFrame(Point p);
  virtual void ModifyChildStyle(s32 id, u32 add, u32 remove, bool redraw);
  // The direct child with the id as an instance of the class, or null.
  virtual void* GetControl(s32 id, const ClassRecord& record);

  template <class T>
  T* GetControl(s32 id) {
    return static_cast<T*>(GetControl(id, T::Class()));
  }

  // Where the creator keeps this dialog; cleared to null when the dialog is destroyed.
  void SetOwnerSlot(CWindow** slot) { m_OwnerSlot = slot; }
  void SetFocusId(s32 id) { m_FocusId = id; }
  void SetEscId(s32 id) { m_EscId = id; }
  void SetEnterId(s32 id) { m_EnterId = id; }
  s32 GetFocusId() const { return m_FocusId; }
  s32 GetEscId() const { return m_EscId; }
  s32 GetEnterId() const { return m_EnterId; }
  // Frame resizing limits of width and height (inclusive pixel counts). Without them a dialog
  // keeps at least 1 x 1 and at most 32000 x 32000.
  void SetMinSize(Point size) { m_MinSize = size; }
  void SetMaxSize(Point size) { m_MaxSize = size; }
  Point GetMinSize() const { return m_MinSize; }
  Point GetMaxSize() const { return m_MaxSize; }
  s16 GetDragMode() const { return m_DragMode; }
  const Rect& GetStoredRect() const { return m_StoredRect; }

 protected:
  // Posts kMsgCommand from the button with the id to its target, when it is a button.
  void PressButton(s32 id);
  void SendToChildren(u32 code);

  Rect m_StoredRect;
  s16 m_DragMode = 0;
  CWindow** m_OwnerSlot = nullptr;
  s32 m_FocusId = 0;
  s32 m_EscId = 0;
  s32 m_EnterId = 0;
  Point m_MinSize{1, 1};
  Point m_MaxSize{32000, 32000};
  Point m_LastMouse{0, 0};
};

}  // namespace DOKA
