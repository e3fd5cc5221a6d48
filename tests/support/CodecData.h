// Test inputs for the page codecs and helpers to move bytes in and out of blocks.
#pragma once
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"

namespace KOBTest {

using Bytes = std::vector<KOB::u8>;

inline Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = KOB::u8(rng());
  return b;
}

// Word salad with a skewed vocabulary: compressible like real text and data files.
inline Bytes TextBytes(size_t n, unsigned seed) {
  static const char* words[] = {"the",     "forum",   "aqueduct", "citizen",  "of",    "road",
                                "temple",  "water",   "and",      "market",   "a",     "villa",
                                "legion",  "bread",   "to",       "prestige", "needs", "house",
                                "granary", "senator", "is",       "wall"};
  std::mt19937 rng(seed);
  std::geometric_distribution<int> pick(0.18);
  Bytes b;
  b.reserve(n + 16);
  while (b.size() < n) {
    const char* w = words[pick(rng) % (sizeof words / sizeof *words)];
    b.insert(b.end(), w, w + std::char_traits<char>::length(w));
    b.push_back(rng() % 11 == 0 ? '\n' : ' ');
  }
  b.resize(n);
  return b;
}

// Slowly varying 16-bit samples, like terrain heights.
inline Bytes BinaryBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  int h = 2000;
  for (size_t i = 0; i + 1 < n; i += 2) {
    h += int(rng() % 7) - 3;
    b[i] = KOB::u8(h);
    b[i + 1] = KOB::u8(h >> 8);
  }
  return b;
}

inline KOB::RCPtr<KOB::IBlock> MemBlockOf(const Bytes& bytes) {
  KOB::RCPtr<KOB::IBlock> b = KOB::CreateMemBlock(65536);
  b->SetSize(KOB::u32(bytes.size()));
  if (!bytes.empty()) b->Write(0, bytes.data(), KOB::u32(bytes.size()));
  return b;
}

inline Bytes ReadAll(KOB::IBlock& b) {
  Bytes v(b.GetSize());
  if (!v.empty()) b.Read(0, v.data(), KOB::u32(v.size()));
  return v;
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

}  // namespace KOBTest
