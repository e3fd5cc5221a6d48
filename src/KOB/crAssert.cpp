/*
 * Handles a failed assertion: it is logged, then shown in a dialog if both its site and the
 * message switch allow that, and the chosen button decides what follows. The dialog is called
 * through a replaceable function pointer, whose default builds the buttons on first use. Only the
 * Debug choice returns true, which makes KOB_ASSERT break at the failing site.
 */
#include "KOB/crAssert.h"

#include <cstdio>
#include <cstring>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "platform/plAssertBox.h"
#include "platform/plCrash.h"

namespace KOB::Debug {

namespace {

// The dialog's message is cut to this many bytes.
constexpr std::size_t kMessageSize = 512;

constinit bool g_InAssert = false;
constinit bool g_DialogBuilt = false;
constinit platform::AssertButton g_Buttons[4] = {};

int ShowMessageBox(const char* text) {
  BuildAssertDialog();
  return platform::ShowAssertBox("Assert", text, g_Buttons, 4);
}

constinit AssertDialog g_Dialog = ShowMessageBox;

// The path after its second-to-last separator: the folder and the file name.
const char* ShortPath(const char* path) {
  // "src/KOB/crAtom.cpp" gives "KOB/crAtom.cpp"; a path with fewer than two separators is returned
  // whole.
  const char* last = nullptr;
  const char* secondLast = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') {
      secondLast = last;
      last = p;
    }
  return secondLast ? secondLast + 1 : path;
}

}  // namespace

void BuildAssertDialog() {
  if (g_DialogBuilt) return;
  g_Buttons[0] = {"Debug", kAssertDebug};
  g_Buttons[1] = {"Abort", kAssertAbort};
  g_Buttons[2] = {"Ignore", kAssertIgnore};
  g_Buttons[3] = {"Ignore All", kAssertIgnoreAll};
  g_DialogBuilt = true;
}

bool AssertFailed(const char* file, int line, const char* expression, bool* siteEnabled) {
  // An assertion that fails inside the logging or the dialog below returns here, which prevents
  // endless recursion.
  if (g_InAssert) return false;
  g_InAssert = true;
  file = file ? SourcePath(file) : "";
  if (!expression) expression = "";
  if (g_CatAssert.enabled)
    Error(g_CatAssert, "%s(%d): ASSERT(%s) failed (time #t)\r\n  Context #c\r\n", file, line,
          expression);

  bool debug = false;
  // A site that passes no flag is only logged.
  if (siteEnabled && *siteEnabled && GetAssertMessage()) {
    char text[kMessageSize];
    std::snprintf(text, sizeof text, "%s(%d): %s", ShortPath(file), line, expression);
    switch (g_Dialog(text)) {
      case kAssertAbort:
        // Done has to come first, since the next call ends the process.
        Done();
        platform::ExitNow(kAssertAbortExitCode);
      case kAssertIgnoreAll:
        *siteEnabled = false;
        break;
      case kAssertDebug:
        debug = true;
        break;
      default:  // Ignore, or no dialog could be shown
        break;
    }
  }
  g_InAssert = false;
  return debug;
}

void DebugBreak() { platform::DebugBreak(); }

AssertDialog SetAssertDialog(AssertDialog dialog) {
  AssertDialog previous = g_Dialog;
  g_Dialog = dialog ? dialog : ShowMessageBox;
  return previous;
}

}  // namespace KOB::Debug
