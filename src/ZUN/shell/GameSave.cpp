// Saving a game: the running game written into a slot file of the saved-game set.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiResLoader.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "KOB/fsUtil.h"
#include "KOB/psPersistStream.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjCamera.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/MapEditor.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/SaveGame.h"
#include "ZUN/shell/UserProfiles.h"
#include "platform/plTime.h"

namespace ZUN {

extern KOB::Debug::Category g_CatGameState;

namespace GameState {

namespace {

std::string Member(const char* path) { return std::string(SaveSet::kMount) + "/" + path; }

void WriteSaveThumbnail(const char* path);

// A step that failed, with the system's cause when there is one.
[[noreturn]] void Fail(const std::string& step, const std::string& cause = {}) {
  // With a step "A" and a cause "B" the reason reads "A: B"; without a cause it is the step alone.
  // The same text goes to the log and into the exception.
  const std::string reason = cause.empty() ? step : step + ": " + cause;
  KOB_ERROR(g_CatGameState, "Saving failed: %s", reason.c_str());
  KOB_THROW(SaveException, reason);
}

// A member that was not written. The steps that only answer false leave the system's cause in
// errno, which each step clears first.
[[noreturn]] void FailWriting(const char* member, const std::string& cause = {}) {
  // Read before any string is built, because an allocation or a library call may change errno. A
  // cause passed in takes precedence over it; with neither, the message names the member only.
  const int error = errno;
  Fail(std::string(member) + " cannot be written",
       cause.empty() && error ? std::string(std::strerror(error)) : cause);
}

// Steps 3 to 9 of a save, into the mounted slot; throws SaveException at the first failure.
void WriteSlot(const SaveInfo& info) {
  // Needs a slot already opened by OpenSaveFile, since each member path lies under its mount. A
  // throw leaves the slot half written; WriteSlotFile then closes and discards it.
  Shared& d = Data();
  errno = 0;
  if (!SaveGame::WriteBonusStates(Member(SaveSet::kBonuses).c_str())) FailWriting(SaveSet::kBonuses);
  errno = 0;
  if (!SaveGame::WriteCampaignStates(Member(SaveSet::kMissions).c_str())) FailWriting(SaveSet::kMissions);
  if (d.currentMission) {
    // Done before the copy below, which takes its files from the campaign folder.
    SaveCampaignRealm(true);
    const std::string nested = Member("CampaignTemp");
    try {
      KOB::RCPtr<KOB::IBlock> file;
      KOB::FS::OpenFile(file, Member(SaveSet::kCampaign).c_str(), SaveSet::kCreateFlags);
      // Three layers: the pack file system stores its files in the block pool, and the pool keeps
      // its blocks in the one member file. A campaign thus becomes a single nested archive inside
      // the slot.
      KOB::RCPtr<KOB::IPool> pool = KOB::CreateBlockPool(file, SaveSet::kPoolSpans);
      KOB::RCPtr<KOB::IFileSystem> pack = KOB::CreatePackFS(pool);
      KOB::RCPtr<KOB::IFileSystem> holder;
      KOB::FS::GetRoot(holder);
      KOB::IDispatchFS* dispatch = nullptr;
      // Walks from the root file system down through each base until one can mount others. The
      // chain's end leaves holder null and dispatch null, which the next check reports.
      while (holder && !(dispatch = dynamic_cast<KOB::IDispatchFS*>(holder.Get()))) {
        KOB::RCPtr<KOB::IFileSystem> base;
        holder->GetBaseFS(base);
        holder = base;
      }
      if (!dispatch) FailWriting(SaveSet::kCampaign, "no file system to mount it in");
      dispatch->Mount(pack, nested.c_str());
      try {
        KOB::FS::CopyFolderTree(CampaignFolder::kMount, nested.c_str(), true, true);
      } catch (...) {
        // The nested mount must not outlive this block, so it is taken down on failure as well
        // before the exception goes on.
        dispatch->Unmount(nested.c_str());
        throw;
      }
      dispatch->Unmount(nested.c_str());
      // Flushed from the innermost layer outwards: the pack writes into the pool, the pool into
      // the file, and the file last. Another order could leave data behind in an upper layer.
      pack->Flush();
      pool->Flush();
      file->Flush();
    } catch (const SaveException&) {
      // FailWriting inside the try has already logged and worded its error; rethrowing it here
      // keeps the next handler from wrapping it a second time.
      throw;
    } catch (const KOB::Exception& e) {
      FailWriting(SaveSet::kCampaign, SaveGame::FailureReason(e));
    }
  } else {
    if (d.currentChallenge) SaveChallengeState(Member(SaveSet::kChallenge).c_str());
    errno = 0;
    if (!d.session || !d.session->Save(Member(SaveSet::kSession).c_str())) FailWriting(SaveSet::kSession);
  }
  // Written only when there is a message box request to record; otherwise the slot has no such
  // member.
  if (const MessageBoxRequest* box = InGameUI::GetMessageBoxResult()) {
    try {
      SaveGame::WriteMessageRecord(Member(SaveSet::kMessage).c_str(), *box);
    } catch (const KOB::Exception& e) {
      FailWriting(SaveSet::kMessage, SaveGame::FailureReason(e));
    }
  }
  errno = 0;
  if (!WriteSaveInfo(info)) FailWriting(SaveSet::kDescription);
  errno = 0;
  if (!KOB::FS::WriteTextFile(Member(SaveSet::kFreeBuildTitle).c_str(), d.freeBuildTitle) ||
      !KOB::FS::WriteTextFile(Member(SaveSet::kFreeBuildMessage).c_str(), d.freeBuildMessage))
    FailWriting(SaveSet::kFreeBuildTitle);
  // Returns no result: when no picture can be had, the save goes on without a thumbnail.
  WriteSaveThumbnail(Member(SaveSet::kThumbnail).c_str());
}

}  // namespace

bool OpenSaveFile(const char* path, bool create) {
  // Cleared first, so a failed open leaves null here and not the block of a slot opened earlier.
  Data().openSaveFile = nullptr;
  if (!SaveGame::OpenSlot(path, create)) {
    KOB_ERROR(g_CatGameState, "The save file %s cannot be %s", path ? path : "",
              create ? "made" : "opened");
    return false;
  }
  Data().openSaveFile = SaveGame::GetSlotBlock();
  return true;
}

bool CloseSaveFile() {
  // The pointer is dropped before the slot closes, so that nobody finds a block whose slot is
  // gone.
  Data().openSaveFile = nullptr;
  return SaveGame::CloseSlot();
}

void RequireLoadableWorld(const SaveInfo& info, const char* what) {
  // Save calls this before WriteSlotFile, so a refusal comes before a slot is opened and the old
  // save is not touched.
  if (!SaveGame::IsListedWorldFolder(info.world))
    Fail(std::string(what) + " is not made",
         "its world \"" + info.world + "\" is not a listed world");
}

void FillSaveInfo(SaveInfo& info) {
  // Starting from a cleared record matters because several fields below are set only when their
  // source exists, such as the realm, the view, the session or the player.
  info.Clear();
  Shared& d = Data();
  info.game = KOB::Atom(kGameId);
  info.version = GetVersionText();
  info.sg_version = kSaveGameVersion;
  if (d.currentMission) {
    info.type = KOB::Atom(kTypeCampaign);
    info.mission = d.currentMission->id;
    if (d.currentRealm) info.realmText = d.currentRealm->description;
    info.missionText = d.currentMission->name;
    info.descriptionText = d.currentMission->descr;
  } else {
    if (d.currentChallenge) {
      // A total of 0 counts as not scored yet: with a total of 1200 the record gets 1200, with 0
      // it gets the score computed at this moment.
      info.type = KOB::Atom(kTypeChallenge);
      // A record is scored when its challenge ends; until then the score it has now.
      info.challenge_score = d.currentChallenge->score.total
                                 ? d.currentChallenge->score.total
                                 : CurrentChallengeScore(*d.currentChallenge).total;
      info.current_challenge = d.challengeSlot;
    } else {
      info.type = KOB::Atom(kTypeNormal);
      info.challenge_score = 0;
      info.current_challenge = kChallengeSlot;
    }
    if (d.currentRealm) {
      // Outside a campaign there is no mission, so this field carries the realm's id instead.
      info.mission = d.currentRealm->id;
      info.realmText = d.currentRealm->description;
    }
  }
  if (GameView* view = GetGameView()) {
    KOB::Point eye, lookat;
    view->GetCameras().rts.GetPosLookat(eye, lookat);
    info.camera = Point{eye.x, eye.y, eye.z};
    info.lookat = Point{lookat.x, lookat.y, lookat.z};
  }
  info.world = d.world;
  info.autosave = d.autosave;
  if (d.session) info.gtime = int(d.session->GetGameTime());
  if (const UserProfile* player = UserProfiles::Instance().GetCurrent()) info.user = player->GetName();
}

bool WriteSaveInfo(const SaveInfo& info) {
  try {
    // Stops at the first part that fails, and the folder is made before the texts are written.
    // File system exceptions turn into false, so the caller has a single kind of failure to
    // handle.
    if (!SaveGame::WriteDescription(Member(SaveSet::kDescription).c_str(), info)) return false;
    KOB::FS::CreateFolder(Member("info").c_str());
    return KOB::FS::WriteTextFile(Member(SaveSet::kRealmText).c_str(), info.realmText) &&
           KOB::FS::WriteTextFile(Member(SaveSet::kMissionText).c_str(), info.missionText) &&
           KOB::FS::WriteTextFile(Member(SaveSet::kDescriptionText).c_str(), info.descriptionText) &&
           KOB::FS::WriteTextFile(Member(SaveSet::kCommentText).c_str(), info.commentText);
  } catch (const KOB::Exception&) {
    return false;
  }
}

bool SaveChallengeState(const char* path) {
  Shared& d = Data();
  // Having no challenge is a success with nothing written, not a failure.
  if (!d.currentChallenge) return true;
  return SaveGame::WriteChallengeState(path, *d.currentChallenge, &d.challengeRunState);
}

// Runs open, write, close and commit in that order. The old file is replaced only by the commit; a
// failure in a later step than the open discards the new slot and ends in an exception. The text
// in what opens the messages raised here.
void WriteSlotFile(const char* path, const std::function<void()>& write, const char* what) {
  if (!path || !*path) Fail(std::string(what) + " cannot be made", "no file name");
  if (!OpenSaveFile(path, true))
    Fail(std::string(what) + " cannot be made", SaveGame::SlotFailure());
  try {
    write();
  } catch (...) {
    // Closed before it is discarded, and the first exception is the one passed on, so the caller
    // learns why the write failed.
    CloseSaveFile();
    SaveGame::DiscardSlot(path);
    throw;
  }
  // Only a slot written whole and closed cleanly replaces the old one.
  if (!CloseSaveFile()) {
    // Fetched before DiscardSlot runs, since the discard is slot work too and could replace the
    // recorded cause. The commit below does the same.
    const std::string cause = SaveGame::SlotFailure();
    SaveGame::DiscardSlot(path);
    Fail(std::string(what) + " cannot be completed", cause);
  }
  if (!SaveGame::CommitSlot(path)) {
    const std::string cause = SaveGame::SlotFailure();
    SaveGame::DiscardSlot(path);
    Fail(std::string(what) + " cannot replace the old one", cause);
  }
}

void Save(const char* path, const char* what) {
  // Checked before anything is collected or opened, so a finished game leaves the existing save
  // alone.
  if (Data().ended) Fail(std::string(what ? what : "the save file") + " is not made", "the game is over");
  // The editor's preview objects are no part of the game.
  EditorPreviewHold hold;
  // The description is collected before the slot is opened; WriteSlot later stores this same
  // record.
  SaveInfo info;
  FillSaveInfo(info);
  RequireLoadableWorld(info, what ? what : "the save file");
  WriteSlotFile(path, [&] { WriteSlot(info); }, what ? what : "the save file");
  // Reached only after the commit, because every failure above throws; a save that was not made
  // leaves the session's real time unchanged.
  if (ZUNGameSession* session = Data().session) session->SetRealTime(KOB::s32(platform::TickMs()));
}

DOKA::CBitmap* CaptureScreenBitmap(int width, int height) {
  XJ::RenderDevice* device = XJ::GetRenderDevice();
  if (!device) return nullptr;
  int w = 0, h = 0;
  KOB::RCPtr<KOB::IBlock> captured;
  // A screen already captured is used as it is; a new capture is made only when there is none, and
  // a second miss gives null.
  if (!device->GetCapturedScreen(w, h, captured)) {
    device->CaptureScreen();
    if (!device->GetCapturedScreen(w, h, captured)) return nullptr;
  }
  // Four bytes a pixel: 1024 by 768 needs 3145728 bytes. The next line rejects sizes of zero or
  // less and a block shorter than this, so the read stays within the block.
  const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
  if (!captured || w <= 0 || h <= 0 || captured->GetSize() < bytes) return nullptr;
  std::unique_ptr<KOB::u8[]> pixels(new KOB::u8[bytes]);
  captured->Read(0, pixels.get(), KOB::u32(bytes));
  return SaveGame::FitPicture(pixels.get(), w, h, width, height);
}

void CaptureThumbnail(const char* path, int width, int height) {
  // The bitmap from CaptureScreenBitmap belongs to the caller and is freed here. Without one, no
  // file is written.
  std::unique_ptr<DOKA::CBitmap> bitmap(CaptureScreenBitmap(width, height));
  if (bitmap) SaveGame::WriteThumbnail(path, bitmap.get());
}

void ScaleBitmapToFile(const char* path, int width, int height, DOKA::CBitmap* bitmap) {
  DOKA::CBitmap* scaled = SaveGame::StretchPicture(bitmap, width, height);
  if (!scaled) return;
  SaveGame::WriteThumbnail(path, scaled);
  // The stretch may hand back the bitmap it was given, which still belongs to the caller; only a
  // separate result is deleted.
  if (scaled != bitmap) delete scaled;
}

namespace {

// The campaign autosave shows its mission's intro picture; every other save the screen.
void WriteSaveThumbnail(const char* path) {
  // The intro picture needs an autosave, a current mission and an existing picture file. If it
  // does not load, control falls through to the screen picture.
  Shared& d = Data();
  if (d.autosave && d.currentMission && !d.currentMission->screen.empty() &&
      KOB::FS::Exists(d.currentMission->screen.c_str())) {
    if (DOKA::CBitmap* picture = SaveGame::LoadIntroPicture(d.currentMission->screen.c_str())) {
      ScaleBitmapToFile(path, SaveSet::kThumbnailWidth, SaveSet::kThumbnailHeight, picture);
      // Given back through its own release function and not deleted, after the scaled copy has
      // been written.
      SaveGame::ReleaseIntroPicture(picture);
      return;
    }
  }
  // The campaign autosave is written as its mission starts, before a frame of its world was
  // drawn: the screen still shows the world before it.
  if (d.autosave && TheGame) TheGame->CaptureWorld();
  CaptureThumbnail(path, SaveSet::kThumbnailWidth, SaveSet::kThumbnailHeight);
}

}  // namespace

}  // namespace GameState
}  // namespace ZUN
