// Which paths scripts may write, and the listener's conversion to world units.
#include <gtest/gtest.h>

#include "ZUN/rules/GameSc.h"

namespace ZUN {
namespace {

// The first folder must be "write" in any letter case, with a file name below it. Backslashes,
// drive letters, empty steps and parent steps are refused, even where the path would end up below
// the mount again.
TEST(ScriptWritePath, OnlyFilesBelowTheWriteMountThatStayInside) {
  const struct {
    const char* path;
    bool writable;
  } cases[] = {
      {"write/out.txt", true},
      {"WRITE/Saves/slot.txt", true},
      {"write/a/b/c.txt", true},
      {"write/..x", true},  // a name that begins with dots, not a parent step
      {"", false},
      {nullptr, false},
      {"write", false},
      {"write/", false},
      {"write//x.txt", false},
      {"out.txt", false},
      {"writer/out.txt", false},
      {"Data/const.ini", false},
      {"write/../out.txt", false},
      {"write/a/../../out.txt", false},
      {"..", false},
      {"../write/out.txt", false},
      {"/write/out.txt", false},
      {"/etc/passwd", false},
      {"c:/write/out.txt", false},
      {"C:\\write\\out.txt", false},
      {"\\\\server\\share\\x", false},
      {"write\\out.txt", false},
      {"write/sub\\out.txt", false},
      {"write/..\\out.txt", false},
  };
  // The null case needs a substitute text, since a null char pointer must not be streamed into the
  // message.
  for (const auto& c : cases)
    EXPECT_EQ(IsScriptWritePath(c.path), c.writable) << (c.path ? c.path : "(null)");
}

// 12.345 becomes 1234.5 and is cut to 1234. A radius is cut too: 0.019 gives 1.9 and so 1, where
// rounding would give 2.
TEST(ListenerUnits, RendererUnitsTimesHundredTruncated) {
  const float at[3] = {12.345f, -0.5f, 0.0f};
  const KOB::Point p = ListenerWorldPos(at);
  EXPECT_EQ(p.x, 1234);
  EXPECT_EQ(p.y, -49);  // -50 + 0.1, truncated toward zero
  EXPECT_EQ(p.z, 0);
  EXPECT_EQ(ListenerWorldRadius(50.0f), 5000);
  EXPECT_EQ(ListenerWorldRadius(0.019f), 1);
}

}  // namespace
}  // namespace ZUN
