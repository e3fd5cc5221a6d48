// Script values: type ids and stack sizes, cell references, the reference-counted script string,
// descriptors and the managed-value chain link.
#pragma once
#include <cstddef>

#include "KOB/crTypes.h"
#include "TAZSC/scHandleTable.h"

namespace TAZSC {

using KOB::s16;
using KOB::s64;
using KOB::u64;

enum TypeId : u16 {
  kTypeVoid = 0,
  kTypeInt = 1,
  kTypePoint = 2,
  kTypeBool = 3,
  kTypeBox = 4,
  kTypeString = 5,
  kTypeIntArray = 6,
  kTypeStrArray = 7,
  kTypeStrMap = 8,
  kTypeObject = 9,
  kTypeObjList = 10,
  kTypeIntArrFixed = 11,
};

// Flags of a 16-bit type descriptor; the low byte is the type id.
constexpr u16 kTypePointer = 0x100;  // passed as an 8-byte descriptor
constexpr u16 kTypeByValue = 0x200;  // compiled headers: returned by value, or an "OUT" parameter
constexpr u16 kTypeIdMask = 0xFF;
constexpr u32 kMaxTypeIds = 64;

constexpr u32 kSizeInt = 4;
constexpr u32 kSizePoint = 12;
constexpr u32 kSizeBool = 1;
constexpr u32 kSizeBox = 24;
constexpr u32 kSizeManaged = 8;  // 4-byte reference, then the chain link
constexpr u32 kSizeObject = 8;
constexpr u32 kSizeIntArrFixed = 12;
constexpr u32 kSizeDescriptor = 8;

// References in value cells on 64-bit hosts.
// The cell layouts keep the 4-byte reference slot of the original 32-bit design: a managed value
// is {4-byte reference, 2-byte chain distance, 2-byte type id}, a string cell of an array or map
// starts with a 4-byte reference. Those 4 bytes hold a CellRef, the 32-bit id of the heap object
// (script string, array, map, object list) in one table of referenced objects; 0 is null. Native
// code converts at the edge (ScriptString::FromRef, ScriptString::Ref) and otherwise handles real
// pointers. Every saved size stays as it is: data blocks are saved raw with the ids in them and
// the managed-chain walk replaces each id on loading, exactly where a pointer was replaced before.
using CellRef = u32;

// Each id records the type id of its object, so a reference read from a cell of the wrong type
// (a corrupt frame, bad bytecode) gives null instead of an object of another kind.
CellRef RegisterCellRef(void* object, u16 type);
void UnregisterCellRef(CellRef ref);
// The object of a live id of that type; null for 0, a freed id, an id never handed out, or an
// object of another type.
void* LookupCellRef(CellRef ref, u16 type);
// Number of live ids (diagnostics and tests).
u32 GetCellRefCount();

// The string block {int32 block size = text length + 8; u16 reference count; characters; NUL}.
// A hidden 8-byte prefix before the record holds the block's CellRef and the references beyond
// 65,535: the 16-bit count saturates there and never wraps, so a string shared by more cells than
// the count can hold is still freed exactly once, when the last reference goes.
struct ScriptString {
  s32 blockSize;
  u16 refCount;

  static constexpr u32 kTextOffset = 6;
  static constexpr u16 kMaxCount = 0xFFFF;

  // A new string with count 1; null when memory is exhausted or the text is too long.
  static ScriptString* New(const char* text);
  static ScriptString* New(const char* text, std::size_t length);
  static ScriptString* AddRef(ScriptString* s);
  // Drops one reference; frees the block at zero. Returns whether the string is still alive.
  static bool Release(ScriptString* s);
  // A string of count 1 whose block holds at least capacity characters and the NUL: s itself when
  // it qualifies, else a copy (s released). Null in, or memory exhausted, gives a new empty block.
  static ScriptString* MakeWritable(ScriptString* s, std::size_t capacity);
  // Appends n characters to a string of count 1 (s itself, or a copy with s released), growing
  // the block geometrically so that repeated appends take linear time. Null when the text would
  // be too long or memory is exhausted; s is then untouched.
  static ScriptString* Append(ScriptString* s, const char* text, std::size_t n);

  static ScriptString* FromRef(CellRef ref) {
    return static_cast<ScriptString*>(LookupCellRef(ref, kTypeString));
  }
  static CellRef RefOf(const ScriptString* s);
  static const char* TextOf(const ScriptString* s) { return s ? s->Text() : ""; }

  char* Text() { return reinterpret_cast<char*>(this) + kTextOffset; }
  const char* Text() const { return reinterpret_cast<const char*>(this) + kTextOffset; }
  std::size_t Length() const;
  // The characters the block can hold besides the NUL.
  std::size_t Capacity() const { return std::size_t(blockSize) - 8; }
  u32 GetRefCount() const;
};
static_assert(offsetof(ScriptString, refCount) == 4);

// The default value of "string", made by the registry's initialisation (null before it).
ScriptString* GetDefaultEmptyString();
void CreateDefaultEmptyString();
// The default element of string arrays, maps and cells, made on first use.
ScriptString* GetCellEmptyString();
// Frees both shared empty strings (script-system shutdown).
void ReleaseSharedEmptyStrings();

// A script's pointer: {handle of a handle-registered data block, byte offset}.
struct Descriptor {
  HandleValue handle = 0;
  s32 offset = 0;

  // The address handle-block + offset when the size bytes there lie inside the block (its extent
  // as last registered), else null. A stale or out-of-range handle is cleared.
  void* Resolve(u32 size = 1) { return ResolveRange(handle, offset, size); }
  bool IsNull() const { return handle == 0 && offset == 0; }
};
static_assert(sizeof(Descriptor) == 8);

// The 4 bytes after a managed value's payload.
struct ChainLink {
  u16 distance;  // bytes back to the previous link on the same stack, 0 for none
  u16 typeId;
};
static_assert(sizeof(ChainLink) == 4);

}  // namespace TAZSC
