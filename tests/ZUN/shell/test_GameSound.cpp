// The shell's sound set-up: the listener configured from the "Listener" section.
#include <gtest/gtest.h>

#include "KOB/crIni.h"
#include "TAZ/geListener.h"
#include "XJ/xjSceneMath.h"
#include "ZUN/shell/GameSound.h"

namespace {

// Builds an in-memory ini from "key=value" lines and puts every pair in the "Listener" section. A
// line is split at its first '=', so a value may hold further '=' signs; a line without one is
// skipped. Spaces are kept as they stand.
KOB::RCPtr<KOB::IIni> Config(const char* text) {
  KOB::RCPtr<KOB::IIni> ini;
  KOB::CreateIni(ini);
  for (const char* line = text; *line;) {
    const char* end = line;
    while (*end && *end != '\n') ++end;
    std::string l(line, end);
    const std::size_t eq = l.find('=');
    if (eq != std::string::npos) ini->SetString("Listener", l.substr(0, eq).c_str(), l.substr(eq + 1).c_str());
    // Steps over the newline, but stays on the terminator when the last line has none, so the loop
    // ends there and does not read past the text.
    line = *end ? end + 1 : end;
  }
  return ini;
}

TEST(GameSound, TheListenerIsConfiguredFromItsSection) {
  XJ::Camera camera;
  auto config = Config(
      "CameraDistance=10\nHeight1=10\nRadius1=20\nHeight2=30\nRadius2=60\n"
      "MusicSoundID=theme\nMusicHeight=40\nMusicMaxDist=200\nMusicPause=30000\n"
      "BattleMusicSoundID=battle\nBattleMusicHeight=5\nBattleMusicMaxDist=10\nBattleMusicPause=7\n"
      "Stats=world, ambient  ui\n");
  ZUN::InitGameSound(config.Get(), &camera);
  TAZ::Listener::SoundListener* l = ZUN::GetGameListener();
  ASSERT_NE(l, nullptr);
  // 20 is Radius1, the radius paired with Height1=10, and CameraDistance is 10 too.
  EXPECT_FLOAT_EQ(l->GetRadius(), 20);
  const auto& types = l->GetAttachedTypes();
  ASSERT_EQ(types.size(), 2u);  // no wind sound named
  EXPECT_EQ(types[0].sound, KOB::Atom("theme"));
  EXPECT_FLOAT_EQ(types[0].referenceHeight, 40);
  EXPECT_FLOAT_EQ(types[0].heightRange, 200);
  EXPECT_EQ(types[0].pause, 30000);
  EXPECT_FALSE(types[0].stopped);
  EXPECT_EQ(types[1].sound, KOB::Atom("battle"));
  EXPECT_TRUE(types[1].stopped);  // battle music waits until something starts it
  const auto& stats = l->GetStats().reportedTypes;
  // The comma and the double space in "world, ambient  ui" must yield no empty names, so "ui" has
  // index 2.
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_EQ(stats[2], KOB::Atom("ui"));
  ZUN::DoneGameSound();
  EXPECT_EQ(ZUN::GetGameListener(), nullptr);

  // Without a section: the radius is the constant 50 and nothing is attached.
  ZUN::InitGameSound(nullptr, nullptr);
  // A second start after DoneGameSound must carry nothing over from the first, neither its radius
  // of 20 nor its two sounds.
  EXPECT_FLOAT_EQ(ZUN::GetGameListener()->GetRadius(), 50);
  EXPECT_TRUE(ZUN::GetGameListener()->GetAttachedTypes().empty());
  ZUN::DoneGameSound();
}

}  // namespace
