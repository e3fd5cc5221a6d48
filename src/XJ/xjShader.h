// Effects: GLSL 330 files under "shaders/" with a short declarative header, compiled into
// variants by the defines named in the shader's name ("shaders/Static.fx|DIFFUSEMAP|SHADOW").
//
// The header is the leading run of lines starting "//!":
//   //! pass cull=3 zwrite=0 blend=1 srcblend=5 dstblend=6   one line per pass, in order
//   //! sampler DiffuseMap filter=linear address=wrap mip=1   sampler states of a texture
//   //! InstancesSupported 8                                  values the renderer reads
//   //! ShadowmapShader "ShadowDepth.fx"
//   //! FallbackShader "Basic.fx"
// The source after it is compiled once per pass and stage, with PASS set to the pass number and
// VERTEX or FRAGMENT defined. #include "file" lines are resolved from "shaders/".
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KOB/crException.h"
#include "KOB/crRefCount.h"
#include "XJ/crResCache.h"
#include "platform/plGfx.h"

namespace XJ {

class ShaderGlobals;
class Texture;
class TexImage;
class Material;
struct Matrix;
struct Vec4;
struct InstanceShaderParam;
namespace Gfx = Platform::Gfx;

extern KOB::Debug::Category g_CatShader;

// A header line outside the form; the message names the line.
class ExBadEffect : public KOB::Exception {
 public:
  explicit ExBadEffect(std::string message) : m_Message(std::move(message)) {}
  const std::string& GetMessage() const { return m_Message; }

 private:
  std::string m_Message;
};

struct SamplerDesc {
  std::string name;
  bool linear = true;
  bool clamp = false;
  bool mip = true;
};

struct EffectHeader {
  // Render states of each pass (at least one pass).
  std::vector<std::vector<std::pair<Gfx::State, Gfx::u32>>> passes;
  std::vector<SamplerDesc> samplers;
  int instancesSupported = 1;
  bool hasInstancesSupported = false;
  std::string shadowmapShader;
  std::string fallbackShader;
  std::size_t headerLines = 0;
};

// Throws ExBadEffect for a header line outside the form.
EffectHeader ParseEffectHeader(const std::string& source);

// The variant an old single-purpose name stands for; other names unchanged.
std::string MapOldShaderName(const std::string& name);
// The defines of a variant name, in order: its non-empty '|' parts, the shadow-kind define (kind
// 0, 1, 2; -1 without a shadow map) when the name has a '|', then the card-class define.
std::vector<std::string> BuildShaderDefines(const std::string& name, int shadowKind,
                                            const std::string& renderPath);

// Parameter kinds: 0 float, 1 vector, 2 matrix, 3 int, 4 texture.
enum ParamKind { PK_FLOAT, PK_VECTOR, PK_MATRIX, PK_INT, PK_TEXTURE };

// Everything the shader code needs from the rest of the renderer; one set for the program.
struct ShaderContext {
  Gfx::IDevice* device = nullptr;
  ShaderGlobals* globals = nullptr;
  int shadowKind = -1;              // -1: no shadow map
  std::string renderPath = "GPU_DX9";
  // The diffuse override maps of the modes 1 (white), 2 (red) and 3 (green); null when absent.
  const Texture* overrideMaps[3] = {nullptr, nullptr, nullptr};
  // The specular environment map (a cube map) bound to a declared SpecEnvmap; null when absent.
  const Texture* specularEnvMap = nullptr;
};
void SetShaderContext(const ShaderContext& context);
ShaderContext& GetShaderContext();

class Shader : public KOB::CRefCounted {
 public:
  ~Shader() override;
  // Compiles the variant. On a first load a failure is critical (KOB::ExCritical); on a reload
  // (programs already made) it is logged and the compiled effect stays.
  void Load(const std::string& name, int binIndex);

  bool HasParam(const char* name, int kind) const;
  // Index into the instance parameters, -1 when the effect lacks a parameter of that name and
  // kind. Keyed by name and kind.
  int GetInstanceParamIndex(const std::string& name, int kind);
  bool GetShadowmapShader(KOB::RCPtr<Shader>& out) const {
    out = shadowmapShader;
    return bool(out);
  }
  // A run of draws with this shader: BeginShader, then per pass BeginPass (which applies the
  // pass's render states and selects its program), CommitChanges before each draw, EndPass;
  // EndShader at the end.
  void BeginShader();
  void BeginPass(int pass);
  // Sends the values set so far to the open pass's program.
  void CommitChanges();
  void EndPass() { m_OpenPass = -1; }
  void EndShader();
  // The program of the open pass (0 when none).
  int GetCurrentProgram() const;
  // The culling the open pass's header names; the device default (counter-clockwise dropped)
  // when it names none or no pass is open.
  std::uint32_t GetPassCull() const;

  // The texture unit of a sampler parameter, -1 when absent.
  int GetTextureUnit(const char* name) const;
  // The header's states of a sampler parameter; null when the header does not name it.
  const SamplerDesc* FindSampler(const std::string& paramName) const;

  // A texture parameter's source: a texture, an image, or a render target of the render device.
  struct TextureSource {
    const Texture* texture = nullptr;
    int target = -1;
    TexImage* image = nullptr;
    bool depth = false;  // the target's depth texture instead of its colour
  };
  // Values kept for the following draws by parameter name and sent by CommitChanges; names the
  // effect lacks with that kind are ignored. Matrices are 16 floats, rows applied to row vectors.
  void SetFloat(const char* name, float value) { SetFloatArray(name, &value, 1); }
  void SetFloatArray(const char* name, const float* values, int count);
  void SetVector(const char* name, const float value[4]) { SetVectorArray(name, value, 1); }
  void SetVectorArray(const char* name, const float* values, int count);
  void SetMatrixArray(const char* name, const float* values, int count);
  void SetInt(const char* name, int value);
  void SetTextureSource(const char* name, const TextureSource& source);
  // False when no value was set.
  bool GetVector(const char* name, float out[4]) const;
  // The floats set for a parameter; null when none were.
  const std::vector<float>* GetValue(const char* name) const;
  TextureSource GetTextureSource(const char* name) const;

  // The shader globals the effect declares: view and light matrices, the shadow map, every float
  // and the vectors SunDirWorld to SceneWindSinCos. Called on every switch to this shader.
  void SetGlobalParams();
  // One draw: world-derived matrices, UniformScale, the object's resolved instance parameters,
  // the material's maps (mode: the diffuse override, low 2 bits) and the model-space vectors.
  void SetObjectParams(const Matrix& world, float scale, const Material* material,
                       const InstanceShaderParam* records, int count, int mode);
  // Only the material maps; a two-sided material turns culling off.
  void SetMaterialParams(const Material* material, int mode);
  // Gathers one instance (at most kMaxInstances between commits; more are dropped).
  void AddInstance(const Matrix& world, float scale, const InstanceShaderParam* records, int count);
  // Sends the gathered instance arrays and empties them.
  void CommitInstances();
  // Three rows per bone into "Skeleton".
  void SetSkeleton(const Vec4* rows, int boneCount);
  int GetInstanceCount() const { return m_InstanceCount; }
  static constexpr int kMaxInstances = 8;

  struct Param {
    std::string name;
    int kind;
    int count;
    int unit;  // texture unit of a sampler, else -1
  };
  struct InstanceParam {
    std::string name;
    int kind;
  };

  std::vector<int> programs;  // one per pass
  int passCount = 0;
  int instanceCount = 1;
  std::string name;
  unsigned matrixMask = 0, floatMask = 0, vectorMask = 0, mapMask = 0;
  int boneCount = 0;
  std::string shadowmapShaderName;
  std::string fallbackShaderName;
  KOB::RCPtr<Shader> shadowmapShader;
  int binIndex = 0;
  bool isShadowmapShader = false;
  EffectHeader header;
  std::vector<Param> params;
  std::vector<InstanceParam> instanceParams;

 private:
  void Compile(const std::string& file, const std::vector<std::string>& defines,
               std::vector<int>& outPrograms, std::vector<Param>& outParams, EffectHeader& outHeader,
               std::string& error);
  void ReadParams();
  void DestroyPrograms(std::vector<int>& list);

  std::map<std::pair<std::string, int>, int> m_InstanceIndex;
  struct Value {
    Gfx::UniformType type;
    int count;
    std::vector<float> data;
  };
  void Store(const char* name, int kind, Gfx::UniformType type, const float* values, int count, int size);
  void SetMaps(const Material* material, int mode);
  std::map<std::string, Value> m_Values;
  // A source keeps its texture and picture alive while the shader holds it: a shader outlives the
  // objects and worlds whose textures its last draws used.
  struct HeldSource {
    TextureSource source;
    KOB::RCPtr<KOB::IRefCounted> texture;
    KOB::RCPtr<KOB::IRefCounted> image;
  };
  std::map<std::string, HeldSource> m_TextureSources;
  // Instances gathered since the last commit.
  int m_InstanceCount = 0;
  int m_InstanceFloats = 0, m_InstanceVectors = 0;
  float m_InstanceMatrices[kMaxInstances][16];
  // The light's matrices of a shader that draws the camera's view and also reads the shadow map.
  float m_InstanceLightMatrices[kMaxInstances][16];
  float m_InstanceSunDirs[kMaxInstances][4];
  std::string m_InstanceFloatNames[4], m_InstanceVectorNames[4];
  float m_InstanceFloatValues[4][kMaxInstances];
  float m_InstanceVectorValues[4][kMaxInstances][4];
  int m_OpenPass = -1;
};

// Source text of an effect file with its #include lines resolved from "shaders/"; throws
// ExBadEffect for a missing include or one nested too deep.
std::string ReadEffectSource(const std::string& path);

class ShaderCache : public ResCache<KOB::RCPtr<Shader>> {
 public:
  ShaderCache() { SetPrefix("shaders/"); }
  ~ShaderCache() override { Flush(); }
  // Null when the shader cannot be had (a critical error reaches the caller).
  KOB::RCPtr<Shader> GetShader(const char* name);

 protected:
  bool LoadObject(const char* key, KOB::RCPtr<Shader>& value, int flag) override;
  bool CreateObject(const char* name, const char* key, int flag) override;
};

}  // namespace XJ
