// Reads arbitrary bytes as a movie: a damaged file is refused with MovieError, never a crash; a
// movie that opens decodes its frames and sound within what it announced.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/plMovie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Platform::MovieDecoder movie(std::vector<std::uint8_t>(data, data + size));
    if (movie.GetWidth() < 1 || movie.GetWidth() > Platform::kMaxMovieSide || movie.GetHeight() < 1 ||
        movie.GetHeight() > Platform::kMaxMovieSide || movie.GetFrameCount() < 1)
      std::abort();
    int frames = 0;
    while (frames < 8 && movie.NextFrame()) ++frames;
    if (movie.GetFrameNumber() != frames || movie.GetFrameNumber() > movie.GetFrameCount()) std::abort();
    const std::vector<std::uint8_t> wave = movie.MakeWave();
    if (movie.HasAudio() != !wave.empty()) std::abort();
  } catch (const Platform::MovieError&) {
  }
  return 0;
}
