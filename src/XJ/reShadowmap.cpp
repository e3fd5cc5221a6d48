/*
 * Renders the scene's shadow map: it aims a light view along the sun, fits a trapezoid around the
 * ground and casters the camera sees, warps that trapezoid onto the whole map and draws the
 * casters through it. A frame runs PrepareLight, then AddCasterBounds per caster, then
 * FitLightProjection, then Render, because each step reads what the earlier ones left in the point
 * list and the light matrices. The shader globals carry the matrices, the bias and the bound
 * target between the steps. ApplySettings owns the targets and picks the kind of map: 0 projected
 * colour, 1 a depth texture, 2 depth in a float colour target. Scene positions are multiplied by
 * 100 for terrain rays and hits scaled back.
 */
#include "XJ/reShadowmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "TAZ/geTerrain.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "XJ/xjImm.h"
#include "XJ/xjLog.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTerrain.h"

namespace XJ {

namespace {

// The 2D helpers ignore z, since light-view points carry their depth there. Cross2 is positive
// when b lies counter-clockwise of a: (1,0) and (0,1) give 1.
float Cross2(const Vec3& a, const Vec3& b) { return a.x * b.y - a.y * b.x; }
float Dot2(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y; }
float Len2(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// The neutral quad, counter-clockwise from the origin, used wherever no proper trapezoid is
// available.
void UnitSquare(Vec3 quad[4]) {
  quad[0] = {0, 0, 0};
  quad[1] = {1, 0, 0};
  quad[2] = {1, 1, 0};
  quad[3] = {0, 1, 0};
}

// The left-handed look-at view: eye at the origin looking along +z with up along +y.
Matrix LookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
  // Rows multiply from the left (v * M), so the axes fill the columns and the translation sits in
  // row 3.
  const Vec3 z = Normalize(at - eye);
  Vec3 x = Normalize(Cross(up, z));
  // An up along the view (a sun straight along it) still needs a side axis.
  if (Length(x) < 0.5f) x = Normalize(Cross(Vec3{0, 0, 1}, z));
  // Last resort when the second cross product also gives no side axis, as with a view along z
  // itself.
  if (Length(x) < 0.5f) x = Vec3{1, 0, 0};
  const Vec3 y = Cross(z, x);
  Matrix m = Matrix::Identity();
  m.m[0][0] = x.x, m.m[0][1] = y.x, m.m[0][2] = z.x;
  m.m[1][0] = x.y, m.m[1][1] = y.y, m.m[1][2] = z.y;
  m.m[2][0] = x.z, m.m[2][1] = y.z, m.m[2][2] = z.z;
  m.m[3][0] = -Dot(x, eye), m.m[3][1] = -Dot(y, eye), m.m[3][2] = -Dot(z, eye);
  return m;
}

// Where the line from a along e meets {p . d = n}.
Vec3 MeetLine(const Vec3& a, const Vec3& e, const Vec3& d, float n) {
  // The caller must rule out a direction e nearly perpendicular to d, which would make the divisor
  // vanish; FitShadowTrapezoid skips those below 0.01.
  const float t = (n - Dot2(a, d)) / Dot2(e, d);
  return {a.x + e.x * t, a.y + e.y * t, 0};
}

// The four corners of a quad with no two equal and no three on one line (relative to its size).
bool QuadIsProper(const Vec3 q[4]) {
  // The longest squared edge. Cross products of edges are areas too, so comparing the two makes
  // the test independent of the quad's size.
  float scale = 0;
  for (int i = 0; i < 4; ++i) {
    const Vec3 e = q[(i + 1) % 4] - q[i];
    scale = std::fmax(scale, e.x * e.x + e.y * e.y);
  }
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  for (int i = 0; i < 4; ++i) {
    const Vec3 a = q[(i + 1) % 4] - q[i], b = q[(i + 2) % 4] - q[i];
    if (std::fabs(Cross2(a, b)) <= 1e-6f * scale) return false;
  }
  return true;
}

}  // namespace

// Clips the polygon in place against one plane, walking its edges from the last point round to the
// first, and returns false once nothing is left. Fewer than three points count as nothing, so a
// sliver left by one clip is cleared by the next.
bool ClipPolygon(std::vector<Vec3>& polygon, const Plane& plane) {
  if (polygon.size() < 3) {
    polygon.clear();
    return false;
  }
  std::vector<Vec3> out;
  out.reserve(polygon.size() + 2);
  Vec3 prev = polygon.back();
  float dprev = plane.Distance(prev);
  for (const Vec3& cur : polygon) {
    const float dcur = plane.Distance(cur);
    // The crossing is found by linear interpolation: distances 3 and -1 give 3 / 4, three quarters
    // of the way from prev to cur. Equal distances are excluded because they would divide by zero.
    if (dprev * dcur < 0.001f && dprev != dcur) out.push_back(prev + (cur - prev) * (dprev / (dprev - dcur)));
    if (dcur > 0.01f) out.push_back(cur);
    prev = cur;
    dprev = dcur;
  }
  polygon.swap(out);
  return !polygon.empty();
}

// Takes corners ordered near, far, near, far, so the two lengths are the near and far widths of
// the visible ground. Widths of 10 and 40 give 4; 0 means that no usable ratio exists.
float ShadowTargetRatio(const Vec3 c[4]) {
  const float a = Length(c[0] - c[2]), b = Length(c[1] - c[3]);
  const float lo = std::fmin(a, b), hi = std::fmax(a, b);
  if (!(lo > 0) || !std::isfinite(hi)) return 0;
  return hi / lo;
}

// Searches for an apex behind the view whose two outermost rays enclose all the light-view points,
// then cuts that wedge at the nearest and farthest extent along the view. The first four points of
// both lists must be near left, far left, near right, far right; later ones only widen the fit. On
// failure quad still holds the unit square.
bool FitShadowTrapezoid(const std::vector<Vec3>& world, const std::vector<Vec3>& light, const Vec3& cameraLight,
                        Vec3 quad[4]) {
  UnitSquare(quad);
  if (light.size() < 4 || world.size() < 4) return false;
  std::vector<Vec3> p(light);
  // The direction from the middle of the near edge to the middle of the far edge, as seen from the
  // light.
  Vec3 d = ((p[1] + p[3]) * 0.5f) - ((p[0] + p[2]) * 0.5f);
  d.z = 0;
  const float dl = Len2(d);
  if (!(dl > 0)) return false;
  d = d * (1.0f / dl);
  const float w = Len2(p[3] - p[1]);
  // The near corners and the starting apex move back half a unit, leaving a margin in front of the
  // nearest ground.
  p[0] = p[0] - d * 0.5f;
  p[2] = p[2] - d * 0.5f;
  const Vec3 a0 = cameraLight - d * 0.5f;
  float nmin = Dot2(p[0], d), nmax = nmin;
  for (const Vec3& q : p) {
    nmin = std::fmin(nmin, Dot2(q, d));
    nmax = std::fmax(nmax, Dot2(q, d));
  }
  const float target = ShadowTargetRatio(world.data());
  if (!(target > 0)) return false;
  float best = 1e9f;
  // Moves the apex back in 31 steps, up to the width of the far edge. Far width over near width
  // equals the ratio of the apex's distances to the two lines: 10 and 40 give 4, and backing off
  // by 20 gives 60 / 30 = 2. The step closest to the world ratio wins.
  for (int j = 0; j <= 30; ++j) {
    const Vec3 a = a0 - d * (float(j) / 30.0f * w);
    // An apex beyond the near line would turn the wedge inside out.
    if (Dot2(a, d) - nmin > 0) continue;
    Vec3 e1, e2;
    bool has1 = false, has2 = false;
    for (const Vec3& q : p) {
      Vec3 v = q - a;
      v.z = 0;
      // A point within 0.1 of the apex gives no reliable direction.
      if (v.x * v.x + v.y * v.y < 0.01f) continue;
      // e1 ends as the most counter-clockwise ray and e2 as the most clockwise one. Comparing by
      // cross product needs no angles, and holds while the points span less than half a turn.
      if (!has1 || Cross2(e1, v) > 0) e1 = v, has1 = true;
      if (!has2 || Cross2(v, e2) > 0) e2 = v, has2 = true;
    }
    if (!has1 || !has2) continue;
    e1 = e1 * (1.0f / Len2(e1));
    e2 = e2 * (1.0f / Len2(e2));
    if (std::fabs(Dot2(e1, d)) < 0.01f || std::fabs(Dot2(e2, d)) < 0.01f) continue;
    const Vec3 c0 = MeetLine(a, e1, d, nmin), c1 = MeetLine(a, e2, d, nmin);
    const Vec3 c2 = MeetLine(a, e2, d, nmax), c3 = MeetLine(a, e1, d, nmax);
    const float nearW = Len2(c1 - c0);
    if (nearW < 0.00001f) continue;
    const float r = Len2(c2 - c3) / nearW;
    if (std::fabs(r - target) < std::fabs(best - target)) {
      best = r;
      quad[0] = c0, quad[1] = c1, quad[2] = c2, quad[3] = c3;
    }
  }
  // The starting value is still there, so each step was skipped.
  if (best == 1e9f) {
    UnitSquare(quad);
    return false;
  }
  return true;
}

// Builds the matrix that sends the quad onto the full clip square from -1 to 1, with light-view
// depth scaled alongside. It inverts the projective map from the unit square to the quad; a
// degenerate quad has no such inverse and is replaced by the unit square first.
Matrix ShadowQuadProjection(const Vec3 quadIn[4]) {
  Vec3 q[4] = {quadIn[0], quadIn[1], quadIn[2], quadIn[3]};
  if (!QuadIsProper(q)) UnitSquare(q);
  // The corner that becomes the origin, and which neighbours go to (1, 0) and (0, 1).
  int corner = 0, gi = 1, hi = 3;
  float bestScore = 0;
  // Scores each corner by how well its two edges follow +x and +y, so that the map is turned as
  // little as possible. For the unit square, corner 0 has n = (1,0) and p = (0,1), so s1 = 2 and
  // s2 = 0: it stays the origin, with next going to (1,0).
  for (int i = 0; i < 4; ++i) {
    const int next = (i + 1) % 4, prev = (i + 3) % 4;
    const Vec3 n = q[next] - q[i], p = q[prev] - q[i];
    const float nn = n.x * n.x + n.y * n.y, pp = p.x * p.x + p.y * p.y;
    const float s1 = n.x / nn + p.y / pp, s2 = n.y / nn + p.x / pp;
    const float score = s1 > s2 ? s1 : s2;
    if (i == 0 || score > bestScore) {
      bestScore = score;
      corner = i;
      gi = s1 > s2 ? next : prev;
      hi = s1 > s2 ? prev : next;
    }
  }
  // The map of the unit square onto the quad, (u, v, 1) -> (x, y, w) as columns of s.
  const Vec3 Q0 = q[corner], Q1 = q[gi], Q2 = q[(corner + 2) % 4], Q3 = q[hi];
  const double dx1 = Q1.x - Q2.x, dx2 = Q3.x - Q2.x, dx3 = Q0.x - Q1.x + Q2.x - Q3.x;
  const double dy1 = Q1.y - Q2.y, dy2 = Q3.y - Q2.y, dy3 = Q0.y - Q1.y + Q2.y - Q3.y;
  const double den = dx1 * dy2 - dx2 * dy1;
  double g = 0, h = 0;
  // For a parallelogram dx3 and dy3 are 0, so g and h stay 0, w is constant and the map is affine.
  // A trapezoid gives nonzero terms, which spend more of the map on the near end.
  if (den != 0) {
    g = (dx3 * dy2 - dx2 * dy3) / den;
    h = (dx1 * dy3 - dx3 * dy1) / den;
  }
  const double s[3][3] = {{Q1.x - Q0.x + g * Q1.x, Q3.x - Q0.x + h * Q3.x, Q0.x},
                          {Q1.y - Q0.y + g * Q1.y, Q3.y - Q0.y + h * Q3.y, Q0.y},
                          {g, h, 1}};
  // Its inverse sends the quad onto the unit square.
  double n[3][3];
  // This is the adjugate, not divided by the determinant: a common factor cancels in the divide by
  // w, and k sets the final scale below.
  n[0][0] = s[1][1] * s[2][2] - s[1][2] * s[2][1];
  n[0][1] = s[0][2] * s[2][1] - s[0][1] * s[2][2];
  n[0][2] = s[0][1] * s[1][2] - s[0][2] * s[1][1];
  n[1][0] = s[1][2] * s[2][0] - s[1][0] * s[2][2];
  n[1][1] = s[0][0] * s[2][2] - s[0][2] * s[2][0];
  n[1][2] = s[0][2] * s[1][0] - s[0][0] * s[1][2];
  n[2][0] = s[1][0] * s[2][1] - s[1][1] * s[2][0];
  n[2][1] = s[0][1] * s[2][0] - s[0][0] * s[2][1];
  n[2][2] = s[0][0] * s[1][1] - s[0][1] * s[1][0];
  // w is 1 at the quad's middle: positive inside it (or clipping would drop all of it), and of a
  // size that keeps the depths after the divide near their range.
  const Vec3 c = (Q0 + Q2) * 0.5f;
  const double wc = n[2][0] * c.x + n[2][1] * c.y + n[2][2];
  const double k = wc != 0 ? 1.0 / wc : 1.0;
  // Depth is divided by w like x and y: scaled by the smallest w over the quad (w is affine, so at
  // a corner), light-view depths 3 to 800 stay within 0 to 1 everywhere on the map.
  double wmin = 0;
  for (int i = 0; i < 4; ++i) {
    const double w = k * (n[2][0] * q[i].x + n[2][1] * q[i].y + n[2][2]);
    wmin = i == 0 ? w : std::min(wmin, w);
  }
  if (!(wmin > 0) || !std::isfinite(wmin)) wmin = 1;
  // 797 is the span from 3 to 800. With w = 1 everywhere, depth 3 maps to 0, 401.5 to 0.5 and 800
  // to 1; where w is larger the results only shrink.
  const float zs = float(wmin / 797.0);
  Matrix m = Matrix::Identity();
  // The inverse is written transposed, because it was built for column vectors and points here are
  // rows. Column 3 yields w.
  m.m[0][0] = float(k * n[0][0]), m.m[0][1] = float(k * n[1][0]), m.m[0][2] = 0, m.m[0][3] = float(k * n[2][0]);
  m.m[1][0] = float(k * n[0][1]), m.m[1][1] = float(k * n[1][1]), m.m[1][2] = 0, m.m[1][3] = float(k * n[2][1]);
  m.m[2][0] = 0, m.m[2][1] = 0, m.m[2][2] = zs, m.m[2][3] = 0;
  m.m[3][0] = float(k * n[0][2]), m.m[3][1] = float(k * n[1][2]), m.m[3][2] = -3.0f * zs,
  m.m[3][3] = float(k * n[2][2]);
  Matrix toClip = Matrix::Identity();
  // Turns 0..1 into -1..1 after the divide: x becomes 2x - w. Depth is left alone, so m[2][2] of
  // the product is still zs, which ShadowDepthBias reads.
  toClip.m[0][0] = toClip.m[1][1] = 2;
  toClip.m[3][0] = toClip.m[3][1] = -1;
  return m * toClip;
}

// Converts a bias in light-view units into stored depth. With m[2][2] = 1 / 797, one unit is about
// 0.00063. The figure is exact where w is 1, at the middle of the quad.
float ShadowDepthBias(const Matrix& projection, float extraUnits) {
  // The stored depth is clip z / w * 0.5 + 0.5, and clip z grows by m33 per light-view unit.
  return 0.5f * (kShadowBiasUnits + extraUnits) * projection.m[2][2];
}

// The configuration is taken by non-const reference because ApplySettings writes back what the
// device cannot do. Device and globals are only borrowed and must outlive this object, whose
// destructor uses both.
Shadowmap::Shadowmap(RenderDevice* device, ShaderGlobals* globals, RenderConfig& config)
    : KOB::StatsSender(300), m_Device(device), m_Globals(globals) {
  UnitSquare(m_Quad);
  ApplySettings(config);
}

Shadowmap::~Shadowmap() {
  // The globals drop the target index before the target is deleted, so they never refer to a dead
  // one.
  if (m_Globals) m_Globals->SetShadowMap(-1, false, 0);
  DeleteTargets();
}

void Shadowmap::DeleteTargets() {
  if (m_Device) {
    if (m_BlurTarget >= 0) m_Device->DeleteRenderTarget(m_BlurTarget);
    if (m_ShadowTarget >= 0) m_Device->DeleteRenderTarget(m_ShadowTarget);
  }
  // -1 means no target, which makes a repeated call harmless.
  m_BlurTarget = m_ShadowTarget = -1;
}

void Shadowmap::BindShadowTexture() {
  if (!m_Globals) return;
  // The second argument marks a real depth texture, true for kind 1 alone; without a target the
  // size is 0.
  m_Globals->SetShadowMap(m_ShadowTarget, m_Kind == 1 && m_ShadowTarget >= 0, m_ShadowTarget >= 0 ? m_Size : 0);
}

// Rebuilds the targets only when a setting or the device's reset count has changed, and otherwise
// just binds again. Refused settings are corrected in cfg as well as in the members, so the next
// call finds them equal and does not rebuild.
void Shadowmap::ApplySettings(RenderConfig& cfg) {
  const std::uint32_t resets = m_Device ? m_Device->GetResetCount() : 0;
  if (m_Size == cfg.ShadowmapSize && m_Blur == cfg.ShadowmapBlur && m_Depth == cfg.ShadowmapDepth &&
      m_ResetCount == resets) {
    BindShadowTexture();
    return;
  }
  if (m_Globals) m_Globals->SetShadowMap(-1, false, 0);
  DeleteTargets();

  Gfx::IDevice* gfx = m_Device ? m_Device->GetGfx() : nullptr;
  // Depth shadows prefer a depth texture. If the device cannot sample one, or ForceFPSMap is set,
  // depth goes into an R32F colour target; if that cannot be rendered to either, the option is
  // switched off and projected shadows are used.
  if (!cfg.ShadowmapDepth) {
    m_Kind = 0;
  } else if (RenderConfig::GetBool("ForceFPSMap") || !(gfx && gfx->CanSampleDepth())) {
    if (!(gfx && gfx->CanRenderTo(Gfx::FMT_R32F))) {
      cfg.ShadowmapDepth = false;
      m_Kind = 0;
    } else {
      m_Kind = 2;
    }
  } else {
    m_Kind = 1;
  }
  if (m_Kind != 0) cfg.ShadowmapBlur = false;
  // m_Depth still holds the previous choice here, so this must come before it is overwritten.
  // Comparing after the fallback means a refused request does not reload shaders when depth was
  // already off.
  if (cfg.ShadowmapDepth != m_Depth) cfg.ReloadShaders = true;
  GetShaderContext().shadowKind = m_Kind;

  m_Size = cfg.ShadowmapSize;
  m_Blur = cfg.ShadowmapBlur;
  m_Depth = cfg.ShadowmapDepth;
  m_ResetCount = resets;
  if (m_Device && m_Size > 0) {
    RenderTargetDesc d;
    d.width = d.height = m_Size;
    d.kind = 1;
    // Only kind 1 reads its depth buffer as a texture; the other kinds need it just for the depth
    // test while drawing.
    d.depthKind = m_Kind == 1 ? 2 : 1;
    d.format = m_Kind == 2 ? Gfx::FMT_R32F : Gfx::FMT_R5G6B5;
    d.depthFormat = Gfx::FMT_D16;
    m_ShadowTarget = m_Device->CreateRenderTarget(d);
    // Blurring needs a second colour target of the same size and format, without depth. The shader
    // is kept across rebuilds; if it cannot be had, the target is released and blur is switched
    // off in both places.
    if (m_Kind == 0 && m_Blur) {
      RenderTargetDesc b = d;
      b.depthKind = 0;
      m_BlurTarget = m_Device->CreateRenderTarget(b);
      if (!m_BlurShader) {
        Engine* engine = GetEngine();
        ShaderCache* shaders = engine ? engine->GetShaderCache() : nullptr;
        try {
          if (shaders) m_BlurShader = shaders->GetShader("Shadowmap-blur.fx");
        } catch (const KOB::Exception&) {
          m_BlurShader = nullptr;
        }
      }
      if (!m_BlurShader) {
        KOB_LOG(g_CatXJ, "Unable to load Shadowmap blurring shader!");
        m_Blur = false;
        cfg.ShadowmapBlur = false;
        if (m_BlurTarget >= 0) m_Device->DeleteRenderTarget(m_BlurTarget);
        m_BlurTarget = -1;
      }
    }
  }
  BindShadowTexture();
}

// Follows one vertical column of view rays, from b at the bottom (q = 0) to t at the top (q = 1),
// and reports the nearest ground and the farthest ground within range. False when the bottom ray
// misses the terrain. Directions and limitSq are in terrain units, the returned points in scene
// units.
bool Shadowmap::MarchColumn(const TAZ::Terrain& terrain, const Vec3& o, const Vec3& b, const Vec3& t, float limitSq,
                            bool extra, Vec3& nearPoint, Vec3& farPoint, std::vector<Vec3>& extras, int& rays) {
  const TAZ::Vec3 origin{o.x, o.y, o.z};
  auto cast = [&](float q, Vec3& hit) {
    const Vec3 dir = b * (1 - q) + t * q;
    TAZ::Vec3 h;
    ++rays;
    if (!terrain.IntersectRay(origin, TAZ::Vec3{dir.x, dir.y, dir.z}, h, 1.0f, false)) return false;
    hit = {h.x, h.y, h.z};
    return true;
  };
  auto inRange = [&](const Vec3& h) {
    // Range is measured horizontally; height does not count.
    const float dx = h.x - o.x, dy = h.y - o.y;
    return dx * dx + dy * dy <= limitSq;
  };
  Vec3 hit;
  if (!cast(0, hit)) return false;
  nearPoint = hit * 0.01f;
  Vec3 good = hit;
  float goodQ = 0, badQ = -1;
  // Coarse steps of a third find the first ray that misses or lands too far.
  for (int j = 1; j <= 3; ++j) {
    const float q = float(j) / 3.0f;
    Vec3 h;
    if (cast(q, h) && inRange(h)) {
      good = h;
      goodQ = q;
    } else {
      badQ = q;
      break;
    }
  }
  if (badQ >= 0) {
    // Bisects between the last good and first bad ray until they are 0.005 apart: a gap of 1/3
    // takes seven halvings. The far point therefore lies on ground that was actually hit.
    while (badQ - goodQ > 0.005f) {
      const float mid = (goodQ + badQ) * 0.5f;
      Vec3 h;
      if (cast(mid, h) && inRange(h)) {
        good = h;
        goodQ = mid;
      } else {
        badQ = mid;
      }
    }
  }
  farPoint = good * 0.01f;
  if (extra && goodQ > 0) {
    // Samples between near and far at a quarter, half and three quarters of the good span, so
    // uneven ground between the ends also widens the fit. With goodQ = 0.8 these are 0.2, 0.4 and
    // 0.6.
    for (int k = 1; k <= 3; ++k) {
      Vec3 h;
      if (cast(goodQ * float(k) / 4.0f, h)) extras.push_back(h * 0.01f);
    }
  }
  return true;
}

// Starts the frame's light: sets the light view and collects the visible ground points that
// FitLightProjection encloses. It must run before AddCasterBounds, since it empties the list and
// puts the four ground corners first.
void Shadowmap::PrepareLight(const Camera& camera, const TAZ::Terrain* terrain) {
  const RenderConfig& cfg = RenderConfig::Get();
  // A range of 0 stands for 12000 terrain units, which is 120 scene units.
  const float r = float(cfg.ShadowRange ? cfg.ShadowRange : 12000) / 100.0f;
  Vec3 s{0, 0, -1};
  if (m_Globals) {
    m_Globals->SetFloat(ShaderGlobals::ShadowmapRange, r);
    m_Globals->SetFloat(ShaderGlobals::ShadowBias, cfg.ShadowBias);
    s = m_Globals->GetVector3(ShaderGlobals::SunDirWorld);
  }
  Vec3 f = camera.frame.rotation[2];
  f.z = 0;
  // A camera looking almost straight up or down has no usable heading, so +y takes its place.
  if (f.x * f.x + f.y * f.y < 0.01f) f = {0, 1, 0};
  else f = Normalize(f);
  // The light looks at a point 30 percent of the range ahead of the camera, 36 units for a range
  // of 120, from 140 units back against the sun's direction.
  const Vec3 c = camera.frame.position + f * (r * 0.3f);
  const Vec3 e = c - s * 140.0f;
  Vec3 u = c - e;
  // The sun's horizontal direction serves as up; an overhead sun has none, so +y is used.
  u.z = 0;
  if (u.x * u.x + u.y * u.y < 0.01f) u = {0, 1, 0};
  else u = Normalize(u);
  if (m_Globals) m_Globals->SetMatrix(ShaderGlobals::LightView, LookAtLH(e, c, u));

  m_Camera = camera;
  // The points are this frame's: the casters of earlier frames do not stretch the light.
  m_Points.clear();
  if (RenderConfig::GetBool("NewTerrainShadow")) return;
  m_Points.reserve(500);
  if (!terrain) return;
  std::vector<Vec3> extras;
  extras.reserve(500);
  const bool noExtra = RenderConfig::GetBool("NoAdditionalShadowPrecision");
  const Vec3 xr = camera.frame.rotation[0], yu = camera.frame.rotation[1], zf = camera.frame.rotation[2];
  const float tx = std::tan(camera.fovX / 2), ty = std::tan(camera.fovY / 2);
  const Vec3 o = camera.frame.position * 100.0f;
  const float limitSq = (r * 100) * (r * 100);
  int rays = 0;
  // Five columns cross the screen at a = -1, -0.5, 0, 0.5 and 1. Without the extra precision only
  // the two edges are cast.
  for (int i = 0; i <= 4; ++i) {
    const bool edge = i == 0 || i == 4;
    if (noExtra && !edge) continue;
    const float a = float(i) / 2.0f - 1.0f;
    const Vec3 k = zf + xr * (a * tx);
    const Vec3 b = k - yu * ty, t = k + yu * ty;
    Vec3 nearPoint, farPoint;
    // One column without ground under its bottom ray discards all the terrain points, because the
    // fit relies on complete corners.
    if (!MarchColumn(*terrain, o, b, t, limitSq, edge && !noExtra, nearPoint, farPoint, extras, rays)) {
      m_Points.clear();
      m_RayCount += rays;
      return;
    }
    // Edge columns go straight into m_Points, giving near left, far left, near right, far right.
    // Everything else waits in extras and is appended afterwards, which keeps those four in front.
    std::vector<Vec3>& to = edge ? m_Points : extras;
    to.push_back(nearPoint);
    to.push_back(farPoint);
  }
  const TAZ::Vec3 origin{o.x, o.y, o.z};
  for (float side : {-1.0f, 1.0f}) {
    const Vec3 dir = (zf + xr * (side * tx)) - yu * ty;
    TAZ::Vec3 h;
    ++rays;
    if (terrain->IntersectRay(origin, TAZ::Vec3{dir.x, dir.y, dir.z}, h, 1.0f, false))
      extras.push_back(Vec3{h.x, h.y, h.z} * 0.01f);
  }
  m_Points.insert(m_Points.end(), extras.begin(), extras.end());
  m_RayCount += rays + 2;
}

// Adds the top face of a caster's box, cut to the view, so that the fitted trapezoid also covers
// objects rising above the ground. A face clipped away entirely adds nothing.
void Shadowmap::AddCasterBounds(const IRenderObj& object, const Frustum& frustum) {
  const Box b = object.GetBoundingBox();
  const Matrix m = object.GetFrame().GetMatrix(false);
  std::vector<Vec3> poly = {TransformPoint({b.min.x, b.min.y, b.max.z}, m),
                            TransformPoint({b.min.x, b.max.y, b.max.z}, m),
                            TransformPoint({b.max.x, b.max.y, b.max.z}, m),
                            TransformPoint({b.max.x, b.min.y, b.max.z}, m)};
  if (frustum.count < 4) return;
  // A copy is shifted, so the caller's frustum stays unchanged.
  Plane nearPlane = frustum.planes[0];
  nearPlane.d += 3;
  if (!ClipPolygon(poly, frustum.planes[2])) return;
  if (!ClipPolygon(poly, frustum.planes[3])) return;
  if (!ClipPolygon(poly, nearPlane)) return;
  m_Points.insert(m_Points.end(), poly.begin(), poly.end());
}

// Turns the collected points into this frame's light projection, using the light view and camera
// left by PrepareLight.
void Shadowmap::FitLightProjection() {
  if (!m_Globals) return;
  const Matrix& view = m_Globals->GetMatrix(ShaderGlobals::LightView);
  std::vector<Vec3> light;
  light.reserve(m_Points.size());
  for (const Vec3& p : m_Points) light.push_back(TransformPoint(p, view));
  // The result can be ignored: a failed fit leaves the unit square in m_Quad, which still gives a
  // valid matrix.
  FitShadowTrapezoid(m_Points, light, TransformPoint(m_Camera.frame.position, view), m_Quad);
  const Matrix projection = ShadowQuadProjection(m_Quad);
  m_Globals->SetMatrix(ShaderGlobals::LightProjection, projection);
  // Replaces the plain configured bias stored by PrepareLight with one scaled to this projection's
  // depth.
  m_Globals->SetFloat(ShaderGlobals::ShadowBias, ShadowDepthBias(projection, RenderConfig::Get().ShadowBias));
}

// Draws terrain and opaque casters into the shadow target, blurs it if asked, and returns to the
// back buffer. The early return comes before any target is switched.
void Shadowmap::Render(IRenderQueue& queue, const Camera& camera, Terrain* terrain, Shader* terrainEffect) {
  const RenderConfig& cfg = RenderConfig::Get();
  if (!cfg.Shadowmap || !m_Device || m_ShadowTarget < 0) return;
  Gfx::IDevice* gfx = m_Device->GetGfx();
  BindShadowTexture();
  m_Device->SetRenderTarget(m_ShadowTarget);
  // White means no shadow in a projected map and the farthest depth in a float map. Kind 1 uses
  // only its depth, so its colour is not cleared.
  if (gfx) gfx->Clear(m_Kind == 1 ? Gfx::CLEAR_DEPTH : Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFFFFFFFF, 1.0f);
  if (!RenderConfig::GetBool("Shadow_NoTerrain") && terrain && gfx && m_Globals) {
    // The projection's kind culls the faces turned away from the light. Projected shadows draw the
    // ground facing the light, white, so that it hides what lies under it (a caster's buried
    // footing); depth shadows draw the faces turned away, so that lit ground never shadows itself.
    std::uint32_t cull = std::uint32_t(m_Globals->GetShadowProjKind());
    // Swaps the culled side: 2 becomes 3 and 3 becomes 2.
    if (m_Kind != 0) cull = cull == 2 ? 3 : 2;
    if (m_Kind == 0 || cfg.ShadowFromTerrain) terrain->RenderShadowCasters(gfx, terrainEffect, cull);
  }
  queue.RenderOpaque(false);
  if (m_Blur) Blur();
  if (cfg.ShowFrustum && m_Globals && gfx) {
    // The camera's frustum is drawn through the light's matrices into the map itself, so the
    // device's own transforms are saved and put back afterwards.
    float view[16], projection[16];
    gfx->GetTransform(Gfx::TR_VIEW, view);
    gfx->GetTransform(Gfx::TR_PROJECTION, projection);
    m_Device->SetTransform(Gfx::TR_VIEW, m_Globals->GetMatrix(ShaderGlobals::LightView));
    m_Device->SetTransform(Gfx::TR_PROJECTION, m_Globals->GetMatrix(ShaderGlobals::LightProjection));
    DebugDraw::Frustum(camera, 0xFFFFFFFF);
    gfx->SetTransform(Gfx::TR_VIEW, view);
    gfx->SetTransform(Gfx::TR_PROJECTION, projection);
  }
  m_Device->SetRenderTarget(0);
}

// Blurs in two passes, from the shadow target into the blur target and back. The result ends in
// the shadow target, so the texture already bound stays the right one.
void Shadowmap::Blur() {
  if (m_ShadowTarget < 0 || m_BlurTarget < 0 || !m_BlurShader || !m_Device) return;
  Gfx::IDevice* gfx = m_Device->GetGfx();
  if (!gfx) return;
  Shader& fx = *m_BlurShader;
  const Gfx::Vertex quad[4] = {{-1, -1, 0.5f, 0xFFFFFFFF}, {1, -1, 0.5f, 0xFFFFFFFF},
                               {-1, 1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF}};
  const int from[2] = {m_ShadowTarget, m_BlurTarget}, to[2] = {m_BlurTarget, m_ShadowTarget};
  for (int pass = 0; pass < 2; ++pass) {
    m_Device->SetRenderTarget(to[pass]);
    fx.BeginShader();
    if (pass == 0) {
      int w = 0, h = 0;
      m_Device->GetRenderTargetSize(m_BlurTarget, w, h);
      // Half a texel in texture coordinates: 1024 pixels give about 0.00049. Both targets share
      // one size, so the value fits either pass.
      const float half[4] = {w > 0 ? 0.5f / float(w) : 0, h > 0 ? 0.5f / float(h) : 0, 0, 0};
      fx.SetVector("HalfTexel", half);
    }
    fx.BeginPass(pass);
    Shader::TextureSource source;
    source.target = from[pass];
    fx.SetTextureSource("Map", source);
    fx.CommitChanges();
    gfx->SetProgram(fx.GetCurrentProgram());
    m_Device->Draw(Gfx::PRIM_TRIANGLESTRIP, 2, quad);
    gfx->SetProgram(0);
    fx.EndPass();
    fx.EndShader();
  }
}

// Writes one statistics line, returns the new end of the text and restarts the ray count for the
// next interval.
char* Shadowmap::Report(char* out, char* end, float seconds, int frames) {
  (void)seconds;
  if (!out || end <= out) return out;
  float det = 0;
  const char* culling = "NONE";
  int refs = 0;
  if (m_Globals) {
    const int k = m_Globals->GetShadowProjKind();
    culling = k == 3 ? "CCW" : k == 2 ? "CW" : "NONE";
    const Matrix& p = m_Globals->GetMatrix(ShaderGlobals::LightProjection);
    // The determinant of the projection's x and y part; its sign tells whether the map is
    // mirrored.
    det = p.m[0][0] * p.m[1][1] - p.m[0][1] * p.m[1][0];
    refs = m_Globals->GetShadowMapTarget() >= 0 ? 1 : 0;
  }
  const float raysPerFrame = frames > 0 ? float(m_RayCount) / float(frames) : 0.0f;
  m_RayCount = 0;
  const int n = std::snprintf(out, std::size_t(end - out), "SwMap: %0.4f int, Culling: %s, Det: %0.4f,  DpTex RC: %d\n",
                              double(raysPerFrame), culling, double(det), refs);
  if (n < 0) return out;
  // snprintf returns the length the full text would need. When the buffer is too short, the result
  // is held at the terminating zero, so the next writer continues inside the buffer.
  return out + std::min<std::ptrdiff_t>(n, end - out - 1);
}

}  // namespace XJ
