// Movies: Ogg files with one Theora video stream and at most one Vorbis audio stream, decoded by
// libtheora, libvorbis and libogg. Pictures come out as BGRA rows; the audio is decoded whole when
// the movie opens and handed to the sound output as a WAV image.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/plSound.h"

namespace Platform {

// A movie that cannot be read: what is wrong, in words.
class MovieError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pictures wider or higher than this are refused before anything is allocated.
constexpr int kMaxMovieSide = 4096;

class MovieDecoder {
 public:
  // Reads the headers and every page once (frame count, audio, a proper end of each stream);
  // throws MovieError for anything that is no complete Theora movie.
  explicit MovieDecoder(std::vector<std::uint8_t> bytes);
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  // The visible picture's size.
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  int GetFrameCount() const { return m_FrameCount; }
  // Frames per second as a fraction; both parts above 0.
  std::uint32_t GetRateNumerator() const { return m_RateNum; }
  std::uint32_t GetRateDenominator() const { return m_RateDen; }
  // When frame (from 0) is due, in ms from the start.
  std::int64_t GetFrameTimeMs(std::int64_t frame) const;
  // The frame due at ms from the start (may lie past the last).
  std::int64_t GetFrameAt(std::int64_t ms) const;
  std::int64_t GetDurationMs() const { return GetFrameTimeMs(m_FrameCount); }

  bool HasAudio() const { return m_AudioChannels > 0; }
  int GetAudioRate() const { return m_AudioRate; }
  int GetAudioChannels() const { return m_AudioChannels; }
  // Interleaved 16-bit samples of the whole audio stream.
  const std::vector<std::int16_t>& GetAudio() const { return m_Audio; }
  std::int64_t GetAudioFrames() const {
    return m_AudioChannels ? std::int64_t(m_Audio.size()) / m_AudioChannels : 0;
  }
  // The audio as a 16-bit PCM WAV file; empty without audio.
  std::vector<std::uint8_t> MakeWave() const;

  // Decodes the next frame into the picture; false after the last one.
  bool NextFrame();
  // Frames decoded so far: the picture shows frame GetFrameNumber() - 1.
  int GetFrameNumber() const { return m_FrameNumber; }
  // GetWidth() * GetHeight() BGRA pixels, top row first, alpha 255; black before the first frame.
  const std::uint8_t* GetPicture() const { return m_Picture.data(); }

 private:
  struct Video;
  void Scan();
  void ConvertPicture();

  std::vector<std::uint8_t> m_Bytes;
  std::unique_ptr<Video> m_Video;
  int m_Width = 0, m_Height = 0;
  int m_FrameCount = 0;
  int m_FrameNumber = 0;
  std::uint32_t m_RateNum = 0, m_RateDen = 0;
  int m_AudioRate = 0, m_AudioChannels = 0;
  std::vector<std::int16_t> m_Audio;
  std::vector<std::uint8_t> m_Picture;
};

// A sound file held in memory, for the sound output.
std::unique_ptr<SoundSource> MakeMemorySoundSource(std::vector<std::uint8_t> bytes);

}  // namespace Platform
