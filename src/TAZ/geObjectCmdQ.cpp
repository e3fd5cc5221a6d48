// The command queue of a game object and its thread "CommandQueue".
#include <iterator>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geClass.h"
#include "TAZ/geObject.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInt.h"

namespace TAZ {

// The command queue's log channel, enabled and echoed on the game console.
KOB::Debug::Category g_CatCommands("Commands", true, 1);

namespace {
// The atom is made on the first call and then shared, so the start, the kill and the tests below
// all name the same thread.
const KOB::Atom& CommandThreadName() {
  static const KOB::Atom name("CommandQueue");
  return name;
}
constexpr const char* kIdleFallback = "Data/Scripts/Objects/object_idle.vqs";
// Each saved command takes at least this many bytes: a count above bytes left / this is corrupt.
constexpr KOB::u32 kMinCommandBytes = 4 + 1 + 4 + 12 + 4;

// The arguments after "this": an object is a handle and a zero word (the script type is 8 bytes).
void PackArgs(const Command& c, TAZSC::ArgPacker& args) {
  switch (c.kind) {
    case Command::kInt: args.Int(c.intValue); break;
    case Command::kPoint: args.Point(c.point.x, c.point.y, c.point.z); break;
    case Command::kObject: args.Int(c.object.value).Int(0); break;
    case Command::kObjectInt: args.Int(c.object.value).Int(0).Int(c.intValue); break;
    default: break;
  }
}
}  // namespace

// One routine serves saving and loading, so the order of the calls is the saved layout: label,
// name, kind, integer, point, object. The fields are stored whatever the kind, which keeps the
// layout the same for each command.
void Command::Persist(KOB::IPersistStream* stream) {
  stream->Label("Command");
  KOB::PersistString(stream, name);
  stream->PersistU8(&kind);
  stream->PersistS32(&intValue);
  s32 xyz[3] = {point.x, point.y, point.z};
  stream->PersistBytes(xyz, sizeof xyz);
  point = KOB::Point(xyz[0], xyz[1], xyz[2]);
  object.Persist(stream);
  // kind selects the branch in PackArgs, so a loaded value above kObjectInt, or equal to 4, is
  // refused with an exception. The check sits after the last field and does not apply when
  // writing.
  if (!stream->IsWriting() && (kind > kObjectInt || kind == 4)) KOB_THROW(KOB::Persist::Exception);
}

void Command::Start(GameObject* o, s32 delay, u32 sleep) const {
  const KOB::Atom function = o->FindCommandFunction(name);
  TAZSC::ArgPacker args;
  args.Int(o->GetHandle()).Int(0);
  PackArgs(*this, args);
  o->GetScriptable()->StartThreadFunc(false, CommandThreadName(), function, delay, sleep,
                                      args.Data(), args.Size());
}

// Looks for a class function named after the command, so "walk" leads to "walk_dtor", and gives it
// the same arguments as the command itself. A missing class, function or script ends the call
// without a report.
void Command::RunDtor(GameObject* o) const {
  if (!g_RunDestructorScripts || !o->GetClass()) return;
  const KOB::Atom path = o->GetClass()->GetFunction(name + "_dtor");
  if (path == KOB::Atom::Empty()) return;
  const u8* code = TAZSC::ScriptCache::GetByString(path.GetText(), false);
  if (!code) return;
  TAZSC::ArgPacker args;
  args.Int(o->GetHandle()).Int(0);
  PackArgs(*this, args);
  TAZSC::RunScript(code, args);
}

// Falls back to the idle script after reporting an unknown command, so callers get a path they can
// start instead of the empty atom. A missing class is reported with an empty class name.
KOB::Atom GameObject::FindCommandFunction(const std::string& name) {
  IClass* cls = GetClass();
  if (cls) {
    KOB::Atom path = cls->GetFunction(name);
    if (path != KOB::Atom::Empty()) return path;
  }
  ReportScriptError("Error find command %s for class %s!", name.c_str(),
                    cls ? cls->GetName() : "");
  KOB::Debug::SetSourceLocation("geObject_CmdQ", 278);
  KOB::Debug::Error(KOB::Debug::g_CatDebug, "\n%s\n%s", GetCommandHistory(5).c_str(),
                    GetCallStack().c_str());
  return KOB::Atom(kIdleFallback);
}

void GameObject::KillCommandThread() { m_Scriptable->KillThread(CommandThreadName()); }

bool GameObject::IsCommandThreadCurrent() {
  return m_Scriptable->IsThreadCurrent(CommandThreadName());
}

void GameObject::OnScriptThreadEnd(KOB::Atom name) {
  if (name == CommandThreadName()) OnCommandThreadEnd();
}

void GameObject::NextCommand() {
  if (!m_HasCommandQueue) return;
  // An empty queue is filled with "idle" first, so front() below has an element and the object
  // goes on with a command.
  if (m_CommandQueue.empty()) m_CommandQueue.emplace_back("idle");
  m_CurrentCommand = std::move(m_CommandQueue.front());
  m_CommandQueue.pop_front();
  StartCommandThread(m_CurrentCommand, 1, 1000);
  m_CommandKilled = 0;
  m_InterruptionPending = 0;
}

// The command's "_dtor" function may destroy the object: the operations that run it hold the
// object, start no further command once it is to go, and let the hold delete it at their end.
void GameObject::OnCommandThreadEnd() {
  Hold hold(this);
  RunCommandDtor(m_CurrentCommand);
  if (m_DestroyPending) return;
  // A command that ended by itself is followed by the next one. After a kill the ...Now methods
  // call NextCommand themselves, so nothing is started here, unless m_InterruptionPending says
  // that the killed thread was the caller and the change waits for its end.
  if (!m_CommandKilled || m_InterruptionPending) NextCommand();
}

void GameObject::InsertCommand(const Command& c) {
  if (m_HasCommandQueue && !m_QueueLocked) m_CommandQueue.push_front(c);
}

void GameObject::AppendCommand(const Command& c) {
  if (m_HasCommandQueue && !m_QueueLocked) m_CommandQueue.push_back(c);
}

void GameObject::KillCurrent() {
  // Set before the kill, so that a thread end handled during it sees the flag and does not start
  // the next command too early.
  m_CommandKilled = 1;
  KillCommandThread();
}

void GameObject::PrependCommandNow(const Command& c) {
  if (!m_HasCommandQueue) return;
  Hold hold(this);
  KillCurrent();
  if (m_DestroyPending) return;
  // The interrupted command goes back in first and c in front of it: with X running and A waiting,
  // the queue becomes c, X, A. NextCommand then takes c, and X is started afresh after it.
  m_CommandQueue.push_front(m_CurrentCommand);
  m_CommandQueue.push_front(c);
  NextCommand();
}

void GameObject::SetCommandNow(const Command& c) {
  if (!m_HasCommandQueue) return;
  Hold hold(this);
  KillCurrent();
  if (m_DestroyPending) return;
  m_CommandQueue.clear();
  m_CommandQueue.push_back(c);
  NextCommand();
}

void GameObject::KillCommandNow() {
  if (!m_HasCommandQueue) return;
  Hold hold(this);
  KillCurrent();
  if (m_DestroyPending) return;
  NextCommand();
}

// Returns true when the call comes from the command thread itself. The queue is then prepared
// here, the caller must end the thread, and OnCommandThreadEnd starts c. Otherwise the switch is
// done at once and the result is false, as it is for a locked or missing queue.
bool GameObject::PrependCommand(const Command& c) {
  if (!m_HasCommandQueue || m_QueueLocked) return false;
  if (!IsCommandThreadCurrent()) {
    PrependCommandNow(c);
    return false;
  }
  KillCurrent();
  m_InterruptionPending = 1;
  m_CommandQueue.push_front(m_CurrentCommand);
  m_CommandQueue.push_front(c);
  return true;
}

bool GameObject::SetCommand(const Command& c) {
  if (!m_HasCommandQueue || m_QueueLocked) return false;
  if (!IsCommandThreadCurrent()) {
    SetCommandNow(c);
    return false;
  }
  KillCurrent();
  m_InterruptionPending = 1;
  m_CommandQueue.clear();
  m_CommandQueue.push_back(c);
  return true;
}

bool GameObject::KillCommand() {
  if (!m_HasCommandQueue || m_QueueLocked) return false;
  if (!IsCommandThreadCurrent()) {
    KillCommandNow();
    return false;
  }
  KillCurrent();
  m_InterruptionPending = 1;
  return true;
}

s32 GameObject::GetCommandQueueSize() const {
  return m_HasCommandQueue ? s32(m_CommandQueue.size()) + 1 : 0;
}

// Index 0 is the running command and 1 to size() are the waiting ones, so with two waiting
// commands 0, 1 and 2 are valid and 3 gives null. The pointer is good until the queue changes.
const Command* GameObject::GetQueueCommand(u32 n) const {
  if (!m_HasCommandQueue || n > m_CommandQueue.size()) return nullptr;
  if (n == 0) return &m_CurrentCommand;
  return &*std::next(m_CommandQueue.begin(), n - 1);
}

std::string GameObject::GetQueueCommandName(u32 n) const {
  const Command* c = GetQueueCommand(n);
  return c ? c->name : std::string();
}

s32 GameObject::GetQueueCommandInt(u32 n) const {
  const Command* c = GetQueueCommand(n);
  return c ? c->intValue : -1;
}

KOB::Point GameObject::GetQueueCommandPoint(u32 n) const {
  const Command* c = GetQueueCommand(n);
  return c ? c->point : KOB::Point(0, 0, KOB::kNoHeight);
}

s32 GameObject::GetQueueCommandObj(u32 n) const {
  const Command* c = GetQueueCommand(n);
  return c ? c->object.value : 0;
}

std::string GameObject::GetCommandHistory(u32 n) const {
  const std::size_t count = m_CommandHistory.size();
  // Picks the last n entries: with 8 entries and n = 5 it starts at 3. Zero, or an n of at least
  // the entry count, means the whole history.
  const std::size_t first = n == 0 || n >= count ? 0 : count - n;
  std::string out;
  for (std::size_t i = first; i < count; ++i) {
    if (i != first) out += '\n';
    out += m_CommandHistory[i];
  }
  return out;
}

std::string GameObject::GetCallStack() const {
  std::string out = m_CommandHistory.empty() ? std::string() : m_CommandHistory.back();
  out += ":\n";
  if (m_Scriptable) out += m_Scriptable->GetCommandLocation();
  return out;
}

void GameObject::PersistCommands(KOB::IPersistStream* stream) {
  bool killed = m_CommandKilled, pending = m_InterruptionPending, locked = m_QueueLocked;
  stream->PersistBool(&killed);
  stream->PersistBool(&pending);
  stream->PersistBool(&m_HasCommandQueue);
  stream->PersistBool(&locked);
  m_CommandKilled = killed;
  m_InterruptionPending = pending;
  m_QueueLocked = locked;
  m_CurrentCommand.Persist(stream);
  s32 count = s32(m_CommandQueue.size());
  stream->PersistS32(&count);
  if (stream->IsWriting()) {
    for (Command& c : m_CommandQueue) c.Persist(stream);
    return;
  }
  // The count is checked before the old queue is cleared and before the loop relies on it. With 25
  // bytes as the least size, 100 bytes left allow four commands at most.
  KOB::Persist::CheckCount(stream, count, kMinCommandBytes);
  m_CommandQueue.clear();
  for (s32 i = 0; i < count; ++i) {
    Command c;
    c.Persist(stream);
    m_CommandQueue.push_back(std::move(c));
  }
}

}  // namespace TAZ
