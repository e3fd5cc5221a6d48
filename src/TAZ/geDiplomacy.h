// The relations between the players of a realm, as the engine reads them: per player the masks of
// the players it regards as enemies and as neutral, in the player bits of the map flags (player p
// is 1 << (p + 24)). The game supplies the implementation; the engine's own realm has none.
#pragma once
#include "KOB/crTypes.h"
#include "KOB/psPersistStream.h"

namespace TAZ {

class IDiplomacy : public KOB::IPersistent {
 public:
  virtual KOB::s32 GetPlayerCount() = 0;
  virtual KOB::u32 GetEnemies(KOB::s32 player) = 0;
  virtual KOB::u32 GetNeutrals(KOB::s32 player) = 0;
  virtual KOB::u32 PlayerMask(KOB::s32 player) = 0;
  virtual KOB::u32 AllPlayersMask() = 0;
  virtual void SetRelation(KOB::s32 player, KOB::s32 other, KOB::s32 value) = 0;
  virtual KOB::s32 GetRelation(KOB::s32 player, KOB::s32 other) = 0;
};

}  // namespace TAZ
