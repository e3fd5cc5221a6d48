// The movement driver behind the latent movement natives: it starts a path request with a
// walker's parameters, walks the path one step per wake, turns the walker, steps around other
// units, waits when blocked, counts failures, and after half a minute of failing puts the walker
// on a free point near its destination. The walker is reached through IWalker, which the game
// object provides.
#pragma once
#include <vector>

#include "TAZ/pfPathfinder.h"

namespace TAZ {

class IMap;
class IMapObject;

// What the driver needs of the object it walks.
class IWalker {
 public:
  virtual ~IWalker() = default;
  virtual KOB::Point GetPos() = 0;
  virtual s32 GetRadius() = 0;
  // The time base the walker moves on.
  virtual s32 GetTime() = 0;
  virtual s32 GetGameTime() = 0;
  virtual s32 GetScale() = 0;
  virtual s32 GetAnimSpeedModifier() = 0;
  // The entity's step length and animation duration of the walk state.
  virtual s32 GetWalkStepLength() = 0;
  virtual s32 GetWalkAnimDuration() = 0;
  virtual s32 GetCurrentAnimDuration() = 0;
  // An int member by name: a missing member reads 0x80000001 and ignores writes.
  virtual s32 GetMemberInt(const char* name) = 0;
  virtual void SetMemberInt(const char* name, s32 value) = 0;
  virtual bool InIdleState() = 0;
  virtual bool InWalkState() = 0;
  virtual void SetIdleState() = 0;
  virtual void SetWalkState() = 0;
  virtual void AddMapFlags(u32 bits) = 0;
  virtual void RemoveMapFlags(u32 bits) = 0;
  virtual void SetPos(const KOB::Point& p) = 0;
  virtual void MoveTo(const KOB::Point& p, s32 start, s32 duration) = 0;
  virtual void SetOrientation(s32 degrees, s32 start, s32 duration) = 0;
  virtual IPath* GetPath() = 0;
  // Takes ownership; deletes the path held before.
  virtual void SetPath(IPath* path) = 0;
  // The map the walker stands on and its own entry there (null when none).
  virtual IMap* GetMap() = 0;
  virtual IMapObject* GetMapObject() = 0;
  virtual Realm* GetRealm() = 0;
};

// Map flag of standing units: destination locks count them as occupying their place.
inline constexpr u32 kStandingFlag = 0x80;
// After this many milliseconds of failing the walker is put near its destination.
inline constexpr s32 kGiveUpMs = 30000;

// Step length (120 below 1), step time (500 below 1), radius and the "pfclass" member.
PathParams WalkingParams(IWalker& w);
// Keeps the walker's path when it goes on to the same destinations with the same parameters
// from where the walker stands; otherwise replaces it with a new request (which may find none).
// Whether the walker has a path.
bool StartPathRequest(IPathfinder* pf, IWalker& w, const KOB::Point* first,
                      const KOB::Point* last);

// The walker's radius and map, ignoring the walker and the lock object of its own path.
bool CanDestlockFor(IWalker& w, const KOB::Point& p);
// SearchDestlockRings over the walker's realm: the cells the walker could lock (CanDestlockFor),
// (if asked) unblocked.
PassCell FindDestlockableCellFor(IWalker& w, const PassCell& cell, bool checkBlocked);

// One wake of the driver. A sleep of -1 finishes the native with result; otherwise the native
// sleeps that many milliseconds and stays unfinished.
struct DriverStep {
  s32 sleep = -1;
  s32 result = pfFailed;
};
DriverStep UpdatePathRequest(KOB::Point& stepPoint, IWalker& w, const KOB::Point& destination,
                             KOB::Point& lastPos, s32& stuck, bool sidestep, bool firstCall);

// The per-call state blocks of the natives, byte for byte as they lie on the script's stack.
struct GotoState {  // GotoLowLevel, GotoLowLevelNoCA, GotoStraightLine: 32 bytes
  s32 startTime = 0;
  KOB::Point step{0, 0, 0};
  KOB::Point last{0, 0, 0};
  s32 stuck = 0;
};
struct MilState {  // GotoMilLowLevel: 28 bytes
  KOB::Point step{0, 0, 0};
  KOB::Point last{0, 0, 0};
  s32 stuck = 0;
};
struct SpotState {  // GotoSpotLowLevel: 44 bytes
  s32 startTime = 0;
  KOB::Point step{0, 0, 0};
  KOB::Point last{0, 0, 0};
  s32 stuck = 0;
  KOB::Point destination{0, 0, 0};
};
static_assert(sizeof(GotoState) == 32 && sizeof(MilState) == 28 && sizeof(SpotState) == 44);

// The body of GotoLowLevel, GotoLowLevelNoCA and GotoStraightLine on one call. A time limit
// runs out when (now - start) > timeout, in 64 bits.
DriverStep GotoLatentCommon(IWalker* w, GotoState& s, const KOB::Point& destination, s32 timeout,
                            bool sidestep, bool straightLine, bool firstCall);
// GotoMilLowLevel: no time limit; the first call cuts the path to what the walker covers in
// timeout milliseconds.
DriverStep GotoMilLatent(IWalker* w, MilState& s, const KOB::Point& destination, s32 timeout,
                         bool firstCall);
// GotoSpotLowLevel, with the spot positions already taken (the target's own position when it
// has no spot of the type).
DriverStep GotoSpotLatent(IWalker* w, SpotState& s, const std::vector<KOB::Point>& spots,
                          s32 timeout, bool firstCall);

// What the movement natives need of the game: the walker behind a handle (null for an invalid
// object) and the world positions of a target's spots of a type in its current state (false for
// an invalid target or spot type).
class IMovementWorld {
 public:
  virtual ~IMovementWorld() = default;
  virtual IWalker* ResolveWalker(s32 handle) = 0;
  virtual bool GetSpotPositions(s32 target, s32 spotType, std::vector<KOB::Point>& out) = 0;
};
// Null returns to the default world, the game objects (GetObjectMovementWorld).
void SetMovementWorld(IMovementWorld* world);
IMovementWorld* GetObjectMovementWorld();

// The five latent movement natives and the constants "pfNotStarted" ... "pfFailed".
void RegisterMovementNatives();

}  // namespace TAZ
