// Synthesised sounds (tones, noise, envelopes) and their 16-bit PCM WAV encoding. Every result
// depends only on the arguments, so generated files are the same on every run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace SndGen {

// Interleaved 16-bit samples.
struct Wave {
  int rate = 22050;
  int channels = 1;
  std::vector<std::int16_t> samples;

  std::size_t Frames() const { return channels ? samples.size() / std::size_t(channels) : 0; }
};

// A sine of hz at amplitude (0-1 of full scale), the same on every channel.
Wave Tone(int rate, int channels, double hz, int ms, double amplitude);
// White noise from a fixed generator seeded with seed.
Wave Noise(int rate, int channels, int ms, double amplitude, std::uint32_t seed);
// Silence of ms.
Wave Silence(int rate, int channels, int ms);
// Scales each frame: linear rise over attackMs, then exponential decay to about 1/1000 at the end.
void Envelope(Wave& wave, int attackMs);
// Appends b to a (same rate and channels).
void Append(Wave& a, const Wave& b);
// Adds b onto a from its first frame (same rate and channels), clipping at full scale.
void Mix(Wave& a, const Wave& b);

// A RIFF WAVE file: "fmt " (PCM, 16 bits) and "data", little-endian.
std::string EncodeWav(const Wave& wave);

}  // namespace SndGen
