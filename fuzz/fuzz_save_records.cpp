// The two records of a save read from untrusted bytes: the description ("savegame.ini") and the
// message box record ("message.pst"). The first byte picks the reader. Reading never crashes;
// a description read, written and read again gives the same record, and a message record either
// throws or reads the same when written back.
#include <cstdlib>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crException.h"
#include "KOB/fs.h"
#include "KOB/fsDispatch.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/shell/SaveGame.h"
#include "support/MemFS.h"

using namespace KOB;
namespace GS = ZUN::GameState;

namespace {

void Root() {
  static bool done = false;
  if (done) return;
  done = true;
  RCPtr<IDispatchFS> dispatch;
  CreateDispatchFS(dispatch);
  dispatch->Mount(RCPtr<IFileSystem>(new KOBTest::MemFS), "");
  FS::SetRoot(RCPtr<IFileSystem>(dispatch.Get()));
}

bool Same(const GS::SaveInfo& a, const GS::SaveInfo& b) {
  return a.game == b.game && a.version == b.version && a.sg_version == b.sg_version &&
         a.type == b.type && a.mission == b.mission && a.world == b.world &&
         a.camera == b.camera && a.lookat == b.lookat && a.challenge_score == b.challenge_score &&
         a.current_challenge == b.current_challenge && a.gtime == b.gtime && a.user == b.user &&
         a.autosave == b.autosave;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Root();
  const u8 kind = data[0];
  ++data;
  --size;
  if (kind & 1) {
    GS::SaveInfo info;
    ZUN::SaveGame::ReadDescriptionBytes(data, u32(size), info);
    // Values holding line ends or leading blanks do not survive an INI document; the rest do.
    for (const std::string* s : {&info.version, &info.world, &info.user})
      if (s->find_first_of("\r\n") != std::string::npos) return 0;
    if (!ZUN::SaveGame::WriteDescription("d.ini", info)) std::abort();
    GS::SaveInfo back;
    if (!ZUN::SaveGame::ReadDescription("d.ini", back)) std::abort();
    if (!Same(info, back)) std::abort();
    return 0;
  }
  ZUN::MessageBoxRequest box;
  try {
    ZUN::SaveGame::ReadMessageRecordBytes(data, u32(size), box);
  } catch (const KOB::Exception&) {
    return 0;
  }
  ZUN::SaveGame::WriteMessageRecord("m.pst", box);
  ZUN::MessageBoxRequest back;
  ZUN::SaveGame::ReadMessageRecord("m.pst", back);
  if (back.kind != box.kind || back.text != box.text || back.title != box.title ||
      back.result.offset != box.result.offset)
    std::abort();
  return 0;
}
