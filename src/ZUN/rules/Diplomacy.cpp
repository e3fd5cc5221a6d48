/*
 * Keeps a table of one-way relations with two bit masks per player, so that a query reads a mask
 * instead of scanning a row, and registers its creator at start-up so that a load can make the
 * object from its class id.
 */
#include "ZUN/rules/Diplomacy.h"

namespace ZUN {

Diplomacy::Diplomacy() {
  for (s32 i = 0; i < kPlayers; ++i) {
    m_Enemies[i] = 0;
    m_Neutrals[i] = 0xff000000u;
    for (s32 j = 0; j < kPlayers; ++j) m_Relations[i][j] = kNeutral;
  }
}

void Diplomacy::SetRelation(s32 player, s32 other, s32 value) {
  m_Relations[player][other] = value;
  for (s32 i = 0; i < kPlayers; ++i) {
    u32 enemies = 0, neutrals = 0;
    for (s32 j = 0; j < kPlayers; ++j) {
      // Making player 5 an enemy of player 2 sets bit 29 in m_Enemies[2] and clears it in
      // m_Neutrals[2].
      if (m_Relations[i][j] == kEnemy) enemies |= PlayerMask(j);
      if (m_Relations[i][j] == kNeutral) neutrals |= PlayerMask(j);
    }
    m_Enemies[i] = enemies;
    m_Neutrals[i] = neutrals;
  }
}

void Diplomacy::Persist(KOB::IPersistStream* stream) {
  stream->Label("Diplomacy");
  for (u32& m : m_Enemies) stream->PersistU32(&m);
  for (u32& m : m_Neutrals) stream->PersistU32(&m);
  for (auto& row : m_Relations)
    for (s32& r : row) stream->PersistS32(&r);
}

void RegisterDiplomacyFactory() {
  KOB::CPersistFactory::Instance()->RegisterPlain(
      Diplomacy::kClassId, [] { return static_cast<KOB::IPersistent*>(Diplomacy::Create()); });
}

namespace {
const bool g_Registered = (RegisterDiplomacyFactory(), true);
}  // namespace

}  // namespace ZUN
