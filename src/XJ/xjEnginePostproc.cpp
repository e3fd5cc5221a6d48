#include "XJ/xjEnginePostproc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "KOB/crDebug.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "TAZ/geSceneParams.h"
#include "XJ/xjEngine.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjShader.h"
#include "XJ/xjTexture.h"

namespace XJ {

namespace {

constexpr std::size_t kMaxRegisters = 10;
constexpr std::size_t kMaxStages = 8;

RenderPath g_Path;

struct RegisterDecl {
  std::string name;
  float size = 0;
  std::string file;
  Gfx::Format format = Gfx::FMT_UNKNOWN;
};

struct StageDecl {
  int id = 0;
  std::string inputs[4];
  std::string output;
};

// Collects the declarations of the render path of the configured card class. Elements beyond
// the limits, inputs and outputs before any stage, and input numbers outside 0..3 are ignored.
class Reader : public KOB::IXmlReader {
 public:
  Reader(Gfx::Format defaultFormat, std::string cardClass)
      : m_DefaultFormat(defaultFormat), m_CardClass(std::move(cardClass)) {
    registers.push_back({"#screen", 1.0f, {}, defaultFormat});
    registers.push_back({"#scene", 1.0f, {}, defaultFormat});
    stages.reserve(kMaxStages);
  }

  void OnElementStart(KOB::IXmlElement* e) override {
    const char* tag = e->GetNameString();
    if (!std::strcmp(tag, "renderpath")) {
      const char* id = e->GetAttribute(KOB::Atom("id"));
      m_Inside = id && m_CardClass == id;
      return;
    }
    if (!m_Inside) return;
    if (!std::strcmp(tag, "fx")) {
      effectFile = Text(e, "file");
    } else if (!std::strcmp(tag, "register")) {
      if (registers.size() >= kMaxRegisters) return;
      RegisterDecl r;
      r.name = Text(e, "id");
      r.size = e->GetAttributeFloat(KOB::Atom("size"));
      if (r.size == 0) r.file = Text(e, "texture");
      r.format = Format(e->GetAttribute(KOB::Atom("format")));
      registers.push_back(r);
    } else if (!std::strcmp(tag, "stage")) {
      if (stages.size() >= kMaxStages) {
        m_Latest = nullptr;
        return;
      }
      stages.push_back({e->GetAttributeInt(KOB::Atom("id")), {}, {}});
      m_Latest = &stages.back();
    } else if (!std::strcmp(tag, "input")) {
      const int idx = e->GetAttributeInt(KOB::Atom("idx"));
      if (m_Latest && idx >= 0 && idx < 4) m_Latest->inputs[idx] = Text(e, "reg");
    } else if (!std::strcmp(tag, "output")) {
      if (m_Latest) m_Latest->output = Text(e, "reg");
    }
  }
  void OnElementEnd(KOB::IXmlElement*) override {}

  std::string effectFile;
  std::vector<RegisterDecl> registers;
  std::vector<StageDecl> stages;

 private:
  static std::string Text(KOB::IXmlElement* e, const char* name) {
    const char* v = e->GetAttribute(KOB::Atom(name));
    return v ? v : "";
  }
  Gfx::Format Format(const char* text) const {
    if (text && !std::strcmp(text, "a8r8g8b8")) return Gfx::FMT_A8R8G8B8;
    if (text && !std::strcmp(text, "r5g6b5")) return Gfx::FMT_R5G6B5;
    if (text && !std::strcmp(text, "a4r4g4b4")) return Gfx::FMT_A4R4G4B4;
    return m_DefaultFormat;
  }

  Gfx::Format m_DefaultFormat;
  std::string m_CardClass;
  bool m_Inside = false;
  StageDecl* m_Latest = nullptr;  // stays valid: stages never grows past its reserve
};

void ReleaseRegisters(RenderDevice* device) {
  for (std::size_t i = 1; i < g_Path.registers.size(); ++i) {
    RenderPathRegister& r = g_Path.registers[i];
    if (r.kind == 0 && r.target > 0 && device) device->DeleteRenderTarget(r.target);
  }
  g_Path.registers.clear();
  g_Path.stages.clear();
}

int FindRegister(const std::vector<RegisterDecl>& registers, const std::string& name) {
  for (std::size_t i = 0; i < registers.size(); ++i)
    if (registers[i].name == name) return int(i);
  return -1;
}

}  // namespace

const RenderPath& GetRenderPath() { return g_Path; }

void LoadRenderPath(const char* file) {
  Engine* engine = GetEngine();
  RenderDevice* device = engine ? engine->GetDevice() : nullptr;
  const RenderConfig& cfg = RenderConfig::Get();
  const Gfx::Format backFormat = device ? device->GetRenderTargetFormat(0) : Gfx::FMT_X8R8G8B8;
  Reader reader(backFormat, cfg.RenderPath.GetText() ? cfg.RenderPath.GetText() : "");

  KOB::RCPtr<KOB::IBlock> block;
  try {
    KOB::FS::OpenFile(block, file, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
  } catch (const KOB::Exception&) {
    block = nullptr;
  }
  if (!block) {
    if (!g_Path.missingLogged)
      KOB::Debug::ErrorEx(KOB::Debug::g_CatDebug, 1, "Cannot open render path file %s: post-processing disabled",
                          file);
    g_Path.missingLogged = true;
  } else {
    g_Path.missingLogged = false;
    KOB::RCPtr<KOB::IXmlParser> parser;
    KOB::CreateXmlParser(parser);
    try {
      parser->Parse(block, &reader);
    } catch (const KOB::XML::ExXmlException&) {
      KOB::Debug::SetSourceLocation(__FILE__, __LINE__);
      KOB::Debug::ErrorEx(KOB::Debug::g_CatDebug, 1, "Error parsing xml file: %s (%d : %d) - %s", file,
                          parser->GetErrorLine(), parser->GetErrorColumn(),
                          parser->GetErrorString() ? parser->GetErrorString() : "");
    } catch (const KOB::Exception& e) {
      KOB::Debug::SetSourceLocation(__FILE__, __LINE__);
      KOB::Debug::ErrorEx(KOB::Debug::g_CatDebug, 1, "Error processing xml file: %s file: %s line: %d", file,
                          e.GetFile() ? e.GetFile() : "", e.GetLine());
    }
  }

  ReleaseRegisters(device);
  if (reader.stages.empty()) return;

  int width = 0, height = 0;
  if (device) device->GetRenderTargetSize(0, width, height);
  g_Path.registers.resize(reader.registers.size());
  g_Path.registers[0] = {0, 0, nullptr};
  for (std::size_t i = 1; i < reader.registers.size(); ++i) {
    const RegisterDecl& d = reader.registers[i];
    RenderPathRegister& r = g_Path.registers[i];
    if (d.size == 0) {
      r.kind = 1;
      if (TextureCache* textures = engine ? engine->GetTextureCache() : nullptr)
        r.texture = textures->GetTexture(d.file.c_str());
    } else {
      r.kind = 0;
      RenderTargetDesc desc;
      // A size that is not a positive number, or past the largest target, gives a side of 0,
      // which the device refuses, instead of an undefined conversion.
      const auto side = [&d](int screen) {
        const float v = d.size * float(screen);
        return v > 0.0f && v <= 16384.0f ? int(v) : 0;
      };
      desc.width = side(width);
      desc.height = side(height);
      desc.kind = 1;
      desc.format = d.format;
      desc.depthFormat = Gfx::FMT_D16;
      r.target = device ? device->CreateRenderTarget(desc) : -1;
    }
  }

  // Execution order: ascending id, by the exchange of the declared order.
  std::vector<std::size_t> order(reader.stages.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  for (std::size_t i = 0; i < order.size(); ++i)
    for (std::size_t j = i + 1; j < order.size(); ++j)
      if (reader.stages[order[j]].id < reader.stages[order[i]].id) std::swap(order[i], order[j]);

  for (std::size_t position : order) {
    const StageDecl& d = reader.stages[position];
    RenderPathStage s;
    auto bind = [&](const std::string& name) {
      const int index = FindRegister(reader.registers, name);
      if (index < 0)
        KOB_ERROR(KOB::Debug::g_CatDebug, "Unknown register %s in stage %d", name.c_str(), int(position));
      return index;
    };
    for (int k = 0; k < 4; ++k)
      if (!d.inputs[k].empty()) s.inputs[k] = bind(d.inputs[k]);
    s.output = bind(d.output);
    g_Path.stages.push_back(s);
  }

  if (ShaderCache* shaders = engine ? engine->GetShaderCache() : nullptr)
    g_Path.effect = shaders->GetShader(reader.effectFile.c_str());
}

void UpdateRenderPath() {
  RenderConfig& cfg = RenderConfig::Get();
  if (!cfg.EnablePostprocess || cfg.Wireframe) return;
  if (g_Path.loaded && !cfg.ReloadPostprocess) return;
  LoadRenderPath(cfg.Postprocess.GetText() ? cfg.Postprocess.GetText() : "");
  cfg.ReloadPostprocess = false;
  g_Path.loaded = true;
}

void RenderPostProcess() {
  const RenderConfig& cfg = RenderConfig::Get();
  Engine* engine = GetEngine();
  RenderDevice* device = engine ? engine->GetDevice() : nullptr;
  if (!cfg.EnablePostprocess || cfg.Wireframe || g_Path.stages.empty() || !device || !g_Path.effect) return;
  Shader& fx = *g_Path.effect;
  const std::int32_t t = engine->GetSceneTime();
  const float u = float(t % 10000) / 1000.0f;

  const int scene = g_Path.registers.size() > 1 ? g_Path.registers[1].target : -1;
  if (scene > 0) device->CopyRenderTarget(scene, 0);
  device->SetRenderState(Gfx::ST_ZENABLE, 0);
  fx.BeginShader();
  float params[4] = {0, 0, 0, 0};
  if (const TAZ::SceneParams* sp = engine->GetSceneParams())
    for (int i = 0; i < 4; ++i) params[i] = float(sp->postprocParams[i].ValueAt(t)) / 1000.0f;
  fx.SetVector("params", params);

  static const char* const kInputs[4] = {"tex0", "tex1", "tex2", "tex3"};
  // Stage s runs pass s: stages beyond the effect's passes draw nothing.
  const std::size_t stages = std::min(g_Path.stages.size(), std::size_t(std::max(fx.passCount, 0)));
  for (std::size_t s = 0; s < stages; ++s) {
    const RenderPathStage& stage = g_Path.stages[s];
    const std::size_t count = g_Path.registers.size();
    if (stage.output < 0 || std::size_t(stage.output) >= count) continue;
    const RenderPathRegister& out = g_Path.registers[std::size_t(stage.output)];
    if (out.kind != 0 || out.target < 0) continue;  // a texture cannot be drawn into
    device->SetRenderTarget(out.target);
    int w = 0, h = 0;
    device->GetRenderTargetSize(out.target, w, h);
    if (w <= 0 || h <= 0) continue;
    const float data[4] = {float(w), float(h), u, 0};
    fx.SetVector("data", data);
    // Targets keep their rows bottom first, textures top first: "inputFlip" tells the effect
    // which inputs to read with v turned over.
    float flip[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const int in = stage.inputs[k];
      if (in < 0 || std::size_t(in) >= count) continue;
      const RenderPathRegister& r = g_Path.registers[std::size_t(in)];
      Shader::TextureSource source;
      if (r.kind == 1) source.texture = r.texture.Get();
      else source.target = r.target;
      flip[k] = r.kind == 1 ? 0.0f : 1.0f;
      fx.SetTextureSource(kInputs[k], source);
    }
    fx.SetVector("inputFlip", flip);
    fx.BeginPass(int(s));
    fx.CommitChanges();
    // The quad covers clip space; pixel and texel centres meet without a shift.
    const Gfx::Vertex quad[4] = {{-1, 1, 0, 0xFFFFFFFF, 0, 0},
                                 {1, 1, 0, 0xFFFFFFFF, 1, 0},
                                 {-1, -1, 0, 0xFFFFFFFF, 0, 1},
                                 {1, -1, 0, 0xFFFFFFFF, 1, 1}};
    Gfx::IDevice* gfx = device->GetGfx();
    gfx->SetProgram(fx.GetCurrentProgram());
    device->Draw(Gfx::PRIM_TRIANGLESTRIP, 2, quad);
    gfx->SetProgram(0);
    fx.EndPass();
  }
  fx.EndShader();
  device->SetRenderState(Gfx::ST_ZENABLE, 1);
  device->SetRenderTarget(0);
}

void ShutdownPostProcess() {
  Engine* engine = GetEngine();
  ReleaseRegisters(engine ? engine->GetDevice() : nullptr);
  g_Path = RenderPath{};
}

}  // namespace XJ
