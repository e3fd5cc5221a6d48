// The relations between the eight players of a realm and the enemy and neutral masks derived from
// them. The game's realm owns one and saves it with itself.
#pragma once
#include "TAZ/geDiplomacy.h"

namespace ZUN {

using KOB::s32;
using KOB::u32;

class Diplomacy final : public TAZ::IDiplomacy {
 public:
  static constexpr u32 kClassId = 0x6469706C;  // "dipl"
  static constexpr s32 kPlayers = 8;
  // Relation values; any other value puts the pair in neither mask.
  static constexpr s32 kNeutral = 0;
  static constexpr s32 kEnemy = 1;

  // No enemies; every player (itself included) neutral to everyone; all relations 0.
  Diplomacy();
  // An object for a load to fill.
  static Diplomacy* Create() { return new Diplomacy; }

  // The 8 enemies masks, the 8 neutrals masks, then the 64 relations row by row, each an s32.
  // The masks are stored as they are, never rebuilt on loading.
  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }

  // Players are 0..7; callers check them (the natives refuse others).
  s32 GetPlayerCount() override { return kPlayers; }
  u32 GetEnemies(s32 player) override { return m_Enemies[player]; }
  u32 GetNeutrals(s32 player) override { return m_Neutrals[player]; }
  u32 PlayerMask(s32 player) override { return 1u << ((player + 24) & 31); }
  u32 AllPlayersMask() override { return 0xff000000u; }
  // Stores the relation of player towards other (the reverse is untouched) and rebuilds every
  // player's masks.
  void SetRelation(s32 player, s32 other, s32 value) override;
  s32 GetRelation(s32 player, s32 other) override { return m_Relations[player][other]; }

  static bool IsPlayer(s32 player) { return player >= 0 && player < kPlayers; }

 private:
  u32 m_Enemies[kPlayers];
  u32 m_Neutrals[kPlayers];
  s32 m_Relations[kPlayers][kPlayers];
};

// Enters the creator into the persistence factory under its class id; repeating it is harmless.
void RegisterDiplomacyFactory();

}  // namespace ZUN
