/*
 * Holds named int and string constants read from ini sections and offers them to scripts, class
 * files and C++ callers. Reading a section only gathers entries; RegisterConstants then moves them
 * into the lookup tables and declares them to the script compiler, so it has to run after the
 * reading. A fixed constant is compiled in by value, while an overridable one becomes a getter
 * native that looks up its present value at each call. File values are kept beside current values,
 * which lets an override be detected, undone and saved.
 */
#include "TAZ/geConst.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crRegex.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geClass.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scValueNatives.h"

namespace TAZ {

namespace {

KOB::Debug::Category g_CatConst("Constants", true, 0);

// The whole value must be a decimal or hex integer with an optional minus. "12" and "-0x1F" become
// ints, while "1.5", "+5" and an empty value become strings.
constexpr const char* kIntPattern = "^-?(\\d+|0[xX][0-9a-fA-F]+)$";

// An entry waiting between ReadConstantsSection and RegisterConstants; its name no longer carries
// the "override" prefix.
template <class T>
struct Collected {
  std::string name;
  T value;
  bool overridable;
};

// The file maps hold every registered constant, the current maps the overridable ones. Being
// present in a current map is itself what makes a constant overridable; there is no separate flag.
struct Tables {
  std::vector<Collected<s32>> ints;
  std::vector<Collected<std::string>> strings;
  // Ordered by name (the saved overrides follow it); found by any string view.
  std::map<std::string, s32, std::less<>> intFile, intCurrent;
  std::map<std::string, std::string, std::less<>> strFile, strCurrent;
  // The native number of each overridable constant's getter -> its name.
  std::map<s32, std::string> getters;
};

Tables& T() {
  // Built on first use, so it is ready even if something asks for it during static initialisation.
  static Tables tables;
  return tables;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Only the key is lowered, so word must be given in lower case. A key shorter than 8 characters
// stops at its terminator, which matches no letter.
bool EqualsNoCase8(const char* key, const char* word) {
  for (int i = 0; i < 8; ++i) {
    char c = key[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// Splits "override <name>" into the name and the flag; any other key is the name itself.
std::string SplitKey(const char* key, bool& overridable) {
  // "Override MaxUnits" has the word in positions 0 to 7 and a blank at 8, so the name starts at 9
  // as "MaxUnits". The length test makes sure that something follows the word; "override" alone
  // and "overrideX" are ordinary names.
  overridable = std::strlen(key) >= 9 && EqualsNoCase8(key, "override") && IsBlank(key[8]);
  return overridable ? std::string(key + 9) : std::string(key);
}

// All overridable constants share two handlers, so the number of the running native is the only
// thing that tells which constant is meant.
const std::string* GetterName(TAZSC::CInterpreter& in) {
  auto& getters = T().getters;
  auto it = getters.find(in.GetCurrentNative());
  return it == getters.end() ? nullptr : &it->second;
}

// The value is looked up on each call, so scripts that are already compiled see an override at
// once. An unknown getter or name pushes 0, which keeps the result on the stack.
s32 OverridableIntGetter(TAZSC::CInterpreter& in) {
  s32 value = 0;
  if (const std::string* name = GetterName(in)) {
    auto it = T().intCurrent.find(*name);
    if (it != T().intCurrent.end()) value = it->second;
  }
  in.PushInt(value);
  return TAZSC::kNativeDone;
}

s32 OverridableStrGetter(TAZSC::CInterpreter& in) {
  std::string value;
  if (const std::string* name = GetterName(in)) {
    auto it = T().strCurrent.find(*name);
    if (it != T().strCurrent.end()) value = it->second;
  }
  TAZSC::Args::PushText(in, value.data(), value.size());
  return TAZSC::kNativeDone;
}

// A null error means the declaration was accepted; otherwise it is logged and the caller carries
// on with the next constant.
void Declare(const char* what, const std::string& name, const char* error) {
  if (error) KOB_ERROR(g_CatConst, "Constant %s not declared (%s): %s", name.c_str(), error, what);
}

// Copies the file value over the current one and returns false when the name is missing from
// either map. It assigns to an existing entry and never adds or removes one, so it may be called
// while the current map is being walked.
template <class V>
bool ResetOne(std::map<std::string, V, std::less<>>& file,
              std::map<std::string, V, std::less<>>& current,
              const std::string& name) {
  auto c = current.find(name);
  auto f = file.find(name);
  if (c == current.end() || f == file.end()) return false;
  c->second = f->second;
  return true;
}

// Has three answers: -1 when the name is not in both maps, 0 when the values are equal, 1 when
// they differ. An override with the same value as the file therefore counts as no override.
template <class V>
int IsOverriddenIn(const std::map<std::string, V, std::less<>>& file,
                   const std::map<std::string, V, std::less<>>& current, const std::string& name) {
  auto c = current.find(name);
  auto f = file.find(name);
  if (c == current.end() || f == file.end()) return -1;
  return c->second != f->second ? 1 : 0;
}

// Class files see the file values and whether a constant is overridable.
class ClassConstants final : public IClassConstants {
 public:
  // Gives the file value even while an override is active. On a miss the two outputs are left as
  // they were.
  bool FindInt(const KOB::Atom& name, s32& value, bool& overridable) override {
    auto it = T().intFile.find(name.GetText());
    if (it == T().intFile.end()) return false;
    value = it->second;
    overridable = T().intCurrent.count(it->first) != 0;
    return true;
  }
  bool FindStr(const KOB::Atom& name, std::string& value, bool& overridable) override {
    auto it = T().strFile.find(name.GetText());
    if (it == T().strFile.end()) return false;
    value = it->second;
    overridable = T().strCurrent.count(it->first) != 0;
    return true;
  }
};
// Has no data of its own and reads the shared tables on every call, so it stays usable when those
// are replaced.
ClassConstants g_ClassConstants;

// --- script natives ---

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using TAZSC::Args::StrArg;

s32 OverrideInt(CInterpreter& in) {
  // The new value is the last argument and so is popped before the name.
  s32 value = in.PopInt();
  StrArg name(in);
  if (!OverrideConstInt(KOB::Atom(name.Text()), value))
    TAZSC::ReportScriptError(
        in, "Trying to override int constant which does not have the override property: %s",
        name.Text());
  return kNativeDone;
}

s32 OverrideStr(CInterpreter& in) {
  StrArg value(in);
  StrArg name(in);
  if (!OverrideConstStr(KOB::Atom(name.Text()), value.Text()))
    TAZSC::ReportScriptError(
        in, "Trying to override string constant which does not have the override property: %s",
        name.Text());
  return kNativeDone;
}

s32 RemoveOverrideNative(CInterpreter& in) {
  StrArg name(in);
  // A name that is not an overridable constant is ignored here without a script error, unlike in
  // the override natives.
  ResetOverride(KOB::Atom(name.Text()));
  return kNativeDone;
}

s32 IsOverriddenNative(CInterpreter& in) {
  StrArg name(in);
  in.PushBool(IsOverridden(KOB::Atom(name.Text())));
  return kNativeDone;
}

s32 RemoveOverridesNative(CInterpreter&) {
  ResetOverrides();
  return kNativeDone;
}

s32 GetConstIntNative(CInterpreter& in) {
  StrArg name(in);
  s32 value = 0;
  // Works for fixed and overridable constants alike. On a miss the lookup has set value to 0, so
  // the script gets an error report and still receives a result.
  if (!LookupConstInt(KOB::Atom(name.Text()), value))
    TAZSC::ReportScriptError(in, "Error reading constant from script");
  in.PushInt(value);
  return kNativeDone;
}

s32 GetConstStrNative(CInterpreter& in) {
  StrArg name(in);
  std::string value;
  if (!LookupConstStr(KOB::Atom(name.Text()), value))
    TAZSC::ReportScriptError(in, "Error reading constant from script");
  TAZSC::Args::PushText(in, value.data(), value.size());
  return kNativeDone;
}

}  // namespace

// Gathers every section of the ini file and returns the number of keys read, or 0 when the file
// does not load. Nothing can be looked up until RegisterConstants has run.
int LoadConstants() {
  KOB::RCPtr<KOB::IIni> ini;
  KOB::LoadIni(ini, "Data/const.ini");
  if (!ini) return 0;
  int count = 0;
  KOB::RCPtr<KOB::IIni::IEnum> sections;
  ini->CreateSectionEnum(sections);
  while (sections->Next()) {
    std::string section = sections->GetName();
    count += ReadConstantsSection(ini.Get(), section.c_str());
  }
  return count;
}

int ReadConstantsSection(KOB::IIni* ini, const char* section) {
  if (!ini || !section || !ini->HasSection(section)) return 0;
  KOB::RCPtr<KOB::Regex> pattern;
  KOB::Regex::Create(pattern, kIntPattern);
  std::vector<std::string> keys;
  KOB::RCPtr<KOB::IIni::IEnum> e;
  ini->CreateKeyEnum(e, section);
  while (e->Next()) keys.emplace_back(e->GetName());
  for (const std::string& key : keys) {
    bool overridable = false;
    std::string name = SplitKey(key.c_str(), overridable);
    // The value is fetched by the full key, prefix included, because that is how the ini knows it;
    // only the stored name is stripped.
    const char* value = ini->GetString(section, key.c_str());
    // A key without a value is taken as an empty string, which the pattern rejects, so it becomes
    // a string constant.
    if (!value) value = "";
    if (pattern->Matches(value))
      T().ints.push_back({name, s32(ini->GetInt(section, key.c_str())), overridable});
    else
      T().strings.push_back({name, value, overridable});
  }
  return int(keys.size());
}

void RegisterConstants() {
  Tables& t = T();
  auto byName = [](const auto& a, const auto& b) { return a.name < b.name; };
  // The sort must be stable: entries with equal names keep their reading order, and the loops
  // below let the last one win. If MaxUnits is read as 10 and then as 20, the file value ends as
  // 20.
  std::stable_sort(t.ints.begin(), t.ints.end(), byName);
  std::stable_sort(t.strings.begin(), t.strings.end(), byName);
  // A name read again keeps the last value in both tables; how the compiler takes a name
  // declared twice is its own affair (the later declaration replaces a constant).
  for (const auto& c : t.ints) {
    t.intFile[c.name] = c.value;
    // Reading a constant again also replaces its current value, so an override made before is
    // dropped in favour of the new file value.
    if (auto it = t.intCurrent.find(c.name); it != t.intCurrent.end()) it->second = c.value;
    if (!c.overridable) {
      Declare("int", c.name, TAZSC::RegisterIntConstant(c.name.c_str(), c.value));
      continue;
    }
    if (t.intCurrent.count(c.name)) continue;  // its getter exists already
    t.intCurrent[c.name] = c.value;
    // The count before the declaration is the number the new native will get; read afterwards it
    // would be one too high.
    s32 index = TAZSC::GetNativeCount();
    const char* error = TAZSC::RegisterNativeAs(OverridableIntGetter, c.name.c_str(), "int");
    // Only an accepted getter is recorded. A refused constant still sits in the current map, so
    // lookups and overrides by name go on working for it.
    if (!error) t.getters[index] = c.name;
    Declare("overridable int", c.name, error);
  }
  // The same steps for strings. Getters of both types can share one map because native numbers are
  // unique across them.
  for (const auto& c : t.strings) {
    t.strFile[c.name] = c.value;
    if (auto it = t.strCurrent.find(c.name); it != t.strCurrent.end()) it->second = c.value;
    if (!c.overridable) {
      Declare("string", c.name, TAZSC::RegisterStringConstant(c.name.c_str(), c.value.c_str()));
      continue;
    }
    if (t.strCurrent.count(c.name)) continue;
    t.strCurrent[c.name] = c.value;
    s32 index = TAZSC::GetNativeCount();
    const char* error = TAZSC::RegisterNativeAs(OverridableStrGetter, c.name.c_str(), "string");
    if (!error) t.getters[index] = c.name;
    Declare("overridable string", c.name, error);
  }
  // Emptied so that a later call, after more sections were read, handles just the new entries.
  t.ints.clear();
  t.strings.clear();
  SetClassConstants(&g_ClassConstants);
}

bool LookupConstInt(const KOB::Atom& name, s32& out) {
  return LookupConstInt(std::string_view(name.GetText()), out);
}

// The current value goes before the file value, so an override hides the file; fixed constants are
// found only in the second step. A miss sets out to 0 and returns false.
bool LookupConstInt(std::string_view key, s32& out) {
  if (auto c = T().intCurrent.find(key); c != T().intCurrent.end()) {
    out = c->second;
    return true;
  }
  if (auto f = T().intFile.find(key); f != T().intFile.end()) {
    out = f->second;
    return true;
  }
  out = 0;
  return false;
}

bool LookupConstStr(const KOB::Atom& name, std::string& out) {
  // One string is made here and used for both searches.
  const std::string key = name.GetText();
  if (auto c = T().strCurrent.find(key); c != T().strCurrent.end()) {
    out = c->second;
    return true;
  }
  if (auto f = T().strFile.find(key); f != T().strFile.end()) {
    out = f->second;
    return true;
  }
  out.clear();
  return false;
}

bool IsOverridableInt(const KOB::Atom& name) { return T().intCurrent.count(name.GetText()) != 0; }
bool IsOverridableStr(const KOB::Atom& name) { return T().strCurrent.count(name.GetText()) != 0; }

bool IsOverridden(const KOB::Atom& name) {
  const std::string key = name.GetText();
  int i = IsOverriddenIn(T().intFile, T().intCurrent, key);
  // A name found as an overridable int is settled here, whether it differs or not; only -1 passes
  // the question on to the strings.
  if (i >= 0) return i == 1;
  return IsOverriddenIn(T().strFile, T().strCurrent, key) == 1;
}

// Changes an existing entry only. A fixed or unknown name returns false and is not added, since
// adding it would make it overridable.
bool OverrideConstInt(const KOB::Atom& name, s32 value) {
  auto it = T().intCurrent.find(name.GetText());
  if (it == T().intCurrent.end()) return false;
  it->second = value;
  return true;
}

bool OverrideConstStr(const KOB::Atom& name, const std::string& value) {
  auto it = T().strCurrent.find(name.GetText());
  if (it == T().strCurrent.end()) return false;
  it->second = value;
  return true;
}

void ResetOverride(const KOB::Atom& name) {
  const std::string key = name.GetText();
  // The string table is tried only when the name is no overridable int, the same order as in
  // IsOverridden.
  if (!ResetOne(T().intFile, T().intCurrent, key)) ResetOne(T().strFile, T().strCurrent, key);
}

void ResetOverrides() {
  for (auto& [name, value] : T().intCurrent) ResetOne(T().intFile, T().intCurrent, name);
  for (auto& [name, value] : T().strCurrent) ResetOne(T().strFile, T().strCurrent, name);
}

// Writes every overridable constant with its current value, changed or not: the count and pairs of
// the ints, then the same for the strings. The reading half must take them in exactly this order.
void PersistOverrides(KOB::IPersistStream* stream) {
  stream->Label("Overrides");
  Tables& t = T();
  if (stream->IsWriting()) {
    s32 count = s32(t.intCurrent.size());
    stream->PersistS32(&count);
    for (auto& [name, value] : t.intCurrent) {
      // Map keys are const while PersistString takes a variable it can also read into, so a copy
      // is passed.
      std::string n = name;
      KOB::PersistString(stream, n);
      // The int travels as unsigned bits and is cast back on reading: -1 is written as 0xFFFFFFFF
      // and comes back as -1.
      u32 v = u32(value);
      stream->PersistU32(&v);
    }
    count = s32(t.strCurrent.size());
    stream->PersistS32(&count);
    for (auto& [name, value] : t.strCurrent) {
      std::string n = name, v = value;
      KOB::PersistString(stream, n);
      KOB::PersistString(stream, v);
    }
    return;
  }
  // Everything is read first, so a record that fails part-way changes nothing. An entry takes at
  // least 8 bytes (an empty name and a value).
  std::vector<std::pair<std::string, s32>> ints;
  std::vector<std::pair<std::string, std::string>> strings;
  s32 count = 0;
  stream->PersistS32(&count);
  KOB::Persist::CheckCount(stream, count, 8);
  for (s32 i = 0; i < count; ++i) {
    std::string name;
    KOB::PersistString(stream, name);
    u32 v = 0;
    stream->PersistU32(&v);
    ints.emplace_back(std::move(name), s32(v));
  }
  stream->PersistS32(&count);
  KOB::Persist::CheckCount(stream, count, 8);
  for (s32 i = 0; i < count; ++i) {
    std::string name, value;
    KOB::PersistString(stream, name);
    KOB::PersistString(stream, value);
    strings.emplace_back(std::move(name), std::move(value));
  }
  // Saved values are laid over the current maps. A name that is not there yet is added, and a
  // constant that the record does not mention keeps its present value.
  for (auto& [name, value] : ints) t.intCurrent[name] = value;
  for (auto& [name, value] : strings) t.strCurrent[name] = std::move(value);
}

void RegisterConstantNatives() {
  // The two OverrideConst natives differ only in the type of the second argument, by which the
  // script call selects the int or the string table.
  TAZSC::RegisterNative(OverrideInt, "void OverrideConst(string constId, int nNewValue)", true);
  TAZSC::RegisterNative(OverrideStr, "void OverrideConst(string constId, string strNewValue)",
                        true);
  TAZSC::RegisterNative(RemoveOverrideNative, "void RemoveOverride(string constId)", true);
  TAZSC::RegisterNative(IsOverriddenNative, "bool IsOverridden(string constId)", true);
  TAZSC::RegisterNative(RemoveOverridesNative, "void RemoveOverrides()", true);
  TAZSC::RegisterNative(GetConstIntNative, "int GetConstInt(string constId);", true);
  TAZSC::RegisterNative(GetConstStrNative, "string GetConstStr(string constId);", true);
}

void ClearConstants() {
  Tables& t = T();
  // Drops gathered entries, values and getter names together. A getter called after this finds no
  // name and pushes 0 or an empty string.
  t = Tables();
  // Withdraws the class-file lookup only if it is still this one, so a provider set by someone
  // else stays in place.
  if (GetClassConstants() == &g_ClassConstants) SetClassConstants(nullptr);
}

}  // namespace TAZ
