/*
 * Loads effect files, compiles them to one program per pass and carries parameter values from
 * scene objects to those programs. ShaderCache turns a name such as file|DEFINE|DEFINE into a
 * Shader; Load expands includes, reads the //! header, compiles, and records which known
 * parameters the effect has. While drawing, setters store values in the Shader, BeginPass selects
 * a program and its render states, and CommitChanges sends the stored values to the device, so it
 * has to follow both. Device, globals and render path come from one shared ShaderContext, which
 * must be set before shaders load.
 */
#include "XJ/xjShader.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "KOB/fs.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjTexture.h"

namespace XJ {

KOB::Debug::Category g_CatShader("XJ_Shader", true, 0);

namespace {

ShaderContext g_Context;

constexpr std::size_t kMaxSource = 65536;
constexpr int kMaxIncludeDepth = 16;

[[noreturn]] void BadEffect(const std::string& what) { KOB_THROW(ExBadEffect, what); }

struct StateName {
  const char* key;
  Gfx::State state;
} const kStateNames[] = {
    {"cull", Gfx::ST_CULL},         {"zenable", Gfx::ST_ZENABLE},     {"zwrite", Gfx::ST_ZWRITE},
    {"zfunc", Gfx::ST_ZFUNC},       {"blend", Gfx::ST_BLEND},         {"srcblend", Gfx::ST_SRCBLEND},
    {"dstblend", Gfx::ST_DSTBLEND}, {"alphatest", Gfx::ST_ALPHATEST}, {"alphafunc", Gfx::ST_ALPHAFUNC},
    {"alpharef", Gfx::ST_ALPHAREF}, {"fill", Gfx::ST_FILL},           {"colorwrite", Gfx::ST_COLORWRITE},
};

bool ParseUInt(const std::string& text, Gfx::u32& out) {
  // Nine digits at most, since 999999999 fits in 32 bits and ten digits may not. The digit test
  // also refuses signs and spaces.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  out = Gfx::u32(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

std::string Unquote(const std::string& text, const std::string& where) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') BadEffect(where + ": expected a quoted name");
  return text.substr(1, text.size() - 2);
}

std::string ReadFile(const std::string& path) {
  KOB::RCPtr<KOB::IBlock> block;
  KOB::FS::OpenFile(block, path.c_str(), KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
  std::string text(block->GetSize(), '\0');
  if (!text.empty()) block->Read(0, text.data(), KOB::u32(text.size()));
  return text;
}

// Pastes includes in place, line by line, without regard to #if or to a file having been pasted
// before, so an include inside a disabled block must still exist. The depth limit ends a file that
// includes itself: the top file is at depth 0, and a file at depth 16 may include nothing more.
void Expand(const std::string& path, const std::string& text, int depth, std::string& out) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::size_t p = line.find_first_not_of(" \t");
    if (p != std::string::npos && line.compare(p, 8, "#include") == 0) {
      const std::size_t a = line.find('"', p), b = a == std::string::npos ? a : line.find('"', a + 1);
      if (b == std::string::npos) BadEffect(path + "(" + std::to_string(number) + "): bad #include");
      std::string file = line.substr(a + 1, b - a - 1);
      if (strncasecmp(file.c_str(), "shaders/", 8) != 0) file = "shaders/" + file;
      if (depth >= kMaxIncludeDepth) BadEffect(path + ": includes nested too deep");
      std::string included;
      // Just the read is inside the try; the recursive call stays out, so an error in a deeper
      // file keeps its own path and line.
      try {
        included = ReadFile(file);
      } catch (const KOB::Exception&) {
        BadEffect(path + "(" + std::to_string(number) + "): cannot open include '" + file + "'");
      }
      Expand(file, included, depth + 1, out);
      continue;
    }
    out += line;
    out += '\n';
  }
}

// Vec2, Vec3 and Vec4 share one kind because values for them are stored as four floats. -1 marks a
// type that Compile leaves out of the parameter list.
int KindOf(Gfx::UniformType t) {
  switch (t) {
    case Gfx::UniformType::Float: return PK_FLOAT;
    case Gfx::UniformType::Vec2:
    case Gfx::UniformType::Vec3:
    case Gfx::UniformType::Vec4: return PK_VECTOR;
    case Gfx::UniformType::Mat4: return PK_MATRIX;
    case Gfx::UniformType::Int: return PK_INT;
    case Gfx::UniformType::Sampler2D:
    case Gfx::UniformType::SamplerCube: return PK_TEXTURE;
    default: return -1;
  }
}

// The text from the first '|' on (empty when none).
std::string Variant(const std::string& name) {
  // The bar stays in the result so that it can be appended to another file name:
  // shaders/Static.fx|AO gives |AO.
  const std::size_t bar = name.find('|');
  return bar == std::string::npos ? std::string() : name.substr(bar);
}

}  // namespace

void SetShaderContext(const ShaderContext& context) { g_Context = context; }
ShaderContext& GetShaderContext() { return g_Context; }

// Reads the //! lines at the very top and stops at the first other line, so a //! further down has
// no effect. Each pass line adds one pass, in order, and Compile later builds one program for
// each.
EffectHeader ParseEffectHeader(const std::string& source) {
  EffectHeader h;
  std::istringstream in(source);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 3, "//!") != 0) break;
    ++h.headerLines;
    const std::string where = "header line " + std::to_string(h.headerLines);
    std::istringstream words(line.substr(3));
    std::string key;
    if (!(words >> key)) continue;
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    if (key == "pass") {
      std::vector<std::pair<Gfx::State, Gfx::u32>> states;
      for (const std::string& w : rest) {
        const std::size_t eq = w.find('=');
        Gfx::u32 value = 0;
        const StateName* found = nullptr;
        // found stays null when there is no '=', which keeps eq + 1 from being used below. For
        // cull=2, eq is 4, the key is cull and the value text is 2.
        if (eq != std::string::npos)
          for (const StateName& s : kStateNames)
            if (w.compare(0, eq, s.key) == 0 && std::strlen(s.key) == eq) found = &s;
        if (!found || !ParseUInt(w.substr(eq + 1), value)) BadEffect(where + ": bad render state '" + w + "'");
        states.emplace_back(found->state, value);
      }
      h.passes.push_back(std::move(states));
    } else if (key == "sampler") {
      if (rest.empty()) BadEffect(where + ": sampler without a name");
      SamplerDesc s;
      s.name = rest[0];
      for (std::size_t i = 1; i < rest.size(); ++i) {
        const std::string& w = rest[i];
        if (w == "filter=linear") s.linear = true;
        else if (w == "filter=point") s.linear = false;
        else if (w == "address=wrap") s.clamp = false;
        else if (w == "address=clamp") s.clamp = true;
        else if (w == "mip=1") s.mip = true;
        else if (w == "mip=0") s.mip = false;
        else BadEffect(where + ": bad sampler state '" + w + "'");
      }
      h.samplers.push_back(s);
    } else if (key == "InstancesSupported") {
      if (rest.size() != 1) BadEffect(where + ": InstancesSupported takes one number");
      char* end = nullptr;
      const long v = std::strtol(rest[0].c_str(), &end, 10);
      // *end catches trailing text such as 4x; the clamp then turns 12 into 8 and -1 into 0.
      if (*end || rest[0].empty()) BadEffect(where + ": InstancesSupported takes one number");
      h.instancesSupported = int(std::clamp(v, 0L, 8L));
      h.hasInstancesSupported = true;
    } else if (key == "ShadowmapShader" || key == "FallbackShader") {
      if (rest.size() != 1) BadEffect(where + ": " + key + " takes one quoted name");
      (key == "ShadowmapShader" ? h.shadowmapShader : h.fallbackShader) = Unquote(rest[0], where);
    } else {
      BadEffect(where + ": unknown key '" + key + "'");
    }
  }
  // An effect without pass lines gets one pass with no states; with none, Compile would build no
  // program and Load would take that for a failure.
  if (h.passes.empty()) h.passes.emplace_back();
  return h;
}

std::string MapOldShaderName(const std::string& name) {
  static const char* const kOld[][2] = {
      {"shaders/StaticDiffuse.fx", "shaders/Static.fx|DIFFUSEMAP"},
      {"shaders/StaticDiffuseShadowed.fx", "shaders/Static.fx|DIFFUSEMAP|SHADOW"},
      {"shaders/StaticDiffuseAO.fx", "shaders/Static.fx|DIFFUSEMAP|AO"},
      {"shaders/StaticDiffuseShadowedAO.fx", "shaders/Static.fx|DIFFUSEMAP|AO|SHADOW"},
      {"shaders/SkinnedDiffuse.fx", "shaders/Skinned.fx|BONES2|DIFFUSEMAP|SHADOW"},
      {"shaders/VertexAnimDiffuse.fx", "shaders/VertexAnim.fx|DIFFUSEMAP|SHADOW"},
  };
  // The whole name is compared, ignoring case, so a name that already carries defines passes
  // through unchanged.
  for (auto& o : kOld)
    if (!strcasecmp(name.c_str(), o[0])) return o[1];
  return name;
}

// shaders/Static.fx|AO with shadowKind 1 and renderPath GPU_DX9 gives AO, SHADOWNV, GPU_HIGH.
// Empty parts between bars are skipped. A name without a bar gets no shadow define, while the
// render path define does not depend on the bar.
std::vector<std::string> BuildShaderDefines(const std::string& name, int shadowKind,
                                            const std::string& renderPath) {
  std::vector<std::string> out;
  const std::size_t bar = name.find('|');
  if (bar != std::string::npos) {
    std::size_t start = bar + 1;
    while (start <= name.size()) {
      std::size_t end = name.find('|', start);
      if (end == std::string::npos) end = name.size();
      if (end > start) out.push_back(name.substr(start, end - start));
      start = end + 1;
    }
    static const char* const kShadow[] = {"SHADOWPROJ", "SHADOWNV", "SHADOWFP"};
    if (shadowKind >= 0 && shadowKind < 3) out.push_back(kShadow[shadowKind]);
  }
  // The card classes under neutral names.
  if (renderPath == "GPU_DX7") out.push_back("GPU_LOW");
  else if (renderPath == "GPU_DX81") out.push_back("GPU_MID");
  else if (renderPath == "GPU_DX9") out.push_back("GPU_HIGH");
  else if (!renderPath.empty()) out.push_back(renderPath);
  return out;
}

std::string ReadEffectSource(const std::string& path) {
  std::string text = ReadFile(path);
  std::string out;
  Expand(path, text, 0, out);
  return out;
}

Shader::~Shader() { DestroyPrograms(programs); }

void Shader::DestroyPrograms(std::vector<int>& list) {
  // Without a device the ids are just forgotten, so the context has to keep its device until the
  // shaders are gone.
  if (g_Context.device)
    for (int p : list) g_Context.device->DestroyProgram(p);
  list.clear();
}

// Success leaves one program per pass in outPrograms; failure leaves it empty, which is what Load
// tests. When the header itself is bad, outHeader keeps what it held on entry, so Load learns of
// no fallback shader from it.
void Shader::Compile(const std::string& file, const std::vector<std::string>& defines,
                     std::vector<int>& outPrograms, std::vector<Param>& outParams,
                     EffectHeader& outHeader, std::string& error) {
  KOB::RCPtr<KOB::IBlock> block;
  KOB::FS::OpenFile(block, file.c_str(), KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
  if (block->GetSize() > kMaxSource)
    KOB::Debug::CriticalShown(g_CatShader, "Shader '%s' has too big source!\n", name.c_str());
  std::string source;
  try {
    source = ReadEffectSource(file);
    outHeader = ParseEffectHeader(source);
  } catch (const ExBadEffect& e) {
    error = e.GetMessage();
    return;
  }
  // GLSL requires #version ahead of other statements, so the defines have to follow it.
  std::string prologue = "#version 330 core\n";
  for (const std::string& d : defines) prologue += "#define " + d + " 1\n";
  Gfx::IDevice* device = g_Context.device;
  if (!device) {
    error = "no graphics device";
    return;
  }
  for (std::size_t p = 0; p < outHeader.passes.size(); ++p) {
    const std::string common = prologue + "#define PASS " + std::to_string(p) + "\n";
    const std::string vs = common + "#define VERTEX 1\n#line 1\n" + source;
    const std::string fs = common + "#define FRAGMENT 1\n#line 1\n" + source;
    std::vector<Gfx::ProgramUniform> uniforms;
    const int program = device->CreateProgram(vs.c_str(), fs.c_str(), uniforms, error);
    if (!program) {
      // A later pass may fail after earlier ones compiled; dropping those keeps a partial effect
      // from passing as a success.
      DestroyPrograms(outPrograms);
      return;
    }
    outPrograms.push_back(program);
    for (const Gfx::ProgramUniform& u : uniforms) {
      const int kind = KindOf(u.type);
      if (kind < 0) continue;
      bool known = false;
      // One list serves all passes: the first pass that reports a name settles its kind and count,
      // and a sampler used in several passes keeps one unit.
      for (const Param& q : outParams) known |= q.name == u.name;
      if (!known) outParams.push_back(Param{u.name, kind, u.count, -1});
    }
  }
  // Texture units in order of declaration.
  int unit = 0;
  for (Param& q : outParams)
    if (q.kind == PK_TEXTURE) q.unit = unit++;
}

// Compiles into locals and swaps them in at the end, which is how a failed reload leaves the
// working effect in place. The fallback is tried once, with the same defines; a fallback named by
// its own header is not followed. name becomes the requested one even when the fallback's programs
// are in use.
void Shader::Load(const std::string& newName, int newBinIndex) {
  const bool reload = !programs.empty();
  const std::string file = newName.substr(0, newName.find('|'));
  const std::vector<std::string> defines = BuildShaderDefines(newName, g_Context.shadowKind, g_Context.renderPath);
  std::vector<int> newPrograms;
  std::vector<Param> newParams;
  EffectHeader newHeader;
  std::string error;
  Compile(file, defines, newPrograms, newParams, newHeader, error);
  if (newPrograms.empty() && !newHeader.fallbackShader.empty()) {
    const std::string fallback = "shaders/" + newHeader.fallbackShader;
    KOB_ERROR(g_CatShader, "Shader '%s' does not compile, using '%s':\n%s", newName.c_str(), fallback.c_str(),
              error.c_str());
    std::string fallbackError;
    // Cleared so that settings from the effect that failed cannot mix with the fallback's header.
    // fallbackError is kept apart because the messages below report the first failure.
    newHeader = EffectHeader();
    if (KOB::FS::Exists(fallback.c_str())) Compile(fallback, defines, newPrograms, newParams, newHeader, fallbackError);
  }
  if (newPrograms.empty()) {
    // A failed reload keeps the effect that works.
    if (reload) {
      KOB_ERROR(g_CatShader, "Cannot compile effect:\n%s  %s", newName.c_str(), error.c_str());
      return;
    }
    KOB::Debug::CriticalShown(g_CatShader, "Cannot compile effect:\n%s  %s", newName.c_str(), error.c_str());
  }
  DestroyPrograms(programs);
  programs = std::move(newPrograms);
  params = std::move(newParams);
  header = std::move(newHeader);
  name = newName;
  binIndex = newBinIndex;
  passCount = int(programs.size());
  fallbackShaderName = header.fallbackShader;
  shadowmapShaderName.clear();
  if (!header.shadowmapShader.empty()) {
    // A shadow-map variant gets no variant of its own, which ends the chain that
    // ShaderCache::CreateObject starts. Otherwise, shaders/Static.fx|AO whose header names
    // shaders/Depth.fx gives shaders/Depth.fx|AO|RT_SHADOWMAP.
    if (Variant(name).find("RT_SHADOWMAP") != std::string::npos)
      KOB_LOG(g_CatShader, "Shadowmap shader '%s' referenced another shadowmap shader '%s'!", name.c_str(),
              header.shadowmapShader.c_str());
    else
      shadowmapShaderName = header.shadowmapShader + Variant(name) + "|RT_SHADOWMAP";
  }
  ReadParams();
}

// Caches which known parameters exist, one bit per index, so that the setters can skip the others
// without a name search. mapMask follows the order of kMaps: ShadowMap is entry 4, hence 0x10 in
// SetGlobalParams, and SpecEnvmap is entry 5, hence 0x20. UniformScale takes 0x100, clear of the
// seven map bits.
void Shader::ReadParams() {
  matrixMask = floatMask = vectorMask = mapMask = 0;
  for (int i = 0; i < ShaderGlobals::kMatrices; ++i)
    if (HasParam(ShaderGlobals::GetMatrixName(i), PK_MATRIX)) matrixMask |= 1u << i;
  for (int i = 0; i < ShaderGlobals::kFloats; ++i)
    if (HasParam(ShaderGlobals::GetFloatName(i), PK_FLOAT)) floatMask |= 1u << i;
  for (int i = 0; i < ShaderGlobals::kVectors; ++i)
    if (HasParam(ShaderGlobals::GetVectorName(i), PK_VECTOR)) vectorMask |= 1u << i;
  instanceCount = header.hasInstancesSupported ? header.instancesSupported : 1;
  static const char* const kMaps[] = {"DiffuseMap", "NormalMap", "CMaskMap", "AOMap", "ShadowMap", "SpecEnvmap", "IBLMap"};
  for (int i = 0; i < 7; ++i)
    if (HasParam(kMaps[i], PK_TEXTURE)) mapMask |= 1u << i;
  if (HasParam("UniformScale", PK_FLOAT)) mapMask |= 0x100;
  // A bone takes three vectors, so a Skeleton array of 216 vectors means 72 bones.
  boneCount = 0;
  for (const Param& q : params)
    if (q.name == "Skeleton" && q.kind == PK_VECTOR) boneCount = q.count / 3;
  // Indices already handed out stay valid; their entries only lose their parameter when absent.
}

void Shader::BeginShader() { m_OpenPass = -1; }

// Each pass has its own program, so CommitChanges must be called again after every BeginPass. A
// bad index is logged and leaves the open pass as it was. States set here are not restored by
// EndShader.
void Shader::BeginPass(int pass) {
  if (pass < 0 || pass >= passCount) {
    KOB_ERROR(g_CatShader, "Shader::BeginPass() failed");
    return;
  }
  m_OpenPass = pass;
  if (Gfx::IDevice* device = g_Context.device)
    for (auto& [state, value] : header.passes[std::size_t(pass)]) device->SetState(state, value);
}

void Shader::EndShader() { m_OpenPass = -1; }

// Reads the header, not the device, so the two-sided override from SetMaterialParams does not show
// up here.
std::uint32_t Shader::GetPassCull() const {
  if (m_OpenPass >= 0 && std::size_t(m_OpenPass) < header.passes.size())
    for (const auto& [state, value] : header.passes[std::size_t(m_OpenPass)])
      if (state == Gfx::ST_CULL) return value;
  return Gfx::CULL_CCW;
}

// 0 stands for no program and makes CommitChanges return early outside a pass.
int Shader::GetCurrentProgram() const {
  return m_OpenPass >= 0 && m_OpenPass < int(programs.size()) ? programs[std::size_t(m_OpenPass)] : 0;
}

bool Shader::HasParam(const char* paramName, int kind) const {
  for (const Param& q : params)
    if (q.name == paramName) return q.kind == kind;
  return false;
}

// Copies count * size floats, so the caller's buffer may go afterwards. Values for a parameter the
// effect lacks are dropped here, which lets callers set them without asking first.
void Shader::Store(const char* paramName, int kind, Gfx::UniformType type, const float* values, int count,
                   int size) {
  if (!values || count <= 0 || !HasParam(paramName, kind)) return;
  Value& v = m_Values[paramName];
  v.type = type;
  v.count = count;
  v.data.assign(values, values + std::size_t(count) * std::size_t(size));
}

void Shader::SetFloatArray(const char* paramName, const float* values, int count) {
  Store(paramName, PK_FLOAT, Gfx::UniformType::Float, values, count, 1);
}

void Shader::SetVectorArray(const char* paramName, const float* values, int count) {
  Store(paramName, PK_VECTOR, Gfx::UniformType::Vec4, values, count, 4);
}

void Shader::SetMatrixArray(const char* paramName, const float* values, int count) {
  Store(paramName, PK_MATRIX, Gfx::UniformType::Mat4, values, count, 16);
}

void Shader::SetInt(const char* paramName, int value) {
  const float f = float(value);
  Store(paramName, PK_INT, Gfx::UniformType::Int, &f, 1, 1);
}

void Shader::SetTextureSource(const char* paramName, const TextureSource& source) {
  if (!HasParam(paramName, PK_TEXTURE)) return;
  HeldSource& held = m_TextureSources[paramName];
  held.texture = static_cast<KOB::IRefCounted*>(const_cast<Texture*>(source.texture));
  held.image = static_cast<KOB::IRefCounted*>(source.image);
  held.source = source;
}

bool Shader::GetVector(const char* paramName, float out[4]) const {
  // This is the stored value, not one read from the device; out stays untouched when fewer than
  // four floats are stored.
  const std::vector<float>* v = GetValue(paramName);
  if (!v || v->size() < 4) return false;
  for (int i = 0; i < 4; ++i) out[i] = (*v)[std::size_t(i)];
  return true;
}

const std::vector<float>* Shader::GetValue(const char* paramName) const {
  auto it = m_Values.find(paramName);
  return it == m_Values.end() ? nullptr : &it->second.data;
}

Shader::TextureSource Shader::GetTextureSource(const char* paramName) const {
  auto it = m_TextureSources.find(paramName);
  return it == m_TextureSources.end() ? TextureSource{} : it->second.source;
}

// Sends everything stored, changed or not, because uniforms belong to a program and a different
// pass may be open since the last call.
void Shader::CommitChanges() {
  Gfx::IDevice* device = g_Context.device;
  const int program = GetCurrentProgram();
  if (!device || !program) return;
  for (const auto& [paramName, v] : m_Values)
    device->SetUniform(program, paramName.c_str(), v.type, v.data.data(), v.count);
  for (const auto& [paramName, held] : m_TextureSources) {
    const TextureSource& source = held.source;
    const int unit = GetTextureUnit(paramName.c_str());
    if (unit < 0) continue;
    RenderDevice* targets = GetRenderDevice();
    // A render target is used just when no texture or image is given and the target belongs to
    // this same device. A target of -1, as SetMaps passes, falls through to the image path, where
    // no image means texture 0.
    if (!source.texture && !source.image && source.target > 0 && targets && targets->GetGfx() == device) {
      if (source.depth) targets->SetTextureFromTargetDepth(unit, source.target);
      else targets->SetTextureFromTarget(unit, source.target);
    } else {
      TexImage* image = source.texture ? source.texture->image.Get() : source.image;
      device->SetUnitTexture(unit, image ? GetDeviceTexture(device, image) : 0);
    }
    const float u = float(unit);
    device->SetUniform(program, paramName.c_str(), Gfx::UniformType::Sampler2D, &u, 1);
    const SamplerDesc* desc = FindSampler(paramName);
    Gfx::SamplerStates states;
    if (desc) states = {desc->linear, desc->clamp, desc->mip};
    device->SetUnitSampler(unit, desc ? &states : nullptr);
  }
}

const SamplerDesc* Shader::FindSampler(const std::string& paramName) const {
  for (const SamplerDesc& s : header.samplers)
    if (s.name == paramName) return &s;
  return nullptr;
}

namespace {

// SetGlobalParams stores these; SetObjectParams stores those in kObjectMatrices anew for each
// object, after changing World. SpecEnvmapTransform is in both lists.
const int kGlobalMatrices[] = {ShaderGlobals::View, ShaderGlobals::ViewIT, ShaderGlobals::Projection,
                               ShaderGlobals::ViewProjection, ShaderGlobals::LightView,
                               ShaderGlobals::LightProjection, ShaderGlobals::LightViewProjection,
                               ShaderGlobals::LightViewProjectionPersp, ShaderGlobals::SpecEnvmapTransform};
const int kObjectMatrices[] = {ShaderGlobals::WorldViewProjection, ShaderGlobals::LightWorldViewProjection,
                               ShaderGlobals::LightWorldViewProjectionPersp, ShaderGlobals::World,
                               ShaderGlobals::WorldIT, ShaderGlobals::WorldView, ShaderGlobals::LightWorldView,
                               ShaderGlobals::SpecEnvmapTransform};

Matrix Scaling(float s) {
  Matrix m = Matrix::Identity();
  m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
  return m;
}

}  // namespace

void Shader::SetGlobalParams() {
  ShaderGlobals* g = g_Context.globals;
  if (!g) return;
  for (int i : kGlobalMatrices)
    if (matrixMask & (1u << i)) SetMatrixArray(ShaderGlobals::GetMatrixName(i), g->GetMatrix(i).Data(), 1);
  if (mapMask & 0x10)
    SetTextureSource("ShadowMap", TextureSource{nullptr, g->GetShadowMapTarget(), nullptr, g->IsShadowMapDepth()});
  if (mapMask & 0x20) SetTextureSource("SpecEnvmap", TextureSource{g_Context.specularEnvMap, -1});
  for (int i = 0; i < ShaderGlobals::kFloats; ++i)
    if (floatMask & (1u << i)) SetFloat(ShaderGlobals::GetFloatName(i), g->GetFloat(i));
  // An inclusive index range: a vector added to the enumeration between these two names would be
  // stored here too. The address of x is read as four floats, which relies on x, y, z and w lying
  // together.
  for (int i = ShaderGlobals::SunDirWorld; i <= ShaderGlobals::SceneWindSinCos; ++i)
    if (vectorMask & (1u << i)) SetVector(ShaderGlobals::GetVectorName(i), &g->GetVector(i).x);
}

// mode 0 takes the material's own diffuse map, and 1 to 3 take overrideMaps[0] to [2]; the other
// maps do not depend on it. A null map is stored too, so the previous object's texture does not
// stay bound.
void Shader::SetMaps(const Material* material, int mode) {
  const Texture* diffuse = mode == 0 ? material->diffuseMap.Get() : g_Context.overrideMaps[mode - 1];
  auto map = [&](const char* mapName, const char* remapName, const Texture* t) {
    if (!HasParam(mapName, PK_TEXTURE)) return;
    SetTextureSource(mapName, TextureSource{t, -1});
    if (t && remapName) SetVector(remapName, t->remap);
  };
  map("DiffuseMap", "DiffuseRemap", diffuse);
  map("NormalMap", nullptr, material->normalMap.Get());
  map("CMaskMap", "CMaskRemap", material->cmaskMap.Get());
  map("AOMap", "AORemap", material->aoMap.Get());
}

// World has to be set first, because the matrices and the vectors at the end are read back from
// the globals after it. scale reaches the effect just as UniformScale and is not multiplied into
// world, unlike in AddInstance.
void Shader::SetObjectParams(const Matrix& world, float scale, const Material* material,
                             const InstanceShaderParam* records, int count, int mode) {
  ShaderGlobals* g = g_Context.globals;
  if (g) {
    g->SetMatrix(ShaderGlobals::World, world);
    for (int i : kObjectMatrices)
      if (matrixMask & (1u << i)) SetMatrixArray(ShaderGlobals::GetMatrixName(i), g->GetMatrix(i).Data(), 1);
  }
  if (mapMask & 0x100) SetFloat("UniformScale", scale);
  for (int r = 0; records && r < count; ++r) {
    const InstanceShaderParam& p = records[r];
    const std::uint32_t index = p.Index();
    if (index == InstanceShaderParam::kUnresolved || index >= instanceParams.size() || !p.value) continue;
    const char* paramName = instanceParams[index].name.c_str();
    const float* f = static_cast<const float*>(p.value);
    switch (p.Kind()) {
      case PK_FLOAT: SetFloat(paramName, *f); break;
      case PK_VECTOR: SetVector(paramName, f); break;
      case PK_MATRIX: SetMatrixArray(paramName, f, 1); break;
      case PK_INT: SetInt(paramName, *static_cast<const int*>(p.value)); break;
      default: break;
    }
  }
  if (material) {
    // Disabling diffuse maps wins over mode and selects overrideMaps[0]. Mode 2 becomes the
    // material's own map on GPU_DX9.
    int m = RenderConfig::Get().DisableDiffuseMaps ? 1 : (mode & 3);
    if (m == 2 && g_Context.renderPath == "GPU_DX9") m = 0;
    SetMaps(material, m);
  }
  if (g)
    for (int i = ShaderGlobals::SunDirModel; i <= ShaderGlobals::EyeAt; ++i)
      if (vectorMask & (1u << i)) SetVector(ShaderGlobals::GetVectorName(i), &g->GetVector(i).x);
}

void Shader::SetMaterialParams(const Material* material, int mode) {
  if (!material) return;
  SetMaps(material, RenderConfig::Get().DisableDiffuseMaps ? 1 : (mode & 3));
  // Goes straight to the device, so it has to come after BeginPass, whose own cull state would
  // overwrite it.
  if (material->twoSided && g_Context.device) g_Context.device->SetState(Gfx::ST_CULL, Gfx::CULL_NONE);
}

// Collects one instance for CommitInstances; a call past kMaxInstances is ignored, so the caller
// has to flush in time. Parameters are matched by position: names come from the first instance,
// and later ones must bring the same records in the same order. At most four floats and four
// vectors are kept.
void Shader::AddInstance(const Matrix& world, float scale, const InstanceShaderParam* records, int count) {
  if (m_InstanceCount >= kMaxInstances) return;
  ShaderGlobals* g = g_Context.globals;
  const int n = m_InstanceCount;
  const bool wvp = matrixMask & (1u << ShaderGlobals::WorldViewProjection);
  // With row vectors the left factor acts first, so the object is scaled about its own origin
  // before world places it.
  Matrix m = Scaling(scale) * world;
  const Matrix local = m;
  // An effect without WorldViewProjection is taken to draw from the light, so its main matrix uses
  // the light's projection.
  if (g) m = m * g->GetMatrix(wvp ? ShaderGlobals::ViewProjection : ShaderGlobals::LightViewProjection);
  std::memcpy(m_InstanceMatrices[n], m.Data(), sizeof m_InstanceMatrices[n]);
  if (g && wvp && (matrixMask & (1u << ShaderGlobals::LightWorldViewProjection))) {
    const Matrix light = local * g->GetMatrix(ShaderGlobals::LightViewProjection);
    std::memcpy(m_InstanceLightMatrices[n], light.Data(), sizeof m_InstanceLightMatrices[n]);
  }
  if (g && (vectorMask & (1u << ShaderGlobals::SunDirModel))) {
    // SunDirModel is read back after World changes, so it has to be fetched per instance. The
    // globals keep the last instance's world afterwards.
    g->SetMatrix(ShaderGlobals::World, world);
    std::memcpy(m_InstanceSunDirs[n], &g->GetVector(ShaderGlobals::SunDirModel).x, sizeof m_InstanceSunDirs[n]);
  }
  int floats = 0, vectors = 0;
  for (int r = 0; records && r < count; ++r) {
    const InstanceShaderParam& p = records[r];
    const std::uint32_t index = p.Index();
    if (index == InstanceShaderParam::kUnresolved || index >= instanceParams.size() || !p.value) continue;
    const float* f = static_cast<const float*>(p.value);
    if (p.Kind() == PK_FLOAT && floats < 4) {
      if (n == 0) m_InstanceFloatNames[floats] = instanceParams[index].name;
      m_InstanceFloatValues[floats++][n] = *f;
    } else if (p.Kind() == PK_VECTOR && vectors < 4) {
      if (n == 0) m_InstanceVectorNames[vectors] = instanceParams[index].name;
      std::memcpy(m_InstanceVectorValues[vectors++][n], f, 4 * sizeof(float));
    }
  }
  if (n == 0) {
    m_InstanceFloats = floats;
    m_InstanceVectors = vectors;
  }
  ++m_InstanceCount;
}

// Moves the gathered arrays into the stored values; CommitChanges still has to send them. The
// counts go back to 0, so the next AddInstance starts a new batch and records names again.
void Shader::CommitInstances() {
  const int n = m_InstanceCount;
  if (n > 0) {
    const bool wvp = matrixMask & (1u << ShaderGlobals::WorldViewProjection);
    SetMatrixArray(wvp ? "WorldViewProjection" : "LightWorldViewProjection", &m_InstanceMatrices[0][0], n);
    if (wvp && (matrixMask & (1u << ShaderGlobals::LightWorldViewProjection)) && g_Context.globals)
      SetMatrixArray("LightWorldViewProjection", &m_InstanceLightMatrices[0][0], n);
    if (vectorMask & (1u << ShaderGlobals::SunDirModel)) SetVectorArray("SunDirModel", &m_InstanceSunDirs[0][0], n);
    for (int i = 0; i < m_InstanceVectors; ++i)
      SetVectorArray(m_InstanceVectorNames[i].c_str(), &m_InstanceVectorValues[i][0][0], n);
    for (int i = 0; i < m_InstanceFloats; ++i)
      SetFloatArray(m_InstanceFloatNames[i].c_str(), m_InstanceFloatValues[i], n);
  }
  m_InstanceCount = m_InstanceFloats = m_InstanceVectors = 0;
}

void Shader::SetSkeleton(const Vec4* rows, int boneCount) {
  // rows must hold 3 * boneCount entries. The argument hides the member of the same name, which is
  // not consulted here.
  if (rows && boneCount > 0) SetVectorArray("Skeleton", &rows[0].x, 3 * boneCount);
}

int Shader::GetTextureUnit(const char* paramName) const {
  for (const Param& q : params)
    if (q.name == paramName && q.kind == PK_TEXTURE) return q.unit;
  return -1;
}

// An index is a position in instanceParams, which is appended to and not reordered here, so
// records may keep it across a reload. A miss is remembered as -1 as well.
int Shader::GetInstanceParamIndex(const std::string& paramName, int kind) {
  const auto key = std::make_pair(paramName, kind);
  auto it = m_InstanceIndex.find(key);
  if (it != m_InstanceIndex.end()) return it->second;
  int index = -1;
  if (kind >= PK_FLOAT && kind <= PK_INT && HasParam(paramName.c_str(), kind)) {
    index = int(instanceParams.size());
    instanceParams.push_back(InstanceParam{paramName, kind});
  }
  m_InstanceIndex[key] = index;
  return index;
}

KOB::RCPtr<Shader> ShaderCache::GetShader(const char* shaderName) {
  KOB::RCPtr<Shader> out;
  Get(shaderName, out, 0);
  return out;
}

// A filled value means a reload: the same Shader object is loaded again, so its holders see the
// new programs, and it keeps its binIndex. Old names are mapped here and not in CreateObject,
// which inserts under the name it was given.
bool ShaderCache::LoadObject(const char* key, KOB::RCPtr<Shader>& value, int) {
  const bool reload = bool(value);
  if (!value) value = new Shader;
  const std::string shaderName = MapOldShaderName(key);
  // The defines are cut off first, so a dot in them cannot be taken for the start of the
  // extension.
  const std::string file = shaderName.substr(0, shaderName.find('|'));
  const std::size_t dot = file.rfind('.');
  if (dot == std::string::npos) KOB::Debug::CriticalShown(g_CatShader, "Missing shader extension (.fx)\n");
  if (strcasecmp(file.c_str() + dot, ".fx"))
    KOB::Debug::CriticalShown(g_CatShader, "Unknown shader extension '%s'\n", file.c_str() + dot);
  bool exists = false;
  try {
    exists = KOB::FS::Exists(file.c_str());
  } catch (const KOB::Exception&) {
  }
  if (!exists)
    KOB::Debug::CriticalShown(g_CatShader, "ShaderCache::LoadObject: file not found '%s'!\n", file.c_str());
  value->Load(shaderName, reload ? value->binIndex : GetInsertCount());
  return true;
}

bool ShaderCache::CreateObject(const char* shaderName, const char* key, int flag) {
  KOB::RCPtr<Shader> value;
  if (!LoadObject(key, value, flag)) return false;
  // The shader is in the cache before its shadow-map variant is asked for, so a failing variant
  // does not cost the shader itself.
  Insert(shaderName, value);
  if (!value->shadowmapShaderName.empty()) {
    KOB::RCPtr<Shader> variant;
    try {
      if (Get(value->shadowmapShaderName.c_str(), variant, flag)) {
        variant->isShadowmapShader = true;
        value->shadowmapShader = variant;
      }
    } catch (const KOB::Exception&) {
      // Logged where it failed; the shader draws without a shadow-map variant.
    }
  }
  return true;
}

}  // namespace XJ
