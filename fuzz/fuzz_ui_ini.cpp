// Reads arbitrary bytes as an interface INI document, asks every key through the lookups and the
// typed getters, changes and deletes a few, and writes the document back: a written document
// reads back to the same bytes, and a refused write leaves no document behind half-written.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DOKA/uiHashIni.h"
#include "DOKA/uiMem.h"
#include "KOB/blkMemBlock.h"

using namespace DOKA;

namespace {

// The written document, or null with the result.
Result Written(CHashIni& ini, std::string& text) {
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  Result r = ini.Save(block.Get());
  text.assign(block->GetSize(), '\0');
  if (!text.empty()) block->Read(0, text.data(), KOB::u32(text.size()));
  return r;
}

void Query(CHashIni& ini) {
  for (IniSection* s = ini.FirstSection(); s; s = s->next) {
    IniSection* found = ini.FindSection(s->name);
    if (!found || StrCompareNoCase(found->name, s->name) != 0) std::abort();
    for (IniKey* k = s->firstKey; k; k = k->next) {
      if (k->id.section != s) std::abort();
      if (!*k->id.name) continue;
      // Keys of a section shadowed by a later one of its name are not found.
      IniKey* key = ini.FindKey(s->name, k->id.name);
      if (found == s && (!key || key->id.section != s ||
                         StrCompareNoCase(key->id.name, k->id.name) != 0))
        std::abort();
      s32 n;
      u32 color;
      Point p;
      Rect r;
      char item[16];
      ini.GetInt(s->name, k->id.name, &n);
      ini.GetColor(s->name, k->id.name, &color);
      ini.GetPoint(s->name, k->id.name, &p);
      ini.GetRect(s->name, k->id.name, &r);
      ini.GetRectWH(s->name, k->id.name, &r);
      ini.GetListInt(s->name, k->id.name, 3, &n);
      ini.GetListString(s->name, k->id.name, 2, item, sizeof item);
      ini.GetIdRef(s->name, k->id.name, &n);
      ini.GetStringCopy(s->name, k->id.name, item, sizeof item);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  KOB::RCPtr<KOB::IBlock> input = KOB::CreateStaticMemBlock(data, KOB::u32(size));
  CHashIni ini(16, 64);
  if (ini.Load(input.Get())) std::abort();
  Query(ini);

  // Change the first key of every section, delete the last key of the first section and the
  // second section.
  int index = 0;
  for (IniSection* s = ini.FirstSection(); s; s = s->next, ++index) {
    if (s->firstKey && *s->firstKey->id.name) {
      std::string name = s->firstKey->id.name;
      Result r = ini.SetInt(s->name, name.c_str(), index);
      if (r && r != BUFFERTOOSMALL) std::abort();
      s32 n = -1;
      if (!r && (ini.GetInt(s->name, name.c_str(), &n) || n != index)) std::abort();
    }
  }
  if (IniSection* first = ini.FirstSection()) {
    if (ini.FindSection(first->name) == first && first->lastKey && *first->lastKey->id.name) {
      std::string section = first->name, key = first->lastKey->id.name;
      if (ini.DeleteKey(section.c_str(), key.c_str())) std::abort();
    }
    if (first->next) {
      std::string name = first->next->name;
      if (ini.DeleteSection(name.c_str())) std::abort();
    }
  }
  Query(ini);

  std::string once;
  Result r = Written(ini, once);
  if (r == BUFFERTOOSMALL) {
    if (!once.empty()) std::abort();
    return 0;
  }
  if (r) std::abort();
  CHashIni again(16, 64);
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(once.data(), KOB::u32(once.size()));
  if (again.Load(block.Get())) std::abort();
  std::string twice;
  if (Written(again, twice) || twice != once) std::abort();
  return 0;
}
