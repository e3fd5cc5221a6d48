// Movie decoding: the sample movie made at 1280 x 720 (25 frames a second with a stereo tone),
// opened (page scan and the whole sound decoded) and played through, against its running time.
#include <benchmark/benchmark.h>

#include <vector>

#include "movieSynth.h"
#include "platform/plMovie.h"

namespace {

const std::vector<std::uint8_t>& Movie() {
  static const std::vector<std::uint8_t> bytes = [] {
    MovieSynth::Options o;
    o.width = 1280;
    o.height = 720;
    o.fps = 25;
    o.frames = 50;
    return MovieSynth::MakeMovie(o);
  }();
  return bytes;
}

// Opening only: the pages read once, the sound decoded.
void BM_MovieOpen(benchmark::State& state) {
  Movie();
  for (auto _ : state) {
    Platform::MovieDecoder movie(Movie());
    benchmark::DoNotOptimize(movie.GetAudioFrames());
  }
}
BENCHMARK(BM_MovieOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening and every frame decoded to BGRA, by the wall clock. "realtime" is how many times
// faster than the movie plays this runs (above 1: decoding keeps up).
void BM_MovieDecode1280x720(benchmark::State& state) {
  Movie();
  int frames = 0;
  for (auto _ : state) {
    Platform::MovieDecoder movie(Movie());
    while (movie.NextFrame()) benchmark::DoNotOptimize(movie.GetPicture()[0]);
    frames += movie.GetFrameNumber();
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["realtime"] = benchmark::Counter(double(frames) / 25.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieDecode1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
