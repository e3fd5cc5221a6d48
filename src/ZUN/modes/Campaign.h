// The campaign: the mission being played. Only what the game's session asks of it so far.
#pragma once
#include <string>

namespace ZUN {

struct CampaignMission {
  std::string initscript;  // as the missions file gives it: a script path or inline text
};

class Campaign {
 public:
  // The mission being played; null outside a campaign (free play, challenges).
  static const CampaignMission* GetCurrentMission();
  // Null ends the campaign mission. The mission must outlive its being current.
  static void SetCurrentMission(const CampaignMission* mission);
};

}  // namespace ZUN
