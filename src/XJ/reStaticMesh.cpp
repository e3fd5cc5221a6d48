/*
 * Turns a mesh file of either layout into 16-bit quantised vertex and index buffers, and feeds
 * them to the render queue through per-object render operations. StaticMesh::Load drives the path:
 * ReadStaticMeshFile yields float records, RepairBoundingSphere mends tiny bounds, and
 * PackVertices writes the packed vertices for each instance copy before the indices are repeated
 * to match. The module state in g_Module links the parts: StaticMeshFactory::Init must fill it
 * before GetStaticMesh can load anything, and the wanted copy count travels through it into Load.
 * StaticMeshRenderObj then only reads the finished mesh, adding its own shader, material and
 * scroll phase.
 */
#include "XJ/reStaticMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KOB/crMath.h"
#include "TAZ/geTimeManager.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjLog.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjMeshGeometry.h"
#include "XJ/xjShader.h"

namespace XJ {

namespace Gfx = Platform::Gfx;

namespace {

// Only the cache is owned as an object here. The device and the two servers are borrowed pointers,
// and the declarations are device handles that Shutdown gives back, with 0 meaning none.
struct Module {
  Gfx::IDevice* device = nullptr;
  IVertexBufferServer* vertexBuffers = nullptr;
  IIndexBufferServer* indexBuffers = nullptr;
  std::unique_ptr<MeshCacheOf<StaticMesh>> cache;
  int declarationA = 0, declarationB = 0;
  // Carries the count asked of GetStaticMesh to StaticMesh::Load, whose parameters have no place
  // for it. It is 1 except during that call.
  int nextInstanceCount = 1;
};
Module g_Module;

// Without an animation-time manager the clock stands at 0, so scroll phases computed from it are 0
// too.
std::int32_t AnimClock() {
  TAZ::IThreadManager* m = TAZ::GetThreadManager(TAZ::kAnimTime);
  return m ? m->GetTime() : 0;
}
// Called without a null test, which holds because SetClockImpl puts AnimClock in place of a null
// clock.
std::int32_t (*g_Clock)() = AnimClock;

// Assembles the little-endian word byte by byte, so p needs no alignment and the host's byte order
// does not matter: bytes 03 00 00 00 give 3.
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
// The bits are copied rather than the pointer cast, which keeps within the aliasing rules and
// preserves NaN patterns for the later quantising to deal with.
float F32(const std::uint8_t* p) {
  const std::uint32_t u = U32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Goes through memcpy because out may be aligned to 4 bytes only: layout A has its texture
// coordinates at byte 12.
void PutShorts(std::uint8_t* out, std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d) {
  const std::int16_t v[4] = {a, b, c, d};
  std::memcpy(out, v, 8);
}

}  // namespace

// The sizes follow from the floats per record: position 3, normal 3 and one pair 2 make 8 floats
// (32 bytes) for form 1, and form 3 adds a pair (40). Form 2 holds position 3, tangent 4, binormal
// 3 and a pair, 12 floats (48 bytes), and form 5 adds a pair (56). Callers use the 0 as the mark
// of an unknown form.
std::uint32_t StaticMeshDefs::RecordSize(int form) {
  switch (form) {
    case 1: return 32;
    case 2: return 48;
    case 3: return 40;
    case 5: return 56;
  }
  return 0;
}

// The first eight bytes choose the layout, and both branches leave the same kind of record behind.
// On an error out may be partly filled, so its contents count only after kNone.
StaticMeshError ReadStaticMeshFile(KOB::IReadStream& stream, StaticMeshFile& out, std::uint32_t& detail) {
  // A fresh file that keeps the storage of the lists.
  auto records = std::move(out.records);
  // Both lists are moved out before the reset and back after it, so the assignment cannot free
  // their storage; clearing them then keeps the capacity.
  std::vector<std::uint16_t> indices = std::move(out.indices);
  out = StaticMeshFile();
  out.records = std::move(records);
  out.indices = std::move(indices);
  out.records.clear();
  out.indices.clear();
  detail = 0;
  std::uint8_t head[8];
  if (!stream.Read(head, 8)) return StaticMeshError::kBadHeader;
  const std::uint32_t magic = U32(head), version = U32(head + 4);
  // The container reader receives the stream just past the magic and version consumed above.
  if (magic == kMeshGeometryMagic && version == kMeshGeometryVersion) {
    MeshGeometry g;
    if (!g.Read(stream)) return StaticMeshError::kBadContainer;
    // This bound must come with the index test below: together they keep each index under 65536,
    // so that StaticMeshFromGeometry can narrow it to 16 bits without loss.
    if (g.vertexCount > StaticMeshDefs::kMaxVertices) {
      detail = g.vertexCount;
      return StaticMeshError::kTooManyVertices;
    }
    // Indices wider than 16 bits would wrap onto other vertices.
    for (std::uint32_t i : g.indices)
      if (i >= g.vertexCount) {
        detail = i;
        return StaticMeshError::kBadIndex;
      }
    StaticMeshFromGeometry(g, out);
    return StaticMeshError::kNone;
  }
  // h starts at file byte 8, so an offset h + n is file byte n + 8. The word at h + 12 is skipped
  // as reserved.
  std::uint8_t h[StaticMeshDefs::kHeaderSize - 8];
  if (magic != StaticMeshDefs::kMagic) return StaticMeshError::kBadHeader;
  if (version != StaticMeshDefs::kVersion) {
    detail = version;
    return StaticMeshError::kBadVersion;
  }
  if (!stream.Read(h, sizeof h)) return StaticMeshError::kTruncated;
  out.vertexCount = U32(h);
  out.indexCount = U32(h + 4);
  const std::uint32_t form = U32(h + 8);
  out.sphere = {F32(h + 16), F32(h + 20), F32(h + 24), F32(h + 28)};
  out.box.min = {F32(h + 32), F32(h + 36), F32(h + 40)};
  out.box.max = {F32(h + 44), F32(h + 48), F32(h + 52)};
  // Forms 0 and 4 pass the first comparison and are caught by their record size of 0.
  if (form > 5 || StaticMeshDefs::RecordSize(int(form)) == 0) {
    detail = form;
    return StaticMeshError::kBadForm;
  }
  out.form = int(form);
  // Checked before any list is sized, which caps the records at 65536 x 14 floats, the widest
  // form.
  if (out.vertexCount > StaticMeshDefs::kMaxVertices) {
    detail = out.vertexCount;
    return StaticMeshError::kTooManyVertices;
  }
  // Counted in floats, not bytes: 100 vertices of form 3 make 100 x 10 = 1000.
  const std::uint64_t floats = std::uint64_t(out.vertexCount) * (StaticMeshDefs::RecordSize(out.form) / 4);
  // The records come before the indices in the file, and the short-circuit keeps the two reads in
  // that order.
  if (!ReadStreamVector(stream, out.records, floats) || !ReadStreamVector(stream, out.indices, out.indexCount))
    return StaticMeshError::kTruncated;
  // The largest index first (a loop without exits), the first one beyond only when it is.
  std::uint16_t most = 0;
  for (std::uint16_t i : out.indices) most = i > most ? i : most;
  // An empty list leaves most at 0, so a file with neither vertices nor indices enters the second
  // loop, finds nothing and passes. With the full 65536 vertices no 16-bit index can fail.
  if (most >= out.vertexCount)
    for (std::uint16_t i : out.indices)
      if (i >= out.vertexCount) {
        detail = i;
        return StaticMeshError::kBadIndex;
      }
  return StaticMeshError::kNone;
}

// Chooses the form that fits the container's flags, then lays out each record as a file of the
// older layout would have it, so that packing needs no second path.
void StaticMeshFromGeometry(const MeshGeometry& g, StaticMeshFile& out) {
  const bool uv1 = g.flags & MG_TEXCOORDS1, tangents = g.flags & MG_TANGENTS;
  // A second coordinate pair with tangents gives 5, the pair alone 3, tangents alone 2, neither 1.
  out.form = uv1 && tangents ? 5 : uv1 ? 3 : tangents ? 2 : 1;
  out.vertexCount = g.vertexCount;
  out.indexCount = g.indexCount;
  out.sphere = g.sphere;
  out.box = g.box;
  const std::uint32_t n = StaticMeshDefs::RecordSize(out.form) / 4;
  // n is the record's stride in floats, the same one Record() uses, so form must be set before
  // this.
  out.records.assign(std::size_t(g.vertexCount) * n, 0.0f);
  // Read would have failed had a present stream held fewer than V elements.
  auto at = [](const auto& v, std::uint32_t i) { return i < v.size() ? v[i] : std::decay_t<decltype(v[0])>{}; };
  for (std::uint32_t i = 0; i < g.vertexCount; ++i) {
    float* r = out.records.data() + std::size_t(i) * n;
    const Vec3 p = at(g.positions, i);
    r[0] = p.x, r[1] = p.y, r[2] = p.z;
    const Vec2 t0 = at(g.texCoords0, i), t1 = at(g.texCoords1, i);
    // Forms 1 and 3 share the order position, normal, first pair; form 3 only appends the second
    // pair at floats 8 and 9.
    if (out.form == 1 || out.form == 3) {
      const Vec3 nm = at(g.normals, i);
      r[3] = nm.x, r[4] = nm.y, r[5] = nm.z;
      r[6] = t0.x, r[7] = t0.y;
      if (out.form == 3) r[8] = t1.x, r[9] = t1.y;
    } else {
      // The tangent forms have no slot for the normal, so a normal stream in the container is not
      // carried over. The tangent keeps its w, and the binormal follows it.
      const Vec4 t = at(g.tangents, i);
      const Vec3 b = at(g.binormals, i);
      r[3] = t.x, r[4] = t.y, r[5] = t.z, r[6] = t.w;
      r[7] = b.x, r[8] = b.y, r[9] = b.z;
      r[10] = t0.x, r[11] = t0.y;
      if (out.form == 5) r[12] = t1.x, r[13] = t1.y;
    }
  }
  // Takes the list whole or not at all: if fewer indices are present than announced, the size is 0
  // and the copy loop does nothing.
  out.indices.assign(g.indexCount <= g.indices.size() ? g.indexCount : 0, 0);
  for (std::size_t i = 0; i < out.indices.size(); ++i) out.indices[i] = std::uint16_t(g.indices[i]);
  // Without an index list the announced indices read as zeros.
  if (out.indices.empty() && g.indexCount) out.indices.assign(std::min<std::uint32_t>(g.indexCount, 3 * StaticMeshDefs::kMaxVertices), 0);
  // Recounted from the list because the zero-filled case is capped at 3 x 65536 = 196608 entries.
  // Load relies on indexCount matching the list when it copies.
  out.indexCount = std::uint32_t(out.indices.size());
}

// The limit on the square means radii under about 0.316 are rebuilt. With a file radius of 0 and
// vertices (3, 4, 0) and (1, 0, 0), the first has a squared distance of 25 and sets the radius to
// 5; the second, at 1, changes nothing.
void RepairBoundingSphere(StaticMeshFile& m) {
  if (m.sphere.radius * m.sphere.radius >= 0.1f) return;
  m.sphere.x = m.sphere.y = m.sphere.z = 0;
  float r2 = m.sphere.radius * m.sphere.radius;
  for (std::uint32_t i = 0; i < m.vertexCount; ++i) {
    const float* p = m.Record(i);
    const float d2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    // The margin of 0.001 skips a square root for negligible growth, so a vertex may lie outside
    // the sphere by that much in squared distance.
    if (d2 >= r2 + 0.001f) {
      r2 = d2;
      m.sphere.radius = std::sqrt(d2);
    }
  }
}

// At the position scale of 200, 1.5 becomes 300, while 200 would be 40000 and saturates at 32767;
// positions therefore reach to about 163.8 units either way.
std::int16_t QuantiseShort(float value, float scale) {
  const float t = value * scale;
  // NaN fails both range tests below and would arrive at the cast, where converting it is
  // undefined.
  if (!(t == t)) return 0;
  if (t >= 32767.0f) return 32767;
  if (t <= -32768.0f) return -32768;
  return std::int16_t(t);
}

// The normal (0, 0, 1) gives 127, 127 and 255, packed as 0x7F7FFF. Truncation puts a zero
// component at 127, not 128.
std::uint32_t PackNormal(float x, float y, float z) {
  auto c = [](float v) -> std::uint32_t {
    const float t = (v + 1.0f) * 127.5f;
    // Written as a negated test so that NaN ends here along with values of -1 and below.
    if (!(t > 0.0f)) return 0;
    return t >= 255.0f ? 255u : std::uint32_t(t);
  };
  return c(x) << 16 | c(y) << 8 | c(z);
}

namespace {

// KOB::Sin of the whole degrees of one turn, so that a sine and a cosine are two lookups.
struct TurnSines {
  TurnSines() {
    for (std::int32_t a = 0; a < 360; ++a) sine[a] = KOB::Sin(a);
  }
  std::int32_t sine[360];
};
// Built on the first call; the language makes that initialisation thread-safe, and the table is
// only read afterwards.
const TurnSines& Sines() {
  static const TurnSines table;
  return table;
}

// The sway angle of a vertex at (x, y), whole degrees.
inline std::int32_t SwayAngle(float x, float y) {
  const float d = std::sqrt(x * x + y * y);
  // 28.64789 is half of 180 / pi, so the angle is half a radian per unit of distance from the z
  // axis: (3, 4) has distance 5 and gives 143.24, cut to 143.
  const float degrees = d * 28.64789f;
  return degrees < 2.0e9f ? std::int32_t(degrees) : 0;  // NaN and huge: no sway angle
}

// Sin and Cos of a whole-degree angle, from the table where the angle is not negative.
inline void SineCosine(const TurnSines& table, std::int32_t a, std::int32_t& sine,
                       std::int32_t& cosine) {
  // A negative angle would give a negative remainder and index outside the table. SwayAngle does
  // not produce one.
  if (a >= 0) {
    // Cos(a) is Sin(a + 90): the same residue of the turn.
    const std::int32_t turn = a % 360;
    sine = table.sine[turn];
    // For 143 the cosine is entry 233. For 300 it is entry 30, because 390 degrees is one turn
    // beyond it.
    cosine = table.sine[turn < 270 ? turn + 90 : turn - 270];
  } else {
    sine = KOB::Sin(a);
    cosine = KOB::Cos(a);
  }
}

// The sway grows linearly with z: a table value of 100 at height 5 gives 100 x 5 / 50 = 10. The
// SSE versions keep this order, multiply then divide, so that rounding agrees.
inline void SwayOf(const TurnSines& table, float x, float y, float z, std::int16_t out[2]) {
  std::int32_t sine, cosine;
  SineCosine(table, SwayAngle(x, y), sine, cosine);
  out[0] = QuantiseShort(float(sine) * z / 50.0f, 1.0f);
  out[1] = QuantiseShort(float(cosine) * z / 50.0f, 1.0f);
}

// One packed vertex of a form known to the compiler: 1 and 3 take layout A, 2 and any other
// form layout B (with two texture coordinate pairs unless the form is 2).
template <int kForm>
inline void PackVertexOf(const TurnSines& table, const float* r, int instance, std::uint8_t* out) {
  const float P = StaticMeshDefs::kPositionScale, T = StaticMeshDefs::kTexCoordScale,
              B = StaticMeshDefs::kTangentScale;
  const std::int16_t x = QuantiseShort(r[0], P), y = QuantiseShort(r[1], P), z = QuantiseShort(r[2], P);
  // Layout A puts position at byte 0, the packed normal at 8, texture coordinates at 12 and sway
  // at 20. Layout B has position at 0, texture coordinates at 8, tangent at 16 and binormal at 24.
  // These offsets must agree with the declarations made in StaticMeshFactory::Init.
  if constexpr (kForm == 1 || kForm == 3) {
    // Only form 1 stores its copy number in the fourth value; the other forms have a constant 1
    // there, which is why Load repeats form 1 alone.
    PutShorts(out, x, y, z, kForm == 1 ? std::int16_t(instance) : 1);
    const std::uint32_t n = PackNormal(r[3], r[4], r[5]);
    std::memcpy(out + 8, &n, 4);
    // A form with one coordinate pair fills the second with 1, not a scaled value.
    if constexpr (kForm == 1)
      PutShorts(out + 12, QuantiseShort(r[6], T), QuantiseShort(r[7], T), 1, 1);
    else
      PutShorts(out + 12, QuantiseShort(r[6], T), QuantiseShort(r[7], T), QuantiseShort(r[8], T), QuantiseShort(r[9], T));
    std::int16_t sway[2];
    SwayOf(table, r[0], r[1], r[2], sway);
    std::memcpy(out + 20, sway, 4);
  } else {
    PutShorts(out, x, y, z, 1);
    if constexpr (kForm == 2)
      PutShorts(out + 8, QuantiseShort(r[10], T), QuantiseShort(r[11], T), 1, 1);
    else
      PutShorts(out + 8, QuantiseShort(r[10], T), QuantiseShort(r[11], T), QuantiseShort(r[12], T), QuantiseShort(r[13], T));
    PutShorts(out + 16, QuantiseShort(r[3], B), QuantiseShort(r[4], B), QuantiseShort(r[5], B), QuantiseShort(r[6], B));
    PutShorts(out + 24, QuantiseShort(r[7], B), QuantiseShort(r[8], B), QuantiseShort(r[9], B), 1);
  }
}

#if defined(__SSE2__)
// The same packing four lanes at a time, lane for lane the scalar rules: products rounded as the
// scalar ones, NaN to 0, clamps before the truncation.
inline __m128i QuantiseShorts(__m128 v, float scale) {
  __m128 t = _mm_mul_ps(v, _mm_set1_ps(scale));
  const __m128 ordered = _mm_cmpord_ps(t, t);
  // max takes its second operand for a NaN, which the mask then clears.
  t = _mm_min_ps(_mm_max_ps(t, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  // The truncating conversion matches the scalar cast, and after the clamps the saturating pack
  // below no longer alters any lane.
  const __m128i i = _mm_cvttps_epi32(_mm_and_ps(t, ordered));
  return _mm_packs_epi32(i, i);  // four shorts, twice
}

inline std::uint32_t PackNormalOf(__m128 v) {
  __m128 t = _mm_mul_ps(_mm_add_ps(v, _mm_set1_ps(1.0f)), _mm_set1_ps(127.5f));
  // The comparison is false for NaN too, so the mask yields 0 just as the negated test in
  // PackNormal does.
  const __m128 positive = _mm_cmpgt_ps(t, _mm_setzero_ps());
  t = _mm_and_ps(_mm_min_ps(t, _mm_set1_ps(255.0f)), positive);
  // Bytes z y x (the fourth lane dropped): the little-endian word x << 16 | y << 8 | z.
  const __m128i shorts = _mm_packs_epi32(_mm_cvttps_epi32(t), _mm_setzero_si128());
  const __m128i bytes = _mm_packus_epi16(_mm_shufflelo_epi16(shorts, _MM_SHUFFLE(3, 0, 1, 2)), _mm_setzero_si128());
  return std::uint32_t(_mm_cvtsi128_si32(bytes)) & 0xFFFFFFu;
}

// Reads exactly two floats and zeroes the upper lanes. Records of forms 1 and 2 end with their
// coordinate pair, so a four-float load there would run past the record, and for the last vertex
// past the whole list.
inline __m128 LoadPair(const float* p) {
  return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
}

// Without kSway (layout A) the sway is left to SwayRun, with x * x + y * y and z put for it.
template <int kForm, bool kSway = true>
inline void PackVertexSse(const TurnSines& table, const float* r, int instance, std::uint8_t* out,
                          float* sumOfSquares = nullptr, float* height = nullptr) {
  const float P = StaticMeshDefs::kPositionScale, T = StaticMeshDefs::kTexCoordScale,
              B = StaticMeshDefs::kTangentScale;
  // The fourth lane picks up r[3], which belongs to the normal or tangent; its quantised value is
  // overwritten in s[3] before the copy.
  const __m128 p = _mm_loadu_ps(r);
  const __m128i position = QuantiseShorts(p, P);
  alignas(16) std::int16_t s[8];
  if constexpr (kForm == 1 || kForm == 3) {
    _mm_store_si128(reinterpret_cast<__m128i*>(s), position);
    s[3] = kForm == 1 ? std::int16_t(instance) : 1;
    std::memcpy(out, s, 8);
    // Loads r[3] to r[6], still inside the record; the last is a texture coordinate, which
    // PackNormalOf masks away.
    const std::uint32_t n = PackNormalOf(_mm_loadu_ps(r + 3));
    std::memcpy(out + 8, &n, 4);
    // Form 3 has exactly four floats from r[6] on, so the full load is in bounds there.
    const __m128i uv = QuantiseShorts(kForm == 1 ? LoadPair(r + 6) : _mm_loadu_ps(r + 6), T);
    _mm_store_si128(reinterpret_cast<__m128i*>(s), uv);
    if constexpr (kForm == 1) s[2] = s[3] = 1;
    std::memcpy(out + 12, s, 8);
    if constexpr (!kSway) {
      // Adding lane 1 to lane 0 gives x * x + y * y; the root is put off so that SwayRun can take
      // four at once.
      const __m128 squares = _mm_mul_ps(p, p);
      _mm_store_ss(sumOfSquares, _mm_add_ss(squares, _mm_shuffle_ps(squares, squares, 1)));
      *height = r[2];
      return;
    }
    // The sway pair: the scalar angle, then both products and quotients in two lanes.
    const float z = r[2];
    std::int32_t sine, cosine;
    SineCosine(table, SwayAngle(r[0], r[1]), sine, cosine);
    const __m128 sc = _mm_setr_ps(float(sine), float(cosine), 0.0f, 0.0f);
    const __m128i sway = QuantiseShorts(_mm_div_ps(_mm_mul_ps(sc, _mm_set1_ps(z)), _mm_set1_ps(50.0f)), 1.0f);
    // The low 32 bits hold sine then cosine as two shorts, the order SwayOf writes.
    const std::int32_t pair = _mm_cvtsi128_si32(sway);
    std::memcpy(out + 20, &pair, 4);
  } else {
    _mm_store_si128(reinterpret_cast<__m128i*>(s), position);
    s[3] = 1;
    std::memcpy(out, s, 8);
    const __m128i uv = QuantiseShorts(kForm == 2 ? LoadPair(r + 10) : _mm_loadu_ps(r + 10), T);
    _mm_store_si128(reinterpret_cast<__m128i*>(s), uv);
    if constexpr (kForm == 2) s[2] = s[3] = 1;
    std::memcpy(out + 8, s, 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), QuantiseShorts(_mm_loadu_ps(r + 3), B));
    // The fourth lane here is r[10], the first texture coordinate, so it is replaced by 1.
    const __m128i binormal = QuantiseShorts(_mm_loadu_ps(r + 7), B);
    _mm_store_si128(reinterpret_cast<__m128i*>(s), binormal);
    s[3] = 1;
    std::memcpy(out + 24, s, 8);
  }
}

// The sway pairs of a run of vertices (a multiple of four, at most kSwayRun) from their x * x +
// y * y and z, into packed vertices `stride` bytes apart. In passes over the run, four lanes at a
// time: the angles, then the table's sines and the quotients, so that the long square roots and
// divisions of one group overlap those of the next.
constexpr std::uint32_t kSwayRun = 256;

inline void SwayRun(const TurnSines& table, const float* sumOfSquares, const float* height,
                    std::uint32_t count, std::uint8_t* out, std::uint32_t stride) {
  alignas(16) std::int32_t angle[kSwayRun];
  for (std::uint32_t i = 0; i < count; i += 4) {
    // The aligned loads need sumOfSquares and height on 16-byte boundaries, which the caller's
    // arrays provide.
    const __m128 degrees = _mm_mul_ps(_mm_sqrt_ps(_mm_load_ps(sumOfSquares + i)), _mm_set1_ps(28.64789f));
    // NaN and huge: no sway angle.
    const __m128 small = _mm_cmplt_ps(degrees, _mm_set1_ps(2.0e9f));
    // Out-of-range conversions yield the most negative integer; the mask turns those lanes to 0,
    // so the lookups below see no negative angle.
    _mm_store_si128(reinterpret_cast<__m128i*>(angle + i),
                    _mm_and_si128(_mm_cvttps_epi32(degrees), _mm_castps_si128(small)));
  }
  const __m128 fifty = _mm_set1_ps(50.0f);
  for (std::uint32_t i = 0; i < count; i += 4) {
    alignas(16) std::int32_t sine[4], cosine[4];
    // The lookups go one by one, since SSE2 cannot load from four separate indices.
    for (std::uint32_t k = 0; k < 4; ++k) SineCosine(table, angle[i + k], sine[k], cosine[k]);
    const __m128 z = _mm_load_ps(height + i);
    const __m128 s = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(sine)));
    const __m128 c = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(cosine)));
    // Interleaving the two sets gives s0 c0 s1 c1 and so on, so each 32-bit lane is one vertex's
    // finished pair.
    const __m128i pairs = _mm_unpacklo_epi16(QuantiseShorts(_mm_div_ps(_mm_mul_ps(s, z), fifty), 1.0f),
                                             QuantiseShorts(_mm_div_ps(_mm_mul_ps(c, z), fifty), 1.0f));
    alignas(16) std::int32_t pair[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(pair), pairs);
    // Byte 20 is the sway slot of layout A, which PackVertexSse left unwritten for this pass.
    for (std::uint32_t k = 0; k < 4; ++k) std::memcpy(out + std::size_t(i + k) * stride + 20, &pair[k], 4);
  }
}
#endif

template <int kForm>
void PackVerticesOf(const StaticMeshFile& file, int instance, std::uint8_t* out) {
  // Fetched once per call, which spares each vertex the check on the static table's
  // initialisation.
  const TurnSines& table = Sines();
  const std::uint32_t stride = StaticMeshDefs::PackedSize(kForm);
  std::uint32_t i = 0;
#if defined(__SSE2__)
  if constexpr (kForm == 1 || kForm == 3) {
    alignas(16) float sumOfSquares[kSwayRun], height[kSwayRun];
    while (i + 4 <= file.vertexCount) {
      // Rounds down to a multiple of four: 602 vertices go as runs of 256, 256 and 88, and the
      // last two are left for the loop below.
      const std::uint32_t run = std::min(kSwayRun, (file.vertexCount - i) / 4 * 4);
      for (std::uint32_t k = 0; k < run; ++k)
        PackVertexSse<kForm, false>(table, file.Record(i + k), instance, out + k * stride, sumOfSquares + k,
                                    height + k);
      SwayRun(table, sumOfSquares, height, run, out, stride);
      i += run;
      out += std::size_t(run) * stride;
    }
  }
  // Takes the zero to three vertices left after the runs, or the whole mesh for forms 2 and 5,
  // which have no sway.
  for (; i < file.vertexCount; ++i, out += stride) PackVertexSse<kForm>(table, file.Record(i), instance, out);
#else
  for (; i < file.vertexCount; ++i, out += stride) PackVertexOf<kForm>(table, file.Record(i), instance, out);
#endif
}

// The file's vertices packed for one instance.
void PackVertices(const StaticMeshFile& file, int instance, std::uint8_t* out) {
  // The default stands for form 5, the only other one that ReadStaticMeshFile lets through.
  switch (file.form) {
    case 1: return PackVerticesOf<1>(file, instance, out);
    case 2: return PackVerticesOf<2>(file, instance, out);
    case 3: return PackVerticesOf<3>(file, instance, out);
    default: return PackVerticesOf<5>(file, instance, out);
  }
}

}  // namespace

void ComputeSway(float x, float y, float z, std::int16_t out[2]) { SwayOf(Sines(), x, y, z, out); }

// Uses the scalar path on every platform. A form other than 1, 2 or 3 is packed as form 5, so the
// record then needs 14 floats and out 32 bytes.
void PackStaticVertex(int form, const float* r, int instance, std::uint8_t* out) {
  switch (form) {
    case 1: return PackVertexOf<1>(Sines(), r, instance, out);
    case 2: return PackVertexOf<2>(Sines(), r, instance, out);
    case 3: return PackVertexOf<3>(Sines(), r, instance, out);
    default: return PackVertexOf<5>(Sines(), r, instance, out);
  }
}

StaticMesh::~StaticMesh() = default;

int StaticMesh::GetDeclaration() const { return StaticMeshFactory::GetDeclaration(form); }

// Needs the buffer servers from Init. Form, counts and bounds are assigned before any buffer
// exists, so filled counts do not show that a load succeeded; only the return value does.
bool StaticMesh::Load(KOB::IReadStream& stream, const char* name) {
  instanceCount = 1;
  // The lists keep their storage from one load to the next on a thread (no fresh pages to fault
  // in for every mesh).
  thread_local StaticMeshFile file;
  std::uint32_t detail = 0;
  switch (ReadStaticMeshFile(stream, file, detail)) {
    case StaticMeshError::kNone: break;
    case StaticMeshError::kBadHeader:
      ReportMeshLoadError("[Load error] StaticMesh '%s' has bad header!", name);
      return false;
    case StaticMeshError::kBadVersion:
      ReportMeshLoadError("StaticMesh '%s' has incorrect version %d (must be %d)!", name, int(detail),
                          int(kVersion));
      return false;
    case StaticMeshError::kBadForm:
      ReportMeshLoadError("[Load error] StaticMesh '%s' has unknown vertex form %u!", name, unsigned(detail));
      return false;
    case StaticMeshError::kTruncated:
      ReportMeshLoadError("[Load error] StaticMesh '%s' is shorter than its counts!", name);
      return false;
    case StaticMeshError::kBadContainer:
      return false;
    case StaticMeshError::kTooManyVertices:
      ReportMeshLoadError("[Load error] StaticMesh '%s' has %u vertices, more than 16-bit indices reach!", name,
                          unsigned(detail));
      return false;
    case StaticMeshError::kBadIndex:
      ReportMeshLoadError("[Load error] StaticMesh '%s' has index %u beyond its vertices!", name, unsigned(detail));
      return false;
  }
  RepairBoundingSphere(file);
  form = file.form;
  // Both counts describe a single copy, while the buffers hold instanceCount times as many.
  vertexCount = int(file.vertexCount);
  indexCount = int(file.indexCount);
  sphere = file.sphere;
  box = file.box;
  if (form == 1) {
    // Replicated 16-bit indices must reach every copy.
    const int most = vertexCount ? int(kMaxVertices / std::uint32_t(vertexCount)) : 1;
    // The outer max turns a request of zero or less into one copy.
    instanceCount = std::max(1, std::min(g_Module.nextInstanceCount, most));
  }
  if (!g_Module.vertexBuffers || !g_Module.indexBuffers) return false;
  const std::uint32_t stride = PackedSize(form), n = std::uint32_t(instanceCount);
  g_Module.vertexBuffers->CreateVertexBuffer(vertexBuffer, n * file.vertexCount, stride, BUF_STATIC);
  if (!vertexBuffer) return false;
  std::uint8_t* v = vertexBuffer->Lock(0, n * file.vertexCount, false);
  if (!v) return false;
  // Each copy is packed afresh from the records because its vertices differ in the instance
  // number; v advances by one whole copy.
  for (std::uint32_t c = 0; c < n; ++c, v += std::size_t(stride) * file.vertexCount) PackVertices(file, int(c), v);
  vertexBuffer->Unlock();
  g_Module.indexBuffers->CreateIndexBuffer(indexBuffer, n * file.indexCount, BUF_STATIC);
  if (!indexBuffer) {
    // AddToQueue looks only at the vertex buffer, so releasing it keeps a mesh without indices
    // from being queued.
    vertexBuffer = nullptr;
    return false;
  }
  std::uint16_t* ix = indexBuffer->Lock(0, n * file.indexCount);
  if (!ix) return false;
  // Each copy's indices are moved to its own vertices: with 100 vertices, index 7 becomes 207 in
  // copy 2. The cap on instanceCount keeps the largest sum at 65535 or less.
  for (std::uint32_t c = 0; c < n; ++c)
    for (std::uint32_t i = 0; i < file.indexCount; ++i) *ix++ = std::uint16_t(file.indices[i] + c * file.vertexCount);
  indexBuffer->Unlock();
  return true;
}

// The new object is not tied to this mesh; it queues nothing until SetMesh gives it one.
IRenderObj* StaticMesh::CreateRenderObj() { return new StaticMeshRenderObj; }

namespace {
void SetClockImpl(std::int32_t (*clock)()) { g_Clock = clock ? clock : AnimClock; }
const KOB::Atom& TexOffsetName() {
  static const KOB::Atom name("TexOffset");
  return name;
}
}  // namespace

void StaticMeshRenderObj::SetClock(std::int32_t (*clock)()) { SetClockImpl(clock); }

// Registers the address of the phase, not its value, so SetTime only has to write the member.
StaticMeshRenderObj::StaticMeshRenderObj() { AddInstanceParam(TexOffsetName(), InstanceShaderParam::kFloat, &m_ScrollPhase); }

StaticMeshRenderObj::~StaticMeshRenderObj() = default;

// Null or another kind of mesh is ignored and the former mesh stays. The type test is what makes
// the cast valid, and the reference in m_Mesh keeps the plain m_StaticMesh pointer alive.
void StaticMeshRenderObj::SetMesh(IMesh* mesh) {
  if (!mesh || mesh->GetType() != kMeshStatic) return;
  m_Mesh = mesh;
  m_StaticMesh = static_cast<StaticMesh*>(mesh);
}

void StaticMeshRenderObj::SetShader(Shader* shader) {
  if (shader == m_Shader.Get()) return;
  m_Shader = shader;
  // The instance parameters are bound per shader, so they are bound again whenever the shader
  // changes.
  BindInstanceParams(shader);
}

void StaticMeshRenderObj::SetMaterial(Material* material) { m_Material = material; }

void StaticMeshRenderObj::AddToQueue(IRenderQueue& queue) {
  if (m_StaticMesh && m_StaticMesh->vertexBuffer) queue.Add(this);
}

// The argument is ignored in favour of the shared clock, so objects with equal periods scroll in
// step. Without a material or with a period of 0 the phase keeps its last value.
void StaticMeshRenderObj::SetTime(std::int32_t) {
  const int period = m_Material ? m_Material->texScrollTime : 0;
  if (period == 0) return;
  std::int32_t t = g_Clock();
  if (t < 0) t = 0;
  // With a period of 2000, a time of 5000 leaves 1000 and a phase of 0.5. A time equal to the
  // period is not reduced and gives exactly 1, whereas 4000 wraps to 0.
  if (t > period) t %= period;
  m_ScrollPhase = float(t) / float(period);
}

Sphere StaticMeshRenderObj::GetBoundingSphere() const { return m_StaticMesh ? m_StaticMesh->sphere : Sphere{}; }

Box StaticMeshRenderObj::GetBoundingBox() const { return m_StaticMesh ? m_StaticMesh->box : Box{}; }

// The material's opacity is a percentage: 50 with an object opacity of 0.5 gives 0.25. No material
// counts as 100.
float StaticMeshRenderObj::GetFinalOpacity() const {
  return GetOpacity() * float(m_Material ? m_Material->opacity : 100) / 100.0f;
}

// Selects which set of instance parameters is requested; a null shader counts as an ordinary pass.
bool StaticMeshRenderObj::ShadowPass(Shader* shader) const { return shader && shader->isShadowmapShader; }

void StaticMeshRenderObj::SetShaderParams(Shader* shader) {
  shader->SetObjectParams(GetFrame().GetMatrix(), 1.0f, m_Material.Get(), GetInstanceParams(ShadowPass(shader)),
                          GetInstanceParamCount(), int(GetFlags()));
}

// Splits the work of SetShaderParams for instanced drawing: the material is set here, and
// SetInstanceSlot then adds each object's matrix and parameters.
void StaticMeshRenderObj::SetInstanceParams(Shader* shader) { shader->SetMaterialParams(m_Material.Get(), int(GetFlags())); }

void StaticMeshRenderObj::SetInstanceSlot(Shader* shader) {
  shader->AddInstance(GetFrame().GetMatrix(), 1.0f, GetInstanceParams(ShadowPass(shader)), GetInstanceParamCount());
}

// Reports the size of one copy, from the start of the index buffer; GetMaxInstances tells how many
// copies follow one another. Without a mesh the counts are 0 and the buffer null.
void StaticMeshRenderObj::GetGeometry(int& streamCount, std::uint32_t& vertices, IndexBuffer*& ib,
                                      std::uint32_t& startIndex, std::uint32_t& indices) {
  streamCount = 1;
  vertices = m_StaticMesh ? std::uint32_t(m_StaticMesh->vertexCount) : 0;
  ib = m_StaticMesh ? m_StaticMesh->indexBuffer.Get() : nullptr;
  startIndex = 0;
  indices = m_StaticMesh ? std::uint32_t(m_StaticMesh->indexCount) : 0;
}

// The stream number is ignored because GetGeometry announces a single stream.
void StaticMeshRenderObj::GetVertexStream(int, VertexBuffer*& buffer, std::uint32_t& firstVertex) {
  buffer = m_StaticMesh ? m_StaticMesh->vertexBuffer.Get() : nullptr;
  firstVertex = 0;
}

int StaticMeshRenderObj::GetVertexDeclaration() { return m_StaticMesh ? m_StaticMesh->GetDeclaration() : 0; }

// The copies actually built, which may be fewer than requested; a batch larger than this would
// have no indices to draw from.
unsigned StaticMeshRenderObj::GetMaxInstances() { return m_StaticMesh ? unsigned(m_StaticMesh->instanceCount) : 1; }

namespace StaticMeshFactory {

void Init(Gfx::IDevice* device, IVertexBufferServer* vertexBuffers, IIndexBufferServer* indexBuffers) {
  // Releases what an earlier Init created before the pointers to it are overwritten.
  Shutdown();
  g_Module.device = device;
  g_Module.vertexBuffers = vertexBuffers;
  g_Module.indexBuffers = indexBuffers;
  g_Module.cache = std::make_unique<MeshCacheOf<StaticMesh>>();
  using E = Gfx::VertexElement;
  // The colour element carries the packed normal and the second texture coordinate the sway pair.
  // The element sizes 8, 4, 8 and 4 add up to the 24 bytes of PackedSize.
  const E a[] = {{0, 0, Gfx::DT_SHORT4, Gfx::DU_POSITION, 0},
                 {0, 8, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 0},
                 {0, 12, Gfx::DT_SHORT4, Gfx::DU_TEXCOORD, 0},
                 {0, 20, Gfx::DT_SHORT2, Gfx::DU_TEXCOORD, 1}};
  // Texture coordinates 1 and 2 carry the tangent and the binormal; four elements of 8 bytes make
  // 32.
  const E b[] = {{0, 0, Gfx::DT_SHORT4, Gfx::DU_POSITION, 0},
                 {0, 8, Gfx::DT_SHORT4, Gfx::DU_TEXCOORD, 0},
                 {0, 16, Gfx::DT_SHORT4, Gfx::DU_TEXCOORD, 1},
                 {0, 24, Gfx::DT_SHORT4, Gfx::DU_TEXCOORD, 2}};
  // Without a device the cache exists all the same, but both declarations stay 0.
  if (!device) return;
  g_Module.declarationA = device->CreateVertexDeclaration(a, 4);
  g_Module.declarationB = device->CreateVertexDeclaration(b, 4);
  if (!g_Module.declarationA || !g_Module.declarationB) FatalGfxError(0, "StaticMesh vertex declaration failed");
}

void Shutdown() {
  // The cache goes first, so that its meshes are released while the device and servers are still
  // in place.
  g_Module.cache.reset();
  if (g_Module.device) {
    if (g_Module.declarationA) g_Module.device->DestroyVertexDeclaration(g_Module.declarationA);
    if (g_Module.declarationB) g_Module.device->DestroyVertexDeclaration(g_Module.declarationB);
  }
  // Clears the handles as well, so a second Shutdown destroys nothing twice and GetDeclaration
  // returns 0.
  g_Module = Module();
}

// Must divide the forms as PackedSize does, or the device would read vertices with the wrong
// stride and offsets.
int GetDeclaration(int form) { return form == 2 || form == 5 ? g_Module.declarationB : g_Module.declarationA; }

}  // namespace StaticMeshFactory

// The result is null before Init, after Shutdown or for a null name.
KOB::RCPtr<IMesh> GetStaticMesh(const char* name, int instanceCount) {
  KOB::RCPtr<IMesh> out;
  if (!g_Module.cache || !name) return out;
  g_Module.nextInstanceCount = instanceCount;
  g_Module.cache->Get(name, out, 0);
  // Put back to 1 so that a load through the cache by another route builds a single copy.
  g_Module.nextInstanceCount = 1;
  return out;
}

// The module keeps ownership; the pointer is valid only until Shutdown or the next Init.
MeshCache* GetStaticMeshCache() { return g_Module.cache.get(); }

}  // namespace XJ
