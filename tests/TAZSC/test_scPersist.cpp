// Saving and loading script values and suspended interpreters: record layouts, round trips into
// fresh objects, and corrupt or truncated streams.
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "KOB/blkMemBlock.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "ScriptFixture.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scPersist.h"
#include "support/PersistBytes.h"

using namespace TAZSC;
using namespace TAZSC::Test;

namespace {

using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;
using KOBTest::Load;
using KOBTest::Put32;
using KOBTest::Save;
const u16 I = kTypeInt, S = kTypeString, P = kTypePointer;

Bytes Text(const char* t) { return Bytes(t, t + std::strlen(t) + 1); }

// The bytecode store as the save and load of script threads use it: interpreters in the order
// handed over, code by key.
struct TestStore : IBytecodeStore {
  TestStore() { SetBytecodeStore(this); }
  ~TestStore() { SetBytecodeStore(nullptr); }
  void AddInterpreter(std::string& key, CInterpreter* in) override { list.push_back({key, in}); }
  void QueueRestore(const std::string& key, CInterpreter* in) override {
    list.push_back({key, in});
  }
  std::vector<std::pair<std::string, CInterpreter*>> list;
  std::map<std::string, const Bytes*> code;
};

struct PersistTest : ScriptFixture {
  void SetUp() override {
    ScriptFixture::SetUp();
    ic = c->m_IntConstNative;
    sc = c->m_StringConstNative;
  }
  TAZ::HandleManager& M() { return *TAZ::g_HandleManager; }

  // Saves the handle manager and a container, destroys the container, loads both into a fresh
  // state and saves again: the bytes must match and the stream be read to its end.
  template <typename T>
  T* Reload(T* original, Bytes* saved = nullptr) {
    Bytes first = Save([&](KOB::IPersistStream* s) {
      M().Persist(s);
      original->Persist(s);
    });
    delete original;
    M().Reset();
    T* loaded = nullptr;
    EXPECT_TRUE(Load(first, [&](KOB::IPersistStream* s) {
      M().Persist(s);
      loaded = T::Load(s);
    }));
    Bytes second = Save([&](KOB::IPersistStream* s) {
      M().Persist(s);
      loaded->Persist(s);
    });
    EXPECT_EQ(second, first);
    EXPECT_EQ(ResolveHandle(loaded->GetHandle()), static_cast<void*>(StorageOf(*loaded).data()));
    if (saved) *saved = first;
    return loaded;
  }
  template <typename T>
  static auto& StorageOf(T& c) {
    if constexpr (std::is_same_v<T, CKQSCStrMap>)
      return c.Values();
    else
      return c.Storage();
  }

  u16 ic = 0, sc = 0;
};

}  // namespace

// --- strings and cells ---

TEST_F(PersistTest, StringValueRecords) {
  ScriptString* slack = ScriptString::MakeWritable(ScriptString::New("ab"), 10);
  struct Case {
    ScriptString* s;
    Bytes bytes;
  } cases[] = {
      {ScriptString::New("abc"), Cat({Le32(11), Text("abc")})},
      {ScriptString::New(""), Cat({Le32(8), Text("")})},
      {nullptr, Le32(0)},
      {ScriptString::AddRef(GetDefaultEmptyString()), Le32(0)},
      // The block's unused tail is written as zeros; loading keeps the block size.
      {slack, Cat({Le32(18), Text("ab"), Bytes(8, 0)})},
  };
  for (Case& k : cases) {
    Bytes saved = Save([&](KOB::IPersistStream* s) { PersistScriptString(s, k.s); });
    EXPECT_EQ(saved, k.bytes);
    u32 defaultRefs = GetDefaultEmptyString()->GetRefCount();
    ScriptString* loaded = nullptr;
    EXPECT_TRUE(
        Load(saved, [&](KOB::IPersistStream* s) { loaded = PersistScriptString(s, nullptr); }));
    if (k.s && k.s != GetDefaultEmptyString()) {
      EXPECT_NE(loaded, k.s);
      EXPECT_EQ(loaded->blockSize, k.s->blockSize);
      EXPECT_STREQ(loaded->Text(), k.s->Text());
      EXPECT_EQ(loaded->GetRefCount(), 1u);
    } else {
      // Null and the shared default load as the shared default with a new reference.
      EXPECT_EQ(loaded, GetDefaultEmptyString());
      EXPECT_EQ(loaded->GetRefCount(), defaultRefs + 1);
    }
    ScriptString::Release(loaded);
    ScriptString::Release(k.s);
  }
}

TEST_F(PersistTest, CorruptStringRecordsThrow) {
  const Bytes cases[] = {
      Cat({Le32(3), Text("")}),               // below the 8 bytes of an empty block
      Le32(-1),                               // negative
      Le32(0x7FFFFFFF),                       // more bytes than the stream has
      Cat({Le32(11), Text("a")}),             // cut short
      Cat({Le32(11), {'a', 'b', 'c', 'd'}}),  // no terminator
  };
  for (const Bytes& bytes : cases) {
    EXPECT_THROW(Load(bytes, [](KOB::IPersistStream* s) { PersistScriptString(s, nullptr); }),
                 KOB::Exception);
  }
  // A cell's owned byte is 0 or 1.
  StringCell cell;
  EXPECT_THROW(Load(Cat({{2}, Le32(0)}), [&](KOB::IPersistStream* s) { cell.Persist(s); }),
               KOB::Exception);
  EXPECT_FALSE(cell.owned);
}

TEST_F(PersistTest, StringCellReleasesWhatItHeldWhenLoaded) {
  StringCell cell;
  ScriptString* old = ScriptString::New("old");
  cell.Own(ScriptString::AddRef(old));
  ASSERT_TRUE(
      Load(Cat({{1}, Le32(9), Text("n")}), [&](KOB::IPersistStream* s) { cell.Persist(s); }));
  EXPECT_STREQ(cell.Get()->Text(), "n");
  EXPECT_EQ(old->GetRefCount(), 1u);
  ASSERT_TRUE(Load(Cat({{0}, Le32(-1)}), [&](KOB::IPersistStream* s) { cell.Persist(s); }));
  EXPECT_FALSE(cell.owned);
  EXPECT_EQ(s32(cell.value), -1);
  ScriptString::Release(old);
}

// --- containers ---

TEST_F(PersistTest, IntArrayRecordAndRoundTrip) {
  auto* a = new CKQSCArrayInt();
  a->At(-1) = 7;  // the default
  a->At(0) = 1;
  a->At(1) = -2;
  HandleValue h = a->GetHandle();
  EXPECT_EQ(Save([&](KOB::IPersistStream* s) { a->Persist(s); }),
            Cat({Le32(h), Le32(3), Le32(7), Le32(1), Le32(-2)}));
  CKQSCArrayInt* loaded = Reload(a);
  EXPECT_EQ(loaded->GetHandle(), h);
  EXPECT_EQ(loaded->Storage(), (std::vector<s32>{7, 1, -2}));
  // A descriptor into the loaded array reaches its storage.
  Descriptor d{loaded->GetHandle(), 8};
  EXPECT_EQ(d.Resolve(), static_cast<void*>(&loaded->Storage()[2]));
  delete loaded;
}

TEST_F(PersistTest, StringArrayRoundTrip) {
  auto* a = new CKQSCArrayStr();
  a->At(0).Clear();
  a->At(0).Own(ScriptString::New("x"));
  a->At(2).Clear();
  a->At(2).value = 5;  // a cell that holds an integer
  CKQSCArrayStr* loaded = Reload(a);
  ASSERT_EQ(loaded->Size(), 3);
  EXPECT_STREQ(ScriptString::TextOf(loaded->At(0).Get()), "x");
  EXPECT_STREQ(ScriptString::TextOf(loaded->At(1).Get()), "");
  EXPECT_FALSE(loaded->At(2).owned);
  EXPECT_EQ(loaded->At(2).value, 5u);
  delete loaded;
}

TEST_F(PersistTest, StringMapRecordKeepsItsFreeList) {
  auto* m = new CKQSCStrMap();
  ScriptString* a = ScriptString::New("a");
  ScriptString* k = ScriptString::New("k");
  m->IndexOf(a);
  StringCell& v = m->ValueAt(m->IndexOf(k));
  v.Clear();
  v.Own(ScriptString::New("v"));
  m->Remove("a");
  HandleValue h = m->GetHandle();
  Bytes expected = Cat({Le32(h),
                        Le32(0),
                        Le32(1),  // handle, free head, one key
                        {1},
                        Le32(9),
                        Text("k"),
                        Le32(1),  // key "k" -> value 1
                        Le32(2),
                        {0},
                        Le32(-1),
                        {1},
                        Le32(9),
                        Text("v")});
  EXPECT_EQ(Save([&](KOB::IPersistStream* s) { m->Persist(s); }), expected);
  CKQSCStrMap* loaded = Reload(m);
  EXPECT_EQ(loaded->Find("k"), 1);
  EXPECT_STREQ(loaded->ValueAt(1).Get()->Text(), "v");
  // The freed cell is reused by the next new key.
  EXPECT_EQ(loaded->IndexOf(a), 0);
  EXPECT_EQ(loaded->FreeHead(), -1);
  delete loaded;
  ScriptString::Release(a);
  ScriptString::Release(k);
}

TEST_F(PersistTest, CorruptContainerRecordsThrowAndChangeNothing) {
  auto key = [](const char* t, s32 index) {
    return Cat({{1}, Le32(s32(std::strlen(t)) + 8), Text(t), Le32(index)});
  };
  auto value = [](const char* t) { return Cat({{1}, Le32(s32(std::strlen(t)) + 8), Text(t)}); };
  Bytes freeCell = Cat({{0}, Le32(-1)});
  struct Case {
    const char* name;
    Bytes bytes;
  } maps[] = {
      {"index past the values", Cat({Le32(0), Le32(-1), Le32(1), key("k", 1), Le32(1), value("")})},
      {"negative index", Cat({Le32(0), Le32(-1), Le32(1), key("k", -1), Le32(1), value("")})},
      {"two keys, one cell",
       Cat({Le32(0), Le32(-1), Le32(2), key("a", 0), key("b", 0), Le32(1), value("")})},
      {"same key twice",
       Cat({Le32(0), Le32(-1), Le32(2), key("a", 0), key("a", 1), Le32(2), value(""), value("")})},
      {"key not owned",
       Cat({Le32(0), Le32(-1), Le32(1), {0}, Le32(3), Le32(0), Le32(1), value("")})},
      {"key on a free cell", Cat({Le32(0), Le32(-1), Le32(1), key("k", 0), Le32(1), freeCell})},
      {"free list into a used cell",
       Cat({Le32(0), Le32(0), Le32(1), key("k", 0), Le32(1), value("")})},
      {"free list loop", Cat({Le32(0), Le32(0), Le32(0), Le32(1), {0}, Le32(0)})},
      {"free head past the values", Cat({Le32(0), Le32(4), Le32(0), Le32(0)})},
      {"negative key count", Cat({Le32(0), Le32(-1), Le32(-1)})},
      {"huge value count", Cat({Le32(0), Le32(-1), Le32(0), Le32(0x10000000)})},
  };
  for (const Case& k : maps) {
    CKQSCStrMap m;
    ScriptString* x = ScriptString::New("x");
    m.IndexOf(x);
    ScriptString::Release(x);
    HandleValue h = m.GetHandle();
    EXPECT_THROW(Load(k.bytes, [&](KOB::IPersistStream* s) { m.Persist(s); }), KOB::Exception)
        << k.name;
    EXPECT_EQ(m.Size(), 1) << k.name;
    EXPECT_EQ(m.Find("x"), 0) << k.name;
    EXPECT_EQ(m.GetHandle(), h) << k.name;
  }
  const Bytes arrays[] = {Cat({Le32(0), Le32(0)}), Cat({Le32(0), Le32(-5)}),
                          Cat({Le32(0), Le32(0x40000000)}), Cat({Le32(0), Le32(2), Le32(1)})};
  for (const Bytes& bytes : arrays) {
    CKQSCArrayInt ints;
    ints.At(0) = 9;
    EXPECT_THROW(Load(bytes, [&](KOB::IPersistStream* s) { ints.Persist(s); }), KOB::Exception);
    EXPECT_EQ(ints.Storage(), (std::vector<s32>{0, 9}));
    EXPECT_THROW(Load(bytes, [](KOB::IPersistStream* s) { delete CKQSCArrayStr::Load(s); }),
                 KOB::Exception);
  }
}

TEST_F(PersistTest, TruncatedContainerRecordsThrow) {
  CKQSCStrMap m;
  ScriptString* k = ScriptString::New("key");
  StringCell& v = m.ValueAt(m.IndexOf(k));
  v.Clear();
  v.Own(ScriptString::New("value"));
  CKQSCArrayStr a;
  a.At(1).Clear();
  a.At(1).Own(ScriptString::AddRef(k));
  ScriptString::Release(k);
  Bytes full = Save([&](KOB::IPersistStream* s) {
    m.Persist(s);
    a.Persist(s);
  });
  for (std::size_t n = 0; n < full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
    EXPECT_THROW(Load(cut,
                      [](KOB::IPersistStream* s) {
                        delete CKQSCStrMap::Load(s);
                        delete CKQSCArrayStr::Load(s);
                      }),
                 KOB::Exception)
        << n;
  }
}

TEST_F(PersistTest, LoadedHandleOfAFreeSlotIsCleared) {
  // A corrupt save that names a free slot must not re-point it: the slot holds a free-list link.
  HandleValue h = NewAsyncHandle(this);
  HandleValue freed = h;
  ReleaseHandle(h);
  // The freed slot (the tail of the free list) and one in its middle.
  for (s32 slot : {freed >> 8, -100}) {
    HandleValue current = s32(u32(slot) << 8) | M().GetGeneration(slot);
    CKQSCArrayInt* a = nullptr;
    ASSERT_TRUE(Load(Cat({Le32(current), Le32(1), Le32(0)}),
                     [&](KOB::IPersistStream* s) { a = CKQSCArrayInt::Load(s); }));
    EXPECT_EQ(a->GetHandle(), 0) << slot;
    delete a;
  }
  HandleValue next = NewAsyncHandle(this);  // the free list still works
  EXPECT_EQ(ResolveHandle(next), this);
  ReleaseHandle(next);
}

// --- interpreters ---

namespace {

// string Main() { string s; intarray ia; stringarray sa; stringmap sm;
//                 s = "ab"; Sleep(5); s = s + "c"; result = s; }
// Frame: result 0..8, s 8..16, ia 16..24, sa 24..32, sm 32..40; Sleep's argument and state
// block above.
struct LatentMain {
  explicit LatentMain(PersistTest& t, u32 dataSize) {
    u16 copyS = t.Slot(S, kSlotCopy), assignS = t.Native("=", {u16(S | P), S});
    CodeBuilder b;
    for (u16 type : {S, u16(kTypeIntArray), u16(kTypeStrArray), u16(kTypeStrMap)})
      b.ConsV(t.Slot(type, kSlotDefault));
    b.PushA(8), b.ConsS(t.sc, "ab"), b.Call(assignS);
    b.SrcLine(12);
    b.ConsI(t.ic, 5);
    sleepAt = u32(b.Here());
    b.CallLatent(t.Native("Sleep", {I}), 1);
    b.PushA(8), b.ConsA(copyS, 8), b.ConsS(t.sc, "c"), b.Call(t.Native("+", {S, S}));
    b.Call(assignS);
    b.PushA(0), b.ConsA(copyS, 8), b.Call(assignS);
    code = b.Build(Header(S | kTypeByValue, {}, dataSize));
  }
  Bytes code;
  u32 sleepAt = 0;
};

u32 U32At(const Bytes& b, std::size_t at) {
  u32 v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

CellRef RefIn(CInterpreter* in, u32 offset) {
  CellRef r;
  std::memcpy(&r, in->DataStart() + offset, 4);
  return r;
}

}  // namespace

TEST_F(PersistTest, SuspendedInterpreterResumesAfterLoad) {
  for (u32 dataSize : {64u, 400u}) {  // the inline buffer and an allocated frame
    LatentMain main(*this, dataSize);
    CInterpreter* in = CInterpreter::Create();
    ASSERT_EQ(in->Call(main.code.data()), nullptr);
    in->Execute(1000);
    ASSERT_EQ(in->GetRunState(), kRunSuspended);
    CKQSCArrayInt::FromRef(RefIn(in, 16))->At(2) = 33;
    StringCell& cell = CKQSCArrayStr::FromRef(RefIn(in, 24))->At(0);
    cell.Clear();
    cell.Own(ScriptString::New("s0"));
    ScriptString* key = ScriptString::New("key");
    CKQSCStrMap::FromRef(RefIn(in, 32))->IndexOf(key);
    ScriptString::Release(key);
    HandleValue frameHandle = in->GetDataHandle();

    // The record: its fixed fields, then the frame with every reference written as 0.
    Bytes record = Save([&](KOB::IPersistStream* s) { in->Persist(s); });
    ASSERT_GT(record.size(), 46u + dataSize);
    const u32 kFields[] = {12,      45, main.sleepAt, main.sleepAt, 36, u32(main.code.size() - 60),
                           dataSize};
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(ReadS32(&record[4 * i]), s32(kFields[i])) << i;
    EXPECT_EQ(record[28], kRunSuspended);
    EXPECT_EQ(ReadS32(&record[31]), frameHandle);
    EXPECT_EQ(record[45], 0);  // no monitor text
    for (u32 ref : {0u, 8u, 16u, 24u, 32u}) EXPECT_EQ(ReadS32(&record[46 + ref]), 0) << ref;
    EXPECT_EQ(record[46 + 44], 1);  // Sleep's first-call byte

    Bytes saved = Save([&](KOB::IPersistStream* s) {
      M().Persist(s);
      in->Persist(s);
    });
    in->Destroy();
    M().Reset();
    u32 refsAfterDestroy = GetCellRefCount();

    CInterpreter* fresh = CInterpreter::Create();
    ASSERT_TRUE(fresh->InitFromBlock(main.code.data(), main.code.size()));
    ASSERT_TRUE(Load(saved, [&](KOB::IPersistStream* s) {
      M().Persist(s);
      fresh->Persist(s);
    }));
    // s, the three containers, "s0", "key", and two empty strings that were the shared cell
    // default before the save and load as strings of their own.
    EXPECT_EQ(GetCellRefCount(), refsAfterDestroy + 8);
    EXPECT_EQ(Save([&](KOB::IPersistStream* s) {
                M().Persist(s);
                fresh->Persist(s);
              }),
              saved);
    EXPECT_EQ(fresh->GetDataHandle(), frameHandle);
    EXPECT_EQ((Descriptor{frameHandle, 8}.Resolve()), fresh->DataStart() + 8);
    EXPECT_EQ(fresh->GetLine(), 12);
    EXPECT_STREQ(ScriptString::TextOf(ScriptString::FromRef(RefIn(fresh, 8))), "ab");
    CKQSCArrayInt* ia = CKQSCArrayInt::FromRef(RefIn(fresh, 16));
    ASSERT_NE(ia, nullptr);
    EXPECT_EQ(ia->At(2), 33);
    EXPECT_STREQ(CKQSCArrayStr::FromRef(RefIn(fresh, 24))->At(0).Get()->Text(), "s0");
    EXPECT_EQ(CKQSCStrMap::FromRef(RefIn(fresh, 32))->Find("key"), 0);

    // Sleep resumes with its first-call byte 0 and completes; the script then finishes.
    fresh->Execute(1000);
    EXPECT_EQ(fresh->GetRunState(), kRunFinished);
    EXPECT_STREQ(ScriptString::TextOf(ScriptString::FromRef(RefIn(fresh, 0))), "abc");
    fresh->Destroy();
    EXPECT_EQ(GetCellRefCount(), refsAfterDestroy);
  }
}

TEST_F(PersistTest, NestedScriptCallSurvivesSaveAndLoad) {
  // int Twice(int a) { Sleep(10); result = a + a; }, called latently by Main.
  CodeBuilder callee;
  callee.ConsI(ic, 10);
  callee.CallLatent(Native("Sleep", {I}), 1);
  callee.PushA(0);
  callee.ConsA(Slot(I, kSlotCopy), 4);
  callee.ConsA(Slot(I, kSlotCopy), 4);
  callee.Call(Native("+", {I, I}));
  callee.Call(Native("=", {u16(I | P), I}));
  Bytes twice = callee.Build(Header(I | kTypeByValue, {I}, 64));
  ASSERT_EQ(GetNativeRegistry().DeclareScriptFunction("int Twice(int a)", "Twice.vqs"), nullptr);
  FunctionEntry& entry = c->m_Functions.back();
  entry.code = twice.data();
  CodeBuilder b;
  b.PushA(0);
  b.ConsI(ic, 21);
  b.CallScriptLatent(u16(entry.tableIndex), entry.stackEffect);
  b.Call(Native("=", {u16(I | P), I}));
  Bytes mainCode = b.Build(Header(I | kTypeByValue, {}, 64));

  CInterpreter* in = CInterpreter::Create();
  ASSERT_EQ(in->Call(mainCode.data()), nullptr);
  in->Execute(1000);
  ASSERT_NE(in->GetNested(), nullptr);

  // A thread's part: its key, then the nested chain; the store then writes every record.
  // The handle manager goes first, as in a saved game: descriptors in the frames keep resolving.
  auto save = [&](CInterpreter* top, const std::string& key) {
    return Save([&](KOB::IPersistStream* s) {
      M().Persist(s);
      TestStore store;
      std::string k = key;
      KOB::PersistString(s, k);
      store.AddInterpreter(k, top);
      top->PersistNested(s);
      for (auto& [_, i] : store.list) i->Persist(s);
    });
  };
  auto load = [&](const Bytes& bytes, std::vector<std::string>& keys) {
    CInterpreter* top = CInterpreter::Create();
    EXPECT_TRUE(Load(bytes, [&](KOB::IPersistStream* s) {
      M().Persist(s);
      TestStore store;
      std::string k;
      KOB::PersistString(s, k);
      store.QueueRestore(k, top);
      top->PersistNested(s);
      for (auto& [key, i] : store.list) {
        keys.push_back(key);
        std::string name = key.substr(key[0] == 1 ? 2 : 0);
        const Bytes& code = name == "Twice.vqs" ? twice : mainCode;
        ASSERT_TRUE(i->InitFromBlock(code.data(), code.size()));
        i->Persist(s);
      }
    }));
    return top;
  };
  Bytes first = save(in, "Main");
  in->Destroy();
  std::vector<std::string> keys;
  CInterpreter* loaded = load(first, keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"Main", "Twice.vqs"}));
  ASSERT_NE(loaded->GetNested(), nullptr);
  EXPECT_EQ(loaded->GetNestedScript(), "\x01\x01Twice.vqs");

  // Saved again, the nested code goes under its marked key; a second load counts up.
  Bytes second = save(loaded, "Main");
  loaded->Destroy();
  keys.clear();
  loaded = load(second, keys);
  EXPECT_EQ(keys[1], "\x01\x01Twice.vqs");
  EXPECT_EQ(loaded->GetNestedScript(), "\x01\x02Twice.vqs");

  loaded->Execute(1000);
  EXPECT_EQ(loaded->GetRunState(), kRunFinished);
  EXPECT_EQ(loaded->GetNested(), nullptr);
  s32 result = 0;
  EXPECT_EQ(loaded->GetValue(0, &result), nullptr);
  EXPECT_EQ(result, 42);
  loaded->Destroy();

  // Without a store the nested interpreter would be lost: the save fails.
  in = CInterpreter::Create();
  ASSERT_EQ(in->Call(mainCode.data()), nullptr);
  in->Execute(1000);
  EXPECT_THROW(Save([&](KOB::IPersistStream* s) { in->PersistNested(s); }), KOB::Exception);
  in->Destroy();
  entry.code = nullptr;
}

TEST_F(PersistTest, LoadedCodeKeys) {
  const std::pair<std::string, std::string> cases[] = {
      {"a.vqs",
       "\x01\x01"
       "a.vqs"},
      {"\x01\x01"
       "a",
       "\x01\x02"
       "a"},
      {"\x01\xFF"
       "a",
       "\x01\x01"
       "a"},
      {"", "\x01\x01"},
      {"\x01", "\x01\x01\x01"},
  };
  for (auto [key, marked] : cases) {
    MarkLoadedCodeKey(key);
    EXPECT_EQ(key, marked);
  }
}

TEST_F(PersistTest, CorruptInterpreterRecordsThrowAndLeaveNoFrame) {
  LatentMain main(*this, 64);
  CInterpreter* in = CInterpreter::Create();
  ASSERT_EQ(in->Call(main.code.data()), nullptr);
  in->Execute(1000);
  ScriptString* bystander = ScriptString::New("bystander");
  Bytes record = Save([&](KOB::IPersistStream* s) { in->Persist(s); });
  in->Destroy();
  const u32 kData = 46;  // the fixed fields before the frame
  auto with = [&](std::size_t at, s32 v) {
    Bytes b = record;
    Put32(b, at, v);
    return b;
  };
  auto withByte = [&](std::size_t at, u8 v) {
    Bytes b = record;
    b[at] = v;
    return b;
  };
  // A frame whose return slot names a live string of someone else, and whose first value on the
  // chain then fails (or whose chain is broken): the string must not be released.
  Bytes foreign = with(kData, s32(ScriptString::RefOf(bystander)));
  foreign.resize(kData + 64 + 2);
  Bytes foreignBroken = with(kData, s32(ScriptString::RefOf(bystander)));
  foreignBroken[kData + 36] = 3;
  // The return slot's link names a map and a valid map follows where its string was: the slot
  // is released as the string it is declared as, so the map would never be.
  Bytes retAsMap = withByte(kData + 4 + 2, u8(kTypeStrMap));
  {
    auto* m = new CKQSCStrMap();
    Bytes map = Save([&](KOB::IPersistStream* s) { m->Persist(s); });
    delete m;
    ASSERT_EQ(U32At(record, record.size() - 4), 0u);  // the default string, saved last
    retAsMap.resize(record.size() - 4);
    retAsMap.insert(retAsMap.end(), map.begin(), map.end());
  }
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"return slot linked as another type", retAsMap},
      {"top past the frame", with(4, 65)},
      {"instruction past the code", with(8, 1000)},
      {"chain head in the first word", with(16, 2)},
      {"chain head above the top", with(16, 44)},
      {"other code size", with(20, 3)},
      {"other frame size", with(24, 128)},
      {"run state", withByte(28, 5)},
      {"monitor flag", withByte(45, 2)},
      {"link of a type without persistence", withByte(kData + 36 + 2, u8(kTypeInt))},
      {"link distance", withByte(kData + 36, 3)},
      {"foreign reference, then a failing value", foreign},
      {"foreign reference, then a broken chain", foreignBroken},
  };
  u32 refs = GetCellRefCount();
  for (const Case& k : cases) {
    CInterpreter* fresh = CInterpreter::Create();
    ASSERT_TRUE(fresh->InitFromBlock(main.code.data(), main.code.size()));
    EXPECT_THROW(Load(k.bytes, [&](KOB::IPersistStream* s) { fresh->Persist(s); }), KOB::Exception)
        << k.name;
    EXPECT_EQ(fresh->DataStart(), nullptr) << k.name;
    fresh->Destroy();
    EXPECT_EQ(GetCellRefCount(), refs) << k.name;
    EXPECT_EQ(bystander->GetRefCount(), 1u) << k.name;
  }
  for (std::size_t n = 0; n < record.size(); ++n) {
    CInterpreter* fresh = CInterpreter::Create();
    fresh->InitFromBlock(main.code.data(), main.code.size());
    Bytes cut(record.begin(), record.begin() + std::ptrdiff_t(n));
    EXPECT_THROW(Load(cut, [&](KOB::IPersistStream* s) { fresh->Persist(s); }), KOB::Exception)
        << n;
    fresh->Destroy();
  }
  EXPECT_EQ(GetCellRefCount(), refs);
  ScriptString::Release(bystander);
}

TEST_F(PersistTest, RecordWithoutCodeLoadsAndEndsWhenRun) {
  LatentMain main(*this, 64);
  CInterpreter* in = CInterpreter::Create();
  ASSERT_EQ(in->Call(main.code.data()), nullptr);
  in->Execute(1000);
  Bytes record = Save([&](KOB::IPersistStream* s) { in->Persist(s); });
  in->Destroy();
  CInterpreter* fresh = CInterpreter::Create();
  ASSERT_TRUE(fresh->InitFromBlock(nullptr, 0));
  EXPECT_TRUE(Load(record, [&](KOB::IPersistStream* s) { fresh->Persist(s); }));
  fresh->Execute(1000);
  EXPECT_EQ(fresh->GetRunState(), kRunFinished);
  fresh->Destroy();  // releases the loaded values
  // A block whose header claims more code than it holds is refused.
  Bytes shortBlock(main.code.begin(), main.code.end() - 1);
  fresh = CInterpreter::Create();
  EXPECT_FALSE(fresh->InitFromBlock(shortBlock.data(), shortBlock.size()));
  fresh->Destroy();
}

TEST_F(PersistTest, EngineSeesTheInterpreterThroughItsBase) {
  CInterpreter* in = CInterpreter::Create();
  TAZ::ScriptInterpreter* base = in;
  base->SetSleepTime(7);
  EXPECT_EQ(in->GetSleepTime(), 7u);
  delete base;  // back to the pool: the next interpreter takes the same block
  CInterpreter* next = CInterpreter::Create();
  EXPECT_EQ(static_cast<void*>(next), static_cast<void*>(in));
  EXPECT_EQ(next->GetSleepTime(), 0u);
  next->Destroy();
}

TEST_F(PersistTest, ArrayLoopStoppedAtAnyBudgetResumesAfterLoad) {
  // An insertion sort whose loops run as whole statements: saved at every kind of stop, loaded
  // into a fresh interpreter and run on, it ends as the uninterrupted run does.
  const std::vector<u8> code = CompileScriptSource("sort.vqs", R"(int main() {
  intarray a;
  int i, j, v, n = 9, s;
  for (i = 0; i < n; i += 1) a[i] = (i * 5) & 7;
  for (i = 1; i < n; i += 1) {
    v = a[i];
    j = i;
    while (j >= 1 && a[j - 1] > v) {
      a[j] = a[j - 1];
      j -= 1;
    }
    a[j] = v;
  }
  for (i = 1; i < n; i += 1) s += a[i] * i;
  return s * 100 + a[0] * 10 + a[n - 1];
})", nullptr);
  ASSERT_FALSE(code.empty());
  auto result = [](CInterpreter* in) {
    s32 r = 0;
    EXPECT_EQ(in->GetValue(0, &r), nullptr);
    return r;
  };
  CInterpreter* whole = CInterpreter::Create();
  ASSERT_EQ(whole->Call(code.data()), nullptr);
  whole->Execute(1000000);
  ASSERT_EQ(whole->GetRunState(), kRunFinished);
  const s32 expected = result(whole);
  whole->Destroy();
  for (u32 budget = 1; budget <= 400; budget += 7) {
    SCOPED_TRACE(budget);
    CInterpreter* in = CInterpreter::Create();
    ASSERT_EQ(in->Call(code.data()), nullptr);
    in->Execute(budget);
    ASSERT_EQ(in->GetRunState(), kRunSuspended);
    const u32 offset = in->GetInstructionOffset();
    Bytes saved = Save([&](KOB::IPersistStream* s) {
      M().Persist(s);
      in->Persist(s);
    });
    in->Destroy();
    M().Reset();
    CInterpreter* fresh = CInterpreter::Create();
    ASSERT_TRUE(fresh->InitFromBlock(code.data(), code.size()));
    ASSERT_TRUE(Load(saved, [&](KOB::IPersistStream* s) {
      M().Persist(s);
      fresh->Persist(s);
    }));
    EXPECT_EQ(fresh->GetInstructionOffset(), offset);
    EXPECT_EQ(Save([&](KOB::IPersistStream* s) {
                M().Persist(s);
                fresh->Persist(s);
              }),
              saved);
    fresh->Execute(1000000);
    EXPECT_EQ(fresh->GetRunState(), kRunFinished);
    EXPECT_EQ(result(fresh), expected);
    fresh->Destroy();
  }
}
