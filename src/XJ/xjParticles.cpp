/*
 * Creates particle systems by name and owns them in one shared state, so the raw pointers it
 * returns last until Clear. Whether a name has a ".par.xml" file is asked once and remembered,
 * found or not, until ReloadAll or Clear.
 */
#include "XJ/xjParticles.h"

#include <unordered_map>

#include "KOB/crException.h"
#include "KOB/fs.h"

namespace XJ {

namespace {

struct State {
  std::unordered_map<std::string, bool> defined;
  std::vector<std::unique_ptr<ParticleSystem>> systems;
  int detail = 0;
};

State& Get() {
  static State state;
  return state;
}

bool IsDefined(const std::string& name) {
  auto& defined = Get().defined;
  auto it = defined.find(name);
  if (it != defined.end()) return it->second;
  bool exists = false;
  if (!name.empty()) {
    try {
      exists = KOB::FS::Exists((name + ".par.xml").c_str());
    } catch (const KOB::Exception&) {
      exists = false;
    }
  }
  return defined.emplace(name, exists).first->second;
}

}  // namespace

ParticleSystem* Particles::CreateSystem(const KOB::Atom& name) {
  if (!IsDefined(name.GetText())) return nullptr;
  Get().systems.push_back(std::make_unique<ParticleSystem>(name));
  return Get().systems.back().get();
}

// Systems already created stay; only remembered lookups go, so a file added after a failed
// CreateSystem is found next time.
void Particles::ReloadAll() { Get().defined.clear(); }
int Particles::GetDetail() { return Get().detail; }
void Particles::SetDetail(int detail) { Get().detail = detail; }
const std::vector<std::unique_ptr<ParticleSystem>>& Particles::GetSystems() {
  return Get().systems;
}

void Particles::Clear() {
  Get().systems.clear();
  Get().defined.clear();
}

}  // namespace XJ
