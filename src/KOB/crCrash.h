// The crash handler: a fault or an escaped exception under RunProtected writes a crash report into
// the log, closes it and leaves sorted copies in the crash folder, then ends the process.
#pragma once
#include <cstddef>

#include "KOB/crTypes.h"
#include "platform/plCrash.h"

namespace KOB::Debug {

using ProtectedMain = int (*)();
using CrashHook = void (*)();

// Exit code of a process ended by the crash handler (the -1 of the system's exit call).
constexpr int kCrashExitCode = 255;

// Runs main with the crash handler installed for the calling thread and returns its result. A
// fault, or an exception nobody catches, writes the crash report, calls hook (may be null; it adds
// lines to the report and must not throw), closes the log, saves the crash files, copies the
// crash copy to "autotest.crash" and ends the process with kCrashExitCode.
int RunProtected(ProtectedMain main, CrashHook hook);

// The report into the log, from the faulting thread's state.
void WriteCrashReport(const platform::CrashContext& context);
// No minidumps on this system: writes nothing.
void WriteMiniDump(const platform::CrashContext& context);
// The report's name of a platform::FaultCode.
const char* GetExceptionName(u32 code);
// Renames the closed log to "<user>-<name>.crash" and copies it into the crash folder, in a
// sub-folder named after the faulting function when it is known.
void SaveCrashFiles();
// Copies the crash copy of the log to target (overwritten); false when there is none.
bool CopyCrashLog(const char* target);

// The short name of the function that faulted ("" when unknown) and where the crash copy of the
// log went ("" when none was made).
const char* GetFaultFunctionName();
const char* GetCrashCopyPath();

}  // namespace KOB::Debug
