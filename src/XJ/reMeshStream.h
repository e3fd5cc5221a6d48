// Little-endian reading of mesh and animation files from a read stream, and writing of their
// packed vertex forms. Arrays are read in bounded steps, so a count that promises more than the
// file holds fails at the file's end instead of reserving the promised memory first.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "KOB/fsBlockStream.h"
#include "XJ/xjMesh.h"

namespace XJ::MeshRead {

inline std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
inline float F32(const std::uint8_t* p) {
  const std::uint32_t u = U32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Appends count elements of size bytes each to out (bytes); false when the stream ends first.
inline bool ReadBytes(KOB::IReadStream& in, std::uint64_t count, std::uint32_t size,
                      std::vector<std::uint8_t>& out) {
  constexpr std::uint64_t kStep = 1 << 20;
  std::uint64_t left = count * size;
  if (size && left / size != count) return false;
  out.reserve(out.size() + std::size_t(left < kStep ? left : kStep));
  while (left) {
    const std::uint64_t n = left < kStep ? left : kStep;
    const std::size_t at = out.size();
    out.resize(at + n);
    if (!in.Read(out.data() + at, std::uint32_t(n))) return false;
    left -= n;
  }
  return true;
}

// Floats or 32-bit words of a fixed-size array, in file order.
template <class T>
bool ReadArray(KOB::IReadStream& in, std::uint64_t count, std::vector<T>& out) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 2 || sizeof(T) == 1);
  std::vector<std::uint8_t> bytes;
  if (!ReadBytes(in, count, sizeof(T), bytes)) return false;
  out.resize(count);
  if (count)
    std::memcpy(out.data(), bytes.data(),
                bytes.size());  // the files and the host are little-endian
  return true;
}

// Truncating float-to-16-bit conversion of the packed vertex forms; false when the scaled value
// falls outside the signed 16-bit range (or is not a number).
inline bool Quantise16(float value, float scale, std::int16_t& out) {
  const float v = value * scale;
  if (!(v > -32769.0f && v < 32768.0f)) return false;
  out = std::int16_t(std::int32_t(v));
  return true;
}

// The quantised value of one checked to fit (0 otherwise).
inline std::int16_t Quantised16(float value, float scale) {
  std::int16_t q = 0;
  Quantise16(value, scale, q);
  return q;
}

inline void Put16(std::uint8_t* p, std::int16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(std::uint16_t(v) >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// Logs a refused file's "[Load error]" line; false, for the loader to return.
template <class... Args>
bool Refuse(const char* format, Args... args) {
  ReportMeshLoadError(format, args...);
  return false;
}
inline bool CutShort(const char* what, const char* name) {
  return Refuse("[Load error] %s '%s' is shorter than its counts!", what, name);
}

}  // namespace XJ::MeshRead
