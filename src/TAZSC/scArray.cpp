/*
 * Implements the storage behind the integer array, string array and string map of scripts, along
 * with the reference counting of the strings in their cells. Each container takes a CellRef for
 * itself and a handle over its vector on construction, and gives both up on destruction. Element
 * access goes through an index function that grows the storage on demand, and the growing,
 * resizing and assigning methods call Repoint so that the handle covers the present elements.
 * StringCell has no destructor and copies as plain data, so the containers add and release string
 * references by hand.
 */
#include "TAZSC/scArray.h"

#include <cstring>

namespace TAZSC {

namespace {
// The returned cell carries one reference to the shared empty string, which the container storing
// it must later give up through Clear.
StringCell EmptyCell() {
  StringCell c;
  c.Own(ScriptString::AddRef(GetCellEmptyString()));
  return c;
}

// Storage size for script index i: elements 0 .. i + 1, computed without overflow.
std::size_t GrownSize(s32 i) { return std::size_t(i) + 2; }

// Storage sizes stay far below 4 GiB: arrays never grow past kMaxArrayIndex.
template <typename T>
u32 StorageBytes(const std::vector<T>& v) {
  return u32(v.size() * sizeof(T));
}
}  // namespace

// Overwrites the cell without releasing a string it already owns, so it is meant for fresh,
// cleared or free-list cells.
void StringCell::Own(ScriptString* s) {
  value = ScriptString::RefOf(s);
  owned = 1;
}

// An unowned value is a plain integer, so only owned cells release. The cell ends unowned with
// value 0, which makes a second Clear harmless.
void StringCell::Clear() {
  if (owned) ScriptString::Release(Get());
  value = 0;
  owned = 0;
}

// --- intarray ---

CKQSCArrayInt::CKQSCArrayInt() : m_Storage(1, 0) {
  m_Ref = RegisterCellRef(this, kTypeIntArray);
  m_Handle = NewAsyncHandle(m_Storage.data(), StorageBytes(m_Storage));
}

CKQSCArrayInt::CKQSCArrayInt(const CKQSCArrayInt& other) : m_Storage(other.m_Storage) {
  if (m_Storage.empty()) m_Storage.assign(1, 0);
  m_Ref = RegisterCellRef(this, kTypeIntArray);
  m_Handle = NewAsyncHandle(m_Storage.data(), StorageBytes(m_Storage));
}

// The ref and handle of this array stay the same, so cells and descriptors that name it see the
// new contents.
CKQSCArrayInt& CKQSCArrayInt::operator=(const CKQSCArrayInt& other) {
  if (this != &other) {
    m_Storage = other.m_Storage;
    if (m_Storage.empty()) m_Storage.assign(1, 0);
    Repoint();
  }
  return *this;
}

CKQSCArrayInt::~CKQSCArrayInt() {
  ReleaseHandle(m_Handle);
  UnregisterCellRef(m_Ref);
}

// The extent follows the size, not the capacity: a descriptor to an element that a shrink removed
// no longer resolves.
void CKQSCArrayInt::Repoint() {
  SetHandleObject(m_Handle, m_Storage.data(), StorageBytes(m_Storage));
}

// Negative indexes and those above kMaxArrayIndex map to element 0. With Size() 0, i = 5 resizes
// the storage to 7 elements and returns 6; the added elements are 0, not copies of the default.
s32 CKQSCArrayInt::ElementIndex(s32 i) {
  if (i < 0 || i > kMaxArrayIndex) return 0;
  if (i >= Size()) {
    m_Storage.resize(GrownSize(i), 0);
    Repoint();
  }
  return i + 1;
}

// The reference points into the vector, so it must not be kept across a call that may grow the
// array.
s32& CKQSCArrayInt::At(s32 i) { return m_Storage[std::size_t(ElementIndex(i))]; }

void CKQSCArrayInt::Resize(s32 n) {
  if (n > kMaxArrayIndex + 1) n = kMaxArrayIndex + 1;
  // One element more than the script size: n = 3 stores 4, and a negative n keeps just the default
  // element.
  m_Storage.resize(n < 0 ? 1 : std::size_t(n) + 1, 0);
  Repoint();
}

// --- stringarray ---

CKQSCArrayStr::CKQSCArrayStr() {
  m_Storage.push_back(EmptyCell());
  m_Ref = RegisterCellRef(this, kTypeStrArray);
  m_Handle = NewAsyncHandle(m_Storage.data(), StorageBytes(m_Storage), kExtentCells);
}

CKQSCArrayStr::CKQSCArrayStr(const CKQSCArrayStr& other) {
  CopyFrom(other);
  m_Ref = RegisterCellRef(this, kTypeStrArray);
  m_Handle = NewAsyncHandle(m_Storage.data(), StorageBytes(m_Storage), kExtentCells);
}

CKQSCArrayStr& CKQSCArrayStr::operator=(const CKQSCArrayStr& other) {
  if (this != &other) {
    // The old strings must be released first, because CopyFrom clears the vector without releasing
    // them.
    ReleaseAll();
    CopyFrom(other);
    Repoint();
  }
  return *this;
}

CKQSCArrayStr::~CKQSCArrayStr() {
  ReleaseAll();
  ReleaseHandle(m_Handle);
  UnregisterCellRef(m_Ref);
}

void CKQSCArrayStr::CopyFrom(const CKQSCArrayStr& other) {
  m_Storage.clear();
  m_Storage.reserve(other.m_Storage.size());
  for (const StringCell& c : other.m_Storage) {
    StringCell n;
    if (c.owned)
      n.Own(ScriptString::AddRef(c.Get()));
    else
      n.value = c.value;
    // Copying the cell adds no reference; the one taken above passes to the stored cell.
    m_Storage.push_back(n);
  }
  if (m_Storage.empty()) m_Storage.push_back(EmptyCell());
}

// Clearing the vector alone would leak the strings. Even the default element is gone afterwards,
// so the caller must refill the storage or be destroying the array.
void CKQSCArrayStr::ReleaseAll() {
  for (StringCell& c : m_Storage) c.Clear();
  m_Storage.clear();
}

void CKQSCArrayStr::Repoint() {
  SetHandleObject(m_Handle, m_Storage.data(), StorageBytes(m_Storage), kExtentCells);
}

s32 CKQSCArrayStr::ElementIndex(s32 i) {
  if (i < 0 || i > kMaxArrayIndex) return 0;
  // Resize(i + 1) leaves i + 2 cells, the size GrownSize gives for the integer array.
  if (i >= Size()) Resize(i + 1);
  return i + 1;
}

StringCell& CKQSCArrayStr::At(s32 i) { return m_Storage[std::size_t(ElementIndex(i))]; }

void CKQSCArrayStr::Resize(s32 n) {
  if (n > kMaxArrayIndex + 1) n = kMaxArrayIndex + 1;
  std::size_t want = n < 0 ? 1 : std::size_t(n) + 1;
  while (m_Storage.size() > want) {
    m_Storage.back().Clear();
    m_Storage.pop_back();
  }
  m_Storage.reserve(want);
  while (m_Storage.size() < want) m_Storage.push_back(EmptyCell());
  Repoint();
}

// --- stringmap ---

// strcmp compares as unsigned char, so the order is that of the unsigned bytes.
bool CKQSCStrMap::KeyLess::operator()(const StringCell& a, const StringCell& b) const {
  return std::strcmp(ScriptString::TextOf(a.Get()), ScriptString::TextOf(b.Get())) < 0;
}
bool CKQSCStrMap::KeyLess::operator()(const StringCell& a, const char* b) const {
  return std::strcmp(ScriptString::TextOf(a.Get()), b) < 0;
}
bool CKQSCStrMap::KeyLess::operator()(const char* a, const StringCell& b) const {
  return std::strcmp(a, ScriptString::TextOf(b.Get())) < 0;
}

// A map has no default element, so its handle covers 0 bytes until the first insertion.
CKQSCStrMap::CKQSCStrMap() {
  m_Ref = RegisterCellRef(this, kTypeStrMap);
  m_Handle = NewAsyncHandle(m_Values.data(), StorageBytes(m_Values), kExtentCells);
}

CKQSCStrMap::CKQSCStrMap(const CKQSCStrMap& other) {
  CopyFrom(other);
  m_Ref = RegisterCellRef(this, kTypeStrMap);
  m_Handle = NewAsyncHandle(m_Values.data(), StorageBytes(m_Values), kExtentCells);
}

CKQSCStrMap& CKQSCStrMap::operator=(const CKQSCStrMap& other) {
  if (this != &other) {
    ReleaseAll();
    CopyFrom(other);
    Repoint();
  }
  return *this;
}

CKQSCStrMap::~CKQSCStrMap() {
  ReleaseAll();
  ReleaseHandle(m_Handle);
  UnregisterCellRef(m_Ref);
}

// Value indexes, free cells and their links are copied unchanged, so the keys' indexes and
// m_FreeHead fit the copied vector. Expects this map to be empty.
void CKQSCStrMap::CopyFrom(const CKQSCStrMap& other) {
  for (const auto& [key, index] : other.m_Keys) {
    StringCell k;
    k.Own(ScriptString::AddRef(key.Get()));
    m_Keys.emplace(k, index);
  }
  for (const StringCell& c : other.m_Values) {
    StringCell n;
    if (c.owned)
      n.Own(ScriptString::AddRef(c.Get()));
    else
      n.value = c.value;
    m_Values.push_back(n);
  }
  m_FreeHead = other.m_FreeHead;
}

void CKQSCStrMap::ReleaseAll() {
  // Clearing the keys in place spoils their order, which is harmless only because the map is
  // emptied next without comparing them.
  for (auto& entry : m_Keys) const_cast<StringCell&>(entry.first).Clear();
  m_Keys.clear();
  for (StringCell& c : m_Values) c.Clear();
  m_Values.clear();
  m_FreeHead = -1;
}

void CKQSCStrMap::Repoint() {
  SetHandleObject(m_Handle, m_Values.data(), StorageBytes(m_Values), kExtentCells);
}

s32 CKQSCStrMap::Find(const char* key) const {
  auto it = m_Keys.find(key ? key : "");
  return it == m_Keys.end() ? -1 : it->second;
}

s32 CKQSCStrMap::IndexOf(ScriptString* key) {
  s32 found = Find(ScriptString::TextOf(key));
  if (found >= 0) return found;
  s32 index;
  if (m_FreeHead >= 0 && std::size_t(m_FreeHead) < m_Values.size()) {
    index = m_FreeHead;
    StringCell& cell = m_Values[std::size_t(index)];
    // The link to the next free cell must be read before Own overwrites it. After removing index 2
    // and then 0, the head is 0 and cell 0 holds 2, so the next two insertions take 0 and then 2.
    m_FreeHead = s32(cell.value);
    cell.Own(ScriptString::AddRef(GetCellEmptyString()));
  } else {
    index = s32(m_Values.size());
    m_Values.push_back(EmptyCell());
  }
  StringCell k;
  k.Own(ScriptString::AddRef(key ? key : GetCellEmptyString()));
  m_Keys.emplace(k, index);
  Repoint();
  return index;
}

// The map keeps its reference; none is added for the caller.
ScriptString* CKQSCStrMap::Get(ScriptString* key) {
  return m_Values[std::size_t(IndexOf(key))].Get();
}

// The value cell stays in the vector as the new head of the free list, so the indexes of other
// keys do not move.
void CKQSCStrMap::Remove(const char* key) {
  auto it = m_Keys.find(key ? key : "");
  if (it == m_Keys.end()) return;
  s32 index = it->second;
  if (index >= 0 && std::size_t(index) < m_Values.size()) {
    StringCell& cell = m_Values[std::size_t(index)];
    cell.Clear();
    cell.value = u32(m_FreeHead);
    m_FreeHead = index;
  }
  // Erasing would not release the key's string. The iterator form of erase compares no keys, so
  // the cleared cell does no harm.
  const_cast<StringCell&>(it->first).Clear();
  m_Keys.erase(it);
}

}  // namespace TAZSC
