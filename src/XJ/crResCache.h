// The cache every file-based renderer resource goes through: a name maps to one shared,
// reference-counted object, loaded on the first request.
#pragma once
#include <map>
#include <string>

#include "KOB/crDebug.h"

namespace XJ {

extern KOB::Debug::Category g_CatGeneral;

// V is a KOB::RCPtr of the resource. Keys compare byte for byte (case matters) and are the
// prefix followed by the requested name.
template <class V>
class ResCache {
 public:
  virtual ~ResCache() = default;
  ResCache() = default;
  ResCache(const ResCache&) = delete;
  ResCache& operator=(const ResCache&) = delete;

  // Makes sure the name is cached; a failed load is not remembered, the next request tries again.
  bool Load(const char* name, int flag) {
    const std::string key = MakeKey(name);
    if (m_Map.count(key)) return true;
    return CreateObject(name, key.c_str(), flag);
  }
  // On success out takes a reference to the cached object; on failure it is left as it was.
  bool Get(const char* name, V& out, int flag) {
    if (!Load(name, flag)) return false;
    out = m_Map.find(MakeKey(name))->second;
    return true;
  }
  // Stores value under the key of name; false, storing nothing, when the key is present.
  bool Insert(const char* name, const V& value) {
    auto [it, added] = m_Map.emplace(MakeKey(name), value);
    if (!added) return false;
    ++m_InsertCount;
    return true;
  }
  // Releases every entry, reporting objects still held elsewhere.
  void Flush() {
    for (auto& [key, value] : m_Map) {
      if (GetObjectRefs(value) > 1)
        KOB_LOG(g_CatGeneral, "ResCache: object with ref count > 1 - '%s'", key.c_str());
      ReleaseObject(value);
    }
    m_Map.clear();
  }
  void SetPrefix(const char* text) { m_Prefix = text ? text : ""; }
  const std::string& GetPrefix() const { return m_Prefix; }
  // Reads every cached file again into the object its users already hold.
  void ReloadAll(int flag = 1) {
    for (auto& [key, value] : m_Map) LoadObject(key.c_str(), value, flag);
    ++m_ReloadCount;
  }
  int GetInsertCount() const { return m_InsertCount; }
  int GetReloadCount() const { return m_ReloadCount; }
  std::size_t GetCount() const { return m_Map.size(); }
  // The cached object under name, without loading; null when absent.
  V Peek(const char* name) const {
    auto it = m_Map.find(MakeKey(name));
    return it == m_Map.end() ? V() : it->second;
  }

 protected:
  // Reads the resource into value (which may already hold the object to refill).
  virtual bool LoadObject(const char* key, V& value, int flag) = 0;
  virtual void ReleaseObject(V& value) { value = nullptr; }
  virtual bool CreateObject(const char* name, const char* key, int flag) {
    V value;
    if (!LoadObject(key, value, flag)) return false;
    Insert(name, value);
    return true;
  }
  // References held on the object, the cache's included; 0 when unknown.
  virtual int GetObjectRefs(V&) { return 0; }

 private:
  std::string MakeKey(const char* name) const { return m_Prefix + name; }

  std::map<std::string, V> m_Map;
  std::string m_Prefix;
  int m_InsertCount = 0;
  int m_ReloadCount = 0;
};

}  // namespace XJ
