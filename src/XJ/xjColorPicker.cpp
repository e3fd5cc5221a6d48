#include "XJ/xjColorPicker.h"

namespace XJ {

namespace {
ColorPicker* g_Picker = nullptr;
}

void ColorPicker::Open(ColorAccess* access, int mul, const char* name) {
  if (g_Picker && access) g_Picker->Show(access, mul, name ? name : "");
}

void ColorPicker::SetInstance(ColorPicker* picker) { g_Picker = picker; }
ColorPicker* ColorPicker::GetInstance() { return g_Picker; }

}  // namespace XJ
