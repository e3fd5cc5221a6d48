// The compiler through its entry points: block headers, bodies without braces, overloads, method
// calls, script and latent calls, named constants, and malformed input.
#include <cstring>
#include <string>

#include "KOB/crDebug.h"
#include "ScriptFixture.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scToken.h"

using namespace TAZSC;
using namespace TAZSC::Test;

namespace {

// Lines the debug echo delivers. The echo takes plain function pointers, which can't carry the
// fixture, so the log is global. Tests that look at g_Log[0] clear it before each further
// compilation.
std::vector<std::string> g_Log;
void Capture(const char* line) { g_Log.push_back(line); }

// Takes the whole 12-byte operand off the stack and leaves a 4-byte int, so that (3, 0, 0) gives
// 10.
s32 PointShifted(CInterpreter& in) {
  s32 p[3];
  in.Pop(p, 12);
  in.PushInt(p[0] + 7);
  return kNativeDone;
}
// An int (4 bytes) and a string (8 bytes) make 12 bytes in either order, so one body fits both Amb
// signatures.
s32 Nop2(CInterpreter& in) {
  in.Drop(12);
  return kNativeDone;
}

// The two Amb overloads differ only in parameter order, which is what lets a call with two ints
// cost the same for both.
void CompilerNatives() {
  RegisterNative(PointShifted, "int point::Shifted(point p)");
  RegisterNative(Nop2, "void Amb(int a, string b)");
  RegisterNative(Nop2, "void Amb(string a, int b)");
  RegisterIntConstant("FORTY", 40);
  RegisterStringConstant("GREETING", "hi");
}

// Adds the natives above to the script system and captures debug output. The registrar list is
// filled before the base SetUp runs, and the echo is unhooked before the base TearDown, so nothing
// printed there lands in g_Log.
struct CompilerTest : ScriptFixture {
  void SetUp() override {
    registrars = {CompilerNatives};
    ScriptFixture::SetUp();
    g_Log.clear();
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  void TearDown() override {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    ScriptFixture::TearDown();
  }
  // An empty vector means the compilation failed; the reasons are then in c->GetErrors(). The name
  // appears only in messages, apart from a leading colon, which marks inline text.
  std::vector<u8> Compile(const char* source, const char* name = "test.vqs") {
    return CompileScriptSource(name, source, nullptr);
  }
  // The first compile error of the last compilation, "" when none.
  std::string FirstError() const {
    for (const CompileError& e : c->GetErrors())
      if (e.fatal) return e.text;
    return "";
  }
  // For blocks without parameters that end within one slice of a million instructions. The checks
  // are EXPECT because gtest's ASSERT returns without a value and so can't be used in a function
  // that returns one.
  s32 RunInt(const std::vector<u8>& block) {
    RunScope run(block);
    EXPECT_EQ(run.error, nullptr);
    run.in->Execute(1000000);
    EXPECT_EQ(run.in->GetRunState(), kRunFinished);
    return run.IntResult();
  }
  bool ListingHas(const std::vector<u8>& block, const char* text) {
    for (const std::string& l : ListBlock(block.data(), block.size()))
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

// Pins the frame layout a caller must fill. The return type and the parameter named OUTs carry
// kTypeByValue, while a and b do not.
TEST_F(CompilerTest, BlockHeaderDescribesTheFrame) {
  std::vector<u8> block = Compile("int f(int a, point *p, string OUTs, bool b) { return a; }");
  ASSERT_FALSE(block.empty()) << FirstError();
  CodeHeader h = CodeHeader::Read(block.data());
  EXPECT_EQ(h.marker, 0xFF);
  EXPECT_EQ(h.ret, kTypeInt | kTypeByValue);
  EXPECT_EQ(h.paramCount, 4);
  EXPECT_EQ(h.params[0], kTypeInt);
  EXPECT_EQ(h.params[1], kTypePoint | kTypePointer);
  EXPECT_EQ(h.params[2], kTypeString | kTypeByValue);
  EXPECT_EQ(h.params[3], kTypeBool);
  EXPECT_EQ(h.params[4], 0);
  // 25 bytes in all: the bool takes a single byte and no padding follows it.
  EXPECT_EQ(h.paramBytes, 4u + 4 + 8 + 8 + 1);  // return slot, int, descriptor, string, bool
  // At least 37 bytes: the 25 above plus 12 of working stack for the body.
  EXPECT_GE(h.dataSize, h.paramBytes + 8 + 4);
  EXPECT_EQ(h.latent, 0);
  EXPECT_EQ(block.size(), kCodeHeaderSize + h.codeSize);
  EXPECT_EQ(block.back(), OP_END);

  std::vector<u8> empty = Compile("void g() {}");
  ASSERT_FALSE(empty.empty());
  h = CodeHeader::Read(empty.data());
  EXPECT_EQ(h.paramBytes, 0u);
  EXPECT_EQ(h.ret, 0);
  // An empty body is just the END instruction, which is also counted in codeSize.
  EXPECT_EQ(h.codeSize, 1u);
}

// A pointer result is flagged with kTypePointer in place of kTypeByValue, and the literal 0 is
// accepted as its value.
TEST_F(CompilerTest, AddressResultIsMarkedInTheHeader) {
  std::vector<u8> block = Compile("int* f() { return 0; }");
  ASSERT_FALSE(block.empty()) << FirstError();
  EXPECT_EQ(CodeHeader::Read(block.data()).ret, kTypeInt | kTypePointer);
}

// With no braces the value of the expression is the result, and the closing semicolon is optional.
// The type list "int OUT" supplies the return slot that a function header would otherwise declare.
// All three bodies give 7: 1 + 6 twice, then 40 - 33.
TEST_F(CompilerTest, BodyWithoutBracesReturnsItsExpression) {
  const char* bodies[] = {"1 + 2 * 3", "1 + 2 * 3;", "FORTY - 33"};
  for (const char* body : bodies) {
    CToken tok(body, 0);
    u32 size = 0;
    u8* raw = c->CompileWithTypeList(tok, size, "int OUT");
    ASSERT_NE(raw, nullptr) << body << ": " << FirstError();
    // The compiler hands over a new[] array, so the bytes are copied before it is deleted.
    std::vector<u8> block(raw, raw + size);
    delete[] raw;
    EXPECT_EQ(RunInt(block), 7) << body;
  }
}

// The two brace messages differ by one word because a lone expression and a list of statements are
// reported differently; both texts are matched exactly.
TEST_F(CompilerTest, TypeListsAndClosingBraces) {
  u32 size = 0;
  CToken bad("1", 0);
  EXPECT_EQ(c->CompileWithTypeList(bad, size, "int, nosuchtype x"), nullptr);
  EXPECT_EQ(FirstError(), "Can't parse parameter string.\n");

  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {"5; }", "Closing } without corresponding opening."},
      {"int a; a = 1; a = 2; }", "Closing } without correspond opening."},
      {"int a; a = 1; ]", "Unexpected starting token for factor."},
  };
  for (const Case& k : cases) {
    CToken tok(k.body, 0);
    EXPECT_EQ(c->CompileWithTypeList(tok, size, "void"), nullptr) << k.body;
    EXPECT_EQ(FirstError(), k.error) << k.body;
  }
}

// Either overload needs one int turned into a string for Amb(1, 2), so neither wins. The failure
// leaves two entries: the ambiguity first, then the failed lookup.
TEST_F(CompilerTest, EqualCostOverloadsAreAmbiguous) {
  EXPECT_TRUE(Compile("void f() { Amb(1, 2); }").empty());
  ASSERT_EQ(c->GetErrors().size(), 2u);
  EXPECT_EQ(c->GetErrors()[0].text, "Cannot resolve function call for Amb");
  EXPECT_EQ(c->GetErrors()[1].text, "No matching function with name Amb");
  // An exact argument breaks the tie.
  EXPECT_FALSE(Compile("void f() { Amb(1, \"x\"); }").empty()) << FirstError();
}

// A fresh local point has 0 as its first component, so the sum is 0 + 7 + 40 = 47.
TEST_F(CompilerTest, MethodCallsPassTheOperandFirst) {
  std::vector<u8> block = Compile("int f() { point p; return p.Shifted() + FORTY; }");
  ASSERT_FALSE(block.empty()) << FirstError();
  EXPECT_EQ(RunInt(block), 47);
  // A leading dot calls the method on the local named "this".
  block = Compile("int f(point this) { .Shifted(); }");
  ASSERT_FALSE(block.empty()) << FirstError();
  ArgPacker args;
  // The result is 3 + 7 = 10. The body has no return statement: the value of its last expression
  // becomes the result.
  args.Point(3, 0, 0);
  RunScope run(block, args);
  run.in->Execute(100);
  EXPECT_EQ(run.IntResult(), 10);
}

// The script sees \065\0x42. Three plain digits are read as decimal, so 65 is A (octal would give
// the character 5), and 0x42 is B. The + binds before ==, so the joined text is what gets
// compared.
TEST_F(CompilerTest, StringConstantsAndEscapes) {
  std::vector<u8> block =
      Compile("bool f() { string s = \"\\065\\0x42\"; s + GREETING == \"ABhi\"; }");
  ASSERT_FALSE(block.empty()) << FirstError();
  RunScope run(block);
  run.in->Execute(100);
  bool result = false;
  // The return slot is at the start of the frame, hence offset 0.
  ASSERT_EQ(run.in->GetValue(0, &result), nullptr);
  EXPECT_TRUE(result);
}

// Calling a script function does not set the header's latent flag, although its opcode is a latent
// one; calling Sleep does.
TEST_F(CompilerTest, ScriptFunctionsAndLatentNativesGetTheirCalls) {
  ASSERT_EQ(GetNativeRegistry().DeclareScriptFunction("int Twice(int n)", "twice.vqs"), nullptr);
  std::vector<u8> block = Compile("int f() { return Twice(3); }");
  ASSERT_FALSE(block.empty()) << FirstError();
  EXPECT_TRUE(ListingHas(block, "CALL_SCRIPT_LATENT\t\tf:Twice, st:0"));
  EXPECT_EQ(CodeHeader::Read(block.data()).latent, 0);

  block = Compile("void f() { Sleep(5); }");
  ASSERT_FALSE(block.empty()) << FirstError();
  EXPECT_EQ(CodeHeader::Read(block.data()).latent, 1);
  const u8* code = block.data() + kCodeHeaderSize;
  // SRC_LINE (5 bytes), CONS_I (7 bytes), then the latent CALL with the one-byte state block.
  EXPECT_EQ(code[0], OP_SRC_LINE);
  EXPECT_EQ(code[12], OP_CALL_LATENT);
  // The call's opcode is at 5 + 7 = 12, its native number at 13 and 14, and the size of its state
  // block at 15.
  EXPECT_EQ(ReadU16(code + 15), 1);
}

// The stray semicolon after "a =" is on the fourth source line, and the message must carry that
// number. Inline text, whose name starts with a colon, is shown as <immediate> instead of by its
// source.
TEST_F(CompilerTest, ErrorsNameTheSourceAndLine) {
  EXPECT_TRUE(Compile("void f()\n{\n  int a;\n  a = ;\n}", "Data/x.vqs").empty());
  ASSERT_FALSE(g_Log.empty());
  EXPECT_NE(g_Log[0].find("Data/x.vqs(4): "), std::string::npos) << g_Log[0];
  EXPECT_NE(g_Log[0].find("Unexpected starting token for factor."), std::string::npos);

  g_Log.clear();
  EXPECT_TRUE(Compile("void f() { x; }", ":void f() { x; }").empty());
  ASSERT_FALSE(g_Log.empty());
  EXPECT_NE(g_Log[0].find("<immediate>"), std::string::npos) << g_Log[0];

  g_Log.clear();
  EXPECT_TRUE(Compile("void f(int a, int a) { }").empty());
  EXPECT_EQ(FirstError(), "Params info incorrect.\n");
  g_Log.clear();
  EXPECT_TRUE(Compile("void f(nosuch a) { }").empty());
  ASSERT_FALSE(g_Log.empty());
  EXPECT_NE(g_Log[0].find("test.vqs(1): Invalid script description"), std::string::npos)
      << g_Log[0];
}

// The result is the local's 5, not the argument 1: the inner declaration wins the name from there
// on.
TEST_F(CompilerTest, ParametersCanBeHiddenByLocals) {
  std::vector<u8> block = Compile("int f(int a) { int a = 5; return a; }");
  ASSERT_FALSE(block.empty()) << FirstError();
  ArgPacker args;
  args.Int(1);
  RunScope run(block, args);
  run.in->Execute(100);
  EXPECT_EQ(run.IntResult(), 5);
}

// Each unit makes the parser recurse in another way, through expressions, blocks, assignments,
// conditions or calls. Five thousand levels must end in a reported error instead of exhausting the
// native stack.
TEST_F(CompilerTest, DeepNestingFailsCleanly) {
  for (const char* unit : {"(", "{", "a = ", "if (1) ", "[", "-(", "f("}) {
    std::string body = "void f() { int a; ";
    for (int i = 0; i < 5000; ++i) body += unit;
    body += "1";
    EXPECT_TRUE(Compile(body.c_str()).empty()) << unit;
    EXPECT_FALSE(FirstError().empty()) << unit;
  }
}

TEST_F(CompilerTest, DepthCoversEveryRun) {
  // Conversions that grow a value sit below later arguments; the frame must still hold them.
  std::vector<u8> block = Compile(
      "string f() { bool b = true; string s; s = b + 1 + (1 + (2 + (3 + (4 + \"x\")))); return s + "
      "s + 1; }");
  ASSERT_FALSE(block.empty()) << FirstError();
  // The ints 1 to 4 wait on the stack while the inner parentheses are worked out, and each grows
  // from 4 to 8 bytes on becoming a string. A frame sized before that growth would make this run
  // fail.
  RunScope run(block);
  run.in->Execute(1000);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished) << (run.in->GetError() ? run.in->GetError() : "");
}

TEST_F(CompilerTest, InlineOperatorsStillFaultOnShortStacks) {
  // Hand-made code whose operator finds too few bytes: the run fails instead of reading below
  // the frame, whether the operator runs inline or as its native.
  for (const char* name : {"+", "<", "="}) {
    // Assignment is looked up by a pointer to its target, the other two by a plain int. One int is
    // all the code pushes: + and < need 8 bytes and = needs 12, but only 4 are there.
    u16 first = std::strcmp(name, "=") == 0 ? u16(kTypeInt | kTypePointer) : u16(kTypeInt);
    CodeBuilder b;
    b.ConsI(c->m_IntConstNative, 1);
    b.Call(Native(name, {first, kTypeInt}));
    std::vector<u8> block = b.Build(Header(0, {}, 16));
    RunScope run(block);
    run.in->Execute(100);
    EXPECT_EQ(run.in->GetRunState(), kRunFailed) << name;
    EXPECT_STREQ(run.in->GetError(), kErrStackFault) << name;
  }
}

// Execute returns the number of instructions it ran, and the loop needs about 9,000, so it takes
// several slices to finish.
TEST_F(CompilerTest, BudgetCountsInlineInstructions) {
  std::vector<u8> block = Compile("int f() { int i; while (i < 1000) i += 1; return i; }");
  ASSERT_FALSE(block.empty()) << FirstError();
  RunScope run(block);
  // Each round is nine instructions; the first slice stops exactly at its budget.
  EXPECT_EQ(run.in->Execute(100), 100u);
  EXPECT_EQ(run.in->GetRunState(), kRunSuspended);
  while (run.in->GetRunState() == kRunSuspended) run.in->Execute(1000);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
  EXPECT_EQ(run.IntResult(), 1000);
}

TEST_F(CompilerTest, SlicesOfAnySizeRunTheSameProgram) {
  // Budgets of 1 to 4 split the statement shapes the interpreter runs as one step; every budget
  // must give the same result after the same number of instructions.
  std::vector<u8> block = Compile(
      "int f() { int i, s, t = 3; bool b; for (i = 0; i < 50; i += 1) { s += i; s -= t; t = i; "
      "if (i >= 25) s = s * 2 - i; b = i != 7; s += b; WriteLn(s += 0); } return s; }");
  ASSERT_FALSE(block.empty()) << FirstError();
  // Swallows the 50 lines that WriteLn prints in each of the six runs.
  SetConsoleWriter([](const char*, std::size_t) {});
  s32 expected = 0;
  u64 expectedCount = 0;
  // The million must come first: that run finishes in one slice and sets the values the others are
  // compared with.
  for (u32 budget : {1000000u, 1u, 2u, 3u, 4u, 7u}) {
    RunScope run(block);
    u64 count = 0;
    do count += run.in->Execute(budget);
    while (run.in->GetRunState() == kRunSuspended);
    ASSERT_EQ(run.in->GetRunState(), kRunFinished) << budget;
    if (budget == 1000000u) {
      expected = run.IntResult();
      expectedCount = count;
    } else {
      EXPECT_EQ(run.IntResult(), expected) << budget;
      EXPECT_EQ(count, expectedCount) << budget;
    }
  }
  SetConsoleWriter(nullptr);
}

TEST_F(CompilerTest, EveryCompilationStartsWithItsOwnErrors) {
  // A body error first, then sources whose header fails: the list holds only the new error.
  const char* badHeaders[] = {"int f(nosuchtype x) { return 1; }", "no brace at all", "\n\n) { }"};
  for (const char* source : badHeaders) {
    EXPECT_TRUE(Compile("void f() { Amb(1, 2); }").empty());
    ASSERT_FALSE(c->GetErrors().empty());
    EXPECT_TRUE(Compile(source).empty()) << source;
    ASSERT_EQ(c->GetErrors().size(), 1u) << source;
    EXPECT_EQ(c->GetErrors()[0].line, 1) << source;
    EXPECT_EQ(c->GetErrors()[0].text, "Invalid script description") << source;
    EXPECT_TRUE(c->GetErrors()[0].fatal);
  }
  // A good compilation after a failed header leaves the list empty.
  EXPECT_FALSE(Compile("int f() { return 1; }").empty());
  EXPECT_TRUE(c->GetErrors().empty());
}

}  // namespace
