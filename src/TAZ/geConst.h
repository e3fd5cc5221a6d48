// Script constants: the keys of "Data/const.ini" and of the configuration's "ScriptConfig"
// section, declared to scripts. A key written "override <name>" makes an overridable constant:
// scripts may change it during a game, the changes are saved with the game, and ending a session
// puts every one back to its file value.
#pragma once
#include <string>
#include <string_view>

#include "KOB/crAtom.h"
#include "KOB/crIni.h"

namespace KOB {
class IPersistStream;
}

namespace TAZ {

using KOB::s32;
using KOB::u32;

// Reads "Data/const.ini", every section in document order; a file that cannot be read leaves
// only what other sections give. Returns the number of keys collected.
int LoadConstants();
// Collects every key of one section. A value of the form -?(digits | 0x hex digits) ("0x" and
// "0X" alike) is an int constant read as the INI document reads integers (wrapping at 32 bits);
// anything else is a string constant. Returns the number of keys collected.
int ReadConstantsSection(KOB::IIni* ini, const char* section);
// Fills the tables from what was collected (a name read twice keeps the value read last) and
// declares the constants to the script compiler: plain ones as named constants, overridable ones
// as natives without parameters that return the current value. Refusals of the compiler are
// logged. Empties the collection. From then on class files find the constants (their file
// values) through SetClassConstants.
void RegisterConstants();

// The current value of an overridable constant, else the file value; false (and 0 or "") when
// there is no such constant of that type.
bool LookupConstInt(const KOB::Atom& name, s32& out);
bool LookupConstInt(std::string_view name, s32& out);  // the same without interning the name
bool LookupConstStr(const KOB::Atom& name, std::string& out);
bool IsOverridableInt(const KOB::Atom& name);
bool IsOverridableStr(const KOB::Atom& name);
// Whether an overridable constant's current value differs from its file value.
bool IsOverridden(const KOB::Atom& name);
// False when the name is no overridable constant of that type.
bool OverrideConstInt(const KOB::Atom& name, s32 value);
bool OverrideConstStr(const KOB::Atom& name, const std::string& value);
void ResetOverride(const KOB::Atom& name);
void ResetOverrides();
// The current values of the overridable constants: label "Overrides", s32 int count, per entry
// the name (s32 length, bytes) and the value (u32); s32 string count, per entry the name and the
// value (s32 length, bytes). Entries go in name order. Loading checks every count and length
// against the bytes left and reads the whole record before it changes anything; a name that is
// not an overridable constant of that type is added to the current values.
void PersistOverrides(KOB::IPersistStream* stream);

// The natives OverrideConst, RemoveOverride, IsOverridden, RemoveOverrides, GetConstInt and
// GetConstStr: a registrar of the script system.
void RegisterConstantNatives();

// Forgets every table and collected constant (tests, shutdown).
void ClearConstants();

}  // namespace TAZ
