/*
 * Computes a render object's world sphere and holds up to four shader parameters in two parallel
 * arrays, one for the main shader and one for its shadow-map variant, since the two may number a
 * parameter differently; parameters are added first, then bound.
 */
#include "XJ/xjRenderObj.h"

#include "XJ/xjShader.h"

namespace XJ {

void IRenderObj::UpdateWorldBounds() {
  const Sphere local = GetBoundingSphere();
  const Vec3 c = TransformPoint({local.x, local.y, local.z}, m_Frame.GetMatrix());
  m_WorldSphere = {c.x, c.y, c.z, local.radius * m_Frame.scale};
}

// The value is kept as a pointer, so it must stay valid until the parameters are cleared.
void IRenderObj::AddInstanceParam(KOB::Atom name, std::uint32_t kind, const void* value) {
  if (m_InstanceParamCount >= kMaxInstanceParams) return;
  for (auto& array : m_InstanceParams) {
    InstanceShaderParam& p = array[m_InstanceParamCount];
    p.name = name;
    p.slot = kind << 24 | InstanceShaderParam::kUnresolved;
    p.value = value;
  }
  ++m_InstanceParamCount;
}

void IRenderObj::ClearInstanceParams() {
  for (auto& array : m_InstanceParams)
    for (InstanceShaderParam& p : array) p = InstanceShaderParam{};
  m_InstanceParamCount = 0;
}

namespace {

void Resolve(InstanceShaderParam* params, int count, Shader& shader) {
  for (int i = 0; i < count; ++i) {
    InstanceShaderParam& p = params[i];
    const int index = shader.GetInstanceParamIndex(p.name.GetText(), int(p.Kind()));
    // Keeps the kind and replaces the index: 0x01FFFFFF with index 3 becomes 0x01000003, and an
    // index of -1 gives kUnresolved.
    p.slot = (p.slot & 0xFF000000u) | (std::uint32_t(index) & InstanceShaderParam::kUnresolved);
  }
}

}  // namespace

void IRenderObj::BindInstanceParams(Shader* shader) {
  if (!shader) return;
  Resolve(m_InstanceParams[0], m_InstanceParamCount, *shader);
  KOB::RCPtr<Shader> shadow;
  if (m_InstanceParamCount > 0 && shader->GetShadowmapShader(shadow))
    Resolve(m_InstanceParams[1], m_InstanceParamCount, *shadow);
}

}  // namespace XJ
