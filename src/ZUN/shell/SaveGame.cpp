/*
 * Builds, opens and takes apart saved games: one slot file at a time, and the records kept inside
 * it. OpenSlot lays a block pool and a pack over the file and mounts the pack at kMount, so that
 * paths below kMount reach the slot until CloseSlot unmounts it and writes it back. A new slot is
 * filled under a temporary name, which sets the order of calls: OpenSlot with create, the writes,
 * CloseSlot, then CommitSlot, or DiscardSlot when a step failed. The open slot and the reason of
 * its last failure are process-wide state. The thumbnail and challenge functions turn KOB
 * exceptions into null or false, while those of the message box record let them through.
 */
#include "ZUN/shell/SaveGame.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <memory>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiResample.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "KOB/fsUtil.h"
#include "KOB/psPersistStream.h"
#include "TAZSC/scFuncFile.h"
#include "TAZSC/scHandleTable.h"
#include "DOKA/uiResLoader.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/MainMenuDlg.h"

namespace ZUN::SaveGame {

namespace {

using KOB::RCPtr;
using KOB::s32;
using KOB::u32;
using KOB::u8;

// Without a write flag, a file that may not be written still opens; sharing both ways lets it be
// read while another handle has it open.
constexpr u32 kReadFlags =
    KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ | KOB::FS::OPEN_SHARE_WRITE;

// The open slot: the file, its pool and its pack, released in the reverse order.
struct OpenSlotFile {
  // The order of declaration matters: members are destroyed last to first, so the dispatch layer
  // and the pack let go before the pool, and the pool before the file beneath it.
  RCPtr<KOB::IBlock> block;
  RCPtr<KOB::IPool> pool;
  RCPtr<KOB::IFileSystem> pack;
  RCPtr<KOB::IDispatchFS> dispatch;
  // Set for a slot made under its temporary name; CloseSlot then flushes the file block too, not
  // just the pack and the pool.
  bool created = false;
  bool writable = false;  // only a written slot is written back when it closes
};
// Assigned by OpenSlot only after the mount has succeeded, so a non-null block here means that the
// pack was mounted as well.
OpenSlotFile g_Slot;
// Why the last slot operation failed.
std::string g_SlotFailure;

// Returns false in every case, so a catch block can note the reason and report the failure in one
// statement.
bool SlotFailed(const KOB::Exception& e) {
  g_SlotFailure = FailureReason(e);
  return false;
}

// The first dispatching layer below the root, following each layer's base.
RCPtr<KOB::IDispatchFS> FindDispatch() {
  RCPtr<KOB::IFileSystem> fs;
  KOB::FS::GetRoot(fs);
  while (fs) {
    if (auto* d = dynamic_cast<KOB::IDispatchFS*>(fs.Get())) return RCPtr<KOB::IDispatchFS>(d);
    RCPtr<KOB::IFileSystem> base;
    fs->GetBaseFS(base);
    // base starts out null, so a layer that supplies none ends the walk.
    fs = base;
  }
  return nullptr;
}

// Best effort: a failed delete is swallowed, so that cleaning up after a failed save cannot raise
// a second error.
void TryDelete(const std::string& path) {
  try {
    if (KOB::FS::Exists(path.c_str())) KOB::FS::Delete(path.c_str());
  } catch (const KOB::Exception&) {
  }
}

// The upper bound keeps coordinates within the 16 bits of a DOKA::Rect. It also bounds a 32-bit
// picture: 32767 * 32767 * 4 is 4294705156 bytes, which still fits an unsigned 32-bit size.
bool ValidBox(int w, int h) {
  return w > 0 && h > 0 && w <= 0x7FFF && h <= 0x7FFF;
}

// right and bottom are inclusive, hence the - 1: a 320 x 240 picture gives 0, 0, 319, 239.
DOKA::Rect Whole(int w, int h) {
  DOKA::Rect r;
  r.left = r.top = 0;
  r.right = KOB::s16(w - 1);
  r.bottom = KOB::s16(h - 1);
  return r;
}

// Writes the bytes of a text as int32 length and the bytes; reads one back, the length checked
// against what the stream still holds.
void PersistText(KOB::IPersistStream* stream, std::string& text) {
  // One call serves both directions: writing sends this length, reading overwrites it with the
  // stored one.
  s32 length = s32(text.size());
  stream->PersistS32(&length);
  if (!stream->IsWriting()) {
    // Must come before the assign, which would otherwise allocate whatever length a damaged record
    // claims.
    KOB::Persist::CheckCount(stream, length, 1);
    text.assign(std::size_t(length), '\0');
  }
  if (length) stream->PersistBytes(text.data(), u32(length));
}

// Reads the fields in the order WriteMessageRecord puts them; the two must change together. A
// throw leaves out untouched, but a false result still comes with out filled in, since it only
// says that the answer has no place to go.
bool ReadMessageRecordBlock(RCPtr<KOB::IBlock> block, MessageBoxRequest& out) {
  RCPtr<KOB::IPersistStream> stream;
  KOB::Persist::OpenStream(stream, KOB::Persist::MODE_READ, block);
  MessageBoxRequest box;
  stream->PersistS32(&box.kind);
  TAZSC::PersistHandle(box.result.handle, stream.Get());
  u32 position = 0;
  stream->PersistU32(&position);
  PersistText(stream.Get(), box.text);
  PersistText(stream.Get(), box.title);
  // Leftover bytes mean that this is not the expected record, so it is refused before anything
  // reaches out.
  if (stream->GetBytesLeft()) KOB_THROW(KOB::Persist::Exception);
  stream->Close();
  box.result.offset = s32(position);
  out = box;
  // Handle 0 names no block, and a position above 2147483647 would turn negative as an s32; both
  // are refused before the range is resolved.
  if (box.result.handle == 0 || position > u32(INT32_MAX)) return false;
  u8 kind = 0;
  TAZSC::HandleValue handle = box.result.handle;
  // The four bytes of the answer must lie inside the block. kind is looked at only after
  // ResolveRange has succeeded, so the order of the two conditions counts.
  return TAZSC::ResolveRange(handle, s32(position), 4, nullptr, &kind) &&
         kind == TAZSC::kExtentPlain;
}

}  // namespace

std::string SlotTempPath(const char* path) { return KOB::FS::TempFilePath(path); }

// The result is a counted reference: a caller that holds on to it keeps the file block alive past
// CloseSlot.
KOB::RCPtr<KOB::IBlock> GetSlotBlock() { return g_Slot.block; }

bool IsSlotOpen() { return bool(g_Slot.block); }

// Assembles everything in a local OpenSlotFile and hands it to g_Slot at the end. An exception on
// the way destroys the local, which releases the layers built so far and leaves g_Slot empty.
bool OpenSlot(const char* path, bool create, bool update) {
  // The result is dropped and the reason cleared on the next line; a caller that must know whether
  // the earlier slot was written back has to call CloseSlot itself first.
  CloseSlot();
  g_SlotFailure.clear();
  OpenSlotFile slot;
  try {
    slot.dispatch = FindDispatch();
    if (!slot.dispatch || !path || !*path) {
      g_SlotFailure = slot.dispatch ? "no file name" : "no file system to mount it in";
      return false;
    }
    // A slot only read is opened read-only: a read-only save loads, and reading writes nothing.
    const u32 flags = create   ? GameState::SaveSet::kCreateFlags
                      : update ? GameState::SaveSet::kOpenFlags
                               : kReadFlags;
    // Only a new slot goes to the temporary file. With update the existing file is opened in
    // place, so changes go straight into it and CommitSlot has no part in them.
    const std::string file = create ? SlotTempPath(path) : std::string(path);
    KOB::FS::OpenFile(slot.block, file.c_str(), flags);
    slot.pool = create ? KOB::CreateBlockPool(slot.block, kSpansPerEntry)
                       : KOB::OpenBlockPool(slot.block);
    slot.pack = KOB::CreatePackFS(slot.pool);
    // A new pack makes its root folder on the first write; an old one must have it readable.
    if (!create) slot.pack->Exists("savegame.ini");
    // The last step that can throw a file-system error: if it or an earlier one fails, there is no
    // mount to undo.
    slot.dispatch->Mount(slot.pack, kMount);
    slot.created = create;
    slot.writable = create || update;
  } catch (const KOB::Exception& e) {
    return SlotFailed(e);
  }
  g_Slot = std::move(slot);
  return true;
}

bool CloseSlot() {
  if (!g_Slot.block) return true;
  // g_Slot is emptied before any step that can throw, so the slot counts as closed whatever
  // happens below; the local releases the layers on return.
  OpenSlotFile slot = std::move(g_Slot);
  g_Slot = {};
  g_SlotFailure.clear();
  bool ok = true;
  try {
    // Unmounting comes first so that no path leads into the pack while it is written back. A
    // failure here does not skip the write-back; if that fails too, its reason replaces this one.
    slot.dispatch->Unmount(kMount);
  } catch (const KOB::Exception& e) {
    ok = SlotFailed(e);
  }
  // A slot opened for reading has nothing to write back, but a failed unmount is still reported.
  if (!slot.writable) return ok;
  try {
    // From the top layer down: the pack writes into the pool and the pool into the file, so the
    // reverse order would leave the pack's last changes behind in the pool.
    slot.pack->Flush();
    slot.pool->Flush();
    // A new slot reaches the disk before it may replace the old one.
    if (slot.created) slot.block->Flush();
  } catch (const KOB::Exception& e) {
    ok = SlotFailed(e);
  }
  return ok;
}

// Belongs after a CloseSlot that returned true; before that, the temporary file may still lack its
// last writes.
bool CommitSlot(const char* path) {
  g_SlotFailure.clear();
  try {
    KOB::FS::ReplaceFileAtomically(SlotTempPath(path).c_str(), path);
  } catch (const KOB::Exception& e) {
    return SlotFailed(e);
  }
  // An open main menu offers what the saves now allow.
  DOKA::CMainMenuDlg::UpdateButtons();
  return true;
}

const std::string& SlotFailure() { return g_SlotFailure; }

std::string FailureReason(const KOB::Exception& e) {
  const auto* fs = dynamic_cast<const KOB::FS::Exception*>(&e);
  // A nonzero code is an errno value, as strerror takes it. A zero code, or an exception of
  // another type, falls through to the general wording.
  if (fs && fs->GetSystemError()) return std::strerror(fs->GetSystemError());
  return TAZSC::FileErrorReason(e);
}

void DiscardSlot(const char* path) { TryDelete(SlotTempPath(path)); }

// An exception part-way through the listing keeps the worlds found up to then.
std::vector<std::string> ListWorlds() {
  std::vector<std::string> worlds;
  try {
    RCPtr<KOB::FS::IEnum> e;
    KOB::FS::FindFirst(e, "missions");
    for (; e && e->IsValid(); e->Next()) {
      if (!(e->GetAttributes() & KOB::FS::ATTR_FOLDER)) continue;
      const std::string name = e->GetName();
      if (name.empty() || name == "." || name == "..") continue;
      // A folder counts as a world only by its "realms.xml"; other folders under "missions" are
      // passed over.
      if (KOB::FS::Exists(("missions/" + name + "/realms.xml").c_str())) worlds.push_back(name);
    }
  } catch (const KOB::Exception&) {
  }
  return worlds;
}

namespace {
// The listed world of that name (letter case ignored), as ListWorlds spells it; empty when none.
std::string ListedWorldName(const std::string& name) {
  // A separator or a colon would let the text reach beyond a single folder name, so it is refused
  // before any comparison.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\:") != std::string::npos)
    return {};
  // Lists the folder anew on each call, so a world added or removed meanwhile is noticed. Sizes
  // are compared first because std::equal takes no end for name and would read past a shorter one.
  for (const std::string& listed : ListWorlds())
    if (listed.size() == name.size() &&
        std::equal(listed.begin(), listed.end(), name.begin(), [](char a, char b) {
          // The cast is needed because tolower is undefined for negative values, which a plain
          // char above 127 may have.
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      return listed;
  return {};
}

// Has to stay in lower case: HasWorldsPrefix lowers only the character of the world it tests.
constexpr std::string_view kWorldsPrefix = "missions/";
constexpr std::size_t kWorldsPrefixSize = kWorldsPrefix.size();

// Whether world begins with "missions/", letter case ignored.
bool HasWorldsPrefix(const std::string& world) {
  if (world.size() < kWorldsPrefixSize) return false;
  for (std::size_t i = 0; i < kWorldsPrefixSize; ++i)
    if (std::tolower(static_cast<unsigned char>(world[i])) != kWorldsPrefix[i]) return false;
  return true;
}
}  // namespace

bool IsListedWorldFolder(const std::string& world) {
  // The size test demands at least one character between the prefix and the closing '/':
  // "missions//" has 10 characters and fails, "missions/a/" has 11 and passes. It also keeps the
  // count in the substr below from wrapping around.
  if (world.size() <= kWorldsPrefixSize + 1 || world.back() != '/' || !HasWorldsPrefix(world))
    return false;
  // Cuts out the bare name: "missions/Tutorial/" has 18 characters, so 18 - 9 - 1 = 8 are taken
  // from position 9, giving "Tutorial".
  return !ListedWorldName(world.substr(kWorldsPrefixSize, world.size() - kWorldsPrefixSize - 1))
              .empty();
}

// Normalizes step by step, then looks the name up. With a listed "Tutorial", "./Missions\tutorial"
// becomes "./Missions/tutorial", then "Missions/tutorial", and comes back as "Missions/Tutorial/".
std::string ListedWorldFolder(const std::string& world) {
  if (world.empty() || !KOB::FS::IsSafePath(world.c_str())) return {};
  std::string folder = world;
  // Done before the "./" test, so that a leading ".\" is recognized as well.
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (folder.starts_with("./")) folder.erase(0, 2);
  // Strips one '/' only. "missions/a//" thus keeps one, and ListedWorldName refuses the name "a/";
  // "missions/" alone loses its own and fails the prefix test.
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (!HasWorldsPrefix(folder)) return {};
  const std::string listed = ListedWorldName(folder.substr(kWorldsPrefixSize));
  return listed.empty() ? std::string() : folder.substr(0, kWorldsPrefixSize) + listed + "/";
}

DOKA::Rect FitRect(int width, int height, int w, int h) {
  int fw = 0, fh = 0;
  // Compares the ratios w / width and h / height by cross-multiplying, in 64 bits against
  // overflow. For 1920 x 1080 in 320 x 240, 320 * 1080 = 345600 is less than 240 * 1920 = 460800,
  // so the width is the limit: fw = 320, fh = 320 * 1080 / 1920 = 180.
  if (std::int64_t(w) * height < std::int64_t(h) * width) {
    fw = w;
    fh = int(std::int64_t(w) * height / width);
  } else {
    fw = int(std::int64_t(h) * width / height);
    fh = h;
  }
  DOKA::Rect r;
  // Centres the result with inclusive edges. The 320 x 180 picture in a 320 x 240 box gets top 30
  // and bottom 209. A 1000 x 1 picture in a 10 x 10 box rounds to height 0, with top 5 and bottom
  // 4, a rectangle that FitPicture does not draw.
  r.left = KOB::s16((w - fw) / 2);
  r.top = KOB::s16((h - fh) / 2);
  r.right = KOB::s16(r.left + fw - 1);
  r.bottom = KOB::s16(r.top + fh - 1);
  return r;
}

DOKA::CBitmap* FitPicture(const u8* bgra, int width, int height, int w, int h) {
  if (!bgra || !ValidBox(width, height) || !ValidBox(w, h)) return nullptr;
  auto source = std::make_unique<DOKA::CBitmap>();
  // Create returns nonzero on failure; the unique_ptr then frees the bitmap.
  if (source->Create(width, height, DOKA::X8R8G8B8, nullptr, 1, 0)) return nullptr;
  // bgra must hold width * height * 4 bytes without gaps between rows. Blue, green, red and an
  // unused byte is how an X8R8G8B8 pixel lies in little-endian memory, so no conversion is needed.
  std::memcpy(source->Lock(), bgra, std::size_t(width) * std::size_t(height) * 4);
  auto result = std::make_unique<DOKA::CBitmap>();
  if (result->Create(w, h, DOKA::X8R8G8B8, nullptr, 1, 0)) return nullptr;
  // Clears the whole box first, since the stretch fills only the fitted rectangle and the margins
  // have to come out black.
  std::memset(result->Lock(), 0, std::size_t(result->GetSize()));
  const DOKA::Rect fitted = FitRect(width, height, w, h);
  const DOKA::Rect all = Whole(width, height);
  // A picture squeezed below one pixel in either direction leaves the box black.
  if (!fitted.IsEmpty())
    DOKA::StretchAreaAverageRGB(result.get(), fitted, source.get(), &all, nullptr);
  return result.release();
}

// The result may be the very picture passed in, so a caller must compare the two pointers before
// deleting either.
DOKA::CBitmap* StretchPicture(DOKA::CBitmap* picture, int w, int h) {
  if (!picture || !ValidBox(w, h)) return nullptr;
  // Tested before the depth, so a 16-bit picture that already has the right size is handed back as
  // it is; only one that needs resampling must have 32 bits.
  if (picture->GetWidth() == w && picture->GetHeight() == h) return picture;
  if (picture->GetBitsPerPixel() != 32 || !ValidBox(picture->GetWidth(), picture->GetHeight()))
    return nullptr;
  auto result = std::make_unique<DOKA::CBitmap>();
  if (result->Create(w, h, DOKA::X8R8G8B8, nullptr, 1, 0)) return nullptr;
  std::memset(result->Lock(), 0, std::size_t(result->GetSize()));
  const DOKA::Rect all = Whole(picture->GetWidth(), picture->GetHeight());
  DOKA::StretchAreaAverageRGB(result.get(), Whole(w, h), picture, &all, nullptr);
  return result.release();
}

bool WriteThumbnail(const char* path, DOKA::CBitmap* bitmap) {
  if (!bitmap) return false;
  try {
    // SaveBMP returns nonzero on failure, hence the negation.
    return !DOKA::SaveBMP(path, bitmap, -1);
  } catch (const KOB::Exception&) {
    return false;
  }
}

DOKA::CBitmap* ReadThumbnail(const char* path) {
  DOKA::CBitmap* bitmap = nullptr;
  try {
    bitmap = DOKA::LoadBMP(path, nullptr, false);
  } catch (const KOB::Exception&) {
    return nullptr;
  }
  if (!bitmap) return nullptr;
  const int bits = bitmap->GetBitsPerPixel();
  // The bitmap belongs to this function until it is returned, so one of the wrong size or depth is
  // deleted here.
  if (bitmap->GetWidth() != kThumbWidth || bitmap->GetHeight() != kThumbHeight ||
      (bits != 16 && bits != 24 && bits != 32)) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}

void WriteMessageRecord(const char* path, const MessageBoxRequest& box) {
  RCPtr<KOB::IBlock> block;
  KOB::FS::OpenFile(block, path, 63);
  RCPtr<KOB::IPersistStream> stream;
  KOB::Persist::OpenStream(stream, KOB::Persist::MODE_WRITE, block);
  // The Persist calls take a pointer they could also read into, so each field goes through a local
  // copy and the const box stays untouched.
  s32 kind = box.kind;
  stream->PersistS32(&kind);
  TAZSC::HandleValue handle = box.result.handle;
  TAZSC::PersistHandle(handle, stream.Get());
  u32 position = u32(box.result.offset);
  stream->PersistU32(&position);
  std::string text = box.text, title = box.title;
  PersistText(stream.Get(), text);
  PersistText(stream.Get(), title);
  stream->Close();
  // After the stream is closed, so that the flush covers everything it wrote.
  block->Flush();
}

bool ReadMessageRecord(const char* path, MessageBoxRequest& out) {
  RCPtr<KOB::IBlock> block;
  KOB::FS::OpenFile(block, path,
                    KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ | KOB::FS::OPEN_SHARE_WRITE);
  return ReadMessageRecordBlock(block, out);
}

bool ReadMessageRecordBytes(const u8* data, u32 size, MessageBoxRequest& out) {
  RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  block->SetSize(size);
  // With size 0 data is not touched and may be null.
  if (size) block->Write(0, data, size);
  return ReadMessageRecordBlock(block, out);
}

namespace {

namespace GS = GameState;
namespace Set = GameState::SaveSet;

// Opens a file and a persistence stream over it, runs body, and checks that a read stream was
// used up; false on any exception of the system library.
template <class Body>
bool WithStream(const char* path, bool writing, Body body) {
  // body runs inside the try as well, so a KOB exception from its Persist calls also ends as
  // false; exceptions of other types go on to the caller.
  try {
    RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, writing ? 63u : kReadFlags);
    RCPtr<KOB::IPersistStream> stream;
    KOB::Persist::OpenStream(stream, writing ? KOB::Persist::MODE_WRITE : KOB::Persist::MODE_READ,
                             block);
    if (!body(stream.Get())) return false;
    // A file longer than what body read is some other record or a damaged one, so it counts as a
    // failure even though every read succeeded.
    if (!writing && stream->GetBytesLeft()) return false;
    stream->Close();
    if (writing) block->Flush();
    return true;
  } catch (const KOB::Exception&) {
    return false;
  }
}

}  // namespace

// The keys set here, those taken in ReadDescriptionIni and the table in DescriptionFault belong
// together: a key added here alone is neither loaded nor checked.
bool WriteDescription(const char* path, const GS::SaveInfo& info) {
  RCPtr<KOB::IIni> ini;
  KOB::CreateIni(ini);
  ini->SetString(Set::kSectionControl, Set::kKeyGame, info.game.GetText());
  ini->SetString(Set::kSectionControl, Set::kKeyVersion, info.version.c_str());
  ini->SetInt(Set::kSectionControl, Set::kKeySgVersion, info.sg_version);
  ini->SetString(Set::kSectionGame, Set::kKeyType, info.type.GetText());
  ini->SetString(Set::kSectionGame, Set::kKeyMission, info.mission.GetText());
  ini->SetInt(Set::kSectionGame, Set::kKeyAutosave, info.autosave ? 1 : 0);
  ini->SetString(Set::kSectionGame, Set::kKeyWorld, info.world.c_str());
  for (const auto& [key, p] : {std::pair{Set::kKeyCamera, &info.camera}, {Set::kKeyLookat, &info.lookat}}) {
    // Large enough for the longest case: three numbers of 11 characters, such as -2147483648, two
    // commas and the closing zero make 36. The format must stay one that ParsePoint accepts.
    char text[48];
    std::snprintf(text, sizeof text, "%d,%d,%d", p->x, p->y, p->z);
    ini->SetString(Set::kSectionGame, key, text);
  }
  ini->SetInt(Set::kSectionGame, Set::kKeyChallengeScore, info.challenge_score);
  ini->SetInt(Set::kSectionGame, Set::kKeyCurrentChallenge, info.current_challenge);
  ini->SetInt(Set::kSectionInfo, Set::kKeyGtime, info.gtime);
  ini->SetString(Set::kSectionInfo, Set::kKeyUser, info.user.c_str());
  try {
    return ini->SaveFile(path);
  } catch (const KOB::Exception&) {
    return false;
  }
}

// Walks the text once, taking blanks, a sign, digits, blanks and a comma per number. " 10, -5,7"
// gives 10, -5, 7; "1,2" fails where the second comma is due.
bool ParsePoint(const char* text, GS::Point& out) {
  if (!text) return false;
  int values[3];
  const char* p = text;
  for (int i = 0; i < 3; ++i) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + (*p - '0');
      // Checked after each digit, so v never comes near overflowing however long the number is.
      // 2147483648 itself must pass here because it is the magnitude of INT32_MIN; without a minus
      // sign the range test below refuses it.
      if (v > 0x80000000LL) return false;
      ++p;
    }
    if (*start == '-') v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    values[i] = int(v);
    while (*p == ' ' || *p == '\t') ++p;
    // The third number needs no comma. At the end of the text the comparison fails and the
    // function returns, so the advanced p is not read again.
    if (i < 2 && *p++ != ',') return false;
  }
  // Anything after the third number, a fourth one included, makes the whole text invalid.
  if (*p) return false;
  out = GS::Point{values[0], values[1], values[2]};
  return true;
}

namespace {

// Expects info to be cleared already: a point that does not parse leaves its field as it was, and
// the result of ParsePoint is not looked at here.
void ReadDescriptionIni(KOB::IIni& ini, GS::SaveInfo& info) {
  auto text = [&](const char* section, const char* key) {
    const char* v = ini.GetString(section, key);
    return std::string(v ? v : "");
  };
  info.game = KOB::Atom(text(Set::kSectionControl, Set::kKeyGame).c_str());
  info.version = text(Set::kSectionControl, Set::kKeyVersion);
  info.sg_version = ini.GetInt(Set::kSectionControl, Set::kKeySgVersion);
  info.type = KOB::Atom(text(Set::kSectionGame, Set::kKeyType).c_str());
  info.mission = KOB::Atom(text(Set::kSectionGame, Set::kKeyMission).c_str());
  info.world = text(Set::kSectionGame, Set::kKeyWorld);
  info.autosave = ini.GetInt(Set::kSectionGame, Set::kKeyAutosave) != 0;
  ParsePoint(ini.GetString(Set::kSectionGame, Set::kKeyCamera), info.camera);
  ParsePoint(ini.GetString(Set::kSectionGame, Set::kKeyLookat), info.lookat);
  info.challenge_score = ini.GetInt(Set::kSectionGame, Set::kKeyChallengeScore);
  info.current_challenge = ini.GetInt(Set::kSectionGame, Set::kKeyCurrentChallenge);
  info.gtime = ini.GetInt(Set::kSectionInfo, Set::kKeyGtime);
  info.user = text(Set::kSectionInfo, Set::kKeyUser);
}

// True when the whole text is a decimal integer that fits an int.
bool IsDecimalInt(const char* text) {
  // Stricter than ParsePoint in one respect: no blanks are allowed around the number.
  if (!text) return false;
  const char* p = text;
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > 0x80000000LL) return false;
  }
  // The two signs have different limits: "-2147483648" passes, "2147483648" does not.
  return !*p && (text[0] == '-' ? -v >= INT32_MIN : v <= INT32_MAX);
}

// The first key of the written document that is missing or does not read as what was written
// ("[Game] camera"); empty when every key is there and well formed.
std::string DescriptionFault(KOB::IIni& ini) {
  // kText asks only that a value is there, kInt and kPoint also that it parses.
  enum Kind { kText, kInt, kPoint };
  // The order is that of WriteDescription and decides which fault is named when a document has
  // several.
  static const struct {
    const char* section;
    const char* key;
    Kind kind;
  } keys[] = {
      {Set::kSectionControl, Set::kKeyGame, kText},
      {Set::kSectionControl, Set::kKeyVersion, kText},
      {Set::kSectionControl, Set::kKeySgVersion, kInt},
      {Set::kSectionGame, Set::kKeyType, kText},
      {Set::kSectionGame, Set::kKeyMission, kText},
      {Set::kSectionGame, Set::kKeyAutosave, kInt},
      {Set::kSectionGame, Set::kKeyWorld, kText},
      {Set::kSectionGame, Set::kKeyCamera, kPoint},
      {Set::kSectionGame, Set::kKeyLookat, kPoint},
      {Set::kSectionGame, Set::kKeyChallengeScore, kInt},
      {Set::kSectionGame, Set::kKeyCurrentChallenge, kInt},
      {Set::kSectionInfo, Set::kKeyGtime, kInt},
      {Set::kSectionInfo, Set::kKeyUser, kText},
  };
  for (const auto& k : keys) {
    // Asks HasKey first, so that an absent key is told apart from one whose value is malformed.
    const char* value = ini.HasKey(k.section, k.key) ? ini.GetString(k.section, k.key) : nullptr;
    GS::Point point;
    bool good = value != nullptr;
    if (good && k.kind == kInt) good = IsDecimalInt(value);
    if (good && k.kind == kPoint) good = ParsePoint(value, point);
    if (!good)
      return std::string("[") + k.section + "] " + k.key + (value ? " is malformed" : " is missing");
  }
  return {};
}

}  // namespace

// A document with missing or malformed keys still returns true, with info filled as far as it
// goes; a caller that needs a whole one must pass fault and test it for emptiness.
bool ReadDescription(const char* path, GS::SaveInfo& info, std::string* fault) {
  info.Clear();
  if (fault) fault->clear();
  RCPtr<KOB::IIni> ini;
  try {
    KOB::LoadIni(ini, path);
  } catch (const KOB::Exception&) {
    if (fault) *fault = "it cannot be read";
    return false;
  }
  if (!ini) {
    if (fault) *fault = "it cannot be read";
    return false;
  }
  ReadDescriptionIni(*ini, info);
  if (fault) *fault = DescriptionFault(*ini);
  return true;
}

// Has no catch of its own, so an exception from ReadIni reaches the caller; when no document comes
// out, info stays cleared.
void ReadDescriptionBytes(const u8* data, u32 size, GS::SaveInfo& info) {
  info.Clear();
  RCPtr<KOB::IIni> ini;
  KOB::ReadIni(ini, KOB::CreateStaticMemBlock(data, size));
  if (ini) ReadDescriptionIni(*ini, info);
}

bool WriteBonusStates(const char* path) { return Bonuses::SaveState(path); }

bool ReadBonusStates(const char* path) { return Bonuses::LoadState(path); }

bool WriteCampaignStates(const char* path) { return Campaign::SaveState(path); }

bool ReadCampaignStates(const char* path) { return Campaign::LoadState(path); }

namespace {

// The mission entries of "missions.state": count, then id (length, characters), state,
// availability and the flag "was available" each; the campaign environment after them is not
// read. The ids of the complete ones go to won; an entry that cannot be read ends the reading
// with those found before it.
void StatesWon(RCPtr<KOB::IBlock> block, std::vector<std::string>& won) {
  try {
    RCPtr<KOB::IPersistStream> stream;
    KOB::Persist::OpenStream(stream, KOB::Persist::MODE_READ, block);
    u32 count = 0;
    stream->PersistU32(&count);
    // count is used only as a loop limit and never to reserve memory, so an absurd value ends at
    // the first read past the end.
    for (u32 i = 0; i < count; ++i) {
      u32 length = 0;
      stream->PersistU32(&length);
      // Keeps a damaged length from allocating a huge string on the next line.
      if (length > stream->GetBytesLeft()) return;
      std::string id(length, '\0');
      if (length) stream->PersistBytes(id.data(), length);
      s32 state = 0, availability = 0;
      // Read only to move the stream on to the next entry; the result depends on state alone.
      u8 wasAvailable = 0;
      stream->PersistS32(&state);
      stream->PersistS32(&availability);
      stream->PersistU8(&wasAvailable);
      // Added after the entry's last field, so an entry cut off behind its state is not counted as
      // won.
      if (state == Campaign::Mission::mComplete) won.push_back(std::move(id));
    }
  } catch (const KOB::Exception&) {
  }
}

}  // namespace

std::vector<std::string> CampaignStatesWon(const char* path) {
  std::vector<std::string> won;
  // Covers the opening of the file; StatesWon catches what goes wrong in the reading and keeps the
  // ids it has.
  try {
    RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path,
                      KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ | KOB::FS::OPEN_SHARE_WRITE);
    StatesWon(block, won);
  } catch (const KOB::Exception&) {
  }
  return won;
}

bool CampaignStatesHoldWinBytes(const u8* data, u32 size) {
  return !CampaignStatesWonBytes(data, size).empty();
}

std::vector<std::string> CampaignStatesWonBytes(const u8* data, u32 size) {
  RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  block->SetSize(size);
  if (size) block->Write(0, data, size);
  std::vector<std::string> won;
  StatesWon(block, won);
  return won;
}

bool WriteChallengeState(const char* path, const ChallengeMode::ChallengeZV& challenge,
                         const int* runState) {
  return WithStream(path, true, [&](KOB::IPersistStream* stream) {
    ChallengeMode::ChallengeZV copy;  // Persist takes a record it may fill
    // Field by field, so a field added to ChallengeZV and its Persist must be copied here too, or
    // it is saved with its default value.
    copy.playerName = challenge.playerName;
    copy.seed = challenge.seed;
    copy.realmId = challenge.realmId;
    copy.goal = challenge.goal;
    copy.chosenBonuses = challenge.chosenBonuses;
    copy.chosenRestrictions = challenge.chosenRestrictions;
    copy.bonuses = challenge.bonuses;
    copy.restrictions = challenge.restrictions;
    copy.realm = challenge.realm;
    copy.world = challenge.world;
    copy.description = challenge.description;
    copy.id = challenge.id;
    copy.score = challenge.score;
    copy.Persist(stream);
    // Without runState the file ends after the record. The reader has to ask for the same:
    // WithStream refuses a leftover state as surplus bytes, and a missing one fails the read.
    if (runState) {
      s32 state = *runState;
      stream->PersistS32(&state);
    }
    return true;
  });
}

bool ReadChallengeState(const char* path, ChallengeMode::ChallengeZV& challenge, int* runState) {
  return WithStream(path, false, [&](KOB::IPersistStream* stream) {
    // Fills the caller's record in place, so after a false result it may hold part of the file and
    // is not to be used.
    challenge.Persist(stream);
    if (runState) {
      // Read into a local first, so *runState keeps its value when the stream ends too early.
      s32 state = 0;
      stream->PersistS32(&state);
      *runState = state;
    }
    return true;
  });
}

// The picture is obtained from the resource loader and goes back through ReleaseIntroPicture under
// the same resource type, not through delete.
DOKA::CBitmap* LoadIntroPicture(const char* path) {
  DOKA::CRL* loader = DOKA::GetResourceLoader();
  if (!loader) return nullptr;
  void* object = nullptr;
  // Load returns nonzero on failure; a success that yields no object is treated the same way.
  if (loader->Load(DOKA::RES_IMAGE_OPTIONS, path, &object, 0) || !object) return nullptr;
  return static_cast<DOKA::CBitmap*>(object);
}

void ReleaseIntroPicture(DOKA::CBitmap* picture) {
  if (DOKA::CRL* loader = DOKA::GetResourceLoader()) {
    // Release takes the address of a pointer, here that of a local copy, so the caller's own
    // pointer is not reset and must not be used afterwards.
    void* object = picture;
    loader->Release(DOKA::RES_IMAGE_OPTIONS, &object);
  }
}

}  // namespace ZUN::SaveGame
