// The sound system over a recording back end (definitions, channels, fades with a fake clock),
// and end to end over OpenAL's loopback device.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "KOB/sndSystem.h"
#include "sndSynth.h"
#include "support/MemFS.h"
#include "support/SilentSoundLib.h"

using namespace KOB;

namespace {

// Records what the system asks; files named in `missing` fail to open.
class FakeLib : public KOBTest::SilentSoundLib {
 public:
  // A value no test expects, so a check for 0 or 8 also proves that Init was called.
  FakeLib() { initChannels = -2; }
  // What the system last asked of one channel. An entry in the map means the channel is playing,
  // so a sound here lasts until Stop and does not end by itself.
  struct Channel {
    std::string path;
    int offset = 0;
    u32 flags = 0;
    int volume = 100;
  };
  int Play(int channel, const char* path, int offsetMs, u32 flags) override {
    // Logged before the check for missing files, so failed attempts appear in plays too. They
    // leave the channel's entry as it was.
    plays.push_back(path);
    if (missing.count(path)) return SOUND_FAILED;
    channels[channel] = Channel{path, offsetMs, flags, 100};
    return SOUND_OK;
  }
  bool IsPlaying(int channel) override { return channels.count(channel) != 0; }
  void Stop(int channel) override {
    channels.erase(channel);
    // Stops of idle channels are recorded as well, which lets the tests see that all eight were
    // stopped.
    stops.push_back(channel);
  }
  int GetVolume(int channel) override {
    // The count guards the subscript, which would otherwise create an entry and make an idle
    // channel look as if it played.
    return channels.count(channel) ? channels[channel].volume : 0;
  }
  void SetVolume(int channel, int volume) override {
    // Stored without clamping, so the tests see the very number the system passed on.
    if (channels.count(channel)) channels[channel].volume = volume;
  }
  void Update() override { ++updates; }
  void SetRolloffFactor(float f) override { rolloff = f; }
  void SetDistanceFactor(float f) override { distance = f; }

  std::map<int, Channel> channels;
  std::vector<std::string> plays;
  std::vector<int> stops;
  std::set<std::string> missing;
  int updates = 0;
  // Negative at the start, so a configured 0 can be told from a factor that was not set.
  float rolloff = -1, distance = -1;
};

// Throws on opening one path, as a file without read permission would.
class DenyingFS : public KOBTest::MemFS {
 public:
  void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) override {
    // Thrown although the file may well exist: the folder can list it while its contents stay out
    // of reach.
    if (denied == path) KOB_THROW(FS::ExAccessDenied);
    MemFS::OpenFile(out, path, flags);
  }
  std::string denied;
};

class SoundSystemTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The system is shut down while the root it loaded from is still set. Shutdown also runs when
    // a test has already left no system behind.
    Sound::Shutdown();
    FS::ClearRoot();
  }

  // The fixture folder tests/data/sound as the root.
  FakeLib& StartOnFixtures() {
    RCPtr<IFileSystem> fs;
    CreateNativeFS(fs, ZUN_TEST_DATA "/sound");
    FS::SetRoot(fs);
    return Start("sound.xml");
  }

  // A memory root holding the configuration text.
  FakeLib& StartOnConfig(const std::string& config) {
    // A fresh root on each call. Definition files can be added only after this returns, so tests
    // that need them call Reload or set up the root by hand.
    m_Mem = new DenyingFS;
    m_Mem->Put("sound.xml", config);
    FS::SetRoot(m_Mem);
    return Start("sound.xml");
  }

  FakeLib& Start(const char* path) {
    auto lib = std::make_unique<FakeLib>();
    // Taken before the move, because the system owns the library afterwards. The reference ends
    // with that system, so do not use it after another Start or a Shutdown.
    FakeLib& ref = *lib;
    Sound::Init(std::move(lib), path, nullptr);
    return ref;
  }

  RCPtr<DenyingFS> m_Mem;
};

// Built during static initialisation, so Atom's constructor has to work before main runs.
const Atom kUi("ui"), kAmbient("ambient"), kMusic("music");

TEST_F(SoundSystemTest, DefinitionsFromTheFixtureFolder) {
  FakeLib& lib = StartOnFixtures();
  EXPECT_EQ(lib.initChannels, 8);
  EXPECT_FLOAT_EQ(lib.rolloff, 0.5f);
  EXPECT_FLOAT_EQ(lib.distance, 0.01f);
  EXPECT_FLOAT_EQ(Sound::GetDefaultRolloffFactor(), 0.5f);

  const struct {
    const char* name;
    bool defined;
    const char* type;  // null: the null atom
    int offset, delay;
    bool looping;
  } cases[] = {
      {"click", true, "ui", 0, 0, false},
      {"wind", true, "ambient", 250, 1500, true},
      {"breeze", true, "ambient", 250, 1500, true},  // a reference reads nothing of its own
      {"nowhere", false, nullptr, 0, 0, false},      // refers to an unknown name
      {"rare", true, "ui", 0, 0, false},
      {"untyped", true, "", 0, 0, false},
      {"tune", true, "music", 0, 0, false},  // from a sub-folder, ".XML" in capitals
      {"readme", false, nullptr, 0, 0, false},
      {"unclosed-sample-tag", false, nullptr, 0, 0, false},  // malformed: left out whole
      {"silence", true, nullptr, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Atom name(c.name);
    EXPECT_EQ(Sound::HasSound(name), c.defined);
    Atom type;
    Sound::GetSoundType(type, name);
    // A null type in the table means Atom::Null(), which undefined names and the silence give. The
    // sound without a type is defined and gives an atom of empty text instead.
    EXPECT_EQ(type, c.type ? Atom(c.type) : Atom::Null());
    EXPECT_EQ(Sound::GetSoundOffset(name), c.offset);
    EXPECT_EQ(Sound::GetSoundDelay(name), c.delay);
    EXPECT_EQ(Sound::IsSoundLooping(name), c.looping);
  }

  // Types get consecutive channel ranges in the order of the file.
  EXPECT_EQ(Sound::GetTypeFirstChannel(kUi), 0);
  EXPECT_EQ(Sound::GetTypeChannelCount(kUi), 2);
  EXPECT_EQ(Sound::GetTypeFirstChannel(kAmbient), 2);
  EXPECT_EQ(Sound::GetTypeChannelCount(kAmbient), 3);
  EXPECT_EQ(Sound::GetTypeFirstChannel(kMusic), 5);
  EXPECT_EQ(Sound::GetTypeFirstChannel(Atom("nope")), -1);
  EXPECT_EQ(Sound::GetTypeVolume(kUi), 80);
  std::vector<Atom> types;
  Sound::GetTypeNames(types);
  EXPECT_EQ(types.size(), 3u);

  // The play flags follow the type and the definition.
  int channel = -1;
  ASSERT_EQ(Sound::PlayEx(Atom("wind"), 0, channel), SOUND_OK);
  EXPECT_EQ(channel, 2);
  EXPECT_EQ(lib.channels[2].path, "wav/wind.wav");
  EXPECT_EQ(lib.channels[2].flags, SOUND_POSITIONAL | SOUND_LOOPING);
  // The volume comes from the type, not from the 100 a channel starts with.
  EXPECT_EQ(lib.channels[2].volume, 60);
  ASSERT_EQ(Sound::PlayEx(Atom("tune"), 300, channel), SOUND_OK);
  EXPECT_EQ(lib.channels[5].flags, SOUND_STEREO);
  // This sound has no offset of its own, so the 300 comes from the call.
  EXPECT_EQ(lib.channels[5].offset, 300);
  // The sound is defined, but without a type there is no channel range to choose from. The channel
  // left over from the last play must be reset to -1.
  EXPECT_EQ(Sound::PlayEx(Atom("untyped"), 0, channel), SOUND_FAILED);  // no type
  EXPECT_EQ(channel, -1);
}

TEST_F(SoundSystemTest, WeightedChoiceNeverRepeatsAmongThreeOrMore) {
  CSound three;
  for (const char* f : {"a", "b", "c"}) {
    three.m_Samples.emplace_back(f);
    three.m_Weights.push_back(1);
  }
  // Set by hand, as nothing here derives it from the weights. It has to be their sum plus the
  // weight of a silence, if there is one.
  three.m_TotalWeight = 3;
  std::string last;
  std::map<std::string, int> counts;
  unsigned seed = 1;
  for (int i = 0; i < 300; ++i) {
    // A fixed seed gives the same 300 numbers on each run. Unsigned arithmetic wraps, where a
    // signed overflow would be undefined.
    seed = seed * 1103515245u + 12345u;
    // Takes 15 of the upper bits, a value from 0 to 32767: the low bits of such a generator repeat
    // after a short period.
    const char* pick = three.PickSample(int(seed >> 16) & 0x7FFF);
    ASSERT_TRUE(pick);
    EXPECT_NE(pick, last);
    last = pick;
    ++counts[pick];
  }
  // Barring the last pick must not shut any of the samples out for good.
  EXPECT_EQ(counts.size(), 3u);

  CSound two;  // with two samples the same one may come again
  two.m_Samples = {"a", "b"};
  two.m_Weights = {1, 1};
  two.m_TotalWeight = 2;
  EXPECT_STREQ(two.PickSample(0), "a");
  EXPECT_STREQ(two.PickSample(0), "a");

  // Weights 3 and 1 over the 4 values of r % 4; a silence of weight 2 takes the rest of 6.
  CSound weighted;
  weighted.m_Samples = {"x", "y"};
  weighted.m_Weights = {3, 1};
  weighted.m_TotalWeight = 6;
  // The running sums are 3 and 4: r of 0 to 2 lies below 3 and gives x, r of 3 lies below 4 and
  // gives y, and 4 and 5 fall to the silence, which is a null pick.
  const char* expect[] = {"x", "x", "x", "y", nullptr, nullptr};
  for (int r = 0; r < 6; ++r) {
    const char* pick = weighted.PickSample(r);
    if (expect[r]) {
      EXPECT_STREQ(pick, expect[r]) << r;
    } else {
      EXPECT_EQ(pick, nullptr) << r;
    }
  }
  // Index 1 is y, picked at r = 3. The two silences after it left the index alone, so a repeat can
  // still be recognised across a pause.
  EXPECT_EQ(weighted.m_LastPick, 1);  // a silence keeps the last pick

  CSound empty;
  // With no samples and a total weight left unset, any number gives null.
  EXPECT_EQ(empty.PickSample(5), nullptr);
}

TEST_F(SoundSystemTest, SilenceAndReferencesShareOneDefinition) {
  FakeLib& lib = StartOnConfig(
      "<sound-conf max_channels='4' enable='1'><type id='ui' channels='4' enable='1'/>"
      "<sounds path='defs'/></sound-conf>");
  m_Mem->Put("defs/three.xml",
             "<sound type='ui'><sample file='a' frequency='1'/><sample file='b' frequency='1'/>"
             "<sample file='c' frequency='1'/></sound>");
  m_Mem->Put("defs/alias.xml", "<sound ref='three'/>");
  m_Mem->Put("defs/rare.xml",
             "<sound type='ui'><sample file='r' frequency='1'/><silence frequency='3'/></sound>");
  // The first load ran before these files existed, so they are known only from here on.
  Sound::Reload();

  // Neither a valid result nor -1, so the check below proves that PlayEx writes the channel even
  // when nothing sounds.
  int channel = 7;
  EXPECT_EQ(Sound::PlayEx(Sound::Silence(), 0, channel), SOUND_OK);
  EXPECT_EQ(channel, -1);
  EXPECT_TRUE(Sound::HasSound(Sound::Silence()));
  EXPECT_TRUE(lib.plays.empty());

  // The two names share one last pick: no file twice in a row whichever name plays.
  std::srand(7);
  for (int i = 0; i < 100; ++i) {
    // Frees the four channels before each play. The type does not replace, so without this the
    // fifth play would be SOUND_BUSY.
    Sound::StopType(Atom("ui"));
    ASSERT_EQ(Sound::PlayEx(Atom(i % 2 ? "alias" : "three"), 0, channel), SOUND_OK);
    if (i) {
      // Indexing by i works because this sound has no silence: each play reaches the back end and
      // adds exactly one path.
      ASSERT_NE(lib.plays[std::size_t(i)], lib.plays[std::size_t(i) - 1]) << i;
    }
  }

  // One sample of weight 1 beside a silence of 3: about one play in four sounds.
  lib.plays.clear();
  int silent = 0;
  for (int i = 0; i < 400; ++i) {
    Sound::StopType(Atom("ui"));
    ASSERT_EQ(Sound::PlayEx(Atom("rare"), 0, channel), SOUND_OK);
    // A drawn silence is a success without a channel. It does not reach the back end, so plays and
    // silent together must make 400.
    if (channel < 0) ++silent;
  }
  EXPECT_EQ(lib.plays.size(), 400u - std::size_t(silent));
  // The expected count is 400 / 4 = 100 with a standard deviation of about 8.7, so the bounds of
  // 60 and 140 lie more than four deviations away.
  EXPECT_GT(lib.plays.size(), 60u);
  EXPECT_LT(lib.plays.size(), 140u);
}

TEST_F(SoundSystemTest, ChannelsOfATypeFillThenReplaceOrRefuse) {
  FakeLib& lib = StartOnFixtures();
  int channel = -1;
  EXPECT_EQ(Sound::PlayFile("a.wav", kUi, 0, channel), SOUND_OK);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(Sound::PlayFile("b.wav", kUi, 0, channel), SOUND_OK);
  EXPECT_EQ(channel, 1);
  // Both ui channels are taken and the type does not replace, so the newcomer is turned away and
  // the two sounds play on.
  EXPECT_EQ(Sound::PlayFile("c.wav", kUi, 0, channel), SOUND_BUSY);
  EXPECT_EQ(channel, -1);
  // Frees the lower of the two channels; the next play has to find that gap.
  Sound::Stop(0);
  EXPECT_EQ(Sound::PlayFile("c.wav", kUi, 0, channel), SOUND_OK);
  EXPECT_EQ(channel, 0);

  // Music replaces: its one channel is taken over.
  EXPECT_EQ(Sound::PlayFile("m1.wav", kMusic, 0, channel), SOUND_OK);
  EXPECT_EQ(Sound::PlayFile("m2.wav", kMusic, 0, channel), SOUND_OK);
  EXPECT_EQ(channel, 5);
  EXPECT_EQ(lib.channels[5].path, "m2.wav");
  EXPECT_EQ(lib.channels[5].flags, SOUND_STEREO);  // files never loop

  lib.missing.insert("gone.wav");
  // The channel is given only on success, so a file that fails to open leaves -1 even though
  // ambient had channels free.
  EXPECT_EQ(Sound::PlayFile("gone.wav", kAmbient, 0, channel), SOUND_FAILED);
  EXPECT_EQ(channel, -1);
  EXPECT_EQ(Sound::PlayFile("a.wav", Atom("nope"), 0, channel), SOUND_FAILED);
  EXPECT_EQ(Sound::PlayEx(Atom("nope"), 0, channel), SOUND_FAILED);

  // Disabling stops what the type plays; a disabled type refuses.
  Sound::SetTypeEnabled(kUi, false);
  EXPECT_FALSE(lib.IsPlaying(0));
  EXPECT_FALSE(lib.IsPlaying(1));
  EXPECT_EQ(Sound::PlayFile("a.wav", kUi, 0, channel), SOUND_DISABLED);
  Sound::SetTypeEnabled(kUi, true);
  // Enabling the type again lets new sounds in but does not bring back the two that were stopped.
  EXPECT_EQ(Sound::PlayFile("a.wav", kUi, 0, channel), SOUND_OK);

  // The type volume applies to sounds started later, unclamped.
  Sound::SetTypeVolume(kAmbient, 150);
  EXPECT_EQ(Sound::GetTypeVolume(kAmbient), 150);
  EXPECT_EQ(Sound::GetTypeDefaultVolume(kAmbient), 60);
  EXPECT_EQ(Sound::PlayFile("w.wav", kAmbient, 0, channel), SOUND_OK);
  // The system passes 150 on as it is, while volumes read from the configuration are clamped.
  // Cutting it to 100 is left to the back end, as the OpenAL one does.
  EXPECT_EQ(lib.channels[channel].volume, 150);
}

TEST_F(SoundSystemTest, ConfigurationEdgeCases) {
  // Ranges past max_channels are cut to it; a repeated name takes nothing; volumes clamp.
  StartOnConfig(
      "<sound-conf max_channels='8' enable='1'>"
      "<type id='a' channels='4' volume='150' enable='1'/>"
      "<type id='b' channels='2' volume='-5' enable='1'/>"
      "<type id='a' channels='3' enable='1'/>"
      "<type channels='9' enable='1'/>"
      "<type id='c' channels='5' enable='1' replace='1'/>"
      "<type id='d' channels='1' enable='1' replace='1'/>"
      "</sound-conf>");
  // With 8 channels, a takes 0 to 3 and b takes 4 and 5. The second a and the type without an id
  // are passed over, so c starts at 6 and its 5 channels are cut to 2. That leaves d starting at 8
  // with none. Volumes of 150 and -5 become 100 and 0, and a missing one reads 0.
  const struct {
    const char* type;
    int first, count, volume;
  } cases[] = {{"a", 0, 4, 100}, {"b", 4, 2, 0}, {"c", 6, 2, 0}, {"d", 8, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(Sound::GetTypeFirstChannel(Atom(c.type)), c.first);
    EXPECT_EQ(Sound::GetTypeChannelCount(Atom(c.type)), c.count);
    EXPECT_EQ(Sound::GetTypeDefaultVolume(Atom(c.type)), c.volume);
  }
  std::vector<Atom> names;
  Sound::GetTypeNames(names);
  EXPECT_EQ(names.size(), 4u);
  EXPECT_FLOAT_EQ(Sound::GetRolloffFactor(), 0.0f);  // a missing rolloff_factor reads 0
  int channel = 0;
  // A type left without channels is always busy, even when it replaces.
  EXPECT_EQ(Sound::PlayFile("x.wav", Atom("d"), 0, channel), SOUND_BUSY);

  // Sound switched off altogether.
  StartOnConfig(
      "<sound-conf max_channels='4' enable='0'><type id='a' channels='2' enable='1'/>"
      "</sound-conf>");
  // The switch on sound-conf outranks the type's own enable='1'.
  EXPECT_EQ(Sound::PlayFile("x.wav", Atom("a"), 0, channel), SOUND_DISABLED);

  // No sound-conf: no channels at all.
  FakeLib& lib = StartOnConfig("<types><type id='a' channels='2' enable='1'/></types>");
  // The back end is still started, with no channels; the type under the other root element is not
  // read.
  EXPECT_EQ(lib.initChannels, 0);
  EXPECT_EQ(Sound::GetMaxChannels(), 0);
  EXPECT_EQ(Sound::GetTypeChannelCount(Atom("a")), 0);
}

TEST_F(SoundSystemTest, BadDefinitionFilesAreSkippedAndTheRestLoads) {
  Debug::SetCategory("Debug", true);
  // Set up by hand instead of through StartOnConfig, since the definitions and the denied path
  // must be in place before the first load.
  m_Mem = new DenyingFS;
  m_Mem->Put("sound.xml",
             "<sound-conf max_channels='4' enable='1'><type id='ui' channels='2' enable='1'/>"
             "<sounds path='defs'/><sounds path='missing-folder'/><sounds path='more'/>"
             "<type id='late' channels='1' enable='1'/></sound-conf>");
  m_Mem->Put("defs/a.xml", "<sound type='ui'><sample file='a.wav' frequency='1'/></sound>");
  m_Mem->Put("defs/denied.xml", "<sound type='ui'><sample file='d.wav' frequency='1'/></sound>");
  m_Mem->Put("defs/truncated.xml", "<sound type='ui'><sample file='t.wav' frequency='1'/>");
  m_Mem->Put("defs/z.xml", "<sound type='ui'><sample file='z.wav' frequency='1'/></sound>");
  m_Mem->Put("more/ref-to-a.xml", "<sound ref='a'/>");  // resolves across folders
  m_Mem->denied = "defs/denied.xml";
  FS::SetRoot(m_Mem);
  Start("sound.xml");
  EXPECT_TRUE(Sound::HasSound(Atom("a")));
  // By name, z comes after both bad files, so loading must have gone on past them.
  EXPECT_TRUE(Sound::HasSound(Atom("z")));
  EXPECT_TRUE(Sound::HasSound(Atom("ref-to-a")));
  EXPECT_FALSE(Sound::HasSound(Atom("denied")));
  EXPECT_FALSE(Sound::HasSound(Atom("truncated")));
  EXPECT_EQ(Sound::GetTypeChannelCount(Atom("late")), 1);  // the configuration read on

  // A malformed configuration keeps what came before the error.
  m_Mem->Put("sound.xml",
             "<sound-conf max_channels='4' enable='1'><type id='ui' channels='2' enable='1'/>"
             "<type id='x' channels='1' enable='1'>");
  Sound::Reload();
  EXPECT_EQ(Sound::GetTypeChannelCount(Atom("ui")), 2);
  // The start tag was complete before the text broke off, so the type counts although its element
  // is not closed.
  EXPECT_EQ(Sound::GetTypeChannelCount(Atom("x")), 1);
  // Reload starts from nothing: the new text names no sounds folder, so the earlier definitions
  // are gone.
  EXPECT_FALSE(Sound::HasSound(Atom("a")));

  // A configuration that cannot be opened: Init leaves no system.
  EXPECT_THROW(Sound::Init(std::make_unique<FakeLib>(), "no-such.xml", nullptr), FS::ExNotFound);
  EXPECT_FALSE(Sound::IsInitialized());
}

TEST_F(SoundSystemTest, ReloadStopsEveryChannelAndKeepsFades) {
  FakeLib& lib = StartOnFixtures();
  int channel;
  ASSERT_EQ(Sound::PlayFile("a.wav", kUi, 0, channel), SOUND_OK);
  Sound::FadeOutAndStop(channel, 1000);
  Sound::SetRolloffFactor(3);
  EXPECT_FLOAT_EQ(lib.rolloff, 3);
  // Forgets earlier stops, so that the list checked below comes from Reload alone.
  lib.stops.clear();
  Sound::Reload();
  EXPECT_EQ(lib.stops, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_FLOAT_EQ(lib.rolloff, 0.5f);
  EXPECT_TRUE(Sound::HasSound(Atom("click")));
  // Reload's stop erased the entry, and the subscript creates it again to give the fade something
  // to act on. The clock still stands at 0, so at 500 half of the 1000 ms is over and 80 has
  // become 40. Starting from this 100, it would be 50.
  lib.channels[0].volume = 100;  // the fade from 80 (the type's volume) still runs
  Sound::Update(500);
  EXPECT_EQ(lib.channels[0].volume, 40);
}

TEST_F(SoundSystemTest, StopAllStopsEveryChannelAndDropsFadesAndRolloff) {
  FakeLib& lib = StartOnFixtures();
  int channel;
  ASSERT_EQ(Sound::PlayFile("a.wav", kUi, 0, channel), SOUND_OK);
  Sound::FadeOutAndStop(channel, 1000);
  Sound::SetRolloffFactor(3);
  lib.stops.clear();
  Sound::StopAll();
  EXPECT_EQ(lib.stops, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_FLOAT_EQ(lib.rolloff, 0.5f);  // the configured factor
  EXPECT_TRUE(Sound::HasSound(Atom("click")));
  // Recreates the stopped channel as in the Reload test, where the same Update changed the volume
  // to 40.
  lib.channels[0].volume = 100;  // no fade is left to change it
  Sound::Update(500);
  EXPECT_EQ(lib.channels[0].volume, 100);
}

TEST_F(SoundSystemTest, FadesFollowTheClock) {
  FakeLib& lib = StartOnFixtures();
  int channel;
  ASSERT_EQ(Sound::PlayFile("a.wav", kUi, 0, channel), SOUND_OK);
  Sound::SetVolume(channel, 100);
  // Fades are timed from the clock of the last Update, so this fixes the start at 0.
  Sound::Update(0);
  Sound::FadeOutAndStop(channel, 1000);
  // The values fit a change cut to a whole number: at 999 it is 100 * 999 / 1000 = 99, which
  // leaves 1. At 1000 the volume is 0 but the sound still plays; the stop comes with the next
  // Update.
  const struct {
    int now, volume;
    bool playing;
  } steps[] = {{0, 100, true}, {250, 75, true}, {500, 50, true},
               {999, 1, true}, {1000, 0, true}, {1001, 0, false}};
  for (const auto& s : steps) {
    Sound::Update(s.now);
    EXPECT_EQ(lib.IsPlaying(channel), s.playing) << s.now;
    if (s.playing) {
      EXPECT_EQ(lib.GetVolume(channel), s.volume) << s.now;
    }
  }

  // Fade in from 0 to the present volume; fade to a target; both end by themselves.
  ASSERT_EQ(Sound::PlayFile("b.wav", kUi, 0, channel), SOUND_OK);
  Sound::SetVolume(channel, 80);
  // Begins at 1001, the time of the last Update. At 1101 a quarter of the 400 ms has passed and
  // gives 20 of 80.
  Sound::FadeIn(channel, 400);
  Sound::Update(1101);
  EXPECT_EQ(lib.GetVolume(channel), 20);
  Sound::Update(1501);
  EXPECT_EQ(lib.GetVolume(channel), 80);
  Sound::FadeVolume(channel, 20, 300);
  // The fade began at 1501, so 150 of its 300 ms are over: halfway from 80 to 20 is 50.
  Sound::Update(1651);
  EXPECT_EQ(lib.GetVolume(channel), 50);
  Sound::Update(5000);
  // The fade ran out at 1801. If it were still kept, the next Update would pull this volume back
  // to 20.
  Sound::SetVolume(channel, 90);
  Sound::Update(6000);  // the fade is gone
  EXPECT_EQ(lib.GetVolume(channel), 90);

  // A zero (or negative) duration acts at once.
  Sound::FadeVolume(channel, 33, 0);
  EXPECT_EQ(lib.GetVolume(channel), 33);
  // The target is the present volume, so a fade in without duration leaves 33 rather than 0.
  Sound::FadeIn(channel, 0);
  EXPECT_EQ(lib.GetVolume(channel), 33);
  Sound::FadeOutAndStop(channel, -10);
  // Stopped by the call itself, with no Update in between.
  EXPECT_FALSE(lib.IsPlaying(channel));
  EXPECT_GT(lib.updates, 0);
}

TEST(SoundWithoutSystem, EveryFunctionGivesItsNeutralValue) {
  // Makes the test independent of those run before it; with no system present it has to be
  // harmless.
  Sound::Shutdown();
  int channel = 5;
  Atom type("x");
  EXPECT_FALSE(Sound::IsInitialized());
  EXPECT_FALSE(Sound::Play(Atom("a")));
  // Without a system the answer is SOUND_PAST_END, not the SOUND_FAILED or SOUND_DISABLED a
  // running one gives for its refusals.
  EXPECT_EQ(Sound::PlayEx(Atom("a"), 0, channel), SOUND_PAST_END);
  EXPECT_EQ(channel, -1);
  EXPECT_EQ(Sound::PlayFile("a.wav", type, 0, channel), SOUND_PAST_END);
  EXPECT_FALSE(Sound::IsPlaying(0));
  EXPECT_EQ(Sound::GetVolume(0), 0);
  EXPECT_EQ(Sound::GetMaxChannels(), 0);
  EXPECT_EQ(Sound::GetMasterVolume(), 0);
  EXPECT_EQ(Sound::GetRolloffFactor(), 0.0f);
  // A running system always knows the silence, so even this name is unknown only because there is
  // none.
  EXPECT_FALSE(Sound::HasSound(Sound::Silence()));
  Sound::GetSoundType(type, Atom("a"));
  // The atom passed in is overwritten with Empty(), whereas a running system gives Null() for an
  // unknown name.
  EXPECT_EQ(type, Atom::Empty());
  EXPECT_EQ(Sound::GetTypeFirstChannel(type), -1);
  // Filled beforehand, to show that the list is cleared and not merely left alone.
  std::vector<Atom> names{type};
  Sound::GetTypeNames(names);
  EXPECT_TRUE(names.empty());
  // These have nothing to return; they only have to come back without a system.
  Sound::Update(10);
  Sound::Reload();
  Sound::FadeOutAndStop(0, 100);
  Sound::SetListener(0, 0, 0, 1, 0, 0);
}

// The whole chain: configuration, definitions and generated samples through OpenAL.
TEST(SoundEndToEnd, DefinedSoundsPlayThroughTheLoopbackDevice) {
  RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  fs->Put("Data/sound.xml",
          "<sound-conf max_channels='4' enable='1' rolloff_factor='1' distance_factor='1'>"
          "<type id='ui' channels='2' volume='100' enable='1'/>"
          "<type id='world' channels='2' volume='100' enable='1' positional='1'/>"
          "<sounds path='Data/Sounds'/></sound-conf>");
  fs->Put("Data/Sounds/beep.xml",
          "<sound type='ui'><sample file='w/beep.wav' frequency='1'/></sound>");
  fs->Put("Data/Sounds/hum.xml",
          "<sound type='world' looping='1'><sample file='w/hum.wav' frequency='1'/></sound>");
  fs->Put("w/beep.wav", SndGen::EncodeWav(SndGen::Tone(22050, 1, 880, 100, 0.5)));
  fs->Put("w/hum.wav", SndGen::EncodeWav(SndGen::Tone(22050, 1, 220, 200, 0.5)));
  FS::SetRoot(fs);

  Platform::SoundDevice* device = nullptr;
  Sound::Init(CreateOpenALSound([&](int voices, std::string& error) {
                auto d = Platform::OpenLoopbackSoundDevice(voices, 44100, error);
                // The back end takes over the device. This pointer is good until Sound::Shutdown
                // and must not be used after it.
                device = d.get();
                return d;
              }),
              "Data/sound.xml", nullptr);
  ASSERT_TRUE(device);

  int now = 0;
  auto render = [&](int ms) {
    std::vector<float> buffer(2 * 441);
    double left = 0, right = 0;
    for (int done = 0; done < ms; done += 10) {
      // The clock moves 10 ms for every 441 frames, which is 10 ms at 44100 Hz, so fades and mixed
      // sound stay in step.
      Sound::Update(now += 10);
      device->Render(buffer.data(), 441);
      for (int i = 0; i < 441; ++i) {
        left += double(buffer[2 * i]) * buffer[2 * i];
        right += double(buffer[2 * i + 1]) * buffer[2 * i + 1];
      }
    }
    // ms * 44.1 is the number of frames mixed only when ms is a positive multiple of 10, as in all
    // the calls below.
    return std::make_pair(std::sqrt(left / (ms * 44.1)), std::sqrt(right / (ms * 44.1)));
  };

  int beep = -1;
  ASSERT_EQ(Sound::PlayEx(Atom("beep"), 0, beep), SOUND_OK);
  EXPECT_GT(render(50).first, 0.05);
  // Brings the total to 200 ms, past the end of the 100 ms file, so the channel must have been
  // freed.
  render(150);
  EXPECT_FALSE(Sound::IsPlaying(beep));

  Sound::SetListener(0, 0, 0, 1, 0, 0);
  int hum = -1;
  ASSERT_EQ(Sound::PlayEx(Atom("hum"), 0, hum), SOUND_OK);
  // Placed between the play and the first Update, so the sound is not heard from anywhere else
  // first.
  Sound::SetPosition(hum, 0, 5, 0);  // to the right
  render(20);
  auto [left, right] = render(300);  // longer than the file: it loops
  EXPECT_GT(right, 3 * left);
  EXPECT_TRUE(Sound::IsPlaying(hum));

  Sound::FadeOutAndStop(hum, 100);
  // The volume reaches 0 after 100 ms and the stop follows with a later Update, so the render has
  // to outlast the fade.
  render(150);
  EXPECT_FALSE(Sound::IsPlaying(hum));
  EXPECT_LT(render(50).second, 1e-4);

  Sound::Shutdown();
  FS::ClearRoot();
}

// The game's own sample data: every defined sound names a file that decodes.
TEST(SoundSampleData, EveryDefinitionNamesAReadableFile) {
  RCPtr<IFileSystem> fs;
  CreateNativeFS(fs, ZUN_TEST_DATA "/../../data");
  FS::SetRoot(fs);
  auto lib = std::make_unique<FakeLib>();
  FakeLib& fake = *lib;
  Sound::Init(std::move(lib), "Data/sound.xml", nullptr);
  std::vector<Atom> types;
  Sound::GetTypeNames(types);
  EXPECT_EQ(types.size(), 6u);
  auto real = CreateOpenALSound();  // lengths only: no output is opened
  for (const char* name : {"click", "notify", "wind", "theme"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Sound::HasSound(Atom(name)));
    // A play may draw a silence and reach no file, so it is tried up to 20 times until the first
    // path is logged.
    for (int i = 0; i < 20 && fake.plays.size() < 1; ++i) {
      int channel;
      Sound::PlayEx(Atom(name), 0, channel);
    }
    ASSERT_FALSE(fake.plays.empty());
    EXPECT_GT(real->GetLengthMs(fake.plays.back().c_str()), 0) << fake.plays.back();
    fake.plays.clear();
    // Sounds in this back end do not end by themselves, so the channels are emptied by hand for
    // the next name.
    fake.channels.clear();
  }
  // Every type's channels are among those the back end opens.
  for (const Atom& type : types) {
    EXPECT_GE(Sound::GetTypeFirstChannel(type), 0) << type.GetText();
    // A type whose range was cut to nothing would be busy on each play, so the shipped
    // configuration must leave every type at least one channel.
    EXPECT_GT(Sound::GetTypeChannelCount(type), 0) << type.GetText();
    EXPECT_LE(Sound::GetTypeFirstChannel(type) + Sound::GetTypeChannelCount(type),
              Sound::GetMaxChannels())
        << type.GetText();
  }
  // The mission voices' files are made by the data build (sndgen --voice), not kept in data/.
  Atom voiceType;
  // Only the definition is checked here; asking for the file's length would fail in a tree whose
  // data has not been built.
  Sound::GetSoundType(voiceType, Atom("intro1"));
  EXPECT_EQ(voiceType, Atom("Voiceover"));
  EXPECT_LE(Sound::GetTypeFirstChannel(voiceType) + Sound::GetTypeChannelCount(voiceType),
            Sound::GetMaxChannels());
  Sound::Shutdown();
  FS::ClearRoot();
}

}  // namespace
