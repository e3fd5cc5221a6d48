// Natives that work on script data in place through descriptors: the assignments and setters of
// ints, bools, strings, points and boxes, and the arrays, string maps and fixed int arrays.
// Every native here pops all its operands and pushes its result even when a descriptor is null,
// stale or out of its block's bounds: it then reports "Invalid descriptor in NAME" and pushes the
// neutral result of its type (0, false, the empty text, (-1, -1, -1), the null descriptor).
#pragma once
#include <exception>

#include "KOB/crException.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scValueNatives.h"

namespace TAZSC {

// The operators that write through a descriptor, one at a time, so that the built-ins can
// number them in their operator table's order.
enum DescriptorOperator : u8 {
  kIntAccPlus,   // int "+=" (int*, int)
  kIntAccMinus,  // int "-=" (int*, int)
  kIntAssign,    // int "=" (int*, int)
  kBoolAssign,   // bool "=" (bool*, bool)
  kCStrAssign,   // string "=" (string*, string)
  kCStrCat,      // string "+=" (string*, string)
  kPointCopy,    // point "=" (point*, point)
  kBoxCopy,      // box "=" (box*, box)
};
void RegisterDescriptorOperator(NativeRegistry& r, DescriptorOperator op);  // scFuncDesc.cpp
// The operators of intarray, stringarray, stringmap and intarrfixed, in the table's order.
void RegisterContainerOperators(NativeRegistry& r);  // scFuncArray.cpp

// The other natives of this family (from the built-ins, after the operators).
void RegisterDescriptorNatives(NativeRegistry& r);
// Parts of it, by file.
void RegisterValueDescriptorNatives(NativeRegistry& r);  // scFuncDesc.cpp
void RegisterContainerNatives(NativeRegistry& r);        // scFuncArray.cpp

// The object type's "=" (object*, object): stores the handle and the zero word. Registered by the
// object model together with its type.
s32 AssignHandle(CInterpreter& in);

namespace Desc {

template <typename T>
T PopValue(CInterpreter& in) {
  T v{};
  in.Pop(&v, sizeof v);
  return v;
}

inline void PushOwnedString(CInterpreter& in, ScriptString* s) {
  if (!in.PushManaged(ScriptString::RefOf(s), kTypeString)) ScriptString::Release(s);
}
// A new reference to the shared empty text.
inline ScriptString* EmptyText() {
  ScriptString* e = GetDefaultEmptyString();
  return e ? ScriptString::AddRef(e) : ScriptString::New("");
}

// The size bytes a descriptor names, or null after reporting "Invalid descriptor in NAME".
inline u8* Target(CInterpreter& in, Descriptor d, u32 size, const char* name) {
  u8* at = d.IsNull() ? nullptr : static_cast<u8*>(d.Resolve(size));
  if (!at) ReportScriptError(in, "Invalid descriptor in %s", name);
  return at;
}

// The 4-byte string reference a string* descriptor names. Inside an array's or map's cells the
// descriptor must name the start of an owned cell: a map cell freed by an erase holds a free-list
// link, which a write must not take for a string.
u8* StringTarget(CInterpreter& in, Descriptor d, const char* name);

// Runs a native's action; a system-library or standard-library exception thrown by it is reported
// as a script error and gives the neutral result instead. ExCritical still ends the program.
template <typename R, typename F>
R Guarded(CInterpreter& in, const char* name, R neutral, F&& action) {
  try {
    return action();
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception& e) {
    ReportScriptError(in, "Exception in %s (%s:%d)", name, KOB::ShortFileName(e.GetFile()),
                      int(e.GetLine()));
  } catch (const std::exception& e) {
    ReportScriptError(in, "Exception in %s: %s", name, e.what());
  }
  return neutral;
}

}  // namespace Desc
}  // namespace TAZSC
