/*
 * Lets the user tune one colour by mouse, keeping it as hue, saturation and brightness from 0 to
 * 255 and converting to RGB whenever it is written out. Create must come first; Open then reads
 * the colour through the access object and shows the window, mouse drags write each change back at
 * once, and Update draws the current state. Enter keeps the colour and prints it, Escape puts the
 * starting colour back, and both hide the window. The picker, its visibility, the access object
 * and the name are module globals shared by the input handlers and the free functions.
 */
#include "XJ/xjColorPicker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "XJ/xjImm.h"

namespace XJ::ColorPicker {

namespace {

ColPick* g_Picker = nullptr;
bool g_Shown = false;
// Not owned, and null while the picker is hidden; the object must outlive the time the picker is
// shown.
ColorAccess* g_Access = nullptr;
char g_Name[128] = "[?]";
void (*g_Print)(const char*) = nullptr;

constexpr int kVkEnter = 13;
constexpr int kVkEscape = 27;

void Hide() {
  g_Shown = false;
  g_Access = nullptr;
}

// Opaque colour. Channels must lie in 0 to 255, or their bits spill into the neighbouring ones;
// (50, 50, 180) gives 0xFF3232B4.
std::uint32_t Argb(int r, int g, int b) {
  return 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

}  // namespace

// Splits the hue circle into six sectors of 60 degrees. Hue 85 is 120 degrees, the start of sector
// 2, so full saturation and brightness give (0, 255, 0).
void HSBToRGB(int hue, int saturation, int brightness, int* r, int* g, int* b) {
  const float h = float(hue) * 360.0f / 255.0f / 60.0f;
  const float floor = std::floor(h);
  int sector = int(floor);
  if (sector >= 6) sector = 0;  // 360 degrees is red again
  const float f = h - floor;
  const float v = float(brightness) / 255.0f, s = float(saturation) / 255.0f;
  // p is the lowest channel of the result, q falls across a sector and t rises across it; the
  // highest is the brightness itself, taken without a trip through float.
  const int p = int((1.0f - s) * v * 255.0f);
  const int q = int(v * (1.0f - s * f) * 255.0f);
  const int t = int(v * (1.0f - s * (1.0f - f)) * 255.0f);
  const int x = brightness;
  int out[3];
  switch (sector) {
    case 1: out[0] = q, out[1] = x, out[2] = p; break;
    case 2: out[0] = p, out[1] = x, out[2] = t; break;
    case 3: out[0] = p, out[1] = q, out[2] = x; break;
    case 4: out[0] = t, out[1] = p, out[2] = x; break;
    case 5: out[0] = x, out[1] = p, out[2] = q; break;
    default: out[0] = x, out[1] = t, out[2] = p; break;
  }
  *r = out[0], *g = out[1], *b = out[2];
}

void RGBToHSB(int r, int g, int b, int* hue, int* saturation, int* brightness) {
  const float R = float(r) / 255.0f, G = float(g) / 255.0f, B = float(b) / 255.0f;
  const float max = std::max({R, G, B}), min = std::min({R, G, B});
  const float d = max - min;
  float degrees = 0.0f;
  // A grey has no spread between its channels, so the division is skipped and the hue stays 0.
  if (d != 0.0f) {
    if (max == R) {
      degrees = 60.0f * (G - B) / d;
      // Between magenta and red the angle comes out negative and is wrapped: (255, 0, 255) gives
      // -60, then 300 degrees, stored as hue 212.
      if (G < B) degrees += 360.0f;
    } else if (max == G) {
      degrees = 60.0f * (B - R) / d + 120.0f;
    } else {
      degrees = 60.0f * (R - G) / d + 240.0f;
    }
  }
  *hue = int(degrees * 255.0f / 360.0f);
  *saturation = max == 0.0f ? 0 : int(d * 255.0f / max);
  *brightness = int(max * 255.0f);
}

ColPick::ColPick() = default;

ColPick::~ColPick() {
  // Destroying any other instance leaves the module's state alone.
  if (g_Picker == this) {
    g_Picker = nullptr;
    g_Access = nullptr;
    g_Shown = false;
  }
  KOB::Terminal::RemoveTarget(this);
}

// Writes the true colour; the preview percentage has no part in it.
void ColPick::Apply() {
  if (!g_Access) return;
  int r, g, b;
  HSBToRGB(hue, saturation, brightness, &r, &g, &b);
  g_Access->Set(r, g, b);
}

// Returns 0 for the two keys it acts on and 1 for everything else, including all input while
// hidden.
int ColPick::OnKey(const KOB::Terminal::KeyEvent& event) {
  if (!g_Shown || event.kind != KOB::Terminal::KEY_DOWN) return 1;
  if (event.vk == kVkEnter) {
    // Nothing is written here because each drag step has already applied its colour. Hiding leaves
    // hue, saturation and brightness intact for the line below.
    Hide();
    int r, g, b;
    HSBToRGB(hue, saturation, brightness, &r, &g, &b);
    char line[192];
    std::snprintf(line, sizeof line, "%s = (%d, %d, %d)", g_Name, r, g, b);
    if (g_Print) g_Print(line);
    return 0;
  }
  if (event.vk == kVkEscape) {
    // Restores the exact RGB values saved by Open, free of the rounding of a conversion. It has to
    // precede Hide, which clears the access.
    if (g_Access) g_Access->Set(startColor[0], startColor[1], startColor[2]);
    Hide();
    return 0;
  }
  return 1;
}

int ColPick::OnMouse(const KOB::Terminal::MouseEvent& event) {
  if (!g_Shown) return 1;
  const int x = event.x, y = event.y;
  switch (event.kind) {
    case KOB::Terminal::MOUSE_LUP:
      dragSquare = dragHue = dragFrame = false;
      return 1;
    case KOB::Terminal::MOUSE_LDOWN:
      // The square and the hue bar lie inside the frame, so they are tested first; otherwise a
      // press on them would drag the window.
      if (squareRect.Contains(x, y))
        dragSquare = true;
      else if (hueRect.Contains(x, y))
        dragHue = true;
      else if (frameRect.Contains(x, y))
        dragFrame = true;
      else
        return 1;
      // A press goes on into the drag code below, so a single click already sets the value.
      break;
    case KOB::Terminal::MOUSE_MOVE: break;
    default: return 1;
  }
  if (dragSquare) {
    lastMouse[0] = x, lastMouse[1] = y;
    const Rect& s = squareRect;
    // Clamping lets a drag continue outside the square. In a square 300 high, 100 pixels below the
    // top gives -85 + 255 = 170 for the brightness.
    const int cx = std::clamp(x, s.x, s.x + s.width - 1), cy = std::clamp(y, s.y, s.y + s.height - 1);
    saturation = (cx - s.x) * 255 / s.width;
    brightness = (s.y - cy) * 255 / s.height + 255;
    Apply();
    return 0;
  }
  if (dragHue) {
    lastMouse[0] = x, lastMouse[1] = y;
    const Rect& h = hueRect;
    hue = (std::clamp(y, h.y, h.y + h.height - 1) - h.y) * 255 / h.height;
    Apply();
    return 0;
  }
  if (dragFrame) {
    const int dx = x - lastMouse[0], dy = y - lastMouse[1];
    // All three rectangles shift together, so drawing and hit tests keep the same layout.
    for (Rect* r : {&frameRect, &squareRect, &hueRect}) r->x += dx, r->y += dy;
    lastMouse[0] = x, lastMouse[1] = y;
    return 0;
  }
  // Plain moves are recorded too, since a frame drag measures its first step from the last
  // position.
  lastMouse[0] = x, lastMouse[1] = y;
  return 1;
}

void Create() {
  if (g_Picker) return;
  Hide();
  g_Picker = new ColPick;
  KOB::Terminal::AddTarget(g_Picker);
}

// The destructor clears the global pointer, so a second call deletes null, which does nothing.
void Destroy() { delete g_Picker; }

void Open(ColorAccess* access, int previewPercent, const char* name) {
  // Without an access there is no colour to show.
  if (!g_Picker || !access) return;
  g_Access = access;
  g_Shown = true;
  std::snprintf(g_Name, sizeof g_Name, "%s", name ? name : "[?]");
  g_Picker->previewPercent = previewPercent;
  int r = 0, g = 0, b = 0;
  access->Get(&r, &g, &b);
  RGBToHSB(r, g, b, &g_Picker->hue, &g_Picker->saturation, &g_Picker->brightness);
  int* start = g_Picker->startColor;
  // Kept apart from the converted values so that Escape can restore it.
  access->Get(&start[0], &start[1], &start[2]);
}

void Update() {
  if (!g_Picker || !g_Shown) return;
  const ColPick& p = *g_Picker;
  Imm::SetupScreenSpace();
  auto vertex = [](int x, int y) { Imm::Vertex2D(float(x), float(y)); };

  const Rect& f = p.frameRect;
  Imm::Begin(Imm::TRIANGLEFAN, Imm::L_COLOR);
  Imm::Color(0xFF3232B4u);
  vertex(f.x, f.y);
  vertex(f.x + f.width, f.y);
  vertex(f.x + f.width, f.y + f.height);
  vertex(f.x, f.y + f.height);
  Imm::End();

  const Rect& s = p.squareRect;
  auto preview = [&](int saturation, int brightness) {
    int c[3];
    HSBToRGB(p.hue, saturation, brightness, &c[0], &c[1], &c[2]);
    // A percentage above 100 can push a channel past its range: 200 at 150 percent is 300, drawn
    // as 255.
    for (int& v : c) v = std::clamp(v * p.previewPercent / 100, 0, 255);
    return Argb(c[0], c[1], c[2]);
  };
  // Five strips of five cells, with colours computed at the corners and blended between them.
  // Steps of 51 divide 255 evenly, so the edges reach exactly 0 and 255.
  for (int row = 0; row < 5; ++row) {
    Imm::Begin(Imm::TRIANGLESTRIP, Imm::L_COLOR);
    for (int k = 0; k <= 5; ++k) {
      const int x = s.x + k * s.width / 5;
      Imm::Color(preview(51 * k, 255 - 51 * row));
      vertex(x, s.y + s.height * row / 5);
      Imm::Color(preview(51 * k, 255 - 51 * (row + 1)));
      vertex(x, s.y + s.height * (row + 1) / 5);
    }
    Imm::End();
  }

  const Rect& h = p.hueRect;
  const int yh = h.y + p.hue * h.height / 255;
  Imm::Begin(Imm::LINELIST, Imm::L_COLOR);
  Imm::Color(0xFFFFFFFFu);
  vertex(h.x - 15, yh);
  vertex(h.x + h.width + 15, yh);
  Imm::End();

  Imm::Begin(Imm::TRIANGLESTRIP, Imm::L_COLOR);
  // The seven stops fall at the sector borders, between which only one channel changes, so
  // blending follows the hues closely. The last stop is red again, like the first.
  for (int k = 0; k <= 6; ++k) {
    int r, g, b;
    HSBToRGB(255 * k / 6, 255, 255, &r, &g, &b);
    Imm::Color(Argb(r, g, b));
    const int y = h.y + h.height * k / 6;
    vertex(h.x, y);
    vertex(h.x + h.width, y);
  }
  Imm::End();

  const int px = s.x + p.saturation * s.width / 255, py = s.y + (255 - p.brightness) * s.height / 255;
  // Inverted brightness keeps the marker visible: black on the brightest colours, white on the
  // darkest.
  const int grey = std::clamp(255 - p.brightness, 0, 255);
  Imm::Begin(Imm::LINESTRIP, Imm::L_COLOR);
  Imm::Color(Argb(grey, grey, grey));
  // The first corner is repeated to close the line strip.
  const int box[5][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}, {-2, -2}};
  for (const auto& c : box) vertex(px + c[0], py + c[1]);
  Imm::End();
}

void SetPrintFunction(void (*print)(const char*)) { g_Print = print; }

ColPick* GetPicker() { return g_Picker; }
bool IsShown() { return g_Shown; }
ColorAccess* GetAccess() { return g_Access; }
const char* GetName() { return g_Name; }

}  // namespace XJ::ColorPicker
