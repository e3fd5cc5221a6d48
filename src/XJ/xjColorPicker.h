// The colour picker: a tool that shows one colour for tuning by hand and reads and writes it only
// through the access object it is opened with. The game installs the one picker; without it
// Open does nothing.
#pragma once

namespace XJ {

class ColorPicker {
 public:
  class ColorAccess {
   public:
    virtual ~ColorAccess() = default;
    // Channels 0 to 255.
    virtual void GetColor(int& red, int& green, int& blue) = 0;
    virtual void SetColor(int red, int green, int blue) = 0;
  };

  virtual ~ColorPicker() = default;
  // Shows the picker on the colour behind access; mul scales the channel sliders.
  virtual void Show(ColorAccess* access, int mul, const char* name) = 0;

  static void Open(ColorAccess* access, int mul, const char* name);
  // Not owned; null removes it.
  static void SetInstance(ColorPicker* picker);
  static ColorPicker* GetInstance();
};

}  // namespace XJ
