// The colour picker: a small window drawn over the frame with a saturation-brightness square and
// a hue bar, worked with the mouse, through which one colour of the scene is tuned live. It reads
// and writes the colour only through the access object it is opened with. There is one picker
// for the process, the last input listener of the main window; without it Open does nothing.
#pragma once
#include "KOB/crTerminal.h"

namespace XJ::ColorPicker {

// The colour being tuned, channels 0 to 255.
class ColorAccess {
 public:
  virtual ~ColorAccess() = default;
  virtual void Get(int* r, int* g, int* b) = 0;
  virtual void Set(int r, int g, int b) = 0;
};

struct Rect {
  int x, y, width, height;
  // Left and top edges inside, right and bottom outside.
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

class ColPick : public KOB::Terminal::Target {
 public:
  ColPick();
  ~ColPick() override;  // clears the module's picker and access and leaves the listener list
  int OnKey(const KOB::Terminal::KeyEvent& event) override;
  int OnMouse(const KOB::Terminal::MouseEvent& event) override;
  int OnNotify(int) override { return 1; }

  int hue = 0, saturation = 0, brightness = 0;
  Rect frameRect{100, 100, 420, 360};
  Rect squareRect{130, 130, 300, 300};
  Rect hueRect{460, 130, 30, 300};
  int lastMouse[2] = {0, 0};
  int startColor[3] = {0, 0, 0};
  int previewPercent = 100;
  bool dragSquare = false, dragHue = false, dragFrame = false;

 private:
  void Apply();
};

// Makes the picker (hidden) and adds it as the last input listener.
void Create();
void Destroy();
// Shows the picker on the colour behind access (not owned); previewPercent scales the square's
// shown colours only. A null name shows as "[?]".
void Open(ColorAccess* access, int previewPercent, const char* name);
// Draws the picker when it is shown; once per frame after the scene.
void Update();

// Where Enter's result line goes (the game's console); null: nowhere.
void SetPrintFunction(void (*print)(const char* line));

ColPick* GetPicker();
bool IsShown();
ColorAccess* GetAccess();
const char* GetName();

// Channels 0 to 255 each.
void HSBToRGB(int hue, int saturation, int brightness, int* r, int* g, int* b);
void RGBToHSB(int r, int g, int b, int* hue, int* saturation, int* brightness);

}  // namespace XJ::ColorPicker
