// The mesh geometry container: the stream-based layout that ".smsh" and ".skmsh" files may carry
// from their first byte. A fixed header (counts, stream flags, bounds), an optional skeleton and
// one block per stream whose bit is set. Read-only: the renderer never writes this layout.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "KOB/fsBlockStream.h"
#include "XJ/xjSceneMath.h"

namespace XJ {

constexpr std::uint32_t kMeshGeometryMagic = 0x80122500u;
constexpr std::uint32_t kMeshGeometryVersion = 1;

// Stream flags; the skeleton block comes first although its bit is the highest.
enum MeshGeometryFlags : std::uint32_t {
  MG_POSITIONS = 0x1,
  MG_NORMALS = 0x2,
  MG_COLORS = 0x4,
  MG_TEXCOORDS0 = 0x8,
  MG_TEXCOORDS1 = 0x10,
  MG_TANGENTS = 0x100,  // tangents (xyzw), then binormals (xyz)
  MG_SKIN = 0x200,      // bone indices (4 bytes), then bone weights (4 floats)
  MG_INDICES = 0x800,
  MG_SKELETON = 0x1000,
};

// 136 bytes in a file; also the bone record of skinned meshes and their animations.
struct MeshGeometryBone {
  static constexpr std::size_t kFileSize = 136;
  static constexpr std::size_t kNameSize = 64;
  char name[kNameSize] = {};  // always NUL-terminated after reading (63 characters at most)
  std::int32_t parent = -1;   // -1: a root
  float matrix[16] = {};      // row-major, row vectors, translation in the fourth row
  float value = 0;
};
static_assert(sizeof(MeshGeometryBone) == MeshGeometryBone::kFileSize, "bone record is read as it lies");

struct Vec2 {
  float x = 0, y = 0;
};

class MeshGeometry {
 public:
  // Header bytes behind magic and version.
  static constexpr std::size_t kHeaderSize = 52;

  MeshGeometry() = default;
  // Reads header and announced blocks from just behind magic and version. False when a block
  // is incomplete: every array then holds at most what the stream delivered, never more
  // elements than its count announces.
  bool Read(KOB::IReadStream& stream);

  std::uint32_t vertexCount = 0;
  std::uint32_t indexCount = 0;
  std::uint32_t flags = 0;
  Sphere sphere;
  Box box;
  std::uint32_t boneCount = 0;
  std::uint32_t skinParam = 0;

  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<std::uint32_t> colors;
  std::vector<Vec2> texCoords0;
  std::vector<Vec2> texCoords1;
  std::vector<Vec4> tangents;
  std::vector<Vec3> binormals;
  std::vector<std::uint32_t> boneIndices;  // four index bytes per vertex, first in the low byte
  std::vector<Vec4> boneWeights;
  std::vector<std::uint32_t> indices;
  std::vector<MeshGeometryBone> bones;
};

// An allocator whose growing of a list leaves the new elements unset, for lists filled right after
// they grow (by a read).
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Reads count elements as they lie in the stream (little-endian host) in steps, so that a count
// larger than the stream holds costs no more memory than the bytes actually there. False, keeping
// the elements read, when the stream ends first.
template <class T, class Allocator>
bool ReadStreamVector(KOB::IReadStream& stream, std::vector<T, Allocator>& out, std::uint64_t count) {
  static_assert(std::is_trivially_copyable_v<T>);
  out.clear();
  // Grows by at most 64 Ki elements, and 1 MiB, before the bytes for them have been read.
  constexpr std::uint64_t kStep = std::min<std::uint64_t>(65536, (1u << 20) / sizeof(T));
  for (std::uint64_t done = 0; done < count;) {
    const std::uint64_t n = count - done < kStep ? count - done : kStep;
    out.resize(std::size_t(done + n));
    if (!stream.Read(out.data() + done, std::uint32_t(n * sizeof(T)))) {
      out.resize(std::size_t(done));
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace XJ
