// The interpreter: runs one compiled function over its data block (return slot, parameters,
// locals and value stack) up to an instruction budget, calling natives by number.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "TAZSC/scCode.h"
#include "TAZSC/scNative.h"
#include "TAZSC/scScriptInterpreter.h"

namespace TAZSC {

namespace ScTrace {
struct LineRing;
}

enum RunState : u8 {
  kRunSuspended = 0,  // budget used up or a latent operation waits
  kRunFinished = 1,
  kRunFailed = 2,
  kRunKilled = 3,
  kRunKilledDelete = 4,  // killed, and the owner is to be deleted
};

constexpr u32 kInlineDataSize = 256;
constexpr u32 kNestedBudget = 0x0FFFFFFF;
// Script calls nested deeper than this on one thread fail their run, in every build: the stack
// and the handle pool each nesting level uses hold this many whatever the frames' sizes.
constexpr u32 kMaxCallDepth = 256;

// Arguments that native code passes to a script function: each value takes its size rounded up
// to 4 bytes, in declaration order. This replaces a C variable argument list, whose layout on
// 64-bit hosts is not the 4-byte-slot layout the parameters are read in.
class CKQSCArrayInt;

class ArgPacker {
 public:
  ArgPacker& Int(s32 v) { return Bytes(&v, 4); }
  ArgPacker& Bool(bool b) {
    u8 v = b ? 1 : 0;
    return Bytes(&v, 1);
  }
  ArgPacker& Point(s32 x, s32 y, s32 z) {
    s32 v[3] = {x, y, z};
    return Bytes(v, 12);
  }
  ArgPacker& Box(const s32 (&v)[6]) { return Bytes(v, 24); }
  // The script takes over one reference of the string.
  ArgPacker& String(ScriptString* s) {
    CellRef r = ScriptString::RefOf(s);
    return Bytes(&r, 4);
  }
  ArgPacker& Object(HandleValue h) {
    s32 v[2] = {h, 0};
    return Bytes(v, 8);
  }
  ArgPacker& Pointer(Descriptor d) { return Bytes(&d, 8); }
  ArgPacker& Bytes(const void* p, std::size_t n);

  const u8* Data() const { return m_Data.data(); }
  std::size_t Size() const { return m_Data.size(); }

 private:
  std::vector<u8> m_Data;
};

// Reads a packed argument list; every read is bounds-checked.
class ArgReader {
 public:
  ArgReader(const u8* data, std::size_t size) : m_Data(data), m_Size(size) {}
  // Copies n bytes and skips to the next multiple of 4; false when the list is too short.
  bool Read(void* out, std::size_t n);

 private:
  const u8* m_Data;
  std::size_t m_Size;
  std::size_t m_Pos = 0;
};

// An int operand of a whole statement: a local, a constant, or an intarray element read at a
// local index or at a local combined with a local or a constant.
struct FastOperand {
  u8 kind = 0;     // 0 local, 1 constant, 2 element, 3 element at a computed index
  u8 arith = 0;    // kind 3: the index's operator, from kInlineIntAdd
  u8 yConst = 0;   // kind 3: the index's second operand is a constant
  s32 at = 0;      // the local, or the array's value cell
  s32 x = 0;       // the constant, or the index's local
  s32 y = 0;       // kind 3: the second operand's local or constant
};
// A statement decoded whole, run as one step counted as its instructions (see kFastStmtTest).
struct FastStmt {
  u32 bytes = 0;      // its code bytes
  u32 count = 0;      // its instructions
  u32 room = 0;       // the most value-stack bytes its single steps push at once
  u32 localsEnd = 0;  // every local it reads or writes ends at or below this frame offset
  u32 target = 0;     // a test's jump target
  u8 cmp[2] = {};     // a test's comparisons, from kInlineIntEq
  u8 terms = 1;       // a test's comparisons joined by "&&" or "||"
  bool either = false;  // "||"
  u8 elems = 0;         // bit k: operand k is an element (a test's, or an assignment's right side)
  u8 which = 0;       // an assignment's operation: 0 "=", 1 "+=", 2 "-=" (with its discard)
  s32 dest = 0;       // the local assigned, or the array's value cell
  s32 destIndex = 0;  // the element's index local
  FastOperand o[4];
};

// One step of a loop run as a program (see CInterpreter::RunProgram): a line, a whole
// statement, or a jump.
enum FastItemType : u8 { kItemLine, kItemTest, kItemAssign, kItemStore, kItemJump };
// How an item runs: a line, a jump or a test of its own type; kRunTestAnd + FastStmt::elems for a
// test of two comparisons joined by "&&", kRunTestOne + FastStmt::elems for a test of one;
// kRunAssign + FastStmt::which, 3 more with an element on the right and 6 more for an element
// assigned, for an assignment. kRunLined more for a statement that runs the line before it
// first: the item then starts at the line and counts its instruction too.
constexpr u8 kRunTestAnd = 8;
constexpr u8 kRunTestOne = 24;
constexpr u8 kRunAssign = 32;
constexpr u8 kRunLined = 44;
struct FastItem {
  u8 type = kItemLine;
  u8 run = kItemLine;
  u32 pc = 0, next = 0;  // its code offset and the one after it
  u32 count = 0;         // its instructions
  s32 line = 0;     // a line's, or a lined statement's line
  u32 target = 0;   // a jump's target, or a test's when it fails
  u32 inside = 0;   // the item at the target, kOutside when it leaves the program
  FastStmt st;
};
constexpr u32 kOutside = 0xFFFFFFFF;
constexpr u32 kProgramItems = 64;
struct FastProgram {
  u32 first = 0, count = 0;  // its items in m_FastItems
  u32 room = 0, localsEnd = 0;
  bool frame = false;  // some item pushes a descriptor into the frame
};

class CInterpreter final : public TAZ::ScriptInterpreter {
 public:
  // Interpreters come from a pool of blocks that grows by chunks and never shrinks.
  static CInterpreter* Create();
  // Resets the run, frees the data block and its handle, and returns the block to the pool.
  void Destroy();
  static void* operator new(std::size_t size);
  static void operator delete(void* block);
  static CInterpreter* GetCurrent();
  // Called after every SRC_LINE when set. A hook that only observes (it changes no script value
  // or container) lets the interpreter keep what it has looked up across the call.
  using LineHook = void (*)(CInterpreter& in);
  static void SetLineHook(LineHook hook, bool observesOnly = false);
  // Where every executed line is recorded, beside any hook; null records nothing.
  static void SetLineRing(ScTrace::LineRing* ring);

  // Prepares a run of a compiled block: null, "ALLOCFAIL" or "BADPARAMS".
  const char* Call(const u8* block, const u8* args = nullptr, std::size_t argSize = 0);
  // Runs up to the budget; returns the number of executed instructions.
  u32 Execute(u32 budget);
  // After a run: 0 the return slot, 1..count the parameters (by value or "OUT" only).
  const char* GetValue(u32 n, void* destination);
  void Reset();

  void SetSleepTime(u32 ms) override;
  u32 GetSleepTime() const override;
  void RequestKill();

  // Sets up the code of a compiled block (the bytecode store's, on loading) with the registry's
  // native table and no data block; a nested interpreter is kept. A null block, or one whose
  // header does not fit blockSize, leaves the interpreter without code (false for the latter).
  bool InitFromBlock(const u8* block, std::size_t blockSize);
  // The record of a suspended run: state, data block and the managed values on its chain, whose
  // types' persist callbacks (slot 4) save and load what they refer to. Loading needs the code
  // set up first; a record that does not fit it, or any value that fails, throws KOB::Exception
  // and leaves the interpreter without a data block.
  void Persist(KOB::IPersistStream* stream) override;
  // The nested function's description and, iteratively down the chain, every nested interpreter,
  // each handed to the current bytecode store (which writes and reads their records).
  void PersistNested(KOB::IPersistStream* stream) override;
  // During Persist: the stream that a persist callback reads or writes. The value's 4-byte
  // reference is at GetCallAddress(4); a callback returns kNativeDone, anything else fails.
  KOB::IPersistStream* GetPersistStream() const { return m_PersistStream; }
  const std::string& GetNestedScript() const { return m_NestedScript; }

  RunState GetRunState() const { return m_State; }
  const char* GetError() const { return m_Error; }
  s32 GetLine() const { return m_Line; }
  u16 GetAtomicDepth() const { return m_AtomicDepth; }
  s32 GetCurrentNative() const { return m_CurrentNative; }
  u32 GetInstructionOffset() const { return m_Ip; }
  // The offset of the latent native whose call is pending, kNoLatentOffset when none.
  static constexpr u32 kNoLatentOffset = 0xFFFFFFFF;
  u32 GetLatentOffset() const { return m_LatentIp; }
  const u8* GetCode() const { return m_Code; }
  // The compiled block being run (header included); null without code.
  const u8* GetBlock() const { return m_Block; }
  u32 GetCodeSize() const { return m_CodeSize; }
  CInterpreter* GetNested() const { return m_Nested; }
  // The session's loop guard: the game time of the last check (none before the first, so a
  // check at game time 0 starts a count of its own) and the repeat count.
  std::optional<s32> m_LoopGuardTime;
  s32 m_LoopGuardCount = 0;

  // The extra operand of the native being called: the constant of CONS_I / CONS_B, the address
  // of CONS_S's bytes, of a local (CONS_A) or of a resolved descriptor (DEREF).
  // The address is null outside such a call; with a size, null (and a fault) also when the n bytes
  // there leave the local frame or the code they were taken from.
  s32 GetCallValue() const { return m_CallValue; }
  u8* GetCallAddress() const { return m_CallAddress; }
  u8* GetCallAddress(u32 n) {
    if (!m_CallAddress || (m_CallLimit && n > u32(m_CallLimit - m_CallAddress))) {
      m_Fault = true;
      return nullptr;
    }
    return m_CallAddress;
  }

  // Value-stack access for natives. A push past the data block or a pop below it fails, marks
  // the interpreter faulty and ends the run after the current instruction.
  u8* Top() const { return m_Top; }
  u8* DataStart() const { return m_Data; }
  u32 DataSize() const { return m_DataSize; }
  // A script call's frame takes its handle only when something can see it (a descriptor into it,
  // a native, a changing line hook, a suspension): until then this is 0.
  HandleValue GetDataHandle() const { return m_DataHandle; }
  // This frame's data handle, taken now if the frame has none yet.
  HandleValue FrameHandle() { return m_DataHandle || !m_Data ? m_DataHandle : TakeFrameHandle(); }
  bool Push(const void* p, u32 n);
  bool Pop(void* out, u32 n);
  bool Drop(u32 n);
  // Advances the top by n bytes and returns the old top (zeroed), or null.
  u8* Reserve(u32 n);
  s32 PopInt();
  void PushInt(s32 v) { Push(&v, 4); }
  bool PopBool();
  void PushBool(bool b) {
    u8 v = b ? 1 : 0;
    Push(&v, 1);
  }
  Descriptor PopDescriptor();
  void PushDescriptor(Descriptor d) { Push(&d, 8); }
  // Managed values: the 4-byte reference and its chain link.
  bool PushManaged(CellRef ref, u16 type);
  CellRef PopManaged();
  // Takes over one reference of s.
  void PushString(ScriptString* s) { PushManaged(ScriptString::RefOf(s), kTypeString); }
  // The popped reference passes to the caller.
  ScriptString* PopString() { return ScriptString::FromRef(PopManaged()); }
  u8* GetChainHead() const { return m_ChainHead; }
  void Fault() { m_Fault = true; }

 private:
  CInterpreter() = default;
  ~CInterpreter() override;
  CInterpreter(const CInterpreter&) = delete;
  CInterpreter& operator=(const CInterpreter&) = delete;

  // Sets up the data block of a block's function with an empty value stack; its handle is taken
  // at once unless lazyHandle (a script call's frame, see FrameHandle).
  const char* Prepare(const u8* block, bool lazyHandle = false);
  // Whether a descriptor's handle names this frame.
  bool IsOwnHandle(HandleValue h) const { return h != 0 && h == m_DataHandle; }
  // Whether the frame has its handle: whole statements that push an address into it run only
  // then, since single steps in a frame without one take it or leave it as their own rules say.
  bool HasFrameHandle() const { return IsOwnHandle(m_DataHandle); }
  // Whether the descriptor d, read at stack address at, names this frame: by its handle, or as
  // the address pushed there before the frame had one.
  bool IsOwnDescriptor(const u8* at, const Descriptor& d) const {
    return d.handle ? d.handle == m_DataHandle
                    : m_PendingAt != kNoPending && at == m_Data + m_PendingAt &&
                          d.offset == m_PendingOffset;
  }
  // An operation took the address at stack address at off the stack.
  void ConsumedAddress(const u8* at) {
    if (m_PendingAt != kNoPending && at == m_Data + m_PendingAt) m_PendingAt = kNoPending;
  }
  void FreeData();
  HandleValue TakeFrameHandle();
  // Reset's shortcut for frames whose release calls no native; false when it does not apply.
  bool ResetPlain();
  // Returns the run's position and stack to their start.
  void ClearRun();
  // Execute as a script call runs its callee: no new run from outside begins.
  u32 Run(u32 budget);
  // Run's loop from instruction count i; afterFast goes on as after a fast run (RunFast) that
  // stopped there. A frame left unfinished is suspended.
  void Loop(u64& i, u64& b, u64& limit, bool afterFast);
  // Sets up a script call of function index on the kept spare without a native (ArmSpare);
  // false when that does not apply.
  bool ArmQuickCall(u16 index);
  // A script call of function index made on the kept spare (ArmQuickCall), its callee run from
  // here and the call finished; false, with nothing done, when that does not apply.
  bool QuickScriptCall(u16 index, u64 i, u64& budget, u64& limit);
  // After the callee's run: the result on the stack and the call done, or a suspension that
  // lowers budget and limit to i, or the end the callee's state asks for.
  void FinishScriptCall(u64 i, u64& budget, u64& limit);
  // FinishScriptCall for a quick call that finished as plain calls do: its result pushed and its
  // interpreter kept as the spare; false, with nothing changed, when that does not apply.
  bool FinishQuickCall();
  // Frees the run and returns every field to its state after Create, keeping allocated buffers.
  void Recycle();
  void SaveRecord(KOB::IPersistStream* stream);
  void LoadRecord(KOB::IPersistStream* stream);
  // Offsets of the chain links from the head down; throws when the chain leaves the frame.
  std::vector<u32> ChainOffsets() const;
  // Throws unless every chain link inside the return slot and parameters is the link of a managed
  // slot of its declared type: Reset releases that area by the declared types, so any other value
  // there would never be released.
  void CheckParameterLinks(const std::vector<u32>& links) const;
  // Zeroes the 4-byte references of the values on the chain and of managed parameter slots.
  void ClearReferences(u8* frame, const std::vector<u32>& links) const;
  void PersistChainValues(KOB::IPersistStream* stream, const std::vector<u32>& links);
  s32 CallNative(u16 f);
  void End(RunState state) {
    m_State = state;
    m_Ended = true;
  }
  void InvalidOpcode();
  // After a native of slot f threw: reports a script error with the reason (and the throw site,
  // when known), fails the run and gives kNativeKill.
  [[gnu::cold]] s32 NativeFailed(u16 f, const char* reason, const char* file, s32 line);
  // Runs a built-in native inline (see InlineOp); false when it cannot apply here.
  bool RunInline(u8 op);
  CKQSCArrayInt* OwnIntArray(const u8* descriptor);
  // The intarray whose value cell the descriptor at p names in this frame, looked up through
  // m_Elem; false when there is none or its storage does not resolve through its handle.
  bool CachedIntArray(const u8* p) {
    Descriptor d;
    std::memcpy(&d, p, 8);
    if (!IsOwnHandle(d.handle) || d.offset < 0 || u64(u32(d.offset)) + 4 > m_DataSize)
      return false;
    CellRef ref;
    std::memcpy(&ref, m_Data + d.offset, 4);
    return (ref != 0 && ref == m_Elem.ref) || LookUpIntArray(ref);
  }
  // Fills m_Elem for the intarray of a value cell; false when there is none or its storage does
  // not resolve through its handle.
  bool LookUpIntArray(CellRef ref);
  // m_Elem's storage address for n bytes at a descriptor, null when it does not name them.
  u8* CachedElement(const Descriptor& d, u32 n) const {
    if (!m_Elem.ref || d.handle != m_Elem.handle || d.offset < 0 ||
        u64(u32(d.offset)) + n > m_Elem.bytes)
      return nullptr;
    return m_Elem.base + d.offset;
  }
  // Executes instructions while i < budget as long as they have an inline form (constants, locals
  // and the built-in int and bool natives, jumps); stops before any other instruction, which
  // Step then executes. Returns the new instruction count. Script calls run here too: a call
  // that suspends lowers budget and limit as Step does.
  u64 RunFast(u64 i, u64& budget, u64& limit);
  // Runs a script call's callee from its start as Run would (RunCallee with readyTop, then
  // Loop), unless kMaxCallDepth calls already run on the thread or its stack is too full for
  // another: then it fails (RefuseCall).
  void RunCall(u8* readyTop);
  void RefuseCall();
  // RunFast for a script call's callee from its start, in a loop of the forms plain function
  // bodies are made of; at any other form it goes on in RunFast. readyTop: the callee was set up
  // just now with this top, its whole budget and decoded forms known to match its code in this
  // epoch; null when that is not known.
  [[gnu::noinline]] u64 RunCallee(u64& budget, u64& limit, u8* readyTop = nullptr);
  // What RunFast may do at the instruction at pc, from the code bytes alone (see FastKind).
  u8 DecodeFast(u32 pc) const;
  // Whether the loop test at pc heads a loop of plain local statements (see kFastLoop).
  bool HeadsLoop(u32 pc) const;
  // The statement starting at pc and its decoded kind, or 0; with plain, also the local
  // assignments of a local or constant that kFastAssign covers.
  u8 ParseStmt(u32 pc, FastStmt& st, bool plain) const;
  // The statement starting at pc, or 0; fills m_FastStmts and m_FastIndex.
  u8 DecodeStmt(u32 pc);
  // Whether a loop headed at pc is made only of lines, whole statements and jumps to its own
  // items, closed by a jump back to pc; fills m_FastItems, m_FastPrograms and m_FastIndex.
  bool BuildProgram(u32 head);
  // Runs the program headed at pc item by item while the budget holds the next one, each counted
  // as its instructions; stops before an item whose checks do not hold, or on leaving the
  // program. The new count; pc the offset reached.
  [[gnu::noinline]] u64 RunProgram(u64 i, u64 budget, u32& pc, u8* top);
  // A statement's int operand (Elem: 0 a local or constant, 1 an element, -1 as o.kind says);
  // false when its single steps would not read it in place.
  template <int Elem>
  bool StmtOperand(const FastOperand& o, const u8* data, s32& v);
  // A whole statement's "dest op= operand;" (Store: "array[local] op= operand;") with the
  // operation which (see FastStmt::which); false, with nothing written, when an element does not
  // resolve in place.
  template <bool Store, int Elem>
  bool StmtAssign(const FastStmt& st, u8* data, u32 which);
  // DecodeFast, with whole statements where no cheaper form applies.
  u8 Decode(u32 pc);
  // The address of an int operand's element, null when a single step would not read it in place.
  u8* OperandElement(const u8* data, s32 cell, s32 index);
  [[gnu::noinline, gnu::aligned(64)]] u64 RunLoopTurns(u32 pc, u8 kind, u64 i, u64 budget);
  // The truth of the value on top for the inline truth natives, -1 when they cannot apply.
  s32 InlineTruth(u8 op);
  // Executes one instruction; a suspension lowers budget and limit to i.
  void Step(u64 i, u64& budget, u64& limit);
  void LatentScriptCall(u16 index, s32 st, u64 i, u64& budget, u64& limit);
  bool MoveArgumentsTo(CInterpreter& nested, const CodeHeader& h);
  // Whether a script call of the block needs no native to set up or to return its result: no
  // managed parameter or result, and a return slot zeroed by the built-in default. Fills m_Shape.
  bool PlainCallShape(const u8* block);
  void PushNestedResult(const CodeHeader& h);
  bool Jump(u32 next, s32 off);

  u8* m_Top = nullptr;
  u8* m_ChainHead = nullptr;
  u32 m_Sleep = 0;
  s32 m_CurrentNative = -1;
  s32 m_Scratch0 = 0;
  u32 m_Scratch1 = 0;
  alignas(8) u8 m_Inline[kInlineDataSize];
  u8* m_Data = nullptr;
  u32 m_DataSize = 0;
  HandleValue m_DataHandle = 0;
  // A frame without its handle pushes the address of one of its own values without it (handle
  // 0): its stack offset and the address's offset, until an assignment takes it off or the handle
  // is taken and written into it (TakeFrameHandle). Anything else that would read it takes the
  // handle first.
  static constexpr u32 kNoPending = 0xFFFFFFFF;
  u32 m_PendingAt = kNoPending;
  s32 m_PendingOffset = 0;
  const u8* m_Block = nullptr;
  CodeHeader m_Header;
  const u8* m_Code = nullptr;
  u32 m_CodeSize = 0;
  u32 m_Ip = 0;  // offset from the code start
  s32 m_Line = 0;
  const NativeHandler* m_Natives = nullptr;
  const char* m_Error = nullptr;
  bool m_OwnsCode = false;
  static constexpr u32 kNoLatent = kNoLatentOffset;
  u32 m_LatentIp = kNoLatent;
  u16 m_AtomicDepth = 0;
  RunState m_State = kRunSuspended;
  bool m_Ended = false;
  bool m_Fault = false;
  u8 m_Kill = 0;
  char* m_Monitor = nullptr;
  CInterpreter* m_Nested = nullptr;
  CInterpreter* m_Spare = nullptr;  // a finished nested interpreter kept for the next script call
  std::string m_NestedScript;
  // The call set-up of the block this interpreter last called, valid in the run epoch it was
  // read in.
  struct CallShape {
    const u8* block = nullptr;
    u64 epoch = 0;
    u32 args = 0;     // the parameters' bytes, moved as one block
    u32 reserve = 0;  // the return slot's zeroed bytes
    u32 result = 0;   // the bytes pushed back as the result
    bool plain = false;
    bool plainRelease = false;  // releasing the parameters and result calls no native
    // Also an int result, and a frame of at most 64 bytes that holds the return slot and the
    // parameters.
    bool small = false;
    u32 index = kNoIndex;       // the function this block was looked up as, in that epoch
  } m_Shape;
  // The function whose name m_NestedScript holds, looked up in that run epoch.
  static constexpr u32 kNoIndex = 0xFFFFFFFF;
  u32 m_NestedIndex = kNoIndex;
  u64 m_NestedEpoch = 0;
  // A finished script call's interpreter kept as the spare with its block and data buffer, in the
  // run epoch it finished in: within that epoch it takes the next call of the same block without
  // reading the block again (ArmSpare).
  u64 m_KeptEpoch = 0;
  bool m_Kept = false;
  // Set, as run epoch << 16 | function index, when RunCallee's repeated-call path has kept the
  // spare again after a call of that function: until any other call set-up or finish in this
  // interpreter clears it, the spare and the call shape are as that path checked them.
  u64 m_LeanToken = 0;
  // Makes the kept spare the nested interpreter of a plain call of its block (shapeRead: m_Shape
  // already describes the block in this epoch); false when that does not apply.
  bool ArmSpare(const u8* block, bool shapeRead = false);
  // Whether the finished nested interpreter can be kept as the spare (see m_Kept): a plain call
  // in this epoch, released without a native.
  bool CanKeepNested() const;
  void KeepNested();
  // Returns the run fields to their state after Prepare: those the interpreter's own
  // instructions change (RearmRun), and those only natives and failures change.
  void Rearm();
  void RearmRun();
  s32 m_CallValue = 0;
  u8* m_CallAddress = nullptr;
  const u8* m_CallLimit = nullptr;  // end of the region the call address lies in; null: unknown
  KOB::IPersistStream* m_PersistStream = nullptr;
  // The intarray last indexed by RunFast, valid only within one RunFast and until it calls out
  // (a native or the line hook may resize or free the array): its cell, handle and storage.
  struct ElementCache {
    CellRef ref = 0;
    HandleValue handle = 0;
    u8* base = nullptr;
    u32 bytes = 0;
    u32 elements = 0;  // the script's elements, after the default one
  } m_Elem;
  // RunFast's decoded forms, one byte per code offset, built at the first backward jump (at the
  // start in a script call's interpreter, which keeps them for its next call) and valid only for
  // the code bytes, data size and inline-op table they were decoded under: a kept table is
  // compared with its copy of the code once per run.
  std::vector<u8> m_Fast;
  std::vector<u8> m_FastBytes;
  const u8* m_FastCode = nullptr;
  u32 m_FastSize = 0;
  u32 m_FastDataSize = 0;
  u32 m_FastGeneration = 0;
  u64 m_FastEpoch = 0;  // the run epoch in which m_Fast was last found to match the code
  bool m_FastChecked = false;    // the code matched m_FastBytes in this run
  bool m_DecodeAtStart = false;  // a script call's interpreter
  // Whole statements decoded so far, and at each one's code offset its slot: its number in
  // bits 16-31, its instructions in bits 8-15 and its bytes in bits 0-7, so that the next offset
  // does not wait for the statement's own loads.
  std::vector<FastStmt> m_FastStmts;
  std::vector<u32> m_FastIndex;
  // Loops run as programs: their items, and each program's, numbered in m_FastIndex at its head.
  std::vector<FastItem> m_FastItems;
  std::vector<FastProgram> m_FastPrograms;
  u8* BuildFast();

  friend struct InterpreterPool;
};

}  // namespace TAZSC
