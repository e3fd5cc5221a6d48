#include "ZUN/modes/Bonuses.h"

#include "KOB/crDebug.h"
#include "KOB/fs.h"

namespace ZUN {

namespace {
int g_ApplyState = 0;
KOB::Debug::Category g_CatBonuses("Bonuses", true, 0);
}  // namespace

int Bonuses::GetApplyState() { return g_ApplyState; }
void Bonuses::ApplyAll() { g_ApplyState = 2; }
void Bonuses::RemoveAll() { g_ApplyState = 1; }
void Bonuses::SetApplyState() { g_ApplyState = 1; }
void Bonuses::Clear() { g_ApplyState = 0; }

void Bonuses::Read(const char* path) {
  KOB_LOG(g_CatBonuses, "Bonuses: %s%s", path, KOB::FS::Exists(path) ? "" : " (none)");
}

}  // namespace ZUN
