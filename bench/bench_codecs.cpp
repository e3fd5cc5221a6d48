// Page codecs: compression and decompression speed and ratio of LZIS, LZSS and ZLIB blocks on
// text and binary inputs, with zlib's and LZ4's own one-call functions on the same 32 KiB pages
// as peers.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#ifdef ZUN_HAVE_LZ4
#include <lz4.h>
#endif

#include "KOB/blkLZIS.h"
#include "KOB/blkLZSS.h"
#include "KOB/blkMemBlock.h"
#include "KOB/blkZLIB.h"

using namespace KOB;

namespace {

// The page size is handed to the codec blocks and is also the cut used for the peers. kInput must
// stay a multiple of it: 2 MiB / 32 KiB gives exactly 64 pages, and PeerRun passes kPage as the
// length of each page without handling a shorter last one.
constexpr u32 kPage = 32768;
constexpr u32 kInput = 2u << 20;

// Word salad over a skewed vocabulary, like the game's text data files.
std::vector<u8> Text() {
  static const char* words[] = {"the",    "forum", "aqueduct",  "citizen", "of",       "road",
                                "temple", "water", "and",       "market",  "a",        "villa",
                                "legion", "bread", "to",        "needs",   "prestige", "house",
                                "=",      "1",     "[Section]", "0"};
  std::mt19937 rng(1);
  // Low indexes are the likeliest: "the" comes up about 18% of the time and "forum" about 15%. The
  // modulo below folds the unbounded tail back into the 22 words. With the fixed seed, every run
  // compresses the same bytes.
  std::geometric_distribution<int> pick(0.18);
  std::vector<u8> b;
  while (b.size() < kInput) {
    const char* w = words[pick(rng) % (sizeof words / sizeof *words)];
    while (*w) b.push_back(u8(*w++));
    b.push_back(rng() % 9 == 0 ? '\n' : ' ');
  }
  // The last word may run past kInput, so the excess is cut off to give the exact size.
  b.resize(kInput);
  return b;
}

// Slowly varying 16-bit samples with a little noise, like terrain heights.
std::vector<u8> Binary() {
  std::mt19937 rng(2);
  std::vector<u8> b(kInput);
  int h = 2000;
  for (u32 i = 0; i + 1 < kInput; i += 2) {
    // The remainder 0..6 minus 3 moves the height by -3 to 3, so neighbouring samples stay close
    // and the high byte rarely changes.
    h += int(rng() % 7) - 3;
    // Low byte first: a height of 2000 (0x07D0) is stored as D0 07.
    b[i] = u8(h);
    b[i + 1] = u8(h >> 8);
  }
  return b;
}

const std::vector<u8>& Input(int kind) {
  // Both inputs are built once, on the first call. The benchmarks call Input before their timed
  // loops, so generation is not measured, and the returned references stay valid for later runs.
  static const std::vector<u8> text = Text(), binary = Binary();
  return kind == 0 ? text : binary;
}

enum Codec { kLZIS, kLZSS, kZLIB };

// The default branch serves kZLIB. Its -1 equals zlib's Z_DEFAULT_COMPRESSION, the level
// ZlibCompress passes for the peer.
RCPtr<IBlock> Create(Codec c, RCPtr<IBlock> storage) {
  switch (c) {
    case kLZIS:
      return CreateLZISBlock(storage, kPage, 2);
    case kLZSS:
      return CreateLZSSBlock(storage, kPage, LZSS::kDefaultParameter);
    default:
      return CreateZlibBlock(storage, kPage, -1);
  }
}

RCPtr<IBlock> Open(Codec c, RCPtr<IBlock> storage) {
  switch (c) {
    case kLZIS:
      return OpenLZISBlock(storage);
    case kLZSS:
      return OpenLZSSBlock(storage);
    default:
      return OpenZlibBlock(storage);
  }
}

// Writes the whole input through a new codec block and returns the memory block beneath it, not
// the codec block. Callers can therefore take the compressed size from GetSize or hand the result
// to Open with the same codec. The flush comes before the return because the codec block is
// dropped here.
RCPtr<IBlock> Store(Codec c, const std::vector<u8>& in) {
  RCPtr<IBlock> storage = CreateMemBlock(65536);
  RCPtr<IBlock> block = Create(c, storage);
  block->SetSize(u32(in.size()));
  block->Write(0, in.data(), u32(in.size()));
  block->Flush();
  return storage;
}

// Throughput counts uncompressed bytes in both directions, so compression and decompression rates
// compare directly. The ratio is compressed over uncompressed: 0.25 means a quarter of the size,
// and lower is better.
void Report(benchmark::State& state, size_t in, size_t out) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in));
  state.counters["ratio"] = double(out) / double(in);
}

void BM_BlockCompress(benchmark::State& state, Codec c, int kind) {
  const auto& in = Input(kind);
  size_t out = 0;
  // The time covers all of Store: creating both blocks, sizing, writing and flushing. The size
  // from the last pass feeds the ratio.
  for (auto _ : state) out = Store(c, in)->GetSize();
  Report(state, in.size(), out);
}

void BM_BlockDecompress(benchmark::State& state, Codec c, int kind) {
  const auto& in = Input(kind);
  RCPtr<IBlock> storage = Store(c, in);
  std::vector<u8> back(in.size());
  for (auto _ : state) {
    // A new block is opened for each pass, so opening is part of the measured time and no pass can
    // profit from state held in an earlier block object.
    RCPtr<IBlock> block = Open(c, storage);
    block->Read(0, back.data(), u32(back.size()));
    benchmark::DoNotOptimize(back.data());
  }
  // Compared once, after the loop, so the check costs no measured time; it sees the result of the
  // last pass.
  if (back != in) state.SkipWithError("round trip differs");
  Report(state, in.size(), storage->GetSize());
}

// Peers: one call per 32 KiB page, the same cut as the blocks.
template <class CompressFn, class DecompressFn>
void PeerRun(benchmark::State& state, int kind, bool decompress, size_t bound, CompressFn compress,
             DecompressFn expand) {
  const auto& in = Input(kind);
  std::vector<std::vector<u8>> pages;
  size_t total = 0;
  // All pages are compressed before timing starts, in both modes. Decompression needs them as its
  // source, and both modes need their total size for the ratio.
  for (u32 off = 0; off < in.size(); off += kPage) {
    std::vector<u8> page(bound);
    const size_t n = compress(in.data() + off, kPage, page.data(), bound);
    page.resize(n);
    total += n;
    pages.push_back(std::move(page));
  }
  // Timed compression writes to its own scratch page of the same bound, leaving the prepared pages
  // untouched.
  std::vector<u8> scratch(bound), back(kPage);
  for (auto _ : state) {
    for (size_t i = 0; i < pages.size(); ++i) {
      if (decompress)
        expand(pages[i].data(), pages[i].size(), back.data(), kPage);
      else
        compress(in.data() + i * kPage, kPage, scratch.data(), bound);
    }
    // Makes the compiler treat the output buffers as observed, so the writes to them can't be
    // discarded.
    benchmark::ClobberMemory();
  }
  Report(state, in.size(), total);
}

size_t ZlibCompress(const u8* src, size_t n, u8* dst, size_t cap) {
  // zlib uses len both ways: it goes in as the capacity of dst and comes back as the number of
  // bytes written.
  uLongf len = cap;
  compress2(dst, &len, src, uLong(n), Z_DEFAULT_COMPRESSION);
  return len;
}
size_t ZlibUncompress(const u8* src, size_t n, u8* dst, size_t cap) {
  uLongf len = cap;
  uncompress(dst, &len, src, uLong(n));
  return len;
}

void BM_ZlibCompress(benchmark::State& state, int kind) {
  // The bound is zlib's worst-case output for one page, which can exceed 32 KiB when data doesn't
  // compress.
  PeerRun(state, kind, false, compressBound(kPage), ZlibCompress, ZlibUncompress);
}
void BM_ZlibUncompress(benchmark::State& state, int kind) {
  PeerRun(state, kind, true, compressBound(kPage), ZlibCompress, ZlibUncompress);
}

#ifdef ZUN_HAVE_LZ4
size_t Lz4Compress(const u8* src, size_t n, u8* dst, size_t cap) {
  // LZ4 takes both pointers first and then both sizes, unlike the src, n, dst, cap order PeerRun
  // uses.
  return size_t(LZ4_compress_default(reinterpret_cast<const char*>(src),
                                     reinterpret_cast<char*>(dst), int(n), int(cap)));
}
size_t Lz4Decompress(const u8* src, size_t n, u8* dst, size_t cap) {
  return size_t(LZ4_decompress_safe(reinterpret_cast<const char*>(src),
                                    reinterpret_cast<char*>(dst), int(n), int(cap)));
}
void BM_Lz4Compress(benchmark::State& state, int kind) {
  PeerRun(state, kind, false, LZ4_compressBound(kPage), Lz4Compress, Lz4Decompress);
}
void BM_Lz4Decompress(benchmark::State& state, int kind) {
  PeerRun(state, kind, true, LZ4_compressBound(kPage), Lz4Compress, Lz4Decompress);
}
#endif

}  // namespace

// The last argument selects the input, 0 for text and 1 for binary; the LZ4 peers are registered
// only when ZUN_HAVE_LZ4 is defined.
BENCHMARK_CAPTURE(BM_BlockCompress, LZIS_text, kLZIS, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockCompress, LZSS_text, kLZSS, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockCompress, ZLIB_text, kZLIB, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibCompress, text, 0)->Unit(benchmark::kMillisecond);
#ifdef ZUN_HAVE_LZ4
BENCHMARK_CAPTURE(BM_Lz4Compress, text, 0)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(BM_BlockCompress, LZIS_binary, kLZIS, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockCompress, LZSS_binary, kLZSS, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockCompress, ZLIB_binary, kZLIB, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibCompress, binary, 1)->Unit(benchmark::kMillisecond);
#ifdef ZUN_HAVE_LZ4
BENCHMARK_CAPTURE(BM_Lz4Compress, binary, 1)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(BM_BlockDecompress, LZIS_text, kLZIS, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockDecompress, LZSS_text, kLZSS, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockDecompress, ZLIB_text, kZLIB, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibUncompress, text, 0)->Unit(benchmark::kMillisecond);
#ifdef ZUN_HAVE_LZ4
BENCHMARK_CAPTURE(BM_Lz4Decompress, text, 0)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(BM_BlockDecompress, LZIS_binary, kLZIS, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockDecompress, LZSS_binary, kLZSS, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockDecompress, ZLIB_binary, kZLIB, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibUncompress, binary, 1)->Unit(benchmark::kMillisecond);
#ifdef ZUN_HAVE_LZ4
BENCHMARK_CAPTURE(BM_Lz4Decompress, binary, 1)->Unit(benchmark::kMillisecond);
#endif
