# Sourced: the environment for running without a display or sound device.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
ZUN_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$ZUN_RUNTIME_DIR"
export XDG_RUNTIME_DIR="$ZUN_RUNTIME_DIR"
