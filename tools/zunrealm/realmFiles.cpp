/*
 * Gives the realm tools one way to address files and to word failures. Path turns a command-line
 * path into the form used under the mounted root, without a leading slash, and Shown puts the
 * slash back for messages. MountMachine has to run before anything that reaches KOB::FS.
 * FailOnFile, FailOnOutput and DescribeCurrentException rethrow the exception in flight, so they
 * may be called only while one is being handled.
 */
#include "realmFiles.h"

#include <charconv>
#include <cstring>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "KOB/blkPageCompress.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geTerrain.h"

namespace RealmTool {

// Runs parallel to kMissingMessages: the same index must mean the same grid in both.
const char* const kGridNames[4] = {"realm.terrain", "realm.type", "realm.road", "realm.water"};
const char* const kMissingMessages[4] = {"Missing realm-heightmap file.",
                                         "Missing realm-typemap files.",
                                         "Missing realm-roadmap files.",
                                         "Missing realm-watermap files."};

void MountMachine() {
  KOB::RCPtr<KOB::IFileSystem> root;
  KOB::CreateNativeFS(root, "/");
  KOB::FS::SetRoot(root);
}

void Unmount() { KOB::FS::ClearRoot(); }

std::string Path(const std::string& given) {
  // Dot segments are resolved by text alone, without following links. From /home/u, "../a/"
  // becomes "/home/a/" and ends as "home/a"; "/" ends as an empty string.
  std::filesystem::path p = std::filesystem::absolute(given).lexically_normal();
  std::string s = p.generic_string();
  while (!s.empty() && s.front() == '/') s.erase(0, 1);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string Shown(const std::string& fsPath) { return "/" + fsPath; }

std::string GridFile(const std::string& folder, const char* name) {
  std::string f = Path(folder);
  // An empty folder is the root itself, where joining would yield a leading slash.
  return f.empty() ? name : f + "/" + name;
}

std::string MissingGridMessage(const std::string& folder) {
  for (int k = 0; k < 4; ++k)
    if (!KOB::FS::Exists(GridFile(folder, kGridNames[k]).c_str()))
      return Shown(GridFile(folder, kGridNames[k])) + ": no such file (" + kMissingMessages[k] + ")";
  return {};
}

bool ParseInt(const char* text, KOB::s32& out) {
  const char* end = text + std::strlen(text);
  // std::from_chars accepts a minus sign but no plus, so a plus is skipped by hand.
  if (*text == '+') ++text;
  auto [at, ec] = std::from_chars(text, end, out);
  // Requiring the parse to stop at the end refuses "12x"; a number too large for 32 bits sets ec.
  return ec == std::errc() && at == end && at != text;
}

void FailOnFile(const std::string& fsPath) {
  const std::string what = DescribeCurrentException();
  // A message that names the file already passes unchanged.
  if (what.find(Shown(fsPath)) != std::string::npos) throw std::runtime_error(what);
  throw std::runtime_error(Shown(fsPath) + ": " + what);
}

void FailOnOutput(const std::string& fsPath, const char* what) {
  std::string reason;
  try {
    throw;
  } catch (const KOB::FS::Exception& e) {
    // The system's own text is preferred; an error number of zero means there is none.
    reason = e.GetSystemError() ? std::strerror(e.GetSystemError()) : DescribeCurrentException();
  } catch (...) {
    reason = DescribeCurrentException();
  }
  throw std::runtime_error(Shown(fsPath) + ": " + what + " (" + reason + ")");
}

void MakeFolder(const std::string& fsPath) {
  // Empty stands for the root, which needs no making.
  if (fsPath.empty()) return;
  KOB::u32 attributes = 0;
  bool there = false;
  try {
    there = KOB::FS::Exists(fsPath.c_str());
    if (there) attributes = KOB::FS::GetAttributes(fsPath.c_str());
    if (!there) KOB::FS::CreateFolder(fsPath.c_str());
  } catch (...) {
    FailOnOutput(fsPath, "cannot be made");
  }
  // Thrown outside the try, so FailOnOutput does not reword it as a failed creation.
  if (there && !(attributes & KOB::FS::ATTR_FOLDER)) throw std::runtime_error(Shown(fsPath) + ": is not a folder");
}

// The first matching handler wins, so specific types must stay above their bases.
std::string DescribeCurrentException() {
  try {
    throw;
  } catch (const TAZ::Terrain::ExImportSize& e) {
    // "Error importing PATH: what": the caller names the path.
    const std::string& m = e.GetMessage();
    // "Error importing a.raw: wrong size" is cut to "wrong size".
    const std::size_t colon = m.find(": ");
    return colon == std::string::npos ? m : m.substr(colon + 2);
  } catch (const KOB::FS::ExNotFound&) {
    return "file or folder not found";
  } catch (const KOB::FS::ExAccessDenied&) {
    return "access denied";
  } catch (const KOB::FS::ExBadPath&) {
    return "path not accepted";
  } catch (const KOB::FS::ExDiskFull&) {
    return "disk full";
  } catch (const KOB::FS::Exception&) {
    return "file-system error";
  } catch (const KOB::CPageCompressBlock::ExInvalidFormat&) {
    return "not a grid file (neither the raw grid nor a compressed block of it)";
  } catch (const KOB::Exception& e) {
    return std::string("error at ") + KOB::ShortFileName(e.GetFile()) + ":" +
           std::to_string(e.GetLine());
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace RealmTool
