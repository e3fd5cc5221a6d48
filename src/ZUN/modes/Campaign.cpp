/*
 * Holds one campaign for the whole program: a mission list filled from XML, a pointer to the
 * mission being played and a key/value environment for scripts. The XML reader collects the child
 * elements of a mission into one record and appends it when the element closes. Results then
 * arrive through a script call, the game or a loaded state file; the first two recompute which
 * missions can be played, while the state file brings that along. The script functions work on the
 * same state through the interpreter's stack. LoadState fits its data onto missions already in the
 * list, so LoadMissions has to come first.
 */
#include "ZUN/modes/Campaign.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "KOB/crDebug.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "KOB/psPersistStream.h"
#include "TAZ/scEnv.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"
#include "ZUN/modes/ModeFiles.h"
#include "ZUN/shell/ConsoleMessages.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/InGameUI.h"

namespace ZUN {

namespace {

using KOB::s32;
using KOB::u32;
using KOB::u8;
using TAZSC::CInterpreter;

KOB::Debug::Category& Log() { return KOB::Debug::g_CatDebug; }

// The current pointer aims into the missions vector, so whatever grows or empties that vector must
// also find the mission again or null the pointer. The environment may be null, and its users here
// check for that.
struct Module {
  std::vector<Mission> missions;
  const Mission* current = nullptr;
  std::unique_ptr<TAZSC::CSCEnvironment> environment;
};

// The static is built on the first call, so nothing depends on the order in which other static
// objects are initialised.
Module& M() {
  static Module module;
  return module;
}

// Replaces the first "%s" only and returns a text without one unchanged. The inserted text is not
// scanned again, so a "%s" inside a mission id stays as it is.
std::string Format(const char* format, const char* a) {
  std::string text(format);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, a);
  return text;
}

// An error line of the log that the game console shows as well.
void LogAndEcho(const std::string& line) {
  // The line goes in as an argument and not as the format, since it can contain percent signs
  // taken from mission data.
  KOB_ERROR(Log(), "%s", line.c_str());
  PrintError(line);
}

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// A decimal integer as scanf's "%d" reads it: leading blanks, an optional sign, digits. False
// without digits.
bool ReadInt(const char*& p, s32& out) {
  // Works on a copy of the pointer, so p moves only on success and a caller can go on from the old
  // position after a failure.
  const char* q = SkipBlanks(p);
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
  long long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*q))) {
    // Further digits are consumed but no longer added once v reaches 2^40. The largest possible v
    // is therefore about 1.1e13, which keeps a very long number from overflowing the 64-bit value.
    if (v < (1LL << 40)) v = v * 10 + (*q - '0');
    ++q;
  }
  // Values outside 32 bits wrap around: "4294967297" is 2^32 + 1 and reads as 1.
  out = s32(KOB::u32(negative ? -v : v));
  p = q;
  return true;
}

// A text naming a file: from the root without a leading "!", else inside the folder.
std::string FilePath(const std::string& folder, const std::string& text) {
  // In the folder "Missions/a", "pic.tga" becomes "Missions/a/pic.tga" and "!ui/pic.tga" becomes
  // "ui/pic.tga". An empty text gives the bare folder with a slash, which is why the picture and
  // movie cases test for it before they call this.
  if (!text.empty() && text[0] == '!') return text.substr(1);
  return folder + "/" + text;
}

// Upper and lower case count the same. A missing attribute arrives as an empty text, matches none
// of the words and so leaves the quest window on.
bool GmsOff(const char* text) {
  static const char* const kOff[] = {"n", "no", "0", "false"};
  for (const char* off : kOff)
    if (strcasecmp(text, off) == 0) return true;
  return false;
}

// Everything between the start and the end of a mission element gathers in m_Record. Finished
// missions go straight into the caller's list, so those read before a syntax error remain there.
class MReader : public KOB::IXmlReader {
 public:
  MReader(std::string folder, std::vector<Mission>& list)
      : m_Folder(std::move(folder)), m_List(list) {}

  void OnElementStart(KOB::IXmlElement* e) override {
    const std::string name = e->GetNameString();
    // A missing attribute becomes an empty string, because a std::string must not be built from a
    // null pointer.
    const auto attr = [&](const char* key) {
      const char* v = e->GetAttribute(KOB::Atom(key));
      return std::string(v ? v : "");
    };
    if (name == "mission") {
      m_Record.id = KOB::Atom(attr("id").c_str());
      // This can only switch the flag off; the reset at the end of the previous mission has put it
      // back to true.
      if (GmsOff(attr("gms").c_str())) m_Record.gms = false;
    } else if (name == "realm") {
      m_Record.realm = KOB::Atom(attr("id").c_str());
    } else if (name == "init") {
      const std::string path = m_Folder + "/" + attr("filename");
      // The script is looked up in the cache while loading, so a bad one is logged now. Its path
      // is then not stored, and the mission stays in the list with an empty initScript.
      if (TAZSC::ScriptCache::GetByString(path.c_str(), false))
        m_Record.initScript = path;
      else
        KOB_ERROR(Log(), "mission initscript did not compile: %s", path.c_str());
    } else if (name == "screen") {
      const std::string file = attr("filename");
      if (!file.empty()) m_Record.screen = FilePath(m_Folder, file);
      m_Record.lightModel = attr("lm");
    } else if (name == "movie") {
      const std::string file = attr("filename");
      if (!file.empty()) m_Record.movie = FilePath(m_Folder, file);
    } else if (name == "prerequisite") {
      AddId(m_Record.prerequisites, attr("id"),
            "Error parsing missions xml file - prerequisite doubled: %s");
    } else if (name == "obsolete") {
      AddId(m_Record.obsoletes, attr("id"),
            "Error parsing missions xml file - obsolete doubled: %s");
    } else if (name == "voice") {
      m_Record.voice = KOB::Atom(attr("id").c_str());
    }
  }

  void OnElementEnd(KOB::IXmlElement* e) override {
    const std::string name = e->GetNameString();
    const char* raw = e->GetText();
    // The length comes from the element and not from a terminator; an element without text gives
    // an empty string.
    const std::string text(raw ? raw : "", raw ? e->GetTextLength() : 0);
    if (name == "name") {
      m_Record.name = text;
    } else if (name == "camera_pos") {
      // The result is not needed: a malformed position leaves the field at the default it got from
      // the last reset.
      ParsePoint3(text.c_str(), m_Record.cameraPos);
    } else if (name == "camera_lookat") {
      ParsePoint3(text.c_str(), m_Record.cameraLookAt);
    } else if (name == "descr") {
      ReadDescription(m_Record.descr, text, "Can't loasd mission description file: %s");
    } else if (name == "long-descr") {
      ReadDescription(m_Record.longDescr, text, "Can't load mission LongDescription file: %s");
    } else if (name == "briefing-descr") {
      ReadDescription(m_Record.briefingDescr, text,
                      "Can't load mission BriefingDescription file: %s");
    } else if (name == "mission") {
      // The fallback waits for the closing tag because the child elements may come in any order,
      // so long-descr can follow briefing-descr.
      if (m_Record.briefingDescr.empty()) m_Record.briefingDescr = m_Record.longDescr;
      // A mission without an id or without a realm is dropped without a log line.
      if (*m_Record.id.GetText() && *m_Record.realm.GetText()) m_List.push_back(m_Record);
      // Runs for dropped missions too. Without it the next mission would inherit fields it does
      // not set and add to the previous prerequisites and obsoletes.
      m_Record.Reset();
    }
  }

 private:
  // A repeated id is reported and kept once; it does not stop the file from loading. The format in
  // doubled takes the id at its "%s".
  void AddId(std::vector<KOB::Atom>& list, const std::string& text, const char* doubled) {
    const KOB::Atom id(text.c_str());
    for (const KOB::Atom& a : list)
      if (a == id) return LogAndEcho(Format(doubled, text.c_str()));
    list.push_back(id);
  }
  // A leading ":" marks text given inline: ":Hello" stores "Hello". Other text names a file,
  // resolved like the pictures. If the file cannot be read the field keeps its value and the
  // mission still loads.
  void ReadDescription(std::string& field, const std::string& text, const char* failed) {
    if (!text.empty() && text[0] == ':') {
      field = text.substr(1);
      return;
    }
    const std::string path = FilePath(m_Folder, text);
    std::string read;
    if (KOB::FS::IsSafePath(path.c_str()) && KOB::FS::ReadTextFile(path.c_str(), read))
      field = std::move(read);
    else
      KOB_ERROR(Log(), failed, path.c_str());
  }

  std::string m_Folder;
  std::vector<Mission>& m_List;
  Mission m_Record;
};

// An id that names no mission counts as not complete: as a prerequisite it is never met, as an
// obsolete entry it has no effect.
bool Complete(const KOB::Atom& id) {
  const Mission* m = Campaign::FindMission(id);
  return m && m->state == Mission::mComplete;
}

// ---- "missions.state"

struct StateEntry {
  // Points into the mission list, which LoadState does not resize while the entries exist.
  Mission* mission;
  s32 state;
  s32 availability;
  bool wasAvailable;
};

// ---- script functions

using TAZSC::kNativeDone;

void PushString(CInterpreter& in, const std::string& text) {
  TAZSC::Args::PushText(in, text.c_str(), text.size());
}

// Gives the ids in list order, separated by commas without blanks, such as "m1,m2", and an empty
// string when nothing matches. The plain function pointer means the lambdas passed in cannot
// capture anything.
std::string JoinIds(bool (*match)(const Mission&)) {
  std::string out;
  for (const Mission& m : M().missions)
    if (match(m)) {
      if (!out.empty()) out += ",";
      out += m.id.GetText();
    }
  return out;
}

std::string JoinIds(const std::vector<KOB::Atom>& ids) {
  std::string out;
  for (const KOB::Atom& id : ids) {
    if (!out.empty()) out += ",";
    out += id.GetText();
  }
  return out;
}

// The name is popped whether or not a mission matches, so the stack is the same for the caller in
// both cases.
Mission* PopMission(CInterpreter& in) {
  return Campaign::FindMission(KOB::Atom(TAZSC::Args::PopText(in).c_str()));
}

s32 CampaignReadInt(CInterpreter& in) {
  const std::string key = TAZSC::Args::PopText(in);
  in.PushInt(M().environment ? M().environment->ReadInt(key) : 0);
  return kNativeDone;
}
s32 CampaignWriteInt(CInterpreter& in) {
  // Arguments come off the stack last one first, so n is popped before key. The handlers with two
  // arguments depend on this order.
  const s32 n = in.PopInt();
  const std::string key = TAZSC::Args::PopText(in);
  if (M().environment) M().environment->WriteInt(key, n);
  return kNativeDone;
}
s32 CampaignReadString(CInterpreter& in) {
  const std::string key = TAZSC::Args::PopText(in);
  PushString(in, M().environment ? M().environment->ReadString(key) : std::string());
  return kNativeDone;
}
s32 CampaignWriteString(CInterpreter& in) {
  const std::string value = TAZSC::Args::PopText(in);
  const std::string key = TAZSC::Args::PopText(in);
  if (M().environment) M().environment->WriteString(key, value);
  return kNativeDone;
}
s32 CampaignGetMissions(CInterpreter& in) {
  PushString(in, JoinIds([](const Mission&) { return true; }));
  return kNativeDone;
}
s32 CampaignGetActive(CInterpreter& in) {
  PushString(in, JoinIds([](const Mission& m) { return m.availability == Mission::mActive; }));
  return kNativeDone;
}
s32 CampaignGetObsolete(CInterpreter& in) {
  PushString(in, JoinIds([](const Mission& m) { return m.availability == Mission::mObsolete; }));
  return kNativeDone;
}
s32 CampaignGetInactive(CInterpreter& in) {
  PushString(in, JoinIds([](const Mission& m) { return m.availability == Mission::mInactive; }));
  return kNativeDone;
}
s32 CampaignGetAvailability(CInterpreter& in) {
  const Mission* m = PopMission(in);
  // An unknown name is reported, but a value is still pushed, since the prototype promises the
  // script a result.
  if (!m) ReportScriptError("Invalid mission name in CampaignGetAvailability");
  in.PushInt(m ? m->availability : Mission::mInactive);
  return kNativeDone;
}
s32 CampaignIsComplete(CInterpreter& in) {
  in.PushBool(Campaign::IsComplete());
  return kNativeDone;
}
s32 CampaignGetComplete(CInterpreter& in) {
  PushString(in, JoinIds([](const Mission& m) { return m.state == Mission::mComplete; }));
  return kNativeDone;
}
s32 CampaignGetFailed(CInterpreter& in) {
  PushString(in, JoinIds([](const Mission& m) { return m.state == Mission::mFailed; }));
  return kNativeDone;
}
s32 CampaignGetNotPlayed(CInterpreter& in) {
  PushString(in, JoinIds([](const Mission& m) { return m.state == Mission::mNotPlayed; }));
  return kNativeDone;
}
s32 CampaignGetState(CInterpreter& in) {
  const Mission* m = PopMission(in);
  if (!m) ReportScriptError("Invalid mission name in CampaignGetState");
  in.PushInt(m ? m->state : 0);
  return kNativeDone;
}
s32 CampaignMarkComplete(CInterpreter& in) {
  // Popped before the test for a current mission, so the argument leaves the stack even when there
  // is none and nothing else happens.
  const bool result = in.PopBool();
  if (const Mission* current = M().current) {
    // The cast is valid because the missions in the module's list are not const objects; only the
    // pointer to the current one is.
    const_cast<Mission*>(current)->state = result ? Mission::mComplete : Mission::mFailed;
    Campaign::UpdateAvailability();
    // The win is kept at once, not only when its game is left after the won box.
    if (result) GameRun::RequestKeepWonMission();
  }
  return kNativeDone;
}
s32 CampaignGetPrerequisites(CInterpreter& in) {
  const Mission* m = PopMission(in);
  if (!m) ReportScriptError("Invalid mission name in CampaignGetPrerequisites");
  PushString(in, m ? JoinIds(m->prerequisites) : std::string());
  return kNativeDone;
}
s32 CampaignGetObsoletes(CInterpreter& in) {
  const Mission* m = PopMission(in);
  if (!m) ReportScriptError("Invalid mission name in CampaignGetObsoletes");
  PushString(in, m ? JoinIds(m->obsoletes) : std::string());
  return kNativeDone;
}

}  // namespace

// Reads "10, -5,3" as (10, -5, 3). A missing number counts as 0 when the commas are there, so
// "1,,3" gives (1, 0, 3), while "1,2" and an empty text fail at the missing comma.
bool ParsePoint3(const char* text, KOB::Point& out) {
  if (!text) return false;
  const char* p = text;
  s32 v[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    // No digits reads as 0, as the number reader of the format does not fail on its own here:
    // the separator check that follows decides.
    const char* before = p;
    if (!ReadInt(p, v[i])) {
      // ReadInt left p alone, so the blanks and a lone sign are stepped over here to bring p to
      // the separator: "-,2,3" gives (0, 2, 3).
      p = SkipBlanks(before);
      if (*p == '+' || *p == '-') ++p;
      v[i] = 0;
    }
    p = SkipBlanks(p);
    if (i < 2) {
      if (*p != ',') return false;
      ++p;
    }
  }
  // Blanks after the third number are already skipped, so "1,2,3 " passes and "1,2,3x" fails. Only
  // past this point is out written.
  if (*p != '\0') return false;
  out = KOB::Point(v[0], v[1], v[2]);
  return true;
}

// The unique_ptr takes over the new environment and frees the one before it. The mission list is
// kept.
void Campaign::Reset() {
  M().environment.reset(TAZSC::NewScriptEnvironment());
  M().current = nullptr;
}

// The current pointer has to go along with the list, or it would point at a destroyed mission.
void Campaign::Clear() {
  M().missions.clear();
  M().environment.reset();
  M().current = nullptr;
}

bool Campaign::LoadMissions(const char* path) {
  if (!path || !KOB::FS::IsSafePath(path) || !KOB::FS::Exists(path)) {
    KOB_ERROR(Log(), "the missions xml file does not exist: %s", path ? path : "");
    return false;
  }
  const std::string file(path);
  const std::size_t slash = file.rfind('/');
  // "Missions/a/missions.xml" gives "Missions/a", without the closing slash, which the reader adds
  // when it builds paths.
  const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
  // The current mission points into the list, which may grow.
  const KOB::Atom current = M().current ? M().current->id : KOB::Atom();
  const bool hadCurrent = M().current != nullptr;
  MReader reader(folder, M().missions);
  std::string error;
  const ModeFileResult read = ParseModeFile(
      path, reader, "Can not open the missoins xml file: %s, file: %s, line %d", error);
  if (read == ModeFileResult::kNotOpened) {
    KOB_ERROR(Log(), "%s", error.c_str());
    return false;
  }
  // A parse that fails may have added missions before it stopped.
  if (read == ModeFileResult::kNotParsed) LogAndEcho(error);
  // Appending may have moved the vector's elements, so the old pointer cannot be used any more.
  // The search by id happens before the failure return below, because a broken file may have added
  // missions too.
  if (hadCurrent) M().current = FindMission(current);
  // After a failed parse the added missions keep their default mInactive until something else
  // updates the availability.
  if (read != ModeFileResult::kParsed) return false;
  UpdateAvailability();
  return true;
}

bool Campaign::HasMissions() { return !M().missions.empty(); }

const std::vector<Mission>& Campaign::GetMissions() { return M().missions; }

// The pointer is good until the list next grows or is cleared. With doubled ids the later mission
// cannot be reached this way.
Mission* Campaign::FindMission(const KOB::Atom& id) {
  for (Mission& m : M().missions)
    if (m.id == id) return &m;
  return nullptr;
}

const Mission* Campaign::GetCurrentMission() { return M().current; }
void Campaign::SetCurrentMission(const Mission* mission) { M().current = mission; }
void Campaign::SetCurrentMission(const KOB::Atom& id) { M().current = FindMission(id); }

// Only the result goes back; the availability stays as it is until the next UpdateAvailability.
void Campaign::ResetCurrentState() {
  if (M().current) const_cast<Mission*>(M().current)->state = Mission::mNotPlayed;
}

void Campaign::SetCurrentResult(int result) {
  if (!M().current || (result != 0 && result != 1)) return;
  // The result codes run opposite to Mission::State, where 0 is mFailed and 1 is mComplete, so
  // they are mapped and must not be stored directly.
  const_cast<Mission*>(M().current)->state = result == 0 ? Mission::mComplete : Mission::mFailed;
  UpdateAvailability();
}

// One pass is enough, because the rules look only at the state of other missions and never at
// their availability. If B requires A, B turns active in the same call that finds A complete,
// wherever the two stand in the list.
void Campaign::UpdateAvailability() {
  for (Mission& m : M().missions) {
    if (m.state == Mission::mComplete) {
      m.availability = Mission::mInactive;
      m.wasAvailable = true;
      continue;
    }
    bool met = true;
    // An empty list counts as met, so a mission without prerequisites is active from the first
    // update. When the test fails the availability is left as it was, not set to mInactive.
    for (const KOB::Atom& id : m.prerequisites) met = met && Complete(id);
    if (met) m.availability = Mission::mActive;
    // The list names the missions whose completion makes this one obsolete, not the ones it makes
    // obsolete. It runs after the prerequisites so that obsolete wins over active.
    for (const KOB::Atom& id : m.obsoletes)
      if (Complete(id)) {
        m.availability = Mission::mObsolete;
        break;
      }
    if (m.availability == Mission::mActive) m.wasAvailable = true;
  }
  InGameUI::UpdateModeButtons();
}

bool Campaign::IsComplete() {
  const Mission* current = M().current;
  if (!current) return true;
  if (current->state != Mission::mComplete) return false;
  // Goes by availability, so a failed mission that is still active keeps the campaign open, while
  // inactive and obsolete ones do not.
  for (const Mission& m : M().missions)
    if (m.availability == Mission::mActive) return false;
  return true;
}

void Campaign::GetFinishedRealms(std::vector<KOB::Atom>& out) {
  out.clear();
  // One unfinished mission settles its realm: assignment overwrites, emplace leaves an existing
  // entry alone. Complete, not played, complete gives false, true, true, so the realm is left out.
  std::map<std::string, bool> unfinished;
  for (const Mission& m : M().missions) {
    if (m.state != Mission::mComplete)
      unfinished[m.realm.GetText()] = true;
    else
      unfinished.emplace(m.realm.GetText(), false);
  }
  for (const auto& [realm, open] : unfinished)
    if (!open) out.emplace_back(realm.c_str());
}

TAZ::ISCEnvironment* Campaign::GetEnvironment() { return M().environment.get(); }

bool Campaign::SaveState(const char* path) {
  return SaveStateFile(path, "mission", [](KOB::IPersistStream* stream) {
    u32 count = u32(M().missions.size());
    stream->PersistU32(&count);
    for (const Mission& m : M().missions) {
      // The stream functions take pointers or references they can also read into, so the const
      // mission's values are copied into locals first.
      KOB::Atom id = m.id;
      KOB::PersistAtom(stream, id);
      s32 state = m.state, availability = m.availability;
      u8 was = m.wasAvailable ? 1 : 0;
      stream->PersistS32(&state);
      stream->PersistS32(&availability);
      stream->PersistU8(&was);
    }
    // Without an environment (no world loaded) an empty one stands in, so the file reads back.
    TAZSC::CSCEnvironment empty;
    TAZ::ISCEnvironment* env = M().environment ? M().environment.get() : &empty;
    env->Persist(stream);
  });
}

bool Campaign::LoadState(const char* path) {
  return LoadStateFile(path, "mission", [](KOB::IPersistStream* stream) {
    u32 count = 0;
    stream->PersistU32(&count);
    // The order in the file need not match the list, as each entry is found by its id, but the
    // count must. It also limits the reserve below to the size of the real list.
    if (count != M().missions.size()) return false;
    // Decoded whole before anything changes: id, state, availability, flag.
    std::vector<StateEntry> entries;
    entries.reserve(count);
    for (u32 i = 0; i < count; ++i) {
      KOB::Atom id;
      KOB::PersistAtom(stream, id);
      StateEntry e{};
      u8 was = 0;
      stream->PersistS32(&e.state);
      stream->PersistS32(&e.availability);
      stream->PersistU8(&was);
      e.wasAvailable = was != 0;
      e.mission = FindMission(id);
      // Leaving here changes nothing, since the values read so far exist only in entries.
      if (!e.mission) return false;
      entries.push_back(e);
    }
    // Read into a fresh object, so that a failure part way frees it and the campaign keeps the old
    // environment.
    auto environment = std::unique_ptr<TAZSC::CSCEnvironment>(TAZSC::NewScriptEnvironment());
    environment->Persist(stream);
    // From here on there are only assignments. The missions are changed in place, which keeps the
    // current pointer good, and the availability is taken as saved, not recomputed.
    for (const StateEntry& e : entries) {
      e.mission->state = e.state;
      e.mission->availability = e.availability;
      e.mission->wasAvailable = e.wasAvailable;
    }
    M().environment = std::move(environment);
    return true;
  });
}

void Campaign::RegisterScriptFunctions() {
  // Scripts compare these with the raw enum values that CampaignGetState and
  // CampaignGetAvailability push, so the numbers must stay equal to those of Mission::State and
  // Mission::Availability.
  static const struct {
    const char* name;
    s32 value;
  } kConstants[] = {{"mComplete", 1}, {"mFailed", 0},   {"mNotPlayed", 2},
                    {"mActive", 0},   {"mInactive", 1}, {"mObsolete", 2}};
  for (const auto& c : kConstants) TAZSC::RegisterIntConstant(c.name, c.value);
  // Each prototype has to agree with what its handler pops and pushes; the handler itself does not
  // check the types.
  static const struct {
    TAZSC::NativeHandler handler;
    const char* prototype;
  } kNatives[] = {
      {CampaignReadInt, "int CampaignReadInt(string key)"},
      {CampaignWriteInt, "void CampaignWriteInt(string key, int n)"},
      {CampaignReadString, "string CampaignReadString(string key)"},
      {CampaignWriteString, "void CampaignWriteString(string key, string val)"},
      {CampaignGetMissions, "string CampaignGetMissions()"},
      {CampaignGetActive, "string CampaignGetActive()"},
      {CampaignGetObsolete, "string CampaignGetObsolete()"},
      {CampaignGetInactive, "string CampaignGetInactive()"},
      {CampaignGetAvailability, "int CampaignGetAvailability(string mission)"},
      {CampaignIsComplete, "bool CampaignIsComplete()"},
      {CampaignGetComplete, "string CampaignGetComplete()"},
      {CampaignGetFailed, "string CampaignGetFailed()"},
      {CampaignGetNotPlayed, "string CampaignGetNotPlayed()"},
      {CampaignGetState, "int CampaignGetState(string mission)"},
      {CampaignMarkComplete, "void CampaignMarkComplete(bool bResult)"},
      {CampaignGetPrerequisites, "string CampaignGetPrerequisites(string mission)"},
      {CampaignGetObsoletes, "string CampaignGetObsoletes(string mission)"},
  };
  for (const auto& n : kNatives) TAZSC::RegisterNative(n.handler, n.prototype, true);
}

}  // namespace ZUN
