#include "ZUN/shell/InGameUI.h"

#include "KOB/crAtom.h"
#include "TAZSC/scCache.h"

namespace ZUN {

namespace {
bool g_PausedShown = false;
}  // namespace

void InGameUI::ShowPaused(bool show) { g_PausedShown = show; }
bool InGameUI::IsPausedShown() { return g_PausedShown; }

KOB::s32 RunSelectionChangeScript() {
  static const KOB::Atom path("Data/Scripts/Functions/SelectionChange.vqs");
  const KOB::u8* code = TAZSC::ScriptCache::Get(path, false);
  if (!code) return 0;
  TAZSC::ArgPacker args;
  args.Int(0).Int(0);
  TAZSC::ScriptCall call;
  return call.Run(code, args) == nullptr ? call.GetIntResult() : 0;
}

}  // namespace ZUN
