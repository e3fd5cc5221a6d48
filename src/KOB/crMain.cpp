/*
 * Keeps the process's command line, as one text and as separate words, and runs the game unless
 * another copy holds the instance guard. Both the record and the guard are function-local statics,
 * created on first use, so the accessors need no set-up call. WinMain stores the words first, so
 * that the refusal check can already read them through GetArg; it then asks the guard, runs the
 * game, and releases the guard once the game has returned.
 */
#include "KOB/crMain.h"

#include <cstdio>

#include "KOB/crAllocator.h"
#include "platform/plInstance.h"

namespace KOB {

namespace {

// Fixed name of the single-instance guard, shared by every build that must exclude the others.
constexpr char kInstanceName[] = "kob-6f1d2a90-4c3b-4e57-9a08-3d5e7b1c2f64";

struct ProcessRecord {
  std::string commandLine;
  std::vector<std::string> args;
  int showCommand = 1;
};

ProcessRecord& Process() {
  static ProcessRecord record;
  return record;
}

Platform::InstanceGuard& Guard() {
  static Platform::InstanceGuard guard;
  return guard;
}

}  // namespace

// The text a "b c" "" gives three words: a, then b c, then an empty one. inWord tells an empty
// quoted word from no word at all, so a run of blanks adds nothing. A quote left open takes the
// rest of the text, blanks included.
std::vector<std::string> SplitCommandLine(const char* commandLine) {
  std::vector<std::string> words;
  if (!commandLine) return words;
  std::string word;
  bool inWord = false, quoted = false;
  for (const char* p = commandLine; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      inWord = true;  // "" is an empty word
    } else if (*p == ' ' && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += *p;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::string JoinCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    std::string word = argv[i];
    if (word.empty() || word.find(' ') != std::string::npos)
      line += '"' + word + '"';
    else
      line += word;
  }
  return line;
}

void SetCommandLine(const char* commandLine) {
  Process().commandLine = commandLine ? commandLine : "";
  Process().args = SplitCommandLine(commandLine);
}

void SetCommandLineWords(int argc, char** argv) {
  Process().commandLine = JoinCommandLine(argc, argv);
  Process().args.clear();
  // Taken from argv and not split from the joined text: a '"' inside a word is not escaped there,
  // so splitting would drop it.
  for (int i = 1; i < argc; ++i) Process().args.emplace_back(argv[i]);
}

int WinMain(int argc, char** argv, GameMainFn gameMain, SecondCopyCheckFn secondCopyCheck) {
  SetCommandLineWords(argc, argv);
  if (IsAnotherInstanceRunning()) {
    // Work asked of this copy is not done: say so rather than end as if it were.
    const std::string refusal = secondCopyCheck ? secondCopyCheck() : std::string();
    if (refusal.empty())
      ActivateOtherInstance();
    else
      std::fprintf(stderr, "%s\n", refusal.c_str());
    // Pointers handed out by GetArg end here; the text behind GetCommandLine stays.
    Process().args.clear();
    g_NoLeakReport = true;
    return refusal.empty() ? 0 : 1;
  }
  int result = gameMain();
  ReleaseInstanceGuard();
  Process().args.clear();
  return result;
}

void* GetInstanceHandle() { return nullptr; }
void* GetPrevInstanceHandle() { return nullptr; }
const char* GetCommandLine() { return Process().commandLine.c_str(); }
int GetShowCommand() { return Process().showCommand; }
int GetArgCount() { return int(Process().args.size()); }

const char* GetArg(int index) {
  if (index < 0 || index >= GetArgCount()) return nullptr;
  return Process().args[std::size_t(index)].c_str();
}

bool IsAnotherInstanceRunning() { return Guard().IsHeldElsewhere(kInstanceName); }
void ActivateOtherInstance() { Guard().SendRaise(); }
bool PollActivationRequest() { return Guard().PollRaise(); }
void ReleaseInstanceGuard() { Guard().Release(); }

}  // namespace KOB
