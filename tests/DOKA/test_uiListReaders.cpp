// The List and Combobox readers of layout files: the keys they read, the parts the combo box is
// built from, the required keys, and every loaded font and image given back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "DOKA/uiButton.h"
#include "DOKA/uiCombo.h"
#include "DOKA/uiDialog.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiReaders.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiTestDlg.h"
#include "DOKA/uiTextW.h"
#include "KOB/blkMemBlock.h"
#include "MemDesktop.h"
#include "support/MemFS.h"

namespace {

using namespace DokaTest;

// A null Result means success. It is turned into a word because a std::string cannot be built from
// a null pointer, and so a failed comparison prints something readable.
std::string Str(Result r) { return r ? r : "null"; }

// A 24-bit bottom-up BMP of one grey.
std::string GreyBmp(int width, int height) {
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16. The
  // widths used here, 16 and 48, need no padding.
  const int pitch = (width * 3 + 3) & ~3;
  // 54 bytes are the 14-byte file header and the 40-byte info header that precede the pixels.
  const u32 size = u32(54 + pitch * height);
  std::string b(size, '\x40');
  auto put32 = [&b](std::size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
  };
  // The string was filled with the grey value throughout, so the header part is cleared before its
  // fields are written. Fields not set below stay zero.
  std::fill(b.begin(), b.begin() + 54, '\0');
  b[0] = 'B', b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, u32(width));
  // A positive height marks the rows as stored from the bottom up.
  put32(22, u32(height));
  b[26] = 1, b[28] = 24;
  return b;
}

// The default loader, counting what it gave out and got back.
class CountingRL : public CDefRL {
 public:
  // Notes an object just when the load succeeded and gave a pointer back, so failed loads owe no
  // release.
  Result Load(u32 type, const char* name, void** object, s32 extra) override {
    Result r = CDefRL::Load(type, name, object, extra);
    if (!r && object && *object) live.insert(*object);
    return r;
  }
  Result Release(u32 type, void** object) override {
    if (object && *object) {
      // erase with a value removes all equal entries and returns their number. Anything but 1
      // means that the object was not out, or was given out more than once.
      EXPECT_EQ(live.erase(*object), 1u) << "released twice or never loaded";
    }
    return CDefRL::Release(type, object);
  }
  std::multiset<void*> live;
};

// Puts images and a font into an in-memory file system, installs the counting loader and makes an
// empty dialog for Build to fill. Members are destroyed in reverse order, so the loader and the
// files outlast the desktop even if TearDown did not reset it.
class ListReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs->Put("img/drop.bmp", GreyBmp(48, 16));
    fs->Put("img/up.bmp", GreyBmp(48, 12));
    fs->Put("img/track.bmp", GreyBmp(16, 12));
    fs->Put("img/thumb.bmp", GreyBmp(48, 10));
    std::ifstream in(std::string(ZUN_TEST_DATA) + "/apf-good.apf", std::ios::binary);
    fs->Put("fonts/f.apf", std::string(std::istreambuf_iterator<char>(in), {}));
    KOB::FS::SetRoot(fs);
    SetResourceLoader(&resources);
    dialog = new CUIDialog(md->desktop, nullptr, kStyleVisible);
  }
  void TearDown() override {
    // Destroys the desktop and its windows first, while the counting loader is still installed, so
    // that their releases are counted. The checks after it would otherwise find resources still in
    // use.
    md.reset();
    EXPECT_TRUE(resources.live.empty()) << resources.live.size() << " resources not given back";
    EXPECT_EQ(HeldResourceCount(), 0u);
    SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
  }
  // Makes a layout from the given sections and lets the readers create the controls. The object
  // list is collected from the section names: "[A]" adds the line "A=". Each call adds to the same
  // dialog, so controls from an earlier call stay.
  Result Build(const std::string& sections) {
    std::string objects = "[Dlg Objects]\n";
    for (std::size_t at = sections.find('['); at != std::string::npos;
         at = sections.find('[', at + 1)) {
      // A bracket opens a section just at the start of a line; one inside a value is passed over.
      if (at && sections[at - 1] != '\n') continue;
      objects += sections.substr(at + 1, sections.find(']', at) - at - 1) + "=\n";
    }
    const std::string text = "[Dlg]\nType=Dialog\nRect=0,0,299,199\n" + sections + objects;
    KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(text.data(), u32(text.size()));
    doc = std::make_unique<CHashIni>(100, 1000);
    EXPECT_EQ(doc->Load(block.Get()), nullptr);
    UIControlLoader loader;
    loader.Init(doc.get(), "Dlg Params", "Dlg");
    return UIControlLoader::CreateDialogObjects(dialog, loader, UIControlTypes);
  }
  template <class T>
  T* Get(s32 id) {
    // Looks through the direct children and needs both the id and the class to match. A window
    // with the right id but another class is skipped and the search goes on.
    for (CWindow* c = dialog->GetFirstChild(); c; c = c->GetNextSibling())
      if (c->GetId() == id)
        if (T* t = QueryClass<T>(c)) return t;
    return nullptr;
  }

  KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  CountingRL resources;
  std::unique_ptr<MemDesktop> md = std::make_unique<MemDesktop>(300, 200);
  std::unique_ptr<CHashIni> doc;
  CUIDialog* dialog = nullptr;
};

const char kCombo[] =
    "Type=Combobox\nId=9\nRectWH=10,10,200,150\nFont=fonts/f.apf\nButtonImage=img/drop.bmp\n"
    "ScrollUpImage=img/up.bmp\nScrollDownImage=img/up.bmp\nScrollBack=img/track.bmp\n"
    "ThumbImage=img/thumb.bmp\n";

TEST_F(ListReaderTest, ListStylesPaintersAndColours) {
  ASSERT_EQ(Str(Build("[A]\nType=List\nId=1\nRectWH=0,0,100,60\nStyle=SINGLE,ROWS,SELIMAGE\n"
                      "Font=fonts/f.apf\nBoldFont=fonts/f.apf\nScrollID=7\nTextOffs=5\nIconOffs=6\n"
                      "SelectedRolloverFontColor=1,2,3\nFocusBkColor=4,5,6\n"
                      "[B]\nType=List\nId=2\nRectWH=0,0,50,50\nStyle=TEXTONLY,FIXED\nFont=fonts/f.apf\n")),
            "null");
  CUISList* a = Get<CUISList>(1);
  ASSERT_NE(a, nullptr);
  // Neither ICONONLY nor TEXTONLY: both; SELIMAGE leaves the style but not the painters.
  EXPECT_TRUE(a->HasStyle(kListIconOnly | kListTextOnly | kStyleTransparent));
  EXPECT_FALSE(a->HasStyle(kListSelImage));
  EXPECT_TRUE(a->HasSelImage());
  // The item width comes from the rectangle, less 2 pixels, as the layout names none.
  EXPECT_EQ(a->GetItemWidth(), 100 - 2);
  EXPECT_EQ(a->GetScrollId(), 7);
  EXPECT_EQ(a->GetTextOffset(), 5);
  EXPECT_EQ(a->GetIconOffset(), 6);
  // The layout's 1,2,3 appears in Color in reverse order, with 255 as the fourth value. The key
  // sets the combined state alone: plain selected keeps its white and the normal state its black.
  EXPECT_EQ(a->GetTextColor(kItemSelected | kItemRollover), (Color{3, 2, 1, 255}));
  EXPECT_EQ(a->GetTextColor(kItemSelected), (Color{255, 255, 255, 255}));
  EXPECT_EQ(a->GetTextColor(0), (Color{0, 0, 0, 255}));
  EXPECT_EQ(a->GetItemBkColor(kItemFocus), (Color{6, 5, 4, 255}));
  EXPECT_NE(a->GetBoldFont(), nullptr);
  // Without FIXED the layout gives no item height either: the font's line height, so the list
  // lays items out at all.
  AbcFontMetrics lineMetrics;
  a->GetFont()->GetMetrics(lineMetrics);
  EXPECT_EQ(a->GetItemHeight(), s16(lineMetrics.metric[0]));
  a->AddItem("one", nullptr, 0, 0, -1, true);
  EXPECT_EQ(a->GetVisibleCount(), 1);
  CUISList* b = Get<CUISList>(2);
  ASSERT_NE(b, nullptr);
  // With TEXTONLY given, the reader does not add the icon style as it did for the first list.
  EXPECT_FALSE(b->HasStyle(kListIconOnly));
  AbcFontMetrics metrics;
  b->GetFont()->GetMetrics(metrics);
  EXPECT_EQ(b->GetItemHeight(), s16(metrics.metric[0]));
}

TEST_F(ListReaderTest, ListWithoutFontIsRefused) {
  // The first case has no Font key, the second names a file that does not exist. Both must fail
  // alike and leave no list in the dialog.
  struct Case {
    const char* font;
  } cases[] = {{""}, {"Font=fonts/none.apf\n"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Str(Build(std::string("[A]\nType=List\nId=1\nRectWH=0,0,10,10\n") + c.font)),
              "INVALIDFORMAT");
    EXPECT_EQ(Get<CUISList>(1), nullptr);
  }
}

TEST_F(ListReaderTest, ComboPartsAndHeights) {
  ASSERT_EQ(Str(Build(std::string("[C]\n") + kCombo)), "null");
  CUIComboBox* combo = Get<CUIComboBox>(9);
  ASSERT_NE(combo, nullptr);
  AbcFontMetrics metrics;
  combo->GetFont()->GetMetrics(metrics);
  // The header is as high as the taller of the 16-pixel button image and a line of the font, plus
  // 4.
  const s32 header = std::max(16, s32(metrics.metric[0])) + 4;
  // The closed box covers the header alone. The 150 from the layout becomes the drop height, and
  // the list gets what the header leaves of it.
  EXPECT_EQ(combo->Bounds(), R(10, 10, 209, 10 + header - 1));
  EXPECT_EQ(combo->GetDropHeight(), 150);
  EXPECT_EQ(combo->GetList()->Bounds().Height(), 150 - header);
  // The list reports to the combo box by its id 9, not to the dialog.
  EXPECT_EQ(combo->GetList()->GetTargetId(), 9);
  EXPECT_EQ(combo->GetDropButton()->Bounds().left, 209 - 16);
  EXPECT_EQ(combo->GetScrollBar()->GetBackId(), kComboUpId);
  // The drop-down is the combo box's sibling, topmost.
  EXPECT_EQ(dialog->GetFirstChild(), combo->GetDropDown());
  dialog->Show();
  combo->GetList()->AddItem("one", nullptr, 0, 0, -1, true);
  combo->SetCurSel(0, false);
  EXPECT_EQ(combo->GetCurSel(), 0);
}

TEST_F(ListReaderTest, ComboNeedsFontAndEveryImage) {
  static const char* const kRequired[] = {"Font=", "ButtonImage=", "ScrollUpImage=",
                                          "ScrollDownImage=", "ScrollBack=", "ThumbImage="};
  for (const char* key : kRequired) {
    std::string section = kCombo;
    const std::size_t at = section.find(key);
    // Cuts the key's whole line, with its line feed, out of a fresh copy, so each round lacks
    // exactly one key.
    section.erase(at, section.find('\n', at) - at + 1);
    EXPECT_EQ(Str(Build("[C]\n" + section)), "INVALIDFORMAT") << key;
    // The combo box stays, partly built.
    EXPECT_NE(Get<CUIComboBox>(9), nullptr) << key;
  }
}

// ---- The options test dialog on a small layout of its own

const char kTestDlg[] =
    "[TestDlg]\nType=Dialog\nRectWH=10,10,120,100\n"
    "[TestDlg Objects]\nPlace=\nHide=\nClose=\nOther=\nA=\nB=\nC=\n"
    "[Place]\nType=Control\nId=0x2000\nRectWH=20,20,100,80\nStyle=HIDDEN\n"
    "[Hide]\nType=Button\nId=0x1002\nRectWH=0,0,10,10\nImage=img/drop.bmp\nImageType=AABBC\n"
    "[Close]\nType=Button\nId=0x1006\nRectWH=0,10,10,10\nImage=img/drop.bmp\nImageType=AABBC\n"
    "[Other]\nType=Control\nId=0x1021\nRectWH=0,20,10,10\n"
    "[Combo]\nType=Combobox\nRectWH=0,0,100,60\nFont=fonts/f.apf\nButtonImage=img/drop.bmp\n"
    "ScrollUpImage=img/up.bmp\nScrollDownImage=img/up.bmp\nScrollBack=img/track.bmp\n"
    "ThumbImage=img/thumb.bmp\n"
    "[A]\nTemplate=Combo\nId=0x1004\n[B]\nTemplate=Combo\nId=0x1020\n[C]\nTemplate=Combo\nId=0x1030\n";

std::string ComboText(CUIComboBox* combo) {
  char out[64];
  combo->GetTextField()->GetText(out, sizeof out);
  return out;
}

TEST_F(ListReaderTest, TestDialogFillsItsComboBoxesAndCentresItself) {
  // The dialog reads its layout from this path, so the file must be in place before it is shown.
  fs->Put("data/doka/TestDlg.ini", kTestDlg);
  CKQUIOptions* options = ShowTestDOKADlg(md->desktop);
  ASSERT_NE(options, nullptr);
  CUIComboBox* sizes = options->GetControl<CUIComboBox>(kTestDlgSizes);
  CUIComboBox* levels = options->GetControl<CUIComboBox>(kTestDlgDifficulty);
  CUIComboBox* notify = options->GetControl<CUIComboBox>(kTestDlgNotify);
  ASSERT_TRUE(sizes && levels && notify);
  EXPECT_EQ(sizes->GetCount(), 10);
  EXPECT_EQ(sizes->GetCurSel(), 5);
  // The text field shows the entry at index 5, so setting the selection has also updated the text.
  EXPECT_EQ(ComboText(sizes), "500 x 400");
  EXPECT_EQ(levels->GetCount(), 3);
  EXPECT_EQ(ComboText(levels), "Easy");
  EXPECT_TRUE(levels->HasStyle(kStyleDisabled));
  EXPECT_FALSE(levels->HasStyle(kStyleVisible));
  // Checked on its own because the drop-down is a sibling of the combo box, not a child, and is
  // not hidden along with it by the window tree.
  EXPECT_FALSE(levels->GetDropDown()->HasStyle(kStyleVisible));
  EXPECT_FALSE(options->FindChild(kTestDlgHidden)->HasStyle(kStyleVisible));
  EXPECT_EQ(ComboText(notify), "Pop-up");
  // The 100 x 80 reference rectangle is centred on the 300 x 200 desktop.
  EXPECT_EQ(options->FindChild(kTestDlgPlacement)->Bounds(), R(100, 60, 199, 139));
  // Showing again fills the lists afresh.
  options->Show();
  // Lists that were filled without being emptied first would now hold 20 and 6 entries.
  EXPECT_EQ(sizes->GetCount(), 10);
  EXPECT_EQ(levels->GetCount(), 3);
}

TEST_F(ListReaderTest, TestDialogButtonsClose) {
  fs->Put("data/doka/TestDlg.ini", kTestDlg);
  // Each round makes its own dialog, since pressing the button destroys it.
  for (s32 id : {kTestDlgHideFirst, kTestDlgCloseSecond}) {
    CKQUIOptions* options = ShowTestDOKADlg(md->desktop);
    ASSERT_NE(options, nullptr);
    CWindow* slot = options;
    // The slot is set to null when the dialog goes away. It starts out pointing to the dialog, so
    // the null found below shows that the window was destroyed.
    options->SetOwnerSlot(&slot);
    CUIButton* button = options->GetControl<CUIButton>(id);
    ASSERT_NE(button, nullptr);
    // Sends the button's command to its target without any mouse input. After the Pass that
    // follows, options and button no longer point to living windows.
    button->Notify(button->GetTargetId(), kMsgCommand, MessageParam(id), 0, 0);
    md->Pass();
    EXPECT_EQ(slot, nullptr) << std::hex << id;
  }
}

TEST_F(ListReaderTest, TestDialogWithoutItsLayoutIsNotMade) {
  // No layout file was put in place for this test. TearDown also checks that the failed attempt
  // kept no fonts or images.
  EXPECT_EQ(ShowTestDOKADlg(md->desktop), nullptr);
}

}  // namespace
