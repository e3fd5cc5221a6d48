#include "TAZ/geGameSession.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geConst.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/pfPathfinder.h"
#include "TAZ/scEnv.h"
#include "TAZSC/scBytecodePersist.h"
#include "TAZSC/scCache.h"

namespace TAZ {

KOB::Debug::Category g_CatSession("Session", true, 1);

namespace {

GameSession* g_Session = nullptr;

// The managers in the order of their saved records, and the reverse for their finishing step.
constexpr u32 kRecordOrder[3] = {kAnimTime, kGameTime, kLocalTime};
constexpr u32 kFinishOrder[3] = {kLocalTime, kGameTime, kAnimTime};
// The managers whose current times PersistObjects writes.
constexpr u32 kTimeOrder[3] = {kGameTime, kLocalTime, kAnimTime};

IThreadManager* Manager(u32 kind) {
  IThreadManager* m = GetThreadManager(kind);
  if (!m) KOB_THROW(KOB::Exception);
  return m;
}

void ResetSessionManagers() {
  ResetGameThreadManager();
  ResetLocalThreadManager();
  ResetAnimThreadManager();
}

const char* Describe(const KOB::Exception& e, char* buffer, std::size_t size) {
  std::snprintf(buffer, size, "%s line %d", KOB::ShortFileName(e.GetFile()), e.GetLine());
  return buffer;
}

}  // namespace

GameSession* GetCurrentSession() { return g_Session; }
void SetCurrentSession(GameSession* session) { g_Session = session; }

GameSession::GameSession()
    : m_Clock(new GameClock), m_Random(CreateRandomGenMercenneTwister()) {
  RegisterRealmFactory();
  RegisterGameObjectFactory();
  if (!g_Session) g_Session = this;
}

GameSession::~GameSession() {
  if (g_Session == this) g_Session = nullptr;
  delete m_Random;
  delete m_Clock;
}

void GameSession::SetSpeed(s32 v) {
  m_Clock->speed = v < kMinSpeed ? kMinSpeed : v > kMaxSpeed ? kMaxSpeed : v;
}

Realm* GameSession::CreateRealm(const char* folder) { return new Realm(folder); }

bool GameSession::HoldsObject(const GameObject* object) const {
  return object && object == m_Realm;
}

void GameSession::DropRealm() {
  delete m_Realm;
  m_Realm = nullptr;
  m_Name.clear();
}

bool GameSession::Start(const char* name, s32 realTime) {
  // A game still running ends first: its threads leave the managers that are replaced here.
  DropRealm();
  ResetSessionManagers();
  TAZSC::CreateScriptEnvironment();
  GameClock& c = *m_Clock;
  c.lastRealTime = realTime;
  c.gameTime = 0;
  c.overrideTimeStep = 0;
  c.paused = false;
  c.speed = 1000;
  c.fraction = 0;
  m_Name = name ? name : "";
  m_Realm = CreateRealm(m_Name.c_str());
  // No scripts run on a world that could not be built.
  if (!m_Realm) return false;
  m_Realm->Init();
  if (!TAZSC::RunScriptFile("Data/Scripts/autorun.vqs")) {
    const char* error = TAZSC::GetLastRunError();
    if (error && error != TAZSC::kErrPathNotFound)
      KOB_ERROR(g_CatSession, "Data/Scripts/autorun.vqs failed: %s\n", error);
  }
  m_Realm->RunAutorun();
  return true;
}

bool GameSession::End() {
  ResetOverrides();
  if (!m_Realm) return true;
  DropRealm();
  TAZSC::DestroyScriptEnvironment();
  // The code that loaded threads ran goes with them.
  TAZSC::ClearBytecodeStore();
  return true;
}

void GameSession::StepManager(u32 kind, s32 elapsed) {
  IThreadManager* m = GetThreadManager(kind);
  if (!m) return;
  const u32 t0 = u32(m->GetTime());
  for (s32 j = 1; j <= elapsed; ++j) {
    // Fetched again every step: a thread may not replace its manager, but a stale pointer must
    // never be advanced.
    m = GetThreadManager(kind);
    if (!m) return;
    m->AdvanceTo(s32(t0 + u32(j)));
  }
}

void GameSession::Update(s32 realTime) {
  GameClock& c = *m_Clock;
  // Real time is a wrapping millisecond counter: the difference is what passed.
  s32 elapsed = s32(u32(realTime) - u32(c.lastRealTime));
  if (elapsed > kMaxElapsed) elapsed = kMaxElapsed;
  if (c.overrideTimeStep != 0) elapsed = c.overrideTimeStep;
  if (!c.paused && elapsed >= 0) {
    const KOB::s64 total = KOB::s64(elapsed) * c.speed + c.fraction;
    const KOB::s64 steps = total / 1000;
    c.fraction = s32(total % 1000);
    for (KOB::s64 k = 0; k <= steps; ++k) {
      if (k) c.gameTime = s32(u32(c.gameTime) + 1);
      if (IThreadManager* game = GetThreadManager(kGameTime)) game->AdvanceTo(c.gameTime);
    }
  }
  if (!c.localPaused) StepManager(kLocalTime, elapsed);
  if (!c.animPaused) StepManager(kAnimTime, elapsed);
  StepManager(kRealTime, elapsed);
  c.lastRealTime = realTime;
}

void GameSession::Persist(KOB::IPersistStream* stream) {
  const bool writing = stream->IsWriting();
  KOB::PersistString(stream, m_Name);
  s32 gameTime = m_Clock->gameTime, speed = m_Clock->speed;
  bool paused = m_Clock->paused;
  stream->PersistS32(&gameTime);
  stream->PersistS32(&speed);
  stream->PersistBool(&paused);
  // Speed 0 is a session saved before its first game.
  if (!writing && (speed < 0 || speed > kMaxSpeed)) KOB_THROW(KOB::Persist::Exception);
  m_Clock->gameTime = gameTime;
  m_Clock->speed = speed;
  m_Clock->paused = paused;
  m_Random->Persist(stream);
  PersistOverrides(stream);
  if (!g_HandleManager) KOB_THROW(KOB::Exception);
  g_HandleManager->Persist(stream);
  for (u32 kind : kRecordOrder) Manager(kind)->PersistBuckets(stream);
  // The code of the threads that the objects save goes around them.
  TAZSC::BeginPersistBytecode(stream);
  PersistObjects(stream);
  TAZSC::PersistBytecode(stream);
  for (u32 kind : kFinishOrder) Manager(kind)->FinishLoad(stream);
}

void GameSession::PersistObjects(KOB::IPersistStream* stream) {
  for (u32 kind : kTimeOrder) Manager(kind)->Persist(stream);
  if (stream->IsWriting()) {
    // The record has its place whether or not a game made an environment: none saves as empty.
    if (TAZSC::GetScriptEnvironment()) {
      TAZSC::PersistScriptEnvironment(stream);
    } else {
      TAZSC::CSCEnvironment empty;
      empty.Persist(stream);
    }
    stream->PersistPtr(static_cast<KOB::IPersistent*>(m_Realm));
    return;
  }
  if (!TAZSC::GetScriptEnvironment()) TAZSC::CreateScriptEnvironment();
  TAZSC::PersistScriptEnvironment(stream);
  m_Realm = stream->PersistPtr<Realm>(nullptr);
}

bool GameSession::Save(const char* path) {
  char where[256];
  try {
    KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(0x10000);
    KOB::RCPtr<KOB::IPersistStream> stream;
    KOB::Persist::OpenStream(stream, KOB::Persist::MODE_WRITE, block);
    Persist(stream.Get());
    stream->Close();
    stream.Reset();
    std::string bytes(block->GetSize(), '\0');
    if (!bytes.empty()) block->Read(0, bytes.data(), u32(bytes.size()));
    if (!KOB::FS::WriteTextFile(path, bytes)) {
      KOB_ERROR(g_CatSession, "Save to %s failed: the file cannot be written\n", path);
      return false;
    }
    return true;
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatSession, "Save to %s failed (%s)\n", path, Describe(e, where, sizeof where));
  } catch (const std::exception& e) {
    KOB_ERROR(g_CatSession, "Save to %s failed: %s\n", path, e.what());
  }
  return false;
}

bool GameSession::Load(const char* path) {
  char where[256];
  // The whole file first: a save that cannot be read leaves the running game alone.
  std::vector<u8> bytes;
  try {
    KOB::RCPtr<KOB::IBlock> file;
    KOB::FS::OpenFile(file, path,
                      KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ | KOB::FS::OPEN_SHARE_WRITE);
    bytes.resize(file->GetSize());
    if (!bytes.empty()) file->Read(0, bytes.data(), u32(bytes.size()));
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatSession, "Load of %s failed: the file cannot be read (%s)\n", path,
              Describe(e, where, sizeof where));
    return false;
  } catch (const std::exception& e) {
    KOB_ERROR(g_CatSession, "Load of %s failed: %s\n", path, e.what());
    return false;
  }
  return LoadBytes(bytes.data(), u32(bytes.size()), path);
}

bool GameSession::LoadBytes(const u8* data, u32 size, const char* what) {
  char where[256];
  if (!g_HandleManager) {
    KOB_ERROR(g_CatSession, "Load of %s failed: no handle manager\n", what);
    return false;
  }
  g_HandleManager->LogUsage();
  End();
  // The objects kept outside the realms go while their handles still name them.
  ReleaseKeptObjects();
  g_HandleManager->Reset();
  ResetSessionManagers();
  TAZSC::CreateScriptEnvironment();
  m_Clock->fraction = 0;
  std::string reason;
  try {
    KOB::RCPtr<KOB::IPersistStream> stream;
    KOB::Persist::OpenStream(stream, KOB::Persist::MODE_READ,
                             KOB::CreateStaticMemBlock(data, size));
    Persist(stream.Get());
    if (stream->GetBytesLeft() != 0) reason = "bytes left after the saved session";
  } catch (const TAZSC::BytecodeStoreError& e) {
    reason = e.GetMessage();
  } catch (const KOB::Exception& e) {
    reason = Describe(e, where, sizeof where);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (reason.empty()) {
    // Every walker and lock has read its path by now: a path only a pathfinder's record listed
    // belongs to no one.
    if (m_Realm)
      for (IPathfinder* pf : {m_Realm->GetPathfinder(), m_Realm->GetStraightLinePF()})
        if (pf) pf->FreeUnclaimedPaths();
    return true;
  }
  KOB_ERROR(g_CatSession, "Load of %s failed: corrupt or truncated save (%s)\n", what,
            reason.c_str());
  // Nothing of the half-loaded game may run: its realm and threads go, and the tables start
  // empty.
  End();
  TAZSC::DestroyScriptEnvironment();
  TAZSC::ClearBytecodeStore();
  ResetSessionManagers();
  g_HandleManager->Reset();
  m_Clock->gameTime = 0;
  m_Clock->speed = 0;
  m_Clock->paused = false;
  return false;
}

}  // namespace TAZ
