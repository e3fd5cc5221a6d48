// The realm's short history of resource movements: per building every change of a resource it
// holds, and per time and resource a global entry summing the changes (and possibly the total
// amount then). The scripts compute consumption and production over a recent period from it.
#pragma once
#include <vector>

#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"

namespace ZUN {

using KOB::s32;
using KOB::u32;

class IResourceLog : public KOB::IPersistent {
 public:
  // Drops every entry earlier than t.
  virtual void Trim(s32 t) = 0;
  virtual void Add(TAZ::Handle building, s32 t, s32 resource, s32 delta) = 0;
  // The building's gains (plus, 0 or more) and losses (minus, 0 or less) of the resource from
  // time t on.
  virtual void Get(TAZ::Handle building, s32 t, s32 resource, s32* plus, s32* minus) = 0;
  virtual void AddGlobal(s32 t, s32 resource, s32 amount) = 0;
  // Sums of the global entries from t - window up to t; amount is the latest one set (0: none).
  virtual void GetGlobal(s32 t, s32 resource, s32* amount, s32* plus, s32* minus) = 0;
};

struct ResourceLogEntry {
  TAZ::Handle building;
  s32 time = 0;  // game ms
  s32 resource = 0;
  s32 delta = 0;
};

struct ResourceLogGlobalEntry {
  s32 time = 0;
  s32 resource = 0;
  s32 amount = -1;  // -1: none set
  s32 minus = 0;    // sum of the magnitudes of the non-positive deltas
  s32 plus = 0;     // sum of the positive deltas
};

class ResourceLog final : public IResourceLog {
 public:
  static constexpr u32 kClassId = 0x726C6F67;  // "rlog"

  // Empty, the window from the constant "ecDisplayConsumptionPeriod" (0 without it).
  ResourceLog();
  // Empty with the given window.
  explicit ResourceLog(s32 window) : m_Window(window) {}
  // An empty log for a load to fill; the window comes from the stream.
  static ResourceLog* Create() { return new ResourceLog(0); }

  // The building entries (count, then building handle, time, resource, delta each), the global
  // entries (count, then time, resource, amount, minus, plus each), then the window; every value
  // an s32. A handle of an object gone is written as 0. Reading replaces both vectors.
  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }

  void Trim(s32 t) override;
  void Add(TAZ::Handle building, s32 t, s32 resource, s32 delta) override;
  void Get(TAZ::Handle building, s32 t, s32 resource, s32* plus, s32* minus) override;
  void AddGlobal(s32 t, s32 resource, s32 amount) override;
  void GetGlobal(s32 t, s32 resource, s32* amount, s32* plus, s32* minus) override;

  // Both vectors are sorted by time, oldest first.
  const std::vector<ResourceLogEntry>& GetEntries() const { return m_Entries; }
  const std::vector<ResourceLogGlobalEntry>& GetGlobalEntries() const { return m_Global; }
  s32 GetWindow() const { return m_Window; }

 private:
  std::vector<ResourceLogEntry> m_Entries;
  std::vector<ResourceLogGlobalEntry> m_Global;
  s32 m_Window;
};

// Enters the creator into the persistence factory under its class id; repeating it is harmless.
void RegisterResourceLogFactory();

}  // namespace ZUN
