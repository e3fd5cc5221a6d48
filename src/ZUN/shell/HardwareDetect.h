// The graphics hardware as the settings store sees it: an identifier that changes with the
// adapter, its driver or the program's version, the card's name, memory and shader level, and
// the rules of the defaults document that turn them into the automatic detail settings.
#pragma once
#include <functional>
#include <string>

#include "KOB/crIni.h"
#include "KOB/crVersion.h"

namespace Platform::Gfx {
struct AdapterInfo;
}

namespace ZUN {

struct GraphicsCardInfo {
  std::string description;     // the adapter's name; empty when it cannot be asked
  int memory = 0;              // display memory in MB; 0 when unknown
  int pixelShaderVersion = 0;  // major version in the high byte (0x200 is 2.0); 0 without OpenGL
};

// The graphics hardware identifier; -1 without OpenGL. Decides whether the detection runs again.
int GetHardwareId();
void GetGraphicsCardInfo(GraphicsCardInfo& out);
// Writes the automatic detail settings of this machine into the section of the defaults document
// (which holds the rule sections); memory = the card's memory in MB.
void DetectDetailSettings(KOB::IIni& defaults, const char* section, int& memory);

// The steps behind them.
// The MB of a display-memory text "<digits>.<digits> MB..."; 0 for any other text or a number
// beyond an int.
int ParseDisplayMemory(const char* text);
// The identifier of an adapter under a program version (null: all numbers 0); -1 without OpenGL.
int HardwareIdOf(const Platform::Gfx::AdapterInfo& adapter, KOB::IVersion* version);
// The card's class by the rule sections "HighEndGPUs" (2) and "MiddleGroundGPUs" (1), else 0.
// Patterns are tried in key order, ignoring case; one that does not compile is reported and
// skipped.
int GetCardClass(KOB::IIni& defaults, const char* description);
bool IsForcedDX8(KOB::IIni& defaults, const char* description);
// Whether a key of "SoftwareRenderers" matches: a renderer without graphics hardware.
bool IsSoftwareRenderer(KOB::IIni& defaults, const char* description);
// The rule tables of the detection for that card.
void WriteDetailSettings(KOB::IIni& defaults, const char* section, const GraphicsCardInfo& card);

// Where the adapter is asked. By default the platform's query, made once per process and kept;
// tests install their own (called every time), an empty function restores the default.
using AdapterQuery = std::function<bool(Platform::Gfx::AdapterInfo&)>;
void SetAdapterQuery(AdapterQuery query);

}  // namespace ZUN
