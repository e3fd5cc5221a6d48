// The bytecode store: the code of running scripts saved once per key with the records of their
// interpreters; loading remaps natives, re-points latent script calls, verifies every block and
// record, and resumes script threads in a fresh script system.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "ScriptFixture.h"
#include "TAZ/geObject.h"
#include "TAZ/geScriptable.h"
#include "TAZ/geThread.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scBytecodePersist.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scHandleTable.h"
#include "TAZSC/scStringBuilder.h"
#include "support/PersistBytes.h"

namespace TAZSC::Test {
namespace {

using KOBTest::Bytes;
using KOBTest::Load;
using KOBTest::Save;
using Log = std::vector<std::string>;

Log* g_Out = nullptr;

s32 Out(CInterpreter& in) {
  ScriptString* s = in.PopString();
  if (g_Out) g_Out->push_back(ScriptString::TextOf(s));
  ScriptString::Release(s);
  return kNativeDone;
}
s32 Nop(CInterpreter&) { return kNativeDone; }

void OutNative() { RegisterNative(Out, "void Out(string s)"); }
// Another build: natives added ahead of the ones the saved code calls.
void MoreNatives() {
  RegisterNative(Nop, "void Extra1()");
  RegisterNative(Nop, "int Extra2(int a)");
  RegisterNative(Out, "void Out(string s)");
}
// Another build without the native.
void NoNatives() {}

const char* kTwiceHeader = "int Twice(int a)";
const char* kTwice = ":int Twice(int a) { Out(\"in twice\"); Sleep(10); return a + a; }";
const char* kIdleHeader = "void Idle()";
const char* kIdle = ":void Idle() { }";
const char* kMain = ":void main() { int r; Out(\"start\"); r = Twice(21); Out(\"r=\" + r); }";

// Little-endian reads of a saved store, for the checks below.
u32 U32(const Bytes& b, std::size_t at) {
  u32 v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
std::string Str(const Bytes& b, std::size_t& at) {
  u32 n = U32(b, at);
  std::string s(reinterpret_cast<const char*>(b.data() + at + 4), n);
  at += 4 + n;
  return s;
}

// Where the parts of a saved store lie.
struct StoreView {
  struct Block {
    std::string key;
    std::size_t at;  // header start
    u32 size;        // code size
  };
  std::size_t nativesAt = 0, countAt = 0, recordsAt = 0;
  std::vector<std::pair<u32, std::string>> natives;
  std::vector<std::string> descriptions;
  std::vector<Block> blocks;
};

StoreView View(const Bytes& b, std::size_t at) {
  StoreView v;
  EXPECT_EQ(U32(b, at), 0xFFFFFFFFu);
  at += 4;
  u32 types = U32(b, at);
  at += 4;
  for (u32 i = 0; i < types; ++i) Str(b, at);
  v.nativesAt = at;
  u32 natives = U32(b, at);
  at += 4;
  for (u32 i = 0; i < natives; ++i) {
    u32 number = U32(b, at);
    at += 4;
    v.natives.push_back({number, Str(b, at)});
  }
  at += 4 + 4 * U32(b, at);
  v.countAt = at;
  u32 n = U32(b, at), d = U32(b, at + 4);
  at += 8;
  for (u32 i = 0; i < d; ++i) v.descriptions.push_back(Str(b, at));
  for (u32 i = 0; i < n; ++i) {
    StoreView::Block block;
    block.key = Str(b, at);
    block.size = U32(b, at);
    block.at = at + 4;
    at += 4 + kCodeHeaderSize + block.size;
    v.blocks.push_back(block);
  }
  v.recordsAt = at;
  return v;
}

struct StoreTest : ScriptFixture {
  void SetUp() override {
    registrars = {OutNative};
    ScriptFixture::SetUp();
    g_Out = &out;
  }
  void TearDown() override {
    for (CInterpreter* in : live) in->Destroy();
    ClearBytecodeStore();
    g_Out = nullptr;
    ScriptFixture::TearDown();
  }
  // Replaces the script system by another build's, with the script functions declared in order.
  void Rebuild(Registrar natives, const std::vector<std::pair<const char*, const char*>>& fns) {
    for (CInterpreter* in : live) in->Destroy();
    live.clear();
    ShutdownScriptSystem();
    ASSERT_EQ(InitScriptSystem(&natives, 1), nullptr);
    c = GetNativeRegistry().GetCompiler();
    Declare(fns);
  }
  void Declare(const std::vector<std::pair<const char*, const char*>>& fns) {
    for (auto& [header, script] : fns)
      ASSERT_EQ(GetNativeRegistry().DeclareScriptFunction(header, script), nullptr);
    GetNativeRegistry().RecompileScripts(false);
  }
  std::vector<u8> Compile(const char* source) {
    std::vector<u8> block = CompileScriptSource(source, source + (source[0] == ':'), nullptr);
    EXPECT_FALSE(block.empty()) << source;
    return block;
  }
  // An interpreter started on the block and run until it first suspends.
  CInterpreter* Started(const std::vector<u8>& block) {
    CInterpreter* in = CInterpreter::Create();
    live.push_back(in);
    EXPECT_EQ(in->Call(block.data()), nullptr);
    in->Execute(100000);
    EXPECT_EQ(in->GetRunState(), kRunSuspended);
    return in;
  }
  // The handle manager, then the two steps with each interpreter's part in between as a script
  // thread writes it: its key (as the store may have renamed it), then its nested chain.
  Bytes SaveStore(const std::vector<std::pair<std::string, CInterpreter*>>& list,
                  std::vector<std::string>* keys = nullptr) {
    Bytes saved = Save([&](KOB::IPersistStream* s) {
      TAZ::g_HandleManager->Persist(s);
      BeginPersistBytecode(s);
      for (auto [key, in] : list) {
        GetBytecodeStore()->AddInterpreter(key, in);
        KOB::PersistString(s, key);
        in->PersistNested(s);
        if (keys) keys->push_back(key);
      }
      PersistBytecode(s);
    });
    // The store's tag and type count.
    const u8 tag[] = {0xFF, 0xFF, 0xFF, 0xFF, 64, 0, 0, 0};
    storeAt = std::size_t(std::search(saved.begin(), saved.end(), tag, tag + 8) - saved.begin());
    return saved;
  }
  // Destroys the live interpreters and loads count fresh ones as a script thread reads its part;
  // they stay live. Throws what the load throws.
  std::vector<CInterpreter*> LoadStore(const Bytes& bytes, std::size_t count,
                                       std::vector<std::string>* keys = nullptr) {
    for (CInterpreter* in : live) in->Destroy();
    live.clear();
    for (std::size_t i = 0; i < count; ++i) live.push_back(CInterpreter::Create());
    bool consumed = Load(bytes, [&](KOB::IPersistStream* s) {
      TAZ::g_HandleManager->Persist(s);
      BeginPersistBytecode(s);
      for (CInterpreter* in : live) {
        std::string key;
        KOB::PersistString(s, key);
        GetBytecodeStore()->QueueRestore(key, in);
        in->PersistNested(s);
        if (keys) keys->push_back(key);
      }
      PersistBytecode(s);
    });
    EXPECT_TRUE(consumed);
    return live;
  }
  // The message of a refused load, "" when it loads.
  std::string Refusal(const Bytes& bytes, std::size_t count) {
    try {
      LoadStore(bytes, count);
    } catch (const BytecodeStoreError& e) {
      return e.GetMessage();
    } catch (const KOB::Exception&) {
      return "exception";
    }
    return "";
  }
  static void RunToEnd(CInterpreter* in) {
    for (int i = 0; i < 10 && in->GetRunState() == kRunSuspended; ++i) in->Execute(100000);
    EXPECT_EQ(in->GetRunState(), kRunFinished);
    EXPECT_EQ(in->GetError(), nullptr);
  }

  Log out;
  std::vector<CInterpreter*> live;
  std::size_t storeAt = 0;
};

void PutText(Bytes& b, const std::string& s) {
  Bytes n = KOBTest::Le32(s32(s.size()));
  b.insert(b.end(), n.begin(), n.end());
  b.insert(b.end(), s.begin(), s.end());
}
void PutU32(Bytes& b, u32 v) {
  Bytes n = KOBTest::Le32(s32(v));
  b.insert(b.end(), n.begin(), n.end());
}

// The offset of the first instruction with opcode op in a block's code, or -1.
long FindOp(const u8* code, u32 size, u8 op) {
  for (u32 at = 0; at < size;) {
    std::string text;
    int length = FormatInstruction(code + at, code + size, text);
    if (length < 0) return -1;
    if (code[at] == op) return long(at);
    if (length == 0) return -1;
    at += u32(length);
  }
  return -1;
}

TEST_F(StoreTest, ASaveWithoutInterpretersHoldsTheDescriptionsAndNothingElse) {
  Declare({{kTwiceHeader, kTwice}, {kIdleHeader, kIdle}});
  Bytes saved = SaveStore({});
  // By hand: no string builders, the tag, the type table, no natives, the two functions' table
  // indexes, N = 0, then the two descriptions.
  Bytes expected;
  PutU32(expected, 0);
  PutU32(expected, 0xFFFFFFFF);
  PutU32(expected, 64);
  const char* types[64] = {"",         "int/4",         "point/12",      "bool/1",      "box/24",
                           "string/8", "intarray/8",    "stringarray/8", "stringmap/8", "",
                           "",         "intarrfixed/12"};
  for (const char* t : types) PutText(expected, t ? t : "");
  PutU32(expected, 0);
  PutU32(expected, 2);
  u32 first = u32(c->m_Functions.size() - 2);
  EXPECT_TRUE(c->m_Functions[first].isScript && c->m_Functions[first + 1].isScript);
  PutU32(expected, first);
  PutU32(expected, first + 1);
  PutU32(expected, 0);
  PutU32(expected, 2);
  PutText(expected, kTwice);
  PutText(expected, kIdle);
  ASSERT_GE(storeAt, 4u);
  EXPECT_EQ(Bytes(saved.begin() + std::ptrdiff_t(storeAt - 4), saved.end()), expected);

  LoadStore(saved, 0);
  ASSERT_NE(GetCurrentBytecodeStore(), nullptr);
  EXPECT_EQ(GetCurrentBytecodeStore()->GetBlockCount(), 0u);
  EXPECT_EQ(SaveStore({}), saved);
}

TEST_F(StoreTest, TwoInterpretersOfOneScriptShareOneBlock) {
  std::vector<u8> block = Compile(":void main() { Out(\"a\"); Sleep(5); Out(\"b\"); }");
  std::vector<std::string> keys;
  Bytes saved = SaveStore({{"s", Started(block)}, {"s", Started(block)}}, &keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"s", "s"}));
  StoreView v = View(saved, storeAt);
  ASSERT_EQ(v.blocks.size(), 1u);
  EXPECT_EQ(v.blocks[0].key, "s");
  EXPECT_EQ(U32(saved, v.countAt), 1u);

  out.clear();
  std::vector<CInterpreter*> loaded = LoadStore(saved, 2);
  EXPECT_EQ(GetCurrentBytecodeStore()->GetBlockCount(), 1u);
  EXPECT_EQ(GetCurrentBytecodeStore()->GetInterpreterCount(), 2u);
  EXPECT_EQ(loaded[0]->GetBlock(), loaded[1]->GetBlock());
  for (CInterpreter* in : loaded) RunToEnd(in);
  EXPECT_EQ(out, (Log{"b", "b"}));
}

TEST_F(StoreTest, EqualDescriptionListsLeaveEveryBlockAsSaved) {
  Declare({{kTwiceHeader, kTwice}, {kIdleHeader, kIdle}});
  std::vector<u8> block = Compile(kMain);
  CInterpreter* in = Started(block);
  ASSERT_NE(in->GetNested(), nullptr);
  EXPECT_EQ(out, (Log{"start", "in twice"}));
  Bytes saved = SaveStore({{"main", in}});
  StoreView v = View(saved, storeAt);
  ASSERT_EQ(v.blocks.size(), 2u);  // main and the nested call's code, under its description
  EXPECT_EQ(v.descriptions, (std::vector<std::string>{kTwice, kIdle}));

  out.clear();
  std::vector<std::string> keys;
  std::vector<CInterpreter*> loaded = LoadStore(saved, 1, &keys);
  for (const StoreView::Block& b : v.blocks) {
    const std::vector<u8>* now = GetCurrentBytecodeStore()->FindBlock(b.key);
    ASSERT_NE(now, nullptr);
    Bytes was(saved.begin() + std::ptrdiff_t(b.at),
              saved.begin() + std::ptrdiff_t(b.at + kCodeHeaderSize + b.size));
    EXPECT_EQ(*now, was) << b.key;
  }
  ASSERT_NE(loaded[0]->GetNested(), nullptr);
  EXPECT_EQ(loaded[0]->GetNestedScript(), std::string("\x01\x01") + kTwice);
  RunToEnd(loaded[0]);
  EXPECT_EQ(out, (Log{"r=42"}));
}

TEST_F(StoreTest, AnotherBuildRemapsNativesAndRepointsLatentScriptCalls) {
  Declare({{kIdleHeader, kIdle}, {kTwiceHeader, kTwice}});
  std::vector<u8> mainCode = Compile(kMain);
  std::vector<u8> earlyCode =
      Compile(":void main() { int r; Sleep(1); r = Twice(4); Out(\"early=\" + r); }");
  CInterpreter* main = Started(mainCode);
  CInterpreter* early = Started(earlyCode);
  Bytes saved = SaveStore({{"main", main}, {"early", early}});
  StoreView v = View(saved, storeAt);
  u16 savedTwice = u16(c->m_Functions.back().tableIndex);
  u16 savedOut = Native("Out", {kTypeString});

  // More natives ahead of the old ones, another function first, Twice declared last.
  Rebuild(MoreNatives, {{"int Other(int a)", ":int Other(int a) { return a; }"},
                        {kIdleHeader, kIdle},
                        {kTwiceHeader, kTwice}});
  u16 twice = u16(c->m_Functions.back().tableIndex);
  u16 outNative = Native("Out", {kTypeString});
  ASSERT_NE(twice, savedTwice);
  ASSERT_NE(outNative, savedOut);
  out.clear();
  std::vector<CInterpreter*> loaded = LoadStore(saved, 2);
  const std::vector<u8>* block = GetCurrentBytecodeStore()->FindBlock("early");
  ASSERT_NE(block, nullptr);
  const u8* code = block->data() + kCodeHeaderSize;
  u32 size = u32(block->size() - kCodeHeaderSize);
  long call = FindOp(code, size, OP_CALL_SCRIPT_LATENT);
  ASSERT_GE(call, 0);
  EXPECT_EQ(ReadU16(code + call + 1), twice);
  // Only operands changed: the same length and the same opcodes.
  auto saved0 = std::find_if(v.blocks.begin(), v.blocks.end(),
                             [](const StoreView::Block& b) { return b.key == "early"; });
  ASSERT_NE(saved0, v.blocks.end());
  ASSERT_EQ(block->size(), saved0->size + kCodeHeaderSize);
  EXPECT_NE(ReadU16(saved.data() + saved0->at + kCodeHeaderSize + call + 1), twice);
  for (CInterpreter* in : loaded) RunToEnd(in);
  EXPECT_EQ(out, (Log{"r=42", "in twice", "early=8"}));
}

TEST_F(StoreTest, CorruptStoresAreRefusedBeforeAnyCodeRuns) {
  std::vector<u8> block =
      Compile(":void main() { int i; while (i < 3) { i += 1; Sleep(1); } Out(\"done\"); }");
  Bytes saved = SaveStore({{"s", Started(block)}});
  StoreView v = View(saved, storeAt);
  ASSERT_EQ(v.blocks.size(), 1u);
  const std::size_t header = v.blocks[0].at, code = header + kCodeHeaderSize;
  const u32 size = v.blocks[0].size;
  long call = FindOp(saved.data() + code, size, OP_CALL);
  long jump = FindOp(saved.data() + code, size, OP_JUMP);
  ASSERT_GE(call, 0);
  ASSERT_GE(jump, 0);
  auto at32 = [](std::size_t at, u32 v) { return [at, v](Bytes& b) { KOBTest::Put32(b, at, v); }; };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    const char* message;  // part of the refusal, or "exception" for the record's own
  } cases[] = {
      {"opcode the interpreter refuses", [&](Bytes& b) { b[code] = OP_PUSH_E; },
       "invalid instruction at 0"},
      {"unknown opcode", [&](Bytes& b) { b[code] = 99; }, "invalid instruction at 0"},
      {"native outside the table",
       [&](Bytes& b) {
         b[code + std::size_t(call) + 1] = 0xA0, b[code + std::size_t(call) + 2] = 0x0F;
       },
       "calls native 4000, which its save does not name"},
      {"jump past the code",
       [&](Bytes& b) { KOBTest::Put32(b, code + std::size_t(jump) + 1, 100000); },
       "jumps outside its code"},
      {"jump into an instruction",
       [&](Bytes& b) {
         s32 off = 0;
         std::memcpy(&off, b.data() + code + std::size_t(jump) + 1, 4);
         KOBTest::Put32(b, code + std::size_t(jump) + 1, u32(off + 1));
       },
       "jumps outside its code"},
      {"header code size", at32(header + 16, size + 1), "a header that does not describe its code"},
      {"parameter count", [&](Bytes& b) { b[header + 56] = 17; }, "frame sizes"},
      {"frame smaller than its parameters", at32(header + 8, 0x7FFFFFFF), "frame sizes"},
      {"type of another build", [&](Bytes& b) { b[storeAt + 20] = '8'; },
       "type 1 is \"int/8\" in the save but \"int/4\" here"},
      {"native signature of another build",
       [&](Bytes& b) {
         std::size_t at = v.nativesAt + 4;
         for (auto& [number, text] : v.natives) {
           if (text == "void Out(string)") b[at + 8 + 5] = 'o';
           at += 8 + text.size();
         }
       },
       "which this build does not have"},
      {"record frame top outside the frame", at32(v.recordsAt + 4, 100000), "exception"},
      {"record resuming inside an instruction", at32(v.recordsAt + 8, 1),
       "resumes outside its instructions"},
      {"record carrying code of its own",
       [&](Bytes& b) {
         // The flag, then the code between the fixed fields (46 bytes) and the frame.
         b[v.recordsAt + 30] = 1;
         Bytes own(saved.begin() + std::ptrdiff_t(code),
                   saved.begin() + std::ptrdiff_t(code + size));
         b.insert(b.begin() + std::ptrdiff_t(v.recordsAt + 46), own.begin(), own.end());
       },
       "carries code of its own"},
  };
  for (const Case& k : cases) {
    Bytes bad = saved;
    k.change(bad);
    EXPECT_NE(Refusal(bad, 1).find(k.message), std::string::npos)
        << k.what << ": " << Refusal(bad, 1);
    if (std::string(k.message) != "exception") {
      EXPECT_EQ(live[0]->GetBlock(), nullptr) << k.what;
    }
  }
  // Cut anywhere inside a block, or inside the records: a failed load, never a partial one.
  for (std::size_t cut : {header - 2, header + 30, code + size / 2, v.recordsAt + 6}) {
    Bytes part(saved.begin(), saved.begin() + std::ptrdiff_t(cut));
    EXPECT_FALSE(Refusal(part, 1).empty()) << cut;
  }
  // The layout without the native table: the count of blocks where the tag was.
  Bytes untagged(saved.begin(), saved.begin() + std::ptrdiff_t(storeAt));
  untagged.insert(untagged.end(), saved.begin() + std::ptrdiff_t(v.countAt), saved.end());
  EXPECT_NE(Refusal(untagged, 1).find("do not name their natives"), std::string::npos);
  // A build without the native the code calls.
  Rebuild(NoNatives, {});
  EXPECT_EQ(Refusal(saved, 1),
            "they call the native \"void Out(string)\", which this build does not have");
  EXPECT_EQ(live[0]->GetBlock(), nullptr);
  // The untouched store still loads and runs in a build that has it.
  Rebuild(OutNative, {});
  out.clear();
  RunToEnd(LoadStore(saved, 1)[0]);
  EXPECT_EQ(out, (Log{"done"}));
}

TEST_F(StoreTest, OneKeyNeverNamesTwoCodes) {
  // Keys that met after a load (a counter that went round, or code replaced by a reload): each
  // interpreter keeps its own code.
  std::vector<u8> a = Compile(":void main() { Sleep(1); Out(\"a\"); }");
  std::vector<u8> b = Compile(":void main() { Sleep(1); Out(\"b\"); }");
  CInterpreter* none = CInterpreter::Create();
  live.push_back(none);
  const std::string k1 = std::string("\x01\x01k", 3), top = std::string("\x01\xFFk", 3);
  std::vector<std::string> keys;
  Bytes saved = SaveStore({{k1, Started(a)},
                           {k1, Started(b)},
                           {k1, none},
                           {k1, Started(a)},
                           {top, Started(a)},
                           {top, Started(b)}},
                          &keys);
  const std::string k2("\x01\x02k", 3), k3("\x01\x03k", 3), topNext = "\x01\x01" + top;
  EXPECT_EQ(keys, (std::vector<std::string>{k1, k2, k3, k1, top, topNext}));
  out.clear();
  for (CInterpreter* in : LoadStore(saved, keys.size())) {
    for (int i = 0; i < 3 && in->GetRunState() == kRunSuspended; ++i) in->Execute(1000);
    EXPECT_EQ(in->GetRunState(), kRunFinished);
  }
  EXPECT_EQ(out, (Log{"a", "b", "a", "a", "b"}));
}

TEST_F(StoreTest, CallChainsSavedAndLoadedAtEverySuspensionGoOnAsUninterrupted) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> functions;
    const char* main;
    s32 result;
    std::size_t suspensions, depth;  // and the chain's depth at the first one
  };
  const Case cases[] = {
      // Every leaf sleeps, so each suspension holds a chain of calls as deep as the recursion.
      {"recursion",
       {{"int Fib(int n)",
         ":int Fib(int n) {\n  if (n < 2) { Sleep(1); return n; }\n"
         "  return Fib(n - 1) + Fib(n - 2);\n}"}},
       ":int main() { return Fib(6) * 100 + Fib(1); }", 801, 14, 7},
      // A call that finished without a native leaves its interpreter kept for the next call of
      // the same function, which then sleeps inside that call.
      {"kept callee",
       {{"int Leaf(int n, bool nap)",
         ":int Leaf(int n, bool nap) { if (nap) Sleep(1); return n; }"},
        {"int Pair(int n)",
         ":int Pair(int n) {\n  return Leaf(n, false) + Leaf(n + 1, true) + Leaf(n + 2, false) +"
         "\n    Leaf(n + 3, true);\n}"}},
       ":int main() { return Pair(1) * 100 + Pair(10); }", 1046, 4, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Declare(k.functions);
    std::vector<u8> block = Compile(k.main);
    // What a run leaves: the chain's depth and its data handles at each suspension, the result,
    // and the handle manager as a save writes it (a handle taken or released out of turn would
    // show in its free list and generations).
    struct Trace {
      std::vector<std::vector<HandleValue>> chains;
      s32 result = 0;
      Bytes handles;
    };
    auto chain = [](CInterpreter* in) {
      std::vector<HandleValue> h;
      for (; in; in = in->GetNested()) {
        // Every frame a save can see has its handle, naming its data.
        const HandleValue handle = in->GetDataHandle();
        HandleValue resolved = handle;
        EXPECT_EQ(ResolveRange(resolved, 0, 1), in->DataStart());
        h.push_back(handle);
      }
      return h;
    };
    auto run = [&](bool reload) {
      Trace t;
      for (CInterpreter* in : live) in->Destroy();
      live.clear();
      TAZ::CreateHandleManager(4096, 2048);  // both runs start from the same free list
      CInterpreter* in = Started(block);
      for (int n = 0; n < 100 && in->GetRunState() == kRunSuspended; ++n) {
        t.chains.push_back(chain(in));
        if (reload) {
          Bytes saved = SaveStore({{"main", in}});
          in = LoadStore(saved, 1)[0];
          EXPECT_EQ(chain(in), t.chains.back());
        }
        in->Execute(100000);
      }
      EXPECT_EQ(in->GetRunState(), kRunFinished);
      EXPECT_EQ(in->GetValue(0, &t.result), nullptr);
      in->Destroy();
      live.clear();
      t.handles = Save([](KOB::IPersistStream* s) { TAZ::g_HandleManager->Persist(s); });
      return t;
    };
    const Trace straight = run(false);
    EXPECT_EQ(straight.result, k.result);
    ASSERT_EQ(straight.chains.size(), k.suspensions);
    EXPECT_EQ(straight.chains.front().size(), k.depth);
    const Trace reloaded = run(true);
    EXPECT_EQ(reloaded.result, straight.result);
    EXPECT_EQ(reloaded.chains, straight.chains);
    EXPECT_EQ(reloaded.handles, straight.handles);
  }
}

}  // namespace
}  // namespace TAZSC::Test
