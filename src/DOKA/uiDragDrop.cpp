/*
 * Turns the mouse messages of a queue into at most one drag per manager, with the installed
 * manager kept in g_Manager. Filter chooses the window to ask and passes a server or a client to
 * OnMouse, which follows the pressed button, has BeginDrag make the object once the pointer has
 * moved or waited enough, and lets MoveDrag keep its client and accept flag current until the
 * release. The manager owns the drag object but only points to servers and clients, so their
 * destructors take themselves out of a running drag.
 */
#include "DOKA/uiDragDrop.h"

#include <cstdlib>

#include "DOKA/uiDesktop.h"

namespace DOKA {

namespace {

CDDManager* g_Manager = nullptr;

constexpr u32 kMsgOSWindowMove = 0xC00;  // a move the OS window reports from outside its surface

}  // namespace

// ---- Servers and clients

CDDServer::~CDDServer() {
  CDDManager* m = g_Manager;
  // A drag from another server goes on. One from this server has to end, as its m_Server would
  // point to a destroyed object at the release.
  if (!m || !m->m_Drag || m->m_Drag->m_Server != this) return;
  delete m->m_Drag;
  m->m_Drag = nullptr;
  m->m_Button = CDDManager::kNoButton;
}

CDDObject* CDDServer::CreateDragObject(Point) { return nullptr; }
void CDDServer::OnDropped(CDDObject*) {}
void CDDServer::OnDropCancelled(CDDObject*) {}

CDDClient::~CDDClient() {
  CDDManager* m = g_Manager;
  if (m && m->m_Drag && m->m_Drag->m_Client == this) {
    // The drag continues without a client, so the next MoveDrag sends no OnDragLeave to the
    // destroyed one.
    m->m_Drag->m_Client = nullptr;
    m->m_Drag->m_Accept = false;
  }
}

bool CDDClient::Drop(CDDObject*) { return false; }
void CDDClient::OnDragEnter(CDDObject*) {}
bool CDDClient::CanDrop(CDDObject*) { return false; }
void CDDClient::OnDragLeave(CDDObject*) {}

CDDObject::CDDObject(s32 kind, s32 value, s32 param1, s32 param2)
    : m_Kind(kind), m_Param1(param1), m_Param2(param2), m_Value(value) {}

s32 CDDObject::GetKind() { return m_Kind; }
s32 CDDObject::GetParam1() { return m_Param1; }
s32 CDDObject::GetParam2() { return m_Param2; }

// ---- The manager

CDDManager::~CDDManager() {
  delete m_Drag;
  m_Drag = nullptr;
}

bool CDDManager::StartDrag(CDDObject* object, u32 flags) {
  if (!m_Drag && object && (flags & 1)) m_Drag = object;
  // The answer depends on the flag alone: true also comes back for a null object or while another
  // drag runs. Whether the object was taken shows only in m_Drag.
  return (flags & 1) != 0;
}

void CDDManager::BeginDrag(CDDServer* server, Point pressPoint, s32 button) {
  if (m_Drag || !server) return;
  CDDObject* object = server->CreateDragObject(pressPoint);
  if (object) {
    object->m_Server = server;
    object->m_Client = nullptr;
    object->m_Start = object->m_Current = pressPoint;
  }
  m_PressPoint = pressPoint;
  // The button number doubles as the flags: kLeftButton is 1 and starts the drag, while
  // kRightButton is 2, has bit 0 clear and starts none here.
  StartDrag(object, u32(button));
  // A drag the button does not start would otherwise be lost with its object.
  if (object && m_Drag != object) delete object;
}

void CDDManager::MoveDrag(CDDObject* object, CDDClient* client, Point p) {
  if (!object) return;
  if (client != object->m_Client) {
    if (object->m_Client) object->m_Client->OnDragLeave(object);
    if (client) client->OnDragEnter(object);
    object->m_Client = client;
  }
  // Set before CanDrop, which is asked at every move, so a client can accept at one point and
  // refuse at another.
  object->m_Current = p;
  object->m_Accept = client ? client->CanDrop(object) : false;
}

void CDDManager::GetCursor(s32& cursorId) {
  if (!m_Drag) return;
  const DragCursor which = !m_Drag->m_Client  ? kDragCursorNoClient
                           : m_Drag->m_Accept ? kDragCursorAccept
                                              : kDragCursorRefuse;
  s32 id = m_Drag->m_Cursors[which];
  if (id == 0) id = m_Cursors[which];
  if (id != 0) cursorId = id;
}

void CDDManager::OnMouse(CDDServer* server, CDDClient* client, u32 code, Point p, u32 time) {
  switch (code) {
    case kMsgLeftDown:
    case kMsgRightDown:
      if (m_Button == kNoButton) {
        m_Button = code == kMsgLeftDown ? kLeftButton : kRightButton;
        m_PressPoint = p;
        m_PressTime = time;
      }
      break;
    case kMsgMouseMove:
      if (m_Button == kNoButton) break;
      if (m_Drag) {
        MoveDrag(m_Drag, client, p);
        break;
      }
      // The press stays a click while all three limits hold. With the defaults, a move of 5 by 0
      // pixels starts a drag at once, and one of 1 pixel does after 2000 ms.
      if (std::abs(s32(p.x) - m_PressPoint.x) < m_DistanceX &&
          std::abs(s32(p.y) - m_PressPoint.y) < m_DistanceY && time - m_PressTime < m_TimeThreshold)
        break;
      if (server) BeginDrag(server, m_PressPoint, m_Button);
      // Without a drag the tracking ends, so a refused press is not offered again at each later
      // move.
      if (!m_Drag) m_Button = kNoButton;
      break;
    case kMsgLeftUp:
    case kMsgRightUp: {
      const s32 button = code == kMsgLeftUp ? kLeftButton : kRightButton;
      if (button != m_Button) break;
      m_Button = kNoButton;
      CDDObject* drag = m_Drag;
      if (!drag) break;
      // Cleared before the callbacks, so they see no running drag; the local pointer keeps the
      // object until the server has been told.
      m_Drag = nullptr;
      const bool accepted = client && client->Drop(drag);
      if (CDDServer* from = drag->m_Server) {
        if (accepted)
          from->OnDropped(drag);
        else
          from->OnDropCancelled(drag);
      }
      delete drag;
      break;
    }
    default:
      break;
  }
}

Result CDDManager::Install(CMessageHeap* queue) {
  if (!queue) return BADPARAMS;
  // A null queue leaves the present manager installed, but a failed allocation or AddFilter after
  // this leaves none.
  Uninstall();
  CDDManager* manager = new (std::nothrow) CDDManager;
  if (!manager) return NOTENOUGHMEM;
  if (Result r = queue->AddFilter(&Filter, 0)) {
    delete manager;
    return r;
  }
  manager->m_Queue = queue;
  g_Manager = manager;
  return nullptr;
}

void CDDManager::Uninstall() {
  CDDManager* manager = g_Manager;
  if (!manager) return;
  if (manager->m_Queue) manager->m_Queue->RemoveFilter(&Filter);
  g_Manager = nullptr;
  delete manager;
}

CDDManager* CDDManager::Get() { return g_Manager; }

int CDDManager::Filter(CMessage* message, MessageResult*) {
  CDDManager* m = g_Manager;
  if (!m || !message || message->sourceKind != kSourceOSWindow ||
      message->targetKind != kTargetWindow || !message->source || !message->target)
    return 1;
  u32 code = message->code;
  if (code == kMsgOSWindowMove) code = kMsgMouseMove;
  if (code < 0x100 || code > 0x1FF) return 1;

  CWindow* target = message->TargetWindow();
  CDesktop* desktop = DOKA::QueryClass<CDesktop>(target);
  Point p = UnpackPoint(message->param1);
  if (desktop) {
    const Point scroll = desktop->GetScrollOffset();
    p = Point{s16(p.x + scroll.x), s16(p.y + scroll.y)};
  }

  if (code == kMsgLeftUp) {
    m->m_PressOwner = nullptr;
    // Without a drag the owner check below returns before OnMouse, so the button is forgotten
    // here. During a drag it is kept, because OnMouse compares it before dropping.
    if (!m->m_Drag) m->m_Button = kNoButton;
  } else if (code == kMsgLeftDown) {
    m->m_PressOwner = message->source;
  }
  if (message->source != m->m_PressOwner && !m->m_Drag) return 1;

  if (!desktop) desktop = target->GetDesktop();
  CWindow* asked = desktop && desktop->GetModal() ? desktop->GetModal() : target;
  if (desktop && !desktop->GetModal()) asked = desktop;
  CDDServer* server = nullptr;
  CDDClient* client = nullptr;
  // A server is sought where the button went down, not where the pointer is now, since the pointer
  // may have left the pressed item before the drag begins.
  if (m->m_Drag)
    client = asked->GetDropClientAt(p);
  else
    server = asked->GetDragServerAt(m->m_PressPoint);
  m->OnMouse(server, client, code, p, message->postTime);
  return 1;
}

}  // namespace DOKA
