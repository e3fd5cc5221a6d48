#include "ZUN/modes/ChallengeMode.h"

#include "KOB/crDebug.h"

#include <map>

namespace ZUN {

namespace {
KOB::Debug::Category g_CatChallenge("Challenge", true, 0);
}  // namespace

namespace {
std::map<std::string, ChallengeMode::PropertyDescription>& Properties() {
  static std::map<std::string, ChallengeMode::PropertyDescription> properties;
  return properties;
}
}  // namespace

const ChallengeMode::PropertyDescription* ChallengeMode::GetPropertyDescription(
    const KOB::Atom& id) {
  auto it = Properties().find(id.GetText());
  return it == Properties().end() ? nullptr : &it->second;
}

void ChallengeMode::SetPropertyDescription(const KOB::Atom& id, PropertyDescription description) {
  Properties()[id.GetText()] = std::move(description);
}

void ChallengeMode::LoadChallenges() {
  KOB_LOG(g_CatChallenge, "Challenge definitions: none");
}

void ChallengeMode::ClearPropertyDescriptions() { Properties().clear(); }

}  // namespace ZUN
