// The sample challenges played by the main loop in the test process: every goal, restriction and
// bonus that data/Data/challenges.xml allows on a realm is started on that realm, alone, and does
// what its text says: a restriction takes what it names, a bonus gives it, a goal is met when the
// town is held and lost when it is broken. One program start runs every row; the game runs at a
// hundred times its speed where a row waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crMain.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geMenuExec.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scCache.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "GameStartUp.h"

namespace {

namespace GameState = ZUN::GameState;
using ZUN::ChallengeMode;

constexpr int kChallengePassMs = 1000;  // game ms a pass at normal speed

struct ChallengePropertiesRun : GameStartUp {
  std::unique_ptr<ZUN::Game> game;
  void SetUp() override {
    GameStartUp::SetUp();
    UseNullDevice();
    setenv("ZUN_TIME_STEP", std::to_string(kChallengePassMs).c_str(), 1);
    setenv("ZUN_HEADLESS_MS", "600000", 1);
    setenv("ZUN_INPUT", "", 1);
    CopyTestPageFonts(root);
    KOB::SetCommandLine("-world MainMenu");
    game = std::make_unique<ZUN::Game>();
    ZUN::TheGame = game.get();
    ASSERT_TRUE(game->Init());
    ASSERT_TRUE(game->PrecacheMainMenu());
    ASSERT_TRUE(game->StartRun());
    ASSERT_TRUE(ChallengeMode::AreChallengesLoaded());
  }
  void TearDown() override {
    if (game) EndGame(game);
    GameState::Data() = GameState::Shared{};
    KOB::SetCommandLine("");
    for (const char* name : {"ZUN_TIME_STEP", "ZUN_HEADLESS_MS", "ZUN_INPUT"}) unsetenv(name);
    GameStartUp::TearDown();
  }

  // The challenge of the realm with the goal and the chosen restrictions and bonuses started by
  // the main loop, and one pass run, in which the properties' scripts start.
  void Start(const ChallengeMode::ChallengeRealm& realm, const KOB::Atom& goal,
             std::vector<KOB::Atom> restrictions, std::vector<KOB::Atom> bonuses) {
    KOB::RCPtr<ChallengeMode::ChallengeZV> c = new ChallengeMode::ChallengeZV;
    c->realmId = realm.id;
    c->world = realm.world;
    c->realm = realm.realm;
    c->description = realm.description;
    c->goal = goal;
    c->chosenRestrictions = std::move(restrictions);
    c->chosenBonuses = std::move(bonuses);
    c->restrictions = c->chosenRestrictions;
    c->bonuses = c->chosenBonuses;
    ZUN::GameRun::RequestStartPrepared(c);
    ASSERT_TRUE(game->RunPass());
    ASSERT_EQ(GameState::GetCurrentChallenge().Get(), c.Get());
    TAZ::GetCurrentSession()->SetSpeed(1000);
    ASSERT_TRUE(game->RunPass());
  }
  // Runs the game until the game time is `until` (ms since the challenge started), a hundred
  // times as fast as normal where that does not overshoot, or until the game pauses.
  void PlayTo(KOB::s32 until) {
    TAZ::GameSession* session = TAZ::GetCurrentSession();
    while (session->GetGameTime() < until && !session->IsPaused()) {
      // A pass steps kChallengePassMs ms of real time, that is speed ms of game time.
      session->SetSpeed(std::clamp(until - session->GetGameTime(), 100, 100000));
      ASSERT_TRUE(game->RunPass());
    }
    session->SetSpeed(1000);
  }
  void Play(KOB::s32 ms) { PlayTo(TAZ::GetCurrentSession()->GetGameTime() + ms); }
  // The result of a script function made of `body`, run at once.
  static TAZSC::ScriptCall& Call(TAZSC::ScriptCall& call, const char* type, const std::string& body) {
    const std::string source = std::string(":") + type + " Probe(){" + body + "}";
    const KOB::u8* code = TAZSC::ScriptCache::GetByString(source.c_str(), false);
    EXPECT_NE(code, nullptr) << source;
    if (code) EXPECT_EQ(call.Run(code), nullptr) << source;
    return call;
  }
  static int Int(const std::string& body) {
    TAZSC::ScriptCall call;
    return Call(call, "int", body).GetIntResult();
  }
  static std::string Text(const std::string& body) {
    TAZSC::ScriptCall call;
    return Call(call, "string", body).GetStringResult();
  }
  static int Treasury() { return Int("return GetConstInt(\"StartingDenarii\") - realm().spent;"); }
  static int Spent() { return Int("return realm().spent;"); }
  // Places a building of the player's through the construction tool's placing script at the
  // map's middle, on the far side from the road; 1 when it stands.
  static int Build(const char* cls, int dx = 6000, int dy = 6000) {
    return Int(std::string("object o; point p; p = RoadNearCentre(realm()); "
                           "o = PlaceBuilding(realm(), 0, \"") +
               cls + "\", Point(p.x + " + std::to_string(dx) + ", p.y + " + std::to_string(dy) +
               "), 0, 100); if (o.IsValid()) return 1; return 0;");
  }
  static int Count(const char* cls) {
    return Int(std::string("return realm().CountObjects(\"") + cls + "\", PlayerMask(plrHuman));");
  }
  // The build menu item's state and description, as the pie menu shows it.
  static std::pair<KOB::s32, std::string> Item(const char* cls) {
    TAZ::MenuItem* item = TAZ::GetMenuManager()->FindItem(cls);
    EXPECT_NE(item, nullptr) << cls;
    if (!item) return {};
    const KOB::s32 state = item->Verify(0, KOB::Point(50000, 50000, 0));
    return {state, item->GetDescription()};
  }
  static bool GameOverOpen() {
    DOKA::CInGameInterfaceDlg* ui = ZUN::InGameUI::GetInGameInterface();
    return ui && ui->IsGameOverOpen();
  }
  static KOB::s32 Const(const char* name) {
    KOB::s32 v = 0;
    EXPECT_TRUE(TAZ::LookupConstInt(KOB::Atom(name), v)) << name;
    return v;
  }
};

// Every restriction and bonus on every realm that allows it, each alone under the realm's first
// goal, against the same realm without it: what the text promises is there with it and not
// without it.
TEST_F(ChallengePropertiesRun, EveryRestrictionAndBonusDoesWhatItsTextSays) {
  using Check = std::function<void(bool chosen)>;
  const std::map<std::string, Check> checks = {
      // "No monuments": the Monument cannot be built; a temple still can.
      {"restriction1",
       [](bool chosen) {
         const auto [state, description] = Item("BuildMonument.mi");
         EXPECT_EQ(state, chosen ? TAZ::kMiDisabled : TAZ::kMiEnabled);
         EXPECT_EQ(description, chosen ? "No Monument may be built here" : "Monument, 150 denarii");
         EXPECT_EQ(Build("Monument"), chosen ? 0 : 1);
         EXPECT_EQ(Count("Monument"), chosen ? 0 : 1);
         EXPECT_EQ(Item("BuildTemple.mi").first, TAZ::kMiEnabled);
       }},
      // "1000 denarii less at the start".
      {"restriction2", [](bool chosen) { EXPECT_EQ(Treasury(), chosen ? 1000 : 2000); }},
      // "Raiders: 150 denarii every 3 minutes", and only what the treasury holds.
      {"restriction3",
       [this](bool chosen) {
         PlayTo(179000);
         EXPECT_EQ(Spent(), 0) << "before the first raid";
         PlayTo(370000);
         EXPECT_EQ(Spent(), chosen ? 300 : 0) << "after two raids";
         Int("realm().spent = GetConstInt(\"StartingDenarii\") - 100; return 0;");
         PlayTo(550000);
         EXPECT_EQ(Treasury(), chosen ? 0 : 100) << "a raid on a poor treasury";
       }},
      // "Builders rest 30 s after a building".
      {"restriction4",
       [this](bool chosen) {
         ASSERT_EQ(Build("House"), 1);
         EXPECT_EQ(Build("House"), chosen ? 0 : 1);
         const auto [state, description] = Item("BuildHouse.mi");
         EXPECT_EQ(state, chosen ? TAZ::kMiDisabled : TAZ::kMiEnabled);
         EXPECT_EQ(description, chosen ? "The builders rest for 30 more seconds" : "House, 40 denarii");
         Play(20000);
         EXPECT_EQ(Build("House"), chosen ? 0 : 1) << "within the rest";
         Play(10000);
         EXPECT_EQ(Build("House"), 1) << "after the rest";
       }},
      // "1000 denarii more at the start".
      {"bonus1", [](bool chosen) { EXPECT_EQ(Treasury(), chosen ? 3000 : 2000); }},
      // "Cheaper houses: half price"; other buildings cost what they did.
      {"bonus2",
       [](bool chosen) {
         EXPECT_EQ(Item("BuildHouse.mi").second, chosen ? "House, 20 denarii" : "House, 40 denarii");
         ASSERT_EQ(Build("House"), 1);
         EXPECT_EQ(Spent(), chosen ? 20 : 40);
         ASSERT_EQ(Build("Temple"), 1);
         EXPECT_EQ(Spent(), chosen ? 320 : 340);
       }},
      // "A capitol from the start", the player's, beside the road and off it (the road stays
      // whole), paid by nobody.
      {"bonus3",
       [](bool chosen) {
         EXPECT_EQ(Count("Capitol"), chosen ? 1 : 0);
         EXPECT_EQ(Spent(), 0);
         if (chosen)
           EXPECT_EQ(Text("object c; point p; p = RoadNearCentre(realm()); "
                          "c = realm().FindNearest(\"Capitol\", p, 12500); if (!c.IsValid()) return \"none near\"; "
                          "if ((realm().RoadType(c.pos()) & 4) != 0) return \"on the road\"; "
                          "if ((realm().RoadType(p) & 4) == 0) return \"road cut\"; return \"beside\";"),
                     "beside");
       }},
      // "Six legionaries guard the road": a squad of the player's on it.
      {"bonus4",
       [](bool chosen) {
         EXPECT_EQ(Count("Squad"), chosen ? 1 : 0);
         EXPECT_EQ(Count("Legionary"), chosen ? 6 : 0);
         if (chosen)
           EXPECT_EQ(Int("object s; point p; p = RoadNearCentre(realm()); s = realm().FindNearest(\"Squad\", p, 1); "
                         "if (s.IsValid() && (realm().RoadType(s.pos()) & 4) != 0) return s.units.count(); return 0;"),
                     6);
       }},
  };
  int rows = 0;
  for (KOB::s32 id = 0; id < ChallengeMode::GetRealmCount(); ++id) {
    const ChallengeMode::ChallengeRealm* realm = ChallengeMode::GetRealm(id);
    ASSERT_NE(realm, nullptr) << id;
    std::vector<std::pair<KOB::Atom, bool>> properties;
    for (const KOB::Atom& r : realm->restrictions) properties.emplace_back(r, true);
    for (const KOB::Atom& b : realm->bonuses) properties.emplace_back(b, false);
    for (const auto& [property, restriction] : properties) {
      auto check = checks.find(property.GetText());
      if (check == checks.end()) {
        ADD_FAILURE() << property.GetText() << " has no row: what does it do?";
        continue;
      }
      for (bool chosen : {true, false}) {
        SCOPED_TRACE(std::string(realm->realm.GetText()) + ", " + property.GetText() +
                     (chosen ? " chosen" : " not chosen"));
        std::vector<KOB::Atom> taken;
        if (chosen) taken.push_back(property);
        Start(*realm, realm->goals.front(), restriction ? taken : std::vector<KOB::Atom>{},
              restriction ? std::vector<KOB::Atom>{} : taken);
        check->second(chosen);
        ++rows;
      }
    }
  }
  EXPECT_EQ(rows, 2 * (6 + 5 + 5 + 8));
}

// Every goal on the first realm that allows it: held for ten minutes of game time it completes the
// challenge, scores it with the goal's points and opens the score; before that the goals panel
// counts the minutes. Broken by the player, it ends the game lost, unscored, and the panel says
// why; a bonus the realm may offer with it does not break it.
TEST_F(ChallengePropertiesRun, EveryGoalIsMetWhenHeldAndLostWhenBroken) {
  struct Case {
    const char* goal;
    std::vector<KOB::Atom> bonuses;  // taken while the goal is held
    const char* breaks;  // a script body that breaks the goal; none: nothing breaks it but leaving
    const char* why;
  } cases[] = {
      {"goal1", {}, nullptr, nullptr},
      // The capitol the bonus gives is not one the player built.
      {"goal2", {KOB::Atom("bonus3")},
       "object o; point p; p = RoadNearCentre(realm()); o = PlaceBuilding(realm(), 0, \"Capitol\", "
       "Point(p.x + 6000, p.y + 6000), 0, 100); return 0;",
       "Goal lost: a capitol was built"},
      {"goal3", {}, "realm().spent = 501; return 0;", "Goal lost: 501 denarii spent, more than 500"},
  };
  EXPECT_EQ(Const("ChallengeHoldTime"), 600000) << "ten minutes, as the texts say";
  std::vector<std::string> seen;
  for (KOB::s32 id = 0; id < ChallengeMode::GetRealmCount(); ++id)
    for (const KOB::Atom& g : ChallengeMode::GetRealm(id)->goals)
      if (std::find(seen.begin(), seen.end(), g.GetText()) == seen.end()) seen.push_back(g.GetText());
  ASSERT_EQ(seen.size(), std::size(cases)) << "every goal of the sample has its row";
  for (const Case& c : cases) {
    const ChallengeMode::ChallengeRealm* realm = nullptr;
    for (KOB::s32 id = 0; id < ChallengeMode::GetRealmCount() && !realm; ++id)
      for (const KOB::Atom& g : ChallengeMode::GetRealm(id)->goals)
        if (g == KOB::Atom(c.goal)) realm = ChallengeMode::GetRealm(id);
    ASSERT_NE(realm, nullptr) << c.goal;
    const ChallengeMode::ChallengeProperty* goal = ChallengeMode::GetPropertyDescription(KOB::Atom(c.goal));
    ASSERT_NE(goal, nullptr);
    ASSERT_GT(goal->score, 0);
    {
      SCOPED_TRACE(std::string(c.goal) + " held");
      Start(*realm, KOB::Atom(c.goal), {}, c.bonuses);
      PlayTo(240000);
      const std::string text = Text("return Translate(ChallengePropertyDescription(\"" + std::string(c.goal) + "\"));");
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(Text("return ReadGoalProgress();"), text + "\nHeld 4 of 10 minutes of game time");
      PlayTo(599000);
      EXPECT_EQ(GameState::GetCurrentChallenge()->score.goalPoints, 0) << "not met before ten minutes";
      PlayTo(601000);
      EXPECT_EQ(GameState::GetCurrentChallenge()->score.goalPoints, goal->score);
      EXPECT_EQ(GameState::GetCurrentChallenge()->score.minutesPlayed, 10);
      EXPECT_EQ(Text("return ReadGoalProgress();"), text + "\nGoal met: the town was held");
      EXPECT_FALSE(GameOverOpen());
    }
    if (!c.breaks) continue;
    SCOPED_TRACE(std::string(c.goal) + " broken");
    Start(*realm, KOB::Atom(c.goal), {}, {});
    PlayTo(60000);
    EXPECT_FALSE(GameOverOpen());
    Int(c.breaks);
    Play(2000);
    EXPECT_TRUE(GameOverOpen());
    EXPECT_TRUE(TAZ::GetCurrentSession()->IsPaused());
    EXPECT_EQ(Text("return ReadGoalProgress();"),
              Text("return Translate(ChallengePropertyDescription(\"" + std::string(c.goal) + "\"));") + "\n" + c.why);
    EXPECT_EQ(GameState::GetCurrentChallenge()->score.goalPoints, 0) << "a lost goal is not scored";
  }
}

// Every goal that can be broken can be broken by the player with every set of restrictions and
// bonuses the generator offers it with: each realm's goals, each pair of restrictions and each
// pair of bonuses the conflicts allow, every restriction taken and every bonus but the extra
// denarii (the hardest case). The player builds what breaks the goal, paying from the treasury.
TEST_F(ChallengePropertiesRun, EveryGoalCanBeLostWithEverySetOfferedWithIt) {
  const auto conflicts = [](const KOB::Atom& a) {
    const ChallengeMode::ChallengeProperty* p = ChallengeMode::GetPropertyDescription(a);
    return p ? p->conflicts : std::vector<KOB::Atom>{};
  };
  const auto has = [](const std::vector<KOB::Atom>& list, const KOB::Atom& a) {
    return std::find(list.begin(), list.end(), a) != list.end();
  };
  // Pairs of different entries of a list (the one entry when it has one).
  const auto pairs = [](const std::vector<KOB::Atom>& list) {
    std::vector<std::vector<KOB::Atom>> out;
    if (list.size() == 1) out.push_back({list[0]});
    for (std::size_t i = 0; i < list.size(); ++i)
      for (std::size_t j = i + 1; j < list.size(); ++j) out.push_back({list[i], list[j]});
    return out;
  };
  const KOB::s32 limit = Const("ChallengeThriftLimit");
  int rows = 0;
  for (KOB::s32 id = 0; id < ChallengeMode::GetRealmCount(); ++id) {
    const ChallengeMode::ChallengeRealm* realm = ChallengeMode::GetRealm(id);
    for (const KOB::Atom& goal : realm->goals) {
      if (goal == KOB::Atom("goal1")) continue;  // Endurance: nothing breaks it but leaving
      std::vector<std::vector<KOB::Atom>> sets;  // restrictions, then bonuses, taken
      for (const auto& rs : pairs(realm->restrictions)) {
        std::vector<KOB::Atom> ruled;
        for (const KOB::Atom& r : rs)
          for (const KOB::Atom& c : conflicts(r)) ruled.push_back(c);
        if (has(ruled, goal)) continue;
        for (const auto& bs : pairs(realm->bonuses)) {
          // The first bonus is drawn from all, the second from those the restrictions allow.
          if (bs.size() == 2 && has(ruled, bs[0]) && has(ruled, bs[1])) continue;
          std::vector<KOB::Atom> set = rs;
          for (const KOB::Atom& b : bs)
            if (b != KOB::Atom("bonus1")) set.push_back(b);
          if (std::find(sets.begin(), sets.end(), set) == sets.end()) sets.push_back(set);
        }
      }
      for (const auto& set : sets) {
        std::vector<KOB::Atom> restrictions, bonuses;
        std::string names;
        for (const KOB::Atom& a : set) {
          (has(realm->restrictions, a) ? restrictions : bonuses).push_back(a);
          names += std::string(" ") + a.GetText();
        }
        SCOPED_TRACE(std::string(realm->realm.GetText()) + ", " + goal.GetText() + " with" + names);
        Start(*realm, goal, restrictions, bonuses);
        if (goal == KOB::Atom("goal2")) {
          EXPECT_EQ(Build("Capitol"), 1) << "a capitol the treasury pays";
        } else {
          // Buildings the treasury pays until more than the limit is spent, the builders' rest
          // waited out between them.
          for (const char* cls : {"Temple", "Forum"}) {
            EXPECT_EQ(Build(cls, cls[0] == 'T' ? 6000 : -6000, 6000), 1) << cls;
            Play(31000);
          }
          EXPECT_GT(Spent(), limit);
        }
        Play(2000);
        EXPECT_TRUE(GameOverOpen()) << "the goal is lost";
        ++rows;
      }
    }
  }
  EXPECT_GT(rows, 0);
}

}  // namespace
