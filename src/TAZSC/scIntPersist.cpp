// Saving and loading a suspended interpreter: its record, its nested chain and the code set-up
// that a load starts from.
//
// References in a saved frame. The data block is saved raw, but the 4 bytes of every reference
// it holds are a CellRef, an index into this process's table of referenced objects, and mean
// nothing in another process. Saving therefore writes each of them as 0: the reference of every
// value on the managed chain, and that of every managed slot of the return value and parameters.
// The chain values' payloads follow the data block (each type's slot-4 callback); loading zeroes
// the same places first and each callback then stores the id it has just registered. A loaded
// frame thus holds no id it did not register itself, so releasing it (even after a failed load)
// never reaches an object of someone else; a managed parameter slot off the chain loads as null.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scPersist.h"

namespace TAZSC {

using KOB::IPersistStream;
using PersistError = KOB::Persist::Exception;

namespace {

IBytecodeStore* g_Store = nullptr;

bool IsManagedType(u16 type) {
  return type == kTypeString || type == kTypeIntArray || type == kTypeStrArray ||
         type == kTypeStrMap || type == kTypeObjList;
}

// The managed chain's 16-bit distances make two links at least one value (8 bytes) apart.
constexpr u32 kMinLinkDistance = kSizeManaged;

// A frame is addressed by signed 32-bit offsets.
constexpr u32 kMaxDataSize = INT_MAX;

}  // namespace

IBytecodeStore* GetBytecodeStore() { return g_Store; }
void SetBytecodeStore(IBytecodeStore* store) { g_Store = store; }

void MarkLoadedCodeKey(std::string& key) {
  if (key.size() >= 2 && key[0] == 1) {
    u8 counter = u8(key[1]);
    key[1] = char(counter == 255 ? 1 : counter + 1);
  } else {
    key.insert(0, "\x01\x01", 2);
  }
}

bool CInterpreter::InitFromBlock(const u8* block, std::size_t blockSize) {
  FreeData();
  if (m_OwnsCode) std::free(const_cast<u8*>(m_Block));
  m_OwnsCode = false;
  m_Block = nullptr;
  m_Code = nullptr;
  m_CodeSize = 0;
  m_FastCode = nullptr;
  m_Header = CodeHeader();
  m_Ip = 0;
  m_LatentIp = kNoLatent;
  m_Error = nullptr;
  m_Natives = GetNativeRegistry().GetNativeTable();
  if (!block) return true;
  if (blockSize < kCodeHeaderSize) return false;
  CodeHeader h = CodeHeader::Read(block);
  if (h.marker != kCodeMarker || h.paramCount > kMaxParams || h.paramBytes > h.dataSize ||
      u64(h.debugSize) + h.codeSize > blockSize - kCodeHeaderSize)
    return false;
  m_Header = h;
  m_Block = block;
  m_Code = block + kCodeHeaderSize + h.debugSize;
  m_CodeSize = h.codeSize;
  return true;
}

std::vector<u32> CInterpreter::ChainOffsets() const {
  std::vector<u32> links;
  if (!m_ChainHead) return links;
  u32 top = u32(m_Top - m_Data);
  u32 at = u32(m_ChainHead - m_Data);
  for (;;) {
    if (at < 4 || u64(at) + 4 > top) KOB_THROW(PersistError);
    links.push_back(at);
    ChainLink l;
    std::memcpy(&l, m_Data + at, 4);
    if (l.distance == 0) return links;
    if (l.distance < kMinLinkDistance || l.distance > at - 4) KOB_THROW(PersistError);
    at -= l.distance;
  }
}

void CInterpreter::CheckParameterLinks(const std::vector<u32>& links) const {
  Compiler* c = GetNativeRegistry().GetCompiler();
  for (u32 at : links) {
    if (at >= m_Header.paramBytes) continue;
    ChainLink l;
    std::memcpy(&l, m_Data + at, 4);
    bool declared = false;
    u64 offset = 0;
    for (u32 k = 0; c && k <= m_Header.paramCount && !declared; ++k) {
      u16 type = (k == 0 ? m_Header.ret : m_Header.params[k - 1]) & u16(kTypePointer | kTypeIdMask);
      u32 size = c->SizeOf(type);
      declared = type && !(type & kTypePointer) && offset + size == u64(at) + 4 &&
                 l.typeId == (type & kTypeIdMask);
      offset += size;
    }
    if (!declared) KOB_THROW(PersistError);
  }
}

void CInterpreter::ClearReferences(u8* frame, const std::vector<u32>& links) const {
  for (u32 at : links) std::memset(frame + at - 4, 0, 4);
  Compiler* c = GetNativeRegistry().GetCompiler();
  if (!m_Block || !c) return;
  u64 offset = 0;
  for (u32 k = 0; k <= m_Header.paramCount; ++k) {
    u16 type = (k == 0 ? m_Header.ret : m_Header.params[k - 1]) & u16(kTypePointer | kTypeIdMask);
    if (!(type & kTypePointer) && IsManagedType(type) && offset + 4 <= m_DataSize)
      std::memset(frame + offset, 0, 4);
    offset += c->SizeOf(type);
  }
}

void CInterpreter::PersistChainValues(IPersistStream* stream, const std::vector<u32>& links) {
  const NativeHandler* natives = m_Natives ? m_Natives : GetNativeRegistry().GetNativeTable();
  struct StreamScope {
    CInterpreter& in;
    ~StreamScope() {
      in.m_PersistStream = nullptr;
      in.m_CallAddress = nullptr;
      in.m_CallLimit = nullptr;
    }
  } scope{*this};
  m_PersistStream = stream;
  for (u32 at : links) {
    ChainLink l;
    std::memcpy(&l, m_Data + at, 4);
    NativeHandler h =
        l.typeId < kMaxTypeIds ? natives[kTypeCallbackSlots * l.typeId + kSlotPersist] : nullptr;
    if (!h) KOB_THROW(PersistError);  // a type without persistence, or no type at all
    m_Fault = false;
    m_CallAddress = m_Data + at - 4;
    m_CallLimit = m_Data + at;
    if (h(*this) != kNativeDone || m_Fault) KOB_THROW(KOB::Exception);
  }
}

void CInterpreter::Persist(IPersistStream* stream) {
  stream->Label("Interpreter");
  if (stream->IsWriting())
    SaveRecord(stream);
  else
    LoadRecord(stream);
}

void CInterpreter::SaveRecord(IPersistStream* stream) {
  std::vector<u32> links = m_Data ? ChainOffsets() : std::vector<u32>();
  s32 line = m_Line;
  u32 top = m_Data ? u32(m_Top - m_Data) : 0;
  u32 ip = m_Ip;
  u32 latent = m_LatentIp;  // kNoLatent when no latent native is pending
  u32 head = m_ChainHead ? u32(m_ChainHead - m_Data) : 0;
  u32 codeSize = m_CodeSize;
  u32 dataSize = m_DataSize;
  u8 state = m_State;
  bool kill = m_Kill != 0;
  bool ownsCode = m_OwnsCode;
  u16 atomic = m_AtomicDepth;
  s32 scratch0 = m_Scratch0;
  u32 scratch1 = m_Scratch1;
  u8 hasMonitor = m_Monitor ? 1 : 0;
  stream->PersistS32(&line);
  stream->PersistU32(&top);
  stream->PersistU32(&ip);
  stream->PersistU32(&latent);
  stream->PersistU32(&head);
  stream->PersistU32(&codeSize);
  stream->PersistU32(&dataSize);
  stream->PersistU8(&state);
  stream->PersistBool(&kill);
  stream->PersistBool(&ownsCode);
  PersistHandle(m_DataHandle, stream);
  stream->PersistU16(&atomic);
  stream->PersistS32(&scratch0);
  stream->PersistU32(&scratch1);
  stream->PersistU8(&hasMonitor);
  if (hasMonitor) {
    std::string monitor(m_Monitor);
    KOB::PersistString(stream, monitor);
  }
  if (ownsCode && codeSize) stream->PersistBytes(const_cast<u8*>(m_Code), codeSize);
  if (dataSize) {
    std::vector<u8> frame(m_Data, m_Data + dataSize);
    ClearReferences(frame.data(), links);
    stream->PersistBytes(frame.data(), dataSize);
  }
  PersistChainValues(stream, links);
}

void CInterpreter::LoadRecord(IPersistStream* stream) {
  FreeData();
  s32 line = 0;
  u32 top = 0, ip = 0, latent = 0, head = 0, codeSize = 0, dataSize = 0, scratch1 = 0;
  u8 state = 0, hasMonitor = 0;
  bool kill = false, ownsCode = false;
  HandleValue handle = 0;
  u16 atomic = 0;
  s32 scratch0 = 0;
  std::string monitor;
  stream->PersistS32(&line);
  stream->PersistU32(&top);
  stream->PersistU32(&ip);
  stream->PersistU32(&latent);
  stream->PersistU32(&head);
  stream->PersistU32(&codeSize);
  stream->PersistU32(&dataSize);
  stream->PersistU8(&state);
  stream->PersistBool(&kill);
  stream->PersistBool(&ownsCode);
  PersistHandle(handle, stream);
  stream->PersistU16(&atomic);
  stream->PersistS32(&scratch0);
  stream->PersistU32(&scratch1);
  stream->PersistU8(&hasMonitor);
  if (state > kRunKilledDelete || hasMonitor > 1) KOB_THROW(PersistError);
  if (hasMonitor) KOB::PersistString(stream, monitor);

  if (ownsCode) {
    // The record carries the code: a block of its own with the header of the code set up before
    // (when there is one), resized to the record.
    if (codeSize > kMaxDataSize) KOB_THROW(PersistError);
    KOB::Persist::CheckCount(stream, s32(codeSize), 1);
    auto* block = static_cast<u8*>(std::malloc(std::size_t(codeSize) + kCodeHeaderSize));
    if (!block) KOB_THROW(KOB::Exception);
    CodeHeader h = m_Header;
    h.marker = kCodeMarker;
    h.debugSize = 0;
    h.codeSize = codeSize;
    h.dataSize = dataSize;
    if (h.paramBytes > dataSize) h.paramBytes = 0, h.paramCount = 0, h.ret = 0;
    h.Write(block);
    if (m_OwnsCode) std::free(const_cast<u8*>(m_Block));
    m_Block = block;
    m_Header = h;
    m_Code = block + kCodeHeaderSize;
    m_FastCode = nullptr;
    m_CodeSize = codeSize;
    m_OwnsCode = true;
    if (codeSize) stream->PersistBytes(block + kCodeHeaderSize, codeSize);
  } else if (m_Block) {
    // The record belongs to the code it was saved with.
    if (codeSize != m_CodeSize) KOB_THROW(PersistError);
  } else {
    // No code under the record's key: the interpreter keeps its values and ends when run.
    ip = 0;
    latent = kNoLatent;
  }
  if (m_Block && dataSize != m_Header.dataSize) KOB_THROW(PersistError);
  if (dataSize > kMaxDataSize) KOB_THROW(PersistError);
  KOB::Persist::CheckCount(stream, s32(dataSize), 1);
  if (top > dataSize || ip > m_CodeSize || (head && (head < 4 || u64(head) + 4 > top)))
    KOB_THROW(PersistError);

  if (dataSize <= kInlineDataSize) {
    m_Data = m_Inline;
  } else {
    m_Data = static_cast<u8*>(std::malloc(dataSize));
    if (!m_Data) {
      ReleaseHandle(handle);
      KOB_THROW(KOB::Exception);
    }
  }
  m_DataSize = dataSize;
  m_DataHandle = handle;
  m_PendingAt = kNoPending;
  SetHandleObject(m_DataHandle, m_Data, m_DataSize);
  m_Top = m_Data;
  m_ChainHead = nullptr;
  bool cleared = false;
  try {
    if (dataSize) stream->PersistBytes(m_Data, dataSize);
    m_Top = m_Data + top;
    m_ChainHead = head ? m_Data + head : nullptr;
    std::vector<u32> links = ChainOffsets();
    CheckParameterLinks(links);
    ClearReferences(m_Data, links);
    cleared = true;
    m_Natives = GetNativeRegistry().GetNativeTable();
    PersistChainValues(stream, links);
  } catch (...) {
    // Release what was loaded; a frame whose references were never cleared holds only foreign
    // bytes and is dropped without a release.
    if (!cleared) {
      std::memset(m_Data, 0, m_DataSize);
      m_Top = m_Data;
      m_ChainHead = nullptr;
    }
    FreeData();
    throw;
  }
  m_Line = line;
  m_Ip = ip;
  m_LatentIp = latent < m_CodeSize ? latent : kNoLatent;
  m_State = RunState(state);
  m_Ended = false;
  m_Fault = false;
  m_Kill = kill ? 1 : 0;
  m_AtomicDepth = atomic;
  m_Scratch0 = scratch0;
  m_Scratch1 = scratch1;
  m_CurrentNative = -1;
  m_Error = nullptr;
  std::free(m_Monitor);
  m_Monitor = nullptr;
  if (hasMonitor) {
    m_Monitor = static_cast<char*>(std::malloc(monitor.size() + 1));
    if (!m_Monitor) KOB_THROW(KOB::Exception);
    std::memcpy(m_Monitor, monitor.c_str(), monitor.size() + 1);
  }
}

void CInterpreter::PersistNested(IPersistStream* stream) {
  bool writing = stream->IsWriting();
  // Iterative down the chain, so a corrupt stream cannot recurse without bound.
  CInterpreter* in = this;
  for (u32 depth = 0;; ++depth) {
    if (depth > KOB::Persist::MAX_NESTING) KOB_THROW(PersistError);
    // Without a store the nested records would be lost: a save or load cannot go on.
    if (writing && in->m_Nested) {
      if (!g_Store) KOB_THROW(KOB::Exception);
      // The store may give the key another name; the record carries that one.
      std::string key = in->m_NestedScript;
      g_Store->AddInterpreter(key, in->m_Nested);
      KOB::PersistString(stream, key);
    } else {
      KOB::PersistString(stream, in->m_NestedScript);
      in->m_NestedIndex = kNoIndex;
    }
    bool hasNested = in->m_Nested != nullptr;
    stream->PersistBool(&hasNested);
    if (!hasNested) {
      if (!writing && in->m_Nested) {
        in->m_Nested->Destroy();
        in->m_Nested = nullptr;
      }
      return;
    }
    if (!g_Store) KOB_THROW(KOB::Exception);
    if (!writing) {
      if (in->m_Nested) in->m_Nested->Destroy();
      in->m_Nested = Create();
      in->m_Nested->m_Natives = GetNativeRegistry().GetNativeTable();
      g_Store->QueueRestore(in->m_NestedScript, in->m_Nested);
      MarkLoadedCodeKey(in->m_NestedScript);
    }
    in = in->m_Nested;
  }
}

}  // namespace TAZSC
