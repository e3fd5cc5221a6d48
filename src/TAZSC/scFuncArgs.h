// Operand and result helpers shared by the natives on numbers, text, points and boxes.
#pragma once
#include <cstring>
#include <string>
#include <utility>

#include "KOB/crGeometry.h"
#include "TAZSC/scFuncDesc.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scValueNatives.h"

namespace TAZSC::Args {

inline KOB::Point PopPoint(CInterpreter& in) {
  s32 v[3] = {0, 0, KOB::kNoHeight};
  in.Pop(v, sizeof v);
  return {v[0], v[1], v[2]};
}
inline void PushPoint(CInterpreter& in, const KOB::Point& p) {
  const s32 v[3] = {p.x, p.y, p.z};
  in.Push(v, sizeof v);
}
inline KOB::Box PopBox(CInterpreter& in) {
  s32 v[6] = {0, 0, KOB::kNoHeight, 0, 0, KOB::kNoHeight};
  in.Pop(v, sizeof v);
  return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
}
inline void PushBox(CInterpreter& in, const KOB::Box& b) {
  const s32 v[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
  in.Push(v, sizeof v);
}

// An object operand's handle; the second word of the 8-byte value is unused.
inline s32 PopHandle(CInterpreter& in) {
  s32 v[2] = {0, 0};
  in.Pop(v, sizeof v);
  return v[0];
}
inline void PushObject(CInterpreter& in, s32 handle) {
  const s32 v[2] = {handle, 0};
  in.Push(v, sizeof v);
}
// A string operand's text; a null string reads as the empty text.
inline std::string PopText(CInterpreter& in) {
  ScriptString* s = in.PopString();
  std::string text = ScriptString::TextOf(s);
  ScriptString::Release(s);
  return text;
}

// A popped string operand; its reference is released with the scope. A null string reads as
// the empty text.
class StrArg {
 public:
  explicit StrArg(CInterpreter& in) : m_S(in.PopString()) {}
  ~StrArg() { ScriptString::Release(m_S); }
  StrArg(const StrArg&) = delete;
  StrArg& operator=(const StrArg&) = delete;

  bool IsNull() const { return m_S == nullptr; }
  const char* Text() const { return ScriptString::TextOf(m_S); }
  std::size_t Length() const { return m_S ? m_S->Length() : 0; }

 private:
  ScriptString* m_S;
};

// Pushes a string the caller holds one reference of; null pushes the shared empty string.
inline void PushOwned(CInterpreter& in, ScriptString* s) {
  if (!s) s = ScriptString::AddRef(GetDefaultEmptyString());
  if (!in.PushManaged(ScriptString::RefOf(s), kTypeString)) ScriptString::Release(s);
}
inline void PushText(CInterpreter& in, const char* text, std::size_t length) {
  PushOwned(in, ScriptString::New(text, length));
}

// Runs body, which computes a native's result after its operands are popped: an exception of
// the system or C++ library stops at the native, reported under its name, and gives neutral.
template <typename T, typename F>
T Guard(CInterpreter& in, const char* name, T neutral, F&& body) {
  return Desc::Guarded<T>(in, name, neutral, std::forward<F>(body));
}

}  // namespace TAZSC::Args
