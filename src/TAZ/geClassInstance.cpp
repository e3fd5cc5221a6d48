/*
 * Keeps an object's member values in one raw byte block laid out by its class, with typed access
 * by name, text dumps and saving. The accessors go through At, which turns a name into a global
 * id, the id into a byte offset, and checks the range against the block size. The block is held by
 * handle and resolved anew on each access, so a vanished block reads as missing members. String
 * and list slots hold references: setters release the old one and Destroy releases them all.
 * Destroy finds those slots through m_Class, so it has to run before the class changes.
 */
#include "TAZ/geClassInstance.h"

#include <cstring>
#include <vector>

#include "KOB/psPersistStream.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZSC/scPersist.h"

namespace TAZ {

namespace {

using KOB::s64;
// Height that marks a point without one: GetMemberPoint returns it for a missing member, and the
// dump then prints x and y alone.
constexpr s32 kNoHeight = 0x7FFFFFFF;

// Copying through memcpy keeps the access valid at any byte offset, whatever its alignment.
u32 ReadWord(const u8* at) {
  u32 v;
  std::memcpy(&v, at, 4);
  return v;
}
void WriteWord(u8* at, u32 v) { std::memcpy(at, &v, 4); }

// Offsets of every member of one kind in the class, in global id order.
std::vector<s32> Offsets(const IClass* cls, MemberKind kind) {
  // Used for strings and lists, whose slots are one 4-byte word. The id order fixes the order in
  // which their contents are saved and read back, so both directions must use this function.
  std::vector<s32> out;
  for (s32 id = 0; id < GetMemberIdCount(kind); ++id) {
    s32 offset = MemberOffset(cls, kind, id);
    // The whole word must fit: in a 16-byte block offset 12 is kept and 13 is dropped.
    if (offset >= 0 && offset + 4 <= cls->GetMemberDataSize()) out.push_back(offset);
  }
  return out;
}

// A stale handle or an object without a class gives an empty name, so the dumps can append the
// result untested.
const char* ClassNameOf(s32 handle) {
  GameObject* object = GameObject::FromHandle(handle);
  return object && object->GetClass() ? object->GetClass()->GetName() : "";
}

}  // namespace

// The default branch serves kMemberIntArr. A negative offset means that the class lacks the
// member.
s32 MemberOffset(const IClass* cls, MemberKind kind, s32 id) {
  switch (kind) {
    case kMemberInt: return cls->GetIntMemberOffset(id);
    case kMemberPoint: return cls->GetPointMemberOffset(id);
    case kMemberString: return cls->GetStringMemberOffset(id);
    case kMemberObject: return cls->GetObjectMemberOffset(id);
    case kMemberObjList: return cls->GetObjListMemberOffset(id);
    default: return cls->GetIntArrMemberOffset(id);
  }
}

void ClassInstance::Init(const KOB::Atom& className) {
  // Runs while m_Class is still the old class, whose layout tells which slots of the old block
  // hold references.
  Destroy();
  m_Class = FindClass(className);
  if (!m_Class) return;
  s32 size = m_Class->GetMemberDataSize();
  if (size > 0) {
    // The parentheses zero the block. SetMemberObjList releases whatever reference it finds in a
    // slot, so leftover bytes would be taken for a live list.
    u8* block = new u8[std::size_t(size)]();
    m_Data = TAZSC::NewAsyncHandle(block, u32(size));
    // Without a handle the block could not be reached again, so it is freed here. The instance
    // keeps its class, and its members read as missing.
    if (!m_Data) {
      delete[] block;
      return;
    }
  }
  // Each list gets its reference from the slot it is put in; if the slot cannot be reached,
  // SetMemberObjList deletes the unreferenced list.
  for (s32 i = 0; i < m_Class->GetMemberCount(); ++i)
    if (m_Class->GetMemberType(i) == kMemberObjList)
      SetMemberObjList(m_Class->GetMemberName(i), new ObjList);
}

u8* ClassInstance::GetBlock() { return static_cast<u8*>(TAZSC::ResolveHandle(m_Data)); }

void ClassInstance::Destroy() {
  u8* block = GetBlock();
  if (!block) {
    m_Data = 0;
    return;
  }
  for (s32 offset : Offsets(m_Class, kMemberString)) {
    TAZSC::ScriptString::Release(TAZSC::ScriptString::FromRef(ReadWord(block + offset)));
    // Zeroing at once keeps the slot from naming a string whose reference has been given up.
    WriteWord(block + offset, 0);
  }
  for (s32 offset : Offsets(m_Class, kMemberObjList)) {
    ObjList::Release(ObjList::FromRef(ReadWord(block + offset)));
    WriteWord(block + offset, 0);
  }
  delete[] block;
  TAZSC::ReleaseHandle(m_Data);
}

void ClassInstance::Persist(KOB::IPersistStream* stream) {
  stream->Label("ClassInstance");
  if (stream->IsWriting()) {
    std::string name = m_Class ? m_Class->GetName() : "";
    KOB::PersistString(stream, name);
    Handle h{m_Data};
    h.Persist(stream);
    // Copied back so that m_Data agrees with whatever h holds after the call.
    m_Data = h.value;
    u8* block = GetBlock();
    if (!block || !m_Class) return;
    s32 size = m_Class->GetMemberDataSize();
    stream->PersistS32(&size);
    // String and list slots hold ids that mean nothing in another run: they are saved as 0 and
    // their contents follow the block, so equal states save to equal bytes.
    std::vector<u8> copy(block, block + size);
    std::vector<s32> strings = Offsets(m_Class, kMemberString);
    std::vector<s32> lists = Offsets(m_Class, kMemberObjList);
    for (s32 offset : strings) WriteWord(copy.data() + offset, 0);
    for (s32 offset : lists) WriteWord(copy.data() + offset, 0);
    stream->PersistBytes(copy.data(), u32(size));
    // The references come from the live block, since the slots in the copy were just zeroed.
    for (s32 offset : strings)
      TAZSC::PersistScriptString(stream, TAZSC::ScriptString::FromRef(ReadWord(block + offset)));
    for (s32 offset : lists) stream->PersistPtr(ObjList::FromRef(ReadWord(block + offset)));
    return;
  }

  // Must precede the reset of m_Class, because releasing the old strings and lists needs the old
  // class.
  Destroy();
  m_Class = nullptr;
  std::string name;
  KOB::PersistString(stream, name);
  IClass* cls = name.empty() ? nullptr : FindClass(KOB::Atom(name.c_str()));
  // An empty name is a valid instance without a class. A name that finds no class is an error, as
  // nothing could then give the block a layout.
  if (!name.empty() && !cls) KOB_THROW(KOB::Persist::Exception);
  Handle h;
  stream->PersistS32(&h.value);
  // A null handle means that the class was saved without a block, so no size or contents follow.
  if (h.IsNullValue()) {
    m_Class = cls;
    return;
  }
  // The block's slot must be an async slot the saved handle table marks as in use and that no
  // other block has claimed yet.
  if (!cls || !g_HandleManager || h.Slot() >= 0 || !g_HandleManager->InRange(h.Slot()) ||
      g_HandleManager->IsFree(h.Slot()) || g_HandleManager->EntryOf(h.Slot()))
    KOB_THROW(KOB::Persist::Exception);
  s32 size = 0;
  stream->PersistS32(&size);
  // The bytes carry no member names, so they fit only a class with the same block size. Zero is
  // refused because Init makes no block for such a class.
  if (size != cls->GetMemberDataSize() || size <= 0) KOB_THROW(KOB::Persist::Exception);
  KOB::Persist::CheckCount(stream, size, 1);
  u8* block = new u8[std::size_t(size)]();
  try {
    stream->PersistBytes(block, u32(size));
  } catch (...) {
    // No handle owns the block yet, so this is the one place that can free it. Once
    // SetHandleObject has run, Destroy does that job.
    delete[] block;
    throw;
  }
  std::vector<s32> strings = Offsets(cls, kMemberString);
  std::vector<s32> lists = Offsets(cls, kMemberObjList);
  // The slots are cleared whatever the stream held, so that a Destroy after a later failure
  // releases just the references this load has stored.
  for (s32 offset : strings) WriteWord(block + offset, 0);
  for (s32 offset : lists) WriteWord(block + offset, 0);
  // The slot takes the generation of the saved handle before the block is attached, so m_Data can
  // keep the saved value.
  g_HandleManager->SetGeneration(h.Slot(), h.Generation());
  TAZSC::SetHandleObject(h.value, block, u32(size));
  // Set before the contents are read: the Destroy in the handler below needs both the class and
  // the handle to find what was stored.
  m_Class = cls;
  m_Data = h.value;
  try {
    for (s32 offset : strings) {
      TAZSC::ScriptString* s = TAZSC::PersistScriptString(stream, nullptr);
      WriteWord(block + offset, TAZSC::ScriptString::RefOf(s));
    }
    // Comes before the first list is read, as PersistPtr may have to create ObjList objects.
    ObjList::RegisterFactory();
    for (s32 offset : lists) {
      ObjList* list = stream->PersistPtr<ObjList>(nullptr);
      // A list saved as null leaves its slot at 0.
      if (!list) continue;
      list->AddRef();
      WriteWord(block + offset, list->GetRef());
    }
  } catch (...) {
    Destroy();
    throw;
  }
}

// size is the number of bytes the caller will touch and extra shifts the start. For an int array
// at offset 40, index 3 gives extra 12, so the block must hold at least 40 + 12 + 4 = 56 bytes.
u8* ClassInstance::At(MemberKind kind, const KOB::Atom& name, u32 size, s32 extra) {
  if (!m_Class) return nullptr;
  s32 offset = MemberOffset(m_Class, kind, FindMemberId(kind, name));
  if (offset < 0) return nullptr;
  u8* block = GetBlock();
  // Summed in 64 bits, because offset plus a large extra could overflow s32 and slip under the
  // size test.
  s64 end = s64(offset) + s64(extra) + size;
  if (!block || s64(offset) + extra < 0 || end > m_Class->GetMemberDataSize()) return nullptr;
  return block + offset + extra;
}

const std::string& ClassInstance::GetStaticString(const KOB::Atom& name) const {
  // Static, so the returned reference stays valid after the call.
  static const std::string empty;
  return m_Class ? m_Class->GetStaticString(name) : empty;
}
s32 ClassInstance::GetStaticInt(const KOB::Atom& name) const {
  return m_Class ? m_Class->GetStaticInt(name) : -1;
}
s32 ClassInstance::GetIntArrSize(const KOB::Atom& name) const {
  return m_Class ? m_Class->GetIntArrSizeByName(name) : 0;
}

s32 ClassInstance::GetMemberInt(const KOB::Atom& name) {
  u8* at = At(kMemberInt, name, 4);
  return at ? s32(ReadWord(at)) : kMissingInt;
}
void ClassInstance::SetMemberInt(const KOB::Atom& name, s32 value) {
  if (u8* at = At(kMemberInt, name, 4)) WriteWord(at, u32(value));
}

KOB::Point ClassInstance::GetMemberPoint(const KOB::Atom& name) {
  u8* at = At(kMemberPoint, name, 12);
  if (!at) return KOB::Point(s32(0x80000000), s32(0x80000000), kNoHeight);
  KOB::Point p;
  // The fields are copied one by one into three packed words, so the slot does not depend on how
  // Point is laid out.
  std::memcpy(&p.x, at, 4);
  std::memcpy(&p.y, at + 4, 4);
  std::memcpy(&p.z, at + 8, 4);
  return p;
}
void ClassInstance::SetMemberPoint(const KOB::Atom& name, const KOB::Point& value) {
  if (u8* at = At(kMemberPoint, name, 12)) {
    std::memcpy(at, &value.x, 4);
    std::memcpy(at + 4, &value.y, 4);
    std::memcpy(at + 8, &value.z, 4);
  }
}

const char* ClassInstance::GetMemberString(const KOB::Atom& name) {
  u8* at = At(kMemberString, name, 4);
  if (!at) return nullptr;
  // The text belongs to the string in the slot; do not keep the pointer across a SetMemberString
  // or Destroy.
  TAZSC::ScriptString* s = TAZSC::ScriptString::FromRef(ReadWord(at));
  return s ? s->Text() : nullptr;
}
void ClassInstance::SetMemberString(const KOB::Atom& name, const char* text) {
  u8* at = At(kMemberString, name, 4);
  if (!at) return;
  // The new string is made before the old one is released, so text may point into the member's
  // current value. Null is stored as an empty string.
  TAZSC::ScriptString* s = TAZSC::ScriptString::New(text ? text : "");
  TAZSC::ScriptString::Release(TAZSC::ScriptString::FromRef(ReadWord(at)));
  WriteWord(at, TAZSC::ScriptString::RefOf(s));
}

GameObject* ClassInstance::GetMemberObject(const KOB::Atom& name) {
  u8* at = At(kMemberObject, name, 8);
  if (!at) return nullptr;
  GameObject* object = GameObject::FromHandle(s32(ReadWord(at)));
  // Reading can therefore change the block, which is why the getter is not const.
  if (!object) WriteWord(at, 0);
  return object;
}
void ClassInstance::SetMemberObject(const KOB::Atom& name, GameObject* object) {
  if (u8* at = At(kMemberObject, name, 8)) {
    WriteWord(at, u32(object ? object->GetHandle() : 0));
    // An object slot is 8 bytes wide: the handle, then a word kept at 0.
    WriteWord(at + 4, 0);
  }
}

ObjList* ClassInstance::GetMemberObjList(const KOB::Atom& name) {
  u8* at = At(kMemberObjList, name, 4);
  return at ? ObjList::FromRef(ReadWord(at)) : nullptr;
}
void ClassInstance::SetMemberObjList(const KOB::Atom& name, ObjList* list) {
  u8* at = At(kMemberObjList, name, 4);
  if (!at) {
    // A list that nobody references would leak here; one that has references is left to their
    // holders.
    if (list && list->GetRefCount() == 0) delete list;
    return;
  }
  // Taken before the old reference is released: storing the list already in the slot goes from 1
  // to 2 and back to 1, instead of reaching 0 in between.
  if (list) list->AddRef();
  ObjList::Release(ObjList::FromRef(ReadWord(at)));
  WriteWord(at, list ? list->GetRef() : 0);
}

s32 ClassInstance::GetMemberIntArr(const KOB::Atom& name, s32 index) {
  // The index counts ints, so index 3 reads the word 12 bytes past the start of the array.
  u8* at = At(kMemberIntArr, name, 4, s32(s64(index) * 4));
  return at ? s32(ReadWord(at)) : kMissingInt;
}
void ClassInstance::SetMemberIntArr(const KOB::Atom& name, s32 index, s32 value) {
  if (u8* at = At(kMemberIntArr, name, 4, s32(s64(index) * 4))) WriteWord(at, u32(value));
}

// Uses m_Class untested: both callers check it and keep n below the member count.
std::string ClassInstance::DumpMemberAt(s32 n) {
  const KOB::Atom& name = m_Class->GetMemberName(n);
  std::string out = std::string(name.GetText()) + ": ";
  char buffer[64];
  switch (m_Class->GetMemberType(n)) {
    case kMemberInt:
      out += std::to_string(GetMemberInt(name));
      break;
    case kMemberString:
      if (const char* text = GetMemberString(name)) out += text;
      break;
    case kMemberPoint: {
      KOB::Point p = GetMemberPoint(name);
      if (p.z == kNoHeight)
        std::snprintf(buffer, sizeof buffer, "(%d, %d)", p.x, p.y);
      else
        std::snprintf(buffer, sizeof buffer, "(%d, %d, %d)", p.x, p.y, p.z);
      out += buffer;
      break;
    }
    case kMemberObject: {
      u8* at = At(kMemberObject, name, 8);
      GameObject* object = GetMemberObject(name);
      if (!at || !object) {
        out += "null";
        break;
      }
      s32 handle = s32(ReadWord(at));
      // The slot number is the handle without its low 8 bits: 0x503 prints as #5.
      out += "[" + std::string(ClassNameOf(handle)) + "#" + std::to_string(handle >> 8) + "] ";
      break;
    }
    case kMemberObjList: {
      ObjList* list = GetMemberObjList(name);
      if (!list) {
        out += "null";
        break;
      }
      out += std::to_string(list->Handles().size()) + " [";
      bool first = true;
      for (Handle& h : list->Handles()) {
        if (!first) out += ", ";
        first = false;
        // Read before the handle may be cleared below, so a stale entry still prints its old slot,
        // as in null#5.
        s32 slot = h.value >> 8;
        if (GameObject::FromHandle(h.value)) {
          out += std::string(ClassNameOf(h.value)) + "#" + std::to_string(slot);
        } else {
          // h refers to the list's own element, so dumping also clears stale handles in the list;
          // the entries stay and still count.
          h.value = 0;
          out += "null#" + std::to_string(slot);
        }
      }
      out += "]";
      break;
    }
    default: {
      s32 size = GetIntArrSize(name);
      // Three elements print as "3 [1, 0, 7]".
      out += std::to_string(size) + " [";
      for (s32 i = 0; i < size; ++i) {
        if (i) out += ", ";
        out += std::to_string(GetMemberIntArr(name, i));
      }
      out += "]";
      break;
    }
  }
  return out;
}

// Compares the exact text. An unknown name gives an empty string, while an existing member gives
// at least its name and a colon.
std::string ClassInstance::DumpMember(const char* name) {
  if (!m_Class || !name) return "";
  for (s32 n = 0; n < m_Class->GetMemberCount(); ++n)
    if (std::strcmp(m_Class->GetMemberName(n).GetText(), name) == 0) return DumpMemberAt(n);
  return "";
}

std::string ClassInstance::DumpMembers() {
  std::string out;
  if (!m_Class) return out;
  for (s32 n = 0; n < m_Class->GetMemberCount(); ++n) out += DumpMemberAt(n) + "\n";
  return out;
}

}  // namespace TAZ
