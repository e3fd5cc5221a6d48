// Decoding through the byte source: every format the game's data may use, and damaged files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/plSound.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// libsndfile 1.2.0 leaks the Vorbis header state of an Ogg file it fails to open.
#define IGNORE_LIBRARY_LEAKS __lsan::ScopedDisabler ignoreLibraryLeaks
#else
#define IGNORE_LIBRARY_LEAKS
#endif

namespace {

class MemorySource : public Platform::SoundSource {
 public:
  explicit MemorySource(std::string bytes) : m_Bytes(std::move(bytes)) {}
  std::int64_t GetLength() override { return std::int64_t(m_Bytes.size()); }
  std::int64_t Seek(std::int64_t offset, int whence) override {
    std::int64_t base = whence == 0 ? 0 : whence == 1 ? m_Pos : GetLength();
    if (base + offset < 0) return -1;
    return m_Pos = base + offset;
  }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    std::int64_t n = std::max<std::int64_t>(0, std::min(count, GetLength() - m_Pos));
    if (n) std::memcpy(buffer, m_Bytes.data() + m_Pos, std::size_t(n));
    m_Pos += n;
    return n;
  }
  std::int64_t Tell() override { return m_Pos; }

 private:
  std::string m_Bytes;
  std::int64_t m_Pos = 0;
};

// Encodes one second of a 440 Hz tone at 22050 Hz with libsndfile (a file is the simplest
// target it writes every format to).
std::string Encode(int format) {
  // One name per process: tests of this program run in parallel processes.
  std::string path = testing::TempDir() + "plSound-" + std::to_string(::getpid()) + "-" +
                     std::to_string(format);
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return {};
  std::vector<short> samples(22050);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = short(12000 * std::sin(2 * 3.14159265 * 440 * double(i) / 22050));
  sf_writef_short(f, samples.data(), sf_count_t(samples.size()));
  sf_close(f);
  std::string bytes;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
    std::fclose(in);
  }
  std::remove(path.c_str());
  return bytes;
}

double RenderRms(Platform::SoundDevice& device, int frames) {
  std::vector<float> out(std::size_t(frames) * 2);
  double sum = 0;
  for (int done = 0; done < frames; done += 441) {
    device.Update();
    device.Render(out.data(), 441);
    for (int i = 0; i < 2 * 441; ++i) sum += double(out[std::size_t(i)]) * out[std::size_t(i)];
  }
  return std::sqrt(sum / (2.0 * frames));
}

}  // namespace

TEST(SoundDecoding, WavVorbisAndFlacStreamThroughTheByteSource) {
  std::string error;
  auto device = Platform::OpenLoopbackSoundDevice(4, 44100, error);
  ASSERT_TRUE(device) << error;
  const struct {
    const char* name;
    int format;
  } formats[] = {{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                 {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                 {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    std::string bytes = Encode(f.format);
    ASSERT_FALSE(bytes.empty());
    MemorySource probe(bytes);
    EXPECT_EQ(Platform::GetSoundLengthMs(probe), 1000);

    auto voice = device->OpenVoice(std::make_unique<MemorySource>(bytes), {});
    ASSERT_TRUE(voice);
    ASSERT_TRUE(voice->Prepare());
    voice->SetPaused(false);
    EXPECT_GT(RenderRms(*device, 4410), 0.1);
    RenderRms(*device, 44100);
    EXPECT_TRUE(voice->IsFinished());
  }
}

TEST(SoundDecoding, DamagedFilesAreRefusedOrEndEarly) {
  std::string error;
  auto device = Platform::OpenLoopbackSoundDevice(4, 44100, error);
  ASSERT_TRUE(device) << error;
  for (std::string bytes : {std::string(), std::string("RIFF"), std::string(5000, '\x55')}) {
    MemorySource probe(bytes);
    EXPECT_EQ(Platform::GetSoundLengthMs(probe), -1) << bytes.size();
    EXPECT_FALSE(device->OpenVoice(std::make_unique<MemorySource>(bytes), {}));
  }
  // Cut in the middle of the data: what is there plays, then the voice ends.
  for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                     SF_FORMAT_FLAC | SF_FORMAT_PCM_16}) {
    std::string bytes = Encode(format);
    bytes.resize(bytes.size() / 2);
    IGNORE_LIBRARY_LEAKS;
    auto voice = device->OpenVoice(std::make_unique<MemorySource>(bytes), {});
    if (!voice) continue;  // refusing a cut file is fine too
    ASSERT_TRUE(voice->Prepare());
    voice->SetPaused(false);
    RenderRms(*device, 2 * 44100);
    EXPECT_TRUE(voice->IsFinished()) << format;
  }
}
