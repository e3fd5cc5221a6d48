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
#include <array>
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
  void CommitChanges() {}
  void EndPass() { m_OpenPass = -1; }
  void EndShader();
  // The program of the open pass (0 when none).
  int GetCurrentProgram() const;

  // The texture unit of a sampler parameter, -1 when absent.
  int GetTextureUnit(const char* name) const;

  // A texture parameter's source: a texture, or a render target of the render device.
  struct TextureSource {
    const Texture* texture = nullptr;
    int target = -1;
  };
  // Values kept for the following draws, by parameter name; names the effect lacks are ignored.
  void SetVector(const char* name, const float value[4]);
  void SetTextureSource(const char* name, const TextureSource& source);
  // False when no value was set.
  bool GetVector(const char* name, float out[4]) const;
  TextureSource GetTextureSource(const char* name) const;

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
  std::map<std::string, std::array<float, 4>> m_Vectors;
  std::map<std::string, TextureSource> m_TextureSources;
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
