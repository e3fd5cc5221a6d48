// Built-in natives on text, the string builder natives and the script trace natives.
#include <cctype>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scFuncNum.h"
#include "TAZSC/scStringBuilder.h"
#include "TAZSC/scTrace.h"

namespace TAZSC {

namespace {

using Args::Guard;
using Args::PushText;
using Args::StrArg;

s32 StrCmp(CInterpreter& in) {
  StrArg b(in), a(in);
  // The C library compares as unsigned bytes.
  int c = std::strcmp(a.Text(), b.Text());
  in.PushInt(c < 0 ? -1 : c > 0 ? 1 : 0);
  return kNativeDone;
}

s32 StrStr(CInterpreter& in) {
  StrArg search(in), str(in);
  const char* found = std::strstr(str.Text(), search.Text());
  in.PushInt(found ? s32(found - str.Text()) + 1 : 0);
  return kNativeDone;
}

s32 FindChrPos(CInterpreter& in) {
  const u8 code = u8(in.PopInt());
  StrArg str(in);
  const std::size_t length = str.Length();
  s32 index = -1;
  if (code == 0) {
    index = s32(length);
  } else if (const void* at = std::memchr(str.Text(), code, length)) {
    index = s32(static_cast<const char*>(at) - str.Text());
  }
  in.PushInt(index);
  return kNativeDone;
}

// Indexes outside the text give 0, as the index of the terminator does.
s32 GetChr(CInterpreter& in) {
  const s32 index = in.PopInt();
  StrArg str(in);
  s32 c = 0;
  if (index >= 0 && std::size_t(index) < str.Length())
    c = s32(static_cast<signed char>(str.Text()[index]));
  in.PushInt(c);
  return kNativeDone;
}

s32 IsNull(CInterpreter& in) {
  StrArg str(in);
  in.PushBool(str.IsNull());
  return kNativeDone;
}
s32 IsEmpty(CInterpreter& in) {
  StrArg str(in);
  in.PushBool(str.Text()[0] == 0);
  return kNativeDone;
}
s32 StrLen(CInterpreter& in) {
  StrArg str(in);
  in.PushInt(s32(str.Length()));
  return kNativeDone;
}

// A start outside the text (negative, or past the end) gives the empty text.
s32 StrMid(CInterpreter& in) {
  const s32 count = in.PopInt();
  const s32 start = in.PopInt();
  StrArg str(in);
  const s64 length = s64(str.Length());
  s64 n = 0;
  if (start >= 0 && start <= length) n = count < length - start ? s64(count) : length - start;
  if (n < 0) n = 0;
  ScriptString* s = ScriptString::New(str.Text() + (n ? start : 0), std::size_t(n));
  if (!s) return kNativeKill;
  Args::PushOwned(in, s);
  return kNativeDone;
}

// Leading white space, an optional sign, decimal digits; a number beyond the int range gives the
// nearest int.
s32 StrToInt(CInterpreter& in) {
  StrArg str(in);
  const char* p = str.Text();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  s64 v = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v <= s64(INT_MAX) + 1) v = v * 10 + (*p - '0');
  if (negative) v = -v;
  in.PushInt(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : s32(v));
  return kNativeDone;
}

// The value of the first entry of the list whose name starts key. The list is comma-separated
// entries of a name, a blank and a value; a comma does not end a name, and a name that is a
// prefix of the key matches it. toEnd: the value runs to the end of the list, untrimmed.
std::string_view ListValue(std::string_view list, std::string_view key, bool toEnd) {
  std::size_t p = 0;
  const std::size_t end = list.size();
  while (p < end) {
    while (p < end && list[p] == ' ') ++p;
    std::size_t blank = list.find(' ', p);
    if (blank == std::string_view::npos) blank = end;
    std::string_view name = list.substr(p, blank - p);
    std::size_t value = blank < end ? blank + 1 : end;
    while (value < end && list[value] == ' ') ++value;
    std::size_t comma = list.find(',', value);
    if (comma == std::string_view::npos) comma = end;
    if (name.size() <= key.size() && key.compare(0, name.size(), name) == 0) {
      if (toEnd) return list.substr(value);
      std::size_t last = comma;
      while (last > value && list[last - 1] == ' ') --last;
      return list.substr(value, last - value);
    }
    p = comma < end ? comma + 1 : end;
  }
  return {};
}
template <bool ToEnd>
s32 GetFromStr(CInterpreter& in) {
  StrArg key(in), list(in);
  std::string_view v = ListValue({list.Text(), list.Length()}, {key.Text(), key.Length()}, ToEnd);
  PushText(in, v.data(), v.size());
  return kNativeDone;
}

// --- string builders ---

// -1 when no builder could be made: not an id that a creation hands out.
s32 BuilderCreate(CInterpreter& in) {
  in.PushInt(
      Guard(in, "StringBuilderCreate", s32(-1), [] { return GetStringBuilders().Create(); }));
  return kNativeDone;
}
s32 BuilderAppend(CInterpreter& in) {
  StrArg str(in);
  const s32 id = in.PopInt();
  Guard(in, "StringBuilderAppend", 0, [&] {
    GetStringBuilders().Append(id, str.Text(), str.Length());
    return 0;
  });
  return kNativeDone;
}
s32 BuilderRelease(CInterpreter& in) {
  const s32 id = in.PopInt();
  Guard(in, "StringBuilderRelease", 0, [&] {
    GetStringBuilders().Release(id);
    return 0;
  });
  return kNativeDone;
}
s32 BuilderGet(CInterpreter& in) {
  const s32 id = in.PopInt();
  ScriptString* s = Guard(in, "StringBuilderGet", static_cast<ScriptString*>(nullptr), [&] {
    const std::string& text = GetStringBuilders().Get(id);
    ScriptString* made = ScriptString::New(text.data(), text.size());
    if (!made) throw std::bad_alloc();
    return made;
  });
  Args::PushOwned(in, s);
  return kNativeDone;
}

// --- trace ---

s32 Trace(CInterpreter& in) {
  const s32 drop = in.PopInt();
  const s32 count = in.PopInt();
  ScriptString* s = Guard(in, "Trace", static_cast<ScriptString*>(nullptr), [&] {
    const std::string text = ScTrace::Text(count, drop);
    ScriptString* made = ScriptString::New(text.data(), text.size());
    if (!made) throw std::bad_alloc();
    return made;
  });
  Args::PushOwned(in, s);
  return kNativeDone;
}
s32 Monitor(CInterpreter& in) {
  StrArg f(in);
  Guard(in, "MonitorFunction", 0, [&] {
    MonitorFunction(f.Text());
    return 0;
  });
  return kNativeDone;
}
s32 StopMonitor(CInterpreter&) {
  MonitorStop();
  return kNativeDone;
}

}  // namespace

void RegisterTextNatives(NativeRegistry& r) {
  auto add = [&r](NativeHandler h, const char* prototype) { r.AddNative(h, prototype, true); };
  add(StrCmp, "int strcmp(string string1, string string2)");
  add(StrStr, "int StrStr(string str, string strSearch)");
  add(GetFromStr<false>, "string GetFromStr(string str1, string str2)");
  add(GetFromStr<true>, "string GetFromStrToEOL(string str1, string str2)");
  add(FindChrPos, "int FindChrPos(string str1, int nStart)");
  add(GetChr, "int GetChr(string str1, int nStart)");
  add(IsNull, "bool IsNull(string str1)");
  add(IsEmpty, "bool string::empty(string s)");
  add(StrLen, "int strlen(string str1)");
  add(StrMid, "string StrMid(string str1, int nStart, int nLenght)");
  add(StrToInt, "int str2int(string str2)");

  add(BuilderCreate, "int StringBuilderCreate()");
  add(BuilderAppend, "void StringBuilderAppend(int id, string str)");
  add(BuilderRelease, "void StringBuilderRelease(int id)");
  add(BuilderGet, "string StringBuilderGet(int id)");
  add(Trace, "string Trace(int count, int drop)");
  add(Monitor, "void MonitorFunction(string f)");
  add(StopMonitor, "void MonitorStop()");
}

}  // namespace TAZSC
