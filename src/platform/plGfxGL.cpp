// The OpenGL 3.3 core back end of the graphics layer (entry points through libepoxy). The frame
// is drawn into an off-screen back buffer (colour and depth) that Present copies into the window,
// so reading the back buffer and drawing without a visible window work alike.
#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <algorithm>
#include <cstring>

#include "platform/plGfx.h"

namespace Platform::Gfx {

namespace {

// Attribute locations 0, 1 and 2 are fixed here and must match the pointers Start sets up. The
// position goes through world, then view, then projection. PrepareDraw loads the three matrices so
// that each product here equals a row vector times the caller's matrix.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUV;
uniform mat4 uWorld, uView, uProj;
out vec4 vColor;
out vec2 vUV;
void main() {
  vColor = aColor;
  vUV = aUV;
  gl_Position = uProj * (uView * (uWorld * vec4(aPos, 1.0)));
}
)";

// The core profile has no fixed alpha test, so Pass does it before the colour is written. Its
// numbers follow the table in CmpToGL: with function 5 and reference 0.5, an alpha of 0.25 fails a
// > ref and the fragment is discarded, depth write included. Values outside 1 to 7 let everything
// through. Without a texture the vertex colour is used alone.
const char* kFragmentShader = R"(#version 330 core
in vec4 vColor;
in vec2 vUV;
uniform int uTextured;
uniform sampler2D uTexture;
uniform int uAlphaFunc;
uniform float uAlphaRef;
out vec4 fragColor;
bool Pass(float a) {
  if (uAlphaFunc == 1) return false;
  if (uAlphaFunc == 2) return a < uAlphaRef;
  if (uAlphaFunc == 3) return a == uAlphaRef;
  if (uAlphaFunc == 4) return a <= uAlphaRef;
  if (uAlphaFunc == 5) return a > uAlphaRef;
  if (uAlphaFunc == 6) return a != uAlphaRef;
  if (uAlphaFunc == 7) return a >= uAlphaRef;
  return true;
}
void main() {
  vec4 c = uTextured != 0 ? vColor * texture(uTexture, vUV) : vColor;
  if (!Pass(c.a)) discard;
  fragColor = c;
}
)";

// The identity equals its own transpose, so it serves whichever way the matrix layout is read.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Comparison values count from 1, so 4 reads t[3], GL_LEQUAL. A 0 or anything above 8 falls back
// to GL_ALWAYS instead of reading outside the table.
GLenum CmpToGL(u32 v) {
  static const GLenum t[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                             GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return v >= 1 && v <= 8 ? t[v - 1] : GL_ALWAYS;
}

// A value outside the listed factors becomes GL_ONE, so glBlendFunc gets a valid enum even for a
// bad state value.
GLenum BlendToGL(u32 v) {
  switch (v) {
    case BL_ZERO: return GL_ZERO;
    case BL_ONE: return GL_ONE;
    case BL_SRCCOLOR: return GL_SRC_COLOR;
    case BL_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BL_SRCALPHA: return GL_SRC_ALPHA;
    case BL_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BL_DESTALPHA: return GL_DST_ALPHA;
    case BL_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BL_DESTCOLOR: return GL_DST_COLOR;
    case BL_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case BL_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case BL_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ONE;
}

// Any primitive other than line lists and triangle strips is drawn as separate triangles.
GLenum PrimToGL(Primitive p) {
  switch (p) {
    case PRIM_LINELIST: return GL_LINES;
    case PRIM_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLES;
  }
}

// Formats not listed get GL_RGBA8. That covers both A8R8G8B8 and X8R8G8B8, so the X variant also
// has a stored alpha channel.
GLenum ColorFormatToGL(Format f) {
  switch (f) {
    case FMT_R5G6B5: return GL_RGB565;
    case FMT_A4R4G4B4: return GL_RGBA4;
    case FMT_R32F: return GL_R32F;
    default: return GL_RGBA8;
  }
}

// Returns a shader that the caller must delete, or 0 with the compiler's log in error. On success
// error is left as it was, so callers judge by the return value.
GLuint Compile(GLenum kind, const char* text, std::string& error) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zero-filled so that the text is terminated even if GL writes nothing. Longer logs are cut to
    // 1023 characters.
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// The methods expect the context to be current and keep a resting state between calls: m_Program
// in use, m_Vao bound with m_Vbo as the array buffer, texture unit 0 active and the framebuffer of
// m_Bound bound. A method that changes one of these must put it back, because others rely on it
// without checking. Target ids are vector indices with 0 for the back buffer; the other ids are
// index plus one, with 0 for none.
class GLDevice : public IDevice {
 public:
  // The device takes over the context in either case, but the window only when ownsWindow is set.
  // No GL work happens here; Start does it and can report failure.
  GLDevice(SDL_Window* window, SDL_GLContext context, bool ownsWindow)
      : m_Window(window), m_Context(context), m_OwnsWindow(ownsWindow) {}
  ~GLDevice() override;

  // Must succeed before the device is used. After a false return the device can only be destroyed,
  // and the destructor copes with whatever part was built.
  bool Start(int width, int height, std::string& error);

  Backend GetBackend() const override { return Backend::GL; }
  std::string GetDescription() const override { return m_Description; }
  int GetMaxAnisotropy() const override { return m_MaxAniso; }
  void GetBackBufferSize(int& width, int& height) const override {
    width = m_Targets[0].width;
    height = m_Targets[0].height;
  }
  bool ResizeBackBuffer(int width, int height) override;
  void SetState(State state, u32 value) override;
  // Answered from the cached block without asking GL, so it gives back the value as it was set,
  // not its GL translation.
  u32 GetState(State state) const override { return m_States.values[state]; }
  void CaptureStates(StateBlock& out) const override { out = m_States; }
  // Goes through SetState, so states that already have the wanted value cause no GL call.
  void ApplyStates(const StateBlock& block) override {
    for (int i = 0; i < ST_COUNT; ++i) SetState(State(i), block.values[i]);
  }
  void SetTransform(Transform which, const float* m) override;
  // Returns the sixteen floats as given to SetTransform; the clip depth conversion in PrepareDraw
  // works on a copy and does not show here.
  void GetTransform(Transform which, float* m) const override {
    std::memcpy(m, m_Transforms[which], sizeof m_Transforms[which]);
  }
  void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) override;
  void SetSamplerAnisotropy(int sampler, int level) override {}
  void SetSamplerLodBias(int sampler, float bias) override {}
  void Clear(u32 flags, u32 argb, float depth) override;
  void Draw(Primitive prim, u32 primCount, const Vertex* vertices) override;
  void DrawIndexed(Primitive prim, u32 vertexCount, u32 primCount, const std::uint16_t* indices,
                   const Vertex* vertices) override;
  int CreateTarget(const TargetDesc& desc) override;
  void DestroyTarget(int id) override;
  void GenerateTargetMips(int id) override;
  void BindTarget(int id) override;
  int GetBoundTarget() const override { return m_Bound; }
  bool CanRenderTo(Format format) const override {
    return format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8 || format == FMT_R5G6B5 ||
           format == FMT_A4R4G4B4 || format == FMT_R32F;
  }
  void CopyTarget(int destination, int source, bool linear) override;
  bool ReadPixels(int id, std::vector<std::uint8_t>& bgra, int& width, int& height) override;
  int CreateProgram(const char* vertex, const char* fragment, std::vector<ProgramUniform>& uniforms,
                    std::string& error) override;
  void DestroyProgram(int id) override;
  int CreateTexture(int width, int height, const std::uint8_t* bgra, bool linear) override;
  void DestroyTexture(int id) override;
  void SetTexture(int id) override;
  void SetUniform(int program, const char* name, UniformType type, const float* values, int count) override;
  void SetUnitTexture(int unit, int texture) override;
  bool SupportsCompressedTextures() const override { return m_S3TC; }
  int CreateTextureLevels(const TextureDesc& desc, const std::uint8_t* const* levels,
                          const std::size_t* sizes) override;
  bool GetTextureDesc(int id, TextureDesc& out) const override;
  bool UpdateTexture(int id, int x, int y, int width, int height, const std::uint8_t* bgra,
                     int pitch) override;
  bool ReadTexture(int id, int face, int level, std::vector<std::uint8_t>& bgra, int& width,
                   int& height) override;
  void SetUnitTarget(int unit, int target) override;
  void SetUnitTargetDepth(int unit, int target) override;
  bool CanSampleDepth() const override { return true; }
  void SetUnitSampler(int unit, const SamplerStates* states) override;
  void SetProgram(int program) override;
  int CreateBuffer(u32 bytes, bool index, bool dynamic) override;
  void DestroyBuffer(int id) override;
  bool WriteBuffer(int id, u32 offset, const void* data, u32 size) override;
  int CreateVertexDeclaration(const VertexElement* elements, int count) override;
  void DestroyVertexDeclaration(int id) override;
  bool DrawStreams(const StreamDraw& draw) override;
  void Present() override;
  void Finish() override { glFinish(); }
  // Reports the oldest recorded error and empties the rest, so the next call tells only about work
  // done after this one.
  unsigned TakeError() override {
    const GLenum first = glGetError();
    if (first != GL_NO_ERROR)
      while (glGetError() != GL_NO_ERROR) {
      }
    return first;
  }

 private:
  // The name in color is a texture or a renderbuffer depending on colorIsTexture, and the two need
  // different GL calls for binding and deletion. MakeTarget fills at most one of depthRb and
  // depthTex. A name of 0 means that part does not exist.
  struct Target {
    bool live = false;
    int width = 0, height = 0;
    GLuint fbo = 0, color = 0, depthRb = 0, depthTex = 0;
    bool colorIsTexture = false;
    bool mips = false;  // colour kind 2: a full chain made by GenerateTargetMips
  };
  bool MakeTarget(Target& t, const TargetDesc& desc);
  void FreeTarget(Target& t);
  // Null for a negative, too large or freed id. The pointer leads into m_Targets, so it must not
  // be kept across a CreateTarget call, which can move the elements.
  Target* Find(int id) {
    return id >= 0 && id < int(m_Targets.size()) && m_Targets[id].live ? &m_Targets[id] : nullptr;
  }
  void PrepareDraw();

  SDL_Window* m_Window;
  SDL_GLContext m_Context;
  bool m_OwnsWindow;
  std::string m_Description;
  // Stays 1, meaning no anisotropic filtering, when the extension is absent.
  int m_MaxAniso = 1;
  GLuint m_Program = 0, m_Vao = 0, m_Vbo = 0, m_Ebo = 0;
  GLint m_UWorld = -1, m_UView = -1, m_UProj = -1, m_UAlphaFunc = -1, m_UAlphaRef = -1;
  GLint m_UTextured = -1;
  // Keeps the description beside the GL name, so sizes, levels and cube or 2-D kind can be checked
  // without querying GL.
  struct Tex {
    GLuint name = 0;
    TextureDesc desc;
  };
  // Id 0 is "no texture" and gives null, as do freed slots, whose name is 0. Callers use this to
  // treat unknown ids as an unbind.
  const Tex* FindTexture(int id) const {
    return id > 0 && id <= int(m_Textures.size()) && m_Textures[std::size_t(id) - 1].name
               ? &m_Textures[std::size_t(id) - 1]
               : nullptr;
  }
  void BindUnit(int unit, GLenum target, GLuint name);
  // What unit 0 (the active unit) has bound to the target, to be put back after a texture is
  // worked on there.
  static GLuint BoundOnUnit0(GLenum target) {
    GLint name = 0;
    glGetIntegerv(target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D, &name);
    return GLuint(name);
  }
  // Draws with the selected program (the layer's own when none).
  void UseDrawProgram();
  std::vector<Tex> m_Textures;  // by id - 1; name 0 when free
  // Id of the 2-D texture on unit 0, or 0 when that unit holds nothing, a cube map or a target's
  // image. DestroyTexture compares against it.
  int m_Texture = 0;
  bool m_S3TC = false;
  GLuint m_DrawProgram = 0;  // SetProgram's choice; 0 for the layer's own
  // Mirrors what the context has. SetState skips values equal to these, so a GL state changed
  // behind its back must be restored by hand, as Clear does.
  StateBlock m_States{};
  // Sixteen floats each, row after row, meant for row vectors.
  float m_Transforms[TR_COUNT][16];
  // Starts true so that the first draw uploads the matrices.
  bool m_TransformsDirty = true;
  std::vector<Target> m_Targets;  // [0] the back buffer
  int m_Bound = 0;
  std::vector<GLuint> m_Programs;  // by id - 1; 0 when free
  // Active uniforms of each live program, by GL name: uploads follow the declared type and size.
  std::map<GLuint, std::map<std::string, ProgramUniform>> m_UniformInfo;
  // The size is kept for the range checks in WriteBuffer and DrawStreams, and the index flag stops
  // a vertex buffer from being drawn with as indices or the reverse.
  struct Buffer {
    GLuint name = 0;
    u32 bytes = 0;
    bool index = false;
  };
  std::vector<Buffer> m_Buffers;  // by id - 1; name 0 when free
  const Buffer* FindBuffer(int id) const {
    return id >= 1 && id <= int(m_Buffers.size()) && m_Buffers[std::size_t(id) - 1].name ? &m_Buffers[std::size_t(id) - 1]
                                                                                      : nullptr;
  }
  // Freed slots are only marked dead and not handed out again, unlike those of textures, buffers
  // and programs, so an old declaration id cannot come to mean a new one.
  std::vector<std::pair<bool, std::vector<VertexElement>>> m_Declarations;  // by id - 1: live, elements
  GLuint m_StreamVao = 0;  // the vertex array of DrawStreams, rebound on every draw
  // Sampler objects by state bits (linear 1, clamp 2, mip 4), made when first asked for; what
  // each unit's program sampler wants and what is bound (0: the texture's own settings).
  GLuint m_Samplers[8] = {};
  // Wishes recorded by SetUnitSampler; m_BoundSampler below is what GL has now. BindSamplers
  // compares the two and issues calls only for the differences.
  GLuint m_UnitSampler[16] = {};
  GLuint m_BoundSampler[16] = {};
  // Binds the units' samplers for an effect's draw, or none for the layer's own pipeline.
  void BindSamplers(bool effect);
};

// GL deletions act on the current context, so it is made current first. The objects go before the
// context, and the context before the window it was made for. Names still 0 are skipped, which
// also makes this right after a Start that stopped half way.
GLDevice::~GLDevice() {
  SDL_GL_MakeCurrent(m_Window, m_Context);
  for (Target& t : m_Targets) FreeTarget(t);
  if (m_Program) glDeleteProgram(m_Program);
  for (GLuint sampler : m_Samplers)
    if (sampler) glDeleteSamplers(1, &sampler);
  for (GLuint p : m_Programs)
    if (p) glDeleteProgram(p);
  for (Buffer& b : m_Buffers)
    if (b.name) glDeleteBuffers(1, &b.name);
  for (Tex& t : m_Textures)
    if (t.name) glDeleteTextures(1, &t.name);
  if (m_Vbo) glDeleteBuffers(1, &m_Vbo);
  if (m_Ebo) glDeleteBuffers(1, &m_Ebo);
  if (m_Vao) glDeleteVertexArrays(1, &m_Vao);
  if (m_StreamVao) glDeleteVertexArrays(1, &m_StreamVao);
  SDL_GL_DeleteContext(m_Context);
  if (m_OwnsWindow) SDL_DestroyWindow(m_Window);
}

bool GLDevice::Start(int width, int height, std::string& error) {
  m_Description = std::string(reinterpret_cast<const char*>(glGetString(GL_VENDOR))) + " " +
                  reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // Asking for the limit without the extension would raise a GL error, so the query is made only
  // when one of the two names is present.
  if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
    GLfloat a = 1;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &a);
    m_MaxAniso = int(a);
  }
  m_S3TC = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, error);
  if (!vs) return false;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
  // The vertex shader is not yet held by a program, so it has to be deleted here or it would stay
  // until the context goes.
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  m_Program = glCreateProgram();
  glAttachShader(m_Program, vs);
  glAttachShader(m_Program, fs);
  glLinkProgram(m_Program);
  // Deletion only marks the shaders; they stay alive while attached and go together with the
  // program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(m_Program, GL_LINK_STATUS, &ok);
  // m_Program keeps the failed program's name, and the destructor deletes it.
  if (!ok) {
    error = "the layer's shader does not link";
    return false;
  }
  m_UWorld = glGetUniformLocation(m_Program, "uWorld");
  m_UView = glGetUniformLocation(m_Program, "uView");
  m_UProj = glGetUniformLocation(m_Program, "uProj");
  m_UAlphaFunc = glGetUniformLocation(m_Program, "uAlphaFunc");
  m_UAlphaRef = glGetUniformLocation(m_Program, "uAlphaRef");
  m_UTextured = glGetUniformLocation(m_Program, "uTextured");
  // The vertex array records the attribute layout and the element buffer. It stays bound, as does
  // m_Vbo, so Draw and DrawIndexed only refill the buffers and need not describe the vertices
  // again.
  glGenVertexArrays(1, &m_Vao);
  glBindVertexArray(m_Vao);
  glGenBuffers(1, &m_Vbo);
  glGenBuffers(1, &m_Ebo);
  glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
  // The element buffer binding is stored in the bound vertex array, so this must come after
  // glBindVertexArray.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Ebo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glEnableVertexAttribArray(1);
  // ARGB in a little-endian word is the byte order blue, green, red, alpha.
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, color)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
  // glUniform calls go to the program in use. It stays in use from here on because SetState,
  // SetTexture and PrepareDraw write its uniforms without selecting it.
  glUseProgram(m_Program);
  glUniform1i(glGetUniformLocation(m_Program, "uTexture"), 0);
  glUniform1i(m_UTextured, 0);
  for (auto& t : m_Transforms) std::memcpy(t, kIdentity, sizeof kIdentity);
  // ResizeBackBuffer reads slot 0 as the old back buffer, so an empty one must exist first;
  // freeing that empty target does nothing.
  m_Targets.resize(1);
  if (!ResizeBackBuffer(width, height)) {
    error = "the back buffer cannot be made";
    return false;
  }
  const StateBlock defaults = DefaultStates();
  for (int i = 0; i < ST_COUNT; ++i) {
    // The inverse differs from the default in every bit, so the equality test in SetState cannot
    // skip it. The first of the two blend factors to be set passes an inverted value for the
    // other, which is put right when that other one is set.
    m_States.values[i] = ~defaults.values[i];  // forces every state onto the context
    SetState(State(i), defaults.values[i]);
  }
  return true;
}

// Colour kind 0 is none, 3 a renderbuffer, 2 a texture with a mip chain and other values a
// single-level texture. Depth kind 1 is a renderbuffer, 2 a texture, anything else none. If GL
// finds the framebuffer incomplete, all its parts are freed, t is empty again and the result is
// false. The previously bound target is bound again either way.
bool GLDevice::MakeTarget(Target& t, const TargetDesc& desc) {
  t.width = desc.width;
  t.height = desc.height;
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  if (desc.kind != 0) {
    t.colorIsTexture = desc.kind != 3;
    if (t.colorIsTexture) {
      glGenTextures(1, &t.color);
      glBindTexture(GL_TEXTURE_2D, t.color);
      const GLenum internal = ColorFormatToGL(desc.format);
      // No pixels are passed, but GL still checks that layout and type are a valid pair for the
      // call, so they follow the internal format: red floats for R32F, packed 5-6-5 for RGB565,
      // BGRA bytes for the rest.
      const GLenum layout = internal == GL_R32F ? GL_RED : internal == GL_RGB565 ? GL_RGB : GL_BGRA;
      const GLenum type = internal == GL_R32F     ? GL_FLOAT
                          : internal == GL_RGB565 ? GL_UNSIGNED_SHORT_5_6_5
                                                  : GL_UNSIGNED_BYTE;
      glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), t.width, t.height, 0, layout, type, nullptr);
      t.mips = desc.kind == 2;
      if (t.mips) {
        // Every level exists from the start (so the texture is complete), filled by GenerateTargetMips.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
        glGenerateMipmap(GL_TEXTURE_2D);
      } else {
        // With only level 0 present, the limit tells GL not to expect smaller levels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      }
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    } else {
      glGenRenderbuffers(1, &t.color);
      glBindRenderbuffer(GL_RENDERBUFFER, t.color);
      glRenderbufferStorage(GL_RENDERBUFFER, ColorFormatToGL(desc.format), t.width, t.height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    }
  } else {
    // Without a colour attachment, GL 3.3 counts the framebuffer as complete only if the draw and
    // read buffers do not name the missing attachment.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
  // Any depth format other than D16 gets 24 bits.
  const GLenum depthFmt = desc.depthFormat == FMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
  if (desc.depthKind == 1) {
    glGenRenderbuffers(1, &t.depthRb);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depthRb);
    glRenderbufferStorage(GL_RENDERBUFFER, depthFmt, t.width, t.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depthRb);
  } else if (desc.depthKind == 2) {
    glGenTextures(1, &t.depthTex);
    glBindTexture(GL_TEXTURE_2D, t.depthTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(depthFmt), t.width, t.height, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    // Nearest filtering and clamping give a sampler the stored depth of one texel, not a mix of
    // neighbours or a value from the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.depthTex, 0);
  }
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  t.live = complete;
  if (!complete) FreeTarget(t);
  // While Start makes the first back buffer no target is live, so 0 is bound here and
  // ResizeBackBuffer binds the new one afterwards.
  Target* bound = Find(m_Bound);
  glBindFramebuffer(GL_FRAMEBUFFER, bound ? bound->fbo : 0);
  return complete;
}

// colorIsTexture must still be right when this runs, since it decides which delete call gets the
// colour name. Resetting to a default Target clears live, which frees the id for reuse and makes a
// second call harmless.
void GLDevice::FreeTarget(Target& t) {
  if (t.colorIsTexture && t.color) glDeleteTextures(1, &t.color);
  if (!t.colorIsTexture && t.color) glDeleteRenderbuffers(1, &t.color);
  if (t.depthRb) glDeleteRenderbuffers(1, &t.depthRb);
  if (t.depthTex) glDeleteTextures(1, &t.depthTex);
  if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
  t = Target{};
}

// The new buffer is made before the old one is freed, so a failure leaves the present back buffer
// usable. The old picture is not carried over. Sizes must be 1 to 16384 on each side.
bool GLDevice::ResizeBackBuffer(int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  Target old = m_Targets[0];
  TargetDesc d;
  d.width = width;
  d.height = height;
  d.kind = 3;
  d.depthKind = 1;
  d.depthFormat = FMT_D24X8;
  Target fresh;
  if (!MakeTarget(fresh, d)) return false;
  FreeTarget(old);
  m_Targets[0] = fresh;
  // Deleting the old framebuffer while it was bound dropped the binding to 0, so the new one has
  // to be bound explicitly. If another target is bound, its binding and viewport are left alone.
  if (m_Bound == 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, fresh.fbo);
    glViewport(0, 0, width, height);
  }
  return true;
}

// Stores the value first, then translates it to GL. States that share one GL call, such as the two
// blend factors or the alpha test and its function, read their partner from the cache, so they can
// be set in either order.
void GLDevice::SetState(State state, u32 value) {
  if (m_States.values[state] == value) return;
  m_States.values[state] = value;
  const StateBlock& s = m_States;
  switch (state) {
    case ST_CULL:
      // The renderer names the dropped winding as seen with y down; with y up the windings swap,
      // so clockwise there is counter-clockwise here, the front face of GL's default.
      if (value == CULL_NONE) {
        glDisable(GL_CULL_FACE);
      } else {
        glEnable(GL_CULL_FACE);
        glCullFace(value == CULL_CCW ? GL_BACK : GL_FRONT);
      }
      break;
    case ST_ZENABLE:
      value ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
      break;
    case ST_ZWRITE:
      glDepthMask(value ? GL_TRUE : GL_FALSE);
      break;
    case ST_ZFUNC:
      glDepthFunc(CmpToGL(value));
      break;
    case ST_BLEND:
      value ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
      break;
    // GL takes both factors in one call, so a change to either sends the pair.
    case ST_SRCBLEND:
    case ST_DSTBLEND:
      glBlendFunc(BlendToGL(s.values[ST_SRCBLEND]), BlendToGL(s.values[ST_DSTBLEND]));
      break;
    case ST_BLENDFACTOR:
      // The value is ARGB while GL wants red first: 0x80FF0000 becomes red 1, green 0, blue 0 and
      // alpha 128/255, about 0.502.
      glBlendColor(((value >> 16) & 0xFF) / 255.f, ((value >> 8) & 0xFF) / 255.f,
                   (value & 0xFF) / 255.f, (value >> 24) / 255.f);
      break;
    case ST_ALPHATEST:
    case ST_ALPHAFUNC:
      // Turning the test off sends the "always" function to the shader and keeps the chosen
      // function in the cache, so turning it on again brings that function back. The call relies
      // on m_Program being in use.
      glUniform1i(m_UAlphaFunc, s.values[ST_ALPHATEST] ? int(s.values[ST_ALPHAFUNC]) : int(CMP_ALWAYS));
      break;
    case ST_ALPHAREF:
      // Only the low byte counts; 128 becomes about 0.502, on the same scale as the alpha the
      // shader compares it with.
      glUniform1f(m_UAlphaRef, (value & 0xFF) / 255.f);
      break;
    case ST_FILL:
      glPolygonMode(GL_FRONT_AND_BACK, value == FILL_WIREFRAME ? GL_LINE : GL_FILL);
      break;
    case ST_COLORWRITE:
      // Bits 0 to 3 stand for red, green, blue and alpha, so 7 writes the colours and keeps the
      // stored alpha.
      glColorMask(value & 1, (value >> 1) & 1, (value >> 2) & 1, (value >> 3) & 1);
      break;
    case ST_COUNT:
      break;
  }
}

// Only stores the matrix. The upload waits for the next draw, so setting all three before a draw
// costs one upload.
void GLDevice::SetTransform(Transform which, const float* m) {
  std::memcpy(m_Transforms[which], m, sizeof m_Transforms[which]);
  m_TransformsDirty = true;
}

// Loads the matrices into the layer's own program, so it must run while m_Program is in use and
// before UseDrawProgram. Effect programs do not get them; their matrices come through SetUniform.
void GLDevice::PrepareDraw() {
  if (!m_TransformsDirty) return;
  m_TransformsDirty = false;
  // Rows uploaded as columns: GLSL's matrix is the transpose, so M * v computes v . M.
  glUniformMatrix4fv(m_UWorld, 1, GL_FALSE, m_Transforms[TR_WORLD]);
  glUniformMatrix4fv(m_UView, 1, GL_FALSE, m_Transforms[TR_VIEW]);
  // Clip depth 0..w becomes -w..w: the third column turns into 2 * column3 - column4.
  float p[16];
  std::memcpy(p, m_Transforms[TR_PROJECTION], sizeof p);
  // With row vectors, clip z comes from the third column and w from the fourth. A point with z 0
  // and w 1 gets 2 * 0 - 1 = -1, the near limit of GL, and one with z 1 and w 1 gets 1, the far
  // limit. The change is made in a copy so that GetTransform still returns the caller's matrix.
  for (int r = 0; r < 4; ++r) p[r * 4 + 2] = 2 * p[r * 4 + 2] - p[r * 4 + 3];
  glUniformMatrix4fv(m_UProj, 1, GL_FALSE, p);
}

// Callers count y from the top, GL from the bottom. On a target 600 high, y 100 with height 200
// becomes 600 - 100 - 200 = 300. The height is that of the bound target, and BindTarget resets the
// viewport, so this has to be called after binding.
void GLDevice::SetViewport(int x, int y, int width, int height, float minZ, float maxZ) {
  const Target* t = Find(m_Bound);
  const int h = t ? t->height : 0;
  glViewport(x, h - y - height, width, height);
  glDepthRange(minZ, maxZ);
}

void GLDevice::Clear(u32 flags, u32 argb, float depth) {
  GLbitfield mask = 0;
  if (flags & CLEAR_COLOR) {
    mask |= GL_COLOR_BUFFER_BIT;
    glClearColor(((argb >> 16) & 0xFF) / 255.f, ((argb >> 8) & 0xFF) / 255.f,
                 (argb & 0xFF) / 255.f, (argb >> 24) / 255.f);
  }
  if (flags & CLEAR_DEPTH) {
    mask |= GL_DEPTH_BUFFER_BIT;
    glClearDepth(depth);
  }
  // With neither flag set nothing is touched, masks included.
  if (!mask) return;
  // A clear covers the whole target whatever the masks and the viewport say.
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClear(mask);
  // The write masks go back from the cached states directly. SetState would see equal values and
  // skip the calls.
  glDepthMask(m_States.values[ST_ZWRITE] ? GL_TRUE : GL_FALSE);
  const u32 cw = m_States.values[ST_COLORWRITE];
  glColorMask(cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, (cw >> 3) & 1);
}

// Copies the vertices into the layer's own buffer for this one draw, so the caller's array is free
// again on return. A primitive count that gives no vertices draws nothing.
void GLDevice::Draw(Primitive prim, u32 primCount, const Vertex* vertices) {
  const u32 n = VertexCount(prim, primCount);
  if (!n) return;
  // Comes before UseDrawProgram because the matrix upload goes to the program in use, which is
  // still the layer's own.
  PrepareDraw();
  // A fresh glBufferData replaces the whole store, so the new vertices do not overwrite data that
  // an earlier draw may still be reading.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n * sizeof(Vertex)), vertices, GL_STREAM_DRAW);
  UseDrawProgram();
  glDrawArrays(PrimToGL(prim), 0, GLsizei(n));
  // Puts the layer's program back after an effect, as the state uniforms are written without
  // selecting it.
  if (m_DrawProgram) glUseProgram(m_Program);
}

// One index at or above vertexCount drops the whole draw, not just its triangle. Here n is the
// number of indices, while vertexCount is the number of vertices uploaded.
void GLDevice::DrawIndexed(Primitive prim, u32 vertexCount, u32 primCount,
                           const std::uint16_t* indices, const Vertex* vertices) {
  const u32 n = VertexCount(prim, primCount);
  if (!n || !vertexCount) return;
  // GL would read past the vertices for such an index.
  for (u32 i = 0; i < n; ++i)
    if (indices[i] >= vertexCount) return;
  PrepareDraw();
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount * sizeof(Vertex)), vertices,
               GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(n * sizeof(std::uint16_t)), indices,
               GL_STREAM_DRAW);
  UseDrawProgram();
  // The null pointer is byte offset 0 in the bound element buffer. The range ends at vertexCount -
  // 1, which cannot wrap because a count of 0 has already returned.
  glDrawRangeElements(PrimToGL(prim), 0, vertexCount - 1, GLsizei(n), GL_UNSIGNED_SHORT, nullptr);
  if (m_DrawProgram) glUseProgram(m_Program);
}

// Builds an effect program and lists its uniforms. The list is cleared first, so it is empty when
// 0 is returned, and error then holds the compile or link log.
int GLDevice::CreateProgram(const char* vertex, const char* fragment,
                            std::vector<ProgramUniform>& uniforms, std::string& error) {
  uniforms.clear();
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    error = log;
    glDeleteProgram(program);
    return 0;
  }
  GLint count = 0;
  // Active uniforms are those the linker kept. One that is declared but unused may be missing, and
  // SetUniform then ignores its name.
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[256] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
    ProgramUniform u;
    u.name = name;
    // GL reports an array by its first element. A name such as "uBones[0]" is cut to "uBones", so
    // callers use the plain name, and the declared length is kept in count.
    if (u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "[0]") == 0) u.name.resize(u.name.size() - 3);
    u.count = size;
    switch (type) {
      case GL_FLOAT: u.type = UniformType::Float; break;
      case GL_FLOAT_VEC2: u.type = UniformType::Vec2; break;
      case GL_FLOAT_VEC3: u.type = UniformType::Vec3; break;
      case GL_FLOAT_VEC4: u.type = UniformType::Vec4; break;
      case GL_FLOAT_MAT4: u.type = UniformType::Mat4; break;
      case GL_INT: u.type = UniformType::Int; break;
      case GL_SAMPLER_2D: u.type = UniformType::Sampler2D; break;
      case GL_SAMPLER_CUBE: u.type = UniformType::SamplerCube; break;
      // Other types are listed for the caller, but SetUniform has no upload for them.
      default: u.type = UniformType::Other; break;
    }
    uniforms.push_back(u);
    m_UniformInfo[program][u.name] = u;
  }
  // The first freed slot is used again before the list grows; the id is the index plus one, so
  // slot 0 gives id 1.
  for (std::size_t i = 0; i < m_Programs.size(); ++i)
    if (!m_Programs[i]) {
      m_Programs[i] = program;
      return int(i) + 1;
    }
  m_Programs.push_back(program);
  return int(m_Programs.size());
}

// Deselects the program before deleting it, so later draws fall back to the layer's own. The
// uniform record goes too, because it is keyed by GL name and GL may give that name to a new
// program. The slot is cleared last since the steps before it read the name from there.
void GLDevice::DestroyProgram(int id) {
  if (id < 1 || id > int(m_Programs.size()) || !m_Programs[std::size_t(id) - 1]) return;
  if (m_DrawProgram == m_Programs[std::size_t(id) - 1]) m_DrawProgram = 0;
  glDeleteProgram(m_Programs[std::size_t(id) - 1]);
  m_UniformInfo.erase(m_Programs[std::size_t(id) - 1]);
  m_Programs[std::size_t(id) - 1] = 0;
}

// A thin wrapper for a single BGRA level: it computes the byte size that the level check needs and
// leaves the other fields at the defaults of TextureDesc.
int GLDevice::CreateTexture(int width, int height, const std::uint8_t* bgra, bool linear) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.linear = linear;
  const std::size_t size = TexLevelBytes(TexFormat::BGRA8, width, height);
  return CreateTextureLevels(desc, &bgra, &size);
}

// Creates the texture and all its levels, or returns 0 with nothing left behind. Bad descriptions,
// and compressed formats on a context without S3TC, are refused before any GL object is made.
int GLDevice::CreateTextureLevels(const TextureDesc& desc, const std::uint8_t* const* levels,
                                  const std::size_t* sizes) {
  if (!CheckTextureLevels(desc, levels, sizes)) return 0;
  if (desc.format != TexFormat::BGRA8 && !m_S3TC) return 0;
  // Empties older errors, so the check at the end speaks only for this texture.
  while (glGetError() != GL_NO_ERROR) {
  }
  const GLenum target = desc.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  glActiveTexture(GL_TEXTURE0);
  const GLuint previous = BoundOnUnit0(target);
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(target, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLenum compressed = 0;
  switch (desc.format) {
    case TexFormat::DXT1: compressed = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; break;
    case TexFormat::DXT3: compressed = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; break;
    case TexFormat::DXT5: compressed = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; break;
    case TexFormat::BGRA8: break;
  }
  const int faces = desc.cube ? 6 : 1;
  for (int f = 0; f < faces; ++f) {
    const GLenum face = desc.cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f) : GL_TEXTURE_2D;
    for (int l = 0; l < desc.levels; ++l) {
      // Levels are ordered face by face. With 4 levels for each face, face 2 level 1 is entry 2 *
      // 4 + 1 = 9.
      const std::size_t i = std::size_t(f * desc.levels + l);
      // Sides halve separately and stop at 1: a 64 by 16 texture has a level 5 of 2 by 1, since 16
      // >> 5 is 0.
      const int w = std::max(desc.width >> l, 1), h = std::max(desc.height >> l, 1);
      // Rows arrive top first and v grows downwards, as the renderer's coordinates do.
      if (compressed)
        glCompressedTexImage2D(face, l, compressed, w, h, 0, GLsizei(sizes[i]), levels[i]);
      else
        glTexImage2D(face, l, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, levels[i]);
    }
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Names the last level supplied, so a chain that stops before 1 by 1 still counts as complete
  // and can be sampled.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, desc.levels - 1);
  const GLint filter = desc.linear ? GL_LINEAR : GL_NEAREST;
  // A mipmap filter is chosen only when there is more than one level. These settings apply while
  // no sampler object is bound to the unit; a bound one overrides them.
  const GLint minFilter = desc.levels == 1 ? filter : desc.linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (desc.cube) glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glBindTexture(target, previous);
  // Failures such as running out of memory show up only as a GL error, so the texture is recorded
  // only after this check.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &t);
    return 0;
  }
  const Tex record{t, desc};
  for (std::size_t i = 0; i < m_Textures.size(); ++i)
    if (!m_Textures[i].name) {
      m_Textures[i] = record;
      return int(i) + 1;
    }
  m_Textures.push_back(record);
  return int(m_Textures.size());
}

// Leaves out untouched when the id is unknown.
bool GLDevice::GetTextureDesc(int id, TextureDesc& out) const {
  const Tex* t = FindTexture(id);
  if (!t) return false;
  out = t->desc;
  return true;
}

// Replaces a rectangle in level 0 only; smaller levels keep their old content. The rectangle,
// pointer and pitch are checked against the stored description before GL sees them.
bool GLDevice::UpdateTexture(int id, int x, int y, int width, int height, const std::uint8_t* bgra,
                             int pitch) {
  const Tex* t = FindTexture(id);
  if (!t || !CheckTextureUpdate(t->desc, x, y, width, height, bgra, pitch)) return false;
  while (glGetError() != GL_NO_ERROR) {
  }
  glActiveTexture(GL_TEXTURE0);
  const GLuint previous = BoundOnUnit0(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, t->name);
  // GL counts the row length in whole pixels of 4 bytes: a pitch of 256 becomes 64 and all rows go
  // in one call. It is set back to 0 because later uploads assume tightly packed rows.
  if (pitch % 4 == 0) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  } else {
    // Rows that do not start on whole pixels go one at a time.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // With a pitch of 10 and a width of 2, row 3 starts at byte 30, which no pixel count can
    // express, so each start is computed in bytes.
    for (int row = 0; row < height; ++row)
      glTexSubImage2D(GL_TEXTURE_2D, 0, x, y + row, width, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                      bgra + std::size_t(row) * std::size_t(pitch));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  glBindTexture(GL_TEXTURE_2D, previous);
  return glGetError() == GL_NO_ERROR;
}

// GL converts the level to BGRA bytes, unpacking compressed formats on the way. Rows come back in
// the order they were uploaded, so unlike ReadPixels there is no flip.
bool GLDevice::ReadTexture(int id, int face, int level, std::vector<std::uint8_t>& bgra, int& width,
                           int& height) {
  const Tex* t = FindTexture(id);
  // A 2-D texture has only face 0. Checking the level here also keeps the shifts below within the
  // stored chain.
  if (!t || face < 0 || face >= (t->desc.cube ? 6 : 1) || level < 0 || level >= t->desc.levels) return false;
  width = std::max(t->desc.width >> level, 1);
  height = std::max(t->desc.height >> level, 1);
  bgra.assign(std::size_t(width) * std::size_t(height) * 4, 0);
  const GLenum target = t->desc.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  glActiveTexture(GL_TEXTURE0);
  const GLuint previous = BoundOnUnit0(target);
  glBindTexture(target, t->name);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(t->desc.cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D, level, GL_BGRA,
                GL_UNSIGNED_BYTE, bgra.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(target, previous);
  return glGetError() == GL_NO_ERROR;
}

// If the texture is the current one, SetTexture(0) runs first so that the shader is told to stop
// sampling it. The emptied slot is then open to the next texture.
void GLDevice::DestroyTexture(int id) {
  if (!FindTexture(id)) return;
  if (m_Texture == id) SetTexture(0);
  glDeleteTextures(1, &m_Textures[std::size_t(id) - 1].name);
  m_Textures[std::size_t(id) - 1] = Tex();
}

// An unknown id, 0 or a cube map means drawing with the vertex colour alone. The uTextured write
// goes to the program in use, which has to be m_Program.
void GLDevice::SetTexture(int id) {
  const Tex* t = FindTexture(id);
  if (t && t->desc.cube) t = nullptr;  // the layer's pipeline samples 2-D textures only
  m_Texture = t ? id : 0;
  BindUnit(0, GL_TEXTURE_2D, t ? t->name : 0);
  glUniform1i(m_UTextured, t ? 1 : 0);
}

// Clears the unit's other kind, binds the wanted one and makes unit 0 active again. The code that
// edits textures on unit 0 counts on that.
void GLDevice::BindUnit(int unit, GLenum target, GLuint name) {
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  // One kind bound per unit, so a sampler of the other kind reads nothing stale.
  glBindTexture(target == GL_TEXTURE_2D ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 0);
  glBindTexture(target, name);
  glActiveTexture(GL_TEXTURE0);
}

// Sets a uniform of an effect from plain floats. Unknown programs or names, empty input and types
// that do not fit are ignored without an error. The value stays in the program until it is set
// again, so it may be set before the program is selected.
void GLDevice::SetUniform(int program, const char* name, UniformType type, const float* values, int count) {
  if (program < 1 || program > int(m_Programs.size()) || !m_Programs[std::size_t(program) - 1] || count <= 0 ||
      !values)
    return;
  const GLuint p = m_Programs[std::size_t(program) - 1];
  auto info = m_UniformInfo.find(p);
  if (info == m_UniformInfo.end()) return;
  auto it = info->second.find(name);
  if (it == info->second.end()) return;
  const ProgramUniform& u = it->second;
  const GLint location = glGetUniformLocation(p, name);
  if (location < 0) return;
  // Arrays take at most their declared length; a 4-float value fills a shorter vector.
  const GLsizei n = GLsizei(std::min(count, std::max(u.count, 1)));
  const bool ints = type == UniformType::Int || type == UniformType::Sampler2D || type == UniformType::SamplerCube;
  const bool intTarget = u.type == UniformType::Int || u.type == UniformType::Sampler2D ||
                         u.type == UniformType::SamplerCube;
  const bool vectors = type == UniformType::Vec4 &&
                       (u.type == UniformType::Vec2 || u.type == UniformType::Vec3 || u.type == UniformType::Vec4);
  // Integers and samplers may stand in for one another, since both are uploaded as ints, and Vec4
  // input may fill Vec2 or Vec3. Other mismatches stop here, before GL would raise an error.
  if (type != u.type && !(ints && intTarget) && !vectors) return;
  glUseProgram(p);
  if (ints) {
    std::vector<GLint> v(static_cast<std::size_t>(n));
    for (GLsizei i = 0; i < n; ++i) v[std::size_t(i)] = GLint(values[i]);
    glUniform1iv(location, n, v.data());
  } else if (vectors) {
    const int width = u.type == UniformType::Vec2 ? 2 : u.type == UniformType::Vec3 ? 3 : 4;
    std::vector<float> v(static_cast<std::size_t>(n * width));
    // Input advances by 4 floats a value and output by width. For a Vec2 array, (1,2,3,4) and
    // (5,6,7,8) become 1, 2, 5, 6.
    for (GLsizei i = 0; i < n; ++i)
      for (int k = 0; k < width; ++k) v[std::size_t(i * width + k)] = values[i * 4 + k];
    if (width == 2) glUniform2fv(location, n, v.data());
    else if (width == 3) glUniform3fv(location, n, v.data());
    else glUniform4fv(location, n, v.data());
  } else if (type == UniformType::Float) {
    glUniform1fv(location, n, values);
  } else if (type == UniformType::Mat4) {
    // Rows applied to row vectors: the effects multiply a row vector by the matrix.
    glUniformMatrix4fv(location, n, GL_TRUE, values);
  }
  glUseProgram(m_Program);  // the layer's state uniforms are set on its own program
}

// Puts a 2-D or cube texture on one of the 16 units; an unknown id empties the unit. Unit 0 is
// shared with SetTexture, so m_Texture has to follow what is bound there.
void GLDevice::SetUnitTexture(int unit, int texture) {
  if (unit < 0 || unit >= 16) return;
  const Tex* t = FindTexture(texture);
  BindUnit(unit, t && t->desc.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, t ? t->name : 0);
  if (unit == 0) m_Texture = t && !t->desc.cube ? texture : 0;
}

// Binds a target's colour image for sampling. The back buffer and other targets whose colour is a
// renderbuffer cannot be sampled, so the unit is left empty for them.
void GLDevice::SetUnitTarget(int unit, int target) {
  if (unit < 0 || unit >= 16) return;
  const Target* t = target > 0 ? Find(target) : nullptr;
  BindUnit(unit, GL_TEXTURE_2D, t && t->colorIsTexture ? t->color : 0);
  if (unit == 0) m_Texture = 0;
}

void GLDevice::SetUnitTargetDepth(int unit, int target) {
  if (unit < 0 || unit >= 16) return;
  const Target* t = target > 0 ? Find(target) : nullptr;
  // depthTex is 0 for a target without a depth texture, so the unit then ends up empty.
  BindUnit(unit, GL_TEXTURE_2D, t ? t->depthTex : 0);
  if (unit == 0) m_Texture = 0;
}

// Only notes the choice; UseDrawProgram applies it at the next Draw or DrawIndexed. Id 0, an id
// out of range or a freed slot selects the layer's own pipeline. DrawStreams takes its program
// from its own argument instead.
void GLDevice::SetProgram(int program) {
  m_DrawProgram = program > 0 && program <= int(m_Programs.size()) ? m_Programs[std::size_t(program) - 1] : 0;
}

// Records the sampler wanted for a unit without binding it; BindSamplers does that at draw time. A
// null pointer goes back to the texture's own settings.
void GLDevice::SetUnitSampler(int unit, const SamplerStates* states) {
  if (unit < 0 || unit >= 16) return;
  if (!states) {
    m_UnitSampler[unit] = 0;
    return;
  }
  // Three flags give keys 0 to 7, one for each slot of m_Samplers: linear with mip but no clamp is
  // 1 | 4 = 5. Units asking for the same combination share one object.
  const int key = (states->linear ? 1 : 0) | (states->clamp ? 2 : 0) | (states->mip ? 4 : 0);
  // A reference, so that glGenSamplers below stores the new name in the cache itself.
  GLuint& sampler = m_Samplers[key];
  if (!sampler) {
    glGenSamplers(1, &sampler);
    const GLint filter = states->linear ? GL_LINEAR : GL_NEAREST;
    const GLint minFilter = !states->mip ? filter
                            : states->linear ? GL_LINEAR_MIPMAP_LINEAR
                                             : GL_NEAREST_MIPMAP_NEAREST;
    const GLint wrap = states->clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrap);
  }
  m_UnitSampler[unit] = sampler;
}

// A bound sampler object overrides the texture's own filter and wrap settings, so the layer's
// pipeline must run with none bound. m_BoundSampler has to be updated with each bind or later
// calls would skip needed changes.
void GLDevice::BindSamplers(bool effect) {
  for (int unit = 0; unit < 16; ++unit) {
    const GLuint want = effect ? m_UnitSampler[unit] : 0;
    if (want != m_BoundSampler[unit]) {
      glBindSampler(GLuint(unit), want);
      m_BoundSampler[unit] = want;
    }
  }
}

// Leaves m_Program in use when no effect is selected. After an effect's draw the caller puts
// m_Program back.
void GLDevice::UseDrawProgram() {
  if (m_DrawProgram) glUseProgram(m_DrawProgram);
  BindSamplers(m_DrawProgram != 0);
}

// The contents are undefined until WriteBuffer fills them. Size 0 is refused, and if GL cannot
// provide the storage the name is deleted and 0 returned.
int GLDevice::CreateBuffer(u32 bytes, bool index, bool dynamic) {
  if (bytes == 0) return 0;
  Buffer b;
  b.bytes = bytes;
  b.index = index;
  glGenBuffers(1, &b.name);
  // Index buffers go through the copy-write target so that the layer's own element buffer
  // binding in its vertex array stays as it is.
  glBindBuffer(GL_COPY_WRITE_BUFFER, b.name);
  glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes), nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &b.name);
    return 0;
  }
  for (std::size_t i = 0; i < m_Buffers.size(); ++i)
    if (!m_Buffers[i].name) {
      m_Buffers[i] = b;
      return int(i) + 1;
    }
  m_Buffers.push_back(b);
  return int(m_Buffers.size());
}

void GLDevice::DestroyBuffer(int id) {
  if (id < 1 || id > int(m_Buffers.size()) || !m_Buffers[std::size_t(id) - 1].name) return;
  glDeleteBuffers(1, &m_Buffers[std::size_t(id) - 1].name);
  m_Buffers[std::size_t(id) - 1] = Buffer();
}

bool GLDevice::WriteBuffer(int id, u32 offset, const void* data, u32 size) {
  if (id < 1 || id > int(m_Buffers.size()) || !m_Buffers[std::size_t(id) - 1].name) return false;
  const Buffer& b = m_Buffers[std::size_t(id) - 1];
  // The remaining space is compared, because offset + size could wrap in 32 bits. With 100 bytes
  // and offset 90, a size of 20 is more than the 10 left and is refused. Writing nothing at the
  // very end is allowed.
  if (offset > b.bytes || size > b.bytes - offset) return false;
  glBindBuffer(GL_COPY_WRITE_BUFFER, b.name);
  glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(offset), GLsizeiptr(size), data);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return true;
}

// Copies the elements, so the caller's array need not outlive the call. The checks are made once
// here, and DrawStreams relies on them.
int GLDevice::CreateVertexDeclaration(const VertexElement* elements, int count) {
  if (!ValidDeclaration(elements, count)) return 0;
  m_Declarations.emplace_back(true, std::vector<VertexElement>(elements, elements + count));
  return int(m_Declarations.size());
}

void GLDevice::DestroyVertexDeclaration(int id) {
  if (id >= 1 && id <= int(m_Declarations.size())) m_Declarations[std::size_t(id) - 1] = {false, {}};
}

// Draws indexed triangles from the caller's buffers with the given program. Everything is checked
// before the first GL call, so a false return has changed no GL state.
bool GLDevice::DrawStreams(const StreamDraw& d) {
  if (d.program < 1 || d.program > int(m_Programs.size()) || !m_Programs[std::size_t(d.program) - 1]) return false;
  if (d.declaration < 1 || d.declaration > int(m_Declarations.size()) ||
      !m_Declarations[std::size_t(d.declaration) - 1].first)
    return false;
  const Buffer* ib = FindBuffer(d.indexBuffer);
  // Three 2-byte indices for each triangle: start 6 with 2 triangles ends at (6 + 6) * 2 = 24
  // bytes. The sum is done in 64 bits so that large counts cannot wrap below the buffer size.
  const std::uint64_t indexEnd = (std::uint64_t(d.startIndex) + 3ull * d.primCount) * 2;
  if (!ib || !ib->index || d.primCount == 0 || indexEnd > ib->bytes) return false;
  const auto& elements = m_Declarations[std::size_t(d.declaration) - 1].second;
  const Buffer* vb[2] = {nullptr, nullptr};
  for (const VertexElement& e : elements) {
    const u32 s = e.stream;
    // A null entry means this stream has not been looked up yet, so only the streams the
    // declaration uses need a buffer. There are two entries, so a stream number must be 0 or 1.
    if (!vb[s]) {
      vb[s] = FindBuffer(d.vertexBuffer[s]);
      if (!vb[s] || vb[s]->index || d.stride[s] == 0) return false;
    }
    // Every vertex the draw may read lies inside its buffer.
    const std::uint64_t last = std::uint64_t(d.vertexOffset[s]) + std::uint64_t(d.stride[s]) * (d.vertexCount ? d.vertexCount - 1 : 0) +
                               e.offset + DeclTypeSize(e.type);
    if (last > vb[s]->bytes) return false;
  }
  if (!m_StreamVao) glGenVertexArrays(1, &m_StreamVao);
  glBindVertexArray(m_StreamVao);
  // The vertex array remembers the previous draw's attributes. One left enabled could still read a
  // buffer that has since been deleted.
  for (GLuint l = 0; l < 16; ++l) glDisableVertexAttribArray(l);
  for (const VertexElement& e : elements) {
    const GLuint location = GLuint(AttributeLocation(e.usage, e.usageIndex));
    // glVertexAttribPointer records the array buffer bound at that moment, so the right stream
    // must be bound before each pointer is set.
    glBindBuffer(GL_ARRAY_BUFFER, vb[e.stream]->name);
    const void* at = reinterpret_cast<const void*>(std::uintptr_t(d.vertexOffset[e.stream]) + e.offset);
    const GLsizei stride = GLsizei(d.stride[e.stream]);
    glEnableVertexAttribArray(location);
    switch (e.type) {
      case DT_FLOAT1: case DT_FLOAT2: case DT_FLOAT3: case DT_FLOAT4:
        // The component count is the type value plus one, which needs the float types to be
        // numbered 0 to 3 in order.
        glVertexAttribPointer(location, GLint(e.type) + 1, GL_FLOAT, GL_FALSE, stride, at);
        break;
      case DT_D3DCOLOR: glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at); break;
      case DT_UBYTE4: glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, at); break;
      case DT_UBYTE4N: glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at); break;
      case DT_SHORT2: glVertexAttribPointer(location, 2, GL_SHORT, GL_FALSE, stride, at); break;
      case DT_SHORT4: glVertexAttribPointer(location, 4, GL_SHORT, GL_FALSE, stride, at); break;
      case DT_SHORT2N: glVertexAttribPointer(location, 2, GL_SHORT, GL_TRUE, stride, at); break;
      case DT_SHORT4N: glVertexAttribPointer(location, 4, GL_SHORT, GL_TRUE, stride, at); break;
    }
  }
  // Stored in m_StreamVao, which is bound now, so the layer's own element buffer in m_Vao is not
  // disturbed.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->name);
  glUseProgram(m_Programs[std::size_t(d.program) - 1]);
  // Samplers are applied here directly, whatever SetProgram has selected, since this draw runs an
  // effect in any case.
  BindSamplers(true);
  glDrawRangeElements(GL_TRIANGLES, 0, d.vertexCount ? d.vertexCount - 1 : 0, GLsizei(3 * d.primCount),
                      GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(std::uintptr_t(d.startIndex) * 2));
  glUseProgram(m_Program);
  glBindVertexArray(m_Vao);
  // The array buffer binding is not part of a vertex array, so it must be restored separately.
  // Otherwise the next Draw would refill the caller's vertex buffer instead of m_Vbo. The element
  // buffer comes back with m_Vao.
  glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
  return true;
}

// The search for a free slot starts at 1 because 0 belongs to the back buffer. The list grows only
// after the target has been made, so a failure leaves it unchanged.
int GLDevice::CreateTarget(const TargetDesc& desc) {
  if (desc.width <= 0 || desc.height <= 0 || desc.width > 16384 || desc.height > 16384) return 0;
  std::size_t id = 1;
  while (id < m_Targets.size() && m_Targets[id].live) ++id;
  Target t;
  if (!MakeTarget(t, desc)) return 0;
  if (id == m_Targets.size()) m_Targets.emplace_back();
  m_Targets[id] = t;
  return int(id);
}

// Only targets of colour kind 2 have a chain. Call it after drawing into the target, as the
// smaller levels keep their old content until then.
void GLDevice::GenerateTargetMips(int id) {
  Target* t = Find(id);
  if (!t || !t->mips || !t->color) return;
  // On unit 0 with its binding put back, so no sampler's texture changes.
  glActiveTexture(GL_TEXTURE0);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, t->color);
  glGenerateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

// The back buffer cannot be destroyed. A bound target gives way to the back buffer first, so that
// m_Bound goes on naming a live target; CopyTarget, ReadPixels and Present use Find(m_Bound)
// without a null check.
void GLDevice::DestroyTarget(int id) {
  if (id <= 0 || !Find(id)) return;
  if (m_Bound == id) BindTarget(0);
  FreeTarget(m_Targets[id]);
}

// An unknown or freed id selects the back buffer. The viewport and depth range are reset to the
// whole target, so a custom viewport must be set after this call.
void GLDevice::BindTarget(int id) {
  Target* t = Find(id);
  if (!t) {
    id = 0;
    t = &m_Targets[0];
  }
  m_Bound = id;
  glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
  glViewport(0, 0, t->width, t->height);
  glDepthRange(0, 1);
}

// Copies colour only and scales when the sizes differ. Copying a target onto itself is ignored,
// since the read and draw areas would overlap.
void GLDevice::CopyTarget(int destination, int source, bool linear) {
  Target* d = Find(destination);
  Target* s = Find(source);
  if (!d || !s || d == s) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->fbo);
  glBlitFramebuffer(0, 0, s->width, s->height, 0, 0, d->width, d->height, GL_COLOR_BUFFER_BIT,
                    linear ? GL_LINEAR : GL_NEAREST);
  // GL_FRAMEBUFFER sets both the read and the draw binding, so one call undoes the two separate
  // ones above.
  glBindFramebuffer(GL_FRAMEBUFFER, Find(m_Bound)->fbo);
}

// Returns tightly packed BGRA rows, top row first. A target with no colour gives false and leaves
// the outputs untouched.
bool GLDevice::ReadPixels(int id, std::vector<std::uint8_t>& bgra, int& width, int& height) {
  Target* t = Find(id);
  if (!t || !t->color) return false;
  width = t->width;
  height = t->height;
  const std::size_t row = std::size_t(width) * 4;
  std::vector<std::uint8_t> raw(row * height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, raw.data());
  glBindFramebuffer(GL_FRAMEBUFFER, Find(m_Bound)->fbo);
  // GL's rows run bottom to top.
  bgra.resize(raw.size());
  // For a height of 4, output row 0 takes raw row 3 and row 3 takes raw row 0.
  for (int y = 0; y < height; ++y)
    std::memcpy(&bgra[std::size_t(y) * row], &raw[std::size_t(height - 1 - y) * row], row);
  return true;
}

// For a caller's window the back buffer is stretched to the drawable size, which may differ from
// it, and then shown. A device with its own hidden window has nothing to show and only hands the
// queued commands to the driver.
void GLDevice::Present() {
  if (!m_OwnsWindow) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m_Window, &w, &h);
    const Target& bb = m_Targets[0];
    glBindFramebuffer(GL_READ_FRAMEBUFFER, bb.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, bb.width, bb.height, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(m_Window);
    glBindFramebuffer(GL_FRAMEBUFFER, Find(m_Bound)->fbo);
  } else {
    glFlush();
  }
}

// SDL reads these when a window or context is created, so they must be set before either.
void SetAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Makes the context and the device for a window. If that fails before the device exists, the
// context and an owned window are released here by hand; afterwards the device's destructor does
// it. A window that is not owned is left to the caller.
std::unique_ptr<IDevice> Finish(SDL_Window* window, bool ownsWindow, int width, int height,
                                bool vsync, std::string& error) {
  SetAttributes();
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    error = SDL_GetError();
    if (ownsWindow) SDL_DestroyWindow(window);
    return nullptr;
  }
  // Runs once the context exists, because the driver's libraries are loaded by then and can be
  // found in the process.
  PinGraphicsLibraries();
  SDL_GL_SetSwapInterval(vsync ? 1 : 0);
  // epoxy gives the version as ten times major plus minor, so 33 is 3.3. It needs a current
  // context, which SDL_GL_CreateContext has just provided.
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is not available";
    SDL_GL_DeleteContext(context);
    if (ownsWindow) SDL_DestroyWindow(window);
    return nullptr;
  }
  auto device = std::make_unique<GLDevice>(window, context, ownsWindow);
  // Returning null destroys the device, which releases the context and an owned window, so no
  // clean-up is repeated here.
  if (!device->Start(width, height, error)) return nullptr;
  return device;
}

}  // namespace

// The GL driver is unloaded at exit with allocations of its own still live; kept loaded, those
// are reported with the driver's name and the suppressions below can match them.
void PinGraphicsLibraries() {
  // Visits each library already in the process. The main program may have an empty name and is
  // skipped. RTLD_NOLOAD loads nothing new, and RTLD_NODELETE marks the library to stay until
  // exit. Returning 0 continues the walk.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name)
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

std::unique_ptr<IDevice> CreateWindowDevice(void* sdlWindow, int width, int height, bool vsync,
                                            std::string& error) {
  auto* window = static_cast<SDL_Window*>(sdlWindow);
  // SDL can make a GL context only for a window created with the OpenGL flag, so other windows are
  // refused with a clear message. The window stays the caller's.
  if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
    error = "the window cannot show OpenGL";
    return nullptr;
  }
  return Finish(window, false, width, height, vsync, error);
}

std::unique_ptr<IDevice> CreateOffscreenDevice(int width, int height, std::string& error) {
  // Video is started only if nobody has done so yet.
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // The window's pixel format is settled at creation, so the attributes must be in place before
  // it, even though Finish sets them again for the context.
  SetAttributes();
  // The 16 by 16 hidden window exists only to carry the context. The picture's size is that of the
  // back buffer, width by height.
  SDL_Window* window =
      SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    error = SDL_GetError();
    return nullptr;
  }
  // The device owns this window and destroys it. Vertical sync is off, as nothing is swapped in
  // this mode.
  return Finish(window, true, width, height, false, error);
}

}  // namespace Platform::Gfx

// Allocations that the system's graphics and desktop libraries keep until exit on purpose.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer calls this function by name and expects one pattern on each line, matched as
  // part of a module, function or source file name. A new entry needs its own "leak:" prefix and
  // newline.
  return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libLLVM\nleak:libEGL_mesa\nleak:libGLX_mesa\n"
         "leak:libX11.so\n";
}
