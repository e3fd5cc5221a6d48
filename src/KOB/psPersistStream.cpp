#include "KOB/psPersistStream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fsBlockStream.h"
#include "platform/plStack.h"

namespace KOB {

namespace {

Debug::Category g_CatPersist("Persist", true, 0);

bool IsTag(u32 id) {
  return id == Persist::TAG_NULL || id == Persist::TAG_REPEAT_PLAIN ||
         id == Persist::TAG_REPEAT_COUNTED;
}

// Counts one level of object nesting while an object's data is persisted.
class NestingGuard {
 public:
  explicit NestingGuard(u32& depth) : m_Depth(depth) {
    if (++m_Depth > Persist::MAX_OBJECT_NESTING) {
      --m_Depth;
      KOB_THROW(Persist::Exception);
    }
  }
  ~NestingGuard() { --m_Depth; }

 private:
  u32& m_Depth;
};

// Every nested object adds its frames to the machine stack, on saving and loading alike. The
// nesting uses the caller's stack up to a modest budget, then continues on stacks of its own, each
// used up to half so that one object's own frames always fit.
class NestedStack {
 public:
  static constexpr std::size_t kCallerBudget = 256 * 1024;
  static constexpr std::size_t kSegmentBytes = 16 * 1024 * 1024;

  // Calls p->Persist(stream), on a new stack when the current one has had its share.
  void Persist(IPersistent* p, IPersistStream* stream, bool outermost) {
    const std::uintptr_t here = Platform::StackPosition();
    if (outermost) {
      m_Base = here;
      m_Budget = kCallerBudget;
    }
    if (m_Base - std::min(here, m_Base) < m_Budget) {
      p->Persist(stream);
      return;
    }
    struct Task {
      NestedStack* self;
      IPersistent* p;
      IPersistStream* stream;
      std::exception_ptr error;
    } task{this, p, stream, nullptr};
    const std::uintptr_t base = m_Base;
    const std::size_t budget = m_Budget;
    const bool ran = Platform::RunOnNewStack(
        [](void* t) {
          Task& task = *static_cast<Task*>(t);
          task.self->m_Base = Platform::StackPosition();
          task.self->m_Budget = kSegmentBytes / 2;
          try {
            task.p->Persist(task.stream);
          } catch (...) {
            task.error = std::current_exception();
          }
        },
        &task, kSegmentBytes);
    m_Base = base;
    m_Budget = budget;
    if (!ran) {
      KOB_ERROR(g_CatPersist, "No stack for objects nested this deep");
      KOB_THROW(Persist::Exception);
    }
    if (task.error) std::rethrow_exception(task.error);
  }

 private:
  std::uintptr_t m_Base = 0;  // where the current stack's share began
  std::size_t m_Budget = 0;
};

// Numbers objects by address: an open-addressing table of addresses, at most three quarters
// full, with their numbers beside, so a lookup is a probe or two without an allocation per object.
class AddressIndex {
 public:
  AddressIndex() { Resize(1024); }

  // The number entered for p, or nullptr.
  const u32* Find(const void* p) const {
    for (std::size_t i = Hash(p);; i = (i + 1) & m_Mask) {
      if (m_Keys[i] == p) return &m_Values[i];
      if (!m_Keys[i]) return nullptr;
    }
  }
  // Enters p, not yet present and not null, with the next number.
  void Enter(const void* p) {
    if (4 * (m_Count + 1) > 3 * (m_Mask + 1)) {
      std::unique_ptr<const void*[]> keys = std::move(m_Keys);
      std::unique_ptr<u32[]> values = std::move(m_Values);
      const std::size_t n = m_Mask + 1;
      Resize(2 * n);
      for (std::size_t i = 0; i < n; ++i)
        if (keys[i]) Place(keys[i], values[i]);
    }
    Place(p, u32(m_Count++));
  }

 private:
  void Resize(std::size_t n) {
    m_Keys = std::make_unique<const void*[]>(n);
    m_Values = std::make_unique_for_overwrite<u32[]>(n);
    m_Mask = n - 1;
  }
  std::size_t Hash(const void* p) const {
    const u64 x = u64(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
    return std::size_t(x >> 32) & m_Mask;
  }
  void Place(const void* p, u32 value) {
    std::size_t i = Hash(p);
    while (m_Keys[i]) i = (i + 1) & m_Mask;
    m_Keys[i] = p;
    m_Values[i] = value;
  }

  std::unique_ptr<const void*[]> m_Keys;  // null = empty; a power of two in size
  std::unique_ptr<u32[]> m_Values;
  std::size_t m_Mask = 0;
  std::size_t m_Count = 0;
};

// Writes through a write stream; the tables number objects by address in order of their first
// appearance.
class CStreamPSWrite : public IPersistStream, public CRefCounted {
 public:
  explicit CStreamPSWrite(RCPtr<IWriteStream> stream)
      : m_Stream(std::move(stream)), m_Direct(dynamic_cast<CWriteBlockStream*>(m_Stream.Get())) {}

  void PersistRef(RCPtr<IRefCounted>* ref) override {
    IRefCounted* object = ref->Get();
    if (!object) {
      WriteTag(Persist::TAG_NULL);
      return;
    }
    if (const u32* seen = m_Counted.Find(object)) {
      WriteRepeat(Persist::TAG_REPEAT_COUNTED, *seen);
      return;
    }
    IPersistent* persistent = dynamic_cast<IPersistent*>(object);
    if (!persistent) KOB_THROW(Persist::Exception);
    WriteNew(persistent, [&] { m_Counted.Enter(object); });
  }

  IPersistent* PersistPtr(IPersistent* p) override {
    if (!p) {
      WriteTag(Persist::TAG_NULL);
      return nullptr;
    }
    if (const u32* seen = m_Plain.Find(p)) {
      WriteRepeat(Persist::TAG_REPEAT_PLAIN, *seen);
      return p;
    }
    WriteNew(p, [&] { m_Plain.Enter(p); });
    return p;
  }

  bool PersistU32(u32* v) override { return Put(v, 4); }
  bool PersistU16(u16* v) override { return Put(v, 2); }
  bool PersistU8(u8* v) override { return Put(v, 1); }
  bool PersistS32(s32* v) override { return Put(v, 4); }
  bool PersistS16(s16* v) override { return Put(v, 2); }
  bool PersistS8(s8* v) override { return Put(v, 1); }
  bool PersistBool(bool* v) override {
    u8 b = *v ? 1 : 0;
    return Put(&b, 1);
  }
  bool PersistBytes(void* data, u32 count) override {
    Write(data, count);
    return true;
  }
  void Label(const char*) override {}
  void Discard(IPersistent*) override {}
  int IsWriting() override { return 1; }
  u64 GetBytesLeft() override { return std::numeric_limits<u64>::max(); }

  // The write stream trims the block; its release alone would only log a failure.
  void Close() override {
    if (!m_Stream) return;
    RCPtr<IWriteStream> stream = std::move(m_Stream);
    m_Direct = nullptr;
    stream->Close();
  }

 private:
  template <class T>
  bool Put(const T* v, u32 size) {
    static_assert(sizeof(T) <= 4);
    u8 bytes[4];
    u32 x = u32(*v);
    for (u32 i = 0; i < size; ++i) bytes[i] = u8(x >> (8 * i));
    Write(bytes, size);
    return true;
  }

  void WriteTag(u32 tag) { Put(&tag, 4); }
  void WriteRepeat(u32 tag, u32 index) {
    WriteTag(tag);
    WriteTag(index);
  }

  // The object takes its index before its data is written, so references to it from inside its
  // own data are written as repeats.
  template <class Enter>
  void WriteNew(IPersistent* p, Enter enter) {
    u32 classId = p->GetClassId();
    if (IsTag(classId)) KOB_THROW(Persist::Exception);  // would read back as a reference
    NestingGuard nesting(m_Depth);
    enter();
    WriteTag(classId);
    m_Stack.Persist(p, this, m_Depth == 1);
  }

  void Write(const void* data, u32 count) {
    if (m_Direct) return m_Direct->WriteHere(data, count);
    if (!m_Stream) KOB_THROW(Persist::Exception);
    m_Stream->Write(data, count);
  }

  RCPtr<IWriteStream> m_Stream;  // null once closed
  CWriteBlockStream* m_Direct;   // m_Stream when it is a block stream, called directly
  u32 m_Depth = 0;
  NestedStack m_Stack;
  AddressIndex m_Plain;  // by address; the writer holds no references
  AddressIndex m_Counted;
};

// Reads through a read stream. Every read must be complete: data that ends early fails the load
// instead of leaving values unchanged. The size of the data is known when the stream was made over
// a block from its start.
class CStreamPSRead : public IPersistStream, public CRefCounted {
 public:
  CStreamPSRead(RCPtr<IReadStream> stream, RCPtr<IBlock> block)
      : m_Stream(std::move(stream)),
        m_Direct(dynamic_cast<CReadBlockStream*>(m_Stream.Get())),
        m_Block(std::move(block)) {
    m_Plain.reserve(1024);
  }

  void PersistRef(RCPtr<IRefCounted>* ref) override {
    u32 tag = ReadTag();
    if (tag == Persist::TAG_NULL) {
      ref->Reset();
      return;
    }
    if (tag == Persist::TAG_REPEAT_COUNTED) {
      *ref = m_Counted[CheckIndex(ReadTag(), m_Counted.size())];
      return;
    }
    NestingGuard nesting(m_Depth);
    RCPtr<IRefCounted> object;
    CPersistFactory::Instance()->CreateRefCounted(object, tag);
    IPersistent* persistent = object ? dynamic_cast<IPersistent*>(object.Get()) : nullptr;
    if (!persistent) {
      KOB_ERROR(g_CatPersist, "No reference-counted class 0x%x", tag);
      KOB_THROW(Persist::Exception);
    }
    *ref = object;
    m_Counted.push_back(object);
    try {
      m_Stack.Persist(persistent, this, m_Depth == 1);
    } catch (...) {
      ref->Reset();  // a partly read object is handed to no one
      throw;
    }
  }

  IPersistent* PersistPtr(IPersistent*) override {
    m_Made = nullptr;
    u32 tag = ReadTag();
    if (tag == Persist::TAG_NULL) return nullptr;
    if (tag == Persist::TAG_REPEAT_PLAIN) return Repeat(CheckIndex(ReadTag(), m_Plain.size()));
    NestingGuard nesting(m_Depth);
    IPersistent* object = CPersistFactory::Instance()->CreatePlain(tag);
    if (!object) {
      KOB_ERROR(g_CatPersist, "No plain class 0x%x", tag);
      KOB_THROW(Persist::Exception);
    }
    const std::size_t index = m_Plain.size();
    m_Plain.push_back(object);
    try {
      m_Stack.Persist(object, this, m_Depth == 1);
    } catch (...) {
      // The object never reaches its holder: it goes now, with whatever its destructor frees of
      // what it had received.
      Forget(index);
      delete object;
      throw;
    }
    m_Made = object;
    m_MadeIndex = index;
    return object;
  }

  void Discard(IPersistent* object) override {
    if (!object || object != m_Made) return;
    m_Made = nullptr;
    Forget(m_MadeIndex);
    delete object;
  }

  bool PersistU32(u32* v) override { return Get(v, 4); }
  bool PersistU16(u16* v) override { return Get(v, 2); }
  bool PersistU8(u8* v) override { return Get(v, 1); }
  bool PersistS32(s32* v) override { return Get(v, 4); }
  bool PersistS16(s16* v) override { return Get(v, 2); }
  bool PersistS8(s8* v) override { return Get(v, 1); }
  bool PersistBool(bool* v) override {
    u8 b;
    Read(&b, 1);
    *v = b != 0;
    return true;
  }
  bool PersistBytes(void* data, u32 count) override {
    Read(data, count);
    return true;
  }
  void Label(const char*) override {}
  int IsWriting() override { return 0; }
  u64 GetBytesLeft() override {
    if (!m_Stream) return 0;
    if (!m_Block) return std::numeric_limits<u64>::max();  // not known
    u64 size = m_Block->GetSize();
    return size > m_Consumed ? size - m_Consumed : 0;
  }
  void Close() override {
    m_Direct = nullptr;
    m_Stream.Reset();
    m_Block.Reset();
  }

 private:
  template <class T>
  bool Get(T* v, u32 size) {
    u8 bytes[4];
    Read(bytes, size);
    u32 x = 0;
    for (u32 i = 0; i < size; ++i) x |= u32(bytes[i]) << (8 * i);
    *v = T(x);
    return true;
  }

  u32 ReadTag() {
    u32 tag;
    Get(&tag, 4);
    return tag;
  }

  // A deleted object, and everything read inside it, is gone from the table: later repeats of
  // them (after a caller went on past the failure) give null.
  void Forget(std::size_t from) {
    // Ranges only nest or follow each other: an object read inside a gone one failed before it.
    while (!m_Gone.empty() && m_Gone.back().first >= from) m_Gone.pop_back();
    m_Gone.emplace_back(from, m_Plain.size());
  }
  IPersistent* Repeat(std::size_t index) const {
    auto after = std::upper_bound(m_Gone.begin(), m_Gone.end(), index,
                                  [](std::size_t i, const auto& range) { return i < range.first; });
    if (after != m_Gone.begin() && index < std::prev(after)->second) return nullptr;
    return m_Plain[index];
  }

  // The index is compared as an unsigned number with the objects entered so far.
  static std::size_t CheckIndex(u32 index, std::size_t count) {
    if (index >= count) KOB_THROW(Persist::Exception);
    return index;
  }

  void Read(void* data, u32 count) {
    if (m_Direct ? !m_Direct->ReadHere(data, count) : !m_Stream || !m_Stream->Read(data, count))
      KOB_THROW(Persist::Exception);
    m_Consumed += count;
  }

  RCPtr<IReadStream> m_Stream;  // null once closed
  CReadBlockStream* m_Direct;   // m_Stream when it is a block stream, called directly
  RCPtr<IBlock> m_Block;        // the data's block when known, for the bytes left
  u64 m_Consumed = 0;
  u32 m_Depth = 0;
  NestedStack m_Stack;
  std::vector<IPersistent*> m_Plain;  // in order of appearance: index = position
  IPersistent* m_Made = nullptr;      // the object the last PersistPtr made, if it made one
  std::size_t m_MadeIndex = 0;
  std::vector<std::pair<std::size_t, std::size_t>> m_Gone;  // deleted [from, to), by from
  std::vector<RCPtr<IRefCounted>> m_Counted;                // held until the stream goes
};

// Reads a persisted text of length bytes. Memory grows only with bytes actually read, so a corrupt
// length on a stream of unknown size fails at the end of the data, not in one huge allocation.
std::string ReadText(IPersistStream* stream, s32 length) {
  Persist::CheckCount(stream, length, 1);
  std::string text;
  for (u32 done = 0; done < u32(length);) {
    u32 n = std::min<u32>(u32(length) - done, 65536);
    text.resize(done + n);
    stream->PersistBytes(text.data() + done, n);
    done += n;
  }
  return text;
}

CPersistFactory* g_Factory = nullptr;

}  // namespace

CPersistFactory::CPersistFactory() {
  for (u32 tag : {u32(Persist::TAG_REPEAT_PLAIN), u32(Persist::TAG_NULL)}) {
    m_Plain[tag] = nullptr;
    m_RefCounted[tag] = nullptr;
  }
}

void CPersistFactory::RegisterRefCounted(u32 classId, RefCountedCreator creator) {
  m_RefCounted[classId] = std::move(creator);
}

void CPersistFactory::RegisterPlain(u32 classId, PlainCreator creator) {
  m_Plain[classId] = std::move(creator);
}

IPersistent* CPersistFactory::CreatePlain(u32 classId) {
  if (IsTag(classId)) return nullptr;
  auto it = m_Plain.find(classId);
  return it != m_Plain.end() && it->second ? it->second() : nullptr;
}

RCPtr<IRefCounted>& CPersistFactory::CreateRefCounted(RCPtr<IRefCounted>& out, u32 classId) {
  out.Reset();
  if (IsTag(classId)) return out;
  auto it = m_RefCounted.find(classId);
  if (it != m_RefCounted.end() && it->second) out = it->second();
  return out;
}

CPersistFactory* CPersistFactory::Instance() {
  if (!g_Factory) g_Factory = new CPersistFactory;
  return g_Factory;
}

namespace Persist {

void Startup() {}

void Shutdown() {
  delete g_Factory;
  g_Factory = nullptr;
}

void OpenStream(RCPtr<IPersistStream>& out, int mode, RCPtr<IBlock> block) {
  if (mode == MODE_READ) {
    RCPtr<IReadStream> stream;
    CreateReadBlockStream(stream, block);
    out = new CStreamPSRead(std::move(stream), std::move(block));
  } else if (mode == MODE_WRITE) {
    RCPtr<IWriteStream> stream;
    CreateWriteBlockStream(stream, std::move(block));
    out = new CStreamPSWrite(std::move(stream));
  } else {
    KOB_THROW(Exception);
  }
}

void OpenStream(RCPtr<IPersistStream>& out, RCPtr<IReadStream> stream) {
  out = new CStreamPSRead(std::move(stream), nullptr);
}

void OpenStream(RCPtr<IPersistStream>& out, RCPtr<IWriteStream> stream) {
  out = new CStreamPSWrite(std::move(stream));
}

void CheckCount(IPersistStream* stream, s32 count, u32 bytesEach) {
  if (count < 0 || u64(count) * bytesEach > stream->GetBytesLeft()) KOB_THROW(Exception);
}

}  // namespace Persist

void PersistString(IPersistStream* stream, std::string& text) {
  if (stream->IsWriting()) {
    if (text.size() > u32(std::numeric_limits<s32>::max())) KOB_THROW(Persist::Exception);
    s32 length = s32(text.size());
    stream->PersistS32(&length);
    if (length) stream->PersistBytes(text.data(), u32(length));
    return;
  }
  s32 length = 0;
  stream->PersistS32(&length);
  text = ReadText(stream, length);
}

void PersistCString(IPersistStream* stream, char*& text) {
  if (stream->IsWriting()) {
    std::size_t size = text ? std::strlen(text) : 0;
    if (size > u32(std::numeric_limits<s32>::max())) KOB_THROW(Persist::Exception);
    s32 length = s32(size);
    stream->PersistS32(&length);
    if (length) stream->PersistBytes(text, u32(length));
    return;
  }
  s32 length = 0;
  stream->PersistS32(&length);
  std::string read = ReadText(stream, length);
  text = new char[read.size() + 1];
  std::memcpy(text, read.c_str(), read.size() + 1);
}

void PersistAtom(IPersistStream* stream, Atom& atom) {
  if (stream->IsWriting()) {
    char* text = const_cast<char*>(atom.GetText());
    PersistCString(stream, text);
    return;
  }
  char* text = nullptr;
  PersistCString(stream, text);
  atom = Atom(text);
  delete[] text;
}

}  // namespace KOB
