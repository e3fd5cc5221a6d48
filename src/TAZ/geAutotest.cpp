/*
 * Finds the scripts in two fixed folders, has the script cache compile each one and counts those
 * that yield no code. The flag and the runner are independent: RunAutoTests does not look at the
 * flag, so testing IsAutoTest is left to the caller. The counter is shared state that each run
 * resets, so it describes the latest run alone.
 */
#include "TAZ/geAutotest.h"

#include <string>
#include <vector>

#include "KOB/crMain.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "TAZSC/scCache.h"

namespace TAZ {

KOB::Debug::Category g_CatAutotest("Autotest", true, 0);

namespace {

bool g_AutoTest = false;
int g_Failures = 0;

const char* const kTestFolders[] = {"Missions/", "Data/Scripts/"};
const char* const kScriptPattern = "*.vqs";

bool EqualsIgnoringCase(const char* a, const char* b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  // Both texts must end together: "-autotes" against "-autotest" leaves the loop at the shorter
  // one's end and gives false.
  return *a == *b;
}

}  // namespace

void InitAutoTest() {
  g_AutoTest = KOB::GetArgCount() >= 1 && KOB::GetArg(0) &&
               EqualsIgnoringCase(KOB::GetArg(0), "-autotest");
}

bool IsAutoTest() { return g_AutoTest; }

void StartAutoTests() { RunAutoTests(); }

int RunAutoTests() {
  g_Failures = 0;
  int count = 0;
  for (const char* folder : kTestFolders) {
    std::vector<std::string> paths;
    // A folder that does not exist contributes no paths.
    if (KOB::FS::Exists(folder)) KOB::FS::FindFilesRecursive(paths, folder, kScriptPattern);
    for (const std::string& path : paths) {
      ++count;
      if (!RunAutoTestScript(path.c_str())) ++g_Failures;
    }
  }
  KOB_LOG(g_CatAutotest, "Autotest: %d script(s) compiled, %d without code", count, g_Failures);
  return g_Failures;
}

bool RunAutoTestScript(const char* path) {
  // Only the two file exceptions below become a failed script; another one would pass through
  // RunAutoTests and end the run.
  try {
    // Compiling reports its own errors; the code is never run.
    if (TAZSC::ScriptCache::GetByString(path, false)) return true;
    // The cache reads a file that vanished as no code; say why.
    if (!KOB::FS::Exists(path)) KOB_ERROR(g_CatAutotest, "Missing file: %s", path);
    return false;
  } catch (const KOB::FS::ExFileNotFound&) {
    KOB_ERROR(g_CatAutotest, "Missing file: %s", path);
  } catch (const KOB::FS::ExAccessDenied&) {
    KOB_ERROR(g_CatAutotest, "Access denied for file %s", path);
  }
  return false;
}

int GetAutoTestFailures() { return g_Failures; }

}  // namespace TAZ
