#include "ZUN/modes/Campaign.h"

#include <cstdio>
#include <cstring>

#include "KOB/crDebug.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"

namespace ZUN {

namespace {

KOB::Debug::Category g_CatCampaign("Campaign", true, 0);

const CampaignMission* g_Mission = nullptr;

std::vector<CampaignMission>& Missions() {
  static std::vector<CampaignMission> missions;
  return missions;
}

// "x,y,z" with blanks allowed around the numbers.
bool ParsePoint(const char* text, CampaignMission::Point& out) {
  int x = 0, y = 0, z = 0, used = 0;
  if (std::sscanf(text, " %d , %d , %d %n", &x, &y, &z, &used) != 3 || text[used] != '\0')
    return false;
  out = {x, y, z};
  return true;
}

class MissionsReader : public KOB::IXmlReader {
 public:
  void OnElementStart(KOB::IXmlElement* e) override {
    if (!m_Error.empty() || std::strcmp(e->GetNameString(), "mission") != 0) return;
    CampaignMission m;
    const auto text = [&](const char* name) {
      const char* v = e->GetAttribute(KOB::Atom(name));
      return std::string(v ? v : "");
    };
    const std::string id = text("id"), realm = text("realm");
    if (id.empty() || realm.empty()) return Fail("a mission without id or realm");
    m.id = KOB::Atom(id.c_str());
    m.realm = KOB::Atom(realm.c_str());
    for (const CampaignMission& other : missions)
      if (other.id == m.id) return Fail("the mission id " + id + " twice");
    m.name = text("name");
    m.description = text("description");
    m.picture = text("picture");
    m.movie = text("movie");
    m.voice = text("voice");
    m.briefing = text("briefing");
    m.lightmodel = text("lightmodel");
    m.initscript = text("initscript");
    const std::string camera = text("camera"), lookat = text("lookat");
    if (!camera.empty() && !ParsePoint(camera.c_str(), m.eye))
      return Fail("mission " + id + ": camera is not x,y,z");
    if (!lookat.empty() && !ParsePoint(lookat.c_str(), m.lookat))
      return Fail("mission " + id + ": lookat is not x,y,z");
    const std::string availability = text("availability");
    if (availability.empty() || availability == "active")
      m.availability = CampaignMission::kActive;
    else if (availability == "inactive")
      m.availability = CampaignMission::kInactive;
    else if (availability == "obsolete")
      m.availability = CampaignMission::kObsolete;
    else
      return Fail("mission " + id + ": unknown availability " + availability);
    missions.push_back(std::move(m));
  }
  void OnElementEnd(KOB::IXmlElement*) override {}

  void Fail(std::string why) {
    if (m_Error.empty()) m_Error = std::move(why);
  }
  const std::string& GetError() const { return m_Error; }

  std::vector<CampaignMission> missions;

 private:
  std::string m_Error;
};

}  // namespace

void Campaign::Reset() {
  g_Mission = nullptr;
  for (CampaignMission& m : Missions()) m.result = CampaignMission::kNotPlayed;
}

void Campaign::Clear() {
  g_Mission = nullptr;
  Missions().clear();
}

bool Campaign::LoadMissions(const char* path) {
  Clear();
  if (!path || !KOB::FS::IsSafePath(path) || !KOB::FS::Exists(path)) {
    KOB_ERROR(g_CatCampaign, "Missions file does not exist: %s", path ? path : "");
    return false;
  }
  MissionsReader reader;
  KOB::RCPtr<KOB::IXmlParser> parser;
  KOB::CreateXmlParser(parser);
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    parser->Parse(block, &reader);
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::XML::ExXmlException&) {
    const char* text = parser->GetErrorString();
    KOB_ERROR(g_CatCampaign, "Error parsing %s: (%d : %d) : %s", path, parser->GetErrorLine(),
              parser->GetErrorColumn(), text ? text : "");
    return false;
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatCampaign, "Missions file %s not read (%s line %d)", path, e.GetFile(),
              int(e.GetLine()));
    return false;
  }
  if (!reader.GetError().empty()) {
    KOB_ERROR(g_CatCampaign, "Missions file %s: %s", path, reader.GetError().c_str());
    return false;
  }
  Missions() = std::move(reader.missions);
  return true;
}

bool Campaign::HasMissions() { return !Missions().empty(); }

const std::vector<CampaignMission>& Campaign::GetMissions() { return Missions(); }

CampaignMission* Campaign::FindMission(const KOB::Atom& id) {
  for (CampaignMission& m : Missions())
    if (m.id == id) return &m;
  return nullptr;
}

const CampaignMission* Campaign::GetCurrentMission() { return g_Mission; }
void Campaign::SetCurrentMission(const CampaignMission* mission) { g_Mission = mission; }
void Campaign::SetCurrentMission(const KOB::Atom& id) { g_Mission = FindMission(id); }

void Campaign::ResetCurrentState() {
  if (CampaignMission* m = g_Mission ? FindMission(g_Mission->id) : nullptr)
    m->result = CampaignMission::kNotPlayed;
}

void Campaign::GetCompletedRealms(std::vector<KOB::Atom>& out) {
  out.clear();
  for (const CampaignMission& m : Missions()) {
    bool seen = false;
    for (const KOB::Atom& r : out) seen = seen || r == m.realm;
    if (seen) continue;
    bool complete = true;
    for (const CampaignMission& other : Missions())
      if (other.realm == m.realm && other.result != CampaignMission::kComplete) complete = false;
    if (complete) out.push_back(m.realm);
  }
}

bool UICampaign::LoadMaps(const std::string& world) {
  KOB_LOG(g_CatCampaign, "Campaign maps of %s: none", world.c_str());
  return true;
}

}  // namespace ZUN
