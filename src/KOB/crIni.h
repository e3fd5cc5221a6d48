// INI documents: sections of keys with text values and comments, kept in document order so that a
// document read and written back keeps its layout. Section and key names compare ignoring ASCII
// case; duplicates stay separate and lookups find the last one of a name.
#pragma once
#include "KOB/blk.h"

namespace KOB {

class IIni : public virtual IRefCounted {
 public:
  class IEnum : public virtual IRefCounted {
   public:
    // The first call moves to the first item; false when there is none. Valid while the
    // document is not changed.
    virtual bool Next() = 0;
    virtual const char* GetName() = 0;
  };

  // The value, or null when the section or key is missing; valid until the key changes.
  virtual const char* GetString(const char* section, const char* key) = 0;
  // Blanks, an optional sign, then "0x"/"0X" and hex digits or decimal digits up to the end of
  // the value; anything else gives 0. Wraps at 32 bits.
  virtual int GetInt(const char* section, const char* key) = 0;
  // Comma-separated values converted leniently; true when count values were present. Fewer:
  // those present are stored, the rest of the array is untouched.
  virtual bool GetInts(const char* section, const char* key, int* values, int count) = 0;
  // Creates or replaces the key; a replaced key keeps its place and comment.
  virtual void SetString(const char* section, const char* key, const char* value) = 0;
  virtual void SetInt(const char* section, const char* key, int value) = 0;
  // Removes the last section of that name with its keys and comment lines.
  virtual void RemoveSection(const char* section) = 0;
  virtual void RemoveKey(const char* section, const char* key) = 0;
  virtual bool TryGetFloat(const char* section, const char* key, float& out) = 0;
  virtual float GetFloat(const char* section, const char* key) = 0;
  virtual bool GetFloats(const char* section, const char* key, float* values, int count) = 0;
  // The values joined by ", ", each with up to 48 significant digits and a decimal point.
  virtual void SetFloats(const char* section, const char* key, const float* values,
                         int count) = 0;
  // "r,g,b" as 0xFFRRGGBB; 0 when missing.
  virtual u32 GetColor(const char* section, const char* key) = 0;
  // "h,s,v" (degrees, percent, percent) as 0xFFRRGGBB; 0 when missing.
  virtual u32 GetColorHSV(const char* section, const char* key) = 0;
  virtual bool HasSection(const char* section) = 0;
  virtual bool HasKey(const char* section, const char* key) = 0;
  // All sections in document order, duplicates included.
  virtual void CreateSectionEnum(RCPtr<IEnum>& out) = 0;
  // The key names of the last section of that name, comment lines skipped.
  virtual void CreateKeyEnum(RCPtr<IEnum>& out, const char* section) = 0;
  // Makes the block hold exactly the written document.
  virtual bool Write(RCPtr<IBlock> block) = 0;
  // Writes a temporary file beside path, flushes it and renames it over path, so a failed save
  // leaves the old file as it was. File-system exceptions pass to the caller.
  virtual bool SaveFile(const char* path) = 0;
  // Replaces the whole document with the block's content; content never causes an error.
  virtual bool Read(RCPtr<IBlock> block) = 0;
  // File-system exceptions pass to the caller.
  virtual bool LoadFile(const char* path) = 0;
};

void CreateIni(RCPtr<IIni>& out);
// Null when the file cannot be opened (a KOB::FS::Exception).
void LoadIni(RCPtr<IIni>& out, const char* path);
void ReadIni(RCPtr<IIni>& out, RCPtr<IBlock> block);
// Lays every key of source over destination with SetString, section by section.
void MergeIni(RCPtr<IIni> destination, RCPtr<IIni> source);
// Sorts every key of other into the requested documents: keys the base has go to matching
// (with the base's value) unless compareValues is set and the values differ; the rest go to
// differing, with the base's value when it has one, else other's.
void CompareIni(RCPtr<IIni> base, RCPtr<IIni> other, bool compareValues, RCPtr<IIni>* matching,
                RCPtr<IIni>* differing);

}  // namespace KOB
