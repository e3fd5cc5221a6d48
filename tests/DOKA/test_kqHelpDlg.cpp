// The help viewer on the sample data: opening on the first topic, links, history kept across
// closing, navigation buttons, web links only after confirmation, refused pictures, failures
// that leave no dialog, and a golden picture of the first page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DOKA/kqHelpDlg.h"
#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiList.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiScroll.h"
#include "KOB/crDebug.h"
#include "MemDesktop.h"
#include "artDesc.h"
#include "support/Golden.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;

// data/Data of the source tree, from the gallery's description path.
std::string DataDir() {
  // Cuts the fixed tail off the path and keeps the slash before it, so callers append relative
  // names directly. The path has to end in exactly that tail.
  std::string gallery = UIART_GALLERY;
  return gallery.substr(0, gallery.size() - std::string("doka/art/gallery.art").size());
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the bytes of fonts and pictures unchanged. A file that cannot be opened
  // gives an empty string, which SetUp reports again by its path.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A sample page font built by apftool; the bytes, empty on failure.
std::string BuildFont(const std::string& ttf, int pixels) {
  // Size and font name are both part of the file name, so the regular and bold fonts of 14 pixels
  // do not overwrite each other.
  const std::string out = ::testing::TempDir() + "/help-" + std::to_string(pixels) + ttf + ".apf";
  const std::string command = std::string("'") + APFTOOL_PATH +
                              "' build '/usr/share/fonts/truetype/dejavu/" + ttf + "' " +
                              std::to_string(pixels) + " '" + out + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::string bytes = ReadFile(out);
  std::filesystem::remove(out);
  return bytes;
}

// The sample files as the game folder holds them; built once.
const std::vector<std::pair<std::string, std::string>>& SampleFiles() {
  // A static local is filled on the first call only, so the font tool runs once per process and
  // each test copies the finished bytes into its own file system.
  static const std::vector<std::pair<std::string, std::string>> files = [] {
    std::vector<std::pair<std::string, std::string>> f;
    const std::string data = DataDir();
    f.emplace_back("data/doka/help.ini", ReadFile(data + "doka/help.ini"));
    f.emplace_back("data/doka/GalleryStyles.ini", ReadFile(data + "doka/GalleryStyles.ini"));
    f.emplace_back("Data/help.xml", ReadFile(data + "help.xml"));
    for (const char* art : {"doka/art/gallery.art", "doka/art/help.art"}) {
      std::vector<UiArt::Picture> pictures;
      UiArt::ArtError error;
      EXPECT_TRUE(UiArt::ReadArt(ReadFile(data + art), pictures, error)) << error.message;
      // The picture's name in the description becomes its file name, which is how layouts and help
      // entries find it.
      for (const auto& p : pictures)
        f.emplace_back("Data/doka/Images/" + p.name + ".bmp", UiArt::EncodeBMP(p));
    }
    f.emplace_back("ui/doka/Fonts/Sans14.apf", BuildFont("DejaVuSans.ttf", 14));
    f.emplace_back("ui/doka/Fonts/Sans14b.apf", BuildFont("DejaVuSans-Bold.ttf", 14));
    f.emplace_back("ui/doka/Fonts/Sans16b.apf", BuildFont("DejaVuSans-Bold.ttf", 16));
    return f;
  }();
  return files;
}

// The hooks are plain function pointers without a context argument, so what they record has to
// live in globals that SetUp clears.
std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.push_back(line); }
std::vector<std::string> g_Confirmed, g_Opened;
bool g_Answer = false;
bool Confirm(const char* url) {
  g_Confirmed.push_back(url);
  return g_Answer;
}
bool OpenUrl(const char* url) {
  g_Opened.push_back(url);
  return true;
}

// Each test gets its own memory file system, resource loader and desktop, while the file root,
// loader pointer, glyph cache, hooks and help history are global. SetUp therefore sets or clears
// all of these, and TearDown undoes them in an order that lets the windows go first.
class HelpDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [path, bytes] : SampleFiles()) {
      // An empty file means that reading or the font tool failed; stopping here names the file
      // instead of failing later in a layout.
      ASSERT_FALSE(bytes.empty()) << path;
      fs->Put(path, bytes);
    }
    KOB::FS::SetRoot(fs);
    SetResourceLoader(&resources);
    InitGlyphCache();
    // The history outlives the dialog, so without this a test would open on the topic where the
    // previous one stopped.
    ClearHelpHistory();
    HelpConfirmURL = Confirm;
    HelpOpenURL = OpenUrl;
    g_Confirmed.clear();
    g_Opened.clear();
    g_Answer = false;
    g_Lines.clear();
    KOB::Debug::g_CatDebug.flags |= 1;
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  void TearDown() override {
    // The dialog closes first and the desktop goes next, while the loader, the glyph cache and the
    // file root that they may still need are in place.
    CloseHelp();
    md.reset();
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    KOB::Debug::g_CatDebug.flags &= ~1;
    HelpConfirmURL = nullptr;
    HelpOpenURL = nullptr;
    DoneGlyphCache();
    SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
  }
  // Opens the viewer and runs one pass so that pending messages are handled before the test looks
  // at it. A failed opening is recorded and gives null, which the callers check.
  CKqHelpDlg* Open(const char* link = nullptr) {
    EXPECT_EQ(ShowHelp(md->desktop, link, nullptr), nullptr);
    md->Pass();
    return GetHelpDialog();
  }
  // Reads the id through the dialog's own document, and gives "(none)" without a dialog, a topic
  // or an id.
  std::string TopicId() {
    const CKqHelpDlg* d = GetHelpDialog();
    const HelpTopic* t = d ? d->GetHelp().GetTopic(d->GetTopic()) : nullptr;
    return t && t->id ? d->GetHelp().GetText(t->id) : "(none)";
  }
  // A missing button counts as not enabled, so an expected false does not prove that the button
  // exists. The dialog must be open.
  bool Enabled(s32 id) {
    CWindow* w = GetHelpDialog()->FindChild(id);
    return w && !w->HasStyle(kStyleDisabled);
  }
  bool Logged(const std::string& text) {
    for (const std::string& l : g_Lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  KOBTest::Picture Screen() {
    // Marks the whole desktop as dirty, so the next pass repaints everything and the picture does
    // not depend on what was painted before.
    md->desktop->AddDirtyRect(md->desktop->Bounds(), nullptr, false);
    md->Pass();
    const CBitmap* screen = md->os->GetScreen();
    KOBTest::Picture p;
    p.width = screen->GetWidth();
    p.height = screen->GetHeight();
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        // The pixel holds blue in its low byte and the picture wants blue first: 0xFFC800 becomes
        // 0, 200, 255, followed by an opaque alpha of 255.
        const u32 v = screen->GetPixel(x, y);
        p.bgra.insert(p.bgra.end(), {u8(v), u8(v >> 8), u8(v >> 16), 255});
      }
    return p;
  }

  KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  CDefRL resources;
  // The size is part of the golden pictures' names and decides the coordinates in the mouse tests,
  // so changing it means new pictures.
  std::unique_ptr<DokaTest::MemDesktop> md = std::make_unique<DokaTest::MemDesktop>(460, 320);
};

TEST_F(HelpDlgTest, OpensOnTheFirstTopicWithItsPicture) {
  CKqHelpDlg* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(TopicId(), "welcome");
  ASSERT_NE(d->GetPageList(), nullptr);
  EXPECT_EQ(d->GetPageList()->GetCount(), 4);
  EXPECT_EQ(d->GetPageList()->GetParent(), d->GetView());
  const CBitmap* map = d->GetPagePicture(1);
  // Pictures are indexed by the entry's place on the page, from 0: here the second entry has one
  // and the first has none.
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetWidth(), 96);
  EXPECT_EQ(d->GetPagePicture(0), nullptr);
  // On the first topic with a fresh history only Next has somewhere to go; Home is off because
  // this page is already home.
  const struct {
    s32 id;
    bool enabled;
  } buttons[] = {{kHelpIdBack, false},     {kHelpIdForward, false}, {kHelpIdUp, false},
                 {kHelpIdPrevious, false}, {kHelpIdNext, true},     {kHelpIdHome, false}};
  for (const auto& b : buttons) EXPECT_EQ(Enabled(b.id), b.enabled) << b.id;
  EXPECT_TRUE(KOBTest::MatchesGolden("doka-help-page-460x320.png", Screen(), 16, 0.01));
}

TEST_F(HelpDlgTest, LinksHistoryAndButtons) {
  CKqHelpDlg* d = Open();
  ASSERT_NE(d, nullptr);
  // The history now holds welcome, roads with position 1. The two commands below append building
  // and welcome, which makes four entries with position 3.
  ASSERT_TRUE(d->FollowLink("/building/roads"));
  EXPECT_EQ(TopicId(), "roads");
  EXPECT_TRUE(Enabled(kHelpIdBack));
  EXPECT_TRUE(Enabled(kHelpIdUp));
  // Next moves among siblings only, and roads has none after it.
  EXPECT_FALSE(Enabled(kHelpIdNext));
  EXPECT_TRUE(Enabled(kHelpIdHome));
  // The buttons arrive as commands.
  d->SendMessage(d, kMsgCommand, MessageParam(kHelpIdUp), 0, 0);
  EXPECT_EQ(TopicId(), "building");
  // The same command is also accepted with the flag for messages that come from a child window.
  d->SendMessage(d, kMsgCommand | kMsgFromChild, MessageParam(kHelpIdPrevious), 0, 0);
  EXPECT_EQ(TopicId(), "welcome");
  EXPECT_FALSE(d->GoPrevious());  // no such topic: nothing changes
  EXPECT_EQ(TopicId(), "welcome");
  ASSERT_TRUE(d->GoBack());
  EXPECT_EQ(TopicId(), "building");
  ASSERT_TRUE(d->GoForward());
  EXPECT_EQ(TopicId(), "welcome");
  EXPECT_FALSE(d->GoForward());
  // Going back and forward moves the position only; the four entries stay.
  EXPECT_EQ(d->GetHistoryCount(), 4);
  // A new link drops the entries after the current one.
  ASSERT_TRUE(d->GoBack());
  EXPECT_EQ(TopicId(), "building");
  EXPECT_FALSE(d->GoNext());  // the last top-level topic
  ASSERT_TRUE(d->GoPrevious());
  EXPECT_EQ(TopicId(), "welcome");
  // The count is still 4 because one entry was dropped and one added: from position 2 the old
  // welcome at 3 goes and the new one takes its place.
  EXPECT_EQ(d->GetHistoryCount(), 4);
  EXPECT_EQ(d->GetHistoryPos(), 3);
  // A new topic drops the entries after the current one: welcome, roads, welcome.
  ASSERT_TRUE(d->GoBack());
  ASSERT_TRUE(d->GoBack());
  EXPECT_EQ(TopicId(), "roads");
  ASSERT_TRUE(d->GoHome());
  // Going home from roads at position 1 drops building and welcome and appends welcome, so three
  // entries remain.
  EXPECT_EQ(d->GetHistoryCount(), 3);
  EXPECT_EQ(d->GetHistoryPos(), 2);
}

TEST_F(HelpDlgTest, BackReturnsToTheScrollPositionAndOutlivesTheDialog) {
  // A first page longer than its view.
  std::string xml = "<help><topic id='welcome'>";
  for (int i = 0; i < 30; ++i) xml += "<entry>Line " + std::to_string(i) + "</entry>";
  xml += "</topic><topic id='building'><topic id='roads'/></topic></help>";
  // Replaces the sample document before the viewer opens and reads it.
  fs->Put("Data/help.xml", xml);
  CKqHelpDlg* d = Open();
  ASSERT_NE(d, nullptr);
  CUIScroll* bar = d->GetScrollBar();
  ASSERT_NE(bar, nullptr);
  // The rest of the test needs a page that can scroll, so it stops here if 30 lines ever fit the
  // view.
  ASSERT_GT(bar->GetMax(), 0) << "the first page fits its view";
  d->SendMessage(d, kMsgScrollDrag, MessageParam(bar->GetMax()), 0, 0);
  // The drag message moves the page; the bar itself is set separately so that both agree.
  bar->SetPos(bar->GetMax(), false);
  const s32 scrolled = bar->GetPos();
  // Scrolling moves the whole list inside its view: its top is the view's top less the scroll
  // position, plus the page margin.
  EXPECT_EQ(d->GetPageList()->Bounds().top,
            d->GetView()->Bounds().top - scrolled + d->GetHelp().GetPageMargin());
  // The wheel over the page scrolls by four steps a notch, limited by the bar.
  PassInputOn = 1;
  d->SendMessage(d, kMsgWheel | kMsgFromChild, 0, MessageParam(u32(2)), 0);
  // Positive notches scroll up: two notches move eight small steps towards the start and stop at
  // 0.
  EXPECT_EQ(bar->GetPos(), std::max(scrolled - 2 * 4 * bar->GetSmallStep(), 0));
  // It was set to 1 before the message, so 0 shows that the wheel handler reset it.
  EXPECT_EQ(PassInputOn, 0u);
  // Far more notches than the page has, so the bar stops at its end. This also returns the page to
  // the position that the last check expects the history to restore.
  d->SendMessage(d, kMsgWheel | kMsgFromChild, 0, MessageParam(u32(-100)), 0);
  EXPECT_EQ(bar->GetPos(), bar->GetMax());
  ASSERT_TRUE(d->FollowLink("/building"));
  // Without a leading slash the path is searched among the children of the current topic, here
  // building.
  ASSERT_TRUE(d->FollowLink("roads"));
  CloseHelp();
  EXPECT_EQ(GetHelpDialog(), nullptr);
  d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(TopicId(), "roads");  // reopened on the current history entry
  // Two steps, because the history holds welcome, building, roads.
  ASSERT_TRUE(d->GoBack());
  ASSERT_TRUE(d->GoBack());
  EXPECT_EQ(TopicId(), "welcome");
  EXPECT_EQ(d->GetScrollBar()->GetPos(), scrolled);
}

// Every entry of a page is laid out, the last one too, whatever the page's length.
TEST_F(HelpDlgTest, EveryEntryOfAPageIsLaidOut) {
  CKqHelpDlg* d = Open();
  ASSERT_NE(d, nullptr);
  const struct {
    const char* link;
    s32 entries;
  } pages[] = {{"/welcome", 4}, {"/building", 2}, {"/building/roads", 3}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.link);
    ASSERT_TRUE(d->FollowLink(p.link));
    md->Pass();
    CUISList* list = d->GetPageList();
    ASSERT_EQ(list->GetCount(), p.entries);
    EXPECT_EQ(list->GetFirstVisible(), 0);
    // The list is as tall as the whole page and the view cuts it off, so every entry counts as
    // visible even where the player would have to scroll.
    EXPECT_EQ(list->GetVisibleCount(), p.entries);
    Rect last;
    ASSERT_EQ(list->GetItemRect(p.entries - 1, last), nullptr);
    EXPECT_LE(last.bottom, list->Bounds().bottom);
  }
  // The building page as the player sees it: its title and both paragraphs of its body.
  ASSERT_TRUE(d->FollowLink("/building"));
  EXPECT_TRUE(KOBTest::MatchesGolden("doka-help-building-460x320.png", Screen(), 16, 0.002));
}

// The page follows its scroll bar however the player moves it (the arrow, the track below the
// thumb, the thumb dragged), and the thumb rests where the page is: on a page that fits its view
// a dragged thumb stays at the top with the page.
TEST_F(HelpDlgTest, ThePageFollowsItsScrollBar) {
  // Kept because the cases overwrite this file, and the one that fits needs the sample back.
  const std::string sample = fs->Text("Data/help.xml");
  std::string xml = "<help><topic id='long'>";
  for (int i = 0; i < 30; ++i) xml += "<entry>Line " + std::to_string(i) + "</entry>";
  xml += "</topic></help>";
  enum class Move { Arrow, Track, Drag };
  const struct {
    const char* name;
    bool fits;
    Move move;
  } cases[] = {{"arrow", false, Move::Arrow},
               {"track", false, Move::Track},
               {"thumb", false, Move::Drag},
               {"thumb on a page that fits", true, Move::Drag}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Closing makes the next opening read the new document, and clearing the history makes it
    // start at the first topic, unscrolled.
    CloseHelp();
    ClearHelpHistory();
    fs->Put("Data/help.xml", c.fits ? sample : xml);
    CKqHelpDlg* d = Open();
    ASSERT_NE(d, nullptr);
    CUIScroll* bar = d->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    // Confirms that the document has the length its case claims; a maximum of 0 means that nothing
    // can scroll.
    ASSERT_EQ(bar->GetMax() == 0, c.fits);
    ASSERT_EQ(bar->GetPos(), 0);
    const s16 top = bar->GetThumbPos();
    const Rect b = bar->Bounds();
    const s16 x = s16((b.left + b.right) / 2);
    // Presses at one height and releases at another; equal heights make a plain click. A pass
    // follows each event so that the windows react to it before the next one arrives, and the
    // extra passes at the end deliver messages that the release causes.
    const auto press = [&](s16 px, s16 from, s16 to) {
      md->os->FeedMouse(kMsgMouseMove, px, from);
      md->Pass();
      md->os->FeedMouse(kMsgLeftDown, px, from);
      md->Pass();
      md->os->FeedMouse(kMsgMouseMove, px, to);
      md->Pass();
      md->os->FeedMouse(kMsgLeftUp, px, to);
      for (int i = 0; i < 4; ++i) md->Pass();
    };
    switch (c.move) {
      case Move::Arrow: {
        CWindow* down = d->FindChild(4118);
        ASSERT_NE(down, nullptr);
        const Rect r = down->Bounds();
        const s16 y = s16((r.top + r.bottom) / 2);
        press(s16((r.left + r.right) / 2), y, y);
        break;
      }
      case Move::Track:
        // Two pixels above the bar's lower edge, which is below the thumb while it rests at the
        // top.
        press(x, s16(b.bottom - 2), s16(b.bottom - 2));
        break;
      case Move::Drag: {
        const s16 y = s16(top + 20);  // the middle of the 40-pixel thumb
        press(x, y, s16(y + 30));
        break;
      }
    }
    // This case is checked apart because its maximum is 0, and the formula below divides by the
    // maximum.
    if (c.fits) {
      EXPECT_EQ(bar->GetPos(), 0);
      EXPECT_EQ(bar->GetThumbPos(), top);
    } else {
      EXPECT_GT(bar->GetPos(), 0);
      // The thumb covers its travel in proportion to the position, rounded down: with a travel of
      // 100 and position 1 of 3 it sits 33 below the top.
      EXPECT_EQ(bar->GetThumbPos(), s16(top + (bar->GetTrackEnd() - top) * bar->GetPos() /
                                                      bar->GetMax()));
    }
    EXPECT_EQ(d->GetPageList()->Bounds().top,
              d->GetView()->Bounds().top - bar->GetPos() + d->GetHelp().GetPageMargin());
  }
}

TEST_F(HelpDlgTest, EntriesAreMeasuredInTheFontTheyAreDrawnIn) {
  CKqHelpDlg* d = Open("/building/roads");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(TopicId(), "roads");
  // The title entry is drawn in the medium font, which is taller than the list's own.
  CAbcFont* medium = nullptr;
  CAbcFont* normal = d->GetPageList()->GetFont();
  ASSERT_EQ(resources.Load(RES_PAGE_FONT, kHelpMediumFont, reinterpret_cast<void**>(&medium), -1),
            nullptr);
  auto height = [](CAbcFont* font) {
    ItemSize size;
    DrawTextWrapped(DokaTest::R(0, 0, 300, 16383), &size, font, u"Roads and bridges", -1, nullptr,
                    kNoKey, kNoKey, false, false, true, true);
    return size.height;
  };
  // If both fonts gave the same height, the check below would pass whichever font the list had
  // used.
  ASSERT_NE(height(medium), height(normal));
  ItemSize item;
  d->GetPageList()->GetItemSize(0, item);
  EXPECT_EQ(item.height, height(medium));
  // Release wants the address of a void pointer, so the font pointer is copied into one; the call
  // pairs with the Load above.
  void* object = medium;
  resources.Release(RES_PAGE_FONT, &object);
}

TEST_F(HelpDlgTest, UnknownAndRefusedLinksLeaveThePage) {
  CKqHelpDlg* d = Open();
  ASSERT_NE(d, nullptr);
  const s32 count = d->GetPageList()->GetCount();
  // The first link is a well-formed topic path that finds nothing, while the other three are
  // refused for their form before any search.
  for (const char* link : {"nothing/here", "file:///etc/passwd", "javascript:x", "C:\\x"}) {
    SCOPED_TRACE(link);
    EXPECT_FALSE(d->FollowLink(link));
    EXPECT_EQ(TopicId(), "welcome");
    EXPECT_EQ(d->GetPageList()->GetCount(), count);  // the page stays as it was
  }
  EXPECT_TRUE(Logged("refused"));
  EXPECT_TRUE(g_Opened.empty());
}

TEST_F(HelpDlgTest, WebLinksOpenOnlyAfterConfirmation) {
  CKqHelpDlg* d = Open();
  ASSERT_NE(d, nullptr);
  // The link counts as handled even when the player declines; only the list of opened addresses
  // shows the difference.
  EXPECT_TRUE(d->FollowLink("http://example.org/"));
  EXPECT_EQ(g_Confirmed, std::vector<std::string>{"http://example.org/"});
  EXPECT_TRUE(g_Opened.empty());
  g_Answer = true;
  EXPECT_TRUE(d->FollowLink("https://example.org/a"));
  EXPECT_EQ(g_Opened, std::vector<std::string>{"https://example.org/a"});
  EXPECT_EQ(TopicId(), "welcome");
  // Without a confirmation hook nothing is opened.
  HelpConfirmURL = nullptr;
  EXPECT_TRUE(d->FollowLink("http://example.org/b"));
  // Still one, although the stored answer is yes: a missing hook counts as a refusal.
  EXPECT_EQ(g_Opened.size(), 1u);
}

TEST_F(HelpDlgTest, ClickingAnEntryFollowsItsLink) {
  CKqHelpDlg* d = Open();
  ASSERT_NE(d, nullptr);
  Rect item;
  ASSERT_EQ(d->GetPageList()->GetItemRect(2, item), nullptr);  // "Read about roads ..."
  // The middle of the entry, given to the terminal unchanged because item rectangles are in
  // desktop coordinates.
  const s16 x = s16((item.left + item.right) / 2), y = s16((item.top + item.bottom) / 2);
  md->os->FeedMouse(kMsgMouseMove, x, y);
  md->os->FeedMouse(kMsgLeftDown, x, y);
  md->os->FeedMouse(kMsgLeftUp, x, y);
  for (int i = 0; i < 4; ++i) md->Pass();
  EXPECT_EQ(TopicId(), "roads");
}

TEST_F(HelpDlgTest, PicturesOutsideTheirFolderAreRefused) {
  // A real picture lies at this path, so the plain name x.bmp loads, and the path with dots is
  // refused for its form and not for a missing file.
  fs->Put("Data/x.bmp", fs->Text("Data/doka/Images/help_map.bmp"));
  fs->Put("Data/help.xml",
          "<help><topic id='t'><entry image='../Data/x.bmp'>a</entry>"
          "<entry image='write/x.bmp'>b</entry><entry image='x.bmp'>c</entry>"
          "<entry image='missing.tga'>d</entry></topic></help>");
  CKqHelpDlg* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetPagePicture(0), nullptr);
  EXPECT_EQ(d->GetPagePicture(1), nullptr);
  EXPECT_NE(d->GetPagePicture(2), nullptr);
  // An allowed name without a file leaves the entry without a picture, and the page still opens.
  EXPECT_EQ(d->GetPagePicture(3), nullptr);
  EXPECT_TRUE(Logged("Help picture refused: ../Data/x.bmp"));
  EXPECT_TRUE(Logged("Help picture refused: write/x.bmp"));
}

TEST_F(HelpDlgTest, FailuresLeaveNoDialog) {
  struct Case {
    const char* name;
    const char* xml;  // null: no file
    const char* layout;
    Result result;
  } cases[] = {
      {"malformed document", "<help><topic>", nullptr, UNKNOWNERROR},
      {"missing document", nullptr, nullptr, UNKNOWNERROR},
      {"missing layout", "<help/>", "data/doka/none.ini", NOTFOUND},
      {"layout without page list", "<help/>", "data/doka/empty.ini", UNKNOWNERROR},
  };
  // A valid dialog without any controls, so the layout loads and the opening fails only at the
  // missing page list.
  fs->Put("data/doka/empty.ini", "[empty]\nType=Dialog\nRectWH=0,0,99,99\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file stays in the file system between cases, so it is written anew or deleted to match
    // the current one.
    if (c.xml)
      fs->Put("Data/other.xml", c.xml);
    else if (fs->Exists("Data/other.xml"))
      fs->Delete("Data/other.xml");
    EXPECT_EQ(ShowHelpFile(md->desktop, nullptr, c.layout, "Data/other.xml"), c.result);
    // An error must also clear the global dialog, or later calls would reach a half-built window.
    EXPECT_EQ(GetHelpDialog(), nullptr);
    Rect r{};
    EXPECT_FALSE(GetHelpRect(r));
  }
}

TEST_F(HelpDlgTest, HelpRectMovesTheDialog) {
  ASSERT_NE(Open(), nullptr);
  Rect r;
  ASSERT_TRUE(GetHelpRect(r));
  EXPECT_EQ(r, DokaTest::R(40, 40, 40 + 379, 40 + 239));
  // Both rectangles have the same extent, so this is a pure move from 40, 40 to the corner.
  SetHelpRect(DokaTest::R(0, 0, 379, 239), true, true);
  ASSERT_TRUE(GetHelpRect(r));
  EXPECT_EQ(r.left, 0);
  // Child bounds are in desktop coordinates too, so the view has to move along to stay 11 pixels
  // inside the dialog's left edge.
  EXPECT_EQ(GetHelpDialog()->GetView()->Bounds().left, 11);
}

}  // namespace
