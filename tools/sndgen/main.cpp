// sndgen: writes the sample data's sound files (tones and noise) into a folder, or the voice of a
// mission intro as Ogg Vorbis.
//   sndgen <folder>
//   sndgen --voice <file.ogg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/plSoundEncode.h"
#include "sndSynth.h"
#include "toolOutput.h"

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

// A voice-like phrase: syllables of a low voice with two overtones, each gliding in pitch, with
// short pauses between words.
Wave Voice() {
  const struct {
    double hz, glide;
    int ms, pauseMs;
  } syllables[] = {{150, 20, 180, 40},  {170, -15, 220, 120}, {140, 30, 160, 30},
                   {185, -25, 260, 200}, {160, 10, 200, 40},  {175, -20, 180, 50},
                   {145, -30, 320, 0}};
  Wave w{kRate, 1, {}};
  for (const auto& s : syllables) {
    Wave syllable = Silence(kRate, 1, s.ms);
    // The glide as short steps of pitch, each a whole tone segment.
    const int steps = 4;
    Wave glide{kRate, 1, {}};
    for (int i = 0; i < steps; ++i) {
      const double hz = s.hz + s.glide * i / (steps - 1);
      Wave part = Tone(kRate, 1, hz, s.ms / steps, 0.35);
      Mix(part, Tone(kRate, 1, hz * 2, s.ms / steps, 0.18));
      Mix(part, Tone(kRate, 1, hz * 3, s.ms / steps, 0.08));
      Append(glide, part);
    }
    Mix(syllable, glide);
    Envelope(syllable, 25);
    Append(w, syllable);
    if (s.pauseMs) Append(w, Silence(kRate, 1, s.pauseMs));
  }
  return w;
}

int Run(int argc, char** argv) {
  const char* usage = "usage: sndgen <folder>\n       sndgen --voice <file.ogg>\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--voice") == 0) {
    std::string error;
    if (!Platform::WriteOggVorbis(argv[2], Voice().samples, 1, kRate, 0.4, error)) {
      std::fprintf(stderr, "sndgen: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(usage, stderr);
    return 2;
  }
  std::filesystem::path folder = argv[1];
  if (!ToolOutput::MakeFolder("sndgen", argv[1])) return 1;
  struct {
    const char* name;
    Wave (*make)();
  } files[] = {{"click.wav", Click}, {"chime.wav", Chime}, {"wind.wav", Wind}, {"tune.wav", Tune}};
  for (const auto& file : files) {
    const std::string bytes = EncodeWav(file.make());
    if (!ToolOutput::WriteFile("sndgen", (folder / file.name).string(), bytes.data(), bytes.size())) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ToolOutput::HoldStandardStreams();
  return ToolOutput::Finish("sndgen", Run(argc, argv));
}
