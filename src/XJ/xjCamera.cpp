// The strategy and free-flying camera controllers.
#include "XJ/xjCamera.h"

#include <algorithm>
#include <cmath>

#include "KOB/crIni.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"

namespace XJ {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kVkShift = 16, kVkControl = 17, kVkPageUp = 33, kVkPageDown = 34;
constexpr int kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40, kVkSpace = 32;

CameraHost g_DefaultHost;
CameraHost* g_Host = &g_DefaultHost;

// Shared by the module: the cursor of the previous update and the wheel total since.
float g_PrevCursorX = 0, g_PrevCursorY = 0;
int g_Wheel = 0;

// A negative code stands for no key and is never held. The top bit of the 16-bit state tells that
// the key is down.
bool Held(int vk) { return vk >= 0 && (KOB::Terminal::GetKeyState(vk) & 0x8000) != 0; }

// Camera units to whole world units, 100 to one. The cast cuts the fraction off, so 0.1 is added
// for products that fall just short: 1233.95 gives 1234, not 1233.
int ToWorld(float v) { return int(v * 100.0f + 0.1f); }

Vec3 Horizontal(const Vec3& v) {
  const float len = std::hypot(v.x, v.y);
  return len > 0 ? Vec3{v.x / len, v.y / len, 0} : Vec3{};
}

}  // namespace

void SetCameraHost(CameraHost* host) { g_Host = host ? host : &g_DefaultHost; }
CameraHost& GetCameraHost() { return *g_Host; }

// Activate runs after the frame is stored, because both cameras read m_Frame there. Going from one
// frame straight to another activates again with no Deactivate between.
void FrameController::SetActive(Frame* frame) {
  if (m_Frame && !frame) Deactivate();
  m_Frame = frame;
  if (frame) Activate();
}

// ---- free-flying camera ----

void FlyingCam::Activate() {
  if (!m_Frame) return;
  // rotation[2] is the view direction. The angles are the inverse of the rotation Update builds,
  // so the direction carries over: looking along -y gives yaw 0, along +x yaw pi/2, and looking
  // down a positive pitch.
  const Vec3 f = m_Frame->rotation[2];
  m_Yaw = std::atan2(f.x, -f.y);
  m_Pitch = -std::atan2(f.z, std::sqrt(f.x * f.x + f.y * f.y));
  // Update reads the cursor as an offset from the centre, so it has to start there or the first
  // update would turn the view.
  KOB::Terminal::CenterCursor();
  KOB::Terminal::HideCursor();
}

void FlyingCam::Deactivate() { KOB::Terminal::ShowCursor(); }

void FlyingCam::Update(float dt) {
  if (!m_Frame || dt == 0 || m_Locked || !KOB::Terminal::IsActive()) return;
  float cx = 0, cy = 0;
  KOB::Terminal::GetCursorNormalized(cx, cy);
  m_Pitch += cy;
  m_Yaw += cx;
  KOB::Terminal::CenterCursor();
  // Straight up and straight down are the limits, so the view cannot tip over. The yaw is brought
  // back by one turn: 3.2 becomes about -3.08.
  m_Pitch = std::clamp(m_Pitch, -kPi / 2, kPi / 2);
  if (m_Yaw > kPi) m_Yaw -= 2 * kPi;
  if (m_Yaw < -kPi) m_Yaw += 2 * kPi;
  m_Frame->SetRotation(MatrixRotationX(m_Pitch + kPi / 2) * MatrixRotationZ(m_Yaw));
  // Shift or a UI that takes input stops the flight, but not the turning above.
  if (g_Host->IsUIInputActive() || Held(kVkShift)) return;
  const float speed = Held(kVkControl) ? m_FastSpeed : m_NormalSpeed;
  auto move = [&](int axis, float amount) {
    m_Frame->position = m_Frame->position + m_Frame->rotation[axis] * (amount * speed * dt);
  };
  if (Held('D') || Held(kVkRight)) move(0, 1);
  if (Held('A') || Held(kVkLeft)) move(0, -1);
  if (Held('W') || Held(kVkUp)) move(2, 1);
  if (Held('S') || Held(kVkDown)) move(2, -1);
  if (Held(kVkSpace)) move(1, 1);
  if (Held('Q')) move(1, -1);
}

// ---- strategy camera ----

RtsCam::RtsCam(int upDownStep) : m_UpDownStep(upDownStep) {}

// Panning gets faster with height: at minHeight the factor is 1, and with minHeight 10 and height
// 40 it is (20 + 40) / 30 = 2.
float RtsCam::PanDistance(float speed, float seconds, float minHeight, float height) {
  return speed * seconds * (2 * minHeight + height) / (3 * minHeight);
}

// A wheel total of 120 scales the zoom by 1.036.
float RtsCam::ZoomAfterWheel(float zoom, int wheelTotal) {
  return std::clamp(zoom * (1.0f + float(wheelTotal) * 0.0003f), 0.7f, 1.5f);
}

// Angle from +y towards +x, cut to whole degrees: a lookat 100 along both axes from the eye gives
// 45. The factor lies just above 180 / pi, which keeps such an angle from being cut to 44.
int RtsCam::YawDegrees(const KOB::Point& eye, const KOB::Point& lookat) {
  const double dx = double(lookat.x) - eye.x, dy = double(lookat.y) - eye.y;
  return int(std::atan2(dx, dy) * 57.295826);
}

// The minimum ends at 1 or more and the maximum above it, because PanDistance divides by the
// minimum and the rotation radius in Update by their difference.
void RtsCam::SetHeightLimits(float minHeight, float maxHeight) {
  m_MinHeight = minHeight < 1 ? 1 : minHeight;
  m_MaxHeight = maxHeight <= m_MinHeight ? m_MinHeight + 1 : maxHeight;
}

// Moves the lookat and leaves the eye. An eye right above the lookat gives no direction, so +y is
// taken.
void RtsCam::SetLookatDist(float distance) {
  m_LookatDist = distance;
  Vec3 d = Horizontal(m_Lookat - m_Eye);
  if (d.x == 0 && d.y == 0) d = {0, 1, 0};
  m_Lookat.x = m_Eye.x + d.x * distance;
  m_Lookat.y = m_Eye.y + d.y * distance;
}

void RtsCam::SetYawRestore(bool on) {
  m_YawRestore = on;
  if (!on) return;
  m_Eye.x = m_Lookat.x;
  m_Eye.y = m_Lookat.y - m_LookatDist;
}

float RtsCam::SurfaceHeight(float x, float y) const {
  if (!m_Terrain) return 0;
  return float(m_Terrain->GetSurfaceHeight(KOB::Point(ToWorld(x), ToWorld(y)))) * 0.01f;
}

float RtsCam::MapSize() const { return m_Terrain ? float(m_Terrain->GetWorldSize()) * 0.01f : 0.0f; }

float RtsCam::GetCameraBorder() const {
  return float(g_Host->LookupConstInt(g_Host->IsEditorActive() ? "EditorCameraBorder" : "GameCameraBorder"));
}

void RtsCam::ClampToMap(Vec3& lookat, Vec3& eye) const {
  if (!m_Terrain) return;
  const float s = MapSize(), b = GetCameraBorder();
  // On a map narrower than two borders s - b falls below b; the max keeps the range valid for
  // clamp.
  const float hi = std::max(b, s - b);
  const float nx = std::clamp(lookat.x, b, hi), ny = std::clamp(lookat.y, b, hi);
  // The eye takes the same shift, so the view keeps its angle and distance: with s 100 and b 10, a
  // lookat at 95 goes to 90 and the eye moves by -5.
  eye.x += nx - lookat.x;
  eye.y += ny - lookat.y;
  lookat.x = nx;
  lookat.y = ny;
}

// Zoom changes just the shown position; m_Eye stays as it is, so repeated calls do not add up. The
// zoomed eye is held at least 2 above the ground under it.
void RtsCam::SetFrame(bool zoomed) {
  if (!m_Frame) return;
  Vec3 shown = zoomed ? m_Lookat + (m_Eye - m_Lookat) * m_Zoom : m_Eye;
  if (zoomed) shown.z = std::max(shown.z, SurfaceHeight(shown.x, shown.y) + 2);
  m_Frame->LookAt(shown, m_Lookat, {0, 0, 1});
}

void RtsCam::GetPosLookat(KOB::Point& eye, KOB::Point& lookat) const {
  eye = KOB::Point(ToWorld(m_Eye.x), ToWorld(m_Eye.y), ToWorld(m_Eye.z));
  lookat = KOB::Point(ToWorld(m_Lookat.x), ToWorld(m_Lookat.y), ToWorld(m_Lookat.z));
}

// With seconds above 0 this sets targets, and Update moves towards them only while the camera is
// locked.
void RtsCam::SetCamera(const KOB::Point& eye, const KOB::Point& lookat, float seconds) {
  Vec3 e{eye.x * 0.01f, eye.y * 0.01f, eye.z * 0.01f};
  Vec3 l{lookat.x * 0.01f, lookat.y * 0.01f, lookat.z * 0.01f};
  ClampToMap(l, e);
  m_EyeTarget = e;
  m_LookatTarget = l;
  m_MoveTime = seconds;
  if (seconds == 0) {
    m_Eye = e;
    m_Lookat = l;
    m_Height = m_Eye.z - m_Lookat.z;
    // At once also for the view, locked or not (an unlocked camera updates its frame only while
    // the window is active).
    SetFrame(true);
  }
}

void RtsCam::SetInitialPosition(TAZ::Realm* realm) {
  if (!realm) return;
  static const KOB::Atom posName("InitialCameraPos"), lookatName("InitialCameraLookat");
  KOB::Point pos = realm->GetClassInstance().GetMemberPoint(posName);
  KOB::Point lookat = realm->GetClassInstance().GetMemberPoint(lookatName);
  const KOB::s32 missing = KOB::s32(0x80000000);
  // If either point is missing, the camera starts over the middle of the map, with the eye 1500
  // world units (15 camera units) above the lookat and m_LookatDist to its -y side.
  if (pos.x == missing || lookat.x == missing) {
    const TAZ::Terrain* terrain = realm->GetTerrain();
    const KOB::s32 middle = terrain ? terrain->GetWorldSize() / 2 : 0;
    lookat = KOB::Point(middle, middle, terrain ? terrain->GetSurfaceHeight(KOB::Point(middle, middle)) : 0);
    pos = KOB::Point(middle, middle - ToWorld(m_LookatDist), lookat.z + 1500);
  } else if (!m_Locked) {
    lookat.z = m_Terrain ? m_Terrain->GetSurfaceHeight(KOB::Point(pos.x, pos.y)) : 0;
    pos.z = lookat.z + 1500;
  }
  // Zero seconds sets m_Eye and m_Lookat now, and ApplyHeightLimits reads them; the other order
  // would clamp the old position.
  SetCamera(pos, lookat, 0);
  ApplyHeightLimits();
}

void RtsCam::ApplyHeightLimits() {
  if (m_Locked) return;
  m_Height = std::clamp(m_Eye.z - m_Lookat.z, m_MinHeight, m_MaxHeight);
  m_Eye.z = m_Lookat.z + m_Height;
  SetFrame(false);
}

// Takes just the position from the frame: the lookat goes m_LookatDist towards +y at ground level,
// whichever way the frame was turned.
void RtsCam::Activate() {
  if (!m_Frame) return;
  m_Eye = m_Frame->position;
  const float x = ToWorld(m_Eye.x) * 0.01f, y = ToWorld(m_Eye.y) * 0.01f;
  const float g = SurfaceHeight(x, y);
  m_Lookat = {x, y + m_LookatDist, g};
  m_Height = m_Eye.z - g;
}

void RtsCam::SetRotateMode(bool on) {
  if (g_Host->IsFlyingCameraCurrent() || on == m_RotateMode) return;
  m_RotateMode = on;
  if (on) {
    KOB::Terminal::GetCursorPos(m_SavedX, m_SavedY);
    float x = 0, y = 0;
    KOB::Terminal::GetCursorNormalized(x, y);
    // Update pans when the cursor is beyond 0.99, so a cursor put back at the very edge would set
    // the view moving. At width 1000, x = 1 is saved as pixel 992.
    const float cx = std::clamp(x, -0.985f, 0.985f), cy = std::clamp(y, -0.985f, 0.985f);
    if (cx != x || cy != y) {
      m_SavedX = int(KOB::Terminal::GetWidth() * (cx + 1) * 0.5f);
      m_SavedY = int(KOB::Terminal::GetHeight() * (cy + 1) * 0.5f);
    }
    KOB::Terminal::HideCursor();
    KOB::Terminal::CenterCursor();
    KOB::Terminal::GetCursorPos(m_AnchorX, m_AnchorY);
  } else {
    KOB::Terminal::SetCursorPos(m_SavedX, m_SavedY);
    KOB::Terminal::ShowCursor();
  }
}

void RtsCam::Update(float dt) {
  if (!m_Frame) return;
  if (m_Locked) {
    if (m_MoveTime > 0.0005f) {
      // Each step covers its share of the time left, which gives an even speed: with 1 s left and
      // dt 0.25 it covers 1/4, then 1/3 of the rest, and the last step has share 1 and lands on
      // the target.
      const float step = std::min(dt, m_MoveTime);
      m_Eye = m_Eye + (m_EyeTarget - m_Eye) * (step / m_MoveTime);
      m_Lookat = m_Lookat + (m_LookatTarget - m_Lookat) * (step / m_MoveTime);
      m_MoveTime -= step;
    }
    m_Height = m_Eye.z - m_Lookat.z;
    SetFrame(true);
    return;
  }
  if (!KOB::Terminal::IsActive()) return;
  const bool editor = g_Host->IsEditorActive();
  const bool keys = !g_Host->IsUIInputActive() && !editor;
  int bound[4];
  g_Host->GetCameraKeys(bound);
  const bool up = keys && (Held(kVkUp) || Held(bound[0]));
  const bool down = keys && (Held(kVkDown) || Held(bound[1]));
  const bool left = keys && (Held(kVkLeft) || Held(bound[2]));
  const bool right = keys && (Held(kVkRight) || Held(bound[3]));
  bool rotate, fast;
  // The middle button or m_MouseRotate sets both flags, so rotation passes the editor rule below,
  // where Shift alone is not enough and Ctrl is needed too.
  if (KOB::Terminal::IsMiddleButtonDown() || m_MouseRotate) {
    SetRotateMode(true);
    rotate = fast = true;
  } else {
    rotate = Held(kVkShift);
    fast = Held(kVkControl);
  }
  if (editor) rotate = rotate && fast;
  if (m_RotateMode && !rotate) SetRotateMode(false);

  float cx = 0, cy = 0;
  KOB::Terminal::GetCursorNormalized(cx, cy);
  if (m_DragMode) {
    const Vec3 d{m_Lookat.x - m_Eye.x, m_Lookat.y - m_Eye.y, 0};
    const float len = std::hypot(d.x, d.y);
    if (len > 0) {
      const Vec3 f = d * (m_DragSpeed / len);
      const Vec3 r{f.y, -f.x, 0};
      const Vec3 move = f * (cy - g_PrevCursorY) + r * (cx - g_PrevCursorX);
      m_Eye = m_Eye + move;
      m_Lookat = m_Lookat + move;
    }
  } else if (m_RotateMode) {
    // The cursor returns to the anchor each update, so ax - cx and ay - cy are the motion since
    // the last one.
    KOB::Terminal::SetCursorPos(m_AnchorX, m_AnchorY);
    float ax = 0, ay = 0;
    KOB::Terminal::GetCursorNormalized(ax, ay);
    KOB::Terminal::HideCursor();
    float amount = m_NormalSpeed * (ay - cy);
    if (up) amount += 3 * m_NormalSpeed * dt;
    if (down) amount -= 3 * m_NormalSpeed * dt;
    if (m_InvertY) amount = -amount;
    m_PendingHeight += amount;
    float angle = m_RotateSpeed * (ax - cx);
    if (left) angle += 3 * m_RotateSpeed * dt;
    if (right) angle -= 3 * m_RotateSpeed * dt;
    if (m_InvertX) angle = -angle;
    if (angle != 0) {
      // The pivot lies ahead of the eye by a radius that follows the height: with limits 10 to 30
      // and radii 10 to 20, a height of 20 gives 15. Eye and lookat turn about it together, so
      // their distance holds.
      const float h = m_Eye.z - m_Lookat.z;
      const float radius =
          m_LowRadius + (h - m_MinHeight) * (m_HighRadius - m_LowRadius) / (m_MaxHeight - m_MinHeight);
      const Vec3 dir = Horizontal(m_Lookat - m_Eye);
      const Vec3 p{m_Eye.x + dir.x * radius, m_Eye.y + dir.y * radius, 0};
      const float c = std::cos(angle), s = std::sin(angle);
      for (Vec3* v : {&m_Eye, &m_Lookat}) {
        const float x = v->x - p.x, y = v->y - p.y;
        v->x = p.x + x * c + y * s;
        v->y = p.y + y * c - x * s;
      }
    }
  } else {
    if (m_YawRestore && m_Eye.x != m_Lookat.x) {
      const Vec3 e = m_Eye - m_Lookat;
      const float dist = std::hypot(e.x, e.y);
      // The eye's angle about the lookat, 0 on the -y side. The max and min stop it there: with a
      // step of 0.2, an angle of 0.3 goes to 0.1 and then to 0.
      float angle = std::atan2(e.x, -e.y);
      const float step = m_RotateSpeed * dt * 4;
      angle = angle > 0 ? std::max(angle - step, 0.0f) : std::min(angle + step, 0.0f);
      m_Eye.x = m_Lookat.x + dist * std::sin(angle);
      m_Eye.y = m_Lookat.y - dist * std::cos(angle);
    }
    const float m = PanDistance(fast ? m_FastSpeed : m_NormalSpeed, dt, m_MinHeight, m_Height);
    // rotation[1] is the view's up axis; laid flat it points ahead when the camera looks down.
    const Vec3 r = Horizontal(m_Frame->rotation[0]), f = Horizontal(m_Frame->rotation[1]);
    Vec3 move;
    if (cx < -0.99f || left) move = r * -m;
    else if (cx > 0.99f || right) move = r * m;
    if (cy < -0.99f || up) move = move + f * m;
    else if (cy > 0.99f || down) move = move + f * -m;
    m_Eye.x += move.x;
    m_Eye.y += move.y;
    m_Lookat.x += move.x;
    m_Lookat.y += move.y;
  }

  g_PrevCursorX = cx;
  g_PrevCursorY = cy;
  m_Zoom = ZoomAfterWheel(m_Zoom, g_Wheel);
  g_Wheel = 0;
  // The pending change is cut to what the limits leave: at height 20 with a maximum of 30, 15
  // becomes 10. Fast or rotating spends it at once, otherwise it is spread over several updates.
  m_PendingHeight = std::clamp(m_PendingHeight, m_MinHeight - m_Height, m_MaxHeight - m_Height);
  const float step = fast || rotate ? m_PendingHeight : m_PendingHeight * std::min(m_HeightInertia * dt, 1.0f);
  m_PendingHeight -= step;
  m_Height += step;
  m_Eye.z += step;
  m_Lookat.z += step;
  ClampToMap(m_Lookat, m_Eye);
  const float g = SurfaceHeight(m_Eye.x, m_Eye.y);
  // Follows the ground under the eye smoothly, but corrects a clearance far from m_Height at once:
  // at height 20 a clearance of 5 is raised to 10, and a share of 0.1 then makes it 11.
  const float c0 = std::clamp(m_Eye.z - g, std::max(m_Height - 10, 0.5f), m_Height + 20);
  m_Eye.z = g + c0 + (m_Height - c0) * std::min(m_HeightInertia * dt, 1.0f);
  m_Lookat.z = m_Eye.z - m_Height;
  // LookAt gets z as its up vector, and a view straight down would be parallel to it and leave the
  // sideways axis undefined.
  if (m_Eye.x == m_Lookat.x && m_Eye.y == m_Lookat.y) m_Lookat.y += 0.003f;
  SetFrame(true);
}

int RtsCam::OnMouse(const KOB::Terminal::MouseEvent& event) {
  if (g_Host->IsFlyingCameraCurrent() || event.kind != KOB::Terminal::MOUSE_WHEEL) return 1;
  // A window that takes the game's input keeps the wheel from the view beneath it.
  if (g_Host->IsUIInputActive()) return 0;
  g_Wheel += m_WheelDir * event.delta;
  return 0;
}

int RtsCam::OnKey(const KOB::Terminal::KeyEvent& event) {
  if (event.vk == kVkShift) {
    if (event.kind == KOB::Terminal::KEY_DOWN) {
      SetRotateMode(true);
      return 0;
    }
    if (event.kind == KOB::Terminal::KEY_UP) {
      if (!g_Host->IsFlyingCameraCurrent() && m_RotateMode) SetRotateMode(false);
      return 0;
    }
    return 1;
  }
  if (event.vk == kVkPageUp || event.vk == kVkPageDown) {
    if (g_Host->IsEditorActive() || g_Host->IsUIInputActive()) return 1;
    // The page keys add to the wheel total, so they zoom at the next Update and do not change the
    // height.
    g_Wheel += event.vk == kVkPageUp ? m_UpDownStep : -m_UpDownStep;
    return 0;
  }
  return 1;
}

// ---- the pair of cameras ----

void CameraRig::SetCameraType(int type) {
  // The old camera lets go of the frame before m_Type changes what Current() returns. The lock
  // carries over, and the terrain is set before SetActive because RtsCam::Activate asks for the
  // ground height.
  FrameController& old = Current();
  const bool locked = old.IsLocked();
  old.SetActive(nullptr);
  m_Type = type == 1 ? 1 : 0;
  if (m_Type == 0) rts.SetTerrain(m_Terrain);
  FrameController& now = Current();
  if (locked) now.Lock();
  else now.Unlock();
  now.SetActive(m_Frame);
}

// ---- settings ----

namespace {
bool Has(KOB::IIni* ini, const char* section, const char* key) {
  return ini->GetString(section, key) != nullptr;
}
float FloatOr(KOB::IIni* ini, const char* key, float fallback) {
  return Has(ini, "Camera", key) ? ini->GetFloat("Camera", key) : fallback;
}
}  // namespace

int ReadUpDownStep(KOB::IIni* settings) { return settings ? settings->GetInt("Camera", "UpDownSpeed") : 0; }

void ApplyCameraSettings(KOB::IIni* ini, RtsCam* rts, FlyingCam* flying) {
  if (!ini) return;
  if (flying) {
    if (Has(ini, "Camera", "FlySpeed")) flying->SetFlySpeed(ini->GetFloat("Camera", "FlySpeed"));
    if (Has(ini, "Camera", "ScrollSpeed")) flying->SetScrollSpeed(ini->GetFloat("Camera", "ScrollSpeed"));
  }
  if (!rts) return;
  // Setters that take a pair get the current value for a missing key, so setting one leaves the
  // other alone.
  rts->SetHeightLimits(FloatOr(ini, "MinHeight", rts->GetMinHeight()),
                       FloatOr(ini, "MaxHeight", rts->GetMaxHeight()));
  rts->SetInvertMouse(Has(ini, "Camera", "InvertX") ? ini->GetInt("Camera", "InvertX") != 0 : rts->GetInvertX(),
                      Has(ini, "Camera", "InvertY") ? ini->GetInt("Camera", "InvertY") != 0 : rts->GetInvertY());
  rts->SetHeightInertia(FloatOr(ini, "HeightInertia", rts->GetHeightInertia()));
  rts->SetMoveSpeeds(FloatOr(ini, "MoveSpeedNormal", rts->GetNormalSpeed()),
                     FloatOr(ini, "MoveSpeedFast", rts->GetFastSpeed()));
  rts->SetRotateSpeed(FloatOr(ini, "RotateSpeed", rts->GetRotateSpeed()));
  if (Has(ini, "Camera", "LookatDist")) rts->SetLookatDist(ini->GetFloat("Camera", "LookatDist"));
  if (Has(ini, "Camera", "Slope")) rts->SetSlope(ini->GetFloat("Camera", "Slope"));
  // Here a missing one of the two becomes 10 or 20, not the current radius.
  if (Has(ini, "Camera", "LowRotationRadius") || Has(ini, "Camera", "HighRotationRadius"))
    rts->SetRotationRadii(FloatOr(ini, "LowRotationRadius", 10), FloatOr(ini, "HighRotationRadius", 20));
  // Comes after LookatDist, because turning it on places the eye by that distance.
  if (Has(ini, "Camera", "CameraYawRestore")) rts->SetYawRestore(ini->GetInt("Camera", "CameraYawRestore") != 0);
  if (Has(ini, "Misc", "MouseWheelDir")) rts->SetMouseWheelDir(ini->GetInt("Misc", "MouseWheelDir"));
}

}  // namespace XJ
