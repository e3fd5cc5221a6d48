// sndgen: writes the sample data's sound files (tones and noise) into a folder.
//   sndgen <folder>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "sndSynth.h"

namespace {

using namespace SndGen;

constexpr int kRate = 22050;
constexpr int kLowRate = 11025;  // for noise and long sounds: keeps the files small

Wave Click() {
  Wave w = Tone(kRate, 1, 1000, 60, 0.6);
  Envelope(w, 2);
  return w;
}

Wave Chime() {
  Wave w = Tone(kRate, 1, 660, 600, 0.4);
  Mix(w, Tone(kRate, 1, 990, 600, 0.25));
  Envelope(w, 5);
  return w;
}

// Loops without a seam: noise has no phase to break.
Wave Wind() { return Noise(kLowRate, 1, 1000, 0.15, 0x57494E44); }

Wave Tune() {
  const double notes[] = {261.63, 329.63, 392.00, 523.25};
  Wave w{kLowRate, 1, {}};
  for (double hz : notes) {
    Wave n = Tone(kLowRate, 1, hz, 250, 0.4);
    Envelope(n, 10);
    Append(w, n);
  }
  return w;
}

bool Write(const std::filesystem::path& folder, const char* name, const Wave& wave) {
  std::string bytes = EncodeWav(wave);
  std::filesystem::path path = folder / name;
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: sndgen <folder>\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  struct {
    const char* name;
    Wave (*make)();
  } files[] = {{"click.wav", Click}, {"chime.wav", Chime}, {"wind.wav", Wind}, {"tune.wav", Tune}};
  for (const auto& file : files) {
    if (!Write(folder, file.name, file.make())) {
      std::fprintf(stderr, "sndgen: cannot write %s\n", (folder / file.name).string().c_str());
      return 1;
    }
  }
  return 0;
}
