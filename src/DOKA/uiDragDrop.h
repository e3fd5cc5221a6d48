// Drag and drop. A window under the pointer offers a drag server (GetDragServerAt), which makes
// a drag object once a pressed button has moved far or long enough; while the button is held,
// the window under the pointer offers a drop client (GetDropClientAt), which is told when the
// drag enters, hovers, leaves and is dropped. The one manager watches the OS window's mouse
// messages as a filter of the message queue and never consumes them.
#pragma once
#include "DOKA/uiMessage.h"
#include "DOKA/uiObject.h"
#include "DOKA/uiRect.h"

namespace DOKA {

class CDDObject;
class CMessageHeap;

class CDDServer {
 public:
  CDDServer() = default;
  CDDServer(const CDDServer&) = delete;
  CDDServer& operator=(const CDDServer&) = delete;
  // The drag in progress from this server is deleted and the manager stops tracking, without
  // notifications.
  virtual ~CDDServer();
  // The object for a drag starting at p; null: no drag.
  virtual CDDObject* CreateDragObject(Point p);
  virtual void OnDropped(CDDObject* object);
  // The drop was refused or went nowhere.
  virtual void OnDropCancelled(CDDObject* object);
};

class CDDClient {
 public:
  CDDClient() = default;
  CDDClient(const CDDClient&) = delete;
  CDDClient& operator=(const CDDClient&) = delete;
  // The drag in progress forgets this client.
  virtual ~CDDClient();
  // Takes the drop; true when accepted.
  virtual bool Drop(CDDObject* object);
  virtual void OnDragEnter(CDDObject* object);
  // Whether a drop would be accepted.
  virtual bool CanDrop(CDDObject* object);
  virtual void OnDragLeave(CDDObject* object);
};

// Cursor situations of a drag.
enum DragCursor : int {
  kDragCursorNoClient = 0,
  kDragCursorAccept = 1,
  kDragCursorRefuse = 2,
  kDragCursorCount = 3,
};

// The thing being dragged.
class CDDObject : public CObject {
  DOKA_CLASS(CDDObject, CObject)
 public:
  CDDObject(s32 kind, s32 value, s32 param1, s32 param2);

  virtual s32 GetKind();
  virtual s32 GetParam1();
  virtual s32 GetParam2();

  CDDServer* GetServer() const { return m_Server; }
  CDDClient* GetClient() const { return m_Client; }
  Point GetStartPoint() const { return m_Start; }
  Point GetCurrentPoint() const { return m_Current; }
  bool GetAccept() const { return m_Accept; }
  s32 GetValue() const { return m_Value; }
  // 0 uses the manager's cursor for the situation.
  s32 GetCursor(DragCursor which) const { return m_Cursors[which]; }
  void SetCursor(DragCursor which, s32 id) { m_Cursors[which] = id; }

 private:
  friend class CDDManager;
  friend class CDDServer;
  friend class CDDClient;

  s32 m_Kind;
  s32 m_Param1;
  s32 m_Param2;
  CDDServer* m_Server = nullptr;
  CDDClient* m_Client = nullptr;
  Point m_Start{0, 0};
  Point m_Current{0, 0};
  s32 m_Cursors[kDragCursorCount] = {};
  bool m_Accept = false;
  s32 m_Value;
};

class CDDManager {
 public:
  static constexpr u32 kTimeThreshold = 2000;
  static constexpr s16 kDistanceX = 5;
  static constexpr s16 kDistanceY = 5;
  // Tracked buttons.
  static constexpr s32 kNoButton = 0;
  static constexpr s32 kLeftButton = 1;
  static constexpr s32 kRightButton = 2;

  CDDManager() = default;
  CDDManager(const CDDManager&) = delete;
  CDDManager& operator=(const CDDManager&) = delete;
  // Deletes the drag in progress.
  virtual ~CDDManager();

  // With no drag running, an object and flag bit 0 set, the object becomes the drag in progress
  // (owned). Returns flag bit 0.
  virtual bool StartDrag(CDDObject* object, u32 flags);
  // With no drag running: the server's object for the press point becomes the drag; the button
  // is StartDrag's flags. An object StartDrag does not take is deleted.
  virtual void BeginDrag(CDDServer* server, Point pressPoint, s32 button);
  // Tells the old and new clients when the client changes; updates the point and the accept
  // flag.
  virtual void MoveDrag(CDDObject* object, CDDClient* client, Point p);
  // While a drag runs: its cursor for the situation, else the manager's; unchanged when both
  // are 0.
  virtual void GetCursor(s32& cursorId);
  // Presses, moves and releases of the OS window's mouse, time in terminal ms.
  virtual void OnMouse(CDDServer* server, CDDClient* client, u32 code, Point p, u32 time);

  // Creates the global manager and adds its filter to the queue (priority 0); an older manager
  // is removed first. BADPARAMS without queue; NOTENOUGHMEM; the queue's AddFilter result.
  static Result Install(CMessageHeap* queue);
  // Removes the filter and deletes the global manager.
  static void Uninstall();
  static CDDManager* Get();
  // The queue filter; always lets the message go on.
  static int Filter(CMessage* message, MessageResult* result);

  CDDObject* GetDrag() const { return m_Drag; }
  s32 GetTrackedButton() const { return m_Button; }
  Point GetPressPoint() const { return m_PressPoint; }
  u32 GetPressTime() const { return m_PressTime; }
  void SetDefaultCursor(DragCursor which, s32 id) { m_Cursors[which] = id; }
  s32 GetDefaultCursor(DragCursor which) const { return m_Cursors[which]; }
  // The OS window whose left press is being followed.
  const void* GetPressOwner() const { return m_PressOwner; }

 private:
  friend class CDDServer;
  friend class CDDClient;

  CDDObject* m_Drag = nullptr;
  s32 m_Button = kNoButton;
  s32 m_Cursors[kDragCursorCount] = {};
  u32 m_PressTime = 0;
  Point m_PressPoint{0, 0};
  u32 m_TimeThreshold = kTimeThreshold;
  s16 m_DistanceX = kDistanceX;
  s16 m_DistanceY = kDistanceY;
  const void* m_PressOwner = nullptr;
  CMessageHeap* m_Queue = nullptr;
};

}  // namespace DOKA
