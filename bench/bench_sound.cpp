// The sound back end's share of a frame: streaming (decode and requeue) for many voices, and the
// mixing of the loopback device for comparison.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "KOB/sndLib.h"
#include "sndSynth.h"

using namespace KOB;

namespace {

// 32 looping voices of a 22 kHz mono tone; each iteration is one 20 ms frame: Update, then the
// mix of that frame.
void BM_SoundFrame(benchmark::State& state) {
  const int voices = int(state.range(0));
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_sound";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "t.wav", std::ios::binary)
      << SndGen::EncodeWav(SndGen::Tone(22050, 1, 440, 3000, 0.3));
  RCPtr<IFileSystem> fs;
  CreateNativeFS(fs, folder.string().c_str());
  FS::SetRoot(fs);
  Platform::SoundDevice* device = nullptr;
  auto lib = CreateOpenALSound([&](int n, std::string& error) {
    auto d = Platform::OpenLoopbackSoundDevice(n, 44100, error);
    device = d.get();
    return d;
  });
  lib->Init(voices, nullptr);
  for (int c = 0; c < voices; ++c) lib->Play(c, "t.wav", c * 37, SOUND_LOOPING | SOUND_POSITIONAL);
  std::vector<float> out(2 * 882);
  for (auto _ : state) {
    lib->Update();
    device->Render(out.data(), 882);
    benchmark::DoNotOptimize(out.data());
  }
  lib.reset();
  FS::ClearRoot();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SoundFrame)->Arg(1)->Arg(8)->Arg(32);

}  // namespace
