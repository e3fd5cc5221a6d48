// Persistence streams: one operation per persistent class serves both saving and loading, and
// object graphs (shared and self references included) are written once and rebuilt through a
// process-wide class factory. The byte stream is exactly the values persisted, in call order,
// little-endian, with no header; see the reference encoding beside the tags below.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <typeinfo>

#include "KOB/blk.h"
#include "KOB/crAtom.h"
#include "KOB/fsBlockStream.h"

namespace KOB {

class IPersistStream;

class IPersistent {
 public:
  // Calls the same stream operations in the same order whether saving or loading.
  virtual void Persist(IPersistStream* stream) = 0;
  virtual u32 GetClassId() = 0;
  virtual ~IPersistent() = default;
};

namespace Persist {

// Thrown for streams that cannot be read: data that ends early, a bad back reference, an unknown
// class id, a negative or oversized length, an object of the wrong class; and for a bad mode.
class Exception : public KOB::Exception {};

// Reference tags; class ids never take these values. In the stream a tag is a little-endian
// 32-bit word, so 'inva' appears as the bytes 61 76 6E 69.
enum : u32 {
  TAG_NULL = 0x696E7661,            // 'inva': no object
  TAG_REPEAT_PLAIN = 0x65736361,    // 'esca' + s32 index: a plain object seen before
  TAG_REPEAT_COUNTED = 0x65736372,  // 'escr' + s32 index: a reference-counted object seen before
};

// Objects nested inside the data of other objects, at most. Each level recurses, on saving and
// loading alike; deep nesting continues on stacks of its own, so long chains (a path, a list of
// objects that each refer to the next) save and load, and this bounds only what a corrupt stream
// can make a load take.
constexpr u32 MAX_OBJECT_NESTING = 1u << 17;
// Other chains that loaders walk one level at a time (nested interpreters), at most.
constexpr u32 MAX_NESTING = 10000;

}  // namespace Persist

// Streams are made by Persist::OpenStream; reading and writing streams share this interface.
class IPersistStream : public virtual IRefCounted {
 public:
  // Writes the object held (class id and data on its first appearance, a back reference after),
  // or replaces it with the object read. A read that fails leaves the reference null.
  virtual void PersistRef(RCPtr<IRefCounted>* ref) = 0;
  // The writer writes p and returns it; the reader ignores p and returns the object read. A plain
  // object the reader makes belongs to whoever receives it; when reading its data throws, the
  // reader deletes it (its destructor runs on the partly read state and frees what it owns of
  // the objects it had received) and the exception passes on.
  virtual IPersistent* PersistPtr(IPersistent* p) = 0;
  // Reading fills the value or throws Persist::Exception when the data ends first; the result
  // is true.
  virtual bool PersistU32(u32* value) = 0;
  virtual bool PersistU16(u16* value) = 0;
  virtual bool PersistU8(u8* value) = 0;
  virtual bool PersistS32(s32* value) = 0;
  virtual bool PersistS16(s16* value) = 0;
  virtual bool PersistS8(s8* value) = 0;
  // 1 for true; on reading any non-zero byte is true.
  virtual bool PersistBool(bool* value) = 0;
  // The count is not written: callers that vary it persist it first.
  virtual bool PersistBytes(void* data, u32 count) = 0;
  // Names the section that follows; writes and reads nothing.
  virtual void Label(const char* name) = 0;
  virtual int IsWriting() = 0;
  // Reading: the bytes not yet read. Writing: no limit (the largest value).
  virtual u64 GetBytesLeft() = 0;
  // Ends the stream, trimming a block the writer grew to the bytes written; reports failures
  // that a release can only log. Later value operations throw.
  virtual void Close() = 0;
  // Reading: deletes object when the last PersistPtr made it (a caller refusing what it got);
  // anything else, and writing, leaves it alone.
  virtual void Discard(IPersistent* object) = 0;

  // Typed forms: on reading, an object that is not a T throws Persist::Exception.
  template <class T>
  void PersistRef(RCPtr<T>* ref) {
    RCPtr<IRefCounted> any(ref->Get());
    if (IsWriting()) {
      PersistRef(&any);
      return;
    }
    try {
      PersistRef(&any);
    } catch (...) {
      ref->Reset();
      throw;
    }
    T* typed = any ? dynamic_cast<T*>(any.Get()) : nullptr;
    if (any && !typed) KOB_THROW(Persist::Exception);
    *ref = typed;
  }
  template <class T>
  T* PersistPtr(T* p) {
    IPersistent* any = PersistPtr(static_cast<IPersistent*>(p));
    if (IsWriting()) return p;
    T* typed = nullptr;
    if constexpr (requires { static_cast<T*>(any); }) {
      // An object of exactly class T, the usual case, needs no search of its bases.
      if (any && typeid(*any) == typeid(T)) return static_cast<T*>(any);
    }
    if (any) typed = dynamic_cast<T*>(any);
    if (any && !typed) {
      Discard(any);
      KOB_THROW(Persist::Exception);
    }
    return typed;
  }
};

// The registry that recreates objects by class id on loading. Registrations are made once at
// start-up; the streams use the global instance.
class IPersistFactory {
 public:
  using PlainCreator = std::function<IPersistent*()>;
  using RefCountedCreator = std::function<RCPtr<IRefCounted>()>;

  virtual void RegisterRefCounted(u32 classId, RefCountedCreator creator) = 0;
  virtual void RegisterPlain(u32 classId, PlainCreator creator) = 0;
  // Null when no plain creator is registered for the id.
  virtual IPersistent* CreatePlain(u32 classId) = 0;
  // Sets out to a new object, or to null when no creator is registered; returns out.
  virtual RCPtr<IRefCounted>& CreateRefCounted(RCPtr<IRefCounted>& out, u32 classId) = 0;
  virtual ~IPersistFactory() = default;
};

class CPersistFactory : public IPersistFactory {
 public:
  // The reference tags are entered without a creator, so they never create an object.
  CPersistFactory();
  void RegisterRefCounted(u32 classId, RefCountedCreator creator) override;
  void RegisterPlain(u32 classId, PlainCreator creator) override;
  IPersistent* CreatePlain(u32 classId) override;
  RCPtr<IRefCounted>& CreateRefCounted(RCPtr<IRefCounted>& out, u32 classId) override;

  // The global factory, made on first use.
  static CPersistFactory* Instance();

 private:
  std::map<u32, PlainCreator> m_Plain;
  std::map<u32, RefCountedCreator> m_RefCounted;
};

namespace Persist {

void Startup();
// Deletes the global factory; a later Instance makes a new, empty one.
void Shutdown();

enum { MODE_READ = 0, MODE_WRITE = 1 };
// Mode 0: a reading stream from the block's start. Mode 1: a writing stream from the block's
// start, growing the block as needed (Close or the last release trims it to what was written).
// Any other mode throws Persist::Exception.
void OpenStream(RCPtr<IPersistStream>& out, int mode, RCPtr<IBlock> block);
// Streams over a block stream made by the caller. A reading stream made this way does not know
// how many bytes are left (GetBytesLeft answers the largest value) but still fails at the end of
// the data.
void OpenStream(RCPtr<IPersistStream>& out, RCPtr<IReadStream> stream);
void OpenStream(RCPtr<IPersistStream>& out, RCPtr<IWriteStream> stream);

// Throws Persist::Exception unless 0 <= count and count items of at least bytesEach bytes can
// still be read. For loaders that size containers from a persisted count.
void CheckCount(IPersistStream* stream, s32 count, u32 bytesEach);

}  // namespace Persist

// Texts as an s32 byte count and the bytes, no terminator.
void PersistString(IPersistStream* stream, std::string& text);
// The same for a heap array; reading stores a new array of length + 1 characters (new[]) in
// text without freeing what it held. A null text is written as the empty text.
void PersistCString(IPersistStream* stream, char*& text);
// An interned name as its text, interned again on reading.
void PersistAtom(IPersistStream* stream, Atom& atom);

}  // namespace KOB
