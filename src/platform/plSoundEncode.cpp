/*
 * Encodes 16-bit samples to Ogg Vorbis in memory and, on request, writes the result to a path.
 * libsndfile calls back into a growable buffer to seek, read and write, so no file is opened until
 * the encoding has succeeded. Bad arguments or an encoder failure therefore leave whatever was at
 * the path untouched.
 */
#include "platform/plSoundEncode.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Platform {

namespace {

// The encoder's output: a growing byte string with a position, as libsndfile's virtual file.
struct Sink {
  std::string bytes;
  // May lie past the end after a seek: a read there gives 0 bytes and a write fills the gap with
  // zeros.
  sf_count_t at = 0;
};

sf_count_t SinkLength(void* sink) { return sf_count_t(static_cast<Sink*>(sink)->bytes.size()); }

sf_count_t SinkSeek(sf_count_t offset, int whence, void* data) {
  Sink& sink = *static_cast<Sink*>(data);
  const sf_count_t base = whence == SEEK_CUR ? sink.at : whence == SEEK_END ? SinkLength(data) : 0;
  if (base + offset < 0) return -1;
  sink.at = base + offset;
  return sink.at;
}

sf_count_t SinkRead(void* to, sf_count_t count, void* data) {
  Sink& sink = *static_cast<Sink*>(data);
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, SinkLength(data) - sink.at));
  if (n > 0) std::memcpy(to, sink.bytes.data() + sink.at, std::size_t(n));
  sink.at += n;
  return n;
}

sf_count_t SinkWrite(const void* from, sf_count_t count, void* data) {
  Sink& sink = *static_cast<Sink*>(data);
  // A write can replace and grow at once: at position 90 of 100 bytes, 20 more give end 110, so 10
  // are replaced and 10 added.
  const std::size_t end = std::size_t(sink.at + count);
  if (end > sink.bytes.size()) sink.bytes.resize(end);
  std::memcpy(sink.bytes.data() + sink.at, from, std::size_t(count));
  sink.at += count;
  return count;
}

sf_count_t SinkTell(void* sink) { return static_cast<Sink*>(sink)->at; }

}  // namespace

bool EncodeOggVorbis(const std::vector<std::int16_t>& samples, int channels, int rate, double quality,
                     std::string& bytes, std::string& error) {
  if (channels < 1 || channels > 2) {
    error = "channels must be 1 or 2";
    return false;
  }
  if (rate < 8000 || rate > 192000) {
    error = "rate must be 8000 to 192000";
    return false;
  }
  // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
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
  SF_VIRTUAL_IO io{SinkLength, SinkSeek, SinkRead, SinkWrite, SinkTell};
  Sink sink;
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (!file) {
    error = std::string("cannot encode (") + sf_strerror(nullptr) + ")";
    return false;
  }
  // Has to come before the first write, when the encoder is set up.
  sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  const sf_count_t frames = sf_count_t(samples.size() / std::size_t(channels));
  const bool written = sf_writef_short(file, samples.data(), frames) == frames;
  if (!written) error = std::string("cannot encode (") + sf_strerror(file) + ")";
  // Closing flushes the encoder's last data into sink, so sink must outlive the handle and its
  // bytes are complete only after this.
  const bool closed = sf_close(file) == 0;
  if (written && !closed) error = "cannot finish the encoding";
  if (!written || !closed) return false;
  bytes = std::move(sink.bytes);
  return true;
}

bool WriteOggVorbis(const std::string& path, const std::vector<std::int16_t>& samples, int channels,
                    int rate, double quality, std::string& error) {
  std::string bytes;
  if (!EncodeOggVorbis(samples, channels, rate, quality, bytes, error)) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  int fault = f ? 0 : errno;
  if (f) {
    errno = 0;
    // A short write need not set errno, hence the reset before the call and EIO as the fallback
    // reason.
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fault = errno ? errno : EIO;
    errno = 0;
    // Buffered data may be written only at the close, so its result counts too; an earlier fault
    // keeps its reason.
    if (std::fclose(f) != 0 && !fault) fault = errno ? errno : EIO;
    // Only a plain file is taken back: the path may name a device or a pipe.
    struct stat st {};
    if (fault && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
  }
  if (!fault) return true;
  error = path + ": cannot be written (" + std::strerror(fault) + ")";
  return false;
}

}  // namespace Platform
