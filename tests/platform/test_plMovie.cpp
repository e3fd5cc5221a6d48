// Movies: the sample movie's frames, timing and sound, and damaged files refused with a reason.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "movieSynth.h"
#include "platform/plMovie.h"

namespace {

using Platform::MovieDecoder;
using Platform::MovieError;

// The tests' numbers follow from these: 75 frames at 25 per second are 3000 ms, 40 ms a frame, and
// 44100 / 25 = 1764 sound frames go with each picture.
MovieSynth::Options SampleOptions() {
  MovieSynth::Options o;
  o.width = 320;
  o.height = 180;
  o.fps = 25;
  o.frames = 75;
  o.toneHz = 440;
  o.rate = 44100;
  o.channels = 2;
  return o;
}

// Encoded once, on first use, and then shared by the tests, so a test that wants damaged bytes
// must change a copy.
const std::vector<std::uint8_t>& SampleMovie() {
  static const std::vector<std::uint8_t> bytes = MovieSynth::MakeMovie(SampleOptions());
  return bytes;
}

// Studio-range luma of a BGRA pixel, as the encoder's Y plane held it.
int Luma(const std::uint8_t* p) { return (66 * p[2] + 129 * p[1] + 25 * p[0] + 128) / 256 + 16; }

// Mean absolute difference per pixel. The picture is read as 4-byte pixels without gaps between
// rows, and luma must hold one byte per pixel of it, since its size alone sets how far the loop
// reads.
double MeanLumaError(const MovieDecoder& movie, const std::vector<std::uint8_t>& luma) {
  const std::uint8_t* p = movie.GetPicture();
  double sum = 0;
  for (std::size_t i = 0; i < luma.size(); ++i, p += 4) sum += std::abs(Luma(p) - int(luma[i]));
  return sum / double(luma.size());
}

TEST(Movie, SampleMovieHasItsFramesTimingAndSound) {
  MovieDecoder movie(SampleMovie());
  EXPECT_EQ(movie.GetWidth(), 320);
  EXPECT_EQ(movie.GetHeight(), 180);
  EXPECT_EQ(movie.GetFrameCount(), 75);
  EXPECT_EQ(movie.GetDurationMs(), 3000);
  ASSERT_TRUE(movie.HasAudio());
  EXPECT_EQ(movie.GetAudioRate(), 44100);
  EXPECT_EQ(movie.GetAudioChannels(), 2);
  // The sound ends where the pictures do, to the sample.
  EXPECT_EQ(movie.GetAudioFrames(), 75 * 44100 / 25);

  struct Case {
    std::int64_t ms, frame;
  };
  // At 40 ms a frame, 39 ms is still frame 0 and 40 ms is frame 1. A negative time clamps to frame
  // 0, and the end of the movie gives 75, one past the last index.
  for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{39, 0}, Case{40, 1}, Case{1000, 25},
                        Case{2999, 74}, Case{3000, 75}}) {
    EXPECT_EQ(movie.GetFrameAt(c.ms), c.frame) << c.ms << " ms";
    // A frame must start at or before the time asked for and the next one after it. This cannot
    // hold for -5 ms, which lies before frame 0, and is not asked of the end position.
    if (c.ms >= 0 && c.frame < 75) {
      EXPECT_LE(movie.GetFrameTimeMs(c.frame), c.ms);
      EXPECT_GT(movie.GetFrameTimeMs(c.frame + 1), c.ms);
    }
  }
}

TEST(Movie, FramesDecodeInOrderAndShowTheirNumbers) {
  MovieDecoder movie(SampleMovie());
  int decoded = 0;
  while (movie.NextFrame()) {
    ++decoded;
    ASSERT_EQ(movie.GetFrameNumber(), decoded);
    // Compares frames 1, 11, 21 and so on up to 71, and the last one. The decoder's number counts
    // frames decoded so far, so the picture's own index is one less.
    if (decoded % 10 != 1 && decoded != 75) continue;
    const int n = decoded - 1;
    // Close to its own picture (the tint clips some colours, so not exactly), and clearly further
    // from its neighbour's (another number, the bar elsewhere).
    const double own = MeanLumaError(movie, MovieSynth::FrameLuma(SampleOptions(), n));
    const double next = MeanLumaError(movie, MovieSynth::FrameLuma(SampleOptions(), n + 1));
    EXPECT_LT(own, 12.0) << "frame " << n;
    EXPECT_GT(next, own + 1.0) << "frame " << n;
    EXPECT_EQ(movie.GetPicture()[3], 255);
  }
  EXPECT_EQ(decoded, 75);
  // Asking again after the end must keep failing and leave the frame number where it was.
  EXPECT_FALSE(movie.NextFrame());
  EXPECT_EQ(movie.GetFrameNumber(), 75);
}

TEST(Movie, SoundPlaysThroughTheOutputAndItsClockAdvancesWithTheMix) {
  MovieDecoder movie(SampleMovie());
  std::string error;
  auto device = Platform::OpenLoopbackSoundDevice(2, 44100, error);
  ASSERT_TRUE(device) << error;
  auto voice = device->OpenVoice(Platform::MakeMemorySoundSource(movie.MakeWave()), {false, true, false});
  ASSERT_TRUE(voice);
  EXPECT_EQ(voice->GetLengthMs(), 3000);
  ASSERT_TRUE(voice->Prepare());
  voice->SetPaused(false);
  EXPECT_EQ(voice->GetPlayedMs(), 0);
  // 4410 frames of two channels are 100 ms at 44100 Hz, so ten rounds mix one second.
  std::vector<float> mix(4410 * 2);
  for (int i = 0; i < 10; ++i) {
    device->Render(mix.data(), 4410);
    device->Update();
  }
  // A second of mixing is a second of the movie's clock.
  EXPECT_NEAR(double(voice->GetPlayedMs()), 1000.0, 20.0);
  // Thirty more rounds bring the total to four seconds, past the end of the sound; the clock must
  // stop at 3000 ms.
  for (int i = 0; i < 30; ++i) {
    device->Render(mix.data(), 4410);
    device->Update();
  }
  EXPECT_TRUE(voice->IsFinished());
  EXPECT_EQ(voice->GetPlayedMs(), 3000);
}

TEST(Movie, MovieWithoutSoundHasNoAudio) {
  MovieSynth::Options o = SampleOptions();
  // A tone of 0 Hz makes a movie without a sound stream.
  o.toneHz = 0;
  o.frames = 3;
  MovieDecoder movie(MovieSynth::MakeMovie(o));
  EXPECT_FALSE(movie.HasAudio());
  EXPECT_EQ(movie.GetFrameCount(), 3);
  EXPECT_TRUE(movie.MakeWave().empty());
}

// The first page (the video's identification header) with its packet changed by edit and its
// checksum made right again, so only the header's values are wrong.
std::vector<std::uint8_t> EditFirstHeader(void (*edit)(unsigned char* packet)) {
  std::vector<std::uint8_t> bytes = SampleMovie();
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, long(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, long(bytes.size()));
  ogg_page page;
  // The page points into the sync state's own buffer, so the edit works there in place and has to
  // be copied back before ogg_sync_clear frees it.
  EXPECT_EQ(ogg_sync_pageout(&sync, &page), 1);
  edit(page.body);
  // The checksum covers header and body, so it is set after the edit; with the old one the page
  // would be rejected before its values were looked at.
  ogg_page_checksum_set(&page);
  // The first page starts at byte 0 and the edit cannot change its length, so it goes back exactly
  // over the old one.
  std::memcpy(bytes.data(), page.header, std::size_t(page.header_len));
  std::memcpy(bytes.data() + page.header_len, page.body, std::size_t(page.body_len));
  ogg_sync_clear(&sync);
  return bytes;
}

// Writes the low 24 bits, highest byte first: 8192 becomes 00 20 00.
void Put24(unsigned char* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 16), p[1] = std::uint8_t(v >> 8), p[2] = std::uint8_t(v);
}

// The sample movie with another frame rate in its header.
std::vector<std::uint8_t> EditRate(std::uint32_t num, std::uint32_t den) {
  // EditFirstHeader takes a plain function pointer, so its lambda cannot capture; the rate reaches
  // it through these statics instead.
  static std::uint32_t n, d;
  n = num, d = den;
  return EditFirstHeader([](unsigned char* p) {
    // The numerator is in bytes 22 to 25 of the packet and the denominator in 26 to 29, both
    // highest byte first.
    for (int i = 0; i < 4; ++i) {
      p[22 + i] = std::uint8_t(n >> (24 - 8 * i));
      p[26 + i] = std::uint8_t(d >> (24 - 8 * i));
    }
  });
}

// Extreme but valid frame rates: times stay in range, without overflow on the way.
TEST(Movie, ExtremeFrameRatesKeepTimesInRange) {
  struct Case {
    std::uint32_t num, den;
    std::int64_t frame1Ms, framesIn1s;
  };
  // Results round down. At 30000/1001 frame 1 starts at 33.37 ms, giving 33, and one second holds
  // 29.97 frames, giving 29. At 1/0xFFFFFFFF a single frame lasts 4294967295 seconds.
  for (const Case& c : {Case{1, 0xFFFFFFFFu, 4294967295000, 0}, Case{0xFFFFFFFFu, 1, 0, 4294967295},
                        Case{30000, 1001, 33, 29}}) {
    MovieDecoder movie(EditRate(c.num, c.den));
    EXPECT_EQ(movie.GetFrameTimeMs(1), c.frame1Ms) << c.num << "/" << c.den;
    EXPECT_EQ(movie.GetFrameAt(1000), c.framesIn1s) << c.num << "/" << c.den;
    // A product that wrapped around could show up as a negative time or frame.
    EXPECT_GE(movie.GetFrameTimeMs(INT64_MAX / 2), 0);
    EXPECT_GE(movie.GetFrameAt(INT64_MAX), 0);
  }
}

TEST(Movie, DamagedFilesAreRefusedWithAReason) {
  const std::vector<std::uint8_t>& good = SampleMovie();
  const auto cut = [&](double part) {
    return std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(double(good.size()) * part));
  };
  std::vector<std::uint8_t> flipped = good;
  flipped[good.size() / 2] ^= 0x40;  // a page's checksum no longer matches
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", {}, "not an Ogg file"},
      {"a WAV file", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not an Ogg file"},
      {"only the first pages", std::vector<std::uint8_t>(good.begin(), good.begin() + 100), "truncated"},
      {"cut in the middle", cut(0.5), "truncated"},
      {"cut before the last page ends", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "truncated"},
      {"a flipped bit", flipped, "corrupt"},
      {"picture too large",
       EditFirstHeader([](unsigned char* p) {
         // 512 macroblocks of 16 pixels are 8192, so the picture fits its frame and the header is
         // consistent; it is the size itself that must be refused.
         p[10] = 0x02, p[11] = 0x00, p[12] = 0x02, p[13] = 0x00;  // 512 macroblocks each way
         Put24(p + 14, 8192);
         Put24(p + 17, 8192);
         p[20] = p[21] = 0;  // no offset: the picture fills the frame
       }),
       "picture size 8192 x 8192"},
      {"huge picture",
       EditFirstHeader([](unsigned char* p) {
         // 65535 * 16 = 1048560, which is 0xFFFF0, so this picture fills its frame as well.
         p[10] = p[11] = p[12] = p[13] = 0xFF;  // 65535 macroblocks each way
         Put24(p + 14, 0xFFFF0);
         Put24(p + 17, 0xFFFF0);
         p[20] = p[21] = 0;
       }),
       "picture size 1048560 x 1048560"},
      {"Theora header with its picture outside the frame",
       EditFirstHeader([](unsigned char* p) { Put24(p + 14, 0xFFFFFF); }), "bad Theora identification header"},
      {"zero frame rate",
       EditFirstHeader([](unsigned char* p) { std::memset(p + 22, 0, 4); }), ""},
  };
  for (const Case& c : cases) {
    try {
      MovieDecoder movie(c.bytes);
      // Reached when the constructor did not throw. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << c.name << ": opened";
    } catch (const MovieError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
          << c.name << ": " << e.what();
      EXPECT_STRNE(e.what(), "") << c.name;
    }
  }
}

}  // namespace
