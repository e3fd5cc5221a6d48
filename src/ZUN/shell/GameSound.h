// The shell's sound set-up: the autotest run that belongs at its start, and the one sound
// listener configured from the "Listener" section and updated every main-loop pass.
#pragma once

namespace KOB {
class IIni;
}
namespace XJ {
class Camera;
}
namespace TAZ::Listener {
class SoundListener;
}

namespace ZUN {

// The camera must outlive the listener (DoneGameSound). config may be null.
void InitGameSound(KOB::IIni* config, const XJ::Camera* camera);
void UpdateGameSound();
void DoneGameSound();
// Null outside InitGameSound ... DoneGameSound.
TAZ::Listener::SoundListener* GetGameListener();

}  // namespace ZUN
