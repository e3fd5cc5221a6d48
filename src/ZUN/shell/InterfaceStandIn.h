// The interface drawn over the game until the shell's interface host takes its place: the message
// queue, the terminal on the render device, its OS window (an input listener of the main window)
// with a 32-bit back buffer, and the desktop. Each main-loop pass delivers the due interface
// messages and repaints; the frame then draws the UI texture over the scene.
#pragma once

namespace DOKA {
class CDesktop;
class CUIDialog;
}  // namespace DOKA
namespace XJ {
class RenderDevice;
}

namespace ZUN::InterfaceStandIn {

// Builds the interface on the device and registers the OS window as the main window's next input
// listener; false (and nothing built) without a device or when a part cannot be made.
bool Start(XJ::RenderDevice* device);
// Takes it down again (safe without Start).
void Stop();
// One main-loop pass: polls the OS window and delivers up to 100 due messages.
void Update();
// Draws the UI texture over the frame's target.
void Draw();
// The desktop; null outside Start .. Stop.
DOKA::CDesktop* GetDesktop();
// Loads a layout file (a path in the file system; its dialog section is the file name up to the
// first '.', the parameters that name and " Params") as a dialog on the desktop and shows it.
// Null, with the reason in the log, without an interface or when the layout cannot be built.
DOKA::CUIDialog* ShowLayoutDialog(const char* path);

}  // namespace ZUN::InterfaceStandIn
