// The null graphics back end and the layer's shared helpers.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/plGfx.h"

namespace Platform::Gfx {

// The block is zeroed first, so a state not set below reads as 0. NullDevice starts from these
// values; ResizeBackBuffer leaves them alone.
StateBlock DefaultStates() {
  StateBlock b{};
  b.values[ST_CULL] = CULL_CCW;
  b.values[ST_ZENABLE] = 1;
  b.values[ST_ZWRITE] = 1;
  b.values[ST_ZFUNC] = CMP_LESSEQUAL;
  b.values[ST_BLEND] = 0;
  b.values[ST_SRCBLEND] = BL_ONE;
  b.values[ST_DSTBLEND] = BL_ZERO;
  b.values[ST_BLENDFACTOR] = 0xFFFFFFFF;
  b.values[ST_ALPHATEST] = 0;
  b.values[ST_ALPHAFUNC] = CMP_ALWAYS;
  b.values[ST_ALPHAREF] = 0;
  b.values[ST_FILL] = FILL_SOLID;
  b.values[ST_COLORWRITE] = 0xF;
  return b;
}

// Draws two textured triangles through the ordinary Draw path, then puts back the states and the
// transforms it changed. Program and texture are not restored: both are 0 on return, so a caller
// that needs its own must set them again.
void DrawScreenQuad(IDevice& gfx, int texture, float x, float y, float w, float h, bool blend) {
  int screenW = 0, screenH = 0;
  gfx.GetBackBufferSize(screenW, screenH);
  // Both sizes are divisors in the projection below. Leaving here, before anything is captured or
  // set, means there is nothing to restore.
  if (screenW <= 0 || screenH <= 0) return;
  const float sw = float(screenW), sh = float(screenH);
  // Pixels from the top-left corner, y down, onto clip space, y up.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The translation sits in elements 12 and 13 and moves the origin to the screen centre. The
  // projection then scales by 2 / sw and -2 / sh: on an 800 by 600 buffer the point (200, 150)
  // becomes (-200, -150), then (-0.5, 0.5).
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -sw / 2, -sh / 2, 0, 1};
  // Depth becomes z * 0.5 - 0.5, so the quad's z of 2 lands at 0.5.
  const float proj[16] = {2 / sw, 0, 0, 0, 0, -2 / sh, 0, 0, 0, 0, 0.5f, 0, 0, 0, -0.5f, 1};
  float saved[TR_COUNT][16];
  // Saving has to come before the first SetTransform and SetState, since the originals are read
  // back from the device.
  for (int t = 0; t < TR_COUNT; ++t) gfx.GetTransform(Transform(t), saved[t]);
  StateBlock states;
  gfx.CaptureStates(states);
  gfx.SetTransform(TR_WORLD, identity);
  gfx.SetTransform(TR_VIEW, view);
  gfx.SetTransform(TR_PROJECTION, proj);
  gfx.SetState(ST_ZENABLE, 0);
  gfx.SetState(ST_ZWRITE, 0);
  // The y flip in the projection reverses the winding of the triangles, so culling is turned off
  // rather than matched to it.
  gfx.SetState(ST_CULL, CULL_NONE);
  gfx.SetState(ST_ALPHATEST, 0);
  gfx.SetState(ST_FILL, FILL_SOLID);
  gfx.SetState(ST_COLORWRITE, 0xF);
  gfx.SetState(ST_BLEND, blend ? 1 : 0);
  if (blend) {
    gfx.SetState(ST_SRCBLEND, BL_SRCALPHA);
    gfx.SetState(ST_DSTBLEND, BL_INVSRCALPHA);
  }
  gfx.SetProgram(0);
  gfx.SetTexture(texture);
  const u32 white = 0xFFFFFFFFu;
  const float r = x + w, b = y + h;
  const Vertex v[6] = {{x, y, 2, white, 0, 0}, {r, y, 2, white, 1, 0}, {x, b, 2, white, 0, 1},
                       {x, b, 2, white, 0, 1}, {r, y, 2, white, 1, 0}, {r, b, 2, white, 1, 1}};
  gfx.Draw(PRIM_TRIANGLELIST, 2, v);
  gfx.SetTexture(0);
  gfx.ApplyStates(states);
  for (int t = 0; t < TR_COUNT; ++t) gfx.SetTransform(Transform(t), saved[t]);
}

// Separate lines and triangles use 2 and 3 vertices each. A strip shares them: 4 triangles need 6
// vertices. Zero triangles must give 0 and not 2, because Draw copies this many vertices from the
// caller.
u32 VertexCount(Primitive prim, u32 primCount) {
  switch (prim) {
    case PRIM_LINELIST:
      return primCount * 2;
    case PRIM_TRIANGLELIST:
      return primCount * 3;
    case PRIM_TRIANGLESTRIP:
      return primCount ? primCount + 2 : 0;
  }
  return 0;
}

// Gives the exact byte size that CheckTextureLevels demands of a level. A size that is not
// positive gives 0.
std::size_t TexLevelBytes(TexFormat format, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  if (format == TexFormat::BGRA8) return std::size_t(width) * std::size_t(height) * 4;
  // Compressed formats store whole 4 by 4 blocks, so sizes round up: 5 by 5 takes 2 * 2 blocks, 32
  // bytes in DXT1 and 64 in the others. A 1 by 1 level still costs a full block.
  const std::size_t blocks = std::size_t((width + 3) / 4) * std::size_t((height + 3) / 4);
  return blocks * (format == TexFormat::DXT1 ? 8 : 16);
}

// Expects levels and sizes to hold faces * desc.levels entries, one face after another, each from
// its largest level down. The description is checked first, because its level count decides how
// far both arrays are read.
bool CheckTextureLevels(const TextureDesc& desc, const std::uint8_t* const* levels,
                        const std::size_t* sizes) {
  if (desc.width < 1 || desc.height < 1 || desc.width > 16384 || desc.height > 16384 || !levels || !sizes)
    return false;
  if (desc.cube && desc.width != desc.height) return false;
  int chain = 1;
  // Counts the levels down to 1 by 1 from the longer side: 256 by 64 allows 9, and 5 by 5 allows 3
  // (5, 2, 1).
  for (int s = std::max(desc.width, desc.height); s > 1; s /= 2) ++chain;
  if (desc.levels < 1 || desc.levels > chain) return false;
  const int faces = desc.cube ? 6 : 1;
  for (int f = 0; f < faces; ++f)
    for (int l = 0; l < desc.levels; ++l) {
      // With 3 levels per face, level 1 of face 2 is entry 7. CreateTextureLevels stores the data
      // in this order and ReadTexture looks it up the same way.
      const std::size_t i = std::size_t(f * desc.levels + l);
      // The shorter side reaches 0 before the longer one does, so it is held at 1: level 7 of a
      // 256 by 64 texture is 2 by 1.
      const int w = std::max(desc.width >> l, 1), h = std::max(desc.height >> l, 1);
      if (!levels[i] || sizes[i] != TexLevelBytes(desc.format, w, h)) return false;
    }
  return true;
}

// Accepts only a rectangle that lies wholly inside a flat BGRA8 texture; nothing is clipped.
bool CheckTextureUpdate(const TextureDesc& desc, int x, int y, int width, int height,
                        const std::uint8_t* bgra, int pitch) {
  if (desc.cube || desc.format != TexFormat::BGRA8 || !bgra || width < 1 || height < 1) return false;
  // The sums are made in 64 bits because x + width could overflow an int and slip under the limit.
  if (x < 0 || y < 0 || std::int64_t(x) + width > desc.width || std::int64_t(y) + height > desc.height)
    return false;
  // Pitch is in bytes and may include padding: 10 pixels need at least 40. Negative pitches fail
  // here too.
  return std::int64_t(pitch) >= std::int64_t(width) * 4;
}

namespace {
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Image 0 is the back buffer, so its slot must exist before ResizeBackBuffer fills it. The log is
// cleared last so that it starts with the caller's first call and not with this resize.
NullDevice::NullDevice(int width, int height) : m_States(DefaultStates()) {
  for (auto& t : m_Transforms) std::memcpy(t, kIdentity, sizeof kIdentity);
  m_Images.resize(1);
  ResizeBackBuffer(width, height);
  m_Log.clear();
}

void NullDevice::Log(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 255 characters and still ends in a terminator.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  m_Log.emplace_back(line);
}

// Turns an id into its slot, or null if the id is out of range or not live. Slots are reset by
// DestroyTarget and reused by CreateTarget, so keep the id rather than the pointer.
NullDevice::Image* NullDevice::Find(int id) {
  if (id < 0 || id >= int(m_Images.size()) || !m_Images[id].live) return nullptr;
  return &m_Images[id];
}

void NullDevice::GetBackBufferSize(int& width, int& height) const {
  width = m_Images[0].width;
  height = m_Images[0].height;
}

// A refused size returns before anything changes, so the old buffer stays whole. An accepted one
// discards the contents and zeroes the pixels, even when the size is the same.
bool NullDevice::ResizeBackBuffer(int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  Image& bb = m_Images[0];
  bb.live = true;
  bb.width = width;
  bb.height = height;
  bb.bgra.assign(std::size_t(width) * height * 4, 0);
  Log("ResizeBackBuffer %d %d", width, height);
  return true;
}

// Changes the current block, which Draw and DrawIndexed copy into their records. A change after a
// draw does not alter what that draw recorded.
void NullDevice::SetState(State state, u32 value) {
  m_States.values[state] = value;
  Log("SetState %d %x", int(state), value);
}

// Replaces all the states at once and leaves a single log entry, unlike a run of SetState calls.
void NullDevice::ApplyStates(const StateBlock& block) {
  m_States = block;
  Log("ApplyStates");
}

void NullDevice::SetTransform(Transform which, const float* m) {
  std::memcpy(m_Transforms[which], m, sizeof m_Transforms[which]);
  Log("SetTransform %d", int(which));
}

void NullDevice::GetTransform(Transform which, float* m) const {
  std::memcpy(m, m_Transforms[which], sizeof m_Transforms[which]);
}

void NullDevice::SetViewport(int x, int y, int width, int height, float minZ, float maxZ) {
  Log("SetViewport %d %d %d %d %g %g", x, y, width, height, minZ, maxZ);
}

void NullDevice::SetSamplerAnisotropy(int sampler, int level) {
  Log("SetSamplerAnisotropy %d %d", sampler, level);
}

void NullDevice::SetSamplerLodBias(int sampler, float bias) {
  Log("SetSamplerLodBias %d %g", sampler, bias);
}

// Fills the whole bound image whatever the viewport. Depth is only logged, and a target without
// pixel storage is left alone because its loop has nothing to visit.
void NullDevice::Clear(u32 flags, u32 argb, float depth) {
  Log("Clear %u %08x %g", flags, argb, depth);
  Image* img = Find(m_Bound);
  if (!img || !(flags & CLEAR_COLOR)) return;
  // Bytes go lowest first, giving B, G, R, A in memory: 0xFF102030 is stored as 30 20 10 FF.
  const std::uint8_t px[4] = {std::uint8_t(argb), std::uint8_t(argb >> 8),
                              std::uint8_t(argb >> 16), std::uint8_t(argb >> 24)};
  for (std::size_t i = 0; i < img->bgra.size(); i += 4) std::memcpy(&img->bgra[i], px, 4);
}

// Records everything the draw depends on by value: target, states, transforms, texture, program
// and vertices. Later calls therefore cannot change an earlier record.
void NullDevice::Draw(Primitive prim, u32 primCount, const Vertex* vertices) {
  Log("Draw %u %u", u32(prim), primCount);
  DrawRecord r{m_Bound, prim, primCount, {}, m_States, {}, m_Texture, m_Program};
  std::memcpy(r.transforms, m_Transforms, sizeof m_Transforms);
  r.vertices.assign(vertices, vertices + VertexCount(prim, primCount));
  m_Draws.push_back(std::move(r));
}

// Resolves the indices so that the record holds a plain vertex list in drawing order, with no
// index data.
void NullDevice::DrawIndexed(Primitive prim, u32 vertexCount, u32 primCount,
                             const std::uint16_t* indices, const Vertex* vertices) {
  Log("DrawIndexed %u %u %u", u32(prim), vertexCount, primCount);
  DrawRecord r{m_Bound, prim, primCount, {}, m_States, {}, m_Texture, m_Program};
  std::memcpy(r.transforms, m_Transforms, sizeof m_Transforms);
  const u32 n = VertexCount(prim, primCount);
  // An index at or beyond vertexCount is skipped, so the record can hold fewer vertices than its
  // primCount implies: indices 0, 1, 9 with 3 vertices record two.
  for (u32 i = 0; i < n; ++i)
    if (indices[i] < vertexCount) r.vertices.push_back(vertices[indices[i]]);
  m_Draws.push_back(std::move(r));
}

// Returns 0 on failure, which can't clash with a target because 0 is the back buffer.
// m_FailTargets makes every request fail.
int NullDevice::CreateTarget(const TargetDesc& desc) {
  if (m_FailTargets || desc.width <= 0 || desc.height <= 0 || desc.width > 16384 ||
      desc.height > 16384) {
    Log("CreateTarget failed %d %d", desc.width, desc.height);
    return 0;
  }
  // The search starts past the back buffer and takes the lowest free slot, so the id of a
  // destroyed target can come back for a new one.
  std::size_t id = 1;
  while (id < m_Images.size() && m_Images[id].live) ++id;
  if (id == m_Images.size()) m_Images.emplace_back();
  Image& img = m_Images[id];
  img.live = true;
  img.width = desc.width;
  img.height = desc.height;
  // A target of kind 0 gets no pixels. CopyTarget and ReadPixels take the empty vector as a sign
  // that there is no colour to read.
  img.bgra.assign(desc.kind ? std::size_t(desc.width) * desc.height * 4 : 0, 0);
  Log("CreateTarget %d %d %d %d %d", int(id), desc.width, desc.height, desc.kind, desc.depthKind);
  return int(id);
}

// The back buffer can't be destroyed. If the bound target goes, drawing falls back to image 0, so
// m_Bound does not name a freed slot that a new target might take over.
void NullDevice::DestroyTarget(int id) {
  Log("DestroyTarget %d", id);
  if (id <= 0 || !Find(id)) return;
  m_Images[id] = Image{};
  if (m_Bound == id) m_Bound = 0;
}

// An id that is not live binds the back buffer instead; the log still shows the id that was asked
// for.
void NullDevice::BindTarget(int id) {
  Log("BindTarget %d", id);
  m_Bound = Find(id) ? id : 0;
}

bool NullDevice::CanRenderTo(Format format) const {
  return format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8 || format == FMT_R5G6B5 ||
         format == FMT_A4R4G4B4 || (format == FMT_R32F && m_FloatTargets);
}

// Scales the whole source onto the whole destination. The linear flag is logged but does not
// affect the result.
void NullDevice::CopyTarget(int destination, int source, bool linear) {
  Log("CopyTarget %d %d %d", destination, source, int(linear));
  Image* d = Find(destination);
  Image* s = Find(source);
  if (!d || !s || d == s || d->bgra.empty() || s->bgra.empty()) return;
  // Nearest sampling at pixel centres; enough for a back end that only clears.
  for (int y = 0; y < d->height; ++y)
    for (int x = 0; x < d->width; ++x) {
      // Going from 4 pixels to 2, x = 0 reads source 0.5 * 4 / 2 = 1 and x = 1 reads 3. As x + 0.5
      // stays below the destination width, the result stays inside the source.
      const int sx = int((x + 0.5) * s->width / d->width);
      const int sy = int((y + 0.5) * s->height / d->height);
      std::memcpy(&d->bgra[(std::size_t(y) * d->width + x) * 4],
                  &s->bgra[(std::size_t(sy) * s->width + sx) * 4], 4);
    }
}

// Hands out a copy. On failure the three outputs keep their old values.
bool NullDevice::ReadPixels(int id, std::vector<std::uint8_t>& bgra, int& width, int& height) {
  Image* img = Find(id);
  if (!img || img->bgra.empty()) return false;
  bgra = img->bgra;
  width = img->width;
  height = img->height;
  return true;
}

void NullDevice::Present() {
  ++m_Presents;
  Log("Present");
}

namespace {

// The text without // and /* */ comments.
std::string StripComments(const char* text) {
  std::string out;
  for (const char* p = text; *p;) {
    // The newline that ends a line comment is not consumed here, so it is copied and still
    // separates the words around it.
    if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      p += 2;
      while (*p && !(p[0] == '*' && p[1] == '/')) ++p;
      // An unclosed comment stops at the terminator, and stepping 2 further would run past the end
      // of the text.
      if (*p) p += 2;
      out += ' ';
    } else {
      out += *p++;
    }
  }
  return out;
}

UniformType TypeOf(const std::string& t) {
  if (t == "float") return UniformType::Float;
  if (t == "vec2") return UniformType::Vec2;
  if (t == "vec3") return UniformType::Vec3;
  if (t == "vec4") return UniformType::Vec4;
  if (t == "mat4") return UniformType::Mat4;
  if (t == "int") return UniformType::Int;
  if (t == "sampler2D") return UniformType::Sampler2D;
  if (t == "samplerCube") return UniformType::SamplerCube;
  return UniformType::Other;
}

// Finds declarations by searching the text, without parsing the shader: "uniform vec4 c[3];" gives
// type Vec4, name c and count 3. Results are added to out, so CreateProgram can gather both stages
// in one list.
void ScanUniforms(const char* text, std::vector<ProgramUniform>& out) {
  const std::string s = StripComments(text);
  std::size_t pos = 0;
  // Skips spaces, reads one identifier and moves p past it. The result is empty when the next
  // character can't belong to a name.
  auto word = [&](std::size_t& p) {
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
    const std::size_t start = p;
    while (p < s.size() && (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '_')) ++p;
    return s.substr(start, p - start);
  };
  while ((pos = s.find("uniform", pos)) != std::string::npos) {
    // Rejects longer words that merely contain the keyword, such as "uniforms" or "myuniform".
    const bool boundary = (pos == 0 || !std::isalnum(static_cast<unsigned char>(s[pos - 1]))) &&
                          pos + 7 < s.size() && std::isspace(static_cast<unsigned char>(s[pos + 7]));
    // Moving on before the test matters: otherwise a rejected match would be found again without
    // end.
    pos += 7;
    if (!boundary) continue;
    std::size_t p = pos;
    ProgramUniform u;
    u.type = TypeOf(word(p));
    u.name = word(p);
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
    // A name without brackets keeps the default count. With brackets the count is at least 1, even
    // if no number follows directly.
    if (p < s.size() && s[p] == '[') u.count = std::max(1, std::atoi(s.c_str() + p + 1));
    if (u.name.empty()) continue;
    bool known = false;
    // A uniform declared in both stages is listed once, with the type and count seen first.
    for (auto& v : out) known |= v.name == u.name;
    if (!known) out.push_back(u);
  }
}

}  // namespace

// Nothing is compiled. A program fails only when "#error" appears outside comments, and as
// conditionals are not evaluated, one in an inactive branch counts too. Ids come from a counter
// that only goes up, and 0 means failure.
int NullDevice::CreateProgram(const char* vertex, const char* fragment,
                              std::vector<ProgramUniform>& uniforms, std::string& error) {
  uniforms.clear();
  for (const char* text : {vertex, fragment}) {
    if (std::strstr(StripComments(text).c_str(), "#error")) {
      error = "#error in the source";
      Log("CreateProgram failed");
      return 0;
    }
    ScanUniforms(text, uniforms);
  }
  ++m_Programs;
  Log("CreateProgram %d", m_NextProgram);
  return m_NextProgram++;
}

void NullDevice::DestroyProgram(int id) {
  if (id > 0) --m_Programs;
  Log("DestroyProgram %d", id);
}

// The id is the slot's position plus 1, leaving 0 for failure. Slots are not reused, so an old id
// does not come to mean a newer buffer. Contents start as zeros.
int NullDevice::CreateBuffer(u32 bytes, bool index, bool dynamic) {
  if (m_FailBuffers || bytes == 0 || bytes > (1u << 30)) {
    Log("CreateBuffer failed %u", bytes);
    return 0;
  }
  m_Buffers.emplace_back(true, std::vector<std::uint8_t>(bytes));
  Log("CreateBuffer %d %u %d %d", int(m_Buffers.size()), bytes, int(index), int(dynamic));
  return int(m_Buffers.size());
}

// Only a live buffer is destroyed and logged; a second call with the same id does nothing.
void NullDevice::DestroyBuffer(int id) {
  if (id < 1 || id > int(m_Buffers.size()) || !m_Buffers[std::size_t(id) - 1].first) return;
  m_Buffers[std::size_t(id) - 1].first = false;
  // Swapping with an empty vector gives the memory back, while clear() would keep the capacity.
  std::vector<std::uint8_t>().swap(m_Buffers[std::size_t(id) - 1].second);
  Log("DestroyBuffer %d", id);
}

bool NullDevice::WriteBuffer(int id, u32 offset, const void* data, u32 size) {
  if (id < 1 || id > int(m_Buffers.size()) || !m_Buffers[std::size_t(id) - 1].first) return false;
  auto& bytes = m_Buffers[std::size_t(id) - 1].second;
  // Comparing with the space left avoids a sum that could wrap in 32 bits. In a 100-byte buffer,
  // offset 90 takes 10 bytes but not 11.
  if (offset > bytes.size() || size > bytes.size() - offset) return false;
  if (size) std::memcpy(bytes.data() + offset, data, size);
  return true;
}

const std::vector<std::uint8_t>* NullDevice::BufferBytes(int id) const {
  if (id < 1 || id > int(m_Buffers.size()) || !m_Buffers[std::size_t(id) - 1].first) return nullptr;
  return &m_Buffers[std::size_t(id) - 1].second;
}

// Maps each supported usage and index to its own location from 0 to 15; -1 means unsupported.
// Texture coordinates 0 to 5 take 2 to 7. ValidDeclaration relies on no two pairs sharing a
// location.
int AttributeLocation(DeclUsage usage, u32 index) {
  switch (usage) {
    case DU_POSITION: return index == 0 ? 0 : index == 1 ? 8 : -1;
    case DU_COLOR: return index == 0 ? 1 : index == 1 ? 15 : index == 2 ? 9 : -1;
    case DU_TEXCOORD: return index < 6 ? int(2 + index) : -1;
    case DU_NORMAL: return index == 0 ? 10 : -1;
    case DU_BLENDWEIGHT: return index == 0 ? 11 : -1;
    case DU_BLENDINDICES: return index == 0 ? 12 : -1;
    case DU_TANGENT: return index == 0 ? 13 : -1;
    case DU_BINORMAL: return index == 0 ? 14 : -1;
  }
  return -1;
}

// The table is indexed by the enum value, so its order must follow DeclType. Types beyond it give
// 0, which ValidDeclaration treats as an error.
u32 DeclTypeSize(DeclType type) {
  static const u32 kSizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8};
  return u32(type) < sizeof kSizes / sizeof kSizes[0] ? kSizes[type] : 0;
}

bool ValidDeclaration(const VertexElement* elements, int count) {
  if (!elements || count <= 0 || count > 16) return false;
  unsigned used = 0;
  for (int i = 0; i < count; ++i) {
    const VertexElement& e = elements[i];
    const int location = AttributeLocation(e.usage, e.usageIndex);
    const u32 size = DeclTypeSize(e.type);
    // The location is tested first because shifting by -1 is undefined. The mask has one bit per
    // location and so catches duplicates. An element may end exactly at byte 256: 12 bytes at
    // offset 244 pass, at 248 they fail.
    if (location < 0 || !size || e.stream > 1 || e.offset + size > 256 || (used & (1u << location))) return false;
    used |= 1u << location;
  }
  return true;
}

// Copies the elements, so the caller's array is not needed afterwards. Ids work as for buffers:
// position plus 1, with 0 for a refused declaration.
int NullDevice::CreateVertexDeclaration(const VertexElement* elements, int count) {
  if (!ValidDeclaration(elements, count)) return 0;
  m_Declarations.emplace_back(true, std::vector<VertexElement>(elements, elements + count));
  Log("CreateVertexDeclaration %d %d", int(m_Declarations.size()), count);
  return int(m_Declarations.size());
}

void NullDevice::DestroyVertexDeclaration(int id) {
  if (id < 1 || id > int(m_Declarations.size()) || !m_Declarations[std::size_t(id) - 1].first) return;
  m_Declarations[std::size_t(id) - 1].first = false;
  Log("DestroyVertexDeclaration %d", id);
}

const std::vector<VertexElement>* NullDevice::GetVertexDeclaration(int id) const {
  if (id < 1 || id > int(m_Declarations.size()) || !m_Declarations[std::size_t(id) - 1].first) return nullptr;
  return &m_Declarations[std::size_t(id) - 1].second;
}

// Stores the request as given, without looking up the program or buffers it names, and reports
// success.
bool NullDevice::DrawStreams(const StreamDraw& d) {
  m_StreamDraws.push_back(d);
  Log("DrawStreams %d %d %u %u %d", d.program, d.indexBuffer, d.startIndex, d.primCount, d.vertexCount);
  return true;
}

// The pixels are ignored and no TexRecord is made, so UpdateTexture, GetTextureDesc and
// ReadTexture return false for such an id. The id counter is shared with CreateTextureLevels,
// which keeps the two kinds distinct.
int NullDevice::CreateTexture(int width, int height, const std::uint8_t*, bool) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return 0;
  ++m_Textures;
  Log("CreateTexture %d %d %d", m_NextTexture, width, height);
  return m_NextTexture++;
}

int NullDevice::CreateTextureLevels(const TextureDesc& desc, const std::uint8_t* const* levels,
                                    const std::size_t* sizes) {
  // Like a device without S3TC: compressed layouts are refused.
  if (desc.format != TexFormat::BGRA8 || !CheckTextureLevels(desc, levels, sizes)) {
    Log("CreateTextureLevels failed");
    return 0;
  }
  TexRecord& r = m_TexRecords[m_NextTexture];
  r.desc = desc;
  const int faces = desc.cube ? 6 : 1;
  // Each level is copied whole; the sizes were checked against the description above.
  for (int i = 0; i < faces * desc.levels; ++i) r.levels.emplace_back(levels[i], levels[i] + sizes[i]);
  ++m_Textures;
  Log("CreateTextureLevels %d %d %d %d%s", m_NextTexture, desc.width, desc.height, desc.levels,
      desc.cube ? " cube" : "");
  return m_NextTexture++;
}

// Changes level 0 only; smaller levels keep their old pixels. Failed calls write nothing and are
// not counted in m_TextureUpdates.
bool NullDevice::UpdateTexture(int id, int x, int y, int width, int height, const std::uint8_t* bgra,
                               int pitch) {
  auto it = m_TexRecords.find(id);
  if (it == m_TexRecords.end() || !CheckTextureUpdate(it->second.desc, x, y, width, height, bgra, pitch)) {
    Log("UpdateTexture failed");
    return false;
  }
  std::vector<std::uint8_t>& level = it->second.levels[0];
  const std::size_t rowBytes = std::size_t(width) * 4;
  // Rows are copied singly because the source steps by pitch and the texture by its own width. In
  // a texture 8 wide, x = 2, y = 1 starts at byte (8 + 2) * 4 = 40.
  for (int row = 0; row < height; ++row)
    std::memcpy(&level[(std::size_t(y + row) * std::size_t(it->second.desc.width) + std::size_t(x)) * 4],
                bgra + std::size_t(row) * std::size_t(pitch), rowBytes);
  ++m_TextureUpdates;
  Log("UpdateTexture %d %d %d %d %d", id, x, y, width, height);
  return true;
}

bool NullDevice::GetTextureDesc(int id, TextureDesc& out) const {
  auto it = m_TexRecords.find(id);
  if (it == m_TexRecords.end()) return false;
  out = it->second.desc;
  return true;
}

// Returns a copy of one level with its size, halved per level and held at 1 as in
// CheckTextureLevels. The outputs are untouched on failure.
bool NullDevice::ReadTexture(int id, int face, int level, std::vector<std::uint8_t>& bgra, int& width,
                             int& height) {
  auto it = m_TexRecords.find(id);
  if (it == m_TexRecords.end()) return false;
  const TextureDesc& d = it->second.desc;
  if (face < 0 || face >= (d.cube ? 6 : 1) || level < 0 || level >= d.levels) return false;
  bgra = it->second.levels[std::size_t(face * d.levels + level)];
  width = std::max(d.width >> level, 1);
  height = std::max(d.height >> level, 1);
  return true;
}

// Targets share the unit map with textures and are stored negated: GetUnitTexture returns -3 for
// target 3, but 3 for texture 3.
void NullDevice::SetUnitTarget(int unit, int target) {
  m_UnitTextures[unit] = -target;
  Log("SetUnitTarget %d %d", unit, target);
}

// Stores the same value as SetUnitTarget, so only the log tells a depth binding from a colour one.
void NullDevice::SetUnitTargetDepth(int unit, int target) {
  m_UnitTextures[unit] = -target;
  Log("SetUnitTargetDepth %d %d", unit, target);
}

// Null removes the unit's override, after which GetUnitSampler returns null again. The states are
// copied.
void NullDevice::SetUnitSampler(int unit, const SamplerStates* states) {
  if (states) m_UnitSamplers[unit] = *states;
  else m_UnitSamplers.erase(unit);
}

const SamplerStates* NullDevice::GetUnitSampler(int unit) const {
  auto it = m_UnitSamplers.find(unit);
  return it == m_UnitSamplers.end() ? nullptr : &it->second;
}

void NullDevice::SetProgram(int program) {
  m_Program = program;
  Log("SetProgram %d", program);
}

// Erasing an id without a record does nothing, so this also serves textures from CreateTexture.
// The current texture is unbound so that later draws don't record a destroyed id.
void NullDevice::DestroyTexture(int id) {
  m_TexRecords.erase(id);
  if (id > 0) --m_Textures;
  if (m_Texture == id) m_Texture = 0;
  Log("DestroyTexture %d", id);
}

void NullDevice::SetTexture(int id) {
  m_Texture = id;
  Log("SetTexture %d", id);
}

void NullDevice::SetUniform(int program, const char* name, UniformType type, const float* values, int count) {
  // Floats per element, indexed by UniformType, so the order must follow that enum. An entry of 3
  // with a count of 2 stores 6 floats.
  static const int kFloats[] = {1, 2, 3, 4, 16, 1, 1, 1, 0};
  const int n = kFloats[int(type)] * (count > 0 ? count : 0);
  // The key pairs program and name, so programs don't share values. Each call replaces the whole
  // stored array; a count of 0 or less leaves it empty.
  m_Uniforms[{program, name}].assign(values, values + n);
  Log("SetUniform %d %s %d", program, name, count);
}

void NullDevice::SetUnitTexture(int unit, int texture) {
  m_UnitTextures[unit] = texture;
  Log("SetUnitTexture %d %d", unit, texture);
}

// Null means the uniform was not set for this program, while an empty vector means it was set with
// no values.
const std::vector<float>* NullDevice::GetUniform(int program, const std::string& name) const {
  auto it = m_Uniforms.find({program, name});
  return it == m_Uniforms.end() ? nullptr : &it->second;
}

// Positive for a texture, negative for a target, 0 for a unit that was not set or was set to 0.
int NullDevice::GetUnitTexture(int unit) const {
  auto it = m_UnitTextures.find(unit);
  return it == m_UnitTextures.end() ? 0 : it->second;
}

int NullDevice::GetBufferCount() const {
  int n = 0;
  // Adds 1 per live buffer. Destroyed ones keep their slot, so the size of m_Buffers would count
  // too many.
  for (auto& b : m_Buffers) n += b.first;
  return n;
}

}  // namespace Platform::Gfx
