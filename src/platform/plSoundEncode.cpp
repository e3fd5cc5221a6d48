#include "platform/plSoundEncode.h"

#include <sndfile.h>

#include <cstdio>

namespace Platform {

bool WriteOggVorbis(const std::string& path, const std::vector<std::int16_t>& samples, int channels,
                    int rate, double quality, std::string& error) {
  if (channels < 1 || channels > 2) {
    error = "channels must be 1 or 2";
    return false;
  }
  if (rate < 8000 || rate > 192000) {
    error = "rate must be 8000 to 192000";
    return false;
  }
  if (!(quality >= 0.0 && quality <= 1.0)) {
    error = "quality must be 0 to 1";
    return false;
  }
  if (samples.empty() || samples.size() % std::size_t(channels) != 0) {
    error = "no whole frames to write";
    return false;
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    error = std::string(path) + ": cannot be written (" + sf_strerror(nullptr) + ")";
    return false;
  }
  sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  const sf_count_t frames = sf_count_t(samples.size() / std::size_t(channels));
  const bool written = sf_writef_short(file, samples.data(), frames) == frames;
  if (!written) error = std::string("cannot write ") + path + ": " + sf_strerror(file);
  const bool closed = sf_close(file) == 0;
  if (written && !closed) error = std::string("cannot finish ") + path;
  if (!written || !closed) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace Platform
