/*
 * Reads the line-based shape description and builds the triangles of the static shapes.
 * DescriptionReader splits the text into lines, keeps the materials and reports errors with file
 * and line; ParseDescription asks it for one shape after another, checks the keys and hands the
 * numbers to Box, Gable or Round. These send their faces through Builder, which settles the
 * winding and maps texture coordinates into the material's rectangle. The reader and ParseFloats
 * also serve the animated descriptions. A caller must go from Next to ReadShape for each shape, as
 * both read from the same line.
 */
#include "meshDesc.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace MeshTool {

namespace {

struct V3 {
  float x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Scale(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 CrossV(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float DotV(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A vector of length zero comes back unchanged, which avoids a division by zero.
V3 Unit(V3 a) {
  const float l = std::sqrt(DotV(a, a));
  return l > 0 ? Scale(a, 1.0f / l) : a;
}

constexpr float kPi = 3.14159265358979f;

struct Corner {
  V3 p, n;
  float u = 0, v = 0;  // 0..1 across the face, mapped into the material's rectangle
};

// Builds outward-facing triangles into the model.
class Builder {
 public:
  Builder(Model& m, Rect r) : m_Model(m), m_Rect(r) {}

  // A triangle turned so that its winding faces `outward`.
  void Tri(Corner a, Corner b, Corner c, V3 outward) {
    // Front faces: (b - a) x (c - a) points outward. In the renderer's left-handed view such a
    // face is seen clockwise from outside, the winding its effects keep.
    if (DotV(CrossV(b.p - a.p, c.p - a.p), outward) < 0) std::swap(b, c);
    // Exchanging whole corners keeps each normal and texture coordinate with its position, so
    // callers may list corners in either direction.
    m_Model.AddTriangle(Make(a), Make(b), Make(c));
  }
  // A flat convex polygon, corners in order around it.
  void Face(const std::vector<V3>& p, const std::vector<std::pair<float, float>>& uv, V3 outward) {
    const V3 n = Unit(outward);
    // Fans out from the first corner: four corners give 0-1-2 and 0-2-3, and fewer than three give
    // nothing. Each corner needs its own entry in uv.
    for (std::size_t i = 1; i + 1 < p.size(); ++i)
      Tri({p[0], n, uv[0].first, uv[0].second}, {p[i], n, uv[i].first, uv[i].second},
          {p[i + 1], n, uv[i + 1].first, uv[i + 1].second}, outward);
  }
  void Quad(V3 a, V3 b, V3 c, V3 d, V3 outward) { Face({a, b, c, d}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, outward); }

 private:
  Vertex Make(const Corner& c) const {
    Vertex v;
    v.pos[0] = c.p.x, v.pos[1] = c.p.y, v.pos[2] = c.p.z;
    v.normal[0] = c.n.x, v.normal[1] = c.n.y, v.normal[2] = c.n.z;
    // A material rectangle from 0.5 to 1 turns u = 0.5 into 0.75.
    v.uv[0] = m_Rect.u0 + (m_Rect.u1 - m_Rect.u0) * c.u;
    v.uv[1] = m_Rect.v0 + (m_Rect.v1 - m_Rect.v0) * c.v;
    return v;
  }
  Model& m_Model;
  Rect m_Rect;
};

void Box(Builder& b, V3 lo, V3 hi) {
  const V3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                   {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  // The corner order sets the texture direction, as Tri puts the winding right by itself: the
  // first two corners take v = 0, so the four side faces have it along their lower edge.
  b.Quad(c[0], c[1], c[5], c[4], {0, -1, 0});
  b.Quad(c[1], c[2], c[6], c[5], {1, 0, 0});
  b.Quad(c[2], c[3], c[7], c[6], {0, 1, 0});
  b.Quad(c[3], c[0], c[4], c[7], {-1, 0, 0});
  b.Quad(c[4], c[5], c[6], c[7], {0, 0, 1});
  b.Quad(c[3], c[2], c[1], c[0], {0, 0, -1});
}

// Gable geometry of a box: along the axis (x or y) a ridge at the top middle. solid adds the
// gable ends and the bottom; otherwise the slopes are drawn from both sides.
void Gable(Builder& b, V3 lo, V3 hi, bool alongX, bool solid) {
  // Maps "along the ridge" and "across it" to x and y, so that the code below serves both axes.
  auto P = [&](float along, float across, float z) { return alongX ? V3{along, across, z} : V3{across, along, z}; };
  const float a0 = alongX ? lo.x : lo.y, a1 = alongX ? hi.x : hi.y;
  const float c0 = alongX ? lo.y : lo.x, c1 = alongX ? hi.y : hi.x, cm = (c0 + c1) * 0.5f;
  const V3 e0a = P(a0, c0, lo.z), e0b = P(a1, c0, lo.z), e1a = P(a0, c1, lo.z), e1b = P(a1, c1, lo.z);
  const V3 ra = P(a0, cm, hi.z), rb = P(a1, cm, hi.z);
  const float h = hi.z - lo.z, half = cm - c0;
  // A slope rises h over half the width, so its normal is (-h, half) across and up. For a width of
  // 6 and a height of 4 that is (-4, 3), or (-0.8, 0.6) at unit length, square to the slope's (3,
  // 4).
  const V3 n0 = Unit(P(0, -h, half)), n1 = Unit(P(0, h, half));
  b.Quad(e0a, e0b, rb, ra, n0);
  b.Quad(e1b, e1a, ra, rb, n1);
  if (!solid) {
    // The same corners with the opposite direction: Tri reverses the winding and the normals turn
    // too, so the underside is lit and seen as a face of its own.
    b.Quad(e0a, e0b, rb, ra, Scale(n0, -1));
    b.Quad(e1b, e1a, ra, rb, Scale(n1, -1));
    return;
  }
  b.Face({e0a, e1a, ra}, {{0, 0}, {1, 0}, {0.5f, 1}}, P(-1, 0, 0));
  b.Face({e0b, e1b, rb}, {{0, 0}, {1, 0}, {0.5f, 1}}, P(1, 0, 0));
  b.Quad(e0a, e0b, e1b, e1a, {0, 0, -1});
}

// Round shapes: radius at the bottom r0 and at the top r1 (0 for a cone's apex).
void Round(Builder& b, V3 base, float r0, float r1, float h, int sides) {
  const V3 top = base + V3{0, 0, h};
  for (int i = 0; i < sides; ++i) {
    const float a0 = 2 * kPi * float(i) / float(sides), a1 = 2 * kPi * float(i + 1) / float(sides);
    const V3 d0{std::cos(a0), std::sin(a0), 0}, d1{std::cos(a1), std::sin(a1), 0};
    // Smooth normals lean outward by the side's slope.
    const float slope = h > 0 ? (r0 - r1) / h : 0;
    // For r0 = 2, r1 = 0 and h = 4 the slope is 0.5: the normal (1, 0, 0.5) is square to the
    // side's direction (-2, 0, 4). A cylinder gets 0 and level normals.
    const V3 n0 = Unit(d0 + V3{0, 0, slope}), n1 = Unit(d1 + V3{0, 0, slope});
    // On the last side u1 reaches 1 while the angle is back at the start, so the texture closes
    // there without running backwards.
    const float u0 = float(i) / float(sides), u1 = float(i + 1) / float(sides);
    const Corner b0{base + Scale(d0, r0), n0, u0, 0}, b1{base + Scale(d1, r0), n1, u1, 0};
    const Corner t0{top + Scale(d0, r1), n0, u0, 1}, t1{top + Scale(d1, r1), n1, u1, 1};
    // The sum points to the middle of the side. With three sides or more the two directions are at
    // most 120 degrees apart, so it cannot vanish as it would with two.
    const V3 out = d0 + d1;
    b.Tri(b0, b1, t1, out);
    // At an apex t0 and t1 coincide, so this triangle would have no area, and there is no top to
    // close either.
    if (r1 > 0) b.Tri(b0, t1, t0, out);
    const V3 down{0, 0, -1}, up{0, 0, 1};
    // The caps are fans around the centre, with a round piece of the texture: centre at 0.5, rim
    // half a unit away.
    b.Tri({base, down, 0.5f, 0.5f}, {b0.p, down, 0.5f + 0.5f * d0.x, 0.5f + 0.5f * d0.y},
          {b1.p, down, 0.5f + 0.5f * d1.x, 0.5f + 0.5f * d1.y}, down);
    if (r1 > 0)
      b.Tri({top, up, 0.5f, 0.5f}, {t0.p, up, 0.5f + 0.5f * d0.x, 0.5f + 0.5f * d0.y},
            {t1.p, up, 0.5f + 0.5f * d1.x, 0.5f + 0.5f * d1.y}, up);
  }
}

}  // namespace

// Succeeds when the text holds exactly count finite numbers; "1,2" fails for a count of 3. After a
// failure the first entries of out may already be overwritten.
bool ParseFloats(const std::string& text, float* out, int count) {
  std::stringstream s(text);
  std::string part;
  int n = 0;
  while (std::getline(s, part, ',')) {
    // Must come before the store below, or a surplus number would be written past the caller's
    // array.
    if (n == count) return false;
    char* end = nullptr;
    out[n] = std::strtof(part.c_str(), &end);
    // Refuses a part without a number, one with something after it such as "3m", and "inf" or
    // "nan", which strtof itself accepts.
    if (end == part.c_str() || *end || !std::isfinite(out[n])) return false;
    ++n;
  }
  return n == count;
}

// Stops at the next shape and leaves the rest of its line in m_Words for ReadShape. Material lines
// are dealt with here and not returned. False means either the end of the text or a failure, which
// Failed tells apart.
bool DescriptionReader::Next(std::string& kind) {
  std::string line;
  while (!m_Failed && std::getline(m_Lines, line)) {
    // Counted before blank and comment lines are skipped, so that errors name the line as an
    // editor shows it.
    ++m_Number;
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    // str() replaces the text but keeps the stream's state; without clear() the end reached on the
    // previous line would make every later read fail.
    m_Words.clear();
    m_Words.str(line);
    if (!(m_Words >> kind)) continue;
    if (kind != "material") return true;
    std::string name;
    Rect r;
    if (!(m_Words >> name >> r.u0 >> r.v0 >> r.u1 >> r.v1))
      return Fail("material needs a name and four numbers");
    // A name given again replaces the rectangle for the shapes that follow; earlier shapes keep
    // the one they were built with.
    m_Materials[name] = r;
  }
  return false;
}

bool DescriptionReader::ReadShape(const std::string& kind, Rect& material,
                                  std::map<std::string, std::string>& keys) {
  std::string name;
  if (!(m_Words >> name)) return Fail("'" + kind + "' needs a material");
  // Just the materials read so far are known, so a material line has to stand above the first
  // shape using it.
  auto m = m_Materials.find(name);
  if (m == m_Materials.end()) return Fail("unknown material '" + name + "'");
  material = m->second;
  std::string word;
  while (m_Words >> word) {
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos) return Fail("expected key=value, found '" + word + "'");
    // Splits at the first equals sign, and a key given twice keeps its last value. Values cannot
    // contain blanks, since words end there.
    keys[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return true;
}

// Also sets the flag that makes Next stop, so nothing more is read after the first error.
bool DescriptionReader::Fail(const std::string& why) {
  m_Error.message = m_FileName + "(" + std::to_string(m_Number) + "): " + why;
  m_Failed = true;
  return false;
}

// Triangles are added to the model shape by shape, so a false return can leave those of earlier
// lines in it.
bool ParseDescription(const std::string& text, const std::string& fileName, Model& model, Error& error) {
  DescriptionReader reader(text, fileName, error);
  auto fail = [&](const std::string& why) { return reader.Fail(why); };
  std::string kind;
  while (reader.Next(kind)) {
    Rect material;
    std::map<std::string, std::string> keys;
    if (!reader.ReadShape(kind, material, keys)) return false;
    auto vec = [&](const char* key, V3& out) {
      float f[3];
      auto it = keys.find(key);
      if (it == keys.end() || !ParseFloats(it->second, f, 3)) return false;
      out = {f[0], f[1], f[2]};
      return true;
    };
    auto num = [&](const char* key, float& out) {
      auto it = keys.find(key);
      return it != keys.end() && ParseFloats(it->second, &out, 1);
    };
    Builder b(model, material);
    if (kind == "box" || kind == "prism" || kind == "roof") {
      V3 lo, hi;
      if (!vec("min", lo) || !vec("max", hi)) return fail("'" + kind + "' needs min=X,Y,Z and max=X,Y,Z");
      // The strict test refuses flat shapes too, so Gable can count on a height and a half width
      // above zero.
      if (!(lo.x < hi.x && lo.y < hi.y && lo.z < hi.z)) return fail("min must lie below max on every axis");
      if (kind == "box") {
        Box(b, lo, hi);
        continue;
      }
      const std::string axis = keys.count("axis") ? keys["axis"] : "x";
      if (axis != "x" && axis != "y") return fail("axis must be x or y");
      Gable(b, lo, hi, axis == "x", kind == "prism");
    } else if (kind == "cylinder" || kind == "cone" || kind == "column") {
      V3 base;
      float r = 0, h = 0, sides = 12;
      if (!vec("base", base) || !num("radius", r) || !num("height", h))
        return fail("'" + kind + "' needs base=X,Y,Z, radius=R and height=H");
      // Without the key the preset 12 stays, as num leaves its output alone when the key is
      // missing.
      if (keys.count("sides") && !num("sides", sides)) return fail("sides must be a number");
      if (!(r > 0 && h > 0)) return fail("radius and height must be positive");
      // Checked on the float, because int() would quietly turn 6.5 into 6.
      if (!(sides >= 3 && sides <= 64) || sides != std::floor(sides)) return fail("sides must be a whole number from 3 to 64");
      if (kind == "cone") {
        Round(b, base, r, 0, h, int(sides));
      } else if (kind == "cylinder") {
        Round(b, base, r, r, h, int(sides));
      } else {
        // Foot and capital take a tenth of the height each, the shaft the rest. For radius 1 and
        // height 5 the plates reach 1.3 to each side and are 0.5 high; the shaft runs from z = 0.5
        // to 4.5 above the base and narrows from 1 to 0.85.
        const float foot = 0.1f * h, w = 1.3f * r;
        Box(b, base + V3{-w, -w, 0}, base + V3{w, w, foot});
        Round(b, base + V3{0, 0, foot}, r, r * 0.85f, h - 2 * foot, int(sides));
        Box(b, base + V3{-w, -w, h - foot}, base + V3{w, w, h});
      }
    } else {
      return fail("unknown shape '" + kind + "'");
    }
  }
  // A bad material line ends the loop just as the end of the text does, and must not be taken for
  // success.
  if (reader.Failed()) return false;
  if (model.vertices.empty()) return reader.FailAtEnd("no shapes");
  return true;
}

}  // namespace MeshTool
