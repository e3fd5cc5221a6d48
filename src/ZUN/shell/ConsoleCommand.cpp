#include "ZUN/shell/ConsoleCommand.h"

namespace ZUN {

namespace {
// The line runs with xj bound to the render configuration's object and editor to the editor
// state's; both are written back after it.
constexpr char kPrefix[] =
    "object xj; object editor;\nxj = GetRenderConfig();editor = GetEditorState();{\n";
constexpr char kSuffix[] =
    "\n;} xj.TransferToRenderConfig(); editor.TransferToEditorStateConfig();";
static_assert(sizeof kPrefix - 1 == 77 && sizeof kSuffix - 1 == 70);
}  // namespace

void WrapConsoleCommand(std::string& text) { text = kPrefix + text + kSuffix + ";"; }

std::string UnwrapConsoleCommand(const std::string& text) {
  std::string out = text;
  if (const std::size_t at = out.find(kPrefix); at != std::string::npos)
    out.erase(at, sizeof kPrefix - 1);
  if (const std::size_t at = out.find(kSuffix); at != std::string::npos)
    out.erase(at, sizeof kSuffix - 1);
  return out;
}

std::string ConsoleThreadSource(const std::string& command) {
  std::string wrapped = command;
  WrapConsoleCommand(wrapped);
  return ":void prompt(object this){" + wrapped + "}";
}

}  // namespace ZUN
