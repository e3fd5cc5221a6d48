/*
 * Keeps the values and object lists that scripts store by name, and offers them to scripts as
 * natives. Values are held as text, whatever their type; lists get an index in the order they are
 * first named and are created on first use. A native pops its arguments last to first, finds the
 * one global environment through Env and pushes its result. CreateScriptEnvironment must run
 * before the natives can store anything. Saved script values refer to an environment list by its
 * index, so they share the same list again after loading.
 */
#include "TAZ/scEnv.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "KOB/blk.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/fs.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"
#include "TAZSC/scValueNatives.h"

namespace TAZSC {

using TAZ::GameObject;
using TAZ::ObjList;

// All slots exist from the start but hold null until List fills them, so code that reads m_Lists
// directly must allow for null.
CSCEnvironment::CSCEnvironment() : m_Lists(std::size_t(kListCount), nullptr) {}

ObjList* CSCEnvironment::List(s32 index) {
  // A reference to the slot, so that the new list is stored in the table itself. The index must
  // lie in [0, kListCount).
  ObjList*& list = m_Lists[std::size_t(index)];
  if (!list) {
    list = new ObjList;
    // The environment's own reference, which its destructor gives back.
    list->AddRef();
  }
  return list;
}

// A saved script value's reference to an environment list.
class EnvListRef final : public KOB::IPersistent {
 public:
  static constexpr KOB::u32 kClassId = 0x656E766C;  // "envl"
  // The default index is out of range and stands only until Persist reads a real one.
  explicit EnvListRef(s32 index = -1) : m_Index(index) {}
  void Persist(KOB::IPersistStream* stream) override {
    stream->Label("EnvListRef");
    stream->PersistS32(&m_Index);
    if (m_Index < 0 || m_Index >= CSCEnvironment::kListCount)
      KOB_THROW(KOB::Persist::Exception);
  }
  KOB::u32 GetClassId() override { return kClassId; }
  s32 GetIndex() const { return m_Index; }

 private:
  s32 m_Index;
};

CSCEnvironment::~CSCEnvironment() {
  for (ObjList* l : m_Lists) ObjList::Release(l);  // null for a list never made
}

void CSCEnvironment::WriteString(const char* key, const char* value) {
  // A null key means the empty key, and a null value is stored as empty text.
  m_Values[key ? key : ""] = value ? value : "";
}
void CSCEnvironment::WriteString(const std::string& key, const std::string& value) {
  m_Values[key] = value;
}
void CSCEnvironment::WriteInt(const char* key, s32 value) {
  // Stored as decimal text, so a number written here can be read by ReadString too.
  WriteString(std::string(key ? key : ""), std::to_string(value));
}
void CSCEnvironment::WriteInt(const std::string& key, s32 value) {
  WriteString(key, std::to_string(value));
}
std::string CSCEnvironment::ReadString(const char* key) {
  return ReadString(std::string(key ? key : ""));
}
std::string CSCEnvironment::ReadString(const std::string& key) {
  auto it = m_Values.find(key);
  // A missing key and a stored empty text look the same to the caller.
  return it == m_Values.end() ? std::string() : it->second;
}
s32 CSCEnvironment::ReadInt(const char* key) { return ReadInt(std::string(key ? key : "")); }
// Gives 0 for a missing key and for text that doesn't start with a number. Reading stops at the
// first character that doesn't fit: "12abc" gives 12, and an object entry such as "$$5$$" gives 0.
s32 CSCEnvironment::ReadInt(const std::string& key) {
  auto it = m_Values.find(key);
  if (it == m_Values.end()) return 0;
  // atol's reading, kept within 32 bits.
  return s32(std::strtoll(it->second.c_str(), nullptr, 10));
}

void CSCEnvironment::WriteObj(const std::string& key, GameObject* object) {
  char text[32];
  // The markers tell an object from a plain number: handle 513 becomes "$$513$$", and a null
  // object "$$0$$".
  std::snprintf(text, sizeof text, "$$%d$$", object ? int(object->GetHandle()) : 0);
  m_Values[key] = text;
}

GameObject* CSCEnvironment::ReadObj(const std::string& key) {
  auto it = m_Values.find(key);
  if (it == m_Values.end()) return nullptr;
  const std::string& v = it->second;
  // Five characters is the shortest valid form, one digit between two pairs of markers. The length
  // test must come first, as the later ones count back from the end.
  if (v.size() < 5 || v.compare(0, 2, "$$") != 0 || v.compare(v.size() - 2, 2, "$$") != 0)
    return nullptr;
  // For "$$513$$" the size is 7, so three characters are taken from position 2.
  const std::string digits = v.substr(2, v.size() - 4);
  char* end = nullptr;
  const long long h = std::strtoll(digits.c_str(), &end, 10);
  // Text left after the number, as in "5x", makes the entry invalid. The range test keeps the cast
  // below from changing the value.
  if (digits.empty() || *end || h < INT32_MIN || h > INT32_MAX) return nullptr;
  return GameObject::FromHandle(s32(h));
}

// Returns the list of that name, giving an unknown name the next free index. Once the indexes are
// used up, known names still work and a new one gets null.
ObjList* CSCEnvironment::GetNamedList(const std::string& name) {
  auto it = m_ListNames.find(name);
  if (it != m_ListNames.end()) return List(it->second);
  if (m_ListCounter >= kListCount) return nullptr;
  // The counter goes up only after the name is stored and the list fetched, so both use the same
  // index.
  m_ListNames.emplace(name, m_ListCounter);
  return List(m_ListCounter++);
}

std::string CSCEnvironment::ExportText() const {
  std::string out;
  // An entry hp with value 12 becomes the line hp = "12". Lines come in the hash map's order,
  // unlike the sorted order of Persist.
  for (const auto& [key, value] : m_Values) out += key + " = \"" + value + "\"\r\n";
  return out;
}

void CSCEnvironment::Persist(KOB::IPersistStream* stream) {
  if (stream->IsWriting()) {
    // In key order: the hash maps' order depends on how they were filled, and a loaded
    // environment must save the same bytes as the one that was saved.
    const std::map<std::string, std::string> values(m_Values.begin(), m_Values.end());
    KOB::u32 count = KOB::u32(values.size());
    stream->PersistU32(&count);
    for (const auto& [key, value] : values) {
      std::string k = key, v = value;
      KOB::PersistString(stream, k);
      KOB::PersistString(stream, v);
    }
    stream->PersistS32(&m_ListCounter);
    const std::map<std::string, s32> listNames(m_ListNames.begin(), m_ListNames.end());
    KOB::u32 names = KOB::u32(listNames.size());
    stream->PersistU32(&names);
    for (const auto& [name, index] : listNames) {
      std::string n = name;
      s32 i = index;
      KOB::PersistString(stream, n);
      stream->PersistS32(&i);
    }
    // A list never asked for is written as an empty one the environment holds; a run of them
    // goes as one block.
    KOB::u32 unmade = 0;
    // Each slot yields one record in index order, as loading finds a list by its position alone.
    // With slots null, null, A, null the calls write two empty records, A, then one empty record
    // after the loop.
    for (ObjList* l : m_Lists) {
      if (!l) {
        ++unmade;
        continue;
      }
      ObjList::WriteEmptyRecords(stream, unmade);
      unmade = 0;
      l->Persist(stream);
    }
    ObjList::WriteEmptyRecords(stream, unmade);
    return;
  }
  // Everything is read into locals and swapped in only after the last check, so a bad record that
  // throws leaves the present environment as it was.
  std::unordered_map<std::string, std::string> values;
  KOB::u32 count = 0;
  stream->PersistU32(&count);
  KOB::Persist::CheckCount(stream, s32(count), 8);
  for (KOB::u32 i = 0; i < count; ++i) {
    std::string k, v;
    KOB::PersistString(stream, k);
    KOB::PersistString(stream, v);
    values[k] = v;
  }
  s32 counter = 0;
  stream->PersistS32(&counter);
  // The counter may equal kListCount, which means that every index is taken; a name's index must
  // be below the counter.
  if (counter < 0 || counter > kListCount) KOB_THROW(KOB::Persist::Exception);
  KOB::u32 names = 0;
  stream->PersistU32(&names);
  KOB::Persist::CheckCount(stream, s32(names), 8);
  std::unordered_map<std::string, s32> listNames;
  std::set<s32> indexes;
  for (KOB::u32 i = 0; i < names; ++i) {
    std::string n;
    s32 index = 0;
    KOB::PersistString(stream, n);
    stream->PersistS32(&index);
    // Two names may not share an index, nor may a name come twice, just as GetNamedList would have
    // assigned them.
    if (index < 0 || index >= counter || !indexes.insert(index).second ||
        !listNames.emplace(n, index).second)
      KOB_THROW(KOB::Persist::Exception);
  }
  // The stream has exactly kListCount list records, with no count before them, so changing that
  // constant changes the format.
  std::vector<std::vector<TAZ::Handle>> lists(static_cast<std::size_t>(kListCount));
  for (std::vector<TAZ::Handle>& entries : lists) ObjList::PersistEntries(stream, 0, entries);
  m_Values.swap(values);
  m_ListNames.swap(listNames);
  m_ListCounter = counter;
  for (s32 i = 0; i < kListCount; ++i) {
    const std::vector<TAZ::Handle>& entries = lists[std::size_t(i)];
    // A list that exists is refilled in place, not replaced, so pointers to it stay good. A slot
    // that is null stays null when its record is empty.
    if (m_Lists[std::size_t(i)] || !entries.empty())
      List(i)->Handles().assign(entries.begin(), entries.end());
  }
}

namespace {

using TAZSC::Args::PopHandle;
void DumpLine(const std::string& line) {
  KOB::Debug::SetSourceLocation("TAZ/scEnv", 0);
  KOB::Debug::Log(KOB::Debug::g_CatDebug, "%s", line.c_str());
}
}  // namespace

void CSCEnvironment::Dump() {
  DumpLine("\r\n--------[ Script environment ]--------\r\n");
  for (const auto& [key, value] : m_Values) DumpLine(key + " = " + value + "\r\n");
  DumpLine("\r\nLists: \r\n");
  for (const auto& [name, index] : m_ListNames) {
    if (index >= m_ListCounter) {
      DumpLine(name + " = [invalid list]\r\n");
      continue;
    }
    std::string line = name + " = [";
    if (ObjList* list = m_Lists[std::size_t(index)])
      for (TAZ::Handle& h : list->Handles()) {
        // Tested before each item, and an item adds at most 31 characters, so the line can pass
        // the limit only slightly.
        if (line.size() > 65435) {
          line += "...buffer too small...";
          break;
        }
        // Read before IsValid, which would clear it in a stale handle; the slot printed below is
        // read afterwards. As h refers to the list's own entry, dumping also clears stale entries
        // in the list.
        const KOB::u8 generation = h.Generation();
        if (!h.IsNullValue()) h.IsValid();  // a stale handle is cleared
        char item[32];
        std::snprintf(item, sizeof item, "%d(%d) ", int(h.Slot()), int(generation));
        line += item;
      }
    DumpLine(line + "]\r\n");
  }
  DumpLine("\r\n--------[ End Of Script environment ]--------\r\n");
}

// Puts a realm's keys in the common table under a prefix. The handle's low eight bits are dropped:
// handle 1281 gives 5, so key "hp" becomes "/realm5hp". The realm must not be null.
std::string RealmLocalKey(const GameObject* realm, const std::string& key) {
  return "/realm" + std::to_string(realm->GetHandle() >> 8) + key;
}

namespace {
// The environment that the natives and the persist functions work on; null before creation and
// after destruction.
CSCEnvironment* g_Env = nullptr;
}

// Replaces an existing environment, so pointers obtained earlier from GetScriptEnvironment are
// dead after this call.
void CreateScriptEnvironment() {
  delete g_Env;
  g_Env = new CSCEnvironment;
}
void DestroyScriptEnvironment() {
  delete g_Env;
  g_Env = nullptr;
}
void PersistScriptEnvironment(KOB::IPersistStream* stream) {
  // Nothing in the stream marks a missing environment, so saving and loading must agree on whether
  // there is one.
  if (g_Env) g_Env->Persist(stream);
}

// Saves or loads a script value that holds a list. A list of the environment goes as its index, so
// that the loaded value shares the environment's list and doesn't get a copy; another list goes as
// an object of its own.
void PersistObjListValue(KOB::IPersistStream* stream, ObjList*& list) {
  CSCEnvironment* env = g_Env;
  if (stream->IsWriting()) {
    s32 index = -1;
    if (env && list) {
      // The list is matched by pointer, not by name or content.
      const auto at = std::find(env->m_Lists.begin(), env->m_Lists.end(), list);
      if (at != env->m_Lists.end()) index = s32(at - env->m_Lists.begin());
    }
    if (index < 0) {
      stream->PersistPtr(static_cast<KOB::IPersistent*>(list));
      return;
    }
    // One reference object per index is kept and reused, so that several values holding the same
    // list give the stream the same pointer.
    std::unique_ptr<EnvListRef>& ref = env->m_SavedRefs[index];
    if (!ref) ref = std::make_unique<EnvListRef>(index);
    stream->PersistPtr(static_cast<KOB::IPersistent*>(ref.get()));
    return;
  }
  // Both classes a value may turn out to be must be known to the factory before the pointer is
  // read.
  ObjList::RegisterFactory();
  KOB::CPersistFactory::Instance()->RegisterPlain(
      EnvListRef::kClassId, [] { return static_cast<KOB::IPersistent*>(new EnvListRef); });
  KOB::IPersistent* read = stream->PersistPtr(static_cast<KOB::IPersistent*>(nullptr));
  list = nullptr;
  if (!read) return;
  if (auto* l = dynamic_cast<ObjList*>(read)) {
    list = l;
    return;
  }
  auto* ref = dynamic_cast<EnvListRef*>(read);
  // An index means nothing without an environment, so loading fails then, as it does for an object
  // of an unexpected class.
  if (!ref || !env) {
    stream->Discard(read);
    KOB_THROW(KOB::Persist::Exception);
  }
  // Kept once: a later value of the stream may refer back to it.
  const bool kept = std::any_of(env->m_LoadedRefs.begin(), env->m_LoadedRefs.end(),
                                [ref](const auto& r) { return r.get() == ref; });
  // The environment takes ownership here; adding the same object twice would give it two owners.
  if (!kept) env->m_LoadedRefs.emplace_back(ref);
  // List makes the object if the slot is still null. As Persist refills existing lists in place, a
  // value may be loaded before the environment's own data and still end up with the right list.
  list = env->List(ref->GetIndex());
}
void DumpScriptEnvironment() {
  if (g_Env) g_Env->Dump();
}
// Independent of the global environment; the caller owns the result.
CSCEnvironment* NewScriptEnvironment() { return new CSCEnvironment; }
CSCEnvironment* GetScriptEnvironment() { return g_Env; }

// ---- natives

namespace {

using Args::StrArg;

void PushHandle(CInterpreter& in, s32 h) {
  // A handle travels as two 32-bit words, the second of them zero.
  s32 v[2] = {h, 0};
  in.Push(v, sizeof v);
}
void PushString(CInterpreter& in, const std::string& s) { Args::PushText(in, s.c_str(), s.size()); }

// The session environment; a script error without one.
CSCEnvironment* Env(CInterpreter& in) {
  // The error is only reported, so callers must still test the result for null.
  if (!g_Env) ReportScriptError(in, "No script environment");
  return g_Env;
}

// Runs a native's body; a file or system failure becomes a script error and the neutral result.
template <class Body, class Neutral>
s32 Guard(CInterpreter& in, const char* name, Body body, Neutral neutral) {
  // The first handler can name the source file and line, the second only the message. The neutral
  // step resets whatever a half-finished body left in the caller's result.
  try {
    body();
  } catch (const KOB::Exception& e) {
    ReportScriptError(in, "Exception in %s (%s:%d)", name, KOB::ShortFileName(e.GetFile()),
                      e.GetLine());
    neutral();
  } catch (const std::exception& e) {
    ReportScriptError(in, "Exception in %s: %s", name, e.what());
    neutral();
  }
  return kNativeDone;
}

s32 WriteStr(CInterpreter& in) {
  // The last argument is on top of the stack, and declarators are initialised left to right, so
  // val must stand before key here. Swapping them would exchange key and value.
  StrArg val(in), key(in);
  return Guard(in, "EnvWriteString", [&] {
    if (CSCEnvironment* e = Env(in)) e->WriteString(std::string(key.Text()), std::string(val.Text()));
  }, [] {});
}
s32 WriteInt(CInterpreter& in) {
  s32 val = in.PopInt();
  StrArg key(in);
  return Guard(in, "EnvWriteInt", [&] {
    if (CSCEnvironment* e = Env(in)) e->WriteInt(std::string(key.Text()), val);
  }, [] {});
}
s32 WriteObj(CInterpreter& in) {
  GameObject* o = GameObject::FromHandle(PopHandle(in));
  StrArg key(in);
  // Tested only after both arguments are popped, so the error path leaves the stack as balanced as
  // the normal one.
  if (!o) {
    ReportScriptError(in, "Invalid object in function EnvWriteObj");
    return kNativeDone;
  }
  return Guard(in, "EnvWriteObj", [&] {
    if (CSCEnvironment* e = Env(in)) e->WriteObj(key.Text(), o);
  }, [] {});
}
s32 ReadStr(CInterpreter& in) {
  StrArg key(in);
  std::string out;
  Guard(in, "EnvReadString", [&] {
    if (CSCEnvironment* e = Env(in)) out = e->ReadString(std::string(key.Text()));
  }, [&] { out.clear(); });
  // Pushed outside Guard, so the script gets the string its prototype promises even after a
  // failure.
  PushString(in, out);
  return kNativeDone;
}
s32 ReadInt(CInterpreter& in) {
  StrArg key(in);
  s32 out = 0;
  Guard(in, "EnvReadInt", [&] {
    if (CSCEnvironment* e = Env(in)) out = e->ReadInt(std::string(key.Text()));
  }, [&] { out = 0; });
  in.PushInt(out);
  return kNativeDone;
}
s32 ReadObj(CInterpreter& in) {
  StrArg key(in);
  GameObject* o = nullptr;
  if (CSCEnvironment* e = Env(in)) o = e->ReadObj(key.Text());
  // Handle 0 stands for no object, whether the key is missing, its text is no object entry or the
  // handle leads nowhere.
  PushHandle(in, o ? o->GetHandle() : 0);
  return kNativeDone;
}

s32 RealmWriteStr(CInterpreter& in) {
  StrArg val(in), key(in);
  // The realm is the first parameter of the prototype and therefore comes off the stack last.
  GameObject* realm = GameObject::FromHandle(PopHandle(in));
  if (!realm) {
    ReportScriptError(in, "Invalid object in function EnvWriteStr");
    return kNativeDone;
  }
  return Guard(in, "EnvWriteString", [&] {
    // Shares one table with the plain natives; only the key's prefix sets the realm's entries
    // apart.
    if (CSCEnvironment* e = Env(in)) e->WriteString(RealmLocalKey(realm, key.Text()), val.Text());
  }, [] {});
}
s32 RealmWriteInt(CInterpreter& in) {
  s32 val = in.PopInt();
  StrArg key(in);
  GameObject* realm = GameObject::FromHandle(PopHandle(in));
  if (!realm) {
    ReportScriptError(in, "Invalid object in function EnvWriteInt");
    return kNativeDone;
  }
  return Guard(in, "EnvWriteInt", [&] {
    if (CSCEnvironment* e = Env(in)) e->WriteInt(RealmLocalKey(realm, key.Text()), val);
  }, [] {});
}
s32 RealmWriteObj(CInterpreter& in) {
  GameObject* o = GameObject::FromHandle(PopHandle(in));
  StrArg key(in);
  GameObject* realm = GameObject::FromHandle(PopHandle(in));
  if (!realm || !o) {
    ReportScriptError(in, "Invalid object in function EnvWriteObj");
    return kNativeDone;
  }
  return Guard(in, "EnvWriteObj", [&] {
    if (CSCEnvironment* e = Env(in)) e->WriteObj(RealmLocalKey(realm, key.Text()), o);
  }, [] {});
}
s32 RealmReadStr(CInterpreter& in) {
  StrArg key(in);
  GameObject* realm = GameObject::FromHandle(PopHandle(in));
  if (!realm) {
    ReportScriptError(in, "Invalid object in function EnvReadStr");
    // Differs from the empty text of a missing key, so a script can tell a bad realm from an unset
    // value.
    PushString(in, "--invalid string--");
    return kNativeDone;
  }
  std::string out;
  Guard(in, "EnvReadString", [&] {
    if (CSCEnvironment* e = Env(in)) out = e->ReadString(RealmLocalKey(realm, key.Text()));
  }, [&] { out.clear(); });
  PushString(in, out);
  return kNativeDone;
}
s32 RealmReadInt(CInterpreter& in) {
  StrArg key(in);
  GameObject* realm = GameObject::FromHandle(PopHandle(in));
  s32 out = 0;
  if (!realm) {
    ReportScriptError(in, "Invalid object in function EnvReadInt");
  } else {
    Guard(in, "EnvReadInt", [&] {
      if (CSCEnvironment* e = Env(in)) out = e->ReadInt(RealmLocalKey(realm, key.Text()));
    }, [&] { out = 0; });
  }
  // Reached on every path, with 0 after an invalid realm or a failure.
  in.PushInt(out);
  return kNativeDone;
}
s32 RealmReadObj(CInterpreter& in) {
  StrArg key(in);
  GameObject* realm = GameObject::FromHandle(PopHandle(in));
  GameObject* o = nullptr;
  if (!realm) {
    ReportScriptError(in, "Invalid object in function EnvReadObj");
  } else if (CSCEnvironment* e = Env(in)) {
    o = e->ReadObj(RealmLocalKey(realm, key.Text()));
  }
  PushHandle(in, o ? o->GetHandle() : 0);
  return kNativeDone;
}
s32 Export(CInterpreter& in) {
  StrArg name(in);
  return Guard(in, "EnvExport", [&] {
    CSCEnvironment* e = Env(in);
    if (!e) return;
    // The text is built before the file is opened, as opening truncates it; a failure while
    // building leaves the old file whole.
    const std::string text = e->ExportText();
    KOB::RCPtr<KOB::IBlock> file;
    KOB::FS::OpenFile(file, name.Text(),
                      KOB::FS::OPEN_WRITE | KOB::FS::OPEN_CREATE | KOB::FS::OPEN_TRUNCATE);
    // Sized in advance and then written from offset 0; an empty environment gives an empty file
    // without a write.
    file->SetSize(KOB::u32(text.size()));
    if (!text.empty()) file->Write(0, text.data(), KOB::u32(text.size()));
    file->Flush();
  }, [] {});
}
s32 ClearEnv(CInterpreter& in) {
  if (CSCEnvironment* e = Env(in)) e->Clear();
  return kNativeDone;
}
void PushNamedList(CInterpreter& in, const std::string& name) {
  ObjList* list = nullptr;
  if (CSCEnvironment* e = Env(in)) {
    list = e->GetNamedList(name);
    if (!list)
      ReportScriptError(in, "EnvObjList: all %d lists are taken, none for %s",
                        int(CSCEnvironment::kListCount), name.c_str());
  }
  // The script expects a value in any case, so a failure pushes an empty list reference.
  if (!list) {
    in.PushManaged(0, kTypeObjList);
    return;
  }
  // Takes a reference for the script's value, beside the one the environment holds, and gives it
  // back when the push fails.
  list->AddRef();
  if (!in.PushManaged(list->GetRef(), kTypeObjList)) ObjList::Release(list);
}
s32 NamedList(CInterpreter& in) {
  StrArg name(in);
  PushNamedList(in, name.Text());
  return kNativeDone;
}
s32 RealmNamedList(CInterpreter& in) {
  StrArg name(in);
  GameObject* realm = GameObject::FromHandle(PopHandle(in));
  if (!realm) {
    ReportScriptError(in, "Invalid object in function EnvObjListRealmName");
    in.PushManaged(0, kTypeObjList);
    return kNativeDone;
  }
  // Realm lists draw on the same kListCount indexes as the plain named lists.
  PushNamedList(in, RealmLocalKey(realm, name.Text()));
  return kNativeDone;
}

}  // namespace

void RegisterScriptEnvNatives() {
  struct Entry {
    NativeHandler handler;
    const char* prototype;
  };
  // Each prototype must list its parameters in the reverse of the order in which its handler pops
  // them. The global and the object:: forms can share a handler because their arguments lie on the
  // stack alike.
  static const Entry kNatives[] = {
      {WriteStr, "void EnvWriteString(string key, string val)"},
      {WriteInt, "void EnvWriteInt(string key, int val)"},
      {WriteObj, "void EnvWriteObj(string key, object o)"},
      {ReadStr, "string EnvReadString(string key)"},
      {ReadInt, "int EnvReadInt(string key)"},
      {ReadObj, "object EnvReadObj(string key)"},
      {RealmWriteStr, "void EnvWriteString(object realm, string key, string val)"},
      {RealmWriteInt, "void EnvWriteInt(object realm, string key, int val)"},
      {RealmWriteObj, "void EnvWriteObj(object realm, string key, object o)"},
      {RealmWriteStr, "void object::EnvWriteString(object realm, string key, string val)"},
      {RealmWriteInt, "void object::EnvWriteInt(object realm, string key, int val)"},
      {RealmWriteObj, "void object::EnvWriteObj(object realm, string key, object o)"},
      {RealmReadStr, "string EnvReadString(object realm, string key)"},
      {RealmReadInt, "int EnvReadInt(object realm, string key)"},
      {RealmReadObj, "object EnvReadObj(object realm, string key)"},
      {RealmReadStr, "string object::EnvReadString(object realm, string key)"},
      {RealmReadInt, "int object::EnvReadInt(object realm, string key)"},
      {RealmReadObj, "object object::EnvReadObj(object realm, string key)"},
      {Export, "void EnvExport(string filename)"},
      {ClearEnv, "void _ClearEnv()"},
      {NamedList, "objlist EnvObjList(string name)"},
      {RealmNamedList, "objlist EnvObjList(object realm, string name)"},
      {RealmNamedList, "objlist object::EnvObjList(object this, string name)"},
  };
  for (const Entry& e : kNatives) RegisterNative(e.handler, e.prototype, true);
}

}  // namespace TAZSC
