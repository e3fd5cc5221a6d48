// Built-in natives on numbers, colours, points and boxes, and the two diagnostics natives of the
// value stack and the build.
#include "TAZSC/scFuncNum.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "KOB/crMath.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scFuncOps.h"

namespace TAZSC {

namespace {

using Args::PopBox;
using Args::PopPoint;
using Args::PushBox;
using Args::PushPoint;
using KOB::Box;
using KOB::kNoHeight;
using KOB::Point;

// A non-negative length that may not fit an int: the largest int stands for the rest.
s32 Saturate(double v) { return v >= double(INT_MAX) ? INT_MAX : s32(v); }

// Template behind the natives of one int: pops the argument, applies f and pushes the result, so
// the stack stays at the same depth. The function object is a parameter, so both lambdas and plain
// functions such as KOB::Sin fit.
template <typename F>
s32 Unary(CInterpreter& in, F f) {
  s32 a = in.PopInt();
  in.PushInt(f(a));
  return kNativeDone;
}
// Arguments were pushed left to right, so the last one comes off first: b is the second script
// argument and a the first. The same reversed popping runs through the natives below, and swapping
// two pops silently swaps the arguments.
template <typename F>
s32 Binary(CInterpreter& in, F f) {
  s32 b = in.PopInt();
  s32 a = in.PopInt();
  in.PushInt(f(a, b));
  return kNativeDone;
}

// --- numbers ---

s32 Abs(CInterpreter& in) {
  // The negation is done unsigned because negating INT_MIN as a signed int is undefined. INT_MIN
  // therefore comes back as INT_MIN, the one input whose result is still negative.
  return Unary(in, [](s32 v) { return v < 0 ? s32(0u - u32(v)) : v; });
}
s32 Sqrt(CInterpreter& in) {
  s32 v = in.PopInt();
  // A negative input is reported and then treated as 0. The native still pushes a result, so the
  // script's stack keeps its expected depth.
  if (v < 0) {
    ReportScriptError(in, "Specified number less than zero!");
    v = 0;
  }
  in.PushInt(s32(KOB::ISqrt(u32(v))));
  return kNativeDone;
}
s32 Sin(CInterpreter& in) { return Unary(in, KOB::Sin); }
s32 Cos(CInterpreter& in) { return Unary(in, KOB::Cos); }
s32 Min(CInterpreter& in) {
  return Binary(in, [](s32 a, s32 b) { return a < b ? a : b; });
}
s32 Max(CInterpreter& in) {
  return Binary(in, [](s32 a, s32 b) { return a > b ? a : b; });
}
// True when the two values share at least one set bit, not when all bits of one are in the other:
// 6 and 3 share bit 1 and give true, 4 and 3 give false.
s32 IsFlagSet(CInterpreter& in) {
  s32 b = in.PopInt();
  s32 a = in.PopInt();
  in.PushBool((a & b) != 0);
  return kNativeDone;
}

RandomSource g_Sync = nullptr;
RandomSource g_Async = nullptr;

// The template takes the address of the source variable, not its value, so a source installed
// after registration is picked up at the next call. Each instantiation also has its own static
// s_Private, so the two natives never share a fallback sequence.
template <RandomSource* Installed>
s32 Rand(CInterpreter& in) {
  static std::mt19937 s_Private(0);
  s32 n = in.PopInt();
  s32 r = 0;
  // A limit of zero or less gives 0 without drawing, so it does not advance any generator. It also
  // keeps the modulo below from dividing by zero.
  if (n > 0) {
    r = *Installed ? (*Installed)(n) : s32(s_Private() % u32(n));
    // An installed source is outside this code's control; a number beyond 0 .. n - 1 is replaced
    // by 0, so scripts can use the result as an index below n.
    if (r < 0 || r >= n) r = 0;
  }
  in.PushInt(r);
  return kNativeDone;
}

s32 IntToText(CInterpreter& in) {
  // The longest text, "-2147483648", takes 11 characters and a terminator, so 16 bytes never
  // truncate and n is the true length.
  char text[16];
  int n = std::snprintf(text, sizeof text, "%d", int(in.PopInt()));
  Args::PushText(in, text, std::size_t(n));
  return kNativeDone;
}

// --- colours ---

template <int Shift>
s32 Channel(CInterpreter& in) {
  // The shift is done unsigned so that the sign bit of a colour with high alpha is not smeared
  // downwards. For 0xFF804020, shift 16 gives 0x80, shift 8 gives 0x40 and shift 0 gives 0x20.
  return Unary(in, [](s32 argb) { return s32((u32(argb) >> Shift) & 255u); });
}
// Packs an opaque colour, alpha always 255. Each component is cut to its low 8 bits, not clamped,
// so 256 becomes 0 and -1 becomes 255; the cut also keeps one component from carrying into the
// next. RGB(255, 128, 0) gives 0xFFFF8000.
s32 Rgb(CInterpreter& in) {
  s32 b = in.PopInt(), g = in.PopInt(), r = in.PopInt();
  in.PushInt(
      s32(0xFF000000u + (u32(r) & 255u) * 65536u + (u32(g) & 255u) * 256u + (u32(b) & 255u)));
  return kNativeDone;
}
// Blends the four channels, alpha included, at the fraction p / q of the way from rgb0 to rgb1. A
// zero q returns rgb0 unchanged. From 0 to 255 at 1 / 2 a channel gets floor(127.5 + 0.5) = 128.
s32 InterpolateRgb(CInterpreter& in) {
  s32 q = in.PopInt(), p = in.PopInt(), rgb1 = in.PopInt(), rgb0 = in.PopInt();
  u32 result = u32(rgb0);
  if (q != 0) {
    const float f = float(p) / float(q);
    result = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
      const float c0 = float((u32(rgb0) >> shift) & 255u);
      const float c1 = float((u32(rgb1) >> shift) & 255u);
      // |value| stays below 256 * 2^32, so the conversion is exact in range.
      const s64 v = s64(std::floor((c1 - c0) * f + c0 + 0.5f));
      // A fraction outside 0 .. 1 extrapolates, and the mask then wraps the channel instead of
      // clamping it: from 0 to 255 at 2 / 1 the value 510 is stored as 254. Without the mask it
      // would spill into the neighbouring channels.
      result |= (u32(u64(v)) & 255u) << shift;
    }
  }
  in.PushInt(s32(result));
  return kNativeDone;
}

// --- console diagnostics ---

s32 DumpStack(CInterpreter& in) {
  Args::Guard(in, "DumpStack", 0, [&] {
    std::string text = "Stack content:\n";
    const u8* start = in.DataStart();
    const u8* top = in.Top();
    if (start && top) {
      char byte[8];
      for (const u8* p = start; p < top; ++p) {
        std::snprintf(byte, sizeof byte, "%x  ", unsigned(*p));
        text += byte;
      }
    }
    text += '\n';
    WriteConsoleText(text.data(), text.size());
    return 0;
  });
  return kNativeDone;
}
s32 GetBuildType(CInterpreter& in) {
  // The length is given by hand and must match the literal, which has 10 characters.
  Args::PushText(in, "goldmaster", 10);
  return kNativeDone;
}

// --- points ---

s32 MakePoint2(CInterpreter& in) {
  s32 y = in.PopInt(), x = in.PopInt();
  PushPoint(in, {x, y, kNoHeight});
  return kNativeDone;
}
s32 MakePoint3(CInterpreter& in) {
  s32 z = in.PopInt(), y = in.PopInt(), x = in.PopInt();
  PushPoint(in, {x, y, z});
  return kNativeDone;
}
// One handler for the three coordinates, chosen by member pointer. The z of a point without height
// comes out as kNoHeight itself.
template <s32 Point::*Field>
s32 Component(CInterpreter& in) {
  Point p = PopPoint(in);
  in.PushInt(p.*Field);
  return kNativeDone;
}
// Turns the point about the origin in the plane and leaves z alone, so a missing height stays
// missing. Both new coordinates are computed from the old p before the assignment. Each wrapped
// sum is cast back to signed before the division, which must see negative values as negative.
s32 RotateXY(CInterpreter& in) {
  s32 angle = in.PopInt();
  Point p = PopPoint(in);
  const u32 s = u32(KOB::Sin(angle)), c = u32(KOB::Cos(angle));
  // 32-bit products that wrap, as the fixed-point arithmetic of the rest of the engine does.
  p = {s32(u32(p.x) * c - u32(p.y) * s) / KOB::kFixedOne,
       s32(u32(p.y) * c + u32(p.x) * s) / KOB::kFixedOne, p.z};
  PushPoint(in, p);
  return kNativeDone;
}
// The angle runs from the first script argument to the second; the second is on top of the stack
// and so is popped first.
s32 CalcOrientation(CInterpreter& in) {
  Point b = PopPoint(in), a = PopPoint(in);
  in.PushInt(a.AngleTo(b));
  return kNativeDone;
}

// Squares of differences up to 2^32 in magnitude: summed exactly in 128 bits.
using Sum = unsigned __int128;
Sum Square(s64 d) { return Sum(u64(d < 0 ? -d : d)) * u64(d < 0 ? -d : d); }

// The length counts z only when the point has a height. (3, 4) gives 5, or 25 when Squared. The
// squared form keeps just the low 32 bits of the exact sum, while the plain form stops at INT_MAX.
template <bool Squared>
s32 Length(CInterpreter& in) {
  Point p = PopPoint(in);
  Sum sum = Square(p.x) + Square(p.y);
  if (p.z != kNoHeight) sum += Square(p.z);
  in.PushInt(Squared ? s32(u32(u64(sum))) : Saturate(std::sqrt(double(sum))));
  return kNativeDone;
}
// Widening to 64 bits before subtracting keeps differences such as INT_MAX - INT_MIN exact.
// Heights count only when both points have one; otherwise the distance is measured in the plane.
template <bool Squared>
s32 Distance(CInterpreter& in) {
  Point b = PopPoint(in), a = PopPoint(in);
  Sum sum = Square(s64(b.x) - a.x) + Square(s64(b.y) - a.y);
  if (a.z != kNoHeight && b.z != kNoHeight) sum += Square(s64(b.z) - a.z);
  in.PushInt(Squared ? s32(u32(u64(sum))) : Saturate(std::sqrt(double(sum))));
  return kNativeDone;
}
s32 InBox(CInterpreter& in) {
  Box b = PopBox(in);
  Point p = PopPoint(in);
  const bool boxHeight = b.Is3D(), pointHeight = p.z != kNoHeight;
  bool inside = false;
  // A point and a box match only when both have height or both lack it; a mixed pair is reported
  // as outside, whatever the coordinates.
  if (boxHeight == pointHeight) inside = boxHeight ? b.Contains(p) : b.Contains2D(p);
  in.PushBool(inside);
  return kNativeDone;
}

// --- boxes ---

s32 MakeBox(CInterpreter& in) {
  s32 v[6];
  // Filled from the back because the last argument is on top, which leaves v in the order minx,
  // miny, minz, maxx, maxy, maxz.
  for (int i = 5; i >= 0; --i) v[i] = in.PopInt();
  PushBox(in, {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}});
  return kNativeDone;
}

// The box a "box *" receiver names, read when its 24 bytes lie inside their block.
bool BoxAt(CInterpreter& in, Descriptor d, const char* name, Box& out) {
  // Target yields null when the descriptor does not give access to the full box; out is then left
  // untouched and the size natives push 0. The copy through memcpy makes no demand on the
  // alignment of the script's memory.
  const u8* at = Desc::Target(in, d, kSizeBox, name);
  if (!at) return false;
  s32 v[6];
  std::memcpy(v, at, sizeof v);
  out = {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
  return true;
}
// Size along one axis: -10 to 30 gives 40. A reversed pair gives 0, and the 64-bit difference lets
// a span wider than an int stop at INT_MAX.
s32 Extent(s32 lo, s32 hi) {
  s64 d = s64(hi) - lo;
  return d < 0 ? 0 : d > INT_MAX ? INT_MAX : s32(d);
}
s32 SizeX(CInterpreter& in) {
  Box b;
  in.PushInt(BoxAt(in, in.PopDescriptor(), "box::sizex", b) ? Extent(b.min.x, b.max.x) : 0);
  return kNativeDone;
}
s32 SizeY(CInterpreter& in) {
  Box b;
  in.PushInt(BoxAt(in, in.PopDescriptor(), "box::sizey", b) ? Extent(b.min.y, b.max.y) : 0);
  return kNativeDone;
}
// Pushes -1 when either height is missing, which a script can tell from the 0 of a flat box or of
// a box that could not be read.
s32 SizeZ(CInterpreter& in) {
  Box b;
  s32 size = 0;
  if (BoxAt(in, in.PopDescriptor(), "box::sizez", b))
    size = b.min.z == kNoHeight || b.max.z == kNoHeight ? -1 : Extent(b.min.z, b.max.z);
  in.PushInt(size);
  return kNativeDone;
}
s32 Center(CInterpreter& in) {
  Box b = PopBox(in);
  // The sum is taken in 64 bits so that two large coordinates cannot overflow. Halving rounds
  // toward zero: -3 and 0 give -1.
  auto half = [](s32 lo, s32 hi) { return s32((s64(lo) + hi) / 2); };
  Point c{half(b.min.x, b.max.x), half(b.min.y, b.max.y),
          b.min.z == kNoHeight || b.max.z == kNoHeight ? kNoHeight : half(b.min.z, b.max.z)};
  PushPoint(in, c);
  return kNativeDone;
}
// Union grows b1 in place to take in b2, and the changed b1 is the result.
s32 AddRects(CInterpreter& in) {
  Box b2 = PopBox(in), b1 = PopBox(in);
  b1.Union(b2);
  PushBox(in, b1);
  return kNativeDone;
}
s32 IntersectRects(CInterpreter& in) {
  Box b2 = PopBox(in), b1 = PopBox(in);
  Box r;
  Box::Intersection(b1, b2, r);
  PushBox(in, r);
  return kNativeDone;
}

}  // namespace

void SetRandomSources(RandomSource sync, RandomSource async) {
  g_Sync = sync;
  g_Async = async;
}

// Pairs each handler with its script prototype. A handler must pop exactly the parameters its
// prototype names and push its return type, since the handlers have no other check of what lies on
// the stack. Both Point prototypes share a name and differ only in parameter count.
void RegisterNumberTextNatives(NativeRegistry& r) {
  auto add = [&r](NativeHandler h, const char* prototype) { r.AddNative(h, prototype, true); };
  add(Abs, "int abs(int nValue)");
  add(Sqrt, "int sqrt(int nValue)");
  add(Sin, "int sin(int nAngle)");
  add(Cos, "int cos(int nAngle)");
  add(Min, "int Min(int i1, int i2)");
  add(Max, "int Max(int i1, int i2)");
  add(IsFlagSet, "bool IsFlagSet(int i1, int i2)");
  add(Rand<&g_Sync>, "int SyncRand(int nMax)");
  add(Rand<&g_Async>, "int AsyncRand(int nMax)");
  add(IntToText, "string int2str(int nValue)");
  // The shifts 16, 8 and 0 mirror the layout that Rgb packs, so the two must change together.
  add(Channel<16>, "int int::r(int argb)");
  add(Channel<8>, "int int::g(int argb)");
  add(Channel<0>, "int int::b(int argb)");
  add(Rgb, "int RGB(int r, int g, int b)");
  add(InterpolateRgb, "int InterpolateRGB(int rgb0, int rgb1, int p, int q)");

  RegisterTextNatives(r);

  add(MakePoint2, "point Point(int x, int y)");
  add(MakePoint3, "point Point(int x, int y, int z)");
  add(Component<&Point::x>, "int point::x(point p)");
  add(Component<&Point::y>, "int point::y(point p)");
  add(Component<&Point::z>, "int point::z(point p)");
  add(RotateXY, "point RotateXY(point p, int nAngle)");
  add(CalcOrientation, "int CalcOrientation(point p1, point p2)");
  add(Length<false>, "int point::Len(point p)");
  add(Length<true>, "int point::Len2(point p)");
  add(Distance<false>, "int point::Dist(point p1, point p2)");
  add(Distance<true>, "int point::Dist2(point p1, point p2)");
  add(InBox, "bool point::InBox(point p, box b)");
  add(MakeBox, "box Box(int minx, int miny, int minz, int maxx, int maxy, int maxz)");
  add(SizeX, "int box::sizex(box *b)");
  add(SizeY, "int box::sizey(box *b)");
  add(SizeZ, "int box::sizez(box *b)");
  add(Center, "point box::Center(box b)");
  add(AddRects, "box AddRects(box b1, box b2)");
  add(IntersectRects, "box IntersectRects(box b1, box b2)");

  r.AddNativeTyped(DumpStack, "DumpStack", 0, 0, nullptr);
  add(GetBuildType, "string GetBuildType()");
}

}  // namespace TAZSC
