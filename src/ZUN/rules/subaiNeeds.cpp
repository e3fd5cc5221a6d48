// Reading "Data/Needs.xml" and the needs lookups and ranking.
#include "ZUN/rules/subaiNeeds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string_view>

#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crTextCache.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geConst.h"
#include "TAZ/geObject.h"

namespace ZUN {

namespace {

KOB::Debug::Category g_CatRules("Rules", true, 1);

// The process-wide table, null before Load and after Free. As a function-local static it is built
// on first use, whatever the order of static initialisation.
std::unique_ptr<Needs>& Global() {
  static std::unique_ptr<Needs> table;
  return table;
}

// Inheritance chains deeper than this are not followed (class files refuse loops; this bounds
// the search should one slip through).
constexpr int kMaxParentDepth = 64;

// The element and attribute names of the file, interned once.
struct Names {
  KOB::Atom needs{"needs"}, need{"need"}, buildingNeed{"building-need"}, needTexts{"need-texts"},
      fulfillPhrases{"fulfill-phrases"}, needTicks{"need-ticks"};
  KOB::Atom maxCityLevels{"max-city-levels"}, maxUnitTypes{"max-unit-types"},
      cityLevel{"city-level"}, unitType{"unit-type"}, name{"name"}, weight{"weight"},
      building{"building"}, resource{"resource"}, amount{"amount"}, waitTime{"wait-time"},
      displayText{"display-text"}, unhappyText{"unhappy-text"}, protestText{"protest-text"},
      peopleNeedText{"people-need-text"}, resolverText{"resolver-text"},
      fulfillingText{"fulfilling-text"}, goingToText{"going-to-text"},
      waitingOnQueueText{"waiting-on-queue-text"}, ticks{"ticks"};
  // The class static and members the needs of a unit are read and written through.
  KOB::Atom type{"type"}, home{"home"}, level{"level"}, fulfillType{"need_fulfill_type"},
      fulfillTime{"need_fulfill_time"}, needsMember{"needs"};
};
const Names& N() {
  static const Names names;
  return names;
}

// A missing attribute reads as empty text, so callers can build strings from it or test its first
// character without a null check.
const char* Attr(KOB::IXmlElement* e, const KOB::Atom& name) {
  const char* v = e->GetAttribute(name);
  return v ? v : "";
}
int AttrInt(KOB::IXmlElement* e, const KOB::Atom& name) { return e->GetAttributeInt(name); }

// A constant that does not exist counts as 0. PickNeed has to cope with that: a missing
// MaxNeedWeight, for example, puts each candidate at or above the limit.
s32 ConstInt(const char* name) {
  s32 v = 0;
  return TAZ::LookupConstInt(KOB::Atom(name), v) ? v : 0;
}

// Truncated toward zero, saturating at the ends of the range (huge weights of a file).
s32 TruncateToS32(double v) {
  // The negated comparison lets NaN into this branch, where v != v picks it out and gives 0. Both
  // ends are tested before the cast because converting a double that does not fit is undefined. So
  // 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
  if (!(v > -2147483648.0)) return v != v ? 0 : -2147483647 - 1;
  return v < 2147483647.0 ? s32(v) : 2147483647;
}

bool ClassExists(const char* name) { return *name && TAZ::FindClass(KOB::Atom(name)); }

}  // namespace

void PrintRuleError(const std::string& text) { KOB_ERROR(g_CatRules, "%s", text.c_str()); }

// Fills a Needs table while the parser runs: each start event goes to a handler by element name,
// and all data sits in attributes, so the end events have nothing to do. A bad element is reported
// and then skipped or given a fallback, and reading goes on. The "needs" element has to come
// before the "need" elements, since it sizes the table they are stored in.
class NeedsXmlReader : public KOB::IXmlReader {
 public:
  explicit NeedsXmlReader(Needs& table) : m_T(table) {}
  void OnElementStart(KOB::IXmlElement* e) override;
  void OnElementEnd(KOB::IXmlElement*) override {}

 private:
  // The need a constant name gives: a name that is no constant is reported and stands for need
  // 0. False (reported) when the value lies outside the needs' numbers.
  bool NeedOf(const char* name, s32& need);
  void OnNeeds(KOB::IXmlElement* e);
  void OnNeed(KOB::IXmlElement* e);
  void OnBuildingNeed(KOB::IXmlElement* e);
  void OnNeedTexts(KOB::IXmlElement* e);
  void OnFulfillPhrases(KOB::IXmlElement* e);
  void OnNeedTicks(KOB::IXmlElement* e);

  // A constant by name (0 when there is none), from the names met before in this file.
  bool LookupConst(const char* name, s32& value);

  Needs& m_T;
  // Found and value of the constant names met so far; the constants stay as they are while the
  // file is read.
  KOB::TextCache<std::pair<bool, s32>, 9> m_Consts;
};

bool NeedsXmlReader::LookupConst(const char* name, s32& value) {
  // The pair keeps the failure beside the value, because a 0 alone could also be a real constant.
  const auto& [found, v] = m_Consts.Get(name, [](const char* text) {
    s32 out = 0;
    const bool ok = TAZ::LookupConstInt(std::string_view(text), out);
    return std::make_pair(ok, out);
  });
  value = v;
  return found;
}

bool NeedsXmlReader::NeedOf(const char* name, s32& need) {
  if (!LookupConst(name, need)) {
    PrintRuleError(std::string("Parsing needs xml file: wrong need specified ") + name);
    // Zero passes the range test below, so an element with an unknown need name is filed under
    // need 0 and not dropped.
    need = 0;
  }
  if (need >= 0 && need < Needs::kNeedCount) return true;
  PrintRuleError(std::string("Parsing needs xml file: need ") + name + " (" +
                 std::to_string(need) + ") is outside 0.." + std::to_string(Needs::kNeedCount - 1));
  return false;
}

void NeedsXmlReader::OnNeeds(KOB::IXmlElement* e) {
  const int levels = AttrInt(e, N().maxCityLevels);
  const int types = AttrInt(e, N().maxUnitTypes);
  // Checked before the casts to size_t, which would turn a negative count into a huge one. After a
  // refusal the table keeps its old size, and "need" elements that do not fit it are reported one
  // by one.
  if (levels < 0 || levels > Needs::kMaxCityLevels || types < 0 || types > Needs::kMaxUnitTypes) {
    PrintRuleError("Parsing needs xml file: max-city-levels " + std::to_string(levels) +
                   " or max-unit-types " + std::to_string(types) + " is outside 0.." +
                   std::to_string(Needs::kMaxCityLevels) + " and 0.." +
                   std::to_string(Needs::kMaxUnitTypes));
    return;
  }
  // Replaces the whole table, including lists already gathered. With 3 levels and 10 types the
  // valid indices are 0..2 and 0..9, each starting with an empty list.
  m_T.m_Levels.assign(std::size_t(levels), std::vector<Needs::NeedList>(std::size_t(types)));
}

void NeedsXmlReader::OnNeed(KOB::IXmlElement* e) {
  const int level = AttrInt(e, N().cityLevel);
  const char* typeName = Attr(e, N().unitType);
  s32 type = 0;
  LookupConst(typeName, type);
  const float weight = e->GetAttributeFloat(N().weight);
  // Zero, negative and NaN weights all fail this comparison and are skipped without a message.
  // Infinity passes it and is reported below.
  if (!(weight > 0)) return;
  s32 need = 0;
  if (!std::isfinite(weight)) {
    PrintRuleError(std::string("Parsing needs xml file: weight of ") + Attr(e, N().name) +
                   " is not a finite number");
    return;
  }
  if (!NeedOf(Attr(e, N().name), need)) return;
  // The level is tested first because the last condition indexes m_Levels with it.
  if (level < 0 || level >= m_T.GetLevelCount() || type < 0 ||
      std::size_t(type) >= m_T.m_Levels[std::size_t(level)].size()) {
    PrintRuleError("Parsing needs xml file: city level " + std::to_string(level) +
                   " and unit type " + typeName + " (" + std::to_string(type) +
                   ") lie outside the table");
    return;
  }
  // Lists keep the order of the file. PickNeed falls back on that order between equal scores, and
  // GetNeedWeight takes the first entry that matches.
  m_T.m_Levels[std::size_t(level)][std::size_t(type)].push_back({need, weight});
}

void NeedsXmlReader::OnBuildingNeed(KOB::IXmlElement* e) {
  const std::string building = Attr(e, N().building);
  // The file gives the resource without its prefix: "Gold" is looked up as the constant "resGold".
  const std::string resName = std::string("res") + Attr(e, N().resource);
  if (!ClassExists(building.c_str())) {
    PrintRuleError("Parsing needs xml file: " + building + " is not a valid class.");
    return;
  }
  s32 need = 0;
  if (!NeedOf(Attr(e, N().need), need)) return;
  s32 resource = 0;
  if (!LookupConst(resName.c_str(), resource)) {
    PrintRuleError("Parsing needs xml file: wrong resource specified " + resName);
    // An unknown resource still leaves a record, with resource 0, whereas an unknown building
    // class drops the element.
    resource = 0;
  }
  // Finds or creates the record. OnFulfillPhrases fills other fields of the same record, so the
  // two elements may come in either order without erasing each other.
  BuildingNeed& record = m_T.m_BuildingNeeds[{building, need}];
  record.resource = resource;
  record.amount = AttrInt(e, N().amount);
  record.waitTime = AttrInt(e, N().waitTime);
  m_T.AddToClassList(need, building);
  // Integer division rounds down to the tens, so a building for need 23 is listed under 23 and
  // under 20. For need 20 both calls name the same list, and AddToClassList ignores the repeat.
  m_T.AddToClassList(need / 10 * 10, building);
}

void NeedsXmlReader::OnNeedTexts(KOB::IXmlElement* e) {
  const char* name = Attr(e, N().need);
  s32 need = 0;
  // An element without a need name is left out silently; NeedOf would report it and file it under
  // need 0.
  if (!*name || !NeedOf(name, need)) return;
  // The record may exist already, created by AddToClassList. Its class list is kept, as just the
  // five texts are overwritten.
  NeedTexts& t = m_T.m_Texts[need];
  t.display = KOB::XmlUnescape(Attr(e, N().displayText));
  t.unhappy = KOB::XmlUnescape(Attr(e, N().unhappyText));
  t.protest = KOB::XmlUnescape(Attr(e, N().protestText));
  t.peopleNeed = KOB::XmlUnescape(Attr(e, N().peopleNeedText));
  t.resolver = KOB::XmlUnescape(Attr(e, N().resolverText));
}

void NeedsXmlReader::OnFulfillPhrases(KOB::IXmlElement* e) {
  const char* name = Attr(e, N().need);
  const std::string building = Attr(e, N().building);
  if (!*name || building.empty()) return;
  s32 need = 0;
  if (!NeedOf(name, need)) return;
  // An unknown class is reported here but its phrases are stored all the same, unlike in
  // OnBuildingNeed.
  if (!ClassExists(building.c_str()))
    PrintRuleError("Parsing needs xml file: " + building + " is not a valid class.");
  BuildingNeed& record = m_T.m_BuildingNeeds[{building, need}];
  record.fulfilling = KOB::XmlUnescape(Attr(e, N().fulfillingText));
  record.goingTo = KOB::XmlUnescape(Attr(e, N().goingToText));
  record.waitingOnQueue = KOB::XmlUnescape(Attr(e, N().waitingOnQueueText));
}

void NeedsXmlReader::OnNeedTicks(KOB::IXmlElement* e) {
  const char* name = Attr(e, N().need);
  s32 need = 0;
  if (!*name || !NeedOf(name, need)) return;
  m_T.m_Ticks[need] = AttrInt(e, N().ticks);
}

void NeedsXmlReader::OnElementStart(KOB::IXmlElement* e) {
  KOB::Atom name;
  e->GetName(name);
  const Names& n = N();
  // An element whose name matches none of these is ignored without a message.
  if (name == n.needs)
    OnNeeds(e);
  else if (name == n.need)
    OnNeed(e);
  else if (name == n.buildingNeed)
    OnBuildingNeed(e);
  else if (name == n.needTexts)
    OnNeedTexts(e);
  else if (name == n.fulfillPhrases)
    OnFulfillPhrases(e);
  else if (name == n.needTicks)
    OnNeedTicks(e);
}

Needs::Needs() { m_Enabled.fill(true); }

void Needs::Load(const char* path) {
  // The old table is destroyed here, before the file is read, so pointers obtained from it must
  // not be kept across a Load. The new one starts with each need enabled, whatever was switched
  // off before.
  Global() = std::make_unique<Needs>();
  Global()->Init(path);
}

void Needs::Free() { Global().reset(); }

Needs* Needs::Get() { return Global().get(); }

// Failures other than critical ones end in the log and the function returns normally, so the
// caller cannot tell them from success. Whatever the reader stored before the failure stays in its
// table.
void ParseRuleFile(const char* path, KOB::IXmlReader& reader, const char* what) {
  KOB::RCPtr<KOB::IXmlParser> parser;
  KOB::CreateXmlParser(parser);
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    parser->Parse(block, &reader);
  } catch (const KOB::ExCritical&) {
    // Stands first because handlers are tried in order: a wider one below would turn a critical
    // failure into a log line.
    throw;
  } catch (const KOB::XML::ExXmlException&) {
    // The parser is declared outside the try block so that its error text and position can still
    // be read here.
    const char* text = parser->GetErrorString();
    KOB_ERROR(KOB::Debug::g_CatDebug, "Error parsing the %s xml file: (%d : %d) - %s", what,
              parser->GetErrorLine(), parser->GetErrorColumn(), text ? text : "");
  } catch (const KOB::Exception& e) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Error processing the %s xml file - file: %s line: %d",
              what, e.GetFile(), int(e.GetLine()));
  } catch (const std::exception& e) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Error processing the %s xml file - %s", what, e.what());
  }
}

void Needs::Init(const char* path) {
  NeedsXmlReader reader(*this);
  ParseRuleFile(path, reader, "needs");
}

// Numbers outside the range count as disabled, and EnableNeed ignores them, so neither indexes
// past m_Enabled.
bool Needs::IsNeedEnabled(s32 need) const {
  return need >= 0 && need < kNeedCount && m_Enabled[std::size_t(need)];
}

void Needs::EnableNeed(s32 need, bool enable) {
  if (need >= 0 && need < kNeedCount) m_Enabled[std::size_t(need)] = enable;
}

void Needs::EnableAllNeeds(bool enable) { m_Enabled.fill(enable); }

// Looks up without creating a record. A record that is found may hold nothing but a class list,
// its texts empty, when the file gave the need a building but no texts.
const NeedTexts* Needs::FindNeedTexts(s32 need) const {
  auto it = m_Texts.find(need);
  return it == m_Texts.end() ? nullptr : &it->second;
}

s32 Needs::GetNeedTicks(s32 need) const {
  auto it = m_Ticks.find(need);
  // 0 means that the file set no ticks, but it is also what an element with 0 ticks gives.
  return it == m_Ticks.end() ? 0 : it->second;
}

// Searches depth first: the class's own record wins, then the parents in order, each with all its
// ancestors before the next. For a class with parents P1 and P2, where P1 derives from Root, the
// order is the class, P1, Root, P2.
const BuildingNeed* Needs::FindBuildingNeedIn(const std::string& className, s32 need,
                                              int depth) const {
  auto it = m_BuildingNeeds.find({className, need});
  if (it != m_BuildingNeeds.end()) return &it->second;
  if (depth >= kMaxParentDepth || className.empty()) return nullptr;
  TAZ::IClass* cls = TAZ::FindClass(KOB::Atom(className.c_str()));
  if (!cls) return nullptr;
  for (s32 i = 0; i < cls->GetParentCount(); ++i) {
    const TAZ::IClass* parent = cls->GetParent(i);
    // A parent that is not resolved still has a name, and a record may be stored under it. If
    // FindClass does not know that name either, this branch of the search ends there.
    const char* parentName = parent ? parent->GetName() : cls->GetParentName(i).GetText();
    if (const BuildingNeed* found = FindBuildingNeedIn(parentName ? parentName : "", need,
                                                       depth + 1))
      return found;
  }
  return nullptr;
}

const BuildingNeed* Needs::FindBuildingNeed(s32 need, const char* className) const {
  // A null name is searched as an empty one and finds nothing, since both handlers that create
  // records refuse an empty building.
  return FindBuildingNeedIn(className ? className : "", need, 0);
}

void Needs::AddToClassList(s32 need, const std::string& building) {
  std::string& list = m_Texts[need].classList;
  std::size_t start = 0;
  // Compares whole entries, not substrings: with "House,BigHouse" in the list, "House" is found
  // but "Big" is appended. The bound includes the size because compare accepts a start at the very
  // end, while one beyond it would throw. Comma and space both separate, so ", " merely yields an
  // empty entry.
  while (start <= list.size()) {
    std::size_t end = list.find_first_of(", ", start);
    if (end == std::string::npos) end = list.size();
    if (list.compare(start, end - start, building) == 0) return;
    start = end + 1;
  }
  if (!list.empty()) list += ',';
  list += building;
}

// Null means outside the table; a valid pair without needs gives an empty list instead. The
// pointer leads into m_Levels and ends with the table.
const Needs::NeedList* Needs::GetNeedList(s32 level, s32 type) const {
  if (level < 0 || level >= GetLevelCount()) return nullptr;
  const auto& types = m_Levels[std::size_t(level)];
  if (type < 0 || std::size_t(type) >= types.size()) return nullptr;
  return &types[std::size_t(type)];
}

// The unit type is the class static "type"; the city level is the member "level" of the unit's
// "home", 0 without a home. Units outside the table have no needs.
const Needs::NeedList* Needs::UnitNeedList(TAZ::GameObject* unit) const {
  TAZ::ClassInstance& inst = unit->GetClassInstance();
  const s32 type = inst.GetStaticInt(N().type);
  s32 level = 0;
  if (TAZ::GameObject* home = inst.GetMemberObject(N().home))
    level = home->GetClassInstance().GetMemberInt(N().level);
  return GetNeedList(level, type);
}

void Needs::ResetOldNeeds(TAZ::GameObject* unit) const {
  const NeedList* list = UnitNeedList(unit);
  if (!list) return;
  const s32 ftNone = ConstInt("ftNone");
  TAZ::ClassInstance& inst = unit->GetClassInstance();
  const KOB::Atom& member = N().fulfillType;
  const s32 size = inst.GetIntArrSize(member);
  // The array is indexed by need number. Slots of needs in the unit's present list are set to
  // ftNone and the others stay: with needs 2 and 5 listed and an array of size 5, slot 2 alone
  // changes.
  for (s32 i = 0; i < size; ++i)
    if (std::any_of(list->begin(), list->end(), [i](const Entry& e) { return e.need == i; }))
      inst.SetMemberIntArr(member, i, ftNone);
}

// The level comes from the caller and not from the unit's home, so the weight can be asked for
// another city level. The result is in hundredths, so a weight of 1.25 gives 125; an unlisted need
// gives 0.
s32 Needs::GetNeedWeight(TAZ::GameObject* unit, s32 level, s32 need) const {
  const s32 type = unit->GetClassInstance().GetStaticInt(N().type);
  const NeedList* list = GetNeedList(level, type);
  if (!list) return 0;
  for (const Entry& e : *list)
    if (e.need == need) return TruncateToS32(double(e.weight) * 100.0);
  return 0;
}

void Needs::PickNeed(TAZ::GameObject* unit, s32 now) const {
  // A tick of 0 or less would divide by zero: it counts as 1 ms.
  const s32 tick = std::max<s32>(ConstInt("NeedsTick"), 1);
  const float maxWeight = float(ConstInt("MaxNeedWeight"));
  const s32 overflow = ConstInt("NeedOverflow");
  TAZ::ClassInstance& inst = unit->GetClassInstance();
  const KOB::Atom& timeMember = N().fulfillTime;
  const s32 timeSize = inst.GetIntArrSize(timeMember);

  struct Candidate {
    float score;
    s32 need;
  };
  std::vector<Candidate> candidates;
  if (const NeedList* list = UnitNeedList(unit)) {
    for (const Entry& e : *list) {
      // A need beyond the unit's fulfil times has no time to score from.
      if (!IsNeedEnabled(e.need) || e.need >= timeSize) continue;
      const s32 fulfilled = inst.GetMemberIntArr(timeMember, e.need);
      // The score is the weight times the ticks passed since the need was last fulfilled: weight
      // 0.5, now 9000, fulfilled 1000 and a tick of 2000 give 0.5 * 8000 / 2000 = 2. The
      // subtraction is done in 64 bits, as the difference of two s32 times may not fit in 32.
      const float x = e.weight * float(KOB::s64(now) - fulfilled) / float(tick);
      // Drops a need whose fulfil time lies after now. One fulfilled exactly now scores 0 and
      // stays a candidate.
      if (!(x >= 0)) continue;
      // From the maximum upward the stored number is shifted, which lets a reader of the array
      // recognise such a need: with a maximum of 10 and an overflow of 100, need 7 scoring 12 is
      // stored as 107. The score is not shifted, so the ranking is unaffected.
      candidates.push_back({x, x < maxWeight ? e.need : e.need + overflow});
    }
  }
  // Highest score first. The stable sort keeps equal scores in list order, so the same input gives
  // the same ranking.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });

  const s32 noNeed = ConstInt("NoNeed");
  const KOB::Atom& needsMember = N().needsMember;
  // The unit's own array decides how many needs are kept. Lower-ranked candidates beyond its size
  // are lost, and spare slots get NoNeed so that no earlier pick remains: size 3 with two
  // candidates leaves NoNeed in the last slot. A unit outside the table gets NoNeed throughout.
  const s32 size = inst.GetIntArrSize(needsMember);
  for (s32 i = 0; i < size; ++i)
    inst.SetMemberIntArr(needsMember, i, i < s32(candidates.size()) ? candidates[std::size_t(i)].need
                                                                    : noNeed);
}

}  // namespace ZUN
