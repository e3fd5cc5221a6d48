/*
 * Turns an Ogg file held in memory into BGRA pictures, decoded one at a time on request, and one
 * block of 16-bit sound. The constructor runs Scan over the whole file: it sorts pages into
 * streams by serial number, reads the headers, counts the video packets and decodes the sound. The
 * Theora decoder is built from those headers, and NextFrame then walks the same bytes again with a
 * second page reader. Both passes read m_Bytes by reference, so it must stay unchanged.
 */
#include "platform/plMovie.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

namespace Platform {

// Named, not anonymous: the decoder's video state, declared in the header, holds these.
namespace movie {

// Bytes go to libogg in pieces of at most this size: a file of 150000 bytes is fed as 65536, 65536
// and 18928.
constexpr std::size_t kFeedBytes = 65536;
constexpr int kMaxAudioChannels = 8;
constexpr long kMinAudioRate = 1000;
constexpr long kMaxAudioRate = 384000;

// Pages of an in-memory Ogg file, in order.
class PageReader {
 public:
  // Keeps a reference, not a copy, so the bytes must outlive the reader.
  explicit PageReader(const std::vector<std::uint8_t>& bytes) : m_Bytes(bytes) { ogg_sync_init(&m_Sync); }
  ~PageReader() { ogg_sync_clear(&m_Sync); }
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;

  // False at the end of the bytes; throws where the page structure is broken.
  bool Next(ogg_page& page) {
    for (;;) {
      // 1 is a whole page and 0 asks for more bytes. A negative answer means that libogg had to
      // skip bytes, which ends the movie here.
      const int got = ogg_sync_pageout(&m_Sync, &page);
      if (got == 1) return true;
      if (got < 0) throw MovieError("corrupt Ogg page at byte " + std::to_string(m_Fed));
      // Half a page at the end also gives false, so a cut file is not noticed here but by Scan,
      // which misses the end page of a stream.
      if (m_Fed == m_Bytes.size()) return false;
      const std::size_t n = std::min(kFeedBytes, m_Bytes.size() - m_Fed);
      char* buffer = ogg_sync_buffer(&m_Sync, long(n));
      std::memcpy(buffer, m_Bytes.data() + m_Fed, n);
      ogg_sync_wrote(&m_Sync, long(n));
      m_Fed += n;
    }
  }

 private:
  const std::vector<std::uint8_t>& m_Bytes;
  ogg_sync_state m_Sync;
  std::size_t m_Fed = 0;
};

struct Stream {
  explicit Stream(int serial) { ogg_stream_init(&state, serial); }
  ~Stream() { ogg_stream_clear(&state); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ogg_stream_state state;
};

// The flags tell the destructor what was set up: an exception may leave Scan before dsp and block
// exist, and clearing them then would free wild pointers. The block goes before its dsp, and the
// dsp before the info it refers to.
struct VorbisState {
  VorbisState() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~VorbisState() {
    if (blockReady) vorbis_block_clear(&block);
    if (dspReady) vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  VorbisState(const VorbisState&) = delete;
  VorbisState& operator=(const VorbisState&) = delete;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  bool dspReady = false, blockReady = false;
};

std::uint8_t Clamp255(int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

class MemorySource : public SoundSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
  std::int64_t GetLength() override { return std::int64_t(m_Bytes.size()); }
  std::int64_t Seek(std::int64_t offset, int whence) override {
    // Whence counts as for fseek: 0 from the start, 1 from the current place, else from the end.
    // With 100 bytes, -10 from the end gives 90, while 1 gives -1 and leaves the position alone.
    const std::int64_t base = whence == 0 ? 0 : whence == 1 ? m_Pos : std::int64_t(m_Bytes.size());
    const std::int64_t to = base + offset;
    if (to < 0 || to > std::int64_t(m_Bytes.size())) return -1;
    return m_Pos = to;
  }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    // Cut to what is left: at 90 of 100 bytes a request for 64 copies 10, and the next returns 0.
    const std::int64_t n = std::clamp<std::int64_t>(std::int64_t(m_Bytes.size()) - m_Pos, 0, std::max<std::int64_t>(count, 0));
    if (n > 0) std::memcpy(buffer, m_Bytes.data() + m_Pos, std::size_t(n));
    m_Pos += n;
    return n;
  }
  std::int64_t Tell() override { return m_Pos; }

 private:
  std::vector<std::uint8_t> m_Bytes;
  std::int64_t m_Pos = 0;
};

}  // namespace movie

// The video stream's decoder and the page reader of the playing pass.
struct MovieDecoder::Video {
  // Both must be initialised before Scan lets th_decode_headerin fill them. Setup and decoder come
  // later and are still null when a movie is refused early.
  Video() {
    th_info_init(&info);
    th_comment_init(&comment);
  }
  ~Video() {
    if (decoder) th_decode_free(decoder);
    if (setup) th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
  }
  th_info info;
  th_comment comment;
  th_setup_info* setup = nullptr;
  th_dec_ctx* decoder = nullptr;
  int serial = 0;
  std::unique_ptr<movie::PageReader> reader;  // the playing pass
  std::unique_ptr<movie::Stream> stream;
  int headersLeft = 0;  // header packets of the playing pass still to pass over
  bool pagesDone = false;
};

MovieDecoder::MovieDecoder(std::vector<std::uint8_t> bytes) : m_Bytes(std::move(bytes)) {
  if (m_Bytes.size() < 4 || std::memcmp(m_Bytes.data(), "OggS", 4) != 0)
    throw MovieError("not an Ogg file");
  // The order matters: Scan fills the info and setup that the decoder needs, and the size that
  // m_Picture needs.
  m_Video = std::make_unique<Video>();
  Scan();
  m_Video->decoder = th_decode_alloc(&m_Video->info, m_Video->setup);
  if (!m_Video->decoder) throw MovieError("the Theora decoder refused the stream's setup");
  m_Video->reader = std::make_unique<movie::PageReader>(m_Bytes);
  m_Video->stream = std::make_unique<movie::Stream>(m_Video->serial);
  // A Theora stream opens with three header packets. Scan has parsed them already, so NextFrame
  // drops this many before it decodes.
  m_Video->headersLeft = 3;
  m_Picture.assign(std::size_t(m_Width) * std::size_t(m_Height) * 4, 0);
  for (std::size_t i = 3; i < m_Picture.size(); i += 4) m_Picture[i] = 255;
}

// Defined here, where Video is complete, because unique_ptr needs the whole type to delete it.
MovieDecoder::~MovieDecoder() = default;

// Video packets are counted without being decoded, so a movie that passes all the checks here can
// still make NextFrame throw at a damaged picture.
void MovieDecoder::Scan() {
  Video& v = *m_Video;
  movie::PageReader reader(m_Bytes);
  std::map<int, std::unique_ptr<movie::Stream>> others;  // streams of other kinds, passed over
  std::unique_ptr<movie::Stream> video, audio;
  movie::VorbisState vorbis;
  int videoHeaders = 0, audioHeaders = 0;
  bool videoEnd = false, audioEnd = false;
  ogg_int64_t audioGranule = 0;  // the last audio page's end, in samples
  ogg_page page;
  ogg_packet packet;

  const auto addAudio = [&](float** pcm, int frames) {
    const int channels = m_AudioChannels;
    m_Audio.reserve(m_Audio.size() + std::size_t(frames) * std::size_t(channels));
    for (int f = 0; f < frames; ++f)
      for (int c = 0; c < channels; ++c) {
        // Decoded sound may overshoot -1 to 1 and would not fit 16 bits. 1.0 becomes 32767, -1.0
        // becomes -32767 and 0.5 becomes 16383.
        const float s = std::clamp(pcm[c][f], -1.0f, 1.0f);
        m_Audio.push_back(std::int16_t(s * 32767.0f));
      }
  };

  while (reader.Next(page)) {
    const int serial = ogg_page_serialno(&page);
    movie::Stream* stream = nullptr;
    // Set when the page already went into its stream to look at the first packet; adding it again
    // below would break the page sequence.
    bool pagedIn = false;
    if (video && serial == v.serial) {
      stream = video.get();
    } else if (audio && serial == audio->state.serialno) {
      stream = audio.get();
    } else if (others.count(serial)) {
      continue;
    } else if (ogg_page_bos(&page)) {
      // A new stream: its first packet says what it is.
      auto fresh = std::make_unique<movie::Stream>(serial);
      if (ogg_stream_pagein(&fresh->state, &page) != 0 ||
          ogg_stream_packetout(&fresh->state, &packet) != 1)
        throw MovieError("corrupt first page of a stream");
      pagedIn = true;
      // A result above 0 means that a Theora header was read. The first Theora and the first
      // Vorbis stream are taken; further ones land among the others.
      if (!video && th_decode_headerin(&v.info, &v.comment, &v.setup, &packet) > 0) {
        v.serial = serial;
        videoHeaders = 1;
        video = std::move(fresh);
        stream = video.get();
      } else if (!audio && vorbis_synthesis_headerin(&vorbis.info, &vorbis.comment, &packet) == 0) {
        audioHeaders = 1;
        audio = std::move(fresh);
        stream = audio.get();
      } else if (!video && packet.bytes >= 7 && std::memcmp(packet.packet, "\x80theora", 7) == 0) {
        throw MovieError("bad Theora identification header");
      } else {
        // Keeping the serial lets later pages of this stream be skipped instead of being taken for
        // a stream that never began.
        others.emplace(serial, std::move(fresh));
        continue;
      }
    } else {
      throw MovieError("a page of a stream that never began");
    }
    if (!pagedIn && ogg_stream_pagein(&stream->state, &page) != 0)
      throw MovieError("corrupt Ogg page");
    if (ogg_page_eos(&page)) (stream == video.get() ? videoEnd : audioEnd) = true;
    // A page on which no packet ends carries the position -1, which must not replace the last real
    // one.
    if (stream == audio.get() && ogg_page_granulepos(&page) >= 0)
      audioGranule = ogg_page_granulepos(&page);

    for (;;) {
      const int got = ogg_stream_packetout(&stream->state, &packet);
      if (got == 0) break;
      if (got < 0) throw MovieError("a gap in the pages of a stream");
      if (stream == video.get()) {
        if (videoHeaders < 3) {
          if (th_decode_headerin(&v.info, &v.comment, &v.setup, &packet) <= 0)
            throw MovieError("bad Theora header");
          if (++videoHeaders == 3) {
            // Checked before the decoder allocates its frames. The coded frame consists of
            // 16-pixel blocks and may exceed the picture, hence the extra 16.
            const th_info& i = v.info;
            if (i.pic_width == 0 || i.pic_height == 0 || i.pic_width > kMaxMovieSide ||
                i.pic_height > kMaxMovieSide || i.frame_width > kMaxMovieSide + 16 ||
                i.frame_height > kMaxMovieSide + 16)
              throw MovieError("picture size " + std::to_string(i.pic_width) + " x " +
                               std::to_string(i.pic_height) + " is outside 1.." +
                               std::to_string(kMaxMovieSide));
            // Both parts become divisors, in GetFrameTimeMs and GetFrameAt.
            if (i.fps_numerator == 0 || i.fps_denominator == 0)
              throw MovieError("frame rate with a zero part");
            if (i.pixel_fmt != TH_PF_420 && i.pixel_fmt != TH_PF_422 && i.pixel_fmt != TH_PF_444)
              throw MovieError("unknown pixel format");
          }
        } else {
          // A packet that repeats the picture before it counts too, just as in NextFrame.
          ++m_FrameCount;
        }
      } else {
        if (audioHeaders < 3) {
          if (vorbis_synthesis_headerin(&vorbis.info, &vorbis.comment, &packet) != 0)
            throw MovieError("bad Vorbis header");
          if (++audioHeaders == 3) {
            if (vorbis.info.channels < 1 || vorbis.info.channels > movie::kMaxAudioChannels ||
                vorbis.info.rate < movie::kMinAudioRate || vorbis.info.rate > movie::kMaxAudioRate)
              throw MovieError("audio of " + std::to_string(vorbis.info.channels) + " channels at " +
                               std::to_string(vorbis.info.rate) + " Hz is not played");
            if (vorbis_synthesis_init(&vorbis.dsp, &vorbis.info) != 0)
              throw MovieError("the Vorbis decoder refused the stream");
            vorbis.dspReady = true;
            vorbis_block_init(&vorbis.dsp, &vorbis.block);
            vorbis.blockReady = true;
            m_AudioChannels = vorbis.info.channels;
            m_AudioRate = int(vorbis.info.rate);
          }
        } else if (vorbis_synthesis(&vorbis.block, &packet) == 0) {
          // A packet that vorbis_synthesis refuses is passed over without ending the movie. Blocks
          // overlap, so the first one yields no samples yet.
          vorbis_synthesis_blockin(&vorbis.dsp, &vorbis.block);
          float** pcm = nullptr;
          int frames;
          while ((frames = vorbis_synthesis_pcmout(&vorbis.dsp, &pcm)) > 0) {
            addAudio(pcm, frames);
            // Marks these frames as taken; without it pcmout would offer the same ones forever.
            vorbis_synthesis_read(&vorbis.dsp, frames);
          }
        }
      }
    }
  }
  // These checks need the whole file behind them, since any stream may still begin, go on or end
  // on a later page.
  if (!video) throw MovieError("no Theora video stream");
  if (videoHeaders < 3) throw MovieError("truncated: the Theora headers are incomplete");
  if (audio && audioHeaders < 3) throw MovieError("truncated: the Vorbis headers are incomplete");
  if (!videoEnd || (audio && !audioEnd)) throw MovieError("truncated: a stream has no end page");
  if (m_FrameCount == 0) throw MovieError("no frames");
  // The last packet decodes to a whole block; the end page says where the sound ends.
  if (audio && GetAudioFrames() > audioGranule)
    m_Audio.resize(std::size_t(audioGranule) * std::size_t(m_AudioChannels));
  m_Width = int(v.info.pic_width);
  m_Height = int(v.info.pic_height);
  m_RateNum = v.info.fps_numerator;
  m_RateDen = v.info.fps_denominator;
}

namespace {
// a * b / c without overflow in between (any 32-bit rate), capped to the 64-bit range.
std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  const __int128 v = __int128(a) * b / c;
  constexpr std::int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  return v > kMax ? kMax : v < kMin ? kMin : std::int64_t(v);
}
}  // namespace

// At 30000/1001 frames a second, frame 30 is due at 30 * 1001000 / 30000 = 1001 ms. Fractions are
// dropped: frame 1 is due at 33 ms.
std::int64_t MovieDecoder::GetFrameTimeMs(std::int64_t frame) const {
  return MulDiv(frame, 1000 * std::int64_t(m_RateDen), std::int64_t(m_RateNum));
}

// Rounds down as well: at 30000/1001, 1001 ms gives frame 30 and 1000 ms gives 29.
std::int64_t MovieDecoder::GetFrameAt(std::int64_t ms) const {
  if (ms <= 0) return 0;
  return MulDiv(ms, std::int64_t(m_RateNum), 1000 * std::int64_t(m_RateDen));
}

// Takes packets from the stream until one is a frame, and fetches pages when the stream runs
// empty. A throw leaves m_FrameNumber as it was.
bool MovieDecoder::NextFrame() {
  Video& v = *m_Video;
  if (m_FrameNumber >= m_FrameCount) return false;
  ogg_packet packet;
  for (;;) {
    const int got = ogg_stream_packetout(&v.stream->state, &packet);
    if (got == 1) {
      if (v.headersLeft > 0) {
        --v.headersLeft;
        continue;
      }
      ogg_int64_t granule = 0;
      const int r = th_decode_packetin(v.decoder, &packet, &granule);
      // TH_DUPFRAME repeats the last frame: it counts as one, but m_Picture is already right and
      // needs no conversion.
      if (r != 0 && r != TH_DUPFRAME) throw MovieError("corrupt video frame " + std::to_string(m_FrameNumber));
      ++m_FrameNumber;
      if (r == 0) ConvertPicture();
      return true;
    }
    if (got < 0) throw MovieError("a gap in the video pages");
    ogg_page page;
    if (v.pagesDone || !v.reader->Next(page)) {
      v.pagesDone = true;
      return false;
    }
    // Pages of other streams are dropped; Scan has decoded the sound already.
    if (ogg_page_serialno(&page) == v.serial) ogg_stream_pagein(&v.stream->state, &page);
  }
}

void MovieDecoder::ConvertPicture() {
  const th_info& info = m_Video->info;
  th_ycbcr_buffer planes;
  if (th_decode_ycbcr_out(m_Video->decoder, planes) != 0) return;
  const int xShift = (info.pixel_fmt & 1) ? 0 : 1;  // 4:2:0 and 4:2:2 halve the chroma width
  const int yShift = (info.pixel_fmt & 2) ? 0 : 1;  // 4:2:0 halves its height
  const int x0 = int(info.pic_x), y0 = int(info.pic_y);
  std::uint8_t* out = m_Picture.data();
  for (int y = 0; y < m_Height; ++y) {
    const int fy = y0 + y;
    // Rows are stepped by the stride, which may differ from the width. The picture's offset is
    // added before the chroma shift: luma row 5 uses chroma row 2 in 4:2:0 and row 5 otherwise.
    const std::uint8_t* yRow = planes[0].data + std::ptrdiff_t(fy) * planes[0].stride;
    const std::uint8_t* cbRow = planes[1].data + std::ptrdiff_t(fy >> yShift) * planes[1].stride;
    const std::uint8_t* crRow = planes[2].data + std::ptrdiff_t(fy >> yShift) * planes[2].stride;
    for (int x = 0; x < m_Width; ++x) {
      const int fx = x0 + x;
      // Studio-range BT.601 to full-range RGB, 16.16 fixed point.
      const int c = (int(yRow[fx]) - 16) * 76309;
      // Chroma is centred on 128. With d and e at 0, luma 235 gives 219 * 76309 = 16711671, and
      // adding 32768 and shifting by 16 makes 255; luma 16 gives 0. Strong colours can leave 0 to
      // 255, hence Clamp255.
      const int d = int(cbRow[fx >> xShift]) - 128;
      const int e = int(crRow[fx >> xShift]) - 128;
      *out++ = movie::Clamp255((c + 132201 * d + 32768) >> 16);
      *out++ = movie::Clamp255((c - 25675 * d - 53279 * e + 32768) >> 16);
      *out++ = movie::Clamp255((c + 104597 * e + 32768) >> 16);
      *out++ = 255;
    }
  }
}

std::vector<std::uint8_t> MovieDecoder::MakeWave() const {
  std::vector<std::uint8_t> out;
  if (!HasAudio()) return out;
  const std::uint32_t data = std::uint32_t(m_Audio.size() * 2);
  const std::uint32_t blockAlign = std::uint32_t(m_AudioChannels) * 2;
  out.reserve(44 + data);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 4 bytes and the 4 before it: 44 header bytes less 8, plus the
  // data.
  movie::Put32(out, 36 + data);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  movie::Put32(out, 16);
  movie::Put16(out, 1);
  movie::Put16(out, std::uint32_t(m_AudioChannels));
  movie::Put32(out, std::uint32_t(m_AudioRate));
  // Bytes per second, then bytes per frame: stereo at 44100 Hz gives 176400 and 4.
  movie::Put32(out, std::uint32_t(m_AudioRate) * blockAlign);
  movie::Put16(out, blockAlign);
  movie::Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  movie::Put32(out, data);
  for (std::int16_t s : m_Audio) movie::Put16(out, std::uint16_t(s));
  return out;
}

std::unique_ptr<SoundSource> MakeMemorySoundSource(std::vector<std::uint8_t> bytes) {
  return std::make_unique<movie::MemorySource>(std::move(bytes));
}

}  // namespace Platform
