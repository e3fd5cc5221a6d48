// The graphics device layer: the one door to the graphics API. The renderer speaks in the terms
// it was designed for (row-vector matrices, clip depth 0 to 1, top-left viewports, ARGB colours,
// numbered render states) and each back end maps them: OpenGL 3.3 core through the SDL window,
// or a null back end that draws nothing and records every call for tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <vector>

namespace Platform::Gfx {

using u32 = std::uint32_t;

enum ClearFlags : u32 { CLEAR_COLOR = 1, CLEAR_DEPTH = 2 };

// Render states with the renderer's numbering of their values.
enum State : int {
  ST_CULL,         // 1 none, 2 clockwise, 3 counter-clockwise (the faces that are dropped)
  ST_ZENABLE,      // 0/1
  ST_ZWRITE,       // 0/1
  ST_ZFUNC,        // comparison below
  ST_BLEND,        // 0/1
  ST_SRCBLEND,     // blend factor below
  ST_DSTBLEND,
  ST_BLENDFACTOR,  // ARGB constant of the factors 14 and 15
  ST_ALPHATEST,    // 0/1: fragments failing the test are discarded
  ST_ALPHAFUNC,    // comparison below
  ST_ALPHAREF,     // 0..255
  ST_FILL,         // 2 wireframe, 3 solid
  ST_COLORWRITE,   // bits 0-3: red, green, blue, alpha
  ST_COUNT
};

// Comparisons: 1 never, 2 less, 3 equal, 4 less-equal, 5 greater, 6 not-equal, 7 greater-equal,
// 8 always.
enum Cmp : u32 { CMP_NEVER = 1, CMP_LESS, CMP_EQUAL, CMP_LESSEQUAL, CMP_GREATER, CMP_NOTEQUAL,
                 CMP_GREATEREQUAL, CMP_ALWAYS };
enum Blend : u32 { BL_ZERO = 1, BL_ONE, BL_SRCCOLOR, BL_INVSRCCOLOR, BL_SRCALPHA, BL_INVSRCALPHA,
                   BL_DESTALPHA, BL_INVDESTALPHA, BL_DESTCOLOR, BL_INVDESTCOLOR,
                   BL_BLENDFACTOR = 14, BL_INVBLENDFACTOR = 15 };
enum Cull : u32 { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum Fill : u32 { FILL_WIREFRAME = 2, FILL_SOLID = 3 };

// Every render state at once: a state block is a snapshot of the layer's state cache.
struct StateBlock {
  u32 values[ST_COUNT];
};
// The states of a new device.
StateBlock DefaultStates();

enum Transform : int { TR_WORLD, TR_VIEW, TR_PROJECTION, TR_COUNT };

// Surface formats, numbered as the renderer's format codes.
enum Format : u32 {
  FMT_UNKNOWN = 0,
  FMT_A8R8G8B8 = 21,
  FMT_X8R8G8B8 = 22,
  FMT_R5G6B5 = 23,
  FMT_A4R4G4B4 = 26,
  FMT_D24X8 = 77,
  FMT_D16 = 80,
  FMT_R32F = 114,
};

// Position, ARGB diffuse colour and texture coordinates: the one vertex layout the layer draws
// by itself. Without a texture set the coordinates are not used.
struct Vertex {
  float x, y, z;
  u32 color;
  float u = 0, v = 0;
};

enum Primitive : u32 { PRIM_LINELIST = 2, PRIM_TRIANGLELIST = 4, PRIM_TRIANGLESTRIP = 5 };
// Vertices that primCount primitives of this kind use.
u32 VertexCount(Primitive prim, u32 primCount);

// Vertex declarations: elements in the renderer's numbering of types and usages.
enum DeclType : u32 {
  DT_FLOAT1 = 0, DT_FLOAT2, DT_FLOAT3, DT_FLOAT4,
  DT_D3DCOLOR,   // 4 bytes of an ARGB colour, read as normalised (red, green, blue, alpha)
  DT_UBYTE4,     // 4 unsigned bytes, not normalised
  DT_SHORT2, DT_SHORT4,  // signed 16-bit, not normalised
  DT_UBYTE4N, DT_SHORT2N, DT_SHORT4N,
};
enum DeclUsage : u32 {
  DU_POSITION = 0, DU_BLENDWEIGHT = 1, DU_BLENDINDICES = 2, DU_NORMAL = 3, DU_TEXCOORD = 5,
  DU_TANGENT = 6, DU_BINORMAL = 7, DU_COLOR = 10,
};
struct SamplerStates {
  bool linear = true;  // else nearest
  bool clamp = false;  // else wrap
  bool mip = true;     // read the mip chain
  bool operator==(const SamplerStates&) const = default;
};

struct VertexElement {
  u32 stream = 0;  // 0 or 1
  u32 offset = 0;  // bytes from the vertex's start
  DeclType type = DT_FLOAT3;
  DeclUsage usage = DU_POSITION;
  u32 usageIndex = 0;
};
// The program input location an element feeds (effects declare "layout(location = N)"):
// POSITION 0 -> 0, COLOR 0 -> 1, TEXCOORD n -> 2 + n (n < 6), POSITION 1 -> 8, COLOR 2 -> 9,
// NORMAL -> 10, BLENDWEIGHT -> 11, BLENDINDICES -> 12, TANGENT -> 13, BINORMAL -> 14,
// COLOR 1 -> 15; -1 for any other.
int AttributeLocation(DeclUsage usage, u32 usageIndex);
// Bytes an element of the type occupies; 0 for a type outside the list.
u32 DeclTypeSize(DeclType type);
// Whether the elements form a declaration CreateVertexDeclaration accepts.
bool ValidDeclaration(const VertexElement* elements, int count);

// One indexed triangle-list draw from buffers with a program: up to two vertex streams
// (buffer 0 when unused; byte offset of the first vertex and stride), 16-bit indices.
struct StreamDraw {
  int program = 0;
  int declaration = 0;
  int vertexBuffer[2] = {0, 0};
  u32 vertexOffset[2] = {0, 0};
  u32 stride[2] = {0, 0};
  int indexBuffer = 0;
  u32 startIndex = 0;
  u32 primCount = 0;
  u32 vertexCount = 0;
};

// An off-screen target: colour (kind 0 none, 1 texture, 2 texture with mip levels, 3 surface)
// and depth (0 none, 1 depth surface, 2 depth texture).
struct TargetDesc {
  int width = 0, height = 0;
  int kind = 1;
  int depthKind = 0;
  Format format = FMT_A8R8G8B8;
  Format depthFormat = FMT_D16;
};

enum class Backend { Null, GL };

// Texel layouts of device textures: BGRA bytes, or S3TC 4x4 blocks of 8 (DXT1) or 16 bytes.
enum class TexFormat { BGRA8, DXT1, DXT3, DXT5 };
// Bytes of one level of that layout.
std::size_t TexLevelBytes(TexFormat format, int width, int height);
struct TextureDesc {
  int width = 0, height = 0;  // level 0; each further level halves both down to 1
  int levels = 1;
  bool cube = false;          // six square faces: +x -x +y -y +z -z
  TexFormat format = TexFormat::BGRA8;
  bool linear = true;
};
// Whether the description and the level sizes agree (sides 1 to 16384, square cube faces, at
// most the full chain of levels, every level present with its exact size).
bool CheckTextureLevels(const TextureDesc& desc, const std::uint8_t* const* levels,
                        const std::size_t* sizes);
// Whether UpdateTexture may write that rectangle into a texture of this description.
bool CheckTextureUpdate(const TextureDesc& desc, int x, int y, int width, int height,
                        const std::uint8_t* bgra, int pitch);

// A uniform of a linked program, as the program reports it.
enum class UniformType { Float, Vec2, Vec3, Vec4, Mat4, Int, Sampler2D, SamplerCube, Other };
struct ProgramUniform {
  std::string name;  // without a trailing "[0]"
  UniformType type = UniformType::Other;
  int count = 1;     // array elements
};

class IDevice {
 public:
  virtual ~IDevice() = default;
  virtual Backend GetBackend() const = 0;
  // Vendor and renderer of the driver.
  virtual std::string GetDescription() const = 0;
  // major * 256 + minor of the shading model the renderer may use; the layer reports 3.0.
  virtual int GetShaderModel() const { return 0x300; }
  virtual int GetMaxAnisotropy() const = 0;

  virtual void GetBackBufferSize(int& width, int& height) const = 0;
  // New back-buffer size (a mode or window size change); false when it cannot be made.
  virtual bool ResizeBackBuffer(int width, int height) = 0;
  virtual Format GetBackBufferFormat() const { return FMT_X8R8G8B8; }

  virtual void SetState(State state, u32 value) = 0;
  virtual u32 GetState(State state) const = 0;
  virtual void CaptureStates(StateBlock& out) const = 0;
  virtual void ApplyStates(const StateBlock& block) = 0;

  // m: 16 floats, row by row, applied to row vectors (p' = p . M).
  virtual void SetTransform(Transform which, const float* m) = 0;
  virtual void GetTransform(Transform which, float* m) const = 0;
  // Top-left origin in pixels of the bound target; depth range minZ..maxZ.
  virtual void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) = 0;
  virtual void SetSamplerAnisotropy(int sampler, int level) = 0;
  virtual void SetSamplerLodBias(int sampler, float bias) = 0;

  // flags: CLEAR_COLOR, CLEAR_DEPTH; the whole bound target.
  virtual void Clear(u32 flags, u32 argb, float depth) = 0;
  virtual void Draw(Primitive prim, u32 primCount, const Vertex* vertices) = 0;
  virtual void DrawIndexed(Primitive prim, u32 vertexCount, u32 primCount, const std::uint16_t* indices,
                           const Vertex* vertices) = 0;

  // Render targets by id (> 0); 0 when the target cannot be made. Id 0 is the back buffer.
  virtual int CreateTarget(const TargetDesc& desc) = 0;
  virtual void DestroyTarget(int id) = 0;
  virtual void BindTarget(int id) = 0;
  virtual int GetBoundTarget() const = 0;
  // Whether the back end can render into that colour format.
  virtual bool CanRenderTo(Format format) const = 0;
  // Whether targets may have a depth texture (depth kind 2) that programs sample.
  virtual bool CanSampleDepth() const { return false; }
  // Copies the colour of the whole source onto the whole destination (scaled linearly when
  // linear, else nearest).
  virtual void CopyTarget(int destination, int source, bool linear) = 0;
  // Rebuilds the mip levels of a target made with colour kind 2 from its level 0 (after drawing
  // into it); other targets are left alone.
  virtual void GenerateTargetMips(int id) {}
  // Colour of a target as 4-byte pixels blue, green, red, alpha, rows top to bottom.
  virtual bool ReadPixels(int id, std::vector<std::uint8_t>& bgra, int& width, int& height) = 0;

  // GLSL 330 programs by id (> 0). On failure 0 and the compiler's or linker's text in error.
  // uniforms receives the program's active uniforms.
  virtual int CreateProgram(const char* vertex, const char* fragment,
                            std::vector<ProgramUniform>& uniforms, std::string& error) = 0;
  virtual void DestroyProgram(int id) = 0;

  // Textures by id (> 0) from rows of BGRA pixels top to bottom; 0 when one cannot be made.
  // SetTexture makes Draw and DrawIndexed multiply the vertex colour by the texture (0: none).
  virtual int CreateTexture(int width, int height, const std::uint8_t* bgra, bool linear) = 0;
  virtual void DestroyTexture(int id) = 0;
  virtual void SetTexture(int id) = 0;
  // Uniform values of a program by name: count elements of the type (Int and samplers as whole
  // floats; Mat4 rows applied to row vectors). Names the program lacks are ignored.
  virtual void SetUniform(int program, const char* name, UniformType type, const float* values, int count) = 0;
  // The texture a program's sampler on that unit reads (0: none).
  virtual void SetUnitTexture(int unit, int texture) = 0;
  // Whether textures may be made in the S3TC layouts; without it they must arrive as BGRA8.
  virtual bool SupportsCompressedTextures() const { return false; }
  // A texture with its whole mip chain: levels[face * desc.levels + level] holds that level's
  // TexLevelBytes (rows or block rows top to bottom). 0 when the description or a level's size
  // is wrong, or the device cannot make it.
  virtual int CreateTextureLevels(const TextureDesc& desc, const std::uint8_t* const* levels,
                                  const std::size_t* sizes) = 0;
  // Overwrites a rectangle of level 0 of a 2-D BGRA8 texture: height rows of width pixels, top
  // row first, pitch bytes from one row's start to the next (at least width * 4). False, changing
  // nothing, for an unknown, cube or compressed texture, a rectangle not wholly inside it, or a
  // short pitch.
  virtual bool UpdateTexture(int id, int x, int y, int width, int height, const std::uint8_t* bgra,
                             int pitch) = 0;
  // The device's own record of a texture (its format as stored); false for an unknown id.
  virtual bool GetTextureDesc(int id, TextureDesc& out) const = 0;
  // Texels of one face and level as BGRA rows top to bottom (compressed ones expanded).
  virtual bool ReadTexture(int id, int face, int level, std::vector<std::uint8_t>& bgra, int& width,
                           int& height) = 0;
  // The colour texture of a render target read by a program's sampler on that unit (a target
  // without one, or id 0, binds nothing). The target must not be the one drawn into.
  virtual void SetUnitTarget(int unit, int target) = 0;
  // The depth texture of a target (depth kind 2) read by a program's sampler on that unit as its
  // first channel; a target without one binds nothing.
  virtual void SetUnitTargetDepth(int unit, int target) {}
  // How a program's sampler on that unit reads: null leaves the texture's own settings (linear,
  // clamped, with its mips). Kept until changed; the layer's own pipeline never uses it.
  virtual void SetUnitSampler(int unit, const SamplerStates* states) = 0;
  // The program Draw and DrawIndexed draw with: its vertex inputs are location 0 the position,
  // 1 the colour, 2 the texture coordinates; 0 returns to the layer's own pipeline (transforms,
  // SetTexture, alpha test).
  virtual void SetProgram(int program) = 0;

  // Vertex or index buffers by id (> 0); 0 when the buffer cannot be made. WriteBuffer copies
  // bytes into [offset, offset + size), which must lie inside the buffer.
  virtual int CreateBuffer(u32 bytes, bool index, bool dynamic) = 0;
  virtual void DestroyBuffer(int id) = 0;
  virtual bool WriteBuffer(int id, u32 offset, const void* data, u32 size) = 0;
  // Vertex declarations by id (> 0); 0 when an element is outside the lists above, two feed
  // one location, or an element lies beyond 255 bytes.
  virtual int CreateVertexDeclaration(const VertexElement* elements, int count) = 0;
  virtual void DestroyVertexDeclaration(int id) = 0;
  // Draws with the bound target and render states, the declaration's elements read from the
  // streams. False, drawing nothing, for an unknown program, declaration or buffer, or an index
  // range outside the index buffer.
  virtual bool DrawStreams(const StreamDraw& draw) = 0;

  // Shows the back buffer (on a window) and starts the next frame.
  virtual void Present() = 0;
  // Returns once every command given so far has been carried out (nothing is read back).
  virtual void Finish() {}
  // The first error the graphics API reported since the last call; 0 when none.
  virtual unsigned TakeError() { return 0; }
};

// Draws a texture over the back buffer at (x, y) in pixels from the top-left corner, w by h, with
// no depth test or culling, blended by its alpha or opaque; the device's transforms and states
// are as before afterwards. Nothing when the back buffer has no size.
void DrawScreenQuad(IDevice& gfx, int texture, float x, float y, float w, float h, bool blend);

// The null back end: keeps the state cache, fills cleared targets in memory (draws leave pixels
// untouched) and records every call.
class NullDevice : public IDevice {
 public:
  struct DrawRecord {
    int target;
    Primitive prim;
    u32 primCount;
    std::vector<Vertex> vertices;  // in drawing order (indices resolved)
    StateBlock states;
    float transforms[TR_COUNT][16];
    int texture = 0;
    int program = 0;
  };

  NullDevice(int width, int height);
  // One line per call: the call's name and its arguments ("Clear 3 ff102030 1").
  const std::vector<std::string>& GetLog() const { return m_Log; }
  const std::vector<DrawRecord>& GetDraws() const { return m_Draws; }
  void ClearLog() {
    m_StreamDraws.clear();
    m_Log.clear();
    m_Draws.clear();
  }
  int GetPresentCount() const { return m_Presents; }
  // Makes CreateTarget fail (0) from now on, as a device out of memory would.
  void FailTargetCreation(bool fail) { m_FailTargets = fail; }
  // What the device offers, as a lesser card would: depth textures, R32F colour targets.
  void SetDepthTextures(bool on) { m_DepthTextures = on; }
  void SetFloatTargets(bool on) { m_FloatTargets = on; }

  Backend GetBackend() const override { return Backend::Null; }
  std::string GetDescription() const override { return "Null device"; }
  int GetMaxAnisotropy() const override { return 16; }
  void GetBackBufferSize(int& width, int& height) const override;
  bool ResizeBackBuffer(int width, int height) override;
  void SetState(State state, u32 value) override;
  u32 GetState(State state) const override { return m_States.values[state]; }
  void CaptureStates(StateBlock& out) const override { out = m_States; }
  void ApplyStates(const StateBlock& block) override;
  void SetTransform(Transform which, const float* m) override;
  void GetTransform(Transform which, float* m) const override;
  void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) override;
  void SetSamplerAnisotropy(int sampler, int level) override;
  void SetSamplerLodBias(int sampler, float bias) override;
  void Clear(u32 flags, u32 argb, float depth) override;
  void Draw(Primitive prim, u32 primCount, const Vertex* vertices) override;
  void DrawIndexed(Primitive prim, u32 vertexCount, u32 primCount, const std::uint16_t* indices,
                   const Vertex* vertices) override;
  int CreateTarget(const TargetDesc& desc) override;
  void DestroyTarget(int id) override;
  void BindTarget(int id) override;
  int GetBoundTarget() const override { return m_Bound; }
  bool CanRenderTo(Format format) const override;
  bool CanSampleDepth() const override { return m_DepthTextures; }
  void CopyTarget(int destination, int source, bool linear) override;
  bool ReadPixels(int id, std::vector<std::uint8_t>& bgra, int& width, int& height) override;
  // Compiles nothing: the uniforms are the "uniform TYPE NAME[N];" declarations of both texts
  // outside comments. "#error" in a text fails, as a compiler would.
  int CreateProgram(const char* vertex, const char* fragment, std::vector<ProgramUniform>& uniforms,
                    std::string& error) override;
  void DestroyProgram(int id) override;
  int GetProgramCount() const { return m_Programs; }
  // Buffers live in memory; BufferBytes shows their contents.
  int CreateBuffer(u32 bytes, bool index, bool dynamic) override;
  void DestroyBuffer(int id) override;
  bool WriteBuffer(int id, u32 offset, const void* data, u32 size) override;
  const std::vector<std::uint8_t>* BufferBytes(int id) const;
  int CreateVertexDeclaration(const VertexElement* elements, int count) override;
  void DestroyVertexDeclaration(int id) override;
  // The elements of a live declaration; null otherwise.
  const std::vector<VertexElement>* GetVertexDeclaration(int id) const;
  // Records the draw and returns true.
  bool DrawStreams(const StreamDraw& draw) override;
  const std::vector<StreamDraw>& GetStreamDraws() const { return m_StreamDraws; }
  int CreateTexture(int width, int height, const std::uint8_t* bgra, bool linear) override;
  void DestroyTexture(int id) override;
  void SetTexture(int id) override;
  void SetUniform(int program, const char* name, UniformType type, const float* values, int count) override;
  void SetUnitTexture(int unit, int texture) override;
  int CreateTextureLevels(const TextureDesc& desc, const std::uint8_t* const* levels,
                          const std::size_t* sizes) override;
  // Writes into the texture's stored level 0 and logs "UpdateTexture ID X Y W H".
  bool UpdateTexture(int id, int x, int y, int width, int height, const std::uint8_t* bgra,
                     int pitch) override;
  int GetTextureUpdateCount() const { return m_TextureUpdates; }
  bool GetTextureDesc(int id, TextureDesc& out) const override;
  bool ReadTexture(int id, int face, int level, std::vector<std::uint8_t>& bgra, int& width,
                   int& height) override;
  // Binds the target's id as a negative texture id: GetUnitTexture(unit) == -target.
  void SetUnitTarget(int unit, int target) override;
  // The same for its depth texture, logged as its own call.
  void SetUnitTargetDepth(int unit, int target) override;
  void SetUnitSampler(int unit, const SamplerStates* states) override;
  // The states last set for a unit; null when it uses the texture's own.
  const SamplerStates* GetUnitSampler(int unit) const;
  void SetProgram(int program) override;
  int GetProgram() const { return m_Program; }
  // The values last set for a program's uniform; null when none were.
  const std::vector<float>* GetUniform(int program, const std::string& name) const;
  int GetUnitTexture(int unit) const;
  int GetTexture() const { return m_Texture; }
  int GetTextureCount() const { return m_Textures; }
  int GetBufferCount() const;
  // Makes CreateBuffer fail (0) from now on.
  void FailBufferCreation(bool fail) { m_FailBuffers = fail; }
  void Present() override;

 private:
  struct Image {
    bool live = false;
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
  };
  Image* Find(int id);
  void Log(const char* format, ...);

  std::vector<Image> m_Images;  // [0] the back buffer
  StateBlock m_States;
  float m_Transforms[TR_COUNT][16];
  int m_Bound = 0;
  int m_Presents = 0;
  int m_NextProgram = 1;
  int m_Programs = 0;
  std::vector<std::pair<bool, std::vector<std::uint8_t>>> m_Buffers;  // by id - 1: live, bytes
  bool m_FailBuffers = false;
  std::vector<StreamDraw> m_StreamDraws;
  std::vector<std::pair<bool, std::vector<VertexElement>>> m_Declarations;  // by id - 1: live, elements
  int m_NextTexture = 1, m_Textures = 0, m_Texture = 0, m_TextureUpdates = 0;
  bool m_FailTargets = false;
  bool m_DepthTextures = true, m_FloatTargets = true;
  std::vector<std::string> m_Log;
  std::map<std::pair<int, std::string>, std::vector<float>> m_Uniforms;
  std::map<int, int> m_UnitTextures;
  std::map<int, SamplerStates> m_UnitSamplers;
  struct TexRecord {
    TextureDesc desc;
    std::vector<std::vector<std::uint8_t>> levels;
  };
  std::map<int, TexRecord> m_TexRecords;
  int m_Program = 0;
  std::vector<DrawRecord> m_Draws;
};

// OpenGL 3.3 core in the main window (an SDL window made with OpenGL); null with a reason when no
// context can be made. The frame is drawn into an off-screen back buffer of width x height that
// Present shows in the window.
std::unique_ptr<IDevice> CreateWindowDevice(void* sdlWindow, int width, int height, bool vsync,
                                            std::string& error);
// Keeps every library loaded now (the GL driver among them) loaded until exit, so that the
// allocations a driver holds at exit are reported under its name instead of an unloaded module.
void PinGraphicsLibraries();

// OpenGL 3.3 core without a visible window (a hidden one of its own), for tests, tools and
// benchmarks; null with a reason when no context can be made.
std::unique_ptr<IDevice> CreateOffscreenDevice(int width, int height, std::string& error);

}  // namespace Platform::Gfx
