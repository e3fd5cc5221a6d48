#include "ZUN/modes/ChallengeMode.h"

#include <map>

namespace ZUN {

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

void ChallengeMode::ClearPropertyDescriptions() { Properties().clear(); }

}  // namespace ZUN
