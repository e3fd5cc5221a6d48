// Sample movies: each frame shows its number on a moving bar; the sound is a steady tone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace MovieSynth {

struct Options {
  int width = 640;
  int height = 360;
  int fps = 25;
  int frames = 75;
  int toneHz = 440;   // 0: no audio stream
  int rate = 44100;
  int channels = 2;
  int quality = 32;   // Theora quality 0..63
};

// The Ogg file's bytes; throws std::invalid_argument for options out of range.
std::vector<std::uint8_t> MakeMovie(const Options& options);
// A 24-bit BMP of options' size showing n on a gradient (a splash picture).
std::vector<std::uint8_t> MakePicture(const Options& options, int n);
// Also the picture of frame n as the encoder receives it (Y plane only, width x height).
std::vector<std::uint8_t> FrameLuma(const Options& options, int n);

}  // namespace MovieSynth
