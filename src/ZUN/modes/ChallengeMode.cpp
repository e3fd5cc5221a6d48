/*
 * Reads the challenge definitions into a registry, builds challenges from them with a seeded
 * random generator and keeps a high score file per realm. The XML reader only collects;
 * LoadChallenges then checks the references between realms and properties and sets the loaded flag
 * last. GenerateChallenge makes its draws in a fixed order, so the same definitions and seed lead
 * to the same picks. The high score functions share one list in memory that does not know its
 * realm, so a caller loads a realm's scores before reading rows from it.
 */
#include "ZUN/modes/ChallengeMode.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "KOB/blkLZIS.h"
#include "KOB/crDebug.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geRandom.h"
#include "ZUN/modes/ModeFiles.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/shell/UserProfiles.h"

namespace ZUN {

using KOB::s32;
using KOB::u32;

namespace {

constexpr const char* kChallengesFile = "data/challenges.xml";
// Draws of one pick before the generator gives up. Only data without any valid pick gets there
// (that is checked first), so this bounds the loop, not the results.
constexpr int kMaxDraws = 100000;

// Realms are keyed by their number and properties by the text of their id. Both are maps, so
// pointers handed out by the getters survive insertions and end only when the entry is erased or
// the map is cleared.
struct Registry {
  std::map<s32, ChallengeMode::ChallengeRealm> realms;
  std::map<std::string, ChallengeMode::ChallengeProperty> properties;
  std::vector<ChallengeMode::ChallengeRank> ranks;
  // The largest score among the ranks, used by GetRank to bring higher scores into the last rank.
  s32 highestBound = 0;
  bool loaded = false;
};

Registry& Reg() {
  static Registry registry;
  return registry;
}

// Shared by loading, adding, saving and reading rows. Nothing in it tells which realm it was
// loaded for, so the id given to SaveLocalHighScores must fit the entries.
std::vector<KOB::RCPtr<ChallengeMode::ChallengeZV>>& LocalList() {
  static std::vector<KOB::RCPtr<ChallengeMode::ChallengeZV>> list;
  return list;
}

bool Contains(const std::vector<KOB::Atom>& list, const KOB::Atom& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The characters are spelled out, so the result depends neither on the locale nor on whether char
// is signed.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// For a text of blanks only, both ends meet at its size and the result is empty.
std::string Trim(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// "world:realm", "world" or "world:" into the two names.
void SplitMap(std::string map, KOB::Atom& world, KOB::Atom& realm) {
  // "rome:north" gives "rome" and "north"; "rome:" and "rome" both give "rome" and an empty realm.
  // The first colon separates, and blanks around either name are cut after the split.
  std::size_t colon = map.find(':');
  if (colon != std::string::npos && colon + 1 == map.size()) {
    map.pop_back();
    colon = std::string::npos;
  }
  if (colon == std::string::npos) {
    world = KOB::Atom(Trim(map).c_str());
    realm = KOB::Atom();
    return;
  }
  world = KOB::Atom(Trim(map.substr(0, colon)).c_str());
  realm = KOB::Atom(Trim(map.substr(colon + 1)).c_str());
}

// "a, b ,a" gives a and b: blanks around an item are cut and a repeated id is kept once. A comma
// at the end adds nothing, since the scan stops when no text follows it.
void SplitConflicts(const std::string& text, std::vector<KOB::Atom>& out) {
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) return;
    std::size_t end = text.find(',', i);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::size_t itemEnd = end;
    while (itemEnd > i && IsBlank(text[itemEnd - 1])) --itemEnd;
    const KOB::Atom id(text.substr(i, itemEnd - i).c_str());
    if (!Contains(out, id)) out.push_back(id);
    if (last) return;
    i = end + 1;
  }
}

}  // namespace

// The element callbacks of "data/challenges.xml".
class ChallengeModeReader : public KOB::IXmlReader {
 public:
  void OnElementStart(KOB::IXmlElement* e) override {
    // Set by a realm inside a realm. Both callbacks then ignore the rest of the file, so what was
    // finished before stays and the open realm is not added.
    if (m_Stopped) return;
    const std::string name = e->GetNameString();
    const auto attr = [&](const char* a) {
      // The string starts out empty for each attribute, so no value carries over from an earlier
      // one.
      std::string v;
      e->GetAttributeString(v, KOB::Atom(a));
      return v;
    };
    const auto number = [&](const char* a) { return s32(e->GetAttributeInt(KOB::Atom(a))); };
    // The same three tags have two meanings: inside a realm they refer to a property by id,
    // outside they define one. The kind is worked out once for both.
    const s32 kind = name == "goal" ? ChallengeMode::kGoal
                     : name == "restriction" ? ChallengeMode::kRestriction
                     : name == "bonus" ? ChallengeMode::kBonus
                                       : -1;
    if (name == "challenges") return;
    if (name == "realm") {
      if (m_InRealm) {
        m_Stopped = true;
        return;
      }
      m_InRealm = true;
      // Starts from a fresh record so that nothing from the previous realm remains.
      m_Realm = ChallengeMode::ChallengeRealm();
      // The world is known from the start tag, before any child element, and the picture path
      // below is built from it.
      SplitMap(attr("map"), m_Realm.world, m_Realm.realm);
      m_Realm.id = number("id");
      return;
    }
    if (kind >= 0) {
      if (m_InRealm) {
        const KOB::Atom id(attr("id").c_str());
        (kind == ChallengeMode::kGoal          ? m_Realm.goals
         : kind == ChallengeMode::kRestriction ? m_Realm.restrictions
                                               : m_Realm.bonuses)
            .push_back(id);
        return;
      }
      ChallengeMode::ChallengeProperty p;
      p.kind = kind;
      p.id = KOB::Atom(attr("id").c_str());
      p.script = KOB::Atom(attr("script").c_str());
      p.score = number("score");
      p.descr = attr("descr");
      p.name = attr("name");
      p.image = attr("image");
      p.smallImage = attr("small_image");
      SplitConflicts(attr("conflicts"), p.conflicts);
      properties.push_back(std::move(p));
      return;
    }
    if (name == "button") {
      m_Realm.button = attr("file");
      return;
    }
    if (name == "description") {
      if (m_InRealm) m_Realm.description = attr("text");
      return;
    }
    if (name == "picture") {
      // For the world "rome" and the file "a.png" this gives "Missions/rome/a.png".
      if (m_InRealm) m_Realm.picture = "Missions/" + std::string(m_Realm.world.GetText()) + "/" + attr("file");
      return;
    }
    if (name == "coordinates") {
      if (m_InRealm) {
        m_Realm.x = number("x");
        m_Realm.y = number("y");
      }
      return;
    }
    if (name == "rank") {
      if (!m_InRealm) ranks.push_back({attr("name"), number("score"), attr("icon"), attr("small_icon")});
      return;
    }
    KOB_LOG(KOB::Debug::g_CatDebug, "unrecognized tag in challenges.xml");
  }

  void OnElementEnd(KOB::IXmlElement* e) override {
    if (m_Stopped || !m_InRealm || std::string(e->GetNameString()) != "realm") return;
    m_InRealm = false;
    // A realm that falls short is dropped alone and the file goes on loading. It then takes no
    // part in the id check of LoadChallenges and does not count towards the number of realms
    // needed there.
    if (!m_Realm.goals.empty() && !m_Realm.restrictions.empty() && m_Realm.bonuses.size() >= 3) {
      if (!m_Realm.description.empty())
        realms.push_back(m_Realm);
      else
        KOB_LOG(KOB::Debug::g_CatDebug, "Challenge map has no description -- challenge discarded.");
    } else {
      KOB_LOG(KOB::Debug::g_CatDebug,
              "Goals or bonus restrictions could not be satisfied in challenge -- challenge "
              "discarded.");
    }
  }

  std::vector<ChallengeMode::ChallengeProperty> properties;
  std::vector<ChallengeMode::ChallengeRealm> realms;
  std::vector<ChallengeMode::ChallengeRank> ranks;

 private:
  ChallengeMode::ChallengeRealm m_Realm;
  bool m_InRealm = false;
  bool m_Stopped = false;
};

bool ChallengeMode::ChallengeProperty::Conflicts(const KOB::Atom& other) const {
  // Looks only at this property's own list. A conflict written down on the other side alone is not
  // seen from here.
  return Contains(conflicts, other);
}

// ---- the record ----

namespace {

// Serves both directions: writing stores the count and the names, reading sizes the list from the
// count and then fills it.
void PersistNames(KOB::IPersistStream* stream, std::vector<KOB::Atom>& names) {
  s32 count = s32(names.size());
  stream->PersistS32(&count);
  if (!stream->IsWriting()) {
    // Checked before the list is sized by it, at a minimum of 4 bytes per name, so a damaged count
    // does not lead to a huge allocation.
    KOB::Persist::CheckCount(stream, count, 4);
    names.assign(std::size_t(count), KOB::Atom());
  }
  for (KOB::Atom& name : names) KOB::PersistAtom(stream, name);
}

using Score = ChallengeMode::ChallengeZV::Score;
// The score fields in persisted order.
constexpr s32 Score::*kScoreFields[] = {
    &Score::goalPoints,      &Score::restrictionPoints, &Score::bonusPoints,
    &Score::coliseumPoints,  &Score::monumentPoints,    &Score::domusPoints,
    &Score::villaPoints,     &Score::happyPoints,       &Score::contentPoints,
    &Score::barbarianPoints, &Score::monuments,         &Score::domusHouses,
    &Score::villaHouses,     &Score::happyCitizens,     &Score::contentCitizens,
    &Score::destroyedBarbarians, &Score::minutesPlayed, &Score::timeBonusPercent,
    &Score::total};
// Breaks the build when a field is added to Score but not to the table, which would leave it out
// of the file. It compares sizes only, so a field listed twice in place of another goes unnoticed.
static_assert(sizeof(Score) == sizeof kScoreFields / sizeof kScoreFields[0] * sizeof(s32));

}  // namespace

// The same calls read and write, so their order is the file format: moving or adding one makes
// existing high score files unreadable.
void ChallengeMode::ChallengeZV::Persist(KOB::IPersistStream* stream) {
  KOB::PersistString(stream, playerName);
  // Reading stops a text at an embedded zero byte.
  if (!stream->IsWriting()) playerName.resize(std::strlen(playerName.c_str()));
  stream->PersistS32(&seed);
  stream->PersistS32(&realmId);
  KOB::PersistAtom(stream, goal);
  PersistNames(stream, chosenBonuses);
  PersistNames(stream, chosenRestrictions);
  PersistNames(stream, bonuses);
  PersistNames(stream, restrictions);
  KOB::PersistAtom(stream, realm);
  KOB::PersistAtom(stream, world);
  KOB::PersistString(stream, description);
  KOB::PersistString(stream, id);
  // Cut as the player name is above, but only when reading, so that writing leaves the object
  // unchanged.
  if (!stream->IsWriting()) {
    description.resize(std::strlen(description.c_str()));
    id.resize(std::strlen(id.c_str()));
  }
  for (s32 Score::*field : kScoreFields) stream->PersistS32(&(score.*field));
}

// Puts out the seed and then the scores in table order without the total, which makes 1 + 18
// numbers.
void ChallengeMode::ChallengeZV::WriteScoreData(KOB::IPersistStream* stream) const {
  s32 value = seed;
  stream->PersistS32(&value);
  // The stream wants pointers it could write through, and this method is const, so it works on
  // copies.
  Score copy = score;
  for (s32 Score::*field : kScoreFields)
    if (field != &Score::total) stream->PersistS32(&(copy.*field));
}

// ---- definitions ----

bool ChallengeMode::LoadChallenges() {
  Registry& reg = Reg();
  reg.realms.clear();
  reg.properties.clear();
  // Stays false through every early return below, so a failed load leaves the challenges marked as
  // not loaded, whatever has been stored by then.
  reg.loaded = false;

  ChallengeModeReader reader;
  std::string error;
  if (ParseModeFile(kChallengesFile, reader,
                    "Can not open %s to parse challenges. file: %s, line: %d",
                    error) != ModeFileResult::kParsed) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "%s", error.c_str());
    return false;
  }

  // Has to come before the realms, whose ids are looked up here. When an id is defined twice, the
  // later definition replaces the earlier one.
  for (ChallengeProperty& p : reader.properties) reg.properties[p.id.GetText()] = std::move(p);

  // Groups the realm numbers by world, so that each world's realms.xml is read once.
  std::map<std::string, std::set<s32>> worlds;
  for (const ChallengeRealm& r : reader.realms) {
    worlds[r.world.GetText()].insert(r.id);
    const struct {
      const std::vector<KOB::Atom>& ids;
      const char* what;
    } lists[] = {{r.bonuses, "bonus"}, {r.goals, "goal"}, {r.restrictions, "restriction"}};
    for (const auto& list : lists)
      for (const KOB::Atom& id : list.ids)
        if (!reg.properties.count(id.GetText())) {
          // One unknown id refuses the whole set, not just its realm.
          KOB_ERROR(KOB::Debug::g_CatDebug,
                    "invalid %s property name: %s. Challenges will not be available", list.what,
                    id.GetText());
          return false;
        }
    // A later realm with the same number replaces the earlier one. The count below therefore uses
    // the map, where only distinct numbers are left.
    reg.realms[r.id] = r;
  }
  if (reg.realms.size() < 4) {
    KOB_ERROR(KOB::Debug::g_CatDebug,
              "Restriction on number of challenge realms not satisfied. Challenges will not be "
              "available");
    return false;
  }

  for (const auto& [world, ids] : worlds) {
    RealmsList list;
    const std::string path = "Missions/" + world + "/realms.xml";
    // A world whose list does not load costs its realms only their realmText; the challenges
    // remain available.
    if (!list.Load(path.c_str())) continue;
    for (s32 id : ids) {
      auto it = reg.realms.find(id);
      // A number used in two worlds is in both sets, but the registry holds only the later realm.
      // Without the comparison, number 5 of the first world would put that world's text on the
      // second world's realm.
      if (it == reg.realms.end() || world != it->second.world.GetText()) continue;
      if (const RealmEntry* entry = list.FindById(it->second.realm))
        it->second.realmText = entry->description;
    }
  }

  reg.ranks = std::move(reader.ranks);
  reg.highestBound = 0;
  for (const ChallengeRank& rank : reg.ranks) reg.highestBound = std::max(reg.highestBound, rank.score);
  reg.loaded = true;
  return true;
}

bool ChallengeMode::AreChallengesLoaded() { return Reg().loaded; }

// The pointer is good until LoadChallenges runs again, which clears the map.
const ChallengeMode::ChallengeRealm* ChallengeMode::GetRealm(s32 id) {
  auto it = Reg().realms.find(id);
  return it == Reg().realms.end() ? nullptr : &it->second;
}

s32 ChallengeMode::GetRealmCount() { return s32(Reg().realms.size()); }

const ChallengeMode::ChallengeProperty* ChallengeMode::GetPropertyDescription(const KOB::Atom& id) {
  auto it = Reg().properties.find(id.GetText());
  return it == Reg().properties.end() ? nullptr : &it->second;
}

const ChallengeMode::ChallengeRank* ChallengeMode::GetRank(s32 score) {
  const Registry& reg = Reg();
  // A rank's score is an upper bound that is itself excluded. With bounds 100, 200 and 300, a
  // score of 99 gets the first rank and 100 the second; 300 and above become 299 and so get the
  // last one.
  const s32 s = score < reg.highestBound ? score : reg.highestBound - 1;
  const ChallengeRank* best = nullptr;
  // Takes the smallest bound above the score, so the ranks may stand in any order in the file.
  // Without ranks the result is null.
  for (const ChallengeRank& rank : reg.ranks)
    if (rank.score > s && (!best || rank.score < best->score)) best = &rank;
  return best;
}

void ChallengeMode::SetPropertyDescription(const ChallengeProperty& property) {
  Reg().properties[property.id.GetText()] = property;
}

void ChallengeMode::SetPropertyDescription(const KOB::Atom& id, const char* script, s32 score,
                                           const char* descr) {
  // What is not passed in keeps the defaults of ChallengeProperty, and an existing property with
  // the id is replaced as a whole.
  ChallengeProperty p;
  p.id = id;
  p.script = KOB::Atom(script);
  p.score = score;
  p.descr = descr;
  SetPropertyDescription(p);
}

void ChallengeMode::ClearPropertyDescriptions() { Reg().properties.clear(); }

// ---- generation ----

namespace {

// Draws list[Range(0, n)] until accept holds; false when no entry is acceptable or the draws
// run out.
template <class Accept>
bool Draw(TAZ::IRandomGenerator& rng, const std::vector<KOB::Atom>& list, Accept accept,
          KOB::Atom& out) {
  // Tests the list without using the generator. The acceptance test runs on entries that are never
  // drawn, so it must not have side effects.
  if (std::none_of(list.begin(), list.end(), accept)) return false;
  for (int i = 0; i < kMaxDraws; ++i) {
    // Relies on Range leaving out its upper bound, as the result is used as an index. Each
    // rejected draw uses up a number as well, so the acceptance rule affects everything drawn
    // later.
    out = list[std::size_t(rng.Range(0, s32(list.size())))];
    if (accept(out)) return true;
  }
  return false;
}

}  // namespace

// The picks depend on the sequence of draws: id digits, first and second restriction, first and
// second bonus, goal. Moving, adding or dropping a draw changes what an existing seed produces.
KOB::RCPtr<ChallengeMode::ChallengeZV> ChallengeMode::GenerateChallenge(s32 realmId, s32 seed) {
  const ChallengeRealm* realm = GetRealm(realmId);
  if (!realm) return nullptr;
  const auto fail = [&](const char* what) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Challenge realm %d: no valid %s for seed %d", int(realmId),
              what, int(seed));
    return KOB::RCPtr<ChallengeZV>();
  };
  // Tested before any draw, since the first restriction and the first bonus are picked by index
  // without a look at the list's size.
  if (realm->goals.empty() || realm->restrictions.empty() || realm->bonuses.empty())
    return fail("goal, restriction or bonus");

  std::unique_ptr<TAZ::IRandomGenerator> rng(TAZ::CreateRandomGenMercenneTwister());
  rng->Seed(seed);
  KOB::RCPtr<ChallengeZV> c(new ChallengeZV);
  // Without a current profile the name stays empty. The profile does not touch the generator, so
  // the picks are the same for every player.
  if (const UserProfile* profile = UserProfiles::Instance().GetCurrent())
    c->playerName = profile->GetName();
  c->seed = seed;
  static const char kDigits[] = "0123456789";
  // The 19 digits come from the same seeded generator, so the id repeats with the seed, and these
  // draws shift all the later ones.
  for (int i = 0; i < 19; ++i) c->id.push_back(kDigits[rng->Random(10)]);
  c->realmId = realm->id;
  c->realm = realm->realm;
  c->world = realm->world;
  c->description = realm->description;

  const std::vector<KOB::Atom>& rs = realm->restrictions;
  const KOB::Atom r1 = rs[std::size_t(rng->Range(0, s32(rs.size())))];
  // With a single restriction in the realm no second draw takes place and its id is stored twice,
  // so the challenge has two entries in either case.
  KOB::Atom r2 = r1;
  if (rs.size() >= 2 && !Draw(*rng, rs, [&](const KOB::Atom& a) { return a != r1; }, r2))
    return fail("second restriction");
  c->restrictions = {r1, r2};

  // Joins the conflict lists of the two restrictions. The second bonus and the goal are drawn from
  // what is not in it.
  std::vector<KOB::Atom> conflicts;
  for (const KOB::Atom& r : {r1, r2})
    if (const ChallengeProperty* p = GetPropertyDescription(r))
      for (const KOB::Atom& id : p->conflicts)
        if (!Contains(conflicts, id)) conflicts.push_back(id);

  const std::vector<KOB::Atom>& bs = realm->bonuses;
  const KOB::Atom b1 = bs[std::size_t(rng->Range(0, s32(bs.size())))];
  c->bonuses.push_back(b1);
  // A realm with one bonus yields one entry here, unlike the restrictions, which are filled up to
  // two.
  if (bs.size() >= 2) {
    KOB::Atom b2;
    if (!Draw(*rng, bs, [&](const KOB::Atom& a) { return a != b1 && !Contains(conflicts, a); }, b2))
      return fail("second bonus");
    c->bonuses.push_back(b2);
  }

  if (!Draw(*rng, realm->goals, [&](const KOB::Atom& a) { return !Contains(conflicts, a); },
            c->goal))
    return fail("goal");
  return c;
}

// ---- local high scores ----

std::string ChallengeMode::LocalHighScorePath(s32 realmId) {
  return "AppData/Users/highscore" + std::to_string(realmId) + ".dat";
}

// A missing file counts as success but returns before the list is cleared, so old entries would
// stay. A caller that needs an empty list clears it first, as AddLocalHighScore does.
bool ChallengeMode::LoadLocalHighScores(s32 realmId) {
  const std::string path = LocalHighScorePath(realmId);
  auto& list = LocalList();
  try {
    if (!KOB::FS::Exists(path.c_str())) return true;
    list.clear();
    KOB::RCPtr<KOB::IBlock> file;
    KOB::FS::OpenFile(file, path.c_str(),
                      KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ | KOB::FS::OPEN_SHARE_WRITE |
                          KOB::FS::OPEN_RAW);
    KOB::RCPtr<KOB::IBlock> packed = KOB::OpenLZISBlock(file);
    KOB::RCPtr<KOB::IPersistStream> stream;
    KOB::Persist::OpenStream(stream, KOB::Persist::MODE_READ, packed);
    u32 count = 0;
    stream->PersistU32(&count);
    // Each record takes at least its 14 numbers and 10 lengths.
    if (count > u32(INT32_MAX)) KOB_THROW(KOB::Persist::Exception);
    // Comes before the reserve, so a damaged count is refused before memory is set aside for it.
    // The test above it makes sure that the count fits the signed parameter.
    KOB::Persist::CheckCount(stream.Get(), s32(count), 24 * 4);
    list.reserve(count);
    for (u32 i = 0; i < count; ++i) {
      KOB::RCPtr<ChallengeZV> entry(new ChallengeZV);
      entry->Persist(stream.Get());
      // Entries go in one by one, so after a failure the list holds those read before it, and
      // AddLocalHighScore builds on that.
      list.push_back(entry);
    }
    // Bytes left after the last record mean that the file is not what its count says. The entries
    // stay in the list even so.
    if (stream->GetBytesLeft()) return false;
    return true;
  } catch (const KOB::ExCritical&) {
    // Critical errors go on to the caller; the other library exceptions turn into false.
    throw;
  } catch (const KOB::Exception&) {
    return false;
  }
}

bool ChallengeMode::SaveLocalHighScores(s32 realmId) {
  auto& list = LocalList();
  // Sorted in place with the highest total first, so row 0 is the best once saved. Entries with
  // equal totals may come out in any order.
  std::sort(list.begin(), list.end(), [](const KOB::RCPtr<ChallengeZV>& a,
                                         const KOB::RCPtr<ChallengeZV>& b) {
    return a->score.total > b->score.total;
  });
  // Written to a temporary file first, so an error or a stop during writing leaves the previous
  // scores as they were.
  const std::string path = LocalHighScorePath(realmId), fresh = KOB::FS::TempFilePath(path.c_str());
  // Cleaning up is best effort: a failure to delete must not hide the result of the save itself.
  const auto tryDelete = [](const std::string& p) {
    try {
      if (KOB::FS::Exists(p.c_str())) KOB::FS::Delete(p.c_str());
    } catch (const KOB::Exception&) {
    }
  };
  try {
    tryDelete(fresh);
    {
      // The inner block lets go of the stream, the packer and the file before the replacement,
      // which needs the finished file closed.
      KOB::RCPtr<KOB::IBlock> file;
      KOB::FS::OpenFile(file, fresh.c_str(), 63);
      KOB::RCPtr<KOB::IBlock> packed = KOB::CreateLZISBlock(file, 32768, 2);
      KOB::RCPtr<KOB::IPersistStream> stream;
      KOB::Persist::OpenStream(stream, KOB::Persist::MODE_WRITE, packed);
      u32 count = u32(list.size());
      stream->PersistU32(&count);
      for (const KOB::RCPtr<ChallengeZV>& entry : list) entry->Persist(stream.Get());
      // Finished from the outside in: the stream hands its rest to the packer, the packer to the
      // file, and the file is flushed last. Another order could leave data behind in an upper
      // layer.
      stream->Close();
      packed->Flush();
      file->Flush();
    }
    KOB::FS::ReplaceFileAtomically(fresh.c_str(), path.c_str());
    return true;
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception&) {
    tryDelete(fresh);
    return false;
  }
}

// Uses the shared list as working space and leaves it empty on every path past the null check, so
// a screen that shows the scores has to load them again afterwards.
bool ChallengeMode::AddLocalHighScore(const KOB::RCPtr<ChallengeZV>& challenge) {
  if (!challenge) return false;
  ClearLocalHighScores();
  if (!LoadLocalHighScores(challenge->realmId)) {
    // A damaged file would refuse every later score: it steps aside and a new one starts with
    // the entries read before the damage.
    const std::string path = LocalHighScorePath(challenge->realmId);
    // The damaged file must be out of the way before the save below, which would replace it. If it
    // cannot be moved, the new score is given up and the file stays.
    if (!KOB::FS::KeepAsBad(path.c_str())) {
      KOB_ERROR(KOB::Debug::g_CatDebug,
                "%s is damaged and cannot be moved aside: the score is not added to it",
                path.c_str());
      ClearLocalHighScores();
      return false;
    }
    KOB_LOG(KOB::Debug::g_CatDebug,
            "Warning: %s is damaged; it is kept as %s.bad and a new file is started with the %u "
            "entries read before the damage",
            path.c_str(), path.c_str(), unsigned(LocalList().size()));
  }
  // The position does not matter, as the save sorts the list.
  LocalList().push_back(challenge);
  const bool ok = SaveLocalHighScores(challenge->realmId);
  ClearLocalHighScores();
  return ok;
}

// A row outside the list gives null, and that includes every row while nothing is loaded.
KOB::RCPtr<ChallengeMode::ChallengeZV> ChallengeMode::GetLocalHighScore(s32 row) {
  const auto& list = LocalList();
  if (row < 0 || std::size_t(row) >= list.size()) return nullptr;
  return list[std::size_t(row)];
}

void ChallengeMode::ClearLocalHighScores() { LocalList().clear(); }

}  // namespace ZUN
