// Packed HSV colours and their conversion to RGB.
#pragma once
#include "KOB/crTypes.h"

namespace KOB::Color {

// Packed HSV: bits 0-9 value (0-1023), 10-19 saturation (0-1023), 20-31 hue (six sectors of 170,
// 0-1019). Result 0x00RRGGBB; a hue of sector 6 or more gives black.
u32 HSVToRGB(u32 hsv);
// Hue in degrees, saturation and value 0-100. Result 0xFFRRGGBB.
u32 HSVToARGB(float hue, float saturation, float value);

}  // namespace KOB::Color
