// The saved-game states of the game modes from arbitrary bytes; the first byte picks
// "missions.state" or "bonuses.state", read over a campaign of two missions and a world of two
// bonuses. Nothing may crash, hang or leak; a refused file leaves every mission, the campaign
// environment and every bonus flag as they were; a file that reads writes back bytes that read
// to the same state.
#include <cstdlib>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZ/scEnv.h"
#include "TAZSC/scInit.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/modes/Campaign.h"
#include "support/MemFS.h"

using namespace KOB;

namespace {

RCPtr<KOBTest::MemFS> g_Files;

void SetUp() {
  Debug::SetCategory("Debug", false);
  g_Files = new KOBTest::MemFS;
  FS::SetRoot(RCPtr<IFileSystem>(g_Files.Get()));
  TAZ::CreateHandleManager(1024, 512);
  if (TAZSC::InitScriptSystem(nullptr, 0)) std::abort();
  g_Files->Put("w/missions.xml",
               "<missions><mission id=\"A\"><realm id=\"R\"/></mission>"
               "<mission id=\"Bb\"><realm id=\"R\"/><prerequisite id=\"A\"/></mission></missions>");
  g_Files->Put("w/bonuses.xml",
               "<bonuses><bonus id=\"A\" name=\"n\" desc=\"d\" script=\":void main() {}\"/>"
               "<bonus id=\"Bb\" name=\"n\" desc=\"d\" script=\":void main() {}\"/></bonuses>");
  ZUN::Campaign::Reset();
  if (!ZUN::Campaign::LoadMissions("w/missions.xml")) std::abort();
  ZUN::Bonuses::SetApplyState();
  ZUN::Bonuses::LoadBonuses("w/bonuses.xml");
  if (ZUN::Bonuses::GetBonuses().size() != 2) std::abort();
}

// Everything a state file may change, as the writer puts it.
std::string CampaignSnapshot() {
  if (!ZUN::Campaign::SaveState("w/snapshot")) std::abort();
  return g_Files->Text("w/snapshot");
}
std::string BonusSnapshot() {
  if (!ZUN::Bonuses::SaveState("w/snapshot")) std::abort();
  return g_Files->Text("w/snapshot") + char('0' + ZUN::Bonuses::GetApplyState());
}

// known holds the state the previous input of the same kind left (empty before the first), so
// each input takes one snapshot fewer; nothing else changes that state between inputs.
template <class Snapshot, class Load>
void Check(const std::string& bytes, Snapshot snapshot, Load load, std::string& known) {
  const std::string before = known.empty() ? snapshot() : known;
  g_Files->Put("w/input", bytes);
  if (!load("w/input")) {
    known = snapshot();
    if (known != before) std::abort();
    return;
  }
  // What was read writes back and reads again to the same state.
  const std::string once = snapshot();
  g_Files->Put("w/again", g_Files->Text("w/snapshot"));
  if (!load("w/again") || snapshot() != once) std::abort();
  known = once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (SetUp(), true);
  (void)ready;
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  static std::string campaign, bonuses;
  if (data[0] % 2 == 0)
    Check(bytes, CampaignSnapshot, ZUN::Campaign::LoadState, campaign);
  else
    Check(bytes, BonusSnapshot, ZUN::Bonuses::LoadState, bonuses);
  return 0;
}
