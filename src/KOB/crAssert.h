// Assertions: a failed check is logged on "Assert" and, while the "AssertMessage" switch is on,
// offered in a dialog with the choices Debug, Abort, Ignore and Ignore All.
#pragma once

namespace KOB::Debug {

// The dialog's buttons by id.
constexpr int kAssertDebug = 4667;
constexpr int kAssertAbort = 3;
constexpr int kAssertIgnore = 5;
constexpr int kAssertIgnoreAll = 4666;
// Exit code of a run ended by the Abort button.
constexpr int kAssertAbortExitCode = 3;

// The handler behind KOB_ASSERT. siteEnabled belongs to the site (initially true); Ignore All
// clears it so the site only logs from then on. Returns true only for Debug; Abort flushes the
// log and ends the process. Without a display the dialog is not shown (as Ignore). An assertion
// raised while the dialog is up is ignored.
bool AssertFailed(const char* file, int line, const char* expression, bool* siteEnabled);
// Prepares the dialog; AssertFailed calls it when needed.
void BuildAssertDialog();
// Stops in the debugger when one is attached.
void DebugBreak();

// The dialog: shows the text and returns a button id. Tests replace it; null restores the
// message box. Returns the previous one.
using AssertDialog = int (*)(const char* text);
AssertDialog SetAssertDialog(AssertDialog dialog);

}  // namespace KOB::Debug

#define KOB_ASSERT(expr)                                                                         \
  do {                                                                                           \
    static bool kobAssertSiteEnabled = true;                                                     \
    if (!(expr) && ::KOB::Debug::AssertFailed(__FILE__, __LINE__, #expr, &kobAssertSiteEnabled)) \
      ::KOB::Debug::DebugBreak();                                                                \
  } while (0)
