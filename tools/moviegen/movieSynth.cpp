/*
 * Builds a whole Ogg movie or a BMP picture in memory and returns its bytes. MakeMovie draws each
 * frame with FrameLuma, encodes it with Theora, then encodes a sine of the same length with
 * Vorbis. Header pages go straight to the output in the order Ogg needs, while data pages are
 * collected with their end times and sorted at the end. The encoder states are C structs freed by
 * hand, so the option checks come before the first of them is made.
 */
#include "movieSynth.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace MovieSynth {

namespace {

// 3 x 5 digit shapes, one row of three bits per entry, top row first.
const std::uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// Holds its own copy of the page, because an ogg_page only points into the stream's buffers, which
// later libogg calls reuse. The time, in seconds, is the sort key for interleaving.
struct TimedPage {
  double time;
  std::vector<std::uint8_t> bytes;
};

// libogg keeps a page's header and body in separate buffers; in the file they must follow each
// other directly.
void Append(std::vector<std::uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

TimedPage Timed(const ogg_page& page, double time) {
  TimedPage t{time, {}};
  Append(t.bytes, page);
  return t;
}

}  // namespace

// Needs fps of at least 1, because of the remainder and division, and n of zero or more, because
// each character of the number indexes the digit table. Background is 40, the bar 120 and the
// digits 235, drawn last so that they cover the bar.
std::vector<std::uint8_t> FrameLuma(const Options& o, int n) {
  std::vector<std::uint8_t> y(std::size_t(o.width) * std::size_t(o.height), 40);
  // A bar that crosses the picture once a second.
  const int barX = int(std::int64_t(n % o.fps) * o.width / o.fps);
  // For frame 30 at 640 wide and 25 fps, barX is 5 * 640 / 25 = 128 and the bar covers columns 128
  // to 147. The min cuts it off at the right edge, which high frame rates reach.
  for (int row = 0; row < o.height; ++row)
    for (int x = barX; x < std::min(o.width, barX + std::max(1, o.width / 32)); ++x)
      y[std::size_t(row) * std::size_t(o.width) + std::size_t(x)] = 120;
  // The frame number, centred, each font cell a square of scale pixels.
  const std::string text = std::to_string(n);
  const int scale = std::max(1, o.height / 12);
  // A digit takes three cells and a gap of one, and the last gap is taken off. At height 360 the
  // scale is 30, so "75" is 2 * 4 * 30 - 30 = 210 wide and 150 high, placed at 215, 105 in a
  // 640-wide picture.
  const int textW = int(text.size()) * 4 * scale - scale, textH = 5 * scale;
  const int left = (o.width - textW) / 2, top = (o.height - textH) / 2;
  for (std::size_t i = 0; i < text.size(); ++i)
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 3; ++c) {
        // Column 0 is the highest of the three bits, so a row value of 5 lights the left and right
        // cells.
        if (!(kDigits[text[i] - '0'][r] & (4 >> c))) continue;
        for (int py = 0; py < scale; ++py)
          for (int px = 0; px < scale; ++px) {
            const int x = left + (int(i) * 4 + c) * scale + px, yy = top + r * scale + py;
            // A long number can be wider than a small picture: five digits at 16 x 16 are 19 wide
            // and start at -1. Without this test the write would leave the buffer.
            if (x >= 0 && x < o.width && yy >= 0 && yy < o.height)
              y[std::size_t(yy) * std::size_t(o.width) + std::size_t(x)] = 235;
          }
      }
  return y;
}

std::vector<std::uint8_t> MakePicture(const Options& o, int n) {
  // Odd sizes are allowed here, unlike in MakeMovie, since no half-size colour planes are made.
  // The upper limit keeps the file size well within 32 bits.
  if (o.width < 16 || o.height < 16 || o.width > 4096 || o.height > 4096)
    throw std::invalid_argument("the size must be 16..4096 on each side");
  // FrameLuma needs some frame rate; the large one holds the bar at the left edge for small n. The
  // bar is never seen anyway, because its 120 lies below the digit threshold of 200.
  const std::vector<std::uint8_t> luma = FrameLuma(Options{o.width, o.height, 1 << 20, 1}, n);
  // BMP rows are padded to a multiple of four bytes: a width of 17 gives 51 bytes of pixels and a
  // pitch of 52.
  const std::uint32_t pitch = std::uint32_t(o.width * 3 + 3) & ~3u;
  const std::uint32_t size = 54 + pitch * std::uint32_t(o.height);
  std::vector<std::uint8_t> out;
  // Writes the low byte first, whatever the host's byte order.
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  };
  out.push_back('B');
  out.push_back('M');
  // The pixels start at 54: a 14-byte file header and the 40-byte info header.
  put(size, 4), put(0, 4), put(54, 4);
  put(40, 4), put(std::uint32_t(o.width), 4), put(std::uint32_t(o.height), 4), put(1, 2), put(24, 2);
  put(0, 4), put(pitch * std::uint32_t(o.height), 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
  // A positive height in the header means rows stored bottom to top, so the last row goes out
  // first.
  for (int y = o.height - 1; y >= 0; --y) {
    for (int x = 0; x < o.width; ++x) {
      const int l = luma[std::size_t(y) * std::size_t(o.width) + std::size_t(x)];
      // Bright digits over a blue-to-violet gradient.
      const bool digit = l > 200;
      // The bytes go out as blue, green, red. Blue grows from 90 at the top to just under 190 at
      // the bottom, red from 20 at the left to just under 140 at the right.
      out.push_back(digit ? 255 : std::uint8_t(90 + 100 * y / o.height));
      out.push_back(digit ? 255 : std::uint8_t(30));
      out.push_back(digit ? 255 : std::uint8_t(20 + 120 * x / o.width));
    }
    for (std::uint32_t pad = std::uint32_t(o.width) * 3; pad < pitch; ++pad) out.push_back(0);
  }
  return out;
}

std::vector<std::uint8_t> MakeMovie(const Options& o) {
  // Even sides are needed because the colour planes have half the width and height.
  if (o.width < 16 || o.height < 16 || o.width > 4096 || o.height > 4096 || o.width % 2 ||
      o.height % 2)
    throw std::invalid_argument("the size must be even, 16..4096 on each side");
  if (o.fps < 1 || o.fps > 120) throw std::invalid_argument("the frame rate must be 1..120");
  if (o.frames < 1 || o.frames > 100000) throw std::invalid_argument("the frame count must be 1..100000");
  if (o.toneHz < 0 || o.toneHz > 20000) throw std::invalid_argument("the tone must be 0..20000 Hz");
  // With a tone of 0 there is no audio stream, so channels and rate are not checked.
  if (o.toneHz && (o.channels < 1 || o.channels > 2 || o.rate < 8000 || o.rate > 96000))
    throw std::invalid_argument("the audio must have 1 or 2 channels at 8000..96000 Hz");
  if (o.quality < 0 || o.quality > 63) throw std::invalid_argument("the quality must be 0..63");

  std::vector<std::uint8_t> out;
  std::vector<TimedPage> data;
  ogg_page page;
  ogg_packet packet;

  // Video headers.
  th_info ti;
  th_info_init(&ti);
  // Theora codes whole 16 x 16 blocks, so the coded frame is rounded up, 360 to 368, while the
  // picture size tells players how much to show.
  ti.frame_width = std::uint32_t((o.width + 15) & ~15);
  ti.frame_height = std::uint32_t((o.height + 15) & ~15);
  ti.pic_width = std::uint32_t(o.width);
  ti.pic_height = std::uint32_t(o.height);
  ti.pic_x = ti.pic_y = 0;
  ti.fps_numerator = std::uint32_t(o.fps);
  ti.fps_denominator = 1;
  ti.aspect_numerator = ti.aspect_denominator = 1;
  ti.colorspace = TH_CS_UNSPECIFIED;
  ti.pixel_fmt = TH_PF_420;
  ti.quality = o.quality;
  // The low six bits of a granule position count the frames since the last key frame, so key
  // frames lie at most 64 frames apart.
  ti.keyframe_granule_shift = 6;
  th_enc_ctx* te = th_encode_alloc(&ti);
  // Cleared before the null test so that the refused case releases it too.
  th_info_clear(&ti);
  if (!te) throw std::runtime_error("the Theora encoder refused the options");
  th_comment tc;
  th_comment_init(&tc);
  ogg_stream_state vs;
  // The serial numbers, 1 here and 2 for audio, must differ: a reader tells the streams' pages
  // apart by them.
  ogg_stream_init(&vs, 1);
  // Ogg wants the first page of every stream before any other page, so the remaining video headers
  // wait here until the audio's first page is out.
  std::vector<std::uint8_t> laterHeaders;
  bool first = true;
  while (th_encode_flushheader(te, &tc, &packet) > 0) {
    ogg_stream_packetin(&vs, &packet);
    if (first) {
      // The first header alone on the first page.
      while (ogg_stream_flush(&vs, &page)) Append(out, page);
      first = false;
    }
  }
  while (ogg_stream_flush(&vs, &page)) Append(laterHeaders, page);
  th_comment_clear(&tc);

  // Audio headers.
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  ogg_stream_state as;
  // The Vorbis structs are set up only when this is true, so their use and clearing below stand
  // under the same test.
  const bool audio = o.toneHz > 0;
  if (audio) {
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, o.channels, o.rate, 0.2f) != 0) {
      vorbis_info_clear(&vi);
      th_encode_free(te);
      ogg_stream_clear(&vs);
      throw std::runtime_error("the Vorbis encoder refused the options");
    }
    vorbis_comment_init(&vc);
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_init(&as, 2);
    ogg_packet h, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    // The identification header is flushed alone on its page; the comment and setup headers join
    // the later ones.
    ogg_stream_packetin(&as, &h);
    while (ogg_stream_flush(&as, &page)) Append(out, page);
    ogg_stream_packetin(&as, &hc);
    ogg_stream_packetin(&as, &hcode);
    while (ogg_stream_flush(&as, &page)) Append(laterHeaders, page);
  }
  out.insert(out.end(), laterHeaders.begin(), laterHeaders.end());

  // Video frames. A page that ends no packet has no time of its own: it keeps the last one.
  double lastVideo = 0, lastAudio = 0;
  // The planes have the coded size, so rows are copied one by one from the narrower picture. The
  // padding at the right and bottom keeps its initial 40.
  const int cw = int((o.width + 15) & ~15), ch = int((o.height + 15) & ~15);
  std::vector<std::uint8_t> yPlane(std::size_t(cw) * std::size_t(ch), 40);
  std::vector<std::uint8_t> cbPlane(std::size_t(cw / 2) * std::size_t(ch / 2), 128);
  std::vector<std::uint8_t> crPlane(cbPlane.size(), 128);
  for (int n = 0; n < o.frames; ++n) {
    const std::vector<std::uint8_t> luma = FrameLuma(o, n);
    for (int row = 0; row < o.height; ++row)
      std::memcpy(yPlane.data() + std::size_t(row) * std::size_t(cw), luma.data() + std::size_t(row) * std::size_t(o.width),
                  std::size_t(o.width));
    // A tint that turns slowly, so the frames differ in colour as well.
    std::fill(cbPlane.begin(), cbPlane.end(), std::uint8_t(128 + 40 * std::sin(n * 0.1)));
    // Sine and cosine move the tint around a circle of radius 40 about neutral 128. Frame 0 has
    // 128 and 168, a full turn takes about 63 frames, and 88 to 168 fits a byte.
    std::fill(crPlane.begin(), crPlane.end(), std::uint8_t(128 + 40 * std::cos(n * 0.1)));
    th_ycbcr_buffer planes;
    planes[0] = {cw, ch, cw, yPlane.data()};
    planes[1] = {cw / 2, ch / 2, cw / 2, cbPlane.data()};
    planes[2] = {cw / 2, ch / 2, cw / 2, crPlane.data()};
    th_encode_ycbcr_in(te, planes);
    // Marks the final packet as the end of the stream and makes the loop below flush the last,
    // partly filled page.
    const int last = n == o.frames - 1;
    while (th_encode_packetout(te, last, &packet) > 0) ogg_stream_packetin(&vs, &packet);
    while (last ? ogg_stream_flush(&vs, &page) : ogg_stream_pageout(&vs, &page))
      data.push_back(Timed(page, lastVideo = std::max(lastVideo, th_granule_time(te, ogg_page_granulepos(&page)))));
  }
  // Freed only now, since th_granule_time needs the encoder to time the pages.
  th_encode_free(te);
  ogg_stream_clear(&vs);

  // Audio, as long as the video.
  if (audio) {
    // Samples per channel: 75 frames at 44100 Hz and 25 fps give 132300. The product needs 64
    // bits, as 100000 frames at 96000 Hz exceed 32.
    const std::int64_t total = std::int64_t(o.frames) * o.rate / o.fps;
    const double step = 2.0 * 3.14159265358979 * o.toneHz / o.rate;
    std::int64_t done = 0;
    bool ended = false;
    while (!ended) {
      // 132300 samples make 32 full chunks and one of 1228; the next pass finds 0 and ends the
      // stream.
      const int n = int(std::min<std::int64_t>(4096, total - done));
      if (n > 0) {
        float** buffer = vorbis_analysis_buffer(&vd, n);
        for (int i = 0; i < n; ++i) {
          // The phase comes from the sample's position in the whole sound, so the sine runs on
          // unbroken across chunks.
          const float s = 0.25f * float(std::sin(double(done + i) * step));
          for (int c = 0; c < o.channels; ++c) buffer[c][i] = s;
        }
        vorbis_analysis_wrote(&vd, n);
        done += n;
      } else {
        // Writing 0 samples tells Vorbis that the input is over; it then hands out the remaining
        // blocks and marks the last packet.
        vorbis_analysis_wrote(&vd, 0);
        ended = true;
      }
      while (vorbis_analysis_blockout(&vd, &vb) == 1) {
        vorbis_analysis(&vb, nullptr);
        vorbis_bitrate_addblock(&vb);
        while (vorbis_bitrate_flushpacket(&vd, &packet)) ogg_stream_packetin(&as, &packet);
      }
      while (ended ? ogg_stream_flush(&as, &page) : ogg_stream_pageout(&as, &page))
        data.push_back(Timed(page, lastAudio = std::max(lastAudio, vorbis_granule_time(&vd, ogg_page_granulepos(&page)))));
    }
    ogg_stream_clear(&as);
    // The block and the analysis state refer to vi, so vi is cleared last.
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }

  // The streams' pages interleaved by the time they end at.
  std::stable_sort(data.begin(), data.end(),
                   [](const TimedPage& a, const TimedPage& b) { return a.time < b.time; });
  // Times never fall within a stream and the sort is stable, so each stream's pages keep their
  // order, which Ogg requires. At equal times video comes first, having been added first.
  for (const TimedPage& p : data) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
  return out;
}

}  // namespace MovieSynth
