// The text of the "Critical Error" box: a code of where the exception was thrown, or its own text.
#include <gtest/gtest.h>

#include <cstdio>

#include "KOB/crUtil.h"
#include "ZUN/shell/Main.h"

namespace {

std::string Code(const char* hashed, int line) {
  char code[32];
  std::snprintf(code, sizeof code, "[[88][%08X:%04X][]]", unsigned(KOB::SuperFastHash(hashed)),
                unsigned(line));
  return code;
}

TEST(CriticalError, TheCodeHashesTheLowerCaseFileNameFromItsFolderSeparator) {
  const struct {
    const char* file;
    int line;
    // The last separator stays in the hashed text, as a backslash whichever slash the path used; a
    // bare name has none and so gets a different code.
    const char* hashed;
  } cases[] = {
      {".\\Main.cpp", 42, "\\main.cpp"},
      {"./Main.cpp", 42, "\\main.cpp"},
      {"/work/src/ZUN/MAIN.CPP", 0x1234, "\\main.cpp"},
      {"Main.cpp", 7, "main.cpp"},
      {"", 1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZUN::CriticalErrorCode(c.file, c.line), Code(c.hashed, c.line)) << c.file;
  // The first 14 characters are the 6 of "[[88][" and 8 hash digits.
  EXPECT_EQ(ZUN::CriticalErrorCode(".\\Main.cpp", 42).substr(14), ":002A][]]");
}

TEST(CriticalError, TheBoxShowsABracketedTextOrTheCode) {
  // Set before the texts are made: `plain` has no bracketed text, so its message carries the code
  // of this place.
  KOB::g_ThrowFile = ".\\Main.cpp";
  KOB::g_ThrowLine = 42;
  const KOB::ExCritical own("[[5][The disk is full][]]"), plain("disk full");
  EXPECT_EQ(ZUN::CriticalErrorText(own), "The disk is full");
  const std::string text = ZUN::CriticalErrorText(plain);
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08X", unsigned(KOB::SuperFastHash("\\main.cpp")));
  // Searching back from position 0 matches only at the very start.
  EXPECT_EQ(text.rfind("Unspecified error occurred (code ", 0), 0u) << text;
  EXPECT_NE(text.find(std::string(hash) + ":002A"), std::string::npos) << text;
  EXPECT_NE(text.find("Game will now close."), std::string::npos) << text;
}

}  // namespace
