// The inline script texts the class-list natives compile.
#include <gtest/gtest.h>

#include "TAZ/geObjectNatives.h"

namespace {

TEST(ObjectNativeScripts, TestTextsGetReturnUnlessTheyMentionIt) {
  struct Case {
    const char* test;
    const char* script;
  };
  const Case cases[] = {
      {"c == \"Unit\"", ":bool test(string c){return c == \"Unit\";}"},
      {"return true", ":bool test(string c){return true;}"},
      // Inside a longer word it still counts.
      {"c != \"noreturns\"", ":bool test(string c){c != \"noreturns\";}"},
      {"", ":bool test(string c){return ;}"},
  };
  for (const Case& c : cases) EXPECT_EQ(TAZ::MakeTestScript(c.test), c.script) << c.test;
}

TEST(ObjectNativeScripts, EvalTextWrapsTheScript) {
  EXPECT_EQ(TAZ::MakeEvalScript("WriteLn(c)"), ":void eval(string c){WriteLn(c);}");
}

}  // namespace

#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "TAZ/geClass.h"
#include "TAZSC/ScriptFixture.h"

namespace {

std::vector<std::string> g_Errors;
void CaptureError(const char* line) { g_Errors.push_back(line); }
void Ignore(const char*) {}

struct ObjectNativeRegistration : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    g_Errors.clear();
    KOB::Debug::SetEchoFunctions(Ignore, CaptureError);
    registrars = {CountBefore, TAZ::RegisterObjectNatives, CountAfter};
    ScriptFixture::SetUp();
  }
  void TearDown() override {
    ScriptFixture::TearDown();
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  }
  static void CountBefore() { before = TAZSC::GetNativeCount(); }
  static void CountAfter() { after = TAZSC::GetNativeCount(); }
  static inline KOB::u16 before = 0, after = 0;
};

// Every prototype is accepted: the natives of the table, the four operators, the object list's
// assignment and the three conversions, each in a slot of its own.
TEST_F(ObjectNativeRegistration, EveryPrototypeIsAccepted) {
  for (const std::string& e : g_Errors) ADD_FAILURE() << e;
  EXPECT_EQ(after - before, 146 + 4 + 1 + 3);
  const KOB::u16 O = TAZSC::kTypeObject;
  EXPECT_NE(Native("==", {O, O}), 0);
  EXPECT_NE(Native("!", {O}), 0);
  EXPECT_NE(Native("object::SetPos", {O, TAZSC::kTypePoint, TAZSC::kTypeInt}), 0);
  EXPECT_NE(Native("object::SetPos", {O, TAZSC::kTypePoint}), 0);
  EXPECT_NE(Native("GetClassList", {TAZSC::kTypeString, TAZSC::kTypeString}), 0);
}

}  // namespace
