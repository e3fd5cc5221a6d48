// Terrain data from outside: grid files and the terrain's saved block. The first byte picks the
// format. A grid file either loads or throws; a saved block either loads (and then saves, loads and
// saves again to the same bytes) or throws, leaving the terrain as it was.
#include <cstring>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geTerrain.h"

using namespace KOB;

namespace {

std::vector<u8> Save(TAZ::Terrain& t) {
  RCPtr<IBlock> block = CreateMemBlock(4096);
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_WRITE, block);
  t.Persist(s.Get());
  s->Close();
  std::vector<u8> bytes(block->GetSize());
  block->Read(0, bytes.data(), u32(bytes.size()));
  return bytes;
}

void Load(TAZ::Terrain& t, const u8* data, size_t size) {
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(data, u32(size)));
  t.Persist(s.Get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const u8 mode = data[0] % 2;
  ++data, --size;
  if (mode == 0) {
    // The height grid of 9 samples: 162 raw bytes, or a compressed block of them.
    std::vector<u8> grid(162, 0xEE);
    try {
      TAZ::Terrain::LoadGridBlock(CreateStaticMemBlock(data, u32(size)), 162, grid.data());
    } catch (const Exception&) {
    }
    return 0;
  }
  TAZ::Terrain t;
  t.Allocate(2);
  t.GetHeights()[0] = 4242;
  try {
    Load(t, data, size);
  } catch (const Exception&) {
    if (t.GetSamples() != 2 || t.GetHeights()[0] != 4242) std::abort();
    return 0;
  }
  const std::vector<u8> once = Save(t);
  TAZ::Terrain again;
  Load(again, once.data(), once.size());
  if (Save(again) != once) std::abort();
  return 0;
}
