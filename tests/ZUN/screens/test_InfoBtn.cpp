// The info button of the game's layouts: read only through the game's table of control types,
// both fonts required, colours white and the offset 0 when absent; measuring with and without an
// image; a left press or double-click posting the button command with its id.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DOKA/uiResLoader.h"
#include "DOKA/uiSDialog.h"
#include "KOB/fs.h"
#include "ZUN/screens/InfoBtn.h"
#include "../../DOKA/MemDesktop.h"
#include "support/MemFS.h"

namespace {

using DOKA::InfoBtn;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A game dialog that records the button commands it gets.
struct Recorder : DOKA::CUIKOBDialog {
  using CUIKOBDialog::CUIKOBDialog;
  DOKA::MessageResult HandleMessage(DOKA::CMessage* m) override {
    if (m->code == DOKA::kMsgCommand) commands.push_back(DOKA::s32(m->param1));
    return CUIKOBDialog::HandleMessage(m);
  }
  std::vector<DOKA::s32> commands;
};

struct InfoButtons : ::testing::Test {
  InfoButtons() {
    mem = new KOBTest::MemFS;
    mem->Put("ui/f.apf", ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    DOKA::SetResourceLoader(&resources);
  }
  ~InfoButtons() override {
    DOKA::SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
  }
  // A dialog with one control of the keys given, read with the table given (null: the game's).
  DOKA::Result Load(Recorder* dialog, const std::string& keys, const DOKA::UITypeEntry* types = nullptr) {
    mem->Put("d.ini", "[d]\nType=Dialog\nRectWH=0,0,200,100\n[d Objects]\nInfo=\n[Info]\nType=InfoBtn\nId=4200\n"
                      "RectWH=10,20,120,40\n" + keys);
    return dialog->Load("d.ini", nullptr, nullptr, types ? types : DOKA::GameControlTypes());
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
  DOKA::CDefRL resources;
  DokaTest::MemDesktop screen{200, 100};
};

TEST_F(InfoButtons, TheKeysOfTheTypeAndTheirDefaults) {
  const struct {
    const char* what;
    std::string keys;
    bool made;
    DOKA::u32 heading, body;
    DOKA::s32 offset;
  } cases[] = {
      {"both fonts", "HeadingFont=ui/f.apf\nBodyFont=ui/f.apf\n", true, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
      {"colours and offset",
       "HeadingFont=ui/f.apf\nBodyFont=ui/f.apf\nHeadingColor=1,2,3\nBodyColor=4,5,6,7\nTextOffset=12\n", true,
       0xFF010203u, 0x07040506u, 12},
      {"no heading font", "BodyFont=ui/f.apf\n", false, 0, 0, 0},
      {"no body font", "HeadingFont=ui/f.apf\n", false, 0, 0, 0},
      {"a font that does not load", "HeadingFont=ui/missing.apf\nBodyFont=ui/f.apf\n", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto* dialog = new Recorder(screen.desktop);
    const DOKA::Result r = Load(dialog, c.keys);
    InfoBtn* button = dialog->GetControl<InfoBtn>(4200);
    if (c.made) {
      EXPECT_EQ(r, nullptr) << c.what;
      ASSERT_NE(button, nullptr) << c.what;
      EXPECT_EQ(button->GetHeadingColor(), c.heading) << c.what;
      EXPECT_EQ(button->GetBodyColor(), c.body) << c.what;
      EXPECT_EQ(button->GetTextOffset(), c.offset) << c.what;
      EXPECT_TRUE(button->HasStyle(DOKA::kStyleTransparent)) << c.what;
    } else {
      EXPECT_EQ(r, DOKA::INVALIDFORMAT) << c.what;
      EXPECT_EQ(button, nullptr) << c.what;
    }
    delete dialog;
  }
  // The framework's standard table does not know the type.
  auto* dialog = new Recorder(screen.desktop);
  EXPECT_NE(Load(dialog, "HeadingFont=ui/f.apf\nBodyFont=ui/f.apf\n", DOKA::UIControlTypes), nullptr);
  EXPECT_EQ(dialog->GetControl<InfoBtn>(4200), nullptr);
  delete dialog;
}

TEST_F(InfoButtons, TheGameTableHasTheTwelveTypesInOrder) {
  std::vector<std::string> names;
  for (const DOKA::UITypeEntry* row = DOKA::GameControlTypes(); row->name; ++row) names.push_back(row->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Window", "Control", "Dialog", "Button", "Frame", "Background",
                                             "Scroll", "List", "TextW", "TextEx", "ImageButton", "InfoBtn"}));
}

TEST_F(InfoButtons, WithoutImageAndTextsItMeasuresItsOffsetAndClicksPostItsCommand) {
  auto* dialog = new Recorder(screen.desktop);
  ASSERT_EQ(Load(dialog, "HeadingFont=ui/f.apf\nBodyFont=ui/f.apf\nTextOffset=9\n"), nullptr);
  dialog->Show();
  InfoBtn* button = dialog->GetControl<InfoBtn>(4200);
  ASSERT_NE(button, nullptr);
  DOKA::Point total, frame, text;
  button->Measure(total, frame, text);
  EXPECT_EQ((std::vector<int>{total.x, total.y, frame.x, frame.y, text.x, text.y}),
            (std::vector<int>{9, 0, 0, 0, 0, 0}));
  // With texts the column grows; its height never passes the control's.
  button->SetHeading("Heading", 0);
  button->SetBody("A body text that wraps over several lines in the narrow column", InfoBtn::kCentre);
  button->Measure(total, frame, text);
  EXPECT_GT(text.x, 0);
  EXPECT_GT(text.y, 0);
  EXPECT_LE(text.y, 40);
  EXPECT_EQ(total.x, 9 + text.x);
  // A left press and a double-click post the command; the other buttons do not.
  for (DOKA::u32 code : {DOKA::kMsgLeftDown, DOKA::kMsgRightDown, DOKA::kMsgLeftDoubleClick})
    button->OnMouse(code, DOKA::Point{20, 30});
  EXPECT_TRUE(dialog->commands.empty());  // posted, not sent
  screen.Pass();
  EXPECT_EQ(dialog->commands, (std::vector<DOKA::s32>{4200, 4200}));
  // Painting with a frame outside the strip draws no image and does not fail.
  button->SetFrame(5);
  button->Invalidate(nullptr, true);
  screen.desktop->Redraw();
  delete dialog;
}

}  // namespace
