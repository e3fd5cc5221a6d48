// Entry of the pack tool: dispatches to the registered sub-commands.
#include <cstdio>
#include <cstring>
#include <exception>

#include "KOB/crException.h"
#include "dqkCommand.h"
#include "toolOutput.h"

namespace DQK {

namespace {
// Constant initialisation sets this to null before any dynamic constructor runs, so commands
// constructed at start-up can link themselves in whatever order their source files are
// initialised.
Command* g_Commands = nullptr;
}

// Pushes the object itself on the front of the list, so a Command must live as long as the list is
// walked. The newest stands first, and of two with the same name the later one is run.
Command::Command(const char* n, const char* u, CommandFn f) : name(n), usage(u), fn(f), next(g_Commands) {
  g_Commands = this;
}

}  // namespace DQK

namespace {

// Asked for: on standard output, exit code 0; after a wrong call: on standard error, 2.
int Usage(bool asked = false) {
  FILE* out = asked ? stdout : stderr;
  std::fprintf(out, "usage:\n");
  for (DQK::Command* c = DQK::g_Commands; c; c = c->next) std::fprintf(out, "  dqk %s\n", c->usage);
  return asked ? 0 : 2;
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return Usage(true);
  for (DQK::Command* c = DQK::g_Commands; c; c = c->next) {
    if (std::strcmp(c->name, argv[1]) != 0) continue;
    try {
      // With argc at least 2 the range is valid and may be empty; "dqk x a b" passes {a, b}.
      return c->fn(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const DQK::UsageError&) {
      return Usage();
    } catch (const KOB::Exception& e) {
      std::fprintf(stderr, "dqk %s: failed (%s line %d)\n", argv[1], KOB::ShortFileName(e.GetFile()),
                   int(e.GetLine()));
      return 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "dqk %s: %s\n", argv[1], e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "dqk: unknown command '%s'\n", argv[1]);
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  ToolOutput::HoldStandardStreams();
  return ToolOutput::Finish("dqk", Run(argc, argv));
}
