// The script environment: the scripts' global memory of text values under text keys (ints and
// object references included, keys optionally local to a realm), and up to 1000 named object
// lists. One session environment serves the natives; other owners may keep their own.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "KOB/crTypes.h"

namespace KOB {
class IPersistStream;
}

namespace TAZ {

class GameObject;
class ObjList;

class ISCEnvironment {
 public:
  virtual ~ISCEnvironment() = default;
  virtual void WriteString(const char* key, const char* value) = 0;
  virtual void WriteString(const std::string& key, const std::string& value) = 0;
  virtual void WriteInt(const char* key, KOB::s32 value) = 0;
  virtual void WriteInt(const std::string& key, KOB::s32 value) = 0;
  virtual std::string ReadString(const char* key) = 0;
  virtual std::string ReadString(const std::string& key) = 0;
  virtual KOB::s32 ReadInt(const char* key) = 0;
  virtual KOB::s32 ReadInt(const std::string& key) = 0;
  virtual void Persist(KOB::IPersistStream* stream) = 0;
  virtual void Dump() = 0;
};

}  // namespace TAZ

namespace TAZSC {

using KOB::s32;

class EnvListRef;

class CSCEnvironment final : public TAZ::ISCEnvironment {
 public:
  static constexpr s32 kListCount = 1000;

  // Empty: no entries, no names, 1000 empty lists, each held by the environment.
  CSCEnvironment();
  // Gives up the environment's reference of each list; a list a script still holds lives on.
  ~CSCEnvironment() override;
  CSCEnvironment(const CSCEnvironment&) = delete;
  CSCEnvironment& operator=(const CSCEnvironment&) = delete;

  void WriteString(const char* key, const char* value) override;
  void WriteString(const std::string& key, const std::string& value) override;
  void WriteInt(const char* key, s32 value) override;
  void WriteInt(const std::string& key, s32 value) override;
  // "" for a missing key, which is not added.
  std::string ReadString(const char* key) override;
  std::string ReadString(const std::string& key) override;
  // The value read as atol does; 0 for a missing key.
  s32 ReadInt(const char* key) override;
  s32 ReadInt(const std::string& key) override;
  // Stored as "$$handle$$"; none (or a dead object) as handle 0.
  void WriteObj(const std::string& key, TAZ::GameObject* object);
  // The live game object the value refers to; null for any other text.
  TAZ::GameObject* ReadObj(const std::string& key);

  // Entry count, entries (key, value), list counter, name count, names (name, index), then the
  // 1000 lists in index order; entries and names are written in key order. Reading checks the
  // whole record (counter within the lists, each index below the counter, names unique) before
  // it replaces anything (KOB::Persist::Exception).
  void Persist(KOB::IPersistStream* stream) override;
  // Entries and named lists to the "Debug" log.
  void Dump() override;

  // The list of a name, handing out the next index to a new name; null when all 1000 indexes
  // are taken.
  TAZ::ObjList* GetNamedList(const std::string& name);
  // Removes every entry; names and lists stay.
  void Clear() { m_Values.clear(); }
  // "key = \"value\"\r\n" per entry.
  std::string ExportText() const;
  std::size_t GetEntryCount() const { return m_Values.size(); }
  s32 GetListCounter() const { return m_ListCounter; }

 private:
  friend void PersistObjListValue(KOB::IPersistStream* stream, TAZ::ObjList*& list);
  // The list of an index, made when first asked for.
  TAZ::ObjList* List(s32 index);
  std::unordered_map<std::string, std::string> m_Values;
  std::unordered_map<std::string, s32> m_ListNames;
  s32 m_ListCounter = 0;
  // By index; a list is made on first use, and until then stands for an empty one.
  std::vector<TAZ::ObjList*> m_Lists;
  // The records that stand for the lists in saved script values: one per list written (so a
  // stream writes each once and refers back to it), and those a load read (the stream may refer
  // back to them until it ends).
  std::unordered_map<s32, std::unique_ptr<EnvListRef>> m_SavedRefs;
  std::vector<std::unique_ptr<EnvListRef>> m_LoadedRefs;
};

// The key of a realm-local entry or list: "/realm" + the slot of the object's handle + key.
std::string RealmLocalKey(const TAZ::GameObject* realm, const std::string& key);

// The session environment.
void CreateScriptEnvironment();
void DestroyScriptEnvironment();
void PersistScriptEnvironment(KOB::IPersistStream* stream);
void DumpScriptEnvironment();
CSCEnvironment* NewScriptEnvironment();
CSCEnvironment* GetScriptEnvironment();

// An "objlist" value of a saved script (a thread's variable or argument) through the stream's
// object table. A value holding one of the session environment's lists is written as a
// reference to the list's index ("envl": the index as int32), so it holds that same list after
// a load, which reads the environment first; any other list is written whole. Reading refuses a
// reference without a session environment or with an index outside the lists, and any other
// kind of object (KOB::Persist::Exception); the list read is not yet referenced by the value.
void PersistObjListValue(KOB::IPersistStream* stream, TAZ::ObjList*& list);

// The environment's natives; they work on the session environment and do nothing (with a
// script error) without one.
void RegisterScriptEnvNatives();

}  // namespace TAZSC
