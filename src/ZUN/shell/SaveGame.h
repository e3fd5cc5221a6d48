// The building blocks of a saved game: the slot file (a pack archive mounted while it is read or
// written), the thumbnail picture, and the record of the script message box.
//
// A slot being written is a sibling temporary file (slot path + ".new"); only a complete one is
// renamed over the slot, so a save that fails at any step leaves the old slot as it was.
#pragma once
#include <string>

#include "KOB/crTypes.h"

namespace DOKA {
class CBitmap;
struct Rect;
}  // namespace DOKA

namespace ZUN {

struct MessageBoxRequest;

namespace SaveGame {

// Where the open slot's pack is mounted.
constexpr const char* kMount = "AppData/CurrentUser/Save";
// A slot file is a block pool with this many span entries per block.
constexpr KOB::u32 kSpansPerEntry = 8;
// The thumbnail's size.
constexpr int kThumbWidth = 320;
constexpr int kThumbHeight = 240;

// Opens a slot and mounts its pack at kMount in the dispatch layer of the file-system root.
// create: a new, empty slot in the temporary file beside path (replacing an earlier temporary
// file); else the existing slot at path. False, with nothing mounted, when the file cannot be
// opened, is no pool or pack, or there is no dispatch layer; a slot opened earlier is closed
// first.
bool OpenSlot(const char* path, bool create);
// Unmounts kMount and writes back and releases the pack, the pool and the file. False when the
// write-back fails (everything is released all the same); true when nothing was open.
bool CloseSlot();
// True while a slot is open.
bool IsSlotOpen();
// Renames the completed temporary file of path over path. False (the old slot kept) on failure.
bool CommitSlot(const char* path);
// Removes the temporary file of path, if any.
void DiscardSlot(const char* path);
// The temporary file that a new slot at path is written to.
std::string SlotTempPath(const char* path);

// The world folder of a save, which is untrusted: true only for "missions/" + name + "/" where
// name is a folder that the listing of "missions/" holds (letter case ignored). No "..", no
// absolute path, no mount prefix and no nested folder passes.
bool IsListedWorldFolder(const std::string& world);

// The rectangle a picture of width x height takes when it is fitted, aspect kept, into a
// w x h box and centred.
DOKA::Rect FitRect(int width, int height, int w, int h);
// A new w x h 32-bit bitmap (top row first) holding the top-down BGRA picture of width x height
// fitted with FitRect, the margins black. Null for an empty or oversized picture or box.
DOKA::CBitmap* FitPicture(const KOB::u8* bgra, int width, int height, int w, int h);
// A new w x h 32-bit bitmap with the whole picture resampled into all of it (aspect not kept),
// or the picture itself when it already measures w x h. Null when it cannot be resampled.
DOKA::CBitmap* StretchPicture(DOKA::CBitmap* picture, int w, int h);
// Writes the bitmap as a BMP with its rows bottom-up; false when the file cannot be written.
bool WriteThumbnail(const char* path, DOKA::CBitmap* bitmap);
// Reads a thumbnail: only a kThumbWidth x kThumbHeight BMP of 16, 24 or 32 bits per pixel is
// taken. Null otherwise (the caller owns the bitmap).
DOKA::CBitmap* ReadThumbnail(const char* path);

// Writes the record of a script message box as a persistence stream: kind, the answer's block
// handle (0 when stale), the answer's position in it, the text and the title (each an int32
// length, then the bytes). Throws KOB::Exception when the file cannot be written.
void WriteMessageRecord(const char* path, const MessageBoxRequest& box);
// Reads such a record into out. Throws KOB::Exception when the file is unreadable, truncated,
// has a negative or oversized length or bytes after the title. True when the box may be shown
// again: the handle names a live script data block and the 4-byte answer lies inside it.
bool ReadMessageRecord(const char* path, MessageBoxRequest& out);
// The same over bytes in memory (the fuzz target's entry).
bool ReadMessageRecordBytes(const KOB::u8* data, KOB::u32 size, MessageBoxRequest& out);

}  // namespace SaveGame
}  // namespace ZUN
