// Test helpers: the sample entities loaded from the project's data, and a map that reports a
// fixed list of objects and a moved box.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geEntity.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"

namespace XJTest {

// Mounts the project's data folder as the root and loads its entities, without their log lines.
inline void LoadSampleEntities() {
  KOB::RCPtr<KOB::IFileSystem> root;
  const std::string folder = std::string(ZUN_TEST_DATA) + "/../../data";
  KOB::CreateNativeFS(root, folder.c_str());
  KOB::FS::SetRoot(root);
  const bool was = TAZ::g_CatEntity.enabled;
  TAZ::g_CatEntity.enabled = false;
  TAZ::EntityFileMap files;
  TAZ::ScanGameEntityFiles(files);
  TAZ::LoadEntities(std::move(files));
  TAZ::g_CatEntity.enabled = was;
}

class ListMap : public TAZ::IMap {
 public:
  std::vector<TAZ::IMapObject*> objects;
  KOB::Box moved;
  bool hasMoved = false;
  std::vector<KOB::Box> asked;
  void Persist(KOB::IPersistStream*) override {}
  TAZ::u32 GetClassId() override { return 0; }
  void Enumerate(const TAZ::IMapArea*, TAZ::IMapEnum*) override {}
  void EnumerateCircle(TAZ::s32, TAZ::s32, TAZ::s32, TAZ::s32, TAZ::IMapEnum*) override {}
  void EnumerateBox(TAZ::s32 x1, TAZ::s32 y1, TAZ::s32, TAZ::s32 x2, TAZ::s32 y2, TAZ::s32,
                    TAZ::IMapEnum* e) override {
    asked.push_back({{x1, y1, 0}, {x2, y2, 0}});
    for (TAZ::IMapObject* o : objects) {
      const KOB::Point p = o->AsGameObject() ? o->AsGameObject()->GetPos() : KOB::Point{0, 0, 0};
      if (p.x >= x1 && p.x < x2 && p.y >= y1 && p.y < y2) e->Visit(o);
    }
  }
  void EnumerateAll(TAZ::IMapEnum*) override {}
  void EnumerateDetached(TAZ::IMapEnum*) override {}
  void Move(TAZ::IMapObject*, const KOB::Point&) override {}
  void Detach(TAZ::IMapObject*) override {}
  void Unregister(TAZ::IMapObject*) override {}
  void AddFlags(TAZ::IMapObject*, TAZ::u32) override {}
  void RemoveFlags(TAZ::IMapObject*, TAZ::u32) override {}
  bool TakeDirtyBox(KOB::Box&) override { return false; }
  bool TakeMovedBox(KOB::Box& out) override {
    if (!hasMoved) return false;
    out = moved;
    hasMoved = false;
    return true;
  }
  void AddMovedPoint(const KOB::Point&) override {}
};

}  // namespace XJTest
