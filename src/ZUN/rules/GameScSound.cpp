// Script natives over the sound system and the game's sound listener. Without a sound system they
// give the sound API's neutral values; without a listener the listener natives do nothing and
// read zero.
#include <string>

#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/sndLib.h"
#include "KOB/sndSystem.h"
#include "TAZ/geListener.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scValueNatives.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/GameSound.h"

namespace ZUN {

namespace {

using KOB::s32;
using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using TAZSC::Args::StrArg;

// Script calls reach the sound system and the game's listener through these handlers: a handler
// takes its arguments off the interpreter's stack, makes the call, pushes a result if its
// prototype has one and returns kNativeDone. Arguments come off in the reverse of their written
// order, so the pops in a handler have to mirror the prototype string it is registered with in
// RegisterSoundNatives. Sounds and sound types are passed on as atoms built from the script's
// text. Listener positions and radii are kept in render units and are multiplied by 100 to give
// the whole world units scripts see.
KOB::Atom AtomArg(CInterpreter& in) {
  StrArg text(in);
  return KOB::Atom(text.Text());
}

// The channel of a play result: played, or no sound system (the channel is then -1).
s32 ChannelOf(int result, int channel) {
  // With any other result code the script gets -1, whatever the call may have left in channel.
  return result == KOB::SOUND_OK || result == KOB::SOUND_PAST_END ? channel : -1;
}

s32 PlaySound(CInterpreter& in) {
  const KOB::Atom sound = AtomArg(in);
  int channel = -1;
  const int result = KOB::Sound::PlayEx(sound, 0, channel);
  in.PushInt(ChannelOf(result, channel));
  return kNativeDone;
}

// The type is the last parameter, so it is popped before the file name. The StrArg stays a local
// because PlayFile reads its text.
s32 PlaySample(CInterpreter& in) {
  const KOB::Atom type = AtomArg(in);
  StrArg file(in);
  int channel = -1;
  const int result = KOB::Sound::PlayFile(file.Text(), type, 0, channel);
  in.PushInt(ChannelOf(result, channel));
  return kNativeDone;
}

s32 IsChannelPlaying(CInterpreter& in) {
  in.PushBool(KOB::Sound::IsPlaying(in.PopInt()));
  return kNativeDone;
}

s32 GetVolume(CInterpreter& in) {
  in.PushInt(KOB::Sound::GetVolume(in.PopInt()));
  return kNativeDone;
}

// The volume is popped in a statement of its own: C++ leaves the evaluation order of call
// arguments open, so two pops inside one call could swap channel and volume.
s32 SetVolume(CInterpreter& in) {
  const s32 volume = in.PopInt();
  KOB::Sound::SetVolume(in.PopInt(), volume);
  return kNativeDone;
}

// Pops delta, then volume, then channel, the reverse of the prototype; only the last pop may sit
// inside the call.
s32 FadeVolume(CInterpreter& in) {
  const s32 delta = in.PopInt();
  const s32 volume = in.PopInt();
  KOB::Sound::FadeVolume(in.PopInt(), volume, delta);
  return kNativeDone;
}

s32 IsSoundLooping(CInterpreter& in) {
  in.PushBool(KOB::Sound::IsSoundLooping(AtomArg(in)));
  return kNativeDone;
}

s32 GetTypeDefaultVolume(CInterpreter& in) {
  in.PushInt(KOB::Sound::GetTypeDefaultVolume(AtomArg(in)));
  return kNativeDone;
}

s32 GetTypeVolume(CInterpreter& in) {
  in.PushInt(KOB::Sound::GetTypeVolume(AtomArg(in)));
  return kNativeDone;
}

s32 SetTypeVolume(CInterpreter& in) {
  const s32 volume = in.PopInt();
  KOB::Sound::SetTypeVolume(AtomArg(in), volume);
  return kNativeDone;
}

s32 GetFirstChannel(CInterpreter& in) {
  in.PushInt(KOB::Sound::GetTypeFirstChannel(AtomArg(in)));
  return kNativeDone;
}

s32 GetChannelCount(CInterpreter& in) {
  in.PushInt(KOB::Sound::GetTypeChannelCount(AtomArg(in)));
  return kNativeDone;
}

s32 ReloadSounds(CInterpreter&) {
  KOB::Sound::StopAll();
  return kNativeDone;
}

// The name is popped before the listener is looked up, so the argument leaves the stack even when
// there is no listener to play it.
s32 PlayAttachedSound(CInterpreter& in) {
  const KOB::Atom sound = AtomArg(in);
  if (TAZ::Listener::SoundListener* l = GetGameListener()) l->PlayAttachedSound(sound);
  return kNativeDone;
}

s32 StopAttachedSound(CInterpreter& in) {
  const KOB::Atom sound = AtomArg(in);
  if (TAZ::Listener::SoundListener* l = GetGameListener()) l->StopAttachedSound(sound, false);
  return kNativeDone;
}

s32 ShowListener(CInterpreter&) {
  if (TAZ::Listener::SoundListener* l = GetGameListener()) l->ShowListener();
  return kNativeDone;
}

s32 GetListenerPos(CInterpreter& in) {
  // Stays at the origin when there is no listener, so a point is pushed in both cases.
  KOB::Point p{0, 0, 0};
  if (const TAZ::Listener::SoundListener* l = GetGameListener())
    p = ListenerWorldPos(l->GetPosition());
  TAZSC::Args::PushPoint(in, p);
  return kNativeDone;
}

s32 GetListenerRadius(CInterpreter& in) {
  const TAZ::Listener::SoundListener* l = GetGameListener();
  in.PushInt(l ? ListenerWorldRadius(l->GetRadius()) : 0);
  return kNativeDone;
}

// RegisterNative answers null on success and an error text otherwise. A failure is logged with its
// prototype and the remaining natives are still registered.
void Add(TAZSC::NativeHandler handler, const char* prototype) {
  if (const char* error = TAZSC::RegisterNative(handler, prototype, true))
    KOB_ERROR(TAZSC::g_CatScript, "Native not declared (%s): %s\n", error, prototype);
}

}  // namespace

namespace {

// Truncated toward zero, saturating at the ends of the range.
s32 TruncateToS32(double v) {
  // Written as a negated comparison so that NaN, for which comparisons are false, also enters the
  // branch and gives 0. The lowest value is spelled as a subtraction because 2147483648 does not
  // fit a 32-bit int literal.
  if (!(v > -2147483648.0)) return v != v ? 0 : -2147483647 - 1;
  // Converting an out-of-range double to an integer is undefined in C++, so the upper bound is
  // tested before the cast. In range the cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
  return v < 2147483647.0 ? s32(v) : 2147483647;
}

}  // namespace

KOB::Point ListenerWorldPos(const float* renderPos) {
  // The added 0.1 lifts a positive product that float rounding left just below a whole number:
  // 114.99999 becomes about 115.1 and truncates to 115 instead of 114.
  const auto world = [](float v) { return TruncateToS32(double(v * 100 + 0.1f)); };
  return {world(renderPos[0]), world(renderPos[1]), world(renderPos[2])};
}

// Truncates without the 0.1 used for positions: 2.5 gives 250.
s32 ListenerWorldRadius(float renderRadius) { return TruncateToS32(double(renderRadius * 100)); }

void RegisterSoundNatives() {
  Add(PlaySound, "int PlaySound(string sound)");
  Add(PlaySample, "int PlaySample(string filename, string type)");
  Add(IsChannelPlaying, "bool IsChannelPlaying(int channel)");
  Add(GetVolume, "int GetVolume(int channel)");
  Add(SetVolume, "void SetVolume(int channel, int volume)");
  Add(FadeVolume, "void FadeVolume(int channel, int volume, int delta)");
  Add(IsSoundLooping, "bool IsSoundLooping(string sndID)");
  Add(GetTypeDefaultVolume, "int GetTypeDefaultVolume(string type)");
  Add(GetTypeVolume, "int GetTypeVolume(string type)");
  Add(SetTypeVolume, "void SetTypeVolume(string type, int volume)");
  Add(GetFirstChannel, "int GetFirstChannel(string type)");
  Add(GetChannelCount, "int GetChannelCount(string type)");
  Add(ReloadSounds, "void ReloadSounds()");
  Add(PlayAttachedSound, "void PlayAttachedSound(string sound)");
  Add(StopAttachedSound, "void StopAttachedSound(string sound)");
  Add(ShowListener, "void ShowListener()");
  Add(GetListenerPos, "point GetListenerPos()");
  Add(GetListenerRadius, "int GetListenerRadius()");
}

}  // namespace ZUN
