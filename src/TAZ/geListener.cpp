/*
 * Keeps playing sound channels in step with the map objects around a listening point set ahead of
 * the camera. Each pass of Update moves that point, fits the hearing radius to its height over the
 * ground and lets Enumer collect the objects in the circle with the sounds they could start.
 * UpdateSlots then walks the channels in use and strikes objects already heard off the start list,
 * so it must run before StartSounds. A channel whose object has left the circle is noted in
 * m_OutOfRange and faded on the next pass if the object is still outside. Map positions are
 * integers, 100 to one unit of the sound system.
 */
#include "TAZ/geListener.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace TAZ::Listener {

namespace {

const KOB::Atom g_RawSounds("RawSounds");

constexpr s32 kUpdatePeriodMs = 40;
constexpr s32 kFadeMs = 1000;
constexpr s32 kQuickStopMs = 100;
constexpr s32 kSlowStopMs = 5000;

// Real and game times are 32-bit counts that wrap; compare them by difference.
s32 TimeDiff(s32 a, s32 b) { return s32(u32(a) - u32(b)); }

bool IsSilence(const KOB::Atom& sound) {
  return sound == KOB::Sound::Silence() || sound == KOB::Atom::Empty() ||
         sound == KOB::Atom::Null();
}

// Truncated; a value beyond the int range (a camera far off) saturates, NaN gives INT_MIN.
s32 Truncate(float v) {
  // Negated because comparisons with NaN are false: NaN returns here instead of reaching the cast,
  // which is undefined for it.
  if (!(v > float(INT_MIN))) return INT_MIN;
  // float(INT_MAX) rounds up to 2147483648, which no longer fits an s32, so equality has to
  // saturate too.
  return v >= float(INT_MAX) ? INT_MAX : s32(v);
}

// The 0.1 keeps a positive product just short of a whole number from losing one: 122.99999 gives
// 123, not 122.
s32 ToWorld(float v) { return Truncate(v * 100.0f + 0.1f); }

void MoveChannelTo(s32 channel, const KOB::Point& p) {
  KOB::Sound::SetPosition(channel, float(p.x) * 0.01f, float(p.y) * 0.01f, float(p.z) * 0.01f);
}

}  // namespace

// Gives how far into the sound playback should begin, in real milliseconds; a negative result
// means its start still lies ahead. With object time 5000, start 3000, offset 500 and factor 2000,
// 1500 game ms become 750 real ms.
s32 SoundStartOffset(s32 objectTime, s32 soundStart, s32 soundOffset, s32 timeFactor) {
  if (timeFactor <= 0) timeFactor = 1000;
  // 64 bits, since the multiplication by 1000 below would overflow 32 bits after about 36 minutes.
  const s64 gameMs = s64(TimeDiff(objectTime, soundStart)) - soundOffset;
  const s64 realMs = gameMs * 1000 / timeFactor;
  return realMs > INT_MAX ? INT_MAX : realMs < INT_MIN ? INT_MIN : s32(realMs);
}

// Enumer.

int Enumer::Visit(IMapObject* object) {
  CollectObject(object);
  return kGoOn;
}

void Enumer::CollectObject(IMapObject* object) {
  // Returning here also skips the object's attachments, as the recursion is at the end.
  if (!object || (object->GetMapFlags() & kFlagNoSound)) return;
  const s32 handle = m_World.GetHandle(object);
  // An object reached twice (through a loop of attachments) is collected once.
  if (!objectsInRange.insert(handle).second) return;
  KOB::Atom sound;
  s32 start = 0;
  m_World.GetSound(object, sound, start);
  const s32 time = m_World.GetTime(object);
  if (!IsSilence(sound)) {
    const s32 offset = (object->GetMapFlags() & kFlagLoopSound)
                           ? 0
                           : SoundStartOffset(time, start, KOB::Sound::GetSoundOffset(sound),
                                              m_World.GetTimeFactor());
    // A sound that is not due yet is left out; a later pass computes its offset again.
    if (offset >= 0) soundsToStart[handle] = offset;
  } else {
    KOB::Atom entitySound = m_World.GetEntitySound(object);
    // The entity's sound is only scheduled on the object here. It is not added to soundsToStart,
    // so a later pass has to pick it up.
    if (!IsSilence(entitySound))
      m_World.SetSoundAt(object, entitySound,
                         s32(u32(time) + u32(m_World.SyncRandom(
                                             KOB::Sound::GetSoundDelay(entitySound)))));
  }
  std::vector<IMapObject*> attached;
  m_World.GetAttachments(object, attached);
  for (IMapObject* child : attached) CollectObject(child);
}

// SoundListener.

SoundListener::SoundListener(IWorld& world) : m_World(world) {
  s32 channels = KOB::Sound::GetMaxChannels();
  std::vector<KOB::Atom> types;
  KOB::Sound::GetTypeNames(types);
  for (const KOB::Atom& type : types) {
    const s32 first = KOB::Sound::GetTypeFirstChannel(type);
    const s32 count = KOB::Sound::GetTypeChannelCount(type);
    // Slots are indexed by channel number, so they must reach the end of the highest range: a type
    // with 8 channels from 24 needs 32 slots.
    if (first >= 0 && count > 0) channels = std::max(channels, first + count);
  }
  m_Slots.resize(std::size_t(std::max(channels, 0)));
  m_OutOfRange.reserve(m_Slots.size());
}

void SoundListener::SetHeightRadius(float height1, float radius1, float height2, float radius2) {
  // Equal heights define no line and would divide by zero, so the radius is a constant 50.
  if (height1 == height2) {
    m_RadiusSlope = 0;
    m_RadiusIntercept = m_Radius = m_ReferenceRadius = 50;
    return;
  }
  m_ReferenceRadius = m_Radius = radius1;
  m_RadiusSlope = (radius2 - radius1) / (height2 - height1);
  // The radius is a straight line through both points: 30 at height 10 and 70 at height 30 give
  // slope 2 and intercept 10, so height 20 hears 50.
  m_RadiusIntercept = (height2 * radius1 - height1 * radius2) / (height2 - height1);
}

void SoundListener::AddAttachedSoundType(const KOB::Atom& sound, float referenceHeight,
                                         float heightRange, s32 pause) {
  AttachedType t;
  t.sound = sound;
  t.referenceHeight = referenceHeight;
  t.heightRange = heightRange;
  t.pause = pause;
  m_Attached.push_back(t);
}

void SoundListener::PlayAttachedSound(const KOB::Atom& sound) {
  for (AttachedType& t : m_Attached)
    if (t.sound == sound && t.stopped) {
      t.stopped = false;
      // Due at once: UpdateAttached starts the sound on its next run.
      t.dueTime = m_World.HasSession() ? m_World.GetRealTime() : 0;
      return;
    }
}

void SoundListener::StopAttachedSound(const KOB::Atom& sound, bool quick) {
  for (AttachedType& t : m_Attached)
    if (t.sound == sound && !t.stopped) {
      t.stopped = true;
      // For a stopped entry dueTime is the end of its fade, which UpdateAttached carries out.
      t.dueTime = s32(u32(m_World.GetRealTime()) + u32(quick ? kQuickStopMs : kSlowStopMs));
      return;
    }
}

// Covers the channels tracked in m_Slots; attached sounds hold their channels in their own
// entries.
void SoundListener::StopAll() {
  for (std::size_t c = 0; c < m_Slots.size(); ++c)
    if (m_Slots[c].playing) {
      KOB::Sound::FadeOutAndStop(s32(c), kFadeMs);
      m_Slots[c].playing = false;
    }
  m_OutOfRange.clear();
}

KOB::Point SoundListener::WorldPoint() const {
  return KOB::Point(ToWorld(m_Position[0]), ToWorld(m_Position[1]), ToWorld(m_Position[2]));
}

void SoundListener::Count(std::map<KOB::Atom, s32, KOB::AtomIdentityLess>& counts,
                          const KOB::Atom& sound) {
  KOB::Atom type;
  KOB::Sound::GetSoundType(type, sound);
  ++counts[type];
}

void SoundListener::Update() {
  const s32 now = m_World.GetRealTime();
  // An m_LastUpdate of 0 means no pass has finished yet, so the first one is not held back.
  if (m_LastUpdate != 0 && TimeDiff(now, m_LastUpdate) < kUpdatePeriodMs) return;

  if (m_World.IsWindowActive())
    KOB::Sound::UnmuteAll();
  else
    KOB::Sound::MuteAll();

  float camera[3] = {0, 0, 0}, direction[3] = {0, 0, 0};
  if (m_World.GetCamera(camera, direction)) {
    // The vertical part is dropped so that the listener moves ahead of the camera at the camera's
    // own height. Looking straight down leaves a zero length, and the listener stays at the
    // camera.
    float d[3] = {direction[0], direction[1], 0};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (length > 0) {
      d[0] /= length;
      d[1] /= length;
    }
    for (int i = 0; i < 3; ++i) {
      m_Position[i] = camera[i] + d[i] * m_CameraDistance;
      m_Forward[i] = m_Position[i] + d[i];
    }
    KOB::Sound::SetListener(m_Position[0], m_Position[1], m_Position[2], m_Forward[0],
                            m_Forward[1], m_Forward[2]);
  }

  const KOB::Point at = WorldPoint();
  const float height = m_Position[2] - float(m_World.GetGroundHeight(at)) * 0.01f;
  m_Radius = height * m_RadiusSlope + m_RadiusIntercept;
  // A reference radius of 0 (Radius1 = 0) would make the factor infinite: keep the default.
  const float scale = m_ReferenceRadius > 0 ? m_Radius / m_ReferenceRadius : 1.0f;
  // Rolloff grows with the radius: a radius of 60 against a reference of 30 doubles the default
  // factor.
  KOB::Sound::SetRolloffFactor(KOB::Sound::GetDefaultRolloffFactor() * scale);

  // Runs before the pause test, so attached sounds go on while the game is paused.
  UpdateAttached(now, height);

  if (m_World.IsPaused()) {
    if (!m_Paused) StopAll();
    m_Paused = true;
    m_LastUpdate = now;
    ++m_Stats.updateCount;
    return;
  }
  m_Paused = false;

  Enumer e(m_World);
  // The line can fall below zero at some heights; the query then gets a radius of 0.
  const s32 queryRadius = std::max(Truncate(m_Radius * 100.0f), 0);
  m_World.EnumerateCircle(at, queryRadius, &e);

  // These channels were noted by the previous pass, so this must come before UpdateSlots fills the
  // list again.
  for (s32 channel : m_OutOfRange) {
    ChannelSlot& slot = m_Slots[std::size_t(channel)];
    if (!e.objectsInRange.count(slot.object.value)) {
      KOB::Sound::FadeOutAndStop(channel, kFadeMs);
      slot.playing = false;
    }
  }
  m_OutOfRange.clear();

  UpdateSlots(e);
  StartSounds(e);

  m_LastUpdate = now;
  ++m_Stats.updateCount;
}

void SoundListener::UpdateAttached(s32 now, float height) {
  for (AttachedType& t : m_Attached) {
    KOB::Atom type;
    KOB::Sound::GetSoundType(type, t.sound);
    if (t.stopped) {
      if (t.channel < 0) continue;
      const s32 volume = KOB::Sound::GetVolume(t.channel);
      if (KOB::Sound::IsPlaying(t.channel) && volume > 0) {
        const s32 left = std::clamp(TimeDiff(t.dueTime, now), 0, kSlowStopMs);
        // Both kinds of stop scale by kSlowStopMs, and each pass cuts the volume the channel
        // reports then. With 2500 ms left 100 becomes 50, while a quick stop has at most 100 ms
        // left and drops 100 to 2 or less.
        KOB::Sound::SetVolume(t.channel, s32(s64(volume) * left / kSlowStopMs));
      } else {
        KOB::Sound::Stop(t.channel);
        t.channel = -1;
      }
      continue;
    }
    if (TimeDiff(t.dueTime, now) > 0) continue;
    if (t.channel < 0) {
      int channel = -1;
      const int result = KOB::Sound::PlayEx(t.sound, 0, channel);
      CountType(result == KOB::SOUND_OK || result == KOB::SOUND_PAST_END ? m_Stats.played
                                                                          : m_Stats.refused,
                type);
      t.channel = channel;
    }
    if (t.channel >= 0 && KOB::Sound::IsPlaying(t.channel)) {
      float volume = 1.0f;
      // A height range of 0 would divide by 0: the volume is then full at every height.
      if (t.heightRange > 0) {
        const float distance = std::clamp(std::fabs(height - t.referenceHeight), 0.0f,
                                          t.heightRange);
        // With reference height 50 and range 20, height 60 plays at half volume; from 20 away the
        // sound is silent but keeps its channel.
        volume = 1.0f - distance / t.heightRange;
      }
      KOB::Sound::SetVolume(t.channel, s32(float(KOB::Sound::GetTypeVolume(type)) * volume));
      CountType(m_Stats.played, type);
    } else {
      // Reached both when the sound has ended and when no channel was given; either way the next
      // try waits for the pause.
      t.channel = -1;
      t.dueTime = s32(u32(now) + u32(t.pause));
    }
  }
}

void SoundListener::UpdateSlots(Enumer& e) {
  for (std::size_t c = 0; c < m_Slots.size(); ++c) {
    ChannelSlot& slot = m_Slots[c];
    if (!slot.playing) continue;
    const s32 channel = s32(c);
    IMapObject* object = slot.object.IsNullValue() ? nullptr : m_World.FindObject(slot.object.value);
    if (!object) {
      KOB::Sound::FadeOutAndStop(channel, kFadeMs);
      slot.playing = false;
      continue;
    }
    KOB::Atom sound;
    s32 start = 0;
    m_World.GetSound(object, sound, start);
    const bool changed = sound != slot.sound || start != slot.soundStart;
    if (!KOB::Sound::IsPlaying(channel)) {
      // A one-shot sound that ran out is finished on the object too, or it would start again in
      // this pass. A looping or changed sound keeps its start entry, so StartSounds can play it.
      if (!changed && !(object->GetMapFlags() & kFlagLoopSound)) {
        e.soundsToStart.erase(slot.object.value);
        m_World.StopSound(object);
      }
      slot.playing = false;
      continue;
    }
    MoveChannelTo(channel, m_World.GetVisualPos(object));
    Count(m_Stats.played, sound);
    // Already being heard. A changed sound stays on the start list and gets a channel of its own
    // while this one plays on.
    if (!changed) e.soundsToStart.erase(slot.object.value);
    if (!e.objectsInRange.count(slot.object.value)) m_OutOfRange.push_back(channel);
  }
}

void SoundListener::StartSounds(Enumer& e) {
  std::vector<std::pair<s32, s32>> order;  // offset, handle
  order.reserve(e.soundsToStart.size());
  for (const auto& [handle, offset] : e.soundsToStart) order.emplace_back(offset, handle);
  // The smallest offsets go first, so when channels run short the sounds that have just begun win
  // over those long under way.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  // Once a type has no channel to give, its remaining sounds are refused for this pass without
  // asking again.
  std::set<KOB::Atom, KOB::AtomIdentityLess> busy;
  for (const auto& [offset, handle] : order) {
    IMapObject* object = m_World.FindObject(handle);
    if (!object) continue;
    KOB::Atom sound;
    s32 start = 0;
    m_World.GetSound(object, sound, start);
    if (IsSilence(sound)) continue;
    // A name the sound system does not know is played as a file under this type.
    KOB::Atom type = g_RawSounds;
    if (KOB::Sound::HasSound(sound)) KOB::Sound::GetSoundType(type, sound);
    if (busy.count(type)) {
      CountType(m_Stats.refused, type);
      continue;
    }
    int channel = -1;
    const int result = type == g_RawSounds
                           ? KOB::Sound::PlayFile(sound.GetText(), g_RawSounds, offset, channel)
                           : KOB::Sound::PlayEx(sound, offset, channel);
    switch (result) {
      case KOB::SOUND_OK:
        if (channel < 0) {
          m_World.StopSound(object);  // the silence was picked
        } else if (!ValidChannel(channel)) {
          // A channel beyond the slots (the sound system was configured again since the
          // listener was made) cannot be followed: give it back.
          KOB::Sound::Stop(channel);
          CountType(m_Stats.refused, type);
        } else {
          ChannelSlot& slot = m_Slots[std::size_t(channel)];
          slot.playing = true;
          slot.object.value = handle;
          // UpdateSlots compares the sound and its start with the object's current ones to notice
          // a new or restarted sound.
          slot.sound = sound;
          slot.soundStart = start;
          KOB::Sound::FadeIn(channel, kFadeMs);
          MoveChannelTo(channel, m_World.GetVisualPos(object));
          CountType(m_Stats.played, type);
        }
        break;
      case KOB::SOUND_PAST_END:
        // The sound would have ended already, so it is cleared from the object instead of being
        // tried on each pass.
        m_World.StopSound(object);
        break;
      case KOB::SOUND_BUSY:
      case KOB::SOUND_DISABLED:
        busy.insert(type);
        CountType(m_Stats.refused, type);
        break;
      // Another failure concerns this sound alone, so its type is not marked busy.
      default:
        CountType(m_Stats.refused, type);
        break;
    }
  }
}

void SoundListener::ShowListener() {
  // Scaled by 100 to map units, as for the query in Update.
  m_World.ShowListener(WorldPoint(), Truncate(m_Radius * 100.0f));
}

}  // namespace TAZ::Listener
