// Loads arbitrary bytes as a saved object list, alone or as a shared pointer record: the load
// either succeeds or throws Persist::Exception; a loaded list survives walks and sorts, and saves,
// loads and saves again to the same bytes.
#include <cstdlib>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"

using namespace KOB;

namespace {

std::vector<u8> Save(TAZ::ObjList& list) {
  RCPtr<IBlock> block = CreateMemBlock(256);
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_WRITE, block);
  list.Persist(s.Get());
  s->Close();
  std::vector<u8> bytes(block->GetSize());
  if (!bytes.empty()) block->Read(0, bytes.data(), u32(bytes.size()));
  return bytes;
}

void Load(const u8* data, std::size_t size, TAZ::ObjList& list) {
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(data, u32(size)));
  list.Persist(s.Get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
  static bool ready = [] {
    TAZ::ObjList::RegisterFactory();
    return true;
  }();
  (void)ready;
  // A fresh table each run: a load rewrites the generations of the slots it names, which would
  // leave later runs with slots their objects can no longer give back.
  TAZ::CreateHandleManager(64, 16);
  // A few live objects for entries to name.
  std::vector<TAZ::GameObject*> objects;
  for (int i = 0; i < 3; ++i) {
    objects.push_back(new TAZ::GameObject);
    objects.back()->SetPos(Point(i * 100, 0, 0));
  }
  {
    TAZ::ObjList list;
    bool loaded = true;
    try {
      Load(data, size, list);
    } catch (const Persist::Exception&) {
      loaded = false;
    }
    if (loaded) {
      list.ForEachLive([](TAZ::GameObject*) {});
      (void)list.ToString();
      list.SortByDistance(Point(50, 0, 0));
      list.SortByNeedDistanceFactor(Point(0, 0, 0));
      const std::vector<u8> first = Save(list);
      TAZ::ObjList again;
      Load(first.data(), first.size(), again);
      if (Save(again) != first) std::abort();
    }
  }
  // The same bytes as a pointer record: the stream makes the list or refuses it.
  {
    RCPtr<IPersistStream> s;
    Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(data, u32(size)));
    try {
      TAZ::ObjList* list = s->PersistPtr<TAZ::ObjList>(nullptr);
      if (list) {
        list->AddRef();
        TAZ::ObjList::Release(list);
      }
    } catch (const Persist::Exception&) {
    }
  }
  for (TAZ::GameObject* o : objects) delete o;
  TAZ::DestroyHandleManager();
  return 0;
}
