// The particle manager: particle system files read into prototypes, the registry of instances
// with the tick counter, reloading, the detail level and the behaviour factory table.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "TAZ/geTimeManager.h"
#include "XJ/xjParticleBehaviors.h"
#include "XJ/xjParticles.h"

namespace XJ::Particles {

namespace {

// Reads particle system files into prototypes and hands out copies of them that advance together
// on one tick counter. Init registers the behaviour factories, creates the manager and parses each
// file it finds under a folder. CreateSystem then clones a prototype by name and enters the clone
// in the registry, which UpdateAll steps once per tick. ReloadAll reads the files again, refreshes
// the prototypes in place and passes the changes on to the registered instances. State lives in
// file-level globals, and without a manager the registry calls do nothing or return empty results.
KOB::Debug::Category g_CatParticleManager("ParticleManager", true, 0);

KOB::Debug::Category& DebugCat() { return KOB::Debug::g_CatDebug; }

// Length of ".par.xml", the ending LoadAll searches for.
constexpr std::size_t kExtensionLength = 8;

// Created by the first registration and deleted by Done. Functions that need it fill it again when
// it is missing or empty.
std::map<std::string, BehaviorFactory>* g_Factories = nullptr;
// Unlike the factories, the batch test and the clock source are kept through Done and Init.
BatchTest g_BatchTest = nullptr;
ClockSource g_Clock = nullptr;
int g_Detail = 100;

// Reads one file into the system being built.
class FileReader : public KOB::IXmlReader {
 public:
  explicit FileReader(RenderObj* system) : m_System(system) {}
  // Frees a behaviour whose end tag was not reached, for example when an exception leaves the
  // parse.
  ~FileReader() { delete m_Current; }

  void OnElementStart(KOB::IXmlElement* e) override {
    const Names& n = Names::Get();
    KOB::Atom name;
    e->GetName(name);
    if (name == n.behavior) {
      delete m_Current;
      // CreateBehavior can throw. With the old pointer still in place, the destructor would delete
      // that behaviour a second time.
      m_Current = nullptr;
      m_Current = CreateBehavior(e->GetAttribute(n.type));
    } else if (m_Current) {
      // Every element inside a behaviour goes to it as a possible parameter; elements outside one
      // are ignored.
      m_Current->ReadParams(e);
    }
  }
  void OnElementEnd(KOB::IXmlElement* e) override {
    KOB::Atom name;
    e->GetName(name);
    if (!(name == Names::Get().behavior) || !m_Current) return;
    Behavior* b = m_Current;
    m_Current = nullptr;
    // Must come before AddBehavior, which reads the emitter's render settings and longest
    // lifetime.
    b->Prepare();
    // Ownership passes here even if the behaviour is refused, since AddBehavior then deletes it.
    m_System->AddBehavior(b);
  }

 private:
  RenderObj* m_System;
  Behavior* m_Current = nullptr;
};

// The system of one document; failed tells whether reading stopped at an error.
RenderObj* LoadBlock(KOB::RCPtr<KOB::IBlock> block, const char* path, bool& failed) {
  // Returned even after an error, with the behaviours completed up to that point. The caller owns
  // it.
  auto* system = new RenderObj;
  failed = false;
  KOB::RCPtr<KOB::IXmlParser> parser;
  try {
    // When a block is given, path serves for messages only.
    if (!block) KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    KOB::CreateXmlParser(parser);
    FileReader reader(system);
    parser->Parse(block, &reader);
  } catch (const KOB::XML::ExXmlException&) {
    failed = true;
    // Still null if opening the file or creating the parser failed.
    const char* text = parser ? parser->GetErrorString() : nullptr;
    KOB::Debug::ErrorEx(DebugCat(), 1, "Error parsing xml file: %s (%d : %d) - %s", path,
                        parser ? parser->GetErrorLine() : 0, parser ? parser->GetErrorColumn() : 0,
                        text ? text : "");
  } catch (const ExInvalidBehavior&) {
    failed = true;
    KOB::Debug::Error(DebugCat(), "%s(%d): Invalid behavior", path, 0);
  } catch (const KOB::Exception& ex) {
    failed = true;
    KOB::Debug::ErrorEx(DebugCat(), 1, "Error processing xml file: %s file: %s line: %d", path,
                        ex.GetFile() ? ex.GetFile() : "", int(ex.GetLine()));
  }
  // Batches come first: linking may change render settings, and the batch test then compares them
  // as they were read.
  system->AssignBatches();
  system->LinkBehaviors();
  return system;
}

struct Prototype {
  std::string path;  // the file it was read from
  RenderObj* system = nullptr;
};

struct Manager {
  std::map<std::string, Prototype> prototypes;
  // In registration order, so that updates draw from the shared random generator in the same
  // order in every run.
  std::vector<IRenderObj*> instances;
  // Systems placed on their own (PlaceSystem), owned here.
  std::vector<std::unique_ptr<IRenderObj>> placed;
  int tick = 0;

  ~Manager() {
    // Deleting a system calls ForgetInstance, which reaches back into instances through g_Manager.
    // That works because Done clears the pointer after the delete, and members still exist while
    // this body runs.
    for (auto& [name, p] : prototypes) delete p.system;
    prototypes.clear();
    placed.clear();
    // Instances still registered belong to their owners (render objects that may outlive the
    // manager): they are forgotten, not destroyed.
    instances.clear();
  }
};

Manager* g_Manager = nullptr;

void LoadAll(const char* folder) {
  std::vector<std::string> paths;
  try {
    KOB::FS::FindFilesRecursive(paths, folder, "*.par.xml");
  } catch (const KOB::Exception&) {
    // No folder: no particle systems.
    paths.clear();
  }
  // Paths differing only in case share a name. Sorting makes the outcome the same in each run: the
  // last path wins, and the earlier system is deleted below.
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    const std::string name = SystemNameOf(path);
    if (name.empty()) continue;
    bool failed = false;
    RenderObj* system = LoadBlock(nullptr, path.c_str(), failed);
    Prototype& slot = g_Manager->prototypes[name];
    delete slot.system;
    slot = {path, system};
  }
}

}  // namespace

// Lower-cases the path and cuts its last 8 characters, without checking what they are:
// "FX/Smoke.par.xml" becomes "fx/smoke". A path of 8 characters or fewer gives an empty name.
std::string SystemNameOf(const std::string& path) {
  if (path.size() <= kExtensionLength) return {};
  std::string name = path.substr(0, path.size() - kExtensionLength);
  // The cast matters because tolower is undefined for negative char values.
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The result is not registered, so UpdateAll doesn't step it. The caller owns it, and gets a
// system even when reading failed.
IRenderObj* LoadSystem(const char* path) {
  bool failed = false;
  return LoadBlock(nullptr, path ? path : "", failed);
}

IRenderObj* LoadSystemFromText(const std::string& text, const char* path) {
  // The text outlives the parse, which reads it in place.
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size()));
  bool failed = false;
  return LoadBlock(block, path ? path : "", failed);
}

void Init(const char* folder) {
  // Also drops behaviours registered by hand, so such registrations must be made again after Init.
  Done();
  if (!g_Factories || g_Factories->empty()) RegisterAllBehaviors();
  g_Manager = new Manager;
  g_Detail = 100;
  LoadAll(folder ? folder : "");
}

void Done() {
  delete g_Manager;
  g_Manager = nullptr;
  delete g_Factories;
  g_Factories = nullptr;
}

bool IsInitialized() { return g_Manager != nullptr; }

// The text must match a key exactly, lower case included. The caller owns the clone, while the
// registry keeps a plain pointer that the system's destructor removes.
IRenderObj* CreateSystem(const KOB::Atom& name) {
  const char* text = name.GetText();
  if (!g_Manager || !text) return nullptr;
  auto it = g_Manager->prototypes.find(text);
  if (it == g_Manager->prototypes.end()) return nullptr;
  IRenderObj* instance = it->second.system->Clone();
  // Makes the instance count its elapsed ticks from now.
  instance->SetStartTick(g_Manager->tick);
  auto& all = g_Manager->instances;
  // A second entry would step the instance twice per tick.
  if (std::find(all.begin(), all.end(), instance) == all.end()) all.push_back(instance);
  return instance;
}

bool HasSystem(const KOB::Atom& name) {
  const char* text = name.GetText();
  return g_Manager && text && g_Manager->prototypes.count(text) != 0;
}

void UpdateAll(int timeMs) {
  if (!g_Manager) return;
  // Instances must not be created or destroyed during an Update, since changing the vector would
  // invalidate this loop. The counter moves on afterwards, so all of them see the same tick.
  for (IRenderObj* instance : g_Manager->instances) instance->Update(g_Manager->tick, timeMs);
  ++g_Manager->tick;
}

// Destroys the placed systems; other instances stay with their owners but are no longer stepped.
void Clear() {
  if (!g_Manager) return;
  g_Manager->placed.clear();
  g_Manager->instances.clear();
}

IRenderObj* PlaceSystem(const KOB::Atom& name, float x, float y, float z) {
  IRenderObj* system = CreateSystem(name);
  if (!system) return nullptr;
  system->SetPosition(x, y, z);
  // Its pre-warm reaches back from now, not from the clock's start.
  system->SetCreationTime(NowMs());
  g_Manager->placed.emplace_back(system);
  return system;
}

// Ownership moves to the caller, but the systems stay registered and are still stepped until
// destroyed.
std::vector<std::unique_ptr<IRenderObj>> TakePlacedSystems() {
  std::vector<std::unique_ptr<IRenderObj>> taken;
  if (g_Manager) taken.swap(g_Manager->placed);
  return taken;
}

const std::vector<std::unique_ptr<IRenderObj>>& GetPlacedSystems() {
  // Gives callers a valid reference when there is no manager.
  static const std::vector<std::unique_ptr<IRenderObj>> none;
  return g_Manager ? g_Manager->placed : none;
}

void ForgetInstance(IRenderObj* instance) {
  if (!g_Manager) return;
  auto& all = g_Manager->instances;
  all.erase(std::remove(all.begin(), all.end(), instance), all.end());
}

void ReloadAll() {
  if (!g_Manager) return;
  for (auto& [name, proto] : g_Manager->prototypes) {
    bool failed = false;
    RenderObj* fresh = LoadBlock(nullptr, proto.path.c_str(), failed);
    if (failed) {
      // The file being edited may be broken for a moment: the working prototype stays.
      KOB::Debug::Error(DebugCat(), "Reloading of particle system %s failed", proto.path.c_str());
    } else {
      // Updated in place because instances hold a pointer to their prototype; replacing the object
      // would leave them pointing at freed memory.
      proto.system->ResetFrom(fresh);
    }
    delete fresh;
  }
  // Runs after all prototypes are refreshed, as each instance copies from its own.
  for (IRenderObj* instance : g_Manager->instances) instance->Reset();
}

int GetDetail() { return g_Detail; }
void SetDetail(int detail) { g_Detail = detail; }
int GetTickCounter() { return g_Manager ? g_Manager->tick : 0; }
int GetInstanceCount() { return g_Manager ? int(g_Manager->instances.size()) : 0; }

void RegisterBehavior(const char* typeName, BehaviorFactory factory) {
  if (!typeName || !factory) return;
  if (!g_Factories) g_Factories = new std::map<std::string, BehaviorFactory>;
  (*g_Factories)[typeName] = factory;
}

Behavior* CreateBehavior(const char* typeName) {
  if (!g_Factories || g_Factories->empty()) RegisterAllBehaviors();
  // While a file is being read, LoadBlock catches this and reports an invalid behaviour.
  if (!typeName) KOB_THROW(ExInvalidBehavior);
  auto it = g_Factories->find(typeName);
  if (it == g_Factories->end()) KOB_THROW(ExInvalidBehavior);
  return it->second();
}

std::vector<std::string> GetBehaviorNames() {
  if (!g_Factories || g_Factories->empty()) RegisterAllBehaviors();
  std::vector<std::string> names;
  for (const auto& [name, make] : *g_Factories) names.push_back(name);
  return names;
}

void SetBatchTest(BatchTest test) { g_BatchTest = test; }
BatchTest GetBatchTest() { return g_BatchTest; }

void SetClockSource(ClockSource source) { g_Clock = source; }

// An installed clock source takes priority over the real-time thread manager; with neither, the
// time is 0.
int NowMs() {
  if (g_Clock) return g_Clock();
  TAZ::IThreadManager* m = TAZ::GetThreadManager(TAZ::kRealTime);
  return m ? m->GetTime() : 0;
}

}  // namespace XJ::Particles
