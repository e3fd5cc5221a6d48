// Impostor quads: packing, the per-patch runs in one vertex buffer, and their drawing.
#include "XJ/xjBillboards.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KOB/crGeometry.h"
#include "KOB/crIni.h"
#include "TAZ/geClass.h"
#include "TAZ/geEntity.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "XJ/xjLog.h"
#include "XJ/xjShader.h"
#include "XJ/xjTexture.h"
#include "platform/plGfx.h"

namespace Gfx = Platform::Gfx;

namespace XJ {

namespace {
// Twice this is 0.7854 radians, or 45 degrees, so eight views make a full turn.
constexpr float kViewOffset = 0.3927f;    // half a view step, so that views round to the nearest
constexpr float kDegToRadians = 0.017453292f;
constexpr std::uint32_t kGrowVertices = 10240;

// Collects the game objects of a patch.
class BBEnum : public TAZ::IMapEnum {
 public:
  // Borrowed pointers, used only within the BuildPatch call that collects them.
  std::vector<TAZ::GameObject*> objects;
  int Visit(TAZ::IMapObject* object) override {
    if (TAZ::GameObject* g = object->AsGameObject()) objects.push_back(g);
    return kGoOn;
  }
  TAZ::u32 GetRequiredFlags() override { return kBillboardMapFlags; }
};

std::uint32_t Channel(std::uint32_t byte) {
  // The multiplier and shift scale by 1.28 in integers: 100 becomes 128, and from 200 upwards the
  // result would pass 255 and is capped.
  const std::uint64_t v = (std::uint64_t(byte) * 1374389535u) >> 30;
  return std::uint32_t(std::min<std::uint64_t>(v, 255));
}

// The cast does not clamp, so callers must pass values that fit 16 bits; this is why BuildPatch
// makes x and y relative to the patch.
std::int16_t Short(int v) { return std::int16_t(v); }
}  // namespace

// Scales each colour channel, swaps red and blue and forces alpha to 255, whatever alpha came in.
// 0x00640000, a red of 100, becomes 0xFF000080.
std::uint32_t PackBillboardColor(std::uint32_t argb) {
  const std::uint32_t r = Channel((argb >> 16) & 0xFF), g = Channel((argb >> 8) & 0xFF), b = Channel(argb & 0xFF);
  return r | g << 8 | b << 16 | 0xFF000000u;
}

// Stores the square of a hundredth of the distance: 1000 gives 100. From 25600 on the square
// reaches 65536 and is held at 65535.
std::uint16_t BillboardFadeValue(int minFadeDistance) {
  const double d = double(minFadeDistance) * 0.01;
  const double f = d * d;
  return f >= 65535.0 ? std::uint16_t(65535) : std::uint16_t(f);
}

void MakeBillboardQuad(const BillboardSource& s, BillboardVertex out[4]) {
  const int r = s.radius;
  // The atlas has two columns of classes, each 4096 units wide with eight views of 512, and one
  // row of 512 per pair of classes. Index 5 starts at u 4096, v 1024. BillboardViewport splits the
  // index the same way, so the two must stay in step.
  const int u = (s.index % 2) * 4096, v = (s.index / 2) * 512;
  const std::int16_t c = Short(int(std::cos(s.angle + kViewOffset) * 8192.0f));
  const std::int16_t sn = Short(int(std::sin(s.angle + kViewOffset) * 8192.0f));
  // The top edge drops by r / 32, a 64th of the full height 2r, and the texture's top edge moves
  // by 8 of 512 units, also a 64th. Both cuts together trim the picture without stretching it.
  const int bottom = s.z - r, top = s.z + r - r / 32;
  const int zs[4] = {bottom, bottom, top, top};
  // All four corners keep the centre's x and y; the signed half-width travels in the fourth
  // position component, so the sideways spread is not applied here. The corners run bottom pair
  // first, then top pair, the order EnsureIndices expects.
  const int ws[4] = {-r, r, -r, r};
  const int us[4] = {u, u + 512, u, u + 512};
  const int vs[4] = {v + 512, v + 512, v + 8, v + 8};
  for (int i = 0; i < 4; ++i) {
    BillboardVertex& o = out[i];
    o.pos[0] = Short(s.x);
    o.pos[1] = Short(s.y);
    o.pos[2] = Short(zs[i]);
    o.pos[3] = Short(ws[i]);
    o.tex[0] = Short(us[i]);
    o.tex[1] = Short(vs[i]);
    o.tex[2] = c;
    o.tex[3] = sn;
    o.color = s.color;
    o.fade[0] = std::int16_t(s.fade);
    o.fade[1] = 0;
  }
}

// Turns a box into an inclusive range of patch columns and rows, treating the box's upper edge as
// exclusive. With b = 100, x from 100 to 200 covers column 1 only, since 199 / 100 = 1. Returns
// false when the box misses the patch grid altogether; out is then not to be used.
bool BillboardPatchSpan(const KOB::Box& box, int b, PatchSpan& out) {
  if (b < 1 || box.IsEmpty()) return false;
  const auto clamp = [](int v) { return std::clamp(v, 0, kBillboardPatches - 1); };
  // Floor division, so that a box reaching below the map starts at patch 0.
  const auto div = [b](int v) { return v >= 0 ? v / b : -((-v + b - 1) / b); };
  const int x0 = std::min(box.min.x, box.max.x), x1 = std::max(box.min.x, box.max.x);
  const int y0 = std::min(box.min.y, box.max.y), y1 = std::max(box.min.y, box.max.y);
  // Tested before clamping, because clamping would pull a box that lies wholly outside onto the
  // border patches.
  if (div(x1 - 1) < 0 || div(y1 - 1) < 0 || div(x0) >= kBillboardPatches || div(y0) >= kBillboardPatches)
    return false;
  out.c0 = clamp(div(x0));
  out.c1 = clamp(div(x1 - 1));
  out.r0 = clamp(div(y0));
  out.r1 = clamp(div(y1 - 1));
  return out.c0 <= out.c1 && out.r0 <= out.r1;
}

void BillboardViewport(int index, int view, int& x, int& y) {
  x = (index % 2) * 512 + view * kBillboardCell;
  y = (index / 2) * kBillboardCell;
}

// Numbers the drawable classes consecutively in input order and leaves -1 for the others:
// drawable, not drawable, drawable gives 0, -1, 1. Once the atlas is full the loop carries on, so
// each further drawable class is logged.
std::vector<int> AssignBillboardIndices(const std::vector<std::string>& classes,
                                        const std::function<bool(const std::string&)>& drawable) {
  std::vector<int> result(classes.size(), -1);
  int n = 0;
  for (size_t i = 0; i < classes.size(); ++i) {
    if (!drawable(classes[i])) continue;
    if (n >= kMaxBillboards) {
      KOB_ERROR(KOB::Debug::g_CatDebug, "Class %s: the billboard atlas holds %d classes; no billboard",
                classes[i].c_str(), kMaxBillboards);
      continue;
    }
    result[i] = n++;
  }
  return result;
}

bool LoadBillboardTable(const char* path) {
  KOB::RCPtr<KOB::IIni> ini;
  KOB::LoadIni(ini, path);
  if (!ini) return false;
  static const KOB::Atom kUse("use_billboards"), kEntity("entity");
  int drawn = 0;
  for (TAZ::s32 i = 0, n = TAZ::GetClassCount(); i < n; ++i) {
    TAZ::IClass* cls = TAZ::FindClass(TAZ::GetClassSlot(i));
    if (!cls || cls->GetStaticInt(kUse) != 1) continue;
    TAZ::Entity* entity = TAZ::FindEntity(cls->GetStaticString(kEntity).c_str());
    if (!entity) continue;
    const int index = ini->GetInt("BillboardMap", cls->GetName());
    // A class absent from the table gets -1 quietly, while an entry outside the atlas gets -1 and
    // an error line. HasKey tells the two apart, as the number alone may not.
    if (!ini->HasKey("BillboardMap", cls->GetName()) || index < 0 || index >= kMaxBillboards) {
      if (ini->HasKey("BillboardMap", cls->GetName()))
        KOB_ERROR(g_CatXJ, "%s: billboard index %d of class %s lies outside the atlas", path, index,
                  cls->GetName());
      entity->SetBillboardMap(-1);
      continue;
    }
    entity->SetBillboardMap(index);
    ++drawn;
  }
  KOB_LOG(g_CatXJ, "%s: %d class(es) drawn as impostors", path, drawn);
  return true;
}

Billboards::~Billboards() { Done(); }

void Billboards::Init(TAZ::IMap* map, int mapSize, Gfx::IDevice* device) {
  // Done has to run while m_Device is still the old device, since that one owns the buffers and
  // declaration being destroyed.
  Done();
  m_Map = map;
  m_MapSize = mapSize;
  m_Device = device;
  for (Cell& c : m_Cells) c = Cell{};
  // The allocator starts with no space, so the first Reserve creates the vertex buffer.
  m_Alloc = std::make_unique<BWList>(0);
  m_Vertices.clear();
  if (device) {
    // These offsets follow BillboardVertex: pos, tex, color, fade. A change to that struct needs
    // the same change here.
    const Gfx::VertexElement elements[4] = {{0, 0, Gfx::DT_SHORT4, Gfx::DU_POSITION, 0},
                                            {0, 8, Gfx::DT_SHORT4, Gfx::DU_TEXCOORD, 0},
                                            {0, 16, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 0},
                                            {0, 20, Gfx::DT_SHORT2, Gfx::DU_TEXCOORD, 1}};
    m_Declaration = device->CreateVertexDeclaration(elements, 4);
  }
  // With fewer map units than patches a patch would be less than one unit wide; Update, BuildPatch
  // and Render then do nothing.
  m_On = map && mapSize >= kBillboardPatches;
}

void Billboards::ReleaseBuffers() {
  if (m_Device) {
    if (m_VertexBuffer) m_Device->DestroyBuffer(m_VertexBuffer);
    if (m_IndexBuffer) m_Device->DestroyBuffer(m_IndexBuffer);
  }
  m_VertexBuffer = m_IndexBuffer = 0;
  m_IndexQuads = 0;
}

// Returns every run to the allocator before dropping it, and destroys device objects before
// forgetting the device. Handles and counts are zeroed on the way, so a second call, such as the
// destructor's, finds nothing left to free.
void Billboards::Done() {
  for (Cell& c : m_Cells) {
    if (c.count != 0 && m_Alloc) m_Alloc->Release(c.start);
    c = Cell{};
  }
  m_Alloc.reset();
  m_Vertices.clear();
  ReleaseBuffers();
  if (m_Device && m_Declaration) m_Device->DestroyVertexDeclaration(m_Declaration);
  m_Declaration = 0;
  m_Device = nullptr;
  m_Map = nullptr;
  m_On = false;
}

// Rebuilds every patch the moved box touches, and each one entirely, because a patch's quads lie
// in one contiguous run.
void Billboards::Update() {
  if (!m_On) return;
  KOB::Box box;
  if (!m_Map->TakeMovedBox(box)) return;
  PatchSpan span;
  if (!BillboardPatchSpan(box, GetPatchSize(), span)) return;
  for (int row = span.r0; row <= span.r1; ++row)
    for (int column = span.c0; column <= span.c1; ++column) BuildPatch(column, row);
}

// Finds room for a run, growing the storage if no free span fits. A request for 40 vertices grows
// it by 10240, one for 12000 by 12000. Growth may move m_Vertices, so pointers into it must be
// taken after this call; start is an index and stays valid.
bool Billboards::Reserve(std::uint32_t vertices, std::uint32_t& start) {
  if (m_Alloc->Allocate(vertices, start)) return true;
  m_Alloc->AddSpan(std::max(kGrowVertices, vertices), false);
  if (!m_Alloc->Allocate(vertices, start)) return false;
  m_Vertices.resize(m_Alloc->GetTotal());
  if (m_Device) {
    if (m_VertexBuffer) m_Device->DestroyBuffer(m_VertexBuffer);
    const std::uint32_t bytes = m_Alloc->GetTotal() * std::uint32_t(sizeof(BillboardVertex));
    m_VertexBuffer = m_Device->CreateBuffer(bytes, false, false);
    // The new device buffer is empty, so the runs of all other patches are restored from the copy
    // in m_Vertices. The run just reserved is written later by BuildPatch.
    if (m_VertexBuffer) m_Device->WriteBuffer(m_VertexBuffer, 0, m_Vertices.data(), bytes);
  }
  return true;
}

// One index buffer serves all patches, because Render moves the vertex offset to each patch's run
// and indices count from there.
void Billboards::EnsureIndices(std::uint32_t quads) {
  if (m_IndexBuffer && m_IndexQuads >= quads) return;
  // 16-bit indices reach 16384 quads.
  quads = std::min<std::uint32_t>(quads, 16384);
  std::vector<std::uint16_t> indices(size_t(quads) * 6);
  for (std::uint32_t i = 0; i < quads; ++i) {
    const std::uint16_t b = std::uint16_t(4 * i);
    // Two triangles share the edge between corners 1 and 2: quad 1 gives 4, 5, 6 and 5, 7, 6. The
    // last quad allowed, 16383, ends at index 65535.
    const std::uint16_t q[6] = {b, std::uint16_t(b + 1), std::uint16_t(b + 2), std::uint16_t(b + 1),
                                std::uint16_t(b + 3), std::uint16_t(b + 2)};
    std::memcpy(&indices[size_t(i) * 6], q, sizeof q);
  }
  m_IndexQuads = quads;
  if (!m_Device) return;
  if (m_IndexBuffer) m_Device->DestroyBuffer(m_IndexBuffer);
  const std::uint32_t bytes = std::uint32_t(indices.size() * sizeof(std::uint16_t));
  m_IndexBuffer = m_Device->CreateBuffer(bytes, true, false);
  if (m_IndexBuffer) m_Device->WriteBuffer(m_IndexBuffer, 0, indices.data(), bytes);
}

void Billboards::BuildPatch(int column, int row) {
  if (!m_On || !m_Alloc || column < 0 || row < 0 || column >= kBillboardPatches || row >= kBillboardPatches) return;
  const int b = GetPatchSize();
  BBEnum e;
  m_Map->EnumerateBox(column * b, row * b, KOB::kNoHeight, (column + 1) * b, (row + 1) * b, KOB::kNoHeight, &e);
  // A patch draws with 16-bit indices from its start: at most 16384 quads.
  if (e.objects.size() > 16384) e.objects.resize(16384);
  const std::uint32_t n = std::uint32_t(e.objects.size());
  Cell& cell = m_Cells[row * kBillboardPatches + column];
  // The old run is released before the new one is reserved, so its space can be reused. Clearing
  // the count at once keeps the cell from being drawn, or released again, if the method returns
  // early.
  if (cell.count != 0) m_Alloc->Release(cell.start);
  cell.count = 0;
  if (n == 0) return;
  if (!Reserve(4 * n, cell.start)) return;
  EnsureIndices(n);

  static const KOB::Atom kMinFade("min_fade_distance");
  const TAZ::s32 now = TAZ::GameObject::GetTime();
  // Taken only after Reserve, which may have reallocated the vector.
  BillboardVertex* out = &m_Vertices[cell.start];
  std::uint32_t written = 0;
  for (TAZ::GameObject* o : e.objects) {
    const TAZ::Entity* entity = o->GetEntity();
    if (!entity) continue;
    const char* anim = entity->GetStateAnimName(o->GetState());
    // Objects whose state names an animation get no quad. The run was reserved for all n objects,
    // so written may end up smaller and the rest of the run stays unused.
    if (anim && *anim) continue;
    KOB::Point c;
    TAZ::s32 radius = 0;
    entity->GetBSphere(o->GetState(), c, radius);
    const float a = float(o->GetOrientationAt(now)) * kDegToRadians;
    const float s = float(o->GetScale()) * 0.01f;
    const KOB::Point p = o->GetVisualPos();
    const float ca = std::cos(a), sa = std::sin(a);
    BillboardSource src;
    // Rotates the bounding sphere's centre by the object's orientation and scales it before adding
    // the position. A centre of (100, 0) at 90 degrees and scale 50 shifts the quad by 0 in x and
    // 50 in y. Subtracting the patch origin keeps the value small enough for 16 bits; Render adds
    // it back through PatchOffset.
    src.x = int(s * (float(c.x) * ca - float(c.y) * sa)) + p.x - column * b;
    src.y = p.y - row * b + int(s * (float(c.x) * sa + float(c.y) * ca));
    src.z = p.z + int(s * float(c.z));
    src.radius = int(s * float(radius));
    src.angle = a;
    src.index = std::max(0, entity->GetBillboardMap());
    src.color = PackBillboardColor(o->GetColorModifier());
    src.fade = BillboardFadeValue(o->GetClass() ? o->GetClass()->GetStaticInt(kMinFade) : 0);
    MakeBillboardQuad(src, out + 4 * written);
    ++written;
  }
  cell.count = written;
  // A count of 0 means that a cell owns no run, and neither Done nor a later BuildPatch would
  // release it, so it has to be given back here.
  if (written == 0) {
    m_Alloc->Release(cell.start);
    return;
  }
  // Uploads just the quads written; any upload made by Reserve came before they were filled in.
  if (m_Device && m_VertexBuffer)
    m_Device->WriteBuffer(m_VertexBuffer, cell.start * std::uint32_t(sizeof(BillboardVertex)), out,
                          written * 4 * std::uint32_t(sizeof(BillboardVertex)));
}

void Billboards::Render(const RenderParams& rp) {
  if (!m_On || !m_VertexBuffer || !m_IndexBuffer || !rp.device || !rp.effect || !m_Declaration) return;
  Shader* fx = rp.effect;
  fx->BeginShader();
  fx->BeginPass(0);
  // The camera's matrices and eye come from the frame's globals.
  fx->SetGlobalParams();
  Shader::TextureSource atlas;
  atlas.texture = rp.atlas;
  fx->SetTextureSource("Tex", atlas);
  const Vec3 f = rp.viewDir;
  const float len2 = f.x * f.x + f.y * f.y + f.z * f.z;
  // q is the horizontal share of the view direction: 1 when looking level, 0 straight down. The
  // maximum stops rounding from putting a negative number under the root, and a zero direction
  // counts as level.
  const float q = len2 > 0 ? std::sqrt(std::max(0.0f, 1 - f.z * f.z / len2)) : 1.0f;
  // Level views give k = fadeDistanceModifier, a vertical one 11 times as much. The shader
  // receives the square, in keeping with BillboardFadeValue, which squares distances as well.
  const float k = rp.fadeDistanceModifier * 1.1f / (q + 0.1f);
  fx->SetFloat("DistanceModifier", k * k);
  const float b = float(GetPatchSize());
  for (int i = 0; i < kBillboardPatches; ++i) {
    for (int j = 0; j < kBillboardPatches; ++j) {
      const Cell& cell = m_Cells[i * kBillboardPatches + j];
      // The callback takes the column first and then the row, the reverse of the loop order;
      // without a callback every filled patch is drawn.
      if (cell.count == 0 || (rp.visible && !rp.visible(j, i))) continue;
      const float offset[4] = {float(j) * b, float(i) * b, 0, 0};
      fx->SetVector("PatchOffset", offset);
      // PatchOffset changes between draws of a single pass, so it is committed before each one.
      fx->CommitChanges();
      Gfx::StreamDraw d;
      d.program = fx->GetCurrentProgram();
      d.declaration = m_Declaration;
      d.vertexBuffer[0] = m_VertexBuffer;
      // A byte offset, while cell.start counts vertices. It lets every patch use indices from 0.
      d.vertexOffset[0] = cell.start * std::uint32_t(sizeof(BillboardVertex));
      d.stride[0] = sizeof(BillboardVertex);
      d.indexBuffer = m_IndexBuffer;
      d.primCount = 2 * cell.count;
      d.vertexCount = 4 * cell.count;
      rp.device->DrawStreams(d);
    }
  }
  fx->EndPass();
  fx->EndShader();
}

}  // namespace XJ
