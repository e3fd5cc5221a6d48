#include <gtest/gtest.h>

#include <cstring>

#include "KOB/crException.h"

using namespace KOB;

namespace {
class ExSample : public Exception {};

[[noreturn]] void ThrowSample(int* line) {
  *line = __LINE__ + 1;
  KOB_THROW(ExSample);
}
}  // namespace

TEST(Exception, RecordsThrowSiteAcrossCopies) {
  int line = 0;
  try {
    ThrowSample(&line);
  } catch (const Exception& e) {
    Exception copy(e);
    Exception assigned;
    assigned = copy;
    const Exception& self = assigned;
    assigned = self;
    for (const Exception* x : {&e, static_cast<const Exception*>(&copy), static_cast<const Exception*>(&assigned)}) {
      EXPECT_STREQ(ShortFileName(x->GetFile()), "test_crException.cpp");
      EXPECT_EQ(x->GetLine(), line);
    }
    // A later throw elsewhere changes the globals, not an exception already built.
    try {
      KOB_THROW(ExCritical, "[[90][Critical Error][]]");
    } catch (const ExCritical& c) {
      EXPECT_EQ(c.GetMessage(), "[[90][Critical Error][]]");
      EXPECT_NE(c.GetLine(), line);
    }
    EXPECT_EQ(e.GetLine(), line);
    EXPECT_EQ(g_ThrowFile, e.GetFile());  // same file, pointer not copied
  }
}

TEST(Exception, ShortFileNameTakesTheLastComponent) {
  EXPECT_STREQ(ShortFileName("src\\KOB\\crDebug.cpp"), "crDebug.cpp");
  EXPECT_STREQ(ShortFileName("src/KOB/crDebug.cpp"), "crDebug.cpp");
  EXPECT_STREQ(ShortFileName("plain.cpp"), "plain.cpp");
  EXPECT_STREQ(ShortFileName(nullptr), "");
}

TEST(Exception, CriticalCopiesItsMessage) {
  std::string text = "disk on fire";
  ExCritical e(text.c_str());
  text[0] = 'X';
  ExCritical copy(e);
  EXPECT_EQ(copy.GetMessage(), "disk on fire");
}

// Source locations are named from the project folder on, however the build named the file (an
// absolute path, or one relative to the build folder): a throw, a log line's location and an
// assertion's line. Paths outside the project stay as they are.
TEST(Exception, SourceLocationsAreNamedFromTheProjectFolder) {
  constexpr const char* kThisFile = "tests/KOB/test_crException.cpp";
  EXPECT_STREQ(SourcePath(__FILE__), kThisFile) << __FILE__;
  int line = 0;
  try {
    ThrowSample(&line);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.GetFile(), kThisFile);
  }
  const char* outside[] = {"/usr/include/c++/13/bits/stl_vector.h", "plain.cpp",
                           "src/KOB/crDebug.cpp", ""};
  for (const char* path : outside) EXPECT_EQ(SourcePath(path), path) << path;
  EXPECT_EQ(SourcePath(nullptr), nullptr);
}
