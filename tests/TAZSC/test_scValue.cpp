/*
 * Checks the values scripts work with: counted strings, the arrays and maps that hold them,
 * descriptors that point into array storage, and managed values on the interpreter's stack. A new
 * string starts with one reference, which the test either releases itself or hands over to a cell,
 * a map value or the stack. Arrays and strings are also reached through handles and cell
 * references, which have to notice when their target is gone. Several tests therefore compare
 * counts before and after, or resolve a reference once its owner has died.
 */
#include <cstring>

#include "ScriptFixture.h"
#include "TAZSC/scArray.h"

using namespace TAZSC;
using namespace TAZSC::Test;

using ValueTest = ScriptFixture;

// The bytes are compared directly to pin the layout: the count of 1 in bytes 4 and 5, low byte
// first, then the text from byte 6 with its closing zero.
TEST_F(ValueTest, StringRecordLayout) {
  ScriptString* s = ScriptString::New("abc");
  ASSERT_NE(s, nullptr);
  const u8* b = reinterpret_cast<const u8*>(s);
  const u8 expected[] = {11, 0, 0, 0, 1, 0, 'a', 'b', 'c', 0};
  EXPECT_EQ(std::memcmp(b, expected, sizeof expected), 0);
  EXPECT_EQ(s->Length(), 3u);
  EXPECT_EQ(ScriptString::AddRef(s), s);
  EXPECT_EQ(s->refCount, 2);
  // Release returns true while another reference remains and false when the last one goes, after
  // which s must not be used. Null also gives false.
  EXPECT_TRUE(ScriptString::Release(s));
  EXPECT_FALSE(ScriptString::Release(s));
  EXPECT_FALSE(ScriptString::Release(nullptr));
  EXPECT_EQ(ScriptString::AddRef(nullptr), nullptr);
  EXPECT_STREQ(ScriptString::TextOf(nullptr), "");
}

TEST_F(ValueTest, ReferenceCountSaturatesInsteadOfWrapping) {
  // More cells than the 16-bit count can hold share the empty string.
  {
    CKQSCArrayStr a;
    // 70000 is beyond 65535, the most a 16-bit count can hold. A wrapping count would come round
    // to about 4464, and the string could then be freed with cells still pointing at it. The field
    // stops at kMaxCount instead, while GetRefCount still gives the full number.
    a.Resize(70000);
    ScriptString* e = GetCellEmptyString();
    EXPECT_EQ(e->refCount, ScriptString::kMaxCount);
    EXPECT_GT(e->GetRefCount(), 70000u);
    a.Resize(0);
    EXPECT_EQ(e->GetRefCount(), 2u);  // the global's and element 0's
    EXPECT_EQ(ScriptString::FromRef(ScriptString::RefOf(e)), e);
  }
  // Taken before the string exists, so the last check shows that its cell was given back.
  u32 live = GetCellRefCount();
  ScriptString* s = ScriptString::New("shared");
  CellRef r = ScriptString::RefOf(s);
  for (int i = 0; i < 70000; ++i) ScriptString::AddRef(s);
  // The 70000 releases undo the 70000 added references and leave the one from New, so each must
  // still return true. Only the release after them frees the string, and its cell reference then
  // resolves to null.
  for (int i = 0; i < 70000; ++i) ASSERT_TRUE(ScriptString::Release(s));
  EXPECT_EQ(ScriptString::FromRef(r), s);
  EXPECT_FALSE(ScriptString::Release(s));
  EXPECT_EQ(ScriptString::FromRef(r), nullptr);
  EXPECT_EQ(GetCellRefCount(), live);
}

TEST_F(ValueTest, MakeWritableCopiesSharedStrings) {
  ScriptString* s = ScriptString::New("ab");
  ScriptString::AddRef(s);
  // s has two holders, so writing needs a copy. The call uses up one of the two references, which
  // is why s is released just once at the end.
  ScriptString* w = ScriptString::MakeWritable(s, 10);
  EXPECT_NE(w, s);
  EXPECT_STREQ(w->Text(), "ab");
  EXPECT_GE(w->Capacity(), 10u);
  // w has a single holder and room for 5 characters already, so the same record comes back.
  EXPECT_EQ(ScriptString::MakeWritable(w, 5), w);
  ScriptString* fromNull = ScriptString::MakeWritable(nullptr, 0);
  ASSERT_NE(fromNull, nullptr);
  EXPECT_GE(fromNull->blockSize, 8);
  EXPECT_STREQ(fromNull->Text(), "");
  ScriptString::Release(fromNull);
  ScriptString::Release(w);
  ScriptString::Release(s);
}

TEST_F(ValueTest, AppendGrowsGeometricallyAndCopiesSharedStrings) {
  // 10,000 one-character appends move the text a few dozen times, not once per append.
  ScriptString* s = ScriptString::New("");
  const char* last = s->Text();
  int moves = 0;
  for (int i = 0; i < 10000; ++i) {
    // The result must replace s each time, because a growing string may move and leave the old
    // pointer dead.
    s = ScriptString::Append(s, "x", 1);
    ASSERT_NE(s, nullptr);
    if (s->Text() != last) ++moves, last = s->Text();
  }
  EXPECT_EQ(s->Length(), 10000u);
  // Doubling, for instance, would need about 14 moves to pass 10000 characters.
  EXPECT_LT(moves, 40);
  // A shared string is copied; the other holder keeps its text.
  ScriptString* other = ScriptString::AddRef(s);
  ScriptString* w = ScriptString::Append(s, "yz", 2);
  ASSERT_NE(w, other);
  EXPECT_EQ(other->Length(), 10000u);
  EXPECT_EQ(w->Length(), 10002u);
  // Offset 9999 is the last of the x's, so this checks the seam between old and new text as well
  // as the closing zero.
  EXPECT_EQ(std::strcmp(w->Text() + 9999, "xyz"), 0);
  ScriptString::Release(w);
  ScriptString::Release(other);
  // From null, and appending nothing.
  ScriptString* n = ScriptString::Append(nullptr, "ab", 2);
  ASSERT_NE(n, nullptr);
  EXPECT_STREQ(n->Text(), "ab");
  EXPECT_EQ(ScriptString::Append(n, "", 0), n);
  ScriptString::Release(n);
}

TEST_F(ValueTest, IntArrayGrowsOnReadAndKeepsItsDefault) {
  CKQSCArrayInt a;
  EXPECT_EQ(a.Size(), 0);
  EXPECT_EQ(a.At(5), 0);
  EXPECT_EQ(a.Size(), 6);
  // Negative indices all lead to one default element, so a value written at -1 is read back at -3.
  // It does not change the size.
  a.At(-1) = 42;
  EXPECT_EQ(a.At(-3), 42);
  a.At(2) = 7;
  // The handle follows the storage: a descriptor of element 2 reads the value.
  Descriptor d{a.GetHandle(), a.ElementIndex(2) * 4};
  ASSERT_NE(d.Resolve(), nullptr);
  EXPECT_EQ(*static_cast<s32*>(d.Resolve()), 7);
  a.At(1000) = 1;  // moves the storage
  // Resolved anew after the move. A pointer kept from before At(1000) would still point into the
  // old storage.
  EXPECT_EQ(*static_cast<s32*>(d.Resolve()), 7);
  CKQSCArrayInt copy(a);
  copy.At(2) = 8;
  EXPECT_EQ(a.At(2), 7);
  a.Resize(-5);
  EXPECT_EQ(a.Size(), 0);
}

TEST_F(ValueTest, DescriptorIntoADestroyedArrayResolvesToNull) {
  Descriptor d;
  {
    CKQSCArrayInt a;
    a.At(0) = 3;
    d = {a.GetHandle(), 4};
    EXPECT_NE(d.Resolve(), nullptr);
  }
  EXPECT_EQ(d.Resolve(), nullptr);
  // The descriptor can't know when the array dies. The failed Resolve above is what clears its
  // handle.
  EXPECT_EQ(d.handle, 0);
  Descriptor null;
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.Resolve(), nullptr);
}

TEST_F(ValueTest, StringMapReusesFreedValueCells) {
  CKQSCStrMap m;
  ScriptString* a = ScriptString::New("a");
  ScriptString* b = ScriptString::New("b");
  ScriptString* c2 = ScriptString::New("c");
  // IndexOf adds a missing key and returns the index of its value cell, so asking for "a" again
  // gives 0. Find only looks, and returns -1 for a missing key.
  EXPECT_EQ(m.IndexOf(a), 0);
  EXPECT_EQ(m.IndexOf(b), 1);
  EXPECT_EQ(m.IndexOf(a), 0);
  m.ValueAt(0).Clear();
  // Own takes over the reference from New, so the test doesn't release "alpha".
  m.ValueAt(0).Own(ScriptString::New("alpha"));
  EXPECT_STREQ(m.Get(a)->Text(), "alpha");
  m.Remove("a");
  EXPECT_EQ(m.Find("a"), -1);
  EXPECT_EQ(m.FreeHead(), 0);
  EXPECT_EQ(m.IndexOf(c2), 0);  // the freed cell
  EXPECT_EQ(m.FreeHead(), -1);
  // A reused cell starts out empty and does not show the "alpha" of its former key.
  EXPECT_STREQ(m.Get(c2)->Text(), "");
  m.Remove("missing");
  CKQSCStrMap copy(m);
  EXPECT_EQ(copy.Find("b"), 1);
  // Keys stand in unsigned byte order.
  ScriptString* high = ScriptString::New("\xE9");
  // 0xE9 is 233 as an unsigned byte and sorts last. As a signed char it would be -23 and come
  // before "b".
  m.IndexOf(high);
  EXPECT_STREQ(ScriptString::TextOf(m.Keys().rbegin()->first.Get()), "\xE9");
  for (ScriptString* s : {a, b, c2, high}) ScriptString::Release(s);
}

TEST_F(ValueTest, StringArrayCopiesShareStrings) {
  CKQSCArrayStr a;
  a.At(1).Clear();
  a.At(1).Own(ScriptString::New("x"));
  CKQSCArrayStr copy(a);
  EXPECT_EQ(copy.At(1).Get(), a.At(1).Get());
  // One reference per array: copying shares the string and adds to its count.
  EXPECT_EQ(a.At(1).Get()->GetRefCount(), 2u);
  EXPECT_EQ(copy.At(-1).Get(), GetCellEmptyString());
}

TEST_F(ValueTest, ManagedValuesOnTheStackCarryTheirChainLinks) {
  CodeBuilder b;
  std::vector<u8> block = b.Build(Header(0, {}, 64));
  RunScope run(block);
  ASSERT_EQ(run.error, nullptr);
  CInterpreter& in = *run.in;
  in.PushInt(-2);
  ScriptString* s = ScriptString::New("hi");
  in.PushString(s);
  in.PushBool(true);
  ScriptString* t = ScriptString::New("yo");
  in.PushString(t);
  const u8* d = in.DataStart();
  s32 i;
  std::memcpy(&i, d, 4);
  EXPECT_EQ(i, -2);
  CellRef r1, r2;
  // The second reference starts at byte 13, which is not aligned for a 32-bit read, so the values
  // are copied out with memcpy.
  std::memcpy(&r1, d + 4, 4);
  std::memcpy(&r2, d + 13, 4);
  EXPECT_EQ(r1, ScriptString::RefOf(s));
  EXPECT_EQ(r2, ScriptString::RefOf(t));
  // First link: distance 0 (none before it), type 5. Second: 9 bytes back, type 5.
  const u8 link1[] = {0, 0, 5, 0};
  const u8 link2[] = {9, 0, 5, 0};
  EXPECT_EQ(std::memcmp(d + 8, link1, 4), 0);
  EXPECT_EQ(d[12], 1);
  EXPECT_EQ(std::memcmp(d + 17, link2, 4), 0);
  EXPECT_EQ(in.GetChainHead(), d + 17);
  // The int takes 4 bytes, each string 4 for its reference and 4 for its link, and the bool 1: 4 +
  // 8 + 1 + 8 = 21.
  EXPECT_EQ(in.Top() - d, 21);
  ScriptString::Release(in.PopString());
  // Popping follows the link 9 bytes back, from offset 17 to 8. PopString hands its reference to
  // the caller, hence the Release around it.
  EXPECT_EQ(in.GetChainHead(), d + 8);
  // Left on the stack: the interpreter's reset releases what the chain still holds.
}
