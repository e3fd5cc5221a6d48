// Loads arbitrary bytes as a string builder record: the load either succeeds or throws
// KOB::Exception leaving the builders as they were, and a loaded record saves to the very bytes
// it was read from.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZSC/scStringBuilder.h"

using namespace KOB;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TAZSC::StringBuilders builders;
  builders.Append(-1, "before", 6);
  u64 left = 0;
  try {
    RCPtr<IPersistStream> in;
    Persist::OpenStream(in, Persist::MODE_READ, CreateStaticMemBlock(data, u32(size)));
    builders.Persist(in.Get());
    left = in->GetBytesLeft();
  } catch (const KOB::Exception&) {
    if (builders.Count() != 1 || builders.Get(-1) != "before") std::abort();
    return 0;
  }
  RCPtr<IBlock> block = CreateMemBlock(64);
  RCPtr<IPersistStream> out;
  Persist::OpenStream(out, Persist::MODE_WRITE, block);
  builders.Persist(out.Get());
  out->Close();
  const std::size_t used = size - std::size_t(left);
  std::vector<u8> saved(block->GetSize());
  if (!saved.empty()) block->Read(0, saved.data(), u32(saved.size()));
  if (saved.size() != used || (used && std::memcmp(saved.data(), data, used) != 0)) std::abort();
  return 0;
}
