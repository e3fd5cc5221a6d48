// Particle systems as far as the game places and names them: a definition is the file
// NAME + ".par.xml", looked up once per name until ReloadAll; a free system made from one keeps
// its name and position. Systems live until Clear; simulating and drawing them is not done here.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "KOB/crAtom.h"

namespace XJ {

class ParticleSystem {
 public:
  explicit ParticleSystem(const KOB::Atom& name) : m_Name(name) {}
  const KOB::Atom& GetName() const { return m_Name; }
  // Renderer units.
  void SetPosition(float x, float y, float z) { m_X = x, m_Y = y, m_Z = z; }
  float X() const { return m_X; }
  float Y() const { return m_Y; }
  float Z() const { return m_Z; }

 private:
  KOB::Atom m_Name;
  float m_X = 0, m_Y = 0, m_Z = 0;
};

class Particles {
 public:
  // A new free system of that name, owned here; null when no definition of that name exists
  // (a name that is no safe path has none).
  static ParticleSystem* CreateSystem(const KOB::Atom& name);
  // Forgets which definitions exist, so the next CreateSystem looks again.
  static void ReloadAll();
  static int GetDetail();
  static void SetDetail(int detail);
  static const std::vector<std::unique_ptr<ParticleSystem>>& GetSystems();
  // Ends every free system and forgets the definitions.
  static void Clear();
};

}  // namespace XJ
