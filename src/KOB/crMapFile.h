// Symbol lookup in the text map file written beside the executable, for crash reports.
#pragma once
#include "KOB/crTypes.h"

namespace KOB::Debug {

struct MapSymbol {
  MapSymbol* next;
  u32 section;  // 1 is the code section
  u32 offset;   // within the section
  u32 address;  // relative to the module's base
  char name[128];   // decorated: ?Name@Scope@@..., or a plain C name
  char object[64];  // library and object column
};

// Builds the table; false when the file cannot be opened or was not read to its end.
bool LoadMapFile(const char* path);
// The symbol at the address or the nearest below it; null outside the table's range.
const MapSymbol* FindSymbol(u32 address);
// "%08x Scope::Name+0x%04x (object)"; false for no symbol, a non-code symbol, or an address equal
// to the symbol's own.
bool FormatSymbol(u32 address, const MapSymbol* symbol, char* out);
// The short name: the decorated name without a leading '?', up to the first '@'.
void GetSymbolName(const MapSymbol* symbol, char* out, u16 size);
void FreeMap();
// Copies a saved crash report with the fault address and stack words resolved to symbols.
bool ResolveCrashReport(const char* reportPath, const char* outPath, char* faultName, u16 size);

}  // namespace KOB::Debug
