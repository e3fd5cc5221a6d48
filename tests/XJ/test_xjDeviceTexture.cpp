// Device copies of texture images: whole mip chains, S3TC blocks uploaded as they are where the
// device takes them (expanded elsewhere), cube faces, and the device's refusal of levels that do
// not match their description. Texels are read back from the device.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "XJ/xjImage.h"
#include "XJ/xjTexture.h"
#include "platform/plGfx.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Tightly packed texels in memory order blue, green, red, alpha: Fill(1, 1, 0, 0, 255) is one
// opaque red texel.
Bytes Fill(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a = 255) {
  Bytes out;
  for (int i = 0; i < width * height; ++i) out.insert(out.end(), {b, g, r, a});
  return out;
}

// One DXT1 block of a single 5:6:5 colour (every index 0).
Bytes SolidBlock(std::uint16_t rgb565) {
  // The first two bytes are the colour, low byte first, the next two the second colour, and the
  // last four the indices. Index 0 picks the first colour, so the second one does not show.
  return {std::uint8_t(rgb565), std::uint8_t(rgb565 >> 8), 0, 0, 0, 0, 0, 0};
}

// Builds an image from levels listed face by face, each face from its largest level down. A cube
// needs a multiple of six entries, since the level count is the size divided by the faces.
KOB::RCPtr<TexImage> Image(PixelFormat format, int width, int height, bool cube,
                           const std::vector<Bytes>& levels) {
  TexData d;
  d.format = format;
  d.width = width;
  d.height = height;
  d.cube = cube;
  const int faces = cube ? 6 : 1;
  d.levels = int(levels.size()) / faces;
  for (int f = 0; f < faces; ++f)
    for (int l = 0; l < d.levels; ++l)
      d.images.push_back(ImageLevel{std::max(width >> l, 1), std::max(height >> l, 1),
                                    levels[std::size_t(f * d.levels + l)]});
  return KOB::RCPtr<TexImage>(new TexImage(std::move(d)));
}

// Packs a texel as 0xAARRGGBB, so the bytes 0, 255, 0, 255 read as 0xFF00FF00, opaque green.
std::uint32_t Texel(const Bytes& bgra, int width, int x, int y) {
  const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
  return std::uint32_t(bgra[i + 3]) << 24 | std::uint32_t(bgra[i + 2]) << 16 | std::uint32_t(bgra[i + 1]) << 8 |
         bgra[i];
}

// The devices a test runs on: the null device, and the OpenGL one where a context can be made. The
// list points into this object, so it must not be copied.
struct Devices {
  Gfx::NullDevice null{8, 8};
  std::unique_ptr<Gfx::IDevice> gl;
  std::vector<Gfx::IDevice*> list;
  Devices() {
    std::string error;
    gl = Gfx::CreateOffscreenDevice(8, 8, error);
    list.push_back(&null);
    if (gl) list.push_back(gl.get());
  }
  static const char* Name(Gfx::IDevice* d) { return d->GetBackend() == Gfx::Backend::GL ? "GL" : "null"; }
};

}  // namespace

TEST(DeviceTexture, MipChains) {
  Devices devices;
  // A file's own chain goes up as it is: level 1 is its own colour, not an average of level 0.
  auto own = Image(PixelFormat::BGRA8, 2, 2, false, {Fill(2, 2, 0, 0, 255), Fill(1, 1, 0, 255, 0)});
  // One level of 4 x 2 (left half black, right half white): the chain is built down to 1 x 1.
  Bytes halves = Fill(4, 2, 0, 0, 0);
  // Turns the right half white by setting the three colour bytes; alpha is 255 from Fill already.
  for (int y = 0; y < 2; ++y)
    for (int x = 2; x < 4; ++x)
      for (int c = 0; c < 3; ++c) halves[std::size_t((y * 4 + x) * 4 + c)] = 255;
  auto built = Image(PixelFormat::BGRA8, 4, 2, false, {halves});
  for (Gfx::IDevice* device : devices.list) {
    SCOPED_TRACE(Devices::Name(device));
    const int a = GetDeviceTexture(device, own.Get());
    ASSERT_NE(a, 0);
    Gfx::TextureDesc desc;
    ASSERT_TRUE(device->GetTextureDesc(a, desc));
    EXPECT_EQ(desc.levels, 2);
    Bytes texels;
    int w = 0, h = 0;
    ASSERT_TRUE(device->ReadTexture(a, 0, 1, texels, w, h));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(Texel(texels, w, 0, 0), 0xFF00FF00u);

    const int b = GetDeviceTexture(device, built.Get());
    ASSERT_NE(b, 0);
    ASSERT_TRUE(device->GetTextureDesc(b, desc));
    EXPECT_EQ(desc.levels, 3);
    ASSERT_TRUE(device->ReadTexture(b, 0, 1, texels, w, h));
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 1);
    // A texel of level 1 averages two by two texels of level 0, and those squares are wholly black
    // or wholly white here, so the halves stay pure.
    EXPECT_EQ(Texel(texels, w, 0, 0), 0xFF000000u);
    EXPECT_EQ(Texel(texels, w, 1, 0), 0xFFFFFFFFu);
    ASSERT_TRUE(device->ReadTexture(b, 0, 2, texels, w, h));
    // Black and white average to 127.5, which is rounded up to 128, or 0x80. Alpha is masked out
    // of the comparison.
    EXPECT_EQ(Texel(texels, w, 0, 0) & 0xFFFFFF, 0x808080u);
    EXPECT_FALSE(device->ReadTexture(b, 0, 3, texels, w, h));
    EXPECT_EQ(GetDeviceTexture(device, built.Get()), b);  // one copy per image
    // The copy is looked up by image and version, so raising the version makes the next call
    // upload again.
    ++built->version;  // a reload makes a fresh copy
    EXPECT_NE(GetDeviceTexture(device, built.Get()), 0);
  }
  // Has to run while the devices still live. The count of 0 afterwards also shows that the copy of
  // the older version was not left behind.
  ReleaseDeviceTextures();
  EXPECT_EQ(devices.null.GetTextureCount(), 0);
}

TEST(DeviceTexture, CompressedLevelsAndTheirFallBack) {
  Devices devices;
  // 8 x 8 DXT1: blocks red, green / blue, white; level 1 (4 x 4) one black block.
  Bytes level0;
  // The blocks follow in rows, two to a row, so the second covers x 4 to 7 in the upper half and
  // the third starts the lower half.
  for (std::uint16_t c : {0xF800, 0x07E0, 0x001F, 0xFFFF}) {
    const Bytes b = SolidBlock(c);
    level0.insert(level0.end(), b.begin(), b.end());
  }
  auto dxt = Image(PixelFormat::DXT1, 8, 8, false, {level0, SolidBlock(0)});
  struct Probe {
    int level, x, y;
    std::uint32_t argb;
  };
  // One texel from each block of level 0 and one from level 1. ReadTexture gives BGRA whether or
  // not the device kept the blocks, so the same probes serve both devices.
  const Probe probes[] = {{0, 1, 1, 0xFFFF0000u}, {0, 6, 1, 0xFF00FF00u}, {0, 1, 6, 0xFF0000FFu},
                          {0, 7, 7, 0xFFFFFFFFu}, {1, 2, 2, 0xFF000000u}};
  for (Gfx::IDevice* device : devices.list) {
    SCOPED_TRACE(Devices::Name(device));
    const int id = GetDeviceTexture(device, dxt.Get());
    ASSERT_NE(id, 0);
    Gfx::TextureDesc desc;
    ASSERT_TRUE(device->GetTextureDesc(id, desc));
    EXPECT_EQ(desc.levels, 2);
    EXPECT_EQ(desc.format, device->SupportsCompressedTextures() ? Gfx::TexFormat::DXT1 : Gfx::TexFormat::BGRA8);
    for (const Probe& p : probes) {
      Bytes texels;
      int w = 0, h = 0;
      ASSERT_TRUE(device->ReadTexture(id, 0, p.level, texels, w, h));
      EXPECT_EQ(Texel(texels, w, p.x, p.y), p.argb) << p.level << " " << p.x << "," << p.y;
    }
  }
  if (devices.gl) {
    EXPECT_TRUE(devices.gl->SupportsCompressedTextures()) << "llvmpipe offers S3TC";
  }
  // A device that offers S3TC but refuses these blocks gets them expanded.
  struct Refusing : Gfx::NullDevice {
    Refusing() : NullDevice(8, 8) {}
    bool SupportsCompressedTextures() const override { return true; }
  } refusing;
  const int id = GetDeviceTexture(&refusing, dxt.Get());
  ASSERT_NE(id, 0);
  Gfx::TextureDesc desc;
  ASSERT_TRUE(refusing.GetTextureDesc(id, desc));
  EXPECT_EQ(desc.format, Gfx::TexFormat::BGRA8);
  EXPECT_EQ(desc.levels, 2);
  // Releases the copy on the local device too, which goes away at the end of the test.
  ReleaseDeviceTextures();
}

TEST(DeviceTexture, CubeFaces) {
  Devices devices;
  // Blue, green, red, as Fill takes them; six different colours make swapped faces show.
  const std::uint8_t colours[6][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
  std::vector<Bytes> faces;
  for (auto& c : colours) faces.push_back(Fill(2, 2, c[0], c[1], c[2]));
  auto cube = Image(PixelFormat::BGRA8, 2, 2, true, faces);
  for (Gfx::IDevice* device : devices.list) {
    SCOPED_TRACE(Devices::Name(device));
    const int id = GetDeviceTexture(device, cube.Get());
    ASSERT_NE(id, 0);
    Gfx::TextureDesc desc;
    ASSERT_TRUE(device->GetTextureDesc(id, desc));
    EXPECT_TRUE(desc.cube);
    // Each face came with one level of 2 x 2, so the chain down to 1 x 1 was built for each of
    // them.
    EXPECT_EQ(desc.levels, 2);
    for (int f = 0; f < 6; ++f) {
      Bytes texels;
      int w = 0, h = 0;
      ASSERT_TRUE(device->ReadTexture(id, f, 1, texels, w, h)) << f;
      // A face of one colour keeps it when averaged, so level 1 shows both the right face and that
      // no neighbour was mixed in.
      const std::uint32_t want = 0xFF000000u | std::uint32_t(colours[f][2]) << 16 |
                                 std::uint32_t(colours[f][1]) << 8 | colours[f][0];
      EXPECT_EQ(Texel(texels, w, 0, 0), want) << f;
    }
    Bytes texels;
    int w = 0, h = 0;
    // Faces count from 0 to 5; the next one is refused.
    EXPECT_FALSE(device->ReadTexture(id, 6, 0, texels, w, h));
    // A cube is no texture for the layer's 2-D pipeline, but binds to a program's unit.
    device->SetUnitTexture(3, id);
    EXPECT_EQ(device->TakeError(), 0u);
    device->SetUnitTexture(3, 0);
  }
  ReleaseDeviceTextures();
}

TEST(DeviceTexture, LevelsThatDoNotMatchAreRefused) {
  Devices devices;
  // 16, 4 and 16 bytes, set against the size each description asks for.
  const Bytes four = Fill(2, 2, 1, 2, 3), one = Fill(1, 1, 1, 2, 3), big = Fill(2, 2, 0, 0, 0);
  struct Case {
    const char* name;
    Gfx::TextureDesc desc;
    std::vector<const Bytes*> levels;
  };
  auto desc = [](int w, int h, int levels, bool cube = false, Gfx::TexFormat f = Gfx::TexFormat::BGRA8) {
    Gfx::TextureDesc d;
    d.width = w, d.height = h, d.levels = levels, d.cube = cube, d.format = f;
    return d;
  };
  // Each case breaks one rule. A 2 x 2 chain needs 16 and then 4 bytes, so big is too long as its
  // second level; a 4 x 4 DXT5 level needs one block of 16 bytes and gets 4.
  const Case cases[] = {
      {"level too short", desc(2, 2, 1), {&one}},
      {"second level too long", desc(2, 2, 2), {&four, &big}},
      {"more levels than the chain", desc(1, 1, 2), {&one, &one}},
      {"no levels", desc(2, 2, 0), {&four}},
      {"zero width", desc(0, 2, 1), {&four}},
      {"side past the limit", desc(16385, 1, 1), {&four}},
      {"cube faces not square", desc(2, 1, 1, true), {&four, &four, &four, &four, &four, &four}},
      {"block layout of the wrong size", desc(4, 4, 1, false, Gfx::TexFormat::DXT5), {&one}},
  };
  for (Gfx::IDevice* device : devices.list)
    for (const Case& c : cases) {
      std::vector<const std::uint8_t*> data;
      std::vector<std::size_t> sizes;
      for (const Bytes* b : c.levels) data.push_back(b->data()), sizes.push_back(b->size());
      // Every face and level the description asks for, past those given, reads as missing.
      while (data.size() < 12) data.push_back(nullptr), sizes.push_back(0);
      EXPECT_EQ(device->CreateTextureLevels(c.desc, data.data(), sizes.data()), 0)
          << Devices::Name(device) << ": " << c.name;
    }
  // A refused texture must leave nothing behind on the device.
  EXPECT_EQ(devices.null.GetTextureCount(), 0);
}

// A program samples the cube bound to its unit, and making further textures in between leaves
// that binding alone.
TEST(DeviceTexture, ACubeOnAUnitStaysBoundWhileOthersAreMade) {
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(4, 4, error);
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  const char* vs =
      "#version 330 core\nlayout(location = 0) in vec3 inPosition;\n"
      "void main() { gl_Position = vec4(inPosition, 1.0); }\n";
  // The direction is fixed to +x, so every pixel shows face 0 of whatever cube is bound.
  const char* fs =
      "#version 330 core\nuniform samplerCube env;\nout vec4 color;\n"
      "void main() { color = texture(env, vec3(1.0, 0.0, 0.0)); }\n";
  std::vector<Gfx::ProgramUniform> uniforms;
  const int program = device->CreateProgram(vs, fs, uniforms, error);
  ASSERT_NE(program, 0) << error;
  std::vector<Bytes> faces;
  // Face 0 is green and the others grey, so a wrong face shows up in the pixel.
  for (int f = 0; f < 6; ++f) faces.push_back(f == 0 ? Fill(1, 1, 0, 200, 0) : Fill(1, 1, 50, 50, 50));
  auto cube = Image(PixelFormat::BGRA8, 1, 1, true, faces);
  device->SetUnitTexture(0, GetDeviceTexture(device.get(), cube.Get()));
  // SetUniform takes floats for a sampler too; the value is the number of the unit.
  const float unit = 0;
  device->SetUniform(program, "env", Gfx::UniformType::SamplerCube, &unit, 1);
  // Made after the binding: another cube and a plain texture.
  auto other = Image(PixelFormat::BGRA8, 1, 1, true, std::vector<Bytes>(6, Fill(1, 1, 255, 0, 0)));
  auto plain = Image(PixelFormat::BGRA8, 2, 2, false, {Fill(2, 2, 255, 0, 255)});
  ASSERT_NE(GetDeviceTexture(device.get(), other.Get()), 0);
  ASSERT_NE(GetDeviceTexture(device.get(), plain.Get()), 0);
  // Neither the winding of the strip nor the depth buffer may drop the quad.
  device->SetState(Gfx::ST_CULL, Gfx::CULL_NONE);
  device->SetState(Gfx::ST_ZENABLE, 0);
  // The vertex shader passes positions through, so corners at -1 and 1 fill the whole target.
  const Gfx::Vertex quad[4] = {{-1, 1, 0, 0}, {1, 1, 0, 0}, {-1, -1, 0, 0}, {1, -1, 0, 0}};
  device->SetProgram(program);
  device->Draw(Gfx::PRIM_TRIANGLESTRIP, 2, quad);
  device->SetProgram(0);
  EXPECT_EQ(device->TakeError(), 0u);
  Bytes pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(device->ReadPixels(0, pixels, w, h));
  // Green 200 is 0xC8. The blue of the cube made later or the magenta of the plain texture would
  // mean that an upload had replaced the binding.
  EXPECT_EQ(Texel(pixels, w, 2, 2) & 0xFFFFFF, 0x00C800u);  // the +x face of the first cube
  ReleaseDeviceTextures();
  device->DestroyProgram(program);
}

TEST(DeviceTexture, SamplerStatesOfAProgramsUnit) {
  std::string error;
  // Four pixels in one row, one for each sampled position.
  auto device = Gfx::CreateOffscreenDevice(4, 1, error);
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  const char* vs =
      "#version 330 core\nlayout(location = 0) in vec3 inPosition;\n"
      "void main() { gl_Position = vec4(inPosition, 1.0); }\n";
  // u runs 0.125, 0.375, 0.625, 0.875 over the four pixels.
  const char* fs =
      "#version 330 core\nuniform sampler2D map;\nout vec4 color;\n"
      "void main() { color = texture(map, vec2(gl_FragCoord.x / 4.0, 0.5)); }\n";
  std::vector<Gfx::ProgramUniform> uniforms;
  const int program = device->CreateProgram(vs, fs, uniforms, error);
  ASSERT_NE(program, 0) << error;
  // Two texels: black, then white.
  Bytes texels = Fill(2, 1, 0, 0, 0);
  for (int c = 0; c < 3; ++c) texels[std::size_t(4 + c)] = 255;
  auto image = Image(PixelFormat::BGRA8, 2, 1, false, {texels});
  device->SetUnitTexture(0, GetDeviceTexture(device.get(), image.Get()));
  const float unit = 0;
  device->SetUniform(program, "map", Gfx::UniformType::Sampler2D, &unit, 1);
  device->SetState(Gfx::ST_CULL, Gfx::CULL_NONE);
  device->SetState(Gfx::ST_ZENABLE, 0);
  const Gfx::Vertex quad[4] = {{-1, 1, 0, 0}, {1, 1, 0, 0}, {-1, -1, 0, 0}, {1, -1, 0, 0}};

  // The first field chooses linear filtering, the second clamping at the edges.
  const Gfx::SamplerStates point{false, true, false}, linear{true, true, false}, wrap{true, false, false};
  struct Case {
    const char* name;
    const Gfx::SamplerStates* states;
    // The texel centres lie at u 0.25 and 0.75. At 0.375 the filter is a quarter of the way to
    // white, 0.25 * 255 = 64, and at 0.625 three quarters, 191. Wrapped, u 0.125 takes a quarter
    // of the white texel from the far side, again 64.
    int red[4];
  } cases[] = {
      {"point", &point, {0, 0, 255, 255}},
      {"linear", &linear, {0, 64, 191, 255}},
      {"wrap", &wrap, {64, 64, 191, 191}},  // the edges blend with the far texel
      {"own (linear, clamped)", nullptr, {0, 64, 191, 255}},
  };
  for (const Case& c : cases) {
    // Null states go back to the sampling that belongs to the texture itself.
    device->SetUnitSampler(0, c.states);
    device->SetProgram(program);
    device->Draw(Gfx::PRIM_TRIANGLESTRIP, 2, quad);
    device->SetProgram(0);
    EXPECT_EQ(device->TakeError(), 0u);
    Bytes pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(device->ReadPixels(0, pixels, w, h));
    ASSERT_EQ(w, 4);
    for (int x = 0; x < 4; ++x)
      EXPECT_NEAR(int((Texel(pixels, w, x, 0) >> 16) & 0xFF), c.red[x], 2) << c.name << " x=" << x;
  }
  ReleaseDeviceTextures();
  device->DestroyProgram(program);
}

// An image's copies go with the image: the device holds none of an image that is gone, and an image
// made afterwards gets a copy of its own pixels.
TEST(DeviceTexture, CopiesGoWithTheirImage) {
  Gfx::NullDevice a{4, 4}, b{4, 4};
  auto image = Image(PixelFormat::BGRA8, 1, 1, false, {Fill(1, 1, 1, 2, 3)});
  auto kept = Image(PixelFormat::BGRA8, 1, 1, false, {Fill(1, 1, 4, 5, 6)});
  for (Gfx::NullDevice* d : {&a, &b}) {
    ASSERT_NE(GetDeviceTexture(d, image.Get()), 0);
    ASSERT_NE(GetDeviceTexture(d, kept.Get()), 0);
    EXPECT_EQ(d->GetTextureCount(), 2);
  }
  // This drops the last reference, so the image is destroyed and its copies must go from both
  // devices; the one left on each belongs to kept.
  image = nullptr;
  EXPECT_EQ(a.GetTextureCount(), 1);
  EXPECT_EQ(b.GetTextureCount(), 1);
  // A new image may get the address of one just destroyed. Were a copy still filed under that
  // address, it would be handed out with the old pixels; the red value 9 + i differs in each round
  // to show this.
  for (int i = 0; i < 8; ++i) {
    auto next = Image(PixelFormat::BGRA8, 1, 1, false, {Fill(1, 1, 7, 8, std::uint8_t(9 + i))});
    const int id = GetDeviceTexture(&a, next.Get());
    Bytes texels;
    int w = 0, h = 0;
    ASSERT_TRUE(a.ReadTexture(id, 0, 0, texels, w, h));
    EXPECT_EQ(Texel(texels, w, 0, 0), 0xff000000u | std::uint32_t(9 + i) << 16 | 8u << 8 | 7u);
  }
  // Each image of the loop died at the end of its round, so kept alone still has a copy.
  EXPECT_EQ(a.GetTextureCount(), 1);
  ReleaseDeviceTextures();
  EXPECT_EQ(a.GetTextureCount(), 0);
  EXPECT_EQ(b.GetTextureCount(), 0);
}

// A device's copies go with it, and only its own.
TEST(DeviceTexture, CopiesGoWithTheirDevice) {
  Gfx::NullDevice a{4, 4}, b{4, 4};
  auto image = Image(PixelFormat::BGRA8, 1, 1, false, {Fill(1, 1, 1, 2, 3)});
  for (Gfx::NullDevice* d : {&a, &b}) {
    ASSERT_NE(GetDeviceTexture(d, image.Get()), 0);
    EXPECT_EQ(d->GetTextureCount(), 1);
  }
  // Given a device, the call releases the copies there and leaves those of b; without an argument,
  // as below, it releases them on every device.
  ReleaseDeviceTextures(&a);
  EXPECT_EQ(a.GetTextureCount(), 0);
  EXPECT_EQ(b.GetTextureCount(), 1);
  ReleaseDeviceTextures();
  EXPECT_EQ(b.GetTextureCount(), 0);
}
