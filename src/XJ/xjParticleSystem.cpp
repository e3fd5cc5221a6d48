// The particle system: behaviours in order, the particle array, and the step of 1/8 second.
#include <algorithm>
#include <climits>

#include "KOB/crDebug.h"
#include "XJ/xjParticles.h"

namespace XJ::Particles {

namespace {

// Runs one particle system: it owns the behaviours and the particle array and advances them in
// steps of 1/8 second. Each Update sorts the active behaviours by kind, lets emitters add
// particles, then builds each particle's next state from its current one and swaps the two.
// Particles refer to their emitter by its index in the behaviour list, so that list must keep its
// order while particles live. A clone remembers its prototype, and Reset uses this to take over
// edited parameters.
KOB::Debug::Category& DebugCat() { return KOB::Debug::g_CatDebug; }

}  // namespace

RenderObj::~RenderObj() {
  // Without this the registry would keep a dangling pointer and UpdateAll would call through it.
  ForgetInstance(this);
  DestroyBehaviors();
}

// The active lists borrow pointers to the same objects, so they are emptied as well.
void RenderObj::DestroyBehaviors() {
  for (Behavior* b : m_Behaviors) delete b;
  m_Behaviors.clear();
  m_ActiveEmitters.clear();
  m_ActiveBirth.clear();
  m_ActiveLife.clear();
}

// Takes ownership in every case: a refused behaviour is deleted, so the caller must not touch it
// after false. Emitters without render settings are refused.
bool RenderObj::AddBehavior(Behavior* b) {
  if (!b) return false;
  const bool emitter = b->GetKind() == kEmitter;
  if (emitter && !b->GetRenderSettings()) {
    delete b;
    return false;
  }
  if (int(m_Behaviors.size()) >= kMaxBehaviors) {
    KOB::Debug::Error(DebugCat(), "Particle system holds %d behaviors - behavior %s refused", kMaxBehaviors,
                      b->GetName());
    delete b;
    return false;
  }
  if (emitter && b->GetRenderSettings()->global) m_HasGlobalEmitter = true;
  b->owner = this;
  b->index = int(m_Behaviors.size());
  m_Behaviors.push_back(b);
  // The longest particle lifetime of any emitter limits how far the first Update reaches back.
  if (emitter) m_PrewarmWindow = std::max(m_PrewarmWindow, b->GetMaxLifetimeMs());
  return true;
}

// Copies behaviours in order, so their indices match the prototype's, but not particles, transform
// or timing. The prototype must still exist when Reset is called on the clone.
IRenderObj* RenderObj::Clone() const {
  auto* c = new RenderObj;
  for (const Behavior* b : m_Behaviors) c->AddBehavior(b->Clone());
  c->m_BatchCount = m_BatchCount;
  c->m_Prototype = const_cast<RenderObj*>(this);
  return c;
}

Behavior* RenderObj::GetBehavior(int index) const {
  return index >= 0 && index < int(m_Behaviors.size()) ? m_Behaviors[std::size_t(index)] : nullptr;
}

int RenderObj::GetBehaviorBatch(int index) const {
  const Behavior* b = GetBehavior(index);
  return b ? b->batch : -1;
}

void RenderObj::LinkBehaviors() {
  for (int k = 0; k < int(m_Behaviors.size()); ++k) m_Behaviors[std::size_t(k)]->Link(this);
}

void RenderObj::SetTransform(const Matrix& m) {
  m_Transform = m;
  m_TransformSet = true;
  if (m_HasGlobalEmitter)
    for (Behavior* b : m_Behaviors) b->SetTransform(m);
}

void RenderObj::Update(int tick, int timeMs) {
  if (m_PrewarmWindow != 0) {
    // The first Update simulates the time since creation, limited to the longest particle
    // lifetime.
    const std::int64_t since = std::int64_t(NowMs()) - m_CreationTime;
    const int window = int(std::clamp<std::int64_t>(std::min<std::int64_t>(since, m_PrewarmWindow), INT_MIN, INT_MAX));
    // Cleared before CatchUp, which calls Update again and would otherwise recurse without end.
    m_PrewarmWindow = 0;
    if (window > kTickMs) CatchUp(tick, timeMs, window);
  }
  m_PreviousUpdateTime = m_UpdateTime;
  m_UpdateTime = timeMs;
  m_Elapsed = int(std::int64_t(tick) - m_StartTick);
  m_ActiveEmitters.clear();
  m_ActiveBirth.clear();
  m_ActiveLife.clear();
  for (Behavior* b : m_Behaviors) {
    if (!b->IsActive(m_Elapsed)) continue;
    switch (b->GetKind()) {
      case kEmitter: m_ActiveEmitters.push_back(b); break;
      case kLife: m_ActiveLife.push_back(b); break;
      case kBirth: m_ActiveBirth.push_back(b); break;
      default:
        // Remaining kinds act both at birth and in every step.
        m_ActiveBirth.push_back(b);
        m_ActiveLife.push_back(b);
        break;
    }
  }
  if (m_Emitting)
    for (Behavior* e : m_ActiveEmitters) e->Emit(m_Particles, m_StateIndex, tick);
  const int si = m_StateIndex, next = 1 - si;
  for (std::size_t k = 0; k < m_Particles.size();) {
    Particle& p = m_Particles[k];
    // Lifetime 0 never expires. Age is raised after this test, so a particle's last update sees
    // age lifetime + 1.
    if (p.lifetime != 0 && p.lifetime < p.age) {
      // RemoveAt moves the last particle into this slot, so k stays put to visit it too.
      RemoveAt(k);
      continue;
    }
    p.state[next] = p.state[si];
    ParticleState& n = p.state[next];
    // Moves by the old velocity for 1/8 second: velocity 8 moves 1 unit. A velocity changed by a
    // behaviour below affects the position from the next step on.
    n.position = p.state[si].position + p.state[si].velocity * 0.125f;
    n.angle = p.state[si].angle + p.state[si].angularSpeed * 0.125f;
    if (p.age != INT_MAX) ++p.age;
    p.facingSet = 0;
    for (Behavior* b : m_ActiveLife)
      if (b->bins & p.bins) b->UpdateParticle(p, si, this);
    ++k;
  }
  // Swapped once for the whole system, so all particles keep the same current index.
  m_StateIndex = next;
}

void RenderObj::RemoveAt(std::size_t k) {
  if (Behavior* e = GetBehavior(m_Particles[k].emitter)) e->OnParticleRemoved();
  if (k + 1 != m_Particles.size()) m_Particles[k] = m_Particles.back();
  m_Particles.pop_back();
}

void RenderObj::ApplyBirthBehaviors(Particle& p, int stateIndex) {
  Behavior* emitter = GetBehavior(p.emitter);
  for (Behavior* b : m_ActiveBirth)
    if (b->bins & p.bins) b->InitParticle(p, stateIndex, m_Particles, emitter);
}

// Replays the missed steps: a window of 2000 ms at 8 ticks a second gives 16 updates, with times
// from timeMs - 2000 in steps of 125 ms. Moving the start tick back makes elapsed run from 0 to
// 15; it is restored afterwards.
void RenderObj::CatchUp(int tick, int timeMs, int windowMs) {
  const int count = int(std::int64_t(windowMs) * kTicksPerSecond / 1000);
  m_StartTick -= count;
  for (int k = 0; k < count; ++k)
    Update(m_StartTick + k, int(timeMs + std::int64_t(k - count) * 1000 / kTicksPerSecond));
  m_StartTick += count;
  (void)tick;
}

// Endless particles get a lifetime, so they run out within two updates. With shorten, the others
// jump ahead to at most 12 ticks left: lifetime 80 at age 10 goes to age 68, so behaviours still
// play the end of the life.
void RenderObj::Stop(bool shorten) {
  m_Emitting = false;
  for (Particle& p : m_Particles) {
    if (p.lifetime == 0) {
      p.lifetime = 1;
      p.age = 1;
    } else if (shorten && p.lifetime > 12 && p.age < p.lifetime - 12) {
      p.age = p.lifetime - 12;
    }
  }
}

// Returns 0 when finished, 1 while emitters or particles are still running, and 2 for an emitter
// without a time limit. The first unfinished emitter in list order decides. Once stopped, only the
// particles count.
int RenderObj::GetLifeState() const {
  if (m_Emitting) {
    for (const Behavior* b : m_Behaviors) {
      if (b->GetKind() != kEmitter) continue;
      if (!b->IsTimeLimited()) return 2;
      if (!b->HasEnded(m_Elapsed)) return 1;
    }
  }
  return m_Particles.empty() ? 0 : 1;
}

// Each emitter not yet matched opens a batch, and later emitters that pass the test join it: if
// the first and third of three match, they get 0, 1, 0. Without a test, emitters get separate
// batches up to the limit.
void RenderObj::AssignBatches() {
  std::vector<bool> marked(m_Behaviors.size(), false);
  m_BatchCount = 0;
  const BatchTest test = GetBatchTest();
  for (std::size_t j = 0; j < m_Behaviors.size(); ++j) {
    Behavior* b = m_Behaviors[j];
    if (b->GetKind() != kEmitter || marked[j]) continue;
    if (m_BatchCount >= kMaxBatches) {
      // The batch is a byte of each particle: further emitters are not drawn apart.
      KOB::Debug::Error(DebugCat(), "Particle system has more than %d batches - emitter %d joins the last",
                        kMaxBatches, int(j));
      b->batch = kMaxBatches - 1;
      continue;
    }
    b->batch = m_BatchCount;
    if (test)
      for (std::size_t k = j + 1; k < m_Behaviors.size(); ++k)
        if (m_Behaviors[k]->GetKind() == kEmitter && test(b, m_Behaviors[k])) {
          marked[k] = true;
          m_Behaviors[k]->batch = m_BatchCount;
        }
    ++m_BatchCount;
  }
}

// Keeps about a of every b particles, spread evenly and in order, by comparing two running sums.
// With a = 3 and b = 4 the first is dropped and the next three are kept; a = 0 drops all.
void RenderObj::Thin(int a, int b) {
  if (a >= b || m_Particles.empty()) return;
  std::int64_t p = a, q = b;
  std::size_t out = 0;
  for (std::size_t k = 0; k < m_Particles.size(); ++k) {
    if (p < q) {
      if (Behavior* e = GetBehavior(m_Particles[k].emitter)) e->OnParticleRemoved();
    } else {
      if (out != k) m_Particles[out] = m_Particles[k];
      ++out;
      q += b;
    }
    p += a;
  }
  m_Particles.resize(out);
}

void RenderObj::ResetFrom(IRenderObj* other) {
  auto* o = dynamic_cast<RenderObj*>(other);
  if (!o || o == this) return;
  // If names, bins and the emitters' texture, blend mode and global flag agree, parameters are
  // copied and living particles carry on. Otherwise the behaviours are rebuilt.
  bool same = o->m_Behaviors.size() == m_Behaviors.size();
  for (std::size_t k = 0; same && k < m_Behaviors.size(); ++k) {
    const Behavior* a = m_Behaviors[k];
    const Behavior* b = o->m_Behaviors[k];
    same = std::string(a->GetName()) == b->GetName() && a->bins == b->bins;
    if (same && a->GetKind() == kEmitter) {
      const RenderSettings* sa = a->GetRenderSettings();
      const RenderSettings* sb = b->GetRenderSettings();
      same = sa && sb && sa->texture == sb->texture && sa->blendMode == sb->blendMode && sa->global == sb->global;
    }
  }
  if (same) {
    for (std::size_t k = 0; k < m_Behaviors.size(); ++k) m_Behaviors[k]->CopyFrom(*o->m_Behaviors[k]);
    m_ChangeState = 4;
    m_BatchCount = o->m_BatchCount;
    return;
  }
  DestroyBehaviors();
  // AddBehavior can set this flag but does not clear it. It also raises the pre-warm window again,
  // so the rebuilt system may catch up at its next Update.
  m_HasGlobalEmitter = false;
  for (const Behavior* b : o->m_Behaviors) AddBehavior(b->Clone());
  LinkBehaviors();
  m_ChangeState = 5;
  // The old particles hold emitter indices into the list that was just replaced.
  m_Particles.clear();
  m_BatchCount = o->m_BatchCount;
}

void RenderObj::Reset() {
  if (m_Prototype) ResetFrom(m_Prototype);
}

}  // namespace XJ::Particles
