// Interface messages and the time-ordered message queue. Posted messages wait in a CMessageHeap,
// ordered by due time and then by sequence number, until DispatchDue hands the due ones to their
// targets; filters see every delivered message first and may consume it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "DOKA/uiContainers.h"
#include "DOKA/uiObject.h"
#include "KOB/crTypes.h"

namespace DOKA {

using KOB::s16;
using KOB::s32;
using KOB::u32;

class CWindow;
struct CMessage;

// Parameters are wide enough to carry a pointer (re-layout messages pass rectangles).
using MessageParam = std::uintptr_t;
// Delivery results: a target's 32-bit result, or what a consuming filter left in its result slot
// (which starts as the message's address).
using MessageResult = std::intptr_t;

// Target of kind kTargetFunction.
using MessageFunc = MessageResult (*)(CMessage* message);
// Target of kind kTargetObject.
class IMessageTarget {
 public:
  virtual ~IMessageTarget() = default;
  virtual MessageResult OnMessage(CMessage* message) = 0;
};
// Sees a message before its target: returns non-zero to let it continue, 0 to consume it (the
// value in result is then the delivery result).
using MessageFilter = int (*)(CMessage* message, MessageResult* result);

// Target kinds.
constexpr s16 kTargetCancelled = 0;  // never delivered
constexpr s16 kTargetNone = 1;       // only the filters see it
constexpr s16 kTargetFunction = 2;
constexpr s16 kTargetObject = 3;
constexpr s16 kTargetWindow = 16;
// Source kinds.
constexpr s16 kSourceNone = 0;
constexpr s16 kSourceTerminal = 8;
constexpr s16 kSourceOSWindow = 9;
constexpr s16 kSourceWindow = 16;

// Window, function and object targets are stored as void* converted from CWindow*, MessageFunc
// and IMessageTarget*; they are compared by address only.
struct CMessage {
  s16 targetKind = kTargetCancelled;
  void* target = nullptr;
  s16 sourceKind = kSourceNone;
  void* source = nullptr;
  u32 code = 0;
  MessageParam param1 = 0;
  MessageParam param2 = 0;
  u32 postTime = 0;  // terminal clock in milliseconds when made
  u32 dueTime = 0;   // post time plus delay; wraps with the clock
  u32 sequence = 0;  // creation number; 0 for sent window messages

  CWindow* TargetWindow() const { return static_cast<CWindow*>(target); }
  CWindow* SourceWindow() const { return static_cast<CWindow*>(source); }
  void SetTarget(MessageFunc function) {
    targetKind = kTargetFunction;
    target = reinterpret_cast<void*>(function);
  }
  void SetTarget(IMessageTarget* object) {
    targetKind = kTargetObject;
    target = object;
  }
  void Cancel() {
    targetKind = kTargetCancelled;
    target = nullptr;
  }
};
// The field order of the record; with 32-bit pointers it packs into 40 bytes, with 64-bit
// pointers the pointers, the parameters and their alignment widen it to 72.
static_assert(offsetof(CMessage, targetKind) < offsetof(CMessage, target) &&
              offsetof(CMessage, target) < offsetof(CMessage, sourceKind) &&
              offsetof(CMessage, sourceKind) < offsetof(CMessage, source) &&
              offsetof(CMessage, source) < offsetof(CMessage, code) &&
              offsetof(CMessage, code) < offsetof(CMessage, param1) &&
              offsetof(CMessage, param1) < offsetof(CMessage, param2) &&
              offsetof(CMessage, param2) < offsetof(CMessage, postTime) &&
              offsetof(CMessage, postTime) < offsetof(CMessage, dueTime) &&
              offsetof(CMessage, dueTime) < offsetof(CMessage, sequence));
static_assert(sizeof(CMessage) == (sizeof(void*) == 4 ? 40 : 72));

// The program-wide sequence counters: one for messages posted by windows, one for the messages that
// terminals and OS windows make. Each use takes the next number.
extern u32 g_WindowMessageSequence;
extern u32 g_TerminalMessageSequence;
inline u32 NextWindowMessageSequence() { return ++g_WindowMessageSequence; }
inline u32 NextTerminalMessageSequence() { return ++g_TerminalMessageSequence; }

// Clock times wrap at 2^32 ms; a time counts as earlier by the signed difference, so times within
// 2^31 ms (24.8 days) of each other compare correctly across the wrap.
inline bool IsTimeBefore(u32 a, u32 b) { return s32(a - b) < 0; }

// Push result when no block is left for a message.
extern const char MHFULLHEAP[];

class CMessageHeap : public CHeap {
 public:
  // Room for capacity messages (the heap doubles when it fills with live messages) and a fixed
  // table of filterCapacity filters.
  CMessageHeap(u32 capacity, u32 filterCapacity);
  // Frees the filter table and every queued message.
  virtual ~CMessageHeap();

  // Hands the message to its target by kind: a function or an object's OnMessage; 0 for any other
  // kind (window delivery belongs to the desktop's queue).
  virtual MessageResult Dispatch(CMessage* message);
  // Up to maximum times: stops when the queue is empty or the first message is due after now,
  // otherwise takes it out, delivers it (a cancelled one is dropped) and frees it. Returns the
  // number taken out.
  virtual u32 DispatchDue(u32 now, u32 maximum);
  // Due time of the first message; 0 when the queue is empty (see GetCount).
  virtual u32 GetNextDueTime();
  // Cancels the message at a storage position 1 to count; other positions do nothing.
  virtual void CancelAt(u32 position);
  // Messages to the object are cancelled; messages from it lose their source and still arrive.
  virtual void RemoveWindow(const void* object);
  // Inserts the filter ahead of every filter of the same or lower priority. UNKNOWNERROR when the
  // table is full or missing.
  virtual Result AddFilter(MessageFilter filter, s32 priority);
  // UNKNOWNERROR when the filter is not in the table.
  virtual Result RemoveFilter(MessageFilter filter);
  // Queues a copy; a cancelled message is not queued. A full heap is compacted first. MHFULLHEAP
  // when no block is left (the message is lost); ALLOCFAIL or UNKNOWNERROR from the heap when the
  // message cannot be inserted.
  virtual Result Push(const CMessage& message);
  // Filters in table order, then Dispatch. 0 for a cancelled message.
  virtual MessageResult Deliver(CMessage* message);
  virtual CMessage* AllocMessage();
  virtual void FreeMessage(CMessage* message);
  // Frees the cancelled messages and rebuilds the heap; when it is still full its capacity
  // doubles. ALLOCFAIL when it cannot grow.
  virtual Result Compact();

  // Cancels every queued message with the code whose target or source is the window and whose
  // parameters equal the given ones (null matches any value).
  void CancelMessages(const CWindow* window, u32 code, const MessageParam* param1,
                      const MessageParam* param2);
  // The first queued message in storage order that matches as for CancelMessages and is not
  // cancelled, or null.
  CMessage* FindMessage(const CWindow* window, u32 code, const MessageParam* param1,
                        const MessageParam* param2);

  // Ordering: earlier due time first (wrap-safe, see IsTimeBefore), then the smaller sequence.
  static int CompareMessages(const void* a, const void* b);

  u32 GetFilterCount() const { return m_FilterCount; }
  MessageFilter GetFilter(u32 index) const {
    return index < m_FilterCount ? m_Filters[index].filter : nullptr;
  }

 private:
  struct FilterEntry {
    s32 priority;
    MessageFilter filter;
  };
  CMessage* MessageAt(u32 position) const { return static_cast<CMessage*>(At(position)); }

  FilterEntry* m_Filters = nullptr;
  u32 m_FilterCapacity = 0;
  u32 m_FilterCount = 0;
};

// Message codes.

// Mouse: parameter 1 holds the point (x low 16 bits, y high 16 bits).
constexpr u32 kMsgMouseEnter = 0x1;
constexpr u32 kMsgMouseLeave = 0x2;
constexpr u32 kMsgCaptureLost = 0x3;
constexpr u32 kMsgMouseMove = 0x101;
constexpr u32 kMsgLeftDown = 0x111;
constexpr u32 kMsgLeftUp = 0x112;
constexpr u32 kMsgLeftDoubleClick = 0x113;
constexpr u32 kMsgRightDown = 0x121;
constexpr u32 kMsgRightUp = 0x122;
constexpr u32 kMsgRightDoubleClick = 0x123;
constexpr u32 kMsgMiddleDown = 0x131;
constexpr u32 kMsgMiddleUp = 0x132;
constexpr u32 kMsgMiddleDoubleClick = 0x133;
constexpr u32 kMsgWheel = 0x1200;  // parameter 2: signed notches

// Keys: parameter 1 = (virtual key << 16) | character, parameter 2 = modifier bits.
constexpr u32 kMsgKeyDown = 0x201;
constexpr u32 kMsgKeyUp = 0x202;
constexpr u32 kMsgChar = 0x203;
constexpr u32 kMsgFocusGained = 0x204;
constexpr u32 kMsgFocusLost = 0x205;
constexpr u32 kMsgImeStart = 0x210;
constexpr u32 kMsgImeEnd = 0x211;
constexpr u32 kMsgImeChange = 0x212;
constexpr u32 kModAlt = 1;
constexpr u32 kModCtrl = 2;
constexpr u32 kModShift = 8;
// Added to the code when a control passes a message on to its parent.
constexpr u32 kMsgFromChild = 0x8000;

// OS window to desktop.
constexpr u32 kMsgTick = 0x0;
constexpr u32 kMsgPaletteChanged = 0x500;
constexpr u32 kMsgOSWindowRectChanged = 0x900;
constexpr u32 kMsgBackBufferReleased = 0xA00;
constexpr u32 kMsgOSWindowDestroyed = 0xB00;

// Between windows.
constexpr u32 kMsgCommand = 0x12345604;
constexpr u32 kMsgButtonRepeat = 0x12345605;
constexpr u32 kMsgButtonState = 0x12345606;
constexpr u32 kMsgButtonDoubleCommand = 0x12345607;
constexpr u32 kMsgControlQuery = 0x2867354;
constexpr u32 kMsgRelayout = 0x2dfbdfa;
constexpr u32 kMsgStoreLayoutOnShow = 0x2dfbdfb;
constexpr u32 kMsgStoreLayout = 0x2dfbdfc;
constexpr u32 kMsgCloseRequest = 0x2dfbdfd;
constexpr u32 kMsgFocusDestroyed = 0x2897122;
constexpr u32 kMsgOSWindowResized = 0x2897123;
constexpr u32 kMsgCoveredRegionHanded = 0x2d98e92;
constexpr u32 kMsgDialogAnimFirst = 0x67a5d769;  // to kMsgDialogAnimLast
constexpr u32 kMsgDialogAnimLast = 0x67a5d76d;
constexpr u32 kMsgFrameShow = 0x8008000;
constexpr u32 kMsgFrameHide = 0x8008001;
constexpr u32 kMsgFrameRaise = 0x8008002;
constexpr u32 kMsgSpinStep = 0x1a000000;
constexpr u32 kMsgSpinRepeat = 0x1a000001;
constexpr u32 kMsgScrollFirst = 0x23432301;  // to kMsgScrollLast
constexpr u32 kMsgScrollLast = 0x23432304;
constexpr u32 kMsgScrollRepeat = 0x23432315;
constexpr u32 kMsgTextFirst = 0x2babde1;  // to kMsgTextLast
constexpr u32 kMsgTextChanged = 0x2babde1;
constexpr u32 kMsgTextEnter = 0x2babde4;
constexpr u32 kMsgTextLast = 0x2babdeb;
constexpr u32 kMsgCaretBlink = 0x2babdfe;
constexpr u32 kMsgComboFirst = 0x1a000003;  // to kMsgComboLast
constexpr u32 kMsgComboLast = 0x1a000005;
constexpr u32 kMsgTreeFirst = 0xc100002;  // to kMsgTreeLast
constexpr u32 kMsgTreeLast = 0xc10000a;

}  // namespace DOKA
