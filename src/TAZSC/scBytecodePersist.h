// The bytecode store: a saved game carries the code of every running script, so that a load
// resumes each interpreter in the code it was suspended in, whatever the script files hold now.
//
// A session drives it in two steps around the objects that own script threads: it calls
// BeginPersistBytecode, persists the objects (whose threads hand their interpreters to the
// store: AddInterpreter on saving, QueueRestore on loading), then calls PersistBytecode.
//
// Stream written by PersistBytecode (the string builders come first, from BeginPersistBytecode):
//   u32 0xFFFFFFFF, the tag of a store that names its natives (a loader that takes the next field
//       for the block count N finds more blocks than bytes and fails before reading any);
//   u32 T, T texts: type id t's "name/size", "" for a free id;
//   u32 U, U times {u32 native number, text}: the signature of every native the blocks call;
//   u32 F, F times u32: the function-table index of each declared script function;
//   u32 N; u32 D, D texts: the script-function descriptions in declaration order (F equals D);
//   N times {key text, u32 code size S, S + 60 bytes: header and code}, in key order;
//   one interpreter record per listed interpreter, in listing order.
// Texts are KOB::PersistString (s32 length, bytes).
//
// Loading verifies every block before any interpreter receives one and refuses the whole load
// with a BytecodeStoreError that names the reason: natives are remapped by signature (a native
// this build lacks, or a type whose name or size differs, refuses the load), latent script calls
// are re-pointed by description, and opcodes, operands, jump targets, string constants, header
// sizes and each record's offsets are checked against the code and its frame.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KOB/psPersistStream.h"
#include "TAZSC/scPersist.h"

namespace TAZSC {

// A store that cannot be loaded; GetMessage says why.
class BytecodeStoreError : public KOB::Persist::Exception {
 public:
  explicit BytecodeStoreError(std::string message) : m_Message(std::move(message)) {}
  const std::string& GetMessage() const { return m_Message; }

 private:
  std::string m_Message;
};

class CBytecodePersist final : public IBytecodeStore {
 public:
  CBytecodePersist() = default;
  ~CBytecodePersist();
  CBytecodePersist(const CBytecodePersist&) = delete;
  CBytecodePersist& operator=(const CBytecodePersist&) = delete;

  // Saving: lists the interpreter and maps key to its code. A key already mapped to other code
  // (or to an interpreter without code) is changed to a free loaded-code key first.
  void AddInterpreter(std::string& key, CInterpreter* in) override;
  // Loading: lists the interpreter, to receive the code under key and then its record.
  void QueueRestore(const std::string& key, CInterpreter* in) override;
  // Writes the store, or reads, verifies and hands out what it holds (layout above).
  void Persist(KOB::IPersistStream* stream);

  std::size_t GetBlockCount() const { return m_Blocks.size(); }
  std::size_t GetInterpreterCount() const { return m_Interpreters.size(); }
  // The block (header and code) mapped to key, null when none.
  const std::vector<u8>* FindBlock(const std::string& key) const;
  // The keys of the blocks, in key order.
  std::vector<std::string> GetKeys() const;

 private:
  struct Entry {
    CInterpreter* in;
    std::string key;
  };
  struct Verified {
    std::vector<bool> starts;  // instruction starts, one flag per code byte
  };
  void Write(KOB::IPersistStream* stream);
  void Read(KOB::IPersistStream* stream);

  // Saving: the code start of each key (null for interpreters without code).
  std::map<std::string, const u8*> m_KeyCode;
  // Header (debug data dropped) and code, per key.
  std::map<std::string, std::vector<u8>> m_Blocks;
  std::map<std::string, Verified> m_Verified;
  std::vector<Entry> m_Interpreters;
  std::vector<std::string> m_SavedDescriptions;
};

// First step: writing sets the current store aside, reading retires it; either way a fresh
// store becomes current. Then persists the string builders.
void BeginPersistBytecode(KOB::IPersistStream* stream);
// Second step: persists the current store; after writing, the set-aside store is current again.
// A failed load throws (BytecodeStoreError with its reason, or the record's KOB::Exception).
void PersistBytecode(KOB::IPersistStream* stream);
// Deletes the current store and every retired one (end of a session): the code they own goes.
void ClearBytecodeStore();
// The current store: the one being written or read, else the last loaded one, else null.
CBytecodePersist* GetCurrentBytecodeStore();

}  // namespace TAZSC
