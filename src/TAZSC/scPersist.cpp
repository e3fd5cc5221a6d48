// Persistence of script strings, string cells and the three containers, and the persist
// callbacks of their types. Loading reads into fresh storage and takes it over only when the
// whole record was read and checked, so a corrupt stream leaves a container as it was.
#include "TAZSC/scPersist.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scInt.h"

namespace TAZSC {

using KOB::IPersistStream;
using PersistError = KOB::Persist::Exception;

namespace {

// Bulk data moves in pieces of this many bytes, so a reading stream of unknown length never
// makes a buffer larger than the data it has delivered.
constexpr u32 kPiece = 65536;

// Bytes in the stream of the smallest record of each item, for Persist::CheckCount.
constexpr u32 kMinCellBytes = 5;  // owned byte + int32
constexpr u32 kMinKeyBytes = kMinCellBytes + 4;

s32 CountOf(std::size_t n) {
  if (n > std::size_t(INT_MAX)) KOB_THROW(PersistError);
  return s32(n);
}

void WriteZeros(IPersistStream* stream, u32 n) {
  static const u8 kZeros[256] = {};
  while (n) {
    u32 k = std::min<u32>(n, sizeof kZeros);
    stream->PersistBytes(const_cast<u8*>(kZeros), k);
    n -= k;
  }
}

void PersistInts(IPersistStream* stream, std::vector<s32>& v, s32 count) {
  constexpr u32 kPerPiece = kPiece / 4;
  for (u32 done = 0; done < u32(count);) {
    u32 n = std::min<u32>(u32(count) - done, kPerPiece);
    if (!stream->IsWriting()) v.resize(done + n);
    stream->PersistBytes(v.data() + done, n * 4);
    done += n;
  }
}

// Cells read so far, released unless the load takes them over.
struct CellGuard {
  std::vector<StringCell>& cells;
  bool keep = false;
  ~CellGuard() {
    if (!keep)
      for (StringCell& c : cells) c.Clear();
  }
};

// Reading a handle: the loaded value, or the container's own when both name the same slot.
void AdoptHandle(HandleValue& own, HandleValue loaded) {
  if (own != loaded) ReleaseHandle(own);
  own = loaded;
}

CellRef RefAt(const u8* at) {
  CellRef r;
  std::memcpy(&r, at, 4);
  return r;
}

}  // namespace

// --- strings and cells ---

ScriptString* PersistScriptString(IPersistStream* stream, ScriptString* s) {
  if (stream->IsWriting()) {
    // The shared default is saved as null, which loads as the shared default again: a value
    // saved, loaded and saved again gives the same bytes, and stays shared.
    bool asNull = !s || s == GetDefaultEmptyString();
    s32 size = asNull ? 0 : s->blockSize;
    stream->PersistS32(&size);
    if (asNull) return s;
    u32 length = u32(s->Length());
    if (length) stream->PersistBytes(s->Text(), length);
    // The terminator, then the block's unused tail: slack that was never written in memory.
    WriteZeros(stream, u32(size) - 7 - length);
    return s;
  }
  s32 size = 0;
  stream->PersistS32(&size);
  if (size == 0) return ScriptString::AddRef(GetDefaultEmptyString());
  if (size < 8) KOB_THROW(PersistError);
  u32 bytes = u32(size) - 7;
  KOB::Persist::CheckCount(stream, s32(bytes), 1);
  std::string text;
  for (u32 done = 0; done < bytes;) {
    u32 n = std::min<u32>(bytes - done, kPiece);
    text.resize(done + n);
    stream->PersistBytes(text.data() + done, n);
    done += n;
  }
  if (text.back() != 0) KOB_THROW(PersistError);
  // Same block size as saved: the text with any zeros after it, then the terminator.
  ScriptString* loaded = ScriptString::New(text.data(), bytes - 1);
  if (!loaded) KOB_THROW(KOB::Exception);
  return loaded;
}

void StringCell::Persist(IPersistStream* stream) {
  u8 isOwned = owned;
  stream->PersistU8(&isOwned);
  if (stream->IsWriting()) {
    if (owned) {
      PersistScriptString(stream, Get());
    } else {
      s32 v = s32(value);
      stream->PersistS32(&v);
    }
    return;
  }
  if (isOwned > 1) KOB_THROW(PersistError);
  if (isOwned) {
    ScriptString* s = PersistScriptString(stream, nullptr);
    Clear();
    Own(s);
  } else {
    s32 v = 0;
    stream->PersistS32(&v);
    Clear();
    value = u32(v);
  }
}

// Loads a newly made container from the stream; it is deleted again when the load fails.
template <class T>
T* LoadInto(T* made, IPersistStream* stream) {
  try {
    made->Persist(stream);
  } catch (...) {
    delete made;
    throw;
  }
  return made;
}

// --- intarray ---

CKQSCArrayInt::CKQSCArrayInt(Unregistered) : m_Storage(1, 0) {
  m_Ref = RegisterCellRef(this, kTypeIntArray);
}

void CKQSCArrayInt::Persist(IPersistStream* stream) {
  stream->Label("CKQSCArrayInt");
  if (stream->IsWriting()) {
    PersistHandle(m_Handle, stream);
    s32 count = CountOf(m_Storage.size());
    stream->PersistS32(&count);
    PersistInts(stream, m_Storage, count);
    return;
  }
  HandleValue handle = 0;
  PersistHandle(handle, stream);
  s32 count = 0;
  stream->PersistS32(&count);
  // Element 0, the default, always exists.
  if (count < 1) KOB_THROW(PersistError);
  KOB::Persist::CheckCount(stream, count, 4);
  std::vector<s32> storage;
  PersistInts(stream, storage, count);
  m_Storage.swap(storage);
  AdoptHandle(m_Handle, handle);
  Repoint();
}

CKQSCArrayInt* CKQSCArrayInt::Load(IPersistStream* stream) {
  return LoadInto(new CKQSCArrayInt(Unregistered{}), stream);
}

// --- stringarray ---

CKQSCArrayStr::CKQSCArrayStr(Unregistered) { m_Ref = RegisterCellRef(this, kTypeStrArray); }

void CKQSCArrayStr::Persist(IPersistStream* stream) {
  stream->Label("CKQSCArrayStr");
  if (stream->IsWriting()) {
    PersistHandle(m_Handle, stream);
    s32 count = CountOf(m_Storage.size());
    stream->PersistS32(&count);
    for (StringCell& c : m_Storage) c.Persist(stream);
    return;
  }
  HandleValue handle = 0;
  PersistHandle(handle, stream);
  s32 count = 0;
  stream->PersistS32(&count);
  if (count < 1) KOB_THROW(PersistError);
  KOB::Persist::CheckCount(stream, count, kMinCellBytes);
  std::vector<StringCell> cells;
  CellGuard guard{cells};
  cells.reserve(std::min<u32>(u32(count), kPiece));
  for (s32 i = 0; i < count; ++i) {
    cells.emplace_back();
    cells.back().Persist(stream);
  }
  ReleaseAll();
  m_Storage.swap(cells);
  AdoptHandle(m_Handle, handle);
  Repoint();
}

CKQSCArrayStr* CKQSCArrayStr::Load(IPersistStream* stream) {
  return LoadInto(new CKQSCArrayStr(Unregistered{}), stream);
}

// --- stringmap ---

CKQSCStrMap::CKQSCStrMap(Unregistered) { m_Ref = RegisterCellRef(this, kTypeStrMap); }

void CKQSCStrMap::Persist(IPersistStream* stream) {
  stream->Label("CKQSCStrMap");
  if (stream->IsWriting()) {
    PersistHandle(m_Handle, stream);
    s32 freeHead = m_FreeHead;
    stream->PersistS32(&freeHead);
    s32 keyCount = CountOf(m_Keys.size());
    stream->PersistS32(&keyCount);
    for (auto& [key, index] : m_Keys) {
      const_cast<StringCell&>(key).Persist(stream);  // writing leaves the cell as it is
      s32 i = index;
      stream->PersistS32(&i);
    }
    s32 valueCount = CountOf(m_Values.size());
    stream->PersistS32(&valueCount);
    for (StringCell& c : m_Values) c.Persist(stream);
    return;
  }
  HandleValue handle = 0;
  PersistHandle(handle, stream);
  s32 freeHead = 0, keyCount = 0, valueCount = 0;
  stream->PersistS32(&freeHead);
  stream->PersistS32(&keyCount);
  KOB::Persist::CheckCount(stream, keyCount, kMinKeyBytes);
  // Keys wait in a list until the values are known; both lists are released on failure.
  std::vector<StringCell> keys, values;
  std::vector<s32> indexes;
  CellGuard keyGuard{keys}, valueGuard{values};
  keys.reserve(std::min<u32>(u32(keyCount), kPiece));
  for (s32 i = 0; i < keyCount; ++i) {
    keys.emplace_back();
    keys.back().Persist(stream);
    s32 index = 0;
    stream->PersistS32(&index);
    indexes.push_back(index);
  }
  stream->PersistS32(&valueCount);
  KOB::Persist::CheckCount(stream, valueCount, kMinCellBytes);
  values.reserve(std::min<u32>(u32(valueCount), kPiece));
  for (s32 i = 0; i < valueCount; ++i) {
    values.emplace_back();
    values.back().Persist(stream);
  }
  // Every key names its own owned value cell; the free list runs through cells that are not
  // owned, each once, and ends with -1. Anything else would let two keys share a cell.
  std::vector<bool> taken(std::size_t(valueCount), false);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    s32 index = indexes[k];
    if (!keys[k].owned || index < 0 || index >= valueCount || taken[std::size_t(index)] ||
        !values[std::size_t(index)].owned)
      KOB_THROW(PersistError);
    taken[std::size_t(index)] = true;
  }
  for (s32 f = freeHead; f != -1;) {
    if (f < 0 || f >= valueCount || taken[std::size_t(f)] || values[std::size_t(f)].owned)
      KOB_THROW(PersistError);
    taken[std::size_t(f)] = true;
    f = s32(values[std::size_t(f)].value);
  }
  KeyMap map;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    // The same key twice. Cells hold their references without owning them as C++ objects, so
    // the guard releases each key once and the map's copies just go.
    if (!map.emplace(keys[k], indexes[k]).second) KOB_THROW(PersistError);
  }
  keyGuard.keep = true;  // the map holds the key references now
  ReleaseAll();
  m_Keys.swap(map);
  m_Values.swap(values);
  valueGuard.keep = true;
  m_FreeHead = freeHead;
  AdoptHandle(m_Handle, handle);
  Repoint();
}

CKQSCStrMap* CKQSCStrMap::Load(IPersistStream* stream) {
  return LoadInto(new CKQSCStrMap(Unregistered{}), stream);
}

// --- persist callbacks ---

s32 PersistStringValue(CInterpreter& in) {
  IPersistStream* stream = in.GetPersistStream();
  u8* at = in.GetCallAddress(4);
  if (!stream || !at) return kNativeKill;
  if (stream->IsWriting()) {
    PersistScriptString(stream, ScriptString::FromRef(RefAt(at)));
  } else {
    CellRef r = ScriptString::RefOf(PersistScriptString(stream, nullptr));
    std::memcpy(at, &r, 4);
  }
  return kNativeDone;
}

namespace {
template <typename T>
s32 PersistContainerValue(CInterpreter& in) {
  IPersistStream* stream = in.GetPersistStream();
  u8* at = in.GetCallAddress(4);
  if (!stream || !at) return kNativeKill;
  if (stream->IsWriting()) {
    // A container value on the chain always holds its container.
    T* c = T::FromRef(RefAt(at));
    if (!c) return kNativeKill;
    c->Persist(stream);
  } else {
    CellRef r = T::Load(stream)->GetRef();
    std::memcpy(at, &r, 4);
  }
  return kNativeDone;
}
}  // namespace

s32 PersistIntArrayValue(CInterpreter& in) { return PersistContainerValue<CKQSCArrayInt>(in); }
s32 PersistStrArrayValue(CInterpreter& in) { return PersistContainerValue<CKQSCArrayStr>(in); }
s32 PersistStrMapValue(CInterpreter& in) { return PersistContainerValue<CKQSCStrMap>(in); }

}  // namespace TAZSC
