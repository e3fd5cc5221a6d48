// The base of every control: an id, the id of the window its notifications go to, anchoring
// weights that place it when its dialog is resized, a tooltip text and a release function for
// what the layout loader gave it. Input it receives is passed on to its parent with the code
// raised by kMsgFromChild, so that a dialog sees what happens in its controls.
#pragma once
#include "DOKA/uiWindow.h"

namespace DOKA {

class CUIControl;

// Frees what the layout loader loaded for a control; called while the control is destroyed.
using ControlReleaseFunc = void (*)(CUIControl* control);

// Tooltip hooks installed by the interface host; any of them may be null.
using RolloverShowFunc = void (*)(const char* text, Point p, const Rect& rect, CUIControl* control);
using RolloverHideFunc = void (*)();
using RolloverOwnerFunc = CUIControl* (*)();
extern RolloverShowFunc RolloverShow;
extern RolloverHideFunc RolloverHide;
extern RolloverOwnerFunc RolloverOwner;

// Notify's delay that sends at once instead of posting.
constexpr s32 kNotifySend = -1;

class CUIControl : public CWindow {
  DOKA_CLASS(CUIControl, CWindow)
 public:
  // rect null gives the empty rectangle; it is also the first stored rectangle.
  CUIControl(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId,
             ControlReleaseFunc release);
  // Hides its tooltip when shown, calls the release function, then destroys the window.
  ~CUIControl() override;

  s32 GetId() const override { return m_Id; }
  bool HitTest(Point p) override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnKey(u32 code, u32 virtualKey, u32 character) override;
  void OnMouse(u32 code, Point p) override;

  // The tooltip text; p is for controls whose text depends on the position. Never null.
  virtual const char* GetHelpText(Point p);
  // Null clears it. Re-shows the tooltip when it is this control's.
  virtual void SetHelpText(const char* text);
  // To targetId (0: the parent; else the own child, then the sibling with that id, else the
  // parent). delay kNotifySend: sent at once and its result returned; otherwise posted with the
  // delay and 0 returned. 0 without a target.
  virtual MessageResult Notify(s32 targetId, u32 code, MessageParam param1, MessageParam param2,
                               s32 delay);

  void SetId(s32 id) { m_Id = id; }
  s32 GetTargetId() const { return m_TargetId; }
  void SetTargetId(s32 id) { m_TargetId = id; }
  u32 GetUserData() const { return m_UserData; }
  void SetUserData(u32 value) { m_UserData = value; }
  // Weights before, size, after.
  void SetHAlign(s16 before, s16 size, s16 after);
  void SetVAlign(s16 before, s16 size, s16 after);
  const s16* GetHAlign() const { return m_HAlign; }
  const s16* GetVAlign() const { return m_VAlign; }
  const Rect& GetStoredRect() const { return m_StoredRect; }
  void SetReleaseFunc(ControlReleaseFunc release) { m_Release = release; }

 protected:
  // Places the control for the parent's new rectangle from its stored one.
  void Relayout(const Rect& parentNew, const Rect& parentStored);

  s32 m_Id = 0;
  s32 m_TargetId = 0;
  u32 m_UserData = 0;
  s16 m_HAlign[3] = {0, 0, 1};
  s16 m_VAlign[3] = {0, 0, 1};
  Rect m_StoredRect;
  ControlReleaseFunc m_Release = nullptr;
  char* m_HelpText = nullptr;
};

}  // namespace DOKA
