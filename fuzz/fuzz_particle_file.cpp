// Reads arbitrary bytes as a particle system file, then clones the system and steps it: never
// throws, and what was read stays within the limits of a system.
#include <cstdlib>
#include <memory>
#include <string>

#include "KOB/crDebug.h"
#include "TAZ/geRandom.h"
#include "XJ/xjParticleBehaviors.h"
#include "XJ/xjParticles.h"

using namespace XJ::Particles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    KOB::Debug::SetCategory("Debug", false);
    TAZ::InitAsyncRandom();
    SetClockSource([] { return 0; });
    return true;
  }();
  (void)once;
  TAZ::GetAsyncRandom()->Seed(1);
  std::unique_ptr<IRenderObj> proto(
      LoadSystemFromText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.par.xml"));
  if (proto->GetBehaviorCount() > kMaxBehaviors || proto->GetBatchCount() > kMaxBatches) std::abort();
  // Stepping allocates what the emitters' caps allow: keep the runs small.
  for (int k = 0; k < proto->GetBehaviorCount(); ++k)
    if (auto* e = dynamic_cast<PlainEmitter*>(proto->GetBehavior(k)); e && e->maxLiveCount > 2000) return 0;
  std::unique_ptr<IRenderObj> s(proto->Clone());
  s->SetTransform(XJ::MatrixTranslation(3, 4, 5));
  for (int tick = 0; tick < 12; ++tick) {
    s->Update(tick, 125 * (tick + 1));
    for (const Particle& p : s->GetParticles())
      if (p.emitter >= s->GetBehaviorCount()) std::abort();
  }
  s->Thin(1, 3);
  s->Stop(true);
  s->Update(12, 1625);
  s->ResetFrom(proto.get());
  (void)s->GetLifeState();
  return 0;
}
