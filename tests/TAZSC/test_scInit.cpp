/*
 * Registers natives, types, conversions, constants, operators and script functions, then reads
 * back the entries they leave in the compiler and the native table. Most tests start from the
 * fixture's registry, already filled with the built-ins, and reach its compiler through c.
 * Registration calls answer null on success and an error constant otherwise, except
 * RegisterLatentNative, which returns the new entry and null on failure. Natives are numbered in
 * order of registration, so several tests compare counts before and after a call. The last two
 * tests set up their own state, because they examine initialisation itself.
 */
#include <cstring>
#include <fstream>
#include <string>

#include "ScriptFixture.h"

using namespace TAZSC;
using namespace TAZSC::Test;

namespace {
// No test here executes a script, so only the address matters and the arguments need not be
// popped.
s32 Nop(CInterpreter&) { return kNativeDone; }
}  // namespace

using RegistryTest = ScriptFixture;

TEST_F(RegistryTest, PrototypeStringsParse) {
  const u16 P = kTypePointer;
  struct Case {
    const char* text;
    u16 ret;
    // True just for a result that is neither void nor a pointer: "string Choose" has it, "int*
    // object::MemberInt" does not.
    bool byValue;
    bool latent;
    const char* name;
    std::vector<u16> params;
    std::vector<std::string> names;
    // Whether OUT stood before the parameter name. The mark needs no space after it: "OUTpt" gives
    // an out parameter pt, and "OUTPUT" one called PUT.
    std::vector<bool> out;
  } cases[] = {
      {"bool GetBool(string id)", kTypeBool, true, false, "GetBool", {kTypeString}, {"id"}, {0}},
      {"void print(int *i)", 0, false, false, "print", {u16(kTypeInt | P)}, {"i"}, {0}},
      {"void print(point* pt)", 0, false, false, "print", {u16(kTypePoint | P)}, {"pt"}, {0}},
      {"int* object::MemberInt(int this, string name)",
       u16(kTypeInt | P),
       false,
       false,
       "object::MemberInt",
       {kTypeInt, kTypeString},
       {"this", "name"},
       {0, 0}},
      {"string Choose(string caption, string items)",
       kTypeString,
       true,
       false,
       "Choose",
       {kTypeString, kTypeString},
       {"caption", "items"},
       {0, 0}},
      {"void SaveWaterHeightMap  (string filename)",
       0,
       false,
       false,
       "SaveWaterHeightMap",
       {kTypeString},
       {"filename"},
       {0}},
      {"  int   Pad ( int  a ,  box *  b )  ",
       kTypeInt,
       true,
       false,
       "Pad",
       {kTypeInt, u16(kTypeBox | P)},
       {"a", "b"},
       {0, 0}},
      {"void Get(int OUT value, point OUTpt)",
       0,
       false,
       false,
       "Get",
       {kTypeInt, kTypePoint},
       {"value", "pt"},
       {1, 1}},
      {"void Odd(int OUTPUT)", 0, false, false, "Odd", {kTypeInt}, {"PUT"}, {1}},
      {"void latent Wait(int ms)", 0, false, true, "Wait", {kTypeInt}, {"ms"}, {0}},
      {"point* box::min(box *b)",
       u16(kTypePoint | P),
       false,
       false,
       "box::min",
       {u16(kTypeBox | P)},
       {"b"},
       {0}},
      {"void Stop()", 0, false, false, "Stop", {}, {}, {}},
      {"void Stop(void)", 0, false, false, "Stop", {}, {}, {}},
      {"int f(\n\tint a,\r\n int b)",
       kTypeInt,
       true,
       false,
       "f",
       {kTypeInt, kTypeInt},
       {"a", "b"},
       {0, 0}},
  };
  for (const Case& k : cases) {
    Declaration d;
    ASSERT_TRUE(c->ParseHeader(d, k.text)) << k.text;
    EXPECT_EQ(d.ret, k.ret) << k.text;
    EXPECT_EQ(d.retByValue, k.byValue) << k.text;
    EXPECT_EQ(d.latent, k.latent) << k.text;
    EXPECT_EQ(d.name, k.name) << k.text;
    // Must stop the test on a mismatch, because the loop below indexes the expected lists by the
    // parsed count.
    ASSERT_EQ(d.paramCount, k.params.size()) << k.text;
    for (u32 i = 0; i < d.paramCount; ++i) {
      EXPECT_EQ(d.params[i].type, k.params[i]) << k.text << " #" << i;
      EXPECT_EQ(d.params[i].name, k.names[i]) << k.text << " #" << i;
      EXPECT_EQ(d.params[i].out, bool(k.out[i])) << k.text << " #" << i;
    }
    // The text is kept exactly as given, with its extra spaces and line breaks, although the name
    // and types are parsed free of them.
    EXPECT_EQ(d.text, k.text);
  }
}

TEST_F(RegistryTest, BadPrototypesAreRefused) {
  const char* bad[] = {
      "",
      "int",
      "float f(int a)",       // unregistered return type
      "int f(float a)",       // unregistered parameter type
      "int f(int a",          // no closing bracket
      "int f int a)",         // no opening bracket
      "int f(int 1a)",        // invalid parameter name
      "int f(int a,)",        // missing parameter
      "int f(int)",           // no parameter name
      "void* f()",            // pointer to void
      "int object::(int a)",  // empty second part of the name
      "int f(int a; int b)",
  };
  for (const char* text : bad) {
    Declaration d;
    EXPECT_FALSE(c->ParseHeader(d, text)) << text;
    // Registration has to refuse the same text, so a bad prototype cannot get in by way of
    // RegisterNative either.
    EXPECT_EQ(RegisterNative(Nop, text), kErrBadParams) << text;
  }
  // A name may have at most 127 characters: 128 are refused here and 127 accepted just below.
  std::string longName = "int " + std::string(128, 'n') + "()";
  EXPECT_EQ(RegisterNative(Nop, longName.c_str()), kErrBadParams);
  std::string okName = "int " + std::string(127, 'n') + "()";
  EXPECT_EQ(RegisterNative(Nop, okName.c_str()), nullptr);
}

TEST_F(RegistryTest, SixteenParametersAreTheLimit) {
  std::string proto = "void f(";
  // Builds "int p0, int p1" and so on up to p15 and leaves the bracket open, so that the same text
  // can be closed at 16 parameters or extended to 17.
  for (int i = 0; i < 16; ++i) proto += (i ? ", int p" : "int p") + std::to_string(i);
  EXPECT_EQ(RegisterNative(Nop, (proto + ")").c_str()), nullptr);
  EXPECT_EQ(RegisterNative(Nop, (proto + ", int p16)").c_str()), kErrBadParams);
  // All 17 entries are real and valid types, so the refusal can only come from the count.
  u16 types[17] = {};
  for (u16& t : types) t = kTypeInt;
  EXPECT_EQ(GetNativeRegistry().AddNativeTyped(Nop, "g", 0, 17, types), kErrBadParams);
}

TEST_F(RegistryTest, NativeNumbersFollowRegistrationOrder) {
  // The descriptor copy is the first native of a fresh registry.
  EXPECT_EQ(c->m_DescriptorPush, kFirstNative);
  EXPECT_EQ(c->m_DescriptorPop, kFirstNative + 1);
  EXPECT_EQ(c->m_IntConstNative, kFirstNative + 2);
  // The count includes the callback slots below kFirstNative, so it is also the number the next
  // native will get.
  u16 next = GetNativeCount();
  EXPECT_EQ(RegisterNative(Nop, "int Twice(int a)"), nullptr);
  EXPECT_EQ(c->m_Functions.back().native, next);
  EXPECT_EQ(GetNativeCount(), next + 1);
  EXPECT_EQ(GetNativeRegistry().GetNativeTable()[next], &Nop);
}

TEST_F(RegistryTest, BuiltInNativesKeepTheirNumbers) {
  // The operator natives come first, in the operator table's order, beginning with int "+=".
  struct Case {
    // Written relative to kFirstNative; the pinned list further down holds the absolute numbers.
    u16 number;
    const char* signature;
  } cases[] = {
      {kFirstNative, "descriptor copy"},
      {kFirstNative + 4, "bool constant"},
      {kFirstNative + 5, "int +=(int*, int)"},
      {kFirstNative + 6, "int -=(int*, int)"},
      {kFirstNative + 12, "void =(int*, int)"},
      {kFirstNative + 23, "void =(bool*, bool)"},
      {kFirstNative + 28, "void =(string*, string)"},
      {kFirstNative + 30, "void +=(string*, string)"},
  };
  for (const Case& k : cases) EXPECT_EQ(GetNativeSignature(k.number), k.signature) << k.number;
  // Every built-in, pinned: a change of numbering shows up here (and breaks stored bytecode
  // of builds that do not remap by signature).
  std::string actual;
  const std::vector<std::string> all = GetNativeSignatures();
  ASSERT_EQ(all.size(), GetNativeCount());
  for (u32 n = 0; n < GetNativeCount(); ++n) {
    EXPECT_EQ(all[n], GetNativeSignature(u16(n))) << n;
    // The lower slots belong to type callbacks. They are compared with GetNativeSignature above
    // but left out of the pinned list.
    if (n >= kFirstNative) actual += std::to_string(n) + ": " + all[n] + "\n";
  }
  // A file that cannot be opened reads as empty text, which then counts as a difference and fails
  // the test.
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/builtin-native-numbers.txt");
  std::string pinned((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (pinned != actual) {
    // The current list, for a deliberate renumbering.
    std::string path = ::testing::TempDir() + "builtin-native-numbers.txt";
    std::ofstream(path) << actual;
    // Finds the first byte at which the two lists differ, so that the message can show the place
    // and not the whole list.
    std::size_t at = 0;
    while (at < pinned.size() && at < actual.size() && pinned[at] == actual[at]) ++at;
    // Steps back to the start of the line that differs. With a difference at 12 and the last line
    // break before it at 8, the message starts at 9. In the first line there is no earlier break,
    // and npos makes it start at 0.
    at = actual.rfind('\n', at ? at - 1 : 0);
    ADD_FAILURE() << "native numbers changed near: "
                  << actual.substr(at == std::string::npos ? 0 : at + 1, 60)
                  << "\nthe current list is in " << path;
  }
}

TEST_F(RegistryTest, TypesOwnFiveCallbackSlots) {
  // Id 12 owns slots 12 * 5 = 60 to 64, one for each callback in the order given. The third is
  // null on purpose.
  EXPECT_EQ(RegisterType("thing", 12, 4, Nop, Nop, nullptr, Nop, Nop), nullptr);
  const TypeEntry& t = c->m_Types[12];
  EXPECT_EQ(t.slots[0], 60);
  EXPECT_EQ(t.slots[1], 61);
  // A missing callback is recorded as 0 and not as its slot number 62; the ones after it do not
  // move up.
  EXPECT_EQ(t.slots[2], 0);
  EXPECT_EQ(t.slots[3], 63);
  EXPECT_EQ(GetNativeRegistry().GetNativeTable()[64], &Nop);
  // The built-in intarrfixed (id 11) sits in slots 55 to 59.
  EXPECT_EQ(c->m_Types[kTypeIntArrFixed].slots[0], 55);
  EXPECT_NE(GetNativeRegistry().GetNativeTable()[55], nullptr);

  // Valid ids run from 1 to 63, so both neighbours of the range are refused. The next two fail on
  // the name: "int" is already a type and "1x" starts with a digit.
  EXPECT_EQ(RegisterType("zero", 0, 4, Nop, Nop, Nop, Nop, Nop), kErrBadParams);
  EXPECT_EQ(RegisterType("big", 64, 4, Nop, Nop, Nop, Nop, Nop), kErrBadParams);
  EXPECT_EQ(RegisterType("int", 13, 4, Nop, Nop, Nop, Nop, Nop), kErrBadParams);
  EXPECT_EQ(RegisterType("1x", 13, 4, Nop, Nop, Nop, Nop, Nop), kErrBadParams);
  // Registering a used id under a new name is allowed and replaces the entry.
  EXPECT_EQ(RegisterType("thing2", 12, 8, Nop, Nop, Nop, Nop, Nop), nullptr);
  EXPECT_EQ(c->m_Types[12].name, "thing2");
}

TEST_F(RegistryTest, ConversionsKeepTheirCosts) {
  const TypeEntry& b = c->m_Types[kTypeBool];
  ASSERT_EQ(b.conversionCount, 1u);
  EXPECT_EQ(b.conversions[0].target, kTypeInt);
  EXPECT_EQ(b.conversions[0].cost, 15);
  // Id 40 is within range, but no type has been registered under it.
  EXPECT_EQ(RegisterConversion(40, kTypeInt, Nop, 5), kErrBadParams);
  // A type holds at most 16 conversions, and repeating the same target is not refused. The loop
  // starts at the present count, so it fills only what is left.
  for (u32 i = c->m_Types[kTypePoint].conversionCount; i < 16; ++i)
    EXPECT_EQ(RegisterConversion(kTypePoint, kTypeInt, Nop, u16(i)), nullptr);
  EXPECT_EQ(RegisterConversion(kTypePoint, kTypeInt, Nop, 99), kErrUnknown);
}

TEST_F(RegistryTest, TheNativeTableHoldsAtMost4096) {
  while (GetNativeCount() < kNativeSlots) ASSERT_EQ(RegisterNative(Nop, "void f()"), nullptr);
  // Each call below fails on the full table and must not leave a function entry behind that has no
  // native. The size is compared again at the end.
  std::size_t functions = c->m_Functions.size();
  EXPECT_EQ(RegisterNative(Nop, "void f()"), kErrUnknown);
  u16 t[1] = {kTypeInt};
  EXPECT_EQ(GetNativeRegistry().AddNativeTyped(Nop, "g", 0, 1, t), kErrUnknown);
  EXPECT_EQ(RegisterNativeAs(Nop, "h", "int"), kErrUnknown);
  // The function of a conversion takes a native slot as well, so the full table stops it too.
  EXPECT_EQ(RegisterConversion(kTypeInt, kTypeBool, Nop, 1), kErrUnknown);
  EXPECT_EQ(GetNativeCount(), kNativeSlots);
  EXPECT_EQ(c->m_Functions.size(), functions);
}

TEST_F(RegistryTest, StackEffects) {
  ASSERT_EQ(RegisterNative(Nop, "int f(point p, int* q, string s)"), nullptr);
  // The int result adds 4; the point takes 12 bytes off, the pointer 8 and the string 8, which
  // makes -24.
  EXPECT_EQ(c->m_Functions.back().stackEffect, 4 - 12 - 8 - 8);
  FunctionEntry* latent = RegisterLatentNative(Nop, 6, "void Wait(int ms)");
  ASSERT_NE(latent, nullptr);
  EXPECT_EQ(latent->latent, 1);
  // One more than the 6 asked for.
  EXPECT_EQ(latent->stateSize, 7);
  EXPECT_EQ(latent->stackEffect, -4);  // computed before the mark
  // The closing bracket is missing, and failure shows as a null entry here, not as an error
  // constant.
  EXPECT_EQ(RegisterLatentNative(Nop, 6, "void Wait(int ms"), nullptr);
  // The typed latent form marks first: its effect includes the state block.
  const FunctionEntry* sleep = nullptr;
  for (const FunctionEntry& e : c->m_Functions)
    if (e.name == "Sleep") sleep = &e;
  ASSERT_NE(sleep, nullptr);
  EXPECT_EQ(sleep->stateSize, 1);
  // The int argument takes 4 and the state block 1, so -5 in all, whereas Wait above stays at -4
  // despite its state size of 7.
  EXPECT_EQ(sleep->stackEffect, -4 - 1);
}

TEST_F(RegistryTest, NativesByTypeList) {
  // The first type in the list is the result and the rest are parameters, so a lone "int" means a
  // function without any.
  ASSERT_EQ(RegisterNativeAs(Nop, "pfLimit", "int"), nullptr);
  const FunctionEntry& e = c->m_Functions.back();
  EXPECT_EQ(e.name, "pfLimit");
  EXPECT_EQ(e.ret, kTypeInt);
  EXPECT_EQ(e.paramCount, 0u);
  EXPECT_EQ(e.stackEffect, 4);
  // The result may carry OUT but no name, while each parameter needs one. The three refusals below
  // show this: a parameter without a name, an unknown type, and a result with a name.
  ASSERT_EQ(RegisterNativeAs(Nop, "Pair", "string OUT, int a, point* b, bool OUT c"), nullptr);
  const FunctionEntry& p = c->m_Functions.back();
  EXPECT_TRUE(p.decl.retByValue);
  ASSERT_EQ(p.paramCount, 3u);
  EXPECT_EQ(p.params[1], kTypePoint | kTypePointer);
  EXPECT_TRUE(p.decl.params[2].out);
  EXPECT_EQ(RegisterNativeAs(Nop, "Bad", "int, int"), kErrBadParams);
  EXPECT_EQ(RegisterNativeAs(Nop, "Bad", "nothing"), kErrBadParams);
  EXPECT_EQ(RegisterNativeAs(Nop, "Bad", "int x"), kErrBadParams);
}

TEST_F(RegistryTest, ConstantsReplaceEarlierValues) {
  EXPECT_EQ(RegisterIntConstant("pfFailed", 3), nullptr);
  // Giving a constant a second value is no error; the later one wins.
  EXPECT_EQ(RegisterIntConstant("pfFailed", 4), nullptr);
  EXPECT_EQ(c->m_IntConstants["pfFailed"], 4);
  EXPECT_EQ(RegisterStringConstant("Greeting", "salve"), nullptr);
  EXPECT_EQ(c->m_StringConstants["Greeting"], "salve");
  EXPECT_EQ(RegisterIntConstant("2bad", 1), kErrBadParams);
  EXPECT_EQ(RegisterIntConstant("a-b", 1), kErrBadParams);
  // Constant names have the same limit of 127 characters as native names.
  EXPECT_EQ(RegisterStringConstant(std::string(128, 'k').c_str(), ""), kErrBadParams);
}

TEST_F(RegistryTest, OperatorTableIsSortedAfterStartUp) {
  ASSERT_EQ(c->m_OperatorCount, 23u);
  // Only the text is compared, so equal neighbours are allowed; "-" occurs twice.
  for (u32 i = 1; i < c->m_OperatorCount; ++i)
    EXPECT_LE(std::strcmp(c->m_Operators[i - 1].text, c->m_Operators[i].text), 0);
  EXPECT_STREQ(c->m_Operators[0].text, "!");
  EXPECT_STREQ(c->m_Operators[1].text, "!=");
  EXPECT_STREQ(c->m_Operators[2].text, "%");
  // Prefix and infix "-" keep their registration order.
  for (u32 i = 0; i < c->m_OperatorCount; ++i)
    if (std::strcmp(c->m_Operators[i].text, "-") == 0) {
      // Both entries have the same text, so nothing but a stable sort keeps the prefix form in
      // front of the infix one.
      EXPECT_EQ(c->m_Operators[i].kind, kOpPrefix);
      EXPECT_EQ(c->m_Operators[i + 1].kind, kOpInfix);
      break;
    }
  EXPECT_EQ(c->m_MaxPrecedence, 11);
  EXPECT_NE(c->m_AssignToken, 0u);
  // Refused for its length of eight characters, while the table still has room.
  EXPECT_EQ(GetNativeRegistry().AddOperatorSymbol("toolong!", 1, kOpInfix, kAssocLeft),
            kErrBadParams);
  // Fills the table with one repeated symbol, which shows that duplicates are accepted and that
  // the next call fails only because the table is full.
  for (u32 i = c->m_OperatorCount; i < kMaxOperators; ++i)
    EXPECT_EQ(GetNativeRegistry().AddOperatorSymbol("@", 1, kOpInfix, kAssocLeft), nullptr);
  EXPECT_EQ(GetNativeRegistry().AddOperatorSymbol("@", 1, kOpInfix, kAssocLeft), kErrUnknown);
}

TEST_F(RegistryTest, ScriptFunctionDeclarations) {
  NativeRegistry& r = GetNativeRegistry();
  EXPECT_EQ(r.DeclareScriptFunction("int Score(int a)", "Functions/Score.vqs"), nullptr);
  // A different result type is enough to make this a second overload.
  EXPECT_EQ(r.DeclareScriptFunction("string Score(int a)", "Functions/Score2.vqs"), nullptr);
  // Parameter names do not count: with the same result and parameter types this is the first
  // declaration again.
  EXPECT_EQ(r.DeclareScriptFunction("int Score(int b)", "Functions/Score3.vqs"), kErrBadParams);
  EXPECT_EQ(r.DeclareScriptFunction("int Score(void* p)", "x"), kErrBadParams);
  EXPECT_EQ(r.DeclareScriptFunction("int Score(", "x"), kErrBadParams);
  // The three refused declarations have left nothing in the list.
  ASSERT_EQ(r.GetScriptFunctionList().size(), 2u);
  EXPECT_EQ(r.FindScriptFunction("Functions/Score2.vqs"), 1);
  const FunctionEntry& e = c->m_Functions.back();
  EXPECT_TRUE(e.isScript);
  // The entry stores its own position in the function table.
  EXPECT_EQ(e.tableIndex, s32(c->m_Functions.size() - 1));
  EXPECT_EQ(e.code, nullptr);
  u16 before = GetNativeCount();
  EXPECT_EQ(r.DeclareScriptFunction("void latent Walk(point to)", "Walk.vqs"), nullptr);
  EXPECT_EQ(GetNativeCount(), before);  // script functions take no native slot
  EXPECT_EQ(c->m_Functions.back().latent, 1);
}

namespace {
int g_RegistrarCalls = 0;
void CountingRegistrar() {
  ++g_RegistrarCalls;
  RegisterNative(Nop, "void FromModule()");
  // The bracket is never closed, so this registration fails and its result is dropped. The second
  // call of the registrar must still happen.
  RegisterNative(Nop, "broken(");  // a failure leaves the native out and goes on
}
}  // namespace

TEST(RegistryInit, RegistrarsRunInOrderAfterTheBuiltIns) {
  // The handle manager has to exist before the script system starts, and it is destroyed only
  // after the system has shut down.
  TAZ::CreateHandleManager(64, 32);
  Registrar regs[] = {CountingRegistrar, CountingRegistrar};
  g_RegistrarCalls = 0;
  ASSERT_EQ(InitScriptSystem(regs, 2), nullptr);
  EXPECT_EQ(g_RegistrarCalls, 2);
  Compiler* c = GetNativeRegistry().GetCompiler();
  // One name leads to a list of functions. Running the registrar twice puts two entries there,
  // since an equal signature does not replace the earlier native.
  EXPECT_EQ(c->m_Names["FromModule"].size(), 2u);
  // Initialising again rebuilds the same tables.
  u16 count = GetNativeCount();
  // There is no shutdown in between. An equal count shows that the tables were built anew and not
  // appended to.
  ASSERT_EQ(InitScriptSystem(regs, 2), nullptr);
  EXPECT_EQ(GetNativeCount(), count);
  ShutdownScriptSystem();
  TAZ::DestroyHandleManager();
}

TEST(RegistryInit, WithoutAnAssignmentOperatorInitialisationFails) {
  // A bare compiler has no operators registered, so building the keyword table finds no assignment
  // and leaves the error in m_Error.
  Compiler c;
  c.BuildKeywordTable();
  EXPECT_EQ(c.m_Error, kErrBadKeyVal);
}
