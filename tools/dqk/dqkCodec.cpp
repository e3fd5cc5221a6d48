// The pack tool's compress and decompress commands.
#include "dqkCodec.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

#include "KOB/blkLZIS.h"
#include "KOB/blkLZSS.h"
#include "KOB/blkMemBlock.h"
#include "KOB/blkZLIB.h"
#include "dqkCommand.h"
#include "toolInput.h"
#include "toolOutput.h"

using namespace KOB;

namespace DQK {

namespace {

// Converts whole files between plain and page-compressed form for two commands, and offers the
// same steps on blocks to other code. Bytes go from the file into a memory block, through a codec
// block laid over the compressed side, into a second memory block and then out. The output file is
// written last, so a conversion that throws leaves it alone. Compressing takes the codec from its
// name, decompressing from the leading tag.
constexpr u32 kPageSize = 32768;

std::string Upper(std::string s) {
  // The cast matters because toupper is undefined for negative values, which bytes from 0x80 up
  // are where char is signed.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

RCPtr<IBlock> LoadFile(const std::string& path, const char* what, ToolInput::Want want) {
  const std::string fault = ToolInput::Fault(path, what, want);
  if (!fault.empty()) throw std::runtime_error(path + ": " + fault);
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) throw std::runtime_error(path + ": cannot be read");
  const std::streamoff size = f.tellg();
  // Block sizes are 32 bits: without this test a file of 4 GiB plus 1 byte would be loaded as 1
  // byte. A negative size means that tellg failed.
  if (size < 0 || size > std::streamoff(0xFFFFFFFFu))
    throw std::runtime_error(path + ": too large");
  RCPtr<IBlock> block = CreateMemBlock(65536);
  block->SetSize(u32(size));
  auto* mem = static_cast<CMemBlock*>(block.Get());
  // The file was opened at its end to learn the size, so reading has to go back to the start.
  f.seekg(0);
  if (size && !f.read(reinterpret_cast<char*>(mem->GetData()), size))
    throw std::runtime_error(path + ": cannot be read");
  return block;
}

void SaveFile(const std::string& path, RCPtr<IBlock> block) {
  const u32 n = block->GetSize();
  std::vector<char> bytes(n);
  // An empty block skips the read but still reaches Write, with 0 bytes.
  if (n) block->Read(0, bytes.data(), n);
  const std::string fault = ToolOutput::Write(path, bytes.data(), n);
  if (!fault.empty()) throw std::runtime_error(path + ": " + fault);
}

int Compress(const std::vector<std::string>& args) {
  // Checking the codec name here gives a wrong one the usage text before any file is read.
  if (args.size() != 3 || !IsCodecName(args[0])) throw UsageError{};
  RCPtr<IBlock> target = CreateMemBlock(65536);
  // Any bytes, none too, are a file to compress.
  CompressBlock(args[0], LoadFile(args[1], "a file to compress", ToolInput::Want::File), target);
  SaveFile(args[2], target);
  return 0;
}

int Decompress(const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError{};
  RCPtr<IBlock> target = CreateMemBlock(65536);
  // Loaded outside the try, since LoadFile's messages already start with the path and would get it
  // twice.
  RCPtr<IBlock> source = LoadFile(args[0], "a page-compressed file", ToolInput::Want::NonEmptyFile);
  try {
    DecompressBlock(source, target);
  } catch (const Exception&) {
    throw std::runtime_error(args[0] + ": damaged or cut short page-compressed file");
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(args[0] + ": " + e.what());
  }
  SaveFile(args[1], target);
  return 0;
}

const Command g_Compress("compress", "compress LZIS|LZSS|ZLIB IN OUT   writes IN page-compressed",
                         Compress);
const Command g_Decompress("decompress", "decompress IN OUT   decodes a page-compressed file",
                           Decompress);

}  // namespace

bool IsCodecName(const std::string& name) {
  const std::string n = Upper(name);
  return n == "LZIS" || n == "LZSS" || n == "ZLIB";
}

void CompressBlock(const std::string& codec, RCPtr<IBlock> source, RCPtr<IBlock> target) {
  const std::string n = Upper(codec);
  RCPtr<IBlock> block;
  // Emptied before the codec block is laid over it; an unknown codec therefore throws with target
  // already cleared.
  target->SetSize(0);
  if (n == "LZIS")
    block = CreateLZISBlock(target, kPageSize, 2);
  else if (n == "LZSS")
    block = CreateLZSSBlock(target, kPageSize, LZSS::kDefaultParameter);
  else if (n == "ZLIB")
    block = CreateZlibBlock(target, kPageSize, -1);
  else
    throw std::runtime_error("unknown codec " + codec + " (LZIS, LZSS or ZLIB)");
  CopyBlock(source, block);
  // Callers read target as soon as this returns, so anything the codec block still holds must be
  // written out now.
  block->Flush();
}

RCPtr<IBlock> OpenDecompressed(RCPtr<IBlock> source) {
  u8 tag[4] = {};
  // A source under four bytes is not read, and the tag stays zero.
  if (source->GetSize() >= 4) source->Read(0, tag, 4);
  RCPtr<IBlock> block;
  // The tag is read lowest byte first: bytes 1, 2, 3, 4 give 0x04030201.
  switch (LoadLE32(tag)) {
    case LZIS::kTag:
      block = OpenLZISBlock(source);
      break;
    case LZSS::kTag:
      block = OpenLZSSBlock(source);
      break;
    case CZlibBlock::kTag:
      block = OpenZlibBlock(source);
      break;
    default:
      throw std::runtime_error("not a page-compressed file (no LZIS, LZSS or ZLIB tag)");
  }
  return block;
}

// Copying the decoded view is the whole decompression, so a fault thrown during the copy can leave
// target partly filled.
void DecompressBlock(RCPtr<IBlock> source, RCPtr<IBlock> target) {
  CopyBlock(OpenDecompressed(source), target);
}

}  // namespace DQK
