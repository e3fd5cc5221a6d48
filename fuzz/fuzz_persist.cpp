// Loads arbitrary bytes as a persistence stream of a few test classes: the load either succeeds
// or throws Persist::Exception, and a loaded graph saves, loads and saves again to the same bytes.
#include <cstdlib>
#include <set>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/psPersistStream.h"

using namespace KOB;

namespace {

// Nodes hold their links without owning them (a loaded graph may have cycles): the harness
// deletes the nodes left after each run. A load that fails deletes the node whose data failed.
struct Node;
std::set<Node*> g_Live;
struct Counted;
std::vector<RCPtr<Counted>> g_Counted;  // every counted object loaded, to break cycles

struct Node : IPersistent {
  Node() { g_Live.insert(this); }
  ~Node() override { g_Live.erase(this); }
  s32 value = 0;
  std::string name;
  Atom atom;
  Node* next = nullptr;
  void Persist(IPersistStream* s) override {
    s->PersistS32(&value);
    PersistString(s, name);
    PersistAtom(s, atom);
    next = s->PersistPtr(next);
  }
  u32 GetClassId() override { return 0x6E6F6465; }
};

struct Counted : IPersistent, CRefCounted {
  u16 a = 0;
  u8 b = 0;
  bool flag = false;
  s8 c = 0;
  s16 d = 0;
  u32 e = 0;
  u8 raw[3] = {};
  RCPtr<Counted> peer;
  Node* node = nullptr;
  void Persist(IPersistStream* s) override {
    s->PersistU16(&a);
    s->PersistU8(&b);
    s->PersistBool(&flag);
    s->PersistS8(&c);
    s->PersistS16(&d);
    s->PersistU32(&e);
    s->PersistBytes(raw, 3);
    s->PersistRef(&peer);
    node = s->PersistPtr(node);
  }
  u32 GetClassId() override { return 0x636E7472; }
};

void Register() {
  static bool done = false;
  if (done) return;
  done = true;
  CPersistFactory::Instance()->RegisterPlain(0x6E6F6465, [] { return new Node; });
  CPersistFactory::Instance()->RegisterRefCounted(0x636E7472, [] {
    RCPtr<Counted> c = new Counted;
    g_Counted.push_back(c);
    return RCPtr<IRefCounted>(c);
  });
}

struct Root {
  Node* node = nullptr;
  RCPtr<Counted> counted;
  void Persist(IPersistStream* s) {
    node = s->PersistPtr(node);
    s->PersistRef(&counted);
  }
};

std::vector<u8> Save(Root& root) {
  RCPtr<IBlock> block = CreateMemBlock(256);
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_WRITE, block);
  root.Persist(s.Get());
  s->Close();
  std::vector<u8> bytes(block->GetSize());
  if (!bytes.empty()) block->Read(0, bytes.data(), u32(bytes.size()));
  return bytes;
}

bool Load(const u8* data, size_t size, Root& root) {
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(data, u32(size)));
  try {
    root.Persist(s.Get());
  } catch (const Persist::Exception&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Register();
  Root root;
  if (Load(data, size, root)) {
    std::vector<u8> once = Save(root);
    Root again;
    if (!Load(once.data(), once.size(), again)) std::abort();
    if (Save(again) != once) std::abort();
  }
  for (RCPtr<Counted>& c : g_Counted) c->peer.Reset();
  g_Counted.clear();
  while (!g_Live.empty()) delete *g_Live.begin();
  return 0;
}
