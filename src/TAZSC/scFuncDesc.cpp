// The natives that assign, set and test ints, bools, strings, points and boxes through descriptors,
// and the descriptor arithmetic of box corners.
#include "TAZSC/scFuncDesc.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "TAZSC/scFuncOps.h"

namespace TAZSC {

using namespace Desc;

namespace {

constexpr s32 kNoHeight = 0x7FFFFFFF;

struct PointValue {
  s32 x, y, z;
};
struct BoxValue {
  s32 minX, minY, minZ, maxX, maxY, maxZ;
};
static_assert(sizeof(PointValue) == 12 && sizeof(BoxValue) == 24);

s32 Load32(const u8* at) {
  s32 v;
  std::memcpy(&v, at, 4);
  return v;
}
void Store32(u8* at, s32 v) { std::memcpy(at, &v, 4); }
void PushPoint(CInterpreter& in, const PointValue& p) { in.Push(&p, sizeof p); }

// --- int* ---

s32 IntAssign(CInterpreter& in) {
  s32 v = in.PopInt();
  if (u8* at = Target(in, in.PopDescriptor(), 4, "IntAssign")) Store32(at, v);
  return kNativeDone;
}

// The arithmetic wraps like the machine's.
template <int Sign>
s32 IntAccumulate(CInterpreter& in) {
  s32 v = in.PopInt();
  s32 result = 0;
  if (u8* at = Target(in, in.PopDescriptor(), 4, Sign > 0 ? "IntAccPlus" : "IntAccMinus")) {
    u32 cur = u32(Load32(at));
    result = s32(Sign > 0 ? cur + u32(v) : cur - u32(v));
    Store32(at, result);
  }
  in.PushInt(result);
  return kNativeDone;
}

// Only the low byte takes part; a block that is gone gives 0 without a message.
s32 IntToggle(CInterpreter& in) {
  Descriptor d = in.PopDescriptor();
  s32 result = 0;
  if (d.IsNull()) {
    ReportScriptError(in, "Invalid descriptor in IntToggle");
  } else if (u8* at = static_cast<u8*>(d.Resolve(4))) {
    at[0] = at[0] == 0 ? 1 : 0;
    result = at[0];
  }
  in.PushInt(result);
  return kNativeDone;
}

s32 SetFlag(CInterpreter& in) {
  bool set = in.PopBool();
  s32 flag = in.PopInt();
  s32 result = 0;
  if (u8* at = Target(in, in.PopDescriptor(), 4, "SetFlag")) {
    result = set ? (Load32(at) | flag) : (Load32(at) & ~flag);
    Store32(at, result);
  }
  in.PushInt(result);
  return kNativeDone;
}

// Replaces the colour byte at bit Shift of an ARGB word.
template <int Shift>
s32 IntSetChannel(CInterpreter& in) {
  u32 c = u32(in.PopInt()) & 255u;
  static const char* const kName = Shift == 16 ? "IntSetR" : Shift == 8 ? "IntSetG" : "IntSetB";
  if (u8* at = Target(in, in.PopDescriptor(), 4, kName))
    Store32(at, s32((u32(Load32(at)) & ~(255u << Shift)) | (c << Shift)));
  return kNativeDone;
}

// The decimal text of the int's low byte only.
s32 ConvPIntToStr(CInterpreter& in) {
  ScriptString* s = nullptr;
  if (u8* at = Target(in, in.PopDescriptor(), 4, "ConvPIntToStr")) {
    char text[4];
    std::snprintf(text, sizeof text, "%u", unsigned(at[0]));
    s = ScriptString::New(text);
  }
  PushOwnedString(in, s ? s : EmptyText());
  return kNativeDone;
}

// --- bool* ---

s32 BoolAssign(CInterpreter& in) {
  bool v = in.PopBool();
  if (u8* at = Target(in, in.PopDescriptor(), 1, "BoolAssign")) *at = v ? 1 : 0;
  return kNativeDone;
}

s32 BoolToggle(CInterpreter& in) {
  bool result = false;
  if (u8* at = Target(in, in.PopDescriptor(), 1, "BoolToggle")) {
    result = *at == 0;
    *at = result ? 1 : 0;
  }
  in.PushBool(result);
  return kNativeDone;
}

// --- string* ---

// The target keeps the operand's reference.
s32 CStrAssign(CInterpreter& in) {
  ScriptString* s = in.PopString();
  if (u8* at = StringTarget(in, in.PopDescriptor(), "CStrAssign")) {
    ScriptString* old = ScriptString::FromRef(CellRef(Load32(at)));
    Store32(at, s32(ScriptString::RefOf(s)));
    ScriptString::Release(old);
  } else {
    ScriptString::Release(s);
  }
  return kNativeDone;
}

// A target shared with other holders is copied first, so they keep the old text.
s32 CStrCat(CInterpreter& in) {
  ScriptString* s = in.PopString();
  if (u8* at = StringTarget(in, in.PopDescriptor(), "CStrCat")) {
    ScriptString* t = ScriptString::FromRef(CellRef(Load32(at)));
    std::size_t ls = s ? s->Length() : 0;
    // The cell's reference passes to Append; when it fails (memory, or a text longer than a
    // string may be) the cell keeps its reference and its text.
    if (ls && t == s && s->GetRefCount() == 1) {
      // The descriptor names the slot the operand was just popped from (hand-made bytecode):
      // one reference with two holders, which the append would release twice.
      ReportScriptError(in, "Invalid descriptor in CStrCat");
    } else if (ls) {
      if (ScriptString* w = ScriptString::Append(t, s->Text(), ls)) {
        Store32(at, s32(ScriptString::RefOf(w)));
      } else {
        ReportScriptError(in, "String too long in CStrCat");
      }
    }
  }
  ScriptString::Release(s);
  return kNativeDone;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first comma-separated item of str1, blanks around it removed; *str2 becomes the rest after
// the comma with its leading blanks.
s32 CStrSplit(CInterpreter& in) {
  Descriptor d = in.PopDescriptor();
  ScriptString* list = in.PopString();
  ScriptString* item = nullptr;
  if (u8* at = StringTarget(in, d, "CStrSplit")) {
    const char* text = ScriptString::TextOf(list);
    while (IsBlank(*text)) ++text;
    const char* comma = std::strchr(text, ',');
    const char* end = comma ? comma : text + std::strlen(text);
    const char* itemEnd = end;
    while (itemEnd > text && IsBlank(itemEnd[-1])) --itemEnd;
    item = ScriptString::New(text, std::size_t(itemEnd - text));
    ScriptString* rest = comma ? ScriptString::New(comma + 1) : EmptyText();
    if (item && rest) {
      ScriptString* old = ScriptString::FromRef(CellRef(Load32(at)));
      Store32(at, s32(ScriptString::RefOf(rest)));
      ScriptString::Release(old);
    } else {
      ScriptString::Release(rest);
      ScriptString::Release(item);
      item = nullptr;
    }
  }
  ScriptString::Release(list);
  PushOwnedString(in, item ? item : EmptyText());
  return kNativeDone;
}

// --- point* ---

s32 PointCopy(CInterpreter& in) {
  PointValue p = PopValue<PointValue>(in);
  if (u8* at = Target(in, in.PopDescriptor(), sizeof p, "PointCopy")) std::memcpy(at, &p, sizeof p);
  return kNativeDone;
}

template <bool WithZ>
s32 PointSet(CInterpreter& in) {
  PointValue p{0, 0, kNoHeight};
  if (WithZ) p.z = in.PopInt();
  p.y = in.PopInt();
  p.x = in.PopInt();
  if (u8* at = Target(in, in.PopDescriptor(), sizeof p, WithZ ? "PointSet3" : "PointSet2"))
    std::memcpy(at, &p, sizeof p);
  else
    p = {-1, -1, -1};
  PushPoint(in, p);
  return kNativeDone;
}

s32 PointValidZ(CInterpreter& in) {
  bool valid = false;
  if (u8* at = Target(in, in.PopDescriptor(), sizeof(PointValue), "PointValidZ"))
    valid = Load32(at + 8) != kNoHeight;
  in.PushBool(valid);
  return kNativeDone;
}

// Scales to the length n: x * n / L with 64-bit products, truncated toward zero; a point of length
// 0 becomes (x, n, z). L is the length as point::Len computes it, kept in 64 bits so that points
// longer than an int can hold still scale.
s32 PointSetLen(CInterpreter& in) {
  s32 n = in.PopInt();
  u8* at = Target(in, in.PopDescriptor(), sizeof(PointValue), "PointSetLen");
  if (!at) return kNativeDone;
  PointValue p;
  std::memcpy(&p, at, sizeof p);
  bool hasZ = p.z != kNoHeight;
  u64 sum = u64(s64(p.x) * p.x) + u64(s64(p.y) * p.y) + (hasZ ? u64(s64(p.z) * p.z) : 0);
  s64 len = s64(std::sqrt(double(sum)));
  if (len == 0) {
    p.y = n;
  } else {
    // |c| <= 2^31 and |n| <= 2^31, so the product fits 64 bits; the quotient wraps to 32 bits.
    auto scale = [&](s32 c) { return s32(u32(u64(s64(c) * n / len))); };
    p.x = scale(p.x);
    p.y = scale(p.y);
    if (hasZ) p.z = scale(p.z);
  }
  std::memcpy(at, &p, sizeof p);
  return kNativeDone;
}

s32 ConvPPointToStr(CInterpreter& in) {
  ScriptString* s = nullptr;
  if (u8* at = Target(in, in.PopDescriptor(), sizeof(PointValue), "ConvPPointToStr")) {
    PointValue p;
    std::memcpy(&p, at, sizeof p);
    char text[48];  // three ints of at most 11 characters and the punctuation
    FormatPointText(text, sizeof text, p.x, p.y, p.z);
    s = ScriptString::New(text);
  }
  PushOwnedString(in, s ? s : EmptyText());
  return kNativeDone;
}

// --- box* ---

void StoreBox(CInterpreter& in, const BoxValue& b, const char* name) {
  if (u8* at = Target(in, in.PopDescriptor(), sizeof b, name)) std::memcpy(at, &b, sizeof b);
}

s32 BoxCopy(CInterpreter& in) {
  BoxValue b = PopValue<BoxValue>(in);
  StoreBox(in, b, "BoxCopy");
  return kNativeDone;
}

s32 BoxSetMinMax(CInterpreter& in) {
  PointValue hi = PopValue<PointValue>(in), lo = PopValue<PointValue>(in);
  StoreBox(in, {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}, "BoxSetMinMax");
  return kNativeDone;
}

s32 BoxSet2D(CInterpreter& in) {
  s32 maxY = in.PopInt(), maxX = in.PopInt(), minY = in.PopInt(), minX = in.PopInt();
  StoreBox(in, {minX, minY, kNoHeight, maxX, maxY, kNoHeight}, "BoxSet2D");
  return kNativeDone;
}

s32 BoxSet3D(CInterpreter& in) {
  s32 maxZ = in.PopInt(), maxY = in.PopInt(), maxX = in.PopInt();
  s32 minZ = in.PopInt(), minY = in.PopInt(), minX = in.PopInt();
  StoreBox(in, {minX, minY, minZ, maxX, maxY, maxZ}, "BoxSet3D");
  return kNativeDone;
}

template <bool ZOnly>
s32 BoxTest(CInterpreter& in) {
  bool result = false;
  if (u8* at = Target(in, in.PopDescriptor(), sizeof(BoxValue), ZOnly ? "BoxValidZ" : "BoxValid")) {
    BoxValue b;
    std::memcpy(&b, at, sizeof b);
    bool noZ = b.minZ == kNoHeight || b.maxZ == kNoHeight;
    if (ZOnly)
      result = !noZ;
    else
      result = b.maxX >= b.minX && b.maxY >= b.minY && (noZ || b.maxZ >= b.minZ);
  }
  in.PushBool(result);
  return kNativeDone;
}

// The corners and bounds of a box lie at fixed offsets; the descriptor is not resolved here (its
// user resolves it, bounds included).
template <s32 Offset>
s32 BoxPart(CInterpreter& in) {
  Descriptor d = in.PopDescriptor();
  d.offset = s32(u32(d.offset) + u32(Offset));
  in.PushDescriptor(d);
  return kNativeDone;
}

}  // namespace

u8* Desc::StringTarget(CInterpreter& in, Descriptor d, const char* name) {
  u8 kind = kExtentPlain;
  u8* at = d.IsNull() ? nullptr : ResolveRange(d.handle, d.offset, 4, nullptr, &kind);
  if (at && kind == kExtentCells) {
    // A cell is {reference, owned byte, padding}; the extent is a whole number of cells.
    const u8* end = nullptr;
    at = d.offset % s32(sizeof(u32) * 2) == 0 ? ResolveRange(d.handle, d.offset, 8, &end) : nullptr;
    if (at && at[4] != 1) at = nullptr;
  }
  if (!at) ReportScriptError(in, "Invalid descriptor in %s", name);
  return at;
}

s32 AssignHandle(CInterpreter& in) {
  s32 v[2];
  in.Pop(v, sizeof v);
  if (u8* at = Target(in, in.PopDescriptor(), sizeof v, "AssignHandle")) {
    v[1] = 0;
    std::memcpy(at, v, sizeof v);
  }
  return kNativeDone;
}

void RegisterDescriptorOperator(NativeRegistry& r, DescriptorOperator op) {
  const u16 I = kTypeInt, B = kTypeBool, S = kTypeString, Pt = kTypePoint, Bx = kTypeBox,
            P = kTypePointer;
  auto add = [&r](NativeHandler h, const char* name, u16 ret, std::initializer_list<u16> types) {
    r.AddNativeTyped(h, name, ret, u32(types.size()), types.begin());
  };
  switch (op) {
    case kIntAccPlus:
      return add(IntAccumulate<1>, "+=", I, {u16(I | P), I});
    case kIntAccMinus:
      return add(IntAccumulate<-1>, "-=", I, {u16(I | P), I});
    case kIntAssign:
      return add(IntAssign, "=", 0, {u16(I | P), I});
    case kBoolAssign:
      return add(BoolAssign, "=", 0, {u16(B | P), B});
    case kCStrAssign:
      return add(CStrAssign, "=", 0, {u16(S | P), S});
    case kCStrCat:
      return add(CStrCat, "+=", 0, {u16(S | P), S});
    case kPointCopy:
      return add(PointCopy, "=", 0, {u16(Pt | P), Pt});
    case kBoxCopy:
      return add(BoxCopy, "=", 0, {u16(Bx | P), Bx});
  }
}

void RegisterValueDescriptorNatives(NativeRegistry& r) {
  r.AddNative(IntToggle, "int int::toggle(int* n)", true);
  r.AddNative(BoolToggle, "bool bool::toggle(bool* b)", true);
  r.AddNative(CStrCat, "void strcat(string *str1, string str2)", true);
  r.AddNative(CStrSplit, "string ParseStr(string str1, string* str2)", true);
  r.AddNative(BoxTest<true>, "bool box::IsValidZ(box *b)", true);
  r.AddNative(BoxTest<false>, "bool box::IsValid(box *b)", true);
  r.AddNative(BoxSetMinMax, "void box::Set(box *b, point min, point max)", true);
  r.AddNative(BoxSet2D, "void box::Set(box *b, int minx, int miny, int maxx, int maxy)", true);
  r.AddNative(BoxSet3D,
              "void box::Set(box *b, int minx, int miny, int minz, int maxx, int maxy, int maxz)",
              true);
  r.AddNative(PointValidZ, "bool point::IsValidZ(point *p)", true);
  r.AddNative(PointSet<false>, "point point::Set(point *p, int x, int y)", true);
  r.AddNative(PointSet<true>, "point point::Set(point *p, int x, int y, int z)", true);
  r.AddNative(PointSetLen, "void point::SetLen(point *p, int nLength)", true);
  r.AddNative(SetFlag, "int SetFlag(int *pAllFlags, int nFlag, bool bSet)", true);
  r.AddNative(ConvPIntToStr, "string string(int* n)", true);
  r.AddNative(ConvPPointToStr, "string string(point* pt)", true);
  r.AddNative(IntSetChannel<16>, "void int::SetR(int * p, int r)", true);
  r.AddNative(IntSetChannel<8>, "void int::SetG(int * p, int g)", true);
  r.AddNative(IntSetChannel<0>, "void int::SetB(int * p, int b)", true);
  r.AddNative(BoxPart<0>, "point* box::min(box *b)", true);
  r.AddNative(BoxPart<12>, "point* box::max(box *b)", true);
  r.AddNative(BoxPart<0>, "int* box::minx(box *b)", true);
  r.AddNative(BoxPart<4>, "int* box::miny(box *b)", true);
  r.AddNative(BoxPart<8>, "int* box::minz(box *b)", true);
  r.AddNative(BoxPart<12>, "int* box::maxx(box *b)", true);
  r.AddNative(BoxPart<16>, "int* box::maxy(box *b)", true);
  r.AddNative(BoxPart<20>, "int* box::maxz(box *b)", true);
}

void RegisterDescriptorNatives(NativeRegistry& r) {
  RegisterValueDescriptorNatives(r);
  RegisterContainerNatives(r);
}

}  // namespace TAZSC
