#include "ZUN/modes/Campaign.h"

namespace ZUN {

namespace {
const CampaignMission* g_Mission = nullptr;
}  // namespace

const CampaignMission* Campaign::GetCurrentMission() { return g_Mission; }
void Campaign::SetCurrentMission(const CampaignMission* mission) { g_Mission = mission; }

}  // namespace ZUN
