/*
 * Makes sounds as plain sample vectors and turns them into WAV bytes. Tone, Noise and Silence
 * create a Wave; Envelope, Mix and Append change one in place, and EncodeWav serialises the
 * result. Lengths in milliseconds go through FramesOf and computed samples through Clip, so sounds
 * of equal rate and length match in size and overloads saturate instead of wrapping.
 */
#include "sndSynth.h"

#include <algorithm>
#include <cmath>

namespace SndGen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The 64-bit product cannot overflow; fractions are dropped, so 250 ms at 11025 Hz is 2756 frames.
std::size_t FramesOf(int rate, int ms) { return std::size_t(std::int64_t(rate) * ms / 1000); }

// Clamping comes before the rounding, so 40000 becomes 32767 rather than a wrapped negative value.
std::int16_t Clip(double v) { return std::int16_t(std::lround(std::clamp(v, -32768.0, 32767.0))); }

void Put16(std::string& out, unsigned v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

Wave Tone(int rate, int channels, double hz, int ms, double amplitude) {
  Wave w{rate, channels, {}};
  std::size_t frames = FramesOf(rate, ms);
  w.samples.reserve(frames * std::size_t(channels));
  for (std::size_t f = 0; f < frames; ++f) {
    std::int16_t s = Clip(amplitude * 32767.0 * std::sin(2 * kPi * hz * double(f) / rate));
    for (int c = 0; c < channels; ++c) w.samples.push_back(s);
  }
  return w;
}

Wave Noise(int rate, int channels, int ms, double amplitude, std::uint32_t seed) {
  Wave w{rate, channels, {}};
  std::size_t count = FramesOf(rate, ms) * std::size_t(channels);
  // Zero would stay zero through every xorshift step, so it is replaced by 1.
  std::uint32_t x = seed ? seed : 1;
  for (std::size_t i = 0; i < count; ++i) {
    x ^= x << 13;  // xorshift32: fixed, so the files never change
    x ^= x >> 17;
    x ^= x << 5;
    // Maps x to -1..1.
    double r = double(x) / 4294967295.0 * 2.0 - 1.0;
    w.samples.push_back(Clip(amplitude * 32767.0 * r));
  }
  return w;
}

Wave Silence(int rate, int channels, int ms) {
  return Wave{rate, channels,
              std::vector<std::int16_t>(FramesOf(rate, ms) * std::size_t(channels))};
}

void Envelope(Wave& wave, int attackMs) {
  std::size_t frames = wave.Frames();
  std::size_t attack = std::min(FramesOf(wave.rate, attackMs), frames);
  for (std::size_t f = 0; f < frames; ++f) {
    // With 1000 frames and an attack of 100, frame 50 gets 0.5 and frame 100 gets 1. Neither
    // division can be by zero: the first needs f below attack, the second f below frames.
    double g = f < attack ? double(f) / double(attack)
                          : std::exp(-6.9 * double(f - attack) / double(frames - attack));
    for (int c = 0; c < wave.channels; ++c) {
      std::int16_t& s = wave.samples[f * std::size_t(wave.channels) + std::size_t(c)];
      s = Clip(s * g);
    }
  }
}

void Append(Wave& a, const Wave& b) {
  a.samples.insert(a.samples.end(), b.samples.begin(), b.samples.end());
}

void Mix(Wave& a, const Wave& b) {
  // Samples of b beyond the end of a are dropped; a never grows.
  std::size_t n = std::min(a.samples.size(), b.samples.size());
  for (std::size_t i = 0; i < n; ++i) a.samples[i] = Clip(double(a.samples[i]) + b.samples[i]);
}

std::string EncodeWav(const Wave& wave) {
  const std::uint32_t data = std::uint32_t(wave.samples.size() * 2);
  const unsigned block = unsigned(wave.channels) * 2;
  std::string out = "RIFF";
  // The size after this field: 4 for "WAVE", 24 for the format chunk, 8 for the data chunk's
  // header, then the samples.
  Put32(out, 36 + data);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, unsigned(wave.channels));
  Put32(out, std::uint32_t(wave.rate));
  Put32(out, std::uint32_t(wave.rate) * block);
  Put16(out, block);
  Put16(out, 16);
  out += "data";
  Put32(out, data);
  // The cast keeps the two's complement bits, so -1 is written as FF FF.
  for (std::int16_t s : wave.samples) Put16(out, std::uint16_t(s));
  return out;
}

}  // namespace SndGen
