// The containers behind "intarray", "stringarray" and "stringmap". Each registers its storage
// under an async handle, so descriptors can point at its elements, and under a CellRef, so a value
// cell can hold it in 4 bytes.
#pragma once
#include <map>
#include <vector>

#include "TAZSC/scValue.h"

namespace KOB {
class IPersistStream;
}

namespace TAZSC {

// The largest script index an array grows to: 16M elements keep int storage at 64 MiB and cell
// storage at 128 MiB, and every element offset fits a descriptor. Larger indexes reach the default
// element; larger sizes are cut to it.
constexpr s32 kMaxArrayIndex = 0x00FFFFFF;

// An element of a string array, or a key or value of a string map. An owned cell holds one
// reference to its string; a cell that is not owned holds an integer (a map's free-list link).
struct StringCell {
  u32 value = 0;  // CellRef of the string when owned, else the integer
  u8 owned = 0;

  ScriptString* Get() const { return owned ? ScriptString::FromRef(value) : nullptr; }
  // Takes over one reference to s.
  void Own(ScriptString* s);
  void Clear();
  // u8 owned, then the string value when owned, else the s32 integer.
  void Persist(KOB::IPersistStream* stream);
};

// Element 0 is the default value, script index i lives at element i + 1.
class CKQSCArrayInt {
 public:
  CKQSCArrayInt();
  CKQSCArrayInt(const CKQSCArrayInt& other);
  CKQSCArrayInt& operator=(const CKQSCArrayInt& other);
  ~CKQSCArrayInt();

  s32 Size() const { return s32(m_Storage.size()) - 1; }
  // i < 0 gives the default element; reading past the end grows the array to i + 1 elements.
  s32& At(s32 i);
  void Resize(s32 n);
  // The storage element behind script index i (grows as At does).
  s32 ElementIndex(s32 i);

  HandleValue& GetHandle() { return m_Handle; }
  CellRef GetRef() const { return m_Ref; }
  static CKQSCArrayInt* FromRef(CellRef r) {
    return static_cast<CKQSCArrayInt*>(LookupCellRef(r, kTypeIntArray));
  }
  // Saves the container, or loads it in place of what it held (its old handle is released). A
  // load that fails throws and leaves the container as it was.
  void Persist(KOB::IPersistStream* stream);
  // A container read from the stream, made without a handle of its own (it takes the saved one).
  static CKQSCArrayInt* Load(KOB::IPersistStream* stream);
  std::vector<s32>& Storage() { return m_Storage; }

 private:
  struct Unregistered {};
  explicit CKQSCArrayInt(Unregistered);
  void Repoint();
  HandleValue m_Handle = 0;
  CellRef m_Ref = 0;
  std::vector<s32> m_Storage;
};

class CKQSCArrayStr {
 public:
  CKQSCArrayStr();
  CKQSCArrayStr(const CKQSCArrayStr& other);
  CKQSCArrayStr& operator=(const CKQSCArrayStr& other);
  ~CKQSCArrayStr();

  s32 Size() const { return s32(m_Storage.size()) - 1; }
  StringCell& At(s32 i);
  void Resize(s32 n);
  s32 ElementIndex(s32 i);

  HandleValue& GetHandle() { return m_Handle; }
  CellRef GetRef() const { return m_Ref; }
  static CKQSCArrayStr* FromRef(CellRef r) {
    return static_cast<CKQSCArrayStr*>(LookupCellRef(r, kTypeStrArray));
  }
  // Saves the container, or loads it in place of what it held (its old handle is released). A
  // load that fails throws and leaves the container as it was.
  void Persist(KOB::IPersistStream* stream);
  // A container read from the stream, made without a handle of its own (it takes the saved one).
  static CKQSCArrayStr* Load(KOB::IPersistStream* stream);
  std::vector<StringCell>& Storage() { return m_Storage; }

 private:
  struct Unregistered {};
  explicit CKQSCArrayStr(Unregistered);
  void Repoint();
  void CopyFrom(const CKQSCArrayStr& other);
  void ReleaseAll();
  HandleValue m_Handle = 0;
  CellRef m_Ref = 0;
  std::vector<StringCell> m_Storage;
};

class CKQSCStrMap {
 public:
  CKQSCStrMap();
  CKQSCStrMap(const CKQSCStrMap& other);
  CKQSCStrMap& operator=(const CKQSCStrMap& other);
  ~CKQSCStrMap();

  // The value index of a key, -1 when absent.
  s32 Find(const char* key) const;
  // Find, or insert the key with a value cell holding the shared empty string.
  s32 IndexOf(ScriptString* key);
  // The value string of a key, inserting the key when absent.
  ScriptString* Get(ScriptString* key);
  void Remove(const char* key);
  s32 Size() const { return s32(m_Keys.size()); }
  StringCell& ValueAt(s32 index) { return m_Values[std::size_t(index)]; }

  HandleValue& GetHandle() { return m_Handle; }
  CellRef GetRef() const { return m_Ref; }
  static CKQSCStrMap* FromRef(CellRef r) {
    return static_cast<CKQSCStrMap*>(LookupCellRef(r, kTypeStrMap));
  }
  // Saves the container, or loads it in place of what it held (its old handle is released). A
  // load that fails throws and leaves the container as it was.
  void Persist(KOB::IPersistStream* stream);
  // A container read from the stream, made without a handle of its own (it takes the saved one).
  static CKQSCStrMap* Load(KOB::IPersistStream* stream);

  // Keys ordered by unsigned byte comparison of their texts; lookups by text need no cell.
  struct KeyLess {
    using is_transparent = void;
    bool operator()(const StringCell& a, const StringCell& b) const;
    bool operator()(const StringCell& a, const char* b) const;
    bool operator()(const char* a, const StringCell& b) const;
  };
  using KeyMap = std::map<StringCell, s32, KeyLess>;
  const KeyMap& Keys() const { return m_Keys; }
  std::vector<StringCell>& Values() { return m_Values; }
  s32 FreeHead() const { return m_FreeHead; }

 private:
  struct Unregistered {};
  explicit CKQSCStrMap(Unregistered);
  void Repoint();
  void CopyFrom(const CKQSCStrMap& other);
  void ReleaseAll();
  HandleValue m_Handle = 0;
  CellRef m_Ref = 0;
  KeyMap m_Keys;
  std::vector<StringCell> m_Values;
  s32 m_FreeHead = -1;
};

}  // namespace TAZSC
