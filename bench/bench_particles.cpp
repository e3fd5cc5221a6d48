// Particles: one simulation step of 10,000 particles in 20 systems (ageing and a gravity) against
// a plain loop over a struct array doing the same work, and the vertex fill of one step for the
// same count through the particle render objects of the sample smoke (depth-sorted).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geRandom.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjParRenderer.h"
#include "XJ/xjParticleBehaviors.h"
#include "XJ/xjParticles.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjTexture.h"
#include "platform/plGfx.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// Times one simulation step of the same particles done two ways, then the vertex fill that draws
// them. One benchmark advances particle systems that carry a gravity behaviour, another does the
// same arithmetic by hand over one array, and the last has render objects on a null device write
// their vertices again and again. The clock source, the vertex buffer device and the file root are
// global, so a benchmark that sets one resets it before it returns.
constexpr int kSystems = 20;
constexpr int kPerSystem = 500;

// The remainders spread the particles without a random source, so each run sees the same data: i =
// 20 gives position (3, 7, 0) and velocity (0.1, 0, 0.6).
Particles::Particle Seeded(int i) {
  Particles::Particle p;
  p.bins = 1;
  p.state[0].position = {float(i % 17), float(i % 13), 0};
  p.state[0].velocity = {0.1f, 0, float(i % 7) * 0.1f};
  p.state[0].size = 1;
  return p;
}

void BM_ParticleStep(benchmark::State& state) {
  Particles::SetClockSource([] { return 0; });
  std::vector<std::unique_ptr<Particles::RenderObj>> systems;
  for (int s = 0; s < kSystems; ++s) {
    auto sys = std::make_unique<Particles::RenderObj>();
    sys->AddBehavior(new Particles::PlainEmitter);  // emits nothing: no cap
    auto* g = new Particles::Gravity;
    g->bins = 1;
    g->direction = {0, 0, -1};
    g->acceleration = 2;
    g->maxVelocity = 1e30f;
    g->Prepare();
    sys->AddBehavior(g);
    for (int i = 0; i < kPerSystem; ++i) sys->GetParticles().push_back(Seeded(i));
    systems.push_back(std::move(sys));
  }
  int tick = 0;
  for (auto _ : state) {
    // Time is passed in rather than read from the clock: tick 0 ends at 125 and tick 1 at 250, so
    // each call covers the 0.125 s that the plain loop uses.
    for (auto& s : systems) s->Update(tick, 125 * (tick + 1));
    ++tick;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSystems * kPerSystem);
  Particles::SetClockSource(nullptr);
}
BENCHMARK(BM_ParticleStep);

// The peer: the same ageing, movement and gravity over one plain array.
struct Plain {
  float pos[3], vel[3], angle, angularSpeed;
  float next[3], nextVel[3], nextAngle;
  int age, lifetime;
};

void BM_PlainLoopStep(benchmark::State& state) {
  std::vector<Plain> ps(std::size_t(kSystems * kPerSystem));
  for (std::size_t i = 0; i < ps.size(); ++i) {
    // The index wraps at 500, so the array repeats the particles that each system above holds.
    const Particles::Particle q = Seeded(int(i % kPerSystem));
    ps[i] = Plain{{q.state[0].position.x, q.state[0].position.y, 0}, {0.1f, 0, q.state[0].velocity.z}, 0, 0,
                  {}, {}, 0, 0, 0};
  }
  // Acceleration 2 over 0.125 s along (0, 0, -1) gives a velocity change of -0.25 per step.
  const float step[3] = {0, 0, -0.25f}, dir[3] = {0, 0, -1};
  for (auto _ : state) {
    for (Plain& p : ps) {
      // Lifetime 0 stands for no limit. It is 0 for each particle here, so none is skipped, but
      // the test is still paid for.
      if (p.lifetime != 0 && p.lifetime < p.age) continue;
      for (int k = 0; k < 3; ++k) p.next[k] = p.pos[k] + p.vel[k] * 0.125f;
      p.nextAngle = p.angle + p.angularSpeed * 0.125f;
      ++p.age;
      const float along = p.vel[0] * dir[0] + p.vel[1] * dir[1] + p.vel[2] * dir[2];
      for (int k = 0; k < 3; ++k) p.nextVel[k] = p.vel[k] + (1e30f > along ? step[k] : 0);
      // Copied back last, so position moves by the velocity from before gravity: z 0 with velocity
      // 0.3 becomes z 0.0375 with velocity 0.05.
      for (int k = 0; k < 3; ++k) p.pos[k] = p.next[k], p.vel[k] = p.nextVel[k];
      p.angle = p.nextAngle;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSystems * kPerSystem);
}
BENCHMARK(BM_PlainLoopStep);

// Quads of 10,000 particles written once, as per simulation step.
void BM_VertexFill(benchmark::State& state) {
  KOB::RCPtr<KOB::IFileSystem> fs;
  KOB::CreateNativeFS(fs, ZUN_DATA_DIR);
  KOB::FS::SetRoot(fs);
  TAZ::InitAsyncRandom();
  Particles::SetClockSource([] { return 0; });
  Gfx::NullDevice device(320, 240);
  VertexBuffer::SetDevice(&device);
  RenderConfig::Get().MaxParticles = 16384;
  {
    TextureCache textures;
    Particles::Init("Particles");
    ParRenderer renderer(&device, &textures, nullptr);
    renderer.SetNearPlane({0, 0.7f, 0.7f, 0});
    std::vector<std::unique_ptr<ParRenderObj>> objects;
    for (int s = 0; s < kSystems; ++s) {
      auto o = std::make_unique<ParRenderObj>(KOB::Atom("particles/smoke"), 0);
      for (int i = 0; i < kPerSystem; ++i) o->GetSystem()->GetParticles().push_back(Seeded(i));
      o->GetSystem()->Update(0, 125);
      objects.push_back(std::move(o));
    }
    for (auto _ : state) {
      // The ranges of the previous pass are dropped, so that Prepare has vertices to write in each
      // iteration.
      for (auto& o : objects)
        for (const auto& op : o->GetOps()) op->range = nullptr;
      for (auto& o : objects) o->Prepare();
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kPerSystem);
    // The render objects go before Particles::Done, and the renderer and textures go at the end of
    // this block, while the device is still set.
    objects.clear();
    Particles::Done();
  }
  VertexBuffer::SetDevice(nullptr);
  Particles::SetClockSource(nullptr);
  TAZ::DoneAsyncRandom();
  KOB::FS::ClearRoot();
}
BENCHMARK(BM_VertexFill);

}  // namespace
