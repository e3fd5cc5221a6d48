// Ogg Vorbis encoding for the data tools: what it writes decodes to the frames it was given, and
// bad arguments or an unwritable path fail with a reason and leave no file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/plSound.h"
#include "platform/plSoundEncode.h"

namespace {

// Serves a string as a sound file, with m_Pos as the cursor shared by Seek, Read and Tell. Seeking
// past the end is allowed, and reads there return 0.
class BytesSource : public Platform::SoundSource {
 public:
  explicit BytesSource(std::string bytes) : m_Bytes(std::move(bytes)) {}
  std::int64_t GetLength() override { return std::int64_t(m_Bytes.size()); }
  std::int64_t Seek(std::int64_t offset, int whence) override {
    const std::int64_t base = whence == 0 ? 0 : whence == 1 ? m_Pos : GetLength();
    // A target before the start fails and leaves the cursor where it was.
    if (base + offset < 0) return -1;
    return m_Pos = base + offset;
  }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    // The count is cut to what remains and never goes below 0: with 10 bytes, the cursor at 12 and
    // 4 wanted, min gives -2 and max makes it 0.
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, GetLength() - m_Pos));
    if (n) std::memcpy(buffer, m_Bytes.data() + m_Pos, std::size_t(n));
    m_Pos += n;
    return n;
  }
  std::int64_t Tell() override { return m_Pos; }

 private:
  std::string m_Bytes;
  std::int64_t m_Pos = 0;
};

std::string TempPath(const char* name) {
  return testing::TempDir() + "plSoundEncode-" + std::to_string(::getpid()) + "-" + name;
}

// Samples are interleaved, and the integer division i / channels gives all channels of a frame the
// same value. For 44100 Hz, 2 channels and 2500 ms that is 110250 frames, or 220500 samples.
std::vector<std::int16_t> ToneSamples(int rate, int channels, int ms) {
  std::vector<std::int16_t> s(std::size_t(rate) * std::size_t(ms) / 1000 * std::size_t(channels));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = std::int16_t(9000 * std::sin(2 * 3.14159265 * 220 * double(i / std::size_t(channels)) / rate));
  return s;
}

TEST(SoundEncode, WrittenVorbisDecodesToTheGivenLength) {
  const struct {
    int rate, channels, ms;
  } cases[] = {{22050, 1, 1000}, {44100, 2, 2500}, {8000, 1, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << "/" << c.channels << "/" << c.ms);
    const std::string path = TempPath("tone.ogg");
    std::string error;
    ASSERT_TRUE(Platform::WriteOggVorbis(path, ToneSamples(c.rate, c.channels, c.ms), c.channels,
                                         c.rate, 0.4, error))
        << error;
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // The bytes are already in memory, so the file goes before the checks, and a failing ASSERT
    // below leaves nothing behind.
    std::filesystem::remove(path);
    ASSERT_GT(bytes.size(), 64u);
    EXPECT_EQ(bytes.compare(0, 4, "OggS"), 0);
    EXPECT_NE(bytes.find("vorbis"), std::string::npos);
    BytesSource source(bytes);
    // The length must match to the millisecond, so padding added by the codec's blocks may not
    // show.
    EXPECT_EQ(Platform::GetSoundLengthMs(source), c.ms);
  }
}

// Each row breaks one argument of a good call. NAN needs its own row because every ordered
// comparison with it is false, and three samples in two channels do not make whole frames.
TEST(SoundEncode, BadArgumentsAndUnwritablePathsFail) {
  const std::string path = TempPath("bad.ogg");
  const std::vector<std::int16_t> mono = ToneSamples(22050, 1, 100);
  const struct {
    std::string path;
    std::vector<std::int16_t> samples;
    int channels, rate;
    double quality;
    const char* reason;
  } cases[] = {
      {path, mono, 0, 22050, 0.4, "channels"},
      {path, mono, 3, 22050, 0.4, "channels"},
      {path, mono, 1, 4000, 0.4, "rate"},
      {path, mono, 1, 400000, 0.4, "rate"},
      {path, mono, 1, 22050, -0.1, "quality"},
      {path, mono, 1, 22050, NAN, "quality"},
      {path, {}, 1, 22050, 0.4, "frames"},
      {path, {1, 2, 3}, 2, 22050, 0.4, "frames"},
      {TempPath("no-such-folder") + "/x.ogg", mono, 1, 22050, 0.4, "/x.ogg: cannot be written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string error;
    EXPECT_FALSE(Platform::WriteOggVorbis(c.path, c.samples, c.channels, c.rate, c.quality, error));
    // The reason has to name the argument at fault, so a refusal for another cause does not pass.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
}

}  // namespace
