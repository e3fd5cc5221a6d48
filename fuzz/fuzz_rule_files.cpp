// Reads the input as the game's rule files (separated by NUL bytes): the needs, the prestige
// bonuses, the proper names and a realm list, over a few classes and need constants, and asks
// every table about what it holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geConst.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scInit.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/rules/subaiNeeds.h"
#include "ZUN/rules/subaiPrestige.h"
#include "support/MemFS.h"

using namespace KOB;

namespace {

// The need lookups below try each n value here, -1 and 100 included, plus unlisted ones such as 20
// and 99.
const char* const kConstants =
    "[Needs]\nnWater = 10\nnBread = 21\nnJupiter = 31\nnHuge = 100\nnLow = -1\n"
    "utPlebeian = 0\nutEquites = 1\nresBread = 2\n";

// The NUL-separated pieces of the input fill these paths in this order, so reordering them changes
// what a stored input means.
const char* const kFiles[] = {"Data/Needs.xml", "Data/PrestigeBonuses.xml", "Data/Names.xml",
                              "w/realms.xml"};

// The lambda runs once; later inputs share its classes and constants, and only the kFiles entries
// are replaced.
KOBTest::MemFS* Files() {
  static KOBTest::MemFS* files = [] {
    for (const char* c : {"Rules", "Debug", "realms_browser", "Classes"})
      Debug::SetCategory(c, false);
    auto* fs = new KOBTest::MemFS;
    // The static pointer keeps this reference and never releases it, so it stays valid whatever
    // holds the root.
    fs->AddRef();
    fs->Put("c/Building.sc.xml", "<class/>");
    fs->Put("c/Forum.sc.xml", "<class><parent id=\"Building\"/></class>");
    fs->Put("c/Temple.sc.xml", "<class><parent id=\"Building\"/></class>");
    // A diamond: Building is reached through both Temple and Forum.
    fs->Put("c/Capitol.sc.xml", "<class><parent id=\"Temple\"/><parent id=\"Forum\"/></class>");
    fs->Put("w/A/autorun.vqs", "");
    fs->Put("w/B/autorun.vqs", "");
    FS::SetRoot(RCPtr<IFileSystem>(fs));
    TAZ::CreateHandleManager(1024, 512);
    TAZSC::InitScriptSystem(nullptr, 0);
    RCPtr<IIni> ini;
    ReadIni(ini, CreateStaticMemBlock(kConstants, u32(std::char_traits<char>::length(kConstants))));
    TAZ::ReadConstantsSection(ini.Get(), "Needs");
    TAZ::RegisterConstants();
    TAZ::CreateClassManager();
    TAZ::LoadClasses("c", nullptr);
    return fs;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KOBTest::MemFS* files = Files();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  // For the input ab, NUL, cd the first file gets ab and the second cd; start then becomes 6, past
  // the size of 5, so the last two files are put empty. Text after a fourth NUL is dropped.
  for (const char* name : kFiles) {
    std::size_t end = start > input.size() ? std::string::npos : input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    // substr throws when start exceeds the size; an empty Put still overwrites the previous
    // input's file.
    files->Put(name, start <= input.size() ? input.substr(start, end - start) : std::string());
    start = end + 1;
  }

  ZUN::Needs needs;
  needs.Init("Data/Needs.xml");
  // Includes -1 and the count itself, one step outside each end.
  for (ZUN::s32 level = -1; level <= needs.GetLevelCount(); ++level)
    for (ZUN::s32 type = -1; type < 4; ++type)
      if (const ZUN::Needs::NeedList* list = needs.GetNeedList(level, type))
        for (const ZUN::Needs::Entry& e : *list) (void)needs.IsNeedEnabled(e.need);
  for (ZUN::s32 need : {-1, 0, 10, 20, 21, 30, 31, 99, 100}) {
    if (const ZUN::NeedTexts* t = needs.FindNeedTexts(need)) (void)t->classList.size();
    (void)needs.GetNeedTicks(need);
    for (const char* cls : {"Building", "Forum", "Capitol", "Nowhere", ""})
      if (const ZUN::BuildingNeed* b = needs.FindBuildingNeed(need, cls)) (void)b->fulfilling.size();
  }

  ZUN::PrestigeBonuses bonuses;
  bonuses.Init("Data/PrestigeBonuses.xml");
  for (const char* cls : {"Temple", "Forum", "Nowhere"}) (void)bonuses.Get(cls);

  // The names are reached through static calls and outlive a run, so they are cleared before each
  // load.
  ZUN::ProperNames::Clear();
  ZUN::ProperNames::Load("Data/Names.xml");
  // Goes from one type below the first to one past the last, each with index -1 and the count
  // itself.
  for (ZUN::s32 type = ZUN::ProperNames::kFirstType - 1;
       type <= ZUN::ProperNames::kFirstType + ZUN::ProperNames::kListCount; ++type)
    for (ZUN::s32 i = -1; i <= ZUN::ProperNames::GetCount(type); ++i)
      (void)ZUN::ProperNames::GetName(type, i).size();

  ZUN::RealmsList realms;
  realms.Reset();
  (void)realms.Load("w/realms.xml");
  if (const ZUN::RealmEntry* e = realms.GetCurrent()) (void)realms.FindById(e->id);
  return 0;
}
