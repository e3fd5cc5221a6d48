// Challenge mode: the definitions file, the generator, the challenge record and the local
// high-score files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "KOB/blkLZIS.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/psPersistStream.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/shell/GameNatives.h"
#include "ZUN/shell/GameState.h"
#include "support/MemFS.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geScriptParser.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"

namespace ZUN {
namespace {

using CM = ChallengeMode;
using KOB::Atom;

// Capture is handed over as a plain function pointer and so carries no context, which is why the
// lines gather in a global. SetUp and Load empty it.
std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.push_back(line); }

// A realm element allowing goals g1..g<goals>, restrictions and bonuses likewise.
std::string Realm(int id, const std::string& map, int goals, int restrictions, int bonuses,
                  const std::string& description = "[[1][A realm][]]") {
  // The counts number the ids from 1, so Realm(0, "W", 1, 1, 2) refers to goal1, restriction1,
  // bonus1 and bonus2. With an empty description the tag is left out altogether, which is how the
  // tests make a realm without one.
  std::string r = "<realm map=\"" + map + "\" id=\"" + std::to_string(id) + "\">";
  if (!description.empty()) r += "<description text=\"" + description + "\"/>";
  r += "<picture file=\"p" + std::to_string(id) + ".tga\"/><coordinates x=\"3\" y=\"-4\"/>";
  r += "<button file=\"town" + std::to_string(id) + "\"/>";
  for (int i = 1; i <= goals; ++i) r += "<goal id=\"goal" + std::to_string(i) + "\"/>";
  for (int i = 1; i <= restrictions; ++i)
    r += "<restriction id=\"restriction" + std::to_string(i) + "\"/>";
  for (int i = 1; i <= bonuses; ++i) r += "<bonus id=\"bonus" + std::to_string(i) + "\"/>";
  return r + "</realm>";
}

// Defines the ids that Realm refers to, up to five of a kind; a higher count there would name an
// undefined property. The scores follow from the number: for 3 they are 3000 for the goal, -300
// for the restriction and 30 for the bonus.
std::string Properties() {
  std::string p;
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    p += "<goal id=\"goal" + n + "\" script=\"g" + n + ".vqs\" score=\"" + n + "000\"/>";
    p += "<restriction id=\"restriction" + n + "\" score=\"-" + n + "00\"/>";
    p += "<bonus id=\"bonus" + n + "\" score=\"" + n + "0\"/>";
  }
  return p;
}

std::string Doc(const std::string& body) { return "<challenges>" + Properties() + body + "</challenges>"; }

// The smallest set that loads: one realm fewer fails the load, and with fewer than three bonuses a
// realm is dropped. Tests append to it to try one more realm or tag without upsetting the rest.
std::string FourRealms() {
  return Realm(0, "W:R0", 2, 2, 3) + Realm(1, "W:R1", 2, 2, 3) + Realm(2, "W:R2", 2, 2, 3) +
         Realm(3, "W:R3", 2, 2, 3);
}

// Runs the mode on a file system in memory and records its log. What it touches is process-wide
// (the root, the debug flags, the echo functions and the high-score list), so TearDown must undo
// all of it or the next test inherits it.
struct Challenges : ::testing::Test {
  void SetUp() override {
    mem = new KOBTest::MemFS;
    // The root and mem refer to the same object, so a file put into mem later in a test is there
    // for the code under test.
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    g_Lines.clear();
    // Kept before the bit is set below, so that TearDown restores the flags as they were found.
    saved = KOB::Debug::g_CatDebug.flags;
    KOB::Debug::g_CatDebug.flags |= 1;
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  void TearDown() override {
    KOB::Debug::g_CatDebug.flags = saved;
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    // The loaded high scores are static state that outlives the fixture; left in place, they would
    // show up as rows in a later test.
    CM::ClearLocalHighScores();
    KOB::FS::ClearRoot();
  }
  // Matches any part of a line, so an expectation may give only the stable beginning of a message.
  bool Logged(const std::string& part) const {
    for (const std::string& l : g_Lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  bool Load(const std::string& body) {
    mem->Put("data/challenges.xml", Doc(body));
    // Cleared just before the load, so that Logged answers for this load alone and not for an
    // earlier case of the same test.
    g_Lines.clear();
    return CM::LoadChallenges();
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
  KOB::s32 saved = 0;
};

// A row's realm count is what remains after the load, even when the load fails: three realms are
// still counted as 3. A null text means that the log is not checked for that row.
TEST_F(Challenges, DefinitionFiles) {
  struct Case {
    const char* what;
    std::string body;
    bool loads;
    int realms;
    const char* logged;
  } const cases[] = {
      {"four realms", FourRealms(), true, 4, nullptr},
      {"three realms", Realm(0, "W", 1, 1, 3) + Realm(1, "W", 1, 1, 3) + Realm(2, "W", 1, 1, 3), false,
       3, "Restriction on number of challenge realms not satisfied"},
      {"two bonuses drop a realm", FourRealms() + Realm(4, "W", 1, 1, 2), true, 4,
       "Goals or bonus restrictions could not be satisfied in challenge -- challenge discarded."},
      {"no restriction drops a realm", FourRealms() + Realm(4, "W", 1, 0, 3), true, 4,
       "Goals or bonus restrictions could not be satisfied"},
      {"no description drops a realm", FourRealms() + Realm(4, "W", 1, 1, 3, ""), true, 4,
       "Challenge map has no description -- challenge discarded."},
      {"unknown property", FourRealms() + "<realm map=\"W\" id=\"9\"><description text=\"d\"/>"
       "<goal id=\"goal1\"/><restriction id=\"restriction1\"/><bonus id=\"bonus1\"/>"
       "<bonus id=\"bonus2\"/><bonus id=\"nothing\"/></realm>", false, 4,
       "invalid bonus property name: nothing. Challenges will not be available"},
      {"a goal id defined as a bonus passes", FourRealms() + "<realm map=\"W\" id=\"9\">"
       "<description text=\"d\"/><goal id=\"bonus1\"/><restriction id=\"restriction1\"/>"
       "<bonus id=\"bonus1\"/><bonus id=\"bonus2\"/><bonus id=\"bonus3\"/></realm>", true, 5, nullptr},
      {"a nested realm stops the reading",
       Realm(0, "W", 1, 1, 3) + Realm(1, "W", 1, 1, 3) + Realm(2, "W", 1, 1, 3) +
           "<realm map=\"W\" id=\"3\"><realm/></realm>" + Realm(4, "W", 1, 1, 3),
       false, 3, nullptr},
      {"the same id twice: the later wins", FourRealms() + Realm(3, "W:Other", 1, 1, 3), true, 4,
       nullptr},
      {"an unknown tag is logged", FourRealms() + "<weather/>", true, 4,
       "unrecognized tag in challenges.xml"},
  };
  // The rows share one fixture, so they also show that a load starts afresh: the second row
  // expects 3 realms straight after the first has loaded 4.
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.body), c.loads) << c.what;
    EXPECT_EQ(CM::AreChallengesLoaded(), c.loads) << c.what;
    EXPECT_EQ(CM::GetRealmCount(), c.realms) << c.what;
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged)) << c.what;
    }
  }
  // The later realm 3 replaced the earlier one.
  Load(FourRealms() + Realm(3, "W:Other", 1, 1, 3));
  // The map name splits at the colon, so "W:Other" gives the realm "Other". Seeing it under id 3
  // proves that the later element took the place of "W:R3".
  EXPECT_EQ(CM::GetRealm(3)->realm, Atom("Other"));
  EXPECT_EQ(CM::GetRealm(7), nullptr);
}

TEST_F(Challenges, MissingAndBrokenFiles) {
  g_Lines.clear();
  EXPECT_FALSE(CM::LoadChallenges());
  EXPECT_TRUE(Logged("Can not open data/challenges.xml to parse challenges."));
  // The goal element is still open when the closing tag of challenges comes, so the parser fails.
  // The expected text stops after the first number of the position, which leaves the rest of the
  // parser's message free.
  mem->Put("data/challenges.xml", "<challenges><goal id=\"a\"></challenges>");
  g_Lines.clear();
  EXPECT_FALSE(CM::LoadChallenges());
  EXPECT_TRUE(Logged("Error parsing data/challenges.xml: (1 : "));
  EXPECT_FALSE(CM::AreChallengesLoaded());
}

TEST_F(Challenges, RealmFieldsMapNamesAndConflicts) {
  // The realm's own text comes from the world's realms.xml and not from challenges.xml, so the
  // world folder needs one with a realm named "North".
  mem->folders.insert("Missions/Hills/n");
  mem->Put("Missions/Hills/realms.xml",
           "<realms><realm name=\"North\" dir=\"n\" desc=\"[[5][The north][]]\"/></realms>");
  // Three spellings of the same world: with spaces round both names, without a colon, and with
  // nothing after the colon. The fourth realm brings the number to the required four; its world
  // has no folder here, and the load succeeds all the same.
  const std::string body =
      Realm(0, " Hills : North ", 1, 1, 3) + Realm(1, "\tHills\n", 1, 1, 3) +
      Realm(2, "Hills:", 1, 1, 3) + Realm(3, "Vale:South", 1, 1, 3) +
      "<goal id=\"goal9\" conflicts=\" bonus1 , bonus2,,bonus1\" descr=\"d\" name=\"n\" image=\"i\""
      " small_image=\"s\" score=\"-7\" script=\"x.vqs\"/>";
  ASSERT_TRUE(Load(body));
  const CM::ChallengeRealm* r = CM::GetRealm(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->world, Atom("Hills"));
  EXPECT_EQ(r->realm, Atom("North"));
  EXPECT_EQ(r->realmText, "[[5][The north][]]");
  // The picture's name gets the world's folder in front, "Missions/Hills/" + "p0.tga", while the
  // button's name below stays as written.
  EXPECT_EQ(r->picture, "Missions/Hills/p0.tga");
  EXPECT_EQ(r->x, 3);
  EXPECT_EQ(r->y, -4);
  EXPECT_EQ(r->button, "town0");
  EXPECT_EQ(r->description, "[[1][A realm][]]");
  EXPECT_EQ(r->goals, std::vector<Atom>{Atom("goal1")});
  // Without a realm name the realm is the empty atom and has no text, whether the colon is missing
  // or trailing.
  for (int id : {1, 2}) {
    EXPECT_EQ(CM::GetRealm(id)->world, Atom("Hills")) << id;
    EXPECT_EQ(CM::GetRealm(id)->realm, Atom()) << id;
    EXPECT_EQ(CM::GetRealm(id)->realmText, "") << id;
  }
  const CM::ChallengeProperty* p = CM::GetPropertyDescription(Atom("goal9"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind, CM::kGoal);
  EXPECT_EQ(p->score, -7);
  EXPECT_EQ(p->script, Atom("x.vqs"));
  EXPECT_EQ(p->smallImage, "s");
  // The list " bonus1 , bonus2,,bonus1" is split at the commas and trimmed. The gap between two
  // commas stays as an empty atom, and the second bonus1 is dropped as a duplicate.
  EXPECT_EQ(p->conflicts, (std::vector<Atom>{Atom("bonus1"), Atom("bonus2"), Atom("")}));
  EXPECT_EQ(CM::GetPropertyDescription(Atom("bonus2"))->kind, CM::kBonus);
  EXPECT_EQ(CM::GetPropertyDescription(Atom("nothing")), nullptr);
}

// A rank's score is the bound below which it applies: 999 is under 1000 and gives "low", 1000 is
// not and moves on to "high". A score beyond the highest bound keeps the highest rank, and of two
// ranks with an equal bound the first in the file wins, so "same" is not returned.
TEST_F(Challenges, Ranks) {
  ASSERT_TRUE(Load(FourRealms()));
  // With no ranks defined there is nothing to fall back on, and the result is null.
  EXPECT_EQ(CM::GetRank(10), nullptr);
  ASSERT_TRUE(Load(FourRealms() + "<rank name=\"low\" score=\"1000\"/><rank name=\"high\" score=\"5000\"/>"
                                  "<rank name=\"same\" score=\"5000\"/>"));
  const struct {
    int score;
    const char* rank;
  } cases[] = {{-5, "low"}, {999, "low"}, {1000, "high"}, {4999, "high"}, {7000, "high"},
               {INT32_MAX, "high"}, {INT32_MIN, "low"}};
  for (const auto& c : cases) {
    const CM::ChallengeRank* rank = CM::GetRank(c.score);
    ASSERT_NE(rank, nullptr) << c.score;
    EXPECT_EQ(rank->name, c.rank) << c.score;
  }
}

// ---- generation ----

struct Generation : Challenges {
  void SetUp() override {
    Challenges::SetUp();
    // Realm 5 allows all five of each kind and leaves the generator a wide choice. Realm 6 has one
    // goal and one restriction, so these are forced and only the bonuses vary.
    ASSERT_TRUE(Load(FourRealms() + Realm(5, "W:Five", 5, 5, 5) + Realm(6, "W:One", 1, 1, 3)));
  }
};

TEST_F(Generation, IsAPureFunctionOfRealmAndSeed) {
  const KOB::RCPtr<CM::ChallengeZV> a = CM::GenerateChallenge(5, 1234);
  const KOB::RCPtr<CM::ChallengeZV> b = CM::GenerateChallenge(5, 1234);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->id, b->id);
  EXPECT_EQ(a->goal, b->goal);
  EXPECT_EQ(a->restrictions, b->restrictions);
  EXPECT_EQ(a->bonuses, b->bonuses);
  EXPECT_EQ(a->seed, 1234);
  EXPECT_EQ(a->realmId, 5);
  EXPECT_EQ(a->realm, Atom("Five"));
  EXPECT_EQ(a->world, Atom("W"));
  // The generator fills the offered bonuses and leaves the chosen ones empty.
  EXPECT_TRUE(a->chosenBonuses.empty());
  int differentIds = 0;
  for (KOB::s32 seed = 0; seed < 50; ++seed) {
    const KOB::RCPtr<CM::ChallengeZV> c = CM::GenerateChallenge(5, seed);
    ASSERT_TRUE(c);
    // The id is text of exactly 19 decimal digits, whatever the seed, zero included.
    ASSERT_EQ(c->id.size(), 19u);
    for (char d : c->id) ASSERT_TRUE(d >= '0' && d <= '9') << c->id;
    differentIds += c->id != a->id;
    ASSERT_EQ(c->restrictions.size(), 2u);
    ASSERT_EQ(c->bonuses.size(), 2u);
    EXPECT_NE(c->restrictions[0], c->restrictions[1]);
    EXPECT_NE(c->bonuses[0], c->bonuses[1]);
  }
  // None of the 50 seeds is 1234, so normally all the ids differ from a's; one chance match is
  // tolerated.
  EXPECT_GE(differentIds, 49);
  // A realm id that is not loaded gives null.
  EXPECT_EQ(CM::GenerateChallenge(42, 1), nullptr);
}

// Each included row holds a realm, a seed and the full result. The two restrictions and the two
// bonuses are compared in order, so a change in the sequence of draws shows here even if the same
// properties are picked.
TEST_F(Generation, GoldenValues) {
  struct Case {
    int realm, seed;
    const char *id, *goal, *r1, *r2, *b1, *b2;
  } const cases[] = {
#include "test_ChallengeMode_golden.inc"
  };
  for (const Case& c : cases) {
    const KOB::RCPtr<CM::ChallengeZV> g = CM::GenerateChallenge(c.realm, c.seed);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->id, c.id) << c.seed;
    EXPECT_EQ(g->goal, Atom(c.goal)) << c.seed;
    EXPECT_EQ(g->restrictions, (std::vector<Atom>{Atom(c.r1), Atom(c.r2)})) << c.seed;
    EXPECT_EQ(g->bonuses, (std::vector<Atom>{Atom(c.b1), Atom(c.b2)})) << c.seed;
  }
}

TEST_F(Generation, OneRestrictionTwiceAndConflicts) {
  for (KOB::s32 seed = 0; seed < 20; ++seed) {
    const KOB::RCPtr<CM::ChallengeZV> c = CM::GenerateChallenge(6, seed);
    ASSERT_TRUE(c);
    // The two restrictions differ only where the realm offers a choice; with a single one allowed
    // it fills both places.
    EXPECT_EQ(c->restrictions, (std::vector<Atom>{Atom("restriction1"), Atom("restriction1")}));
    EXPECT_EQ(c->goal, Atom("goal1"));
  }
  // restriction1 conflicts with bonus1: bonus1 may come first, never second.
  CM::ChallengeProperty r = *CM::GetPropertyDescription(Atom("restriction1"));
  // The conflict is written on the restriction only, and it still bars the bonus: a conflict
  // counts from whichever side declares it here.
  r.conflicts = {Atom("bonus1")};
  CM::SetPropertyDescription(r);
  for (KOB::s32 seed = 0; seed < 40; ++seed) {
    const KOB::RCPtr<CM::ChallengeZV> c = CM::GenerateChallenge(6, seed);
    ASSERT_TRUE(c);
    EXPECT_NE(c->bonuses[1], Atom("bonus1")) << seed;
  }
}

TEST_F(Generation, ImpossibleDataFailsWithALogLine) {
  // The only goal conflicts with the only restriction.
  CM::ChallengeProperty r = *CM::GetPropertyDescription(Atom("restriction1"));
  r.conflicts = {Atom("goal1")};
  CM::SetPropertyDescription(r);
  g_Lines.clear();
  EXPECT_EQ(CM::GenerateChallenge(6, 3), nullptr);
  EXPECT_TRUE(Logged("no valid goal"));
  // Every further bonus conflicts.
  r.conflicts = {Atom("bonus1"), Atom("bonus2"), Atom("bonus3")};
  CM::SetPropertyDescription(r);
  g_Lines.clear();
  EXPECT_EQ(CM::GenerateChallenge(6, 3), nullptr);
  EXPECT_TRUE(Logged("no valid second bonus"));
}

// ---- the record ----

KOB::RCPtr<CM::ChallengeZV> Sample(KOB::s32 total) {
  KOB::RCPtr<CM::ChallengeZV> c(new CM::ChallengeZV);
  c->playerName = "Ann";
  c->seed = -2;
  c->realmId = 3;
  c->goal = Atom("goal3");
  c->chosenBonuses = {Atom("bonus1")};
  c->bonuses = {Atom("bonus1"), Atom("bonus4")};
  c->restrictions = {Atom("restriction2"), Atom("restriction5")};
  c->chosenRestrictions = {Atom("restriction5")};
  c->realm = Atom("R");
  c->world = Atom("W");
  c->description = "d";
  c->id = "0123456789012345678";
  CM::ChallengeZV::Score& s = c->score;
  KOB::s32 n = 0;
  // Numbered 1 to 18 in the order in which WriteScoreData puts the fields out; the score data test
  // relies on this order.
  for (KOB::s32* f : {&s.goalPoints, &s.restrictionPoints, &s.bonusPoints, &s.coliseumPoints,
                      &s.monumentPoints, &s.domusPoints, &s.villaPoints, &s.happyPoints,
                      &s.contentPoints, &s.barbarianPoints, &s.monuments, &s.domusHouses,
                      &s.villaHouses, &s.happyCitizens, &s.contentCitizens, &s.destroyedBarbarians,
                      &s.minutesPlayed, &s.timeBonusPercent})
    *f = ++n;
  s.total = total;
  return c;
}

// Persist both writes and reads, depending on the mode of the stream it is given; ReadBack is the
// other direction.
std::string Persisted(CM::ChallengeZV& c) {
  KOB::RCPtr<KOB::IBlock> mem = KOB::CreateMemBlock(256);
  KOB::RCPtr<KOB::IPersistStream> stream;
  KOB::Persist::OpenStream(stream, KOB::Persist::MODE_WRITE, mem);
  c.Persist(stream.Get());
  // Closed before the size is taken, so that whatever the stream still holds has reached the
  // block.
  stream->Close();
  std::string bytes(std::size_t(mem->GetSize()), '\0');
  mem->Read(0, bytes.data(), KOB::u32(bytes.size()));
  return bytes;
}

// An exception from Persist passes through to the caller, which the tests with cut data depend on.
// The caller's string outlives the stream that reads from it.
void ReadBack(const std::string& bytes, CM::ChallengeZV& out) {
  KOB::RCPtr<KOB::IPersistStream> stream;
  KOB::Persist::OpenStream(stream, KOB::Persist::MODE_READ,
                           KOB::CreateStaticMemBlock(bytes.data(), KOB::u32(bytes.size())));
  out.Persist(stream.Get());
}

// Four bytes, lowest first: 0x01020304 becomes 04 03 02 01.
std::string U32(KOB::u32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// The length as four bytes and then the characters, without a closing zero: "Jo" takes six bytes.
std::string Str(const std::string& s) { return U32(KOB::u32(s.size())) + s; }

TEST_F(Challenges, RecordBytesAndRoundTrip) {
  KOB::RCPtr<CM::ChallengeZV> c(new CM::ChallengeZV);
  c->playerName = "Jo";
  c->seed = 7;
  c->realmId = 2;
  c->goal = Atom("g");
  c->chosenRestrictions = {Atom("r")};
  c->bonuses = {Atom("b1"), Atom("b2")};
  c->world = Atom("W");
  c->id = "12";
  c->score.restrictionPoints = -1;
  c->score.total = 0x01020304;
  // The record's layout spelled out by hand, independent of the code under test. An empty list is
  // a count of 0 and an empty text a length of 0, so unset fields still take four bytes each.
  std::string expect = Str("Jo") + U32(7) + U32(2) + Str("g") + U32(0) + U32(1) + Str("r") +
                       U32(2) + Str("b1") + Str("b2") + U32(0) + Str("") + Str("W") + Str("") +
                       Str("12") + U32(0) + U32(0xFFFFFFFF);
  // Two of the eighteen score fields are written above; these are the other sixteen, and the total
  // comes last.
  for (int i = 0; i < 16; ++i) expect += U32(0);
  expect += U32(0x01020304);
  EXPECT_EQ(Persisted(*c), expect);

  const KOB::RCPtr<CM::ChallengeZV> s = Sample(900);
  CM::ChallengeZV back;
  ReadBack(Persisted(*s), back);
  // Comparing the bytes written again covers every persisted field at once.
  EXPECT_EQ(Persisted(back), Persisted(*s));
  EXPECT_EQ(back.chosenRestrictions, s->chosenRestrictions);
  EXPECT_EQ(back.score.total, 900);
  CM::ChallengeZV empty, emptyBack;
  ReadBack(Persisted(empty), emptyBack);
  EXPECT_EQ(Persisted(emptyBack), Persisted(empty));

  // A zero byte ends a text read back.
  std::string zero = Persisted(*c);
  // Bytes 0 to 3 hold the length, 4 the "J" and 5 the "o". The stored length stays 2, so the
  // shorter name comes from the zero byte and the fields after it remain in step.
  zero[5] = '\0';  // "J\0"
  CM::ChallengeZV cut;
  ReadBack(zero, cut);
  EXPECT_EQ(cut.playerName, "J");

  // Cut anywhere, or with a count beyond the data: an exception, never a partial success.
  const std::string whole = Persisted(*s);
  // Starts with no data at all and stays below the full size, so each piece lacks at least one
  // byte.
  for (std::size_t n = 0; n < whole.size(); n += 7) {
    CM::ChallengeZV part;
    EXPECT_THROW(ReadBack(whole.substr(0, n), part), KOB::Exception) << n;
  }
  std::string huge = Persisted(*c);
  // The offset is 19: the name takes 4 + 2 bytes, the seed 4, the realm id 4 and the goal "g" 4 +
  // 1.
  huge.replace(4 + 2 + 4 + 4 + 5, 4, U32(0x7FFFFFFF));  // the chosen bonuses' count
  CM::ChallengeZV bad;
  EXPECT_THROW(ReadBack(huge, bad), KOB::Exception);
}

TEST_F(Challenges, ScoreDataIsSeedAndEighteenFields) {
  const KOB::RCPtr<CM::ChallengeZV> s = Sample(12345);
  KOB::RCPtr<KOB::IBlock> mem = KOB::CreateMemBlock(256);
  KOB::RCPtr<KOB::IPersistStream> stream;
  KOB::Persist::OpenStream(stream, KOB::Persist::MODE_WRITE, mem);
  s->WriteScoreData(stream.Get());
  stream->Close();
  // 4 bytes of seed and 18 fields of 4 bytes give 76. The total of 12345 is not part of this data.
  ASSERT_EQ(mem->GetSize(), 76u);
  std::string bytes(76, '\0');
  mem->Read(0, bytes.data(), 76);
  std::string expect = U32(KOB::u32(-2));
  for (int i = 1; i <= 18; ++i) expect += U32(KOB::u32(i));
  EXPECT_EQ(bytes, expect);
}

// The percentage is added to the sum and the fraction dropped: 999 with 7 percent is 1068.93 and
// gives 1068. A negative sum ends at 0, and twice INT32_MAX is held at INT32_MAX, so the
// calculation must not wrap at 32 bits.
TEST(ChallengeScoreTotal, TimeBonusAndClamping) {
  const struct {
    int sum, percent, total;
  } cases[] = {{-150, 20, 0}, {1000, 20, 1200}, {999, 7, 1068}, {0, 50, 0},
               {INT32_MAX, 100, INT32_MAX}, {INT32_MIN, 0, 0}};
  for (const auto& c : cases) {
    CM::ChallengeZV::Score s;
    // The whole sum goes into one field, as the other point fields stay at zero.
    s.goalPoints = c.sum;
    s.timeBonusPercent = c.percent;
    EXPECT_EQ(GameState::ChallengeScoreTotal(s), c.total) << c.sum << " " << c.percent;
  }
}

// ---- local high scores ----

std::string HighScoreFile(const std::vector<KOB::RCPtr<CM::ChallengeZV>>& entries, KOB::u32 count) {
  // Builds a file in the layout of the local high scores: a packed stream with a count and then
  // the records. The count is passed separately from the entries so that a test can make the two
  // disagree.
  KOB::RCPtr<KOB::IBlock> raw = KOB::CreateMemBlock(256);
  {
    KOB::RCPtr<KOB::IBlock> packed = KOB::CreateLZISBlock(raw, 32768, 2);
    KOB::RCPtr<KOB::IPersistStream> stream;
    KOB::Persist::OpenStream(stream, KOB::Persist::MODE_WRITE, packed);
    stream->PersistU32(&count);
    for (const auto& e : entries) e->Persist(stream.Get());
    // The order matters: closing the stream hands its data to the packing block, and the flush
    // then moves the packed bytes to raw, which is read once the inner scope has let go of both.
    stream->Close();
    packed->Flush();
  }
  std::string bytes(std::size_t(raw->GetSize()), '\0');
  raw->Read(0, bytes.data(), KOB::u32(bytes.size()));
  return bytes;
}

// Gives the totals in row order. The result of the load is not looked at, so a missing file simply
// yields an empty list.
std::vector<KOB::s32> Totals(KOB::s32 realm) {
  std::vector<KOB::s32> totals;
  CM::LoadLocalHighScores(realm);
  // Rows are numbered without gaps, and the first null marks the end.
  for (KOB::s32 row = 0; KOB::RCPtr<CM::ChallengeZV> e = CM::GetLocalHighScore(row); ++row)
    totals.push_back(e->score.total);
  CM::ClearLocalHighScores();
  return totals;
}

TEST_F(Challenges, LocalHighScoresSortedAndKept) {
  // The score file is written below these folders, so they are set up first.
  mem->folders.insert("AppData");
  mem->folders.insert("AppData/Users");
  EXPECT_EQ(CM::LocalHighScorePath(3), "AppData/Users/highscore3.dat");
  EXPECT_TRUE(Totals(3).empty());
  ASSERT_TRUE(CM::AddLocalHighScore(Sample(300)));
  EXPECT_TRUE(mem->Exists("AppData/Users/highscore3.dat"));
  EXPECT_EQ(Totals(3), std::vector<KOB::s32>{300});
  ASSERT_TRUE(CM::AddLocalHighScore(Sample(900)));
  ASSERT_TRUE(CM::AddLocalHighScore(Sample(500)));
  // Added as 300, 900, 500 and read back with the highest first.
  EXPECT_EQ(Totals(3), (std::vector<KOB::s32>{900, 500, 300}));
  // Neither of the side files may be left behind once the score is added.
  EXPECT_FALSE(mem->Exists("AppData/Users/highscore3.dat.new"));
  EXPECT_FALSE(mem->Exists("AppData/Users/highscore3.dat.old"));
  // Totals has cleared the loaded list, so even the first row is null although the file exists.
  EXPECT_EQ(CM::GetLocalHighScore(0), nullptr);
  // A file made by hand with the same layout reads the same.
  mem->Put("AppData/Users/highscore1.dat", HighScoreFile({Sample(10), Sample(20)}, 2));
  // The rows come back in the file's order, lowest first here: loading does not sort, adding a
  // score does.
  EXPECT_EQ(Totals(1), (std::vector<KOB::s32>{10, 20}));
}

// A file that can't be opened gives an empty string and no error, so callers have to check for
// that.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A damaged file shows the entries read before the damage; the next score moves it aside as
// ".bad", says so in the log, and starts a new file with those entries and the new one.
TEST_F(Challenges, DamagedHighScoreFilesAreKeptAsideAndANewOneStarts) {
  mem->folders.insert("AppData");
  mem->folders.insert("AppData/Users");
  // Kept as a variable because the "cut" case takes the first half of its bytes.
  const std::string good = HighScoreFile({Sample(10), Sample(20)}, 2);
  const struct {
    const char* what;
    std::string bytes;
    std::vector<KOB::s32> totals;  // read before the damage
  } cases[] = {
      {"garbage", "not a packed file at all", {}},
      {"empty", "", {}},
      {"a count larger than the data", HighScoreFile({Sample(10)}, 0xFFFFFFFF), {}},
      {"a count larger than the entries", HighScoreFile({Sample(10), Sample(20)}, 3), {10, 20}},
      {"bytes after the entries", HighScoreFile({Sample(10), Sample(20)}, 1), {10}},
      {"cut", good.substr(0, good.size() / 2), {}},
      {"highscore-truncated.dat", Fixture("highscore-truncated.dat"), {700}},
      {"highscore-count-past-entries.dat", Fixture("highscore-count-past-entries.dat"), {700, 400}},
  };
  // An empty string would pass for the "empty" kind of damage and hide a fixture file that was not
  // found, so the two rows read from disk are checked first.
  ASSERT_FALSE(cases[6].bytes.empty());
  ASSERT_FALSE(cases[7].bytes.empty());
  for (const auto& c : cases) {
    mem->Put("AppData/Users/highscore2.dat", c.bytes);
    // An older ".bad" file is already there, so the case also shows that the newly damaged file
    // replaces it.
    mem->Put("AppData/Users/highscore2.dat.bad", "an older damaged file");
    CM::ClearLocalHighScores();
    // A false result does not mean an empty list: the entries read before the damage can still be
    // fetched by row.
    EXPECT_FALSE(CM::LoadLocalHighScores(2)) << c.what;
    std::vector<KOB::s32> totals;
    for (KOB::s32 row = 0; KOB::RCPtr<CM::ChallengeZV> e = CM::GetLocalHighScore(row); ++row)
      totals.push_back(e->score.total);
    EXPECT_EQ(totals, c.totals) << c.what;

    g_Lines.clear();
    KOB::RCPtr<CM::ChallengeZV> more = Sample(99);
    // The realm id picks the file. Sample sets 3, which would leave the damaged file of realm 2
    // alone.
    more->realmId = 2;
    EXPECT_TRUE(CM::AddLocalHighScore(more)) << c.what;
    EXPECT_EQ(mem->Text("AppData/Users/highscore2.dat.bad"), c.bytes) << c.what;
    EXPECT_TRUE(Logged("Warning: AppData/Users/highscore2.dat is damaged")) << c.what;
    std::vector<KOB::s32> expected = c.totals;
    expected.push_back(99);
    // Sorting through the reverse iterators puts the highest first: 10, 20 and 99 become 99, 20,
    // 10.
    std::sort(expected.rbegin(), expected.rend());
    EXPECT_EQ(Totals(2), expected) << c.what;

    // The new file takes later scores without another warning.
    g_Lines.clear();
    KOB::RCPtr<CM::ChallengeZV> later = Sample(5);
    later->realmId = 2;
    EXPECT_TRUE(CM::AddLocalHighScore(later)) << c.what;
    EXPECT_FALSE(Logged("damaged")) << c.what;
    // 5 is below every total used in the rows, so appending it keeps the list in descending order.
    expected.push_back(5);
    EXPECT_EQ(Totals(2), expected) << c.what;
  }
}

// ---- the sample data ----

namespace ZUNSample {
// The sample data with the game's natives, its constants, classes and script function library,
// as the game compiles the challenge scripts.
struct ChallengeSampleData : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    // The natives are put into registrars before the base SetUp runs, so that they are in place
    // when it does its work.
    const std::span<const TAZSC::Registrar> groups = ZUN::GetGameNativeGroups();
    registrars.assign(groups.begin(), groups.end());
    ScriptFixture::SetUp();
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, ZUN_SAMPLE_DATA);
    // The root comes before the loaders below, since these name their files relative to it.
    KOB::FS::SetRoot(fs);
    TAZ::ClearConstants();
    TAZ::LoadConstants();
    TAZ::RegisterConstants();
    TAZ::ClearClassNameKinds();
    // The class manager has to exist before the classes are loaded into it.
    TAZ::CreateClassManager();
    TAZ::LoadClasses("Data/classes", nullptr);
    TAZ::CParser library;
    // The script library is read in steps, and the test needs all of it before it compiles
    // anything.
    for (library.Start(); !library.IsDone();) library.Step();
  }
  void TearDown() override {
    // Compiled scripts go first, while the classes and constants they were compiled against still
    // exist.
    TAZSC::ScriptCache::Clear();
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    TAZ::ClearConstants();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
};

TEST_F(ChallengeSampleData, LoadsGeneratesAndItsScriptsCompile) {
  ASSERT_TRUE(CM::LoadChallenges());
  ASSERT_EQ(CM::GetRealmCount(), 4);
  for (KOB::s32 id = 0; id < 4; ++id) {
    const CM::ChallengeRealm* r = CM::GetRealm(id);
    ASSERT_NE(r, nullptr) << id;
    EXPECT_EQ(r->world, Atom("Frontier"));
    EXPECT_FALSE(r->realmText.empty()) << id;
    // Each realm must have its generator file under the world's folder, at the path made from the
    // realm's name.
    EXPECT_TRUE(KOB::FS::Exists(("Missions/Frontier/" + std::string(r->realm.GetText()) + "/realm.gen").c_str()))
        << id;
    // A hundred seeds for each realm, spread from -395950 to 388031 and including zero, so that
    // many of the possible combinations come up.
    for (KOB::s32 seed = -50; seed < 50; ++seed) {
      const KOB::RCPtr<CM::ChallengeZV> c = CM::GenerateChallenge(id, seed * 7919);
      ASSERT_TRUE(c) << id << " " << seed;
      for (const std::vector<Atom>* list : {&c->restrictions, &c->bonuses})
        for (const Atom& p : *list) {
          const CM::ChallengeProperty* d = CM::GetPropertyDescription(p);
          ASSERT_NE(d, nullptr);
          // Unlike the short definitions at the top, where only goals name a script, the sample's
          // drawn restrictions and bonuses must each have one that compiles.
          EXPECT_NE(TAZSC::ScriptCache::Get(d->script, false), nullptr) << d->script.GetText();
        }
      EXPECT_NE(TAZSC::ScriptCache::Get(CM::GetPropertyDescription(c->goal)->script, false), nullptr);
    }
  }
  // 100 falls under the bound of 4000, and 9000 lies beyond the last bound and keeps the rank of
  // 8000.
  EXPECT_EQ(CM::GetRank(100)->score, 4000);
  EXPECT_EQ(CM::GetRank(9000)->score, 8000);
  // The loop above reaches only scripts that a drawn property names; these are compiled by path.
  for (const char* script : {"Data/Scripts/Functions/Challenge/GetChallengeScores.vqs",
                             "Data/Scripts/Functions/GetDestroyedBarbarianVillages.vqs",
                             "data/Scripts/Functions/Challenge/ReadGoalProgress.vqs",
                             "Data/Scripts/Functions/Challenge/HoldTheTown.vqs",
                             "Data/Scripts/Functions/Challenge/RoadNearCentre.vqs",
                             "Data/Scripts/Functions/Construction/BuildRefusal.vqs",
                             "Data/Scripts/Functions/Construction/BuildingCost.vqs"})
    EXPECT_NE(TAZSC::ScriptCache::Get(Atom(script), false), nullptr) << script;
}
}  // namespace ZUNSample

}  // namespace
}  // namespace ZUN
