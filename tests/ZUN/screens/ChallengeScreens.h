// The fixture of the challenge and free-build screens: the interface host on the null device over
// a memory file system holding the sample layouts, the sample challenge definitions and realm
// texts, stand-in fonts, a background picture and a current player profile.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "DOKA/uiTextW.h"
#include "KOB/fs.h"
#include "KOB/fsBlockDecompress.h"
#include "KOB/fsDispatch.h"
#include "ZUN/rules/GameSc.h"
#include "TAZ/geRandom.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/UserProfiles.h"
#include "../NullInterface.h"
#include "support/MemFS.h"

namespace ZUNTest {

inline std::string ReadSample(const std::string& path, bool must = true) {
  std::ifstream in(std::string(ZUN_SAMPLE_DATA) + "/" + path, std::ios::binary);
  if (must) {
    EXPECT_TRUE(in) << path;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An uncompressed 32-bit TGA of one colour.
inline std::string Tga(int width, int height, unsigned char shade) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = char(width & 0xff), t[13] = char(width >> 8);
  t[14] = char(height & 0xff), t[15] = char(height >> 8);
  t[16] = 32;
  for (int i = 0; i < width * height; ++i) t += {char(shade), char(shade), char(shade), char(255)};
  return t;
}

// A 24-bit BMP of one colour, rows bottom-up.
inline std::string Bmp(int width, int height, unsigned char shade) {
  const int stride = (width * 3 + 3) & ~3;
  const unsigned size = unsigned(54 + stride * height);
  std::string b(54, '\0');
  const auto put32 = [&b](int at, unsigned v) {
    for (int i = 0; i < 4; ++i) b[size_t(at + i)] = char((v >> (8 * i)) & 0xff);
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, unsigned(width));
  put32(22, unsigned(height));
  b[26] = 1, b[28] = 24;
  put32(34, unsigned(stride * height));
  b.append(size_t(stride) * size_t(height), char(shade));
  return b;
}

class ChallengeScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    mem = new KOBTest::MemFS;
    KOB::CreateDispatchFS(dispatch);
    dispatch->Mount(mem, "");
    // The options file is stored compressed: the root reads it back through the codecs.
    KOB::RCPtr<KOB::IBlockDecompressFS> root;
    KOB::CreateBlockDecompressFS(root, KOB::RCPtr<KOB::IFileSystem>(dispatch.Get()));
    KOB::RegisterStandardCodecs(*root);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(root.Get()));
    ZUN::SetDeveloperMode(false);
    for (const char* layout : {"mainmenu_zv.ini", "GalleryStyles.ini", "ChallengeMapScoreNew.ini",
                               "ChallengeMapNew.ini", "ChallengeDetails.ini",
                               "HighscoreRollover.ini", "freebuild.ini"})
      if (std::string text = ReadSample(std::string("Data/doka/") + layout, false); !text.empty())
        mem->Put(std::string("data/doka/") + layout, text);
    mem->Put("data/challenges.xml", ReadSample("Data/challenges.xml"));
    mem->Put("Missions/Frontier/realms.xml", ReadSample("Missions/Frontier/realms.xml"));
    for (const char* realm : {"Ridge", "Marsh", "Coast", "Mesa"})
      mem->CreateFolder((std::string("Missions/Frontier/") + realm).c_str());
    // The seeds a score renews come from the global generator.
    ownRandom = !TAZ::GetAsyncRandom();
    if (ownRandom) TAZ::InitAsyncRandom();
    const std::string font = ReadSample("../tests/data/apf-good.apf");
    for (const char* name : {"Sans14", "Sans14b", "Sans16b"})
      mem->Put(std::string("ui/doka/Fonts/") + name + ".apf", font);
    mem->Put("ui/doka/assets/MainMenu/background/back_320x240.tga", Tga(320, 240, 90));
    mem->Put("Data/doka/Images/panel.bmp", Bmp(48, 48, 180));
    mem->CreateFolder("AppData/Users");
    ZUN::UserProfiles::Instance().Load();
    ASSERT_NE(ZUN::UserProfiles::Instance().GetCurrent(), nullptr);
    ASSERT_TRUE(ZUN::ChallengeMode::LoadChallenges());
    ui = std::make_unique<NullInterface>(1024, 768);
    ZUN::GameRun::ResetRequests();
  }
  void TearDown() override {
    ui.reset();
    ZUN::GameRun::ResetRequests();
    ZUN::ChallengeMode::ClearLocalHighScores();
    if (ownRandom) TAZ::DoneAsyncRandom();
    // The player's folder is an alias over the root: mounted in the root, it keeps the root alive.
    try {
      dispatch->Unmount("AppData/CurrentUser");
    } catch (const KOB::FS::Exception&) {
    }
    KOB::FS::ClearRoot();
  }

  // The text of a text control of a window, "<none>" without one.
  static std::string Text(DOKA::CWindow* dialog, KOB::s32 id) {
    auto* t = DOKA::QueryClass<DOKA::CUITextW>(dialog ? dialog->FindChild(id) : nullptr);
    if (!t) return "<none>";
    char buf[512];
    if (t->GetText(buf, sizeof buf)) return "<overflow>";
    return buf;
  }
  static bool Visible(DOKA::CWindow* dialog, KOB::s32 id) {
    DOKA::CWindow* w = dialog->FindChild(id);
    return w && w->HasStyle(DOKA::kStyleVisible);
  }
  static bool Enabled(DOKA::CWindow* dialog, KOB::s32 id) {
    DOKA::CWindow* w = dialog->FindChild(id);
    return w && !w->HasStyle(DOKA::kStyleDisabled);
  }
  static void Send(DOKA::CWindow* dialog, KOB::u32 code, KOB::s32 param = 0) {
    DOKA::CMessage m;
    m.code = code;
    m.param1 = DOKA::MessageParam(KOB::u32(param));
    dialog->HandleMessage(&m);
  }
  template <class D>
  static int Count() {
    int n = 0;
    for (DOKA::CWindow* c = ZUN::GetDesktop()->GetFirstChild(); c; c = c->GetNextSibling())
      if (DOKA::QueryClass<D>(c)) ++n;
    return n;
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  KOB::RCPtr<KOB::IDispatchFS> dispatch;
  std::unique_ptr<NullInterface> ui;
  bool ownRandom = false;
};

}  // namespace ZUNTest
