// The interface's INI document: sections of "key=value ;comment" lines read into single-allocation
// records, kept in file order with their comments, found by name through two hash tables (names
// compare without ASCII case; the later of equal names is found), changed in place and written back
// in the same line format.
#pragma once
#include "DOKA/uiContainers.h"
#include "DOKA/uiObject.h"
#include "DOKA/uiRect.h"

namespace KOB {
class IAllocator;
class IBlock;
}  // namespace KOB

namespace DOKA {

struct IniKey;

// One allocation: the record, then the name's and the comment's characters with their zeros.
struct IniSection {
  IniSection* hashLink;
  IniSection* next;
  IniSection* prev;
  IniKey* firstKey;
  IniKey* lastKey;
  const char* name;  // the section table's key
  const char* comment;
  u32 nameHash;  // the tables' hash of the name, which its keys' hashes start from
};

// One allocation: the record, then the name, the value and the comment with their zeros. A record
// with an empty name is a comment line: it keeps its place but no lookup finds it.
struct IniKey {
  struct Id {
    IniSection* section;
    const char* name;
  };
  IniKey* hashLink;
  IniKey* next;
  IniKey* prev;
  Id id;  // the key table's key
  const char* value;
  const char* comment;
};

class CHashIni : public CObject {
  DOKA_CLASS(CHashIni, CObject)

 public:
  // A read line keeps at most this many characters; the rest is read as the next line.
  static constexpr u32 READ_LINE_MAX = 1023;
  // A written line with its line end and a terminating zero fits this many bytes.
  static constexpr u32 WRITE_LINE_SIZE = 1020;
  // The typed getters take values shorter than this.
  static constexpr u32 VALUE_BUFFER_SIZE = 128;
  // The stream is read in blocks of this size.
  static constexpr u32 READ_BLOCK_SIZE = 4097;

  // The tables never grow: bucket counts should match the expected size. A null allocator means
  // the system library's standard heap; an owned allocator is deleted with the document.
  CHashIni(u32 sectionBuckets, u32 keyBuckets, KOB::IAllocator* allocator = nullptr,
           bool ownsAllocator = false);
  ~CHashIni() override;

  // Frees every record.
  void Clear();

  // Opens the path for reading through the file system's root and loads it. A path that cannot
  // be opened throws the file system's exception, as does a failing read (see Load).
  Result LoadFile(const char* path);
  // Clears the document and parses the stream. ALLOCFAIL when a record cannot be allocated (what
  // was read so far stays); exceptions of the block pass to the caller.
  Result Load(KOB::IBlock* stream);
  // Writes the document into a fresh file (write, create, truncate). BUFFERTOOSMALL, before the
  // file is touched, when a line would not fit WRITE_LINE_SIZE; UNKNOWNERROR when the file system
  // fails; ALLOCFAIL.
  Result SaveFile(const char* path);
  // Makes the block hold exactly the written document; results as SaveFile.
  Result Save(KOB::IBlock* block);

  IniSection* FindSection(const char* name) const;
  IniKey* FindKey(const char* section, const char* key) const;
  // The key in a section record of this document (null: none).
  IniKey* FindKeyIn(const IniSection* section, const char* key) const;
  // The value inside the document, or null.
  const char* GetString(const char* section, const char* key) const;
  // Size -1 copies the whole value; otherwise at most size - 1 characters and a zero.
  // UNKNOWNERROR for a null buffer or size 0 or below -1; NOTFOUND.
  Result GetStringCopy(const char* section, const char* key, char* buffer, s32 size) const;

  // Typed getters: NOTFOUND for a missing key, BUFFERTOOSMALL for a value of VALUE_BUFFER_SIZE
  // characters or more. GetInt: blanks and tabs trimmed, an optional sign, then "0x" and hex
  // digits or decimal digits up to the end; INVALIDFORMAT for any other character (out holds what
  // was read so far); an empty value is 0.
  Result GetInt(const char* section, const char* key, s32* out) const;
  // "r, g, b" as 0x00RRGGBB; INVALIDFORMAT when a comma is missing. The numbers of these getters
  // are read as decimal from their start, leading blanks skipped, up to the first non-digit.
  Result GetColor(const char* section, const char* key, u32* out) const;
  Result GetPoint(const char* section, const char* key, Point* out) const;
  Result GetRect(const char* section, const char* key, Rect* out) const;
  // "left, top, width, height".
  Result GetRectWH(const char* section, const char* key, Rect* out) const;
  // The item at index (from 0) of a comma-separated list as a number; NOTFOUND when the list has
  // fewer items.
  Result GetListInt(const char* section, const char* key, s32 index, s32* out) const;
  // The item at index (from 1; 0 counts as 1) after its leading blanks, up to the next comma,
  // with a zero; NOTFOUND when the list has fewer items; BUFFERTOOSMALL when it does not fit size
  // bytes (the buffer holds as much as fits).
  Result GetListString(const char* section, const char* key, s32 index, char* buffer,
                       s32 size) const;
  // A value starting with a digit is GetInt of the key; else GetInt of key "ID" in the section
  // the value names.
  Result GetIdRef(const char* section, const char* key, s32* out) const;

  // Sets the value, creating the section and key as needed. An existing key keeps its comment and
  // place; a new one goes to the end of its section. BUFFERTOOSMALL when the key's line would not
  // fit WRITE_LINE_SIZE; BADPARAMS for an empty key name or a text holding a line break;
  // ALLOCFAIL. Nothing changes on failure.
  Result SetString(const char* section, const char* key, const char* value);
  Result SetInt(const char* section, const char* key, s32 value);

  // A new section before the given one (or at the end); null when out of memory or the name holds
  // a line break.
  IniSection* AddSection(const char* name, IniSection* before);
  // A new key in the section (created at the end when missing) before the given key of that
  // section (or at the end). Null when out of memory, when before belongs to another section or
  // when a text holds a line break.
  IniKey* AddKey(const char* section, const char* key, const char* value, const char* comment,
                 IniKey* before);
  Result DeleteKey(const char* section, const char* key);
  // Frees the section with all its keys.
  Result DeleteSection(const char* name);

  IniSection* FirstSection() const { return m_FirstSection; }
  IniKey* FirstKey(const char* section) const;
  static IniKey* NextKey(const IniKey* key) { return key ? key->next : nullptr; }
  static const char* SectionName(const IniSection* section) {
    return section ? section->name : nullptr;
  }
  static const char* KeyName(const IniKey* key) { return key ? key->id.name : nullptr; }
  static const char* KeyValue(const IniKey* key) { return key ? key->value : nullptr; }

  // The 32-bit text hash of a name, letters folded to upper case.
  static u32 TextHash(const char* name);

 protected:
  // A line of the stream split into its parts; the texts are not terminated.
  struct Line {
    const char* name;
    u32 nameLength;
    const char* value;
    u32 valueLength;
    const char* comment;
    u32 commentLength;
  };
  // Reads the next non-empty line of the attached stream. False once the stream has ended; the
  // line then still holds a last line that had no line end (or is empty).
  virtual bool ReadLine(Line& line);

 private:
  struct Reader;
  class ReaderScope;

  bool Refill();
  // The value of a key for the typed getters.
  Result ValueOf(const char* section, const char* key, const char** value) const;
  IniSection* NewSection(const char* name, u32 nameLength, const char* comment,
                         u32 commentLength);
  IniKey* NewKey(IniSection* section, const char* name, u32 nameLength, const char* value,
                 u32 valueLength, const char* comment, u32 commentLength);
  void LinkSection(IniSection* section, IniSection* before);
  void LinkKey(IniKey* key, IniKey* before);
  void UnlinkKey(IniKey* key);
  void FreeKeys(IniSection* section);
  void FreeRecord(void* record);
  // The bytes of the written document; 0 with BUFFERTOOSMALL set when a line does not fit.
  std::size_t WrittenSize(Result* result) const;
  void WriteTo(char* out) const;

  mutable CHashTable m_Sections;
  mutable CHashTable m_Keys;
  IniSection* m_FirstSection = nullptr;
  IniSection* m_LastSection = nullptr;
  KOB::IAllocator* m_Allocator;
  bool m_OwnsAllocator;
  Reader* m_Reader = nullptr;
};

}  // namespace DOKA
