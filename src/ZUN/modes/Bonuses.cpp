#include "ZUN/modes/Bonuses.h"

namespace ZUN {

namespace {
int g_ApplyState = 0;
}  // namespace

int Bonuses::GetApplyState() { return g_ApplyState; }
void Bonuses::ApplyAll() { g_ApplyState = 2; }
void Bonuses::RemoveAll() { g_ApplyState = 1; }

}  // namespace ZUN
