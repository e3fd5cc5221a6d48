// Diplomacy: the masks derived from the relations, and the saved record byte for byte.
#include <gtest/gtest.h>

#include <memory>

#include "KOB/crException.h"
#include "ZUN/rules/Diplomacy.h"
#include "support/PersistBytes.h"

namespace ZUN {
namespace {

using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;

TEST(Diplomacy, ANewRealmHasEveryPlayerNeutralToAllAndNoEnemies) {
  Diplomacy d;
  EXPECT_EQ(d.GetPlayerCount(), 8);
  // Player p owns bit p + 24, so the eight players fill the top byte and the low 24 bits stay
  // clear.
  EXPECT_EQ(d.AllPlayersMask(), 0xff000000u);
  for (s32 p = 0; p < 8; ++p) {
    EXPECT_EQ(d.GetEnemies(p), 0u) << p;
    // A player's own bit is in its neutrals mask too, because its relation to itself also starts
    // at 0.
    EXPECT_EQ(d.GetNeutrals(p), 0xff000000u) << p;
    EXPECT_EQ(d.PlayerMask(p), 1u << (p + 24)) << p;
    for (s32 q = 0; q < 8; ++q) EXPECT_EQ(d.GetRelation(p, q), 0);
  }
}

TEST(Diplomacy, RelationsRebuildTheMasksOfTheirRowOnly) {
  struct Set {
    s32 player, other, value;
  };
  // Relation 0 puts the other player's bit in neutrals, 1 in enemies, 2 in neither. For {0, 1, 1},
  // bit 25 (0x02000000) moves from one mask to the other, so row 0's neutrals drop from 0xff000000
  // to 0xfd000000.
  struct Case {
    const char* what;
    std::vector<Set> sets;
    s32 player;
    u32 enemies, neutrals;
  } cases[] = {
      {"both ways enemies, first row", {{0, 1, 1}, {1, 0, 1}}, 0, 0x02000000u, 0xfd000000u},
      {"both ways enemies, second row", {{0, 1, 1}, {1, 0, 1}}, 1, 0x01000000u, 0xfe000000u},
      {"one way: 3 an enemy of 2", {{2, 3, 1}}, 2, 0x08000000u, 0xf7000000u},
      {"one way: 2 stays neutral to 3", {{2, 3, 1}}, 3, 0u, 0xff000000u},
      {"value 2: in neither mask", {{4, 5, 2}}, 4, 0u, 0xdf000000u},
      {"enemies, then neutral again", {{6, 7, 1}, {6, 7, 0}}, 6, 0u, 0xff000000u},
      {"a player its own enemy", {{5, 5, 1}}, 5, 0x20000000u, 0xdf000000u},
  };
  for (const Case& c : cases) {
    // A fresh object for each case keeps relations from carrying over; the sets run in order,
    // which the return to neutral depends on.
    Diplomacy d;
    for (const Set& s : c.sets) d.SetRelation(s.player, s.other, s.value);
    EXPECT_EQ(d.GetEnemies(c.player), c.enemies) << c.what;
    EXPECT_EQ(d.GetNeutrals(c.player), c.neutrals) << c.what;
  }
}

// 8 enemies masks, 8 neutrals masks, 64 relations row by row.
Bytes Record(const u32 (&enemies)[8], const u32 (&neutrals)[8], const s32 (&relations)[64]) {
  Bytes b;
  // The cast keeps the bit pattern, so a mask with player 7's bit set is written unchanged
  // although it is negative as an s32.
  for (u32 m : enemies) b = Cat({b, Le32(s32(m))});
  for (u32 m : neutrals) b = Cat({b, Le32(s32(m))});
  for (s32 r : relations) b = Cat({b, Le32(r)});
  return b;
}

TEST(Diplomacy, SavedRecordByHandAndRoundTrip) {
  Diplomacy d;
  d.SetRelation(0, 1, 1);
  d.SetRelation(1, 0, 1);
  // Value 2 only clears bit 26 in row 7: neutrals become 0xfb000000 and enemies stay 0.
  d.SetRelation(7, 2, 2);
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) { d.Persist(s); });
  const u32 enemies[8] = {0x02000000u, 0x01000000u, 0, 0, 0, 0, 0, 0};
  const u32 neutrals[8] = {0xfd000000u, 0xfe000000u, 0xff000000u, 0xff000000u,
                           0xff000000u, 0xff000000u, 0xff000000u, 0xfb000000u};
  s32 relations[64] = {};
  relations[0 * 8 + 1] = 1;
  relations[1 * 8 + 0] = 1;
  relations[7 * 8 + 2] = 2;
  const Bytes expected = Record(enemies, neutrals, relations);
  // 8 * 4 + 8 * 4 + 64 * 4 = 320 bytes. A wrong size ends the test here, before single bytes are
  // indexed.
  ASSERT_EQ(saved.size(), 320u);
  EXPECT_EQ(saved, expected);
  // The first bytes spelled out: the enemies mask of player 0 is 0x02000000, little-endian.
  EXPECT_EQ(saved[0], 0x00);
  EXPECT_EQ(saved[3], 0x02);

  std::unique_ptr<Diplomacy> loaded(Diplomacy::Create());
  EXPECT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) { loaded->Persist(s); }));
  EXPECT_EQ(loaded->GetEnemies(0), 0x02000000u);
  EXPECT_EQ(loaded->GetRelation(7, 2), 2);
  // Saving again compares the whole record, including the fields not read back one by one above.
  EXPECT_EQ(KOBTest::Save([&](KOB::IPersistStream* s) { loaded->Persist(s); }), saved);
}

TEST(Diplomacy, LoadedMasksAreKeptAsSavedNotRebuilt) {
  // Masks no relation change made: player 3 is said to have enemies while every relation is 0.
  u32 enemies[8] = {};
  enemies[3] = 0x10000000u;
  // These values use bits below 24, which belong to no player, so masks rebuilt from the relations
  // could not match them.
  const u32 neutrals[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const s32 relations[64] = {};
  const Bytes fixture = Record(enemies, neutrals, relations);
  Diplomacy d;
  EXPECT_TRUE(KOBTest::Load(fixture, [&](KOB::IPersistStream* s) { d.Persist(s); }));
  EXPECT_EQ(d.GetEnemies(3), 0x10000000u);
  EXPECT_EQ(d.GetNeutrals(7), 8u);
  EXPECT_EQ(KOBTest::Save([&](KOB::IPersistStream* s) { d.Persist(s); }), fixture);
}

TEST(Diplomacy, ATruncatedRecordIsRefused) {
  Diplomacy d;
  Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) { d.Persist(s); });
  // The cuts leave nothing, end inside the eighth enemies mask (bytes 28 to 31), end exactly
  // between the masks and the relations, and drop only the last byte.
  for (std::size_t cut : {std::size_t(0), std::size_t(31), std::size_t(64), saved.size() - 1}) {
    Bytes part(saved.begin(), saved.begin() + long(cut));
    Diplomacy loaded;
    EXPECT_THROW(KOBTest::Load(part, [&](KOB::IPersistStream* s) { loaded.Persist(s); }),
                 KOB::Persist::Exception)
        << cut;
  }
}

}  // namespace
}  // namespace ZUN
