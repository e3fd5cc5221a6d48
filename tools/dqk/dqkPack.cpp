// Sub-commands that build, list, unpack and read pack archives.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "KOB/fsWin.h"
#include "dqkCodec.h"
#include "dqkCommand.h"
#include "toolInput.h"
#include "toolOutput.h"

using namespace KOB;

namespace DQK {

namespace {

// Spans per pool entry, as for saved games: files are written whole, so one span each is usual.
constexpr u32 kSpansPerEntry = 8;

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

// A native file system over the folder that holds path, and path's name inside it.
struct Place {
  RCPtr<IFileSystem> fs;
  std::string name;
};

Place NativePlace(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0                ? std::string("/")
                                                         : path.substr(0, slash);
  Place place;
  try {
    CreateNativeFS(place.fs, folder.c_str());
  } catch (const FS::Exception&) {
    Fail(path + ": no such folder " + folder);
  }
  place.name = slash == std::string::npos ? path : path.substr(slash + 1);
  return place;
}

RCPtr<IFileSystem> NativeFolder(const std::string& folder) {
  RCPtr<IFileSystem> fs;
  try {
    CreateNativeFS(fs, folder.c_str());
  } catch (const FS::Exception&) {
    Fail(folder + ": no such folder");
  }
  return fs;
}

// The tool reports one line per failure itself; the file systems' own error lines stay quiet.
void QuietLogs() {
  Debug::SetCategory("fsPool", false);
  Debug::SetCategory("fsPack", false);
}

// The archive is read whole into memory and the pool opened over the copy.
RCPtr<IFileSystem> OpenPack(const std::string& archive) {
  QuietLogs();
  const std::string fault = ToolInput::Fault(archive, "a pack archive");
  if (!fault.empty()) Fail(archive + ": " + fault);
  Place at = NativePlace(archive);
  RCPtr<IBlock> file;
  try {
    at.fs->OpenFile(file, at.name.c_str(), FS::OPEN_READ | FS::OPEN_SHARE_READ);
  } catch (const FS::ExNotFound&) {
    Fail(archive + ": no such file");
  } catch (const Exception&) {
    Fail(archive + ": cannot be opened");
  }
  RCPtr<IBlock> copy = CreateMemBlock(65536);
  CopyBlock(file, copy);
  try {
    return CreatePackFS(OpenBlockPool(copy));
  } catch (const Exception&) {
    Fail(archive + ": not a pack archive, or a damaged one");
  }
}

// Visits every entry below folder depth first, each folder before its contents, with its
// attribute word.
void Walk(IFileSystem& fs, const std::string& folder,
          const std::function<void(const std::string&, u32)>& visit) {
  RCPtr<FS::IEnum> e;
  fs.FindFirst(e, folder.c_str());
  for (; e->IsValid(); e->Next()) {
    const std::string path = e->GetPath();
    const u32 attributes = e->GetAttributes();
    visit(path, attributes);
    if (attributes & FS::ATTR_FOLDER) Walk(fs, path, visit);
  }
}

// A file that "create --compress" stored page-compressed carries this attribute bit (the one
// Windows gives compressed files); the game decodes such files by their tag alone.
constexpr u32 kAttrCompressed = 0x800;

// The bytes of a packed file as they were given to "create": the decoded view of a file stored
// compressed, else the stored block.
RCPtr<IBlock> OpenPackedFile(IFileSystem& pack, const std::string& archive, const std::string& path,
                             u32 attributes) {
  RCPtr<IBlock> b;
  pack.OpenFile(b, path.c_str(), FS::OPEN_READ | FS::OPEN_SHARE_READ);
  if (!(attributes & kAttrCompressed)) return b;
  try {
    return OpenDecompressed(b);
  } catch (const std::runtime_error&) {
    Fail(archive + ": damaged pack archive (" + path + " is marked compressed but is not)");
  }
}

// Reading a damaged archive fails with one message, whatever the fault.
void ReadingPack(const std::string& archive, const std::function<void()>& work) {
  try {
    work();
  } catch (const FS::ExNotFound&) {
    throw;
  } catch (const Exception&) {
    Fail(archive + ": damaged pack archive");
  }
}

int Create(const std::vector<std::string>& allArgs) {
  // "--compress CODEC" stores every file page-compressed with that codec.
  std::vector<std::string> args = allArgs;
  std::string codec;
  if (args.size() == 4 && args[0] == "--compress") {
    codec = args[1];
    if (!IsCodecName(codec)) Fail(codec + ": unknown codec (LZIS, LZSS or ZLIB)");
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2) throw UsageError();
  QuietLogs();
  const std::string& archive = args[0];
  const std::string fault = ToolInput::Fault(args[1], "a folder to pack", ToolInput::Want::Folder);
  if (!fault.empty()) Fail(args[1] + ": " + fault);
  RCPtr<IFileSystem> source = NativeFolder(args[1]);
  RCPtr<IBlock> storage = CreateMemBlock(65536);
  {
    RCPtr<IFileSystem> pack = CreatePackFS(CreateBlockPool(storage, kSpansPerEntry));
    // Native listings are sorted by name, so the same tree always gives the same archive.
    Walk(*source, "", [&](const std::string& path, u32 attributes) {
      const bool isFolder = attributes & FS::ATTR_FOLDER;
      try {
        if (pack->Exists(path.c_str())) Fail(args[1] + "/" + path + ": names differ only in case");
        if (isFolder) {
          pack->CreateFolder(path.c_str());
          return;
        }
        RCPtr<IBlock> in, out;
        source->OpenFile(in, path.c_str(), FS::OPEN_READ | FS::OPEN_SHARE_READ);
        pack->OpenFile(out, path.c_str(), FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
        if (codec.empty()) {
          CopyBlock(in, out);
          return;
        }
        CompressBlock(codec, in, out);
        out.Reset();
        pack->SetAttributes(path.c_str(), kAttrCompressed, 0);
      } catch (const Exception&) {
        Fail(args[1] + "/" + path + ": cannot be packed");
      }
    });
    pack->Flush();
  }
  std::vector<u8> bytes(storage->GetSize());
  if (!bytes.empty()) storage->Read(0, bytes.data(), u32(bytes.size()));
  const std::string unwritten = ToolOutput::Write(archive, bytes.data(), bytes.size());
  if (!unwritten.empty()) Fail(archive + ": " + unwritten);
  return 0;
}

int List(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError();
  RCPtr<IFileSystem> pack = OpenPack(args[0]);
  std::vector<std::string> lines;
  ReadingPack(args[0], [&] {
    Walk(*pack, "", [&](const std::string& path, u32 attributes) {
      if (attributes & FS::ATTR_FOLDER) {
        lines.push_back(path + "/ 0");
        return;
      }
      RCPtr<IBlock> b = OpenPackedFile(*pack, args[0], path, attributes);
      lines.push_back(path + " " + std::to_string(b->GetSize()));
    });
  });
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}

int Extract(const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError();
  RCPtr<IFileSystem> pack = OpenPack(args[0]);
  const std::string made = ToolOutput::MakeFolder(args[1]);
  if (!made.empty()) Fail(args[1] + ": " + made);
  RCPtr<IFileSystem> target = NativeFolder(args[1]);
  ReadingPack(args[0], [&] {
    Walk(*pack, "", [&](const std::string& path, u32 attributes) {
      const bool isFolder = attributes & FS::ATTR_FOLDER;
      RCPtr<IBlock> in, out;
      if (!isFolder) in = OpenPackedFile(*pack, args[0], path, attributes);
      // The native side refuses names that would leave the folder ("..", links out of it).
      try {
        if (isFolder) {
          target->CreateFolder(path.c_str());
          return;
        }
        target->OpenFile(out, path.c_str(), FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
        CopyBlock(in, out);
        out->Flush();
      } catch (const FS::Exception& e) {
        Fail(args[1] + "/" + path + ": " + ToolOutput::Unwritten(e.GetSystemError()));
      } catch (const Exception&) {
        Fail(args[1] + "/" + path + ": " + ToolOutput::Unwritten(0));
      }
    });
  });
  return 0;
}

int Cat(const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError();
  RCPtr<IFileSystem> pack = OpenPack(args[0]);
  RCPtr<IBlock> b;
  try {
    ReadingPack(args[0], [&] {
      b = OpenPackedFile(*pack, args[0], args[1], pack->GetAttributes(args[1].c_str()));
    });
  } catch (const FS::ExNotFound&) {
    Fail(args[1] + ": not in " + args[0]);
  }
  const u32 size = b->GetSize();
  std::vector<u8> buffer(std::min<u32>(size, 1 << 20));
  ReadingPack(args[0], [&] {
    for (u32 at = 0; at < size;) {
      const u32 k = std::min<u32>(u32(buffer.size()), size - at);
      b->Read(at, buffer.data(), k);
      // A failed write ends the copy; main's last flush names standard output with the reason.
      if (std::fwrite(buffer.data(), 1, k, stdout) != k) return;
      at += k;
    }
  });
  return 0;
}

Command g_Create("create", "create [--compress LZIS|LZSS|ZLIB] ARCHIVE FOLDER   pack a folder tree", Create);
Command g_List("list", "list ARCHIVE            one line per entry: path, size", List);
Command g_Extract("extract", "extract ARCHIVE FOLDER  unpack into a folder", Extract);
Command g_Cat("cat", "cat ARCHIVE PATH        one file's bytes to standard output", Cat);

}  // namespace

}  // namespace DQK
