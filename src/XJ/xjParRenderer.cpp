// The particle render object and the particle renderer.
#include "XJ/xjParRenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "KOB/crMath.h"
#include "TAZ/geTimeManager.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjEngine.h"
#include "XJ/xjParticleBehaviors.h"
#include "XJ/xjParticles.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTexture.h"
#include "platform/plGfx.h"

namespace XJ {

namespace Gfx = Platform::Gfx;

namespace {

// The renderer that the render objects reach through Get; null while there is none, which callers
// test for.
ParRenderer* g_Renderer = nullptr;
// When set, replaces the animation-time thread manager as the source of AnimNow.
int (*g_AnimClock)() = nullptr;

// Truncates towards zero and saturates: 40000 gives 32767. The clamp comes before the cast because
// converting an out-of-range double is undefined, and NaN, which differs from itself, gives 0.
std::int16_t ToShort(double v) {
  if (!(v == v)) return 0;
  return std::int16_t(std::clamp(v, -32768.0, 32767.0));
}

// The angle in whole degrees, reduced to one turn first so that it stays in the int range.
int WholeDegrees(float angle) {
  // fmod keeps the sign, so -725.5 becomes -5.5 and then -5. An infinite angle gives NaN here and
  // ends as 0.
  const double a = std::fmod(double(angle), 360.0);
  return a == a ? int(a) : 0;
}

// Copied bytewise, so the byte pointer needs no particular alignment.
void Put16(std::uint8_t* v, int offset, std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d) {
  const std::int16_t w[4] = {a, b, c, d};
  std::memcpy(v + offset, w, sizeof w);
}

void Put32(std::uint8_t* v, int offset, std::uint32_t value) { std::memcpy(v + offset, &value, 4); }

// Turns v about the unit axis f by the quaternion of half angle h (whole degrees).
Vec3 RotateAbout(const Vec3& v, const Vec3& f, int h) {
  // KOB::Sin and KOB::Cos are fixed point with 4096 for 1. q is the quaternion's vector part and w
  // its scalar part, so h = 45 turns v by 90 degrees; f must have unit length.
  const float s = float(KOB::Sin(h)) / 4096.0f, w = float(KOB::Cos(h)) / 4096.0f;
  const Vec3 q = f * s;
  const Vec3 t = Cross(q, v) * 2.0f;
  return v + t * w + Cross(q, t);
}

void GrowBox(Box& b, float m) {
  b.min = b.min - Vec3{m, m, m};
  b.max = b.max + Vec3{m, m, m};
}

Box MergeBoxes(const Box& a, const Box& b) {
  return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
          {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
}

}  // namespace

// Gives half the size along the turned axes, in thousandths: angle 0 and size 2 give c = 1000 and
// s = 0. Sizes above about 65.5 saturate the 16-bit words.
void ParticleCornerWords(float angle, float size, std::int16_t& c, std::int16_t& s) {
  const int a = WholeDegrees(angle);
  c = ToShort(double(KOB::Cos(a)) * size / 4096.0 * 0.5 * 1000.0);
  s = ToShort(double(KOB::Sin(a)) * size / 4096.0 * 0.5 * 1000.0);
}

// Maps centre plus or minus halfExtent to plus or minus 32767; the scale and offset in
// SetShaderParams undo it. With centre 10 and half extent 10, p = 15 gives 16383. An axis without
// extent gives 0 instead of dividing by zero.
std::int16_t QuantiseCoordinate(float p, float centre, float halfExtent) {
  if (!(halfExtent > 0)) return 0;
  return ToShort((double(p) - centre) * 32767.0 / halfExtent);
}

// How far the drawing is between the two simulated states: previous 1000, filled 1050 and now 1025
// give 0.5. A clock outside the span is held at either end, and equal times select the newer
// state. The differences are taken in 64 bits so that they cannot overflow.
float ParticleTween(std::int32_t now, std::int32_t previous, std::int32_t filled) {
  const std::int64_t span = std::int64_t(filled) - previous;
  if (span == 0) return 1.0f;
  const float t = float(double(std::int64_t(now) - previous) / double(span));
  return t == t ? std::clamp(t, 0.0f, 1.0f) : 1.0f;
}

// ---- render op ----

ParRenderObj::ParRenderOp::~ParRenderOp() = default;

// Binds the op to one batch of the system and to one kind of particle, those with their own facing
// or those without, and derives its textures, shader and blending from the batch's behaviours.
void ParRenderObj::ParRenderOp::Setup(Particles::IRenderObj* s, int b, bool f) {
  system = s;
  batch = b;
  facing = f;
  // One slot for each behaviour of the system, not only of this batch, because Fill indexes it by
  // a particle's emitter; the slots of other batches stay null.
  textures.assign(std::size_t(s ? s->GetBehaviorCount() : 0), nullptr);
  mainTexture = nullptr;
  ParRenderer* r = ParRenderer::Get();
  TextureCache* cache = r ? r->GetTextures() : nullptr;
  int blend = 0;
  const Particles::RenderSettings* last = nullptr;
  for (int k = 0; s && k < s->GetBehaviorCount(); ++k) {
    if (s->GetBehaviorBatch(k) != b) continue;
    const Particles::RenderSettings* rs = s->GetBehavior(k)->GetRenderSettings();
    if (!rs) continue;
    if (cache) textures[std::size_t(k)] = cache->GetTexture(rs->texture.c_str());
    // One texture is bound for the whole op. CanBatch pairs only emitters whose textures share an
    // image, and Fill applies each texture's own rectangle within it.
    if (!mainTexture) mainTexture = textures[std::size_t(k)];
    // The last behaviour of the batch decides these; CanBatch refuses emitters that differ in
    // them.
    global = rs->global;
    blend = rs->blendMode;
    last = rs;
  }
  declaration = r ? r->GetDeclaration(facing) : 0;
  shader = r ? r->GetShader(facing) : nullptr;
  // Modes 1 and 2 build on the colour already in the target, so fogging them towards the scene's
  // colour would brighten the background; blackFog makes SetShaderParams leave that colour out.
  switch (blend) {
    case 1: srcBlend = Gfx::BL_SRCALPHA, dstBlend = Gfx::BL_ONE, blackFog = true; break;
    case 2: srcBlend = Gfx::BL_INVDESTCOLOR, dstBlend = Gfx::BL_DESTCOLOR, blackFog = true; break;
    default: srcBlend = Gfx::BL_SRCALPHA, dstBlend = Gfx::BL_INVSRCALPHA, blackFog = false; break;
  }
  // Only particles without a facing of their own can be aligned to the emitter's direction.
  align = !facing && last && last->alignToDirection;
  alignDirection = align ? last->direction : Vec3{};
}

void ParRenderObj::ParRenderOp::GetGeometry(int& streamCount, std::uint32_t& vertexCount, IndexBuffer*& ib,
                                             std::uint32_t& startIndex, std::uint32_t& indexCount) {
  streamCount = 1;
  vertexCount = range ? range->count : 0;
  ParRenderer* r = ParRenderer::Get();
  ib = r ? r->GetIndexBuffer() : nullptr;
  startIndex = 0;
  // Two triangles for each particle that Fill wrote: 10 particles give 60 indices into the shared
  // index buffer, which always starts at the first quad.
  indexCount = std::uint32_t(6 * count);
}

void ParRenderObj::ParRenderOp::GetVertexStream(int, VertexBuffer*& buffer, std::uint32_t& firstVertex) {
  buffer = range.Get();
  firstVertex = 0;
}

// Writes four vertices per particle of this op into a new range of the renderer's vertex stack.
// Each vertex carries the previous and the current state, so that later frames only change the
// tween factor. The sort list, when given, sets the drawing order; otherwise array order is used.
// Without particles or buffers, range stays null and count 0, which Submit skips.
void ParRenderObj::ParRenderOp::Fill(const Matrix& worldMatrix, const std::vector<std::pair<float, int>>* sort) {
  box = Box{};
  count = 0;
  range = nullptr;
  ParRenderer* r = ParRenderer::Get();
  if (!system || !r || r->GetLimit() < 1 || !r->GetStack()) return;
  const Particles::ParticleArray& ps = system->GetParticles();
  if (ps.empty()) return;
  // Each particle keeps two states; the system's index names the current one and the other is the
  // previous.
  const int si = system->GetStateIndex(), pi = 1 - si;
  // Used by both the counting and the writing pass, so that n matches the vertices written.
  const auto member = [&](const Particles::Particle& p) { return p.batch == batch && (p.facingSet != 0) == facing; };
  float largest = 0;
  int n = 0;
  for (const Particles::Particle& p : ps) {
    if (!member(p)) continue;
    // The box starts from a real position, so that the default box adds no point of its own.
    if (n == 0) box.min = box.max = p.state[pi].position;
    box.AddPoint(p.state[pi].position);
    box.AddPoint(p.state[si].position);
    largest = std::max(largest, p.state[si].size);
    ++n;
  }
  if (n == 0) return;
  // A turned square reaches about 0.707 of its size from its centre, which 0.75 covers. The extra
  // 1 keeps the half extents above zero even for a single particle at rest, as the quantising
  // needs.
  GrowBox(box, largest * 0.75f + 1.0f);
  // Taken before the box is transformed: the vertices are quantised in the particles' own space,
  // and SetShaderParams decodes them with these same two values.
  centre = (box.min + box.max) * 0.5f;
  halfExtent = box.max - centre;
  // Global particles are already in world space. Their box is brought back to the object's space,
  // where Prepare merges it with those of the other ops.
  if (global) {
    Matrix inverse;
    if (MatrixInverse(worldMatrix, inverse)) box.Transform(inverse);
  }
  KOB::RCPtr<VertexBuffer> made;
  r->GetStack()->CreateVertexBuffer(made, std::uint32_t(4 * n), kParticleVertexBytes, 0);
  if (!made) return;
  std::uint8_t* out = made->Lock(0, std::uint32_t(4 * n), false);
  if (!out) return;
  // Set only once the range could be locked, so a failure above leaves the op undrawn.
  range = made;
  // Frame rectangles of each emitter, in 1/5000 of the texture.
  struct Rect {
    float u = 0, v = 0, w = 5000, h = 5000;
  };
  std::vector<Rect> rects(textures.size());
  for (std::size_t k = 0; k < textures.size(); ++k) {
    const Particles::Behavior* b = system->GetBehavior(int(k));
    const Particles::RenderSettings* rs = b ? b->GetRenderSettings() : nullptr;
    if (!textures[k] || !rs) continue;
    const float* m = textures[k]->remap;
    const int columns = std::max(rs->frameColumns, 1), rows = std::max(rs->frameRows, 1);
    // The texture's remap rectangle divided into animation frames. A remap from 0.5 to 1 in u with
    // 4 columns gives u = 2500 and w = 625, so column 2 spans 3750 to 4375.
    rects[k] = {m[0] * 5000, m[1] * 5000, (m[2] - m[0]) * 5000 / float(columns), (m[3] - m[1]) * 5000 / float(rows)};
  }
  const auto q = [&](const Vec3& p, std::int16_t out3[3]) {
    out3[0] = QuantiseCoordinate(p.x, centre.x, halfExtent.x);
    out3[1] = QuantiseCoordinate(p.y, centre.y, halfExtent.y);
    out3[2] = QuantiseCoordinate(p.z, centre.z, halfExtent.z);
  };
  const std::size_t total = sort ? sort->size() : ps.size();
  std::uint8_t* v = out;
  int written = 0;
  // The bound on written keeps the loop inside the 4 * n vertices locked, whatever the sort list
  // holds.
  for (std::size_t o = 0; o < total && written < n; ++o) {
    const std::size_t idx = sort ? std::size_t((*sort)[o].second) : o;
    // A sort entry past the end of the array is skipped.
    if (idx >= ps.size()) continue;
    const Particles::Particle& p = ps[idx];
    if (!member(p)) continue;
    // An emitter without a slot gets the whole texture.
    const Rect rc = p.emitter < rects.size() ? rects[p.emitter] : Rect{};
    const auto tex = [](float t) { return ToShort(std::trunc(t)); };
    const std::int16_t ua = tex(p.frameColumn * rc.w + rc.u), ub = tex((p.frameColumn + 1) * rc.w + rc.u);
    const std::int16_t va = tex(p.frameRow * rc.h + rc.v), vb = tex((p.frameRow + 1) * rc.h + rc.v);
    const Particles::ParticleState& prev = p.state[pi];
    const Particles::ParticleState& cur = p.state[si];
    const std::uint32_t prevAlpha = prev.color >> 24;
    if (!facing) {
      std::int16_t pp[3], cp[3], pc, ps2, cc, cs;
      q(prev.position, pp);
      q(cur.position, cp);
      ParticleCornerWords(prev.angle, prev.size, pc, ps2);
      // Compared in whole degrees, as the words are computed, so an unchanged particle saves the
      // second pair of sine and cosine.
      if (WholeDegrees(cur.angle) == WholeDegrees(prev.angle) && cur.size == prev.size) cc = pc, cs = ps2;
      else ParticleCornerWords(cur.angle, cur.size, cc, cs);
      // Names the corner in the red and green bytes: (0,0), (1,0), (1,1), (0,1). Red goes with the
      // right edge of the frame, ub, and green with va.
      static const std::uint32_t kCode[4] = {0x000000u, 0xFF0000u, 0xFFFF00u, 0x00FF00u};
      const std::int16_t us[4] = {ua, ub, ub, ua}, vs[4] = {vb, vb, va, va};
      for (int k = 0; k < 4; ++k, v += kParticleVertexBytes) {
        // The previous corner pair is split over the fourth words of the two positions, cosine
        // here and sine in the next; the current pair follows the texture coordinates. The offsets
        // must match the vertex declaration made in ParRenderer's constructor.
        Put16(v, 0, pp[0], pp[1], pp[2], pc);
        Put16(v, 8, cp[0], cp[1], cp[2], ps2);
        Put32(v, 16, cur.color);
        Put16(v, 20, us[k], vs[k], cc, cs);
        // Only the alpha is stored for the previous state as well; red, green and blue come from
        // the current one.
        Put32(v, 28, prevAlpha << 24 | kCode[k]);
      }
    } else {
      Vec3 corners[2][4];
      const Particles::ParticleState* states[2] = {&prev, &cur};
      for (int s = 0; s < 2; ++s) {
        const Particles::ParticleState& st = *states[s];
        const Vec3 f = Normalize(st.facing);
        // A horizontal vector at right angles to the facing. When the facing is nearly vertical
        // its horizontal part is too short to give a direction, so the x axis is used.
        const Vec3 t = std::fabs(std::fabs(f.z) - 1.0f) <= 0.01f ? Vec3{1, 0, 0} : Normalize({-f.y, f.x, 0});
        const Vec3 b = Cross(f, t);
        // RotateAbout takes half the angle, and the halving is in whole degrees: 45 gives 22 and
        // so a turn of 44.
        const int half = WholeDegrees(st.angle) / 2;
        const Vec3 e1 = RotateAbout(t, f, half) * st.size, e2 = RotateAbout(b, f, half) * st.size;
        // Starts half of both edges back from the centre and walks round the square, in the order
        // the shared quad indices expect.
        corners[s][0] = st.position - (e1 + e2) * 0.5f;
        corners[s][1] = corners[s][0] + e1;
        corners[s][2] = corners[s][1] + e2;
        corners[s][3] = corners[s][2] - e1;
      }
      // Here u runs the other way from the branch above: corner 0 takes ub.
      const std::int16_t us[4] = {ub, ua, ua, ub}, vs[4] = {vb, vb, va, va};
      for (int k = 0; k < 4; ++k, v += kParticleVertexBytes) {
        std::int16_t pp[3], cp[3];
        q(corners[0][k], pp);
        q(corners[1][k], cp);
        Put16(v, 0, pp[0], pp[1], pp[2], 5000);
        Put16(v, 8, cp[0], cp[1], cp[2], 5000);
        Put32(v, 16, cur.color);
        // The previous alpha travels as a plain number from 0 to 255 in the last texture word, and
        // the colour at offset 28 is left zero.
        Put16(v, 20, us[k], vs[k], 0, std::int16_t(prevAlpha));
        Put32(v, 28, 0);
      }
    }
    ++written;
  }
  made->Unlock();
  // Set last, from the particles really written, so GetGeometry never asks for quads that were not
  // filled.
  count = written;
}

// Sets what differs from op to op just before it is drawn: the decoding matrix, tween factor,
// texture, fog colour, view matrices and blend factors.
void ParRenderObj::ParRenderOp::SetShaderParams(Shader* s) {
  if (!s) return;
  Matrix w = Matrix::Identity();
  // Undoes QuantiseCoordinate: a word of 32767 lands on centre + halfExtent and 0 on the centre.
  w.m[0][0] = halfExtent.x / 32767.0f;
  w.m[1][1] = halfExtent.y / 32767.0f;
  w.m[2][2] = halfExtent.z / 32767.0f;
  w.m[3][0] = centre.x, w.m[3][1] = centre.y, w.m[3][2] = centre.z;
  // Global particles decode straight to world space; the others still need the object's matrix,
  // applied after the decoding.
  if (!global) w = w * world;
  s->SetObjectParams(w, 1.0f, nullptr, nullptr, 0, int(flags));
  s->SetFloat("TweenFactor", tween);
  Shader::TextureSource source;
  source.texture = mainTexture.Get();
  s->SetTextureSource("DiffuseMap", source);
  ShaderContext& context = GetShaderContext();
  Vec4 fog;
  if (!blackFog && context.globals) fog = context.globals->GetVector(ShaderGlobals::FogColor);
  s->SetVector("FogColor", &fog.x);
  if (context.globals) {
    const Matrix view = context.globals->GetMatrix(ShaderGlobals::View);
    const Matrix projection = context.globals->GetMatrix(ShaderGlobals::Projection);
    Matrix worldView = w * view, proj = projection;
    // For aligned particles the view is split in two: the leveled part goes into WorldView and the
    // rotation in front of the projection, so whatever the shader adds between the two matrices is
    // added in the leveled space.
    if (align) {
      Matrix leveled, rotation;
      MatrixLevel(view, alignDirection, leveled, rotation);
      worldView = w * leveled;
      proj = rotation * projection;
    }
    s->SetMatrixArray("WorldView", worldView.Data(), 1);
    s->SetMatrixArray("Projection", proj.Data(), 1);
  }
  if (context.device) {
    context.device->SetState(Gfx::ST_SRCBLEND, srcBlend);
    context.device->SetState(Gfx::ST_DSTBLEND, dstBlend);
  }
}

// ---- render object ----

ParRenderObj::ParRenderObj(const KOB::Atom& name, std::int32_t createdMs) {
  // The object owns the system through a raw pointer and deletes it in its destructor. Without a
  // system it has no ops and draws nothing.
  m_System = Particles::CreateSystem(name);
  if (m_System) m_System->SetCreationTime(createdMs);
  BuildOps();
}

ParRenderObj::ParRenderObj(std::unique_ptr<Particles::IRenderObj> system) {
  m_System = system.release();
  // A placed system brings its own position. The frame must take it before Update, which writes
  // the frame's matrix back into the system and would otherwise move it.
  if (const auto* placed = dynamic_cast<const Particles::RenderObj*>(m_System)) {
    GetFrame().position = placed->GetPosition();
    Update();
  }
  BuildOps();
}

ParRenderObj::~ParRenderObj() {
  // The renderer's pending list holds plain pointers, so the object must leave it before it dies.
  if (ParRenderer* r = ParRenderer::Get()) r->RemovePending(this);
  // The ops point at the system and are released before it.
  m_Ops.clear();
  delete m_System;
}

// Makes two ops for each batch, one for particles without a facing of their own and one for those
// with it. An op that finds no particles gets no vertices and is skipped by Submit.
void ParRenderObj::BuildOps() {
  m_Ops.clear();
  m_DepthSort = false;
  if (!m_System) return;
  const int batches = m_System->GetBatchCount();
  for (int b = 0; b < batches; ++b)
    for (int f = 0; f < 2; ++f) {
      auto op = std::make_unique<ParRenderOp>();
      op->Setup(m_System, b, f == 1);
      m_Ops.push_back(std::move(op));
    }
  for (int k = 0; k < m_System->GetBehaviorCount(); ++k) {
    const Particles::Behavior* b = m_System->GetBehavior(k);
    const Particles::RenderSettings* rs = b->GetRenderSettings();
    // Ordinary alpha blending depends on the drawing order, so one such emitter makes the whole
    // system sort.
    if (b->GetKind() == Particles::kEmitter && rs && rs->blendMode == 0) m_DepthSort = true;
  }
}

void ParRenderObj::Update() {
  IRenderObj::Update();
  if (m_System) m_System->SetTransform(GetFrame().GetMatrix());
}

// Draws at once when the vertices already hold the latest simulation step, since only the tween
// factor changes between steps. Otherwise the object is listed with its queue, and RenderPending
// fills and submits it.
void ParRenderObj::AddToQueue(IRenderQueue& queue) {
  if (!RenderConfig::Get().RenderParticles || !m_System) return;
  if (m_System->GetChangeState() == 5) {
    // The ops are rebuilt before the change is acknowledged, so that they follow the system's
    // present batches and behaviours.
    BuildOps();
    m_System->AcknowledgeChange();
  }
  if (m_FilledTime >= m_System->GetUpdateTime()) {
    Submit(queue);
    return;
  }
  if (ParRenderer* r = ParRenderer::Get()) r->AddPending(this, &queue);
}

// Orders particle indices from the farthest to the nearest along the near plane's normal. The
// plane's constant is left out because it shifts every key alike, and the stable sort keeps equal
// depths in array order.
void ParRenderObj::SortParticles(std::vector<std::pair<float, int>>& out) const {
  const Plane p = ParRenderer::Get() ? ParRenderer::Get()->GetNearPlane() : Plane{};
  const Particles::ParticleArray& ps = m_System->GetParticles();
  out.resize(ps.size());
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const Vec3& pos = ps[i].state[0].position;
    out[i] = {p.a * pos.x + p.b * pos.y + p.c * pos.z, int(i)};
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
}

// Fills every op for the current step and derives the object's bounds. Called by RenderPending
// after thinning, so that the vertices match the particles that remain.
void ParRenderObj::Prepare() {
  if (!m_System) return;
  const Matrix world = GetFrame().GetMatrix();
  std::vector<std::pair<float, int>> local;
  std::vector<std::pair<float, int>>* sort = nullptr;
  if (m_DepthSort) {
    // The renderer's array is shared to save allocations; its contents last only until the next
    // object is prepared.
    sort = ParRenderer::Get() ? &ParRenderer::Get()->GetSortArray() : &local;
    SortParticles(*sort);
  }
  for (std::size_t k = 0; k < m_Ops.size(); ++k) {
    m_Ops[k]->Fill(world, sort);
    m_Box = k == 0 ? m_Ops[k]->box : MergeBoxes(m_Box, m_Ops[k]->box);
  }
  const Vec3 c = (m_Box.min + m_Box.max) * 0.5f;
  // The sphere passes through the corners of the box: its radius is half the diagonal.
  m_Sphere = {c.x, c.y, c.z, Length(m_Box.max - c)};
  // Recorded for AddToQueue, which compares this time with the system's, and for Submit, which
  // tweens between the two.
  m_FilledTime = m_System->GetUpdateTime();
  m_PreviousTime = m_System->GetPreviousUpdateTime();
}

void ParRenderObj::Submit(IRenderQueue& queue) {
  UpdateWorldBounds();
  // A filled time of 0 means Prepare has not yet recorded a step.
  if (m_Ops.empty() || m_FilledTime == 0) return;
  const float tween = ParticleTween(ParRenderer::AnimNow(), m_PreviousTime, m_FilledTime);
  const Plane p = ParRenderer::Get() ? ParRenderer::Get()->GetNearPlane() : Plane{};
  const Sphere& s = GetWorldSphere();
  // Distance from the near plane to the closest point of the bounding sphere; all ops of the
  // object share it.
  const float depth = p.a * s.x + p.b * s.y + p.c * s.z + p.d - s.radius;
  const Matrix world = GetFrame().GetMatrix();
  for (auto& op : m_Ops) {
    if (!op->range || op->range->count == 0 || op->count == 0) continue;
    op->tween = tween;
    op->depth = depth;
    op->world = world;
    op->flags = GetFlags();
    queue.Add(op.get());
  }
}

void ParRenderObj::OnSceneBegin() {
  // Vertices of an older step will be refilled anyway, so their ranges are let go before the stack
  // is examined below.
  if (m_System && m_System->GetUpdateTime() > m_FilledTime)
    for (auto& op : m_Ops) op->range = nullptr;
  ParRenderer* r = ParRenderer::Get();
  // The buffers are replaced only while no range is allocated from the stack, so a new particle
  // limit takes effect without pulling vertices from under an op.
  if (r && (!r->GetStack() || r->GetStack()->GetAllocCount() == 0)) r->BuildSharedBuffers();
}

void ParRenderObj::Stop(bool shorten) {
  if (m_System) m_System->Stop(shorten);
}

// Without a system the state is 0, at which QueuePlaced drops an object.
int ParRenderObj::GetLifeState() const { return m_System ? m_System->GetLifeState() : 0; }

// ---- renderer ----

ParRenderer::ParRenderer(Gfx::IDevice* device, TextureCache* textures, ShaderCache* shaders)
    : TAZ::DynamicThread(TAZ::GetThreadManager(TAZ::kRealTime)),
      KOB::StatsSender(900),
      m_Device(device),
      m_Textures(textures),
      m_Shaders(shaders) {
  if (GetManager()) Sleep(0);
  if (m_Device) {
    // The 32-byte layout that Fill writes: two positions of 8 bytes, a colour of 4, texture words
    // of 8 and a second colour of 4. Offsets here and in Fill must change together.
    const Gfx::VertexElement fc[5] = {{0, 0, Gfx::DT_SHORT4, Gfx::DU_POSITION, 0},
                                      {0, 8, Gfx::DT_SHORT4, Gfx::DU_POSITION, 1},
                                      {0, 16, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 0},
                                      {0, 20, Gfx::DT_SHORT4, Gfx::DU_TEXCOORD, 0},
                                      {0, 28, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 1}};
    m_DeclFC = m_Device->CreateVertexDeclaration(fc, 5);
    // The same layout without the second colour, whose previous alpha Fill's facing branch puts
    // into the texture words instead.
    m_DeclFN = m_Device->CreateVertexDeclaration(fc, 4);
  }
  g_Renderer = this;
  BuildSharedBuffers();
  // CanBatch finds the texture cache through g_Renderer, which is why that is set first.
  Particles::SetBatchTest(CanBatch);
  m_Pending.clear();
}

ParRenderer::~ParRenderer() {
  Particles::SetBatchTest(nullptr);
  // Cleared before the members are destroyed, so the destructors of placed objects find no
  // renderer and leave its pending list alone. The test keeps a newer renderer registered.
  if (g_Renderer == this) g_Renderer = nullptr;
  // Ranges still held by objects that outlive the renderer must not reach the stack.
  if (m_Stack) m_Stack->ClearDevResources();
  m_Stack.reset();
  m_Indices = nullptr;
  if (m_Device) {
    if (m_DeclFC) m_Device->DestroyVertexDeclaration(m_DeclFC);
    if (m_DeclFN) m_Device->DestroyVertexDeclaration(m_DeclFN);
  }
}

ParRenderer* ParRenderer::Get() { return g_Renderer; }

KOB::RCPtr<Shader> ParRenderer::GetShader(bool facing) {
  // Got when the first particle object needs them, so that a renderer without particles does
  // without the files.
  if (!m_ShadersTried && m_Shaders) {
    // Set before loading, so a load that fails is not tried again at every call.
    m_ShadersTried = true;
    m_ShaderFC = m_Shaders->GetShader("ParticleFC.fx");
    m_ShaderFN = m_Shaders->GetShader("ParticleFN.fx");
  }
  return facing ? m_ShaderFN : m_ShaderFC;
}

void ParRenderer::SetAnimClock(int (*clock)()) { g_AnimClock = clock; }

std::int32_t ParRenderer::AnimNow() {
  if (g_AnimClock) return g_AnimClock();
  TAZ::IThreadManager* m = TAZ::GetThreadManager(TAZ::kAnimTime);
  return m ? m->GetTime() : 0;
}

// The engine's first frustum plane when its frustum is valid, otherwise the renderer's own plane.
Plane ParRenderer::GetNearPlane() const {
  const Engine* engine = GetEngine();
  if (engine && engine->GetFrustum().IsValid()) return engine->GetFrustum().planes[0];
  return m_NearPlane;
}

void ParRenderer::Run() {
  // Simulates one tick ahead of the animation clock, so that drawing can move from the previous
  // state to this one while the clock catches up. Half a tick later the tween factor is 0.5.
  const std::int32_t t = AnimNow() + Particles::kTickMs;
  if (RenderConfig::Get().SimulateParticles) Particles::UpdateAll(t);
  // Sleeps even when the simulation is switched off, so that it resumes once switched on again.
  Sleep(Particles::kTickMs);
}

// Builds the vertex stack, sort array and index buffer for the configured particle limit, and does
// nothing while the limit is unchanged. A limit below 1 leaves them empty, which stops Fill and
// RenderPending.
void ParRenderer::BuildSharedBuffers() {
  const int limit = std::clamp(RenderConfig::Get().MaxParticles, 0, kMaxParticleLimit);
  if (limit == m_Limit) return;
  if (m_Stack) m_Stack->ClearDevResources();
  m_Stack.reset();
  m_Sort.clear();
  m_Indices = nullptr;
  // Recorded before the early return, so a limit of 0 is not processed again for each object at
  // every scene.
  m_Limit = limit;
  if (limit < 1) return;
  m_Stack.reset(DynVBStack::Create(std::uint32_t(4 * limit), kParticleVertexBytes));
  m_Sort.reserve(std::size_t(limit));
  StdIndexBufferServer::Instance().CreateIndexBuffer(m_Indices, std::uint32_t(6 * limit), BUF_STATIC);
  if (!m_Indices) return;
  if (std::uint16_t* ix = m_Indices->Lock(0, std::uint32_t(6 * limit))) {
    for (int i = 0; i < limit; ++i) {
      // Indices have 16 bits, so kMaxParticleLimit must not exceed 16384, whose last corner is
      // 65535. Quad 2 uses the vertices 8, 9, 10 and 8, 10, 11.
      const std::uint16_t b = std::uint16_t(4 * i);
      const std::uint16_t quad[6] = {b, std::uint16_t(b + 1), std::uint16_t(b + 2), b, std::uint16_t(b + 2),
                                     std::uint16_t(b + 3)};
      std::memcpy(ix + 6 * i, quad, sizeof quad);
    }
    m_Indices->Unlock();
  }
}

void ParRenderer::RemovePending(ParRenderObj* object) {
  // Removes every entry of the object, since it may be listed for several queues.
  m_Pending.erase(std::remove_if(m_Pending.begin(), m_Pending.end(), [&](const auto& e) { return e.first == object; }),
                  m_Pending.end());
}

// Wraps newly placed systems in render objects that the renderer owns, drops those whose life has
// ended, and queues the rest. The ended ones go first, so that no queue receives an object about
// to be destroyed.
void ParRenderer::QueuePlaced(Engine& engine) {
  for (auto& system : Particles::TakePlacedSystems())
    if (system) m_Placed.push_back(std::make_unique<ParRenderObj>(std::move(system)));
  std::erase_if(m_Placed, [](const std::unique_ptr<ParRenderObj>& o) { return o->GetLifeState() == 0; });
  for (auto& object : m_Placed) engine.QueueRenderObject(object.get(), 0, 0, 1.0f, nullptr, Engine::TEST_VIEW);
}

void ParRenderer::ClearPlaced() {
  // The result is discarded, which destroys the systems placed but not yet wrapped.
  Particles::TakePlacedSystems();
  m_Placed.clear();
}

// Fills and submits the objects that AddToQueue found out of date, sharing the particle limit
// among them. The list is emptied on every path, because its plain pointers must not outlast the
// frame.
void ParRenderer::RenderPending() {
  if (m_Limit < 1) {
    m_Pending.clear();
    return;
  }
  // scratch marks an object's progress: 0 not seen, 1 counted, 2 filled. All marks are cleared
  // first because an object can appear twice.
  for (auto& [object, queue] : m_Pending) object->scratch = 0;
  std::int64_t sum = 0;
  for (auto& [object, queue] : m_Pending)
    if (object->scratch == 0 && object->GetSystem()) {
      object->scratch = 1;
      sum += object->GetSystem()->GetParticleCount();
    }
  // Thin receives a ratio. With a limit of 1000, a sum of 3000 keeps 1000 out of 3000, while a sum
  // of 400 gives 1000 out of 1000 and thins nothing.
  const int outOf = int(std::min<std::int64_t>(std::max<std::int64_t>(sum, m_Limit), INT_MAX));
  // An object listed for two queues is thinned and filled once.
  for (auto& [object, queue] : m_Pending) {
    if (object->scratch != 1) continue;
    object->scratch = 2;
    object->GetSystem()->Thin(m_Limit, outOf);
    object->Prepare();
  }
  // Runs over every entry, so an object listed for two queues is submitted to both from the same
  // vertices.
  for (auto& [object, queue] : m_Pending) object->Submit(*queue);
  m_Pending.clear();
}

// Tells the particle system whether two emitters can share one op, which has a single texture,
// blend mode, space and alignment.
bool ParRenderer::CanBatch(Particles::Behavior* a, Particles::Behavior* b) {
  if (!a || !b || a->GetKind() != Particles::kEmitter || b->GetKind() != Particles::kEmitter) return false;
  const Particles::RenderSettings* x = a->GetRenderSettings();
  const Particles::RenderSettings* y = b->GetRenderSettings();
  if (!x || !y) return false;
  if (x->blendMode != y->blendMode || x->global != y->global || x->alignToDirection != y->alignToDirection ||
      x->direction.x != y->direction.x || x->direction.y != y->direction.y || x->direction.z != y->direction.z)
    return false;
  TextureCache* cache = g_Renderer ? g_Renderer->GetTextures() : nullptr;
  // Without a cache only equal names match. With one, the images are compared, so two differently
  // named textures that lie in the same image can still share a batch.
  if (!cache) return x->texture == y->texture;
  const KOB::RCPtr<Texture> tx = cache->GetTexture(x->texture.c_str());
  const KOB::RCPtr<Texture> ty = cache->GetTexture(y->texture.c_str());
  return tx && ty && tx->image.Get() == ty->image.Get();
}

namespace {
// Owns the renderer made by StartParticles; g_Renderer only points at the registered one.
std::unique_ptr<ParRenderer> g_Owned;
}

void StartParticles(Gfx::IDevice* device, TextureCache* textures, ShaderCache* shaders) {
  // The old renderer goes before the new one is made: its destructor clears the batch test and
  // would otherwise remove the one the new renderer has just set.
  g_Owned.reset();
  Particles::Init("Particles");
  // Creation times are on the animation clock: the pre-warm measures against it too.
  Particles::SetClockSource([] { return int(ParRenderer::AnimNow()); });
  Particles::SetWindClock([] {
    const Engine* engine = GetEngine();
    return engine ? int(engine->GetClockMs()) : 0;
  });
  // Made last, once the particle system and its clocks are in place.
  g_Owned = std::make_unique<ParRenderer>(device, textures, shaders);
}

void StopParticles() {
  // The renderer goes first, because its destructor still calls into Particles and its placed
  // objects still delete their systems.
  g_Owned.reset();
  Particles::SetWindClock(nullptr);
  Particles::SetClockSource(nullptr);
  Particles::Done();
}

}  // namespace XJ
