// BMP and TGA files: the readers make a new CBitmap from a file stream, the writers store one.
// Files are untrusted: header sizes, palette counts, image sizes and run lengths are checked
// against the file before anything is allocated or written.
#pragma once
#include "DOKA/uiObject.h"
#include "KOB/crTypes.h"

namespace DOKA {

class CBitmap;
class CFileStream;

// Info headers longer than this are refused.
constexpr KOB::u32 kMaxBMPInfoHeader = 1024;

// Uncompressed 8-, 16-, 24- and 32-bit BMP. headerOnly: the pixel block is made but not read
// (and an 8-bit palette is not read). result may be null.
CBitmap* ReadBMP(CFileStream* stream, Result* result, bool headerOnly);
// direction (non-zero) reorders the bitmap's rows first, as SetOrientation does.
Result WriteBMP(CFileStream* stream, CBitmap* bitmap, KOB::s16 direction);
CBitmap* LoadBMP(const char* path, Result* result, bool headerOnly);
Result SaveBMP(const char* path, CBitmap* bitmap, KOB::s16 direction);
// Height is returned positive.
Result GetBMPSize(const char* path, KOB::s32& width, KOB::s32& height);

// 32-bit TGA, image type 2 or 10; the bitmap is A8R8G8B8 with its rows bottom-up.
CBitmap* ReadTGA(CFileStream* stream, Result* result);
// The bitmap's pixel block as stored: it must be a 32-bit bottom-up bitmap.
Result WriteTGA(CFileStream* stream, CBitmap* bitmap);
CBitmap* LoadTGA(const char* path, Result* result);
Result SaveTGA(const char* path, CBitmap* bitmap);

}  // namespace DOKA
