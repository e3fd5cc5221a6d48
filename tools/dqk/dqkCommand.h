// Sub-commands of the pack tool register themselves here; main() dispatches by name.
#pragma once
#include <string>
#include <vector>

namespace DQK {

// Runs one sub-command on its arguments (without the command name); returns the exit code.
// Failures throw; main() prints a one-line error and exits non-zero.
using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
  Command(const char* name, const char* usage, CommandFn fn);
  const char* name;
  const char* usage;
  CommandFn fn;
  Command* next;
};

// Thrown for a wrong command line; main() prints the usage.
struct UsageError {};

}  // namespace DQK
