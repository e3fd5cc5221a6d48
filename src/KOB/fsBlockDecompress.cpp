/*
 * Wraps a base file system so that plain read opens can return decoded data. OpenFile opens the
 * stored block through the base, compares its first four bytes with the codec list that
 * RegisterCodec fills, and swaps in the opener's block on a match. The other path operations are
 * forwarded with their arguments unchanged. A codec affects opens made after it is registered;
 * blocks already handed out stay as they are.
 */
#include "KOB/fsBlockDecompress.h"

#include <vector>

#include "KOB/blkLZIS.h"
#include "KOB/blkLZSS.h"
#include "KOB/blkZLIB.h"
#include "KOB/crDebug.h"

namespace KOB {

namespace {

Debug::Category g_CatDecompress("Decompress", true, 0);

class CBlockDecompressFS : public IBlockDecompressFS, public CRefCounted {
 public:
  explicit CBlockDecompressFS(RCPtr<IFileSystem> base) : m_Base(std::move(base)) {}

  void RegisterCodec(u32 tag, CodecOpener opener) override {
    // Replacing the opener in place keeps tags unique in the list, so OpenFile can stop at the
    // first match.
    for (Codec& c : m_Codecs)
      if (c.tag == tag) {
        c.opener = opener;
        return;
      }
    if (m_Codecs.empty()) m_Codecs.reserve(8);
    m_Codecs.push_back({tag, opener});
  }

  void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) override {
    RCPtr<IBlock> stored;
    m_Base->OpenFile(stored, path, flags);
    // The stored block is the result from here on, so the early returns below and a rejected
    // header leave the caller with a usable block.
    out = stored;
    if (flags & (FS::OPEN_RAW | FS::OPEN_WRITE)) return;
    // A file of 0 to 3 bytes cannot hold a tag, and the four-byte read below would run past its
    // end.
    if (stored->GetSize() < 4) return;
    u8 head[4];
    stored->Read(0, head, 4);
    const u32 tag = LoadLE32(head);
    for (const Codec& c : m_Codecs) {
      if (c.tag != tag) continue;
      try {
        // When the opener throws ExBadHeader the assignment does not happen and out still holds
        // the stored block. Other exceptions go on to the caller.
        out = c.opener(stored);
      } catch (const CPageCompressBlock::ExBadHeader&) {
        // A plain file that merely begins with the tag: read it as it is stored.
        KOB_LOG(g_CatDecompress,
                "%s: begins with a codec tag but is not compressed; read as stored",
                path ? path : "");
      }
      return;
    }
  }

  void FindFirst(RCPtr<FS::IEnum>& out, const char* folder) override {
    m_Base->FindFirst(out, folder);
  }
  bool Exists(const char* path) override { return m_Base->Exists(path); }
  void Delete(const char* path) override { m_Base->Delete(path); }
  void Rename(const char* oldPath, const char* newPath) override {
    m_Base->Rename(oldPath, newPath);
  }
  void Replace(const char* from, const char* to) override { m_Base->Replace(from, to); }
  u32 GetAttributes(const char* path) override { return m_Base->GetAttributes(path); }
  void SetAttributes(const char* path, u32 set, u32 clear) override {
    m_Base->SetAttributes(path, set, clear);
  }
  void CreateFolder(const char* path) override { m_Base->CreateFolder(path); }
  bool Reserved8(const char* path, u32 a, u32 b) override { return m_Base->Reserved8(path, a, b); }
  void GetMetadata(RCPtr<IBlock>& out, const char* path, const Atom& key) override {
    m_Base->GetMetadata(out, path, key);
  }
  bool Reserved10(const char* path, u32 a, u32 b) override {
    return m_Base->Reserved10(path, a, b);
  }
  bool SetMetadata(const char* path, const Atom& key, RCPtr<IBlock> value) override {
    return m_Base->SetMetadata(path, key, std::move(value));
  }
  void Flush() override { m_Base->Flush(); }
  void GetBaseFS(RCPtr<IFileSystem>& out) override { out = m_Base; }

 private:
  struct Codec {
    u32 tag;
    CodecOpener opener;
  };
  RCPtr<IFileSystem> m_Base;
  std::vector<Codec> m_Codecs;  // searched in registration order
};

}  // namespace

void CreateBlockDecompressFS(RCPtr<IBlockDecompressFS>& out, RCPtr<IFileSystem> base) {
  // Refused here because the methods use m_Base without testing it.
  if (!base) KOB_THROW(Exception);
  out = new CBlockDecompressFS(std::move(base));
}

void RegisterStandardCodecs(IBlockDecompressFS& fs) {
  fs.RegisterCodec(LZSS::kTag, OpenLZSSBlock);
  fs.RegisterCodec(LZIS::kTag, OpenLZISBlock);
  fs.RegisterCodec(CZlibBlock::kTag, OpenZlibBlock);
}

}  // namespace KOB
