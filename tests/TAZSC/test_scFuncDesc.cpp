// Natives on descriptors, arrays, maps and fixed arrays called directly on an interpreter's stack:
// bad descriptors of every kind, element descriptors outliving their element, fixed-array views
// over real storage, and exceptions inside a native.
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "ScriptFixture.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scFuncDesc.h"

using namespace TAZSC;
using namespace TAZSC::Test;

namespace {

// Short names for the type codes in the tables below. P is or-ed in to make a pointer operand; the
// | of two u16 values yields an int, hence the u16() around such pairs.
const u16 I = kTypeInt, B = kTypeBool, S = kTypeString, Pt = kTypePoint, Bx = kTypeBox,
          IA = kTypeIntArray, SA = kTypeStrArray, SM = kTypeStrMap, F = kTypeIntArrFixed,
          P = kTypePointer;
// The third component of a point that has no Z: texts leave it out and SetLen keeps it as it is.
constexpr s32 kNoZ = 0x7FFFFFFF;
constexpr u32 kFrame = 512;
// Operands are pushed from the frame's start and need a few dozen bytes at most, and a point
// written here ends at 412, inside the 512 of kFrame.
constexpr s32 kScratch = 400;  // a frame offset well above the stack the tests use

// Error lines from the debug echo, which takes a plain function and so needs a global to write to.
std::vector<std::string> g_Errors;
void CaptureError(const char* line) { g_Errors.push_back(line); }

// A fixed array as it lies on the script stack: a 4-byte count, then the descriptor of its first
// element. Push and Pop copy these 12 bytes raw, so the order of the fields matters.
struct FixedView {
  s32 count;
  Descriptor first;
};

// Runs natives with no bytecode around them: a test pushes the operands onto an idle interpreter,
// calls the function from the native table, then pops the result. The interpreter's block has an
// empty body and serves only for its frame. The run ends before the base TearDown takes the script
// system down.
struct DescNativeTest : ScriptFixture {
  void SetUp() override {
    ScriptFixture::SetUp();
    g_Errors.clear();
    KOB::Debug::SetEchoFunctions(nullptr, CaptureError);
    run = std::make_unique<RunScope>(CodeBuilder().Build(Header(0, {}, kFrame)));
    ASSERT_EQ(run->error, nullptr);
    in = run->in;
  }
  void TearDown() override {
    run.reset();
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    ScriptFixture::TearDown();
  }
  // Looks for an exact match of name and parameter types; no conversions are tried as the compiler
  // would. The count is compared before the types, so std::equal stays within the entry's
  // parameters. A missing native fails the test and returns -1.
  s32 Call(const char* name, const std::vector<u16>& params) {
    for (const FunctionEntry& e : c->m_Functions)
      if (e.name == name && e.paramCount == params.size() &&
          std::equal(params.begin(), params.end(), e.params))
        return GetNativeRegistry().GetNativeTable()[e.native](*in);
    ADD_FAILURE() << "no native " << name;
    return -1;
  }
  bool Reported(const std::string& text) const {
    for (const std::string& e : g_Errors)
      if (e.find(text) != std::string::npos) return true;
    return false;
  }
  // Copies the value byte for byte, so it suits plain data only. Strings go through PushString,
  // which passes on a reference.
  template <typename T>
  void Push(const T& v) {
    in->Push(&v, sizeof v);
  }
  template <typename T>
  T Pop() {
    T v{};
    in->Pop(&v, sizeof v);
    return v;
  }
  // The popped string's reference belongs to the caller, so the text is copied out before it is
  // released.
  std::string PopText() {
    ScriptString* s = in->PopString();
    std::string text = ScriptString::TextOf(s);
    ScriptString::Release(s);
    return text;
  }
  // Puts an int at the scratch offset of the interpreter's own frame and returns a descriptor to
  // it. There is one such place, so a second call overwrites the first value.
  Descriptor Scratch(s32 value) {
    std::memcpy(in->DataStart() + kScratch, &value, 4);
    return {in->GetDataHandle(), kScratch};
  }
  s32 ScratchValue() const {
    s32 v;
    std::memcpy(&v, in->DataStart() + kScratch, 4);
    return v;
  }
  // Pushes one operand of a type: the descriptor given for pointers, a fresh string, else zeros.
  void PushOperand(u16 type, Descriptor d) {
    if (type & P) return in->PushDescriptor(d);
    if (type == S) return in->PushString(ScriptString::New("x"));
    // 24 bytes cover a box, two points of 12 bytes each, which is the largest operand in the
    // table.
    u8 zeros[24] = {};
    in->Push(zeros, c->SizeOf(type));
  }

  std::unique_ptr<RunScope> run;
  // Borrowed from run, and valid only as long as that is.
  CInterpreter* in = nullptr;
};

// One native and what it must leave behind when its descriptor is bad. A resultSize of 8 is
// ambiguous: with an empty neutral list it is a string, with {0, 0} a null descriptor. A size of 1
// is a bool that must be false, and other results are compared as ints.
struct BadDescriptorCase {
  const char* name;
  std::vector<u16> params;
  const char* message;
  u32 resultSize;  // 8 for a string result, a managed value
  std::vector<s32> neutral;
};

// The message names the C++ native, not the script function, and may be shared: += and strcat both
// report CStrCat, and intarray's resize and size both report IntArrSize. Sizes and searches in
// arrays give -1, index operators a null descriptor.
const BadDescriptorCase kBadDescriptorCases[] = {
    {"+=", {u16(I | P), I}, "IntAccPlus", 4, {0}},
    {"-=", {u16(I | P), I}, "IntAccMinus", 4, {0}},
    {"=", {u16(I | P), I}, "IntAssign", 0, {}},
    {"int::toggle", {u16(I | P)}, "IntToggle", 4, {0}},
    {"SetFlag", {u16(I | P), I, B}, "SetFlag", 4, {0}},
    {"int::SetR", {u16(I | P), I}, "IntSetR", 0, {}},
    {"int::SetG", {u16(I | P), I}, "IntSetG", 0, {}},
    {"int::SetB", {u16(I | P), I}, "IntSetB", 0, {}},
    {"string", {u16(I | P)}, "ConvPIntToStr", 8, {}},
    {"=", {u16(B | P), B}, "BoolAssign", 0, {}},
    {"bool::toggle", {u16(B | P)}, "BoolToggle", 1, {}},
    {"=", {u16(S | P), S}, "CStrAssign", 0, {}},
    {"+=", {u16(S | P), S}, "CStrCat", 0, {}},
    {"strcat", {u16(S | P), S}, "CStrCat", 0, {}},
    {"ParseStr", {S, u16(S | P)}, "CStrSplit", 8, {}},
    {"=", {u16(Pt | P), Pt}, "PointCopy", 0, {}},
    {"point::Set", {u16(Pt | P), I, I}, "PointSet2", 12, {-1, -1, -1}},
    {"point::Set", {u16(Pt | P), I, I, I}, "PointSet3", 12, {-1, -1, -1}},
    {"point::IsValidZ", {u16(Pt | P)}, "PointValidZ", 1, {}},
    {"point::SetLen", {u16(Pt | P), I}, "PointSetLen", 0, {}},
    {"string", {u16(Pt | P)}, "ConvPPointToStr", 8, {}},
    {"=", {u16(Bx | P), Bx}, "BoxCopy", 0, {}},
    {"box::Set", {u16(Bx | P), Pt, Pt}, "BoxSetMinMax", 0, {}},
    {"box::Set", {u16(Bx | P), I, I, I, I}, "BoxSet2D", 0, {}},
    {"box::Set", {u16(Bx | P), I, I, I, I, I, I}, "BoxSet3D", 0, {}},
    {"box::IsValidZ", {u16(Bx | P)}, "BoxValidZ", 1, {}},
    {"box::IsValid", {u16(Bx | P)}, "BoxValid", 1, {}},
    {"=", {u16(IA | P), u16(IA | P)}, "IntArrAssign", 0, {}},
    {"[", {u16(IA | P), I}, "IntArrIndex", 8, {0, 0}},
    {"intarray::resize", {u16(IA | P), I}, "IntArrSize", 0, {}},
    {"intarray::size", {u16(IA | P)}, "IntArrSize", 4, {-1}},
    {"intarray::find", {u16(IA | P), I}, "IntArrFind", 4, {-1}},
    {"=", {u16(F | P), F}, "IntArrFixedAssign", 0, {}},
    {"=", {u16(SA | P), u16(SA | P)}, "StrArrAssign", 0, {}},
    {"[", {u16(SA | P), I}, "StrArrIndex", 8, {0, 0}},
    {"stringarray::resize", {u16(SA | P), I}, "StrArrResize", 0, {}},
    {"stringarray::size", {u16(SA | P)}, "StrArrSize", 4, {-1}},
    {"stringarray::find", {u16(SA | P), S}, "StrArrFind", 4, {-1}},
    {"=", {u16(SM | P), u16(SM | P)}, "StrMapAssign", 0, {}},
    {"[", {u16(SM | P), S}, "StrMapIndex", 8, {0, 0}},
    {"stringmap::erase", {u16(SM | P), S}, "StrMapErase", 0, {}},
    {"stringmap::exists", {u16(SM | P), S}, "StrMapExists", 1, {}},
    {"stringmap::size", {u16(SM | P)}, "StrMapSize", 4, {-1}},
    {"Find", {F, u16(I | P), I}, "Find", 1, {}},
    {"FindDiff", {F, u16(I | P), I}, "FindDiff", 1, {}},
};

// Null, stale, past the block's end and before its start: every native reports with its own
// name, consumes its operands and leaves exactly its neutral result.
TEST_F(DescNativeTest, BadDescriptorsLeaveTheNeutralResult) {
  Descriptor stale;
  {
    // The array dies at the end of this block while the descriptor keeps its handle. Offset 4 is
    // where element 0 would be.
    CKQSCArrayInt gone;
    stale = {gone.GetHandle(), 4};
  }
  struct Kind {
    const char* what;
    Descriptor d;
  };
  // An offset of kFrame is the first one outside the 512-byte frame, and -4 lies just before it.
  const Kind kinds[] = {
      {"null", {}},
      {"stale", stale},
      {"past the end", {in->GetDataHandle(), s32(kFrame)}},
      {"before the start", {in->GetDataHandle(), -4}},
  };
  for (const Kind& kind : kinds) {
    // This c hides the fixture's c inside the loop; PushOperand and Call still use the member.
    for (const BadDescriptorCase& c : kBadDescriptorCases) {
      SCOPED_TRACE(std::string(kind.what) + " " + c.name + " " + c.message);
      g_Errors.clear();
      const u8* before = in->Top();
      // Where a native takes two pointers, both get the same bad descriptor.
      for (u16 t : c.params) PushOperand(t, kind.d);
      ASSERT_EQ(Call(c.name, c.params), kNativeDone);
      // The height shows at once that the operands were consumed and that the result has the right
      // size. It is an ASSERT because the pops below rely on it.
      ASSERT_EQ(in->Top(), before + c.resultSize);
      // A descriptor that names no int makes int::toggle give 0 without a message.
      bool silent = std::string(c.message) == "IntToggle" && !kind.d.IsNull();
      if (silent)
        EXPECT_TRUE(g_Errors.empty());
      else
        EXPECT_TRUE(Reported(std::string("Invalid descriptor in ") + c.message));
      // A string result has to be popped as a string so that its reference is released; reading it
      // as raw ints would leak it.
      if (c.resultSize == 8 && c.neutral.empty()) {
        EXPECT_EQ(PopText(), "");
      } else if (c.resultSize == 1) {
        EXPECT_FALSE(in->PopBool());
      } else if (c.resultSize) {
        std::vector<s32> got(c.resultSize / 4);
        in->Pop(got.data(), c.resultSize);
        EXPECT_EQ(got, c.neutral);
      }
      ASSERT_EQ(in->Top(), before);
    }
  }
}

// An element descriptor taken before a shrink no longer reaches the storage; it works again once
// the array has grown back over it.
TEST_F(DescNativeTest, ElementDescriptorOfAShrunkArrayIsRefused) {
  CKQSCArrayInt a;
  // Writing to element 9 grows the empty array to ten elements.
  a.At(9) = 1;
  // One word precedes the elements, so element i is at (i + 1) * 4 and element 9 at offset 40.
  const Descriptor element9{a.GetHandle(), 10 * 4};
  a.Resize(2);
  in->PushDescriptor(element9);
  in->PushInt(5);
  Call("=", {u16(I | P), I});
  EXPECT_TRUE(Reported("Invalid descriptor in IntAssign"));
  // The refused write must not have grown the array either.
  EXPECT_EQ(a.Size(), 2);
  EXPECT_EQ(Descriptor(element9).Resolve(4), nullptr);

  a.Resize(10);
  g_Errors.clear();
  in->PushDescriptor(element9);
  in->PushInt(5);
  Call("=", {u16(I | P), I});
  EXPECT_TRUE(g_Errors.empty());
  EXPECT_EQ(a.At(9), 5);
  // The last element's last byte is the end of the extent.
  EXPECT_NE(Descriptor(element9).Resolve(4), nullptr);
  // With ten elements the storage ends at 44: 40 + 4 just fits, 40 + 5 does not.
  EXPECT_EQ(Descriptor(element9).Resolve(5), nullptr);
}

// A map cell freed by an erase holds a free-list link, not a string: writing a string through an
// old descriptor would release whatever string that link happens to name.
TEST_F(DescNativeTest, ErasedMapValueIsNotWrittenThrough) {
  CKQSCStrMap m;
  ScriptString* key = ScriptString::New("a");
  ScriptString* other = ScriptString::New("kept");
  // IndexOf adds the key when the map doesn't have it yet, and cells are 8 bytes apart, so this is
  // the offset of a live value until the Remove below.
  const Descriptor value{m.GetHandle(), m.IndexOf(key) * 8};
  m.Remove("a");
  const u32 countBefore = other->GetRefCount();
  for (const char* name : {"=", "+="}) {
    g_Errors.clear();
    in->PushDescriptor(value);
    // The operand carries a reference of its own, which the native must give up even when it
    // refuses to write. The count check further down would catch one kept or dropped too often.
    in->PushString(ScriptString::AddRef(other));
    Call(name, {u16(S | P), S});
    EXPECT_TRUE(Reported(std::string("Invalid descriptor in ") +
                         (name[0] == '=' ? "CStrAssign" : "CStrCat")));
  }
  in->PushString(ScriptString::New("p, q"));
  in->PushDescriptor(value);
  Call("ParseStr", {S, u16(S | P)});
  EXPECT_TRUE(Reported("Invalid descriptor in CStrSplit"));
  EXPECT_EQ(PopText(), "");
  EXPECT_EQ(other->GetRefCount(), countBefore);
  EXPECT_FALSE(m.ValueAt(value.offset / 8).owned);

  // A descriptor into the middle of a live cell is refused as well.
  const Descriptor live{m.GetHandle(), m.IndexOf(key) * 8};
  // The key was removed above, so IndexOf adds it anew and the descriptor names a live cell.
  Descriptor inside = live;
  // Four bytes in is half a cell: the 8 bytes from there would take in part of the neighbouring
  // one.
  inside.offset += 4;
  in->PushDescriptor(inside);
  in->PushString(ScriptString::New("y"));
  g_Errors.clear();
  Call("=", {u16(S | P), S});
  EXPECT_TRUE(Reported("Invalid descriptor in CStrAssign"));
  in->PushDescriptor(live);
  in->PushString(ScriptString::New("y"));
  Call("=", {u16(S | P), S});
  EXPECT_STREQ(ScriptString::TextOf(m.ValueAt(live.offset / 8).Get()), "y");
  // The map keeps its own reference to the key; these two are the ones the test got from New.
  ScriptString::Release(key);
  ScriptString::Release(other);
}

// Hand-made bytecode reading and writing past another frame's end: the read ends the script, the
// write is refused.
TEST_F(DescNativeTest, DescriptorsPastAFrameDoNotReachMemory) {
  CodeBuilder small;
  RunScope other(small.Build(Header(0, {}, 16)));
  // The other frame has 16 bytes. Offset 64 is far outside it, while an int at 14 would cover 14
  // to 17 and so cross the end.
  const Descriptor past{other.in->GetDataHandle(), 64};
  const Descriptor straddling{other.in->GetDataHandle(), 14};

  // With no return slot the pointer parameter is at offset 0, which is where ConsA picks it up
  // before the int is read through it.
  CodeBuilder read;
  read.ConsA(c->m_DescriptorPush, 0);
  read.Deref(Slot(I, kSlotCopy));
  RunScope reader(read.Build(Header(0, {u16(I | P)}, 32)), ArgPacker().Pointer(past));
  reader.in->Execute(100);
  EXPECT_EQ(reader.in->GetRunState(), kRunKilled);

  CodeBuilder write;
  write.ConsA(c->m_DescriptorPush, 0);
  write.ConsI(c->m_IntConstNative, 7);
  write.Call(Native("=", {u16(I | P), I}));
  RunScope writer(write.Build(Header(0, {u16(I | P)}, 32)), ArgPacker().Pointer(straddling));
  writer.in->Execute(100);
  // Unlike the read, a refused write does not stop the script: the native reports it and the run
  // goes on to its END.
  EXPECT_EQ(writer.in->GetRunState(), kRunFinished);
  EXPECT_TRUE(Reported("Invalid descriptor in IntAssign"));
}

TEST_F(DescNativeTest, AppendThroughTheOperandsOwnSlotIsRefused) {
  // The descriptor names the stack slot the operand is popped from: the target and the operand
  // are one string with one reference, which appending used to read after freeing it.
  CodeBuilder b;
  // The frame has no parameters, so this descriptor takes bytes 0 to 7 and the string pushed next
  // lands at 8, exactly the place the descriptor names.
  b.PushA(8);
  b.ConsS(c->m_StringConstNative, "abc");
  b.Call(Native("+=", {u16(S | P), S}));
  RunScope aliased(b.Build(Header(0, {}, 32)));
  ASSERT_EQ(aliased.error, nullptr);
  aliased.in->Execute(100);
  EXPECT_EQ(aliased.in->GetRunState(), kRunFinished);
  EXPECT_TRUE(Reported("Invalid descriptor in CStrCat"));
}

// Converting through a pointer to int gives only the low byte as text: 300 is 256 + 44, and -1 has
// all bits set, so 255. A point without a Z prints two numbers.
TEST_F(DescNativeTest, IntAndPointTextsThroughDescriptors) {
  in->PushDescriptor(Scratch(300));
  Call("string", {u16(I | P)});
  EXPECT_EQ(PopText(), "44");
  in->PushDescriptor(Scratch(-1));
  Call("string", {u16(I | P)});
  EXPECT_EQ(PopText(), "255");

  const struct {
    s32 p[3];
    const char* text;
  } points[] = {{{3, 4, kNoZ}, "(3, 4)"},
                {{INT_MIN, INT_MIN, INT_MIN}, "(-2147483648, -2147483648, -2147483648)"}};
  for (const auto& pt : points) {
    std::memcpy(in->DataStart() + kScratch, pt.p, 12);
    in->PushDescriptor({in->GetDataHandle(), kScratch});
    Call("string", {u16(Pt | P)});
    EXPECT_EQ(PopText(), pt.text);
  }
}

// Lengths beyond an int and the most negative components scale without overflow.
TEST_F(DescNativeTest, SetLenOfExtremePoints) {
  // (3, 4) has length 5, so asking for 10 doubles it. A zero point has no direction: it is laid
  // along the second component, or along the third when there is a Z. For three equal components
  // the result is 2147483647 / √3, about 1239850261.7, cut toward zero. A negative length turns
  // the point around.
  const struct {
    s32 in[3];
    s32 len;
    s32 out[3];
  } cases[] = {
      {{3, 4, kNoZ}, 10, {6, 8, kNoZ}},
      {{-3, -4, kNoZ}, 5, {-3, -4, kNoZ}},
      {{0, 0, kNoZ}, 7, {0, 7, kNoZ}},
      {{0, 0, 9}, 7, {0, 0, 7}},
      {{INT_MIN, 0, kNoZ}, 1, {-1, 0, kNoZ}},
      {{INT_MIN, INT_MIN, INT_MIN}, INT_MAX, {-1239850261, -1239850261, -1239850261}},
      {{1, 0, kNoZ}, INT_MIN, {INT_MIN, 0, kNoZ}},
  };
  for (const auto& c : cases) {
    std::memcpy(in->DataStart() + kScratch, c.in, 12);
    in->PushDescriptor({in->GetDataHandle(), kScratch});
    in->PushInt(c.len);
    Call("point::SetLen", {u16(Pt | P), I});
    s32 got[3];
    std::memcpy(got, in->DataStart() + kScratch, 12);
    EXPECT_EQ(std::vector<s32>(got, got + 3), std::vector<s32>(c.out, c.out + 3)) << c.len;
  }
}

TEST_F(DescNativeTest, AssignHandleStoresTheHandleAndAZeroWord) {
  // Both words start out nonzero, so the zero in the second one must have been written. The
  // object's own second word, 99, is dropped.
  s32 target[2] = {0x1234, 0x5678};
  std::memcpy(in->DataStart() + kScratch, target, 8);
  in->PushDescriptor({in->GetDataHandle(), kScratch});
  s32 object[2] = {0x7FFF01, 99};
  Push(object);
  AssignHandle(*in);
  std::memcpy(target, in->DataStart() + kScratch, 8);
  EXPECT_EQ(target[0], 0x7FFF01);
  EXPECT_EQ(target[1], 0);
  EXPECT_EQ(in->Top(), in->DataStart());
}

// Fixed arrays over the storage of an int array holding 3, 5, 3.
struct FixedArrayTest : DescNativeTest {
  // The array is created after the base SetUp and freed before the base TearDown, so it exists
  // only while the script system is up. At() extends it as the loop fills it.
  void SetUp() override {
    DescNativeTest::SetUp();
    backing = std::make_unique<CKQSCArrayInt>();
    for (s32 i = 0; i < 3; ++i) backing->At(i) = i == 1 ? 5 : 3;
  }
  void TearDown() override {
    backing.reset();
    DescNativeTest::TearDown();
  }
  // Nothing compares the count with the storage, so tests can ask for views that are too long. The
  // + 1 skips the word before element 0.
  FixedView View(s32 count, s32 first = 0) const {
    return {count, {backing->GetHandle(), (first + 1) * 4}};
  }
  // The index goes in and out through the scratch int: it holds the start before the call and the
  // match after it, and idx is updated to it.
  bool Find(bool equal, FixedView v, s32& idx, s32 value) {
    Push(v);
    in->PushDescriptor(Scratch(idx));
    in->PushInt(value);
    Call(equal ? "Find" : "FindDiff", {F, u16(I | P), I});
    idx = ScratchValue();
    return in->PopBool();
  }
  // The first view pushed is the left operand.
  bool Compare(const char* op, FixedView a, FixedView b) {
    Push(a);
    Push(b);
    Call(op, {F, F});
    return in->PopBool();
  }
  std::unique_ptr<CKQSCArrayInt> backing;
};

// A search that runs off the end leaves the count, 3, in the index, but a start at or beyond the
// end stays as it was, like 7. A negative start counts as 0, so looking for 5 from -5 finds index
// 1.
TEST_F(FixedArrayTest, FindWalksTheMatches) {
  const struct {
    bool equal;
    s32 start, value;
    bool found;
    s32 idx;
  } cases[] = {
      {true, 0, 3, true, 0},  {true, 1, 3, true, 2},   {true, 3, 3, false, 3},
      {true, 7, 3, false, 7}, {true, 0, 9, false, 3},  {true, -5, 5, true, 1},
      {false, 0, 3, true, 1}, {false, 2, 3, false, 3}, {false, -1, 5, true, 0},
  };
  for (const auto& c : cases) {
    s32 idx = c.start;
    EXPECT_EQ(Find(c.equal, View(3), idx, c.value), c.found) << c.start << " " << c.value;
    EXPECT_EQ(idx, c.idx) << c.start << " " << c.value;
  }
  EXPECT_TRUE(g_Errors.empty());
}

// A view longer than its storage is refused as a whole: nothing past the array is read.
TEST_F(FixedArrayTest, ViewsBeyondTheirStorageAreRefused) {
  // Four elements are claimed over three. Finding nothing would move the index to the count, so an
  // index still at 0 shows that no search took place.
  s32 idx = 0;
  EXPECT_FALSE(Find(true, View(4), idx, 42));
  EXPECT_EQ(idx, 0);
  EXPECT_TRUE(Reported("Trying to access element with index outside of array boundaries"));
  // A view equals itself by value, so false here can only come from the refusal.
  EXPECT_FALSE(Compare("==", View(4), View(4)));
  EXPECT_FALSE(Compare("<=", View(4), View(4)));
  // At this count, the size in bytes no longer fits an int, so the bounds check must not be fooled
  // by a wrapped product.
  Push(View(INT_MAX));
  Call("IntArrFixedSum", {F});
  EXPECT_EQ(in->PopInt(), 0);
  // Index outside the count: the descriptor of element 0.
  Push(View(3));
  in->PushInt(3);
  Call("[", {F, I});
  Descriptor d = in->PopDescriptor();
  EXPECT_EQ(d.offset, View(3).first.offset);
}

TEST_F(FixedArrayTest, ComparisonsAndArithmetic) {
  // counts 2 and 3: the orderings compare two elements, equality fails on the counts.
  EXPECT_TRUE(Compare("<=", View(2), View(3)));
  // Both compared pairs, 3 with 3 and 5 with 5, are equal, so <= holds and < does not.
  EXPECT_FALSE(Compare("<", View(2), View(3)));
  EXPECT_FALSE(Compare("==", View(2), View(3)));
  EXPECT_TRUE(Compare("!=", View(2), View(3)));
  EXPECT_TRUE(Compare("==", View(1), View(1, 2)));
  EXPECT_TRUE(Compare(">", View(1, 1), View(2)));
  // {5, 3} against {3, 5}: the first pair satisfies > but the second doesn't. The ordering must
  // hold for all compared pairs; it is not decided by the first difference.
  EXPECT_FALSE(Compare(">", View(2, 1), View(2)));

  Push(View(3));
  Call("IntArrFixedSum", {F});
  EXPECT_EQ(in->PopInt(), 11);
  // The left view's storage takes the result; the right count limits it.
  Push(View(3));
  // The right view is {5, 3} in the same storage. Going upward, element 0 becomes 3 + 5 and
  // element 1 becomes 5 + 3, each reading its right operand before that one is overwritten.
  Push(View(2, 1));
  Call("+=", {F, F});
  FixedView left = Pop<FixedView>();
  EXPECT_EQ(left.count, 3);
  EXPECT_EQ((std::vector<s32>{backing->At(0), backing->At(1), backing->At(2)}),
            (std::vector<s32>{8, 8, 3}));

  // ia[i] against ia1[i] + ia2[i]: a sum beyond an int does not wrap.
  backing->At(0) = INT_MAX;
  backing->At(1) = INT_MAX;
  backing->At(2) = 0;
  // Here 0 is compared with INT_MAX + INT_MAX. Wrapped to 32 bits that sum would be -2, and all
  // four answers would turn around.
  const struct {
    const char* name;
    bool result;
  } sums[] = {{"GreaterThanSum", false},
              {"GreaterEqualThanSum", false},
              {"LessThanSum", true},
              {"LessEqualThanSum", true}};
  for (const auto& s : sums) {
    Push(View(1, 2));
    Push(View(2));
    Push(View(3));
    Call(s.name, {F, F, F});
    EXPECT_EQ(in->PopBool(), s.result) << s.name;
  }
  Push(View(2));
  Call("IntArrFixedSum", {F});
  // The plain sum, unlike the comparisons above, does wrap: 4294967294 comes out as -2.
  EXPECT_EQ(in->PopInt(), -2);
}

// Delegates to the engine's table; throws from SetObject when armed.
struct ThrowingTable : IHandleTable {
  void* Resolve(HandleValue& h) override { return inner->Resolve(h); }
  HandleValue NewAsyncHandle(void* block) override { return inner->NewAsyncHandle(block); }
  void SetObject(HandleValue& h, void* block) override {
    if (armed) KOB_THROW(KOB::Exception);
    inner->SetObject(h, block);
  }
  void Release(HandleValue& h) override { inner->Release(h); }
  void Persist(HandleValue& h, KOB::IPersistStream* s) override { inner->Persist(h, s); }
  IHandleTable* inner = nullptr;
  bool armed = false;
};

TEST_F(DescNativeTest, ExceptionInsideANativeIsReportedAndGivesTheNeutralResult) {
  // The fixture's interpreter goes first, so that its frame isn't released through a table other
  // than the one that made it.
  run.reset();
  ThrowingTable table;
  table.inner = GetHandleTable();
  SetHandleTable(&table);
  {
    // The inner scope makes this interpreter and the array end while the replacement table is
    // still installed.
    RunScope local(CodeBuilder().Build(Header(0, {}, kFrame)));
    in = local.in;
    CKQSCArrayInt a;
    CellRef ref = a.GetRef();
    // A pointer to an intarray leads to a cell holding a 4-byte reference, so the reference is
    // placed in the frame and the descriptor names that place.
    std::memcpy(in->DataStart() + kScratch, &ref, 4);
    // Armed only around the call: index 100 lies beyond the empty array, so the native must grow
    // it, and storing the new block is what throws.
    table.armed = true;
    in->PushDescriptor({in->GetDataHandle(), kScratch});
    in->PushInt(100);
    EXPECT_EQ(Call("[", {u16(IA | P), I}), kNativeDone);
    table.armed = false;
    EXPECT_TRUE(Reported("Exception in IntArrIndex"));
    Descriptor d = in->PopDescriptor();
    EXPECT_TRUE(d.IsNull());
    // Nothing but the null descriptor was left on the stack, so the operands were consumed despite
    // the exception.
    EXPECT_EQ(in->Top(), in->DataStart());
  }
  // The engine's table goes back before the local one is destroyed, and in is cleared because its
  // interpreter is gone.
  SetHandleTable(table.inner);
  in = nullptr;
}

}  // namespace
