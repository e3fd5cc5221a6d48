// The listener over the running game: game objects on the current realm's map give their sounds
// to channels, and a deleted object frees its channel.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "KOB/fs.h"
#include "KOB/sndSystem.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geListener.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "support/MemFS.h"
#include "support/SilentSoundLib.h"

using namespace TAZ;

namespace {

// Plays nothing; keeps what each channel plays.
class RecordingLib : public KOBTest::SilentSoundLib {
 public:
  // Play, IsPlaying and Stop share one map, so a channel counts as busy from Play until Stop
  // erases it. No sample runs out by itself here, so an emptied channel means that Stop was
  // called.
  int Play(int channel, const char* path, int, KOB::u32) override {
    playing[channel] = path;
    return KOB::SOUND_OK;
  }
  bool IsPlaying(int channel) override { return playing.count(channel) != 0; }
  void Stop(int channel) override { playing.erase(channel); }
  int GetMaxChannels() override { return 8; }
  int GetVolume(int) override { return 50; }
  void SetPosition(int, float x, float y, float) override { lastX = x, lastY = y; }
  std::map<int, std::string> playing;
  float lastX = 0, lastY = 0;
};

struct ListenerWorldTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {RegisterClassNatives};
    ScriptFixture::SetUp();
    CreateThreadManagers();
    InitAsyncRandom();
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    mem->Put("classes/Bell.sc.xml", "<class/>");
    mem->Put("sound.xml",
             "<sound-conf max_channels=\"8\" enable=\"1\" rolloff_factor=\"1\">"
             "<type id=\"world\" channels=\"4\" volume=\"70\" enable=\"1\" positional=\"1\"/>"
             "<sounds path=\"defs\"/></sound-conf>");
    mem->Put("defs/ring.xml", "<sound type=\"world\"><sample file=\"ring.wav\" frequency=\"1\"/></sound>");
    ClearClassNameKinds();
    CreateClassManager();
    LoadClasses("classes", nullptr);
    // The raw pointer has to be taken before the move, because l is empty afterwards and the sound
    // system owns the library.
    auto l = std::make_unique<RecordingLib>();
    lib = l.get();
    KOB::Sound::Init(std::move(l), "sound.xml", nullptr);
    session = new GameSession;
    ASSERT_TRUE(session->Start("w/", 1));
    session->GetRealm()->SetMap(std::unique_ptr<IMap>(CreateMap({16000, 16000, 0})));
  }
  // The session goes first, while the sound system and the class manager that its objects were
  // built on still exist.
  void TearDown() override {
    session->End();
    delete session;
    KOB::Sound::Shutdown();
    DestroyClassManager();
    ClearClassNameKinds();
    DestroyThreadManagers();
    DoneAsyncRandom();
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  RecordingLib* lib = nullptr;
  GameSession* session = nullptr;
};

TEST_F(ListenerWorldTest, ObjectsOnTheRealmsMapSoundAndFreeTheirChannelWhenDeleted) {
  GameObject* bell = GameObject::FromHandle(CreateObject(session->GetRealm(), "Bell"));
  ASSERT_NE(bell, nullptr);
  bell->Init();
  bell->SetPos({1200, 1000, 0});
  bell->SetSoundAt(KOB::Atom("ring"), 0);
  GameObject* far = GameObject::FromHandle(CreateObject(session->GetRealm(), "Bell"));
  // This bell wants the same sound but stands about 19800 world units from the listener, far
  // outside the 5000 range, so it must not take a channel.
  far->Init();
  far->SetPos({15000, 15000, 0});
  far->SetSoundAt(KOB::Atom("ring"), 0);

  // The listener works in units of 100 world units: (10, 10) here is (1000, 1000) on the map. The
  // bell at x 1200 is therefore 2 units away and reaches the library as x 12.
  auto world = Listener::CreateGameWorld([](float p[3], float d[3]) {
    p[0] = 10, p[1] = 10, p[2] = 5;
    d[0] = 1, d[1] = 0, d[2] = 0;
    return true;
  });
  Listener::SoundListener listener(*world);  // radius 50: 5000 world units
  session->Update(100);
  listener.Update();
  ASSERT_EQ(lib->playing.size(), 1u);
  // The channel number is read back from the recording, not assumed, and it also indexes the
  // listener's slots.
  const int channel = lib->playing.begin()->first;
  EXPECT_EQ(lib->playing[channel], "ring.wav");
  EXPECT_EQ(listener.GetSlots()[std::size_t(channel)].object.value, bell->GetHandle());
  EXPECT_FLOAT_EQ(lib->lastX, 12);

  // The bell is deleted while its sound is still playing. The slot holds a handle, so the next
  // listener update has to find that the object is gone and free the channel.
  delete bell;
  session->Update(200);
  listener.Update();
  EXPECT_FALSE(listener.GetSlots()[std::size_t(channel)].playing);
  listener.ShowListener();  // makes and deletes its marker without a trace
  delete far;
}

}  // namespace
