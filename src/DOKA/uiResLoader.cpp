/*
 * Turns a resource type and a name into a loaded object, saves such objects, and deletes them
 * again. CDefRL picks a helper by type; the helper opens a stream, lets the matching decoder build
 * the object and hands it out as an untyped pointer. Because that pointer carries no type, Save
 * and Release must be given a type that fits the one used to load it. Types that Load and Save do
 * not handle go to the next loader, if there is one. Failures come back as result texts, with file
 * system exceptions translated on the way.
 */
#include "DOKA/uiResLoader.h"

#include <cstring>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiFileStream.h"
#include "DOKA/uiFont.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiSFont.h"
#include "KOB/fs.h"

namespace DOKA {

namespace {

// Null until SetResourceLoader is called.
CRL* g_Loader = nullptr;

constexpr u32 kIniSections = 100, kIniKeys = 1000;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EndsWithNoCase(const char* text, const char* tail) {
  const std::size_t n = std::strlen(text), m = std::strlen(tail);
  if (n < m) return false;
  for (std::size_t i = 0; i < m; ++i)
    if (Lower(text[n - m + i]) != Lower(tail[i])) return false;
  return true;
}

// Opens the path through the file system's root, read whole when nobody may write it (see
// SnapshotBlock). NOTFOUND when the file or a folder of its path does not exist, UNKNOWNERROR
// for any other failure; nothing is thrown.
Result OpenStream(const char* path, u32 flags, CFileStream** out) {
  *out = nullptr;
  KOB::RCPtr<KOB::IBlock> block;
  try {
    KOB::FS::OpenFile(block, path, flags);
    if (block && !(flags & (KOB::FS::OPEN_WRITE | KOB::FS::OPEN_SHARE_WRITE)))
      block = SnapshotBlock(block.Get());
  } catch (const KOB::FS::ExNotFound&) {
    return NOTFOUND;
  } catch (...) {
    return UNKNOWNERROR;
  }
  if (!block) return UNKNOWNERROR;
  *out = new CFileStream(block.Get());
  return *out ? nullptr : NOTENOUGHMEM;
}

// Without write sharing, OpenStream replaces the file's block by a snapshot.
constexpr u32 kReadFlags = KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ;

Result LoadIni(const char* name, void** object) {
  CHashIni* ini = new CHashIni(kIniSections, kIniKeys);
  if (!ini) return NOTENOUGHMEM;
  Result r;
  try {
    // A document in which nothing was found is still a success: the caller misses its section.
    ini->LoadFile(name);
    r = nullptr;
  } catch (const KOB::FS::ExNotFound&) {
    r = NOTFOUND;
  } catch (...) {
    r = UNKNOWNERROR;
  }
  if (r) {
    // A partly filled document is not handed out.
    delete ini;
    return r;
  }
  *object = ini;
  return nullptr;
}

// The decoder is chosen by the name's ending alone, in either letter case; whatever does not end
// in .tga is read as BMP.
Result LoadImage(const char* path, void** object) {
  CFileStream* stream;
  if (Result r = OpenStream(path, kReadFlags, &stream)) return r;
  Result r = nullptr;
  CBitmap* bitmap =
      EndsWithNoCase(path, ".tga") ? ReadTGA(stream, &r) : ReadBMP(stream, &r, false);
  delete stream;
  // A decoder that returns no bitmap and no reason still has to be reported as a failure.
  if (!bitmap) return r ? r : UNKNOWNERROR;
  *object = bitmap;
  return nullptr;
}

Result LoadFont(const char* path, void** object) {
  CFileStream* stream;
  // Callers can tell only a missing file apart; other open failures are reported as BADPARAMS.
  if (Result r = OpenStream(path, kReadFlags, &stream)) return r == NOTFOUND ? r : BADPARAMS;
  char tag[4] = {};
  u32 read = 0;
  stream->Read(tag, 4, &read);
  // The tag was only peeked at, so Load must get the stream from its start again. A file shorter
  // than four bytes fails the read == 4 test and goes to CBMPFont.
  stream->Seek(0, SEEK_FROM_START);
  CFont* font;
  if (read == 4 && std::memcmp(tag, "SFNT", 4) == 0)
    font = new CSFont;
  else
    font = new CBMPFont;
  Result r = font ? font->Load(stream) : NOTENOUGHMEM;
  delete stream;
  if (r) {
    delete font;
    return r;
  }
  *object = font;
  return nullptr;
}

Result LoadPageFontResource(const char* path, void** object) {
  CFileStream* stream;
  // Write sharing makes OpenStream skip the snapshot, so this font reads from the opened file
  // itself. The stream is deleted here only on failure; after a successful Load it stays open for
  // the font, unlike in LoadFont.
  Result r = OpenStream(
      path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ | KOB::FS::OPEN_SHARE_WRITE, &stream);
  if (r) return r == NOTFOUND ? r : UNKNOWNERROR;
  CPageFont* font = new (std::nothrow) CPageFont;
  if (!font || !font->Load(stream, true)) {
    delete font;
    delete stream;
    return UNKNOWNERROR;
  }
  font->SetDrawer(&CAAPageFontDrawer::Shared());
  *object = static_cast<CAbcFont*>(font);
  return nullptr;
}

// The path under which a name is saved: the name whole when it has a scheme other than
// "file:"; otherwise what follows the scheme and its authority, without the '#' fragment.
Result SavePath(const char* name, char* out, std::size_t capacity) {
  // A colon counts as the end of a scheme only when it comes before any slash or '#', so "dir/a:b"
  // is a plain path.
  const char* stop = std::strpbrk(name, ":/#");
  const char* path = name;
  if (stop && *stop == ':') {
    const std::size_t schemeLength = std::size_t(stop - name);
    const bool file = schemeLength == 4 && Lower(name[0]) == 'f' && Lower(name[1]) == 'i' &&
                      Lower(name[2]) == 'l' && Lower(name[3]) == 'e';
    if (!file) path = nullptr;
    else path = stop + 1;
  }
  std::size_t length;
  if (!path) {
    path = name;
    length = std::strlen(name);
  } else {
    if (path[0] == '/' && path[1] == '/') path += 2 + std::strcspn(path + 2, "/#");
    length = std::strcspn(path, "#");
  }
  // A length equal to capacity is refused as well, since the terminating zero needs a byte.
  if (length == 0 || length >= capacity) return BADPARAMS;
  std::memcpy(out, path, length);
  out[length] = 0;
  return nullptr;
}

}  // namespace

// ---- Base loader

Result CRL::Load(u32, const char*, void**, s32) { return NOTIMPLEMENTED; }
// The base class handles no type itself; a derived loader overrides what it supports.
Result CRL::Save(u32, const char*, void*, s32) { return NOTIMPLEMENTED; }
Result CRL::Release(u32, void**) { return NOTIMPLEMENTED; }
void* CRL::GetInfo() { return m_Inner ? m_Inner->GetInfo() : nullptr; }

// ---- Default loader

Result CDefRL::Load(u32 type, const char* name, void** object, s32 extra) {
  if (!name) return BADPARAMS;
  // Sorts out foreign types first, so that the next loader receives the out pointer unchecked and
  // untouched.
  switch (type) {
    case RES_INI:
    case RES_IMAGE:
    case RES_FONT:
    case RES_PAGE_FONT:
    case RES_IMAGE_OPTIONS:
      break;
    default:
      return m_Next ? m_Next->Load(type, name, object, extra) : nullptr;
  }
  if (!object) return BADPARAMS;
  // Nothing is left in the out pointer when loading fails.
  *object = nullptr;
  switch (type) {
    case RES_INI:
      return LoadIni(name, object);
    case RES_IMAGE:
      return LoadImage(name, object);
    case RES_FONT:
      return LoadFont(name, object);
    case RES_PAGE_FONT:
      return LoadPageFontResource(name, object);
    // RES_IMAGE_OPTIONS: the name ends at the first comma or semicolon, so "a.tga,3" loads
    // "a.tga". Cutting the rest off also lets LoadImage see the real file ending.
    default: {
      // A longer file name is refused rather than cut.
      const std::size_t length = std::strcspn(name, ",;");
      if (length > kMaxResourcePath) return BADPARAMS;
      char path[kMaxResourcePath + 1];
      std::memcpy(path, name, length);
      path[length] = 0;
      return LoadImage(path, object);
    }
  }
}

Result CDefRL::Save(u32 type, const char* name, void* object, s32 extra) {
  if (!name || !object) return BADPARAMS;
  // Page fonts and images with options can be loaded here but not saved, so they are passed on
  // like foreign types.
  if (type != RES_INI && type != RES_IMAGE && type != RES_FONT)
    return m_Next ? m_Next->Save(type, name, object, extra) : NOTIMPLEMENTED;
  char path[kMaxResourcePath + 1];
  if (Result r = SavePath(name, path, sizeof path)) return r;
  switch (type) {
    case RES_INI:
      return static_cast<CHashIni*>(object)->SaveFile(path);
    case RES_IMAGE:
      return SaveBMP(path, static_cast<CBitmap*>(object), 0);
    default: {
      Result r = nullptr;
      // Opening truncates the file, so its earlier contents are gone even if the font's Save then
      // fails.
      CFileStream* stream = OpenFileStream(
          path, STREAM_READ | STREAM_WRITE | STREAM_CREATE | STREAM_TRUNCATE, &r);
      if (!stream) return r;
      r = static_cast<CFont*>(object)->Save(stream);
      delete stream;
      return r;
    }
  }
}

// Clears the caller's pointer after deleting, so releasing the same variable twice does no harm:
// the second call deletes null.
Result CDefRL::Release(u32 type, void** object) {
  if (!object) return BADPARAMS;
  switch (type) {
    case RES_INI:
      delete static_cast<CHashIni*>(*object);
      break;
    case RES_IMAGE:
    case RES_IMAGE_OPTIONS:
      delete static_cast<CBitmap*>(*object);
      break;
    case RES_FONT:
      delete static_cast<CFont*>(*object);
      break;
    case RES_PAGE_FONT:
      // LoadPageFontResource stored the pointer as CAbcFont, and an untyped pointer must be cast
      // back to that same class, since a base part can lie at another address than the whole
      // object.
      delete static_cast<CAbcFont*>(*object);
      break;
    default:
      return BADPARAMS;
  }
  *object = nullptr;
  return nullptr;
}

CRL* GetResourceLoader() { return g_Loader; }
// Only stores the pointer: the previous loader is not deleted, and the new one must outlive its
// use through GetResourceLoader.
void SetResourceLoader(CRL* loader) { g_Loader = loader; }

}  // namespace DOKA
