// Screenshot and render-target files: PNG and BMP through stb_image_write, TGA and JPEG through
// the system library's writers; all written through the file system.
#include <cctype>
#include <cstring>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "KOB/imgJpeg.h"
#include "XJ/reRenderDevice.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace XJ {

namespace {

std::string g_ScreenshotFolder = "Screenshots/";

// stb_image_write delivers its output through this callback, possibly in several pieces, so each
// piece goes onto the end of the vector passed as context.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

// Compares the last four characters in lower case, so "SHOT.PNG" counts as PNG, while a name in
// ".jpeg" ends in "jpeg" and gives None. At least one character must stand before the extension:
// "a.png" passes, ".png" alone does not.
ImageFileKind GetImageFileKind(const char* path) {
  if (!path) return ImageFileKind::None;
  const std::size_t n = std::strlen(path);
  if (n < 5) return ImageFileKind::None;
  char ext[5] = {};
  for (int i = 0; i < 4; ++i) ext[i] = char(std::tolower(static_cast<unsigned char>(path[n - 4 + i])));
  if (!std::strcmp(ext, ".png")) return ImageFileKind::Png;
  if (!std::strcmp(ext, ".tga")) return ImageFileKind::Tga;
  if (!std::strcmp(ext, ".bmp")) return ImageFileKind::Bmp;
  if (!std::strcmp(ext, ".jpg")) return ImageFileKind::Jpg;
  return ImageFileKind::None;
}

KOB::RCPtr<KOB::IBlock> OpenImageFileForWriting(const char* path) {
  std::string folder = path;
  const std::size_t slash = folder.rfind('/');
  if (slash != std::string::npos) {
    // "Screenshots/a.png" leaves "Screenshots"; a path without a slash creates no folder.
    folder.resize(slash);
    try {
      KOB::FS::CreateFolder(folder.c_str());
    } catch (const KOB::Exception&) {
      // An existing folder; a real failure shows when the file is opened.
    }
  }
  KOB::RCPtr<KOB::IBlock> file;
  KOB::FS::OpenFile(file, path, KOB::FS::OPEN_WRITE | KOB::FS::OPEN_CREATE | KOB::FS::OPEN_TRUNCATE);
  return file;
}

// image.bgra must hold width * height * 4 bytes. Callers turn None away first, since whatever is
// not Jpg, Tga or Png is encoded as BMP here.
void WriteImageFile(const char* path, const Image& image, ImageFileKind kind) {
  const std::size_t pixels = std::size_t(image.width) * image.height;
  if (kind == ImageFileKind::Jpg) {
    KOB::RCPtr<KOB::IBlock> source = KOB::CreateStaticMemBlock(image.bgra.data(), KOB::u32(image.bgra.size()));
    KOB::RCPtr<KOB::IBlock> file = OpenImageFileForWriting(path);
    KOB::WriteJpeg(source, file, image.width, image.height, 97);
    file->Flush();
    return;
  }
  if (kind == ImageFileKind::Tga) {
    std::vector<std::uint8_t> bgr(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) std::memcpy(&bgr[i * 3], &image.bgra[i * 4], 3);
    KOB::RCPtr<KOB::IBlock> file = OpenImageFileForWriting(path);
    KOB::WriteTga(bgr.data(), file, image.width, image.height);
    file->Flush();
    return;
  }
  // stb_image_write wants red first, so a pixel stored as 10, 20, 30, 255 becomes 30, 20, 10.
  std::vector<std::uint8_t> rgb(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgb[i * 3] = image.bgra[i * 4 + 2];
    rgb[i * 3 + 1] = image.bgra[i * 4 + 1];
    rgb[i * 3 + 2] = image.bgra[i * 4];
  }
  // Encoding into memory first means that a failed encode throws before the file is opened, so an
  // existing file is not truncated for nothing.
  std::vector<std::uint8_t> encoded;
  const int ok = kind == ImageFileKind::Png
                     ? stbi_write_png_to_func(Append, &encoded, image.width, image.height, 3,
                                              rgb.data(), image.width * 3)
                     : stbi_write_bmp_to_func(Append, &encoded, image.width, image.height, 3,
                                              rgb.data());
  if (!ok || encoded.empty()) KOB_THROW(KOB::Exception);
  KOB::RCPtr<KOB::IBlock> file = OpenImageFileForWriting(path);
  file->SetSize(KOB::u32(encoded.size()));
  file->Write(0, encoded.data(), KOB::u32(encoded.size()));
  file->Flush();
}

void SetScreenshotFolder(const char* folder) {
  g_ScreenshotFolder = folder ? folder : "";
  // ScreenshotPathFromScript joins folder and name directly, so "Shots" has to become "Shots/". An
  // empty folder stays empty and adds no prefix.
  if (!g_ScreenshotFolder.empty() && g_ScreenshotFolder.back() != '/') g_ScreenshotFolder += '/';
}

const std::string& GetScreenshotFolder() { return g_ScreenshotFolder; }

// Returns an empty string for a refused name. Slashes, backslashes and colons fail the character
// test, so the name cannot choose another folder: "shot 01.png" gives "Screenshots/shot 01.png"
// under the default folder, "sub/a.png" gives nothing.
std::string ScreenshotPathFromScript(const char* name) {
  if (!name || !*name || std::strlen(name) > 128) return {};
  if (GetImageFileKind(name) == ImageFileKind::None) return {};
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!std::isalnum(c) && c != '_' && c != '-' && c != ' ' && c != '.') return {};
  }
  if (name[0] == '.' || std::strstr(name, "..")) return {};
  return g_ScreenshotFolder + name;
}

}  // namespace XJ
