// Challenge mode's inputs from arbitrary bytes; the first byte picks the reader: the online list
// document, one challenge record, a local high-score file, or the definitions file followed by
// the generation of every realm's challenge. Nothing may crash, hang or leak; a record that reads
// writes back the same bytes every time.
#include <cstdlib>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/psPersistStream.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/modes/HighScore.h"
#include "support/MemFS.h"

using namespace KOB;
using CM = ZUN::ChallengeMode;

namespace {

std::string Written(CM::ChallengeZV& c) {
  RCPtr<IBlock> out = CreateMemBlock(256);
  RCPtr<IPersistStream> stream;
  Persist::OpenStream(stream, Persist::MODE_WRITE, out);
  c.Persist(stream.Get());
  stream->Close();
  std::string bytes(std::size_t(out->GetSize()), '\0');
  if (!bytes.empty()) out->Read(0, bytes.data(), u32(bytes.size()));
  return bytes;
}

void Record(const std::string& bytes) {
  CM::ChallengeZV c;
  try {
    RCPtr<IPersistStream> in;
    Persist::OpenStream(in, Persist::MODE_READ, CreateStaticMemBlock(bytes.data(), u32(bytes.size())));
    c.Persist(in.Get());
    if (in->GetBytesLeft()) return;
  } catch (const Exception&) {
    return;
  }
  // Written and read again, it writes the same bytes (texts read back are cut at a zero byte,
  // so the first writing may be shorter than the input).
  const std::string once = Written(c);
  CM::ChallengeZV again;
  RCPtr<IPersistStream> in;
  Persist::OpenStream(in, Persist::MODE_READ, CreateStaticMemBlock(once.data(), u32(once.size())));
  again.Persist(in.Get());
  if (in->GetBytesLeft() || Written(again) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (Debug::SetCategory("Debug", false), Debug::SetCategory("realms_browser", false), true);
  (void)quiet;
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      std::vector<ZUN::HighScore::OnlineEntry> list;
      const bool ok = ZUN::HighScore::ParseOnlineList(bytes.data(), bytes.size(), 6, list);
      if (ok != (list.size() == 6)) std::abort();
      break;
    }
    case 1:
      Record(bytes);
      break;
    case 2:
    case 3: {
      RCPtr<KOBTest::MemFS> mem(new KOBTest::MemFS);
      FS::SetRoot(RCPtr<IFileSystem>(mem.Get()));
      if (data[0] % 4 == 2) {
        mem->Put("AppData/Users/highscore1.dat", bytes);
        CM::LoadLocalHighScores(1);
        for (s32 row = 0; CM::GetLocalHighScore(row); ++row) {
        }
        CM::ClearLocalHighScores();
      } else {
        mem->Put("data/challenges.xml", bytes);
        if (CM::LoadChallenges())
          for (s32 id = -1; id <= CM::GetRealmCount(); ++id)
            for (s32 seed : {0, 1, -7, 123456789}) CM::GenerateChallenge(id, seed);
      }
      FS::ClearRoot();
      break;
    }
  }
  return 0;
}
