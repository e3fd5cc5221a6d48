// Reading "Data/PrestigeBonuses.xml".
#include "ZUN/rules/subaiPrestige.h"

#include <cstring>
#include <exception>

#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "ZUN/rules/subaiNeeds.h"

namespace ZUN {

namespace {

// The table is a function-local static, built on first use, so it does not depend on the order in
// which other globals are constructed.
std::unique_ptr<PrestigeBonuses>& Global() {
  static std::unique_ptr<PrestigeBonuses> table;
  return table;
}

}  // namespace

class PrestigeBonusesXmlReader : public KOB::IXmlReader {
 public:
  explicit PrestigeBonusesXmlReader(PrestigeBonuses& table) : m_T(table) {}
  // Elements are matched by name alone, whatever their nesting. A worker must already be known to
  // TAZ::FindClass when Load runs, otherwise its entry is reported and skipped while reading goes
  // on.
  void OnElementStart(KOB::IXmlElement* e) override {
    if (std::strcmp(e->GetNameString(), "prestige-bonus") != 0) return;
    const char* worker = e->GetAttribute(KOB::Atom("worker"));
    const std::string name = worker ? worker : "";
    if (name.empty() || !TAZ::FindClass(KOB::Atom(name.c_str()))) {
      PrintRuleError("Parsing prestige bonuses xml file: " + name + " is not a valid class.");
      return;
    }
    // Assignment lets the last of several entries for one worker win.
    m_T.m_Bonuses[name] = {e->GetAttributeInt(KOB::Atom("numerator")),
                           e->GetAttributeInt(KOB::Atom("denumerator"))};
  }
  void OnElementEnd(KOB::IXmlElement*) override {}

 private:
  PrestigeBonuses& m_T;
};

void PrestigeBonuses::Load(const char* path) {
  // The old table is destroyed here, before the file is read, so pointers kept from GetTable end
  // with each Load.
  Global() = std::make_unique<PrestigeBonuses>();
  Global()->Init(path);
}

void PrestigeBonuses::Free() { Global().reset(); }

PrestigeBonuses* PrestigeBonuses::GetTable() { return Global().get(); }

void PrestigeBonuses::Init(const char* path) {
  PrestigeBonusesXmlReader reader(*this);
  ParseRuleFile(path, reader, "prestige bonuses");
}

std::pair<s32, s32> PrestigeBonuses::Get(const char* workerClass) const {
  // A null class is looked up as the empty name, which the reader never stores, so it gives (-1,
  // -1).
  auto it = m_Bonuses.find(workerClass ? workerClass : "");
  return it == m_Bonuses.end() ? std::pair<s32, s32>{-1, -1} : it->second;
}

}  // namespace ZUN
