// The trade-routes panel over a desktop in memory with the sample layout and stub scripts: the
// offers of live partners whose import amounts are not 0, texts that fail left out, the two
// views, setting the route of the chosen offer, the panel growing with its offers and back to its
// laid-out size, and the interface keeping an open panel's view.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiListCB.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geObjectNatives.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncArgs.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/TradeRoutesDlg.h"
#include "../../DOKA/MemDesktop.h"
#include "support/MemFS.h"

namespace {

using DOKA::CTradeRoutesDlg;
using Dlg = CTradeRoutesDlg;
using KOB::Atom;
using KOB::s32;

// A missing file only records a failure here, since EXPECT_TRUE does not stop the test; the caller
// then gets an empty string and carries on with it. Binary mode matters because the font files
// pass through here as well as the text layouts.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The partners the stub offers script lists, by index; a handle of 0 stands for none.
std::vector<s32> g_Partners;
// Runs parallel to g_Partners: the same index gives a partner's handle and its name, so both must
// grow together.
std::vector<std::string> g_Names;
// The log written by the Route stub, one "post partner offer" entry for each call, with the
// partner as an index and not as a handle.
std::vector<std::string> g_Routes;
// The offer whose text the stub cannot compose (partner index, offer).
std::pair<s32, s32> g_Failing{-1, -1};

// Turns a handle back into its place in g_Partners, so that expected strings can name a partner by
// a fixed number whatever handles the objects received. The first match wins, and an unlisted
// handle gives -1.
s32 IndexOf(s32 handle) {
  for (std::size_t i = 0; i < g_Partners.size(); ++i)
    if (g_Partners[i] == handle) return s32(i);
  return -1;
}
// An index outside the list pushes handle 0, the same value as an empty entry.
s32 Partner(TAZSC::CInterpreter& in) {
  const s32 i = in.PopInt();
  TAZSC::Args::PushObject(in, i >= 0 && std::size_t(i) < g_Partners.size() ? g_Partners[std::size_t(i)] : 0);
  return TAZSC::kNativeDone;
}
s32 PartnerCount(TAZSC::CInterpreter& in) {
  in.PushInt(s32(g_Partners.size()));
  return TAZSC::kNativeDone;
}
s32 OfferText(TAZSC::CInterpreter& in) {
  // Arguments come off the stack last to first, so the offer is popped before the object, although
  // the signature names the object first.
  const s32 offer = in.PopInt();
  const s32 index = IndexOf(TAZSC::Args::PopHandle(in));
  // The failing case returns before any text is pushed, so the calling script ends without a
  // result for this one offer.
  if (std::make_pair(index, offer) == g_Failing) return TAZSC::kNativeKill;
  const std::string text = (index >= 0 ? g_Names[std::size_t(index)] : "?") + " " + std::to_string(offer);
  TAZSC::Args::PushText(in, text.c_str(), text.size());
  return TAZSC::kNativeDone;
}
s32 Route(TAZSC::CInterpreter& in) {
  const s32 offer = in.PopInt();
  const s32 partner = IndexOf(TAZSC::Args::PopHandle(in));
  // The post stays a raw number in the log because the tests pass made-up values such as 77 that
  // belong to no object.
  const s32 post = TAZSC::Args::PopHandle(in);
  g_Routes.push_back(std::to_string(post) + " " + std::to_string(partner) + " " + std::to_string(offer));
  return TAZSC::kNativeDone;
}
// The signatures given here have to agree with the scripts below and with the order in which each
// stub pops its arguments.
void RegisterStubs() {
  if (const char* error = TAZSC::RegisterNative(Partner, "object Partner(int i)")) ADD_FAILURE() << error;
  TAZSC::RegisterNative(PartnerCount, "int PartnerCount()");
  TAZSC::RegisterNative(OfferText, "string OfferText(object o, int offer)");
  TAZSC::RegisterNative(Route, "void Route(object post, object partner, int offer)");
}

// The script filters nothing itself: dead handles, zeros and partners without offers are all
// handed to Add, so the panel tests start from unfiltered input.
const char kOffers[] = R"(objlist F(object post) {
  objlist l;
  int i;
  for (i = 0; i < PartnerCount(); i += 1) l.Add(Partner(i));
  return l;
})";
const char kCompose[] = "string F(object o, int offer) { return OfferText(o, offer); }";
const char kSetRoute[] = "void F(object post, object partner, int offer) { Route(post, partner, offer); }";

// Owns the game objects and the file system the panel reads from. Tests add their partners first
// and then build the dialog, or call Fill() again after changing the list.
struct TradeRoutes : TAZSC::Test::ScriptFixture {
  KOB::RCPtr<KOBTest::MemFS> mem;
  DOKA::CDefRL resources;
  DokaTest::MemDesktop screen{1024, 768};
  std::vector<std::unique_ptr<TAZ::GameObject>> objects;

  void SetUp() override {
    registrars = {TAZ::RegisterObjectNatives, TAZ::RegisterObjListNatives, RegisterStubs};
    ScriptFixture::SetUp();
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    mem = new KOBTest::MemFS;
    for (const char* name : {"TradeRoutes.ini", "GalleryStyles.ini", "mainmenu_zv.ini", "InGameInterface.ini"})
      mem->Put(std::string("data/doka/") + name, ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name));
    // One font file serves under all three names, so the size tests work from measured text and
    // row sizes instead of fixed pixel values.
    const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
    for (const char* name : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
      mem->Put(std::string("ui/doka/Fonts/") + name, font);
    mem->Put(Dlg::kOffersScript, kOffers);
    mem->Put(Dlg::kComposeScript, kCompose);
    mem->Put(Dlg::kSetRouteScript, kSetRoute);
    mem->Put("classes/Partner.sc.xml",
             "<class><member_intarr id=\"export_res_arr\" size=\"3\"/>"
             "<member_intarr id=\"import_amount_arr\" size=\"3\"/></class>");
    // More exports than import amounts: the offers past the import array are none.
    mem->Put("classes/Short.sc.xml",
             "<class><member_intarr id=\"export_res_arr\" size=\"4\"/>"
             "<member_intarr id=\"import_amount_arr\" size=\"2\"/></class>");
    mem->Put("classes/Plain.sc.xml", "<class><member_int id=\"amount\"/></class>");
    mem->Put("classes/Market.sc.xml",
             "<class><member_intarr id=\"export_res_arr\" size=\"20\"/>"
             "<member_intarr id=\"import_amount_arr\" size=\"20\"/></class>");
    // The mem member keeps its own reference after the root is set, which lets a test delete files
    // later. The root has to be in place before LoadClasses, which reads the class files put in
    // above.
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    TAZ::LoadClasses("classes", nullptr);
    DOKA::SetResourceLoader(&resources);
    g_Partners.clear();
    g_Names.clear();
    g_Routes.clear();
    g_Failing = {-1, -1};
  }
  // The objects go before the class manager because their class instances were set up from its
  // classes. The names, routes and failing offer are reset in SetUp instead.
  void TearDown() override {
    g_Partners.clear();
    objects.clear();
    DOKA::SetResourceLoader(nullptr);
    TAZSC::ScriptCache::Clear();
    TAZ::DestroyClassManager();
    KOB::FS::ClearRoot();
    TAZ::ClearClassNameKinds();
    ScriptFixture::TearDown();
  }
  // Creates an object of the class and lists it as a partner. The position in imports is the offer
  // number, so {5, 0, 2} gives amounts for offers 0 and 2 only. The list must not be longer than
  // the class's array, and must be empty for a class without one. The returned pointer stays owned
  // by objects.
  TAZ::GameObject* Add(const char* cls, const char* name, std::vector<s32> imports) {
    objects.push_back(std::make_unique<TAZ::GameObject>());
    TAZ::GameObject* o = objects.back().get();
    o->GetClassInstance().Init(Atom(cls));
    for (std::size_t j = 0; j < imports.size(); ++j)
      o->GetClassInstance().SetMemberIntArr(Atom("import_amount_arr"), s32(j), imports[j]);
    g_Partners.push_back(o->GetHandle());
    g_Names.push_back(name);
    return o;
  }
  // Writes each row as "text @partner/offer". The text comes from the compose script while the two
  // numbers come from the row's own data, so "A 2 @0/2" shows that both speak of the same offer.
  static std::vector<std::string> Items(Dlg* dlg) {
    std::vector<std::string> out;
    DOKA::CUISList* list = dlg->GetControl<DOKA::CUISList>(Dlg::kIdOffers);
    for (s32 i = 0; i < list->GetCount(); ++i) {
      const DOKA::ListItem* item = list->GetItem(i);
      out.push_back(std::string(item->text) + " @" + std::to_string(IndexOf(s32(item->data1))) + "/" +
                    std::to_string(item->data2));
    }
    return out;
  }
  // A control that does not exist counts as not visible.
  static bool Visible(Dlg* dlg, int id) {
    DOKA::CUIControl* c = dlg->GetControl<DOKA::CUIControl>(id);
    return c && c->HasStyle(DOKA::kStyleVisible);
  }
  // Hands the message straight to the dialog without a queue, so its effects can be checked on the
  // next line.
  static void Send(Dlg* dlg, KOB::u32 code, int param) {
    DOKA::CMessage m;
    m.code = code;
    m.param1 = DOKA::MessageParam(param);
    dlg->HandleMessage(&m);
  }
};

TEST_F(TradeRoutes, LiveOfferingObjectsListTheirOffersWithImportAmountsAndComposedTexts) {
  Add("Partner", "A", {5, 0, 2});
  Add("Partner", "B", {0, 0, 0});  // nothing to offer
  Add("Short", "C", {1, 1});       // two offers, not four
  Add("Plain", "D", {});           // no arrays at all
  TAZ::GameObject* dead = Add("Partner", "E", {1, 1, 1});
  // Destroys E while its handle stays in g_Partners at index 4, which leaves the script listing a
  // partner that no longer lives.
  objects.erase(objects.end() - 1);
  (void)dead;
  g_Partners.push_back(0);  // an empty entry
  g_Names.push_back("none");
  g_Failing = {2, 1};       // C's second text cannot be composed
  Dlg* dlg = new Dlg(screen.desktop, 77, false);
  ASSERT_EQ(dlg->GetLoadResult(), nullptr);
  ASSERT_TRUE(dlg->IsReady());
  // A gives offers 0 and 2, as its middle amount is 0; C gives only offer 0, as its second text
  // fails. B, D, the dead E and the empty entry add no rows.
  EXPECT_EQ(Items(dlg), (std::vector<std::string>{"A 0 @0/0", "A 2 @0/2", "C 0 @2/0"}));
  // Trade-post view: set route and close; no town-hall controls.
  EXPECT_TRUE(Visible(dlg, Dlg::kIdSetRoute));
  EXPECT_TRUE(Visible(dlg, Dlg::kIdClose));
  EXPECT_TRUE(Visible(dlg, Dlg::kIdTitle));
  EXPECT_FALSE(Visible(dlg, Dlg::kIdTownHallClose));
  EXPECT_FALSE(Visible(dlg, Dlg::kIdTownHallTitle));
  // Without a selection the button sets nothing; with one, the chosen offer of its partner.
  Send(dlg, DOKA::kMsgCommand, Dlg::kIdSetRoute);
  EXPECT_TRUE(g_Routes.empty());
  // Row 1 is "A 2 @0/2", so the route logged for post 77 is partner 0, offer 2. Rows and offer
  // numbers differ here, which would expose a mix-up of the two.
  dlg->GetControl<DOKA::CUISList>(Dlg::kIdOffers)->SelectOnly(1, false, false);
  Send(dlg, DOKA::kMsgCommand, Dlg::kIdSetRoute);
  EXPECT_EQ(g_Routes, (std::vector<std::string>{"77 0 2"}));
  // An activated offer does the same; a new object is the one the route is set for.
  dlg->SetTradePost(78);
  EXPECT_EQ(Items(dlg).size(), 3u);
  // Row 2 is C's offer 0, hence "78 2 0" with the new post.
  dlg->GetControl<DOKA::CUISList>(Dlg::kIdOffers)->SelectOnly(2, false, false);
  Send(dlg, Dlg::kMsgItemActivated, 0);
  EXPECT_EQ(g_Routes, (std::vector<std::string>{"77 0 2", "78 2 0"}));
  delete dlg;
}

TEST_F(TradeRoutes, TheTownHallViewListsTheOffersButSetsNoRoute) {
  Add("Partner", "A", {1, 1, 0});
  Dlg* dlg = new Dlg(screen.desktop, 5, true);
  ASSERT_TRUE(dlg->IsReady());
  EXPECT_EQ(Items(dlg), (std::vector<std::string>{"A 0 @0/0", "A 1 @0/1"}));
  EXPECT_FALSE(Visible(dlg, Dlg::kIdSetRoute));
  EXPECT_FALSE(Visible(dlg, Dlg::kIdClose));
  EXPECT_FALSE(Visible(dlg, Dlg::kIdTitle));
  EXPECT_TRUE(Visible(dlg, Dlg::kIdTownHallClose));
  EXPECT_TRUE(Visible(dlg, Dlg::kIdTownHallTitle));
  // A row is selected first, so that the empty log below is due to the view and not to a missing
  // selection.
  dlg->GetControl<DOKA::CUISList>(Dlg::kIdOffers)->SelectOnly(0, false, false);
  Send(dlg, Dlg::kMsgItemActivated, 0);
  EXPECT_TRUE(g_Routes.empty());
  delete dlg;
}

TEST_F(TradeRoutes, ThePanelGrowsWithItsOffersAndGoesBackToItsLaidOutSizeWithoutThem) {
  // Twenty amounts of 3 make every offer count, giving twenty rows.
  Add("Market", "M", std::vector<s32>(20, 3));
  Dlg* dlg = new Dlg(screen.desktop, 1, false);
  ASSERT_TRUE(dlg->IsReady());
  DOKA::CUISList* list = dlg->GetControl<DOKA::CUISList>(Dlg::kIdOffers);
  ASSERT_EQ(list->GetCount(), 20);
  // The layout: a 320 x 200 panel, the list 296 x 112 at (12, 42).
  s32 expected = 0;
  for (s32 i = 0; i < 20; ++i) {
    DOKA::ItemSize size;
    // A row takes the larger of its own height and the list's item height, and the gap is added
    // after every row, the last one included.
    list->GetItemSize(i, size);
    expected += std::max<s32>(size.height, list->GetItemHeight()) + list->GetVGap();
  }
  // Guards the test itself: unless the rows need more than the laid-out 112, nothing would have to
  // grow.
  ASSERT_GT(expected, 112);
  EXPECT_EQ(list->Bounds().Height(), expected);
  // The panel grows by exactly what the list gains: rows needing 400 would make it 200 + 400 - 112
  // = 488 high.
  EXPECT_EQ(dlg->Bounds().Height(), 200 + expected - 112);
  EXPECT_EQ(list->Bounds().Width(), 296);
  // The buttons keep their distance from the bottom.
  DOKA::CUIControl* close = dlg->GetControl<DOKA::CUIControl>(Dlg::kIdClose);
  EXPECT_EQ(dlg->Bounds().bottom - close->Bounds().bottom, 12);
  // Without offers the list keeps its laid-out size.
  g_Partners.clear();
  // M is still alive but no longer listed, so this refill finds no offers and has to undo the
  // earlier growth.
  dlg->Fill();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->Bounds().Height(), 112);
  EXPECT_EQ(dlg->Bounds().Height(), 200);
  // A title wider than its place widens the panel.
  DOKA::CUITextW* title = dlg->GetControl<DOKA::CUITextW>(Dlg::kIdTitle);
  std::string text;
  for (int i = 0; i < 4; ++i) text += "Trade routes of the post ";
  ASSERT_EQ(title->SetText(text.c_str(), true), nullptr);
  // The width is measured again after the text changes, before it is read below.
  title->UpdateTextWidth();
  const s32 need = title->GetTextWidth() + 1;
  ASSERT_GT(need, title->Bounds().Width());
  // Both widths are taken before Fill() changes them, because the expected panel width is the old
  // one plus what the title gains. A title going from 200 to 350 would widen the panel by 150.
  const s32 width = dlg->Bounds().Width();
  const s32 titleWidth = title->Bounds().Width();
  dlg->Fill();
  EXPECT_EQ(dlg->Bounds().Width(), width + need - titleWidth);
  EXPECT_EQ(title->Bounds().Width(), need);
  delete dlg;
}

TEST_F(TradeRoutes, WithoutTheOffersScriptTheListIsEmptyAndWithoutTheLayoutNothingShows) {
  Add("Partner", "A", {1, 1, 1});
  // The partner has offers on every index, so an empty list can only come from the absent script;
  // the panel is still ready without it.
  mem->Delete(Dlg::kOffersScript);
  Dlg* dlg = new Dlg(screen.desktop, 1, false);
  ASSERT_TRUE(dlg->IsReady());
  EXPECT_TRUE(Items(dlg).empty());
  delete dlg;
  mem->Delete("data/doka/TradeRoutes.ini");
  dlg = new Dlg(screen.desktop, 1, false);
  // Without its layout the dialog is still constructed and must be deleted, but it reports that it
  // is not ready.
  EXPECT_FALSE(dlg->IsReady());
  delete dlg;
}

TEST_F(TradeRoutes, TheInterfaceOpensTheViewAskedForAndAnOpenPanelKeepsItsViewButTakesTheObject) {
  auto* ui = new DOKA::CInGameInterfaceDlg(screen.desktop);
  // Right and bottom are the last pixels inside the 1024 x 768 desktop, so the interface covers
  // all of it.
  ui->SetRect(DOKA::Rect{0, 0, 1023, 767}, true, true);
  ui->ViewTradeRoutes(12);
  auto* panel = dynamic_cast<Dlg*>(ui->GetPanel(DOKA::CInGameInterfaceDlg::kTradeRoutes));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->IsTownHallView());
  EXPECT_EQ(panel->GetTradePost(), 12);
  ui->ShowTradeRoutes(13);
  // The same pointer shows that the open panel was reused: it takes object 13 but stays in the
  // town-hall view, although ShowTradeRoutes asks for the other one.
  EXPECT_EQ(ui->GetPanel(DOKA::CInGameInterfaceDlg::kTradeRoutes), panel);
  EXPECT_TRUE(panel->IsTownHallView());
  EXPECT_EQ(panel->GetTradePost(), 13);
  ui->CloseTradeRoutes();
  ui->ShowTradeRoutes(14);
  // The panel is fetched anew because the earlier pointer belongs to the one just closed. Only a
  // panel opened after closing takes the view asked for.
  panel = dynamic_cast<Dlg*>(ui->GetPanel(DOKA::CInGameInterfaceDlg::kTradeRoutes));
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->IsTownHallView());
  EXPECT_EQ(panel->GetTradePost(), 14);
  delete ui;
}

}  // namespace
