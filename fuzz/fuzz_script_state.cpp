// Arbitrary bytes loaded as the saved record of a suspended interpreter over a fixed function:
// the load either succeeds or throws KOB::Exception, never reads or writes outside its buffers or
// leaks, and a loaded record saves, loads and saves again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

using namespace TAZSC;

namespace {

u16 Native(const char* name, std::initializer_list<u16> params) {
  for (const FunctionEntry& e : GetNativeRegistry().GetCompiler()->m_Functions)
    if (e.name == name && e.paramCount == params.size() &&
        std::equal(params.begin(), params.end(), e.params))
      return e.native;
  std::abort();
}

// string Main() { string s; intarray ia; stringarray sa; stringmap sm;
//                 s = "ab"; Sleep(5); s = s + "c"; result = s; }
std::vector<u8> MainBlock() {
  Compiler* c = GetNativeRegistry().GetCompiler();
  const u16 S = kTypeString, I = kTypeInt;
  u16 copyS = u16(kTypeCallbackSlots * S + kSlotCopy);
  u16 assignS = Native("=", {u16(S | kTypePointer), S});
  CodeBuilder b;
  for (u16 type : {S, u16(kTypeIntArray), u16(kTypeStrArray), u16(kTypeStrMap)})
    b.ConsV(u16(kTypeCallbackSlots * type + kSlotDefault));
  b.PushA(8), b.ConsS(c->m_StringConstNative, "ab"), b.Call(assignS);
  b.SrcLine(12);
  b.ConsI(c->m_IntConstNative, 5);
  b.CallLatent(Native("Sleep", {I}), 1);
  b.PushA(8), b.ConsA(copyS, 8), b.ConsS(c->m_StringConstNative, "c");
  b.Call(Native("+", {S, S}));
  b.Call(assignS);
  b.PushA(0), b.ConsA(copyS, 8), b.Call(assignS);
  CodeHeader h;
  h.ret = S | kTypeByValue;
  h.paramBytes = 8;
  h.dataSize = 64;
  return b.Build(h);
}

// Loads a record into a fresh interpreter; null when the stream is refused.
CInterpreter* LoadRecord(const std::vector<u8>& code, const u8* data, size_t size) {
  CInterpreter* in = CInterpreter::Create();
  in->InitFromBlock(code.data(), code.size());
  try {
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ,
                             KOB::CreateStaticMemBlock(data, u32(size)));
    in->Persist(s.Get());
  } catch (const KOB::Exception&) {
    if (in->DataStart()) std::abort();  // a failed load keeps no frame
    in->Destroy();
    return nullptr;
  }
  return in;
}

std::vector<u8> SaveRecord(CInterpreter* in) {
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  KOB::RCPtr<KOB::IPersistStream> s;
  KOB::Persist::OpenStream(s, KOB::Persist::MODE_WRITE, block);
  in->Persist(s.Get());
  s->Close();
  std::vector<u8> bytes(block->GetSize());
  if (!bytes.empty()) block->Read(0, bytes.data(), u32(bytes.size()));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<u8> code = [] {
    TAZ::CreateHandleManager(1 << 12, 1 << 11);
    if (InitScriptSystem(nullptr, 0)) std::abort();
    return MainBlock();
  }();
  CInterpreter* in = LoadRecord(code, data, size);
  if (!in) return 0;
  std::vector<u8> first = SaveRecord(in);
  in->Destroy();
  CInterpreter* again = LoadRecord(code, first.data(), first.size());
  if (!again) std::abort();
  if (SaveRecord(again) != first) std::abort();
  again->Destroy();
  return 0;
}
