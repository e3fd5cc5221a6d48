// The sound listener over a recording sound back end and a world of plain map objects: listener
// placement, the radius line, object sounds started, followed, ended and faded, attached types,
// pause, and channel slots that cover every channel the sound system hands out.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <memory>

#include "KOB/fs.h"
#include "KOB/sndSystem.h"
#include "TAZ/geListener.h"
#include "support/MemFS.h"
#include "support/SilentSoundLib.h"

using namespace KOB;
using namespace TAZ::Listener;

namespace {

// Sound back end that records calls. An entry in channels means that channel is playing, so Stop
// erases it, and a test ends a sound by erasing the entry itself. Play replaces whatever the
// channel held and sets its volume back to 100.
class FakeLib : public KOBTest::SilentSoundLib {
 public:
  struct Channel {
    std::string path;
    int offset = 0;
    int volume = 100;
    float pos[3] = {0, 0, 0};
  };
  int Play(int channel, const char* path, int offsetMs, u32) override {
    channels[channel] = Channel{path, offsetMs, 100, {0, 0, 0}};
    ++plays;
    return SOUND_OK;
  }
  bool IsPlaying(int channel) override { return channels.count(channel) != 0; }
  void Stop(int channel) override { channels.erase(channel); }
  int GetVolume(int channel) override {
    return channels.count(channel) ? channels[channel].volume : 0;
  }
  // Ignores a channel that is not playing. Without the test, operator[] would create an entry and
  // IsPlaying would report a sound that was not started.
  void SetVolume(int channel, int volume) override {
    if (channels.count(channel)) channels[channel].volume = volume;
  }
  void SetPosition(int channel, float x, float y, float z) override {
    if (!channels.count(channel)) return;
    channels[channel].pos[0] = x;
    channels[channel].pos[1] = y;
    channels[channel].pos[2] = z;
  }
  // Elements 0 to 2 are where the listener stands, 3 to 5 the point it faces. The call count tells
  // whether an update went through or was skipped.
  void SetListener(float x, float y, float z, float tx, float ty, float tz) override {
    listener = {x, y, z, tx, ty, tz};
    ++listenerCalls;
  }
  void MuteAll() override { muted = true; }
  void UnmuteAll() override { muted = false; }
  void SetRolloffFactor(float f) override { rolloff = f; }

  std::map<int, Channel> channels;
  std::vector<float> listener;
  int listenerCalls = 0;
  int plays = 0;
  bool muted = false;
  float rolloff = -1;
};

// Map object whose state the tests set directly. The map slot index is unused here, since
// FakeWorld keeps its objects by handle.
struct FakeObject : TAZ::IMapObject {
  KOB::Point GetPos() const override { return pos; }
  u32 GetMapFlags() const override { return flags; }
  s32 GetMapSlotIndex() const override { return 0; }
  void SetMapSlotIndex(s32) override {}

  s32 handle = 0;
  KOB::Point pos{0, 0, 0};
  // Gets the object past the accepted-flags filter of EnumerateCircle; with flags 0 it is not
  // visited.
  u32 flags = 8;
  Atom sound = Sound::Silence();
  s32 start = 0;
  // On the same clock as start; the offset a sound is joined at comes from their difference.
  s32 time = 0;
  Atom entitySound = Atom::Empty();
  std::vector<TAZ::IMapObject*> attached;
  int stops = 0;
};

// Answers the listener from plain fields that tests change between updates. It owns its objects,
// and clearing them makes FindObject return null, as for a handle gone stale.
class FakeWorld : public IWorld {
 public:
  bool HasSession() override { return true; }
  s32 GetRealTime() override { return now; }
  bool IsPaused() override { return paused; }
  s32 GetTimeFactor() override { return factor; }
  bool IsWindowActive() override { return active; }
  bool GetCamera(float p[3], float d[3]) override {
    for (int i = 0; i < 3; ++i) {
      p[i] = camera[i];
      d[i] = direction[i];
    }
    return true;
  }
  u16 GetGroundHeight(const KOB::Point&) override { return ground; }
  // As the map visits a circle: the accepted flags filter, then the distance.
  void EnumerateCircle(const KOB::Point& c, s32 r, TAZ::IMapEnum* e) override {
    // Noted before the filtering, so the radius can be checked in a world without objects.
    lastRadius = r;
    for (auto& [h, o] : objects) {
      // Required flags must all be set, while a single accepted flag is enough.
      if ((o->flags & e->GetRequiredFlags()) != e->GetRequiredFlags()) continue;
      if (!(o->flags & e->GetAcceptedFlags())) continue;
      // Squared in 64 bits, because the radius can be INT_MAX, whose square of about 4.6e18 fits
      // s64 but not s32.
      if (o->pos.DistSq2D(c) > s64(r) * r) continue;
      e->Visit(o.get());
    }
  }
  // Returns the largest number below n, which makes random delays predictable: 899 for n = 900.
  s32 SyncRandom(s32 n) override { return n > 0 ? n - 1 : 0; }
  TAZ::IMapObject* FindObject(s32 handle) override {
    auto it = objects.find(handle);
    return it == objects.end() ? nullptr : it->second.get();
  }
  s32 GetHandle(TAZ::IMapObject* o) override { return static_cast<FakeObject*>(o)->handle; }
  void GetSound(TAZ::IMapObject* o, Atom& name, s32& start) override {
    name = static_cast<FakeObject*>(o)->sound;
    start = static_cast<FakeObject*>(o)->start;
  }
  void SetSoundAt(TAZ::IMapObject* o, const Atom& name, s32 start) override {
    static_cast<FakeObject*>(o)->sound = name;
    static_cast<FakeObject*>(o)->start = start;
  }
  void StopSound(TAZ::IMapObject* o) override {
    auto* f = static_cast<FakeObject*>(o);
    f->sound = Sound::Silence();
    ++f->stops;
  }
  KOB::Point GetVisualPos(TAZ::IMapObject* o) override { return o->GetPos(); }
  s32 GetTime(TAZ::IMapObject* o) override { return static_cast<FakeObject*>(o)->time; }
  Atom GetEntitySound(TAZ::IMapObject* o) override {
    return static_cast<FakeObject*>(o)->entitySound;
  }
  void GetAttachments(TAZ::IMapObject* o, std::vector<TAZ::IMapObject*>& out) override {
    out = static_cast<FakeObject*>(o)->attached;
  }

  // The reference stays valid while the object is in the map, because the map holds a pointer and
  // adding others does not move the object. Adding the same handle again destroys the earlier
  // object.
  FakeObject& Add(s32 handle, const char* sound, KOB::Point pos = {0, 0, 0}) {
    auto o = std::make_unique<FakeObject>();
    o->handle = handle;
    o->sound = Atom(sound);
    o->pos = pos;
    FakeObject& ref = *o;
    objects[handle] = std::move(o);
    return ref;
  }

  std::map<s32, std::unique_ptr<FakeObject>> objects;
  s32 now = 1000;
  bool paused = false;
  bool active = true;
  // Game speed in thousandths: 1000 is normal, 500 half speed.
  s32 factor = 1000;
  // In renderer units, whereas object positions, the ground height and the enumerated radius are
  // in world units, 100 to one renderer unit.
  float camera[3] = {0, 0, 10};
  float direction[3] = {1, 0, 0};
  u16 ground = 0;
  // Stays -1 until a circle has been enumerated.
  s32 lastRadius = -1;
};

// The types take four of the six channels: amb 0 and 1, music 2, solo 3. The single solo channel
// makes a refusal easy to cause, and the lack of a RawSounds type is needed by a test below.
const char* const kConfig = R"(<sound-conf max_channels="6" enable="1" rolloff_factor="0.5">
  <type id="amb" channels="2" volume="60" enable="1" positional="1"/>
  <type id="music" channels="1" volume="70" enable="1"/>
  <type id="solo" channels="1" volume="50" enable="1"/>
  <sounds path="defs"/>
</sound-conf>)";

class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(kConfig); }
  void TearDown() override {
    Sound::Shutdown();
    FS::ClearRoot();
  }
  // Builds the sound system on a new file set and back end; tests call it again to change the
  // configuration. The file root has to be set before Init loads from it, and lib is taken before
  // ownership of the back end moves to Init. A copy of lib from before a second Start must not be
  // used after it.
  void Start(const std::string& config) {
    Sound::Shutdown();
    mem = new KOBTest::MemFS;
    mem->Put("sound.xml", config);
    // A sound is named after its file without the extension. The offset of birds is taken off its
    // start offset, and the delay of hum bounds its random wait.
    mem->Put("defs/birds.xml", R"(<sound type="amb" offset="250"><sample file="b.wav" frequency="1"/></sound>)");
    mem->Put("defs/well.xml", R"(<sound type="amb"><sample file="w.wav" frequency="1"/></sound>)");
    mem->Put("defs/hum.xml", R"(<sound type="amb" delay="900"><sample file="h.wav" frequency="1"/></sound>)");
    mem->Put("defs/theme.xml", R"(<sound type="music" looping="1"><sample file="t.ogg" frequency="1"/></sound>)");
    mem->Put("defs/bell.xml", R"(<sound type="solo"><sample file="x.wav" frequency="1"/></sound>)");
    mem->Put("defs/gong.xml", R"(<sound type="solo"><sample file="y.wav" frequency="1"/></sound>)");
    mem->Put("defs/horn.xml", R"(<sound type="solo"><sample file="z.wav" frequency="1"/></sound>)");
    FS::SetRoot(mem);
    auto l = std::make_unique<FakeLib>();
    lib = l.get();
    Sound::Init(std::move(l), "sound.xml", nullptr);
  }
  // The next update, 40 ms after the last.
  void Step(SoundListener& listener) {
    world.now += 40;
    listener.Update();
  }

  RCPtr<KOBTest::MemFS> mem;
  FakeLib* lib = nullptr;
  FakeWorld world;
};

// The first update runs at once, at 1000. At 1030 only 30 ms have passed and the call does
// nothing; at 1040 the next one is due.
TEST_F(ListenerTest, UpdatesComeAtMostEvery40Ms) {
  SoundListener listener(world);
  listener.Update();
  EXPECT_EQ(lib->listenerCalls, 1);
  world.now += 30;
  listener.Update();
  EXPECT_EQ(lib->listenerCalls, 1);
  EXPECT_EQ(listener.GetStats().updateCount, 1);
  world.now += 10;
  listener.Update();
  EXPECT_EQ(lib->listenerCalls, 2);
  // Real time that wraps still counts forwards.
  world.now = INT_MAX - 10;
  listener.Update();
  // From INT_MAX - 10 to INT_MIN + 40 is 51 ms across the wrap, so this update is due. Comparing
  // the two times directly would put it far in the past.
  world.now = INT_MIN + 40;
  listener.Update();
  EXPECT_EQ(listener.GetStats().updateCount, 4);
}

// Only the horizontal part of the direction counts, scaled to length 1. In the first row (3, 4)
// has length 5 and gives (0.6, 0.8): 10 units of it lead from (1, 2) to (7, 10), and one unit more
// gives the faced point (7.6, 10.8). The height stays that of the camera.
TEST_F(ListenerTest, ListenerStandsInFrontOfTheCameraFacingItsHorizontalDirection) {
  struct Case {
    float camera[3], direction[3], distance;
    float position[3], forward[3];
  } cases[] = {
      {{1, 2, 30}, {3, 4, -5}, 10, {7, 10, 30}, {7.6f, 10.8f, 30}},
      {{0, 0, 5}, {0, -2, 0}, 1, {0, -1, 5}, {0, -2, 5}},
      // Straight down: no horizontal direction, the listener stays at the camera.
      {{4, 4, 20}, {0, 0, -1}, 10, {4, 4, 20}, {4, 4, 20}},
  };
  for (const Case& c : cases) {
    SoundListener listener(world);
    listener.SetCameraDistance(c.distance);
    for (int i = 0; i < 3; ++i) {
      world.camera[i] = c.camera[i];
      world.direction[i] = c.direction[i];
    }
    listener.Update();
    ASSERT_EQ(lib->listener.size(), 6u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(lib->listener[i], c.position[i], 1e-4) << i;
      EXPECT_NEAR(lib->listener[3 + i], c.forward[i], 1e-4) << i;
    }
    world.now += 100;
  }
}

// A camera far beyond the int range of world units: the points and the radius saturate.
TEST_F(ListenerTest, AFarCameraSaturatesTheWorldPoint) {
  SoundListener listener(world);
  // A line through (0, 0) and (1, 1e9) gives a radius of 1e21 at height 1e12. Converting a float
  // that large to an integer is undefined in C++, so the value has to be limited first: to INT_MAX
  // here, and to 0 for the negative height below.
  listener.SetHeightRadius(0, 0, 1, 1e9f);
  world.camera[0] = 1e12f;
  world.camera[2] = 1e12f;
  listener.Update();
  EXPECT_EQ(world.lastRadius, INT_MAX);
  world.camera[2] = -1e12f;
  world.now += 100;
  listener.Update();
  EXPECT_EQ(world.lastRadius, 0);
}

// Muting follows the window state at an update, so the change back needs a Step that gets past the
// 40 ms limit.
TEST_F(ListenerTest, WindowFocusMutesAndUnmutes) {
  SoundListener listener(world);
  world.active = false;
  listener.Update();
  EXPECT_TRUE(lib->muted);
  world.active = true;
  Step(listener);
  EXPECT_FALSE(lib->muted);
}

// The first two rows both come to height 20, the second as 25 - 500 / 100. The radius is then 20 +
// (20 - 10) / (30 - 10) * (60 - 20) = 40, enumerated as 4000 world units, and the rolloff becomes
// 0.5 * 2 = 1. With equal heights the slope would divide by zero, hence the fixed 50.
TEST_F(ListenerTest, RadiusIsTheLineThroughTwoHeightsAndScalesTheRolloff) {
  struct Case {
    float h1, r1, h2, r2;
    float cameraZ;
    u16 ground;  // world units (100 per renderer unit)
    float radius, rolloffScale;
  } cases[] = {
      {10, 20, 30, 60, 20, 0, 40, 2},
      {10, 20, 30, 60, 25, 500, 40, 2},  // height is above the ground
      {10, 20, 30, 60, 10, 0, 20, 1},
      {10, 20, 30, 60, 30, 0, 60, 3},
      {5, 5, 5, 99, 77, 0, 50, 1},  // equal heights: 50 everywhere, default rolloff
  };
  for (const Case& c : cases) {
    SoundListener listener(world);
    listener.SetHeightRadius(c.h1, c.r1, c.h2, c.r2);
    world.camera[2] = c.cameraZ;
    world.ground = c.ground;
    listener.Update();
    EXPECT_FLOAT_EQ(listener.GetRadius(), c.radius);
    EXPECT_FLOAT_EQ(lib->rolloff, 0.5f * c.rolloffScale);
    EXPECT_EQ(world.lastRadius, s32(c.radius * 100));
    world.now += 100;
  }
}

TEST_F(ListenerTest, ObjectSoundsStartAtTheirOffsetFadeInAndFollowTheObject) {
  SoundListener listener(world);
  world.Add(0x101, "well", {300, 400, 0}).start = 0;
  // Started at 0 and first heard at 1500, so the sound is joined 1500 ms in, not played from its
  // beginning.
  world.objects[0x101]->time = 1500;
  listener.Update();
  ASSERT_EQ(lib->channels.size(), 1u);
  // Both names refer into the back end's map, so played shows later changes for as long as the
  // entry exists.
  auto& [channel, played] = *lib->channels.begin();
  EXPECT_EQ(played.path, "w.wav");
  EXPECT_EQ(played.offset, 1500);
  EXPECT_FLOAT_EQ(played.pos[0], 3);
  EXPECT_FLOAT_EQ(played.pos[1], 4);
  // A slot's index is the channel number. It holds the object's handle rather than a pointer, so
  // an object that has gone can be noticed.
  const auto& slot = listener.GetSlots()[std::size_t(channel)];
  EXPECT_TRUE(slot.playing);
  EXPECT_EQ(slot.object.value, 0x101);
  // The object moves; the channel follows and no second play starts.
  world.objects[0x101]->pos = {500, 600, 0};
  Step(listener);
  EXPECT_EQ(lib->plays, 1);
  EXPECT_FLOAT_EQ(lib->channels[channel].pos[0], 5);
}

// Elapsed game time is scaled by 1000 / factor. After 40 minutes the product 2'400'000 * 1000 is
// 2.4e9, past INT_MAX, so it needs more than 32 bits even where the result fits. The wrapped row
// counts 1000 + 999 + 1 = 2000 ms across the limit.
TEST_F(ListenerTest, StartOffsetsAreExactLongAfterTheSoundStarted) {
  struct Case {
    s32 time, start, soundOffset, factor, expected;
  } cases[] = {
      {2'400'000, 0, 0, 1000, 2'400'000},      // 40 minutes in
      {2'400'000, 0, 250, 1000, 2'399'750},    // less the sound's own offset
      {2'400'000, 0, 0, 500, 4'800'000},       // half speed: twice the real time
      {2'400'000, 0, 0, 100000, 24'000},       // 100x speed
      {INT_MIN + 1000, INT_MAX - 999, 0, 1000, 2000},  // game time wrapped since the start
      {3'000'000, 3'000'500, 0, 1000, -500},   // starts in the future
      {INT_MAX, 0, 0, 100, INT_MAX},            // beyond 32 bits: capped
      {1000, 0, 0, 0, 1000},                    // no factor reads as normal speed
  };
  for (const Case& c : cases)
    EXPECT_EQ(SoundStartOffset(c.time, c.start, c.soundOffset, c.factor), c.expected)
        << c.time << " " << c.start << " " << c.factor;

  // Through an update: the offset the back end is asked to start at.
  SoundListener listener(world);
  // The start stays 0 and birds has an offset of 250, so 2'400'000 - 250 is expected.
  FakeObject& o = world.Add(0x101, "birds");
  o.time = 2'400'000;
  listener.Update();
  ASSERT_EQ(lib->channels.size(), 1u);
  EXPECT_EQ(lib->channels.begin()->second.offset, 2'399'750);
}

TEST_F(ListenerTest, AnEndedSoundIsResetUnlessTheObjectLoopsIt) {
  SoundListener listener(world);
  FakeObject& once = world.Add(0x101, "well", {0, 0, 0});
  FakeObject& loop = world.Add(0x201, "birds", {0, 0, 0});
  loop.flags |= kFlagLoopSound;
  loop.time = 5000;
  listener.Update();
  ASSERT_EQ(lib->channels.size(), 2u);
  lib->channels.clear();  // both sounds end
  Step(listener);
  // The object without the loop flag is set to silence, or the next update would start its sound
  // again.
  EXPECT_EQ(once.sound, Sound::Silence());
  EXPECT_EQ(once.stops, 1);
  EXPECT_EQ(loop.sound, Atom("birds"));
  // The looping object started again from the beginning.
  ASSERT_EQ(lib->channels.size(), 1u);
  EXPECT_EQ(lib->channels.begin()->second.path, "b.wav");
  // With the old start of 0 the offset would be 5000 - 250 = 4750, so a loop needs a new start
  // time rather than a plain replay.
  EXPECT_EQ(lib->channels.begin()->second.offset, 0);
}

TEST_F(ListenerTest, AnObjectThatLeavesKeepsItsChannelOneUpdateThenFadesOut) {
  SoundListener listener(world);
  FakeObject& o = world.Add(0x101, "well", {0, 0, 0});
  listener.Update();
  ASSERT_EQ(lib->channels.size(), 1u);
  const int channel = lib->channels.begin()->first;
  o.pos = {100000, 0, 0};
  // On the first update without the object the slot keeps playing and is noted as out of range. On
  // the second in a row the slot is given up and the fade begins. The fade runs in Sound::Update,
  // so the channel can outlast its slot.
  Step(listener);
  EXPECT_TRUE(listener.GetSlots()[std::size_t(channel)].playing);
  ASSERT_EQ(listener.GetOutOfRange().size(), 1u);
  Step(listener);
  EXPECT_FALSE(listener.GetSlots()[std::size_t(channel)].playing);
  EXPECT_TRUE(listener.GetOutOfRange().empty());
  // The fade takes 1000 ms and then stops the channel.
  Sound::Update(world.now);
  Sound::Update(world.now + 1001);
  EXPECT_TRUE(lib->channels.empty());
}

// The one update of grace saves the sound here: an object moving along the edge of the radius is
// not faded and restarted each time it crosses.
TEST_F(ListenerTest, AnObjectBackInRangeBeforeTheNextUpdateKeepsPlaying) {
  SoundListener listener(world);
  FakeObject& o = world.Add(0x101, "well", {0, 0, 0});
  listener.Update();
  const int channel = lib->channels.begin()->first;
  o.pos = {100000, 0, 0};
  Step(listener);
  o.pos = {0, 0, 0};
  Step(listener);
  EXPECT_TRUE(listener.GetSlots()[std::size_t(channel)].playing);
  EXPECT_EQ(lib->plays, 1);
}

TEST_F(ListenerTest, AStaleObjectFreesItsChannel) {
  SoundListener listener(world);
  world.Add(0x101, "well");
  listener.Update();
  const int channel = lib->channels.begin()->first;
  // The handle no longer resolves, so there is no update of grace as for an object out of range:
  // one Step frees the slot.
  world.objects.clear();
  Step(listener);
  EXPECT_FALSE(listener.GetSlots()[std::size_t(channel)].playing);
}

TEST_F(ListenerTest, PauseFadesObjectSoundsOnceWhileAttachedTypesRun) {
  SoundListener listener(world);
  listener.AddAttachedSoundType(Atom("theme"), 0, 100, 0);
  world.Add(0x101, "well");
  listener.Update();
  ASSERT_EQ(lib->channels.size(), 2u);
  world.paused = true;
  Step(listener);
  EXPECT_TRUE(listener.IsPaused());
  // This includes the slot of the theme's channel, which is still sounding: attached types keep
  // their channel in their own record, and the slots track object sounds.
  for (const auto& slot : listener.GetSlots()) EXPECT_FALSE(slot.playing);
  // Goes past the 1000 ms fade, so the object's channel is gone and the theme's remains.
  Sound::Update(world.now + 2000);
  ASSERT_EQ(lib->channels.size(), 1u);
  EXPECT_EQ(lib->channels.begin()->second.path, "t.ogg");
  // Paused, nothing new starts; unpaused, the object sounds come back.
  Step(listener);
  EXPECT_EQ(lib->channels.size(), 1u);
  world.paused = false;
  Step(listener);
  EXPECT_EQ(lib->channels.size(), 2u);
}

// The volume falls in a straight line from the type's own 70 at height 30 to 0 at 20 units above
// or below. Height 40 gives 70 * (1 - 10 / 20) = 35; height 35 gives 70 * 0.75 = 52.5, cut to 52.
// Further away it stays 0 and does not turn negative.
TEST_F(ListenerTest, AttachedTypeVolumeFollowsTheHeight) {
  struct Case {
    float height;
    int volume;
  } cases[] = {{30, 70}, {40, 35}, {20, 35}, {50, 0}, {60, 0}, {10, 0}, {0, 0}, {35, 52}};
  for (const Case& c : cases) {
    // A new back end for each row keeps the channel and volume of one row out of the next.
    Start(kConfig);
    SoundListener listener(world);
    listener.AddAttachedSoundType(Atom("theme"), 30, 20, 1000);
    world.camera[2] = c.height;
    listener.Update();
    const int channel = listener.GetAttachedTypes()[0].channel;
    ASSERT_GE(channel, 0);
    EXPECT_EQ(lib->channels[channel].volume, c.volume) << c.height;
    world.now += 100;
  }
}

TEST_F(ListenerTest, QuickStopOfAnAttachedTypeFadesWithin100Ms) {
  SoundListener listener(world);
  listener.AddAttachedSoundType(Atom("theme"), 0, 100, 0);
  // Puts the camera at the type's centre height, so the fade starts from the full volume of 70.
  world.camera[2] = 0;
  listener.Update();
  const int channel = listener.GetAttachedTypes()[0].channel;
  ASSERT_EQ(lib->channels[channel].volume, 70);
  listener.StopAttachedSound(Atom("theme"), true);
  Step(listener);
  // Integer division makes the limit 7000 / 5000 = 1, so one 40 ms step must bring 70 down to 1 or
  // less. The channel still exists at this point, since operator[] would otherwise add one with
  // volume 100 and the check would fail.
  EXPECT_LE(lib->channels[channel].volume, 70 * 100 / 5000);
  // Completes the fade by hand. The next update finds volume 0, stops the channel and sets the
  // type's channel to -1.
  lib->channels[channel].volume = 0;
  Step(listener);
  EXPECT_FALSE(lib->channels.count(channel));
  EXPECT_EQ(listener.GetAttachedTypes()[0].channel, -1);
  // Played again: it starts at the next update.
  listener.PlayAttachedSound(Atom("theme"));
  Step(listener);
  EXPECT_GE(listener.GetAttachedTypes()[0].channel, 0);
}

TEST_F(ListenerTest, ABusyTypeIsTriedOncePerUpdate) {
  SoundListener listener(world);
  // Handles rise while offsets fall, so visiting order alone would start bell first. The solo type
  // has one channel: horn gets it, and the other two are counted as refused without a call to the
  // back end, which keeps plays at 1.
  world.Add(0x101, "bell").time = 300;
  world.Add(0x201, "gong").time = 200;
  world.Add(0x301, "horn").time = 100;
  listener.Update();
  // The smallest offset plays first; the type then refuses the others without a second try.
  ASSERT_EQ(lib->channels.size(), 1u);
  EXPECT_EQ(lib->channels.begin()->second.path, "z.wav");
  EXPECT_EQ(lib->plays, 1);
  EXPECT_EQ(listener.GetStats().refused[Atom("solo")], 2);
}

TEST_F(ListenerTest, SilentObjectsScheduleTheirEntitySoundAfterARandomDelay) {
  SoundListener listener(world);
  FakeObject& o = world.Add(0x101, "silence");
  o.entitySound = Atom("hum");
  o.time = 10000;
  listener.Update();
  // The delay of hum is 900 and SyncRandom(900) returns 899 here. The sound is written to the
  // object with a start 899 ms ahead of its clock, and since that lies in the future no channel is
  // taken yet.
  EXPECT_EQ(o.sound, Atom("hum"));
  EXPECT_EQ(o.start, 10000 + 899);
  EXPECT_TRUE(lib->channels.empty());
}

TEST_F(ListenerTest, AttachmentsSoundAndHiddenObjectsDoNot) {
  SoundListener listener(world);
  FakeObject& parent = world.Add(0x101, "silence");
  FakeObject& child = world.Add(0x201, "well", {50, 0, 0});
  child.flags = 0;  // not visited by the map itself
  // The parent lists itself as well, so attachments have to be checked against what is already
  // collected, or following them would not end.
  parent.attached = {&child, &parent};  // a loop is collected once
  FakeObject& hidden = world.Add(0x301, "bell");
  // The object keeps the flag that lets the map visit it, and the solo channel is free, so
  // kFlagNoSound alone silences it.
  hidden.flags |= kFlagNoSound;
  listener.Update();
  ASSERT_EQ(lib->channels.size(), 1u);
  EXPECT_EQ(lib->channels.begin()->second.path, "w.wav");
}

// Channel ranges past the configured count are cut at load; the listener has one slot for every
// channel a type can hand out.
TEST_F(ListenerTest, SlotsCoverTheClampedChannelRanges) {
  // Types get their ranges in order, each cut to what is left: of 4 channels a takes 0 to 2, and
  // b, asking for 3, gets channel 3 alone. A type left without channels still has a first channel,
  // where the range before it ends. Negative counts and a missing max_channels act as 0. The slots
  // follow max_channels, not the sum of the ranges: the last row has 8 slots for 2 channels.
  struct Case {
    const char* config;
    int slots;
    std::vector<std::pair<int, int>> ranges;  // first, count per type a, b
  } cases[] = {
      {R"(<sound-conf max_channels="4" enable="1"><type id="a" channels="3" enable="1"/><type id="b" channels="3" enable="1"/></sound-conf>)",
       4, {{0, 3}, {3, 1}}},
      {R"(<sound-conf max_channels="2" enable="1"><type id="a" channels="5" enable="1"/><type id="b" channels="1" enable="1"/></sound-conf>)",
       2, {{0, 2}, {2, 0}}},
      {R"(<sound-conf max_channels="0" enable="1"><type id="a" channels="2" enable="1"/><type id="b" channels="2" enable="1"/></sound-conf>)",
       0, {{0, 0}, {0, 0}}},
      {R"(<sound-conf enable="1"><type id="a" channels="2" enable="1"/><type id="b" channels="-3" enable="1"/></sound-conf>)",
       0, {{0, 0}, {0, 0}}},
      {R"(<sound-conf max_channels="8" enable="1"><type id="a" channels="-1" enable="1"/><type id="b" channels="2" enable="1"/></sound-conf>)",
       8, {{0, 0}, {0, 2}}},
  };
  for (const Case& c : cases) {
    Start(c.config);
    SoundListener listener(world);
    EXPECT_EQ(int(listener.GetSlots().size()), c.slots) << c.config;
    const Atom names[] = {Atom("a"), Atom("b")};
    for (int t = 0; t < 2; ++t) {
      EXPECT_EQ(Sound::GetTypeFirstChannel(names[t]), c.ranges[std::size_t(t)].first) << c.config;
      EXPECT_EQ(Sound::GetTypeChannelCount(names[t]), c.ranges[std::size_t(t)].second) << c.config;
    }
  }
}

// Raw sound files play on the "RawSounds" type; without one they are refused and counted.
TEST_F(ListenerTest, AnUndefinedSoundIsARawFileOnTheRawSoundsType) {
  SoundListener listener(world);
  world.Add(0x101, "loose/file.wav");
  listener.Update();
  EXPECT_TRUE(lib->channels.empty());
  // The refusal is counted under RawSounds although the configuration does not define that type.
  EXPECT_EQ(listener.GetStats().refused[Atom("RawSounds")], 1);

  Start(R"(<sound-conf max_channels="2" enable="1"><type id="RawSounds" channels="2" enable="1"/></sound-conf>)");
  // A new listener is needed because slots are sized when a listener is made, and the first was
  // made under the old configuration.
  SoundListener raw(world);
  world.now += 100;
  raw.Update();
  ASSERT_EQ(lib->channels.size(), 1u);
  EXPECT_EQ(lib->channels.begin()->second.path, "loose/file.wav");
}

// A listener made before the sound system has no slots; a channel it cannot follow is given back.
TEST_F(ListenerTest, AChannelBeyondTheSlotsIsStoppedNotFollowed) {
  // Shut down before the listener is made, so it gets no slots, and the later Start does not add
  // them.
  Sound::Shutdown();
  SoundListener listener(world);
  ASSERT_TRUE(listener.GetSlots().empty());
  Start(kConfig);
  world.Add(0x101, "well");
  // The listener has no slot to record the channel in. Left playing, the sound would not follow
  // its object or fade with it, so the channel is stopped and the refusal counted under its type.
  listener.Update();
  EXPECT_TRUE(lib->channels.empty());
  EXPECT_EQ(listener.GetStats().refused[Atom("amb")], 1);
}

}  // namespace
